// The table's chat box through the headless window back end: keys typed as a
// player types them (press, frame, release, frame), a real ngircd carrying the
// lines to a second chat context, and a server of the test's own recording the
// exact bytes the box sends.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "cardgame/game_threads.h"
#include "cardgame/online/online.h"
#include "cardgame/online_screens.h"
#include "cardgame/table_chat_box.h"
#include "cardgame/table_menus.h"
#include "cardgame/table_play.h"
#include "engine/framework/framework.h"
#include "platform/glfw2_headless.h"
#include "platform/platform.h"
#include "tests/cardgame/front_end_fixture.h"
#include "tests/online/chat_test_support.h"

namespace {

using chat_test::WaitFor;

const std::string kBlanks(40, ' ');

std::string Padded(const std::string& text) { return text + std::string(40 - text.size(), ' '); }

class ChatBox : public ::testing::Test {
 protected:
  void SetUp() override {
    kwGlfwUseHeadless(true);
    kwHeadlessReset();
    ASSERT_EQ(1, glfwInit());
    ASSERT_EQ(1, glfwOpenWindow(640, 960, 8, 8, 8, 0, 0, 0, GLFW_WINDOW));
    kwKeyClear();
  }
  void TearDown() override {
    glfwTerminate();
    kwGlfwUseHeadless(false);
    kwKeyClear();
  }
  // One frame of the table screen's running phase.
  void Frame(bool online = true) {
    kwKeyUpdate();
    TableChatBoxFrame(&box, chat, online);
  }
  void Key(int code) {
    kwHeadlessKey(code, GLFW_PRESS);
    Frame();
    kwHeadlessKey(code, GLFW_RELEASE);
    Frame();
  }
  void Shifted(int code) {
    kwHeadlessKey(GLFW_KEY_LSHIFT, GLFW_PRESS);
    Key(code);
    kwHeadlessKey(GLFW_KEY_LSHIFT, GLFW_RELEASE);
    Frame();
  }
  void TypeHi() {
    Shifted('H');
    Key('I');
    Shifted('1');
  }
  std::string Input() const { return box.input.text; }
  TableChatBox box{};
  FenzoChat* chat = nullptr;
};

// The box's chat registered on a server of the test's own, logged in.
class ChatBoxBytes : public ChatBox {
 protected:
  void SetUp() override {
    ChatBox::SetUp();
    own.SetNicknameSource(nickname);
    own.SetServer("127.0.0.1", server.Port());
    chat = &own;
    std::thread connecting([&] { own.Connect(); });
    bool accepted = server.Accept();
    if (accepted && server.WaitReceived("NICK ")) server.Send(":srv 001 abc1234 :Welcome\r\n");
    connecting.join();
    ASSERT_TRUE(accepted);
    ASSERT_TRUE(own.ChatConnected());
    ASSERT_TRUE(server.WaitReceived("join #default\r\n"));
    char nick[kIrcNickSize] = "";
    own.CopyNick(nick, sizeof nick);
    server.Send(":" + std::string(nick) + "!u@h NOTICE " + nick + " :logged\r\n");
    ASSERT_TRUE(WaitFor([&] {
      own.Poll();
      return own.ChatLogged();
    }));
    ASSERT_TRUE(server.WaitReceived("PRIVMSG #default :" + std::string(ChatText("TR111")) + "\r\n"));
    server.ClearReceived();
    TableChatBoxInit(&box, chat);
  }
  char nickname[16] = "abc";
  chat_test::FakeServer server;
  FenzoChat own;
};

TEST_F(ChatBoxBytes, EnterSendsTheWholeLowerCaseLine) {
  EXPECT_EQ(kBlanks, Input());
  TypeHi();
  EXPECT_EQ(Padded("Hi!"), Input());
  EXPECT_EQ(3, box.input.length);
  Key(GLFW_KEY_ENTER);
  EXPECT_TRUE(server.WaitReceived("\r\n"));
  EXPECT_EQ("PRIVMSG #default :hi!" + std::string(37, ' ') + "\r\n", server.Received());
  EXPECT_EQ(kBlanks, Input());
  EXPECT_EQ(0, box.input.length);
  EXPECT_EQ("<" + std::string(ChatText("TR110")) + "> hi!" + std::string(37, ' '), std::string(box.lines[0]));
  EXPECT_EQ("<abc> " + std::string(ChatText("TR111")), std::string(box.lines[1]));  // the greeting moved down
  // Enter on blanks (keypad Enter too) sends and shows nothing.
  server.ClearReceived();
  Key(GLFW_KEY_ENTER);
  Key(GLFW_KEY_KP_ENTER);
  EXPECT_EQ("", server.Received(100));
  EXPECT_EQ("<" + std::string(ChatText("TR110")) + "> hi!" + std::string(37, ' '), std::string(box.lines[0]));
}

TEST_F(ChatBoxBytes, FortyCharactersAtMostAndOnlyTheAcceptedOnes) {
  for (int i = 0; i < 41; ++i) Key('A' + i % 26);
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += static_cast<char>('a' + i % 26);
  EXPECT_EQ(forty, Input());  // the 41st was ignored
  EXPECT_EQ(40, box.input.length);
  Key(GLFW_KEY_BACKSPACE);
  EXPECT_EQ(forty.substr(0, 39) + " ", Input());
  Key(GLFW_KEY_DEL);
  EXPECT_EQ(forty.substr(0, 38) + "  ", Input());
  EXPECT_EQ(38, box.input.length);
  // "%" (Shift 5) and "_" (Shift -) are not taken; "@" (Alt 0) is.
  Shifted('5');
  Shifted('-');
  EXPECT_EQ(38, box.input.length);
  kwHeadlessKey(GLFW_KEY_LALT, GLFW_PRESS);
  Key('0');
  kwHeadlessKey(GLFW_KEY_LALT, GLFW_RELEASE);
  Frame();
  EXPECT_EQ(forty.substr(0, 38) + "@ ", Input());
  for (int i = 0; i < 5; ++i) Key(GLFW_KEY_BACKSPACE);
  EXPECT_EQ(34, box.input.length);
}

TEST_F(ChatBoxBytes, KeyboardButtonBlanksTheLineAndKeepsItsLength) {
  Key('A');
  Key('B');
  EXPECT_EQ(1, TableChatBoxKeyboardButton(&box, chat));
  EXPECT_TRUE(box.keyboardOpen);
  EXPECT_EQ(kBlanks, Input());
  EXPECT_EQ(2, box.input.length);
  Key('C');
  EXPECT_EQ(Padded("  c"), Input());
  EXPECT_EQ(1, TableChatBoxKeyboardButton(&box, chat));
  EXPECT_FALSE(box.keyboardOpen);
}

TEST_F(ChatBoxBytes, ASoloGameShowsNothingAndTakesNoKeys) {
  kwHeadlessKey('A', GLFW_PRESS);
  Frame(false);
  kwHeadlessKey('A', GLFW_RELEASE);
  Frame(false);
  EXPECT_FALSE(box.shown);
  EXPECT_EQ(kBlanks, Input());
  Frame(true);
  EXPECT_TRUE(box.shown);
}

// Two chat contexts on the run's ngircd.
class ChatBoxLive : public ChatBox {
 protected:
  void SetUp() override {
    ChatBox::SetUp();
    chat_test::Endpoint at = chat_test::SharedServer();
    for (FenzoChat* c : {&a, &b}) {
      c->SetServer(at.host.c_str(), at.port);
      c->SetNicknameSource(c == &a ? nicknameA : nicknameB);
      c->Connect();
      ASSERT_TRUE(c->ChatConnected());
      ASSERT_EQ(1, c->SendCommand(("/join " + channel).c_str()));
      c->SetChatChannel(channel.c_str());
    }
    chat = &a;
  }
  // b polls until its line 0 is text.
  bool BSees(const std::string& text) {
    return WaitFor([&] {
      b.Poll();
      ChatHistoryLines lines;
      b.CopyHistory(lines);
      for (const auto& line : lines)
        if (text == line) return true;  // other tests' lines on "#default" may come in between
      return false;
    }, 10000);
  }
  void LogIn() {
    char nick[kIrcNickSize];
    a.CopyNick(nick, sizeof nick);
    ASSERT_EQ(1, a.SendCommand(("/notice " + std::string(nick) + " logged").c_str()));
    ASSERT_TRUE(WaitFor([&] {
      a.Poll();
      return a.ChatLogged();
    }));
  }
  std::string channel = "#box" + std::to_string(getpid());
  char nicknameA[16] = "abc___________";
  char nicknameB[16] = "bob___________";
  FenzoChat a, b;
};

TEST_F(ChatBoxLive, ALineTypedReachesTheOtherPlayer) {
  LogIn();
  TableChatBoxInit(&box, chat);
  ASSERT_TRUE(BSees("<abc> " + std::string(ChatText("TR111"))));  // both on the channel
  TypeHi();
  Key(GLFW_KEY_ENTER);
  EXPECT_TRUE(BSees("<abc> hi!"));  // the server drops the trailing blanks
  EXPECT_EQ("<" + std::string(ChatText("TR110")) + "> hi!" + std::string(37, ' '), std::string(box.lines[0]));
  // b's answer shows in the box on a's next frames.
  ASSERT_EQ(1, b.SendToChannel("hello abc"));
  EXPECT_TRUE(WaitFor([&] {
    Frame();
    return std::string(box.lines[0]) == "<bob> hello abc";
  }, 10000));
  // Below it, past any line of other tests on "#default".
  int own = 0;
  for (const auto& line : box.lines)
    if (std::string(line) == "<" + std::string(ChatText("TR110")) + "> hi!" + std::string(37, ' ')) ++own;
  EXPECT_EQ(1, own);
}

TEST_F(ChatBoxLive, ALoginAfterTheSetUpBlanksTheLine) {
  TableChatBoxInit(&box, chat);
  EXPECT_EQ(Padded(std::string(ChatText("TR117")).substr(0, 40)), Input());
  Key('X');  // not logged: nothing shown, taken or polled
  EXPECT_FALSE(box.shown);
  EXPECT_EQ(Padded(std::string(ChatText("TR117")).substr(0, 40)), Input());
  LogIn();
  Frame();
  EXPECT_TRUE(box.shown);
  EXPECT_EQ(kBlanks, Input());
  Key('X');
  EXPECT_EQ(Padded("x"), Input());
}

// The shared keyboard of the running program (the screen manager's) under
// the table's chat, the program's chat logged in on a server of the test's own.
class ChatKeyboard : public fetest::FrontEnd {
 protected:
  void SetUp() override {
    FrontEnd::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartGame());
    keyboard = GetGameKeyboard();
    ASSERT_NE(nullptr, keyboard);
    FenzoChat* chat = GameChat();
    // The start's worker may have reached the run's chat server: this one instead.
    GameThreadsStopAll();
    chat->Disconnect();
    chat->SetNicknameSource(nickname);
    chat->SetServer("127.0.0.1", server.Port());
    std::thread connecting([&] { chat->Connect(); });
    bool accepted = server.Accept();
    if (accepted && server.WaitReceived("NICK ")) server.Send(":srv 001 kbd1234 :Welcome\r\n");
    connecting.join();
    ASSERT_TRUE(accepted);
    ASSERT_TRUE(server.WaitReceived("join #default\r\n"));
    char nick[kIrcNickSize] = "";
    chat->CopyNick(nick, sizeof nick);
    server.Send(":" + std::string(nick) + "!u@h NOTICE " + nick + " :logged\r\n");
    ASSERT_TRUE(WaitFor([&] {
      chat->Poll();
      return chat->ChatLogged();
    }));
  }
  void TearDown() override {
    GameChat()->Disconnect();
    FrontEnd::TearDown();
  }
  bool Shown() const { return keyboard->active && MenuItemNode(keyboard)->visible; }

  pum_cTask* keyboard = nullptr;
  char nickname[16] = "kbd";
  chat_test::FakeServer server;
};

TEST_F(ChatKeyboard, TheTableChatShowsTheKeyboardEnabledWhateverTheScreenBeforeLeftIt) {
  Open("MenuPrincipal");
  EXPECT_FALSE(Shown()) << "the main menu hides it";
  EXPECT_EQ(0, keyboard->enabled) << "... and disables it";
  TableScreenItems items;
  const int avatars[2] = {1, 2};
  TableScreenBuild(Screen(), 0, avatars, &items);
  GameData game = {};
  GameSession session = {};
  TableState table = {};  // the running phase of an online game
  const TableContext c{&game, &session, &table, GetSaveData(), nullptr, nullptr};
  TableChatBox box;
  TableChatBoxInit(&box, GameChat());
  ASSERT_EQ(1, TableScreenChatButton(c, &box));
  TableScreenChat(c, &box, items);
  EXPECT_TRUE(Shown());
  EXPECT_EQ(1, keyboard->enabled) << "its keys take clicks";
  EXPECT_EQ(1, table.keyboardOpen);
  ASSERT_EQ(1, TableScreenChatButton(c, &box));
  TableScreenChat(c, &box, items);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(0, table.keyboardOpen);
}

// A game lost with the chat's keyboard open leaves for the error screen in
// the frame that finds it lost: the table's exit takes the keyboard away.
TEST_F(ChatKeyboard, TheTableLeavingForTheErrorScreenTakesTheKeyboardAway) {
  ASSERT_EQ(1, TablePrepareSoloGame(GetSaveData(), GetGameSession()));
  core_cParamList params("SessionID=0xffffffff Player=0");
  Open("MenuGame", &params);
  MenuShow(keyboard, true);  // as the table's chat box shows it
  GetGameSession()->GameConnectionLost = 1;
  Tick();
  TickUntilIdle();
  ASSERT_EQ("MenuError", ScreenName());
  EXPECT_FALSE(Shown()) << "the keyboard stays over the error screen";
  EXPECT_EQ(0, keyboard->enabled);
}

// The lobby's chat shows the keyboard in every frame of a seated player; a
// frame whose lobby work then asks for the error screen (a failed poll) leaves
// with it shown. The lobby takes it away whatever it leaves for, so that it
// takes no click meant for the error screen's "Ok" beneath it.
TEST_F(ChatKeyboard, TheLobbyLeavingForTheErrorScreenTakesTheKeyboardAway) {
  core_cParamList create("Create=1");
  Open("MenuLobby", &create);
  Tick();
  ASSERT_TRUE(Shown()) << "the creator's chat shows the keyboard";
  OnlineProgram()->lobby.LobbyState = 3;  // as a failed poll leaves it
  Tick();
  TickUntilIdle();
  ASSERT_EQ("MenuError", ScreenName());
  EXPECT_FALSE(Shown()) << "the lobby's keyboard stays over the error screen";
  EXPECT_EQ(0, keyboard->enabled);
  Click(Current<MenuError>()->ok);
  EXPECT_EQ("MenuPrincipal", Requested());
  TickUntilIdle();
  // A switch the lobby did not ask for: its exit takes the keyboard away too.
  Open("MenuLobby", &create);
  Tick();
  ASSERT_TRUE(Shown());
  Open("MenuError");
  EXPECT_FALSE(Shown()) << "the lobby's keyboard stays over the next screen";
}

}  // namespace
