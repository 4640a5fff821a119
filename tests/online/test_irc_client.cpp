// IRC client: line assembly, parsing and dispatch as tables of lines; then a
// hostile server of the test's own feeding the connected client through its
// socket; sending rules; registration (001, nick refusals, a silent server)
// and the one-shot ident server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/online/chat_test_support.h"
#include "tests/online/irc_recorder.h"

namespace {

using Calls = std::vector<std::string>;
using chat_test::FakeServer;

// ---------------------------------------------------------------------------
// Parsing and dispatch (one whole line each)

TEST(IrcParse, LinesToCallbacks) {
  // A row's line goes in without CR LF. The first row shows the shape of a result: the sender is
  // cut at the exclamation mark, so "nick!user@host" is recorded as "nick", and the text comes
  // after the bar without its colon.
  const struct {
    const char* line;
    // The expected callbacks in order; an empty list means the line must pass without any
    // callback. For 433 the text is the client's own wording, "Nickname is already in use", not
    // the server's "Nickname already in use", which is why the row with missing fields gives the
    // same result.
    Calls calls;
  } rows[] = {
      {":nick!user@host PRIVMSG #default :hello", {"OnChannelMessage nick|hello"}},
      {":nick!user@host PRIVMSG #default :hello there, all", {"OnChannelMessage nick|hello there, all"}},
      {":srv NOTICE me :you are logged", {"OnNotice srv|you are logged"}},
      {":srv 433 * abc :Nickname already in use", {"OnErrorMessage 433|Nickname is already in use"}},
      {":srv 433", {"OnErrorMessage 433|Nickname is already in use"}},  // fields missing
      {":srv 332 me #chan :the topic", {"OnTopic #chan|the topic"}},
      {":srv 331 me #chan :No topic is set", {"OnNoTopic #chan"}},
      {":srv 332 me #chan", {"OnTopic #chan|"}},
      {":srv 001 me :Welcome to the net", {"OnMOTD Welcome to the net"}},
      {":srv 375 me :- motd -", {"OnMOTDStart - motd -"}},
      {":srv 372 me :- line", {"OnMOTD - line"}},
      {":srv 376 me :End of MOTD", {"OnMOTDEnd End of MOTD"}},
      {":srv 321 me Channel :Users Name", {"OnListStart Channel :Users Name"}},
      {":srv 322 me #chan 3 :a topic", {"OnList #chan 3 :a topic"}},
      {":srv 323 me :End of LIST", {"OnListEnd End of LIST"}},
      {":srv 371 me :info", {"OnInfo info"}},
      {":srv 374 me :end", {"OnEndOfInfo end"}},
      {":srv 392 me :UserID", {"OnUsersStart UserID"}},
      {":srv 395 me :Nobody", {"OnNoUsers Nobody"}},
      {":srv 353 me = #c :a b c", {}},
      {"PRIVMSG #c :no prefix", {}},
      {":", {}},
      {"", {}},
      {":srv 000 a b c", {}},
      {":srv 999 a b :c", {}},
      {":srv MODE me +i", {}},
      {"NOTICE AUTH :*** Looking up your hostname", {"OnNoticeAuth *** Looking up your hostname"}},
      {"NOTICE AUTH", {"OnNoticeAuth "}},
      {"NOTICE AUTHX :x", {}},
      // Control bytes become blanks before any callback.
      {":a PRIVMSG #c :x\001ACTION y\177", {"OnChannelMessage a|x ACTION y "}},
      {":a\tb PRIVMSG #c :x", {}},  // a tab is a blank: "b" is the command
      {":a PRIVMSG #c :in\rside", {"OnChannelMessage a|in side"}},
      // 20 fields: only the first 15 are read, nothing breaks.
      {":s 300 a b c d e f g h i j k l m n o p q r s t", {}},
      {":s PRIVMSG #c :a b c d e f g h i j k l m n o p q r s t",
       {"OnChannelMessage s|a b c d e f g h i j k l m n o p q r s t"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.line);
    // A new recorder for each row, so that no row sees the calls of the one before.
    IrcRecorder client;
    // HandleLine takes a writable pointer, and a string literal must not be written to, so it gets
    // a copy. For the empty row, the address of element 0 is that of the terminator, which is
    // still a valid empty line.
    std::string line = r.line;
    client.HandleLine(&line[0]);
    EXPECT_EQ(r.calls, client.calls);
  }
}

TEST(IrcParse, LongFieldsAreCutNotOverrun) {
  IrcRecorder client;
  // Both fields go past the limit. The text field is the colon plus 600 letters: cut to 509
  // characters it holds the colon and 508 letters, hence the two different lengths expected below.
  std::string line = ":" + std::string(600, 'n') + " PRIVMSG #c :" + std::string(600, 't');
  client.ParseLine(line.c_str());
  // An assertion that stops the test, because the first element is read next.
  ASSERT_EQ(1u, client.calls.size());
  // Each field keeps its first 509 characters; the text loses its colon.
  EXPECT_EQ("OnChannelMessage " + std::string(509, 'n') + "|" + std::string(508, 't'), client.calls[0]);
  // A code without an entry gets the fallback text and no null pointer. The other two are compared
  // letter by letter, so the spelling in the table is part of what is tested.
  EXPECT_STREQ("Unknown error", IrcClient::GetErrorText(0));
  EXPECT_STREQ("Erroneus nickname", IrcClient::GetErrorText(432));
  EXPECT_STREQ("Cant change mode for other users", IrcClient::GetErrorText(502));
}

// ---------------------------------------------------------------------------
// Line assembly: bytes in any pieces to whole lines

Calls Lines(const std::vector<std::string>& pieces) {
  // One buffer for all pieces: the unfinished end of one piece has to survive until the next Feed
  // completes it.
  IrcLineBuffer buffer;
  Calls lines;
  for (const std::string& p : pieces) {
    // The lambda captures nothing; the vector reaches it through the void pointer given as the
    // last argument. The line is copied into a string at once, so the result does not depend on
    // the buffer's memory after the callback returns.
    buffer.Feed(p.data(), p.size(), [](void* out, char* line) {
      static_cast<Calls*>(out)->push_back(line);
      return true;
    }, &lines);
  }
  return lines;
}

TEST(IrcLines, AssembledDroppedAndEnded) {
  // An IRC line has at most 512 bytes with its CR LF, which leaves 510 for the text. The rows test
  // both sides of that edge, with either line ending.
  const std::string max(510, 'm');
  const struct {
    const char* name;
    // What each Feed call receives. A line that is too long is dropped up to its LF even across
    // pieces: after 5000 bytes without an LF, "tail" still belongs to the dropped line and "next"
    // is the first one delivered.
    std::vector<std::string> pieces;
    Calls lines;
  } rows[] = {
      {"CR LF and LF only", {"a\r\nb\nc\r\n"}, {"a", "b", "c"}},
      {"split anywhere", {":x PRI", "VMSG #c :he", "llo\r", "\n"}, {":x PRIVMSG #c :hello"}},
      {"CR only before the LF is removed", {"a\rb\r\n"}, {"a\rb"}},
      {"an LF-only line keeps its last character", {"abc\n"}, {"abc"}},
      {"510 characters and CR LF", {max + "\r\n"}, {max}},
      {"510 characters and LF", {max + "\n"}, {max}},
      {"511 characters are dropped", {max + "x\nok\n"}, {"ok"}},
      {"511 characters and CR LF are dropped", {max + "x\r\nok\n"}, {"ok"}},
      {"600 bytes before the LF", {std::string(600, 'a') + "\n:s NOTICE me :ok\r\n"}, {":s NOTICE me :ok"}},
      {"5000 bytes without LF, then lines", {std::string(5000, 'z'), "tail\nnext\n"}, {"next"}},
      {"NUL inside", {std::string("x\0y\n", 4) + "z\n"}, {"z"}},
      {"empty lines", {"\r\n\n"}, {"", ""}},
      {"a line not yet ended waits", {"abc"}, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.lines, Lines(r.pieces));
    // One byte at a time gives the same lines.
    std::vector<std::string> bytes;
    // The length is given explicitly, so the NUL of the "NUL inside" row is fed as a real byte
    // too.
    for (const std::string& p : r.pieces)
      for (char c : p) bytes.push_back(std::string(1, c));
    EXPECT_EQ(r.lines, Lines(bytes));
  }
}

// ---------------------------------------------------------------------------
// A hostile server: the client registered on the test's own socket

class HostileServer : public ::testing::Test {
 protected:
  void SetUp() override {
    snprintf(info.nick, sizeof info.nick, "abc1234");
    snprintf(info.realname, sizeof info.realname, "lud-aviro");
    // Neither of Connect's results, 0 or 1, so a value that was never set shows.
    int result = -1;
    // Connect does not return until the server has welcomed the client, so it runs on a thread of
    // its own while this one plays the server.
    std::thread connecting([&] { result = client.Connect("127.0.0.1", server.Port(), &info); });
    bool accepted = server.Accept();
    if (accepted) {
      server.WaitReceived("NICK abc1234\r\n");
      server.Send(":srv 001 abc1234 :Welcome\r\n");
    }
    // The join comes before the assertions, and a failed accept does not return early: destroying
    // a thread that is still joinable ends the whole program.
    connecting.join();
    ASSERT_TRUE(accepted);
    ASSERT_EQ(1, result);
    ASSERT_TRUE(client.IsConnected());
    // Registration itself leaves calls (the welcome, the connect) and sent lines (USER, NICK).
    // Both records are emptied so that the tests can compare them exactly.
    client.calls.clear();
    server.ClearReceived();
  }
  // Polls until the client's calls hold n entries (or a while has passed).
  void PollFor(size_t n, int ms = 3000) {
    // The outcome of the wait is not reported; the caller's comparison of the calls shows a
    // timeout. More than n calls also end the wait, so surplus ones appear in that comparison.
    chat_test::WaitFor([&] {
      client.Poll();
      return client.calls.size() >= n;
    }, ms);
  }
  // Members are destroyed in reverse order: the client goes first, while the info it was given by
  // address and the server still exist.
  FakeServer server;
  IrcUserInfo info;
  IrcRecorder client;
};

TEST_F(HostileServer, BadLinesDropOrPassAndTheNextLineIsDispatched) {
  // A good line sent behind each bad one. Its callback proves that the client found the start of
  // the next line again, and gives the wait an end even for rows that expect no call of their own.
  const std::string next = ":n!u@h PRIVMSG #c :next\r\n";
  const struct {
    const char* name;
    // A std::string and not a char pointer, so that the NUL row can carry its 20 bytes whole: 15
    // up to the colon, then a, NUL, b, CR and LF.
    std::string bytes;
    Calls calls;
  } rows[] = {
      {"600 bytes before the LF", ":s PRIVMSG #c :" + std::string(600, 'a') + "\r\n", {}},
      {"NUL inside a PRIVMSG", std::string(":s PRIVMSG #c :a\0b\r\n", 20), {}},
      {"20 fields", ":s 300 a b c d e f g h i j k l m n o p q r s t\r\n", {}},
      {"a 600-byte field", ":" + std::string(600, 'f') + " NOTICE me :x\r\n", {}},
      {"colon alone", ":\r\n", {}},
      {"PING without colon", "PING tok\r\n", {"OnPing "}},
      {"PING with colon", "PING :tok\r\n", {"OnPing "}},
      {"short NOTICE AUTH", "NOTICE AUTH\r\n", {"OnNoticeAuth "}},
      {"numeric 0", ":s 0\r\n", {}},
      {"numeric 999", ":s 999\r\n", {}},
      {"433 missing fields", ":s 433\r\n", {"OnErrorMessage 433|Nickname is already in use"}},
      {"LF-only lines", ":a PRIVMSG #c :one\n:b PRIVMSG #c :two\n", {"OnChannelMessage a|one", "OnChannelMessage b|two"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    client.calls.clear();
    server.Send(r.bytes + next);
    Calls expected = r.calls;
    expected.push_back("OnChannelMessage n|next");
    // The count includes the good line: the row with two LF-only lines waits for three calls.
    PollFor(expected.size());
    EXPECT_EQ(expected, client.calls);
    EXPECT_TRUE(client.IsConnected());
  }
  // Each ping was answered with its own token, nothing else was sent.
  EXPECT_EQ("PONG tok\r\nPONG :tok\r\n", server.Received());
}

TEST_F(HostileServer, ALineOneBytePerPollArrivesWhole) {
  const std::string line = ":nick!u@h PRIVMSG #default :hello\r\n";
  for (char c : line) {
    server.Send(std::string(1, c));
    // The pause gives the byte time to cross the loopback, so that the polls meet the line in
    // pieces.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    client.Poll();
    EXPECT_TRUE(client.IsConnected());
  }
  // The final LF may arrive after the last poll of the loop.
  PollFor(1);
  EXPECT_EQ(Calls{"OnChannelMessage nick|hello"}, client.calls);
}

TEST_F(HostileServer, FiveThousandBytesThenACloseDisconnects) {
  // Without an LF these bytes never become a line, so the close is the one event reported.
  server.Send(std::string(5000, 'x'));
  server.CloseClient();
  PollFor(1);
  EXPECT_EQ(Calls{"OnDisconnect "}, client.calls);
  EXPECT_FALSE(client.IsConnected());
  client.calls.clear();
  client.Disconnect();  // already down: nothing more
  EXPECT_TRUE(client.calls.empty());
  // Poll returns 1 on a link that is already down, so its result does not say whether the client
  // is connected; IsConnected does.
  EXPECT_EQ(1, client.Poll());
  EXPECT_EQ(0, client.SendLine("PING x"));
}

TEST_F(HostileServer, APingFloodThatIsNeverReadEndsTheLink) {
  // Every PING is answered; the server reads none of the answers. Once the
  // answers fill both buffers a send waits its limit, fails, and the link ends.
  server.ShrinkReceiveBuffer(4096);
  // A PING line has 9 bytes, so the loop stops at 6667 of them, 60003 bytes.
  std::string flood;
  while (flood.size() < 60000) flood += "PING :x\r\n";
  // The longest single Poll, in seconds. The total would not tell one long wait from many short
  // ones.
  double longest = 0;
  auto start = std::chrono::steady_clock::now();
  // The time limit keeps a link that never ends from hanging the test.
  while (client.IsConnected() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
    // Server and client share this thread: a send that waited for the client to read would never
    // return, as the client reads in the Poll below.
    server.SendWhatFits(flood);
    auto before = std::chrono::steady_clock::now();
    client.Poll();
    longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
  }
  EXPECT_FALSE(client.IsConnected());
  EXPECT_LT(longest, kTcpWaitMs / 1000.0 + 1.0);  // one wait, not one per PING
  EXPECT_EQ("OnDisconnect ", client.calls.back());
}

TEST_F(HostileServer, SentLinesEndInCrLfAndNeverAddALine) {
  // A command needs its leading slash, which is removed before sending: "/join #x" goes out as
  // "join #x".
  EXPECT_EQ(0, client.SendCommand("join #x"));
  EXPECT_EQ(1, client.SendCommand("/join #x"));
  EXPECT_EQ(1, client.SendPrivMsg("#x", "hi!"));
  // A CR or LF in any argument refuses the whole line.
  EXPECT_EQ(0, client.SendPrivMsg("#x", "a\r\nQUIT :bye"));
  // The target is checked as well as the text, since an LF in either would start a second line.
  EXPECT_EQ(0, client.SendPrivMsg("#x\nQUIT", "a"));
  EXPECT_EQ(0, client.SendCommand("/join #x\r\nQUIT"));
  // Over one line: a command is refused, a message cut to fit 512 bytes.
  EXPECT_EQ(0, client.SendCommand(("/privmsg #x :" + std::string(600, 'a')).c_str()));
  EXPECT_EQ(1, client.SendPrivMsg("#x", std::string(600, 'b').c_str()));
  // "PRIVMSG #x :" takes 12 of the 510 characters, so 498 of the 600 letters remain and 102 are
  // cut.
  std::string cut = "PRIVMSG #x :" + std::string(510 - 12, 'b') + "\r\n";
  ASSERT_EQ(512u, cut.size());
  // TCP keeps the order, so once the last line has arrived all earlier ones have too, and the
  // comparison below also proves that the refused calls sent nothing.
  EXPECT_TRUE(server.WaitReceived(cut));
  EXPECT_EQ("join #x\r\nPRIVMSG #x :hi!\r\n" + cut, server.Received());
}

TEST_F(HostileServer, AClosedPeerNeverKillsASend) {
  server.CloseClient();
  // The first sends may still go into the kernel's buffer; none raises SIGPIPE.
  for (int i = 0; i < 50; ++i) client.SendLine("PRIVMSG #x :still there?");
  // The results of the sends are ignored, as they depend on timing; after this poll the client
  // must have noticed the close.
  client.Poll();
  EXPECT_FALSE(client.IsConnected());
}

// ---------------------------------------------------------------------------
// Registration

struct Registration {
  FakeServer server;
  IrcUserInfo info;
  IrcRecorder client;
  int result = -1;
  // Not joinable until Start. Once started, it must be joined by Finish before the object is
  // destroyed.
  std::thread connecting;
  Registration() { snprintf(info.nick, sizeof info.nick, "abc1234"); }
  void Start() {
    // The thread holds this object's address, so the object must stay in place until Finish.
    connecting = std::thread([this] { result = client.Connect("127.0.0.1", server.Port(), &info); });
  }
  // The join makes the thread's write to the result visible here. It may be called once for each
  // Start, as joining a thread twice throws.
  int Finish() {
    connecting.join();
    return result;
  }
};

TEST(IrcRegistration, ConnectedOnlyAfterTheWelcome) {
  Registration r;
  r.Start();
  ASSERT_TRUE(r.server.Accept());
  // USER goes out before NICK, and no real name was set, so nothing follows the colon.
  ASSERT_TRUE(r.server.WaitReceived("USER abc1234 0 * :\r\nNICK abc1234\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(-1, r.result);  // still waiting for 001
  // Both lines in one send: the notice is dispatched while Connect is still waiting, and the 001
  // behind it ends the wait.
  r.server.Send("NOTICE AUTH :*** hello\r\n:srv 001 abc1234 :Welcome\r\n");
  EXPECT_EQ(1, r.Finish());
  // The welcome is dispatched like any other line, and OnConnect comes after it.
  EXPECT_EQ((Calls{"OnNoticeAuth *** hello", "OnMOTD Welcome", "OnConnect "}), r.client.calls);
}

TEST(IrcRegistration, ARefusedNickWithNoRetryFails) {
  Registration r;
  r.Start();
  ASSERT_TRUE(r.server.Accept());
  ASSERT_TRUE(r.server.WaitReceived("NICK abc1234\r\n"));
  r.server.Send(":srv 433 * abc1234 :Nickname already in use\r\n");
  EXPECT_EQ(0, r.Finish());
  // One refusal from the server is counted once: the client gives up and does not send the same
  // nick again.
  EXPECT_EQ(1, r.client.nickRefusals);
  EXPECT_FALSE(r.client.IsConnected());
}

TEST(IrcRegistration, AServerThatNeverWelcomesFailsAfterItsLimit) {
  Registration r;
  // Taken before the thread starts, so the measured time covers the whole of Connect and cannot
  // come out too short.
  auto start = std::chrono::steady_clock::now();
  r.Start();
  ASSERT_TRUE(r.server.Accept());
  EXPECT_EQ(0, r.Finish());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The lower bound shows that the client really waited, with 0.1 s allowed for timer error; the
  // upper one leaves 1.5 s for a slow machine.
  EXPECT_GE(seconds, kIrcRegisterWaitMs / 1000.0 - 0.1);
  EXPECT_LT(seconds, kIrcRegisterWaitMs / 1000.0 + 1.5);
  EXPECT_FALSE(r.client.IsConnected());
  EXPECT_EQ("OnDisconnect ", r.client.calls.back());
}

TEST(IrcRegistration, RefusedAndUnknownHosts) {
  IrcUserInfo info;
  IrcRecorder client;
  // Nothing listens on this port, so the connection is refused at once.
  EXPECT_EQ(0, client.Connect("127.0.0.1", chat_test::FreePort(), &info));
  EXPECT_EQ(0, client.Connect("", 6665, &info));
  // A failed Connect reports its error and then a disconnect, although OnConnect never came. The
  // same client is used twice, so a failure must leave it ready for another try.
  EXPECT_EQ((Calls{"OnSocketError 5", "OnDisconnect ", "OnSocketError 1", "OnDisconnect "}), client.calls);
}

TEST(IrcRegistration, IdentServerAnswersOnce) {
  Registration r;
  r.info.runIdentServer = 1;
  // Ident's usual port, 113, is below 1024 and normally needs privileges on Unix, so the test
  // takes a free one.
  r.info.identPort = chat_test::FreePort();
  snprintf(r.info.identUser, sizeof r.info.identUser, "Ludaviro");
  r.Start();
  ASSERT_TRUE(r.server.Accept());
  ASSERT_TRUE(r.server.WaitReceived("NICK abc1234\r\n"));
  // The server asks the client's ident port.
  int ident = -1;
  // The ident port may open a moment after NICK arrives, so the connection is tried until it
  // succeeds.
  ASSERT_TRUE(chat_test::WaitFor([&] {
    // Closes the socket of the failed try. Each try needs a new one, because the state of a socket
    // after a failed connect is unspecified.
    if (ident >= 0) close(ident);
    ident = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(r.info.identPort));
    return connect(ident, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }));
  const char request[] = "6193, 23\r\n";
  // The length leaves out the literal's terminating NUL, which is not part of the request.
  send(ident, request, sizeof request - 1, MSG_NOSIGNAL);
  std::string reply;
  char buffer[256];
  // Signed, because recv returns -1 on an error. The loop ends when the client closes the
  // connection after its reply, so a second reply would show up in the comparison.
  ssize_t n;
  while ((n = recv(ident, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<size_t>(n));
  close(ident);
  // The reply repeats the request's port pair without its CR LF, then adds the fixed fields and
  // the configured user.
  EXPECT_EQ("6193, 23 : USERID : UNIX : Ludaviro\r\n", reply);
  // The welcome is held back until now, so the ident request must have been answered while Connect
  // was still waiting for it.
  r.server.Send(":srv 001 abc1234 :Welcome\r\n");
  EXPECT_EQ(1, r.Finish());
  EXPECT_EQ((Calls{"OnRunIdentServer ", "OnIdentRequest 6193, 23", "OnIdentReply 6193, 23 : USERID : UNIX : Ludaviro",
                   "OnMOTD Welcome", "OnConnect "}),
            r.client.calls);
}

}  // namespace
