/*
 * Keeps the online lobby in step with the database: a player opens a table, lists the open ones,
 * takes or frees a seat, and finally starts a game. A table is one "lobby" row keyed by its
 * creator's identifier, whose "waiting" text describes mode and seats. LobbySetUp must run first;
 * then LobbyFrame polls at intervals, with LobbyState choosing the poll: for a guest 0 lists, 1 is
 * seated, 2 is ready and 3 is an error, while a creator stays at 0. Seat changes are conditional
 * updates that match only the row as it was read, so racing clients cannot overwrite each other.
 * Starting moves the table to the "game" table, and the next screen is requested through the go
 * fields of the shared OnlineLobby.
 */
#include "cardgame/online/lobby.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "cardgame/game_records.h"
#include "cardgame/game_threads.h"
#include "cardgame/online/game_sync.h"
#include "cardgame/online/lobby_local.h"
#include "cardgame/online/online_db.h"
#include "cardgame/online/online_stats.h"
#include "cardgame/online/online_tables.h"
#include "cardgame/rules.h"
#include "cardgame/table_descriptor.h"
#include "cardgame/table_play.h"
#include "engine/framework/framework.h"
#include "engine/sound/sound.h"

namespace {

const uint16_t kSfxLobby = 2;
const uint16_t kSfxStart = 4;
const char kFree[] = "free";
const char kNoTime[] = "0";
// Both the count of taken seats that makes a table full and the first seat index a guest cannot
// have.
const int kTakenMax = 2;

// The table screen's exit list of platform services.
const unsigned kLeaveServices[] = {1, 2, 0x80000, 0x40000, 0x40, 0x4000, 4, 0x10, 8, 0x20000, 0x10000};

// A job's copy on the lobby's worker (lobby_work.cpp), else the context's.
thread_local OnlineLobby* t_lobby = nullptr;

// Lobby state must be reached through here: a reference to the context's lobby taken directly
// would bypass the copy a worker has installed with LobbyUseCopy.
OnlineLobby& L() { return t_lobby ? *t_lobby : OnlineCurrent()->lobby; }
double Clock() { return OnlineClockNow(OnlineCurrent()); }
const char* OwnId() { return GetSaveData()->platformId; }

std::string Nickname() {
  const SaveData* save = GetSaveData();
  return std::string(save->nickname, strnlen(save->nickname, sizeof save->nickname - 1));
}

std::string Column(const char* stem, int seat) { return stem + std::to_string(seat); }

std::string TimeText(double seconds) {
  char text[64];
  snprintf(text, sizeof text, "%f", seconds);
  return text;
}

bool Online() { return OnlineCurrent()->OnlineMode.load() != 0; }

// False covers both a missing row and a failed query; a caller that must tell them apart checks
// DbLastError afterwards, as LobbyGetOwnStatus does.
bool ReadLobbyCell(const char* table_id, const char* column, char* out, size_t size) {
  return DbSelect("lobby", column, out, size, {DbWhere("identifier0", table_id)}) == 1;
}

// The texts of the descriptor around seats 1 and 2: the mode before seat 1's
// marker, seat 1 up to seat 2's, seat 2 to the end; the markers as the seat
// readers find them, past the names. -> false without the seat-1 marker.
struct SeatTexts {
  std::string mode, seat1, seat2;
};

// For "M41PAnnID:0x52PnoneID:0x0000", with the markers at "1P" and "2P", this gives mode "M4",
// seat1 "1PAnnID:0x5" and seat2 "2PnoneID:0x0000". Joining the three parts restores the
// descriptor.
bool SplitSeats(const char* descriptor, SeatTexts* out) {
  const char* one = FindSeatMarker(descriptor, 0);
  if (!one) return false;
  const char* two = FindSeatMarker(descriptor, 1);
  out->mode.assign(descriptor, static_cast<size_t>(one - descriptor));
  // Without a seat-2 marker, seat 1 runs to the end of the text and seat 2 is left empty.
  out->seat1.assign(one, two ? static_cast<size_t>(two - one) : strlen(one));
  out->seat2 = two ? two : "";
  return true;
}

// Whether the seat text (from its marker on) is marked empty.
bool SeatIsNone(const std::string& text) { return text.size() >= 6 && text.compare(2, 4, "none") == 0; }

// Mode 1 and any unlisted value share the default "M4".
std::string ModeText(int mode) {
  switch (mode) {
    case 2: return "M10";
    case 3: return "P500";
    case 4: return "P1000";
    default: return "M4";
  }
}

std::string OwnEntry(int seat) {
  return std::to_string(seat + 1) + "P" + Nickname() + "ID:" + OwnId();
}

// Seats count from 0 in the code and from 1 in the text: seat 1 becomes "2PnoneID:0x0000".
std::string FreedEntry(int seat) {
  char entry[64];
  snprintf(entry, sizeof entry, "%dPnoneID:0x0000", seat + 1);
  return entry;
}

// The negated seat wraps as unsigned, so seat 1 gives "0xffffffff" and seat 2 "0xfffffffe".
// LobbyHeartbeat, LobbyCheckReady and LobbyDropIdleGuest recognise robots by this text, so the
// form must change in all of them together.
std::string RobotIdentifier(int seat) {
  char id[16];
  snprintf(id, sizeof id, "0x%x", static_cast<unsigned>(-seat));
  return id;
}

// Seat 1 gives "2PROBOT0ID:0xffffffff"; the identifier part must equal RobotIdentifier for the
// same seat.
std::string RobotEntry(int seat) {
  char entry[64];
  snprintf(entry, sizeof entry, "%dPROBOT%dID:0x%x", seat + 1, seat - 1, static_cast<unsigned>(-seat));
  return entry;
}

// Yields an empty string when the descriptor has no seat-1 marker.
std::string Composed(const char* descriptor, int seat, const std::string& entry) {
  char out[LOBBY_DESCRIPTOR_SIZE];
  LobbyComposeSeat(out, sizeof out, descriptor, seat, entry.c_str());
  return out;
}

// Leaves a request in the lobby state instead of changing the screen. The error code is copied
// now, so a later change of LobbyErrorCode does not alter the request.
void Go(int where, bool with_code) {
  OnlineLobby& l = L();
  l.go = where;
  l.goWithCode = with_code;
  core_StrCopy(l.goMessy, sizeof l.goMessy, with_code ? l.LobbyErrorCode : "");
}

void GoError(bool with_code) {
  OnlineLobby& l = L();
  // LobbyStatePolls calls this again on each pass while the state is an error; the flag keeps it
  // to one request until LobbyReset clears it.
  if (l.errorShown) return;
  Go(kLobbyGoError, with_code);
  l.errorShown = 1;
}

// Go comes first because it sets the kind of request; the session and player fields belong to the
// game request alone.
void GoGame(const char* session, int player) {
  OnlineLobby& l = L();
  Go(kLobbyGoGame, false);
  core_StrCopy(l.goSession, sizeof l.goSession, session);
  l.goPlayer = player;
}

// The chat joins the table's channel "#<name before its first _>".
void JoinChatChannel(const char* name) {
  OnlineLobby& l = L();
  if (!l.chatEnabled || DbEnding()) return;  // the program's end has no table to chat at
  FenzoChat* chat = GameChat();
  chat->Disconnect();
  chat->Connect();
  char channel_text[LOBBY_SEAT_NAME_SIZE + 1];
  LobbyChannelName(channel_text, sizeof channel_text, name);
  std::string channel = channel_text;
  chat->SetChatChannel(channel.c_str());
  if (chat->SendCommand(("/join " + channel).c_str())) {
    printf("logged on channel %s\n\n", channel.c_str());
    chat->Connect();  // connected: only clears ChatLogged
    char nick[64] = "";
    chat->CopyNick(nick, sizeof nick);
    chat->SendCommand((std::string("/notice ") + nick + " logged").c_str());
  }
}

// The chat connected again, for the next screen: not at the program's end,
// which has no next screen and must not wait for a chat server.
void RenewChat(bool enabled) {
  if (!enabled || DbEnding()) return;
  GameChat()->Disconnect();
  GameChat()->Connect();
}

// A write whose outcome the lobby does not judge (a heartbeat, a flag).
void PlainWrite(const char* table_id, const char* column, const std::string& value) {
  // The row is matched by table alone, without the "as it was read" conditions of the seat
  // changes, so this suits only columns where the last writer may win.
  DbUpdate("lobby", {DbSet(column, value.c_str())}, {DbWhere("identifier0", table_id)});
}

}  // namespace

// Affects the calling thread only; null returns it to the context's lobby. Only the pointer is
// kept, so the copy must live until it is replaced.
void LobbyUseCopy(OnlineLobby* lobby) { t_lobby = lobby; }

// "Ann-1_x" becomes "#Ann1": the hyphen is skipped and the underscore ends the name. A name
// without letters or digits gives just "#", and a one-byte buffer gives an empty string.
size_t LobbyChannelName(char* out, size_t size, const char* name) {
  if (!out || size == 0) return 0;
  size_t n = 0;
  if (size > 1) out[n++] = '#';
  // The name comes from another client's row: nothing of it may reach the
  // chat's command line but letters and digits.
  for (const char* c = name ? name : ""; *c && *c != '_' && n + 1 < size; ++c) {
    bool alnum = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9');
    if (alnum) out[n++] = *c;
  }
  // The loop stops while one byte is still free, so the terminator always fits.
  out[n] = 0;
  return n;
}

// Rebuilds the descriptor with one seat's text replaced, and returns the length stored. Null input
// or a missing seat-1 marker empties the output and returns 0.
size_t LobbyComposeSeat(char* out, size_t size, const char* descriptor, int seat, const char* entry) {
  if (!out || size == 0) return 0;
  SeatTexts t;
  if (!descriptor || !entry || !SplitSeats(descriptor, &t)) {
    out[0] = 0;
    return 0;
  }
  // Only seats 0 and 1 have a text of their own here; any other seat number gives the descriptor
  // back unchanged.
  std::string text = t.mode + (seat == 0 ? entry : t.seat1) + (seat == 1 ? entry : t.seat2);
  core_StrCopy(out, size, text.c_str());
  return strlen(out);
}

void LobbyRaiseError(const char* code) {
  OnlineLobby& l = L();
  l.LobbyState = 3;
  // The first code wins. A specific error raised inside a database body is therefore not replaced
  // by the general one its caller raises afterwards.
  if (l.LobbyErrorCode[0] == 0 && code) core_StrCopy(l.LobbyErrorCode, sizeof l.LobbyErrorCode, code);
}

namespace {

// Takes the identifier as an argument so that LobbyLeaveHere can remove the table of an owner
// recorded earlier.
void RemoveTableOf(const char* creator) { DbDelete("lobby", {DbWhere("identifier0", creator)}); }

}  // namespace

void LobbyRemoveOwnTable() { RemoveTableOf(OwnId()); }

int LobbyCreateTable(int mode) {
  // The body does nothing but succeed, so this only establishes that there is a connection before
  // the old row is deleted.
  if (!DbRetry([] { return 1; })) return LOBBY_CREATE_NO_CONNECTION;
  // identifier0 is the key of every lookup, so a row left from an earlier visit has to go before
  // the new one is inserted.
  LobbyRemoveOwnTable();
  std::string waiting = ModeText(mode) + "1P" + Nickname() + "ID" + OwnId() +
                        "2PnoneID0x00003PnoneID0x00004PnoneID0x0000";
  // time0 starts on the creator's clock; a joining guest later sets its own clock from this value.
  std::string now = TimeText(Clock());
  int inserted = DbInsert("lobby", {DbSet("waiting", waiting.c_str()), DbSet("identifier0", OwnId()),
                                    DbSet("identifier1", kFree), DbSet("identifier2", kFree),
                                    DbSet("identifier3", kFree), DbSet("time0", now.c_str()),
                                    DbSet("time1", kNoTime), DbSet("time2", kNoTime), DbSet("time3", kNoTime),
                                    DbSet("ready0", kNoTime), DbSet("ready1", kNoTime), DbSet("ready2", kNoTime),
                                    DbSet("ready3", kNoTime)});
  return inserted ? LOBBY_CREATED : LOBBY_CREATE_REFUSED;
}

// Returns the number of taken seats and refreshes the status text and both seat identifiers. A
// failed read also returns 0 but leaves the status and identifiers as they were, so 0 does not
// prove an empty table.
int LobbyReadWaiting(const char* table_id) {
  OnlineLobby& l = L();
  if (!Online()) {
    for (auto& id : l.LobbySeatIds) id[0] = 0;
    // Parsing an empty descriptor gives the offline state the same route to its status text as a
    // real table.
    ParseTableSeatsShort(l.LobbyStatusText, sizeof l.LobbyStatusText, "");
    return 0;
  }
  char waiting[LOBBY_DESCRIPTOR_SIZE];
  if (!table_id || !ReadLobbyCell(table_id, "waiting", waiting, sizeof waiting)) return 0;
  int taken = ParseTableSeatsShort(l.LobbyStatusText, sizeof l.LobbyStatusText, waiting);
  for (int s = 0; s < 2; ++s) {
    if (!GetSeatId(l.LobbySeatIds[s], sizeof l.LobbySeatIds[s], waiting, s)) l.LobbySeatIds[s][0] = 0;
  }
  return taken;
}

// Answers 2 while the table waits with a free seat, 1 once it is found among the games, -1 when it
// is in neither place, and 0 when it is full or nothing could be learned.
int LobbyGetOwnStatus(const char* table_id) {
  if (!Online() || !table_id || !DbConnectWithSettings()) return 0;
  OnlineLobby& l = L();
  char waiting[LOBBY_DESCRIPTOR_SIZE];
  // The lobby is asked before the games on purpose. LobbyStartGame inserts the game row before it
  // removes the lobby row, so a table missing here because it started is already visible in the
  // second query.
  if (ReadLobbyCell(table_id, "waiting", waiting, sizeof waiting)) {
    int taken = ParseTableSeatsInvite(l.LobbyStatusText, sizeof l.LobbyStatusText, waiting);
    return taken < kTakenMax ? 2 : 0;
  }
  if (DbLastError() != 0 || !DbIsConnected()) return 0;  // a failed read is no answer
  char identifier[LOBBY_DESCRIPTOR_SIZE];
  if (DbSelect("game", "identifier", identifier, sizeof identifier, {DbWhere("identifier", table_id)})) return 1;
  // Without this test a failed query would look like a vanished table, and GuestReadyPoll would
  // send the guest to the error screen.
  if (DbLastError() != 0 || !DbIsConnected()) return 0;
  return -1;
}

// Fills the visible page with tables that can still be joined; full, malformed or vanished rows
// are skipped, so a page may hold fewer than LOBBY_LIST_SIZE.
void LobbyScanTables() {
  OnlineLobby& l = L();
  l.LobbyListedCount = 0;
  l.LobbyListedSolo = l.LobbyPage == 0;
  if (!Online() || !DbConnectWithSettings()) return;
  for (int i = 0; i < LOBBY_LIST_SIZE; ++i) {
    // LobbyPage is an offset in entries. Entry 0 is the solo game and has no row, so entry 1 reads
    // database row 0; with an offset of 5, the first slot reads row 4.
    int entry = l.LobbyPage + i;
    if (entry == 0) continue;
    char waiting[LOBBY_DESCRIPTOR_SIZE], creator[LOBBY_DESCRIPTOR_SIZE], time0[64];
    if (!DbGetCell("lobby", waiting, sizeof waiting, 0, entry - 1)) continue;
    if ((waiting[0] != 'M' && waiting[0] != 'P') || !GetSeatId(creator, sizeof creator, waiting, 0)) continue;
    // The time itself is not used; the read confirms that a row really exists under the creator
    // named in the descriptor, the key a join will need.
    if (!ReadLobbyCell(creator, "time0", time0, sizeof time0)) continue;
    // The count advances only once a row is accepted, so the summary written for a rejected one is
    // overwritten by the next candidate.
    int n = l.LobbyListedCount;
    if (ParseTableSeats(l.LobbyListedSummary[n], sizeof l.LobbyListedSummary[n], waiting) >= kTakenMax) continue;
    core_StrCopy(l.LobbyListed[n], sizeof l.LobbyListed[n], waiting);
    ++l.LobbyListedCount;
  }
}

// Takes the free seat beside the creator. LOBBY_JOIN_FULL is an ordinary answer and raises no
// error, while LOBBY_JOIN_FAILED also puts the lobby in its error state.
int LobbyJoinTable(const char* descriptor) {
  OnlineContext* c = OnlineCurrent();
  GameSession& session = *GetGameSession();
  char row[LOBBY_DESCRIPTOR_SIZE];
  if (!descriptor || !GetSeatId(row, sizeof row, descriptor, 0)) {
    LobbyRaiseError(LOBBY_ERR_JOIN);
    return LOBBY_JOIN_FAILED;
  }
  // Set from inside the body: DbRetry's result only tells whether the body succeeded, and a full
  // table counts as success there.
  int outcome = LOBBY_JOIN_FAILED;
  int ok = DbRetry([&] {
    char time0[64], waiting[LOBBY_DESCRIPTOR_SIZE], first[LOBBY_DESCRIPTOR_SIZE];
    const char* columns[] = {"time0", "waiting", "identifier1"};
    char* cells[] = {time0, waiting, first};
    const size_t sizes[] = {sizeof time0, sizeof waiting, sizeof first};
    if (!DbSelectRow("lobby", columns, 3, cells, sizes, {DbWhere("identifier0", row)}))
      return 0;
    // Seat 2 here means that seat 1 is already held; it equals kTakenMax, so the next test reports
    // the table as full.
    int seat = strcmp(first, kFree) == 0 ? 1 : 2;
    if (ParseTableSeats(nullptr, 0, waiting) >= kTakenMax || seat >= kTakenMax) {
      outcome = LOBBY_JOIN_FULL;
      return 1;
    }
    SeatTexts t;
    if (!SplitSeats(waiting, &t) || SeatIsNone(t.seat1)) return 0;  // a seat before the own one is empty
    std::string entry = OwnEntry(seat);
    std::string composed = Composed(waiting, seat, entry);
    // The seat's first heartbeat is the creator's own time, the value this guest's clock is set to
    // below, so both start from the same base.
    std::string now = TimeText(OnlineRowSeconds(time0));
    std::string time_column = Column("time", seat), id_column = Column("identifier", seat);
    long long affected = 0;
    // Taken only while still free and as read: the faster guest keeps it.
    if (!DbUpdate("lobby",
                  {DbSet("waiting", composed.c_str()), DbSet(time_column.c_str(), now.c_str()),
                   DbSet(id_column.c_str(), OwnId())},
                  {DbWhere("identifier0", row), DbWhere(id_column.c_str(), kFree), DbWhere("waiting", waiting)},
                  &affected))
      return 0;
    // No row matched the conditions, so somebody changed the table between the read and the
    // update. Nothing of this guest's was written.
    if (affected == 0) {
      outcome = LOBBY_JOIN_FULL;
      return 1;
    }
    // Later polls and the leave find the joined table through this saved key, so it is stored only
    // after the seat is really won.
    core_StrCopy(GetSaveData()->gameRowId, sizeof GetSaveData()->gameRowId, row);
    {
      std::lock_guard<std::recursive_mutex> hold(GameRecordsCurrent()->lock);
      session.OwnSeat = seat;
    }
    // One time base with the creator: its time0 is the guest's clock now.
    OnlineClockSet(c, OnlineRowSeconds(time0));
    // Must follow OnlineClockSet: a poll time taken on the old clock would make the next interval
    // far too short or too long.
    L().LobbyPollTime = Clock();
    outcome = LOBBY_JOINED;
    return 1;
  });
  if (!ok) {
    LobbyRaiseError(LOBBY_ERR_JOIN);
    return LOBBY_JOIN_FAILED;
  }
  return outcome;
}

// With seen_identifier the seat is freed only if that player still holds it; with null, whoever
// holds it at the read is removed.
void LobbyFreeSeat(const char* table_id, int seat, const char* seen_identifier) {
  if (!table_id || !*table_id || seat < 0 || seat > 3) return;
  if (!DbRetry([&] {
        char waiting[LOBBY_DESCRIPTOR_SIZE], holder[LOBBY_DESCRIPTOR_SIZE];
        std::string id_column = Column("identifier", seat);
        const char* columns[] = {"waiting", id_column.c_str()};
        char* cells[] = {waiting, holder};
        const size_t sizes[] = {sizeof waiting, sizeof holder};
        if (!DbSelectRow("lobby", columns, 2, cells, sizes, {DbWhere("identifier0", table_id)}))
          return 0;
        const char* seen = seen_identifier ? seen_identifier : holder;
        // Seats 2 and 3 have columns but no separate text in the composed descriptor, so for them
        // only the columns change.
        std::string composed = seat < 2 ? Composed(waiting, seat, FreedEntry(seat)) : std::string(waiting);
        std::string time_column = Column("time", seat);
        // The result is not examined: when the holder or the descriptor has changed meanwhile, no
        // row matches and the newer state stays.
        DbUpdate("lobby",
                 {DbSet("waiting", composed.c_str()), DbSet(id_column.c_str(), kFree),
                  DbSet(time_column.c_str(), kNoTime)},
                 {DbWhere("identifier0", table_id), DbWhere(id_column.c_str(), seen), DbWhere("waiting", waiting)});
        return 1;
      }))
    LobbyRaiseError(LOBBY_ERR_FREE_SEAT);
}

// Seat 0 is refused because it belongs to the creator. An occupied seat is no error; the update
// then simply matches nothing.
void LobbyAddRobot(const char* table_id, int seat) {
  if (!table_id || seat < 1 || seat > 3) return;
  if (!DbRetry([&] {
        char waiting[LOBBY_DESCRIPTOR_SIZE];
        if (!ReadLobbyCell(table_id, "waiting", waiting, sizeof waiting)) return 0;
        std::string composed = seat < 2 ? Composed(waiting, seat, RobotEntry(seat)) : std::string(waiting);
        std::string id_column = Column("identifier", seat), time_column = Column("time", seat);
        std::string robot = RobotIdentifier(seat), now = TimeText(Clock());
        // A guest who joined since the poll keeps the seat.
        DbUpdate("lobby",
                 {DbSet("waiting", composed.c_str()), DbSet(id_column.c_str(), robot.c_str()),
                  DbSet(time_column.c_str(), now.c_str())},
                 {DbWhere("identifier0", table_id), DbWhere(id_column.c_str(), kFree), DbWhere("waiting", waiting)});
        return 1;
      }))
    LobbyRaiseError(LOBBY_ERR_ADD_ROBOT);
}

// Tells the other side that this player is still present. A table whose row cannot be read raises
// an error, which is how a poll notices that its table has gone.
void LobbyHeartbeat(const char* table_id, double now) {
  if (!Online() || !table_id) return;
  int own = GetGameSession()->OwnSeat;
  if (!DbRetry([&] {
        char waiting[LOBBY_DESCRIPTOR_SIZE];
        if (!ReadLobbyCell(table_id, "waiting", waiting, sizeof waiting)) return 0;
        std::string time = TimeText(now);
        PlainWrite(table_id, Column("time", own).c_str(), time);
        if (own == 0) {
          // Robots beat with their creator.
          const char* robots[] = {"ID:0xffffffff", "ID:0xfffffffe", "ID:0xfffffffd"};
          for (int k = 1; k <= 3; ++k)
            if (strstr(waiting, robots[k - 1])) PlainWrite(table_id, Column("time", k).c_str(), time);
        }
        return 1;
      }))
    LobbyRaiseError(LOBBY_ERR_HEARTBEAT);
}

// Run by the guests: a table whose creator has stopped beating is deleted by whoever notices it,
// and the error state ends this guest's polling.
void LobbyCheckAlive(const char* table_id) {
  if (!table_id) return;
  if (!DbRetry([&] {
        char time0[64];
        if (!ReadLobbyCell(table_id, "time0", time0, sizeof time0)) return 0;
        double creator = OnlineRowSeconds(time0), now = Clock();
        // The comparison relies on the clock set at the join. A creator time ahead of this clock
        // counts as alive.
        if (creator < now && now - creator > LOBBY_IDLE_SECONDS) {
          DbDelete("lobby", {DbWhere("identifier0", table_id)});
          LobbyRaiseError(LOBBY_ERR_CREATOR_GONE);
        }
        return 1;
      }))
    LobbyRaiseError(LOBBY_ERR_CHECK_ALIVE);
}

// Returns 0 both for a lost seat and for a failed query; only the latter raises an error, so the
// caller must look at LobbyState before it trusts the answer.
int LobbyCheckSeat(const char* table_id) {
  if (!table_id) return 0;
  int holds = 0;
  int own = GetGameSession()->OwnSeat;
  if (!DbRetry([&] {
        char holder[LOBBY_DESCRIPTOR_SIZE], waiting[LOBBY_DESCRIPTOR_SIZE];
        // The column name is built from the seat, so a number outside 0 to 3 falls back to column
        // 0 and cannot name a column that does not exist.
        std::string id_column = Column("identifier", own < 0 || own > 3 ? 0 : own);
        const char* columns[] = {id_column.c_str(), "waiting"};
        char* cells[] = {holder, waiting};
        const size_t sizes[] = {sizeof holder, sizeof waiting};
        if (!DbSelectRow("lobby", columns, 2, cells, sizes, {DbWhere("identifier0", table_id)}))
          return 0;
        // The identifier column and the descriptor must both name this player; either one alone
        // could be left from a seat that changed hands.
        holds = strcmp(holder, OwnId()) == 0 && strstr(waiting, Nickname().c_str()) != nullptr;
        return 1;
      })) {
    LobbyRaiseError(LOBBY_ERR_CHECK_SEAT);
    return 0;
  }
  return holds;
}

int LobbySetReady(const char* table_id) {
  OnlineLobby& l = L();
  int own = GetGameSession()->OwnSeat;
  if (!table_id || !DbRetry([&] {
        char waiting[LOBBY_DESCRIPTOR_SIZE];
        if (!ReadLobbyCell(table_id, "waiting", waiting, sizeof waiting)) return 0;
        PlainWrite(table_id, Column("ready", own).c_str(), std::to_string(l.LobbyOwnReady));
        // Remembered so that GuestReadyPoll writes the flag again only when the player changes it.
        l.ReadyWritten = l.LobbyOwnReady;
        return 1;
      })) {
    LobbyRaiseError(LOBBY_ERR_SET_READY);
    return 0;
  }
  return 1;
}

// True when this player is ready locally and seat 1 is ready in the row.
int LobbyCheckReady(const char* table_id) {
  OnlineLobby& l = L();
  if (!table_id || !DbRetry([&] {
        char waiting[LOBBY_DESCRIPTOR_SIZE];
        if (!ReadLobbyCell(table_id, "waiting", waiting, sizeof waiting)) return 0;
        // Cleared before reading, so a cell that cannot be read counts as not ready and does not
        // keep its earlier value.
        l.LobbySeatReady[0] = l.LobbySeatReady[1] = 0;
        for (int k = 0; k < 2; ++k) {
          char value[32];
          if (ReadLobbyCell(table_id, Column("ready", k).c_str(), value, sizeof value)) l.LobbySeatReady[k] = atoi(value);
        }
        if (strstr(waiting, "0xffffffff")) l.LobbySeatReady[1] = 1;  // a robot is always ready
        return 1;
      })) {
    LobbyRaiseError(LOBBY_ERR_CHECK_READY);
    return 0;
  }
  return l.LobbyOwnReady && l.LobbySeatReady[1] != 0;
}

void LobbyDropIdleGuest(const char* table_id) {
  if (!Online() || !table_id) return;
  if (!DbRetry([&] {
        char creator[LOBBY_DESCRIPTOR_SIZE], guest[LOBBY_DESCRIPTOR_SIZE] = "", time1[64] = "0";
        if (!ReadLobbyCell(table_id, "identifier0", creator, sizeof creator)) return 0;
        ReadLobbyCell(table_id, "identifier1", guest, sizeof guest);
        // An unreadable time becomes "0", which the next test takes as no heartbeat, so a read
        // failure never costs a guest the seat.
        if (!ReadLobbyCell(table_id, "time1", time1, sizeof time1)) strcpy(time1, "0");
        double beat = OnlineRowSeconds(time1);
        // Zero is the time of a free seat. Identifiers containing "0xff" are spared because robots
        // carry that form, and the guest's identifier goes on to LobbyFreeSeat so that a newcomer
        // is not removed in its place.
        if (beat != 0.0 && Clock() - beat > LOBBY_IDLE_SECONDS && !strstr(guest, "0xff"))
          LobbyFreeSeat(table_id, 1, guest);
        return 1;
      }))
    LobbyRaiseError(LOBBY_ERR_DROP_IDLE);
}

// Turns the creator's waiting table into a game: builds and shuffles the game data, stores it,
// then removes the lobby row. Returns 1 only when the game row exists.
int LobbyStartGame() {
  bool started = false;
  if (!DbRetry([&] {
        char waiting[LOBBY_DESCRIPTOR_SIZE];
        if (!ReadLobbyCell(OwnId(), "waiting", waiting, sizeof waiting)) return 0;
        // The creator's identifier is also the key of the game row, so the previous game has to be
        // cleared before the insert.
        DbDelete("game", {DbWhere("identifier", OwnId())});
        char text[GAMEDATA_BASE64_SIZE + 1];
        {
          // Held from setting up to encoding, so the stored text is one consistent deal; it is
          // released before the database insert.
          std::lock_guard<std::recursive_mutex> hold(GameRecordsCurrent()->lock);
          InitGameData(waiting);
          GameData& g = *GetGameData();
          if (strcmp(g.seatNames[0], "---") == 0 || strcmp(g.seatNames[1], "---") == 0) {
            // For a creator this takes the state from 0 to -1. LobbyStatePolls then finds a
            // creator outside state 0 and turns that into the start-refused error.
            --L().LobbyState;  // a seat emptied: no game
            return 1;
          }
          ShuffleDeck();
          g.startTime = 0.0;
          GameDataEncodeShared(text, sizeof text);
        }
        if (!DbInsert("game", {DbSet("playing", waiting), DbSet("identifier", OwnId()), DbSet("data", text),
                               DbSet("time0", kNoTime), DbSet("time1", kNoTime), DbSet("time2", kNoTime),
                               DbSet("time3", kNoTime), DbSet("seq", "0")}))
          return 0;
        // Only after the insert: guests who no longer find the lobby row look for the game row
        // next, and would take a gap between the two for a lost table.
        LobbyRemoveOwnTable();
        LobbyCountGameStart("reseaustarted");
        started = true;
        return 1;
      })) {
    LobbyRaiseError(LOBBY_ERR_START);
    GoError(true);
    return 0;
  }
  return started ? 1 : 0;
}

void LobbyCountGameStart(const char* column) {
  OnlineContext* c = OnlineCurrent();
  char today[sizeof c->TodayText];
  {
    // The end-of-game statistics may be writing it on their worker (under
    // the context's record lock, whatever records this thread works on).
    std::lock_guard<std::recursive_mutex> hold(c->records->lock);
    core_StrCopy(today, sizeof today, c->TodayText);
  }
  StatsCount("started");
  // The platform is counted only if the daily count succeeded.
  bool counted = DayCount(column, today) == 1;
  if (counted) {
    const char* platform = DayPlatformColumn(OwnId());
    if (platform) DayCount(platform, today);
  }
  if (kwSysAdBlocked() && (counted || strcmp(column, "reseaustarted") == 0)) DayCount("Adblock", today);
}

// Records what leaving needs while it is still current, so that LobbyLeaveHere can work from this
// copy even after the session or the save has changed.
LobbyLeaveFacts LobbyLeaveFactsNow() {
  OnlineContext* c = OnlineCurrent();
  LobbyLeaveFacts facts;
  facts.tableOpen = GetGameSession()->GameScreenOpen != 0;
  facts.chat = c->lobby.chatEnabled;
  // Taken for the copy of the identifier, which lives in the save data.
  std::lock_guard<std::recursive_mutex> hold(kwSaveDataLock());
  core_StrCopy(facts.owner, sizeof facts.owner, OwnId());
  return facts;
}

void LobbyLeaveHere(const LobbyLeaveFacts& facts) {
  OnlineContext* c = OnlineCurrent();
  // Synchronisation is stopped first, since the connection it would need is closed further down.
  if (facts.tableOpen) GameSyncStop(c);
  if (DbRetry([] { return 1; })) {
    RemoveTableOf(facts.owner);
    if (facts.tableOpen) {
      for (unsigned mask : kLeaveServices) kwSysServiceEnable(mask);
      UpdateGameStats();
    }
  }
  DbClose();
  RenewChat(facts.chat);
}

void LobbyReset(int mode) {
  OnlineContext* c = OnlineCurrent();
  OnlineLobby& l = L();
  l.LobbySeatReady[0] = l.LobbySeatReady[1] = 0;
  l.LobbyErrorCode[0] = 0;
  l.errorShown = 0;
  l.LobbyOwnReady = 0;
  // No value of the ready flag, so the first comparison with LobbyOwnReady always differs.
  l.ReadyWritten = -1;
  l.LobbyPage = 0;
  l.LobbyState = 0;
  // A creator starts alone at the table; beginning at 1 keeps the first poll from reporting its
  // own seat as a change.
  l.LobbySeatCount = 1;
  l.LobbyStartSignalled = 0;
  l.JouerShown = l.AddShown = l.FeedbackPulse = l.soundsDue = 0;
  l.LobbyListedCount = 0;
  l.LobbyMode = mode;
  l.go = kLobbyStay;
  OnlineClockReset(c);
  // Far in the past, so the first LobbyPollDue does not wait out an interval.
  l.LobbyPollTime = -100000.0;
  // The last table's summary is no status of this visit: without an own row
  // the status keeps its welcome.
  l.LobbyStatusText[0] = 0;
}

// Creates the table when the mode asks for one, then hands the status text to the caller and
// clears the shared copy.
void LobbyOpen(char* status, size_t size) {
  OnlineLobby& l = L();
  if (l.LobbyMode >= 1 && l.LobbyMode <= 4 && Online()) {
    int created = LobbyCreateTable(l.LobbyMode);
    if (created != LOBBY_CREATED) {
      l.LobbyState = 3;
      GoError(true);
    }
    // A refused insert still joins the chat and takes seat 0; only a missing connection skips
    // both.
    if (created != LOBBY_CREATE_NO_CONNECTION) {
      JoinChatChannel(Nickname().c_str());
      std::lock_guard<std::recursive_mutex> hold(GameRecordsCurrent()->lock);
      GetGameSession()->OwnSeat = 0;
    }
  }
  LobbyReadWaiting(OwnId());
  if (status && size) core_StrCopy(status, size, l.LobbyStatusText);
  l.LobbyStatusText[0] = 0;
}

void LobbySetUp(int mode, char* status, size_t size) {
  // A leave of the last screen would remove the table made here, or close its connection.
  LobbyLeaveWait();
  LobbyReset(mode);
  LobbyOpen(status, size);
}

namespace {

// One poll of a guest waiting at a table. Each check may raise an error, so the later ones run
// only while the state is below 3.
void GuestSeatedPoll() {
  OnlineLobby& l = L();
  const char* row = GetSaveData()->gameRowId;
  // The heartbeat comes before the checks, so that time spent on them does not make this seat look
  // idle to the creator.
  LobbyHeartbeat(row, Clock());
  int holds = 1;
  if (l.LobbyState < 3) LobbyCheckAlive(row);
  if (l.LobbyState < 3) holds = LobbyCheckSeat(row);
  if (l.LobbyState >= 3) return;
  if (!holds) {
    l.LobbyState = 3;
    GoError(false);
    return;
  }
  // Two taken seats complete the table: the ready flag is written and the state moves to 2. Zero
  // means that the table can no longer be read.
  int n = LobbyReadWaiting(row);
  if (n == 2) {
    if (LobbySetReady(row)) l.LobbyState = 2;
  } else if (n == 0) {
    l.LobbyState = 3;
    GoError(false);
  }
}

// One poll of a guest whose table is full, waiting for the creator to start.
void GuestReadyPoll() {
  OnlineContext* c = OnlineCurrent();
  OnlineLobby& l = L();
  const char* row = GetSaveData()->gameRowId;
  int status = LobbyGetOwnStatus(row);
  if (status == 1) {
    // The clock has followed the creator's time since the join; the shared offset is dropped
    // before the game is requested.
    OnlineClockReset(c);
    l.LobbyPollTime = 0.0;
    GoGame(row, GetGameSession()->OwnSeat);
    return;
  }
  if (status == -1) {
    l.LobbyState = 3;
    GoError(false);
    return;
  }
  // Still seated: the heartbeat keeps the seat from the idle check, and a
  // later tick still reaches the creator.
  int own = GetGameSession()->OwnSeat;
  PlainWrite(row, Column("time", own).c_str(), TimeText(Clock()));
  if (l.LobbyOwnReady != l.ReadyWritten) {
    PlainWrite(row, Column("ready", own).c_str(), std::to_string(l.LobbyOwnReady));
    l.ReadyWritten = l.LobbyOwnReady;
  }
  // A seat has opened again, so the guest returns to state 1, where its own seat is checked once
  // more.
  if (status == 2) l.LobbyState = 1;
}

void CreatorPoll() {
  OnlineLobby& l = L();
  const char* own = OwnId();
  LobbyHeartbeat(own, Clock());
  // Idle guests are removed before the table is read, so the count below already reflects the
  // freed seat.
  LobbyDropIdleGuest(own);
  int n = LobbyReadWaiting(own);
  if (n != l.LobbySeatCount) {
    l.LobbySeatCount = n;
    // Sounds are only marked as bits here, 1 << 2 for this one, and LobbyPlaySounds plays them
    // later; polling itself therefore makes no sound call.
    l.soundsDue |= 1u << kSfxLobby;
    l.FeedbackPulse = 1;
  }
  l.AddShown = strcmp(LobbySeatNames[1], "---") == 0;
  if (n == 2) {
    if (LobbyCheckReady(own)) {
      // Signals once for each time the table becomes ready; the branch below re-arms it after a
      // player has left.
      if (!l.LobbyStartSignalled) {
        l.LobbyStartSignalled = 1;
        l.soundsDue |= 1u << kSfxStart;
        l.FeedbackPulse = 1;
      }
      l.JouerShown = 1;
    }
  } else if (l.JouerShown) {
    l.JouerShown = 0;
    l.LobbyStartSignalled = 0;
  }
}

bool Creating() { return L().LobbyMode >= 1 && L().LobbyMode <= 4; }

}  // namespace

// Uses the connection count and falls back to the "connexions" text when that count is not
// positive. An empty result keeps the number shown before.
void LobbyCountPlayers() {
  OnlineContext* c = OnlineCurrent();
  if (!Online() || !DbIsConnected()) return;
  char text[ONLINE_PLAYERS_TEXT_SIZE] = "";
  int count = DbCountConnections();
  char connexions[LOBBY_DESCRIPTOR_SIZE] = "";
  if (count <= 0 && !DbSelectFirst("connexions", connexions, sizeof connexions)) connexions[0] = 0;
  LobbyPlayersShown(text, sizeof text, count, connexions);
  if (!text[0]) return;
  // Locked only for the copy, so that readers in LobbyPlayersText never wait for the queries
  // above.
  std::lock_guard<std::mutex> hold(c->players.lock);
  core_StrCopy(c->players.text, sizeof c->players.text, text);
}

bool LobbyStatePolls() {
  OnlineLobby& l = L();
  if (Creating()) {
    // A creator has no state but 0 in which to poll; anything else is reported as an error, with
    // the start-refused code if none was recorded.
    if (l.LobbyState == 0) return true;
    l.LobbyState = 3;
    if (l.LobbyErrorCode[0] == 0) core_StrCopy(l.LobbyErrorCode, sizeof l.LobbyErrorCode, LOBBY_ERR_START_REFUSED);
    GoError(true);
    return false;
  }
  if (l.LobbyState == 3) GoError(true);
  return l.LobbyState >= 0 && l.LobbyState <= 2;
}

// A true answer also starts the next interval, so asking twice in one frame would lose the poll.
bool LobbyPollDue() {
  OnlineLobby& l = L();
  double now = Clock();
  if (now - l.LobbyPollTime <= LOBBY_POLL_SECONDS) return false;
  l.LobbyPollTime = now;
  return true;
}

void LobbyPoll() {
  if (Creating()) {
    CreatorPoll();
    return;
  }
  switch (L().LobbyState) {
    case 0: LobbyScanTables(); break;
    case 1: GuestSeatedPoll(); break;
    case 2: GuestReadyPoll(); break;
    default: break;
  }
}

void LobbyPlaySounds() {
  OnlineLobby& l = L();
  for (uint16_t sfx : {kSfxLobby, kSfxStart})
    if (l.soundsDue & (1u << sfx)) kwPlaySound(sfx, 0, 128, 255, 0);
  // Cleared after playing, so each mark is heard once.
  l.soundsDue = 0;
}

void LobbyFrame() {
  // The state is tested first, so a lobby that may not poll does not use up the interval.
  if (!LobbyStatePolls() || !LobbyPollDue()) return;
  LobbyPoll();
  LobbyPlaySounds();
  LobbyCountPlayers();
}

// A positive count is printed as a number. Otherwise the text is filtered to at most 15 bytes and
// trimmed: " 1_2 " becomes "12".
size_t LobbyPlayersShown(char* out, size_t size, int count, const char* connexions) {
  if (!out || size == 0) return 0;
  if (count > 0) {
    snprintf(out, size, "%d", count);
    return strlen(out);
  }
  size_t n = 0;
  for (const char* c = connexions ? connexions : ""; *c && n + 1 < size && n < 15; ++c) {
    unsigned char u = static_cast<unsigned char>(*c);
    // Control bytes, backslash and underscore are dropped; bytes from 0x80 up are kept.
    if (u >= 0x20 && u != 0x7f && u != '\\' && u != '_') out[n++] = *c;
  }
  // Blanks alone show nothing.
  while (n > 0 && out[n - 1] == ' ') --n;
  size_t first = 0;
  while (first < n && out[first] == ' ') ++first;
  // The source and destination overlap when leading blanks are removed, which memmove allows and
  // memcpy does not.
  memmove(out, out + first, n - first);
  out[n - first] = 0;
  return n - first;
}

size_t LobbyPlayersText(char* out, size_t size) {
  if (!out || size == 0) return 0;
  OnlinePlayerCount& p = OnlineCurrent()->players;
  std::lock_guard<std::mutex> hold(p.lock);
  core_StrCopy(out, size, p.text);
  return strlen(out);
}

// Joins and, on success, enters state 1. A full table returns without any change of screen,
// leaving the player at the list.
void LobbyJoinListed(const char* descriptor, char* status, size_t size) {
  OnlineLobby& l = L();
  int joined = LobbyJoinTable(descriptor);
  if (joined == LOBBY_JOIN_FAILED) {
    GoError(true);
    return;
  }
  if (joined != LOBBY_JOINED) return;
  LobbyReadWaiting(GetSaveData()->gameRowId);
  if (status && size) core_StrCopy(status, size, l.LobbyStatusText);
  DbClose();
  // The channel is built from the creator's seat name, as the creator's own is from its nickname,
  // so both sides meet in one channel.
  JoinChatChannel(LobbySeatNames[0]);
  l.LobbyStatusText[0] = 0;
  l.LobbyState += 1;
}

void LobbyJoin(int index, char* status, size_t size) {
  OnlineLobby& l = L();
  if (index < 0 || index >= l.LobbyListedCount) return;
  char descriptor[LOBBY_DESCRIPTOR_SIZE];
  // Copied out so that the join does not depend on the list, which each scan rewrites.
  core_StrCopy(descriptor, sizeof descriptor, l.LobbyListed[index]);
  LobbyJoinListed(descriptor, status, size);
}

// Uses the fixed solo session and player 0; it needs neither a row nor a connection.
void LobbySoloPrepare() {
  {
    std::lock_guard<std::recursive_mutex> hold(GameRecordsCurrent()->lock);
    TablePrepareSoloGame(GetSaveData(), GetGameSession());
  }
  GoGame(GAMESESSION_SOLO_ID, 0);
}

void LobbySoloCount() {
  OnlineLobby& l = L();
  if (Online() && !DbRetry([] {
        LobbyCountGameStart("solostarted");
        return 1;
      })) {
    // Recorded only: an error state would send the next frame to the error
    // screen instead of the game.
    core_DebugPrint("lobby: solo start not counted (%s)", LOBBY_ERR_SOLO_STATS);
    if (l.LobbyErrorCode[0] == 0) core_StrCopy(l.LobbyErrorCode, sizeof l.LobbyErrorCode, LOBBY_ERR_SOLO_STATS);
  }
}

void LobbySoloStart() {
  // The game is requested before the statistics are tried, so a failed count cannot hold it back.
  LobbySoloPrepare();
  LobbySoloCount();
}

void LobbyQuitRows() {
  OnlineLobby& l = L();
  if (Creating()) {
    // One attempt: a table left behind is dropped by its guests' checks.
    if (Online()) {
      DbAttempt([] {
        LobbyRemoveOwnTable();
        return 1;
      });
    }
  } else if (l.LobbyState != 0) {
    // The own identifier is passed along, so a seat that has already gone to somebody else is left
    // to its new holder.
    LobbyFreeSeat(GetSaveData()->gameRowId, GetGameSession()->OwnSeat, OwnId());
  }
  RenewChat(l.chatEnabled);
}

void LobbyQuitClock() {
  OnlineClockReset(OnlineCurrent());
  L().LobbyPollTime = 0.0;
}

void LobbyQuit() {
  LobbyQuitRows();
  LobbyQuitClock();
}

void LobbyCreatorStart() {
  // On failure LobbyStartGame has already left its own request or state, which a game request
  // would overwrite.
  if (LobbyStartGame()) GoGame(OwnId(), 0);
}

void LobbyCreatorAddRobot() { LobbyAddRobot(OwnId(), 1); }

// An empty identifier means that none is known. It is passed as null so that the current holder is
// used; as a literal value it would match no seat.
void LobbyCreatorFreeSeatOf(const char* seen) { LobbyFreeSeat(OwnId(), 1, seen && seen[0] ? seen : nullptr); }

// Names the guest found by the last read of the table, so someone who sat down since then is not
// removed.
void LobbyCreatorFreeSeat() { LobbyCreatorFreeSeatOf(L().LobbySeatIds[1]); }
