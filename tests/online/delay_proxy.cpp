#include "tests/online/delay_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <vector>

namespace onlinetest {

namespace {

using Clock = std::chrono::steady_clock;

// Reading from a side stops while this much of it waits to go on.
const size_t kHoldMax = 4u << 20;
const size_t kReadSize = 64u << 10;

struct Chunk {
  Clock::time_point due;
  std::string bytes;  // empty: the sender's end of stream
};

// One way through a connection: what was read from `from` and is not yet
// written to `to`, oldest first.
struct Way {
  std::deque<Chunk> queue;
  size_t sent = 0;  // of the front chunk
  size_t held = 0;
  bool readEnded = false;  // the end of stream read from `from`
  bool endPassed = false;  // and passed on to `to`
  bool blocked = false;    // `to` took no more: wait for it to be writable
};

struct Pair {
  int client = -1, server = -1;
  bool connecting = true;  // the server's socket is connecting
  bool dead = false;
  Way up, down;  // up: client to server
};

void NoDelay(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void Close(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

}  // namespace

struct DelayProxy::Loop {
  DelayProxy& proxy;
  std::vector<std::unique_ptr<Pair>> pairs;
  sockaddr_in target{};

  explicit Loop(DelayProxy& p) : proxy(p) {
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(p.targetPort_));
    inet_pton(AF_INET, p.host_.c_str(), &target.sin_addr);
  }

  ~Loop() {
    for (auto& p : pairs) {
      Close(&p->client);
      Close(&p->server);
    }
  }

  void Accept() {
    for (;;) {
      int client = accept4(proxy.listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (client < 0) return;  // EAGAIN, or a connection gone before it was taken
      ++proxy.accepted_;
      NoDelay(client);
      auto p = std::make_unique<Pair>();
      p->client = client;
      p->server = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (p->server < 0) {
        p->dead = true;
      } else {
        NoDelay(p->server);
        int done = connect(p->server, reinterpret_cast<const sockaddr*>(&target), sizeof target);
        if (done == 0) {
          p->connecting = false;
        } else if (errno != EINPROGRESS) {
          p->dead = true;
        }
      }
      pairs.push_back(std::move(p));
    }
  }

  // Reads what `from` has into the way. -> false on an error: the pair ends.
  bool Read(int from, Way& way, bool from_client) {
    if (way.readEnded || way.held >= kHoldMax) return true;
    char buffer[kReadSize];
    ssize_t n = recv(from, buffer, sizeof buffer, 0);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    Clock::time_point due =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(proxy.delay_));
    if (n == 0) {
      way.readEnded = true;
      way.queue.push_back({due, std::string()});
      return true;
    }
    way.queue.push_back({due, std::string(buffer, static_cast<size_t>(n))});
    way.held += static_cast<size_t>(n);
    if (from_client) proxy.fromClients_ += static_cast<uint64_t>(n);
    return true;
  }

  // Writes the chunks that are due to `to`, in order. -> false on an error.
  bool Write(int to, Way& way, bool to_client, Clock::time_point now) {
    way.blocked = false;
    while (!way.queue.empty() && way.queue.front().due <= now) {
      Chunk& c = way.queue.front();
      if (c.bytes.empty()) {
        shutdown(to, SHUT_WR);
        way.endPassed = true;
        way.queue.pop_front();
        continue;
      }
      ssize_t n = send(to, c.bytes.data() + way.sent, c.bytes.size() - way.sent, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          way.blocked = true;
          return true;
        }
        return false;
      }
      way.sent += static_cast<size_t>(n);
      way.held -= static_cast<size_t>(n);
      if (to_client) proxy.toClients_ += static_cast<uint64_t>(n);
      if (way.sent == c.bytes.size()) {
        way.sent = 0;
        way.queue.pop_front();
      }
    }
    return true;
  }

  void Flush(Clock::time_point now) {
    for (auto& p : pairs) {
      if (p->dead) continue;
      if (!Write(p->client, p->down, true, now)) p->dead = true;
      if (!p->dead && !p->connecting && !Write(p->server, p->up, false, now)) p->dead = true;
      if (p->up.endPassed && p->down.endPassed) p->dead = true;
    }
  }

  void Bury() {
    for (size_t i = 0; i < pairs.size();) {
      if (!pairs[i]->dead) {
        ++i;
        continue;
      }
      Close(&pairs[i]->client);
      Close(&pairs[i]->server);
      pairs.erase(pairs.begin() + static_cast<long>(i));
    }
  }

  // The poll's wait: until the next due chunk that can be written (none
  // while paused), a little longer than asked so that it is due then.
  int Timeout(bool paused, Clock::time_point now) const {
    if (paused) return -1;
    Clock::time_point next = Clock::time_point::max();
    for (const auto& p : pairs) {
      for (const Way* way : {&p->up, &p->down}) {
        if (way->queue.empty() || way->blocked || (way == &p->up && p->connecting)) continue;
        if (way->queue.front().due < next) next = way->queue.front().due;
      }
    }
    if (next == Clock::time_point::max()) return -1;
    if (next <= now) return 0;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()) + 1;
  }

  void Run() {
    std::vector<pollfd> fds;
    std::vector<Pair*> owners;  // fds[i]'s pair (null: the wake pipe, the listener)
    while (!proxy.stop_.load()) {
      const bool paused = proxy.paused_.load();
      Clock::time_point now = Clock::now();
      if (!paused) Flush(now);
      Bury();
      fds.clear();
      owners.clear();
      fds.push_back({proxy.wake_[0], POLLIN, 0});
      fds.push_back({proxy.listener_, POLLIN, 0});
      owners.push_back(nullptr);
      owners.push_back(nullptr);
      for (auto& p : pairs) {
        short client = 0, server = 0;
        if (!p->up.readEnded && p->up.held < kHoldMax) client |= POLLIN;
        if (!paused && p->down.blocked) client |= POLLOUT;
        if (p->connecting) {
          server |= POLLOUT;
        } else {
          if (!p->down.readEnded && p->down.held < kHoldMax) server |= POLLIN;
          if (!paused && p->up.blocked) server |= POLLOUT;
        }
        fds.push_back({p->client, client, 0});
        fds.push_back({p->server, server, 0});
        owners.push_back(p.get());
        owners.push_back(p.get());
      }
      int ready = poll(fds.data(), fds.size(), Timeout(paused, now));
      if (ready < 0 && errno != EINTR) break;
      if (ready <= 0) continue;
      if (fds[0].revents) {
        char drained[64];
        while (read(proxy.wake_[0], drained, sizeof drained) > 0) {
        }
      }
      if (fds[1].revents & POLLIN) Accept();
      for (size_t i = 2; i < fds.size(); i += 2) {
        Pair* p = owners[i];
        const short client = fds[i].revents, server = fds[i + 1].revents;
        if (p->connecting && server) {
          int error = 0;
          socklen_t size = sizeof error;
          if (getsockopt(p->server, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            p->dead = true;  // the target refused: the program sees its connection end
            continue;
          }
          p->connecting = false;
        } else if (server & (POLLIN | POLLHUP | POLLERR)) {
          if (!Read(p->server, p->down, false)) p->dead = true;
        }
        if (!p->dead && (client & (POLLIN | POLLHUP | POLLERR)) && !Read(p->client, p->up, true)) p->dead = true;
        // A writable side takes the rest of its chunks at the loop's next turn.
        if (client & POLLOUT) p->down.blocked = false;
        if (server & POLLOUT) p->up.blocked = false;
      }
    }
  }
};

DelayProxy::DelayProxy(const std::string& target_host, int target_port, double delay)
    : host_(target_host), targetPort_(target_port), delay_(delay) {}

DelayProxy::~DelayProxy() { Stop(); }

bool DelayProxy::Start() {
  if (listener_ >= 0 || thread_.joinable()) {
    why_ = "started already";
    return false;
  }
  in_addr probe{};
  if (inet_pton(AF_INET, host_.c_str(), &probe) != 1) {
    why_ = "the target " + host_ + " is not an IPv4 address";
    return false;
  }
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      listen(listener_, 128) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0 ||
      pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) {
    why_ = std::string("cannot listen: ") + strerror(errno);
    Close(&listener_);
    Close(&wake_[0]);
    Close(&wake_[1]);
    return false;
  }
  port_ = ntohs(at.sin_port);
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void DelayProxy::Run() {
  Loop loop(*this);
  loop.Run();
}  // every connection closed with the loop

void DelayProxy::Wake() {
  if (wake_[1] >= 0) (void)!write(wake_[1], "w", 1);
}

void DelayProxy::Stop() {
  stop_ = true;
  Wake();
  if (thread_.joinable()) thread_.join();
  Close(&listener_);
  Close(&wake_[0]);
  Close(&wake_[1]);
}

void DelayProxy::Pause() {
  paused_ = true;
  Wake();
}

void DelayProxy::Resume() {
  paused_ = false;
  Wake();
}

}  // namespace onlinetest
