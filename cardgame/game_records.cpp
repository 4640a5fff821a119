/*
 * Finds the records a thread works on, its own choice or else the program's, and tracks changes to
 * the game until they are sent. Begin and end calls bracket table work, counting a change marks it
 * pending, and waiters sleep on the same lock and condition.
 */
#include "cardgame/game_records.h"

#include <chrono>
#include <cstring>

#include "engine/framework/framework.h"

namespace {

thread_local GameRecords* current_records = nullptr;

}  // namespace

GameRecords::GameRecords() {
  memset(&changeBase, 0, sizeof changeBase);
  memset(&beforeCall, 0, sizeof beforeCall);
  memset(&game, 0, sizeof game);
  memset(&save, 0, sizeof save);
  memset(lobbySeatNames, 0, sizeof lobbySeatNames);
  GameSessionReset(&session);
}

GameRecords* GameRecordsProgram() {
  static GameRecords program;
  return &program;
}

GameRecords* GameRecordsCurrent() { return current_records ? current_records : GameRecordsProgram(); }

void GameRecordsMakeCurrent(GameRecords* records) { current_records = records; }

void GameRecordsRestartClock() {
  GameRecords* r = GameRecordsCurrent();
  if (r->restartClock) {
    r->restartClock(r->clockUser);
  } else {
    kwClockReset();
  }
}

void GameSessionReset(GameSession* s) {
  memset(s, 0, sizeof *s);
  s->IdleSeat = s->LaggingSeat = GAMESESSION_NO_SEAT;
  s->LastTurnSeat = GAMESESSION_NO_TURN;
  s->GameSyncThreadId = GAMESESSION_NO_THREAD;
}

void GameDataBeginCall(const GameData* game) {
  GameRecords* r = GameRecordsCurrent();
  // Nested calls keep the outermost snapshot.
  if (r->tableDepth++ == 0) r->beforeCall = *game;
}

void GameDataEndCall() {
  GameRecords* r = GameRecordsCurrent();
  if (r->tableDepth > 0) --r->tableDepth;
}

void GameDataCountChange(GameSession* session) {
  GameRecords* r = GameRecordsCurrent();
  // The base is taken only when nothing is pending: with both counters at 4 it is stored and dirty
  // becomes 5; the next change leaves it alone.
  if (session->GameDataDirty == session->GameDataSent) r->changeBase = r->tableDepth > 0 ? r->beforeCall : r->game;
  ++session->GameDataDirty;
  r->changed.notify_all();
}

int GameDataWaitChange(double seconds) {
  GameRecords* r = GameRecordsCurrent();
  std::unique_lock<std::recursive_mutex> hold(r->lock);
  auto pending = [r] { return r->session.GameDataDirty != r->session.GameDataSent; };
  // The wait releases one level of the recursive lock, so the caller must not hold it already. A
  // wake can end it early with 0.
  if (!pending()) r->changed.wait_for(hold, std::chrono::duration<double>(seconds));
  return pending() ? 1 : 0;
}

void GameDataWake() {
  GameRecords* r = GameRecordsCurrent();
  std::lock_guard<std::recursive_mutex> hold(r->lock);
  r->changed.notify_all();
}
