// Whole online games between two clients in one process: the lobby brings them
// to a table, each seat's person plays the robot's choice, the two
// synchronisation cycles take turns on each pair's own clock. At every rest
// both records equal each other and the row, every move reaches the other
// side, both clients end normally; in ten games the server drops a player's
// connection at a random move. Four pairs play at once on one server (each
// game's first deal comes from its seed; later hands draw on the engine's
// shared generator).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "tests/online/sync_fixture.h"

namespace {

using synctest::Pair;

class SyncGames : public synctest::PrivateServers {
 protected:
  // The server drops one player's connection (of any pair).
  void KillOnePlayer(unsigned pick) {
    std::vector<std::string> list = synctest::ConnectionsOf(servers_, "fenzo");
    if (list.empty()) return;
    servers_.Sql("KILL CONNECTION " + list[pick % list.size()]);
    ++kills_;
  }

  std::atomic<int> kills_{0};
};

TEST_F(SyncGames, HundredGamesStayInStepAndLoseNoMove) {
  const unsigned first_seed = 24000;
  const int pairs = 4, games_each = 25;
  printf("sync games: seeds %u to %u\n", first_seed, first_seed + pairs * games_each - 1);
  std::vector<std::unique_ptr<Pair>> players;
  for (int p = 0; p < pairs; ++p) players.emplace_back(new Pair(servers_, std::to_string(p)));
  std::vector<std::thread> threads;
  for (int p = 0; p < pairs; ++p) {
    threads.emplace_back([this, p, &players, first_seed, games_each] {
      Pair& pair = *players[p];
      std::mt19937 pick(first_seed + p);
      for (int i = 0; i < games_each; ++i) {
        unsigned seed = first_seed + p * games_each + i;
        // Every tenth game the server drops a player's connection at a random move.
        // (A game has at least one hand: 44 moves.)
        int kill_at = (p * games_each + i) % 10 == 3 ? 1 + static_cast<int>(pick() % 40) : -1;
        pair.PlayGame(seed, kill_at, [this, &pick] { KillOnePlayer(pick()); });
        if (::testing::Test::HasFatalFailure()) break;
      }
      synctest::Use(nullptr);
    });
  }
  for (std::thread& t : threads) t.join();
  int games = 0, desyncs = 0, lost = 0, rests = 0;
  for (auto& pair : players) {
    games += pair->games;
    desyncs += pair->desyncs;
    lost += pair->lost;
    rests += pair->rests;
  }
  printf("sync games = %d, desyncs = %d, lost moves = %d\n", games, desyncs, lost);
  printf("sync rests checked = %d, connections dropped = %d\n", rests, kills_.load());
  EXPECT_EQ(games, pairs * games_each);
  EXPECT_EQ(desyncs, 0);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(kills_.load(), 10);
  EXPECT_GT(rests, games * 20);
  players.clear();
}

}  // namespace
