// The card rules: codes, capture tests across the variants, the shuffle with
// an injected generator, the deal, the moves, the hand scoring and the end of
// a game.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cardgame/rules.h"
#include "tests/cardgame/test_support.h"

namespace {

using cardtest::ResetGame;
using cardtest::ScriptedDraws;
using cardtest::SetHand;
using cardtest::SetTable;

// The table has an entry for each code from 0 to 41, so the first invalid code on either side is
// covered and must give rank 0 and suit -1. The suit is (code - 1) / 10: code 20 gives 1 and code
// 21 gives 2.
TEST(CardCodes, RankAndSuitOfEveryCode) {
  // Positions 8 and 9 of each suit are exchanged: code 8 is a 9, code 9 an 8.
  const uint32_t rank[42] = {0,                              //
                             1, 2, 3, 4, 5, 6, 7, 9, 8, 10,  // coins
                             1, 2, 3, 4, 5, 6, 7, 9, 8, 10,  //
                             1, 2, 3, 4, 5, 6, 7, 9, 8, 10,  //
                             1, 2, 3, 4, 5, 6, 7, 9, 8, 10,  //
                             0};
  for (uint32_t code = 0; code <= 41; ++code) {
    EXPECT_EQ(GetCardValue(code), rank[code]) << "code " << code;
    int suit = code >= 1 && code <= 40 ? static_cast<int>(code - 1) / 10 : -1;
    EXPECT_EQ(GetCardSuit(code), suit) << "code " << code;
  }
  EXPECT_EQ(GetCardValue(255), 0u);
}

// Two equal codes compare as 1, never 0. That does no harm to the table list, where a code occurs
// once and only the ascending order matters.
TEST(CardCodes, ComparatorOrdersAscendingAndNeverAnswersZero) {
  uint8_t a = 3, b = 30, same = 3;
  EXPECT_EQ(CompareCardCodes(&a, &b), -1);
  EXPECT_EQ(CompareCardCodes(&b, &a), 1);
  EXPECT_EQ(CompareCardCodes(&a, &same), 1);
  ResetGame();
  SetTable({0, 31, 0, 4, 18, 0, 2});
  CardCode list[16];
  // Empty slots are dropped and the rest sorted, so the seven entries above come back as 2, 4, 18,
  // 31. The slot numbers are lost on the way, which is why ChooseCapture works on the table
  // itself.
  ASSERT_EQ(CollectTableCodes(list), 4);
  EXPECT_EQ(std::vector<int>(list, list + 4), (std::vector<int>{2, 4, 18, 31}));
}

// The same position is put to both capture functions. The length of takenSlots is compared with
// ChooseCapture's count in every row, so a row with can 0 must leave the list empty.
struct CaptureRow {
  const char* what;
  int variant;
  std::vector<int> table;
  int card;
  int can;
  std::vector<int> takenSlots;  // what ChooseCapture marks when can is 1
};

TEST(Capture, RowsAcrossTheVariants) {
  // Table entries are codes, so 17 is a 7, code 8 a 9 and code 9 an 8. Where several captures fit,
  // the row shows which comes first: with 5, 2, 3, 1, 4 a king could take 5+2+3, but the four
  // cards 2+3+1+4 are preferred. Variant 6 counts to 15 with the played card, so equal rank alone
  // captures nothing: 5 and 5 make 10.
  const CaptureRow rows[] = {
      {"7 takes 3+4", 0, {3, 4}, 7, 1, {0, 1}},
      {"7 with a 7 on the table takes only the 7", 0, {3, 4, 17}, 7, 1, {2}},
      {"variant 1: 3+4 before the lone 7", 1, {3, 4, 17}, 7, 1, {0, 1}},
      {"variant 2 plays as 0", 2, {3, 4, 17}, 7, 1, {2}},
      {"7 against a 5", 0, {5}, 7, 0, {}},
      {"king takes four cards", 0, {1, 2, 4, 3}, 10, 1, {0, 1, 2, 3}},
      {"four before three", 0, {5, 2, 3, 1, 4}, 10, 1, {1, 2, 3, 4}},
      {"three cards", 0, {2, 3, 5}, 10, 1, {0, 1, 2}},
      {"five cards never", 0, {1, 11, 2, 3, 13}, 10, 0, {}},
      {"first fitting pair: an 8 (code 9)", 0, {2, 6, 5, 3}, 9, 1, {0, 1}},
      {"code 8 is a 9: its pair", 0, {2, 6, 5, 3}, 8, 1, {1, 3}},
      {"code 8 is a 9: takes 4+5", 0, {4, 5}, 8, 1, {0, 1}},
      {"code 9 is an 8: not a 9", 0, {18}, 9, 0, {}},
      {"code 9 takes code 19", 0, {18, 19}, 9, 1, {1}},
      {"variant 4: ace takes a non-empty table", 4, {5, 22, 9}, 1, 1, {0, 1, 2}},
      {"variant 4: ace against an empty table", 4, {}, 21, 0, {}},
      {"variant 0: ace against a 5", 0, {5}, 11, 0, {}},
      {"variant 6: 5 takes a 10", 6, {10}, 5, 1, {0}},
      {"variant 6: 5 takes 6+4", 6, {6, 4}, 5, 1, {0, 1}},
      {"variant 6: 5 does not take a 5", 6, {15}, 5, 0, {}},
      {"variant 6: sums despite a same rank", 6, {15, 6, 4}, 5, 1, {1, 2}},
      {"variant 6: 5 takes 5+5 before a 10", 6, {15, 25, 10}, 5, 1, {0, 1}},
      {"variant 6: an 8 (code 9) takes a 7", 6, {7}, 9, 1, {0}},
      {"variant 6: a 9 (code 8) takes a 6", 6, {7, 6}, 8, 1, {1}},
      {"variant 6: 7 does not take a 7", 6, {17}, 7, 0, {}},
      {"variant 6: four cards", 6, {1, 2, 3, 4}, 5, 1, {0, 1, 2, 3}},
      {"no card never captures", 6, {10, 5}, 0, 0, {}},
      {"empty table", 0, {}, 7, 0, {}},
  };
  for (const CaptureRow& r : rows) {
    ResetGame(r.variant);
    GameData& g = *GetGameData();
    for (size_t i = 0; i < r.table.size(); ++i) g.table[i] = static_cast<uint8_t>(r.table[i]);
    CardCode list[16];
    int n = CollectTableCodes(list);
    EXPECT_EQ(CanCapture(list, n, static_cast<CardCode>(r.card)), r.can) << r.what;
    uint8_t taken[16];
    // The marks start as non-zero, so a slot that ChooseCapture fails to clear would show up as
    // taken. They are read only when it reports a capture.
    memset(taken, 7, sizeof taken);
    int marked = ChooseCapture(static_cast<CardCode>(r.card), taken);
    EXPECT_EQ(marked, static_cast<int>(r.takenSlots.size())) << r.what;
    if (marked > 0) {
      std::vector<int> slots;
      for (int s = 0; s < 16; ++s) {
        if (taken[s]) slots.push_back(s);
      }
      EXPECT_EQ(slots, r.takenSlots) << r.what;
    }
  }
}

// A null list or a negative count answers 0 before anything is read. The array really has 20
// entries, so the oversized count can be passed without leaving it; the zeros after 3 and 4 are
// ignored and 3+4 still makes 7.
TEST(Capture, CountAndNullListAreBounded) {
  ResetGame();
  SetTable({3, 4});
  CardCode cards[20] = {3, 4};
  EXPECT_EQ(CanCapture(nullptr, 5, 7), 0);
  EXPECT_EQ(CanCapture(cards, -3, 7), 0);
  EXPECT_EQ(CanCapture(cards, 20, 7), 1);  // read as 16 entries
}

// Ranks are compared, not codes: 27 matches 17, while 19 (an 8) does not match 8 (a 9). Under
// variant 1 the answer is 0 even with a 7 on the table, which lets the sum 3+4 come first. Under
// variant 6 it is still 1, although a 5 cannot take a 5 there. The last row puts the match in slot
// 15 behind empty slots.
TEST(Capture, TableHasSameValueRows) {
  struct Row {
    int variant;
    std::vector<int> table;
    int card, want;
  } rows[] = {
      {0, {3, 4, 17}, 7, 1}, {0, {3, 4, 17}, 27, 1}, {0, {3, 4, 17}, 5, 0}, {1, {3, 4, 17}, 7, 0},
      {0, {8}, 19, 0},       {0, {8}, 18, 1},        {6, {5}, 15, 1},       {0, {}, 7, 0},
      {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 27}, 7, 1},
  };
  for (const Row& r : rows) {
    ResetGame(r.variant);
    GameData& g = *GetGameData();
    for (size_t i = 0; i < r.table.size(); ++i) g.table[i] = static_cast<uint8_t>(r.table[i]);
    EXPECT_EQ(TableHasSameValue(static_cast<CardCode>(r.card)), r.want) << "variant " << r.variant << " card " << r.card;
  }
}

// Returns a copy, so an arrangement can be kept and compared after the next shuffle has
// overwritten the record.
std::vector<int> Deck(const GameData& g) { return std::vector<int>(g.deck, g.deck + 40); }

// After sorting, entry i must be i + 1. A missing, doubled or invalid code breaks that at some
// index.
bool IsPermutation(const GameData& g) {
  std::vector<int> d = Deck(g);
  std::sort(d.begin(), d.end());
  for (int i = 0; i < 40; ++i) {
    if (d[i] != i + 1) return false;
  }
  return true;
}

// Each test starts with an empty script of draws. The source is global, so TearDown removes it and
// later tests do not draw from the script.
class Shuffle : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGame();
    ScriptedDraws::Install();
  }
  void TearDown() override { SetShuffleSource(nullptr); }

  // Position i holds 40 - i. The deck is dealt from its end, so this one lays 1, 2, 3, 4 on the
  // table.
  static std::vector<int> Reversed() {
    std::vector<int> d;
    for (int c = 40; c >= 1; --c) d.push_back(c);
    return d;
  }
  // The opening table comes from the end of the deck: slot 0 gets position 39 and slot 3 gets
  // position 36. The codes stay in the deck array; only deckCount drops to 36.
  static void ExpectOpening(const GameData& g) {
    EXPECT_EQ(g.deckCount, 36u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.table[i], g.deck[39 - i]) << "slot " << i;
    for (int s = 4; s < 16; ++s) EXPECT_EQ(g.table[s], 0) << "slot " << s;
  }
};

TEST_F(Shuffle, DealsTheDrawnArrangementAndLaysTheLastFourCards) {
  GameData& g = *GetGameData();
  // The table is filled with a card code first, so the check on slots 4 to 15 proves that the
  // shuffle empties them.
  memset(g.table, 9, sizeof g.table);
  std::vector<int> deck = Reversed();
  ScriptedDraws::AppendDeck(deck);
  ShuffleDeck();
  EXPECT_EQ(Deck(g), deck);
  ExpectOpening(g);
  EXPECT_EQ(ScriptedDraws::Seeded(), 4242u) << "seeded from the clock's seconds";
  EXPECT_EQ(ScriptedDraws::Next(), 40u) << "one draw per card";
}

TEST_F(Shuffle, TakenPositionsAreDrawnAgain) {
  // Every card's first draw hits position 0 (taken after card 1), the second lands.
  std::vector<float>& v = ScriptedDraws::Values();
  v.push_back(0.0f);  // card number 0: its position stays open
  v.push_back(0.0f);  // card number 1 at 0
  for (int n = 2; n < 40; ++n) {
    v.push_back(0.0f);
    // A draw is scaled to the 40 positions, and the half keeps it in the middle of one, away from
    // rounding. For n = 5 it is 4.5 / 40 = 0.1125, which is position 4. Card number n has code n +
    // 1, so position 4 holds code 6, the p + 2 expected below.
    v.push_back((n - 1 + 0.5f) / 40.0f);
  }
  ShuffleDeck();
  GameData& g = *GetGameData();
  EXPECT_EQ(g.deck[0], 2);
  for (int p = 1; p < 39; ++p) EXPECT_EQ(g.deck[p], p + 2) << p;
  EXPECT_EQ(g.deck[39], 1) << "card number 0 takes the position left open";
  ExpectOpening(g);
}

struct RedealRow {
  const char* what;
  int variant;
  std::vector<int> opening;
  bool refused;
};

// An opening table is refused when it shows three or more kings or, under variant 4, any ace. The
// draws then go on from where they stopped. Seeding again from the same second would only bring
// back the refused arrangement.
TEST_F(Shuffle, RefusedOpeningTablesAreDrawnAgainFromTheSameSeed) {
  const RedealRow rows[] = {
      {"three kings", 0, {10, 20, 30, 5}, true},
      {"four kings", 0, {10, 20, 30, 40}, true},
      {"two kings stand", 0, {10, 20, 5, 6}, false},
      {"variant 4: an ace", 4, {5, 6, 31, 7}, true},
      {"variant 4: no ace", 4, {5, 6, 10, 7}, false},
      {"variant 0: an ace stands", 0, {5, 6, 31, 7}, false},
      {"variant 6: an ace stands", 6, {1, 11, 21, 7}, false},
  };
  // This opening has neither kings nor aces, so it stands under every variant in the rows.
  const std::vector<int> plain = cardtest::DeckWithOpening({2, 3, 4, 5});
  for (const RedealRow& r : rows) {
    ResetGame(r.variant);
    ScriptedDraws::Install();
    std::vector<int> first = cardtest::DeckWithOpening(r.opening);
    ScriptedDraws::AppendDeck(first);
    ScriptedDraws::AppendDeck(plain);
    int seeds = 0;
    // The source takes plain function pointers, and a lambda that captures cannot become one. The
    // count is therefore reached through a static pointer, set anew to each row's own counter.
    static int* seedCount;
    seedCount = &seeds;
    static const ShuffleSource counting = {&ScriptedDraws::Seconds, [](uint32_t) { ++*seedCount; },
                                           &ScriptedDraws::Draw};
    // Only the seeding is replaced. Seconds and draws still come from the script, so the two decks
    // queued above are used.
    SetShuffleSource(&counting);
    ShuffleDeck();
    GameData& g = *GetGameData();
    EXPECT_EQ(Deck(g), r.refused ? plain : first) << r.what;
    EXPECT_EQ(seeds, 1) << r.what;
    ExpectOpening(g);
  }
}

TEST_F(Shuffle, AStuckGeneratorStillEnds) {
  // Every draw 0.0: one arrangement for ever, with the ace 1 on the table.
  for (int variant : {0, 4}) {
    ResetGame(variant);
    ScriptedDraws::Install();
    // This one value answers every draw, so drawing again can never reach a free position or a
    // different arrangement.
    ScriptedDraws::Values().push_back(0.0f);
    ShuffleDeck();
    GameData& g = *GetGameData();
    EXPECT_TRUE(IsPermutation(g)) << variant;
    ExpectOpening(g);
    int kings = 0, aces = 0;
    for (int i = 0; i < 4; ++i) {
      kings += GetCardValue(g.table[i]) == 10;
      aces += GetCardValue(g.table[i]) == 1;
    }
    // The fallback deck has to meet the same conditions as a drawn one: at most two kings in the
    // opening and no ace under variant 4.
    EXPECT_LE(kings, 2);
    if (variant == 4) {
      EXPECT_EQ(aces, 0);
    }
  }
}

TEST_F(Shuffle, DrawsAtTheEdgesStayInTheDeck) {
  // The first value is the largest float below 1. The others would lead outside the deck if scaled
  // as they are: 1.0 gives position 40, one past the last, and turning a NaN into an integer is
  // undefined in C++.
  const float edges[] = {0.99999994f, 1.0f, 7.0f, -0.5f, 1e30f, std::numeric_limits<float>::quiet_NaN()};
  for (float edge : edges) {
    ResetGame();
    ScriptedDraws::Install();
    ScriptedDraws::Values().push_back(edge);
    ShuffleDeck();
    EXPECT_TRUE(IsPermutation(*GetGameData())) << edge;
  }
}

TEST_F(Shuffle, TheEngineGeneratorsHangSeedFinishes) {
  // With this second-value the generator falls into a cycle that never
  // reaches the last free positions.
  static const ShuffleSource hang = {[]() -> uint32_t { return 1700114313u; }, nullptr, nullptr};
  // The variants refuse different openings and so may draw a different number of times; each of
  // them has to finish from this seed.
  for (int variant = 0; variant < 7; ++variant) {
    ResetGame(variant);
    SetShuffleSource(&hang);
    ShuffleDeck();
    GameData& g = *GetGameData();
    EXPECT_TRUE(IsPermutation(g)) << variant;
    ExpectOpening(g);
  }
}

TEST_F(Shuffle, SameSecondsGiveTheSameDeal) {
  static const ShuffleSource fixed = {[]() -> uint32_t { return 1700000000u; }, nullptr, nullptr};
  SetShuffleSource(&fixed);
  ShuffleDeck();
  std::vector<int> first = Deck(*GetGameData());
  ShuffleDeck();
  EXPECT_EQ(Deck(*GetGameData()), first);
  EXPECT_TRUE(IsPermutation(*GetGameData()));
}

TEST_F(Shuffle, NoShuffleKeepsTheOrderButLaysTheTable) {
  GameData& g = *GetGameData();
  // Three kings and an ace under variant 4 would be refused twice over, so the unchanged deck
  // shows that the opening is not judged when NoShuffle is set.
  std::vector<int> deck = cardtest::DeckWithOpening({10, 20, 30, 1});  // would be refused
  for (int i = 0; i < 40; ++i) g.deck[i] = static_cast<uint8_t>(deck[i]);
  // A used-up deck, so the 36 checked afterwards must come from ShuffleDeck.
  g.deckCount = 0;
  GetSaveData()->ruleVariant = 4;
  NoShuffle = 1;
  ShuffleDeck();
  EXPECT_EQ(Deck(g), deck);
  ExpectOpening(g);
  EXPECT_EQ(ScriptedDraws::Next(), 0u) << "no draws";

  // A cleared deck (a new game) becomes the ordered deck.
  memset(g.deck, 0, sizeof g.deck);
  ShuffleDeck();
  for (int i = 0; i < 40; ++i) EXPECT_EQ(g.deck[i], i + 1);
  ExpectOpening(g);
  ASSERT_EQ(DealHands(), 1);
  // The ordered deck lays 40, 39, 38 and 37 on the table, so the first card dealt is position 35,
  // code 36.
  EXPECT_EQ(g.hands[0][0], 36);
  // NoShuffle is global and would stop the shuffling in the tests that follow.
  NoShuffle = 0;
}

TEST_F(Shuffle, DealServesSeatZeroFirstFromTheEnd) {
  std::vector<int> deck = Reversed();
  ScriptedDraws::AppendDeck(deck);
  ShuffleDeck();
  GameData& g = *GetGameData();
  g.dealer = 1;  // whoever deals
  for (int round = 0; round < 6; ++round) {
    // The count is taken before DealHands lowers it. With n = 36, seat 0 gets positions 35, 34, 33
    // and seat 1 gets 32, 31, 30; in the reversed deck these are codes 5, 6, 7 and 8, 9, 10.
    uint32_t n = g.deckCount;
    ASSERT_EQ(DealHands(), 1) << round;
    EXPECT_EQ(g.deckCount, n - 6);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(g.hands[0][i], g.deck[n - 1 - i]) << round;
      EXPECT_EQ(g.hands[1][i], g.deck[n - 4 - i]) << round;
    }
    if (round == 0) {
      EXPECT_EQ(g.hands[0][0], g.deck[35]);
    }
  }
  EXPECT_EQ(g.deckCount, 0u);
  uint8_t hands[6];
  memcpy(hands, g.hands, sizeof hands);
  EXPECT_EQ(DealHands(), 0) << "no deal below the deck's start";
  EXPECT_EQ(memcmp(hands, g.hands, sizeof hands), 0);
  // A deal needs six cards, so 5 is refused as a whole and no seat gets a partial hand. A count of
  // 200, as a damaged record might hold, would read far past the 40 entries.
  g.deckCount = 5;
  EXPECT_EQ(DealHands(), 0);
  g.deckCount = 200;
  EXPECT_EQ(DealHands(), 0);
}

// Moves.

TEST(Moves, CaptureFillsThePileTheListAndTheSweep) {
  GameData& g = ResetGame();
  SetTable({3, 0, 4, 22});
  SetHand(1, {0, 7, 5});
  g.step = 6;
  // The pile already holds two cards, so the capture has to append to it and not start over.
  g.pileCounts[1] = 2;
  g.piles[1][0] = 30;
  g.piles[1][1] = 31;
  CaptureGeometry where = {};
  for (int s = 0; s < 16; ++s) {
    where.slot[s][0] = 100.0f * s;
    where.slot[s][1] = 10.0f * s;
  }
  where.played[0] = 792;
  where.played[1] = 896;
  uint8_t taken[16] = {1, 1, 1, 0};  // slot 1 is empty: its mark is ignored
  ASSERT_EQ(ApplyCapture(1, 1, taken, &where), 1);
  EXPECT_EQ(g.step, 7u);
  EXPECT_EQ(g.hands[1][1], 0);
  EXPECT_EQ(g.pileCounts[1], 5);
  // The played card goes on the pile before the cards it takes, and those follow in slot order.
  EXPECT_EQ(std::vector<int>(g.piles[1], g.piles[1] + 5), (std::vector<int>{30, 31, 7, 3, 4}));
  EXPECT_EQ(g.cardsTaken, 2u);
  EXPECT_EQ(g.slotsTaken[0], 0);
  // The list of taken slots has no gaps: slot 1 was empty, so the second entry is slot 2. The
  // entries of captureStart run in step with it, which is why entry 1 has the position of slot 2.
  // All taken cards end at the place of the played card.
  EXPECT_EQ(g.slotsTaken[1], 2);
  EXPECT_EQ(g.captureStart[1].x, 200.0f);
  EXPECT_EQ(g.captureStart[1].y, 20.0f);
  EXPECT_EQ(g.captureEnd[0].x, 792.0f);
  EXPECT_EQ(g.captureEnd[1].y, 896.0f);
  // The table is copied before the slots are emptied, and the copy includes cards that stay.
  EXPECT_EQ(g.tableBeforeCapture[3], 22);
  EXPECT_EQ(g.table[0], 0);
  EXPECT_EQ(g.table[3], 22);
  EXPECT_EQ(g.sweeps[1], 0) << "a card is left";
  EXPECT_EQ(g.lastCapturer, 1);
  EXPECT_EQ(g.lastCard, 6);
  EXPECT_EQ(g.lastCardSeat, 1);

  // Taking the last card is a sweep.
  SetHand(0, {22});
  uint8_t last[16] = {0, 0, 0, 1};
  // The geometry is optional: a null one does not stop the capture.
  ASSERT_EQ(ApplyCapture(0, 0, last, nullptr), 1);
  EXPECT_EQ(g.sweeps[0], 1);
  EXPECT_EQ(g.lastCapturer, 0);
  EXPECT_EQ(g.captureStart[0].x, 0.0f);
}

TEST(Moves, TheVariantFourAceTakingAllIsNoSweep) {
  struct Row {
    int variant, card, sweeps;
  } rows[] = {{4, 1, 0}, {4, 21, 0}, {0, 1, 1}, {4, 5, 1}};
  for (const Row& r : rows) {
    GameData& g = ResetGame(r.variant);
    SetTable({r.card == 5 ? 5 : 11});
    SetHand(0, {r.card});
    uint8_t taken[16] = {1};
    ASSERT_EQ(ApplyCapture(0, 0, taken, nullptr), 1);
    EXPECT_EQ(g.sweeps[0], r.sweeps) << r.variant << " " << r.card;
  }
}

TEST(Moves, RefusedMovesChangeNothing) {
  GameData& g = ResetGame();
  SetTable({3, 4});
  SetHand(0, {7, 0, 5});
  // Taking 3 and 4 with the 7 adds three cards, and 39 + 3 = 42 is more than the 40 a pile can
  // hold.
  g.pileCounts[0] = 39;
  GameData before = g;
  uint8_t taken[16] = {1, 1};
  uint8_t none[16] = {};
  uint8_t emptyOnly[16] = {0, 0, 1, 1};
  EXPECT_EQ(ApplyCapture(0, 1, taken, nullptr), 0) << "empty hand slot";
  EXPECT_EQ(ApplyCapture(0, 0, none, nullptr), 0) << "nothing marked";
  EXPECT_EQ(ApplyCapture(0, 0, emptyOnly, nullptr), 0) << "only empty slots marked";
  EXPECT_EQ(ApplyCapture(2, 0, taken, nullptr), 0) << "no seat 2";
  EXPECT_EQ(ApplyCapture(0, 3, taken, nullptr), 0) << "no hand slot 3";
  EXPECT_EQ(ApplyCapture(0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(ApplyCapture(0, 0, taken, nullptr), 0) << "the pile has no room for three cards";
  EXPECT_EQ(ApplyLay(0, 0, 1), 0) << "occupied slot";
  EXPECT_EQ(ApplyLay(0, 1, 5), 0) << "empty hand slot";
  EXPECT_EQ(ApplyLay(0, 0, 16), 0);
  EXPECT_EQ(ApplyLay(-1, 0, 5), 0);
  // One comparison covers all the calls above: had any of them written a single byte before
  // refusing, the record would differ here.
  EXPECT_EQ(memcmp(&before, &g, sizeof g), 0);
}

TEST(Moves, LayPutsTheCardInTheGivenSlot) {
  GameData& g = ResetGame();
  SetTable({3, 4});
  SetHand(1, {0, 0, 25});
  g.step = 3;
  g.cardsTaken = 4;
  // ApplyLay uses the slot it is given and does not look for the first free one; slots 2 to 8 are
  // free here as well. A lay also resets cardsTaken, so the count of an earlier capture does not
  // remain.
  ASSERT_EQ(ApplyLay(1, 2, 9), 1);
  EXPECT_EQ(g.table[9], 25);
  EXPECT_EQ(g.hands[1][2], 0);
  EXPECT_EQ(g.cardsTaken, 0u);
  EXPECT_EQ(g.step, 4u);
}

// Hand scoring.

struct ScoreRow {
  const char* what;
  int variant;
  std::vector<int> seat0;   // seat 1 gets every other card not on the table
  std::vector<int> table;   // leftovers, to the last capturer
  int lastCapturer;
  int sweeps0, sweeps1;
  // The expected winner of each item, as a seat number or N when it is tied or the variant does
  // not award it.
  uint8_t cards, coins, prime, seven, king, allCoins;
  // Expected points of this hand, sweeps included, before they are added to the totals.
  int points0, points1;
};

const uint8_t N = GAMEDATA_NO_SEAT;

// Seat 0: 20 cards, 5 coins (1-5), sevens 17 27, sixes 16 26; seat 1 the same counts.
const std::vector<int> kEven = {1, 2, 3, 4, 5, 17, 27, 16, 26, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 23};

// The base list is passed by value, so kEven stays as it is for the next row. Removal comes first,
// so a card named in both lists ends up present.
std::vector<int> With(std::vector<int> cards, std::initializer_list<int> add, std::initializer_list<int> remove) {
  for (int r : remove) cards.erase(std::remove(cards.begin(), cards.end(), r), cards.end());
  for (int a : add) cards.push_back(a);
  return cards;
}

// Seat 1 gets the complement, so piles and table always make up the full 40 cards. Moving a card
// to seat 0 therefore takes it from seat 1: adding 7 and removing 23 keeps 20 cards each but makes
// the coins 6 to 4 and the sevens 3 to 1.
void BuildPiles(const ScoreRow& r) {
  GameData& g = *GetGameData();
  std::set<int> mine(r.seat0.begin(), r.seat0.end()), onTable(r.table.begin(), r.table.end());
  g.pileCounts[0] = g.pileCounts[1] = 0;
  for (int c : r.seat0) g.piles[0][g.pileCounts[0]++] = static_cast<uint8_t>(c);
  for (int c = 1; c <= 40; ++c) {
    if (!mine.count(c) && !onTable.count(c)) g.piles[1][g.pileCounts[1]++] = static_cast<uint8_t>(c);
  }
  memset(g.table, 0, sizeof g.table);
  int s = 2;  // leftovers need not start at slot 0
  for (int c : r.table) g.table[s++] = static_cast<uint8_t>(c);
  g.lastCapturer = static_cast<uint8_t>(r.lastCapturer);
  g.sweeps[0] = static_cast<uint8_t>(r.sweeps0);
  g.sweeps[1] = static_cast<uint8_t>(r.sweeps1);
}

TEST(ScoreHand, RowsFromBuiltPiles) {
  // Most rows change kEven by one or two cards, so the items that move can be traced. Adding 36
  // and removing 27 leaves seat 0 one seven against three, and its three sixes no longer help: the
  // sixes count only when the sevens are equal. In variant 5 taking every coin sets allCoinsSide
  // but adds no points, so seat 0 still gets 4 for cards, coins, prime and seven.
  const ScoreRow rows[] = {
      {"all even: only the seven of coins", 0, kEven, {}, 0, 0, 0, N, N, N, 1, N, N, 0, 1},
      {"sweeps add to the points", 0, kEven, {}, 0, 2, 1, N, N, N, 1, N, N, 2, 2},
      {"more cards", 0, With(kEven, {24}, {}), {}, 0, 0, 0, 0, N, N, 1, N, N, 1, 1},
      {"more coins and the seven of coins", 0, With(kEven, {7}, {23}), {}, 0, 0, 0, N, 0, 0, 0, N, N, 3, 0},
      {"sevens decide the prime", 0, With(kEven, {37}, {23}), {}, 0, 0, 0, N, N, 0, 1, N, N, 1, 1},
      {"equal sevens: the sixes decide", 0, With(kEven, {36}, {23}), {}, 0, 0, 0, N, N, 0, 1, N, N, 1, 1},
      {"fewer sevens lose despite more sixes", 0, With(kEven, {36}, {27}), {}, 0, 0, 0, N, N, 1, 1, N, N, 0, 2},
      {"leftovers go to the last capturer", 0, With(kEven, {}, {22, 23}), {22, 23}, 0, 0, 0, N, N, N, 1, N, N, 0, 1},
      {"leftovers to seat 1", 0, kEven, {24, 25}, 1, 0, 0, N, N, N, 1, N, N, 0, 1},
      {"variant 3: the king of coins", 3, With(kEven, {10}, {23}), {}, 0, 0, 0, N, 0, N, 1, 0, N, 2, 1},
      {"variant 0: no king of coins", 0, With(kEven, {10}, {23}), {}, 0, 0, 0, N, 0, N, 1, N, N, 1, 1},
      {"variant 5: seat 1 took every coin", 5, With(kEven, {}, {1, 2, 3, 4, 5}), {}, 0, 0, 0, 1, 1, N, 1, N, 1, 0, 3},
      {"variant 5: seat 0 took every coin", 5, With(kEven, {6, 7, 8, 9, 10}, {}), {}, 0, 0, 0, 0, 0, 0, 0, N, 0, 4, 0},
      {"variant 5: coins shared", 5, kEven, {}, 0, 0, 0, N, N, N, 1, N, N, 0, 1},
  };
  for (const ScoreRow& r : rows) {
    GameData& g = ResetGame(r.variant);
    BuildPiles(r);
    g.dealer = 1;
    g.actingSeat = 0;
    // The old hand points must be replaced, while the totals below must be added to. The values
    // 99, 3 and 4 show the difference.
    g.handPoints[0] = g.handPoints[1] = 99;  // from the hand before
    g.totals[0] = 3;
    g.totals[1] = 4;
    ScoreHand();
    EXPECT_EQ(g.cardsWinner, r.cards) << r.what;
    EXPECT_EQ(g.coinsWinner, r.coins) << r.what;
    EXPECT_EQ(g.primeWinner, r.prime) << r.what;
    EXPECT_EQ(g.sevenOfCoinsHolder, r.seven) << r.what;
    EXPECT_EQ(g.kingOfCoinsSide, r.king) << r.what;
    EXPECT_EQ(g.allCoinsSide, r.allCoins) << r.what;
    EXPECT_EQ(g.reservedResult, N) << r.what;
    EXPECT_EQ(g.handPoints[0], r.points0) << r.what;
    EXPECT_EQ(g.handPoints[1], r.points1) << r.what;
    EXPECT_EQ(g.totals[0], 3 + r.points0) << r.what;
    EXPECT_EQ(g.totals[1], 4 + r.points1) << r.what;
    EXPECT_EQ(g.pileCounts[0] + g.pileCounts[1], 40) << r.what;
    EXPECT_EQ(g.actingSeat, 1u) << r.what << ": the dealer confirms first";
    EXPECT_EQ(g.dealer, 1u);
    EXPECT_EQ(g.step, 24u);
    // The leftovers are counted into the last capturer's pile, yet their codes also stay on the
    // table, so after scoring a card can be found in both places.
    for (size_t i = 0; i < r.table.size(); ++i) EXPECT_EQ(g.table[2 + i], r.table[i]) << "the table keeps its codes";
  }
}

TEST(ScoreHand, VariantOneCountsAcesAndFigures) {
  // 16 aces and figures: ranks 1, 8, 9, 10 (codes 1, 8, 9, 10 of each suit).
  const std::vector<int> eightEach0 = {1, 8, 9, 10, 11, 18, 19, 20};        // with the king of coins
  const std::vector<int> eightEach1 = {21, 28, 29, 30, 31, 38, 39, 40};
  std::vector<int> seat0 = eightEach0;
  for (int c : {2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16, 17}) seat0.push_back(c);  // coins, sevens: no points

  GameData& g = ResetGame(1);
  // Only the cards, the last capturer and the sweeps are used by BuildPiles; the zeros after them
  // are no expectations.
  ScoreRow r = {"", 1, seat0, {}, 0, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0};
  BuildPiles(r);
  g.handPoints[0] = g.handPoints[1] = 5;
  ScoreHand();
  // Both seats hold eight scoring cards. Seat 0 has code 10, so it gets 9 and the hand gives 17
  // points. Its twelve coins, sevens and other low cards add nothing.
  EXPECT_EQ(g.handPoints[0], 9) << "8 to 8: the king of coins makes 9";
  EXPECT_EQ(g.handPoints[1], 8);
  EXPECT_EQ(g.kingOfCoinsSide, 0);
  EXPECT_EQ(g.totals[0] + g.totals[1], 17);
  for (uint8_t result : {g.cardsWinner, g.coinsWinner, g.primeWinner, g.sevenOfCoinsHolder, g.reservedResult}) {
    EXPECT_EQ(result, N);
  }
  // Variant 1 does not count sweeps: the 3 and 2 set before are cleared and do not appear in the
  // points.
  EXPECT_EQ(g.sweeps[0], 0);
  EXPECT_EQ(g.sweeps[1], 0);

  // The next hand: 10 to 6, the king of coins with seat 1; points start at 0 again.
  std::vector<int> next = {1, 8, 9, 11, 18, 19, 21, 28, 29, 30, 2, 3};
  ScoreRow r2 = {"", 1, next, {}, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0};
  BuildPiles(r2);
  ScoreHand();
  EXPECT_EQ(g.handPoints[0], 10);
  EXPECT_EQ(g.handPoints[1], 6);
  // Seat 1 holds the king of coins but gets no extra point for it, since the hand is not tied. The
  // totals go on from 9 and 8 to 19 and 14.
  EXPECT_EQ(g.kingOfCoinsSide, N) << "only an 8-to-8 hand names the holder";
  EXPECT_EQ(g.totals[0], 19);
  EXPECT_EQ(g.totals[1], 14);
}

TEST(ScoreHand, HugeTotalsFromARecordDoNotOverflow) {
  GameData& g = ResetGame();
  ScoreRow r = {"", 0, With(kEven, {7}, {23}), {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  BuildPiles(r);
  // Seat 0 wins coins, prime and the seven of coins here. Adding these 3 points to INT32_MAX - 1
  // would overflow a signed integer, so the total has to stop at INT32_MAX.
  g.totals[0] = INT32_MAX - 1;
  ScoreHand();
  EXPECT_EQ(g.totals[0], INT32_MAX);
  EXPECT_EQ(IsGameOver(), 1);
}

TEST(GameEnd, IsGameOverRows) {
  struct Row {
    int variant, total0, total1;
    uint8_t allCoins;
    int over;
  } rows[] = {
      {0, 20, 20, N, 0}, {0, 21, 0, N, 1}, {0, 0, 21, N, 1}, {0, 21, 21, N, 1}, {0, 30, 2, N, 1},
      {5, 0, 0, 0, 1},   {5, 3, 4, 1, 1},  {5, 3, 4, N, 0},  {0, 3, 4, 0, 0},   {3, 20, 19, 1, 0},
  };
  for (const Row& r : rows) {
    GameData& g = ResetGame(r.variant);
    g.totals[0] = r.total0;
    g.totals[1] = r.total1;
    g.allCoinsSide = r.allCoins;
    EXPECT_EQ(IsGameOver(), r.over) << "variant " << r.variant << " " << r.total0 << ":" << r.total1;
  }
}

TEST(GameEnd, NextHandPassesTheDeal) {
  GameData& g = ResetGame();
  g.dealer = 0;
  g.step = 25;
  g.pileCounts[0] = 22;
  g.pileCounts[1] = 18;
  g.sweeps[1] = 3;
  g.handCounter = 4;
  // The deal passes to the other seat, and both the acting and the turn seat follow it. The new
  // hand is already shuffled and its table laid on return, so the deck stands at 36 and not at 40.
  StartNextHand();
  EXPECT_EQ(g.step, 0u);
  EXPECT_EQ(g.dealer, 1u);
  EXPECT_EQ(g.actingSeat, 1u);
  EXPECT_EQ(g.turnSeat, 1u);
  EXPECT_EQ(g.pileCounts[0] + g.pileCounts[1], 0);
  EXPECT_EQ(g.sweeps[1], 0);
  EXPECT_EQ(g.deckCount, 36u);
  EXPECT_EQ(g.handCounter, 4u) << "only the robot seat's client counts hands";
  EXPECT_TRUE(IsPermutation(g));
}

}  // namespace
