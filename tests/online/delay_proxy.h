// A TCP proxy of the tests' own on 127.0.0.1, between a program and a server:
// every chunk it reads is held for a set delay before it goes on, in each
// direction and in order, as a distant server's packets come late. Paused,
// it forwards nothing and keeps every connection open (a server that does
// not answer); resumed, what it held goes on. One thread polls every
// connection; an end of stream passes on in its turn, an error ends both
// sides of its connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace onlinetest {

class DelayProxy {
 public:
  // Forwards to target_host:target_port (an IPv4 address), `delay` seconds each way.
  DelayProxy(const std::string& target_host, int target_port, double delay);
  ~DelayProxy();
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  // Listens on a free port of 127.0.0.1 and starts forwarding. -> false when
  // it cannot listen (why() says why) or was started already.
  bool Start();
  // Every connection closed and the listener with them; nothing is forwarded
  // after it returns. Again: nothing.
  void Stop();
  // Holds everything from now on, reading on (as the system's buffers of a
  // stopped server take bytes); accepts new connections and holds them too.
  void Pause();
  // What was held goes on, in order, each chunk no earlier than its delay.
  void Resume();

  int port() const { return port_; }
  const std::string& why() const { return why_; }
  // Counters since the start: bytes read from the programs, bytes written
  // back to them, connections accepted.
  uint64_t FromClients() const { return fromClients_.load(); }
  uint64_t ToClients() const { return toClients_.load(); }
  int Accepted() const { return accepted_.load(); }

 private:
  struct Loop;
  void Run();
  void Wake();

  std::string host_;
  int targetPort_;
  double delay_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::string why_;
  std::thread thread_;
  std::atomic<bool> paused_{false}, stop_{false};
  std::atomic<uint64_t> fromClients_{0}, toClients_{0};
  std::atomic<int> accepted_{0};
};

}  // namespace onlinetest
