// The game record's byte layout, its CRC and Base64 framing, and the checks a
// record from outside must pass.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>

#include "cardgame/game_data.h"
#include "engine/framework/framework.h"
#include "tests/cardgame/test_support.h"

namespace {

// Checks the packed record against fixed offsets, then takes it through sealing, encoding,
// checking and decoding. SampleRecord fills the shared record and returns a copy, so a framing
// test can damage its own without touching the shared one. Order matters: a change made after
// sealing shows up as a CRC mismatch, so the range cases seal again after each change to reach the
// later checks. The last two tests work on the shared record itself, through the reference that
// ResetGame returns.
struct Field {
  const char* name;
  size_t offset, size, wantOffset, wantSize;
};

// The member's name becomes the text of a failure message, and the measured offset and size stand
// beside the expected ones.
#define GAME_FIELD(f, off, sz) {#f, offsetof(GameData, f), sizeof(GameData::f), off, sz}

TEST(GameDataLayout, EveryFieldAtItsOffset) {
  const Field fields[] = {
      GAME_FIELD(crc, 0, 4),
      GAME_FIELD(players, 4, 4),
      GAME_FIELD(pointsFlag, 8, 4),
      GAME_FIELD(rounds, 12, 4),
      GAME_FIELD(handCounter, 16, 4),
      GAME_FIELD(target, 20, 4),
      GAME_FIELD(reserved24, 24, 4),
      GAME_FIELD(dealer, 28, 4),
      GAME_FIELD(actingSeat, 32, 4),
      GAME_FIELD(turnSeat, 36, 4),
      GAME_FIELD(step, 40, 4),
      GAME_FIELD(captureStart, 44, 256),
      GAME_FIELD(captureEnd, 300, 256),
      GAME_FIELD(reserved556, 556, 128),
      GAME_FIELD(cardsTaken, 684, 4),
      GAME_FIELD(seatNames, 688, 30),
      GAME_FIELD(seatIds, 718, 2046),
      GAME_FIELD(reserved2764, 2764, 4),
      GAME_FIELD(totals, 2768, 8),
      GAME_FIELD(handPoints, 2776, 8),
      GAME_FIELD(deck, 2784, 40),
      GAME_FIELD(deckCount, 2824, 4),
      GAME_FIELD(table, 2828, 16),
      GAME_FIELD(tableBeforeCapture, 2844, 16),
      GAME_FIELD(slotsTaken, 2860, 16),
      GAME_FIELD(piles, 2876, 80),
      GAME_FIELD(pileCounts, 2956, 2),
      GAME_FIELD(hands, 2958, 6),
      GAME_FIELD(primeWinner, 2964, 1),
      GAME_FIELD(startTime, 2965, 8),
      GAME_FIELD(sweeps, 2973, 2),
      GAME_FIELD(lastCapturer, 2975, 1),
      GAME_FIELD(cardsWinner, 2976, 1),
      GAME_FIELD(coinsWinner, 2977, 1),
      GAME_FIELD(sevenOfCoinsHolder, 2978, 1),
      GAME_FIELD(reservedResult, 2979, 1),
      GAME_FIELD(allCoinsSide, 2980, 1),
      GAME_FIELD(kingOfCoinsSide, 2981, 1),
      GAME_FIELD(lastCard, 2982, 1),
      GAME_FIELD(lastCardSeat, 2983, 1),
      GAME_FIELD(endMarker, 2984, 1),
  };
  size_t covered = 0;
  for (const Field& f : fields) {
    EXPECT_EQ(f.offset, f.wantOffset) << f.name;
    EXPECT_EQ(f.size, f.wantSize) << f.name;
    covered += f.size;
  }
  // With the offsets matched, this sum rules out gaps and overlaps: seatIds ends at 718 + 2046 =
  // 2764, where reserved2764 starts. A new member needs its own row, or the sum falls short of the
  // record.
  EXPECT_EQ(covered, static_cast<size_t>(GAMEDATA_SIZE));
  EXPECT_EQ(sizeof(GameData), 2985u);
  // Each capture entry: x, y as floats, then 8 unused bytes.
  EXPECT_EQ(offsetof(GameCapturePos, y), 4u);
}

TEST(GameDataLayout, StartTimeIsEightUnalignedBytes) {
  GameData& g = cardtest::ResetGame();
  g.startTime = 1234.5;
  double read;
  // Offset 2965 is odd, so the double is copied out bytewise; reading it through a double pointer
  // would be misaligned. It ends at 2965 + 8 = 2973, where sweeps begins.
  memcpy(&read, reinterpret_cast<const uint8_t*>(&g) + 2965, sizeof read);
  EXPECT_EQ(read, 1234.5);
  EXPECT_EQ(g.sweeps[0], 0);  // the byte after it is untouched
}

// A record as a game under way has it.
GameData SampleRecord() {
  // This is a reference to the shared record, so each call overwrites whatever a test had put
  // there; only the returned value is independent.
  GameData& g = cardtest::ResetGame();
  g.step = 9;
  g.dealer = 1;
  g.turnSeat = 1;
  // Gives the codes 40 down to 1, each once, so the sample already holds the highest code the
  // check accepts.
  for (int i = 0; i < 40; ++i) g.deck[i] = static_cast<uint8_t>(40 - i);
  g.deckCount = 24;
  cardtest::SetTable({5, 12, 33});
  g.pileCounts[0] = 2;
  g.piles[0][0] = 7;
  g.piles[0][1] = 17;
  g.cardsTaken = 1;
  g.slotsTaken[0] = 3;
  g.lastCard = 6;
  g.primeWinner = GAMEDATA_NO_SEAT;
  strcpy(g.seatNames[0], "ALICE");
  strcpy(g.seatIds[1], "0xffffffff");
  g.startTime = 0.0;
  return g;
}

TEST(GameDataFraming, SealedRecordEncodesTo3980CharactersAndDecodesBack) {
  GameData g = SampleRecord();
  // 2985 bytes are 995 groups of three, giving 995 * 4 = 3980 characters with no '=' padding; the
  // extra char holds the NUL.
  char text[GAMEDATA_BASE64_SIZE + 1];
  ASSERT_EQ(GameDataEncode(&g, text, sizeof text), GAMEDATA_BASE64_SIZE);
  EXPECT_EQ(strlen(text), 3980u);
  EXPECT_EQ(strchr(text, '='), nullptr);
  // The CRC skips its own four bytes and covers the rest, end marker included: 4 + 2981 = 2985.
  // The unary plus makes a temporary, because the macro takes references and a packed member
  // cannot be bound to one.
  EXPECT_EQ(+g.crc, kwCrc32(0, reinterpret_cast<const uint8_t*>(&g) + 4, 2981));

  GameData back;
  // Filled with a pattern first, so the comparison below passes only if decoding wrote the whole
  // record.
  memset(&back, 0x5a, sizeof back);
  ASSERT_EQ(GameDataDecode(text, &back), 1);
  EXPECT_EQ(memcmp(&back, &g, sizeof g), 0);
}

TEST(GameDataFraming, EncodeNeedsRoomForTheWholeText) {
  GameData g = SampleRecord();
  // Exactly 3980 chars, one too few once the terminating NUL is counted.
  char text[GAMEDATA_BASE64_SIZE];
  EXPECT_EQ(GameDataEncode(&g, text, sizeof text), 0);
}

TEST(GameDataFraming, ChangedBytesAndWrongLengthsAreRefused) {
  GameData g = SampleRecord();
  GameDataSeal(&g);
  // One byte longer than a record, so the 2986 length tried below stays inside the array.
  uint8_t bytes[GAMEDATA_SIZE + 1];
  memcpy(bytes, &g, GAMEDATA_SIZE);
  ASSERT_EQ(GameDataCheck(bytes, GAMEDATA_SIZE, nullptr), 1);

  struct Flip {
    size_t offset;
    uint8_t mask;
    const char* reason;
  };
  // Bytes 0 and 3 belong to the stored CRC, the others to the data it covers. Byte 2984 is covered
  // too, yet its reason is the marker, so the marker is tested before the CRC.
  const Flip flips[] = {
      {0, 0x01, "CRC mismatch"},     {3, 0x80, "CRC mismatch"},    {4, 0x01, "CRC mismatch"},
      {1500, 0x10, "CRC mismatch"},  {2828, 0x02, "CRC mismatch"}, {2983, 0x01, "CRC mismatch"},
      {2984, 0x01, "no end marker"},
  };
  for (const Flip& f : flips) {
    uint8_t copy[GAMEDATA_SIZE];
    memcpy(copy, bytes, sizeof copy);
    // XOR with a nonzero mask changes the byte whatever it held.
    copy[f.offset] ^= f.mask;
    const char* reason = nullptr;
    EXPECT_EQ(GameDataCheck(copy, sizeof copy, &reason), 0) << "byte " << f.offset;
    EXPECT_STREQ(reason, f.reason) << "byte " << f.offset;
  }
  const size_t lengths[] = {0, 1, 2984, 2986};
  for (size_t n : lengths) {
    const char* reason = nullptr;
    EXPECT_EQ(GameDataCheck(bytes, n, &reason), 0) << n;
    EXPECT_STREQ(reason, "not 2985 bytes") << n;
  }
  EXPECT_EQ(GameDataCheck(nullptr, GAMEDATA_SIZE, nullptr), 0);
}

TEST(GameDataFraming, TextsThatDoNotGiveExactlyOneRecordAreRefused) {
  GameData g = SampleRecord();
  char text[GAMEDATA_BASE64_SIZE + 1];
  GameDataEncode(&g, text, sizeof text);
  std::string whole(text);
  // Decoded sizes are 0, 2982, 2988, 5970 and 2983 bytes; the last is 994 full groups (2982) plus
  // one byte from the padded group.
  const std::string cases[] = {
      "",
      whole.substr(0, 3976),       // one group short
      whole + "AAAA",              // one group more
      whole + whole,               // two records
      whole.substr(0, 3978) + "==",  // padded short
  };
  for (const std::string& t : cases) {
    GameData out;
    // The pattern makes a write by a refused decode visible in players.
    memset(&out, 0x33, sizeof out);
    EXPECT_EQ(GameDataDecode(t.c_str(), &out), 0) << t.size();
    EXPECT_EQ(+out.players, 0x33333333u) << "untouched";
  }
  // Line breaks and blanks are skipped, as the decoder always did.
  std::string spaced = whole.substr(0, 2000) + "\r\n " + whole.substr(2000);
  GameData out;
  EXPECT_EQ(GameDataDecode(spaced.c_str(), &out), 1);
  EXPECT_EQ(GameDataDecode(nullptr, &out), 0);
}

TEST(GameDataFraming, OutOfRangeFieldsAreRefusedEvenWithAGoodCrc) {
  struct Case {
    const char* what;
    std::function<void(GameData&)> change;
    const char* reason;  // null: accepted
  };
  // Limits are tried from both sides where both matter, as with step 25 and 26. Card codes are
  // checked in unused slots too (table[15] lies past the three cards laid), but slotsTaken only up
  // to cardsTaken: with a count of 1, slot 0 holding 16 fails while slot 5 holding 200 passes.
  // lastCard stops below 40, unlike the deck codes. The 15 and 1023 byte fills take a seat's whole
  // share of its array, leaving no NUL.
  const Case cases[] = {
      {"step 25", [](GameData& g) { g.step = 25; }, nullptr},
      {"step 26", [](GameData& g) { g.step = 26; }, "step out of range"},
      {"dealer 2", [](GameData& g) { g.dealer = 2; }, "seat out of range"},
      {"acting seat 7", [](GameData& g) { g.actingSeat = 7; }, "seat out of range"},
      {"turn seat -1", [](GameData& g) { g.turnSeat = 0xFFFFFFFF; }, "seat out of range"},
      {"last capturer 2", [](GameData& g) { g.lastCapturer = 2; }, "seat out of range"},
      {"last card's seat 255", [](GameData& g) { g.lastCardSeat = 255; }, "seat out of range"},
      {"deck code 40", [](GameData& g) { g.deck[0] = 40; }, nullptr},
      {"deck code 41", [](GameData& g) { g.deck[0] = 41; }, "card code out of range"},
      {"table code 200", [](GameData& g) { g.table[15] = 200; }, "card code out of range"},
      {"hand code 41", [](GameData& g) { g.hands[1][2] = 41; }, "card code out of range"},
      {"pile code 99", [](GameData& g) { g.piles[1][39] = 99; }, "card code out of range"},
      {"table before capture 41", [](GameData& g) { g.tableBeforeCapture[3] = 41; }, "card code out of range"},
      {"deck count 40", [](GameData& g) { g.deckCount = 40; }, nullptr},
      {"deck count 41", [](GameData& g) { g.deckCount = 41; }, "deck count out of range"},
      {"pile count 41", [](GameData& g) { g.pileCounts[0] = 41; }, "pile count out of range"},
      {"cards taken 17", [](GameData& g) { g.cardsTaken = 17; }, "capture count out of range"},
      {"taken slot 16", [](GameData& g) { g.slotsTaken[0] = 16; }, "taken slot out of range"},
      {"unused taken slot", [](GameData& g) { g.slotsTaken[5] = 200; }, nullptr},
      {"last card 40", [](GameData& g) { g.lastCard = 40; }, "last card out of range"},
      {"result 2", [](GameData& g) { g.coinsWinner = 2; }, "result out of range"},
      {"result none", [](GameData& g) { g.kingOfCoinsSide = 0xFF; }, nullptr},
      {"name without NUL", [](GameData& g) { memset(g.seatNames[1], 'A', 15); }, "unterminated seat text"},
      {"identifier without NUL", [](GameData& g) { memset(g.seatIds[0], 'x', 1023); }, "unterminated seat text"},
  };
  for (const Case& c : cases) {
    // A fresh sample for each case keeps one change from leaking into the next.
    GameData g = SampleRecord();
    c.change(g);
    // Without this new seal, each changed record would be refused for its CRC and the range checks
    // would go untested.
    GameDataSeal(&g);
    const char* reason = nullptr;
    int accepted = GameDataCheck(&g, sizeof g, &reason);
    EXPECT_EQ(accepted, c.reason == nullptr ? 1 : 0) << c.what;
    if (c.reason) {
      EXPECT_STREQ(reason, c.reason) << c.what;
    }
  }
}

TEST(GameDataFraming, ReceiveReplacesTheSharedRecordOnlyWithAGoodRecord) {
  GameData incoming = SampleRecord();
  incoming.totals[1] = 17;
  char text[GAMEDATA_BASE64_SIZE + 1];
  GameDataEncode(&incoming, text, sizeof text);

  // Must follow SampleRecord, which writes to this same record and would wipe the 3 set next.
  GameData& shared = cardtest::ResetGame();
  shared.totals[1] = 3;
  // The replacement is still a Base64 letter, so length and alphabet stay valid and the CRC has to
  // catch it. Character 100 opens group 25, so byte 75 changes, within captureStart.
  text[100] = text[100] == 'A' ? 'B' : 'A';  // damaged on the way
  EXPECT_EQ(GameDataReceive(text), 0);
  EXPECT_EQ(+shared.totals[1], 3);

  // Encodes again to replace the damaged text.
  GameDataEncode(&incoming, text, sizeof text);
  EXPECT_EQ(GameDataReceive(text), 1);
  EXPECT_EQ(memcmp(&shared, &incoming, sizeof incoming), 0);
}

TEST(GameDataFraming, SendSealsTheSharedRecord) {
  GameData& shared = cardtest::ResetGame();
  shared = SampleRecord();
  // Cleared so that the match below has to come from the seal made while encoding.
  shared.crc = 0;
  char text[GAMEDATA_BASE64_SIZE + 1];
  ASSERT_EQ(GameDataEncodeShared(text, sizeof text), GAMEDATA_BASE64_SIZE);
  EXPECT_EQ(+shared.crc, GameDataComputeCrc(&shared));
  GameData back;
  EXPECT_EQ(GameDataDecode(text, &back), 1);
}

}  // namespace
