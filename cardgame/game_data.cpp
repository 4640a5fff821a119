/*
 * Moves the packed game record in and out: incoming bytes or text are copied, checked and only
 * then handed on, while an outgoing record is sealed and turned into Base64. CheckRecord does the
 * checking, with the CRC for online text and without it for a stored game. The shared send and
 * receive take the current record's lock themselves; GetGameData leaves locking to its caller.
 */
#include "cardgame/game_data.h"

#include <cstddef>
#include <cstring>
#include <mutex>

#include "cardgame/game_records.h"
#include "engine/framework/framework.h"

// The total size alone would not notice two fields trading places, so offsets are pinned too. For
// example, captureStart at 44 holds 16 entries of 16 bytes, which puts captureEnd at 44 + 256 =
// 300.
static_assert(offsetof(GameData, players) == 4, "layout");
static_assert(offsetof(GameData, target) == 20, "layout");
static_assert(offsetof(GameData, dealer) == 28, "layout");
static_assert(offsetof(GameData, step) == 40, "layout");
static_assert(offsetof(GameData, captureStart) == 44, "layout");
static_assert(offsetof(GameData, captureEnd) == 300, "layout");
static_assert(offsetof(GameData, cardsTaken) == 684, "layout");
static_assert(offsetof(GameData, seatNames) == 688, "layout");
static_assert(offsetof(GameData, seatIds) == 718, "layout");
static_assert(offsetof(GameData, totals) == 2768, "layout");
static_assert(offsetof(GameData, deck) == 2784, "layout");
static_assert(offsetof(GameData, deckCount) == 2824, "layout");
static_assert(offsetof(GameData, table) == 2828, "layout");
static_assert(offsetof(GameData, piles) == 2876, "layout");
static_assert(offsetof(GameData, hands) == 2958, "layout");
static_assert(offsetof(GameData, startTime) == 2965, "layout");
static_assert(offsetof(GameData, sweeps) == 2973, "layout");
static_assert(offsetof(GameData, endMarker) == 2984, "layout");

namespace {

const int kCrcOffset = 4;

bool CodesInRange(const uint8_t* codes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (codes[i] > GAMEDATA_DECK_SIZE) return false;
  }
  return true;
}

bool IsSeat(uint32_t value) { return value == 0 || value == 1; }

bool IsResult(uint8_t value) { return value == 0 || value == 1 || value == GAMEDATA_NO_SEAT; }

// The search stops at the field's size, so a full field with no NUL is reported, not read past.
bool Terminated(const char* text, size_t size) { return memchr(text, 0, size) != nullptr; }

const char* RangeProblem(const GameData& g) {
  if (!IsSeat(g.dealer) || !IsSeat(g.actingSeat) || !IsSeat(g.turnSeat)) return "seat out of range";
  if (!IsSeat(g.lastCapturer) || !IsSeat(g.lastCardSeat)) return "seat out of range";
  if (g.step > GAMEDATA_LAST_STEP) return "step out of range";
  if (g.deckCount > GAMEDATA_DECK_SIZE) return "deck count out of range";
  if (g.cardsTaken > GAMEDATA_TABLE_SLOTS) return "capture count out of range";
  if (g.pileCounts[0] > GAMEDATA_DECK_SIZE || g.pileCounts[1] > GAMEDATA_DECK_SIZE) {
    return "pile count out of range";
  }
  // cardsTaken was held to 16 above, so this loop stays inside slotsTaken; entries past the count
  // are not looked at.
  for (uint32_t i = 0; i < g.cardsTaken; ++i) {
    if (g.slotsTaken[i] >= GAMEDATA_TABLE_SLOTS) return "taken slot out of range";
  }
  // This is a frame, 0 to 39, so 40 is refused here although it passes as a card code.
  if (g.lastCard >= GAMEDATA_DECK_SIZE) return "last card out of range";
  if (!CodesInRange(g.deck, sizeof g.deck) || !CodesInRange(g.table, sizeof g.table) ||
      !CodesInRange(g.tableBeforeCapture, sizeof g.tableBeforeCapture) ||
      !CodesInRange(&g.piles[0][0], sizeof g.piles) || !CodesInRange(&g.hands[0][0], sizeof g.hands)) {
    return "card code out of range";
  }
  if (!IsResult(g.primeWinner) || !IsResult(g.cardsWinner) || !IsResult(g.coinsWinner) ||
      !IsResult(g.sevenOfCoinsHolder) || !IsResult(g.reservedResult) || !IsResult(g.allCoinsSide) ||
      !IsResult(g.kingOfCoinsSide)) {
    return "result out of range";
  }
  for (int seat = 0; seat < 2; ++seat) {
    if (!Terminated(g.seatNames[seat], GAMEDATA_NAME_SIZE) || !Terminated(g.seatIds[seat], GAMEDATA_ID_SIZE)) {
      return "unterminated seat text";
    }
  }
  return nullptr;
}

}  // namespace

GameData* GetGameData() { return &GameRecordsCurrent()->game; }

// Both calls look up the current records afresh, so a thread must not switch records between them,
// and each lock needs its own unlock.
void GameDataLock() { GameRecordsCurrent()->lock.lock(); }
void GameDataUnlock() { GameRecordsCurrent()->lock.unlock(); }

uint32_t GameDataComputeCrc(const GameData* record) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(record);
  // The CRC field stays out of its own sum: 2985 - 4 = 2981 bytes are covered, so storing the
  // result does not alter it.
  return kwCrc32(0, bytes + kCrcOffset, GAMEDATA_SIZE - kCrcOffset);
}

void GameDataSeal(GameData* record) { record->crc = GameDataComputeCrc(record); }

namespace {

int CheckRecord(const void* bytes, size_t size, bool crc, const char** reason) {
  const char* problem = nullptr;
  GameData candidate;
  if (bytes == nullptr || size != GAMEDATA_SIZE) {
    problem = "not 2985 bytes";
  } else {
    memcpy(&candidate, bytes, GAMEDATA_SIZE);
    // A record that is still all zero stops here, whether or not the CRC is asked for.
    if (candidate.endMarker != GAMEDATA_END_MARKER) {
      problem = "no end marker";
    } else if (crc && candidate.crc != GameDataComputeCrc(&candidate)) {
      problem = "CRC mismatch";
    } else {
      problem = RangeProblem(candidate);
    }
  }
  if (reason != nullptr) *reason = problem;
  return problem == nullptr ? 1 : 0;
}

}  // namespace

int GameDataCheck(const void* bytes, size_t size, const char** reason) {
  return CheckRecord(bytes, size, true, reason);
}

int GameDataCheckStored(const void* bytes, size_t size, const char** reason) {
  return CheckRecord(bytes, size, false, reason);
}

int GameDataEncode(GameData* record, char* text, size_t capacity) {
  if (record == nullptr || text == nullptr || capacity < GAMEDATA_BASE64_SIZE + 1) return 0;
  // Sealing comes first because the CRC is among the encoded bytes; it changes the caller's
  // record.
  GameDataSeal(record);
  return kwBase64Encode(text, record, GAMEDATA_SIZE);
}

int GameDataDecode(const char* text, GameData* out) {
  if (text == nullptr || out == nullptr) return 0;
  // One group more than a record: a longer text then decodes to more than
  // 2985 bytes (or fails) instead of passing as a record cut short.
  uint8_t buffer[GAMEDATA_SIZE + 3];
  int size = kwBase64Decode(buffer, text, sizeof buffer);
  // 3980 characters give 2985 bytes and a further full group gives 2988, which the exact size test
  // refuses.
  if (size != GAMEDATA_SIZE || !GameDataCheck(buffer, GAMEDATA_SIZE, nullptr)) return 0;
  memcpy(out, buffer, GAMEDATA_SIZE);
  return 1;
}

int GameDataEncodeShared(char* text, size_t capacity) {
  GameRecords* r = GameRecordsCurrent();
  // Held over sealing and encoding, so a thread that takes the lock cannot change the record
  // between its CRC and its text.
  std::lock_guard<std::recursive_mutex> hold(r->lock);
  return GameDataEncode(&r->game, text, capacity);
}

int GameDataReceive(const char* text) {
  GameData received;
  // Decoding into a local copy needs no lock, and a refused text never reaches the shared record.
  if (!GameDataDecode(text, &received)) return 0;
  GameRecords* r = GameRecordsCurrent();
  std::lock_guard<std::recursive_mutex> hold(r->lock);
  r->game = received;
  return 1;
}
