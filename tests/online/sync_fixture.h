// Two clients of one online game in one process, each with its own context
// (records, lobby, connection, and a clock of its own that the test moves on,
// over the frozen fake platform clock), on a private server pair: the lobby
// brings them to one table and the table's step machine plays it, a "person"
// at each seat making the robot's choice through the table's clicks, while the
// test runs each client's synchronisation cycle in turn. Pairs share nothing
// but the server, so several may play at once on their own threads.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "cardgame/game_records.h"
#include "cardgame/online/online.h"
#include "cardgame/robot.h"
#include "cardgame/rules.h"
#include "cardgame/table_descriptor.h"
#include "cardgame/table_play.h"
#include "engine/framework/framework.h"
#include "platform/platform.h"
#include "tests/online/online_test_support.h"
#include "tests/online/sync_person.h"

namespace synctest {

using onlinetest::Servers;

inline void InitClient(Client* c, const Servers& s, const std::string& id, const std::string& nickname) {
  c->id = id;
  c->nickname = nickname;
  onlinetest::InitClient(&c->ctx, s, id.c_str());
  c->ctx.OnlineMode = 1;
  c->ctx.lobby.chatEnabled = false;
  strcpy(c->ctx.records->save.nickname, Padded(nickname).c_str());
}

inline bool PersonStep(const GameData& g) {
  return g.step == GAMESTEP_DEAL || (g.step >= 3 && g.step <= 18 && g.step % 3 == 0) || g.step == GAMESTEP_RESULT ||
         g.step == GAMESTEP_NEXT_HAND;
}

// Lists a server's connections of a user, one id a line.
inline std::vector<std::string> ConnectionsOf(const Servers& s, const char* user) {
  std::string ids =
      s.Sql(std::string("SELECT id FROM information_schema.processlist WHERE user = '") + user + "' ORDER BY id");
  std::vector<std::string> list;
  size_t at = 0;
  while (at < ids.size()) {
    size_t end = ids.find('\n', at);
    if (end == std::string::npos) end = ids.size();
    if (end > at) list.push_back(ids.substr(at, end - at));
    at = end + 1;
  }
  return list;
}

// A creator A and a guest B; tag makes their identifiers unique on a server.
class Pair {
 public:
  Pair(const Servers& servers, const std::string& tag) : servers_(servers) {
    InitClient(&a, servers, "WIN32creator" + tag, "Alice" + tag);
    InitClient(&b, servers, "LINUXguest" + tag, "Bob" + tag);
    onlinetest::InitClient(&watch, servers, ("WIN32watch" + tag).c_str());
    watch.OnlineMode = 1;
    // The watcher reads the row on an account of its own (see WatchAccount),
    // so that the players' connections are the game account's alone.
    strcpy(watch.settings.dbUser, "watch");
    strcpy(watch.settings.dbPassword, "watchpw");
  }
  ~Pair() {
    for (Client* c : {&a, &b}) {
      Use(c);
      GameSyncStop(&c->ctx);
      DbClose();
    }
    OnlineMakeCurrent(&watch);
    DbClose();
    Use(nullptr);
  }
  static void WatchAccount(const Servers& s) {
    s.Sql("CREATE USER IF NOT EXISTS 'watch'@'127.0.0.1' IDENTIFIED BY 'watchpw'; "
          "GRANT SELECT ON fenzo.game TO 'watch'@'127.0.0.1';");
  }

  // Both clients' clocks (and the watcher's) move on.
  void Advance(double seconds) {
    for (OnlineContext* c : {&a.ctx, &b.ctx, &watch}) c->clockOffset = c->clockOffset + seconds;
  }

  // The row as a third connection reads it: data decoded, seq.
  bool ReadRow(GameData* out, long long* seq) {
    Client* was = current_client;
    OnlineMakeCurrent(&watch);
    static thread_local char data[16384];
    char seq_text[32] = "-1";
    const char* columns[] = {"data", "seq"};
    char* cells[] = {data, seq_text};
    const size_t sizes[] = {sizeof data, sizeof seq_text};
    bool ok = DbConnectWithSettings() &&
              DbSelectRow("game", columns, 2, cells, sizes, {DbWhere("identifier", a.id.c_str())}) == 1 &&
              GameDataDecode(data, out) == 1;
    *seq = atoll(seq_text);
    Use(was);
    return ok;
  }

  // Each client's lobby frame, then the clocks on by seconds.
  void LobbyRound(double seconds) {
    for (Client* c : {&a, &b}) {
      Use(c);
      LobbyFrame();
    }
    Advance(seconds);
  }

  // The guest's scan finds the creator's table on some page. -> its index.
  int FindTable() {
    Use(&b);
    for (int attempt = 0; attempt < 20; ++attempt) {
      for (int page = 0; page < 8; ++page) {
        b.L().LobbyPage = page * LOBBY_LIST_SIZE;
        LobbyScanTables();
        for (int i = 0; i < b.L().LobbyListedCount; ++i) {
          char creator[1024];
          if (GetSeatId(creator, sizeof creator, b.L().LobbyListed[i], 0) && a.id == creator) return i;
        }
      }
    }
    return -1;
  }

  // Creator A's table, guest B seated and ready, the start, both tables open
  // (no threads). -> false with a failure recorded.
  bool BringToTable(int mode = 3) {
    Use(&a);
    LobbySetUp(mode);
    a.L().LobbyOwnReady = 1;
    EXPECT_EQ(a.L().LobbyState, 0);
    Use(&b);
    LobbySetUp(0);
    LobbyFrame();  // the first poll comes at the first frame
    int index = FindTable();
    EXPECT_GE(index, 0) << "the guest does not see the creator's table";
    if (index < 0) return false;
    LobbyJoin(index);
    EXPECT_EQ(b.L().LobbyState, 1);
    b.L().LobbyOwnReady = 1;
    for (int i = 0; i < 4 && !a.L().JouerShown; ++i) LobbyRound(10.5);
    EXPECT_EQ(a.L().JouerShown, 1);
    if (!a.L().JouerShown) return false;
    Use(&a);
    LobbyCreatorStart();
    EXPECT_EQ(a.L().go, kLobbyGoGame);
    for (int i = 0; i < 3 && b.L().go != kLobbyGoGame; ++i) LobbyRound(10.5);
    EXPECT_EQ(b.L().go, kLobbyGoGame);
    if (a.L().go != kLobbyGoGame || b.L().go != kLobbyGoGame) return false;
    for (Client* c : {&a, &b}) {
      Use(c);
      EXPECT_EQ(GameSyncPrepareTable(c->tc, c->L().goSession, c->L().goPlayer), 1);
      c->L().go = kLobbyStay;
      c->moves.clear();
    }
    ended[0] = ended[1] = false;
    return !::testing::Test::HasFailure();
  }

  // The person's move (PersonMove), noted with the change count it made.
  int Person(Client* c) {
    Use(c);
    std::lock_guard<std::recursive_mutex> hold(c->Lock());
    if (!PersonMove(c)) return 0;
    c->moves.push_back({c->S().GameDataDirty, -1});
    return 1;
  }

  // The client's synchronisation cycle; notes which moves its writes carried
  // and which a refused write dropped. -> GameSyncCycle's result.
  int Cycle(Client* c) {
    Use(c);
    long long written_before;
    int dropped_before;
    {
      std::lock_guard<std::recursive_mutex> hold(c->Lock());
      written_before = c->ctx.sync.lastSentSeq;
      dropped_before = c->ctx.sync.droppedChanges;
    }
    int more = GameSyncCycle();
    std::lock_guard<std::recursive_mutex> hold(c->Lock());
    int sent = c->S().GameDataSent;
    bool wrote = c->ctx.sync.lastSentSeq != written_before;
    bool dropped = c->ctx.sync.droppedChanges != dropped_before;
    for (Move& m : c->moves) {
      if (m.seq != -1 || m.count > sent) continue;
      if (dropped) {
        m.seq = -2;
      } else if (wrote) {
        m.seq = c->ctx.sync.lastSentSeq;
      }
    }
    return more;
  }

  // At a rest (no change waiting, one seq on both sides and in the row, both
  // records at a step a person must take) the three records must be one.
  void CheckRest() {
    long long seq;
    {
      std::lock_guard<std::recursive_mutex> ha(a.Lock());
      std::lock_guard<std::recursive_mutex> hb(b.Lock());
      seq = a.ctx.sync.seq;
      bool quiet = a.S().GameDataDirty == a.S().GameDataSent && b.S().GameDataDirty == b.S().GameDataSent &&
                   seq == b.ctx.sync.seq && a.S().GameAllSeatsSeen && b.S().GameAllSeatsSeen &&
                   PersonStep(a.G()) && PersonStep(b.G()) && a.table.leave == TABLE_LEAVE_NONE &&
                   b.table.leave == TABLE_LEAVE_NONE;
      if (!quiet) return;
    }
    GameData row;
    long long row_seq = -1;
    if (!ReadRow(&row, &row_seq) || row_seq != seq) return;
    ++rests;
    if (memcmp(&a.G(), &b.G(), GAMEDATA_SIZE) != 0 || memcmp(&a.G(), &row, GAMEDATA_SIZE) != 0) {
      ++desyncs;
      ADD_FAILURE() << "records differ at seq " << seq << " (steps " << a.G().step << ", " << b.G().step << ")";
    }
  }

  // Rounds of: each running client's frame, its person's turn (act(k), which
  // may play or wait) and its synchronisation cycle; then the clocks on by
  // step. Stops when done() holds (-> true) or after max_rounds.
  template <typename Done, typename Act>
  bool Run(Done done, int max_rounds, Act act, const bool run[2], double step = 0.3) {
    Client* clients[2] = {&a, &b};
    for (int round = 0; round < max_rounds; ++round) {
      for (int k = 0; k < 2; ++k) {
        if (!run[k]) continue;
        Client* c = clients[k];
        Use(c);
        TableFrame(c->tc, 0);
        act(k);
        if (!ended[k]) ended[k] = Cycle(c) == 0;
      }
      CheckRest();
      if (done()) return true;
      Advance(step);
    }
    return done();
  }
  // Run with each playing client's person making its moves at once.
  bool RunPlaying(std::function<bool()> done, int max_rounds, const bool run[2], const bool play[2],
                  double step = 0.3) {
    Client* clients[2] = {&a, &b};
    return Run(done, max_rounds, [&](int k) { if (play[k]) Person(clients[k]); }, run, step);
  }

  // One game from the lobby to both ends; kill(): called after the move
  // numbered kill_at (-1: never).
  template <typename Kill>
  void PlayGame(unsigned seed, int kill_at, Kill kill) {
    std::mt19937 rng(seed);
    {
      // The creator's shuffle comes from the seed (the engine generator is shared).
      static std::mutex shuffle;
      std::lock_guard<std::mutex> hold(shuffle);
      kwRandSeed(seed);
      if (!BringToTable()) {
        ADD_FAILURE() << "seed " << seed << ": no table";
        return;
      }
    }
    int think[2] = {0, 0};
    int made = 0;
    Client* clients[2] = {&a, &b};
    const bool both[2] = {true, true};
    Run([&] { return a.table.leave != TABLE_LEAVE_NONE && b.table.leave != TABLE_LEAVE_NONE; }, 40000,
        [&](int k) {
          if (think[k] > 0) {
            --think[k];
          } else if (Person(clients[k])) {
            think[k] = static_cast<int>(rng() % 4);  // 0 to 0.9 s before the next move
            if (++made == kill_at) kill();
          }
        },
        both);
    // Both end normally, each with its statistics; the game is counted once.
    EXPECT_EQ(a.table.leave, TABLE_LEAVE_MAIN_MENU) << "seed " << seed;
    EXPECT_EQ(b.table.leave, TABLE_LEAVE_MAIN_MENU) << "seed " << seed;
    EXPECT_EQ(a.S().GameConnectionLost + b.S().GameConnectionLost, 0) << "seed " << seed;
    EXPECT_EQ(a.stats, 1) << "seed " << seed;
    EXPECT_EQ(b.stats, 1) << "seed " << seed;
    EXPECT_EQ(a.played + b.played, 1) << "seed " << seed;
    EXPECT_EQ(memcmp(&a.G(), &b.G(), GAMEDATA_SIZE), 0) << "seed " << seed;
    EXPECT_TRUE(IsGameOver(a.G())) << "seed " << seed;
    for (Client* c : clients) {
      Client* other = c == &a ? &b : &a;
      for (const Move& m : c->moves)
        if (m.seq < 0 || m.seq > other->ctx.sync.seq) ++lost;
      c->stats = c->played = 0;
      Use(c);
      GameSyncCloseTable(c->tc);
    }
    ++games;
    if (kill_at > 0) {
      EXPECT_GE(made, kill_at) << "seed " << seed;
    }
  }

  Client a, b;
  OnlineContext watch;
  bool ended[2] = {false, false};  // the client's cycle ended (its thread would have)
  int games = 0, desyncs = 0, lost = 0, rests = 0;

 private:
  const Servers& servers_;
};

// A private server pair (with the watcher's account), the fake platform
// clock frozen.
class PrivateServers : public ::testing::Test {
 protected:
  void SetUp() override {
    kwSetErrorHandler(core_Nop);
    kwPlatformClockUseFake(true);
    ASSERT_EQ(kwLoadMySQL(), 1);
    ASSERT_TRUE(onlinetest::StartOwnServers(&servers_)) << "the servers script failed";
    Pair::WatchAccount(servers_);
  }
  void TearDown() override {
    onlinetest::RemoveOwnServers(&servers_);
    kwPlatformClockUseFake(false);
    kwSetErrorHandler(nullptr);
  }
  Servers servers_;
};

// ... and one pair of clients.
class TwoClients : public PrivateServers {
 protected:
  void SetUp() override {
    PrivateServers::SetUp();
    if (!HasFatalFailure()) pair_.reset(new Pair(servers_, ""));
  }
  void TearDown() override {
    pair_.reset();
    PrivateServers::TearDown();
  }
  Pair& P() { return *pair_; }
  Client& A() { return pair_->a; }
  Client& B() { return pair_->b; }

  std::unique_ptr<Pair> pair_;
};

}  // namespace synctest
