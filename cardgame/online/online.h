// Online play: chat client, database layer, lobby, synchronisation,
// statistics and ranking. What the rest of the game includes of it.
#pragma once

#include "cardgame/online/game_sync.h"
#include "cardgame/online/lobby.h"
#include "cardgame/online/online_context.h"
#include "cardgame/online/online_db.h"
#include "cardgame/online/online_stats.h"
#include "cardgame/online/online_tables.h"

struct kwFrameworkHooks;
struct TableHooks;

// Fills the hooks-table entries that online play answers: the database
// loader (loadDatabase: OnlineLoadDatabase).
void OnlineFillHooks(kwFrameworkHooks* hooks);

// The start-up's database loader: the first call sets the program's context
// up (settings, identifier, start date) and installs the lobby's cell reader;
// then kwLoadMySQL. -> kwLoadMySQL's result.
int OnlineLoadDatabase();

// The table's hooks that online play answers, for the current context: its
// clock and the clock's restart, and the end-of-game statistics with a quit's
// "played" of stats + 1 (GameStatsStart: on a worker, nothing offline). The
// save file keeps the table's default. Never null.
const TableHooks* OnlineTableHooks();

// The program's end for a client, on the frame thread before the workers are
// stopped: the last writes get one attempt each within ONLINE_END_SECONDS
// (DbProgramEnding), a join under way its quit (LobbyWorkEnd), and the
// synchronisation thread is stopped.
void OnlineEnd(OnlineContext* context);
