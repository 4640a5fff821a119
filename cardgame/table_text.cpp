// The table's texts: turn text, message text with the absent-seat warnings,
// the waiting list, the seat texts and the hand result, from the records and
// the frame's view. Dictionary texts are looked up when the text is made.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cardgame/table_descriptor.h"
#include "cardgame/table_play.h"

namespace {

const char* T(const char* key) { return TranslateOrKey(key); }

// Gives a name that can go straight into "%s". The seat is unsigned, so a negative number cast to
// it becomes huge and fails the range test, and a name field without a terminator is refused
// instead of being read past its end. The pointer refers into the record and lives as long as it
// does.
const char* SeatName(const GameData& g, uint32_t seat) {
  static const char kNone[] = "";
  if (seat > 1 || memchr(g.seatNames[seat], 0, GAMEDATA_NAME_SIZE) == nullptr) return kNone;
  return g.seatNames[seat];
}

const char* MessageKey(int message) {
  switch (message) {
    case TABLE_MSG_TAKE_CARD: return "TR029";
    case TABLE_MSG_INCORRECT: return "TR037";
    case TABLE_MSG_SAME_RANK: return "TR038";
    case TABLE_MSG_SAVED: return "TR152";
    default: return "";
  }
}

// Appends to text (size bytes, always terminated).
void Append(char* text, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Append(char* text, size_t size, const char* format, ...) {
  size_t used = strnlen(text, size);
  // Nothing is added once only the terminator's place is left. With size 16 and 10 characters
  // used, vsnprintf gets 6 bytes and keeps 5 characters; with 15 used it is not called.
  if (used + 1 >= size) return;
  va_list args;
  va_start(args, format);
  vsnprintf(text + used, size - used, format, args);
  va_end(args);
}

}  // namespace

void TableTurnTextFormat(const TableContext& c, char* text, size_t size) {
  if (text == nullptr || size == 0) return;
  const GameData& g = *c.game;
  switch (c.table->view.turnText) {
    case kTableTurnWaitingPlayers: snprintf(text, size, "%s", T("TR032")); break;
    case kTableTurnOther: snprintf(text, size, "%s %s", T("TR009"), SeatName(g, g.turnSeat)); break;
    case kTableTurnOwn: snprintf(text, size, "%s", T("TR030")); break;
    case kTableTurnWait: snprintf(text, size, "%s", T("TR028")); break;
    default: snprintf(text, size, "%s", T("TR027")); break;
  }
}

// Written in layers, each replacing the one before: waiting or message text, then the idle
// warning, then the lagging one. The result tells whether one of them applies, and DrawTexts uses
// it to choose between message and turn text.
int TableMessageTextFormat(const TableContext& c, char* text, size_t size) {
  if (text == nullptr || size == 0) return 0;
  const GameData& g = *c.game;
  const GameSession& s = *c.session;
  const TableView& v = c.table->view;
  text[0] = 0;
  if (v.waiting) {
    snprintf(text, size, "%s", T("TR028"));
  } else if (v.messageShown) {
    snprintf(text, size, "%s", T(MessageKey(v.message)));
  }
  // The warnings take the message text, and show it even when no message
  // would: a silent seat is told while the other seat waits on it.
  bool warning = false;
  // Values other than 0 and 1 mean that no seat is idle. A lost connection silences this warning,
  // but not the lagging one below.
  if ((s.IdleSeat == 0 || s.IdleSeat == 1) && !s.GameConnectionLost) {
    warning = true;
    if (s.IdleSeat != s.OwnSeat) {
      snprintf(text, size, "%s %s", SeatName(g, static_cast<uint32_t>(s.IdleSeat)), T("TR115"));
    } else {
      // Counts down from two minutes: 30 idle seconds leave 90 and show 01:30, 75 leave 45 and
      // show 00:45. Past 120 it stays at 00:00.
      int left = 120 - static_cast<int>(s.IdleSeconds);
      if (left < 0) left = 0;
      snprintf(text, size, "%s %02d:%02d", T("TR116"), left / 60, left % 60);
    }
  }
  if (s.LaggingSeat == 0 || s.LaggingSeat == 1) {
    warning = true;
    snprintf(text, size, "%s %s", SeatName(g, static_cast<uint32_t>(s.LaggingSeat)), T("TR112"));
  }
  return v.waiting || v.messageShown || warning ? 1 : 0;
}

void TableWaitingTextFormat(const TableContext& c, char* text, size_t size) {
  if (text == nullptr || size == 0) return;
  const GameData& g = *c.game;
  const GameSession& s = *c.session;
  // Append looks for the end of the text already there, so the buffer must hold a terminated
  // string before the first call.
  snprintf(text, size, "\n");
  for (uint32_t seat = 0; seat < 2; ++seat) {
    // Only the other seat is listed; if OwnSeat is neither 0 nor 1, both are. Seats count from 0
    // in the record and from 1 on the screen.
    if (static_cast<int32_t>(seat) == s.OwnSeat) continue;
    bool seen = static_cast<long long>(s.SeatHeartbeat[seat]) != 0;
    Append(text, size, "\n\n%s %u: %s %s...", T("TR018"), seat + 1, SeatName(g, seat), T(seen ? "TR051" : "TR050"));
  }
}

void TableSeatTextFormat(const GameData& g, int seat, char* text, size_t size) {
  if (text == nullptr || size == 0) return;
  if (seat != 0 && seat != 1) {
    text[0] = 0;
    return;
  }
  // The pile count, two blank lines, then the name, as one text item.
  snprintf(text, size, "%d\n\n\n%s", g.pileCounts[seat], SeatName(g, static_cast<uint32_t>(seat)));
}

void TableResultTextFormat(const GameData& g, char* text, size_t size) {
  if (text == nullptr || size == 0) return;
  snprintf(text, size, "\n\n");
  bool sweepsCount = CurrentRuleVariant() != kVariantAcesAndFigures;
  for (uint32_t seat = 0; seat < 2; ++seat) {
    // Sweeps are left out under kVariantAcesAndFigures, and a seat without any gets no line. The
    // count is printed twice, as the number of sweeps and as the amount after the equals sign.
    if (sweepsCount && g.sweeps[seat] > 0) {
      Append(text, size, "\n%s :%d%s = %d %s.", SeatName(g, seat), g.sweeps[seat], T("TR148"), g.sweeps[seat], T("TR014"));
    }
  }
  Append(text, size, "\n\n");
  const struct {
    uint8_t winner;
    const char* key;
  } lines[] = {{g.cardsWinner, "TR144"}, {g.coinsWinner, "TR145"}, {g.sevenOfCoinsHolder, "TR147"}, {g.primeWinner, "TR146"}};
  for (const auto& line : lines) {
    // A category nobody won carries GAMEDATA_NO_SEAT and gets no line. The order of the array is
    // the order on screen.
    if (line.winner != GAMEDATA_NO_SEAT) Append(text, size, "\n%s %s (%s).", T("TR039"), T(line.key), SeatName(g, line.winner));
  }
  Append(text, size, "\n");
  // The arguments follow the format strictly, six for each seat: label, name, hand label, hand
  // points, total label, total. A longer text than the buffer holds is cut by Append.
  Append(text, size, "\n\n%s 1: %s\n%s: %d Pts\n%s: %d Pts\n\n%s 2: %s\n%s: %d Pts\n%s: %d Pts", T("TR018"), SeatName(g, 0),
         T("TR056"), g.handPoints[0], T("TR057"), g.totals[0], T("TR018"), SeatName(g, 1), T("TR056"), g.handPoints[1],
         T("TR057"), g.totals[1]);
  Append(text, size, "\n");
}

