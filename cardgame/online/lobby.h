// The lobby's rows: a creator's `lobby` row (the table descriptor, each seat's
// identifier, heartbeat and ready flag), the guest's join, the robot seat, the
// ready and idle checks, the start that turns the table into a `game` row, and
// the 10-s poll of each lobby state without the screen's items. Seats change
// by conditional updates: a write names what its writer read, so two guests
// that read the same free seat cannot both take it, and a seat is freed or
// given to a robot only as it was seen. Everything acts on the calling
// thread's current context (its OnlineLobby, its records, its connection).
#pragma once

#include <cstddef>

#include "cardgame/online/online_context.h"

// Error codes (LobbyErrorCode).
#define LOBBY_ERR_START_REFUSED "ERR_04"
#define LOBBY_ERR_SOLO_STATS "ERR_06"
#define LOBBY_ERR_JOIN "ERR_07"
#define LOBBY_ERR_START "ERR_08"
#define LOBBY_ERR_CHECK_READY "ERR_09"
#define LOBBY_ERR_SET_READY "ERR_10"
#define LOBBY_ERR_DROP_IDLE "ERR_11"
#define LOBBY_ERR_CREATOR_GONE "ERR_12"
#define LOBBY_ERR_CHECK_ALIVE "ERR_13"
#define LOBBY_ERR_HEARTBEAT "ERR_14"
#define LOBBY_ERR_CHECK_SEAT "ERR_15"
#define LOBBY_ERR_FREE_SEAT "ERR_16"
#define LOBBY_ERR_ADD_ROBOT "ERR_17"

#define LOBBY_POLL_SECONDS 10.0   // the lobby's database poll
#define LOBBY_IDLE_SECONDS 60.0   // a heartbeat older than this: the seat's holder is gone

// LobbyCreateTable's results.
#define LOBBY_CREATED 1
#define LOBBY_CREATE_NO_CONNECTION 0
#define LOBBY_CREATE_REFUSED (-1)  // connected, but the row was not inserted

// LobbyJoinTable's results.
#define LOBBY_JOINED 1
#define LOBBY_JOIN_FULL 0          // both seats taken (another guest was faster): skipped, no error
#define LOBBY_JOIN_FAILED (-1)     // "ERR_07" raised

// LobbyState = 3; LobbyErrorCode = code unless one was raised already.
void LobbyRaiseError(const char* code);
// Deletes the own `lobby` rows on the open connection (no connect).
void LobbyRemoveOwnTable();
// The own `lobby` row for mode 1..4 ("M4", "M10", "P500", "P1000"; another
// value gives "M4"), any older one removed first. -> LOBBY_CREATED,
// LOBBY_CREATE_NO_CONNECTION (three attempts) or LOBBY_CREATE_REFUSED.
int LobbyCreateTable(int mode);
// Reads `waiting` of the table's row on the open connection into the seat
// names, identifiers and the short summary. -> the taken seats; 0 (nothing
// changed) when the row is absent. Offline: no seats, names "---", 0.
int LobbyReadWaiting(const char* table_id);
// One connection attempt. -> 2 the `lobby` row has a free seat (summary: the
// invitation), 0 both seats taken or no connection, 1 no `lobby` row but the
// `game` row, -1 neither.
int LobbyGetOwnStatus(const char* table_id);
// The listed tables of LobbyPage: entry 0 is the solo table, entry e the
// `lobby` row e - 1; a row is listed when its descriptor names seat 1, starts
// with "M" or "P", its `time0` reads by that identifier and a seat is free.
void LobbyScanTables();
// The guest takes the first free seat of the listed table (descriptor) in one
// conditional update; its clock then follows the creator's `time0`.
// -> LOBBY_JOINED, LOBBY_JOIN_FULL or LOBBY_JOIN_FAILED.
int LobbyJoinTable(const char* descriptor);
// Frees seat 0..3 when its identifier is still seen (null: as read now) and
// the descriptor unchanged since the read. "ERR_16" when the row cannot be read.
void LobbyFreeSeat(const char* table_id, int seat, const char* seen_identifier);
// Seats the robot "ROBOT<seat-1>" (identifier "0x%x" of -seat) in seat 1..3
// when that seat is still free. "ERR_17" when the row cannot be found.
void LobbyAddRobot(const char* table_id, int seat);
// Writes now into the own seat's time (a creator also into its robots').
// "ERR_14" when the row cannot be read.
void LobbyHeartbeat(const char* table_id, double now);
// Guest: a creator's time more than 60 s behind the own clock deletes the row
// and raises "ERR_12". "ERR_13" when the row cannot be read.
void LobbyCheckAlive(const char* table_id);
// Guest: 1 while the own seat holds the own identifier and the descriptor the
// own nickname. "ERR_15" and 0 when the row cannot be read.
int LobbyCheckSeat(const char* table_id);
// Guest: writes LobbyOwnReady into the own seat's ready flag. -> 1; "ERR_10"
// and 0 when the row cannot be read.
int LobbySetReady(const char* table_id);
// Creator: reads seat 2's ready flag (a robot is always ready). -> 1 when the
// creator and seat 2 are ready; "ERR_09" and 0 when the row cannot be read.
int LobbyCheckReady(const char* table_id);
// Creator: frees seat 2 when its heartbeat is more than 60 s old (never a
// robot's, never a time of "0"). "ERR_11" when the row cannot be read.
void LobbyDropIdleGuest(const char* table_id);
// Creator: the `game` row from the own `lobby` row (InitGameData, ShuffleDeck,
// sealed record, seq 0), the `lobby` row removed, the start counted. A seat
// named "---" starts nothing and lowers LobbyState. -> 1 when the game row was
// inserted; "ERR_08" after three failed attempts.
int LobbyStartGame();
// The start's statistics ("solostarted" or "reseaustarted"): started of stats,
// the day's column, the platform's column, the ad-blocker column.
void LobbyCountGameStart(const char* column);
// The leave of the set-up of other screens (the error, donation, friends,
// other-games and ad-blocker screens): the synchronisation thread stopped
// while the table screen is open, the own table removed (and the game's
// statistics sent for an open table screen), the connection closed, the chat
// renewed. Nothing while OnlineMode is 0.
// LobbyLeaveStart (main thread): the leave as the lobby's next job, after the
// jobs given before it, so that no frame waits on the network (a leave given
// last already is that leave). -> 1.
int LobbyLeaveStart();
// Waits until the lobby's jobs have ended (any thread but the lobby's
// worker): whatever uses the connection, the chat or the lobby rows outside
// the lobby calls it first.
void LobbyLeaveWait();
// LobbyLeaveWait for up to seconds of real time. -> 1 when the jobs ended.
int LobbyLeaveWaitFor(double seconds);
// The leave on the calling thread, once the lobby's jobs have ended.
void LobbyLeave();

// The lobby screen's work without its items.
// Set-up for "Create" = mode: the state reset, the clock at 0, a creator's
// table and chat channel, the own row's summary read into status (size
// bytes; null: none) before LobbyStatusText is emptied.
void LobbySetUp(int mode, char* status = nullptr, size_t size = 0);
// One frame: the state's 10-s poll when due; what the screen must do next
// is in lobby.go.
void LobbyFrame();
// A click on listed table index (0..LobbyListedCount-1): the join, the
// table's summary into status (size bytes; null: none), the table's chat
// channel.
void LobbyJoin(int index, char* status = nullptr, size_t size = 0);
// The solo table: the solo game prepared, the start counted (a failed
// connection records "ERR_06" in LobbyErrorCode, the state unchanged; the
// game starts all the same).
void LobbySoloStart();
// Leaving the lobby ("Quitter", Escape): a creator's table removed, a seated
// guest's seat freed (while it still holds it), the chat renewed, the clock
// and the poll time at 0.
void LobbyQuit();
// The creator's "Jouer": LobbyStartGame, then the table screen.
void LobbyCreatorStart();
// The creator seats a robot in seat 2 ("Add") or frees it ("Sub").
void LobbyCreatorAddRobot();
void LobbyCreatorFreeSeat();

// The lobby screen's work (MenuLobby): what reaches the network runs as a job
// on the lobby's worker, one at a time and in order, on copies of the lobby,
// the records and the clock; the screen's frame applies a job's result on the
// main thread once it has ended. Offline the set-up and the polls run at once.
// Leaving (the quit, the solo table, the screen's exit) drops the result of
// the job under way, which ends on its own.

// What a frame's LobbyWorkFrame applied.
enum LobbyWorkApplied {
  kLobbyWorkNothing,
  kLobbyWorkOpened,  // the set-up's: status holds the own row's summary
  kLobbyWorkPolled,  // a poll's
  kLobbyWorkJoined,  // a join's: status holds the table's summary
  kLobbyWorkDone,    // a command's (the start, the robot's seat)
};
// The set-up for "Create" = mode: the state reset at once, the rest (a
// creator's table and channel, the own row's summary) a job; offline all at
// once, with the summary into status (size bytes; online "": it comes with
// kLobbyWorkOpened).
void LobbyWorkSetUp(int mode, char* status, size_t size);
// Every frame: the result of an ended job applied, then the command waiting
// for it or the state's poll when due started; an error state's switch.
// -> what was applied (status: the summary the set-up or the join read).
int LobbyWorkFrame(char* status, size_t size);
// The commands: a job at once, or once the job under way has ended. -> 1;
// 0 when a command is under way or waits already (the click does nothing).
int LobbyWorkJoin(int index);
int LobbyWorkCreatorStart();
int LobbyWorkAddRobot();
int LobbyWorkFreeSeat();
// The solo table: the game prepared and the table screen asked for at once;
// the start's count after the jobs under way (its failure only reported: the
// table has opened), and a seat a join under way takes freed after it.
void LobbyWorkSolo();
// Leaving ("Quitter", Escape): the clock at once; the rows and the chat after
// the job under way, as that job leaves them.
void LobbyWorkQuit();
// The screen's exit: the result of the job under way and the command that
// waits are dropped.
void LobbyWorkDrop();
// The program's end (the frame thread, before its workers are stopped): the
// screen's job dropped, and a join under way followed by a quit that frees the
// seat it takes.
void LobbyWorkEnd();
// 1 while a job of the screen runs or waits to run.
int LobbyWorkBusy();
// 1 while the server does not answer: the screen's job has waited longer than
// a poll's period, or its last one ended without an answer (no connection, a
// read that timed out), until a job gets one.
int LobbyWorkSilent();
// The context's jobs dropped and its worker joined (its destructor).
void LobbyWorkShutdown(OnlineContext* context);

// The number of connected players the lobby shows, from the server's count
// (DbCountConnections) or, when that is 0 or less, the `connexions` text
// (kept to 15 printable characters, without "\" or "_", which the text items
// read as escapes). -> characters written; 0 with "" when neither gives one.
size_t LobbyPlayersShown(char* out, size_t size, int count, const char* connexions);
// The number the lobby's last look read (after its polls, on the lobby's
// worker: no frame waits for it); "" while none was read. -> characters written.
size_t LobbyPlayersText(char* out, size_t size);

// The table's chat channel: "#" and the seat name before its first "_",
// keeping only A-Z, a-z and 0-9. -> characters written (cut to size).
size_t LobbyChannelName(char* out, size_t size, const char* name);
// The descriptor texts the lobby writes. -> characters written (cut to size).
size_t LobbyComposeSeat(char* out, size_t size, const char* descriptor, int seat, const char* entry);
