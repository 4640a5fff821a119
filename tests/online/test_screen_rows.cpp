// The rows the nickname screen's worker and the information screens change on
// a real MariaDB server: the player's row registered, renamed and its level
// read back into the save record of the client that pressed Enter; the own
// table taken off the lobby when a screen of links opens.
#include <chrono>
#include <string>
#include <thread>

#include "cardgame/game_threads.h"
#include "cardgame/menu_screens.h"
#include "cardgame/online/online.h"
#include "engine/framework/framework.h"
#include "tests/cardgame/front_end_fixture.h"
#include "tests/online/online_test_support.h"

namespace {

const char kId[] = "LINUX-screen-rows";

class ScreenRows : public fetest::FrontEnd {
 protected:
  void SetUp() override {
    FrontEnd::SetUp();
    unsetenv("FENZO_MYSQL_LIBRARY");  // the real client library here
    ASSERT_EQ(1, kwLoadMySQL());
    ASSERT_TRUE(onlinetest::StartOwnServers(&servers_)) << "the servers script failed";
    onlinetest::InitClient(&client_, servers_, kId);
    OnlineMakeCurrent(&client_);
    client_.OnlineMode = 1;
    client_.lobby.chatEnabled = false;
    SaveDataSetFresh(GetSaveData(), client_.identifier);
  }
  void TearDown() override {
    GameThreadsStopAll();  // their connections end with them
    OnlineMakeCurrent(nullptr);
    onlinetest::RemoveOwnServers(&servers_);
    unsetenv("FENZO_FIRST_SCREEN");
    FrontEnd::TearDown();
  }

  // One Enter's worker run, to its end.
  void RunWorker(const char* nickname) {
    NicknameStore(GetSaveData()->nickname, nickname);
    ASSERT_EQ(1, NicknameWorkerRequest());
    for (int i = 0; i < 500 && NicknameWorkerBusy(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(NicknameWorkerBusy());
  }

  std::string Sql(const std::string& statements) { return servers_.Sql(statements); }

  onlinetest::Servers servers_;
  OnlineContext client_;
};

TEST_F(ScreenRows, TheWorkerRegistersANewPlayerThenRenamesAndReadsTheLevel) {
  const int programLevel = OnlineProgram()->records->save.level;
  GetSaveData()->level = 2;
  RunWorker("NEWBIE_______");
  EXPECT_EQ(Sql("SELECT id, name, level, mac FROM players"),
            std::string(kId) + "\tNEWBIE_______\t0\t" + GameSysInfo()->macAddress + "\n");
  EXPECT_EQ(2, static_cast<int>(GetSaveData()->level)) << "a new row brings no level";

  struct Case {
    const char* nickname;
    const char* rowLevel;
    int level;
  } cases[] = {
      {"KIM1__________", "5", 5},
      {"O'B\"RIEN", "17", 17},  // a save file may hold any nickname: it goes in escaped
      {"ZED", "-3", 0},         // no leading digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nickname);
    Sql(std::string("UPDATE players SET level = ") + c.rowLevel);
    GetSaveData()->level = 1;
    GetSaveData()->databaseLevel = 1;
    RunWorker(c.nickname);
    EXPECT_EQ(Sql("SELECT COUNT(*), MIN(name) FROM players"), std::string("1\t") + c.nickname + "\n");
    EXPECT_EQ(c.level, static_cast<int>(GetSaveData()->level));
    EXPECT_EQ(c.level, static_cast<int>(GetSaveData()->databaseLevel));
  }
  EXPECT_EQ(programLevel, static_cast<int>(OnlineProgram()->records->save.level))
      << "the worker writes the save record of the client whose Enter started it";
}

TEST_F(ScreenRows, TheScreensOfLinksTakeTheOwnTableOffTheLobby) {
  setenv("FENZO_FIRST_SCREEN", "MenuLanguage", 1);
  StartGame();
  const std::string own = GetSaveData()->platformId;  // the start loaded the save of this machine's player
  struct Case {
    const char* screen;
    const char* ownRows;
  } cases[] = {
      {"MenuDonate", "0\n"}, {"MenuRules", "1\n"},  {"MenuOthers", "0\n"},
      {"MenuDeck", "1\n"},   {"MenuFriends", "0\n"}, {"MenuAdblocker", "0\n"},
  };
  auto twoTables = [&] {
    Sql("DELETE FROM lobby; INSERT INTO lobby (waiting, identifier0) VALUES ('M41POWNID', '" + own +
        "'), ('M41POTHERID', 'LINUX-other');");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    twoTables();
    RequestScreen(c.screen);
    TickUntilIdle();
    ASSERT_EQ(c.screen, std::string(Screen() ? Screen()->name.GetText() : ""));
    LobbyLeaveWait();  // the screen leaves the lobby beside its frames
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM lobby WHERE identifier0 = '" + own + "'"), c.ownRows);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM lobby WHERE identifier0 = 'LINUX-other'"), "1\n");
  }
  // Offline the screens leave the rows alone.
  client_.OnlineMode = 0;
  twoTables();
  RequestScreen("MenuDonate");
  TickUntilIdle();
  LobbyLeaveWait();
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM lobby"), "2\n");
}

}  // namespace
