// Small helpers shared by the card game tests: a clean record, a scripted
// shuffle source, and the card-conservation check.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "cardgame/game_data.h"
#include "cardgame/rules.h"
#include "cardgame/save_record.h"

namespace cardtest {

// A fresh two-seat record as a new game has it, under the given variant.
inline GameData& ResetGame(int variant = 0) {
  SetShuffleSource(nullptr);
  NoShuffle = 0;
  GetSaveData()->ruleVariant = variant;
  GameData& g = *GetGameData();
  memset(&g, 0, sizeof g);
  g.players = 2;
  g.rounds = 2;
  g.target = 21;
  g.endMarker = GAMEDATA_END_MARKER;
  return g;
}

inline void SetTable(std::initializer_list<int> codes) {
  GameData& g = *GetGameData();
  memset(g.table, 0, sizeof g.table);
  int s = 0;
  for (int c : codes) g.table[s++] = static_cast<uint8_t>(c);
}

inline void SetHand(int seat, std::initializer_list<int> codes) {
  GameData& g = *GetGameData();
  memset(g.hands[seat], 0, sizeof g.hands[seat]);
  int h = 0;
  for (int c : codes) g.hands[seat][h++] = static_cast<uint8_t>(c);
}

// Shuffle draws that are handed out in order; past the end the last repeats.
struct ScriptedDraws {
  static std::vector<float>& Values() {
    static std::vector<float> values;
    return values;
  }
  static size_t& Next() {
    static size_t next = 0;
    return next;
  }
  static uint32_t& Seeded() {
    static uint32_t seeded = 0;
    return seeded;
  }
  static uint32_t Seconds() { return 4242; }
  static void Seed(uint32_t seed) { Seeded() = seed; }
  static float Draw() {
    std::vector<float>& v = Values();
    if (v.empty()) return 0.0f;
    size_t i = Next() < v.size() ? Next() : v.size() - 1;
    ++Next();
    return v[i];
  }
  // Draws that deal exactly this deck (40 codes): card number n goes where code n + 1 lies.
  static void AppendDeck(const std::vector<int>& deck) {
    for (int code = 1; code <= 40; ++code) {
      for (int p = 0; p < 40; ++p) {
        if (deck[p] == code) Values().push_back((p + 0.5f) / 40.0f);
      }
    }
  }
  static void Install() {
    Values().clear();
    Next() = 0;
    static const ShuffleSource source = {&Seconds, &Seed, &Draw};
    SetShuffleSource(&source);
  }
};

// The deck 1..40 with the given codes moved to the table end (deck[39], [38], ...).
inline std::vector<int> DeckWithOpening(const std::vector<int>& opening) {
  std::vector<int> rest;
  for (int code = 1; code <= 40; ++code) {
    bool onTable = false;
    for (int o : opening) onTable = onTable || o == code;
    if (!onTable) rest.push_back(code);
  }
  std::vector<int> deck = rest;
  std::vector<int> top = opening;
  for (auto it = top.rbegin(); it != top.rend(); ++it) deck.push_back(*it);
  return deck;
}

// Every code 1..40 in exactly one place: the deck below its count, the table,
// a hand, a pile. Empty text when it holds, else what is wrong.
inline std::string CardPlaces(const GameData& g) {
  int seen[41] = {};
  std::string problem;
  auto count = [&](const uint8_t* codes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (codes[i] > 40) problem += "code above 40; ";
      else if (codes[i] != 0) ++seen[codes[i]];
    }
  };
  if (g.deckCount > 40 || g.pileCounts[0] > 40 || g.pileCounts[1] > 40) return "count out of range";
  count(g.deck, g.deckCount);
  count(g.table, sizeof g.table);
  count(&g.hands[0][0], sizeof g.hands);
  count(g.piles[0], g.pileCounts[0]);
  count(g.piles[1], g.pileCounts[1]);
  for (int code = 1; code <= 40; ++code) {
    if (seen[code] != 1) problem += "code " + std::to_string(code) + " seen " + std::to_string(seen[code]) + "; ";
  }
  return problem;
}

}  // namespace cardtest
