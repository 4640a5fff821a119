// Game synchronisation: two clients share one `game` row. The client that
// changed the record writes it (data and seq + 1, only over the seq it started
// from), the other reads it while it waits (accepted only with a higher seq),
// and both write heartbeats from which each learns whether the other seat is
// slow, idle or gone. A thread per client runs the cycle every 0.4 s, at once
// when a change is counted. Everything acts on the calling thread's current
// context; the thread makes its context current.
#pragma once

#include "cardgame/online/online_context.h"
#include "cardgame/table_play.h"

#define SYNC_PAUSE_SECONDS 0.4        // between two cycles (a change ends the pause)
#define SYNC_HEARTBEAT_SECONDS 10.0   // heartbeat exchanges once both seats were seen
#define SYNC_IDLE_SECONDS 60          // a turn longer than this: the seat is idle
#define SYNC_LAG_SECONDS 60           // a heartbeat older than the newest by this: the seat lags
#define SYNC_LAG_OFFER_SECONDS 90     // ... by this: the creator is offered a robot
#define SYNC_LOST_SECONDS 120         // ... by this, or an own turn this long: the game is lost

// Writes the record when a change is pending: the snapshot's count is marked
// sent once the row took it. A row whose seq moved on refuses the write: the
// pending changes are dropped for the row's record (GameDataReread). -> 1 when
// written or nothing was pending; 0 refused or, after three failed attempts,
// with GameConnectionLost.
int SendGameData();
// Reads data and seq of the row whose `playing` is descriptor; the record
// (exactly 2985 bytes, marker, CRC, ranges) replaces GameData when its seq is
// higher than the one held and no change was counted since the read began. A
// record of a game over at a step below 24 ends the game here too. Three
// failed attempts: GameConnectionLost, GameData unchanged.
void ReceiveGameData(const char* descriptor);
// The heartbeat exchange (every call until both seats were seen, then every
// 10 s) and its evaluation: IdleSeat, RobotOfferIdle, LaggingSeat (recomputed,
// -1 when none lags by more than 60 s), RobotOfferLag (the guest lagging more
// than 90 s; cleared at 60 s or less), exclusion and lost connection. force:
// at once, not at the exchange's time.
void UpdateHeartbeat(double now, bool force = false);
// One cycle of the thread. -> 0 when the thread ends (the last state of a
// finished game was sent, or the other client's record ended it).
int GameSyncCycle();

// Starts a run of the context's thread (GameSyncRunning set), on a worker of
// the game's thread registry; the run before it, stopped, is joined by the
// new run's thread first. A thread that cannot be created sets
// GameConnectionLost. -> 1 started.
int GameSyncStart(OnlineContext* context);
// Stops the run (GameSyncRunning cleared) and wakes its thread, without
// waiting for it: the thread may be inside a network call. It ends at its next
// step, writing nothing more into the records.
void GameSyncStop(OnlineContext* context);
// GameSyncStop unless the thread has ended, then waits for it to end (never
// on the frame thread: for a context's end).
void GameSyncJoin(OnlineContext* context);
// 1 while the current context's thread of this table runs.
int GameSyncIsRunning();

// The table screen's set-up of a game (TableOpen), and for an online one the
// game row's descriptor read (three attempts), the guest's first read and the
// thread. -> 1; 0 when the table leaves at once (a damaged saved game, or no
// game row: then no read and no thread, the table goes to the error screen).
int GameSyncOpenTable(const TableContext& c, const char* session_id, int player);
// GameSyncOpenTable without the thread: whoever drives the table runs
// GameSyncCycle itself (a test on the fake clock).
int GameSyncPrepareTable(const TableContext& c, const char* session_id, int player);
// The table screen's opening, which no frame waits for: TableOpen here; for an
// online game the thread then reads the game row (GameSyncOpenTable's reads)
// on its own connection and runs its cycles, and the table shows its waiting
// state meanwhile. -> TableOpen's result. No game row: the thread ends and
// GameSyncOpenFailed says so (not for a table left meanwhile).
int GameSyncOpenTableLater(const TableContext& c, const char* session_id, int player);
// 1 once the thread of GameSyncOpenTableLater found no game row to play.
int GameSyncOpenFailed();
// The table screen's exit: TableClose and the thread stopped (GameSyncStop);
// its connection ends with it.
void GameSyncCloseTable(const TableContext& c);
