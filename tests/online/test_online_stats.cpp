// End-of-game statistics against a real server: the player's row, the save
// record and its file, the global mean and the day's count, once per game;
// nothing at all without a connection or a row to read.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "cardgame/game_data.h"
#include "cardgame/game_records.h"
#include "cardgame/game_session.h"
#include "cardgame/game_threads.h"
#include "cardgame/online/online.h"
#include "cardgame/online/online_db.h"
#include "cardgame/online/online_stats.h"
#include "cardgame/online/online_tables.h"
#include "cardgame/save_record.h"
#include "cardgame/table_play.h"
#include "engine/framework/framework.h"
#include "platform/platform.h"
#include "tests/online/online_fixture.h"

namespace {

TEST(OnlineStats, LevelTable) {
  struct Case {
    int level, score, after;
  } cases[] = {
      {0, 0, 0},       {0, 1, 0},      {0, 2, 1},          {0, 100, 1},      {0, 101, 2},  {0, 151, 2},
      {1, 50, 1},      {1, 101, 2},    {1, 5000, 2},       {2, 1000, 2},     {2, 1004, 3}, {2, 99999, 3},
      {3, 10000, 3},   {3, 10001, 4},  {4, 100001, 5},     {4, 100000, 4},   {5, 0, 5},    {5, 999999, 5},
      {3, 0, 3},  // never falls
  };
  for (const Case& c : cases) EXPECT_EQ(LevelAfterGame(c.level, c.score), c.after) << c.level << " " << c.score;
}

class StatsTest : public onlinetest::OwnServerTest {
 protected:
  void SetUp() override {
    OwnServerTest::SetUp();
    kwPlatformClockUseFake(true);
    OnlineClockSet(&client_, 0.0);
    save_dir_ = std::filesystem::temp_directory_path() / ("fenzo_stats_" + std::to_string(getpid()));
    std::filesystem::create_directories(save_dir_);
    setenv("FENZO_SAVE_DIR", save_dir_.c_str(), 1);
    kwSetErrorHandler(core_Nop);
    kwMemCardShutdown();
    SaveData scratch;
    kwOpenSaveData(SAVEDATA_FILE_NAME, &scratch, SAVEDATA_SIZE, "Fenzo", 0);
    SaveDataSetFresh(GetSaveData(), client_.identifier);
    std::memset(GetGameData(), 0, sizeof(GameData));
    GameSession* s = GetGameSession();
    s->StatsDone = 0;
    s->GameScoreDelta = 0;
    s->OwnSeat = 0;
    s->SoloFlag = 0;
    today_ = Sql("SELECT DATE_FORMAT(CURDATE(), '%d-%m-%Y')").substr(0, 10);
    client_.startDay = (uint8_t)std::stoi(today_.substr(0, 2));
    client_.startMonth = (uint8_t)std::stoi(today_.substr(3, 2));
    client_.startYear = (uint16_t)std::stoi(today_.substr(6, 4));
    ASSERT_EQ(DbConnectWithSettings(), 1);
    ASSERT_EQ(RegisterPlayer(client_.identifier, "Lucia", "m"), 1);
  }
  void TearDown() override {
    kwMemCardShutdown();
    kwSetErrorHandler(nullptr);
    unsetenv("FENZO_SAVE_DIR");
    std::filesystem::remove_all(save_dir_);
    kwPlatformClockUseFake(false);
    OwnServerTest::TearDown();
  }
  bool SaveWritten() { return std::filesystem::exists(save_dir_ / SAVEDATA_FILE_NAME); }
  std::string Row() {
    return Sql("SELECT score, level, played, time FROM players WHERE id = '" + std::string(client_.identifier) + "'");
  }
  std::string Day(const char* column) {
    return Sql(std::string("SELECT ") + column + " FROM date WHERE today = '" + today_ + "'");
  }
  // A solo game at its last hand, the player's seat 25 points up: the next
  // OK on the table ends it.
  TableContext OpenAWonSoloGame(TableState* table, const TableHooks* hooks) {
    const TableContext c = TableProgramContext(table, hooks);
    EXPECT_EQ(TablePrepareSoloGame(GetSaveData(), GetGameSession()), 1);
    EXPECT_EQ(TableOpen(c, GAMESESSION_SOLO_ID, 0), 1);
    TableFrame(c, 0);
    GameData& g = *GetGameData();
    g.totals[0] = 25;
    g.step = GAMESTEP_NEXT_HAND;
    g.actingSeat = 0;
    return c;
  }
  // The player's row as `columns` once it reads `expected`, or after 5 s as it is.
  std::string RowOnceItReads(const std::string& columns, const std::string& expected) {
    std::string row;
    for (int i = 0; i < 500 && (row = Sql("SELECT " + columns + " FROM players")) != expected; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return row;
  }
  // A won solo game ends and its statistics start on their worker; the server
  // is stopped before their first look at the session, or after it; the next
  // solo table opens; the server answers and the last game is counted.
  void OpenTheNextTableWhileTheStatisticsWait(bool after_first_look) {
    TableHooks hooks = *OnlineTableHooks();
    TableState table;
    const TableContext c = OpenAWonSoloGame(&table, &hooks);
    ASSERT_FALSE(HasFailure());
    const pid_t db = servers_.DbPid();
    ASSERT_GT(db, 0);
    if (!after_first_look) {
      DbClose();  // the worker connects first
      ASSERT_EQ(0, kill(db, SIGSTOP));
    }
    TableCommand(c, kTableOk, 0);
    TableFrame(c, 0);
    if (after_first_look) {
      bool seen = false;
      for (int i = 0; i < 2000000 && !seen; ++i) {
        std::lock_guard<std::recursive_mutex> hold(GameRecordsCurrent()->lock);
        seen = GetGameSession()->StatsDone == 1;
      }
      ASSERT_EQ(0, kill(db, SIGSTOP));
      ASSERT_TRUE(seen) << "the statistics never took the session";
    }
    GameSyncCloseTable(c);
    TableState next;
    const TableContext n = TableProgramContext(&next, &hooks);
    {
      std::lock_guard<std::recursive_mutex> hold(GameRecordsCurrent()->lock);
      EXPECT_EQ(TablePrepareSoloGame(GetSaveData(), GetGameSession()), 1);
    }
    EXPECT_EQ(TableOpen(n, GAMESESSION_SOLO_ID, 0), 1);
    kill(db, SIGCONT);
    const std::string counted = "26\t1\n";  // the last game's 25 points, one game
    EXPECT_EQ(RowOnceItReads("score, played", counted), counted);
    GameThreadsStopAll();
  }

  std::filesystem::path save_dir_;
  std::string today_;
};

TEST_F(StatsTest, AWonGameOnceAndOnlyOnce) {
  Sql("UPDATE stats SET played = 3, avtime = 200");
  Sql("UPDATE players SET score = 999, level = 2");
  GetSaveData()->level = 2;
  GetGameData()->totals[0] = 5;
  GetGameData()->totals[1] = 21;
  kwPlatformClockAdvance(400.0);

  UpdateGameStats();
  EXPECT_EQ(GetGameSession()->StatsDone, 1);
  EXPECT_EQ(GetGameSession()->GameScoreDelta, 5);
  EXPECT_EQ(Row(), "1004\t3\t1\t400\n");  // 1004 > 1000: level 3
  EXPECT_EQ(Sql("SELECT played, avtime FROM stats"), "3\t250\n");
  EXPECT_EQ(Day("reseauplayed"), "1\n");
  EXPECT_EQ(Day("soloplayed"), "0\n");
  EXPECT_STREQ(client_.TodayText, today_.c_str());
  EXPECT_EQ((int)GetSaveData()->score, 1004);
  EXPECT_EQ((int)GetSaveData()->level, 3);
  EXPECT_TRUE(SaveWritten());

  // A second call of the same game changes nothing.
  kwPlatformClockAdvance(100.0);
  UpdateGameStats();
  EXPECT_EQ(Row(), "1004\t3\t1\t400\n");
  EXPECT_EQ(Sql("SELECT avtime FROM stats"), "250\n");
  EXPECT_EQ(Day("reseauplayed"), "1\n");
}

TEST_F(StatsTest, ALostSoloGameOfTheGuestSeat) {
  GameSession* s = GetGameSession();
  s->SoloFlag = 1;
  s->OwnSeat = 1;
  s->GameScoreDelta = -7;
  GetGameData()->totals[0] = 21;
  GetGameData()->totals[1] = 0;
  Sql("UPDATE players SET score = 40, level = 1");
  GetSaveData()->level = 1;
  kwPlatformClockAdvance(90.5);
  UpdateGameStats();
  EXPECT_EQ(s->GameScoreDelta, 0);  // below 0 becomes 0
  EXPECT_EQ(Row(), "40\t1\t1\t90.5\n");
  EXPECT_EQ(Day("soloplayed"), "1\n");
  EXPECT_EQ(Day("reseauplayed"), "0\n");
}

TEST_F(StatsTest, LevelZeroToTwoAtOnceAndWithoutADayRow) {
  Sql("DELETE FROM date WHERE today = '" + today_ + "'");
  GetGameData()->totals[0] = 150;
  UpdateGameStats();
  EXPECT_EQ(Row(), "151\t2\t1\t0\n");
  EXPECT_EQ((int)GetSaveData()->level, 2);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM date WHERE today = '" + today_ + "'"), "0\n");
}

TEST_F(StatsTest, WithoutAConnectionNothingChangesAndALaterCallDoesTheWork) {
  DbClose();
  GetGameData()->totals[0] = 8;
  GetSaveData()->score = 77;
  kwPlatformClockAdvance(60.0);
  UpdateGameStats();
  EXPECT_EQ(GetGameSession()->StatsDone, 0);
  EXPECT_EQ(GetGameSession()->GameScoreDelta, 0);
  EXPECT_EQ((int)GetSaveData()->score, 77);
  EXPECT_FALSE(SaveWritten());
  EXPECT_EQ(Row(), "1\t0\t0\t0\n");
  EXPECT_EQ(Day("reseauplayed"), "0\n");

  // The same game once the link is back: counted once.
  ASSERT_EQ(DbConnectWithSettings(), 1);
  UpdateGameStats();
  EXPECT_EQ(GetGameSession()->StatsDone, 1);
  EXPECT_EQ(Row(), "9\t1\t1\t60\n");
  EXPECT_EQ((int)GetSaveData()->score, 9);
  EXPECT_TRUE(SaveWritten());
  EXPECT_EQ(Day("reseauplayed"), "1\n");
}

// A solo game ends while the server does not answer (stopped): the frame that
// ends it and the table's exit return at once, and the statistics arrive once
// the server answers again.
TEST_F(StatsTest, TheEndOfAGameNeverWaitsForAStoppedServer) {
  TableHooks hooks = *OnlineTableHooks();
  TableState table;
  const TableContext c = OpenAWonSoloGame(&table, &hooks);
  ASSERT_FALSE(HasFailure());
  const pid_t db = servers_.DbPid();
  ASSERT_GT(db, 0);
  ASSERT_EQ(0, kill(db, SIGSTOP));
  auto start = std::chrono::steady_clock::now();
  TableCommand(c, kTableOk, 0);
  TableFrame(c, 0);
  GameSyncCloseTable(c);  // the table's exit
  const double took = onlinetest::SecondsSince(start);
  kill(db, SIGCONT);
  EXPECT_EQ(table.leave, TABLE_LEAVE_MAIN_MENU);
  EXPECT_LT(took, 2.0) << "the game's end waited on the stopped server (3 s)";
  const std::string counted = "26\t1\n";  // the registered score 1, 25 won; one game
  EXPECT_EQ(RowOnceItReads("score, played", counted), counted) << "the statistics never arrived";
  GameThreadsStopAll();  // as the program's end joins them
  EXPECT_EQ(GetGameSession()->StatsDone, 1);
  EXPECT_EQ((int)GetSaveData()->score, 26);
  EXPECT_EQ(Day("soloplayed"), "1\n");
}

// The statistics count the game as it ended, though their worker reaches the
// server later: before the server answers, the lobby that follows restarts
// the clock and its solo table prepares the next game's record.
TEST_F(StatsTest, TheStatisticsCountTheGameAsItEndedWhateverFollowsIt) {
  TableHooks hooks = *OnlineTableHooks();
  TableState table;
  const TableContext c = OpenAWonSoloGame(&table, &hooks);
  ASSERT_FALSE(HasFailure());
  kwPlatformClockAdvance(300.0);  // the game's length
  DbClose();                      // the worker connects first
  const pid_t db = servers_.DbPid();
  ASSERT_GT(db, 0);
  ASSERT_EQ(0, kill(db, SIGSTOP));
  TableCommand(c, kTableOk, 0);
  TableFrame(c, 0);
  GameSyncCloseTable(c);
  OnlineClockReset(&client_);  // the lobby's set-up
  {
    std::lock_guard<std::recursive_mutex> hold(GameRecordsCurrent()->lock);  // its solo table
    EXPECT_EQ(TablePrepareSoloGame(GetSaveData(), GetGameSession()), 1);
  }
  kill(db, SIGCONT);
  const std::string counted = "26\t1\t1\t300\n";  // score 1 + 25, level 1, one game of 300 s
  EXPECT_EQ(RowOnceItReads("score, level, played, time", counted), counted);
  GameThreadsStopAll();
  EXPECT_EQ((int)GetSaveData()->score, 26);
  EXPECT_EQ(Sql("SELECT avtime FROM stats"), "300\n");  // the mean game length
}

// The next game's table opens at once while the last game's statistics wait
// on a stopped server, stopped before their first look at the session or
// after it (StatsDone set, GameScoreDelta still to come): they count the last
// game once it answers and leave the new game's session as TableOpen left it.
TEST_F(StatsTest, TheLastGamesStatisticsLeaveTheNextGamesSessionAlone) {
  ASSERT_NO_FATAL_FAILURE(OpenTheNextTableWhileTheStatisticsWait(false));
  std::lock_guard<std::recursive_mutex> hold(GameRecordsCurrent()->lock);
  EXPECT_EQ(GetGameSession()->StatsDone, 0) << "the new game's statistics are still to be sent";
  EXPECT_EQ(GetGameSession()->GameScoreDelta, 0);
}

TEST_F(StatsTest, ATableOpenedBetweenTheStatisticsTwoLooksKeepsItsDelta) {
  ASSERT_NO_FATAL_FAILURE(OpenTheNextTableWhileTheStatisticsWait(true));
  std::lock_guard<std::recursive_mutex> hold(GameRecordsCurrent()->lock);
  EXPECT_EQ(GetGameSession()->StatsDone, 0) << "the new game's statistics are still to be sent";
  EXPECT_EQ(GetGameSession()->GameScoreDelta, 0) << "the last game's 25 points would count again with the next";
}

}  // namespace
