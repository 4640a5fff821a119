// The database layer against a real MariaDB server: connecting and closing,
// every read and write function with its edge cases, refusals that never reach
// the server, and the layer's results when the server is killed or frozen.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "cardgame/online/online_db.h"
#include "tests/online/online_fixture.h"

namespace {

using onlinetest::OwnServerTest;
using onlinetest::SecondsSince;
using Clock = std::chrono::steady_clock;

// Statements of the game's account that reached the server, from the general log.
class LoggedServerTest : public OwnServerTest {
 protected:
  void SetUp() override {
    OwnServerTest::SetUp();
    Sql("SET GLOBAL log_output = 'TABLE'; SET GLOBAL general_log = 1;");
  }
  long Statements() {
    return std::atol(Sql("SELECT COUNT(*) FROM mysql.general_log WHERE command_type = 'Query'"
                         " AND user_host LIKE 'fenzo[fenzo]%'")
                         .c_str());
  }
};

int FenzoSessions(onlinetest::Servers& s) {
  return std::atoi(s.Sql("SELECT COUNT(*) FROM information_schema.processlist WHERE user = 'fenzo'").c_str());
}

bool WaitForSessions(onlinetest::Servers& s, int n) {
  for (int i = 0; i < 100; ++i) {
    if (FenzoSessions(s) == n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The state letter of /proc/PID/stat is 'T' once every thread of the process has stopped.
bool WaitUntilStopped(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t paren = text.rfind(')');
    if (paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'T') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(OwnServerTest, NotConnectedEveryOperationFailsAndSendsNothing) {
  char out[32] = "kept";
  const char* columns[] = {"name"};
  ASSERT_EQ(DbIsConnected(), 0);
  EXPECT_EQ(DbSelect("players", columns, 1, out, sizeof out, nullptr, 0), 0);
  EXPECT_EQ(DbSelectFirst("version", out, sizeof out), 0);
  EXPECT_EQ(DbGetCell("version", out, sizeof out, 0, 0), 0);
  EXPECT_EQ(DbFindRow("version", 0, "262"), -1);
  EXPECT_EQ(DbInsert("lobby", {DbSet("waiting", "x"), DbSet("identifier0", "y")}), 0);
  EXPECT_EQ(DbUpdate("stats", {DbAdd("started", "1")}, {}), 0);
  EXPECT_EQ(DbDelete("lobby", {DbWhere("identifier0", "y")}), 0);
  EXPECT_EQ(DbCountConnections(), 0);
  EXPECT_STREQ(out, "kept");
  EXPECT_EQ(Sql("SELECT started FROM stats"), "0\n");
  // Three attempts without OnlineMode never connect.
  client_.OnlineMode = 0;
  int runs = 0;
  EXPECT_EQ(DbRetry([&] { return ++runs; }), 0);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(DbIsConnected(), 0);
}

TEST_F(OwnServerTest, ConnectCloseAndARefusedConnect) {
  ASSERT_EQ(DbConnectWithSettings(), 1);
  EXPECT_TRUE(WaitForSessions(servers_, 1));
  EXPECT_EQ(DbConnectWithSettings(), 1);  // already open: nothing new
  EXPECT_EQ(FenzoSessions(servers_), 1);
  DbClose();
  EXPECT_EQ(DbIsConnected(), 0);
  EXPECT_TRUE(WaitForSessions(servers_, 0));

  // A wrong password: 1045, and neither password appears in any output.
  const OnlineSettings& s = client_.settings;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int connected = DbConnect(s.dbHost, s.dbUser, "Wrong-Password-42", s.dbName, 3, s.dbPort);
  unsigned error = DbLastError();
  DbClose();
  std::string output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_EQ(connected, 0);
  EXPECT_EQ(error, 1045u);
  EXPECT_EQ(output.find("Wrong-Password-42"), std::string::npos) << output;
  EXPECT_EQ(output.find(s.dbPassword), std::string::npos) << output;
  EXPECT_NE(output.find("*NOT* Connected to Db"), std::string::npos) << output;

  // A refused connect left a handle; the next connect starts clean.
  EXPECT_EQ(DbConnect(s.dbHost, s.dbUser, "Wrong-Password-42", s.dbName, 3, s.dbPort), 0);
  EXPECT_EQ(DbConnectWithSettings(), 1);
  char out[16];
  EXPECT_EQ(DbSelectFirst("version", out, sizeof out), 1);
  EXPECT_STREQ(out, "262");
  EXPECT_GE(DbCountConnections(), 1);
  EXPECT_EQ(DbLastError(), 0u);

  // A closed port fails at once.
  DbClose();
  auto start = Clock::now();
  EXPECT_EQ(DbConnect(s.dbHost, s.dbUser, s.dbPassword, s.dbName, 3, 1), 0);
  EXPECT_EQ(DbLastError(), 2002u);
  EXPECT_LT(SecondsSince(start), 1.0);
}

// The reads of whole tables and of selected columns, with their edge cases.
TEST_F(OwnServerTest, Reads) {
  // lobby rows come back in key order (latin1_bin): ABC, abc, abcd, zz.
  Sql("INSERT INTO lobby (waiting, identifier0) VALUES ('same', 'abcd'), ('same', 'ABC'), ('same', 'abc'),"
      " (REPEAT('d', 1000), 'zz');"
      "ALTER TABLE connexions MODIFY connected VARCHAR(1022) NULL; UPDATE connexions SET connected = NULL;"
      "ALTER TABLE lobby MODIFY waiting VARCHAR(1023) NULL; UPDATE lobby SET waiting = NULL WHERE identifier0 = 'ABC';");
  ASSERT_EQ(DbConnectWithSettings(), 1);

  struct FindCase {
    int column;
    const char* value;
    int row;
  } finds[] = {
      {1, "abc", 1}, {1, "ABC", 0}, {1, "abcd", 2}, {1, "ab", -1}, {1, "abc ", -1}, {0, "same", 1},
      {0, "", -1},   {13, "abc", -1}, {-1, "abc", -1},
  };
  for (const FindCase& f : finds) EXPECT_EQ(DbFindRow("lobby", f.column, f.value), f.row) << f.column << f.value;

  struct CellCase {
    const char* table;
    int column, row;
    int result;
    const char* cell;
  } cells[] = {
      {"lobby", 1, 3, 1, "zz"},    {"lobby", 1, 0, 1, "ABC"},     {"lobby", 0, 0, 0, nullptr},  // NULL cell
      {"lobby", 1, 5, 0, nullptr}, {"lobby", 13, 0, 0, nullptr},  // past the rows, past the columns
      {"version", 0, 0, 1, "262"}, {"version", 1, 0, 1, "262"},   {"website", 0, 0, 0, nullptr},
      {"lobby", 12, 3, 1, "0"},
  };
  for (const CellCase& c : cells) {
    char out[64] = "kept";
    EXPECT_EQ(DbGetCell(c.table, out, sizeof out, c.column, c.row), c.result) << c.table << c.column << c.row;
    EXPECT_STREQ(out, c.cell ? c.cell : "kept") << c.table << c.column << c.row;
    EXPECT_EQ(DbIsConnected(), 1);  // past the columns: the next statement still runs
  }

  char out[64] = "kept";
  EXPECT_EQ(DbSelectFirst("website", out, sizeof out), 0);  // no row
  EXPECT_EQ(DbSelectFirst("connexions", out, sizeof out), 0);  // NULL cell
  EXPECT_STREQ(out, "kept");
  const char* two[] = {"waiting", "identifier0"};
  DbCondition abc_upper[] = {DbWhere("identifier0", "ABC")};
  EXPECT_EQ(DbSelect("lobby", two, 2, out, sizeof out, abc_upper, 1), 1);
  EXPECT_STREQ(out, "ABC");  // the first non-NULL cell of the row
  EXPECT_EQ(DbSelect("lobby", "identifier0", out, sizeof out, {DbWhere("identifier0", "Abc")}), 0);
  EXPECT_EQ(DbSelect("lobby", "identifier0", out, sizeof out, {{"identifier0", DB_GREATER, "abc"}, {"identifier0", DB_LESS, "zz"}}), 1);
  EXPECT_STREQ(out, "abcd");
  // A cell longer than the buffer is cut to capacity - 1.
  char small[10];
  EXPECT_EQ(DbSelect("lobby", "waiting", small, sizeof small, {DbWhere("identifier0", "zz")}), 1);
  EXPECT_STREQ(small, "ddddddddd");
  EXPECT_EQ(DbSelect("lobby", "waiting", nullptr, 10, {}), 0);
  EXPECT_EQ(DbGetCell("lobby", small, 0, 0, 0), 0);

  // A statement the server refuses: DbSelect keeps the connection, DbGetCell closes it.
  Sql("REVOKE SELECT ON version FROM 'fenzo'@'127.0.0.1'");
  DbClose();
  ASSERT_EQ(DbConnectWithSettings(), 1);
  EXPECT_EQ(DbSelect("version", "latest", out, sizeof out, {}), 0);
  EXPECT_EQ(DbLastError(), 1142u);
  EXPECT_EQ(DbIsConnected(), 1);
  EXPECT_EQ(DbGetCell("version", out, sizeof out, 0, 0), 0);
  EXPECT_EQ(DbIsConnected(), 0);
}

TEST_F(LoggedServerTest, WritesAndRefusalsThatStayUnsent) {
  ASSERT_EQ(DbConnectWithSettings(), 1);
  long before = Statements();
  long long rows = -1;
  EXPECT_EQ(DbInsert("lobby", {DbSet("waiting", "M4"), DbSet("identifier0", "creator")}, &rows), 1);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(DbInsert("lobby", {DbSet("waiting", "M4"), DbSet("identifier0", "creator")}), 0);  // duplicate key
  EXPECT_EQ(DbLastError(), 1062u);
  EXPECT_EQ(DbUpdate("lobby", {DbSet("time0", "12.500000"), DbSet("ready0", "1")}, {DbWhere("identifier0", "creator")}, &rows), 1);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(DbUpdate("lobby", {DbSet("time0", "1")}, {DbWhere("identifier0", "nobody")}, &rows), 1);
  EXPECT_EQ(rows, 0);
  // Compare and set: the second write finds the old value gone.
  DbCondition cas[] = {DbWhere("identifier0", "creator"), DbWhere("ready0", "1")};
  DbAssignment flip[] = {DbSet("ready0", "2")};
  EXPECT_EQ(DbUpdate("lobby", flip, 1, cas, 2, &rows), 1);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(DbUpdate("lobby", flip, 1, cas, 2, &rows), 1);
  EXPECT_EQ(rows, 0);
  // Longer than the old 1024-byte statements: a game row of 4000 characters.
  std::string data(4000, 'Q');
  EXPECT_EQ(DbInsert("game", {DbSet("playing", "M4"), DbSet("identifier", "creator"), DbSet("data", data.c_str())}), 1);
  EXPECT_EQ(Sql("SELECT LENGTH(data) FROM game"), "4000\n");
  std::string longer(4001, 'Q');
  EXPECT_EQ(DbUpdate("game", {DbSet("data", longer.c_str())}, {DbWhere("identifier", "creator")}), 0);
  EXPECT_EQ(DbLastError(), 1406u);  // refused whole, not cut
  EXPECT_EQ(Sql("SELECT LENGTH(data) FROM game"), "4000\n");
  EXPECT_EQ(DbDelete("game", {DbWhere("identifier", "creator")}, &rows), 1);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(DbUpdate("stats", {DbAdd("started", "1"), DbAdd("played", "2")}, {}), 1);
  EXPECT_EQ(Sql("SELECT started, played FROM stats"), "1\t2\n");
  long sent = Statements() - before;
  EXPECT_EQ(sent, 10);

  // Refused before anything is sent.
  std::string huge(70000, 'x');
  DbAssignment mean_without_count[] = {{"time0", DB_MEAN, "1", nullptr}};
  struct Refusal {
    const char* what;
    int result;
  } refusals[] = {
      {"unknown table", DbUpdate("mysql.user", {DbSet("name", "x")}, {})},
      {"unknown column", DbUpdate("lobby", {DbSet("waiting; DROP TABLE lobby", "x")}, {})},
      {"column of another table", DbUpdate("lobby", {DbSet("score", "1")}, {})},
      {"unknown condition column", DbDelete("lobby", {DbWhere("1 OR 1", "1")})},
      {"null value", DbUpdate("lobby", {DbSet("waiting", nullptr)}, {})},
      {"delete without condition", DbDelete("lobby", {})},
      {"mean without a count column", DbUpdate("lobby", mean_without_count, 1, nullptr, 0)},
      {"insert of an increment", DbInsert("lobby", {DbAdd("waiting", "1")})},
      {"over 64 KB", DbUpdate("lobby", {DbSet("waiting", huge.c_str())}, {})},
      {"no assignment", DbUpdate("lobby", nullptr, 0, nullptr, 0)},
      {"unknown select column", DbSelect("lobby", "*", nullptr, 0, {})},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(r.result, 0) << r.what;
  char out[8];
  EXPECT_EQ(DbSelect("players", "password", out, sizeof out, {}), 0);
  EXPECT_EQ(DbGetCell("mysql.user", out, sizeof out, 0, 0), 0);
  EXPECT_EQ(DbFindRow("information_schema.tables", 0, "x"), -1);
  EXPECT_EQ(DbIsConnected(), 1);
  EXPECT_EQ(Statements() - before, sent);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM lobby"), "1\n");
}

// A killed server: the open connection shows it dropped without a statement,
// the next operation fails at once and closes it, three attempts fail, a
// restarted server is reached again.
TEST_F(OwnServerTest, KilledServer) {
  ASSERT_EQ(DbConnectWithSettings(), 1);
  char version[16];
  ASSERT_EQ(DbSelect("version", "latest", version, sizeof version, {}), 1);
  EXPECT_EQ(DbConnectionDropped(), 0) << "open and quiet";
  pid_t pid = servers_.DbPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  for (int i = 0; i < 200 && kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  bool dropped = false;
  for (int i = 0; i < 100 && !dropped; ++i) {
    dropped = DbConnectionDropped() == 1;
    if (!dropped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(dropped) << "the server's end closes the connection";
  EXPECT_EQ(DbIsConnected(), 1) << "seen, not yet acted on";

  auto start = Clock::now();
  char out[16];
  EXPECT_EQ(DbSelect("version", "latest", out, sizeof out, {}), 0);
  unsigned error = DbLastError();
  EXPECT_TRUE(error == 2013u || error == 2006u) << error;
  EXPECT_EQ(DbIsConnected(), 0) << "a connection the server ended is closed";
  EXPECT_LT(SecondsSince(start), 1.0);

  start = Clock::now();
  int runs = 0;
  EXPECT_EQ(DbRetry([&] {
              ++runs;
              return DbSelect("version", "latest", out, sizeof out, {});
            }),
            0);
  EXPECT_EQ(runs, 0);  // no attempt connects
  EXPECT_EQ(DbIsConnected(), 0);
  EXPECT_LT(SecondsSince(start), 3.0);

  int code = 0;
  onlinetest::Run(onlinetest::RepoRoot() + "/scripts/online-servers.sh start " + onlinetest::Quote(servers_.dir) +
                      " >/dev/null",
                  &code);
  ASSERT_EQ(code, 0);
  ASSERT_TRUE(servers_.ReadStatus());
  ReloadSettings();
  EXPECT_EQ(DbRetry([&] { return DbSelect("version", "latest", out, sizeof out, {}); }), 1);
  EXPECT_STREQ(out, "262");
  EXPECT_EQ(DbIsConnected(), 1);
}

// A frozen server: each statement and each connect fails within the timeout.
TEST_F(OwnServerTest, FrozenServer) {
  ASSERT_EQ(DbConnectWithSettings(), 1);
  pid_t pid = servers_.DbPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  ASSERT_TRUE(WaitUntilStopped(pid));
  EXPECT_EQ(DbConnectionDropped(), 0) << "a frozen server keeps the connection open";
  auto start = Clock::now();
  char out[16];
  EXPECT_EQ(DbSelect("version", "latest", out, sizeof out, {}), 0);
  double took = SecondsSince(start);
  EXPECT_EQ(DbLastError(), 2013u);
  EXPECT_GT(took, 2.0);
  EXPECT_LT(took, 5.0);
  DbClose();
  start = Clock::now();
  EXPECT_EQ(DbConnectWithSettings(), 0);
  took = SecondsSince(start);
  EXPECT_LT(took, 5.0);
  kill(pid, SIGCONT);
  DbClose();
  EXPECT_EQ(DbConnectWithSettings(), 1);
  EXPECT_EQ(DbSelect("version", "latest", out, sizeof out, {}), 1);
}

// Each thread has a connection of its own: a statement that waits on a frozen
// server holds no other thread's calls, and its failure is its thread's alone.
TEST_F(OwnServerTest, EachThreadWaitsOnlyForItsOwnConnection) {
  std::atomic<int> step{0};
  unsigned workerError = 0;
  std::thread worker([&] {
    OnlineMakeCurrent(&client_);
    if (DbConnectWithSettings()) step = 1;
    while (step.load() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    char out[16];
    DbSelect("version", "latest", out, sizeof out, {});  // waits on the frozen server
    workerError = DbLastError();
    step = 3;
    OnlineMakeCurrent(nullptr);
  });
  while (step.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  pid_t pid = servers_.DbPid();
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  ASSERT_TRUE(WaitUntilStopped(pid));
  step = 2;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the worker's statement waits
  auto start = Clock::now();
  EXPECT_EQ(DbIsConnected(), 0) << "this thread's own connection is not open";
  EXPECT_EQ(DbLastError(), 0u);
  DbClose();
  EXPECT_LT(SecondsSince(start), 0.2) << "this thread waited for the worker's statement";
  while (step.load() != 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(workerError, 2013u);
  EXPECT_EQ(DbLastError(), 0u) << "the worker's failure is not this thread's";
  kill(pid, SIGCONT);
  worker.join();
  char out[16];
  EXPECT_EQ(DbConnectWithSettings(), 1);
  EXPECT_EQ(DbSelect("version", "latest", out, sizeof out, {}), 1);
}

// The thread that draws the frames is refused every call, at once, sending nothing.
TEST_F(LoggedServerTest, TheFrameThreadIsRefusedEveryCall) {
  const long before = Statements();
  const int refused = DbForbiddenCalls();
  DbForbidCallingThread(true);
  char out[16] = "kept";
  EXPECT_EQ(DbConnectWithSettings(), 0);
  EXPECT_EQ(DbSelect("version", "latest", out, sizeof out, {}), 0);
  int runs = 0;
  EXPECT_EQ(DbRetry([&] { return ++runs; }), 0);
  DbForbidCallingThread(false);
  EXPECT_EQ(runs, 0);
  EXPECT_STREQ(out, "kept");
  EXPECT_GE(DbForbiddenCalls(), refused + 3);
  EXPECT_EQ(Statements(), before);
  EXPECT_EQ(DbConnectWithSettings(), 1) << "another thread's calls are not refused";
}

// The program's end: each retry makes one attempt, over a connection made
// anew whose time limits fit the end. (It stays so for the rest of the
// process: this file's last case.)
TEST_F(OwnServerTest, AtTheProgramsEndARetryMakesOneShortAttempt) {
  ASSERT_EQ(DbConnectWithSettings(), 1);  // made before the end, with the usual limits
  pid_t pid = servers_.DbPid();
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  ASSERT_TRUE(WaitUntilStopped(pid));
  DbProgramEnding();
  int runs = 0;
  char out[16];
  auto start = Clock::now();
  EXPECT_EQ(DbRetry([&] {
              ++runs;
              return DbSelect("version", "latest", out, sizeof out, {});
            }),
            0);
  const double took = SecondsSince(start);
  EXPECT_EQ(runs, 0) << "the connect made anew fails on the frozen server";
  EXPECT_LT(took, ONLINE_DB_END_TIMEOUT + 1.0);
  kill(pid, SIGCONT);
  runs = 0;
  EXPECT_EQ(DbRetry([&] {
              ++runs;
              return 0;
            }),
            0);
  EXPECT_EQ(runs, 1) << "one attempt";
}

}  // namespace
