// The lobby's own, between its rows (lobby.cpp) and its worker
// (lobby_work.cpp): the parts of the lobby's operations that reach the
// network, which the worker runs as jobs, and the parts the main thread does
// at once.
#pragma once

#include <cstddef>

#include "cardgame/online/online_context.h"
#include "cardgame/save_record.h"

// The calling thread's lobby from now on: a job's copy (null: the current
// context's again).
void LobbyUseCopy(OnlineLobby* lobby);

// The set-up without its network part: the state reset for "Create" = mode,
// the clock at 0, the first poll due at once.
void LobbyReset(int mode);
// The set-up's network part: a creator's table and chat channel, the own
// row's summary read into status (size bytes; null: none).
void LobbyOpen(char* status, size_t size);

// The state's frame without its poll: a creator's or an error state's switch
// to the error screen. -> true while the state polls.
bool LobbyStatePolls();
// -> true when the state's 10-s poll is due now (its time taken).
bool LobbyPollDue();
// The state's poll: its statements, the outcome in the lobby.
void LobbyPoll();
// The effects the last poll asked for (main thread).
void LobbyPlaySounds();
// After a poll, on its connection: the count of connected players read for
// the screen (nothing when the poll left no connection open).
void LobbyCountPlayers();

// The join of a listed table by its descriptor (LobbyJoin without the list).
void LobbyJoinListed(const char* descriptor, char* status, size_t size);
// The creator's "Sub" for the guest seen (LobbyCreatorFreeSeat; "": the
// seat as read now).
void LobbyCreatorFreeSeatOf(const char* seen);

// The solo table's game prepared and the table screen asked for; its count.
void LobbySoloPrepare();
void LobbySoloCount();

// Leaving the lobby: the rows and the chat; the clock and the poll time.
void LobbyQuitRows();
void LobbyQuitClock();

// What a leave from another screen does, as that screen's set-up found things.
struct LobbyLeaveFacts {
  bool tableOpen = false;  // the table screen was still open
  bool chat = false;       // the chat is renewed (OnlineLobby::chatEnabled)
  char owner[SAVEDATA_PLATFORM_SIZE] = "";  // the own identifier, taken under the save record's lock
};
LobbyLeaveFacts LobbyLeaveFactsNow();
// The leave itself, on the calling thread.
void LobbyLeaveHere(const LobbyLeaveFacts& facts);
