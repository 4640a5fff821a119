// The robot's move choice on fixed records, its step, and whole robot games
// under every variant checked move by move.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cardgame/robot.h"
#include "tests/cardgame/test_support.h"

namespace {

using cardtest::ResetGame;
using cardtest::SetHand;
using cardtest::SetTable;

// One fixed position and the move expected from it. Hand and table hold card codes by slot, and 0
// is an empty slot. The taken list is compared in lay rows too, where it must be empty, but
// laySlot is only filler in capture rows.
struct MoveRow {
  const char* what;
  int variant;
  std::vector<int> hand, table;
  int handSlot, captures;
  std::vector<int> taken;  // capture: the slots taken
  int laySlot;             // lay: the slot
  int sweep;               // after the move
};

TEST(RobotMove, ChoiceOnFixedRecords) {
  const int X = ROBOT_NO_SLOT;
  // The rows fix the order of the search as well as its result. With a 6 (code 16) against 35, 1,
  // 4, 2, both 5+1 and 4+2 fit, and the pair in slots 0 and 1 wins because it comes first. Under
  // variant 6 the played card and the cards taken add up to 15, so a 5 takes a 10 or two 5s.
  const MoveRow rows[] = {
      {"only the 7 captures: 3 and 4, a sweep", 0, {2, 5, 7}, {3, 4}, 2, 1, {0, 1}, X, 1},
      {"the first capturing slot plays", 0, {2, 5, 7}, {5, 12}, 0, 1, {1}, X, 0},
      {"a 7 on the table: only the 7", 0, {7, 2, 5}, {27, 3, 4}, 0, 1, {0}, X, 0},
      {"variant 1: 3 and 4 before the 7", 1, {7, 2, 5}, {27, 3, 4}, 0, 1, {1, 2}, X, 0},
      {"four cards first", 0, {10}, {1, 2, 4, 3}, 0, 1, {0, 1, 2, 3}, X, 1},
      {"then three", 0, {10}, {6, 1, 3, 7}, 0, 1, {0, 1, 2}, X, 0},
      {"then two, the first pair", 0, {20}, {6, 4, 3, 7}, 0, 1, {0, 1}, X, 0},
      {"the first pair of slots, not of values", 0, {16}, {35, 1, 4, 2}, 0, 1, {0, 1}, X, 0},
      {"variant 4: an ace takes all, no sweep", 4, {11}, {5, 9, 0, 22}, 0, 1, {0, 1, 3}, X, 0},
      {"variant 6: 5 takes a lone 10", 6, {5}, {10}, 0, 1, {0}, X, 1},
      {"variant 6: 5 takes two 5s before the 10", 6, {5}, {15, 25, 10}, 0, 1, {0, 1}, X, 0},
      {"variant 6: an empty slot is never played", 6, {0, 2, 0}, {10, 5}, 1, 0, {}, 2, 0},
      {"no capture: lay the first card on the first free slot", 0, {0, 2, 3}, {5, 0, 6}, 1, 0, {}, 1, 0},
      {"lay on an empty table", 0, {4, 6}, {}, 0, 0, {}, 0, 0},
  };
  for (const MoveRow& r : rows) {
    GameData& g = ResetGame(r.variant);
    SetTable({});
    for (size_t i = 0; i < r.table.size(); ++i) g.table[i] = static_cast<uint8_t>(r.table[i]);
    // All three hand slots are emptied first, so a row that lists fewer cards leaves 0 in the
    // rest.
    memset(g.hands[1], 0, 3);
    for (size_t i = 0; i < r.hand.size(); ++i) g.hands[1][i] = static_cast<uint8_t>(r.hand[i]);
    // Step 6 is a play step, and RobotAct moves only for the turn seat, so both must be set before
    // it is called.
    g.step = 6;
    g.turnSeat = g.actingSeat = 1;

    RobotMove move;
    ASSERT_EQ(RobotChooseMove(1, &move), 1) << r.what;
    EXPECT_EQ(move.handSlot, r.handSlot) << r.what;
    EXPECT_EQ(move.captures, r.captures) << r.what;
    // Slots are gathered in ascending order, so the rows must list theirs that way too.
    std::vector<int> taken;
    for (int s = 0; s < 16; ++s) {
      if (move.taken[s]) taken.push_back(s);
    }
    EXPECT_EQ(taken, r.taken) << r.what;
    if (!r.captures) {
      EXPECT_EQ(move.laySlot, r.laySlot) << r.what;
    }

    // The card is read before RobotAct, which empties the hand slot it came from.
    uint8_t card = g.hands[1][r.handSlot];
    ASSERT_EQ(RobotAct(1, nullptr), 1) << r.what;
    EXPECT_EQ(g.step, 7u) << r.what;
    EXPECT_EQ(g.hands[1][r.handSlot], 0) << r.what;
    EXPECT_EQ(g.sweeps[1], r.sweep) << r.what;
    if (r.captures) {
      // cardsTaken counts the table cards only, while the pile also gets the played card. A 7
      // taking 3 and 4 gives cardsTaken 2 and a pile of 3, with the 7 at its bottom.
      EXPECT_EQ(g.cardsTaken, r.taken.size()) << r.what;
      EXPECT_EQ(g.pileCounts[1], 1 + r.taken.size()) << r.what;
      EXPECT_EQ(g.piles[1][0], card) << r.what;
      EXPECT_EQ(g.lastCapturer, 1) << r.what;
      for (int s : r.taken) EXPECT_EQ(g.table[s], 0) << r.what;
    } else {
      EXPECT_EQ(g.table[r.laySlot], card) << r.what;
      EXPECT_EQ(g.cardsTaken, 0u) << r.what;
    }
  }
}

// With no card to play, or for a seat that does not exist, the choice returns 0. For the empty
// hand it also sets handSlot to ROBOT_NO_SLOT. RobotAct must then leave the whole record as it
// was, which the byte comparison checks at a play step.
TEST(RobotMove, AnEmptyHandHasNoMove) {
  ResetGame();
  SetTable({3});
  RobotMove move;
  EXPECT_EQ(RobotChooseMove(0, &move), 0);
  EXPECT_EQ(move.handSlot, ROBOT_NO_SLOT);
  EXPECT_EQ(RobotChooseMove(2, &move), 0);
  GameData& g = *GetGameData();
  g.step = 3;
  GameData before = g;
  EXPECT_EQ(RobotAct(0, nullptr), 0);
  EXPECT_EQ(memcmp(&before, &g, sizeof g), 0);
}

// Where acts is 0, stepAfter repeats the starting step: a call at the wrong time or for the wrong
// seat must not advance the game.
TEST(RobotStep, ActsOnlyAsTheTurnSeatAtItsSteps) {
  struct Row {
    const char* what;
    uint32_t step, turnSeat;
    int seat, acts;
    uint32_t stepAfter;
  } rows[] = {
      {"deal", 2, 0, 0, 1, 3},           {"play", 3, 0, 0, 1, 4},
      {"last play", 18, 1, 1, 1, 19},    {"not the turn seat", 3, 1, 0, 0, 3},
      {"capture display step", 4, 0, 0, 0, 4}, {"step 21", 21, 0, 0, 0, 21},
      {"result", 24, 0, 0, 0, 24},       {"step 0", 0, 0, 0, 0, 0},
      {"seat 2", 3, 0, 2, 0, 3},
  };
  for (const Row& r : rows) {
    GameData& g = ResetGame();
    cardtest::ScriptedDraws::Install();
    // The row at step 2 deals, so the deck must be filled. The other acting rows play from the
    // hands set below, and whether that card captures or is laid, the step rises by exactly one.
    ShuffleDeck();
    SetShuffleSource(nullptr);
    SetHand(0, {2, 5});
    SetHand(1, {6});
    g.step = r.step;
    g.turnSeat = g.actingSeat = r.turnSeat;
    EXPECT_EQ(RobotAct(r.seat, nullptr), r.acts) << r.what;
    EXPECT_EQ(g.step, r.stepAfter) << r.what;
  }
  // The deal at step 2 takes six cards.
  GameData& g = ResetGame();
  ShuffleDeck();
  g.step = 2;
  ASSERT_EQ(RobotAct(0, nullptr), 1);
  // The opening table leaves 36 cards in the deck, and two hands of three bring it to 30. Slot 2
  // of seat 1 is filled last, so a card there shows that the deal was completed.
  EXPECT_EQ(g.deckCount, 30u);
  EXPECT_NE(g.hands[1][2], 0);
}

TEST(RobotStep, AFullTableWithNoCaptureSendsTheCardToTheOwnPile) {
  GameData& g = ResetGame(6);
  // Sevens to tens: no sum of up to four of them makes 13 with a 2.
  SetTable({7, 17, 27, 37, 9, 19, 29, 39, 8, 18, 28, 38, 10, 20, 30, 40});
  // Under variant 6 a 2 needs 13 from the table. One card gives 10 at most and two give at least
  // 14, so neither this 2 nor the other one (code 12) can capture, and no slot is free for a lay.
  SetHand(0, {2, 0, 12});
  g.step = 3;
  // These values differ from what a capture by seat 0 or a reset would leave, so the checks below
  // can tell which fields the move wrote and which it kept.
  g.lastCapturer = 1;
  g.pileCounts[0] = 1;
  g.piles[0][0] = 5;
  g.cardsTaken = 3;
  RobotMove move;
  ASSERT_EQ(RobotChooseMove(0, &move), 1);
  EXPECT_EQ(move.captures, 0);
  EXPECT_EQ(move.laySlot, ROBOT_NO_SLOT);
  GameData before = g;
  ASSERT_EQ(RobotAct(0, nullptr), 1);
  EXPECT_EQ(g.hands[0][0], 0);
  EXPECT_EQ(g.hands[0][2], 12) << "only the first card goes";
  EXPECT_EQ(+g.pileCounts[0], 2);
  EXPECT_EQ(g.piles[0][1], 2);
  EXPECT_EQ(g.step, 4u);
  EXPECT_EQ(g.cardsTaken, 0u);
  EXPECT_EQ(+g.lastCapturer, 1) << "no capture: the last capturer stays";
  EXPECT_EQ(+g.sweeps[0], 0);
  EXPECT_EQ(memcmp(g.table, before.table, sizeof g.table), 0) << "the table stays full";
}

// Whole games.

struct GameWatch {
  int variant = 0;
  std::string problem;
  int moves = 0;
  int handsChecked = 0;
  // The step seen by the previous call, kept to notice the moment a hand is scored.
  uint32_t lastStep = 0;
  bool checkRecords = false;  // every state, sealed, must pass the receiver's checks
};

// RobotPlayGame calls this with the watch as its user pointer, and the state is read from the
// global game record. Once a call has recorded a problem, later calls return at once, so the
// message is still there when the test asserts on it.
void CheckMove(void* user) {
  GameWatch& w = *static_cast<GameWatch*>(user);
  const GameData& g = *GetGameData();
  if (!w.problem.empty()) return;
  ++w.moves;
  if (w.checkRecords) {
    // Sealing writes to the record, so it is done on a copy and the running game stays untouched.
    GameData sent = g;
    GameDataSeal(&sent);
    const char* reason = nullptr;
    if (!GameDataCheck(&sent, sizeof sent, &reason)) {
      w.problem = "step " + std::to_string(g.step) + ": the other client would refuse the record: " + reason;
    }
  }
  if (g.step >= 2 && g.step <= 21) {
    std::string places = cardtest::CardPlaces(g);
    if (!places.empty()) w.problem = "step " + std::to_string(g.step) + ": " + places;
    int onTable = 0;
    for (uint8_t code : g.table) onTable += code != 0;
    if (onTable > 16) w.problem = "table overflow";
  }
  // The play steps are 3, 6, 9, 12, 15 and 18. At each, both searches are asked about every card
  // the turn seat still holds: CanCapture on the sorted list without gaps, ChooseCapture on the
  // table slots.
  if (g.step >= 3 && g.step <= 18 && g.step % 3 == 0) {
    // The robot's slot search agrees with CanCapture on the sorted table.
    CardCode list[16];
    int n = CollectTableCodes(list);
    for (uint8_t card : g.hands[g.turnSeat]) {
      uint8_t taken[16];
      if (card != 0 && CanCapture(list, n, card) != (ChooseCapture(card, taken) > 0 ? 1 : 0)) {
        w.problem = "CanCapture and the robot's search disagree on card " + std::to_string(card);
      }
    }
  }
  // Only the change from 21 to 24 counts, so a hand is checked once even if further calls still
  // see step 24.
  if (g.step == 24 && w.lastStep == 21) {
    ++w.handsChecked;
    bool seen[41] = {};
    int total = g.pileCounts[0] + g.pileCounts[1];
    for (int seat = 0; seat < 2; ++seat) {
      for (int i = 0; i < g.pileCounts[seat]; ++i) seen[g.piles[seat][i]] = true;
    }
    // Finding all 40 codes in piles that hold 40 cards in total also rules out duplicates.
    for (int code = 1; code <= 40; ++code) {
      if (!seen[code]) w.problem = "code " + std::to_string(code) + " missing from the piles";
    }
    if (total != 40) w.problem = "piles hold " + std::to_string(total) + " cards";
    if (w.variant == 1) {
      int points = g.handPoints[0] + g.handPoints[1];
      // Variant 1 gives one point for each of the 16 aces and figures. At 8 to 8 the holder of the
      // king of coins gets a ninth, so the sum is 17, and only then is kingOfCoinsSide set.
      int want = g.kingOfCoinsSide == GAMEDATA_NO_SEAT ? 16 : 17;
      if (points != want) w.problem = "variant 1 awarded " + std::to_string(points);
      if (want == 17 && g.handPoints[g.kingOfCoinsSide] != 9) w.problem = "8 to 8 without the 9";
    } else {
      for (int seat = 0; seat < 2; ++seat) {
        // Beyond its sweeps a seat can win five points: cards, coins, prime, the seven of coins
        // and, in variant 3, the king of coins.
        if (g.handPoints[seat] < g.sweeps[seat] || g.handPoints[seat] > g.sweeps[seat] + 5) {
          w.problem = "hand points out of bounds";
        }
      }
    }
  }
  w.lastStep = g.step;
}

uint32_t g_nextSeconds = 0;
// Each shuffle reads a new second, so the hands of one game differ and yet the whole game can be
// replayed from its first value.
uint32_t NextSeconds() { return g_nextSeconds++; }

TEST(RobotGames, EveryGameUnderEveryVariantKeepsTheCardsAndEnds) {
  const uint32_t kFirstSeed = 1700000000u;
  const int kGamesPerVariant = 40;
  printf("robot games: variants 0-6, %d games each, shuffle seconds from %u\n", kGamesPerVariant, kFirstSeed);
  static const ShuffleSource source = {&NextSeconds, nullptr, nullptr};
  for (int variant = 0; variant < 7; ++variant) {
    for (int game = 0; game < kGamesPerVariant; ++game) {
      // Each game has its own start: variant 2, game 3 begins at 1700200300. A failure prints this
      // number, which is enough to repeat the game.
      uint32_t seed = kFirstSeed + static_cast<uint32_t>(variant * 100000 + game * 100);
      ResetGame(variant);
      SetShuffleSource(&source);
      g_nextSeconds = seed;
      ShuffleDeck();
      GameWatch watch;
      watch.variant = variant;
      watch.checkRecords = game < 4;
      // 200 is the limit of hands. A stalled game or one that reaches the limit returns -1, which
      // the check for at least one hand catches.
      int hands = RobotPlayGame(200, &CheckMove, &watch);
      SCOPED_TRACE("variant " + std::to_string(variant) + ", seed " + std::to_string(seed));
      ASSERT_TRUE(watch.problem.empty()) << watch.problem;
      ASSERT_GE(hands, 1) << "the game did not end";
      EXPECT_EQ(watch.handsChecked, hands);
      const GameData& g = *GetGameData();
      EXPECT_EQ(IsGameOver(), 1);
      EXPECT_EQ(g.step, 25u);
      // Variant 5 can also end when one seat takes every coin, with both totals still below 21.
      if (variant != 5) {
        EXPECT_TRUE(g.totals[0] >= 21 || g.totals[1] >= 21);
      }
    }
  }
  SetShuffleSource(nullptr);
}

TEST(RobotGames, TheSameSeedPlaysTheSameGame) {
  static const ShuffleSource source = {&NextSeconds, nullptr, nullptr};
  GameData first;
  for (int run = 0; run < 2; ++run) {
    ResetGame(3);
    SetShuffleSource(&source);
    // The counter is set back for each run; otherwise the second game would go on from later
    // seconds and be dealt other cards.
    g_nextSeconds = 1700123456u;
    ShuffleDeck();
    ASSERT_GE(RobotPlayGame(200, nullptr, nullptr), 1);
    if (run == 0) first = *GetGameData();
  }
  EXPECT_EQ(memcmp(&first, GetGameData(), sizeof first), 0);
  SetShuffleSource(nullptr);
}

// Both ways of not finishing give -1: a step at which nothing can act, and a game still open when
// its hands are used up.
TEST(RobotGames, AStalledRecordIsReported) {
  GameData& g = ResetGame();
  g.step = 22;  // no transition leads here, none leaves
  EXPECT_EQ(RobotPlayGame(10, nullptr, nullptr), -1);
  ResetGame();
  g.target = 1000;  // never reached in 2 hands
  ShuffleDeck();
  EXPECT_EQ(RobotPlayGame(2, nullptr, nullptr), -1);
}

}  // namespace
