// The connection, ranking and error screens over the real task tree and the
// headless window, their workers against a private database server pair.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "cardgame/game_threads.h"
#include "cardgame/menu_screens.h"
#include "cardgame/online/online.h"
#include "cardgame/online_screens.h"
#include "cardgame/table_descriptor.h"
#include "cardgame/table_menus.h"
#include "tests/cardgame/front_end_fixture.h"
#include "tests/online/online_test_support.h"

namespace {

using onlinetest::Servers;

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The screens, with or without a database: Servers() starts a private pair.
class OnlineScreens : public fetest::FrontEnd {
 protected:
  void SetUp() override {
    FrontEnd::SetUp();
    NicknameWorkerSetDb(QuickDb);
  }
  void TearDown() override {
    if (stopped_) kill(servers_.DbPid(), SIGCONT);
    GameThreadsStopAll();
    NicknameWorkerSetDb(nullptr);
    OnlineProgram()->OnlineMode = 0;
    FrontEnd::TearDown();
    onlinetest::RemoveOwnServers(&servers_);
    unsetenv("FENZO_ONLINE_CONFIG");
  }
  static int QuickDb(const char*, const char*, int32_t*) { return 0; }

  // A private pair whose settings the program's context takes; the client
  // library is loaded from here on.
  void WithServers() {
    ASSERT_TRUE(onlinetest::StartOwnServers(&servers_)) << "the servers script failed";
    setenv("FENZO_ONLINE_CONFIG", servers_.config.c_str(), 1);
    unsetenv("FENZO_MYSQL_LIBRARY");
    // The program's context takes the settings now, once, as at the start-up.
    ASSERT_EQ(1, OnlineLoadDatabase());
  }
  // Root statements; the output without its last line feed.
  std::string Sql(const std::string& statements) {
    std::string out = servers_.Sql(statements);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::string Id() { return GetSaveData()->platformId; }
  // The game started online with a private pair, the player named.
  void OnlineAs(const char* nickname) {
    ASSERT_NO_FATAL_FAILURE(WithServers());
    StartGame();
    Name(nickname);
    ASSERT_EQ(1, OnlineProgram()->OnlineMode.load());
  }
  // The database stops answering (SIGSTOP), and answers again.
  void StopServer() {
    ASSERT_GT(servers_.DbPid(), 0);
    ASSERT_EQ(0, kill(servers_.DbPid(), SIGSTOP));
    stopped_ = true;
  }
  void ResumeServer() {
    kill(servers_.DbPid(), SIGCONT);
    stopped_ = false;
  }

  // Frames of 1/60 s on the fake clock with real time for the workers, until
  // the screen asks for a switch (at most `seconds` of real time).
  std::string WaitForRequest(double seconds, const char* key = nullptr) {
    auto start = std::chrono::steady_clock::now();
    while (Since(start) < seconds) {
      std::string asked = Requested(key);
      if (!asked.empty()) return asked;
      Tick();
      kwPlatformClockAdvance(1.0 / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return "";
  }
  bool Shown(pum_cTask* item) {
    pum_c2DTransform* node = MenuItemNode(item);
    return item && node && item->active && node->visible;
  }
  void Name(const char* nickname) { NicknameStore(GetSaveData()->nickname, nickname); }
  // The connection screen opened anew and passed.
  void Connect() {
    RequestScreen("MenuConnect");
    TickUntilIdle();
    ASSERT_TRUE(PassConnection());
  }

  // Frames of 1/60 s on the fake clock, up to limit or until the switch has
  // ended, each `pause` s of real time apart; the longest frame's real time
  // is kept in longest_.
  void Frames(int limit, bool until_idle, double pause = 0.0) {
    for (int i = 0; i < limit && !(until_idle && Idle()); i++) {
      auto start = std::chrono::steady_clock::now();
      Tick();
      longest_ = std::max(longest_, Since(start));
      kwPlatformClockAdvance(1.0 / 60);
      if (pause > 0) std::this_thread::sleep_for(std::chrono::duration<double>(pause));
    }
  }

  Servers servers_;
  bool stopped_ = false;
  double longest_ = 0;
};

// ---------------------------------------------------------------------------
// Connection

TEST_F(OnlineScreens, TheConnectionResultsFollowTheNicknameTheVersionAndTheRotation) {
  ASSERT_NO_FATAL_FAILURE(WithServers());
  StartGame();  // a fresh save: no nickname yet
  EXPECT_EQ("MenuPseudo", ScreenName());
  EXPECT_EQ(1, OnlineProgram()->OnlineMode.load());
  EXPECT_EQ("", Sql("SELECT id FROM players")) << "a player without a nickname is not registered";
  EXPECT_EQ(10u, std::strlen(OnlineProgram()->TodayText));

  // A named player whose row is missing gets one at the next start, with its
  // stale game and lobby rows gone; then the information screens in turn.
  std::string id = Id();
  Sql("INSERT INTO game (playing, identifier, data) VALUES ('M4', '" + id + "', 'x');"
      "INSERT INTO lobby (waiting, identifier0) VALUES ('M4', '" + id + "')");
  Name("ZORRO");
  const char* rotation[] = {"MenuDonate", "MenuOthers", "MenuFriends", "MenuDonate"};
  for (const char* expected : rotation) {
    OnlineProgram()->OnlineMode = 0;
    RequestScreen("MenuConnect");
    TickUntilIdle();
    ASSERT_TRUE(PassConnection());
    EXPECT_EQ(expected, ScreenName());
    EXPECT_EQ(1, OnlineProgram()->OnlineMode.load()) << expected;
  }
  EXPECT_EQ("ZORRO\t1\t1\t1\t1\t1\t0\t0\t0", Sql("SELECT name, extra2, extra3, extra4, score, (mac <> ''), level, played, time "
                                        "FROM players WHERE id = '" + id + "'"));
  EXPECT_EQ("0\t0", Sql("SELECT (SELECT COUNT(*) FROM game), (SELECT COUNT(*) FROM lobby)"));

  // A newer version on the server: the update notice, whatever the nickname.
  Sql("UPDATE version SET latest = 263, server = 263");
  for (const char* nickname : {"ZORRO", SAVEDATA_EMPTY_NAME}) {
    Name(nickname);
    RequestScreen("MenuConnect");
    TickUntilIdle();
    EXPECT_EQ("MenuVersion Error=0", WaitForRequest(15, "Error")) << nickname;
    TickUntilIdle();
    EXPECT_EQ(263, OnlineProgram()->ServerVersionValue);
  }
}

TEST_F(OnlineScreens, TheAlternativeServerIsTriedOnceAndKept) {
  ASSERT_NO_FATAL_FAILURE(WithServers());
  OnlineSettings& s = OnlineProgram()->settings;
  std::string host = s.dbHost;
  std::snprintf(s.dbAltHost, sizeof s.dbAltHost, "%s", s.dbHost);
  s.dbAltPort = s.dbPort;
  s.dbPort = 9;  // nothing listens there
  std::snprintf(s.dbHost, sizeof s.dbHost, "127.0.0.2");
  StartGame();
  EXPECT_EQ("MenuPseudo", ScreenName());
  EXPECT_EQ(1, OnlineProgram()->OnlineMode.load());
  EXPECT_EQ(servers_.dbPort, s.dbPort);
  EXPECT_EQ(host, s.dbHost);
  Name("ALT");
  OnlineProgram()->OnlineMode = 0;
  Connect();
  EXPECT_EQ("MenuDonate", ScreenName());
  EXPECT_EQ("ALT", Sql("SELECT name FROM players"));
}

TEST_F(OnlineScreens, ACancelBeforeTheDatabaseAnswersGoesOfflineAtOnceAndStaysOffline) {
  ASSERT_NO_FATAL_FAILURE(WithServers());
  // Main and alternative on the one stopped server: the worker's connects wait.
  OnlineProgram()->settings.dbAltPort = OnlineProgram()->settings.dbPort;
  ASSERT_GT(servers_.DbPid(), 0);
  ASSERT_EQ(0, kill(servers_.DbPid(), SIGSTOP));
  stopped_ = true;
  ASSERT_EQ(1, GameStart("MgrProject", ""));
  Name("LATE");
  TickUntilIdle();
  ASSERT_EQ("MenuConnect", ScreenName());
  auto* connect = Current<MenuConnect>();
  for (int frame = 0; frame < 90; frame++) {  // past the pause: the worker starts
    Tick();
    kwPlatformClockAdvance(1.0 / 60);
  }
  ASSERT_EQ(1, GetConnectState()->WorkerRunning.load());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto start = std::chrono::steady_clock::now();
  Click(connect->cancel);
  Tick();
  EXPECT_LT(Since(start), 0.5);
  EXPECT_EQ("MenuDonate", Requested());
  EXPECT_EQ(0, OnlineProgram()->OnlineMode.load());
  // The server answers after all: the worker, let run on, ends without going online.
  kill(servers_.DbPid(), SIGCONT);
  stopped_ = false;
  TickUntilIdle();
  for (int i = 0; i < 800 && GetConnectState()->WorkerRunning.load(); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(0, GetConnectState()->WorkerRunning.load());
  EXPECT_EQ(0, OnlineProgram()->OnlineMode.load()) << "no late OnlineMode";
  EXPECT_EQ("", Sql("SELECT id FROM players")) << "nothing registered after the cancel";
  // The next connection screen joins it and connects anew.
  RequestScreen("MenuConnect");
  TickUntilIdle();
  ASSERT_TRUE(PassConnection());
  EXPECT_EQ("MenuOthers", ScreenName());
  EXPECT_EQ(1, OnlineProgram()->OnlineMode.load());
}

TEST_F(OnlineScreens, WithoutTheClientLibraryTheStartGoesOfflineWithinSeconds) {
  StartGame();
  Name("SOLO");
  auto start = std::chrono::steady_clock::now();
  Connect();
  EXPECT_LT(Since(start), 5.0);
  EXPECT_EQ("MenuDonate", ScreenName());
  EXPECT_EQ(0, OnlineProgram()->OnlineMode.load());
  EXPECT_EQ(10u, std::strlen(OnlineProgram()->TodayText));
}

TEST_F(OnlineScreens, AWorkerThatCannotStartFinishesOfflineAtOnce) {
  ASSERT_NO_FATAL_FAILURE(WithServers());
  StartGame();
  EXPECT_EQ(1, OnlineProgram()->OnlineMode.load());
  // Every slot of the thread registry taken.
  std::atomic<int> hold{1};
  auto body = [](void* flag) {
    while (static_cast<std::atomic<int>*>(flag)->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  int started = 0;
  while (GameThreadStart(body, &hold, &hold) > 0) started++;
  ASSERT_GT(started, 0);
  Name("FULL");
  OnlineProgram()->OnlineMode = 0;
  auto start = std::chrono::steady_clock::now();
  Connect();
  EXPECT_LT(Since(start), 2.0) << "no waiting for a click";
  EXPECT_EQ("MenuDonate", ScreenName());
  EXPECT_EQ(0, OnlineProgram()->OnlineMode.load());
  EXPECT_EQ("", Sql("SELECT id FROM players"));
  GameThreadsStopAll();
}

// ---------------------------------------------------------------------------
// Error

TEST_F(OnlineScreens, TheErrorScreenShowsTheMessageOfItsCode) {
  StartGame();
  struct Case {
    const char* error;  // null: no parameter
    const char* text;
    float scale;
  } cases[] = {{nullptr, "TR031", 3.6f}, {"0", "TR031", 3.6f}, {"1", "TR139\nTR125", 2.8f},
               {"2", "TR140", 2.8f},     {"3", "TR102", 2.8f}, {"7", "TR031", 3.6f}};
  for (const Case& c : cases) {
    core_cParamList params;
    if (c.error) params.Set("Error", c.error);
    // The lobby passes its code under another name: never shown.
    params.Set("Messy", "ERR_05");
    Open("MenuError", &params);
    auto* screen = Current<MenuError>();
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ(c.text, Text(screen->message)) << (c.error ? c.error : "none");
    EXPECT_EQ(c.scale, MenuItemNode(screen->message)->scaleX) << (c.error ? c.error : "none");
    EXPECT_EQ(1536, MenuItemNode(screen->message)->x);
    EXPECT_EQ(1248, MenuItemNode(screen->message)->y);
  }
}

// The database stops answering: the error screen opens and its frames run on
// while the lobby is left beside them, a second leave (the donation screen's)
// meanwhile changes nothing, and the leave ends once the server answers again.
// A lobby opened before that waits for it rather than lose its new table to it.
TEST_F(OnlineScreens, TheErrorScreenLeavesTheLobbyWithoutWaitingForAStoppedServer) {
  ASSERT_NO_FATAL_FAILURE(WithServers());
  StartGame();
  Name("STUCK");
  ASSERT_EQ(1, OnlineProgram()->OnlineMode.load());
  const std::string own = "SELECT COUNT(*) FROM lobby WHERE identifier0 = '" + Id() + "'";
  Sql("INSERT INTO lobby (waiting, identifier0) VALUES ('M4', '" + Id() + "')");
  ASSERT_GT(servers_.DbPid(), 0);
  ASSERT_EQ(0, kill(servers_.DbPid(), SIGSTOP));
  stopped_ = true;
  RequestScreen("MenuError");
  Frames(400, true);
  ASSERT_EQ("MenuError", ScreenName());
  Frames(60, false);
  RequestScreen("MenuDonate");
  Frames(400, true);
  ASSERT_EQ("MenuDonate", ScreenName());
  Frames(60, false);
  printf("the longest frame beside the stopped server: %.3f s\n", longest_);
  EXPECT_LT(longest_, 1.0) << "a frame waited on the stopped server";

  // The server answers again: the table goes, the connection is closed.
  kill(servers_.DbPid(), SIGCONT);
  stopped_ = false;
  auto gone = std::chrono::steady_clock::now();
  while (Sql(own) != "0" && Since(gone) < 15) Frames(10, false);
  EXPECT_EQ("0", Sql(own)) << "the own table stayed";

  // Stopped again, a creator's lobby opened behind a leave: it creates its
  // table once the leave is over, and keeps it.
  RequestScreen("MenuPrincipal");
  Frames(400, true);
  Sql("INSERT INTO lobby (waiting, identifier0) VALUES ('M4', '" + Id() + "')");
  ASSERT_EQ(0, kill(servers_.DbPid(), SIGSTOP));
  stopped_ = true;
  RequestScreen("MenuError");
  Frames(400, true);
  ASSERT_EQ("MenuError", ScreenName());
  std::thread resume([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(servers_.DbPid(), SIGCONT);
  });
  core_cParamList create;
  create.Set("Create", "1");
  RequestScreen("MenuLobby", &create);
  Frames(400, true);
  resume.join();
  stopped_ = false;
  ASSERT_EQ("MenuLobby", ScreenName());
  Frames(120, false);
  LobbyLeaveWait();  // the lobby's set-up follows the leave on the lobby's worker
  Frames(2, false);
  EXPECT_EQ("1", Sql(own)) << "the lobby's table went with the leave";
  EXPECT_EQ(0, OnlineProgram()->lobby.LobbyState) << OnlineProgram()->lobby.LobbyErrorCode;
}

// A database that stops answering under the lobby: its poll waits on the
// lobby's worker, never in a frame; once it has waited longer than a poll's
// period the status says that the server does not answer, and "Quitter"
// leaves at once (the poll ends on its own, its result dropped).
TEST_F(OnlineScreens, AStoppedServerUnderTheLobbyIsSaidAndQuitterLeavesAtOnce) {
  ASSERT_NO_FATAL_FAILURE(OnlineAs("SILENT"));
  core_cParamList browse;
  browse.Set("Create", "0");
  Open("MenuLobby", &browse);
  auto* lobby = Current<MenuLobby>();
  ASSERT_NE(nullptr, lobby);
  Frames(100, false, 0.005);  // the first poll, the server answering
  const std::string welcome = Text(lobby->StatusText());
  const std::string silent = TranslateOrKey("TR176");
  ASSERT_NO_FATAL_FAILURE(StopServer());
  longest_ = 0;
  kwPlatformClockAdvance(10.5);  // the next poll is due
  Frames(5, false, 0.005);
  EXPECT_EQ(welcome, Text(lobby->StatusText())) << "not before a poll's period";
  kwPlatformClockAdvance(10.5);
  Frames(2, false, 0.005);
  EXPECT_EQ(silent, Text(lobby->StatusText()));
  Click(lobby->QuitButton());
  EXPECT_EQ("MenuPrincipal", Requested()) << "Quitter leaves at once";
  Frames(60, false, 0.005);
  EXPECT_EQ("MenuPrincipal", ScreenName());
  printf("the longest frame under the lobby with the server stopped: %.3f s\n", longest_);
  EXPECT_LT(longest_, 1.0) << "a frame waited on the stopped server";
  ResumeServer();
  LobbyLeaveWait();
}

// The error screen after a stopped server, then a solo table: the table opens
// at once, while the leave and the start's count still wait on the server.
TEST_F(OnlineScreens, ASoloTableAfterTheErrorScreenOfAStoppedServerOpensAtOnce) {
  ASSERT_NO_FATAL_FAILURE(OnlineAs("ALONE"));
  Sql("INSERT INTO lobby (waiting, identifier0) VALUES ('M4', '" + Id() + "')");
  ASSERT_NO_FATAL_FAILURE(StopServer());
  RequestScreen("MenuError");
  Frames(400, true);
  ASSERT_EQ("MenuError", ScreenName());
  core_cParamList browse;
  browse.Set("Create", "0");
  RequestScreen("MenuLobby", &browse);
  Frames(400, true);
  auto* lobby = Current<MenuLobby>();
  ASSERT_NE(nullptr, lobby);
  Frames(10, false);
  ASSERT_NE(nullptr, lobby->SoloButton());
  Click(lobby->SoloButton());
  EXPECT_EQ("MenuGame SessionID=0xffffffff", Requested("SessionID"));
  Frames(400, true);
  EXPECT_EQ("MenuGame", ScreenName());
  Frames(120, false);
  printf("the longest frame from the error screen to the solo table: %.3f s\n", longest_);
  EXPECT_LT(longest_, 1.0) << "a frame waited on the stopped server";
  ResumeServer();
  LobbyLeaveWait();
  EXPECT_EQ("0", Sql("SELECT COUNT(*) FROM lobby WHERE identifier0 = '" + Id() + "'")) << "the leave came";
}

// The solo table, opened while its start's count waits on a stopped server,
// is left at once: its exit closes nothing on this thread, and no frame waits
// for the count.
TEST_F(OnlineScreens, ASoloTableLeftWhileItsCountWaitsOnAStoppedServerLeavesAtOnce) {
  ASSERT_NO_FATAL_FAILURE(OnlineAs("QUICK"));
  core_cParamList browse;
  browse.Set("Create", "0");
  RequestScreen("MenuLobby", &browse);
  Frames(400, true);
  auto* lobby = Current<MenuLobby>();
  ASSERT_NE(nullptr, lobby);
  Frames(60, false, 0.005);  // the first poll, the server answering: the lobby's connection is open
  ASSERT_NE(nullptr, lobby->SoloButton());
  ASSERT_NO_FATAL_FAILURE(StopServer());
  longest_ = 0;
  Click(lobby->SoloButton());
  Frames(400, true);
  auto* table = Current<MenuGame>();
  ASSERT_NE(nullptr, table);
  Frames(5, false);
  Click(table->Items().home);
  Frames(2, false);  // the frame that takes the quit
  Frames(400, true);
  EXPECT_EQ("MenuPrincipal", ScreenName());
  printf("the longest frame from the solo click to the main menu: %.3f s\n", longest_);
  EXPECT_LT(longest_, 0.5) << "a frame waited on the stopped server";
  ResumeServer();
  LobbyLeaveWait();
}

// An online table still waiting for its game row behind a stopped server:
// Quitter goes to the main menu, not the error screen, within a fade; the
// opening's thread ends on its own.
TEST_F(OnlineScreens, QuitterOnATableWaitingForItsRowGoesToTheMainMenuAtOnce) {
  ASSERT_NO_FATAL_FAILURE(OnlineAs("GUEST"));
  ASSERT_NO_FATAL_FAILURE(StopServer());
  core_cParamList open;
  open.Set("SessionID", "WIN32creator");
  open.Set("Player", "1");
  RequestScreen("MenuGame", &open);
  Frames(400, true);
  auto* table = Current<MenuGame>();
  ASSERT_NE(nullptr, table);
  Frames(30, false, 0.005);  // the opening waits on the server
  longest_ = 0;
  auto start = std::chrono::steady_clock::now();
  Click(table->Items().quitter);
  std::string asked;
  while (asked.empty() && Since(start) < 5) {
    Frames(1, false, 0.002);
    asked = Requested();
  }
  const double took = Since(start);
  EXPECT_EQ("MenuPrincipal", asked);
  printf("Quitter to the main menu's switch: %.3f s\n", took);
  EXPECT_LT(took, 1.0);
  Frames(400, true);
  EXPECT_EQ("MenuPrincipal", ScreenName());
  Frames(30, false, 0.005);
  EXPECT_EQ("MenuPrincipal", ScreenName()) << "the opening's failure came after the leave";
  EXPECT_LT(longest_, 0.5) << "a frame waited on the stopped server";
  ResumeServer();
  auto resumed = std::chrono::steady_clock::now();
  while (GameSyncIsRunning() && Since(resumed) < 10) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(0, GameSyncIsRunning()) << "the opening's thread ended by itself";
}

TEST_F(OnlineScreens, TheRetryIsHiddenWhileOnlineAndOkEndsTheProgramOnlyForCodeTwo) {
  StartGame();
  core_cParamList none;
  Open("MenuError", &none);
  auto* screen = Current<MenuError>();
  OnlineProgram()->OnlineMode = 1;
  Tick();
  EXPECT_FALSE(Shown(screen->retry));
  Click(screen->retry);
  EXPECT_EQ("", Requested()) << "a hidden retry does not react";
  OnlineProgram()->OnlineMode = 0;
  Tick();
  EXPECT_TRUE(Shown(screen->retry));
  EXPECT_EQ(1536, MenuItemNode(screen->retry)->x);
  EXPECT_EQ(2336, MenuItemNode(screen->retry)->y);
  Click(screen->retry);
  EXPECT_EQ("MenuConnect", Requested());
  TickUntilIdle();
  ASSERT_TRUE(PassConnection());

  Open("MenuError", &none);
  Click(Current<MenuError>()->ok);
  EXPECT_EQ("MenuPrincipal", Requested());
  EXPECT_FALSE(kwExitRequested());
  TickUntilIdle();

  core_cParamList two;
  two.Set("Error", "2");
  Open("MenuError", &two);
  Click(Current<MenuError>()->ok);
  EXPECT_TRUE(kwExitRequested()) << "the program's one way out";
  EXPECT_EQ("", Requested());
}

// ---------------------------------------------------------------------------
// Ranking

class RankingScreen : public OnlineScreens {
 protected:
  // Players in rank order (score, then identifier), the player among them.
  void Players(const std::string& rows) {
    Sql("DELETE FROM players; INSERT INTO players (id, name, score, level) VALUES " + rows);
  }
  // The ranking screen opened online, its worker done, the display built.
  MenuClassement* OpenRanking() {
    OnlineProgram()->OnlineMode = 1;
    RequestScreen("MenuClassement");
    TickUntilIdle();
    auto* screen = Current<MenuClassement>();
    if (!screen) return nullptr;
    auto start = std::chrono::steady_clock::now();
    while (!GetRankingState()->displayBuilt && Since(start) < 10) {
      Tick();
      kwPlatformClockAdvance(1.0 / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return GetRankingState()->displayBuilt ? screen : nullptr;
  }
  std::string Row(MenuClassement* screen, int i) {
    return Text(screen->rowName[i]) + "|" + Text(screen->rowScore[i]) + "|" +
           (Shown(screen->rowIcon[i]) ? screen->rowIcon[i]->params.GetString("Spr", "") : "");
  }
};

TEST_F(RankingScreen, TheRowsComeFromTheDatabaseInRankOrder) {
  ASSERT_NO_FATAL_FAILURE(WithServers());
  StartGame();
  Name("ME");
  std::string id = Id();
  struct Case {
    const char* what;
    std::string rows;
    int32_t level;
    // Score1, Score2, Score3, Score (the player), Prev, Next.
    const char* expected[6];
  } cases[] = {
      {"two players: no third",
       "('" + id + "', 'ME', 900, 3), ('LINUXb', 'BOB', 500, 1)",
       3,
       {"1. ME|900|windows", "2. BOB|500|linux", "||", "1. ME|900|windows", "||", "2. BOB|500|linux"}},
      {"rank 0: no row above",
       "('" + id + "', 'ME', 900, 3), ('LINUXb', 'BOB', 500, 1), ('WIN32c', 'CAT', 400, 2), ('AND1d', 'DAN', 5, 0)",
       3,
       {"1. ME|900|windows", "2. BOB|500|linux", "3. CAT|400|windows", "1. ME|900|windows", "||",
        "2. BOB|500|linux"}},
      {"in the middle",
       "('IOSa', 'ANN', 900, 5), ('OSXb', 'BOB', 500, 1), ('" + id + "', 'ME', 400, 1), ('LINUXd', 'DAN', 5, 0)",
       1,
       {"1. ANN|900|ios", "2. BOB|500|osx", "3. ME|400|windows", "3. ME|400|windows", "2. BOB|500|osx",
        "4. DAN|5|linux"}},
      {"two players after four: the third saved before is emptied",
       "('" + id + "', 'ME', 900, 3), ('LINUXb', 'BOB', 500, 1)",
       3,
       {"1. ME|900|windows", "2. BOB|500|linux", "||", "1. ME|900|windows", "||", "2. BOB|500|linux"}},
  };
  for (const Case& c : cases) {
    Players(c.rows);
    MenuClassement* screen = OpenRanking();
    ASSERT_NE(nullptr, screen) << c.what;
    for (int i = 0; i < 6; i++) EXPECT_EQ(c.expected[i], Row(screen, i)) << c.what << ", row " << i;
    EXPECT_EQ(c.level, int(GetSaveData()->level)) << c.what;
    EXPECT_EQ(c.level, int(GetSaveData()->databaseLevel)) << c.what;
    for (pum_cTask* item : screen->waiting) EXPECT_FALSE(Shown(item)) << c.what;
    EXPECT_FALSE(Shown(screen->waitOk)) << c.what;
    EXPECT_TRUE(Shown(screen->resultOk)) << c.what;
  }
  // Level 3 of the first case was shown as "TR130 : TR133" with its emblem; the saved record holds the rows.
  Players("('" + id + "', 'ME', 900, 3)");
  MenuClassement* screen = OpenRanking();
  ASSERT_NE(nullptr, screen);
  EXPECT_EQ("TR130 : TR133", Text(screen->rankText));
  ASSERT_NE(nullptr, screen->emblem);
  EXPECT_STREQ("confirme", screen->emblem->params.GetString("Spr", ""));
  SaveData back;
  SaveDataSetFresh(&back, "");
  kwMemCardShutdown();
  kwOpenSaveData(SAVEDATA_FILE_NAME, &back, sizeof back, "Fenzo", 0);
  EXPECT_EQ(900, int(back.score));
  EXPECT_EQ(0, int(back.rank));
  EXPECT_STREQ("ME", back.topThree[0].name);
  EXPECT_EQ('W', int(back.topThree[0].platform));
}

TEST_F(RankingScreen, AScoreOfZeroKeepsTheSavedNeighboursAndShowsNoRowBelow) {
  ASSERT_NO_FATAL_FAILURE(WithServers());
  StartGame();
  Name("ME");
  SaveData* save = GetSaveData();
  save->rowAbove = SaveRankRow{70, "OLDUP", 'L', 4};
  save->rowBelow = SaveRankRow{60, "OLDDOWN", 'W', 6};
  Players("('IOSa', 'ANN', 900, 2), ('" + Id() + "', 'ME', 0, 0)");
  MenuClassement* screen = OpenRanking();
  ASSERT_NE(nullptr, screen);
  EXPECT_EQ(0, int(save->score));
  EXPECT_EQ(70, int(save->rowAbove.score));
  EXPECT_STREQ("OLDDOWN", save->rowBelow.name);
  EXPECT_EQ("5. OLDUP|70|linux", Row(screen, 4));
  EXPECT_EQ("||", Row(screen, 5)) << "no row below a player without a score";
  EXPECT_FALSE(Shown(screen->rankText)) << "level 0 has no name";
  EXPECT_EQ(nullptr, screen->emblem);
}

TEST_F(RankingScreen, EscapeTwiceAsksOnceAndOfflineAsksForTheErrorScreen) {
  StartGame();
  OnlineProgram()->OnlineMode = 1;
  Open("MenuClassement");
  Escape();
  EXPECT_EQ("MenuPrincipal", Requested());
  GetScreenManager()->state = pum_cModeMgr::kIdle;  // forget it, as a slow switch would
  Escape();
  EXPECT_EQ("", Requested()) << "the latch holds";
  GetScreenManager()->EnableForward(true);

  OnlineProgram()->OnlineMode = 0;
  RequestScreen("MenuClassement");
  TickUntilIdle();
  EXPECT_EQ("MenuError", ScreenName());
}

}  // namespace
