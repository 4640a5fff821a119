// The local servers are their owner's alone: over TCP only the game's account
// logs in; another local user reaches neither the folder nor the socket; the
// superuser's file statements stay in the servers' files folder; the account's
// password is on no command line; a folder the open script made is closed at
// its next start, with its rows, the game's grants and the indexes since added.
// A folder another user owns or could swap is refused, as a name holding a
// control character, and stop ends only the folder's own servers, whatever
// process a pid file names, and keeps the pid file of a process it left alone;
// a start's attempt whose pid names another program by its end is left alone.
// Cases that act as another user (nobody) need root, as tests run in CI.
#include <dirent.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cardgame/online/online_db.h"
#include "tests/online/online_test_support.h"

namespace {

using onlinetest::OwnerName;
using onlinetest::Quote;
using onlinetest::Servers;
using onlinetest::Setting;

const char kOther[] = "nobody";

std::string Script() { return onlinetest::RepoRoot() + "/scripts/online-servers.sh"; }

// The prefix that runs a shell command as user (nothing for the tests' own).
std::string AsUser(const std::string& user) {
  if (user == OwnerName()) return "";
  const passwd* pw = getpwnam(user.c_str());
  if (!pw) return "false && ";
  return "setpriv --reuid=" + std::to_string(pw->pw_uid) + " --regid=" + std::to_string(pw->pw_gid) +
         " --clear-groups env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME=/nonexistent ";
}

// A new folder of the given user, open to everyone as one made with the usual
// umask (0755).
std::string OpenFolderOf(const std::string& user) {
  char pattern[] = "/tmp/fenzo-closed-XXXXXX";
  if (!mkdtemp(pattern)) return "";
  const passwd* pw = getpwnam(user.c_str());
  if (pw && chown(pattern, pw->pw_uid, pw->pw_gid) != 0) return "";
  chmod(pattern, 0755);
  return pattern;
}

std::string Lines(const std::set<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += "  " + item + "\n";
  return out;
}

// The logins over TCP that the server takes, other than the game's account with
// its password: the default accounts of an install and every account the
// server lists, each with no password and a few guesses.
std::set<std::string> OtherTcpLogins(const Servers& s) {
  std::set<std::string> users = {"root", "mysql", "mariadb.sys", "", "PUBLIC", OwnerName(), kOther, "fenzo"};
  std::istringstream listed(s.Sql("SELECT DISTINCT User FROM mysql.global_priv"));
  std::string line;
  while (std::getline(listed, line)) users.insert(line);
  OnlineContext client;
  OnlineMakeCurrent(&client);
  std::set<std::string> in;
  for (const std::string& user : users) {
    for (const std::string& password : {std::string(), std::string("invalid"), user, std::string("root")}) {
      if (DbConnect("127.0.0.1", user.c_str(), password.c_str(), nullptr, 3, s.dbPort))
        in.insert("'" + user + "' with '" + password + "'");
      DbClose();
    }
  }
  OnlineMakeCurrent(nullptr);
  return in;
}

bool GameAccountLogsIn(const Servers& s) {
  OnlineContext client;
  OnlineMakeCurrent(&client);
  int in = DbConnect("127.0.0.1", "fenzo", Setting(s.config, "db_password").c_str(), "fenzo", 3, s.dbPort);
  DbClose();
  OnlineMakeCurrent(nullptr);
  return in == 1;
}

// Grants as "privileges ON table" lines, sorted: of the account on the server,
// and of data/online/grants.sql (privileges in the server's order).
std::vector<std::string> Grants(std::string text, const std::string& database) {
  std::vector<std::string> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t on = line.find(" ON "), to = line.find(" TO ");
    if (line.rfind("GRANT ", 0) != 0 || on == std::string::npos || to == std::string::npos) continue;
    std::string table = line.substr(on + 4, to - on - 4);
    table.erase(std::remove(table.begin(), table.end(), '`'), table.end());
    if (table.rfind(database + ".", 0) == 0) table = table.substr(database.size() + 1);
    std::string privileges = line.substr(6, on - 6);
    if (privileges == "USAGE" && table == "*.*") continue;  // the login itself
    out.push_back(privileges + " ON " + table);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> GrantsOfFile() {
  std::ifstream in(onlinetest::RepoRoot() + "/data/online/grants.sql");
  std::stringstream text;
  text << in.rdbuf();
  return Grants(text.str(), "fenzo");
}

std::vector<std::string> GrantsOnServer(const Servers& s) {
  return Grants(s.Sql("SHOW GRANTS FOR 'fenzo'@'127.0.0.1'"), "fenzo");
}

unsigned ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

void RemoveFolder(const std::string& dir, const std::string& user) {
  onlinetest::Run(AsUser(user) + Script() + " stop " + Quote(dir) + " >/dev/null 2>&1");
  onlinetest::Run("rm -rf " + Quote(dir));
}

TEST(ServersClosed, OverTcpOnlyTheGameAccountLogsIn) {
  ASSERT_EQ(kwLoadMySQL(), 1);
  Servers s;
  ONLINE_REQUIRE_SHARED_SERVERS(s);
  std::set<std::string> in = OtherTcpLogins(s);
  EXPECT_TRUE(in.empty()) << Lines(in);
  EXPECT_TRUE(GameAccountLogsIn(s));
}

TEST(ServersClosed, TheGameAccountHasTheGrantsOfItsFileAndNoMore) {
  Servers s;
  ONLINE_REQUIRE_SHARED_SERVERS(s);
  std::vector<std::string> file = GrantsOfFile();
  ASSERT_EQ(file.size(), 12u);  // one GRANT per table
  EXPECT_EQ(GrantsOnServer(s), file);
}

// The superuser's SELECT ... INTO OUTFILE and LOAD_FILE would write and read
// files as the servers' owner: they reach the servers' files folder alone.
TEST(ServersClosed, FileStatementsReachOnlyTheServersFilesFolder) {
  Servers s;
  ONLINE_REQUIRE_SHARED_SERVERS(s);
  char pattern[] = "/tmp/fenzo-outside-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string outside = pattern;
  chmod(outside.c_str(), 0777);
  std::ofstream(outside + "/secret.txt") << "the player's own\n";
  const std::string written = outside + "/written.txt";
  EXPECT_NE(s.Sql("SELECT 'x' INTO OUTFILE '" + written + "'").find("ERROR 1290"), std::string::npos);
  EXPECT_NE(access(written.c_str(), F_OK), 0) << "written outside the servers' folder";
  EXPECT_EQ(s.Sql("SELECT LOAD_FILE('" + outside + "/secret.txt') IS NULL"), "1\n");

  const std::string inside = s.dir + "/db/files/out-" + std::to_string(getpid()) + ".txt";
  EXPECT_EQ(s.Sql("SELECT 'x' INTO OUTFILE '" + inside + "'"), "");
  EXPECT_EQ(access(inside.c_str(), F_OK), 0);
  unlink(inside.c_str());
  onlinetest::Run("rm -rf " + Quote(outside));
}

// Another user of the machine, given a folder made open (0755): the start
// closes it (0700), and that user can list nothing, read no settings and reach
// the socket as nobody, not even as root.
TEST(ServersClosed, AnotherLocalUserReachesNeitherTheFolderNorTheSocket) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string dir = OpenFolderOf(OwnerName());
  ASSERT_FALSE(dir.empty());
  int code = 0;
  onlinetest::Run(Script() + " start " + Quote(dir) + " >/dev/null 2>&1", &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(ModeOf(dir), 0700u);
  const std::string socket = dir + "/db/sock";
  const std::string as_other = AsUser(kOther);
  EXPECT_EQ(onlinetest::Run(as_other + "mariadb --version >/dev/null 2>&1 && echo runs"), "runs\n");
  struct Case {
    const char* what;
    std::string command;
  } cases[] = {
      {"lists the folder", "ls " + Quote(dir)},
      {"reads the settings", "cat " + Quote(dir + "/online.conf")},
      {"logs in as root through the socket", "mariadb --no-defaults --socket=" + Quote(socket) + " -uroot -e 'DO 0'"},
      {"logs in as itself through the socket",
       "mariadb --no-defaults --socket=" + Quote(socket) + " -u" + kOther + " -e 'DO 0'"},
  };
  for (const Case& c : cases) {
    onlinetest::Run(as_other + c.command + " >/dev/null 2>&1", &code);
    EXPECT_NE(code, 0) << kOther << " " << c.what;
  }
  RemoveFolder(dir, OwnerName());
}

// The start closes its folder: a folder every user shares (sticky, as /tmp) is
// refused and left open to them.
TEST(ServersClosed, ASharedFolderIsRefusedAndLeftAsItWas) {
  char pattern[] = "/tmp/fenzo-shared-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  chmod(dir.c_str(), 01777);
  int code = 0;
  std::string out = onlinetest::Run(Script() + " start " + Quote(dir) + " 2>&1", &code);
  EXPECT_EQ(code, 2) << out;
  EXPECT_NE(out.find("shared by every user"), std::string::npos) << out;
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 01777u);
  EXPECT_EQ(onlinetest::Run("ls -A " + Quote(dir)), "");
  onlinetest::Run("rm -rf " + Quote(dir));
}

// A folder that is not the caller's own, or that another user could swap for
// one of theirs (a link, a folder above it that is another user's or that
// others can write to), is refused: nothing is made in it, its mode stays.
// Another user's folder open to all is the case where root's start once
// closed it and took it, while that user could still plant its pid files.
TEST(ServersClosed, AFolderOthersCouldSwapIsRefusedAndLeftAsItWas) {
  struct Case {
    const char* what;
    bool needs_root;
    const char* folder;  // below the test's own folder B
    const char* make;    // shell commands, B's path in $0
    const char* said;
  } cases[] = {
      {"another user's folder open to all", true, "servers",
       "mkdir -m 777 \"$0/servers\" && chown nobody \"$0/servers\"", "belongs to nobody, not to"},
      {"a link to a folder of the caller's", false, "servers",
       "mkdir -m 700 \"$0/real\" && ln -s real \"$0/servers\"", "is a link"},
      {"a link named with a slash after it", false, "servers//",
       "mkdir -m 700 \"$0/real\" && ln -s real \"$0/servers\"", "is a link"},
      {"a link named with a dot after it", false, "servers/.",
       "mkdir -m 700 \"$0/real\" && ln -s real \"$0/servers\"", "is a link"},
      {"in a folder others can write to", false, "open/servers",
       "mkdir -m 777 \"$0/open\" && chmod 777 \"$0/open\" && mkdir -m 700 \"$0/open/servers\"",
       "which other users can write to"},
      {"in another user's folder", true, "theirs/servers",
       "mkdir -m 755 \"$0/theirs\" && mkdir -m 700 \"$0/theirs/servers\" && chown nobody \"$0/theirs\"",
       "which belongs to nobody"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && geteuid() != 0) {
      std::printf("skipped: %s needs root to act as another user\n", c.what);
      continue;
    }
    char pattern[] = "/tmp/fenzo-refused-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string base = pattern, dir = base + "/" + c.folder;
    chmod(base.c_str(), 0755);
    int code = 0;
    onlinetest::Run(std::string("sh -c '") + c.make + "' " + Quote(base), &code);
    ASSERT_EQ(code, 0);
    const unsigned mode = ModeOf(dir);
    std::string out = onlinetest::Run(Script() + " start " + Quote(dir) + " 2>&1", &code);
    EXPECT_EQ(code, 2) << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_EQ(ModeOf(dir), mode);
    EXPECT_EQ(onlinetest::Run("ls -A " + Quote(dir + "/")), "") << "made in the folder";
    onlinetest::Run(Script() + " stop " + Quote(dir) + " >/dev/null 2>&1");  // what a start that took it began
    onlinetest::Run("rm -rf " + Quote(base));
  }
}

// A name with a line end or another control character would split the lines
// of the settings file and of status: start, status and stop refuse it, given
// or from XDG_DATA_HOME or XDG_CONFIG_HOME, and nothing is made.
TEST(ServersClosed, AFolderNameWithAControlCharacterIsRefused) {
  struct Case {
    const char* what;
    std::string folder;  // below the test's own folder B, named as the argument ("": none)
    std::string data, config;  // XDG_DATA_HOME and XDG_CONFIG_HOME below B
  } cases[] = {
      {"a line end", "servers\ndb_port = 1", "data", "config"},
      {"a carriage return", "servers\r", "data", "config"},
      {"a tab", "ser\tvers", "data", "config"},
      {"an escape", "servers\x1b[2J", "data", "config"},
      {"a delete", "servers\x7f", "data", "config"},
      {"a line end in XDG_DATA_HOME", "", "da\nta", "config"},
      {"a line end in XDG_CONFIG_HOME", "", "data", "con\nfig"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char pattern[] = "/tmp/fenzo-named-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string base = pattern;
    const std::string env = "env XDG_DATA_HOME=" + Quote(base + "/" + c.data) + " XDG_CONFIG_HOME=" +
                            Quote(base + "/" + c.config) + " ";
    const std::string folder = c.folder.empty() ? "" : " " + Quote(base + "/" + c.folder);
    for (const char* command : {"start", "status", "stop"}) {
      int code = 0;
      std::string out = onlinetest::Run(env + Script() + " " + command + folder + " 2>&1", &code);
      EXPECT_EQ(code, 2) << command << ": " << out;
      EXPECT_NE(out.find("holds a control character"), std::string::npos) << command << ": " << out;
    }
    EXPECT_EQ(onlinetest::Run("ls -A " + Quote(base)), "") << "made in the test's folder";
    onlinetest::Run(env + Script() + " stop" + folder + " >/dev/null 2>&1");  // what a start that took it began
    onlinetest::Run("rm -rf " + Quote(base));
  }
}

// A process of the caller's own that is not a server, as a pid file may name one.
pid_t StartInnocent() {
  pid_t pid = fork();
  if (pid == 0) {
    execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

bool StillRunning(pid_t child) { return waitpid(child, nullptr, WNOHANG) == 0; }

// The program process pid runs, as its command line names it ("" once it has ended).
std::string ProgramOf(pid_t pid) {
  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
  std::string program;
  std::getline(cmdline, program, '\0');
  return program;
}

std::string PidOf(const std::string& file) {
  std::ifstream in(file);
  std::string pid;
  in >> pid;
  return pid;
}

// stop ends only the folder's own servers: a chat.pid its owner changed to name
// another process of theirs is reported and that process left running (the
// database, named right, stops); as root, a folder another user owns is not
// stopped at all, whatever its chat.pid names (here a process of root's).
TEST(ServersClosed, StopLeavesAProcessThatIsNotTheFoldersServerRunning) {
  std::vector<std::string> owners = {OwnerName()};
  if (geteuid() == 0)
    owners.push_back(kOther);
  else
    std::printf("skipped: root stopping another user's folder needs root\n");
  for (const std::string& owner : owners) {
    SCOPED_TRACE("servers of " + owner);
    const std::string dir = OpenFolderOf(owner), as = AsUser(owner);
    ASSERT_FALSE(dir.empty());
    int code = 0;
    std::string out = onlinetest::Run(as + Script() + " start " + Quote(dir) + " 2>&1", &code);
    ASSERT_EQ(code, 0) << out;
    Servers s;
    s.dir = dir;
    ASSERT_TRUE(s.ReadStatus());
    const std::string chat_file = dir + "/chat.pid", chat = PidOf(chat_file);
    const pid_t db = s.DbPid(), innocent = StartInnocent();
    ASSERT_GT(innocent, 0);
    onlinetest::Run(as + "sh -c 'echo " + std::to_string(innocent) + " > \"$0\"' " + Quote(chat_file), &code);
    ASSERT_EQ(code, 0);
    out = onlinetest::Run(Script() + " stop " + Quote(dir) + " 2>&1", &code);
    EXPECT_TRUE(StillRunning(innocent)) << out;
    if (owner == OwnerName()) {
      EXPECT_NE(out.find(chat_file + " names process " + std::to_string(innocent) + " (sleep), not this folder's ngircd"),
                std::string::npos)
          << out;
      EXPECT_EQ(kill(db, 0), -1) << "the database, named right, stopped";
      EXPECT_EQ(PidOf(chat_file), std::to_string(innocent)) << "the pid file of the process left alone is kept";
      EXPECT_NE(access((dir + "/db/mariadb.pid").c_str(), F_OK), 0) << "the stopped database's pid file is gone";
    } else {
      EXPECT_EQ(code, 2) << out;
      EXPECT_NE(out.find("belongs to " + owner), std::string::npos) << out;
      EXPECT_EQ(kill(db, 0), 0) << "another user's folder is not stopped";
    }
    kill(innocent, SIGKILL);
    waitpid(innocent, nullptr, 0);
    onlinetest::Run(as + "sh -c 'echo " + chat + " > \"$0\"' " + Quote(chat_file));  // the chat server's own again
    RemoveFolder(dir, owner);
    EXPECT_NE(kill(std::stoi(chat), 0), 0) << "the chat server stopped once its pid file named it";
  }
}

// A server that has not ended when its time is up is killed only when its pid
// still names it: here the chat server's process, asked to end, becomes
// another program (as a new process could take a server's pid) and is left
// running, and said to be.
TEST(ServersClosed, StopKillsNoProcessThatIsNoLongerTheFoldersServer) {
  char pattern[] = "/tmp/fenzo-kill-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  char real[PATH_MAX];
  ASSERT_NE(realpath(pattern, real), nullptr);
  const std::string dir = real, ready = dir + "/ready", conf = dir + "/ngircd.conf";
  const std::string becomes = "trap 'exec sleep 60' TERM; : > " + Quote(ready) + "; while :; do sleep 0.05; done";
  const pid_t server = fork();
  if (server == 0) {
    // An ngircd on the folder's settings, as its command line shows.
    execl("/bin/bash", "ngircd", "-c", becomes.c_str(), "bash", conf.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(server, 0);
  for (int i = 0; i < 200 && access(ready.c_str(), F_OK) != 0; i++) usleep(10000);
  ASSERT_EQ(access(ready.c_str(), F_OK), 0);
  std::ofstream(dir + "/chat.pid") << server << "\n";
  int code = 0;
  const std::string out =
      onlinetest::Run("env FENZO_SERVERS_STOP_TIMEOUT=1 " + Script() + " stop " + Quote(dir) + " 2>&1", &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(ProgramOf(server), "sleep") << "asked to end, the process became another";
  EXPECT_TRUE(StillRunning(server)) << out;
  EXPECT_NE(out.find("process " + std::to_string(server) + " is no longer this folder's ngircd (sleep): left alone"),
            std::string::npos)
      << out;
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  onlinetest::Run("rm -rf " + Quote(dir));
}

// A start's attempt is ended only while its pid still names it: here the
// first attempt of a server becomes another program at once (sleep), as a new
// process could take the pid of an attempt that ended, so it never answers.
// When its time is up that process is left running, and said to be, and the
// next attempt starts the server. The server's program is a script put before
// PATH, listing the pid that became sleep in `became`.
TEST(ServersClosed, AnAttemptWhosePidNamesAnotherProgramIsLeftRunning) {
  for (const char* program : {"mariadbd", "ngircd"}) {
    SCOPED_TRACE(program);
    char pattern[] = "/tmp/fenzo-attempt-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern, shim = root + "/shim", dir = root + "/servers", became = root + "/became";
    ASSERT_EQ(mkdir(shim.c_str(), 0700), 0);
    const std::string real = onlinetest::ProgramPath(program);
    ASSERT_FALSE(real.empty());
    const std::string server = shim + "/" + program;
    std::ofstream(server) << "#!/bin/bash\n"
                             "if [ ! -e " << Quote(became) << " ]; then echo $$ > " << Quote(became)
                          << "; exec sleep 60; fi\n"
                             "exec " << Quote(real) << " \"$@\"\n";
    chmod(server.c_str(), 0755);
    const char* path = getenv("PATH");
    int code = 0;
    const std::string out = onlinetest::Run("env PATH=" + Quote(shim + ":" + (path ? path : "/usr/bin:/bin")) +
                                                " FENZO_SERVERS_START_TIMEOUT=3 FENZO_SERVERS_STOP_TIMEOUT=1 " +
                                                Script() + " start " + Quote(dir) + " 2>&1",
                                            &code);
    const pid_t other = std::atoi(PidOf(became).c_str());
    ASSERT_GT(other, 0) << out;
    EXPECT_EQ(ProgramOf(other), "sleep") << "the process the attempt's pid names now was signalled\n" << out;
    EXPECT_NE(out.find("process " + std::to_string(other) + " is no longer this folder's " + program +
                       " (sleep): left alone"),
              std::string::npos)
        << out;
    EXPECT_EQ(code, 0) << out;
    Servers s;
    s.dir = dir;
    EXPECT_TRUE(s.ReadStatus()) << out;
    kill(other, SIGKILL);
    RemoveFolder(dir, OwnerName());
    onlinetest::Run("rm -rf " + Quote(root));
  }
}

// Every command the start runs, with its arguments (what ps shows to every
// user): each program of PATH and of the system's folders the script also
// searches is replaced by a recorder that appends its command line to log and
// then runs the program.
std::string RecordingPath(const std::string& shim, const std::string& log) {
  const std::string recorder = shim + "/.record";
  std::ofstream(recorder) << "#!/bin/bash\n"
                             "printf '%s\\n' \"${0##*/} $*\" >> " << Quote(log) << "\n"
                             "real=$(PATH=\"$FENZO_REAL_PATH\" type -P \"${0##*/}\")\n"
                             "exec \"$real\" \"$@\"\n";
  chmod(recorder.c_str(), 0755);
  const std::string path = std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin") + ":/usr/sbin:/sbin";
  std::istringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    DIR* d = opendir(dir.c_str());
    if (!d) continue;
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name[0] == '.' || access((dir + "/" + name).c_str(), X_OK) != 0) continue;
      symlink(".record", (shim + "/" + name).c_str());  // the first on PATH wins, as for the shell
    }
    closedir(d);
  }
  return "env FENZO_REAL_PATH=" + Quote(path) + " PATH=" + Quote(shim + ":" + path) + " ";
}

TEST(ServersClosed, TheAccountsPasswordIsOnNoCommandLine) {
  char pattern[] = "/tmp/fenzo-commands-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern, shim = root + "/shim", dir = root + "/servers", log = root + "/commands";
  ASSERT_EQ(mkdir(shim.c_str(), 0700), 0);
  const std::string recording = RecordingPath(shim, log);
  for (const char* start : {"first", "second"}) {
    int code = 0;
    std::string out = onlinetest::Run(recording + Script() + " start " + Quote(dir) + " 2>&1", &code);
    ASSERT_EQ(code, 0) << out;
    std::ifstream in(log);
    std::stringstream commands;
    commands << in.rdbuf();
    const std::string password = Setting(dir + "/online.conf", "db_password");
    ASSERT_GE(password.size(), 16u);
    EXPECT_NE(commands.str().find("\nmariadbd "), std::string::npos) << "the recorder saw the " << start << " start";
    EXPECT_EQ(commands.str().find(password), std::string::npos)
        << "the " << start << " start's password on a command line:\n" << commands.str();
    onlinetest::Run(Script() + " stop " + Quote(dir));
    unlink(log.c_str());
  }
  onlinetest::Run("rm -rf " + Quote(root));
}

// What a started pair of owner's shows: a closed folder, only the game's
// account over TCP with exactly its grants, the superuser the owner's.
void ExpectClosed(const Servers& s, const std::string& owner) {
  EXPECT_EQ(ModeOf(s.dir), 0700u);
  std::set<std::string> in = OtherTcpLogins(s);
  EXPECT_TRUE(in.empty()) << Lines(in);
  auto socket_login = [&](const std::string& user) {
    return onlinetest::Run(AsUser(owner) + "mariadb --no-defaults --batch --skip-column-names --socket=" +
                           Quote(s.socket) + " -u" + user + " -e 'SELECT CURRENT_USER()' 2>&1");
  };
  EXPECT_EQ(socket_login(owner), owner + "@localhost\n") << "the owner holds the superuser";
  if (owner != "root") {
    EXPECT_NE(socket_login("root").find("ERROR 1698"), std::string::npos);
  }
  EXPECT_TRUE(GameAccountLogsIn(s));
  EXPECT_EQ(GrantsOnServer(s), GrantsOfFile());
}

// A normal user's first start (the tests run as root in CI).
TEST(ServersClosed, AnotherUsersFirstStartIsClosedToo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_EQ(kwLoadMySQL(), 1);
  const std::string dir = OpenFolderOf(kOther);
  ASSERT_FALSE(dir.empty());
  int code = 0;
  std::string out = onlinetest::Run(AsUser(kOther) + Script() + " start " + Quote(dir) + " 2>&1", &code);
  ASSERT_EQ(code, 0) << out;
  Servers s;
  s.dir = dir;
  ASSERT_TRUE(s.ReadStatus());
  ExpectClosed(s, kOther);
  RemoveFolder(dir, kOther);
}

// A folder the open script made (tests/online/data/make_open_servers_folder.sh),
// for the tests' own user and, as root, for another: its next start closes it.
TEST(ServersClosed, AFolderOfTheOpenScriptIsClosedAtItsNextStart) {
  ASSERT_EQ(kwLoadMySQL(), 1);
  std::vector<std::string> owners = {OwnerName()};
  if (geteuid() == 0)
    owners.push_back(kOther);
  else
    std::printf("skipped: another user's folder of the open script needs root\n");
  for (const std::string& owner : owners) {
    SCOPED_TRACE("servers of " + owner);
    const std::string dir = OpenFolderOf(owner);
    ASSERT_FALSE(dir.empty());
    const std::string as = AsUser(owner), repo = onlinetest::RepoRoot();
    const std::string make = "bash " + repo + "/tests/online/data/make_open_servers_folder.sh ";
    int code = 0;
    std::string out = onlinetest::Run(as + make + Quote(dir) + " " + Quote(repo) + " 2>&1", &code);
    ASSERT_EQ(code, 0) << out;
    out = onlinetest::Run(as + Script() + " start " + Quote(dir) + " 2>&1", &code);
    ASSERT_EQ(code, 0) << out;
    Servers s;
    s.dir = dir;
    ASSERT_TRUE(s.ReadStatus());
    ExpectClosed(s, owner);
    EXPECT_EQ(s.Sql("SELECT name FROM players WHERE id = 'WIN32kept'"), "Kept\n");
    EXPECT_EQ(s.Sql("SELECT COUNT(*) FROM information_schema.statistics WHERE table_schema = 'fenzo'"
                    " AND table_name = 'game' AND index_name = 'by_playing'"),
              "1\n")
        << "the schema's index added to the database";
    RemoveFolder(dir, owner);
  }
}

}  // namespace
