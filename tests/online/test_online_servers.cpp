// The local servers script: a pair starts at free ports with the schema, the
// account and a private settings file; status and stop act on that pair only;
// a second start on the same folder keeps its rows. Without a folder the pair
// lives under the player's data folder and the game finds its settings itself.
// It starts with an ordinary user's PATH, and under a low open-files limit the
// chat server refuses what its files cannot hold. A start that timed out is
// ended before the next, and a chat port another program took is not taken
// for the chat server's.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "cardgame/online/online_db.h"
#include "tests/online/online_test_support.h"

namespace {

using onlinetest::Servers;
using onlinetest::Setting;

bool Accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, (sockaddr*)&a, sizeof a) == 0;
  close(fd);
  return ok;
}

TEST(OnlineServers, StartStatusStopOnOwnFolder) {
  Servers s;
  ASSERT_TRUE(onlinetest::StartOwnServers(&s));
  EXPECT_GT(s.dbPort, 0);
  EXPECT_GT(s.chatPort, 0);
  EXPECT_NE(s.dbPort, s.chatPort);
  EXPECT_EQ(s.config, s.dir + "/online.conf");
  struct stat st;
  ASSERT_EQ(stat(s.config.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Setting(s.config, "db_port"), std::to_string(s.dbPort));
  EXPECT_EQ(Setting(s.config, "chat_port"), std::to_string(s.chatPort));
  EXPECT_EQ(Setting(s.config, "db_user"), "fenzo");
  std::string password = Setting(s.config, "db_password");
  EXPECT_GE(password.size(), 16u);
  EXPECT_LE(password.size(), 31u);
  EXPECT_TRUE(Accepts(s.chatPort));

  // The schema: tables and the rows the server keeps.
  EXPECT_EQ(s.Sql("SHOW TABLES"),
            "Today\nandroidsite\nconnexions\ndate\ngame\nitunessite\nlobby\npaypal\nplayers\nstats\nversion\nwebsite\n");
  EXPECT_EQ(s.Sql("SELECT * FROM version"), "262\t262\n");
  EXPECT_EQ(s.Sql("SELECT * FROM stats"), "0\t0\t0\n");
  EXPECT_EQ(s.Sql("SELECT COUNT(*) FROM website"), "0\n");
  EXPECT_EQ(s.Sql("SELECT COUNT(*), SUM(today = DATE_FORMAT(CURDATE(), '%d-%m-%Y')),"
                  " SUM(today = DATE_FORMAT(CURDATE() + INTERVAL 366 DAY, '%d-%m-%Y')) FROM date"),
            "367\t1\t1\n");
  EXPECT_EQ(s.Sql("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = 'fenzo'"
                  " AND table_name IN ('lobby', 'game') GROUP BY table_name ORDER BY table_name"),
            "8\n13\n");
  // The game row's sequence comes after the seven columns every client reads.
  EXPECT_EQ(s.Sql("SELECT ordinal_position, column_default FROM information_schema.columns"
                  " WHERE table_schema = 'fenzo' AND table_name = 'game' AND column_name = 'seq'"),
            "8\t0\n");
  // Exact text comparison, and strict mode refusing a longer value.
  s.Sql("INSERT INTO players (id, name) VALUES ('abc', 'x')");
  EXPECT_EQ(s.Sql("SELECT COUNT(*) FROM players WHERE id = 'ABC'"), "0\n");
  EXPECT_NE(s.Sql("INSERT INTO players (id, name) VALUES ('n', '123456789012345')").find("1406"), std::string::npos);

  // A second start on a running pair changes nothing; after stop both are gone.
  std::string again = onlinetest::Run(onlinetest::RepoRoot() + "/scripts/online-servers.sh start " +
                                      onlinetest::Quote(s.dir));
  EXPECT_EQ(again, "FENZO_ONLINE_CONFIG=" + s.config + "\n");
  EXPECT_EQ(Setting(s.config, "db_password"), password);
  pid_t db = s.DbPid();
  ASSERT_GT(db, 0);
  s.Stop();
  EXPECT_FALSE(Accepts(s.chatPort));
  EXPECT_NE(kill(db, 0), 0);
  int code = 0;
  onlinetest::Run(onlinetest::RepoRoot() + "/scripts/online-servers.sh status " + onlinetest::Quote(s.dir), &code);
  EXPECT_NE(code, 0);

  // Started again: the rows stayed, the account has a new password.
  Servers back;
  back.dir = s.dir;
  back.own = true;
  onlinetest::Run(onlinetest::RepoRoot() + "/scripts/online-servers.sh start " + onlinetest::Quote(s.dir), &code);
  ASSERT_EQ(code, 0);
  ASSERT_TRUE(back.ReadStatus());
  EXPECT_EQ(back.Sql("SELECT id FROM players"), "abc\n");
  EXPECT_NE(Setting(back.config, "db_password"), password);
  onlinetest::RemoveOwnServers(&back);
}

// What the README tells a player: start with no folder, then the game with no
// variable set plays on that pair. The home is private (0700) as a real one is.
TEST(OnlineServers, WithoutAFolderTheGameFindsThePairByItself) {
  ASSERT_EQ(kwLoadMySQL(), 1);
  char pattern[] = "/tmp/fenzo-home-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string home = pattern;
  const std::string env = "env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME=" + onlinetest::Quote(home) + " ";
  const std::string script = onlinetest::RepoRoot() + "/scripts/online-servers.sh";
  int code = 0;
  std::string out = onlinetest::Run(env + script + " start 2>&1", &code);
  const std::string config = home + "/.config/fenzo/online.conf";
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out.substr(out.rfind("FENZO_ONLINE_CONFIG=")), "FENZO_ONLINE_CONFIG=" + config + "\n");
  struct stat st;
  ASSERT_EQ(stat(config.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((home + "/.local/share/fenzo/servers").c_str(), &st), 0);
  EXPECT_EQ(onlinetest::Run("find " + onlinetest::Quote(home) + " -perm -o+w -not -type s -not -type l"), "")
      << "nothing of the player's is left open to others";
  EXPECT_EQ(onlinetest::Run("cat " + onlinetest::Quote(home) + "/.local/share/fenzo/servers/chat/ngircd.log"
                            " | grep -i error"), "");

  // The game's own settings path under that home.
  const char* saved_home = getenv("HOME");
  std::string before = saved_home ? saved_home : "";
  const char* saved_config = getenv("FENZO_ONLINE_CONFIG");
  std::string before_config = saved_config ? saved_config : "";
  setenv("HOME", home.c_str(), 1);
  unsetenv("FENZO_ONLINE_CONFIG");
  unsetenv("XDG_CONFIG_HOME");
  OnlineContext client;
  OnlineContextInit(&client, "WIN32default-pair", true);
  setenv("HOME", before.c_str(), 1);
  if (saved_config) setenv("FENZO_ONLINE_CONFIG", before_config.c_str(), 1);
  EXPECT_EQ(std::to_string(client.settings.dbPort), Setting(config, "db_port"));
  EXPECT_EQ(std::to_string(client.settings.chatPort), Setting(config, "chat_port"));
  OnlineMakeCurrent(&client);
  EXPECT_EQ(DbConnectWithSettings(), 1);
  char version[32] = "";
  EXPECT_EQ(DbGetCell("version", version, sizeof version, 0, 0), 1);
  EXPECT_STREQ(version, "262");
  DbClose();
  OnlineMakeCurrent(nullptr);
  EXPECT_TRUE(Accepts(client.settings.chatPort));

  onlinetest::Run(env + script + " stop", &code);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(Accepts(client.settings.chatPort));
  onlinetest::Run("rm -rf " + onlinetest::Quote(home));
}

// The game's account may read and write rows, never change the schema.
TEST(OnlineServers, TheAccountCannotAlterDropOrCreate) {
  Servers s;
  ONLINE_REQUIRE_SHARED_SERVERS(s);
  const std::string login = "mariadb --no-defaults -h127.0.0.1 -P" + std::to_string(s.dbPort) +
                            " -ufenzo -p" + onlinetest::Quote(Setting(s.config, "db_password")) + " fenzo -e ";
  struct Case {
    const char* statement;
    const char* answer;
  } cases[] = {
      {"ALTER TABLE players ORDER BY score DESC", "ERROR 1142"},
      {"DROP TABLE stats", "ERROR 1142"},
      {"CREATE TABLE extra (a INT)", "ERROR 1142"},
      {"DELETE FROM players", "ERROR 1142"},
      {"INSERT INTO version VALUES (1, 1)", "ERROR 1142"},
      {"UPDATE website SET link = 'x'", "ERROR 1142"},
      {"SELECT * FROM mysql.user", "ERROR 1142"},
      {"SELECT COUNT(*) FROM version", "1"},
  };
  for (const Case& c : cases) {
    std::string out = onlinetest::Run(login + onlinetest::Quote(c.statement) + " 2>&1");
    EXPECT_NE(out.find(c.answer), std::string::npos) << c.statement << ": " << out;
  }
  EXPECT_EQ(s.Sql("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'fenzo'"), "12\n");
}

// An ordinary Debian user's PATH has no /usr/sbin, where the servers are: the
// script finds them all the same, and names what is missing and its package.
TEST(OnlineServers, AnOrdinaryUsersPathStartsThePairAndAMissingServerIsNamed) {
  const std::string script = onlinetest::RepoRoot() + "/scripts/online-servers.sh";
  struct Case {
    const char* what;
    const char* env;
    bool starts;
    std::vector<std::string> said;
  } cases[] = {
      {"no /usr/sbin on PATH", "env PATH=/usr/bin:/bin ", true, {}},
      {"no system folders either", "env PATH=/usr/bin:/bin FENZO_SYSTEM_PATH= ", false,
       {"online-servers: mariadbd is missing: install the Debian package mariadb-server",
        "online-servers: ngircd is missing: install the Debian package ngircd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Servers s;
    ASSERT_TRUE(onlinetest::MakeOwnFolder(&s));
    int code = 0;
    std::string out = onlinetest::Run(c.env + script + " start " + onlinetest::Quote(s.dir) + " 2>&1", &code);
    EXPECT_EQ(code == 0, c.starts) << out;
    for (const std::string& line : c.said) EXPECT_NE(out.find(line), std::string::npos) << out;
    if (c.starts) {
      ASSERT_TRUE(s.ReadStatus()) << out;
      EXPECT_EQ(s.Sql("SELECT latest FROM version"), "262\n");
      EXPECT_TRUE(Accepts(s.chatPort));
    } else {
      EXPECT_EQ(onlinetest::Run("ls -A " + onlinetest::Quote(s.dir)), "") << "nothing made";
    }
    onlinetest::Run(c.env + script + " stop " + onlinetest::Quote(s.dir), &code);
    EXPECT_EQ(code, 0);
    if (c.starts) {
      EXPECT_FALSE(Accepts(s.chatPort));
    }
    onlinetest::Run("rm -rf " + onlinetest::Quote(s.dir));
  }
}

// A socket connected to the port within ms (the server's queue has room), or -1.
int ConnectWithin(int port, int ms) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  pollfd p{fd, POLLOUT, 0};
  int error = 0;
  socklen_t size = sizeof error;
  if (connect(fd, (sockaddr*)&a, sizeof a) == 0 ||
      (errno == EINPROGRESS && poll(&p, 1, ms) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
       error == 0))
    return fd;
  close(fd);
  return -1;
}

// What the server sends within ms until text arrives.
std::string ReceiveUntil(int fd, const std::string& text, int ms) {
  std::string got;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, (size_t)n);
  }
  return got;
}

// Under an open-files limit of 256 (a hard limit that root cannot raise either)
// the chat server holds what its files hold and says so at the start: more
// clients than that leave its log small, with no "Too many open files", and a
// client within the limit is served at once.
TEST(OnlineServers, UnderALowFileLimitTheChatServerRefusesWhatItsFilesCannotHold) {
  rlimit files;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  const int clients = 300;
  if (files.rlim_max < (rlim_t)clients + 64) GTEST_SKIP() << "the test itself needs " << clients + 64 << " files";
  if (files.rlim_cur < (rlim_t)clients + 64) {
    files.rlim_cur = clients + 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
  }
  Servers s;
  ASSERT_TRUE(onlinetest::MakeOwnFolder(&s));
  const std::string keep_low = geteuid() == 0 ? "setpriv --bounding-set=-sys_resource " : "";
  int code = 0;
  std::string out = onlinetest::Run(keep_low + "bash -c 'ulimit -n 256 && exec \"$0\" start \"$1\"' " +
                                        onlinetest::Quote(onlinetest::RepoRoot() + "/scripts/online-servers.sh") +
                                        " " + onlinetest::Quote(s.dir) + " 2>&1",
                                    &code);
  ASSERT_EQ(code, 0) << out;
  ASSERT_TRUE(s.ReadStatus());
  EXPECT_NE(out.find("online-servers: the chat server holds 236 clients, not 1000: its open-files limit is 256"),
            std::string::npos)
      << out;

  // A client within the limit, registered first: an idle client that has not
  // registered is dropped after 20 s, and a busy machine takes that long.
  const int first = ConnectWithin(s.chatPort, 1000);
  ASSERT_GE(first, 0);
  const std::string registration = "NICK within\r\nUSER within 0 * :within\r\n";
  ASSERT_EQ(send(first, registration.data(), registration.size(), MSG_NOSIGNAL), (ssize_t)registration.size());
  EXPECT_NE(ReceiveUntil(first, " 001 within ", 5000).find(" 001 within "), std::string::npos);
  // Clients one after the other, as long as the server's queue takes them: past
  // its files, or its limit, the server takes none and the queue fills.
  std::vector<int> more;
  for (int i = 0; i < clients; i++) {
    int fd = ConnectWithin(s.chatPort, 3000);  // past a dropped first try (1 s)
    if (fd < 0) break;
    more.push_back(fd);
  }
  EXPECT_GT(more.size(), 236u) << "more clients than the limit";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::string ping = "PING :still\r\n";
  ASSERT_EQ(send(first, ping.data(), ping.size(), MSG_NOSIGNAL), (ssize_t)ping.size());
  EXPECT_NE(ReceiveUntil(first, "PONG", 3000).find("PONG"), std::string::npos)
      << "the client within the limit is served at once";

  const std::string log = onlinetest::Run("cat " + onlinetest::Quote(s.dir + "/chat/ngircd.log"));
  EXPECT_LT(log.size(), 256u * 1024) << "the chat server's log grew to " << log.size() << " bytes";
  EXPECT_EQ(log.find("Too many open files"), std::string::npos) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
  close(first);
  for (int fd : more) close(fd);
  onlinetest::RemoveOwnServers(&s);
}

// The database servers of a folder now running: mariadbd with its data folder
// on the command line.
std::set<pid_t> DatabasesOf(const std::string& dir) {
  std::set<pid_t> found;
  const std::string argument = "--datadir=" + dir + "/db/data";
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* e = readdir(proc)) {
    const pid_t pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    // read(2), not a stream: a process that ends meanwhile fails the read (ESRCH).
    const int fd = open(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    std::string line;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) line.append(buffer, (size_t)n);
    close(fd);
    std::vector<std::string> args;
    for (size_t at = 0; at < line.size();) {
      size_t end = line.find('\0', at);
      if (end == std::string::npos) end = line.size();
      args.push_back(line.substr(at, end - at));
      at = end + 1;
    }
    if (args.empty() || args[0].substr(args[0].rfind('/') + 1) != "mariadbd") continue;
    for (const std::string& arg : args)
      if (arg == argument) found.insert(pid);
  }
  closedir(proc);
  return found;
}

// A first start slower than the start's timeout: the database's Aria control
// file is held locked, so the server waits for it (it tries for 30 s) without
// answering. The attempt is ended, and seen to end, before the next: never two
// of the folder's servers at once (they would share its socket, and the
// settings would name the second's port while the first answers). The lock is
// let go once the first attempt's server is gone, or a second one runs.
TEST(OnlineServers, AStartThatTimedOutIsEndedBeforeTheNextAndTheSettingsNameThePortThatAnswers) {
  Servers s;
  ASSERT_TRUE(onlinetest::StartOwnServers(&s));  // the database's files made
  s.Stop();
  char real[PATH_MAX];
  ASSERT_NE(realpath(s.dir.c_str(), real), nullptr);
  const std::string dir = real;
  ASSERT_TRUE(DatabasesOf(dir).empty());
  const int control = open((dir + "/db/data/aria_log_control").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(control, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(control, F_SETLK, &lock), 0);

  std::atomic<bool> started{false};
  size_t most = 0;  // the folder's servers seen at once
  std::thread watch([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::set<pid_t> first;
    bool held = true;
    while (!started && std::chrono::steady_clock::now() < until) {
      const std::set<pid_t> now = DatabasesOf(dir);
      most = std::max(most, now.size());
      if (first.empty()) first = now;
      if (held && !first.empty() && now != first) {
        close(control);
        held = false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (held) close(control);
  });
  int code = 0;
  const std::string out = onlinetest::Run(
      "env FENZO_SERVERS_START_TIMEOUT=5 FENZO_SERVERS_STOP_TIMEOUT=1 " + onlinetest::RepoRoot() +
          "/scripts/online-servers.sh start " + onlinetest::Quote(s.dir) + " 2>&1",
      &code);
  started = true;
  watch.join();
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("online-servers: the database server did not answer within 5 s"), std::string::npos) << out;
  EXPECT_EQ(most, 1u) << "two of the folder's database servers at once\n" << out;
  EXPECT_EQ(DatabasesOf(dir).size(), 1u) << "the folder's database servers once started";
  ASSERT_TRUE(s.ReadStatus()) << out;
  EXPECT_EQ(s.Sql("SELECT @@port"), std::to_string(s.dbPort) + "\n") << "the settings' port is the server's";
  EXPECT_TRUE(Accepts(s.dbPort));
  s.Stop();
  for (pid_t left : DatabasesOf(dir)) kill(left, SIGKILL);  // what a start without the end left
  onlinetest::RemoveOwnServers(&s);
}

// True when a chat server on the port welcomes a client that registers.
bool WelcomesAClient(int port) {
  const int client = ConnectWithin(port, 1000);
  if (client < 0) return false;
  const std::string registration = "NICK welcomed\r\nUSER welcomed 0 * :welcomed\r\n";
  const bool welcomed =
      send(client, registration.data(), registration.size(), MSG_NOSIGNAL) == (ssize_t)registration.size() &&
      ReceiveUntil(client, " 001 welcomed ", 5000).find(" 001 welcomed ") != std::string::npos;
  close(client);
  return welcomed;
}

// A folder of programs put before PATH: an ngircd that lets another program
// take the port of its settings first, on its first `takes` starts, as one
// could between the script's choice of the port and the server's bind. Each
// such listener keeps the port for a minute and lists "pid port" in `held`.
std::string PortTakingPath(const std::string& shim, const std::string& held, int takes) {
  std::ofstream(shim + "/listener.py") << "import os, socket, sys, time\n"
                                          "s = socket.socket()\n"
                                          "s.bind(('127.0.0.1', int(sys.argv[1])))\n"
                                          "s.listen(8)\n"
                                          "child = os.fork()\n"
                                          "if child:\n"
                                          "    open(sys.argv[2], 'a').write('%d %s\\n' % (child, sys.argv[1]))\n"
                                          "    sys.exit(0)\n"
                                          "time.sleep(60)\n";
  const std::string ngircd = shim + "/ngircd", listed = onlinetest::Quote(held);
  std::ofstream(ngircd) << "#!/bin/bash\n"
                           "if [ \"$(cat " << listed << " 2>/dev/null | wc -l)\" -lt " << takes << " ]; then\n"
                           "  /usr/bin/python3 " << onlinetest::Quote(shim + "/listener.py")
                        << " \"$(sed -n 's/^ *Ports = //p' \"$3\")\" " << listed << "\n"
                           "fi\n"
                           "exec " << onlinetest::Quote(onlinetest::ProgramPath("ngircd")) << " \"$@\"\n";
  chmod(ngircd.c_str(), 0755);
  const char* path = getenv("PATH");
  return "env PATH=" + onlinetest::Quote(shim + ":" + (path ? path : "/usr/bin:/bin")) + " ";
}

// The "pid port" lines of the listeners that took a port.
std::vector<std::pair<pid_t, int>> Listeners(const std::string& held) {
  std::vector<std::pair<pid_t, int>> found;
  std::ifstream in(held);
  pid_t pid;
  int port;
  while (in >> pid >> port) found.emplace_back(pid, port);
  return found;
}

// The chat port, taken by another program before ngircd binds it (ngircd then
// ends): a connection to it is no sign that the chat server started. The start
// says which port was another's and tries a new one, and the settings name a
// port the chat server itself serves; with every try's port taken it fails and
// writes no settings. As root, ngircd runs as nobody, whose open files root
// reads only with CAP_SYS_PTRACE: the start is tried without it too.
TEST(OnlineServers, AChatPortAnotherProgramTookIsNotTakenForTheChatServers) {
  struct Case {
    std::string what;
    int takes;
    bool starts;
    std::string prefix;
  };
  std::vector<Case> cases = {{"the first try's port taken", 1, true, ""}, {"every try's port taken", 3, false, ""}};
  if (geteuid() == 0) {
    for (size_t i = 0, n = cases.size(); i < n; i++)
      cases.push_back({cases[i].what + ", root without CAP_SYS_PTRACE", cases[i].takes, cases[i].starts,
                       "setpriv --bounding-set=-sys_ptrace "});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Servers s;
    ASSERT_TRUE(onlinetest::MakeOwnFolder(&s));
    char pattern[] = "/tmp/fenzo-taken-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string shim = pattern, held = shim + "/held";
    int code = 0;
    const std::string start = onlinetest::RepoRoot() + "/scripts/online-servers.sh start " + onlinetest::Quote(s.dir);
    const std::string out = onlinetest::Run(c.prefix + PortTakingPath(shim, held, c.takes) + start + " 2>&1", &code);
    const std::vector<std::pair<pid_t, int>> listeners = Listeners(held);
    EXPECT_EQ(listeners.size(), (size_t)c.takes) << out;
    for (const auto& listener : listeners)
      EXPECT_NE(out.find("online-servers: another program listens on the chat port " +
                         std::to_string(listener.second) + "\n"),
                std::string::npos)
          << out;
    const std::string settings = Setting(s.dir + "/online.conf", "chat_port");
    for (const auto& listener : listeners)
      EXPECT_NE(settings, std::to_string(listener.second)) << "the settings name another program's port\n" << out;
    if (c.starts) {
      EXPECT_EQ(code, 0) << out;
      EXPECT_TRUE(s.ReadStatus()) << out;
      EXPECT_TRUE(WelcomesAClient(s.chatPort)) << "the settings' chat port is the chat server's\n" << out;
    } else {
      EXPECT_NE(code, 0) << out;
      EXPECT_NE(out.find("online-servers: the chat server did not start"), std::string::npos) << out;
      EXPECT_NE(access((s.dir + "/online.conf").c_str(), F_OK), 0) << "settings written\n" << out;
    }
    for (const auto& listener : listeners) kill(listener.first, SIGKILL);
    onlinetest::RemoveOwnServers(&s);
    onlinetest::Run("rm -rf " + onlinetest::Quote(shim));
  }
}

TEST(OnlineServers, TheSharedPairIsRunning) {
  Servers s;
  ONLINE_REQUIRE_SHARED_SERVERS(s);
  EXPECT_TRUE(Accepts(s.dbPort));
  EXPECT_TRUE(Accepts(s.chatPort));
  EXPECT_EQ(s.Sql("SELECT latest FROM version"), "262\n");
}

}  // namespace
