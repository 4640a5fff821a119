// The lobby's rows between a creator and guests on a private server: what each
// operation writes, the polls of each state, the edge cases of absent or
// changing seats, and two guests taking one seat at the same moment.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>
#include <vector>

#include "tests/online/sync_fixture.h"

namespace {

using synctest::Client;
using synctest::Use;

class LobbyRows : public synctest::TwoClients {
 protected:
  std::string Lobby(const std::string& columns) {
    return servers_.Sql("SELECT " + columns + " FROM lobby WHERE identifier0 = '" + A().id + "'");
  }
  std::string Game(const std::string& columns) {
    return servers_.Sql("SELECT " + columns + " FROM game WHERE identifier = '" + A().id + "'");
  }
  // A's table (mode 3: "P500"), its first two polls (time0 at 10.5 s), and B
  // seated through the list and the join (beforeJoin, when given, just before).
  void CreateAndJoin(const std::function<void()>& beforeJoin = {}) {
    Use(&A());
    LobbySetUp(3);
    ASSERT_EQ(A().L().LobbyState, 0);
    LobbyFrame();
    P().Advance(10.5);
    LobbyFrame();
    if (beforeJoin) beforeJoin();
    Use(&B());
    LobbySetUp(0);
    LobbyFrame();
    ASSERT_EQ(B().L().LobbyListedCount, 1);
    LobbyJoin(0);
    ASSERT_EQ(B().L().LobbyState, 1);
  }
  // The lobby frames of both, the clocks on by seconds, n times.
  void Polls(int n, double seconds = 10.5) {
    for (int i = 0; i < n; ++i) P().LobbyRound(seconds);
  }
  // The day's date text the servers script made a row for.
  void Today(Client* c) {
    Use(c);
    ASSERT_EQ(DbConnectWithSettings(), 1);
    OnlineFetchStartTexts();
    ASSERT_NE(c->ctx.TodayText[0], 0);
  }
};

TEST_F(LobbyRows, CreationJoinTickAndStartWriteTheRows) {
  Today(&A());
  std::string before = servers_.Sql("SELECT started FROM stats") +
                       servers_.Sql("SELECT reseaustarted, win FROM date WHERE today = '" +
                                    std::string(A().ctx.TodayText) + "'");
  Use(&A());
  P().Advance(3.0);
  LobbySetUp(3);
  EXPECT_EQ(Lobby("waiting, identifier1, identifier2, identifier3, time0, time1, ready0, ready1"),
            "P5001PAlice_________IDWIN32creator2PnoneID0x00003PnoneID0x00004PnoneID0x0000\tfree\tfree\tfree\t"
            "0.000000\t0\t0\t0\n");
  P().Advance(4.0);
  Use(&B());
  LobbySetUp(0);
  LobbyFrame();
  ASSERT_EQ(B().L().LobbyListedCount, 1);
  EXPECT_EQ(B().L().LobbyListedSolo, 1);
  LobbyJoin(0);
  // The guest's seat, on the creator's time base.
  EXPECT_EQ(Lobby("waiting, identifier1, time1"),
            "P5001PAlice_________IDWIN32creator2PBob___________ID:LINUXguest\tLINUXguest\t0.000000\n");
  EXPECT_EQ(B().S().OwnSeat, 1);
  EXPECT_STREQ(B().ctx.records->save.gameRowId, "WIN32creator");
  EXPECT_NEAR(OnlineClockNow(&B().ctx), 0.0, 1e-6);
  EXPECT_STREQ(B().ctx.records->lobbySeatNames[0], "Alice");
  EXPECT_STREQ(B().ctx.records->lobbySeatNames[1], "Bob");
  // Both tick; the first seated poll writes the guest's ready flag.
  A().L().LobbyOwnReady = 1;
  B().L().LobbyOwnReady = 1;
  Polls(3);
  EXPECT_EQ(B().L().LobbyState, 2);
  EXPECT_EQ(Lobby("ready1"), "1\n");
  EXPECT_EQ(A().L().JouerShown, 1);
  EXPECT_EQ(A().L().LobbySeatCount, 2);
  Use(&A());
  LobbyCreatorStart();
  ASSERT_EQ(A().L().go, kLobbyGoGame);
  EXPECT_STREQ(A().L().goSession, "WIN32creator");
  EXPECT_EQ(Lobby("COUNT(*)"), "0\n");
  EXPECT_EQ(Game("playing, time0, time1, seq"),
            "P5001PAlice_________IDWIN32creator2PBob___________ID:LINUXguest\t0\t0\t0\n");
  GameData row;
  long long seq;
  ASSERT_TRUE(P().ReadRow(&row, &seq));
  EXPECT_EQ(memcmp(&row, &A().G(), GAMEDATA_SIZE), 0);
  EXPECT_STREQ(row.seatNames[1], "Bob");
  EXPECT_STREQ(row.seatIds[1], "LINUXguest");
  EXPECT_NEAR(OnlineClockNow(&A().ctx), 0.0, 1e-6);  // the game's time base
  Polls(1);
  EXPECT_EQ(B().L().go, kLobbyGoGame);
  EXPECT_STREQ(B().L().goSession, "WIN32creator");
  EXPECT_EQ(B().L().goPlayer, 1);
  // The start is counted: stats, the day's network column, the platform's.
  std::string after = servers_.Sql("SELECT started FROM stats") +
                      servers_.Sql("SELECT reseaustarted, win FROM date WHERE today = '" +
                                   std::string(A().ctx.TodayText) + "'");
  EXPECT_EQ(before, "0\n0\t0\n");
  EXPECT_EQ(after, "1\n1\t1\n");
}

TEST_F(LobbyRows, ATickAfterTheFirstSeatedPollStillStartsTheGame) {
  CreateAndJoin();
  A().L().LobbyOwnReady = 1;
  Polls(2);
  EXPECT_EQ(B().L().LobbyState, 2);
  EXPECT_EQ(Lobby("ready1"), "0\n");
  EXPECT_EQ(A().L().JouerShown, 0);
  B().L().LobbyOwnReady = 1;  // ticked after the first seated poll
  Polls(2);
  EXPECT_EQ(Lobby("ready1"), "1\n");
  EXPECT_EQ(A().L().JouerShown, 1);
}

TEST_F(LobbyRows, AReadyGuestWaitingFiveMinutesKeepsItsSeat) {
  CreateAndJoin();
  B().L().LobbyOwnReady = 1;
  for (int i = 0; i < 31; ++i) P().LobbyRound(10.1);
  EXPECT_EQ(B().L().LobbyState, 2);
  EXPECT_EQ(B().L().LobbyErrorCode[0], 0);
  EXPECT_EQ(A().L().LobbyErrorCode[0], 0);
  EXPECT_EQ(Lobby("identifier1"), "LINUXguest\n");
  EXPECT_EQ(A().L().LobbySeatCount, 2);
}

// The server ends the players' connections (a restart, an administrator, a
// timeout): the next polls connect again, in every state of the lobby.
TEST_F(LobbyRows, ConnectionsTheServerEndsAreOpenedAgainByTheNextPolls) {
  auto kill_all = [&] {
    for (const std::string& id : synctest::ConnectionsOf(servers_, "fenzo")) servers_.Sql("KILL CONNECTION " + id);
  };
  Use(&A());
  LobbySetUp(3);
  LobbyFrame();
  Use(&B());
  LobbySetUp(0);
  LobbyFrame();
  kill_all();  // the guest browsing
  Polls(1);
  ASSERT_EQ(B().L().LobbyListedCount, 1);
  LobbyJoin(0);
  ASSERT_EQ(B().L().LobbyState, 1);
  A().L().LobbyOwnReady = B().L().LobbyOwnReady = 1;
  Polls(3);
  ASSERT_EQ(B().L().LobbyState, 2);
  ASSERT_EQ(A().L().JouerShown, 1);
  kill_all();  // the guest ready
  Polls(1);
  Use(&A());
  LobbyCreatorStart();
  ASSERT_EQ(A().L().go, kLobbyGoGame);
  Polls(2);
  EXPECT_EQ(B().L().go, kLobbyGoGame);
  EXPECT_EQ(B().L().LobbyErrorCode[0], 0);
}

TEST_F(LobbyRows, ACreatorTimeThatIsNoClockTimeStartsTheGuestsClockAtZero) {
  for (const char* time0 : {"1e300", "nan", "-inf"}) {
    SCOPED_TRACE(time0);
    servers_.Sql("DELETE FROM lobby; DELETE FROM game;");
    CreateAndJoin([&] { servers_.Sql(std::string("UPDATE lobby SET time0 = '") + time0 + "'"); });
    EXPECT_NEAR(OnlineClockNow(&B().ctx), 0.0, 1e-6);
    EXPECT_EQ(Lobby("time1"), "0.000000\n");
  }
}

TEST_F(LobbyRows, AbsentOrChangedSeatsEndOrKeepAsTheyShould) {
  struct Case {
    const char* what;
    std::function<void()> change;  // done after the join
    bool creatorPolls, guestPolls;
    int polls;
    const char* guestError;  // the guest's code ("": none)
    const char* seat1;       // identifier1 after the polls ("-": no row)
  } cases[] = {
      {"the creator left: the guest's heartbeat finds no row",
       [this] {
         Use(&A());
         LobbyRemoveOwnTable();
       },
       false, true, 2, LOBBY_ERR_HEARTBEAT, "-"},
      {"the creator silent for 61 s: the guest deletes the row",
       [this] { servers_.Sql("UPDATE lobby SET time0 = '-61'"); }, false, true, 2,
       LOBBY_ERR_CREATOR_GONE, "-"},
      {"a guest time of 0 is never dropped", [this] { servers_.Sql("UPDATE lobby SET time1 = '0'"); },
       true, false, 8, "", "LINUXguest"},
      {"a guest silent for 61 s is dropped", [] {}, true, false, 8, "", "free"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    servers_.Sql("DELETE FROM lobby; DELETE FROM game;");
    CreateAndJoin();
    k.change();
    for (int i = 0; i < k.polls; ++i) {
      P().Advance(10.5);
      for (Client* c : {&A(), &B()}) {
        if (c == &A() ? !k.creatorPolls : !k.guestPolls) continue;
        Use(c);
        LobbyFrame();
      }
    }
    EXPECT_STREQ(B().L().LobbyErrorCode, k.guestError);
    if (k.guestError[0]) {
      EXPECT_EQ(B().L().LobbyState, 3);
      EXPECT_EQ(B().L().go, kLobbyGoError);
      EXPECT_STREQ(B().L().goMessy, k.guestError);
    }
    std::string seat1 = Lobby("identifier1");
    EXPECT_EQ(seat1.empty() ? std::string("-") : seat1.substr(0, seat1.size() - 1), k.seat1);
    if (std::string(k.seat1) == "free") {
      EXPECT_EQ(Lobby("waiting, time1"), "P5001PAlice_________IDWIN32creator2PnoneID:0x0000\t0\n");
      EXPECT_EQ(A().L().LobbySeatCount, 1);
      EXPECT_EQ(A().L().AddShown, 1);
    }
  }
}

TEST_F(LobbyRows, ARobotSeatIsNeverDroppedAndAGuestWhoJoinedKeepsItsSeat) {
  Use(&A());
  LobbySetUp(3);
  A().L().LobbyOwnReady = 1;
  LobbyFrame();
  ASSERT_EQ(A().L().AddShown, 1);
  LobbyCreatorAddRobot();
  EXPECT_EQ(Lobby("waiting, identifier1"),
            "P5001PAlice_________IDWIN32creator2PROBOT0ID:0xffffffff\t0xffffffff\n");
  for (int i = 0; i < 8; ++i) {
    P().Advance(10.5);
    LobbyFrame();
  }
  EXPECT_EQ(Lobby("identifier1"), "0xffffffff\n");
  EXPECT_EQ(A().L().JouerShown, 1);  // a robot is always ready
  // The robot's heartbeat is the creator's.
  EXPECT_EQ(servers_.Sql("SELECT time0 = time1 FROM lobby"), "1\n");
  LobbyCreatorFreeSeat();
  EXPECT_EQ(Lobby("identifier1, time1"), "free\t0\n");
  // The creator saw the seat free; a guest takes it before the robot.
  Use(&B());
  LobbySetUp(0);
  LobbyFrame();
  ASSERT_EQ(B().L().LobbyListedCount, 1);
  LobbyJoin(0);
  Use(&A());
  LobbyCreatorAddRobot();
  EXPECT_EQ(Lobby("identifier1"), "LINUXguest\n");
  EXPECT_EQ(A().L().LobbyErrorCode[0], 0);
  // A seat freed as seen: the seen holder left and another took the seat.
  servers_.Sql("UPDATE lobby SET identifier1 = 'WIN32other', waiting = 'P5001PAlice_________IDWIN32creator2POther_________ID:WIN32other'");
  LobbyFreeSeat(A().id.c_str(), 1, "LINUXguest");
  EXPECT_EQ(Lobby("identifier1"), "WIN32other\n");
}

// Nicknames holding a seat marker, "ID" or the words of an empty seat, at
// the start, inside, at the end, and in a name of the full 14 letters.
std::vector<std::string> MarkerNames() {
  std::vector<std::string> names;
  for (const char* word : {"1P", "2P", "3P", "4P", "ID", "none", "free", "NONE", "FREE"}) {
    const std::string w = word;
    for (const std::string& name : {w + "AB", "A" + w + "B", "AB" + w, w + std::string(14 - w.size(), 'X'),
                                    std::string(14 - w.size(), 'X') + w}) {
      names.push_back(name);
    }
  }
  for (const char* name : {"R2P2", "TOP2PLAY", "DAVID", "1P2PID", "2P1P"}) names.push_back(name);
  return names;
}

// Each rebuild of a row (a guest's join, a robot seated, the seat freed) keeps
// the creator's seat whole, whatever the names hold.
TEST(LobbySeats, NamesHoldingMarkersKeepEverySeatWhenARowIsRebuilt) {
  for (const std::string& name : MarkerNames()) {
    SCOPED_TRACE(name);
    const std::string padded = synctest::Padded(name);
    const std::string created = "P5001P" + padded + "IDWIN32creator2PnoneID0x00003PnoneID0x00004PnoneID0x0000";
    ASSERT_EQ(ParseTableSeats(nullptr, 0, created.c_str()), 1);
    char joined[LOBBY_DESCRIPTOR_SIZE], robot[LOBBY_DESCRIPTOR_SIZE], freed[LOBBY_DESCRIPTOR_SIZE];
    LobbyComposeSeat(joined, sizeof joined, created.c_str(), 1, ("2P" + padded + "ID:LINUXguest").c_str());
    LobbyComposeSeat(robot, sizeof robot, created.c_str(), 1, "2PROBOT0ID:0xffffffff");
    LobbyComposeSeat(freed, sizeof freed, joined, 1, "2PnoneID:0x0000");
    EXPECT_EQ(std::string(joined), "P5001P" + padded + "IDWIN32creator2P" + padded + "ID:LINUXguest");
    struct Row {
      const char* what;
      const char* descriptor;
      int taken;
      const char* guest;
      const char* guestId;
    } rows[] = {{"joined", joined, 2, name.c_str(), "LINUXguest"},
                {"robot", robot, 2, "ROBOT0", "0xffffffff"},
                {"freed", freed, 1, "---", "0x0000"}};
    for (const Row& r : rows) {
      SCOPED_TRACE(r.what);
      EXPECT_EQ(ParseTableSeats(nullptr, 0, r.descriptor), r.taken) << r.descriptor;
      EXPECT_EQ(std::string(LobbySeatNames[0]), name);
      EXPECT_STREQ(LobbySeatNames[1], r.guest);
      char id[1024] = "";
      EXPECT_EQ(GetSeatId(id, sizeof id, r.descriptor, 0), 1);
      EXPECT_STREQ(id, "WIN32creator");
      EXPECT_EQ(GetSeatId(id, sizeof id, r.descriptor, 1), 1);
      EXPECT_STREQ(id, r.guestId);
      int points = 0;
      EXPECT_EQ(ParseTableMode(nullptr, 0, &points, r.descriptor), 1);
      EXPECT_EQ(points, 500);
    }
  }
}

// The same through the server: a creator "R2P2" and a guest "TOP2PLAY" meet,
// the creator frees the seat, seats a robot and starts the game.
TEST_F(LobbyRows, ATableOfNamesHoldingMarkersIsJoinedFreedGivenARobotAndStarted) {
  strcpy(A().ctx.records->save.nickname, synctest::Padded("R2P2").c_str());
  strcpy(B().ctx.records->save.nickname, synctest::Padded("TOP2PLAY").c_str());
  CreateAndJoin();
  EXPECT_EQ(Lobby("waiting, identifier1"),
            "P5001PR2P2__________IDWIN32creator2PTOP2PLAY______ID:LINUXguest\tLINUXguest\n");
  Polls(2);
  EXPECT_EQ(A().L().LobbySeatCount, 2) << "the creator sees its guest";
  EXPECT_STREQ(A().L().LobbySeatIds[1], "LINUXguest");
  EXPECT_EQ(B().L().LobbyErrorCode[0], 0);
  Use(&A());
  LobbyCreatorFreeSeat();
  EXPECT_EQ(Lobby("waiting, identifier1"), "P5001PR2P2__________IDWIN32creator2PnoneID:0x0000\tfree\n");
  LobbyCreatorAddRobot();
  EXPECT_EQ(Lobby("waiting, identifier1"), "P5001PR2P2__________IDWIN32creator2PROBOT0ID:0xffffffff\t0xffffffff\n");
  A().L().LobbyOwnReady = 1;
  EXPECT_EQ(LobbyStartGame(), 1);
  EXPECT_EQ(A().L().LobbyErrorCode[0], 0);
  EXPECT_STREQ(A().G().seatNames[0], "R2P2");
  EXPECT_STREQ(A().G().seatIds[0], "WIN32creator");
  EXPECT_STREQ(A().G().seatIds[1], "0xffffffff");
}

TEST_F(LobbyRows, AFullTableIsNeitherListedNorJoined) {
  CreateAndJoin();
  Client c;
  synctest::InitClient(&c, servers_, "WIN32late", "Carol");
  Use(&c);
  LobbySetUp(0);
  LobbyFrame();
  EXPECT_EQ(c.L().LobbyListedCount, 0);
  std::string waiting = Lobby("waiting");
  waiting.pop_back();
  EXPECT_EQ(LobbyJoinTable(waiting.c_str()), LOBBY_JOIN_FULL);
  EXPECT_EQ(c.L().LobbyErrorCode[0], 0);
  EXPECT_EQ(Lobby("waiting, identifier1"), waiting + "\tLINUXguest\n");
  DbClose();
  Use(nullptr);
}

TEST_F(LobbyRows, StartsThatFindAnEmptySeatOrAnOldGameOrNoDayRow) {
  Use(&A());
  LobbySetUp(3);
  // An empty seat: no game row, and the creator's next frame shows the error.
  EXPECT_EQ(LobbyStartGame(), 0);
  EXPECT_EQ(Game("COUNT(*)"), "0\n");
  EXPECT_EQ(A().L().LobbyState, -1);
  LobbyFrame();
  EXPECT_EQ(A().L().go, kLobbyGoError);
  EXPECT_STREQ(A().L().goMessy, LOBBY_ERR_START_REFUSED);
  // A second start first deletes the older game row; no date row for the day:
  // only the global count.
  servers_.Sql("DELETE FROM lobby; INSERT INTO game (playing, identifier, data, seq) VALUES ('old', 'WIN32creator', 'x', 7)");
  strcpy(A().ctx.TodayText, "01-01-1999");
  std::string days = servers_.Sql("SELECT SUM(reseaustarted), SUM(win) FROM date");
  LobbySetUp(3);
  LobbyCreatorAddRobot();
  EXPECT_EQ(LobbyStartGame(), 1);
  EXPECT_EQ(Game("COUNT(*), MAX(seq), MAX(playing)"),
            "1\t0\tP5001PAlice_________IDWIN32creator2PROBOT0ID:0xffffffff\n");
  EXPECT_EQ(servers_.Sql("SELECT started FROM stats"), "1\n");
  EXPECT_EQ(servers_.Sql("SELECT SUM(reseaustarted), SUM(win) FROM date"), days);
}

TEST_F(LobbyRows, WithoutTheDatabaseTheLobbyShowsEmptySeatsAndTheSoloTable) {
  Use(&A());
  A().ctx.OnlineMode = 0;
  LobbySetUp(0);
  EXPECT_EQ(LobbyReadWaiting(A().id.c_str()), 0);
  EXPECT_STREQ(A().ctx.records->lobbySeatNames[0], "---");
  EXPECT_STREQ(A().ctx.records->lobbySeatNames[1], "---");
  EXPECT_NE(strstr(A().L().LobbyStatusText, "---\n---"), nullptr);
  LobbyFrame();
  EXPECT_EQ(A().L().LobbyListedCount, 0);
  EXPECT_EQ(A().L().LobbyListedSolo, 1);
  LobbySoloStart();
  EXPECT_EQ(A().L().go, kLobbyGoGame);
  EXPECT_STREQ(A().L().goSession, GAMESESSION_SOLO_ID);
  EXPECT_STREQ(A().G().seatNames[1], "ROBOT0");
  EXPECT_NE(strstr(A().G().seatIds[1], "xff"), nullptr);
  // Online but the server unreachable: the solo game starts all the same.
  A().ctx.OnlineMode = 1;
  A().ctx.settings.dbPort = 1;
  LobbySetUp(0);
  LobbySoloStart();
  EXPECT_STREQ(A().L().LobbyErrorCode, LOBBY_ERR_SOLO_STATS);
  EXPECT_EQ(A().L().go, kLobbyGoGame);
  EXPECT_EQ(servers_.Sql("SELECT started FROM stats"), "0\n");
}

TEST_F(LobbyRows, ATableWithoutItsGameRowReadsNothingAndStartsNoThread) {
  Use(&B());
  B().table = TableState();
  EXPECT_EQ(GameSyncOpenTable(B().tc, "WIN32nobody", 1), 0);
  EXPECT_EQ(B().table.leave, TABLE_LEAVE_ERROR);
  EXPECT_EQ(GameSyncIsRunning(), 0);
  EXPECT_EQ(B().ctx.sync.thread, -1);
  EXPECT_EQ(B().S().GameConnectionLost, 0);  // no read was made
}

TEST_F(LobbyRows, LeavingTheLobbyRemovesTheOwnTableAndClosesTheConnection) {
  Use(&A());
  LobbySetUp(3);
  EXPECT_EQ(Lobby("COUNT(*)"), "1\n");
  LobbyLeave();
  EXPECT_EQ(Lobby("COUNT(*)"), "0\n");
  EXPECT_EQ(DbIsConnected(), 0);
  // Offline it does nothing.
  LobbySetUp(3);
  A().ctx.OnlineMode = 0;
  LobbyLeave();
  EXPECT_EQ(Lobby("COUNT(*)"), "1\n");
}

// The lobby renews the chat and puts both players on the table's channel,
// named after the creator, with the login notice.
TEST_F(LobbyRows, CreatorAndGuestMeetOnTheTablesChatChannel) {
  for (Client* c : {&A(), &B()}) {
    c->L().chatEnabled = true;
    c->ctx.chat.SetNicknameSource(c->ctx.records->save.nickname);
  }
  CreateAndJoin();
  char channel[64] = "";
  for (Client* c : {&A(), &B()}) {
    SCOPED_TRACE(c->id);
    EXPECT_TRUE(c->ctx.chat.ChatConnected());
    ASSERT_TRUE(c->ctx.chat.CopyChannel(channel, sizeof channel));
    EXPECT_STREQ(channel, "#Alice");
  }
  // A line of the guest's reaches the creator's history.
  bool seen = false;
  for (int i = 0; i < 400 && !seen; ++i) {
    if (i % 40 == 0) B().ctx.chat.SendToChannel("hello");
    A().ctx.chat.Poll();
    ChatHistoryLines lines;
    if (A().ctx.chat.CopyHistory(lines))
      for (const auto& line : lines) seen = seen || strstr(line, "hello") != nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(seen);
  for (Client* c : {&A(), &B()}) c->ctx.chat.Disconnect();
}

// Two guests that read the same free seat at the same moment: one is seated,
// the other finds the table full; never both, never neither.
TEST_F(LobbyRows, TwoGuestsJoiningAtOnceSeatExactlyOne) {
  Client c;
  synctest::InitClient(&c, servers_, "WIN32rival", "Carol");
  Client* guests[2] = {&B(), &c};
  std::mutex m;
  std::condition_variable go;
  int round = -1, done = 0;
  std::string descriptor;
  int results[2];
  std::vector<std::thread> threads;
  for (int k = 0; k < 2; ++k) {
    threads.emplace_back([&, k] {
      Use(guests[k]);
      for (int r = 0; r < 200; ++r) {
        std::string text;
        {
          std::unique_lock<std::mutex> hold(m);
          go.wait(hold, [&] { return round >= r; });
          text = descriptor;
        }
        int result = LobbyJoinTable(text.c_str());
        std::lock_guard<std::mutex> hold(m);
        results[k] = result;
        ++done;
        go.notify_all();
      }
      DbClose();
      Use(nullptr);
    });
  }
  int seated[2] = {0, 0}, bad = 0;
  Use(&A());
  for (int r = 0; r < 200; ++r) {
    ASSERT_EQ(LobbyCreateTable(3), LOBBY_CREATED);
    std::string waiting = Lobby("waiting");
    waiting.pop_back();
    {
      std::unique_lock<std::mutex> hold(m);
      descriptor = waiting;
      done = 0;
      round = r;
      go.notify_all();
      go.wait(hold, [&] { return done == 2; });
    }
    bool one = (results[0] == LOBBY_JOINED) != (results[1] == LOBBY_JOINED) &&
               results[0] != LOBBY_JOIN_FAILED && results[1] != LOBBY_JOIN_FAILED;
    if (!one) {
      ++bad;
      continue;
    }
    int winner = results[0] == LOBBY_JOINED ? 0 : 1;
    ++seated[winner];
    std::string holder = Lobby("identifier1");
    if (holder != guests[winner]->id + "\n") ++bad;
  }
  for (std::thread& t : threads) t.join();
  printf("join race: 200 rounds, first guest seated %d times, second %d times\n", seated[0], seated[1]);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(seated[0] + seated[1], 200);
  Use(nullptr);
}

}  // namespace
