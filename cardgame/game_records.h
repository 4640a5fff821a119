// The records one client plays with: its GameData, SaveData and GameSession,
// the record's lock, and the clock its game restarts. The program has one
// set; a test may make one per simulated client. GetGameData, GetSaveData,
// GetGameSession and the record lock act on the calling thread's current set
// (the program's unless the thread made another current).
#pragma once

#include <condition_variable>
#include <mutex>

#include "cardgame/game_data.h"
#include "cardgame/game_session.h"
#include "cardgame/save_record.h"

#define GAMERECORDS_SEAT_NAME_SIZE 95

struct GameRecords {
  alignas(16) GameData game;
  alignas(16) SaveData save;
  GameSession session;
  // Guards game and session between the client's threads. Recursive: the
  // owner may lock again. changed wakes a waiter when a change is counted.
  std::recursive_mutex lock;
  std::condition_variable_any changed;
  // The record as it was when the changes not yet sent began: a write that
  // finds the row moved on to exactly this record still stands on it.
  alignas(16) GameData changeBase;
  alignas(16) GameData beforeCall;  // the record at the start of the table's call
  int tableDepth = 0;
  // The two seat names the table descriptor's seat readers filled last.
  char lobbySeatNames[2][GAMERECORDS_SEAT_NAME_SIZE];
  // Restarts this client's clock at 0 (a new game); null: the frame clock's.
  void (*restartClock)(void* user) = nullptr;
  void* clockUser = nullptr;

  GameRecords();
  GameRecords(const GameRecords&) = delete;
  GameRecords& operator=(const GameRecords&) = delete;
};

// The program's records (never null).
GameRecords* GameRecordsProgram();
// The calling thread's current records (never null).
GameRecords* GameRecordsCurrent();
// Makes records current for the calling thread; null: the program's again.
void GameRecordsMakeCurrent(GameRecords* records);
// Restarts the current records' clock at 0.
void GameRecordsRestartClock();

// A session as no game has touched it: all zero, no seats, no turn, no thread.
void GameSessionReset(GameSession* session);

// Brackets one call of the table's logic on game (record lock held): the
// record as the call found it is where a change it counts started from.
void GameDataBeginCall(const GameData* game);
void GameDataEndCall();
// Counts one change of the current record (lock held by the caller) and wakes
// whoever waits for one (GameDataWaitChange). The first change not yet sent
// keeps the record the call started from in changeBase.
void GameDataCountChange(GameSession* session);
// Waits up to seconds of real time until the current session has a change not
// yet sent, or until GameDataWake. -> 1 when a change is pending.
int GameDataWaitChange(double seconds);
// Ends every GameDataWaitChange on the current records.
void GameDataWake();
