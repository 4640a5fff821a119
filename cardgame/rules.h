// The rules of Fenzo as plain functions over the one shared GameData: card
// codes, the shuffle and its redeal conditions, the deal, the capture tests,
// the hand scoring and the end-of-game test. The rule variant is read from the
// save record at every call. Main thread only; no function takes the GameData
// lock (the caller holds it when the synchronisation thread runs). Each
// function that works on a record also comes with the record as its first
// argument; the form without it works on the shared record.
#pragma once

#include <cstdint>

#include "cardgame/game_data.h"

// A card: 1..40, 0 for no card. Suit (code - 1) / 10, suit 0 the coins; rank
// the position in the suit with positions 8 and 9 exchanged.
typedef uint8_t CardCode;

// Rule variants (the save record's rule variant).
enum RuleVariantId {
  kVariantPlain = 0,
  kVariantAcesAndFigures = 1,   // points for aces and figures only
  kVariantToLose = 2,           // plays as 0
  kVariantKingOfCoins = 3,      // the king of coins scores
  kVariantAces = 4,             // an ace takes the whole table
  kVariantAllCoins = 5,         // all ten coins end the game
  kVariantFifteen = 6,          // captures make 15 with the played card
};

// Step values of the step machine that the rules set.
#define GAMESTEP_DEAL 2
#define GAMESTEP_END_OF_ROUND 21
#define GAMESTEP_RESULT 24
#define GAMESTEP_NEXT_HAND 25

// Set once by the screen manager (keys C, E, D); never cleared. While set,
// ShuffleDeck keeps the deck's order.
extern uint8_t NoShuffle;

// Where the shuffle's randomness comes from. Every member may be null for its
// default: seconds = the calendar time in whole seconds, seed = kwRandSeed,
// next = kwRandom (a value in [0, 1)).
struct ShuffleSource {
  uint32_t (*seconds)();
  void (*seed)(uint32_t seed);
  float (*next)();
};
// Replaces the shuffle's source (copied); null restores the defaults.
void SetShuffleSource(const ShuffleSource* source);

// Rank 1..10 of a card; 0 for code 0 and for codes above 40.
uint32_t GetCardValue(uint32_t code);

// Suit 0..3 of a card (0: coins); -1 for code 0 and for codes above 40.
int GetCardSuit(uint32_t code);

// qsort comparator of CardCode bytes: -1 when *a < *b, else 1 (never 0).
int CompareCardCodes(const void* a, const void* b);

// The non-empty table codes of the shared record, in slot order, sorted
// ascending, into out (16 entries). -> their number.
int CollectTableCodes(CardCode out[GAMEDATA_TABLE_SLOTS]);
int CollectTableCodes(const GameData& game, CardCode out[GAMEDATA_TABLE_SLOTS]);

// New deck and opening table: deck count 36, table slots 0..3 = deck[39..36].
// Redone while three or more kings, or under variant 4 an ace, lie on the
// table. Always ends. Under NoShuffle the deck keeps its order (a deck that
// is not a whole set of 40 becomes 1..40) and there is no redeal.
void ShuffleDeck();
void ShuffleDeck(GameData& game);

// Three cards from the end of the deck to each hand, seat 0 first; the deck
// count drops by 6. -> 1; 0 (nothing changed) when fewer than 6 remain.
int DealHands();
int DealHands(GameData& game);

// 1 when `card` can capture from the `count` codes at `cards` (the non-empty
// table codes, sorted), else 0. count above 16 is taken as 16.
int CanCapture(const CardCode* cards, int count, CardCode card);
int CanCapture(const GameData& game, const CardCode* cards, int count, CardCode card);

// The table slots of the shared record that `card` takes, by the fixed search
// order: the variant-4 ace takes every card; else four, three, two, then one
// card, the first fitting choice with slots rising and the first slot
// outermost. -> the number marked in taken (16 entries, cleared first); 0 when
// the card cannot capture (taken untouched).
int ChooseCapture(CardCode card, uint8_t taken[GAMEDATA_TABLE_SLOTS]);
int ChooseCapture(const GameData& game, CardCode card, uint8_t taken[GAMEDATA_TABLE_SLOTS]);

// 1 when a card of the same rank as `card` lies on the table; always 0 under
// variant 1.
int TableHasSameValue(CardCode card);
int TableHasSameValue(const GameData& game, CardCode card);

// Results of JudgeCapture: accepted, or the message number of the refusal.
#define CAPTURE_ACCEPTED 1
#define CAPTURE_REFUSED 8             // "TR037": incorrect combination
#define CAPTURE_REFUSED_SAME_RANK 9   // "TR038": a card of that rank lies on the table

// Judges a person's capture with `card` of the table slots marked in marks (16
// entries; marks on empty slots are ignored). A variant-4 ace on a non-empty
// table takes every card whatever was marked; otherwise 1 to 4 marked cards
// whose ranks add up to the card's (variant 6: make 15 with it), several of
// them only while TableHasSameValue is 0. -> CAPTURE_ACCEPTED with the slots
// to take in taken (16 entries); else CAPTURE_REFUSED_SAME_RANK for a right sum
// refused because a card of that rank lies there, or CAPTURE_REFUSED (taken
// untouched). Some marking is accepted exactly when CanCapture answers 1.
int JudgeCapture(CardCode card, const uint8_t marks[GAMEDATA_TABLE_SLOTS], uint8_t taken[GAMEDATA_TABLE_SLOTS]);
int JudgeCapture(const GameData& game, CardCode card, const uint8_t marks[GAMEDATA_TABLE_SLOTS],
                 uint8_t taken[GAMEDATA_TABLE_SLOTS]);

// 1 when all 16 table slots hold a card.
int TableIsFull(const GameData& game);

// Scores the finished hand: leftover table cards to the last capturer, the
// category results, hand points, totals; acting seat = dealer, step 24.
void ScoreHand();
void ScoreHand(GameData& game);

// 1 when a total reached the target, or under variant 5 a side took every
// coin; else 0.
int IsGameOver();
int IsGameOver(const GameData& game);

// Where the cards of a capture fly, in scene units: each table slot's current
// position, and the capturing seat's played-card position.
struct CaptureGeometry {
  float slot[GAMEDATA_TABLE_SLOTS][2];
  float played[2];
};

// A capture by `seat` with its hand card in hand_slot, taking the marked table
// slots (16 entries; marks on empty slots are ignored): the table copied before
// the capture, the last card noted, the played and the taken cards appended to
// the seat's pile, the capture list filled (positions from where; null gives
// 0, 0), a sweep when the table is left empty (not for the variant-4 ace), the
// seat made last capturer, step + 1. -> 1; 0 with nothing changed when the
// seat, the hand slot or the marks name no card, or the pile has no room.
int ApplyCapture(int seat, int hand_slot, const uint8_t taken[GAMEDATA_TABLE_SLOTS],
                 const CaptureGeometry* where);
int ApplyCapture(GameData& game, int seat, int hand_slot, const uint8_t taken[GAMEDATA_TABLE_SLOTS],
                 const CaptureGeometry* where);

// Lays `seat`'s hand card from hand_slot on the empty table slot: cards taken
// 0, step + 1. The caller has checked that the card cannot capture. -> 1; 0
// with nothing changed when the hand slot is empty or the table slot is not.
int ApplyLay(int seat, int hand_slot, int table_slot);
int ApplyLay(GameData& game, int seat, int hand_slot, int table_slot);

// A card that cannot capture while the table is full (only variant 6 gets
// there) goes on `seat`'s own pile: cards taken 0, no sweep, the last capturer
// unchanged, step + 1. -> 1; 0 with nothing changed when the hand slot is
// empty, the table has a free slot or the pile has no room.
int ApplyDiscard(GameData& game, int seat, int hand_slot);

// Starts the next hand: step 0, piles and sweeps emptied, ShuffleDeck, the deal
// to the other seat, which becomes the acting and turn seat.
void StartNextHand();
void StartNextHand(GameData& game);
