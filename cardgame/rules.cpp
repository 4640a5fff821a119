/*
 * Applies the card rules to a GameData record, from shuffle to final score. ShuffleDeck fills the
 * deck and the opening table, DealHands takes cards off the deck's end, the Apply functions move
 * one played card and advance the step, and ScoreHand counts the piles into the totals before
 * StartNextHand returns to step 0. A 0 in a table or hand slot means empty. Overloads without a
 * GameData argument work on the shared record. The rule variant is asked for again at each
 * decision, so changing it during a hand takes effect at once.
 */
#include "cardgame/rules.h"

#include <cstdint>
#include <cstring>
#include <ctime>

#include "cardgame/save_record.h"
#include "engine/framework/framework.h"

// When nonzero, ShuffleDeck draws nothing and does not test the opening table for a refused deal.
uint8_t NoShuffle = 0;

namespace {

const int kDeck = GAMEDATA_DECK_SIZE;
const int kSlots = GAMEDATA_TABLE_SLOTS;
const int kOpeningCards = 4;
const uint32_t kDeckAfterShuffle = kDeck - kOpeningCards;
const int kDealCards = 6;
const int kCoins = 0;
const uint8_t kSevenOfCoins = 7;
const uint8_t kKingOfCoins = 10;
// A short cycle of the generator can refuse a card's every draw; past this
// many the card takes the next free position.
const int kMaxDrawsPerCard = 1024;
// A generator stuck on one value deals one arrangement for ever; past this
// many refused deals the opening table is mended instead.
const int kMaxRefusedDeals = 64;

uint32_t CalendarSeconds() { return static_cast<uint32_t>(time(nullptr)); }

// Each null member falls back on its own to the calendar clock or the platform generator, so a
// source may replace just one of them.
ShuffleSource g_source = {nullptr, nullptr, nullptr};

uint32_t SourceSeconds() { return g_source.seconds ? g_source.seconds() : CalendarSeconds(); }
void SourceSeed(uint32_t seed) { g_source.seed ? g_source.seed(seed) : kwRandSeed(seed); }
float SourceNext() { return g_source.next ? g_source.next() : kwRandom(); }

bool IsKing(uint8_t code) { return code != 0 && GetCardValue(code) == 10; }
bool IsAce(uint8_t code) { return code != 0 && GetCardValue(code) == 1; }

// Any value but 1 counts as seat 0, so the result can index the two-seat arrays whatever a record
// holds.
int Seat(uint32_t value) { return value == 1 ? 1 : 0; }

// The integer part of r x 40, kept to a position even for a draw of 1.0 (or
// anything a replaced generator may give, NaN included).
int DrawPosition(float r) {
  // Written as a negated test because every comparison with NaN is false: NaN ends up at position
  // 0 together with zero and negative draws.
  if (!(r > 0.0f)) return 0;
  if (r >= 1.0f) return kDeck - 1;
  int p = static_cast<int>(r * kDeck);
  return p < kDeck ? p : kDeck - 1;
}

// Card number n goes where the draw lands, unless that position is taken.
// Card number 0 is stored as 0, so its position stays open to later draws.
int DrawFreePosition(const uint8_t* work) {
  int p = 0;
  for (int tries = 0; tries < kMaxDrawsPerCard; ++tries) {
    p = DrawPosition(SourceNext());
    if (work[p] == 0) return p;
  }
  // The draws gave up, so walk on from the last position, wrapping at 40. A free one exists, since
  // fewer than 40 positions are nonzero while cards are still being placed.
  for (int step = 1; step < kDeck; ++step) {
    int q = (p + step) % kDeck;
    if (work[q] == 0) return q;
  }
  return p;
}

void DrawArrangement(uint8_t* deck) {
  uint8_t work[kDeck];
  memset(work, 0, sizeof work);
  for (int n = 0; n < kDeck; ++n) work[DrawFreePosition(work)] = static_cast<uint8_t>(n);
  // The 39 nonzero numbers sit on 39 different positions, so exactly one position is still 0, even
  // if a later card took the place first drawn for number 0. That position becomes code 1 and the
  // deck holds 1 to 40 once each.
  for (int i = 0; i < kDeck; ++i) deck[i] = static_cast<uint8_t>(work[i] + 1);
}

bool IsWholeDeck(const uint8_t* deck) {
  bool seen[kDeck + 1] = {};
  for (int i = 0; i < kDeck; ++i) {
    // The range is tested before `seen` is indexed. Forty codes in range without a repeat must be
    // the whole deck.
    if (deck[i] == 0 || deck[i] > kDeck || seen[deck[i]]) return false;
    seen[deck[i]] = true;
  }
  return true;
}

void LayOpeningTable(GameData& g) {
  memset(g.table, 0, sizeof g.table);
  // The opening cards come off the end: table[0] is deck[39] and table[3] is deck[36]. They stay
  // in the deck array, and deckCount 36 puts them beyond what DealHands reads.
  for (int i = 0; i < kOpeningCards; ++i) g.table[i] = g.deck[kDeck - 1 - i];
  g.deckCount = kDeckAfterShuffle;
}

bool RefusedDeal(const GameData& g, int variant) {
  int kings = 0;
  for (int i = 0; i < kOpeningCards; ++i) {
    if (IsKing(g.table[i])) ++kings;
    if (variant == kVariantAces && IsAce(g.table[i])) return true;
  }
  // Two kings are allowed; three or four refuse the deal in every variant.
  return kings >= 3;
}

// Swaps refused opening cards (deck[36..39]) with acceptable cards from the
// rest of the deck; there are always enough of them.
void MendOpeningCards(GameData& g, int variant) {
  auto refused = [variant](uint8_t code) {
    return IsKing(code) || (variant == kVariantAces && IsAce(code));
  };
  int kings = 0;
  for (int t = kDeck - kOpeningCards; t < kDeck; ++t) {
    bool keep = !(variant == kVariantAces && IsAce(g.deck[t]));
    // The first two kings stay and later ones are exchanged. With four kings on the opening table,
    // the third raises the count to 3 and is swapped, and so is the fourth.
    if (keep && IsKing(g.deck[t])) keep = ++kings <= 2;
    if (keep) continue;
    for (int i = 0; i < kDeck - kOpeningCards; ++i) {
      // A king is never brought in, even when fewer than two are kept, so a swap cannot raise the
      // number of kings and the new card needs no second test.
      if (!refused(g.deck[i])) {
        uint8_t code = g.deck[i];
        g.deck[i] = g.deck[t];
        g.deck[t] = code;
        break;
      }
    }
  }
}

// First combination of `size` entries of ranks (indices rising, first index
// outermost) whose ranks add up to want; chosen receives the indices.
bool FindSum(const uint32_t* ranks, int n, int size, uint32_t want, int first, int* chosen) {
  if (size == 0) return want == 0;
  // Stops where too few entries remain to fill the combination; when size exceeds n the loop does
  // not run at all.
  for (int i = first; i <= n - size; ++i) {
    // Skipping larger ranks also keeps the unsigned subtraction below from wrapping. With ranks 2,
    // 5, 3, 4, size 2 and want 7, index 0 leaves 5 to find, index 1 supplies it, and chosen
    // becomes 0, 1.
    if (ranks[i] > want) continue;
    chosen[0] = i;
    if (FindSum(ranks, n, size - 1, want - ranks[i], i + 1, chosen + 1)) return true;
  }
  return false;
}

// The capture search shared by CanCapture and ChooseCapture: the table cards
// (their ranks, in order) that `card` takes, most cards first. -> how many
// were chosen (0: none); -1 for the variant-4 ace, which takes them all.
int SearchCapture(const GameData& g, const uint32_t* ranks, int n, uint8_t card, int* chosen) {
  int variant = CurrentRuleVariant();
  uint32_t rank = GetCardValue(card);
  if (rank == 0 || n == 0) return 0;
  if (variant == kVariantAces && rank == 1) return -1;
  bool fifteen = variant == kVariantFifteen;
  // Ranks go up to 10, so the difference is at least 5: a 10 looks for table cards worth 5, a 7
  // for cards worth 8.
  uint32_t want = fifteen ? 15 - rank : rank;
  // Outside the fifteen variant a card of equal rank on the table must be taken alone, so sums are
  // barred. A 7 facing 7, 3 and 4 takes the 7; without it, it takes 3 and 4. The test reads
  // g.table, so the ranks passed in should describe that same table.
  bool sums = fifteen || !TableHasSameValue(g, card);
  for (int size = 4; size >= 1; --size) {
    if (size > 1 && !sums) continue;
    if (FindSum(ranks, n, size, want, 0, chosen)) return size;
  }
  return 0;
}

}  // namespace

void SetShuffleSource(const ShuffleSource* source) {
  g_source = source ? *source : ShuffleSource{nullptr, nullptr, nullptr};
}

uint32_t GetCardValue(uint32_t code) {
  if (code == 0 || code > static_cast<uint32_t>(kDeck)) return 0;
  // Each suit is a run of ten codes. Positions 8 and 9 trade ranks: code 18 is position 8 of suit
  // 1 and has rank 9, while code 19 has rank 8.
  uint32_t position = (code - 1) % 10 + 1;
  if (position == 8) return 9;
  if (position == 9) return 8;
  return position;
}

int GetCardSuit(uint32_t code) {
  if (code == 0 || code > static_cast<uint32_t>(kDeck)) return -1;
  return static_cast<int>((code - 1) / 10);
}

int CompareCardCodes(const void* a, const void* b) {
  // Equal codes give 1, never 0. The insertion sort in CollectTableCodes swaps only on a negative
  // answer, so repeated codes simply stop its inner loop.
  return *static_cast<const uint8_t*>(a) < *static_cast<const uint8_t*>(b) ? -1 : 1;
}

int CollectTableCodes(CardCode out[GAMEDATA_TABLE_SLOTS]) { return CollectTableCodes(*GetGameData(), out); }

int CollectTableCodes(const GameData& g, CardCode out[GAMEDATA_TABLE_SLOTS]) {
  int n = 0;
  for (int s = 0; s < kSlots; ++s) {
    if (g.table[s] != 0) out[n++] = g.table[s];
  }
  // Insertion sort by the comparator: safe whatever the codes are.
  for (int i = 1; i < n; ++i) {
    for (int j = i; j > 0 && CompareCardCodes(&out[j], &out[j - 1]) < 0; --j) {
      CardCode code = out[j];
      out[j] = out[j - 1];
      out[j - 1] = code;
    }
  }
  return n;
}

void ShuffleDeck() { ShuffleDeck(*GetGameData()); }

void ShuffleDeck(GameData& g) {
  int variant = CurrentRuleVariant();
  // Seeded once: a refused deal draws on instead of waiting for the next second.
  SourceSeed(SourceSeconds());
  if (NoShuffle) {
    // A complete deck keeps its present order, which lets a prepared deal be played. Otherwise it
    // is laid out as 1 to 40, and the opening table becomes 40, 39, 38, 37.
    if (!IsWholeDeck(g.deck)) {
      for (int i = 0; i < kDeck; ++i) g.deck[i] = static_cast<uint8_t>(i + 1);
    }
    LayOpeningTable(g);
    return;
  }
  for (int attempt = 0;; ++attempt) {
    DrawArrangement(g.deck);
    LayOpeningTable(g);
    if (!RefusedDeal(g, variant)) return;
    // The 64th refused arrangement stays in the deck, and it is the one mended below.
    if (attempt + 1 >= kMaxRefusedDeals) break;
  }
  MendOpeningCards(g, variant);
  // The table was copied from the deck before the swaps, so it has to be laid again.
  LayOpeningTable(g);
}

int DealHands() { return DealHands(*GetGameData()); }

int DealHands(GameData& g) {
  uint32_t n = g.deckCount;
  // Refused before any hand slot is written; the upper bound keeps the reads inside the deck when
  // a record's count is wrong.
  if (n < static_cast<uint32_t>(kDealCards) || n > static_cast<uint32_t>(kDeck)) return 0;
  for (int i = 0; i < GAMEDATA_HAND_SLOTS; ++i) {
    // With deckCount 36, seat 0 draws from index 35 downwards and seat 1 from index 32 downwards,
    // and the count drops to 30. Old hand contents are overwritten without a check, so both hands
    // should be played out first.
    g.hands[0][i] = g.deck[n - 1 - i];
    g.hands[1][i] = g.deck[n - 4 - i];
  }
  g.deckCount = n - kDealCards;
  return 1;
}

int CanCapture(const CardCode* cards, int count, CardCode card) {
  return CanCapture(*GetGameData(), cards, count, card);
}

int CanCapture(const GameData& g, const CardCode* cards, int count, CardCode card) {
  if (cards == nullptr || count < 0) count = 0;
  // The cap protects the fixed ranks array from a longer list.
  if (count > kSlots) count = kSlots;
  uint32_t ranks[GAMEDATA_TABLE_SLOTS];
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (GetCardValue(cards[i]) != 0) ranks[n++] = GetCardValue(cards[i]);
  }
  int chosen[4];
  // The -1 of the ace that takes everything counts as a capture too.
  return SearchCapture(g, ranks, n, card, chosen) != 0 ? 1 : 0;
}

int ChooseCapture(CardCode card, uint8_t taken[GAMEDATA_TABLE_SLOTS]) {
  return ChooseCapture(*GetGameData(), card, taken);
}

int ChooseCapture(const GameData& g, CardCode card, uint8_t taken[GAMEDATA_TABLE_SLOTS]) {
  uint32_t ranks[GAMEDATA_TABLE_SLOTS];
  int slots[GAMEDATA_TABLE_SLOTS];
  int n = 0;
  for (int s = 0; s < kSlots; ++s) {
    if (GetCardValue(g.table[s]) != 0) {
      ranks[n] = GetCardValue(g.table[s]);
      // Empty slots are left out of ranks, so slots remembers where each rank lies. With cards in
      // slots 1 and 4 only, chosen index 1 marks slot 4.
      slots[n++] = s;
    }
  }
  int chosen[4];
  int found = SearchCapture(g, ranks, n, card, chosen);
  // `taken` is not written when nothing fits; callers that need it empty must clear it themselves.
  if (found == 0) return 0;
  memset(taken, 0, GAMEDATA_TABLE_SLOTS);
  if (found < 0) {
    for (int i = 0; i < n; ++i) taken[slots[i]] = 1;
    return n;
  }
  for (int i = 0; i < found; ++i) taken[slots[chosen[i]]] = 1;
  return found;
}

int TableHasSameValue(CardCode card) { return TableHasSameValue(*GetGameData(), card); }

int TableHasSameValue(const GameData& g, CardCode card) {
  // This variant has no equal-rank rule, so answering 0 leaves sums open in both the search and
  // JudgeCapture.
  if (CurrentRuleVariant() == kVariantAcesAndFigures) return 0;
  uint32_t rank = GetCardValue(card);
  for (int s = 0; s < kSlots; ++s) {
    if (g.table[s] != 0 && GetCardValue(g.table[s]) == rank) return 1;
  }
  return 0;
}

namespace {

struct PileCounts {
  int cards = 0, coins = 0, sevens = 0, sixes = 0, acesAndFigures = 0;
  bool sevenOfCoins = false, kingOfCoins = false;
};

PileCounts CountPile(const GameData& g, int seat) {
  PileCounts c;
  // A count above 40 is cut to the pile's size before it bounds the loop.
  int count = g.pileCounts[seat] <= kDeck ? g.pileCounts[seat] : kDeck;
  c.cards = count;
  for (int i = 0; i < count; ++i) {
    uint8_t code = g.piles[seat][i];
    uint32_t rank = GetCardValue(code);
    if (rank == 0) continue;
    if (GetCardSuit(code) == kCoins) ++c.coins;
    if (rank == 7) ++c.sevens;
    if (rank == 6) ++c.sixes;
    // Ranks 1, 8, 9 and 10 in four suits make 16 such cards, which is why ScoreHand must settle a
    // tie at 8 to 8.
    if (rank == 1 || rank >= 8) ++c.acesAndFigures;
    if (code == kSevenOfCoins) c.sevenOfCoins = true;
    if (code == kKingOfCoins) c.kingOfCoins = true;
  }
  return c;
}

// The seat with the larger count, or none on a tie.
uint8_t MoreOf(int seat0, int seat1) {
  if (seat0 == seat1) return GAMEDATA_NO_SEAT;
  return seat0 > seat1 ? 0 : 1;
}

// The member pointer picks which flag of PileCounts to test, so one function serves both special
// cards.
uint8_t HolderOf(const PileCounts* c, bool PileCounts::*card) {
  if (c[0].*card) return 0;
  if (c[1].*card) return 1;
  return GAMEDATA_NO_SEAT;
}

// A total from a received record may be anything: add without overflow.
int32_t AddPoints(int32_t total, int32_t points) {
  int64_t sum = static_cast<int64_t>(total) + points;
  return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

}  // namespace

void ScoreHand() { ScoreHand(*GetGameData()); }

void ScoreHand(GameData& g) {
  int variant = CurrentRuleVariant();
  // Reset first because only the all-coins variant sets it below, and a value from an earlier hand
  // would otherwise remain.
  g.allCoinsSide = GAMEDATA_NO_SEAT;
  int last = Seat(g.lastCapturer);
  for (int s = 0; s < kSlots; ++s) {
    // Cards left on the table go to the last capturer, and must do so before the piles are
    // counted. This adds no sweep, and the table itself is not emptied here.
    if (g.table[s] != 0 && g.pileCounts[last] < kDeck) g.piles[last][g.pileCounts[last]++] = g.table[s];
  }
  PileCounts c[2] = {CountPile(g, 0), CountPile(g, 1)};
  int32_t points[2] = {0, 0};
  // Gives the seat one point and returns it, so a single expression both records the winner and
  // scores it. A tie records no seat and scores nothing.
  auto award = [&points](uint8_t seat) {
    if (seat != GAMEDATA_NO_SEAT) ++points[seat];
    return seat;
  };
  if (variant != kVariantAcesAndFigures) {
    g.cardsWinner = award(MoreOf(c[0].cards, c[1].cards));
    g.coinsWinner = award(MoreOf(c[0].coins, c[1].coins));
    uint8_t prime = MoreOf(c[0].sevens, c[1].sevens);
    // Sixes decide only when the sevens are level: with sevens 2 to 2 and sixes 3 to 1, seat 0
    // wins the prime. If both are level nobody does.
    if (prime == GAMEDATA_NO_SEAT) prime = MoreOf(c[0].sixes, c[1].sixes);
    g.primeWinner = award(prime);
    if (variant == kVariantAllCoins) {
      // A seat without coins hands the other side allCoinsSide. No point is added for it;
      // IsGameOver reads it and ends the game whatever the totals.
      if (c[0].coins == 0) {
        g.allCoinsSide = 1;
      } else if (c[1].coins == 0) {
        g.allCoinsSide = 0;
      }
    }
    g.sevenOfCoinsHolder = award(HolderOf(c, &PileCounts::sevenOfCoins));
    g.kingOfCoinsSide = variant == kVariantKingOfCoins ? award(HolderOf(c, &PileCounts::kingOfCoins))
                                                        : GAMEDATA_NO_SEAT;
    g.reservedResult = GAMEDATA_NO_SEAT;
    points[0] += g.sweeps[0];
    points[1] += g.sweeps[1];
  } else {
    g.cardsWinner = g.coinsWinner = g.primeWinner = GAMEDATA_NO_SEAT;
    g.sevenOfCoinsHolder = g.reservedResult = GAMEDATA_NO_SEAT;
    points[0] = c[0].acesAndFigures;
    points[1] = c[1].acesAndFigures;
    g.kingOfCoinsSide = GAMEDATA_NO_SEAT;
    // The holder of the king of coins wins the tie, 9 to 8.
    if (points[0] == 8 && points[1] == 8) {
      uint8_t holder = HolderOf(c, &PileCounts::kingOfCoins);
      if (holder != GAMEDATA_NO_SEAT) {
        points[holder] = 9;
        g.kingOfCoinsSide = holder;
      }
    }
    // Sweeps score nothing in this variant, so they are cleared rather than left in the result.
    g.sweeps[0] = g.sweeps[1] = 0;
  }
  g.handPoints[0] = points[0];
  g.handPoints[1] = points[1];
  g.totals[0] = AddPoints(g.totals[0], points[0]);
  g.totals[1] = AddPoints(g.totals[1], points[1]);
  g.actingSeat = g.dealer;
  g.step = GAMESTEP_RESULT;
}

int IsGameOver() { return IsGameOver(*GetGameData()); }

int IsGameOver(const GameData& g) {
  // Reaching the target exactly is enough, and either seat may do it; who won is not decided here.
  if (g.totals[0] >= g.target || g.totals[1] >= g.target) return 1;
  return CurrentRuleVariant() == kVariantAllCoins && g.allCoinsSide != GAMEDATA_NO_SEAT ? 1 : 0;
}

void StartNextHand() { StartNextHand(*GetGameData()); }

void StartNextHand(GameData& g) {
  g.step = 0;
  g.pileCounts[0] = g.pileCounts[1] = 0;
  g.sweeps[0] = g.sweeps[1] = 0;
  // Lays the new opening table and resets deckCount, which also removes the cards ScoreHand left
  // lying. Totals and target carry over to the new hand.
  ShuffleDeck(g);
  // The deal alternates between seats 0 and 1, and the new dealer also has the first turn.
  g.dealer = (Seat(g.dealer) + 1) % 2;
  g.actingSeat = g.turnSeat = g.dealer;
}

int ApplyCapture(int seat, int hand_slot, const uint8_t taken[GAMEDATA_TABLE_SLOTS],
                 const CaptureGeometry* where) {
  return ApplyCapture(*GetGameData(), seat, hand_slot, taken, where);
}

int ApplyCapture(GameData& g, int seat, int hand_slot, const uint8_t taken[GAMEDATA_TABLE_SLOTS],
                 const CaptureGeometry* where) {
  if (seat < 0 || seat > 1 || hand_slot < 0 || hand_slot >= GAMEDATA_HAND_SLOTS || taken == nullptr) return 0;
  uint8_t card = g.hands[seat][hand_slot];
  if (GetCardValue(card) == 0) return 0;
  int marked = 0;
  for (int s = 0; s < kSlots; ++s) {
    // A mark on an empty slot is ignored and does not count as a taken card.
    if (taken[s] && g.table[s] != 0) ++marked;
  }
  // The last refusal, still before any write, so a refused call leaves the record as it was. With
  // 36 cards in the pile and 4 marked, 36 + 1 + 4 is 41 and the capture is refused. Whether the
  // ranks fit is not tested: the marks should come from ChooseCapture or JudgeCapture.
  if (marked == 0 || g.pileCounts[seat] + 1 + marked > kDeck) return 0;

  // Copied while the captured cards are still in their slots, since they are removed further down.
  memcpy(g.tableBeforeCapture, g.table, sizeof g.table);
  g.lastCardSeat = static_cast<uint8_t>(seat);
  // Stored from zero, unlike the codes elsewhere: code 7 is kept as 6.
  g.lastCard = static_cast<uint8_t>(card - 1);
  uint8_t* pile = g.piles[seat];
  pile[g.pileCounts[seat]++] = card;
  g.hands[seat][hand_slot] = 0;
  g.cardsTaken = 0;
  int onTable = 0;
  for (int s = 0; s < kSlots; ++s) {
    if (g.table[s] == 0) continue;
    ++onTable;
    if (!taken[s]) continue;
    pile[g.pileCounts[seat]++] = g.table[s];
    // cardsTaken indexes captureStart, captureEnd and slotsTaken alike, so entry i of each
    // describes the same card. It may only advance after the three are filled.
    GameCapturePos& start = g.captureStart[g.cardsTaken];
    GameCapturePos& end = g.captureEnd[g.cardsTaken];
    start.x = where ? where->slot[s][0] : 0.0f;
    start.y = where ? where->slot[s][1] : 0.0f;
    end.x = where ? where->played[0] : 0.0f;
    end.y = where ? where->played[1] : 0.0f;
    g.slotsTaken[g.cardsTaken] = static_cast<uint8_t>(s);
    ++g.cardsTaken;
  }
  bool aceTakesAll = CurrentRuleVariant() == kVariantAces && GetCardValue(card) == 1;
  // Taking every table card is a sweep, except when an ace does it under the variant where it
  // takes all anyway.
  if (static_cast<int>(g.cardsTaken) == onTable && !aceTakesAll) ++g.sweeps[seat];
  g.lastCapturer = static_cast<uint8_t>(seat);
  for (uint32_t i = 0; i < g.cardsTaken; ++i) g.table[g.slotsTaken[i]] = 0;
  ++g.step;
  return 1;
}

int ApplyLay(int seat, int hand_slot, int table_slot) { return ApplyLay(*GetGameData(), seat, hand_slot, table_slot); }

int ApplyLay(GameData& g, int seat, int hand_slot, int table_slot) {
  if (seat < 0 || seat > 1 || hand_slot < 0 || hand_slot >= GAMEDATA_HAND_SLOTS) return 0;
  // An occupied slot is refused, so laying cannot overwrite a card. That the card could have
  // captured is not checked here.
  if (table_slot < 0 || table_slot >= kSlots || g.table[table_slot] != 0) return 0;
  uint8_t card = g.hands[seat][hand_slot];
  if (GetCardValue(card) == 0) return 0;
  g.table[table_slot] = card;
  g.hands[seat][hand_slot] = 0;
  // Empties the capture list, so the previous move's slots are not read as part of this one.
  g.cardsTaken = 0;
  ++g.step;
  return 1;
}

int JudgeCapture(CardCode card, const uint8_t marks[GAMEDATA_TABLE_SLOTS], uint8_t taken[GAMEDATA_TABLE_SLOTS]) {
  return JudgeCapture(*GetGameData(), card, marks, taken);
}

int JudgeCapture(const GameData& g, CardCode card, const uint8_t marks[GAMEDATA_TABLE_SLOTS],
                 uint8_t taken[GAMEDATA_TABLE_SLOTS]) {
  int variant = CurrentRuleVariant();
  uint32_t rank = GetCardValue(card);
  if (rank == 0 || marks == nullptr || taken == nullptr) return CAPTURE_REFUSED;
  uint8_t chosen[GAMEDATA_TABLE_SLOTS] = {};
  uint8_t all[GAMEDATA_TABLE_SLOTS] = {};
  int onTable = 0, count = 0;
  uint32_t sum = 0;
  for (int s = 0; s < kSlots; ++s) {
    uint32_t value = GetCardValue(g.table[s]);
    if (value == 0) continue;
    all[s] = 1;
    ++onTable;
    if (!marks[s]) continue;
    chosen[s] = 1;
    ++count;
    sum += value;
  }
  // Comes before the count test, so the ace takes the whole table whatever was marked, even
  // nothing. On an empty table it falls through and is refused.
  if (variant == kVariantAces && rank == 1 && onTable > 0) {
    memcpy(taken, all, sizeof all);
    return CAPTURE_ACCEPTED;
  }
  // Four cards is also the largest combination SearchCapture tries, so player and robot share one
  // limit.
  if (count == 0 || count > 4) return CAPTURE_REFUSED;
  if (variant == kVariantFifteen) {
    if (rank + sum != 15) return CAPTURE_REFUSED;
  } else {
    if (sum != rank) return CAPTURE_REFUSED;
    // Reached only when the sum is right, so this code means a fitting but forbidden choice: a 7
    // played on 3 and 4 while another 7 lies on the table.
    if (count > 1 && TableHasSameValue(g, card)) return CAPTURE_REFUSED_SAME_RANK;
  }
  memcpy(taken, chosen, sizeof chosen);
  return CAPTURE_ACCEPTED;
}

int TableIsFull(const GameData& g) {
  for (int s = 0; s < kSlots; ++s) {
    if (g.table[s] == 0) return 0;
  }
  return 1;
}

int ApplyDiscard(GameData& g, int seat, int hand_slot) {
  if (seat < 0 || seat > 1 || hand_slot < 0 || hand_slot >= GAMEDATA_HAND_SLOTS) return 0;
  uint8_t card = g.hands[seat][hand_slot];
  // Allowed only on a full table; with a free slot the card has to go through ApplyLay.
  if (GetCardValue(card) == 0 || !TableIsFull(g) || g.pileCounts[seat] >= kDeck) return 0;
  // The card counts for its own seat in ScoreHand, but lastCapturer is unchanged, so a discard
  // does not earn the cards left at the end.
  g.piles[seat][g.pileCounts[seat]++] = card;
  g.hands[seat][hand_slot] = 0;
  g.cardsTaken = 0;
  ++g.step;
  return 1;
}
