// Game chat against a real ngircd: two chat contexts exchange lines on
// "#default" and a table channel (history order, display names, the login
// notice and its greeting), a Debian IRC client (ii) on the channel sees the
// game's lines byte for byte and reaches the game's history, a taken nick
// registers with new digits, and a server SIGKILLed and restarted.
#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "cardgame/online/fenzo_chat.h"
#include "cardgame/online/online_context.h"
#include "engine/framework/framework.h"
#include "tests/online/chat_test_support.h"

namespace {

using chat_test::WaitFor;

TEST(ChatNames, NickFromNickname) {
  const struct {
    const char* nickname;
    int number;
    const char* nick;
  } rows[] = {
      {"abc___________", 1234, "abc1234"},
      {"abcdefghijklmn", 7, "abcdefghijklmn0007"},
      {"7ABC__________", 1234, "_7ABC1234"},  // an IRC nick cannot start with a digit
      {"______________", 42, "_0042"},
      {"ab_cd_________", 9999, "ab9999"},
      {"", 0, "_0000"},
  };
  for (const auto& r : rows) {
    char nick[kIrcNickSize];
    ChatNickFromNickname(r.nickname, r.number, nick, sizeof nick);
    EXPECT_STREQ(r.nick, nick) << r.nickname;
  }
}

TEST(ChatNames, DisplayName) {
  const struct {
    const char* nick;
    const char* shown;
  } rows[] = {
      {"abc1234", "abc"},    {"_7ABC1234", "7ABC"}, {"abcd", "abcd"},    {"bob", "bob"},
      {"abcde", "a"},        {"zed_x", "zed"},      {"__", ""},          {"abcdefghijklmn1234", "abcdefghijklmn"},
  };
  for (const auto& r : rows) {
    char shown[kIrcNickSize];
    ChatDisplayName(r.nick, shown, sizeof shown);
    EXPECT_STREQ(r.shown, shown) << r.nick;
  }
}

// A chat context with a nickname of its own on a given server.
struct Player {
  FenzoChat chat;
  char nickname[16];
  Player(const char* name, const chat_test::Endpoint& server) {
    snprintf(nickname, sizeof nickname, "%s", name);
    chat.SetNicknameSource(nickname);
    chat.SetServer(server.host.c_str(), server.port);
  }
  std::string Nick() {
    char nick[kIrcNickSize];
    chat.CopyNick(nick, sizeof nick);
    return nick;
  }
  std::string Line(int i) {
    ChatHistoryLines lines;
    chat.CopyHistory(lines);
    return lines[i];
  }
  // Polls until history line 0 is text.
  // Any line of the history: other tests' lines on "#default" may come in between.
  bool Sees(const std::string& text, int ms = 10000) {
    return WaitFor([&] {
      chat.Poll();
      ChatHistoryLines lines;
      chat.CopyHistory(lines);
      for (const auto& line : lines)
        if (text == line) return true;
      return false;
    }, ms);
  }
  void Join(const std::string& channel) {
    ASSERT_EQ(1, chat.SendCommand(("/join " + channel).c_str()));
    chat.SetChatChannel(channel.c_str());
  }
};

std::string TableChannel(const char* tag) {
  return std::string("#t") + tag + std::to_string(getpid());
}

class TwoPlayers : public ::testing::Test {
 protected:
  void SetUp() override {
    a.chat.Connect();
    b.chat.Connect();
    ASSERT_TRUE(a.chat.ChatConnected());
    ASSERT_TRUE(b.chat.ChatConnected());
  }
  // Both on the table channel once a line of b's reaches a there.
  void JoinTable(const std::string& channel) {
    a.Join(channel);
    b.Join(channel);
    ASSERT_TRUE(WaitFor([&] {
      b.chat.SendToChannel("ping");
      return a.Sees("<7ABC> ping", 200);
    }));
  }
  chat_test::Endpoint server = chat_test::SharedServer();
  Player a{"abc___________", server};
  Player b{"7ABC__________", server};
};

TEST_F(TwoPlayers, LinesBothWaysNewestFirst) {
  EXPECT_EQ("abc", a.Nick().substr(0, 3));
  EXPECT_EQ(7u, a.Nick().size());
  EXPECT_EQ("_7ABC", b.Nick().substr(0, 5));
  // On "#default" first.
  ASSERT_TRUE(WaitFor([&] {
    a.chat.SendToChannel("on default");
    return b.Sees("<abc> on default", 200);
  }));
  JoinTable(TableChannel("both"));
  ASSERT_EQ(1, a.chat.SendToChannel("hello b"));
  EXPECT_TRUE(b.Sees("<abc> hello b"));
  ASSERT_EQ(1, b.chat.SendToChannel("hello a"));
  EXPECT_TRUE(a.Sees("<7ABC> hello a"));
  // Five lines: the oldest is dropped, line 0 is the newest.
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(1, a.chat.SendToChannel(("line " + std::to_string(i)).c_str()));
  ASSERT_TRUE(b.Sees("<abc> line 5"));
  EXPECT_EQ("<abc> line 4", b.Line(1));
  EXPECT_EQ("<abc> line 3", b.Line(2));
  EXPECT_EQ("<abc> line 2", b.Line(3));
}

TEST_F(TwoPlayers, TheLoginNoticeComesBackAndGreets) {
  JoinTable(TableChannel("login"));
  EXPECT_FALSE(a.chat.ChatLogged());
  std::string greeting = ChatText("TR111");
  // The same notice from another nick: neither a login nor a greeting (b's
  // next line reaches a after it).
  ASSERT_EQ(1, b.chat.SendCommand(("/notice " + a.Nick() + " logged").c_str()));
  ASSERT_EQ(1, b.chat.SendToChannel("after the notice"));
  ASSERT_TRUE(a.Sees("<7ABC> after the notice"));
  EXPECT_FALSE(a.chat.ChatLogged());
  EXPECT_FALSE(b.Sees("<abc> " + greeting, 300));
  ASSERT_EQ(1, a.chat.SendCommand(("/notice " + a.Nick() + " logged").c_str()));
  ASSERT_TRUE(WaitFor([&] {
    a.chat.Poll();
    return a.chat.ChatLogged();
  }));
  EXPECT_TRUE(a.Sees("<abc> " + greeting));
  EXPECT_TRUE(b.Sees("<abc> " + greeting));
  // A connect while connected only clears the login.
  a.chat.Connect();
  EXPECT_FALSE(a.chat.ChatLogged());
  EXPECT_TRUE(a.chat.ChatConnected());
  EXPECT_TRUE(a.Sees("<abc> " + greeting));
}

TEST(GameChat, EachContextChatsOnItsSettingsServer) {
  // The settings' chat_host and chat_port (here from the environment, over any
  // file) reach the context's chat.
  chat_test::Endpoint server = chat_test::SharedServer();
  setenv("FENZO_CHAT_HOST", server.host.c_str(), 1);
  setenv("FENZO_CHAT_PORT", std::to_string(server.port).c_str(), 1);
  OnlineContext one, two;
  OnlineContextInit(&one, "Lone", true);
  OnlineContextInit(&two, "Ltwo", true);
  unsetenv("FENZO_CHAT_HOST");
  unsetenv("FENZO_CHAT_PORT");
  char names[2][16] = {"one___________", "two___________"};
  one.chat.SetNicknameSource(names[0]);
  two.chat.SetNicknameSource(names[1]);
  one.chat.Connect();
  two.chat.Connect();
  ASSERT_TRUE(one.chat.ChatConnected());
  ASSERT_TRUE(two.chat.ChatConnected());
  OnlineMakeCurrent(&two);
  EXPECT_EQ(&two.chat, GameChat());
  OnlineMakeCurrent(nullptr);
  EXPECT_EQ(&OnlineProgram()->chat, GameChat());
  // One line, then its echo awaited: a line every few milliseconds would flood
  // the shared "#default" and push the other tests' lines out of their histories.
  EXPECT_TRUE(WaitFor([&] {
    one.chat.SendToChannel("from one");
    return WaitFor([&] {
      two.chat.Poll();
      ChatHistoryLines lines;
      two.chat.CopyHistory(lines);
      for (const auto& line : lines)
        if (std::string(line) == "<one> from one") return true;
      return false;
    }, 1000);
  }, 10000));
}

TEST(GameChat, ATakenNickRegistersWithNewDigits) {
  chat_test::Endpoint server = chat_test::SharedServer();
  Player first{"twin__________", server}, second{"twin__________", server};
  kwRandSeed(4321);
  first.chat.Connect();
  kwRandSeed(4321);  // the same digits: the server answers 433
  second.chat.Connect();
  ASSERT_TRUE(first.chat.ChatConnected());
  ASSERT_TRUE(second.chat.ChatConnected());
  EXPECT_EQ("twin", second.Nick().substr(0, 4));
  EXPECT_NE(first.Nick(), second.Nick());
}

TEST(GameChat, ALinkDownSendsNothingAndDisconnects) {
  Player p{"solo__________", chat_test::Endpoint{"127.0.0.1", chat_test::FreePort()}};
  p.chat.Connect();  // refused
  EXPECT_FALSE(p.chat.ChatConnected());
  EXPECT_EQ(0, p.chat.SendToChannel("nobody hears"));
  EXPECT_EQ(0, p.chat.SendCommand("/join #x"));
  p.chat.Poll();
  EXPECT_FALSE(p.chat.ChatConnected());
}

TEST(GameChat, TheMainThreadNeverWaitsForAConnectOnTheWorker) {
  chat_test::FakeServer server;
  Player p{"abc___________", chat_test::Endpoint{"127.0.0.1", server.Port()}};
  std::thread worker([&] { p.chat.Connect(); });
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(server.WaitReceived("NICK "));
  // The connect now waits for the welcome, holding the chat: each frame's
  // calls return at once and leave the link as it is; the texts and the
  // player's own line never wait.
  double longest = 0;
  for (int frame = 0; frame < 20; ++frame) {
    auto start = std::chrono::steady_clock::now();
    p.chat.Poll();
    ChatHistoryLines lines;
    EXPECT_TRUE(p.chat.CopyHistory(lines));
    if (frame == 10) p.chat.PushHistory("<me> typed meanwhile");
    EXPECT_EQ(0, p.chat.SendToChannel("too early"));
    longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_LT(longest, 0.5);  // the connect itself waits up to 5 s
  EXPECT_FALSE(p.chat.ChatConnected());
  server.Send(":srv 001 abc :Welcome\r\n:x!u@h PRIVMSG #default :early\r\n");
  worker.join();
  EXPECT_TRUE(p.chat.ChatConnected());
  EXPECT_EQ("<x> early", p.Line(0));
  EXPECT_EQ("<me> typed meanwhile", p.Line(1));
  EXPECT_TRUE(server.WaitReceived("join #default\r\n"));
  EXPECT_EQ(std::string::npos, server.Received().find("too early"));
}

TEST(GameChat, ServerKilledAndRestarted) {
  chat_test::Ngircd server;
  ASSERT_TRUE(server.Start());
  chat_test::Endpoint at{"127.0.0.1", server.Port()};
  Player a{"abc___________", at}, b{"7ABC__________", at};
  a.chat.Connect();
  b.chat.Connect();
  ASSERT_TRUE(a.chat.ChatConnected());
  ASSERT_TRUE(b.chat.ChatConnected());
  server.Kill();
  // The next polls find the link closed: no crash, no hang.
  EXPECT_TRUE(WaitFor([&] {
    a.chat.Poll();
    b.chat.Poll();
    return !a.chat.ChatConnected() && !b.chat.ChatConnected();
  }));
  EXPECT_EQ(0, a.chat.SendToChannel("into the void"));
  ASSERT_TRUE(server.Restart());
  a.chat.Disconnect();
  a.chat.Connect();
  b.chat.Disconnect();
  b.chat.Connect();
  ASSERT_TRUE(a.chat.ChatConnected());
  ASSERT_TRUE(b.chat.ChatConnected());
  EXPECT_TRUE(WaitFor([&] {
    a.chat.SendToChannel("back again");
    return b.Sees("<abc> back again", 200);
  }));
}

// ---------------------------------------------------------------------------
// A Debian IRC client on the table channel

using chat_test::IiClient;

TEST(GameChat, AnIiClientOnTheChannelBothWays) {
  chat_test::Endpoint server = chat_test::SharedServer();
  std::string channel = TableChannel("ii");
  Player a{"abc___________", server};
  a.chat.Connect();
  ASSERT_TRUE(a.chat.ChatConnected());
  a.Join(channel);
  IiClient ii(server, "iiab");
  ASSERT_TRUE(ii.Write("", "/j " + channel));
  // ii is on the channel once its own line comes back to the game.
  ASSERT_TRUE(WaitFor([&] {
    ii.Write(channel, "hello game");
    return a.Sees("<iiab> hello game", 300);
  }, 8000));
  const std::string line = "hi! a lower-case line of forty chars    ";
  ASSERT_EQ(40u, line.size());
  ASSERT_EQ(1, a.chat.SendToChannel(line.c_str()));
  // ngircd drops a message's trailing blanks (measured); the rest arrives as sent.
  std::string expected = "<" + a.Nick() + "> hi! a lower-case line of forty chars\n";
  EXPECT_TRUE(WaitFor([&] { return ii.Out(channel).find(expected) != std::string::npos; }));
}

}  // namespace
