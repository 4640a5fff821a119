// The connection, ranking and error screens through the real program under the
// X display, against a private database and chat server pair: players rows and
// the save file read back, screenshots kept.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <string>

#include "cardgame/save_record.h"
#include "engine/framework/framework.h"
#include "tests/cardgame/program_driver.h"
#include "tests/cardgame/program_save.h"
#include "tests/online/online_test_support.h"

#ifndef FENZO_PROGRAM
#error FENZO_PROGRAM must name the program to run
#endif

namespace {

using fenzo_test::kWindowWidth;
using fenzo_test::RunningProgram;

const char* const kPlayerId = "conn-screens-test";

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class OnlineScreensProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    dir_ = fenzo_test::FreshTestDir("conn");
    ASSERT_FALSE(dir_.empty()) << "the test's folder";
    shots_ = FENZO_SCREENSHOTS;
    mkdir(shots_.c_str(), 0755);
  }
  void TearDown() override {
    if (stopped_) kill(servers_.DbPid(), SIGCONT);
    onlinetest::RemoveOwnServers(&servers_);
    fenzo_test::RemoveTestDir(dir_);
  }

  void WithServers() { ASSERT_TRUE(onlinetest::StartOwnServers(&servers_)) << "the servers script failed"; }
  std::string Sql(const std::string& statements) {
    std::string out = servers_.Sql(statements);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // Online with the private pair, or without the client library.
  std::map<std::string, std::string> Env(bool online) {
    return {{"FENZO_SAVE_DIR", dir_},
            {"FENZO_PLAYER_ID", kPlayerId},
            {"FENZO_SCENE_TEXTS", dir_ + "/texts.txt"},
            {"FENZO_MYSQL_LIBRARY", online ? "" : dir_ + "/no-client-library.so"},
            {"FENZO_ONLINE_CONFIG", online ? servers_.config : dir_ + "/no-settings.conf"},
            {"FENZO_FIRST_SCREEN", ""},
            {"ASAN_OPTIONS", "detect_leaks=0"},
            {"LANG", "en_US.UTF-8"},
            {"LC_ALL", ""},
            {"LC_MESSAGES", ""}};
  }
  std::string Dump() { return fenzo_test::ReadFile(dir_ + "/texts.txt"); }
  int Shown(const std::string& screen) { return RunningProgram::Count(Dump(), "screen " + screen + "\n"); }

  void Start(RunningProgram* game, bool online) {
    ASSERT_TRUE(game->Start(FENZO_PROGRAM, "conn", Env(online))) << game->Err();
    window_ = game->Window();
    game->PointerTo(kWindowWidth / 2, 20);
  }
  // Waits until the screen has shown `count` times in all.
  bool WaitForScreen(const std::string& screen, int count, double seconds = 20.0) {
    auto start = std::chrono::steady_clock::now();
    while (Since(start) < seconds) {
      if (Shown(screen) >= count) return true;
      fenzo_test::Sleep(0.05);
    }
    return false;
  }
  void ClickTo(RunningProgram& game, float x, float y, const std::string& screen) {
    int count = Shown(screen) + 1;
    game.Press(x, y);
    ASSERT_TRUE(WaitForScreen(screen, count)) << screen << "\n" << game.Err();
    fenzo_test::Sleep(0.6);  // the fade
  }
  void Shot(const std::string& name) { fenzo_test::SavePng(window_, shots_ + "/" + name + ".png"); }
  void Quit(RunningProgram& game) {
    game.Key("Escape");
    EXPECT_EQ(0, game.WaitExit(15.0)) << game.Err();
  }
  SaveData ReadSave() { return fenzo_test::ReadProgramSave(dir_, kPlayerId); }

  onlinetest::Servers servers_;
  bool stopped_ = false;
  std::string dir_, shots_;
  unsigned long window_ = 0;
};

TEST_F(OnlineScreensProgram, TheConnectionRegistersTheNamedPlayerAndTheRankingShowsTheRows) {
  ASSERT_NO_FATAL_FAILURE(WithServers());
  {
    RunningProgram game;
    Start(&game, true);
    ASSERT_TRUE(WaitForScreen("MenuConnect", 1)) << game.Err();
    fenzo_test::Sleep(0.5);
    Shot("connect");
    ASSERT_TRUE(WaitForScreen("MenuPseudo", 1)) << game.Err();
    EXPECT_EQ("", Sql("SELECT id FROM players")) << "no nickname: not registered";
    game.Key("Return");
    ASSERT_TRUE(WaitForScreen("MenuPrincipal", 1)) << game.Err();
    Quit(game);
  }
  std::string nickname = ReadSave().nickname;
  std::string id = ReadSave().platformId;
  // The row gone from the server: the next start registers the player again.
  Sql("DELETE FROM players; INSERT INTO players (id, name, score, level) VALUES "
      "('LINUXm', 'MARIO', 1520, 4), ('WIN32l', 'LUISA', 1210, 3), ('ANDp', 'PEPE', 980, 2)");
  RunningProgram game;
  Start(&game, true);
  ASSERT_TRUE(WaitForScreen("MenuDonate", 1)) << game.Err();
  EXPECT_EQ(nickname + "\t1\t0", Sql("SELECT name, score, level FROM players WHERE id = '" + id + "'"));
  Sql("UPDATE players SET score = 990, level = 3 WHERE id = '" + id + "'");
  ClickTo(game, 1536, 3448, "MenuPrincipal");
  ClickTo(game, 1536, 2448, "MenuOptions");
  ClickTo(game, 1536, 2848, "MenuClassement");
  Shot("ranking_waiting");  // within the worker's one-second pause
  fenzo_test::Sleep(3.0);  // the pause and the worker's reads
  Shot("ranking");
  ClickTo(game, 1536, 3616, "MenuPrincipal");
  Quit(game);
  SaveData save = ReadSave();
  EXPECT_EQ(990, int(save.score));
  EXPECT_EQ(3, int(save.level));
  EXPECT_EQ(2, int(save.rank));
  EXPECT_STREQ("MARIO", save.topThree[0].name);
  EXPECT_EQ('L', int(save.topThree[0].platform));
  EXPECT_STREQ("LUISA", save.rowAbove.name);
  EXPECT_STREQ("PEPE", save.rowBelow.name);
  EXPECT_EQ(3, int(save.rowBelow.position));
}

TEST_F(OnlineScreensProgram, ACancelledConnectionStaysOfflineAndCreateLeadsToTheErrorScreen) {
  ASSERT_NO_FATAL_FAILURE(WithServers());
  ASSERT_GT(servers_.DbPid(), 0);
  ASSERT_EQ(0, kill(servers_.DbPid(), SIGSTOP));
  stopped_ = true;
  RunningProgram game;
  Start(&game, true);
  ASSERT_TRUE(WaitForScreen("MenuConnect", 1)) << game.Err();
  fenzo_test::Sleep(1.5);  // the worker waits on the stopped server
  auto clicked = std::chrono::steady_clock::now();
  game.Press(1536, 3496);
  ASSERT_TRUE(WaitForScreen("MenuPseudo", 1, 5.0)) << game.Err();
  EXPECT_LT(Since(clicked), 2.5) << "the cancel does not wait for the server";
  // The server answers after all: the game stays offline.
  kill(servers_.DbPid(), SIGCONT);
  stopped_ = false;
  fenzo_test::Sleep(4.0);
  EXPECT_EQ("", Sql("SELECT id FROM players")) << "nothing written after the cancel";
  game.Key("Return");
  ASSERT_TRUE(WaitForScreen("MenuPrincipal", 1)) << game.Err();
  fenzo_test::Sleep(0.6);
  ClickTo(game, 1536, 1848, "MenuError");
  Shot("error_offline_create");
  EXPECT_NE(std::string::npos, Dump().find("/Error\t")) << Dump();
  ClickTo(game, 1536, 2848, "MenuPrincipal");
  Quit(game);
}

TEST_F(OnlineScreensProgram, WithoutTheClientLibraryTheGameIsOfflineWithinSeconds) {
  RunningProgram game;
  auto start = std::chrono::steady_clock::now();
  Start(&game, false);
  ASSERT_TRUE(WaitForScreen("MenuPseudo", 1, 10.0)) << game.Err();
  EXPECT_LT(Since(start), 10.0);
  game.Key("Return");
  ASSERT_TRUE(WaitForScreen("MenuPrincipal", 1)) << game.Err();
  fenzo_test::Sleep(0.6);
  ClickTo(game, 1536, 1848, "MenuError");
  // The retry is there while offline: it leads through the connection screen.
  ClickTo(game, 1536, 2336, "MenuConnect");
  ASSERT_TRUE(WaitForScreen("MenuDonate", 1)) << game.Err();
  ClickTo(game, 1536, 3448, "MenuPrincipal");
  // Offline the lobby holds the solo table, and a solo game starts from it.
  ClickTo(game, 1536, 1248, "MenuLobby");
  Shot("lobby_offline");
  ClickTo(game, 1536, 1100, "MenuGame");
  fenzo_test::Sleep(1.0);
  Shot("solo_offline");
  int menus = Shown("MenuPrincipal") + 1;
  game.Key("Escape");
  ASSERT_TRUE(WaitForScreen("MenuPrincipal", menus)) << game.Err();
  fenzo_test::Sleep(0.6);
  Quit(game);
}

// The lobby's header says how many players the server holds: the server's
// own count, read after the lobby's first poll.
TEST_F(OnlineScreensProgram, TheLobbysHeaderShowsThePlayersOnline) {
  ASSERT_NO_FATAL_FAILURE(WithServers());
  RunningProgram game;
  Start(&game, true);
  ASSERT_TRUE(WaitForScreen("MenuPseudo", 1)) << game.Err();
  game.Key("Return");
  ASSERT_TRUE(WaitForScreen("MenuPrincipal", 1)) << game.Err();
  fenzo_test::Sleep(0.6);
  ClickTo(game, 1536, 1248, "MenuLobby");
  // The header's line, white over the wood, once the count was read: under
  // the welcome while browsing, at the top over the own table's seats.
  auto header_ink = [&](int top = 78) {
    fenzo_test::Image shot = fenzo_test::Screenshot(window_, getenv("DISPLAY"));
    long light = 0;
    for (int y = top; y < top + 30 && y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x) {
        const unsigned char* px = shot.At(x, y);
        if (px[0] > 200 && px[1] > 200 && px[2] > 200) ++light;
      }
    return light > 100;
  };
  auto start = std::chrono::steady_clock::now();
  while (!header_ink() && Since(start) < 10.0) fenzo_test::Sleep(0.1);
  EXPECT_TRUE(header_ink()) << "no count in the lobby's header";
  Shot("lobby_players");
  // The next visit's texts hold the count read at the last look.
  int menus = Shown("MenuPrincipal") + 1;
  game.Key("Escape");
  ASSERT_TRUE(WaitForScreen("MenuPrincipal", menus)) << game.Err();
  fenzo_test::Sleep(0.6);
  ClickTo(game, 1536, 1248, "MenuLobby");
  const std::string dump = Dump();
  const std::string label = "/Connexions\tPlayers online: ";
  size_t at = dump.rfind(label);
  ASSERT_NE(std::string::npos, at) << dump;
  const int count = std::atoi(dump.c_str() + at + label.size());
  const int server = std::atoi(Sql("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                                    "WHERE VARIABLE_NAME = 'THREADS_CONNECTED'").c_str());
  EXPECT_GE(count, 1) << "the game's own connection counts";
  EXPECT_LE(count, server) << "the server counts " << server << " with this statement's";
  // Above a creator's seats too.
  for (int visit = 0; visit < 2; ++visit) {
    menus = Shown("MenuPrincipal") + 1;
    game.Key("Escape");
    ASSERT_TRUE(WaitForScreen("MenuPrincipal", menus)) << game.Err();
    fenzo_test::Sleep(0.6);
    if (visit == 1) break;
    ClickTo(game, 1536, 1848, "MenuLobby");
    fenzo_test::Sleep(1.0);  // the first poll: the table and its seats
    EXPECT_TRUE(header_ink(25));
    Shot("lobby_players_creator");
  }
  Quit(game);
}

}  // namespace
