// The table's game logic headless on the fake clock: whole solo games against
// the robot with the player scripted through TableCommand, every step
// transition and its timing; the player's moves as a table of cases; the
// capture judge against the capture test on random tables; saving, resuming,
// a damaged saved game and a save that fails on disk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "cardgame/robot.h"
#include "cardgame/table_descriptor.h"
#include "cardgame/table_play.h"
#include "engine/framework/framework.h"
#include "platform/platform.h"
#include "tests/cardgame/test_support.h"

namespace {

using cardtest::ResetGame;
using cardtest::SetHand;
using cardtest::SetTable;

const double kFrame = 1.0 / 60.0;
// Slack for the rounding that builds up when the clock is advanced by sixtieths.
const double kEps = 1e-6;
const char* kPlatform = "WIN32table-test";
// Seat 0's identifier must equal kPlatform, which the fresh save data is given; a resumed game is
// later checked against that same identifier.
const char* kSoloDescriptor =
    "P5001PLucia_________IDWIN32table-test2PROBOT0________ID0xffffffff3PROBOT1________ID0xfffffffe"
    "4PROBOT2________ID0xfffffffd";

int g_stats = 0;
int g_played = 0;
// Stands in for the statistics hook. A quit passes a non-zero argument and raises both counters; a
// finished game raises g_stats alone.
void CountStats(int count_played) {
  ++g_stats;
  if (count_played) ++g_played;
}

// One table on the fake clock with the program's records.
class Table : public ::testing::Test {
 protected:
  // Tests also call this themselves to start over between cases, so it has to work on top of an
  // earlier run, including one that left a save file open.
  void SetUp() override {
    kwPlatformClockUseFake(true);
    kwSetErrorHandler(core_Nop);
    kwMemCardShutdown();
    g_stats = g_played = 0;
    memset(&table_, 0, sizeof table_);
    memset(GetGameSession(), 0, sizeof(GameSession));
    SaveDataSetFresh(GetSaveData(), kPlatform);
    hooks_ = TableHooks{nullptr, nullptr, &CountStats, nullptr};
    // The context points at table_ and hooks_, so both are filled first, and both live as long as
    // the fixture.
    c_ = TableProgramContext(&table_, &hooks_);
  }
  // May run twice in a row when a test has already torn down its last case; removing a directory
  // that is gone is not an error for remove_all.
  void TearDown() override {
    kwMemCardShutdown();
    if (!dir_.empty()) {
      unsetenv("FENZO_SAVE_DIR");
      std::filesystem::remove_all(dir_);
    }
    kwSetErrorHandler(nullptr);
    kwPlatformClockUseFake(false);
    // Goes back to the default source, so the fixed seed doesn't leak into later tests.
    SetShuffleSource(nullptr);
    GetSaveData()->ruleVariant = 0;
  }

  // A real save file in a directory of the test's own.
  void MountSaveFile() {
    // Process number and test name keep test programs running in parallel out of each other's
    // directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("fenzo_table_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    // Set before the file is opened, so that it lands in the test's directory.
    setenv("FENZO_SAVE_DIR", dir_.c_str(), 1);
    // A separate record is passed to the open call, so mounting leaves the program's own save data
    // as the test set it up.
    SaveData scratch;
    SaveDataSetFresh(&scratch, kPlatform);
    kwOpenSaveData(SAVEDATA_FILE_NAME, &scratch, SAVEDATA_SIZE, "Fenzo", 0);
  }
  SaveData ReadSaveFile() {
    SaveData read;
    // Zeroed first, so a failed read hands back zeros rather than stack contents.
    memset(&read, 0, sizeof read);
    EXPECT_EQ(kwMemCardRead(&read), kwMemCardOk);
    return read;
  }

  // A new solo game as the lobby prepares it: descriptor, a seeded shuffle.
  void NewSoloGame(int variant, uint32_t seconds) {
    ResetGame(variant);
    // A lambda without captures is needed for the plain function pointer, and it can reach only a
    // static. The source is built once, while the seconds change on each call, so each game gets
    // its own seed.
    static uint32_t s_seconds;
    s_seconds = seconds;
    static const ShuffleSource source = {[] { return s_seconds; }, nullptr, nullptr};
    SetShuffleSource(&source);
    // Must come before the shuffle: setting up the record clears the deck along with the rest.
    InitGameData(kSoloDescriptor);
    ShuffleDeck();
    GetGameSession()->OwnSeat = 0;
    ASSERT_EQ(TableOpen(c_, GAMESESSION_SOLO_ID, 0), 1);
  }

  void Frame(int escape = 0) {
    // Time moves first, so a frame sees the clock at its own end; a wait started now is one frame
    // old at the next call.
    kwPlatformClockAdvance(kFrame);
    TableFrame(c_, escape);
  }
  void Click(TableItem item, int index = 0) { TableCommand(c_, item, index); }
  double Now() const { return kwPlatformTime(); }
  GameData& G() { return *GetGameData(); }
  GameSession& S() { return *GetGameSession(); }

  TableState table_;
  TableHooks hooks_;
  TableContext c_;
  std::filesystem::path dir_;
};

// The player's move for its seat, chosen by the robot's rules and made
// through clicks as a person makes it.
void PlayerMove(const TableContext& c) {
  const GameData& g = *c.game;
  int seat = c.session->OwnSeat;
  RobotMove move;
  ASSERT_EQ(RobotChooseMove(g, seat, &move), 1);
  if (!move.captures) {
    TableCommand(c, kTableHand, move.handSlot);
    // A full table takes the card on any slot.
    TableCommand(c, kTableSlot, move.laySlot == ROBOT_NO_SLOT ? 5 : move.laySlot);
    return;
  }
  std::vector<int> slots;
  for (int s = 0; s < GAMEDATA_TABLE_SLOTS; ++s) {
    if (move.taken[s]) slots.push_back(s);
  }
  // In the aces variant an ace takes the whole table, so marking one card is enough even when the
  // robot's list holds several.
  bool aceTakesAll = CurrentRuleVariant() == kVariantAces && GetCardValue(g.hands[seat][move.handSlot]) == 1;
  if (aceTakesAll || slots.size() == 1) {
    // Card first, then the one table card: judged at the table click.
    TableCommand(c, kTableHand, move.handSlot);
    TableCommand(c, kTableSlot, slots[0]);
  } else {
    // Table cards first, then the card: judged at the hand click.
    for (int s : slots) TableCommand(c, kTableSlot, s);
    TableCommand(c, kTableHand, move.handSlot);
  }
}

// What one game did, transition by transition.
struct Transition {
  uint32_t from, to;
  double at;         // clock time of the change
  double held;       // time spent at `from`
  bool byCommand;    // the player's click, not a frame
  uint32_t mover;    // capture display steps: the seat that moved
  uint32_t deck;     // deck count when it happened
};

struct GameLog {
  std::vector<Transition> transitions;
  std::vector<double> robotActions;      // deals and moves
  std::vector<double> robotConfirms;
  // The first broken rule seen during play, or empty.
  std::string problem;
};

// The plays are steps 3, 6, 9, 12, 15 and 18: two seats with three cards each. Play 3k is followed
// by its display steps 3k+1 and 3k+2, and step 21 closes the deal.
bool IsPlay(uint32_t step) { return step >= 3 && step <= 18 && step % 3 == 0; }

// Plays the table on with the scripted player until it leaves. between_hands
// is called when a new hand starts (step 0 reached from 25).
GameLog PlayOut(Table* t, const TableContext& c, int max_frames, void (*between_hands)(GameData&) = nullptr) {
  GameLog log;
  GameData& g = *c.game;
  double entered = kwPlatformTime();
  uint32_t mover = 0;
  auto note = [&](uint32_t from, uint32_t acting_before, bool by_command) {
    if (g.step == from) return;
    Transition tr{from, g.step, kwPlatformTime(), kwPlatformTime() - entered, by_command, mover, g.deckCount};
    // Built before the hook below may alter the record, so the deck count is that of the
    // transition itself.
    if (IsPlay(from) || from == 2) {
      if (!by_command) log.robotActions.push_back(tr.at);
      // Kept across calls: the two display steps after a move inherit its mover. After a play by
      // seat 1 at step 6, the entries for 7 and 8 carry mover 1 as well.
      mover = acting_before;
      tr.mover = mover;
    }
    if ((from == 24 || from == 25) && !by_command) log.robotConfirms.push_back(tr.at);
    // Runs before the new hand's first frame, so a test can change the totals as that hand begins.
    if (from == 25 && g.step == 0 && between_hands) between_hands(g);
    log.transitions.push_back(tr);
    entered = kwPlatformTime();
  };
  // The frame limit stops a game that hangs; the caller then sees that the table was never left.
  for (int frame = 0; frame < max_frames && c.table->leave == TABLE_LEAVE_NONE; ++frame) {
    uint32_t before = g.step, acting = g.actingSeat;
    // The frame counts the message off before its step acts.
    bool ownPart = static_cast<int32_t>(g.turnSeat) == c.session->OwnSeat &&
                   static_cast<int32_t>(g.actingSeat) == c.session->OwnSeat && g.step < 24;
    kwPlatformClockAdvance(kFrame);
    TableFrame(c, 0);
    note(before, acting, false);
    const TableView& v = c.table->view;
    if (v.messageShown && !v.waiting && !ownPart && log.problem.empty()) {
      log.problem = "a message shows while the player is not turn and acting seat";
    }
    // Leaves before the player's half, so no click reaches a table that has been left.
    if (c.table->leave != TABLE_LEAVE_NONE) break;
    // Read again because the frame may have moved the game on.
    before = g.step;
    acting = g.actingSeat;
    int own = c.session->OwnSeat;
    // Ok comes first: when it is shown, the hand is over and the click is a confirmation rather
    // than a move.
    if (v.okShown) {
      TableCommand(c, kTableOk, 0);
    } else if (g.step == 2 && static_cast<int>(g.actingSeat) == own) {
      TableCommand(c, kTableDeck, 0);
    } else if (IsPlay(g.step) && static_cast<int>(g.turnSeat) == own) {
      PlayerMove(c);
    }
    note(before, acting, true);
  }
  (void)t;
  return log;
}

// Every transition of a solo game and its timing; the player is seat 0.
std::string CheckTransitions(const GameLog& log) {
  const double frame = kFrame + kEps;
  auto fail = [](const Transition& tr, const std::string& what) {
    char head[96];
    snprintf(head, sizeof head, "%u -> %u at %.3f s (held %.3f s): ", tr.from, tr.to, tr.at, tr.held);
    return std::string(head) + what;
  };
  for (const Transition& tr : log.transitions) {
    uint32_t f = tr.from;
    if (f == 0 || f == 1) {
      if (tr.to != f + 1 || tr.byCommand || tr.held > frame) return fail(tr, "steps 0 and 1 pass frame by frame");
    } else if (f == 2) {
      if (tr.to != 3) return fail(tr, "the deal leads to the first play");
    } else if (IsPlay(f)) {
      if (tr.to != f + 1) return fail(tr, "a move leads to its capture display");
      // Equality is the failure here: mover 0 must have byCommand true and mover 1 must have it
      // false.
      if (tr.byCommand == (tr.mover != 0)) return fail(tr, "the player moves by clicks, the robot in a frame");
    } else if (f >= 4 && f <= 19 && f % 3 == 1) {
      if (tr.to != f + 1 || tr.byCommand) return fail(tr, "3k+1 passes to 3k+2 in a frame");
      bool player = tr.mover == 0;
      // The upper bound allows two frames, since the wait can end only on a frame and starts at a
      // click between frames.
      if (player && (tr.held < 0.6 - kEps || tr.held > 0.6 + 2 * frame)) return fail(tr, "holds 0.6 s after the player's move");
      if (!player && tr.held > frame) return fail(tr, "passes at once after the robot's move");
    } else if (f >= 5 && f <= 20 && f % 3 == 2) {
      if (tr.to != f + 1 || tr.byCommand) return fail(tr, "3k+2 passes the turn in a frame");
      bool player = tr.mover == 0;
      if (!player && (tr.held < 0.6 - kEps || tr.held > 0.6 + 2 * frame)) return fail(tr, "holds 0.6 s after the robot's move");
      if (player && tr.held > frame) return fail(tr, "passes at once after the player's move");
    } else if (f == 21) {
      if (tr.byCommand || tr.held > frame) return fail(tr, "21 acts in its first frame");
      // A deal uses six cards and the deck starts a hand with 36. After the first deal 30 are left
      // and step 2 follows; after the sixth none are left and the hand is scored at 24.
      if (tr.to != (tr.deck >= 6 ? 2u : 24u)) return fail(tr, "21 deals on while six cards remain, else scores");
    } else if (f == 24) {
      if (tr.to != 25) return fail(tr, "the first confirmation leads to 25");
    } else if (f == 25) {
      if (tr.to != 0) return fail(tr, "the second confirmation starts the next hand");
    } else {
      return fail(tr, "no transition leaves this step");
    }
  }
  for (size_t i = 1; i < log.robotActions.size(); ++i) {
    if (log.robotActions[i] - log.robotActions[i - 1] < 0.2 - kEps) return "two robot moves less than 0.2 s apart";
  }
  for (double confirm : log.robotConfirms) {
    // Far in the past, so a confirmation with nothing before it passes.
    double previous = -1e9;
    for (double a : log.robotActions) {
      if (a < confirm) previous = a;
    }
    // An earlier confirmation counts as a robot action too, so two confirmations in a row must
    // also lie 2 s apart.
    for (double other : log.robotConfirms) {
      if (other < confirm && other > previous) previous = other;
    }
    if (confirm - previous < 2.0 - kEps) return "a robot confirmation less than 2 s after its last action";
  }
  return "";
}

TEST_F(Table, ASoloGameFromItsSetUpToItsEnd) {
  for (int variant : {0, 4, 6}) {
    SCOPED_TRACE("variant " + std::to_string(variant));
    // The framework has already run this once; repeating it gives each variant clean records and
    // zeroed counters.
    SetUp();
    MountSaveFile();
    // An earlier saved game, which the end of this one clears.
    GameData old;
    memset(&old, 0x11, sizeof old);
    memcpy(&GetSaveData()->savedGame, &old, sizeof old);
    // Written to disk as well, so the check at the end can tell a cleared file from one that never
    // held a game.
    ASSERT_EQ(kwSaveData(GetSaveData()), kwMemCardOk);
    // The seed differs for each variant, so the three games are dealt from different shuffles.
    NewSoloGame(variant, 1700000000u + variant * 1000);
    EXPECT_EQ(S().SoloFlag, 1);
    EXPECT_EQ(table_.message, TABLE_MSG_TAKE_CARD) << "the set-up prompts seat 0";

    // First frame: both seats seen, step 0 passes; the next frame step 1.
    Frame();
    EXPECT_EQ(S().GameAllSeatsSeen, 1);
    EXPECT_EQ(G().step, 1u);
    Frame();
    EXPECT_EQ(G().step, 2u);
    EXPECT_EQ(G().actingSeat, 0u);
    EXPECT_EQ(table_.view.diskShown, 1) << "the player may save before dealing";
    Frame();
    EXPECT_EQ(table_.view.messageShown, 1);
    EXPECT_EQ(table_.view.message, TABLE_MSG_TAKE_CARD);

    // 216000 frames are an hour of fake time, a limit rather than an expected length.
    GameLog log = PlayOut(this, c_, 60 * 60 * 60);
    ASSERT_EQ(log.problem, "");
    ASSERT_EQ(table_.leave, TABLE_LEAVE_MAIN_MENU) << "the game ends";
    std::string problem = CheckTransitions(log);
    EXPECT_EQ(problem, "");
    int hands = 0, redeals = 0;
    for (const Transition& tr : log.transitions) {
      hands += tr.from == 21 && tr.to == 24;
      redeals += tr.from == 21 && tr.to == 2;
    }
    EXPECT_GE(hands, 1);
    // Six deals make five returns from 21 to 2 and one exit from 21 to 24.
    EXPECT_EQ(redeals, hands * 5) << "six deals a hand";
    int moves[2] = {0, 0}, robotConfirms = 0, playerConfirms = 0;
    for (const Transition& tr : log.transitions) {
      if (IsPlay(tr.from)) ++moves[tr.mover];
      if (tr.from == 24 || tr.from == 25) ++(tr.byCommand ? playerConfirms : robotConfirms);
    }
    // Six deals of three cards give each seat 18 moves a hand.
    EXPECT_EQ(moves[0], hands * 18) << "the player's moves, each timed";
    EXPECT_EQ(moves[1], hands * 18) << "the robot's moves, each timed";
    // Each hand passes two confirmations, steps 24 and 25.
    EXPECT_EQ(robotConfirms + playerConfirms, hands * 2);
    EXPECT_GE(robotConfirms, hands - 1);
    EXPECT_EQ(log.transitions.back().from, 25u);
    EXPECT_EQ(g_stats, 1) << "statistics once, at the end";
    EXPECT_EQ(g_played, 0) << "a finished game is not a quit";
    EXPECT_EQ(SaveGameExists(GetSaveData()), 0);
    SaveData onDisk = ReadSaveFile();
    EXPECT_EQ(SaveGameExists(&onDisk), 0) << "the saved game is cleared on disk";
    EXPECT_EQ(G().step, 0u) << "the record holds the next hand, shuffled";
    EXPECT_EQ(G().pileCounts[0] + G().pileCounts[1], 0);
    TearDown();
  }
}

// The hand's last confirmation by either seat ends a solo game that is over.
TEST_F(Table, BothEndingsReachTheMainMenuWithTheSavedGameCleared) {
  struct Case {
    const char* what;
    bool robotLast;
  } cases[] = {{"the player dealt: the robot confirms last", true}, {"the robot dealt: the player's Ok ends it", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    MountSaveFile();
    memset(&GetSaveData()->savedGame, 0x22, sizeof(GameData));
    NewSoloGame(0, 1700050000u);
    if (k.robotLast) {
      // One point short of the target of 21, so the hand being played can finish the game.
      G().totals[0] = 20;
      G().totals[1] = 20;
    }
    // Captures nothing, so it converts to the plain function pointer that PlayOut takes.
    void (*nearTheEnd)(GameData&) = [](GameData& g) {
      if (g.dealer == 1) g.totals[0] = g.totals[1] = 20;
    };
    GameLog log = PlayOut(this, c_, 60 * 60 * 30, k.robotLast ? nullptr : nearTheEnd);
    ASSERT_EQ(table_.leave, TABLE_LEAVE_MAIN_MENU);
    ASSERT_FALSE(log.transitions.empty());
    const Transition& last = log.transitions.back();
    EXPECT_EQ(last.from, 25u);
    EXPECT_EQ(last.byCommand, !k.robotLast);
    EXPECT_EQ(IsGameOver(G()), 1);
    EXPECT_EQ(table_.events & TABLE_EVENT_GAME_END, static_cast<uint32_t>(TABLE_EVENT_GAME_END));
    EXPECT_EQ(g_stats, 1);
    EXPECT_EQ(SaveGameExists(GetSaveData()), 0);
    SaveData onDisk = ReadSaveFile();
    EXPECT_EQ(SaveGameExists(&onDisk), 0);
    // Stricter than SaveGameExists: the stored game must be wiped, not just marked as absent.
    GameData zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(&onDisk.savedGame, &zero, sizeof zero), 0) << "2985 zero bytes";
    TearDown();
  }
}

TEST_F(Table, StepsTwentyTwoAndTwentyThreeAreInert) {
  for (uint32_t step : {22u, 23u}) {
    NewSoloGame(0, 1700000000u);
    Frame();
    G().step = step;
    GameData before = G();
    // 300 frames are 5 s, longer than the 0.6 s display and the robot's 2 s wait, so a timer
    // acting on these steps would show.
    for (int i = 0; i < 300; ++i) Frame();
    EXPECT_EQ(memcmp(&before, &G(), sizeof before), 0) << step;
    EXPECT_EQ(table_.leave, TABLE_LEAVE_NONE);
  }
}

// A message lasts 200 frames, about 3.3 s, so each one has ended well before the next is due.
TEST_F(Table, TheTurnPromptRepeatsEveryTenSecondsAtTheDeal) {
  NewSoloGame(0, 1700000000u);
  Frame();
  Frame();
  ASSERT_EQ(G().step, 2u);
  // Message 6 from the set-up shows for 200 frames, then not until 10 s have passed.
  double start = Now();
  int shownFrames = 0;
  std::vector<double> restarts;
  int lastFrames = table_.messageFrames;
  // 25 s cover the repeats at 10 s and 20 s and let the second run out at about 23.3 s, before the
  // third is due.
  while (Now() - start < 25.0) {
    Frame();
    if (table_.view.messageShown) ++shownFrames;
    // The counter otherwise runs down, so a rise marks a message that has started again.
    if (table_.messageFrames > lastFrames) restarts.push_back(Now());
    lastFrames = table_.messageFrames;
  }
  ASSERT_EQ(restarts.size(), 2u) << "at 10 s and 20 s";
  EXPECT_NEAR(restarts[1] - restarts[0], 10.0, 2 * kFrame);
  EXPECT_EQ(shownFrames, 200 * 3 - 1) << "200 frames each (the first one shown at step 0)";
  // A click restarts the 10 s.
  double click = Now();
  Click(kTableOtherItem);
  // Without the restart by the click, the next repeat would come 30 s after the start, about 5 s
  // into this loop.
  while (Now() - click < 9.9) {
    int before = table_.messageFrames;
    Frame();
    EXPECT_LE(table_.messageFrames, before);
  }
}

TEST_F(Table, AMessageWaitsWhileItIsNotThePlayersTurn) {
  NewSoloGame(0, 1700000000u);
  Frame();
  Frame();
  Click(kTableDeck);
  ASSERT_EQ(G().step, 3u);
  // A refusal with the other seat to act keeps its frames.
  table_.message = TABLE_MSG_INCORRECT;
  table_.messageFrames = 50;
  // Both seats are changed because the message runs only while the player is turn seat and acting
  // seat alike.
  G().turnSeat = G().actingSeat = 1;
  G().step = 22;  // hold the game still
  for (int i = 0; i < 100; ++i) Frame();
  EXPECT_EQ(table_.messageFrames, 50);
  EXPECT_EQ(table_.view.messageShown, 0);
  G().turnSeat = G().actingSeat = 0;
  // The count resumes where it stopped: 50 less ten frames is 40.
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(table_.messageFrames, 40);
  EXPECT_EQ(table_.view.messageShown, 1);
  EXPECT_EQ(table_.view.message, TABLE_MSG_INCORRECT);
}

// Escape is noted in one frame and acted on in the next, which is why the first frame must still
// report no leave. The steps cover the start, the deal, a play, both display steps and the end of
// a hand.
TEST_F(Table, EscapeQuitsAtAnyStepWithoutASleep) {
  const uint32_t steps[] = {0, 1, 2, 3, 4, 5, 21, 24, 25};
  for (uint32_t step : steps) {
    SetUp();
    NewSoloGame(0, 1700000000u);
    G().step = step;
    // The clock counts sleeps, so a blocking wait on the way out shows as a difference even in
    // fake time.
    long sleeps = kwPlatformClockSleepCount();
    Frame(1);
    EXPECT_EQ(table_.leave, TABLE_LEAVE_NONE) << step;
    Frame();
    EXPECT_EQ(table_.leave, TABLE_LEAVE_MAIN_MENU) << step;
    EXPECT_EQ(kwPlatformClockSleepCount(), sleeps) << "no sleep at step " << step;
    EXPECT_EQ(g_stats, 1) << step;
    EXPECT_EQ(g_played, 1) << step;
    TearDown();
  }
}

// The thread may be inside a network call: the quit neither waits nor sleeps
// for it (stopped, it writes nothing more).
TEST_F(Table, AQuitLeavesAtOnceWhileTheSynchronisationThreadRuns) {
  NewSoloGame(0, 1700000000u);
  // No thread is started; the flag and an arbitrary number only make the session look as if one
  // were running.
  S().GameSyncRunning = 1;
  S().GameSyncThreadId = 3;
  Click(kTableHome);
  long sleeps = kwPlatformClockSleepCount();
  Frame();
  EXPECT_EQ(table_.leave, TABLE_LEAVE_MAIN_MENU);
  EXPECT_EQ(S().GameSyncRunning, 0);
  EXPECT_EQ(S().GameSyncThreadId, GAMESESSION_NO_THREAD);
  EXPECT_EQ(kwPlatformClockSleepCount(), sleeps);
  EXPECT_EQ(g_stats, 1);
  EXPECT_EQ(g_played, 1);
}

TEST_F(Table, ALostConnectionLeavesToTheErrorScreenOnce) {
  NewSoloGame(0, 1700000000u);
  S().GameConnectionLost = 1;
  Frame();
  EXPECT_EQ(table_.leave, TABLE_LEAVE_ERROR);
  EXPECT_EQ(S().GameLostHandled, 1);
  EXPECT_EQ(g_stats, 1);
  // The lost flag is still set, so a second frame shows that the loss is handled once and not
  // counted again.
  Frame();
  EXPECT_EQ(g_stats, 1);
}

// "xff" in the player's own identifier does not make the player a robot in a
// solo game; online it does make a seat the robot's.
TEST_F(Table, TheSoloRobotSeatIsTheOtherSeatWhateverTheIdentifiers) {
  NewSoloGame(0, 1700000000u);
  // Reverses the usual identifiers: the player's holds the robot pattern "xff" and the robot's
  // does not.
  strcpy(G().seatIds[0], "WIN32xff00");
  strcpy(G().seatIds[1], "WIN32nobody");
  Frame();
  Frame();
  ASSERT_EQ(G().step, 2u);
  // 120 frames are 2 s, ten times the robot's 0.2 s pacing, so a robot that took seat 0 for its
  // own would have dealt.
  for (int i = 0; i < 120; ++i) Frame();
  EXPECT_EQ(G().step, 2u) << "the robot does not deal for the player";
  EXPECT_EQ(SessionIsRobotSeat(S(), G(), 0), 0);
  EXPECT_EQ(SessionIsRobotSeat(S(), G(), 1), 1);
  // Works on a copy, so the solo session under test keeps its flag.
  GameSession online = S();
  online.SoloFlag = 0;
  EXPECT_EQ(SessionIsRobotSeat(online, G(), 0), 1);
  EXPECT_EQ(SessionIsRobotSeat(online, G(), 1), 0);
}

TEST_F(Table, TheRobotConfirmsAtMostOnceEveryTwoSeconds) {
  NewSoloGame(0, 1700000000u);
  Frame();
  G().step = 24;
  G().actingSeat = 1;
  S().RobotComputedSeat = 1;
  // The last robot action is set to now, so the full 2 s wait has to pass first.
  double start = table_.robotActionTime = Now();
  std::vector<double> confirms;
  for (int i = 0; i < 60 * 3; ++i) {
    uint32_t before = G().step;
    RobotPassResult(c_);
    if (G().step != before) {
      confirms.push_back(Now());
      // Put back so that another confirmation is possible at once; the pacing alone holds it off
      // until about 4 s, beyond the 3 s watched.
      G().step = 24;
      G().actingSeat = 1;
    }
    // The clock moves after the call, so the first call sees no time gone and must not confirm.
    kwPlatformClockAdvance(kFrame);
  }
  ASSERT_EQ(confirms.size(), 1u) << "called every frame for 3 s";
  EXPECT_GE(confirms[0] - start, 2.0 - kEps);
  EXPECT_LE(confirms[0] - start, 2.0 + kFrame + kEps);
}

// The fields set here are leftovers of a finished hand, each non-zero where the new hand needs
// zero, so a missed reset shows.
TEST_F(Table, TheRobotsNextHandResetsTheTableAndCountsTheHand) {
  NewSoloGame(0, 1700000000u);
  Frame();
  G().step = 25;
  G().dealer = 1;
  G().actingSeat = 1;
  G().pileCounts[0] = 7;
  G().sweeps[1] = 2;
  S().RobotComputedSeat = 1;
  // 2.5 s ago is past the 2 s wait, so the call acts at once.
  table_.robotActionTime = Now() - 2.5;
  table_.handMarks[1] = table_.tableMarks[4] = 1;
  table_.captureTimerFlag = 1;
  table_.resultShown = 1;
  table_.messageFrames = 0;
  uint32_t hands = G().handCounter;
  RobotStartNextHand(c_);
  EXPECT_EQ(G().handCounter, hands + 1);
  EXPECT_EQ(G().step, 0u);
  EXPECT_EQ(G().dealer, 0u);
  EXPECT_EQ(G().actingSeat, 0u);
  EXPECT_EQ(G().turnSeat, 0u);
  EXPECT_EQ(G().pileCounts[0] + G().sweeps[1], 0);
  // 40 cards less the four laid on the table for the new hand.
  EXPECT_EQ(G().deckCount, 36u);
  EXPECT_EQ(table_.handMarks[1] + table_.tableMarks[4] + table_.captureTimerFlag + table_.resultShown, 0);
  EXPECT_EQ(S().LastTurnSeat, GAMESESSION_NO_TURN);
  EXPECT_EQ(table_.message, TABLE_MSG_TAKE_CARD) << "the player deals next";
  EXPECT_EQ(table_.messageFrames, TABLE_MESSAGE_FRAMES);
  // Online with a robot seat, a game that is over only raises OnlineGameOver.
  S().SoloFlag = 0;
  G().step = 25;
  G().actingSeat = 1;
  // Reaches the target, so the robot must not start another hand: step 25 stays and the table
  // isn't left.
  G().totals[1] = 21;
  table_.robotActionTime = Now() - 2.5;
  RobotStartNextHand(c_);
  EXPECT_EQ(S().OnlineGameOver, 1);
  EXPECT_EQ(G().step, 25u);
  EXPECT_EQ(table_.leave, TABLE_LEAVE_NONE);
}

// The robot's reply to a lay comes after the capture display's 0.6 s, within
// its 0.2-s pacing and a few frames.
TEST_F(Table, TheRobotRepliesToALayWithinItsPacing) {
  NewSoloGame(0, 1700000000u);
  Frame();
  Frame();
  Click(kTableDeck);
  ASSERT_EQ(G().step, 3u);
  ASSERT_EQ(G().turnSeat, 0u);
  memset(G().table, 0, sizeof G().table);
  // A card's rank is the units digit of its code, so 13, 14 and 16 are 3, 4 and 6. None equals the
  // lone 5, so the lay is legal.
  G().table[0] = 5;
  // Ranks 3, 4 and 6 cannot take a lone 5.
  G().hands[0][0] = 13;
  G().hands[0][1] = 14;
  G().hands[0][2] = 16;
  // Hand place 1 holds 14, the card expected in slot 7 below.
  Click(kTableHand, 1);
  Click(kTableSlot, 7);
  ASSERT_EQ(G().step, 4u);
  ASSERT_EQ(G().table[7], 14);
  double laid = Now();
  while (G().step < 7 && Now() - laid < 3.0) Frame();
  double replied = Now();
  ASSERT_EQ(G().step, 7u) << "the robot moved";
  EXPECT_GE(replied - laid, 0.6);
  // The longest wait is the 0.6 s display plus 0.2 s of pacing, with three frames for the steps in
  // between.
  EXPECT_LE(replied - laid, 0.6 + 0.2 + 3 * kFrame + kEps);
}

// The card display's places and frames.
TEST(TableDisplay, PlacesAndFrames) {
  // The slots form two rows of eight, 380 apart: slot 9 is column 1, 220 + 380 = 600. Hand cards
  // stand 720 apart, and a marked card is drawn 40 higher: slot 15 is at 2500 - 40 = 2460. Each
  // deck card is shifted by 16, so card 4 is at 456 + 64 = 520.
  struct Place {
    const char* what;
    void (*get)(float*);
    float x, y;
  } places[] = {
      {"slot 0", [](float* p) { TableSlotPosition(0, 0, p); }, 220, 1968},
      {"slot 9", [](float* p) { TableSlotPosition(9, 0, p); }, 600, 2500},
      {"slot 3 marked", [](float* p) { TableSlotPosition(3, 1, p); }, 1360, 1928},
      {"slot 15 marked", [](float* p) { TableSlotPosition(15, 1, p); }, 2880, 2460},
      {"hand 0", [](float* p) { TableHandCardPosition(0, 0, p); }, 1176, 3328},
      {"hand 2", [](float* p) { TableHandCardPosition(2, 0, p); }, 2616, 3328},
      {"hand 1 marked", [](float* p) { TableHandCardPosition(1, 1, p); }, 1896, 3288},
      {"deck card 0", [](float* p) { TableDeckCardPosition(0, p); }, 456, 3392},
      {"deck card 4", [](float* p) { TableDeckCardPosition(4, p); }, 520, 3392},
      {"deck count", [](float* p) { TableDeckCountPosition(p); }, 516, 3192},
      {"seat 0's played card", [](float* p) { TablePlayedCardPosition(0, p); }, 792, 512},
      {"seat 1's played card", [](float* p) { TablePlayedCardPosition(1, p); }, 792, 896},
  };
  for (const Place& k : places) {
    // No place has a negative coordinate, so a getter that writes nothing fails.
    float p[2] = {-1, -1};
    k.get(p);
    EXPECT_FLOAT_EQ(p[0], k.x) << k.what;
    EXPECT_FLOAT_EQ(p[1], k.y) << k.what;
  }
  // Codes 1 to 40 map to frame code - 1; 0 and anything above 40 share frame 41.
  const int codes[] = {0, 1, 8, 40, 41, 255};
  const int frames[] = {41, 0, 7, 39, 41, 41};
  for (size_t i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
    EXPECT_EQ(TableCardFrame(static_cast<uint8_t>(codes[i])), frames[i]) << codes[i];
  }
}

TEST_F(Table, TheExitClearsTheScreenFlags) {
  NewSoloGame(0, 1700000000u);
  S().GameSyncRunning = 1;
  EXPECT_EQ(S().GameScreenOpen, 1);
  TableClose(c_);
  EXPECT_EQ(S().GameScreenOpen, 0);
  EXPECT_EQ(S().GameSyncRunning, 0);
}

// The player's moves: clicks on a set-up table at a play step.
struct MoveCase {
  const char* what;
  int variant;
  std::vector<int> table, hand;
  std::vector<std::pair<TableItem, int>> clicks;
  int message;                 // refusal message, 0 none
  bool wrong;                  // SFX_Wrong
  std::vector<int> pileAfter;  // the own pile after the move (empty: unchanged)
  int sweeps;                  // own sweeps after
  std::vector<int> tableAfter; // the table after (empty: unchanged)
  uint32_t stepAfter;
};

TEST_F(Table, ThePlayersMoves) {
  const TableItem H = kTableHand, T = kTableSlot;
  // A full table without a rank below 7. With the fifteen rule a 2 would need 13, which no single
  // card gives and two cards exceed, so it can't capture; a 5 takes the 10 in slot 12.
  std::vector<int> full = {7, 17, 27, 37, 9, 19, 29, 39, 8, 18, 28, 38, 10, 20, 30, 40};
  std::vector<int> fullAfter = full;
  // Example: hand card 7 with the 27 in slot 0 marked has rank 7 on both sides, so the pile
  // becomes 7, 27 and slot 0 is emptied. The own card goes on the pile first, then the taken ones
  // in slot order. At most four table cards can be taken by a sum.
  const MoveCase cases[] = {
      {"a marked 7 takes a table 7", 0, {27, 3}, {7}, {{H, 0}, {T, 0}}, 0, false, {7, 27}, 0, {0, 3}, 4},
      {"a marked 7 on a table 3 is refused", 0, {27, 3}, {7}, {{H, 0}, {T, 1}}, 8, true, {}, 0, {}, 3},
      {"3 and 4 for a 7 while a 7 lies there", 0, {3, 4, 27}, {7}, {{T, 0}, {T, 1}, {H, 0}}, 9, true, {}, 0, {}, 3},
      {"3 and 4 for a 7: both, a sweep", 0, {3, 4}, {7}, {{T, 0}, {T, 1}, {H, 0}}, 0, false, {7, 3, 4}, 1, {0, 0}, 4},
      {"variant 1: 3 and 4 beside a 7", 1, {3, 4, 27}, {7}, {{T, 0}, {T, 1}, {H, 0}}, 0, false, {7, 3, 4}, 0, {0, 0, 27}, 4},
      {"five cards adding up are refused", 0, {1, 11, 21, 31, 2}, {6},
       {{T, 0}, {T, 1}, {T, 2}, {T, 3}, {T, 4}, {H, 0}}, 8, true, {}, 0, {}, 3},
      {"variant 6: an 8 with a marked 7", 6, {7, 5}, {9}, {{H, 0}, {T, 0}}, 0, false, {9, 7}, 0, {0, 5}, 4},
      {"variant 6: 7 with a marked 7 is refused", 6, {17, 8}, {7}, {{H, 0}, {T, 0}}, 8, true, {}, 0, {}, 3},
      {"variant 6: five cards making 15 are refused", 6, {1, 11, 21, 31, 6}, {5},
       {{T, 0}, {T, 1}, {T, 2}, {T, 3}, {T, 4}, {H, 0}}, 8, true, {}, 0, {}, 3},
      {"variant 6: four cards making 15", 6, {1, 11, 21, 7}, {5}, {{T, 0}, {T, 1}, {T, 2}, {T, 3}, {H, 0}}, 0, false,
       {5, 1, 11, 21, 7}, 1, {0, 0, 0, 0}, 4},
      {"variant 4: an ace with one marked card takes the table, no sweep", 4, {5, 9, 22}, {11}, {{H, 0}, {T, 1}}, 0, false,
       {11, 5, 9, 22}, 0, {0, 0, 0}, 4},
      {"variant 0: an ace takes only an ace", 0, {5, 21}, {11}, {{H, 0}, {T, 0}}, 8, true, {}, 0, {}, 3},
      {"a lay while a capture exists is refused", 0, {5, 2}, {15, 3}, {{H, 0}, {T, 6}}, 8, true, {}, 0, {}, 3},
      {"a lay goes in the clicked slot", 0, {5, 2}, {13}, {{H, 0}, {T, 9}}, 0, false, {}, 0,
       {5, 2, 0, 0, 0, 0, 0, 0, 0, 13}, 4},
      {"an empty slot with no card selected", 0, {5}, {13}, {{T, 3}}, 0, true, {}, 0, {}, 3},
      {"a card deselected lays nothing", 0, {5}, {13}, {{H, 0}, {H, 0}, {T, 3}}, 0, true, {}, 0, {}, 3},
      {"a full table takes the card on the own pile", 6, full, {2}, {{H, 0}, {T, 11}}, 0, false, {2}, 0, fullAfter, 4},
      {"a full table still lets a capture be made", 6, full, {5}, {{H, 0}, {T, 12}}, 0, false, {5, 10},
       0, {}, 4},
  };
  for (const MoveCase& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    GameData& g = ResetGame(k.variant);
    S().OwnSeat = 0;
    S().SoloFlag = 1;
    S().GameAllSeatsSeen = 1;
    strcpy(g.seatIds[1], "0xffffffff");
    std::vector<int> hand = k.hand;
    memset(g.table, 0, sizeof g.table);
    for (size_t i = 0; i < k.table.size(); ++i) g.table[i] = static_cast<uint8_t>(k.table[i]);
    for (size_t i = 0; i < hand.size(); ++i) g.hands[0][i] = static_cast<uint8_t>(hand[i]);
    g.step = 3;
    // Starts with the other seat, so a capture has to change it and a lay has to leave it alone.
    g.lastCapturer = 1;
    GameData before = g;
    for (const auto& click : k.clicks) Click(click.first, click.second);
    EXPECT_EQ(g.step, k.stepAfter);
    // The message number outlives its display, so it counts as a refusal only while frames remain.
    EXPECT_EQ(table_.messageFrames > 0 ? table_.message : 0, k.message);
    EXPECT_EQ((table_.events & TABLE_EVENT_WRONG) != 0, k.wrong);
    if (k.stepAfter == 3) {
      // A refusal changes nothing but the copy of the table, and clears the marks.
      GameData expect = before;
      // The judging may store this copy even when it refuses, so it is taken over from the result
      // before the records are compared.
      memcpy(expect.tableBeforeCapture, g.tableBeforeCapture, sizeof expect.tableBeforeCapture);
      EXPECT_EQ(memcmp(&expect, &g, sizeof g), 0);
      if (k.wrong) {
        for (uint8_t m : table_.tableMarks) EXPECT_EQ(m, 0);
        for (uint8_t m : table_.handMarks) EXPECT_EQ(m, 0);
      }
      continue;
    }
    std::vector<int> pile(g.piles[0], g.piles[0] + g.pileCounts[0]);
    EXPECT_EQ(pile, k.pileAfter);
    EXPECT_EQ(+g.sweeps[0], k.sweeps);
    if (!k.tableAfter.empty()) {
      std::vector<int> table(g.table, g.table + k.tableAfter.size());
      EXPECT_EQ(table, k.tableAfter);
    }
    // A pile of one is the card placed there because the table was full; a capture adds at least
    // one more.
    bool captured = k.pileAfter.size() > 1;
    EXPECT_EQ(+g.lastCapturer, captured ? 0 : 1);
    EXPECT_EQ(g.cardsTaken, captured ? k.pileAfter.size() - 1 : 0u);
    EXPECT_EQ(S().GameDataDirty, 1);
    if (captured) {
      // The capture list flies from the slots to the own played-card place.
      EXPECT_EQ(+g.lastCardSeat, 0);
      // The last card is stored counting from 0, one less than its code.
      EXPECT_EQ(+g.lastCard, k.hand[0] - 1);
      float slot[2];
      TableSlotPosition(g.slotsTaken[0], 0, slot);
      EXPECT_NEAR(g.captureStart[0].x, slot[0], 0.01);
      EXPECT_FLOAT_EQ(g.captureEnd[0].x, 792.0f);
      EXPECT_FLOAT_EQ(g.captureEnd[0].y, 512.0f);
    }
  }
}

TEST_F(Table, ClicksOutsideThePlayersPartDoNothing) {
  struct Case {
    const char* what;
    uint32_t step, acting, turn;
    uint8_t keyboard;
    TableItem item;
    int index;
  } cases[] = {
      {"the deck while the robot deals", 2, 1, 1, 0, kTableDeck, 4},
      {"a card on the robot's turn", 3, 1, 1, 0, kTableHand, 0},
      {"a slot during a capture display", 4, 0, 0, 0, kTableSlot, 0},
      {"a card while the chat keyboard is open", 3, 0, 0, 1, kTableHand, 0},
      {"a slot while the chat keyboard is open", 3, 0, 0, 1, kTableSlot, 0},
      {"Ok while the other seat confirms", 24, 1, 0, 0, kTableOk, 0},
      {"Disk at a play step", 3, 0, 0, 0, kTableDisk, 0},
      {"a slot index out of range", 3, 0, 0, 0, kTableSlot, 16},
      {"a hand index out of range", 3, 0, 0, 0, kTableHand, -1},
  };
  for (const Case& k : cases) {
    SetUp();
    GameData& g = ResetGame();
    S().SoloFlag = 1;
    // A shuffled deck and dealt hands give the clicks real cards to act on, so doing nothing is
    // down to the step, the seat, the keyboard or the index.
    ShuffleDeck();
    DealHands();
    g.step = k.step;
    g.actingSeat = k.acting;
    g.turnSeat = k.turn;
    table_.keyboardOpen = k.keyboard;
    GameData before = g;
    Click(k.item, k.index);
    EXPECT_EQ(memcmp(&before, &g, sizeof g), 0) << k.what;
    for (uint8_t m : table_.handMarks) EXPECT_EQ(m, 0) << k.what;
    // Ignoring is stricter than refusing: not even the wrong-move sound is raised.
    EXPECT_EQ(table_.events, 0u) << k.what;
  }
}

TEST_F(Table, TheRobotTakeoverMakesTheLaggingSeatARobot) {
  GameData& g = ResetGame();
  S().OwnSeat = 0;
  S().LaggingSeat = 1;
  S().IdleSeat = 1;
  S().RobotOfferLag = 1;
  strcpy(g.seatIds[1], "WIN32guest");
  // Moves the clock off 0, so the offer time set to now differs from its cleared value.
  kwPlatformClockAdvance(5.0);
  Click(kTableJouer);
  // The new identifier holds "xff", the pattern by which an online seat is recognised as a
  // robot's.
  EXPECT_STREQ(g.seatIds[1], "0xffffffff");
  EXPECT_EQ(S().RobotSeatFlag, 1);
  EXPECT_EQ(S().LaggingSeat, GAMESESSION_NO_SEAT);
  EXPECT_EQ(S().IdleSeat, GAMESESSION_NO_SEAT);
  EXPECT_EQ(S().RobotOfferLag, 0);
  EXPECT_DOUBLE_EQ(table_.robotOfferTime, Now());
  EXPECT_EQ(S().GameDataDirty, 1);
}

// Some marking is accepted exactly when CanCapture answers 1; every accepted
// set is one the rules allow; the robot's choice is always accepted.
TEST(JudgeCaptureProperty, AgreesWithCanCaptureOnRandomTables) {
  // A fixed seed makes a failing round repeatable.
  const unsigned seed = 20261219u;
  printf("judge property: seed %u\n", seed);
  std::mt19937 rng(seed);
  int accepted = 0, cases = 0;
  for (int round = 0; round < 700; ++round) {
    // 700 rounds over seven variants give 100 tables each.
    int variant = round % 7;
    GameData& g = ResetGame(variant);
    std::vector<int> codes(40);
    for (int i = 0; i < 40; ++i) codes[i] = i + 1;
    std::shuffle(codes.begin(), codes.end(), rng);
    // 0 to 16 cards, so both the empty and the full table occur.
    int onTable = static_cast<int>(rng() % 17);
    std::vector<int> slots;
    // The slots are shuffled as well, which leaves gaps between the cards instead of a filled
    // front.
    for (int s = 0; s < 16; ++s) slots.push_back(s);
    std::shuffle(slots.begin(), slots.end(), rng);
    std::vector<int> used;  // the slots holding a card
    for (int i = 0; i < onTable; ++i) {
      g.table[slots[i]] = static_cast<uint8_t>(codes[i]);
      used.push_back(slots[i]);
    }
    std::sort(used.begin(), used.end());
    // At most the first 16 codes go on the table, so the last one can't be there too.
    CardCode card = static_cast<CardCode>(codes[39]);
    CardCode list[16];
    int n = CollectTableCodes(g, list);
    int can = CanCapture(g, list, n, card);
    uint32_t rank = GetCardValue(card);
    bool sameRank = false;
    // Variant 1 is left out because it lets a sum be taken beside a card of equal rank.
    for (int s : used) sameRank = sameRank || (GetCardValue(g.table[s]) == rank && variant != 1);
    bool anyAccepted = false;
    // Every marking of up to five cards (more are never a capture but the ace's).
    int m = static_cast<int>(used.size());
    std::vector<int> pick;
    // Visits each set of at most five occupied slots once, by adding only later slots to the pick.
    // A full table gives 1 + 16 + 120 + 560 + 1820 + 4368 = 6885 sets. The empty pick is judged as
    // well and must not be accepted.
    std::function<void(int)> walk = [&](int from) {
      uint8_t marks[16] = {};
      for (int i : pick) marks[used[i]] = 1;
      uint8_t taken[16];
      // Neither 0 nor 1, so a refusal that writes to the result is caught.
      memset(taken, 0xEE, sizeof taken);
      int judged = JudgeCapture(g, card, marks, taken);
      ++cases;
      if (judged == CAPTURE_ACCEPTED) {
        anyAccepted = true;
        ++accepted;
        uint32_t sum = 0;
        int count = 0;
        for (int s = 0; s < 16; ++s) {
          ASSERT_TRUE(taken[s] == 0 || taken[s] == 1);
          if (taken[s]) {
            ASSERT_NE(g.table[s], 0) << "an empty slot taken";
            sum += GetCardValue(g.table[s]);
            ++count;
          }
        }
        if (variant == kVariantAces && rank == 1) {
          // A single marked card may clear the table here, so the count is compared with all
          // occupied slots rather than with the marks.
          ASSERT_EQ(count, m) << "the ace takes the whole table";
        } else {
          for (int s = 0; s < 16; ++s) ASSERT_EQ(taken[s], marks[s]) << "exactly the marked cards";
          ASSERT_GE(count, 1);
          ASSERT_LE(count, 4);
          if (variant == kVariantFifteen) {
            // The card played counts towards the 15: a 5 with 1, 1, 1 and 7 is 15.
            ASSERT_EQ(rank + sum, 15u);
          } else {
            ASSERT_EQ(sum, rank);
            ASSERT_TRUE(count == 1 || !sameRank) << "a sum beside a card of the same rank";
          }
        }
      } else {
        ASSERT_TRUE(judged == CAPTURE_REFUSED || judged == CAPTURE_REFUSED_SAME_RANK);
        for (uint8_t t : taken) ASSERT_EQ(t, 0xEE) << "taken untouched on a refusal";
        if (judged == CAPTURE_REFUSED_SAME_RANK) {
          ASSERT_TRUE(sameRank);
          ASSERT_GT(pick.size(), 1u);
        }
      }
      // Five is one more than a sum may take, so the sets at the limit are there to be refused.
      if (pick.size() == 5) return;
      for (int i = from; i < m; ++i) {
        pick.push_back(i);
        walk(i + 1);
        // Undoes the pick before the next slot is tried, since the recursion shares one list.
        pick.pop_back();
      }
    };
    walk(0);
    ASSERT_EQ(anyAccepted, can == 1) << "variant " << variant << ", card " << +card << ", " << m << " on the table";
    uint8_t chosen[16];
    // A result of 0 means there is nothing to capture, and then there is no choice to judge.
    if (ChooseCapture(g, card, chosen) > 0) {
      uint8_t taken[16];
      ASSERT_EQ(JudgeCapture(g, card, chosen, taken), CAPTURE_ACCEPTED);
      ASSERT_EQ(memcmp(taken, chosen, sizeof taken), 0);
    }
  }
  printf("judge property: %d markings judged, %d accepted\n", cases, accepted);
  // A plain test has no fixture to restore the rule variant for the tests that follow.
  GetSaveData()->ruleVariant = 0;
}

// Saving at the deal, resuming, and what a failed write or a damaged saved
// game leave.
TEST_F(Table, ASaveResumesByteForByteAndCountsOnlyWhatFollows) {
  MountSaveFile();
  NewSoloGame(0, 1700000000u);
  Frame();
  Frame();
  ASSERT_EQ(G().step, 2u);
  // Points scored before the save; on resuming, the delta starts at -9, so that only points made
  // afterwards count for the player.
  G().totals[0] = 9;
  G().totals[1] = 4;
  ASSERT_EQ(table_.view.diskShown, 1);
  Click(kTableDisk);
  EXPECT_EQ(table_.events & TABLE_EVENT_SAVED, static_cast<uint32_t>(TABLE_EVENT_SAVED));
  EXPECT_EQ(table_.message, TABLE_MSG_SAVED);
  EXPECT_EQ(table_.messageFrames, TABLE_MESSAGE_FRAMES);
  GameData saved = G();
  SaveData onDisk = ReadSaveFile();
  EXPECT_EQ(memcmp(&onDisk.savedGame, &saved, sizeof saved), 0) << "the file holds the game as it was";

  // Quit (the saved game stays), then the next start resumes it.
  Click(kTableHome);
  Frame();
  ASSERT_EQ(table_.leave, TABLE_LEAVE_MAIN_MENU);
  EXPECT_EQ(SaveGameExists(GetSaveData()), 1);
  // Wipes the live game and reloads the save data from the file's copy, so the resumed game can
  // come only from what was written.
  ResetGame();
  memcpy(GetSaveData(), &onDisk, sizeof onDisk);
  // Puts the clock far from 0, so the restart on resuming can be seen.
  kwPlatformClockAdvance(100.0);
  ASSERT_EQ(TableOpen(c_, GAMESESSION_SAVED_ID, 0), 1);
  EXPECT_EQ(memcmp(&G(), &saved, sizeof saved), 0);
  EXPECT_EQ(S().SoloFlag, 1);
  EXPECT_STREQ(S().GameSessionId, kPlatform);
  EXPECT_STREQ(GetSaveData()->gameRowId, kPlatform);
  EXPECT_EQ(S().GameScoreDelta, -9);
  EXPECT_LT(Now(), 1.0) << "the clock restarts at 0";
  EXPECT_EQ(table_.leave, TABLE_LEAVE_NONE);
  Frame();
  Frame();
  EXPECT_EQ(G().step, 2u) << "resumes at the deal";
  EXPECT_EQ(G().actingSeat, 0u);
  // Saving again at once gives the same bytes.
  Click(kTableDisk);
  SaveData again = ReadSaveFile();
  EXPECT_EQ(memcmp(&again.savedGame, &saved, sizeof saved), 0);
}

TEST_F(Table, ADamagedSavedGameIsNotPlayed) {
  struct Case {
    const char* what;
    // Each case spoils one field of an otherwise good record, so a check that is missing can't
    // hide behind another.
    void (*damage)(GameData&);
  } cases[] = {
      {"no end marker", [](GameData& g) { g.endMarker = 0x00; }},
      {"step out of range", [](GameData& g) { g.step = 40; }},
      {"a card code out of range", [](GameData& g) { g.table[3] = 77; }},
      {"a deck count out of range", [](GameData& g) { g.deckCount = 41; }},
  };
  for (const Case& k : cases) {
    SetUp();
    NewSoloGame(0, 1700000000u);
    GameData good = G();
    // Step 2 is the step at which the disk button is offered, so the record is a plausible save
    // apart from the damage.
    good.step = 2;
    memcpy(&GetSaveData()->savedGame, &good, sizeof good);
    k.damage(GetSaveData()->savedGame);
    ResetGame();
    // Taken after the reset: a rejected saved game must not be copied into the live record, not
    // even in part.
    GameData before = G();
    EXPECT_EQ(TableOpen(c_, GAMESESSION_SAVED_ID, 0), 0) << k.what;
    EXPECT_EQ(table_.leave, TABLE_LEAVE_MAIN_MENU) << k.what;
    EXPECT_EQ(SaveGameExists(GetSaveData()), 0) << "\"Saved\" leads to it no more: " << k.what;
    EXPECT_EQ(memcmp(&before, &G(), sizeof before), 0) << k.what;
    Frame();
    EXPECT_EQ(memcmp(&before, &G(), sizeof before), 0) << "nothing is played: " << k.what;
  }
}

// The write hook is a plain function pointer, so the directory reaches it through a global.
std::filesystem::path g_removeOnWrite;
void RemoveSaveDirectory(int stage) {
  // The directory goes in the middle of the write, so the save starts normally and then fails on
  // disk.
  if (stage == 1) std::filesystem::remove_all(g_removeOnWrite);
}

TEST_F(Table, ASaveThatFailsOnDiskKeepsThePreviousSavedGame) {
  MountSaveFile();
  NewSoloGame(0, 1700000000u);
  // A pattern unlike the running game, so it is clear which of the two the save data holds after
  // the failure.
  memset(&GetSaveData()->savedGame, 0x33, sizeof(GameData));
  GameData previous = GetSaveData()->savedGame;
  Frame();
  Frame();
  ASSERT_EQ(G().step, 2u);
  // Ends the set-up prompt, so any message showing afterwards would come from the save.
  table_.messageFrames = 0;
  g_removeOnWrite = dir_;
  kwMemCardSetWriteHook(&RemoveSaveDirectory);
  Click(kTableDisk);
  // Removed before the checks, so no later write loses its directory.
  kwMemCardSetWriteHook(nullptr);
  EXPECT_EQ(table_.events & (TABLE_EVENT_WRONG | TABLE_EVENT_SAVE_FAILED),
            static_cast<uint32_t>(TABLE_EVENT_WRONG | TABLE_EVENT_SAVE_FAILED));
  EXPECT_EQ(table_.events & TABLE_EVENT_SAVED, 0u);
  EXPECT_EQ(table_.messageFrames, 0) << "no message";
  // The running game may be put into the save data for the write, but after a failure the previous
  // one must be there again.
  EXPECT_EQ(memcmp(&GetSaveData()->savedGame, &previous, sizeof previous), 0);
  Frame();
  EXPECT_EQ(table_.view.diskShown, 1) << "\"Disk\" stays";
}

}  // namespace
