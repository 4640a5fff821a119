// The table's online hooks without a connection: a solo game that ends or is
// quit changes neither the save record nor its file, and leaves StatsDone clear.
#include <gtest/gtest.h>

#include <cstring>

#include "cardgame/game_session.h"
#include "cardgame/online/online.h"
#include "cardgame/save_record.h"
#include "cardgame/table_play.h"
#include "engine/framework/framework.h"
#include "platform/platform.h"

namespace {

int g_writes = 0;
int CountWrite(const SaveData*) { return ++g_writes, 0; }

TEST(OnlineTableHooks, WithoutAConnectionTheStatisticsChangeNothing) {
  kwPlatformClockUseFake(true);
  kwSetErrorHandler(core_Nop);
  ASSERT_EQ(DbIsConnected(), 0);
  TableHooks hooks = *OnlineTableHooks();
  EXPECT_NE(hooks.updateGameStats, nullptr);
  hooks.saveStore = &CountWrite;
  SaveDataSetFresh(GetSaveData(), "WIN32online-table");
  GetSaveData()->score = 40;
  GetSaveData()->level = 1;
  TableState table;
  const TableContext c = TableProgramContext(&table, &hooks);
  for (TableItem ending : {kTableOk, kTableHome}) {
    SCOPED_TRACE(ending == kTableOk ? "the game ends" : "the game is quit");
    g_writes = 0;
    ASSERT_EQ(TablePrepareSoloGame(GetSaveData(), GetGameSession()), 1);
    ASSERT_EQ(TableOpen(c, GAMESESSION_SOLO_ID, 0), 1);
    TableFrame(c, 0);
    GameData& g = *GetGameData();
    g.totals[0] = 25;
    if (ending == kTableOk) {
      g.step = GAMESTEP_NEXT_HAND;
      g.actingSeat = 0;
    }
    TableCommand(c, ending, 0);
    TableFrame(c, 0);
    EXPECT_EQ(table.leave, TABLE_LEAVE_MAIN_MENU);
    EXPECT_EQ(GetGameSession()->StatsDone, 0);
    EXPECT_EQ(+GetSaveData()->score, 40);
    EXPECT_EQ(+GetSaveData()->level, 1);
    // The end clears the saved game on disk; the statistics write nothing.
    EXPECT_EQ(g_writes, ending == kTableOk ? 1 : 0);
  }
  kwSetErrorHandler(nullptr);
  kwPlatformClockUseFake(false);
}

}  // namespace
