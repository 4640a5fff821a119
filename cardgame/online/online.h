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
// clock and the clock's restart, the end-of-game statistics (UpdateGameStats,
// after one connection attempt when online and not connected) and a quit's
// "played" of stats + 1 (nothing without a connection), and whether the
// synchronisation thread runs. The save file keeps the table's default.
// Never null.
const TableHooks* OnlineTableHooks();
