// The end of a game on the real synchronisation threads and the real clock:
// each client's thread sends and reads the row while the test's main thread
// runs both tables frame by frame; both records end equal and both clients
// leave normally. Run under ThreadSanitizer by test.sh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/framework/framework.h"
#include "tests/online/sync_fixture.h"

namespace {

using synctest::Client;
using synctest::Use;

// The game's last deal: both seats one point from the end, six cards left in
// the deck, ten played cards in seat 0's pile (so that the hand gives it the
// cards' point and ends the game).
void LastDeal(GameData* g) {
  g->totals[0] = g->totals[1] = TABLE_TARGET_POINTS - 1;
  g->deckCount = 6;
  for (int i = 0; i < 10; ++i) g->piles[0][i] = g->deck[6 + i];
  g->pileCounts[0] = 10;
  GameDataSeal(g);
}

class SyncThreads : public synctest::TwoClients {};

TEST_F(SyncThreads, OneGameOnTheRealThreadsAndClock) {
  ASSERT_TRUE(P().BringToTable());
  // The row and both records at the last deal, at the row's seq.
  GameData end = A().G();
  LastDeal(&end);
  char text[GAMEDATA_BASE64_SIZE + 1];
  kwBase64Encode(text, &end, GAMEDATA_SIZE);
  servers_.Sql(std::string("UPDATE game SET data = '") + text + "'");
  A().G() = end;
  B().G() = end;
  kwPlatformClockUseFake(false);
  // Each record sent and accepted goes into the trace file, with its seq.
  std::string trace = "/tmp/fenzo-sync-trace-" + std::to_string(getpid());
  setenv("FENZO_SYNC_TRACE", trace.c_str(), 1);
  for (Client* c : {&A(), &B()}) {
    OnlineClockSet(&c->ctx, 0.0);
    ASSERT_EQ(GameSyncStart(&c->ctx), 1);
  }
  auto start = std::chrono::steady_clock::now();
  int moves = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(90)) {
    for (Client* c : {&A(), &B()}) {
      Use(c);
      TableFrame(c->tc, 0);
      moves += P().Person(c);
    }
    if (A().table.leave != TABLE_LEAVE_NONE && B().table.leave != TABLE_LEAVE_NONE) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("real threads: %d moves in %.1f s\n", moves, seconds);
  EXPECT_EQ(A().table.leave, TABLE_LEAVE_MAIN_MENU);
  EXPECT_EQ(B().table.leave, TABLE_LEAVE_MAIN_MENU);
  EXPECT_EQ(A().S().GameConnectionLost + B().S().GameConnectionLost, 0);
  EXPECT_EQ(A().played + B().played, 1);
  EXPECT_EQ(A().stats + B().stats, 2);
  EXPECT_GE(moves, 9);  // a deal, six cards, two confirmations
  {
    std::lock_guard<std::recursive_mutex> ha(A().Lock());
    std::lock_guard<std::recursive_mutex> hb(B().Lock());
    EXPECT_TRUE(IsGameOver(A().G()));
    EXPECT_EQ(memcmp(&A().G(), &B().G(), GAMEDATA_SIZE), 0);
  }
  for (Client* c : {&A(), &B()}) {
    Use(c);
    EXPECT_EQ(GameSyncIsRunning(), 0);  // ended after the last record
    GameSyncCloseTable(c->tc);
  }
  unsetenv("FENZO_SYNC_TRACE");
  // Every record accepted was sent, earlier in CLOCK_MONOTONIC time. The
  // sender traces a record once its write is done, so the reader's line may
  // come first in the file.
  std::ifstream in(trace);
  std::map<long long, double> sent;
  std::vector<std::pair<long long, double>> accepts;
  std::string line;
  int accepted = 0, lines = 0;
  while (std::getline(in, line)) {
    char what[16];
    long long seq;
    double t;
    ASSERT_EQ(sscanf(line.c_str(), "%15s seq=%lld t=%lf", what, &seq, &t), 3) << line;
    ++lines;
    if (std::string(what) == "sent") {
      EXPECT_EQ(sent.count(seq), 0u) << "seq " << seq << " written twice";
      sent[seq] = t;
    } else {
      ASSERT_EQ(std::string(what), "accepted");
      accepts.push_back({seq, t});
      ++accepted;
    }
  }
  for (const auto& a : accepts) {
    ASSERT_EQ(sent.count(a.first), 1u) << "seq " << a.first << " accepted but never sent";
    EXPECT_GE(a.second, sent[a.first]);
  }
  EXPECT_GT(accepted, 5);
  EXPECT_EQ(lines, accepted + static_cast<int>(sent.size()));
  EXPECT_EQ(sent.rbegin()->first, A().ctx.sync.seq);
  unlink(trace.c_str());
  kwPlatformClockUseFake(true);
}

}  // namespace
