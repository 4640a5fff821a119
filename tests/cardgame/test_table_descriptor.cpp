// The table descriptor's readers and the game record set up from it.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "cardgame/table_descriptor.h"
#include "engine/framework/framework.h"
#include "platform/platform.h"
#include "tests/cardgame/test_support.h"

namespace {

// Holds neither "ID" nor a digit followed by P, so the seat readers can't mistake part of it for a
// marker.
const char kOwnId[] = "WIN3200:11:22:33:44:55";

// Callers pass the name already padded with underscores to 14 characters, the width of
// "ROBOT0________". There is no colon between ID and a robot's identifier here, which decides what
// GetSeatId returns for those seats.
std::string Solo(const std::string& name) {
  return "P5001P" + name + "ID" + kOwnId +
         "2PROBOT0________ID0xffffffff3PROBOT1________ID0xfffffffe4PROBOT2________ID0xfffffffd";
}

// The mode prefix runs straight into the seat marker: "P500" gives "P5001P". Free seats carry the
// unpadded name "none", and "0x0000" runs into the next marker as "0x00003P".
std::string Created(const std::string& mode, const std::string& name) {
  return mode + "1P" + name + "ID" + kOwnId + "2PnoneID0x00003PnoneID0x00004PnoneID0x0000";
}

// The created table after a guest joined seat 2.
std::string Joined(const std::string& creator, const std::string& guest, const std::string& guestId) {
  // A guest's identifier follows "ID:" while the creator's follows a bare "ID"; the identifier
  // tests depend on that difference.
  return "P10001P" + creator + "ID" + kOwnId + "2P" + guest + "ID:" + guestId + "3PnoneID0x00004PnoneID0x0000";
}

// The digit before the first P after the mode letter belongs to the seat marker, not to the
// number: "P10001PAB" reads 10001, drops the last 1 and leaves 1000. With no marker the digits all
// count, so "P123" is 123.
TEST(TableMode, PrefixAndNumber) {
  struct Row {
    const char* descriptor;
    int result, number;
    const char* prefix;
  } rows[] = {
      {"P10001PAB", 1, 1000, "P1000"},
      {"M101PAB", 0, 10, "M10"},
      {"P5001P", 1, 500, "P500"},
      {"M41PnoneID", 0, 4, "M4"},
      {"P111P", 1, 11, "P11"},
      {"P", 1, 0, "P"},
      {"P123", 1, 123, "P123"},
      {"P999999999999999991P", 1, INT_MAX, "P999999"},
      {"M-51P", 0, -5, "M-5"},
  };
  for (const Row& r : rows) {
    // No row expects -77, so a number that was never written is told apart from one read as 0.
    int number = -77;
    // Room for seven characters and the terminator, which is why the row with the long run of
    // nines expects the prefix "P999999" while its number stops at INT_MAX.
    char prefix[8];
    EXPECT_EQ(ParseTableMode(prefix, sizeof prefix, &number, r.descriptor), r.result) << r.descriptor;
    EXPECT_EQ(number, r.number) << r.descriptor;
    EXPECT_STREQ(prefix, r.prefix) << r.descriptor;
  }
  // A result of 0 also stands for an M table, so untouched outputs are what show that the text was
  // not recognised. The mode letter is case-sensitive.
  for (const char* other : {"X5001P", "p5001P", "", "1P"}) {
    int number = -77;
    char prefix[8] = "keep";
    EXPECT_EQ(ParseTableMode(prefix, sizeof prefix, &number, other), 0) << other;
    EXPECT_EQ(number, -77) << other;
    EXPECT_STREQ(prefix, "keep") << other;
  }
  int number = -77;
  EXPECT_EQ(ParseTableMode(nullptr, 0, &number, nullptr), 0);
  EXPECT_EQ(number, -77);
  // Both outputs are optional; the mode is still returned without them.
  EXPECT_EQ(ParseTableMode(nullptr, 0, nullptr, "P5001P"), 1);
}

// The count covers the first two seats, so a solo text naming four seats still gives 2. A padded
// name is read by its width: in "ABCDEFGHIDKLMN" the ID at the ninth letter is part of the name. A
// seat named "none" shows as "---" and isn't counted, while a name of underscores alone is shown
// empty but is counted.
TEST(TableSeats, NamesAndTakenSeats) {
  struct Row {
    const char* what;
    std::string descriptor;
    const char* name1;
    const char* name2;
    int taken;
  } rows[] = {
      {"solo", Solo("MIRKO_________"), "MIRKO", "ROBOT0", 2},
      {"created", Created("P500", "MIRKO_________"), "MIRKO", "---", 1},
      {"joined", Joined("MIRKO_________", "LUCIA_________", "WIN32ab"), "MIRKO", "LUCIA", 2},
      {"a name holding ID", Joined("DAVIDE________", "IDRIS_________", "x"), "DAVIDE", "IDRIS", 2},
      {"a name ending in ID", Solo("SID___________"), "SID", "ROBOT0", 2},
      {"a name holding a seat marker", Solo("A2PX__________"), "A2PX", "ROBOT0", 2},
      {"a name holding 1P", Created("M10", "X1PY__________"), "X1PY", "---", 1},
      {"fourteen letters, no padding", Solo("ABCDEFGHIDKLMN"), "ABCDEFGHIDKLMN", "ROBOT0", 2},
      {"a fresh nickname", Solo("______________"), "", "ROBOT0", 2},
      {"lobby robot, unpadded", "P5001PMIRKO_________ID" + std::string(kOwnId) + "2PROBOT0ID:0xffffffff", "MIRKO",
       "ROBOT0", 2},
      {"the offline robot table", "P5001PROBOT________ID0xffffffff2Pnone__________IDfree", "ROBOT", "---", 1},
      {"a freed seat", Joined("MIRKO_________", "none", "0x0000"), "MIRKO", "---", 1},
      {"no seat 2", "P5001PMIRKO_________IDx", "MIRKO", "---", 1},
      {"seat 1 without ID", "P5001PMIRKO", "---", "---", 0},
      {"a name without ID takes the rest", "P5001PMIRKO2PLUCIA_________IDx", "MIRKO2PLUCIA", "---", 1},
      {"no seats", "P500", "---", "---", 0},
      {"empty", "", "---", "---", 0},
  };
  for (const Row& r : rows) {
    // The call is made for its side effect as well: it fills LobbySeatNames, which the next two
    // checks read. A null buffer of size 0 skips the summary text.
    EXPECT_EQ(ParseTableSeats(nullptr, 0, r.descriptor.c_str()), r.taken) << r.what;
    EXPECT_STREQ(LobbySeatNames[0], r.name1) << r.what;
    EXPECT_STREQ(LobbySeatNames[1], r.name2) << r.what;
  }
  EXPECT_EQ(ParseTableSeats(nullptr, 0, nullptr), 0);
  EXPECT_STREQ(LobbySeatNames[1], "---");
}

TEST(TableSeats, ALongNameIsCutToTheSeatEntry) {
  // Far longer than the 14-character field and without an underscore, so only the size of the seat
  // entry can end the copy.
  std::string longName(300, 'Q');
  EXPECT_EQ(ParseTableSeats(nullptr, 0, ("P5001P" + longName + "IDx").c_str()), 1);
  EXPECT_EQ(strlen(LobbySeatNames[0]), 94u);
}

// Falls back to the key when there is no translation, so the expected strings don't depend on
// which language texts are loaded.
std::string T(const char* key) {
  const char* text = kwTranslate(key);
  return text ? text : key;
}

// The number in the text is the count of free seats, 2 minus those taken, and one free seat uses
// another text key than two. The short form drops the blank line after the heading. The invite
// form has no number and ends in a newline only in the case with a seated player.
TEST(TableSeats, SummaryTexts) {
  const std::string bothEmpty = "P5001PnoneID0x00002PnoneID0x0000";
  const std::string oneSeated = Created("P500", "MIRKO_________");
  char summary[256];
  EXPECT_EQ(ParseTableSeats(summary, sizeof summary, bothEmpty.c_str()), 0);
  EXPECT_EQ(std::string(summary), T("TR103") + " 2 " + T("TR100") + ".\n\n---\n---\n");
  EXPECT_EQ(ParseTableSeats(summary, sizeof summary, oneSeated.c_str()), 1);
  EXPECT_EQ(std::string(summary), T("TR103") + " 1 " + T("TR018") + ".\n\nMIRKO\n---\n");
  EXPECT_EQ(ParseTableSeatsShort(summary, sizeof summary, oneSeated.c_str()), 1);
  EXPECT_EQ(std::string(summary), T("TR103") + " 1 " + T("TR018") + ".\nMIRKO\n---\n");
  EXPECT_EQ(ParseTableSeatsInvite(summary, sizeof summary, bothEmpty.c_str()), 0);
  EXPECT_EQ(std::string(summary), T("TR033") + "\n---\n---");
  EXPECT_EQ(ParseTableSeatsInvite(summary, sizeof summary, oneSeated.c_str()), 1);
  EXPECT_EQ(std::string(summary), T("TR033") + "\nMIRKO\n---\n");
  // Five characters plus the terminator; the full text is longer, so a length of 5 proves the cut
  // and the termination.
  char tiny[6];
  ParseTableSeats(tiny, sizeof tiny, oneSeated.c_str());
  EXPECT_EQ(strlen(tiny), 5u);
}

// Seats count from 0 here. Seat 0's identifier starts right after "ID"; for later seats one
// character is skipped, the colon in "ID:WIN32ab". Where there is no colon the first character is
// lost instead, so "ID0xffffffff" gives "xffffffff". The identifier ends at the next seat marker
// or at the end of the text.
TEST(SeatIds, IdentifierOfEachSeat) {
  struct Row {
    const char* what;
    std::string descriptor;
    int seat, result;
    const char* id;
  } rows[] = {
      {"solo creator", Solo("MIRKO_________"), 0, 1, kOwnId},
      {"solo robot", Solo("MIRKO_________"), 1, 1, "xffffffff"},
      {"created: empty seat 2", Created("P500", "MIRKO_________"), 1, 1, "x0000"},
      {"joined guest", Joined("MIRKO_________", "LUCIA_________", "WIN32ab"), 1, 1, "WIN32ab"},
      {"a creator named with ID", Joined("DAVIDE________", "LUCIA_________", "g"), 0, 1, kOwnId},
      {"a guest named with 3P", Joined("MIRKO_________", "X3PY__________", "g"), 1, 1, "g"},
      {"lobby robot", "P5001PMIRKO_________IDabc2PROBOT0ID:0xffffffff", 1, 1, "0xffffffff"},
      {"to the end of the text", "P5001PMIRKO_________IDabc", 0, 1, "abc"},
      {"ID at the very end", "P5001PA_____________ID2PbobID", 1, 1, ""},
      {"no marker", "P500", 1, 0, "keep"},
      {"no ID", "P5001PMIRKO", 0, 0, "keep"},
      {"seat 4", Solo("MIRKO_________"), 3, 1, "xfffffffd"},
      {"seat 5", Solo("MIRKO_________"), 4, 0, "keep"},
      {"negative seat", Solo("MIRKO_________"), -1, 0, "keep"},
  };
  for (const Row& r : rows) {
    // A failed lookup must leave the buffer alone, so "keep" surviving goes with result 0. An
    // identifier that is present but empty gives result 1 and "".
    char id[GAMEDATA_ID_SIZE] = "keep";
    EXPECT_EQ(GetSeatId(id, sizeof id, r.descriptor.c_str(), r.seat), r.result) << r.what;
    EXPECT_STREQ(id, r.id) << r.what;
  }
  char small[5];
  // A cut identifier still counts as found: the result is 1 although four of its characters fit.
  EXPECT_EQ(GetSeatId(small, sizeof small, Solo("MIRKO_________").c_str(), 0), 1);
  EXPECT_STREQ(small, "WIN3");
  EXPECT_EQ(GetSeatId(small, sizeof small, nullptr, 0), 0);
}

// The cut is at the first underscore even when letters follow it, and otherwise at the buffer
// size, here seven letters. A null name gives an empty string.
TEST(SeatNames, CutAtTheFirstUnderscore) {
  char name[8];
  CutSeatName(name, sizeof name, "AB__CD");
  EXPECT_STREQ(name, "AB");
  CutSeatName(name, sizeof name, "ABCDEFGHIJ");
  EXPECT_STREQ(name, "ABCDEFG");
  CutSeatName(name, sizeof name, nullptr);
  EXPECT_STREQ(name, "");
}

struct CellRead {
  std::string table, column, keyColumn, key;
};
// The reader is installed as a plain function pointer and can't carry state, so its log and its
// script live in function statics. Tests must clear or replace both before each run.
std::vector<CellRead>& Reads() {
  static std::vector<CellRead> reads;
  return reads;
}
std::vector<const char*>& Answers() {
  static std::vector<const char*> answers;
  return answers;
}

// Plays back one scripted answer per call. A null entry, or a call beyond the end of the script,
// acts as a failed read and leaves the output unwritten.
int FakeReader(const char* table, const char* column, const char* key_column, const char* key, char* out,
               size_t size) {
  // Taken before the push, so the first call uses answer 0.
  size_t i = Reads().size();
  Reads().push_back({table, column, key_column, key});
  if (i >= Answers().size() || Answers()[i] == nullptr) return 0;
  snprintf(out, size, "%s", Answers()[i]);
  return 1;
}

// Counting stops at the first cell that reads "free", so a free first seat costs one read and
// gives 0. A read that fails counts as a taken seat: two failures give 2, and a table that can't
// be looked up appears full.
TEST(LobbyRow, CountTakenSeats) {
  struct Row {
    const char* what;
    std::vector<const char*> answers;
    int taken;
    size_t reads;
  } rows[] = {
      {"creator and a free seat", {kOwnId, "free"}, 1, 2},
      {"both seated", {kOwnId, "WIN32xyz"}, 2, 2},
      {"no row: reads fail", {nullptr, nullptr}, 2, 2},
      {"first seat free", {"free", "WIN32xyz"}, 0, 1},
  };
  SetLobbyCellReader(&FakeReader);
  const char* creator = "WIN32'; drop table lobby; --";
  for (const Row& r : rows) {
    Reads().clear();
    Answers() = r.answers;
    EXPECT_EQ(CountTakenSeats(creator), r.taken) << r.what;
    // Fatal on purpose: the loop below indexes the log by this count.
    ASSERT_EQ(Reads().size(), r.reads) << r.what;
    for (size_t k = 0; k < r.reads; ++k) {
      EXPECT_EQ(Reads()[k].table, "lobby");
      EXPECT_EQ(Reads()[k].column, "identifier" + std::to_string(k));
      EXPECT_EQ(Reads()[k].keyColumn, "identifier0");
      EXPECT_EQ(Reads()[k].key, creator) << "handed over as it is, for the reader to escape";
    }
  }
  SetLobbyCellReader(nullptr);
  EXPECT_EQ(CountTakenSeats(creator), 2) << "no database: every read fails";
}

// On the fake clock time moves only when told to, so the start time can be compared with exactly
// 0.0.
class InitFromDescriptor : public ::testing::Test {
 protected:
  void SetUp() override { kwPlatformClockUseFake(true); }
  void TearDown() override { kwPlatformClockUseFake(false); }
};

TEST_F(InitFromDescriptor, SoloGame) {
  GameData& g = *GetGameData();
  // Starts from a non-zero pattern, so a field that the set-up forgets to write shows up in the
  // byte comparison at the end.
  memset(&g, 0xAB, sizeof g);
  // Moves the clock away from 0 first; otherwise a clock that was not restarted would pass too.
  kwPlatformClockAdvance(42.0);
  InitGameData(Solo("MIRKO_________").c_str());
  // The unary plus hands the macro a temporary instead of a reference into the record, and makes a
  // byte field print as a number.
  EXPECT_EQ(+g.players, 2u);
  EXPECT_EQ(+g.rounds, 2u);
  EXPECT_EQ(+g.pointsFlag, 1u);
  EXPECT_EQ(+g.target, 21);
  EXPECT_EQ(g.endMarker, 0xE7);
  EXPECT_STREQ(g.seatNames[0], "MIRKO");
  EXPECT_STREQ(g.seatNames[1], "ROBOT0");
  EXPECT_STREQ(g.seatIds[0], kOwnId);
  EXPECT_STREQ(g.seatIds[1], "xffffffff");
  double start = g.startTime;
  EXPECT_EQ(start, 0.0);
  EXPECT_EQ(glfwGetTime(), 0.0) << "the clock restarts with the game";
  // Everything else is cleared.
  GameData cleared;
  // Builds the expected record from zeros plus the fields checked above, so one memcmp covers the
  // remaining bytes.
  memset(&cleared, 0, sizeof cleared);
  memcpy(&cleared.players, &g.players, 4);
  memcpy(&cleared.pointsFlag, &g.pointsFlag, 8);  // points flag, rounds
  memcpy(&cleared.target, &g.target, 4);
  memcpy(cleared.seatNames, g.seatNames, sizeof g.seatNames);
  memcpy(cleared.seatIds, g.seatIds, sizeof g.seatIds);
  cleared.endMarker = 0xE7;
  EXPECT_EQ(memcmp(&cleared, &g, sizeof g), 0);
}

// The M prefix clears the points flag, yet the 10 from the descriptor doesn't become the target,
// which stays 21.
TEST_F(InitFromDescriptor, RoundsTablesStillPlayTo21) {
  GameData& g = *GetGameData();
  InitGameData(Created("M10", "MIRKO_________").c_str());
  EXPECT_EQ(+g.pointsFlag, 0u);
  EXPECT_EQ(+g.target, 21);
  EXPECT_STREQ(g.seatNames[1], "---");
  EXPECT_STREQ(g.seatIds[1], "x0000");
}

TEST_F(InitFromDescriptor, BrokenDescriptorsStillGiveACompleteRecord) {
  GameData& g = *GetGameData();
  // Both parts exceed their fields in the record: 40 letters against 14, and 3000 digits against
  // 1022.
  const std::string longName = "P5001P" + std::string(40, 'Z') + "ID" + std::string(3000, '7');
  const char* descriptors[] = {"", "P500", "garbage", nullptr, longName.c_str()};
  for (const char* d : descriptors) {
    InitGameData(d);
    EXPECT_EQ(+g.players, 2u);
    EXPECT_EQ(g.endMarker, 0xE7);
    EXPECT_EQ(+g.target, 21);
    EXPECT_LE(strlen(g.seatNames[0]), 14u);
    EXPECT_LE(strlen(g.seatIds[0]), 1022u);
    // Sealing comes before the check, which must then accept the record whatever the descriptor
    // was.
    GameDataSeal(&g);
    EXPECT_EQ(GameDataCheck(&g, sizeof g, nullptr), 1) << (d ? d : "null");
  }
  InitGameData(longName.c_str());
  EXPECT_STREQ(g.seatNames[0], "ZZZZZZZZZZZZZZ");
  EXPECT_EQ(strlen(g.seatIds[0]), 1022u);
  // Run straight after the long name, so leftovers of the previous game in the name or identifier
  // would show.
  InitGameData("P500");
  EXPECT_STREQ(g.seatNames[0], "---");
  EXPECT_STREQ(g.seatIds[0], "");
}

}  // namespace
