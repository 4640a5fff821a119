// Chat test helpers: an ngircd of the test's own (started, SIGKILLed and
// restarted on one port), the shared chat server the test run names
// (FENZO_ONLINE_CONFIG's chat_host and chat_port, else one own server per test
// program), a scripted hostile server on a listening socket of the test, and
// bounded waits.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "cardgame/online/online_settings.h"
#include "engine/framework/framework.h"

namespace chat_test {

// The repository, found from this header, so tests of other modules use it too.
inline std::string RepositoryRoot() {
  std::string here = __FILE__;
  return here.substr(0, here.rfind("/tests/online/"));
}

// The repository's chat server configuration.
inline std::string NgircdConfig() { return RepositoryRoot() + "/data/online/ngircd.conf"; }

// Where a server program is, found as the scripts find it (scripts/programs.sh:
// also in the system's folders, which an ordinary user's PATH lacks); "" and
// the script's message on standard error when it is missing.
inline std::string ProgramPath(const std::string& name, const std::string& package) {
  const std::string command = "bash -c '. \"$0\" && fenzo_program \"$1\" \"$2\"' '" + RepositoryRoot() +
                              "/scripts/programs.sh' " + name + " " + package;
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (pclose(pipe) != 0) out.clear();
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// True when pred holds within ms; pred is asked every 5 ms.
inline bool WaitFor(const std::function<bool()>& pred, int ms = 3000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (pred()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

inline int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

inline bool PortAccepts(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

// An ngircd of the test's own, from the repository's configuration.
class Ngircd {
 public:
  ~Ngircd() {
    Kill();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  bool Start(int port = 0) {
    if (port == 0) port = FreePort();
    port_ = port;
    char dirTemplate[] = "/tmp/fenzo-ngircd-XXXXXX";
    if (dir_.empty()) {
      if (!mkdtemp(dirTemplate)) return false;
      dir_ = dirTemplate;
      chmod(dir_.c_str(), 01777);  // started as root it runs as nobody
    }
    std::ifstream in(NgircdConfig());
    std::stringstream text;
    text << in.rdbuf();
    std::string conf = text.str();
    Replace(&conf, "@CHAT_PORT@", std::to_string(port));
    Replace(&conf, "@PID_FILE@", dir_ + "/ngircd.pid");
    Replace(&conf, "@MAX_CONNECTIONS@", "0");
    std::string path = dir_ + "/ngircd.conf";
    std::ofstream(path) << conf;
    std::string log = dir_ + "/ngircd.log";
    static const std::string program = ProgramPath("ngircd", "ngircd");
    if (program.empty()) return false;
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      execl(program.c_str(), "ngircd", "--nodaemon", "--config", path.c_str(), (char*)nullptr);
      _exit(127);
    }
    return pid_ > 0 && WaitFor([&] { return PortAccepts(port_); }, 10000);
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  bool Restart() {
    Kill();
    return Start(port_);
  }
  int Port() const { return port_; }

 private:
  static void Replace(std::string* s, const std::string& from, const std::string& to) {
    size_t at = s->find(from);
    if (at != std::string::npos) s->replace(at, from.size(), to);
  }
  pid_t pid_ = -1;
  int port_ = 0;
  std::string dir_;
};

struct Endpoint {
  std::string host;
  int port = 0;
};

// The run's chat server: the one the settings FENZO_ONLINE_CONFIG names (test.sh
// starts it), else one of this program's own.
inline Endpoint SharedServer() {
  static Endpoint endpoint;
  static Ngircd own;
  if (endpoint.port) return endpoint;
  // Nicks end in digits from the engine's generator: test programs sharing
  // the server must not all draw the same ones.
  kwRandSeed(static_cast<uint32_t>(getpid()));
  if (getenv("FENZO_ONLINE_CONFIG")) {
    OnlineSettings settings;
    char why[256];
    if (OnlineSettingsLoad(&settings, why, sizeof why)) {
      endpoint.host = settings.chatHost;
      endpoint.port = settings.chatPort;
      return endpoint;
    }
    ADD_FAILURE() << "FENZO_ONLINE_CONFIG refused: " << why;
  }
  if (!own.Start()) ADD_FAILURE() << "ngircd did not start";
  endpoint.host = "127.0.0.1";
  endpoint.port = own.Port();
  return endpoint;
}

// A server of the test's own on a listening socket: it accepts the client and
// sends it what the test scripts, reading back what the client sends.
class FakeServer {
 public:
  explicit FakeServer(int backlog = 4) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, backlog);
    socklen_t n = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~FakeServer() {
    CloseClient();
    close(listener_);
  }
  int Port() const { return port_; }
  bool Accept(int ms = 3000) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    client_ = accept(listener_, nullptr, nullptr);
    return client_ >= 0;
  }
  void Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = send(client_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  // Sends what the socket takes now, without waiting: a test that also polls
  // the client on its own thread must never block on a full buffer.
  void SendWhatFits(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = send(client_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  // Everything the client sent so far (waits up to ms for more to come).
  const std::string& Received(int ms = 50) {
    for (;;) {
      pollfd p{client_, POLLIN, 0};
      if (client_ < 0 || poll(&p, 1, ms) <= 0) break;
      char buffer[4096];
      ssize_t n = recv(client_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received_.append(buffer, static_cast<size_t>(n));
    }
    return received_;
  }
  // Waits until the client's bytes hold text.
  bool WaitReceived(const std::string& text, int ms = 3000) {
    return WaitFor([&] { return Received(5).find(text) != std::string::npos; }, ms);
  }
  void ClearReceived() { received_.clear(); }
  void CloseClient() {
    if (client_ >= 0) close(client_);
    client_ = -1;
  }
  // A small receive buffer, so that a client's sends soon find it full.
  void ShrinkReceiveBuffer(int bytes) { setsockopt(client_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes); }

 private:
  int listener_ = -1, client_ = -1, port_ = 0;
  std::string received_;
};

// A Debian IRC client (ii) as a person on the chat: lines written into its
// fifos, what it saw read back from its files.
class IiClient {
 public:
  IiClient(const chat_test::Endpoint& server, const char* nick) : nick_(nick) {
    char dir[] = "/tmp/fenzo-ii-XXXXXX";
    dir_ = mkdtemp(dir);
    serverDir_ = dir_ + "/" + server.host;
    pid_ = fork();
    if (pid_ == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      std::string port = std::to_string(server.port);
      execlp("ii", "ii", "-s", server.host.c_str(), "-p", port.c_str(), "-n", nick, "-i", dir_.c_str(),
             (char*)nullptr);
      _exit(127);
    }
  }
  ~IiClient() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(dir_);
  }
  // Writes one line into a fifo of ii's (the server's, or a channel's).
  bool Write(const std::string& where, const std::string& line) {
    std::string fifo = (where.empty() ? serverDir_ : serverDir_ + "/" + where) + "/in";
    return WaitFor([&] {
      int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) return false;
      std::string l = line + "\n";
      bool ok = write(fd, l.data(), l.size()) == static_cast<ssize_t>(l.size());
      close(fd);
      return ok;
    }, 5000);
  }
  std::string Out(const std::string& channel) {
    std::ifstream in(serverDir_ + "/" + channel + "/out");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::string nick_, dir_, serverDir_;
  pid_t pid_ = -1;
};

}  // namespace chat_test
