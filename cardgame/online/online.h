// Online play: chat client, database layer, lobby, synchronisation,
// statistics and ranking. What the rest of the game includes of it.
#pragma once

struct kwFrameworkHooks;

// Fills the hooks-table entries that online play answers: the database
// loader (loadDatabase).
void OnlineFillHooks(kwFrameworkHooks* hooks);
