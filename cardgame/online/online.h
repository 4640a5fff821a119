// Online play: chat client, database layer, lobby, synchronisation,
// statistics and ranking. What the rest of the game includes of it.
#pragma once

#include "cardgame/online/online_context.h"
#include "cardgame/online/online_db.h"
#include "cardgame/online/online_stats.h"
#include "cardgame/online/online_tables.h"

struct kwFrameworkHooks;

// Fills the hooks-table entries that online play answers: the database
// loader (loadDatabase: OnlineLoadDatabase).
void OnlineFillHooks(kwFrameworkHooks* hooks);

// The start-up's database loader: the first call sets the program's context
// up (settings, identifier, start date) and installs the lobby's cell reader;
// then kwLoadMySQL. -> kwLoadMySQL's result.
int OnlineLoadDatabase();
