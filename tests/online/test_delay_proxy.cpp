// The tests' delaying proxy between a client and a server of the test's own:
// each way holds its delay (the greeting, a line, its echo), the bytes of
// many connections at once come through whole and in order, an end of stream
// passes either way after the bytes before it, a pause holds everything with
// the connections open and a resume lets it go, and a stop closes all.
#include "tests/online/delay_proxy.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using onlinetest::DelayProxy;

const double kDelay = 0.06;
// What a busy machine (and the sanitizers) may add to a delay.
const double kLate = 0.5;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

int Listen(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  *port = ntohs(at.sin_port);
  return fd;
}

int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(static_cast<uint16_t>(port));
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// Bytes within `seconds`: up to `want` of them, fewer at the stream's end.
// *ended tells the end (or an error) was met.
std::string ReadFor(int fd, size_t want, double seconds, bool* ended = nullptr) {
  std::string got;
  if (ended) *ended = false;
  auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (got.size() < want) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) break;
    char buffer[65536];
    ssize_t n = recv(fd, buffer, std::min(sizeof buffer, want - got.size()), 0);
    if (n <= 0) {
      if (ended) *ended = true;
      break;
    }
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The far end: each connection greeted with "hello\n", then every byte sent
// back; a "quit\n" from the client is answered "bye\n" and the connection
// closed from this side; the client's end of stream ends it too. The time
// each connection's first bytes arrived is kept.
class EchoServer {
 public:
  EchoServer() {
    listener_ = Listen(&port_);
    if (listener_ >= 0) thread_ = std::thread([this] { Accept(); });
  }
  ~EchoServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (std::thread& t : connections_) t.join();
    if (listener_ >= 0) close(listener_);
  }
  int port() const { return port_; }
  int Accepted() const { return accepted_.load(); }
  // When the first bytes of any connection came (epoch: none yet).
  Clock::time_point FirstBytes() {
    std::lock_guard<std::mutex> hold(lock_);
    return firstBytes_;
  }

 private:
  void Accept() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      ++accepted_;
      connections_.emplace_back([this, fd] { Serve(fd); });
    }
  }
  void Serve(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    SendAll(fd, "hello\n", 6);
    char buffer[65536];
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      {
        std::lock_guard<std::mutex> hold(lock_);
        if (firstBytes_ == Clock::time_point()) firstBytes_ = Clock::now();
      }
      if (n == 5 && memcmp(buffer, "quit\n", 5) == 0) {
        SendAll(fd, "bye\n", 4);
        break;
      }
      if (!SendAll(fd, buffer, static_cast<size_t>(n))) break;
    }
    close(fd);
  }

  int listener_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
  std::vector<std::thread> connections_;  // the accepting thread's alone until the join
  std::mutex lock_;
  Clock::time_point firstBytes_;
};

class DelayProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(server_.port(), 0);
    ASSERT_TRUE(proxy_.Start()) << proxy_.why();
    ASSERT_GT(proxy_.port(), 0);
  }
  EchoServer server_;
  DelayProxy proxy_{"127.0.0.1", server_.port(), kDelay};
};

// The greeting comes a delay after the connection, a line reaches the
// server a delay after it was sent and its echo two delays after: no sooner,
// and not much later. A "quit" is answered, then the server's end of stream
// follows it.
TEST_F(DelayProxyTest, EachWayHoldsItsDelay) {
  auto connected = Clock::now();
  int fd = Connect(proxy_.port());
  ASSERT_GE(fd, 0);
  ASSERT_EQ("hello\n", ReadFor(fd, 6, 5));
  double greeting = Seconds(connected, Clock::now());
  auto sent = Clock::now();
  ASSERT_TRUE(SendAll(fd, "ping\n", 5));
  ASSERT_EQ("ping\n", ReadFor(fd, 5, 5));
  double round_trip = Seconds(sent, Clock::now());
  double there = Seconds(sent, server_.FirstBytes());
  printf("greeting %.3f s, the way there %.3f s, a round trip %.3f s\n", greeting, there, round_trip);
  EXPECT_GE(greeting, kDelay);
  EXPECT_LT(greeting, kDelay + kLate);
  EXPECT_GE(there, kDelay);
  EXPECT_LT(there, kDelay + kLate);
  EXPECT_GE(round_trip, 2 * kDelay);
  EXPECT_LT(round_trip, 2 * kDelay + kLate);

  ASSERT_TRUE(SendAll(fd, "quit\n", 5));
  bool ended = false;
  EXPECT_EQ("bye\n", ReadFor(fd, 100, 5, &ended));
  EXPECT_TRUE(ended) << "the server's end of stream did not follow its last bytes";
  close(fd);
  EXPECT_EQ(1, proxy_.Accepted());
  EXPECT_EQ(10u, proxy_.FromClients());
  EXPECT_EQ(15u, proxy_.ToClients());
}

// Eight clients at once, each sending 3 MB of its own pattern in pieces of
// many sizes while reading the echo: each gets back exactly what it sent,
// then (its own end of stream passed to the server, which ends) its end.
TEST_F(DelayProxyTest, ManyConnectionsAtOnceKeepTheirBytesWholeAndInOrder) {
  const int kClients = 8;
  const size_t kSize = 3u << 20;
  std::vector<std::string> sent(kClients), echoed(kClients);
  std::vector<int> ended(kClients, 0);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      int fd = Connect(proxy_.port());
      if (fd < 0) return;
      std::string& out = sent[c];
      out.resize(kSize);
      uint32_t x = 2654435761u * static_cast<uint32_t>(c + 1);
      for (char& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 24);
      }
      std::thread writer([&, fd] {
        size_t at = 0, piece = 1;
        while (at < out.size()) {
          size_t n = std::min(piece, out.size() - at);
          if (!SendAll(fd, out.data() + at, n)) break;
          at += n;
          piece = piece * 7 % 70001 + 1;
        }
        shutdown(fd, SHUT_WR);
      });
      bool end = false;
      echoed[c] = ReadFor(fd, 6 + kSize + 1, 60, &end);
      ended[c] = end;
      writer.join();
      close(fd);
    });
  }
  for (std::thread& t : clients) t.join();
  for (int c = 0; c < kClients; ++c) {
    ASSERT_EQ(6 + kSize, echoed[c].size()) << "client " << c;
    EXPECT_EQ("hello\n", echoed[c].substr(0, 6)) << "client " << c;
    EXPECT_TRUE(echoed[c].compare(6, kSize, sent[c]) == 0) << "client " << c << ": the bytes differ";
    EXPECT_TRUE(ended[c]) << "client " << c << ": no end of stream";
  }
  EXPECT_EQ(kClients, proxy_.Accepted());
  EXPECT_EQ(kClients, server_.Accepted());
  EXPECT_EQ(kClients * kSize, proxy_.FromClients());
}

// Paused: a line sent is neither delivered nor echoed and the connection
// stays open; a new connection is taken and not greeted. Resumed: both go on.
TEST_F(DelayProxyTest, PausedItHoldsEverythingWithTheConnectionsOpenUntilResumed) {
  int first = Connect(proxy_.port());
  ASSERT_GE(first, 0);
  ASSERT_EQ("hello\n", ReadFor(first, 6, 5));
  proxy_.Pause();
  ASSERT_TRUE(SendAll(first, "ping\n", 5));
  int second = Connect(proxy_.port());
  ASSERT_GE(second, 0) << "a paused proxy still takes connections";
  bool ended = false;
  EXPECT_EQ("", ReadFor(first, 5, 1.0, &ended));
  EXPECT_FALSE(ended) << "the paused proxy closed the connection";
  EXPECT_EQ("", ReadFor(second, 6, 0.2, &ended));
  EXPECT_FALSE(ended);
  EXPECT_EQ(Clock::time_point(), server_.FirstBytes()) << "the server got bytes while paused";
  EXPECT_EQ(5u, proxy_.FromClients()) << "the paused proxy reads what the client sends";
  auto resumed = Clock::now();
  proxy_.Resume();
  EXPECT_EQ("ping\n", ReadFor(first, 5, 5));
  EXPECT_EQ("hello\n", ReadFor(second, 6, 5));
  double after = Seconds(resumed, Clock::now());
  EXPECT_GE(after, kDelay) << "the echo's way back holds its delay after the resume";
  EXPECT_LT(after, 2 * kDelay + kLate);
  close(first);
  close(second);
}

// Stopped: every connection ends at the client's side, and the port takes
// no more.
TEST_F(DelayProxyTest, StopEndsEveryConnectionAndTheListener) {
  int a = Connect(proxy_.port()), b = Connect(proxy_.port());
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_EQ("hello\n", ReadFor(a, 6, 5));
  const int port = proxy_.port();
  proxy_.Stop();
  for (int fd : {a, b}) {
    bool ended = false;
    ReadFor(fd, 100, 2, &ended);
    EXPECT_TRUE(ended) << "a connection outlived the stop";
    close(fd);
  }
  EXPECT_EQ(-1, Connect(port));
  proxy_.Stop();  // again: nothing
}

// A target that takes no connection: the client's connection ends.
TEST(DelayProxy, ATargetThatRefusesEndsTheClientsConnection) {
  int port = 0;
  int probe = Listen(&port);
  ASSERT_GE(probe, 0);
  close(probe);  // nothing listens there now
  DelayProxy proxy("127.0.0.1", port, kDelay);
  ASSERT_TRUE(proxy.Start()) << proxy.why();
  int fd = Connect(proxy.port());
  ASSERT_GE(fd, 0);
  bool ended = false;
  EXPECT_EQ("", ReadFor(fd, 1, 5, &ended));
  EXPECT_TRUE(ended);
  close(fd);
  DelayProxy named("localhost", port, kDelay);
  EXPECT_FALSE(named.Start());
  EXPECT_NE(std::string::npos, named.why().find("IPv4")) << named.why();
}

}  // namespace
