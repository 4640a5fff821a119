// GameSession: the client-side state that goes with GameData while a game is
// played: which seat is this client's, what kind of game it is, and the flags
// that the table, the robot, the synchronisation thread and the statistics
// share. The table's set-up resets it for every game (TableOpen). One record
// per client (cardgame/game_records.h).
#pragma once

#include <cstdint>

#include "cardgame/game_data.h"

#define GAMESESSION_NO_SEAT (-1)       // IdleSeat, LaggingSeat: none
#define GAMESESSION_NO_TURN 0xFFFF     // LastTurnSeat: no turn seen yet
#define GAMESESSION_NO_THREAD (-1)     // GameSyncThreadId: no thread
#define GAMESESSION_SOLO_ID "0xffffffff"  // session identifier of a new solo game
#define GAMESESSION_SAVED_ID "savedGame"  // session identifier of the saved game

struct GameSession {
  int32_t OwnSeat;                        // this client's seat: 0 creator (and solo), 1 guest
  char GameSessionId[GAMEDATA_ID_SIZE];   // "0xffffffff" solo; online: the game's descriptor
  uint8_t SoloFlag;                       // played alone against the robot
  uint8_t RobotSeatFlag;                  // a robot holds a seat of this online game
  int32_t RobotComputedSeat;              // seat whose moves this client computes with the robot
  int32_t GameDataDirty;                  // changes of GameData counted here (under the record lock)
  uint8_t GameDataReread;                 // GameData must be read again
  uint8_t GameAllSeatsSeen;               // both seats are present: the game runs
  double SeatHeartbeat[2];                // last heartbeat time read per seat
  double HeartbeatCheckTime;              // clock of the last heartbeat exchange
  double TurnStartTime;                   // clock at which the turn seat got the turn
  int32_t LastTurnSeat;                   // turn seat of the last synchronisation round
  int32_t IdleSeat;                       // seat whose turn lasts too long, -1 none
  double IdleSeconds;                     // seconds of that turn
  int32_t LaggingSeat;                    // seat whose heartbeat lags, -1 none
  int32_t RobotOfferIdle;                 // the creator is offered a robot for the idle guest
  int32_t RobotOfferLag;                  // ... for the lagging guest
  uint8_t GameQuitRequest;                // the table must end the game and leave
  uint8_t OnlineGameOver;                 // the online game has ended
  uint8_t GameConnectionLost;             // the game is lost for this client
  uint8_t GameLostHandled;                // the table has ended the game as lost
  int32_t GameSyncRunning;                // the synchronisation thread keeps running
  int32_t GameSyncThreadId;               // the thread, -1 none
  uint8_t GameScreenOpen;                 // the table screen is open
  uint8_t StatsDone;                      // this game's statistics were sent
  int32_t GameScoreDelta;                 // points this game adds to the player's score
  int32_t GameDataSent;                   // the change count last sent: GameDataDirty differs while one waits
  uint8_t GameEndReceived;                // the game ended by the other client's last record
  uint32_t GameNumber;                    // the table's games counted (TableOpen): a game's statistics touch only its own session
};

// The calling thread's current session (cardgame/game_records.h; never null).
GameSession* GetGameSession();

// A robot seat: in a solo game the seat that is not OwnSeat, whatever the
// identifiers hold; otherwise a seat whose identifier contains "xff".
int SessionIsRobotSeat(const GameSession& session, const GameData& game, uint32_t seat);
