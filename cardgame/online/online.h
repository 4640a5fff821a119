// Online play: chat client, database layer, lobby, synchronisation,
// statistics and ranking. What the rest of the game includes of it.
#pragma once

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

// The table's hooks that online play answers: the end-of-game statistics
// (UpdateGameStats) and a quit's "played" of stats + 1, both on the current
// context's open connection (nothing without one). The clock, the save file
// and the synchronisation thread keep the table's defaults. Never null.
const TableHooks* OnlineTableHooks();
