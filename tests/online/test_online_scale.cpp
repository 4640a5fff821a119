// The local database at a busy server's size: the game's lookups find their
// rows by an index among thousands (what the game's own calls send, read back
// from the server's statement log and explained), room for 1000 clients at
// once, and a start that says so when the open-files limit leaves less room.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cardgame/game_data.h"
#include "cardgame/game_records.h"
#include "cardgame/menu_screens.h"
#include "cardgame/online/online.h"
#include "cardgame/table_descriptor.h"
#include "tests/online/online_test_support.h"

namespace {

using onlinetest::Quote;
using onlinetest::Servers;

const char kOwn[] = "WIN32indexed";
const char kDescriptor[] = "P5001PIndexed_______IDWIN32indexed2PGuest_________ID:LINUXguest";

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Rows of a busy server: games, open tables and players by the thousand, the
// client's own game and table among them, then the tables' statistics.
void Seed(const Servers& s, const std::string& record) {
  const std::string rows = "WITH RECURSIVE n (i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) ";
  const std::string deep = "SET SESSION max_recursive_iterations = 100000; ";
  s.Sql(deep + "INSERT INTO game (playing, identifier, data) " + rows +
        "SELECT CONCAT('P5001PSeat', i, 'IDWIN32seed', i, '2PGuest', i, 'ID:LINUXseed', i), CONCAT('WIN32seed', i), '" +
        record + "' FROM n");
  s.Sql(deep + "INSERT INTO lobby (waiting, identifier0, time0) " + rows +
        "SELECT CONCAT('M41PTable', i, 'IDWIN32table', i, '2PnoneID0x00003PnoneID0x00004PnoneID0x0000'),"
        " CONCAT('WIN32table', i), '1.0' FROM n");
  s.Sql(deep + "INSERT INTO players (id, name, score) " + rows + "SELECT CONCAT('WIN32player', i), 'Player', i FROM n");
  s.Sql("INSERT INTO game (playing, identifier, data) VALUES ('" + std::string(kDescriptor) + "', '" + kOwn + "', '" +
        record + "')");
  s.Sql("INSERT INTO lobby (waiting, identifier0, time0) VALUES ('" + std::string(kDescriptor) + "', '" + kOwn +
        "', '1.0')");
  s.Sql("INSERT INTO players (id, name) VALUES ('" + std::string(kOwn) + "', 'Indexed')");
  s.Sql("ANALYZE TABLE game, lobby, players");
}

// The game's statements that look rows up, run through the game's own calls:
// the synchronisation's read, heartbeat and write, the lobby's polls, the
// player's row.
void RunTheGamesLookups(OnlineContext* client) {
  GameRecords& r = *client->records;
  {
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    strcpy(r.session.GameSessionId, kDescriptor);
    strcpy(r.save.gameRowId, kOwn);
    r.session.OwnSeat = 0;
  }
  ReceiveGameData(kDescriptor);
  UpdateHeartbeat(5.0, true);
  {
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    ++r.session.GameDataDirty;
  }
  SendGameData();
  LobbyGetOwnStatus(kOwn);
  LobbyReadWaiting(kOwn);
  LobbyHeartbeat(kOwn, 5.0);
  LobbyDropIdleGuest(kOwn);
  LobbyCheckReady(kOwn);
  LobbyCheckSeat(kOwn);
  int32_t level = 0;
  NicknameDbDefault(kOwn, "Indexed", &level);
}

TEST(Scale, TheGamesLookupsFindTheirRowsByAnIndex) {
  ASSERT_EQ(kwLoadMySQL(), 1);
  Servers s;
  ASSERT_TRUE(onlinetest::StartOwnServers(&s));
  OnlineContext client;
  onlinetest::InitClient(&client, s, kOwn);
  client.OnlineMode = 1;
  client.lobby.chatEnabled = false;
  OnlineMakeCurrent(&client);
  char record[GAMEDATA_BASE64_SIZE + 1];
  {
    std::lock_guard<std::recursive_mutex> hold(client.records->lock);
    InitGameData(kDescriptor);
    ASSERT_GT(GameDataEncodeShared(record, sizeof record), 0);
  }
  Seed(s, record);
  ASSERT_EQ(s.Sql("SELECT (SELECT COUNT(*) FROM game), (SELECT COUNT(*) FROM lobby), (SELECT COUNT(*) FROM players)"),
            "3001\t3001\t3001\n");

  // Every statement of the connections opened from here on goes to the log.
  s.Sql("SET GLOBAL log_output = 'TABLE'; SET GLOBAL long_query_time = 0; SET GLOBAL slow_query_log = 1");
  RunTheGamesLookups(&client);
  DbClose();
  OnlineMakeCurrent(nullptr);
  s.Sql("SET GLOBAL slow_query_log = 0");
  std::vector<std::string> statements = LinesOf(
      s.Sql("SELECT CONVERT(sql_text USING latin1) FROM mysql.slow_log WHERE user_host LIKE 'fenzo[fenzo]%'"
            " AND sql_text LIKE '% WHERE %'"));
  EXPECT_GE(statements.size(), 12u);
  int by_descriptor = 0;
  for (const std::string& statement : statements) {
    if (statement.find("`playing` = ") != std::string::npos) ++by_descriptor;
    // id select_type table type possible_keys key ...
    std::vector<std::string> plan = LinesOf(s.Sql("EXPLAIN " + statement));
    ASSERT_EQ(plan.size(), 1u) << statement;
    std::vector<std::string> cells;
    std::istringstream row(plan[0]);
    std::string cell;
    while (std::getline(row, cell, '\t')) cells.push_back(cell);
    ASSERT_GE(cells.size(), 6u) << plan[0];
    EXPECT_NE(cells[3], "ALL") << "a whole table read: " << statement.substr(0, 160);
    EXPECT_NE(cells[5], "NULL") << "no key: " << statement.substr(0, 160);
  }
  EXPECT_EQ(by_descriptor, 2) << "the read and the heartbeat find the game by its descriptor";
  onlinetest::RemoveOwnServers(&s);
}

// Lets this process hold a connection per client. -> false when its hard
// limit is below files.
bool RaiseOpenFiles(rlim_t files) {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < files) return false;
  if (limit.rlim_cur < files) {
    limit.rlim_cur = files;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  }
  return true;
}

// Every player holds a connection while it plays: a thousand at once.
TEST(Scale, RoomForAThousandClientsAtOnce) {
  const int kClients = 1000;
  if (!RaiseOpenFiles(kClients + 200)) GTEST_SKIP() << "this process may not hold a connection per client";
  ASSERT_EQ(kwLoadMySQL(), 1);
  Servers s;
  ASSERT_TRUE(onlinetest::StartOwnServers(&s));
  std::vector<std::unique_ptr<OnlineContext>> clients;
  int connected = 0;
  unsigned refusal = 0;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<OnlineContext>());
    onlinetest::InitClient(clients.back().get(), s, ("WIN32client" + std::to_string(i)).c_str());
    OnlineMakeCurrent(clients.back().get());
    if (DbConnectWithSettings()) {
      ++connected;
    } else if (!refusal) {
      refusal = DbLastError();
    }
  }
  EXPECT_EQ(connected, kClients) << "the first refusal: error " << refusal;
  char version[16] = "";
  EXPECT_EQ(DbSelect("version", "latest", version, sizeof version, {}), 1) << "the last client's statement";
  for (auto& client : clients) {
    OnlineMakeCurrent(client.get());
    DbClose();
  }
  OnlineMakeCurrent(nullptr);
  onlinetest::RemoveOwnServers(&s);
}

// With an open-files limit too short for a thousand clients the database is
// started with the connections that fit, and the start says so.
TEST(Scale, AShortOpenFilesLimitIsSaid) {
  char pattern[] = "/tmp/fenzo-short-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  Servers s;
  s.dir = pattern;
  s.own = true;
  int code = 0;
  const std::string script = onlinetest::RepoRoot() + "/scripts/online-servers.sh";
  std::string said =
      onlinetest::Run("ulimit -n 1024 && " + script + " start " + Quote(s.dir) + " 2>&1 >/dev/null", &code);
  ASSERT_EQ(code, 0) << said;
  ASSERT_TRUE(s.ReadStatus());
  std::string held = s.Sql("SELECT @@max_connections");
  ASSERT_FALSE(held.empty());
  held.pop_back();
  EXPECT_LT(std::stoi(held), 1000);
  EXPECT_GE(std::stoi(held), 151);
  EXPECT_NE(said.find("the database holds " + held + " clients, not 1000"), std::string::npos) << said;
  EXPECT_NE(said.find("open-files limit is 1024"), std::string::npos) << said;
  onlinetest::RemoveOwnServers(&s);
}

}  // namespace
