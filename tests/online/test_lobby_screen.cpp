// The lobby and table creation screens over the game's real sprites
// (headless): their items and places, the keys they take, the switches they
// ask for; offline, and with two clients in one process on a private server
// pair, each screen run with its own client current: a table created, listed,
// joined, ticked ready and started until both reach the table screen with the
// synchronisation open, pages of tables, the robot seat, leaving.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cardgame/game_threads.h"
#include "cardgame/table_descriptor.h"
#include "cardgame/table_menus.h"
#include "cardgame/widgets.h"
#include "engine/framework/framework.h"
#include "platform/platform.h"
#include "tests/cardgame/sprite_scene_fixture.h"
#include "tests/cardgame/switch_recorder.h"
#include "tests/online/sync_fixture.h"

namespace {

using synctest::Client;
using synctest::Use;

bool Visible(const pum_cTask* t) { return t && t->transformNode && t->transformNode->visible; }
bool Shown(const pum_cTask* t) { return t && t->active && Visible(t); }
pum_c2DTransform* Node(const pum_cTask* t) { return static_cast<pum_c2DTransform*>(t->transformNode); }

void ExpectAt(const pum_cTask* t, float x, float y, const std::string& what) {
  ASSERT_NE(nullptr, t) << what;
  EXPECT_FLOAT_EQ(x, Node(t)->x) << what;
  EXPECT_FLOAT_EQ(y, Node(t)->y) << what;
}

std::string Label(pum_cTask* t) {
  auto* button = dynamic_cast<FenzoLobbyButton*>(t);
  return button ? button->GetLabel() : "";
}

class LobbyScreen : public GameSpriteScene {
 protected:
  void SetUp() override {
    GameSpriteScene::SetUp();
    if (HasFatalFailure()) return;
    kwRegisterTaskClass(new pum_cTaskFactoryOf<SwitchRecorder>("SwitchRecorder"));
    kwRegisterTaskClass(new pum_cTaskFactoryOf<MenuCreation>("MenuCreation"));
    kwRegisterTaskClass(new pum_cTaskFactoryOf<MenuLobby>("MenuLobby"));
    kwRegisterTaskClass(new pum_cTaskFactoryOf<MenuGame>("MenuGame"));
    core_cParamList none;
    root_ = kwCreateTask("Root", "2DNode", &none);
    ASSERT_NE(nullptr, root_);
    kwSetRootTask(root_);
    root_->Init(false);
    dir_ = std::filesystem::temp_directory_path() /
           ("fenzo_lobby_screen_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    setenv("FENZO_SAVE_DIR", dir_.c_str(), 1);
    kwMemCardShutdown();
    SaveDataSetFresh(GetSaveData(), "WIN32screens");
    kwPlatformClockUseFake(true);
    kwKeyClear();
  }
  void TearDown() override {
    kwKeyClear();
    kwPlatformClockUseFake(false);
    kwMemCardShutdown();
    unsetenv("FENZO_SAVE_DIR");
    std::filesystem::remove_all(dir_);
    GameSpriteScene::TearDown();
  }

  // A screen of its own recorder (the screen manager's place).
  template <class T>
  T* Open(const char* type, const char* params, SwitchRecorder** recorder) {
    core_cParamList none, list(params);
    auto* parent = static_cast<SwitchRecorder*>(root_->CreateChild("Fenzo", "SwitchRecorder", 1, &none, true, 0));
    *recorder = parent;
    return dynamic_cast<T*>(parent->CreateChild(type, type, 1, &list, true, 0));
  }
  static void Frame(pum_cTask* screen) {
    kwKeyUpdate();
    screen->Update();
  }
  // A key pressed over one frame and released at the next, as a player types.
  static void Key(pum_cTask* screen, int code) {
    kwHeadlessKey(code, GLFW_PRESS);
    Frame(screen);
    kwHeadlessKey(code, GLFW_RELEASE);
    Frame(screen);
  }

  pum_cTask* root_ = nullptr;
  std::filesystem::path dir_;
};

// ---------------------------------------------------------------------------
// Offline

TEST_F(LobbyScreen, EachCreationButtonOpensTheLobbyForItsLengthAndEscapeLeavesOnce) {
  SwitchRecorder* to = nullptr;
  auto* creation = Open<MenuCreation>("MenuCreation", "", &to);
  ASSERT_NE(nullptr, creation);
  // The button named for ten rounds asks for four ("M4", mode 1) and the
  // one named for four asks for ten ("M10", mode 2), as their captions say.
  struct Case {
    const char* name;
    const char* caption;
    float y;
    const char* screen;
    const char* create;
  } cases[] = {{"Manche10", "TR044", 548, "MenuLobby", "1"},   {"Manche4", "TR045", 1148, "MenuLobby", "2"},
               {"Points500", "TR046", 1748, "MenuLobby", "3"}, {"Points1000", "TR047", 2348, "MenuLobby", "4"},
               {"Quitter", "TR006", 3496, "MenuPrincipal", ""}};
  for (int i = 0; i < MenuCreation::kButtons; ++i) {
    const Case& c = cases[i];
    pum_cTask* button = creation->Button(i);
    ASSERT_NE(nullptr, button) << c.name;
    EXPECT_STREQ(c.name, button->name.GetText());
    EXPECT_STREQ(c.caption, button->params.GetString("Text", ""));
    Node(button)->SetPos(0, 0);
    Frame(creation);
    ExpectAt(button, 1536, c.y, std::string(c.name) + " put back");
    creation->OnCommand(button);
    ASSERT_EQ(static_cast<size_t>(i + 1), to->to.size());
    EXPECT_EQ(c.screen, to->to.back()) << c.name;
    EXPECT_STREQ(c.create, to->params.GetString("Create", "")) << c.name;
  }
  to->to.clear();
  Key(creation, GLFW_KEY_ESC);
  Key(creation, GLFW_KEY_ESC);
  ASSERT_EQ(1u, to->to.size()) << "a second Escape before the switch asks nothing";
  EXPECT_EQ("MenuPrincipal", to->to[0]);
  EXPECT_EQ(0, to->params.Count());
}

TEST_F(LobbyScreen, OfflineTheSoloTableStandsAloneWithoutArrowsUnderASummaryWithoutSeats) {
  SwitchRecorder* to = nullptr;
  auto* lobby = Open<MenuLobby>("MenuLobby", "Create=0", &to);
  ASSERT_NE(nullptr, lobby);
  for (int i = 0; i < 3; ++i) Frame(lobby);
  ASSERT_NE(nullptr, lobby->SoloButton());
  EXPECT_TRUE(Shown(lobby->SoloButton()));
  ExpectAt(lobby->SoloButton(), 1536, 1100, "solo table");
  EXPECT_EQ("P5001PROBOT________ID0xffffffff2Pnone__________IDfree", Label(lobby->SoloButton()));
  EXPECT_EQ(nullptr, lobby->TableButton(1));
  EXPECT_EQ(nullptr, lobby->TableButton(2));
  EXPECT_FALSE(Shown(lobby->UpButton()));
  EXPECT_FALSE(Shown(lobby->DownButton()));
  EXPECT_TRUE(Shown(lobby->QuitButton()));
  ExpectAt(lobby->StatusText(), 1536, 100, "status while browsing");
  EXPECT_NE(nullptr, strstr(lobby->StatusText()->GetText(), "---")) << lobby->StatusText()->GetText();
  EXPECT_FALSE(Visible(lobby->ChatInput()));
  EXPECT_FALSE(Visible(lobby->TextBox()));
  EXPECT_FALSE(Visible(lobby->PlayersText())) << "no server, no count";
  for (int p = 0; p < MenuLobby::kPlatforms; ++p)
    for (int seat = 0; seat < 2; ++seat) EXPECT_FALSE(Shown(lobby->Tick(seat, p)));

  lobby->OnCommand(lobby->SoloButton());
  ASSERT_EQ(1u, to->to.size());
  EXPECT_EQ("MenuGame", to->to[0]);
  EXPECT_STREQ("0xffffffff", to->params.GetString("SessionID", ""));
  EXPECT_STREQ("0", to->params.GetString("Player", ""));
  EXPECT_EQ(0, OnlineProgram()->lobby.LobbyState);
}

TEST_F(LobbyScreen, EscapeLeavesOnceAndOnlyWhileQuitterIsShown) {
  SwitchRecorder* to = nullptr;
  auto* lobby = Open<MenuLobby>("MenuLobby", "Create=0", &to);
  ASSERT_FALSE(Visible(lobby->QuitButton())) << "hidden until the first frame";
  kwHeadlessKey(GLFW_KEY_ESC, GLFW_PRESS);
  kwKeyUpdate();
  kwHeadlessKey(GLFW_KEY_ESC, GLFW_RELEASE);
  kwKeyUpdate();
  lobby->Update();  // Escape released while "Quitter" is still hidden
  EXPECT_TRUE(to->to.empty());
  Frame(lobby);
  Key(lobby, GLFW_KEY_ESC);
  Key(lobby, GLFW_KEY_ESC);
  ASSERT_EQ(1u, to->to.size());
  EXPECT_EQ("MenuPrincipal", to->to[0]);
}

// The platform of each seat comes from its identifier's first character; a
// robot ("0x...") or an unknown one shows no tick; the own tick is the ready
// button, the other seat's shows its ready flag.
TEST_F(LobbyScreen, EachSeatShowsThePlatformTickOfItsIdentifier) {
  SwitchRecorder* to = nullptr;
  auto* lobby = Open<MenuLobby>("MenuLobby", "Create=1", &to);  // offline: no row, no poll work
  ASSERT_NE(nullptr, lobby);
  OnlineLobby& l = OnlineProgram()->lobby;
  GetGameSession()->OwnSeat = 0;
  struct Case {
    const char* id;
    int platform;  // -1: no tick
  } cases[] = {{"1abc", 0}, {"Aphone", 0}, {"Ipad", 1}, {"LINUXguest", 2}, {"WIN32x", 3},
               {"OSXmac", 4}, {"0xffffffff", -1}, {"", -1}, {"win32lower", -1}};
  for (const Case& c : cases) {
    strcpy(l.LobbySeatIds[0], "WIN32own");
    strcpy(l.LobbySeatIds[1], c.id);
    l.LobbySeatReady[1] = 1;
    l.LobbyPollTime = OnlineClockNow(OnlineProgram());  // no poll: the seats stay as set
    Frame(lobby);
    for (int p = 0; p < MenuLobby::kPlatforms; ++p) {
      EXPECT_EQ(p == 3, Shown(lobby->Tick(0, p))) << c.id << " own seat, platform " << p;
      EXPECT_EQ(p == c.platform, Visible(lobby->Tick(1, p))) << c.id << " platform " << p;
      EXPECT_FALSE(lobby->Tick(1, p)->active) << "the other seat's tick takes no click";
    }
    if (c.platform >= 0) {
      ExpectAt(lobby->Tick(1, c.platform), 2672, 1174, c.id);
      EXPECT_EQ(1, dynamic_cast<pum_c2DItemEx*>(lobby->Tick(1, c.platform))->GetFrame()) << "ready seat";
    }
  }
  ExpectAt(lobby->Tick(0, 3), 2672, 814, "own tick");
  EXPECT_TRUE(Visible(lobby->ReadyHint())) << "not ready yet";
  EXPECT_FLOAT_EQ(904, Node(lobby->ReadyHint())->y);
  lobby->OnCommand(lobby->Tick(0, 3));
  EXPECT_EQ(1, l.LobbyOwnReady);
  l.LobbyPollTime = OnlineClockNow(OnlineProgram());
  Frame(lobby);
  EXPECT_FALSE(Visible(lobby->ReadyHint()));
  EXPECT_EQ(0, dynamic_cast<FenzoTickButton*>(lobby->Tick(0, 3))->checked) << "frame 1 once ready";
  EXPECT_TRUE(to->to.empty());
}

// The creator's name comes from another client's row: only letters and digits
// of it reach the chat's "/join".
TEST(LobbyChannel, TheTableChannelKeepsLettersAndDigitsOfTheNameBeforeItsFirstUnderscore) {
  struct Case {
    const char* name;
    const char* channel;
  } cases[] = {{"Alice_________", "#Alice"},      {"Bob", "#Bob"},          {"R2d2__x", "#R2d2"},
               {"a b,c\r\nJOIN #x", "#abcJOINx"}, {"\xe9t\xe9_", "#t"}, {"", "#"},
               {"_Alice", "#"},                   {nullptr, "#"}};
  for (const Case& c : cases) {
    char out[96];
    LobbyChannelName(out, sizeof out, c.name);
    EXPECT_STREQ(c.channel, out) << (c.name ? c.name : "(null)");
  }
  char small[4];
  EXPECT_EQ(3u, LobbyChannelName(small, sizeof small, "Alice"));
  EXPECT_STREQ("#Al", small);
}

// The number the header shows: the server's count, or the `connexions` text
// when the count is 0 or less, kept short and free of what the text items
// would read as escapes.
TEST(LobbyPlayers, TheServersCountOrElseTheConnexionsText) {
  struct Case {
    int count;
    const char* connexions;
    const char* shown;
  } cases[] = {{12, "37", "12"},          {1, nullptr, "1"},      {0, "37", "37"},
               {-1, "37", "37"},          {0, "", ""},            {0, nullptr, ""},
               {0, "   ", ""},            {0, " 40 ", "40"},      {0, "1\\n_2", "1n2"},
               {0, "12\r\n\t", "12"},       {0, "12345678901234567890", "123456789012345"},
               {0, "\xe9t\xe9", "\xe9t\xe9"}};
  for (const Case& c : cases) {
    char out[ONLINE_PLAYERS_TEXT_SIZE] = "x";
    EXPECT_EQ(strlen(c.shown), LobbyPlayersShown(out, sizeof out, c.count, c.connexions))
        << c.count << " " << (c.connexions ? c.connexions : "(null)");
    EXPECT_STREQ(c.shown, out) << c.count << " " << (c.connexions ? c.connexions : "(null)");
  }
  char small[3];
  EXPECT_EQ(2u, LobbyPlayersShown(small, sizeof small, 1234, nullptr));
  EXPECT_STREQ("12", small);
}

// ---------------------------------------------------------------------------
// Two clients on a private server pair

// Waits (real time, the chat's answers) until done() holds; -> done().
template <class Done, class Step>
bool Within(double seconds, Done done, Step step) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && std::chrono::steady_clock::now() < end) {
    step();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

class OnlineLobbyScreen : public LobbyScreen {
 protected:
  void SetUp() override {
    LobbyScreen::SetUp();
    if (HasFatalFailure()) return;
    kwSetErrorHandler(core_Nop);
    ASSERT_EQ(kwLoadMySQL(), 1);
    ASSERT_TRUE(onlinetest::StartOwnServers(&servers_)) << "the servers script failed";
    synctest::Pair::WatchAccount(servers_);
    pair_.reset(new synctest::Pair(servers_, ""));
    for (Client* c : {&A(), &B()}) {
      // The screen's own saves go nowhere.
      c->ctx.records->save.theme = 0;
      c->ctx.chat.SetNicknameSource(c->ctx.records->save.nickname);
    }
  }
  void TearDown() override {
    EXPECT_EQ(0, DbForbiddenCalls()) << "a database call on the screens' frames";
    if (stopped_) kill(servers_.DbPid(), SIGCONT);
    for (Client* c : {&A(), &B()}) {
      if (!pair_) break;
      Use(c);
      c->ctx.chat.Disconnect();
    }
    Use(nullptr);
    if (root_) {
      // The screens go (MenuGame's exit joins its thread) with their client current.
      for (auto& screen : screens_) {
        Use(screen.first);
        screen.second->Destroy();
      }
      Use(nullptr);
    }
    pair_.reset();
    onlinetest::RemoveOwnServers(&servers_);
    kwSetErrorHandler(nullptr);
    LobbyScreen::TearDown();
  }
  Client& A() { return pair_->a; }
  Client& B() { return pair_->b; }

  // The client's screen, opened with the client current.
  template <class T>
  T* OpenFor(Client* c, const char* type, const std::string& params, SwitchRecorder** to) {
    Use(c);
    FramesThread frames;
    T* screen = Open<T>(type, params.c_str(), to);
    screens_.push_back({c, *to});
    return screen;
  }
  // The screen goes (with its recorder) while its client is current.
  void Close(pum_cTask* recorder) {
    for (auto it = screens_.begin(); it != screens_.end(); ++it) {
      if (it->second != recorder) continue;
      Use(it->first);
      FramesThread frames;
      recorder->Destroy();
      screens_.erase(it);
      return;
    }
  }
  void FrameFor(Client* c, pum_cTask* screen, int n = 1) {
    Use(c);
    FramesThread frames;
    for (int i = 0; i < n; ++i) Frame(screen);
  }
  // While the screens' set-ups, frames and exits run, this thread is the
  // frame thread: it reaches the database on workers only.
  struct FramesThread {
    FramesThread() { DbForbidCallingThread(true); }
    ~FramesThread() { DbForbidCallingThread(false); }
  };
  // A frame, then frames until the lobby's job it started (or that was under
  // way) has ended and the frame that applied its result has run.
  void Settle(Client* c, pum_cTask* screen) {
    FrameFor(c, screen);
    EXPECT_TRUE(Within(20, [&] { return !LobbyWorkBusy(); }, [&] { FrameFor(c, screen); }))
        << c->id << ": the lobby's job did not end";
  }
  // Both screens' frames until their polls' results show, then the clocks
  // on (a poll is due after 10 s).
  void Round(MenuLobby* a, MenuLobby* b, double seconds = 10.5) {
    if (a) Settle(&A(), a);
    if (b) Settle(&B(), b);
    pair_->Advance(seconds);
  }
  // B browsing a list of one table, whose join it clicked: the join waits on
  // the stopped server, on the lobby's worker.
  void JoinWaitingOnTheStoppedServer(MenuLobby** b, SwitchRecorder** to) {
    InsertTable("WIN32table0", "Host0");
    *b = OpenFor<MenuLobby>(&B(), "MenuLobby", "Create=0", to);
    ASSERT_NE(nullptr, *b);
    Settle(&B(), *b);
    ASSERT_NE(nullptr, (*b)->TableButton(1));
    StopServer();
    (*b)->OnCommand((*b)->TableButton(1));                         // the join starts and waits
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the worker has taken it
    FrameFor(&B(), *b);
  }
  // The lobby's jobs of the client ended (a quit's rows written).
  void JobsDone(Client* c) {
    Use(c);
    LobbyLeaveWait();
  }
  std::string Sql(const std::string& s) { return servers_.Sql(s); }
  // A row of a table whose creator beats at time0 0 with its second seat free.
  void InsertTable(const std::string& creator, const std::string& name) {
    std::string waiting = "M41P" + synctest::Padded(name) + "ID" + creator + "2PnoneID0x00003PnoneID0x00004PnoneID0x0000";
    Sql("INSERT INTO lobby (waiting, identifier0, identifier1, identifier2, identifier3, time0, time1, time2, time3, "
        "ready0, ready1, ready2, ready3) VALUES ('" + waiting + "', '" + creator +
        "', 'free', 'free', 'free', '0.000000', '0', '0', '0', '0', '0', '0', '0')");
  }

  // The database stopped (SIGSTOP) or answering again.
  void StopServer() {
    ASSERT_EQ(0, kill(servers_.DbPid(), SIGSTOP));
    stopped_ = true;
  }
  void ResumeServer() {
    kill(servers_.DbPid(), SIGCONT);
    stopped_ = false;
  }

  onlinetest::Servers servers_;
  bool stopped_ = false;
  std::unique_ptr<synctest::Pair> pair_;
  std::vector<std::pair<Client*, pum_cTask*>> screens_;
};

TEST_F(OnlineLobbyScreen, ATableCreatedListedJoinedTickedAndStartedOpensTheTableOnBoth) {
  for (Client* c : {&A(), &B()}) c->ctx.lobby.chatEnabled = true;
  SwitchRecorder *toA = nullptr, *toB = nullptr, *creationTo = nullptr;
  auto* creation = OpenFor<MenuCreation>(&A(), "MenuCreation", "", &creationTo);
  creation->OnCommand(creation->Button(0));  // "Manche10"
  ASSERT_EQ(1u, creationTo->to.size());
  ASSERT_EQ("MenuLobby", creationTo->to[0]);
  std::string create = std::string("Create=") + creationTo->params.GetString("Create", "");
  auto* a = OpenFor<MenuLobby>(&A(), "MenuLobby", create, &toA);
  ASSERT_NE(nullptr, a);
  Settle(&A(), a);
  EXPECT_EQ(Sql("SELECT LEFT(waiting, 4) FROM lobby WHERE identifier0 = '" + A().id + "'"), "M41P\n")
      << "\"Manche10\" asks for four rounds";
  auto* b = OpenFor<MenuLobby>(&B(), "MenuLobby", "Create=0", &toB);
  ASSERT_NE(nullptr, b);

  // The guest's first poll lists the table after the solo one.
  Settle(&B(), b);
  ASSERT_NE(nullptr, b->TableButton(1));
  EXPECT_TRUE(Shown(b->TableButton(1)));
  ExpectAt(b->TableButton(1), 1536, 1816, "first open table");
  EXPECT_EQ(0u, Label(b->TableButton(1)).find("M41PAlice"));
  EXPECT_FALSE(Shown(b->UpButton())) << "slot 2 is empty";
  b->OnCommand(b->TableButton(1));
  EXPECT_TRUE(Shown(b->TableButton(1))) << "the list stays until the join's result";
  Settle(&B(), b);
  EXPECT_EQ(1, B().L().LobbyState);
  for (int slot = 0; slot < 3; ++slot) EXPECT_FALSE(Shown(b->TableButton(slot)));
  EXPECT_TRUE(Shown(b->QuitButton()));
  EXPECT_NE(nullptr, strstr(b->StatusText()->GetText(), "Bob")) << b->StatusText()->GetText();
  FrameFor(&B(), b);
  ExpectAt(b->StatusText(), 1536, 740, "status when seated");
  EXPECT_TRUE(Visible(b->ChatInput()));
  EXPECT_TRUE(Visible(b->TextBox()));
  // Seat 0 (Windows) and seat 1 (Linux): the guest's own tick takes the click.
  EXPECT_TRUE(Visible(b->Tick(0, 3)));
  EXPECT_TRUE(Shown(b->Tick(1, 2)));
  EXPECT_FALSE(b->Tick(0, 3)->active);

  // A line typed in the creator's lobby reaches the guest's chat texts.
  ASSERT_TRUE(Within(
      10, [&] { return A().ctx.chat.ChatLogged() && B().ctx.chat.ChatLogged(); },
      [&] {
        FrameFor(&A(), a);
        FrameFor(&B(), b);
      }))
      << "both logged on the table's channel";
  Use(&A());
  for (int key : {'H', 'E', 'L', 'L', 'O'}) Key(a, key);
  Key(a, GLFW_KEY_ENTER);
  auto shows = [](MenuLobby* lobby, const char* text) {
    for (int i = 0; i < 4; ++i)
      if (strstr(lobby->ChatText(i)->GetText(), text)) return true;
    return false;
  };
  EXPECT_TRUE(shows(a, "hello")) << "the own line, at once";
  EXPECT_TRUE(Within(10, [&] { return shows(b, "hello"); }, [&] { FrameFor(&B(), b); }));

  // The line holds 40 characters: the 41st is refused; Enter on blanks sends nothing.
  Use(&B());
  for (int i = 0; i < 41; ++i) Key(b, 'A' + i % 26);
  EXPECT_EQ(40, std::string(b->ChatInput()->GetText()).find_last_not_of(' ') + 1);
  EXPECT_EQ('N', b->ChatInput()->GetText()[39] & ~0x20) << "the 40th is kept, not the 41st";
  for (int i = 0; i < 40; ++i) Key(b, GLFW_KEY_BACKSPACE);
  EXPECT_EQ(std::string(40, ' '), b->ChatInput()->GetText());
  std::string before[4];
  for (int i = 0; i < 4; ++i) before[i] = b->ChatText(i)->GetText();
  Key(b, GLFW_KEY_ENTER);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(before[i], b->ChatText(i)->GetText()) << "no line added";

  // Both tick ready; the creator's poll then offers "Jouer" in place of "Quitter".
  Use(&B());
  b->OnCommand(b->Tick(1, 2));
  Use(&A());
  a->OnCommand(a->Tick(0, 3));
  for (int i = 0; i < 4 && !Shown(a->PlayButton()); ++i) Round(a, b);
  ASSERT_TRUE(Shown(a->PlayButton()));
  EXPECT_FALSE(Shown(a->QuitButton()));
  ExpectAt(a->StatusText(), 1536, 760, "creator's status");
  FrameFor(&A(), a);  // the ticks show what the last frame's poll read
  EXPECT_EQ(1, dynamic_cast<pum_c2DItemEx*>(a->Tick(1, 2))->GetFrame()) << "the guest's tick shows ready";
  Use(&A());
  a->OnCommand(a->PlayButton());
  Settle(&A(), a);
  ASSERT_EQ(1u, toA->to.size());
  EXPECT_EQ("MenuGame", toA->to[0]);
  EXPECT_EQ(A().id, toA->params.GetString("SessionID", ""));
  EXPECT_STREQ("0", toA->params.GetString("Player", ""));
  for (int i = 0; i < 3 && toB->to.empty(); ++i) Round(nullptr, b);
  ASSERT_EQ(1u, toB->to.size());
  EXPECT_EQ("MenuGame", toB->to[0]);
  EXPECT_EQ(A().id, toB->params.GetString("SessionID", ""));
  EXPECT_STREQ("1", toB->params.GetString("Player", ""));

  // Each table screen opens its game with the synchronisation thread running.
  SwitchRecorder *gameA = nullptr, *gameB = nullptr;
  std::string pa = std::string("SessionID=") + toA->params.GetString("SessionID", "") + " Player=0";
  std::string pb = std::string("SessionID=") + toB->params.GetString("SessionID", "") + " Player=1";
  auto* tableA = OpenFor<MenuGame>(&A(), "MenuGame", pa, &gameA);
  auto* tableB = OpenFor<MenuGame>(&B(), "MenuGame", pb, &gameB);
  ASSERT_NE(nullptr, tableA);
  ASSERT_NE(nullptr, tableB);
  EXPECT_TRUE(gameA->to.empty());
  EXPECT_TRUE(gameB->to.empty());
  for (Client* c : {&A(), &B()}) {
    Use(c);
    EXPECT_EQ(1, GameSyncIsRunning()) << c->id;
    EXPECT_EQ(1, c->S().GameScreenOpen) << c->id;
  }
  EXPECT_TRUE(Within(20, [&] {
    std::lock_guard<std::recursive_mutex> hold(B().Lock());
    return strcmp(B().G().seatNames[0], "Alice") == 0;
  }, [&] { FrameFor(&B(), tableB); })) << "the guest took the row's record";
  EXPECT_TRUE(gameB->to.empty());
  // The table screen's exit stops the thread without waiting for it: it ends by itself.
  Close(gameA);
  EXPECT_TRUE(Within(10, [&] {
    Use(&A());
    return GameSyncIsRunning() == 0;
  }, [] {}));

  // Back in the lobby to browse, neither shows the seats of the table just played.
  Close(gameB);
  for (Client* c : {&A(), &B()}) {
    SwitchRecorder* to = nullptr;
    auto* again = OpenFor<MenuLobby>(c, "MenuLobby", "Create=0", &to);
    ASSERT_NE(nullptr, again);
    Settle(c, again);
    EXPECT_STREQ(TranslateOrKey("TR001"), again->StatusText()->GetText()) << c->id;
  }
}

// The header counts the server's connections, read on a worker after the
// first poll: under the welcome while browsing, at the top over a table.
TEST_F(OnlineLobbyScreen, TheHeaderShowsHowManyPlayersTheServerHolds) {
  SwitchRecorder *toA = nullptr, *toB = nullptr;
  auto* a = OpenFor<MenuLobby>(&A(), "MenuLobby", "Create=3", &toA);
  auto* b = OpenFor<MenuLobby>(&B(), "MenuLobby", "Create=0", &toB);
  const std::string label = std::string(TranslateOrKey("TR007")) + " ";
  auto counted = [&](MenuLobby* lobby, int least) {
    std::string text = lobby->PlayersText()->GetText();
    return Visible(lobby->PlayersText()) && text.compare(0, label.size(), label) == 0 &&
           atoi(text.c_str() + label.size()) >= least;
  };
  // The creator's own connection at least; the guest's look comes after both opened theirs.
  EXPECT_TRUE(Within(10, [&] { return counted(a, 1) && counted(b, 2); }, [&] {
    FrameFor(&A(), a);
    FrameFor(&B(), b);
  })) << a->PlayersText()->GetText() << " / " << b->PlayersText()->GetText();
  ExpectAt(b->PlayersText(), 1536, 300, "browsing: under the welcome");
  ExpectAt(a->PlayersText(), 1536, 100, "creating: at the top");
  EXPECT_TRUE(toA->to.empty());
  EXPECT_TRUE(toB->to.empty());
}

TEST_F(OnlineLobbyScreen, ATableScreenWhoseGameRowIsMissingLeavesForTheErrorScreen) {
  SwitchRecorder* to = nullptr;
  auto* table = OpenFor<MenuGame>(&B(), "MenuGame", "SessionID=WIN32nobody Player=1", &to);
  ASSERT_NE(nullptr, table);
  // The row is read beside the frames, which show the table waiting.
  ASSERT_TRUE(Within(20, [&] { return !to->to.empty(); }, [&] { FrameFor(&B(), table); }));
  ASSERT_EQ(1u, to->to.size());
  EXPECT_EQ("MenuError", to->to[0]);
  Use(&B());
  EXPECT_EQ(0, GameSyncIsRunning());
  EXPECT_EQ(0, B().S().GameConnectionLost) << "no game was lost: there was none";
  FrameFor(&B(), table, 3);
  EXPECT_EQ(1u, to->to.size()) << "one switch";
}

TEST_F(OnlineLobbyScreen, PagesShowThreeTablesEachAndTheArrowsGoBothWays) {
  for (int i = 0; i < 5; ++i) InsertTable("WIN32table" + std::to_string(i), "Host" + std::to_string(i));
  SwitchRecorder* to = nullptr;
  auto* b = OpenFor<MenuLobby>(&B(), "MenuLobby", "Create=0", &to);
  Settle(&B(), b);
  auto creators = [&] {
    std::string list;
    for (int slot = 0; slot < 3; ++slot) {
      pum_cTask* t = b->TableButton(slot);
      if (!t) continue;
      EXPECT_TRUE(Shown(t));
      ExpectAt(t, 1536, 1100 + 716 * slot, "slot " + std::to_string(slot));
      std::string label = Label(t);
      list += label.compare(0, 5, "P5001") == 0 ? "solo " : label.substr(4, 5) + " ";
    }
    return list;
  };
  EXPECT_EQ("solo Host0 Host1 ", creators());
  EXPECT_TRUE(Shown(b->UpButton()));
  EXPECT_FALSE(Shown(b->DownButton()));
  ExpectAt(b->UpButton(), 1536, 540, "up");
  b->OnCommand(b->UpButton());
  EXPECT_EQ("", creators()) << "emptied until the next poll";
  EXPECT_FALSE(Shown(b->UpButton()));
  FrameFor(&B(), b);
  EXPECT_EQ("", creators()) << "not before 10 s";
  pair_->Advance(10.5);
  Settle(&B(), b);
  EXPECT_EQ("Host2 Host3 Host4 ", creators());
  EXPECT_TRUE(Shown(b->UpButton())) << "a full page may go on";
  EXPECT_TRUE(Shown(b->DownButton()));
  ExpectAt(b->DownButton(), 1536, 3096, "down");
  EXPECT_LT(Node(b->DownButton())->flipY, 0) << "the arrow turned down";
  b->OnCommand(b->UpButton());
  pair_->Advance(10.5);
  Settle(&B(), b);
  EXPECT_EQ("", creators());
  EXPECT_FALSE(Shown(b->UpButton()));
  EXPECT_TRUE(Shown(b->DownButton()));
  b->OnCommand(b->DownButton());
  pair_->Advance(10.5);
  Settle(&B(), b);
  EXPECT_EQ("Host2 Host3 Host4 ", creators());
  b->OnCommand(b->DownButton());
  pair_->Advance(10.5);
  Settle(&B(), b);
  EXPECT_EQ("solo Host0 Host1 ", creators());
  EXPECT_FALSE(Shown(b->DownButton()));
  EXPECT_TRUE(to->to.empty());
}

TEST_F(OnlineLobbyScreen, TheCreatorSeatsARobotWithoutATickAndMayStartAtOnce) {
  SwitchRecorder* to = nullptr;
  auto* a = OpenFor<MenuLobby>(&A(), "MenuLobby", "Create=3", &to);
  Settle(&A(), a);
  EXPECT_TRUE(Shown(a->AddButton()));
  EXPECT_FALSE(Shown(a->SubButton()));
  ExpectAt(a->AddButton(), 160, 1150, "add");
  EXPECT_TRUE(Shown(a->QuitButton()));
  EXPECT_FALSE(Shown(a->PlayButton()));
  Use(&A());
  a->OnCommand(a->AddButton());
  EXPECT_FALSE(Shown(a->AddButton()));
  Settle(&A(), a);
  EXPECT_EQ(Sql("SELECT identifier1 FROM lobby WHERE identifier0 = '" + A().id + "'"), "0xffffffff\n");
  a->OnCommand(a->Tick(0, 3));
  pair_->Advance(10.5);
  Settle(&A(), a);
  EXPECT_EQ(1, kwInputGetRecord(0)->feedback) << "the seat taken: a pulse for one frame";
  EXPECT_TRUE(Shown(a->SubButton()));
  EXPECT_FALSE(Shown(a->AddButton()));
  for (int p = 0; p < MenuLobby::kPlatforms; ++p) EXPECT_FALSE(Visible(a->Tick(1, p))) << "robot seat, platform " << p;
  EXPECT_TRUE(Shown(a->Tick(0, 3)));
  ASSERT_TRUE(Shown(a->PlayButton())) << "a robot is always ready";
  FrameFor(&A(), a);
  EXPECT_EQ(0, kwInputGetRecord(0)->feedback);
  // "Sub" frees the robot's seat: "Quitter" comes back at the next poll.
  a->OnCommand(a->SubButton());
  Settle(&A(), a);
  EXPECT_EQ(Sql("SELECT identifier1 FROM lobby WHERE identifier0 = '" + A().id + "'"), "free\n");
  pair_->Advance(10.5);
  Settle(&A(), a);
  EXPECT_TRUE(Shown(a->QuitButton()));
  EXPECT_FALSE(Shown(a->PlayButton()));
  EXPECT_TRUE(Shown(a->AddButton()));
  EXPECT_TRUE(to->to.empty());
}

// The table screen draws every frame while its synchronisation thread takes
// the records that come through the row (test.sh runs this under
// ThreadSanitizer): each record received shows in the frames that follow.
TEST_F(OnlineLobbyScreen, TheTableScreenDrawsTheRecordsItsThreadReceives) {
  ASSERT_TRUE(pair_->BringToTable());
  kwPlatformClockUseFake(false);  // the thread paces itself on the real clock
  for (Client* c : {&A(), &B()}) OnlineClockSet(&c->ctx, 0.0);
  SwitchRecorder* to = nullptr;
  auto* table = OpenFor<MenuGame>(&B(), "MenuGame", "SessionID=" + A().id + " Player=1", &to);
  ASSERT_NE(nullptr, table);
  Use(&B());
  ASSERT_EQ(1, GameSyncIsRunning());
  pum_c2DText* deckCount = table->Items().deckCount;
  ASSERT_NE(nullptr, deckCount);
  GameData g;
  long long seq = -1;
  ASSERT_TRUE(pair_->ReadRow(&g, &seq));
  auto accepted = [&] {
    std::lock_guard<std::recursive_mutex> hold(B().Lock());
    return B().ctx.sync.seq;
  };
  for (int k = 1; k <= 12; ++k) {
    // The creator's move, as its thread writes it: the deck one card lower.
    g.deckCount = 30 - k;
    GameDataSeal(&g);
    char text[GAMEDATA_BASE64_SIZE + 1];
    kwBase64Encode(text, &g, GAMEDATA_SIZE);
    ASSERT_EQ(Sql("UPDATE game SET data = '" + std::string(text) + "', seq = seq + 1; SELECT seq FROM game"),
              std::to_string(seq + k) + "\n");
    ASSERT_TRUE(Within(20, [&] { return accepted() >= seq + k; }, [&] { FrameFor(&B(), table); }))
        << "record " << k << " not received";
    FrameFor(&B(), table);
    EXPECT_EQ(std::to_string(30 - k), deckCount->GetText()) << "record " << k;
  }
  EXPECT_TRUE(to->to.empty());
  Close(to);
  kwPlatformClockUseFake(true);
}

// Leaving: the creator's table goes, a seated guest frees its seat, a guest
// still browsing frees nothing even with a seat of an earlier visit on record.
TEST_F(OnlineLobbyScreen, LeavingRemovesOnlyWhatThePlayerHolds) {
  auto row = [&] { return Sql("SELECT identifier1, waiting FROM lobby WHERE identifier0 = '" + A().id + "'"); };
  SwitchRecorder *toA = nullptr, *toB = nullptr;
  auto* a = OpenFor<MenuLobby>(&A(), "MenuLobby", "Create=3", &toA);
  Settle(&A(), a);
  auto* b = OpenFor<MenuLobby>(&B(), "MenuLobby", "Create=0", &toB);
  Settle(&B(), b);
  ASSERT_NE(nullptr, b->TableButton(1));
  b->OnCommand(b->TableButton(1));
  Settle(&B(), b);
  ASSERT_EQ(1, B().L().LobbyState);
  std::string seated = row();
  ASSERT_EQ(0u, seated.find("LINUXguest\t"));

  // B's second visit while its seat is still on record: Escape while browsing.
  SwitchRecorder* toB2 = nullptr;
  auto* b2 = OpenFor<MenuLobby>(&B(), "MenuLobby", "Create=0", &toB2);
  ASSERT_EQ(1, B().S().OwnSeat);
  FrameFor(&B(), b2);
  Key(b2, GLFW_KEY_ESC);
  ASSERT_EQ(1u, toB2->to.size());
  EXPECT_EQ("MenuPrincipal", toB2->to[0]);
  JobsDone(&B());
  EXPECT_EQ(seated, row()) << "nothing freed";

  // Seated, "Quitter" frees the seat.
  B().L().LobbyState = 1;
  Use(&B());
  b->OnCommand(b->QuitButton());
  ASSERT_EQ(1u, toB->to.size());
  EXPECT_EQ("MenuPrincipal", toB->to[0]);
  JobsDone(&B());
  EXPECT_EQ(0u, row().find("free\t")) << row();

  // The creator's Escape removes its table.
  FrameFor(&A(), a);
  Key(a, GLFW_KEY_ESC);
  ASSERT_EQ(1u, toA->to.size());
  JobsDone(&A());
  EXPECT_EQ("", row());
}

// A table clicked while a poll waits on a server that does not answer: the
// list stays drawn, the join follows the poll, and a second click meanwhile
// does nothing.
TEST_F(OnlineLobbyScreen, AJoinClickedWhileAPollWaitsFollowsItAndASecondClickDoesNothing) {
  InsertTable("WIN32table0", "Host0");
  InsertTable("WIN32table1", "Host1");
  SwitchRecorder* to = nullptr;
  auto* b = OpenFor<MenuLobby>(&B(), "MenuLobby", "Create=0", &to);
  Settle(&B(), b);
  ASSERT_NE(nullptr, b->TableButton(2));
  StopServer();
  pair_->Advance(10.5);
  auto start = std::chrono::steady_clock::now();
  FrameFor(&B(), b);  // the poll starts and waits
  b->OnCommand(b->TableButton(1));
  b->OnCommand(b->TableButton(2));
  FrameFor(&B(), b, 5);
  // Within the read's 3-s time-out, which would end the poll without an answer.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0) << "a frame waited on the server";
  EXPECT_TRUE(Shown(b->TableButton(1))) << "the list stays drawn";
  EXPECT_EQ(0, B().L().LobbyState);
  ResumeServer();
  Settle(&B(), b);
  EXPECT_EQ(1, B().L().LobbyState);
  EXPECT_STREQ("WIN32table0", B().ctx.records->save.gameRowId) << "the first click's table";
  EXPECT_EQ(Sql("SELECT identifier0 FROM lobby WHERE identifier1 <> 'free'"), "WIN32table0\n") << "one seat taken";
  EXPECT_TRUE(to->to.empty());
}

// The table screen of an online game opened while the server does not
// answer: its frames never wait, it shows the table waiting, and once the
// server answers the row is read (here there is none: the error screen).
TEST_F(OnlineLobbyScreen, ATableOpenedWhileTheServerIsStoppedWaitsInItsFrames) {
  Use(&B());
  ASSERT_EQ(1, DbConnectWithSettings());
  auto seconds = [](const std::function<void()>& step) {
    auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  SwitchRecorder* to = nullptr;
  MenuGame* table = nullptr;
  // What the table's set-up costs with the server answering (seconds under
  // ThreadSanitizer); the server's three attempts would add nine.
  const double answering = seconds([&] { table = OpenFor<MenuGame>(&B(), "MenuGame", "SessionID=WIN32nobody Player=1", &to); });
  ASSERT_TRUE(Within(20, [&] { return !to->to.empty(); }, [&] { FrameFor(&B(), table); }));
  Close(to);
  Use(&B());
  ASSERT_EQ(1, DbConnectWithSettings());
  StopServer();
  const double stopped = seconds([&] { table = OpenFor<MenuGame>(&B(), "MenuGame", "SessionID=WIN32nobody Player=1", &to); });
  ASSERT_NE(nullptr, table);
  EXPECT_LT(stopped, answering + 2.0) << "the table's set-up waited on the server";
  double longest = 0;
  for (int i = 0; i < 30; ++i) longest = std::max(longest, seconds([&] { FrameFor(&B(), table); }));
  EXPECT_LT(longest, 1.0) << "a frame waited on the server";
  EXPECT_TRUE(to->to.empty()) << "still waiting for the row";
  EXPECT_TRUE(Shown(table->Items().quitter)) << "the waiting table offers to leave";
  ResumeServer();
  ASSERT_TRUE(Within(20, [&] { return !to->to.empty(); }, [&] { FrameFor(&B(), table); }));
  EXPECT_EQ("MenuError", to->to[0]);
}

// The solo table clicked while a join waits on the server: the join goes on
// on the worker and takes the seat, which is freed after it.
TEST_F(OnlineLobbyScreen, TheSoloTableClickedDuringAJoinLeavesNoSeatTaken) {
  SwitchRecorder* to = nullptr;
  MenuLobby* b = nullptr;
  ASSERT_NO_FATAL_FAILURE(JoinWaitingOnTheStoppedServer(&b, &to));
  b->OnCommand(b->SoloButton());    // the solo table meanwhile
  ASSERT_EQ(1u, to->to.size());
  EXPECT_EQ("MenuGame", to->to[0]);
  ResumeServer();
  JobsDone(&B());
  EXPECT_EQ(Sql("SELECT identifier1 FROM lobby WHERE identifier0 = 'WIN32table0'"), "free\n")
      << "the player plays alone while holding a seat at another table";
}

// The creator leaves while a poll waits on the server, and the program ends
// before the poll does: the quit still runs, and the table goes from the list.
TEST_F(OnlineLobbyScreen, AQuitBehindAPollStillRunsAtTheProgramsEnd) {
  SwitchRecorder* to = nullptr;
  auto* a = OpenFor<MenuLobby>(&A(), "MenuLobby", "Create=3", &to);
  Settle(&A(), a);
  ASSERT_EQ(Sql("SELECT COUNT(*) FROM lobby WHERE identifier0 = '" + A().id + "'"), "1\n");
  StopServer();
  pair_->Advance(10.5);
  FrameFor(&A(), a);  // the poll starts
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // and waits on the worker
  a->OnCommand(a->QuitButton());
  ASSERT_EQ(1u, to->to.size());
  EXPECT_EQ("MenuPrincipal", to->to[0]);
  // The program's end stops the workers while the server is still silent.
  std::thread end([] { GameThreadsStopAll(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ResumeServer();
  end.join();
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM lobby WHERE identifier0 = '" + A().id + "'"), "0\n");
}

// The program ends while a join waits on the server: the seat the join takes
// is freed after it, as a quit during a join frees it.
TEST_F(OnlineLobbyScreen, TheProgramsEndDuringAJoinLeavesNoSeatTaken) {
  SwitchRecorder* to = nullptr;
  MenuLobby* b = nullptr;
  ASSERT_NO_FATAL_FAILURE(JoinWaitingOnTheStoppedServer(&b, &to));
  OnlineEnd(&B().ctx);
  std::thread end([] { GameThreadsStopAllWithin(20.0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ResumeServer();
  end.join();
  EXPECT_EQ(Sql("SELECT identifier1 FROM lobby WHERE identifier0 = 'WIN32table0'"), "free\n")
      << "the closed program holds a seat at another table";
}

}  // namespace
