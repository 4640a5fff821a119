/*
 * Reads the table descriptor's text into seat names, identifiers and the mode, and sets up a new
 * game's record from them. Seat lookups go through FindSeat, which walks from the first marker, so
 * seat 2 is found only when seat 1's marker is there. The three summary parsers first refill the
 * shared LobbySeatNames through ReadSeats and then print from it; InitGameData relies on the same
 * refill before it copies the names. CountTakenSeats is separate: it asks the installed cell
 * reader, not a descriptor.
 */
#include "cardgame/table_descriptor.h"

#include <cstdio>
#include <cstring>

#include "cardgame/game_data.h"
#include "cardgame/game_records.h"
#include "engine/framework/framework.h"

static_assert(LOBBY_SEAT_NAME_SIZE == GAMERECORDS_SEAT_NAME_SIZE, "one seat name size");

LobbySeatNameTable& CurrentLobbySeatNames() { return GameRecordsCurrent()->lobbySeatNames; }

namespace {

const int kPaddedName = 14;
const char kEmptySeat[] = "---";
LobbyCellReader g_cellReader = nullptr;

// A name field padded to 14: name characters, then only "_".
bool IsPaddedField(const char* field) {
  bool padding = false;
  for (int i = 0; i < kPaddedName; ++i) {
    if (field[i] == 0) return false;
    // Once a "_" was seen, a later name character fails the test: "ANNA__________" passes,
    // "A_B___________" does not.
    if (field[i] == '_') padding = true;
    else if (padding) return false;
  }
  return true;
}

// The "ID" that ends the name starting at `name`, or null. A padded field is
// 14 characters whatever it holds, so a name containing "ID" reads back as
// itself; unpadded names ("none", lobby robots) end at their first "ID".
const char* FindNameEnd(const char* name) {
  if (strncmp(name, "noneID", 6) == 0) return name + 4;
  // strnlen proves that 16 characters are there before the two after the field are compared, so a
  // short tail is not read past its end. A padded "IDA___________" ends at character 14, where a
  // plain search for "ID" would give an empty name.
  if (strnlen(name, kPaddedName + 2) == kPaddedName + 2 && strncmp(name + kPaddedName, "ID", 2) == 0 &&
      IsPaddedField(name)) {
    return name + kPaddedName;
  }
  return strstr(name, "ID");
}

struct SeatSpan {
  const char* marker;  // the seat's marker
  const char* name;    // just after the marker
  const char* id;      // the "ID" ending the name, null when missing
};

bool FindSeatFrom(const char* from, unsigned number, SeatSpan* span) {
  char marker[16];
  snprintf(marker, sizeof marker, "%uP", number);
  const char* at = strstr(from, marker);
  if (at == nullptr) return false;
  span->marker = at;
  span->name = at + strlen(marker);
  span->id = FindNameEnd(span->name);
  return true;
}

// Walks the seats in order; the next marker is searched after the previous
// name, so a name holding "2P" is not taken for a marker.
bool FindSeat(const char* descriptor, int seat, SeatSpan* span) {
  const char* from = descriptor;
  for (int n = 0; n <= seat; ++n) {
    if (!FindSeatFrom(from, static_cast<unsigned>(n + 1), span)) return false;
    // Without an "ID" the next search starts at the name itself, so a later marker can still be
    // found.
    from = span->id ? span->id : span->name;
  }
  return true;
}


int ReadSeats(const char* descriptor) {
  for (auto& name : LobbySeatNames) core_StrCopy(name, sizeof name, kEmptySeat);
  if (descriptor == nullptr) return 0;
  int taken = 0;
  for (int seat = 0; seat < 2; ++seat) {
    SeatSpan span;
    // A missing marker ends the walk, since later seats are found only through it; a missing "ID"
    // just leaves this seat at "---". Both names were reset above, so neither case keeps a name
    // from an earlier descriptor.
    if (!FindSeat(descriptor, seat, &span)) break;
    if (span.id == nullptr) continue;
    char name[LOBBY_SEAT_NAME_SIZE];
    core_StrCopyN(name, sizeof name, span.name, static_cast<size_t>(span.id - span.name));
    CutSeatName(LobbySeatNames[seat], sizeof LobbySeatNames[seat], name);
    if (strcmp(LobbySeatNames[seat], "none") == 0) {
      core_StrCopy(LobbySeatNames[seat], sizeof LobbySeatNames[seat], kEmptySeat);
    } else {
      ++taken;
    }
  }
  return taken;
}

// The format must take a string, an unsigned, a string and then the two names, in that order. With
// one seat taken the count printed is 2 - 1 = 1 free seat and the key is "TR018"; "TR100" is used
// only when both are free.
void WriteCount(char* summary, size_t size, const char* format, int taken) {
  if (summary == nullptr || size == 0) return;
  snprintf(summary, size, format, TranslateOrKey("TR103"), static_cast<unsigned>(2 - taken),
           TranslateOrKey(taken == 0 ? "TR100" : "TR018"), LobbySeatNames[0], LobbySeatNames[1]);
}

}  // namespace

void CutSeatName(char* dest, size_t size, const char* name) {
  if (dest == nullptr || size == 0) return;
  core_StrCopy(dest, size, name);
  char* pad = strchr(dest, '_');
  if (pad != nullptr) *pad = 0;
}

const char* FindSeatMarker(const char* descriptor, int seat) {
  SeatSpan span;
  if (descriptor == nullptr || seat < 0 || seat > 3 || !FindSeat(descriptor, seat, &span)) return nullptr;
  return span.marker;
}

int GetSeatId(char* dest, size_t size, const char* descriptor, int seat) {
  if (descriptor == nullptr || seat < 0 || seat > 3) return 0;
  SeatSpan span;
  if (!FindSeat(descriptor, seat, &span) || span.id == nullptr) return 0;
  // Seat 1 writes "ID" then the identifier, the others "ID:".
  size_t skip = seat == 0 ? 2 : 3;
  // strnlen keeps the start inside the text when it stops right after "ID"; the identifier is then
  // empty and the call still returns 1.
  const char* start = span.id + strnlen(span.id, skip);
  char next[16];
  snprintf(next, sizeof next, "%dP", seat + 2);
  const char* end = strstr(start, next);
  size_t length = end ? static_cast<size_t>(end - start) : strlen(start);
  core_StrCopyN(dest, size, start, length);
  return 1;
}

// For "P5001P..." the search from the second character finds "1P" at index 4, so the prefix is
// "P500", the digits are "500" and the result is 1. "M101P..." gives "M10", 10 and 0; as 0 also
// means a refused descriptor, only the outputs tell the two apart.
int ParseTableMode(char* prefix, size_t prefix_size, int* number, const char* descriptor) {
  if (descriptor == nullptr || (descriptor[0] != 'P' && descriptor[0] != 'M')) return 0;
  const char* end = strstr(descriptor + 1, "1P");
  size_t length = end ? static_cast<size_t>(end - descriptor) : strlen(descriptor);
  if (number != nullptr) {
    char digits[32];
    core_StrCopyN(digits, sizeof digits, descriptor + 1, length - 1);
    *number = core_TextToInt(digits);
  }
  if (prefix != nullptr) core_StrCopyN(prefix, prefix_size, descriptor, length);
  return descriptor[0] == 'P' ? 1 : 0;
}

int ParseTableSeats(char* summary, size_t size, const char* descriptor) {
  int taken = ReadSeats(descriptor);
  WriteCount(summary, size, "%s %u %s.\n\n%s\n%s\n", taken);
  return taken;
}

int ParseTableSeatsShort(char* summary, size_t size, const char* descriptor) {
  int taken = ReadSeats(descriptor);
  WriteCount(summary, size, "%s %u %s.\n%s\n%s\n", taken);
  return taken;
}

int ParseTableSeatsInvite(char* summary, size_t size, const char* descriptor) {
  int taken = ReadSeats(descriptor);
  if (summary != nullptr && size != 0) {
    snprintf(summary, size, taken == 0 ? "%s\n%s\n%s" : "%s\n%s\n%s\n", TranslateOrKey("TR033"), LobbySeatNames[0],
             LobbySeatNames[1]);
  }
  return taken;
}

const char* TranslateOrKey(const char* key) {
  const char* text = kwTranslate(key);
  return text ? text : key;
}

void SetLobbyCellReader(LobbyCellReader reader) { g_cellReader = reader; }

int CountTakenSeats(const char* creator_identifier) {
  int taken = 0;
  for (int k = 0; k < 2; ++k) {
    char column[16];
    snprintf(column, sizeof column, "identifier%d", k);
    char value[1024] = "";
    if (g_cellReader == nullptr || creator_identifier == nullptr ||
        !g_cellReader("lobby", column, "identifier0", creator_identifier, value, sizeof value)) {
      // Clears whatever a failed read left, so a partial "free" cannot end the count.
      value[0] = 0;
    }
    value[sizeof value - 1] = 0;
    if (strcmp(value, "free") == 0) break;
    ++taken;
  }
  return taken;
}

void InitGameData(const char* descriptor) {
  if (descriptor == nullptr) descriptor = "";
  GameData& g = *GetGameData();
  memset(&g, 0, sizeof g);
  g.players = 2;
  g.rounds = 2;
  g.endMarker = GAMEDATA_END_MARKER;
  int number = 0;
  g.pointsFlag = static_cast<uint32_t>(ParseTableMode(nullptr, 0, &number, descriptor));
  // Every game is played to 21, whatever the mode's number says.
  g.target = TABLE_TARGET_POINTS;
  char summary[512];
  // Run for its side effect: it fills LobbySeatNames, which the loop below copies; the summary
  // text is dropped. A seat without an identifier keeps the empty text of the memset, as GetSeatId
  // then leaves its output alone.
  ParseTableSeats(summary, sizeof summary, descriptor);
  for (int seat = 0; seat < 2; ++seat) {
    core_StrCopy(g.seatNames[seat], sizeof g.seatNames[seat], LobbySeatNames[seat]);
    GetSeatId(g.seatIds[seat], sizeof g.seatIds[seat], descriptor, seat);
  }
  g.startTime = 0.0;
  GameRecordsRestartClock();
}
