// Move latency of an online game: two clients in one process on the real
// synchronisation threads, the real clock and a real database server (its own,
// from scripts/online-servers.sh), each seat's person playing the robot's
// choice. A move's latency runs from the click that makes it to the moment the
// other client holds the record that carries it. Prints
// "sync move latency p50 = A s, p95 = B s" (goal: p95 at most 0.5 s).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cardgame/online/online.h"
#include "cardgame/table_descriptor.h"
#include "platform/platform.h"
#include "tests/online/online_test_support.h"
#include "tests/online/sync_person.h"

namespace {

using synctest::Client;
using synctest::Use;
typedef std::chrono::steady_clock Clock;

const int kGames = 2;
const int kDecks = 18;  // cards left at the start of each game's last hand: three deals

std::string Root() {
  std::string file = __FILE__;
  return file.substr(0, file.rfind("/bench/"));
}

void Init(Client* c, const onlinetest::Servers& servers, const char* id, const char* nickname) {
  onlinetest::InitClient(&c->ctx, servers, id);
  c->ctx.OnlineMode = 1;
  c->ctx.lobby.chatEnabled = false;
  snprintf(c->ctx.records->save.nickname, sizeof c->ctx.records->save.nickname, "%s", nickname);
}

void Advance(Client* a, Client* b, double seconds) {
  for (Client* c : {a, b}) c->ctx.clockOffset = c->ctx.clockOffset + seconds;
}

// The lobby's flow to a started table, both tables open without threads.
bool BringToTable(Client* a, Client* b) {
  Use(a);
  LobbySetUp(3);
  a->L().LobbyOwnReady = 1;
  Use(b);
  LobbySetUp(0);
  LobbyFrame();
  if (b->L().LobbyListedCount < 1) return false;
  LobbyJoin(0);
  b->L().LobbyOwnReady = 1;
  for (int i = 0; i < 6 && (a->L().go != kLobbyGoGame || b->L().go != kLobbyGoGame); ++i) {
    for (Client* c : {a, b}) {
      Use(c);
      LobbyFrame();
    }
    if (a->L().JouerShown && a->L().go != kLobbyGoGame) {
      Use(a);
      LobbyCreatorStart();
    }
    Advance(a, b, 10.5);
  }
  if (a->L().go != kLobbyGoGame || b->L().go != kLobbyGoGame) return false;
  for (Client* c : {a, b}) {
    Use(c);
    if (!GameSyncPrepareTable(c->tc, c->L().goSession, c->L().goPlayer)) return false;
    c->L().go = kLobbyStay;
  }
  return true;
}

// Both seats one point from the end, kDecks cards left, played cards in seat
// 0's pile: the game ends with this hand.
void LastHand(Client* a, Client* b) {
  GameData g = a->G();
  g.totals[0] = g.totals[1] = TABLE_TARGET_POINTS - 1;
  g.deckCount = kDecks;
  for (int i = 0; i < 10; ++i) g.piles[0][i] = g.deck[kDecks + i];
  g.pileCounts[0] = 10;
  char text[GAMEDATA_BASE64_SIZE + 1];
  GameDataEncode(&g, text, sizeof text);
  Use(a);
  DbUpdate("game", {DbSet("data", text)}, {DbWhere("identifier", a->id.c_str())});
  a->G() = g;
  b->G() = g;
}

struct Sample {
  Client* mover;
  int count;
  long long seq;
  Clock::time_point made;
};

}  // namespace

int main() {
  // The servers script is found from the tests' data folder.
  setenv("FENZO_TEST_DATA", (Root() + "/tests/online/data").c_str(), 1);
  onlinetest::Servers servers;
  if (!kwLoadMySQL() || !onlinetest::StartOwnServers(&servers)) {
    fprintf(stderr, "bench_sync_latency: no database client library or no servers\n");
    return 1;
  }
  std::vector<double> latencies;
  for (int game = 0; game < kGames; ++game) {
    Client a, b;
    a.id = "WIN32bencha";
    b.id = "LINUXbenchb";
    Init(&a, servers, a.id.c_str(), "Alice_________");
    Init(&b, servers, b.id.c_str(), "Bob___________");
    if (!BringToTable(&a, &b)) {
      fprintf(stderr, "bench_sync_latency: the lobby did not start the game\n");
      break;
    }
    LastHand(&a, &b);
    for (Client* c : {&a, &b}) {
      OnlineClockSet(&c->ctx, 0.0);
      GameSyncStart(&c->ctx);
    }
    std::vector<Sample> pending;
    auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(120)) {
      for (Client* c : {&a, &b}) {
        Use(c);
        TableFrame(c->tc, 0);
        std::lock_guard<std::recursive_mutex> hold(c->Lock());
        if (synctest::PersonMove(c)) pending.push_back({c, c->S().GameDataDirty, -1, Clock::now()});
      }
      for (size_t i = 0; i < pending.size();) {
        Sample& s = pending[i];
        Client* other = s.mover == &a ? &b : &a;
        {
          std::lock_guard<std::recursive_mutex> hold(s.mover->Lock());
          if (s.seq < 0 && s.mover->S().GameDataSent >= s.count) s.seq = s.mover->ctx.sync.lastSentSeq;
        }
        long long seen;
        {
          std::lock_guard<std::recursive_mutex> hold(other->Lock());
          seen = other->ctx.sync.seq;
        }
        if (s.seq >= 0 && seen >= s.seq) {
          latencies.push_back(std::chrono::duration<double>(Clock::now() - s.made).count());
          pending.erase(pending.begin() + static_cast<long>(i));
        } else {
          ++i;
        }
      }
      if (a.table.leave != TABLE_LEAVE_NONE && b.table.leave != TABLE_LEAVE_NONE) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (Client* c : {&a, &b}) {
      Use(c);
      GameSyncCloseTable(c->tc);
    }
    Use(nullptr);
  }
  onlinetest::RemoveOwnServers(&servers);
  if (latencies.empty()) return 1;
  std::sort(latencies.begin(), latencies.end());
  double p50 = latencies[latencies.size() / 2];
  double p95 = latencies[std::min(latencies.size() - 1, latencies.size() * 95 / 100)];
  printf("moves measured: %zu\n", latencies.size());
  printf("sync move latency p50 = %.3f s, p95 = %.3f s\n", p50, p95);
  return 0;
}
