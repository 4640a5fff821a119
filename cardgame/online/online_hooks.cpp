// Online play's entries in the framework's hooks table.
#include "cardgame/online/online.h"

#include <cstddef>
#include <mutex>

#include "cardgame/game_records.h"
#include "cardgame/online/game_sync.h"
#include "cardgame/table_descriptor.h"
#include "cardgame/table_play.h"
#include "engine/framework/framework.h"

namespace {

int LobbyCellFromDatabase(const char* table, const char* column, const char* key_column, const char* key, char* out,
                          size_t size) {
  return DbSelect(table, column, out, size, {DbWhere(key_column, key)});
}

double CurrentClock() { return OnlineClockNow(OnlineCurrent()); }

// On a worker: a server gone away would hold the frame for seconds. A quit
// also counts the game in the shared statistics (a finished game was counted
// by its end).
void GameStatistics(int count_played) { GameStatsStart(count_played); }

}  // namespace

int OnlineLoadDatabase() {
  static std::once_flag once;
  std::call_once(once, [] {
    OnlineContextInit(OnlineProgram(), nullptr, false);
    SetLobbyCellReader(LobbyCellFromDatabase);
  });
  return kwLoadMySQL();
}

void OnlineEnd(OnlineContext* c) {
  DbProgramEnding();
  OnlineContext* before = OnlineCurrent();
  OnlineMakeCurrent(c);
  LobbyWorkEnd();
  OnlineMakeCurrent(before);
  GameSyncStop(c);
}

void OnlineFillHooks(kwFrameworkHooks* hooks) { hooks->loadDatabase = OnlineLoadDatabase; }

const TableHooks* OnlineTableHooks() {
  static const TableHooks hooks = {&CurrentClock, &GameRecordsRestartClock, &GameStatistics, nullptr};
  return &hooks;
}
