// Load of one local database: N simulated clients, each on its own thread and
// connection, replaying the game's own polls through the game's database layer
// at the game's rates: the synchronisation's read of its game row every 0.4 s
// (ReceiveGameData), its heartbeat every 10 s (UpdateHeartbeat) and the lobby's
// look every 10 s (LobbyScanTables), over G seeded game rows and 50 open
// tables. The server pair is started by scripts/online-servers.sh on loopback
// and stopped at the end (FENZO_TEST_DATA may name another tree's tests/online/data,
// whose script and schema are then the ones measured).
//
//   bench_online_load [--short] [--seconds S]
//     N = 50, 200, 500 and G = 5, 1000, 5000, 60 s a case (S), in three rounds;
//     --short: N = 50, 500 and G = 5, 5000, 10 s a case, in two rounds.
//
// Prints per case each statement's calls, errors (an operation that gave up
// after its attempts, a connection refused) and p50/p95 in ms, then
//   ratio poll-p95-clients-N OURS/50-CLIENTS = R   (at the most games)
//   ratio poll-p95-games-G OURS/5-GAMES = R        (with the most clients)
// Goal: 500 clients, 0 errors, poll p95 <= 50 ms, games ratio <= 1.5 at 5000.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cardgame/game_data.h"
#include "cardgame/game_records.h"
#include "cardgame/online/online.h"
#include "cardgame/table_descriptor.h"
#include "engine/framework/framework.h"
#include "tests/online/online_test_support.h"

namespace {

typedef std::chrono::steady_clock Clock;

const int kLobbyTables = 50;
const double kPollPause = 0.4;
const double kEverySeconds = 10.0;  // heartbeat and lobby look

enum Kind { kPoll, kHeartbeat, kLobby, kKinds };
const char* const kKindNames[kKinds] = {"poll", "heartbeat", "lobby"};

struct Figures {
  std::vector<double> ms[kKinds];
  long errors[kKinds] = {};
  long refusedConnects = 0;
  std::map<unsigned, long> codes;  // error numbers of the failures
};

// Fills the tables: G game rows, each holding record, and the open tables.
// -> the game rows' descriptors and identifiers.
std::vector<std::pair<std::string, std::string>> Seed(const onlinetest::Servers& s, int games,
                                                      const std::string& record) {
  const std::string numbers = "WITH RECURSIVE n (i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ";
  s.Sql("DELETE FROM game; DELETE FROM lobby");
  s.Sql("SET SESSION max_recursive_iterations = 100000; INSERT INTO game (playing, identifier, data) " + numbers +
        std::to_string(games - 1) +
        ") SELECT CONCAT('P5001PLoad', i, 'IDWIN32load', i, '2PGuest', i, 'ID:LINUXload', i),"
        " CONCAT('WIN32load', i), '" + record + "' FROM n");
  s.Sql("INSERT INTO lobby (waiting, identifier0, time0) " + numbers + std::to_string(kLobbyTables - 1) +
        ") SELECT CONCAT('M41PTable', i, 'IDWIN32table', i, '2PnoneID0x00003PnoneID0x00004PnoneID0x0000'),"
        " CONCAT('WIN32table', i), '1.0' FROM n");
  s.Sql("ANALYZE TABLE game, lobby");
  std::vector<std::pair<std::string, std::string>> rows;
  std::istringstream lines(s.Sql("SELECT playing, identifier FROM game"));
  std::string line;
  while (std::getline(lines, line)) {
    size_t tab = line.find('\t');
    if (tab != std::string::npos) rows.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return rows;
}

struct Client {
  OnlineContext ctx;
  std::string descriptor, row;
  Figures figures;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One game operation, timed; a failure is one that gave up (the layer's last
// error stands) or lost the game for want of an answer.
template <typename Operation>
void Measure(Client* c, Kind kind, Operation operation) {
  // A heartbeat's lost game is its judgement of the seats, not the database's.
  const bool counts_lost = kind != kHeartbeat;
  GameSession& s = c->ctx.records->session;
  {
    std::lock_guard<std::recursive_mutex> hold(c->ctx.records->lock);
    s.GameConnectionLost = 0;
  }
  auto start = Clock::now();
  operation();
  double ms = Seconds(Clock::now() - start) * 1000.0;
  unsigned error = DbLastError();
  bool lost;
  {
    std::lock_guard<std::recursive_mutex> hold(c->ctx.records->lock);
    lost = s.GameConnectionLost != 0;
  }
  if (error != 0 || (lost && counts_lost)) {
    ++c->figures.errors[kind];
    ++c->figures.codes[error];
  } else {
    c->figures.ms[kind].push_back(ms);
  }
}

void ClientRun(Client* c, Clock::time_point start, Clock::time_point end, unsigned seed) {
  OnlineMakeCurrent(&c->ctx);
  {
    std::lock_guard<std::recursive_mutex> hold(c->ctx.records->lock);
    core_StrCopy(c->ctx.records->session.GameSessionId, sizeof c->ctx.records->session.GameSessionId,
                 c->descriptor.c_str());
    core_StrCopy(c->ctx.records->save.gameRowId, sizeof c->ctx.records->save.gameRowId, c->row.c_str());
  }
  if (!DbConnectWithSettings()) {
    ++c->figures.refusedConnects;
    ++c->figures.codes[DbLastError()];
  }
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> phase(0.0, 1.0);
  auto at = [&](double seconds) {
    return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  };
  Clock::time_point next[kKinds] = {at(phase(random) * kPollPause), at(phase(random) * kEverySeconds),
                                    at(phase(random) * kEverySeconds)};
  for (;;) {
    Clock::time_point due = *std::min_element(next, next + kKinds);
    if (due >= end) break;
    std::this_thread::sleep_until(due);
    Clock::time_point now = Clock::now();
    if (now >= next[kPoll]) {
      Measure(c, kPoll, [&] { ReceiveGameData(c->descriptor.c_str()); });
      next[kPoll] = Clock::now() + std::chrono::milliseconds(static_cast<int>(kPollPause * 1000));  // the game's pause
    }
    if (now >= next[kHeartbeat]) {
      Measure(c, kHeartbeat, [&] { UpdateHeartbeat(Seconds(Clock::now() - start) + 1.0, true); });
      next[kHeartbeat] += std::chrono::seconds(static_cast<int>(kEverySeconds));
    }
    if (now >= next[kLobby]) {
      Measure(c, kLobby, [] { LobbyScanTables(); });
      next[kLobby] += std::chrono::seconds(static_cast<int>(kEverySeconds));
    }
  }
  DbClose();
  OnlineMakeCurrent(nullptr);
}

double Percentile(std::vector<double>& values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
  return values[at];
}

void Add(Figures* to, const Figures& from) {
  for (int k = 0; k < kKinds; ++k) {
    to->ms[k].insert(to->ms[k].end(), from.ms[k].begin(), from.ms[k].end());
    to->errors[k] += from.errors[k];
  }
  to->refusedConnects += from.refusedConnects;
  for (const auto& code : from.codes) to->codes[code.first] += code.second;
}

// The clients of one run, each on its thread, from their connection to the end.
Figures RunClients(const onlinetest::Servers& servers, int clients,
                   const std::vector<std::pair<std::string, std::string>>& rows, double seconds) {
  const int games = static_cast<int>(rows.size());
  std::vector<std::unique_ptr<Client>> list;
  for (int i = 0; i < clients; ++i) {
    list.push_back(std::make_unique<Client>());
    Client& c = *list.back();
    onlinetest::InitClient(&c.ctx, servers, ("WIN32client" + std::to_string(i)).c_str());
    c.ctx.OnlineMode = 1;
    c.ctx.lobby.chatEnabled = false;
    c.descriptor = rows[i % games].first;
    c.row = rows[i % games].second;
    c.ctx.records->session.OwnSeat = (i / games) % 2;
  }
  Clock::time_point start = Clock::now() + std::chrono::seconds(2);  // every client connected by then
  Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i)
    threads.emplace_back(ClientRun, list[i].get(), start, end, static_cast<unsigned>(i * 7919 + games));
  for (std::thread& t : threads) t.join();

  Figures all;
  for (auto& c : list) Add(&all, c->figures);
  return all;
}

struct Result {
  double p50[kKinds], p95[kKinds];
  long errors = 0;
};

Result Report(int clients, int games, double seconds, Figures* f) {
  Result r;
  printf("case clients=%d games=%d seconds=%.0f\n", clients, games, seconds);
  for (int k = 0; k < kKinds; ++k) {
    r.p50[k] = Percentile(f->ms[k], 0.50);
    r.p95[k] = Percentile(f->ms[k], 0.95);
    r.errors += f->errors[k];
    printf("  %-9s calls %7ld errors %6ld p50 %7.2f ms p95 %7.2f ms\n", kKindNames[k],
           static_cast<long>(f->ms[k].size()) + f->errors[k], f->errors[k], r.p50[k], r.p95[k]);
  }
  r.errors += f->refusedConnects;
  printf("  connects refused %ld", f->refusedConnects);
  if (!f->codes.empty()) {
    printf(", error numbers:");
    for (const auto& code : f->codes) printf(" %u x%ld", code.first, code.second);
  }
  printf("\n");
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  bool short_run = false;
  double seconds = 60.0;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--short") == 0) {
      short_run = true;
      seconds = 10.0;
    } else if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = atof(argv[++i]);
    } else {
      fprintf(stderr, "usage: %s [--short] [--seconds S]\n", argv[0]);
      return 2;
    }
  }
  const std::vector<int> clients = short_run ? std::vector<int>{50, 500} : std::vector<int>{50, 200, 500};
  const std::vector<int> games = short_run ? std::vector<int>{5, 5000} : std::vector<int>{5, 1000, 5000};

  // A connection per client, and the script's start raises the limit it inherits.
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (!getenv("FENZO_TEST_DATA")) setenv("FENZO_TEST_DATA", FENZO_SOURCE_DIR "/tests/online/data", 1);
  onlinetest::Servers servers;
  if (!kwLoadMySQL() || !onlinetest::StartOwnServers(&servers)) {
    fprintf(stderr, "bench_online_load: no database client library or no servers\n");
    return 1;
  }
  printf("servers of %s: max_connections %s", onlinetest::RepoRoot().c_str(),
         servers.Sql("SELECT @@max_connections").c_str());
  printf("index on game.playing: %s",
         servers.Sql("SELECT COUNT(*) FROM information_schema.statistics WHERE table_schema = 'fenzo'"
                     " AND table_name = 'game' AND column_name = 'playing'").c_str());

  // One sound record for every row: a game as the lobby starts one, sealed.
  char record[GAMEDATA_BASE64_SIZE + 1];
  {
    OnlineContext maker;
    OnlineMakeCurrent(&maker);
    std::lock_guard<std::recursive_mutex> hold(maker.records->lock);
    InitGameData("P5001PLoad0IDWIN32load02PGuest0ID:LINUXload0");
    GameDataEncodeShared(record, sizeof record);
    OnlineMakeCurrent(nullptr);
  }

  // The cases run in rounds, each a part of their time, so that a busy spell of
  // the machine weighs on all of them alike.
  const int rounds = short_run ? 2 : 3;
  std::map<std::pair<int, int>, Figures> figures;
  for (int round = 0; round < rounds; ++round) {
    for (int g : games) {
      std::vector<std::pair<std::string, std::string>> rows = Seed(servers, g, record);
      if (static_cast<int>(rows.size()) != g) {
        fprintf(stderr, "bench_online_load: %zu game rows seeded, not %d\n", rows.size(), g);
        return 1;
      }
      for (int n : clients) Add(&figures[{n, g}], RunClients(servers, n, rows, seconds / rounds));
    }
  }
  onlinetest::RemoveOwnServers(&servers);
  std::map<std::pair<int, int>, Result> results;
  for (int g : games)
    for (int n : clients) results[{n, g}] = Report(n, g, seconds, &figures[{n, g}]);

  const int most_games = games.back(), most_clients = clients.back();
  for (int n : clients)
    if (n != clients.front())
      printf("ratio poll-p95-clients-%d OURS/50-CLIENTS = %.2f\n", n,
             results[{n, most_games}].p95[kPoll] / results[{clients.front(), most_games}].p95[kPoll]);
  for (int g : games)
    if (g != games.front())
      printf("ratio poll-p95-games-%d OURS/5-GAMES = %.2f\n", g,
             results[{most_clients, g}].p95[kPoll] / results[{most_clients, games.front()}].p95[kPoll]);
  long errors = 0;
  double worst = 0.0;
  for (int g : games) {
    errors += results[{most_clients, g}].errors;
    worst = std::max(worst, results[{most_clients, g}].p95[kPoll]);
  }
  double games_ratio =
      results[{most_clients, most_games}].p95[kPoll] / results[{most_clients, games.front()}].p95[kPoll];
  bool met = errors == 0 && worst <= 50.0 && games_ratio <= 1.5;
  printf("goal %d clients: errors %ld (0), poll p95 %.2f ms (<= 50), games ratio %.2f (<= 1.5): %s\n", most_clients,
         errors, worst, games_ratio, met ? "met" : "not met");
  return 0;
}
