// Helpers of the online tests: the shared servers test.sh started (named by
// FENZO_ONLINE_CONFIG), private servers for tests that stop, kill or alter one,
// and the superuser's statements through the server's socket for setting up
// and checking rows behind the game's back.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "cardgame/online/online_context.h"

namespace onlinetest {

inline std::string RepoRoot() {
  std::string data = std::getenv("FENZO_TEST_DATA") ? std::getenv("FENZO_TEST_DATA") : "";
  size_t at = data.rfind("/tests/");
  return at == std::string::npos ? std::string(".") : data.substr(0, at);
}

// Output of a shell command (stdout only); exit status in *status.
inline std::string Run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int code = pclose(pipe);
  if (status) *status = WIFEXITED(code) ? WEXITSTATUS(code) : -1;
  return out;
}

inline std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A key's value in a settings file the script wrote ("key = value"); "" when absent.
inline std::string Setting(const std::string& config, const std::string& key) {
  std::ifstream in(config);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + " = ", 0) == 0) return line.substr(key.size() + 3);
  return "";
}

// The path of a program as the scripts find it (scripts/programs.sh); "" when
// it is missing.
inline std::string ProgramPath(const std::string& name) {
  std::string path = Run("bash -c 'source \"$0/scripts/programs.sh\" && fenzo_program \"$1\" x' " +
                         Quote(RepoRoot()) + " " + Quote(name) + " 2>/dev/null");
  if (!path.empty() && path.back() == '\n') path.pop_back();
  return path;
}

// The user running the tests: the servers' owner, whose socket account is the
// database's superuser.
// Looked up once (getpwuid's answer is one buffer for every thread).
inline std::string OwnerName() {
  static const std::string name = [] {
    passwd entry;
    passwd* found = nullptr;
    char buffer[4096];
    return getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found ? std::string(found->pw_name)
                                                                                      : std::string("root");
  }();
  return name;
}

// A server pair as scripts/online-servers.sh describes it (status lines).
struct Servers {
  std::string dir;  // empty: the shared pair
  std::string config, socket;
  int dbPort = 0, chatPort = 0;
  bool own = false;

  bool ReadStatus() {
    std::string status_dir = dir.empty() ? "" : " " + Quote(dir);
    int code = 0;
    std::istringstream lines(Run(RepoRoot() + "/scripts/online-servers.sh status" + status_dir, &code));
    std::string line;
    while (std::getline(lines, line)) {
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      if (key == "db_socket") socket = value;
      if (key == "db_port") dbPort = std::atoi(value.c_str());
      if (key == "chat_port") chatPort = std::atoi(value.c_str());
      if (key == "config") config = value;
    }
    return code == 0 && !socket.empty();
  }

  // The superuser's statements through the socket; tab-separated rows, no header.
  std::string Sql(const std::string& statements, int* status = nullptr) const {
    return Run("mariadb --no-defaults --batch --skip-column-names --socket=" + Quote(socket) + " -u" +
                   Quote(OwnerName()) + " fenzo -e " + Quote(statements) + " 2>&1",
               status);
  }

  pid_t DbPid() const {
    std::ifstream in(socket.substr(0, socket.rfind('/')) + "/mariadb.pid");
    pid_t pid = 0;
    in >> pid;
    return pid;
  }

  void Stop() {
    if (own) Run(RepoRoot() + "/scripts/online-servers.sh stop " + Quote(dir));
  }
};

// The shared pair; the test is skipped when test.sh did not start one. Its
// folder is named in its settings file, which the README's start keeps
// elsewhere (at the game's default path, where status does not look for it); a
// file without that line lies in the folder.
inline bool SharedServers(Servers* s) {
  const char* config = std::getenv("FENZO_ONLINE_CONFIG");
  if (!config || !*config) return false;
  std::ifstream in(config);
  std::string line;
  s->dir = std::string(config).substr(0, std::string(config).rfind('/'));
  while (std::getline(in, line))
    if (line.rfind("# servers: ", 0) == 0) s->dir = line.substr(11);
  if (!s->ReadStatus()) return false;
  s->config = config;
  s->dbPort = std::atoi(Setting(config, "db_port").c_str());
  s->chatPort = std::atoi(Setting(config, "chat_port").c_str());
  return true;
}

// A new folder for a private pair, not started yet.
inline bool MakeOwnFolder(Servers* s) {
  char pattern[] = "/tmp/fenzo-own-servers-XXXXXX";
  if (!mkdtemp(pattern)) return false;
  s->dir = pattern;
  s->own = true;
  return true;
}

// A private pair in a new folder (about one second).
inline bool StartOwnServers(Servers* s) {
  if (!MakeOwnFolder(s)) return false;
  int code = 0;
  Run(RepoRoot() + "/scripts/online-servers.sh start " + Quote(s->dir) + " >/dev/null 2>&1", &code);
  return code == 0 && s->ReadStatus();
}

inline void RemoveOwnServers(Servers* s) {
  if (!s->own) return;
  s->Stop();
  Run("rm -rf " + Quote(s->dir));
}

// A client context on the given servers' settings, with its own clock.
inline void InitClient(OnlineContext* context, const Servers& s, const char* identifier) {
  const char* before = std::getenv("FENZO_ONLINE_CONFIG");
  std::string saved = before ? before : "";
  setenv("FENZO_ONLINE_CONFIG", s.config.c_str(), 1);
  OnlineContextInit(context, identifier, true);
  if (before)
    setenv("FENZO_ONLINE_CONFIG", saved.c_str(), 1);
  else
    unsetenv("FENZO_ONLINE_CONFIG");
}

}  // namespace onlinetest

#define ONLINE_REQUIRE_SHARED_SERVERS(servers)                                                  \
  do {                                                                                          \
    if (!onlinetest::SharedServers(&(servers)))                                                 \
      GTEST_SKIP() << "no online servers: run through test.sh or scripts/online-servers.sh start"; \
  } while (0)
