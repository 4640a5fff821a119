// The save record: its byte layout, the defaults and the start-up check of a
// stored record (no file, other version, other platform), and the saved game.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "cardgame/save_record.h"
#include "tests/cardgame/test_support.h"

namespace {

// Pins down the stored save record. The layout test compares field offsets and sizes with literal
// numbers. The SaveLoad tests put a prepared record into an in-memory store, let SaveDataLoad
// fetch it through the ReadFakeStore callback, and check both the result code and the record that
// comes out. The remaining tests call the defaults, the saved-game copy and the two settings
// readers directly, some of them on the shared record from GetSaveData. The fake store lives in
// function statics, so the SaveLoad tests depend on SetUp to empty it first.
struct Field {
  const char* name;
  size_t offset, size, wantOffset, wantSize;
};

// Puts the measured offset and size next to the wanted ones, with the field's name as text so that
// a failure says which field moved.
#define SAVE_FIELD(f, off, sz) {#f, offsetof(SaveData, f), sizeof(SaveData::f), off, sz}
#define ROW_FIELD(f, off, sz) {#f, offsetof(SaveRankRow, f), sizeof(SaveRankRow::f), off, sz}

TEST(SaveDataLayout, EveryFieldAtItsOffset) {
  const Field fields[] = {
      SAVE_FIELD(magic, 0, 4),          SAVE_FIELD(version, 4, 4),
      SAVE_FIELD(platformId, 8, 1023),  SAVE_FIELD(nickname, 1031, 15),
      SAVE_FIELD(score, 1046, 4),       SAVE_FIELD(databaseLevel, 1050, 4),
      SAVE_FIELD(level, 1054, 4),       SAVE_FIELD(rank, 1058, 4),
      SAVE_FIELD(reserved1062, 1062, 20), SAVE_FIELD(gameRowId, 1082, 1023),
      SAVE_FIELD(topThree, 2105, 72),   SAVE_FIELD(rowAbove, 2177, 24),
      SAVE_FIELD(rowBelow, 2201, 24),   SAVE_FIELD(screenFormat, 2225, 4),
      SAVE_FIELD(avatar, 2229, 4),      SAVE_FIELD(ruleVariant, 2233, 4),
      SAVE_FIELD(cardSet, 2237, 4),     SAVE_FIELD(language, 2241, 4),
      SAVE_FIELD(theme, 2245, 4),       SAVE_FIELD(screenAfterConnect, 2249, 4),
      SAVE_FIELD(reserved2253, 2253, 4), SAVE_FIELD(savedGame, 2257, 2985),
  };
  // Matching offsets alone would not show a field missing from the table. The sizes must also add
  // up to the whole record, which leaves no room for padding: nickname ends at 1031 + 15 = 1046,
  // where score begins, and the last field ends at 2257 + 2985 = 5242.
  size_t covered = 0;
  for (const Field& f : fields) {
    EXPECT_EQ(f.offset, f.wantOffset) << f.name;
    EXPECT_EQ(f.size, f.wantSize) << f.name;
    covered += f.size;
  }
  EXPECT_EQ(covered, static_cast<size_t>(SAVEDATA_SIZE));

  // The single platform byte at 19 follows the 15-byte name directly and brings position to 20.
  // Three such rows of 24 bytes make up the 72 bytes of topThree.
  const Field row[] = {ROW_FIELD(score, 0, 4), ROW_FIELD(name, 4, 15), ROW_FIELD(platform, 19, 1),
                       ROW_FIELD(position, 20, 4)};
  for (const Field& f : row) {
    EXPECT_EQ(f.offset, f.wantOffset) << f.name;
    EXPECT_EQ(f.size, f.wantSize) << f.name;
  }
  EXPECT_EQ(sizeof(SaveRankRow), 24u);
  // The saved game's players field is the 4 bytes at 2261.
  EXPECT_EQ(offsetof(SaveData, savedGame) + offsetof(GameData, players), 2261u);
}

const char kPlatform[] = "WIN32 00:11:22:33:44:55";

// The stored record the fake store hands out; empty: no file.
std::string& StoredBytes() {
  static std::string bytes;
  return bytes;
}

// Whether the fake store holds the player's own save.
bool& StoredOwn() {
  static bool own = false;
  return own;
}

// The read callback handed to SaveDataLoad. A size mismatch returns before the copy, so the
// caller's buffer stays untouched; the empty string of a missing file takes this path. The result
// 1 means the player's own save. A record that was copied but is not the player's own also returns
// 0, so the result alone does not tell that case from a missing file.
int ReadFakeStore(void* record, size_t size) {
  if (StoredBytes().size() != size) return 0;
  memcpy(record, StoredBytes().data(), size);
  return StoredOwn() ? 1 : 0;
}

// Every value set here is in range, so a load has no reason to correct it, and the ones that the
// tests compare differ from the defaults, so a lost value shows.
SaveData StoredRecord() {
  SaveData r;
  SaveDataSetFresh(&r, kPlatform);
  strcpy(r.nickname, "MIRKO_________");
  r.score = 1200;
  r.cardSet = 2;
  r.language = 6;
  r.theme = 3;
  r.avatar = 9;
  r.ruleVariant = 5;
  return r;
}

void Store(const SaveData& r) { StoredBytes().assign(reinterpret_cast<const char*>(&r), sizeof r); }

class SaveLoad : public ::testing::Test {
 protected:
  // The ownership flag must be reset along with the bytes: left at true, it could let a record
  // under another name stand where a test expects it to be replaced.
  void SetUp() override {
    StoredBytes().clear();
    StoredOwn() = false;
  }
  SaveData record_;
};

TEST_F(SaveLoad, NoFileGivesTheFreshDefaults) {
  // Filling the record with junk proves that the defaults are written by the load itself, since
  // the fake store leaves the buffer alone when there is no file.
  memset(&record_, 0x77, sizeof record_);
  EXPECT_EQ(SaveDataLoad(&record_, kPlatform, &ReadFakeStore), 1);
  // The unary plus makes a temporary copy of the value. The test macros take their arguments by
  // reference, and a reference must not be bound to a packed field that may be misaligned, such as
  // score at offset 1046.
  EXPECT_EQ(+record_.magic, SAVEDATA_MAGIC);
  EXPECT_EQ(+record_.version, 262u);
  EXPECT_STREQ(record_.platformId, kPlatform);
  EXPECT_STREQ(record_.nickname, "______________");
  EXPECT_EQ(+record_.cardSet, 1);
  EXPECT_EQ(+record_.language, 0);
  EXPECT_EQ(+record_.score, 0);
  // A fresh record has empty names in its rank rows, unlike a replaced one, whose rows carry the
  // underscore name.
  EXPECT_STREQ(record_.topThree[0].name, "");
  EXPECT_EQ(SaveGameExists(&record_), 0);
  // Without a store at all, the same.
  EXPECT_EQ(SaveDataLoad(&record_, kPlatform, nullptr), 1);
  EXPECT_EQ(+record_.cardSet, 1);
}

TEST_F(SaveLoad, AGoodStoredRecordStands) {
  Store(StoredRecord());
  EXPECT_EQ(SaveDataLoad(&record_, kPlatform, &ReadFakeStore), 1);
  EXPECT_STREQ(record_.nickname, "MIRKO_________");
  EXPECT_EQ(+record_.score, 1200);
  EXPECT_EQ(+record_.cardSet, 2);
  EXPECT_EQ(+record_.language, 6);
  EXPECT_EQ(+record_.ruleVariant, 5);
}

// A record that fails the identity check is reported as 0 and loses its settings. It differs from
// the no-file case in two visible ways: the card set becomes 0 instead of 1, and the rank rows get
// the underscore name.
TEST_F(SaveLoad, OtherVersionPlatformOrMagicIsReplacedWithCardSetZero) {
  struct Case {
    const char* what;
    void (*change)(SaveData&);
  };
  // Versions on both sides of 262 are refused, so a newer record is no more welcome than an older
  // one. The platform must match in full: both a longer text and a shorter one fail, and a field
  // without a NUL must be handled within its own 1023 bytes.
  const Case cases[] = {
      {"version 261", [](SaveData& r) { r.version = 261; }},
      {"version 263", [](SaveData& r) { r.version = 263; }},
      {"other platform", [](SaveData& r) { strcpy(r.platformId, "WIN32 00:11:22:33:44:66"); }},
      {"platform with more text", [](SaveData& r) { strcat(r.platformId, "X"); }},
      {"platform cut short", [](SaveData& r) { r.platformId[5] = 0; }},
      {"platform without NUL", [](SaveData& r) { memset(r.platformId, 'W', sizeof r.platformId); }},
      {"other magic", [](SaveData& r) { r.magic = 0xCEFCFDFF; }},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that exactly one thing is wrong with the record at a time.
    SaveData stored = StoredRecord();
    c.change(stored);
    Store(stored);
    EXPECT_EQ(SaveDataLoad(&record_, kPlatform, &ReadFakeStore), 0) << c.what;
    EXPECT_EQ(+record_.cardSet, 0) << c.what;
    EXPECT_EQ(+record_.score, 0) << c.what;
    EXPECT_EQ(+record_.ruleVariant, 0) << c.what;
    EXPECT_STREQ(record_.nickname, "______________") << c.what;
    EXPECT_STREQ(record_.platformId, kPlatform) << c.what;
    EXPECT_EQ(+record_.magic, SAVEDATA_MAGIC) << c.what;
    const SaveRankRow* rows[] = {&record_.topThree[0], &record_.topThree[1], &record_.topThree[2],
                                 &record_.rowAbove, &record_.rowBelow};
    for (const SaveRankRow* row : rows) {
      EXPECT_STREQ(row->name, "______________") << c.what;
      EXPECT_EQ(+row->score, 0);
      EXPECT_EQ(row->platform, 0);
      EXPECT_EQ(+row->position, 0);
    }
  }
}

// A bad option costs only that option: the load still returns 1, in contrast to a wrong version or
// platform, which replaces the whole record.
TEST_F(SaveLoad, OptionIndexesOutOfRangeFallBackToTheirDefaults) {
  struct Case {
    const char* what;
    size_t offset;  // of an i32 option field
    int32_t stored, loaded;
  };
  const size_t level = offsetof(SaveData, level), language = offsetof(SaveData, language),
               theme = offsetof(SaveData, theme),
               avatar = offsetof(SaveData, avatar), cardSet = offsetof(SaveData, cardSet),
               variant = offsetof(SaveData, ruleVariant);
  // Most pairs straddle an upper limit: language 10 is kept and 11 becomes 0, theme 4 is kept and
  // 5 becomes 0. Card set is the exception in its fallback: 0 is a valid stored value, yet 3 falls
  // back to 1.
  const Case cases[] = {
      {"language 10", language, 10, 10},  {"language 11", language, 11, 0}, {"language -1", language, -1, 0},
      {"theme 4", theme, 4, 4},           {"theme 5", theme, 5, 0},         {"avatar 9", avatar, 9, 9},
      {"avatar 10", avatar, 10, 0},       {"avatar -5", avatar, -5, 0},     {"card set 0", cardSet, 0, 0},
      {"card set 3", cardSet, 3, 1},      {"variant 6", variant, 6, 6},     {"variant 7", variant, 7, 0},
      {"variant huge", variant, 0x7fffffff, 0},
      {"level 5", level, 5, 5},           {"level 6", level, 6, 0},         {"level -1", level, -1, 0},
  };
  for (const Case& c : cases) {
    SaveData stored = StoredRecord();
    // The field is chosen by byte offset and may be misaligned, so it is written and read back
    // with memcpy rather than through an int32_t pointer.
    memcpy(reinterpret_cast<uint8_t*>(&stored) + c.offset, &c.stored, sizeof c.stored);
    Store(stored);
    EXPECT_EQ(SaveDataLoad(&record_, kPlatform, &ReadFakeStore), 1) << c.what;
    int32_t loaded;
    memcpy(&loaded, reinterpret_cast<const uint8_t*>(&record_) + c.offset, sizeof loaded);
    EXPECT_EQ(loaded, c.loaded) << c.what;
  }
}

TEST_F(SaveLoad, StoredTextsAreTerminatedInTheirFields) {
  SaveData stored = StoredRecord();
  // All 15 bytes are filled, leaving no terminator. The load must sacrifice the last byte for the
  // NUL, which gives the length 14 checked below; in the same way the 1023 bytes of gameRowId give
  // 1022.
  memset(stored.nickname, 'A', sizeof stored.nickname);
  memset(stored.gameRowId, 'B', sizeof stored.gameRowId);
  memset(stored.rowBelow.name, 'C', sizeof stored.rowBelow.name);
  Store(stored);
  EXPECT_EQ(SaveDataLoad(&record_, kPlatform, &ReadFakeStore), 1);
  EXPECT_EQ(strlen(record_.nickname), 14u);
  EXPECT_EQ(strlen(record_.gameRowId), 1022u);
  EXPECT_EQ(strlen(record_.rowBelow.name), 14u);
}

// A record under a name this machine carried before stands under the new
// one, every other byte kept; any other name is still refused.
TEST_F(SaveLoad, ARecordOfAFormerNameOfThisMachineIsAdopted) {
  // The null entry in the middle counts towards the 3 passed to the load. It must be skipped
  // without ending the search, since the second real name comes after it.
  const char* former[] = {"WIN32 02:42:ac:11:00:01", nullptr, "WIN32 00:1a:2b:3c:4d:02"};
  struct Case {
    const char* what;
    const char* stored;
    int version;
    int result;
  };
  const Case cases[] = {
      {"the second former name", "WIN32 00:1a:2b:3c:4d:02", 262, SAVEDATA_ADOPTED},
      {"the first former name", "WIN32 02:42:ac:11:00:01", 262, SAVEDATA_ADOPTED},
      {"this name", kPlatform, 262, SAVEDATA_STANDS},
      {"a name of no address here", "WIN32 00:1a:2b:3c:4d:03", 262, SAVEDATA_REPLACED},
      {"a former name with more text", "WIN32 00:1a:2b:3c:4d:02X", 262, SAVEDATA_REPLACED},
      {"a former name cut short", "WIN32 00:1a:2b:3c:4d:0", 262, SAVEDATA_REPLACED},
      {"a former name of another version", "WIN32 00:1a:2b:3c:4d:02", 261, SAVEDATA_REPLACED},
  };
  for (const Case& c : cases) {
    SaveData stored = StoredRecord();
    // Clears the tail behind the old text, because the whole record is compared byte for byte
    // later.
    memset(stored.platformId, 0, sizeof stored.platformId);
    strcpy(stored.platformId, c.stored);
    stored.version = static_cast<uint32_t>(c.version);
    // The pattern runs 3, 8, 13 and so on and takes 256 steps to repeat, so a shifted or cleared
    // stretch would show. It is not built as a valid game either: loading the record must carry
    // these bytes over without judging them.
    for (size_t i = 0; i < sizeof stored.savedGame; ++i)
      reinterpret_cast<uint8_t*>(&stored.savedGame)[i] = static_cast<uint8_t>(i * 5 + 3);
    Store(stored);
    EXPECT_EQ(SaveDataLoad(&record_, kPlatform, &ReadFakeStore, former, 3), c.result) << c.what;
    EXPECT_STREQ(record_.platformId, kPlatform) << c.what;
    if (c.result == SAVEDATA_REPLACED) {
      EXPECT_STREQ(record_.nickname, SAVEDATA_EMPTY_NAME) << c.what;
      continue;
    }
    // Adoption may change the platform field alone, and must leave zeros after the new name, as
    // the full comparison includes the unused bytes.
    SaveData expected = stored;
    memset(expected.platformId, 0, sizeof expected.platformId);
    strcpy(expected.platformId, kPlatform);
    EXPECT_EQ(0, memcmp(&expected, &record_, sizeof expected)) << c.what;
  }
  // Without former names, as before: only this name stands.
  SaveData stored = StoredRecord();
  strcpy(stored.platformId, former[0]);
  Store(stored);
  EXPECT_EQ(SaveDataLoad(&record_, kPlatform, &ReadFakeStore), SAVEDATA_REPLACED);
}

// The player's own save names the player: it stands under the identifier it
// was made under, whatever name the machine gives now, every byte kept; one
// that is not of this format, or whose identifier no player may have, is
// replaced as before.
TEST_F(SaveLoad, ThePlayersOwnSaveStandsUnderItsOwnName) {
  struct Case {
    const char* what;
    const char* stored;
    uint32_t version;
    bool own;
    int result;
  };
  // Ownership lets a foreign name stand but excuses nothing else: version 261 is still refused.
  // The blank is refused in a foreign identifier although kPlatform contains one too, because a
  // record under this machine's own name stands on the exact match.
  const Case cases[] = {
      {"another machine's address", "WIN3200:1a:2b:3c:4d:02", 262, true, SAVEDATA_OWN_NAME},
      {"an identifier set for the player", "WIN32ana", 262, true, SAVEDATA_OWN_NAME},
      {"this name", kPlatform, 262, true, SAVEDATA_STANDS},
      {"someone else's file", "WIN3200:1a:2b:3c:4d:02", 262, false, SAVEDATA_REPLACED},
      {"another version", "WIN3200:1a:2b:3c:4d:02", 261, true, SAVEDATA_REPLACED},
      {"no platform prefix", "LINUX00:1a:2b:3c:4d:02", 262, true, SAVEDATA_REPLACED},
      {"a seat marker in it", "WIN32a1Pb", 262, true, SAVEDATA_REPLACED},
      {"a blank in it", "WIN32 00:1a:2b:3c:4d:02", 262, true, SAVEDATA_REPLACED},
      {"nothing after the prefix", "WIN32", 262, true, SAVEDATA_REPLACED},
      {"too long", "WIN32aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 262, true, SAVEDATA_REPLACED},
  };
  for (const Case& c : cases) {
    SaveData stored = StoredRecord();
    memset(stored.platformId, 0, sizeof stored.platformId);
    strcpy(stored.platformId, c.stored);
    stored.version = c.version;
    Store(stored);
    StoredOwn() = c.own;
    EXPECT_EQ(SaveDataLoad(&record_, kPlatform, &ReadFakeStore), c.result) << c.what;
    if (c.result == SAVEDATA_REPLACED) {
      EXPECT_STREQ(record_.platformId, kPlatform) << c.what;
      EXPECT_STREQ(record_.nickname, SAVEDATA_EMPTY_NAME) << c.what;
      continue;
    }
    // Compared with the stored record itself, so the identifier must not be rewritten to this
    // machine's name, as happens when a former name is adopted.
    EXPECT_EQ(0, memcmp(&stored, &record_, sizeof stored)) << c.what;
  }
}

TEST(SaveDataDefaults, APlatformTooLongIsCutToItsField) {
  std::string longName(2000, 'P');
  SaveData r;
  SaveDataSetFresh(&r, longName.c_str());
  EXPECT_EQ(strlen(r.platformId), 1022u);
  // The same long name is still this platform when checked.
  EXPECT_EQ(SaveDataCheck(&r, longName.c_str()), 1);
  SaveDataSetFresh(&r, nullptr);
  EXPECT_STREQ(r.platformId, "");
}

TEST(SavedGame, PresentExactlyWhenThePlayersFieldIsNotZero) {
  SaveData r;
  SaveDataSetFresh(&r, kPlatform);
  EXPECT_EQ(SaveGameExists(&r), 0);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&r);
  // The field covers bytes 2261 to 2264, low byte first, so this makes it 1 << 24 = 16777216. A
  // test of the low byte alone would miss it.
  bytes[2264] = 1;  // the players field's high byte
  EXPECT_EQ(SaveGameExists(&r), 1);
}

TEST(SavedGame, StoredGameRestoresByteForByte) {
  GameData& g = cardtest::ResetGame();
  g.step = 2;
  g.totals[0] = 12;
  g.totals[1] = 7;
  strcpy(g.seatIds[1], "0xffffffff");
  g.crc = 0;  // a solo game never computed its CRC
  // Taken before the store, so that it can show both that storing does not alter the running game
  // and that restoring brings back each byte.
  GameData before = g;

  SaveData* r = GetSaveData();
  SaveDataSetFresh(r, kPlatform);
  SaveGameStore(r);
  EXPECT_EQ(SaveGameExists(r), 1);
  EXPECT_EQ(memcmp(&g, &before, sizeof g), 0) << "the shared record is left as it was";

  // Wipes the running game. The reference g still names the same shared object, so the values
  // checked next can only have come from the restore.
  cardtest::ResetGame();
  ASSERT_EQ(SaveGameRestore(r), 1);
  EXPECT_EQ(+g.totals[0], 12);
  EXPECT_EQ(+g.step, 2u);
  EXPECT_STREQ(g.seatIds[1], "0xffffffff");
  EXPECT_EQ(memcmp(&g, &before, sizeof g), 0) << "the stored bytes come back as the game had them, CRC field included";
  EXPECT_EQ(+g.crc, 0u);
}

TEST(SavedGame, DamagedSavedGameIsRefusedAndTheCurrentGameStays) {
  GameData& g = cardtest::ResetGame();
  g.step = 2;
  SaveData* r = GetSaveData();
  SaveDataSetFresh(r, kPlatform);
  SaveGameStore(r);

  struct Damage {
    const char* what;
    void (*apply)(GameData&);
  };
  // Each entry breaks a single rule in an otherwise good save, apart from the all-zero one, so a
  // refusal can be traced to that rule.
  const Damage damages[] = {
      {"no end marker", [](GameData& s) { s.endMarker = 0; }},
      {"never saved (all zero)", [](GameData& s) { memset(&s, 0, sizeof s); }},
      {"step out of range", [](GameData& s) { s.step = 26; }},
      {"card code out of range", [](GameData& s) { s.hands[0][1] = 41; }},
      {"pile count out of range", [](GameData& s) { s.pileCounts[1] = 41; }},
      {"seat out of range", [](GameData& s) { s.turnSeat = 2; }},
      {"unterminated name", [](GameData& s) { memset(s.seatNames[0], 'A', sizeof s.seatNames[0]); }},
  };
  for (const Damage& d : damages) {
    SaveData copy = *r;
    d.apply(copy.savedGame);
    // The 5 is a marker in the current game. If a refused restore had already copied something
    // over, the marker would be gone.
    cardtest::ResetGame().totals[1] = 5;
    EXPECT_EQ(SaveGameRestore(&copy), 0) << d.what;
    EXPECT_EQ(+g.totals[1], 5) << d.what;
  }
  // A record whose CRC was recomputed over a bad step is still refused.
  SaveData copy = *r;
  // Sealing after the change makes the CRC agree with the bad step, so the refusal must come from
  // the range check.
  copy.savedGame.step = 99;
  GameDataSeal(&copy.savedGame);
  EXPECT_EQ(SaveGameRestore(&copy), 0);
  // A stale CRC alone is no damage: saves were written without sealing.
  copy = *r;
  // Flipping one bit changes the total by 256 after the save was made, and the CRC is then set to
  // an arbitrary value. The restore must accept both and hand them over unchanged.
  copy.savedGame.totals[0] ^= 0x100;
  copy.savedGame.crc = 0x12345678;
  ASSERT_EQ(SaveGameRestore(&copy), 1);
  EXPECT_EQ(memcmp(&g, &copy.savedGame, sizeof g), 0);
}

TEST(ScreenAfterConnect, CyclesThroughTheThreeScreens) {
  SaveData r;
  SaveDataSetFresh(&r, kPlatform);
  const char* want[] = {"MenuDonate", "MenuOthers", "MenuFriends", "MenuDonate", "MenuOthers"};
  for (const char* screen : want) EXPECT_STREQ(TakeScreenAfterConnect(&r), screen);
  EXPECT_EQ(+r.screenAfterConnect, 2);
  // An index outside the three screens gives the first one and is written back as 0, so the bad
  // value does not stay in the record.
  for (int32_t stored : {3, -4, 0x7fffffff}) {
    r.screenAfterConnect = stored;
    EXPECT_STREQ(TakeScreenAfterConnect(&r), "MenuDonate") << stored;
    EXPECT_EQ(+r.screenAfterConnect, 0) << stored;
  }
}

// CurrentRuleVariant takes no argument and reads the shared record, so the test has to write
// there. The highest variant is 6; 7 and negative values read as 0.
TEST(RuleVariantSetting, OutOfRangeReadsAsThePlainGame) {
  SaveData* r = GetSaveData();
  const int32_t stored[] = {0, 3, 6, 7, -1, 1000};
  const int want[] = {0, 3, 6, 0, 0, 0};
  for (size_t i = 0; i < sizeof stored / sizeof stored[0]; ++i) {
    r->ruleVariant = stored[i];
    EXPECT_EQ(CurrentRuleVariant(), want[i]) << stored[i];
  }
  // The record is shared by the whole program, so a leftover 1000 would reach tests that run
  // later.
  r->ruleVariant = 0;
}

}  // namespace
