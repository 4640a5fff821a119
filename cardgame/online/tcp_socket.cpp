#include "cardgame/online/tcp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// poll() on one descriptor, EINTR retried against the same deadline.
// -> > 0 ready, 0 timed out, -1 error.
int PollOne(int handle, short events, int waitMs) {
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
  for (;;) {
    pollfd p{handle, events, 0};
    int n = poll(&p, 1, waitMs < 0 ? -1 : MsLeft(end));
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

bool IsBlocking(int handle) {
  int flags = fcntl(handle, F_GETFL);
  return flags >= 0 && !(flags & O_NONBLOCK);
}

}  // namespace

TcpSocket::~TcpSocket() { Close(); }

bool TcpSocket::Create() {
  Close();
  handle_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return handle_ >= 0;
}

bool TcpSocket::Close() {
  if (handle_ >= 0) close(handle_);
  handle_ = -1;
  return true;
}

int TcpSocket::Connect(const char* host, int port) {
  if (!host || !*host) return TCP_INVALID_ADDRESS;
  if (port <= 0 || port > 65535) return TCP_INVALID_PORT;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return TCP_LOOKUP_FAILED;
  address_ = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  address_.sin_port = htons(static_cast<uint16_t>(port));
  freeaddrinfo(found);

  // Non-blocking connect with our own limit: a blocking one to a silent host
  // waits for the kernel's two minutes.
  bool wasBlocking = IsBlocking(handle_);
  if (!SetBlocking(false)) return TCP_CONNECT_FAILED;
  int result = TCP_SUCCESS;
  if (connect(handle_, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0) {
    result = TCP_CONNECT_FAILED;
    if (errno == EINPROGRESS && PollOne(handle_, POLLOUT, kTcpWaitMs) > 0) {
      int error = 0;
      socklen_t size = sizeof error;
      if (getsockopt(handle_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) result = TCP_SUCCESS;
    }
  }
  if (wasBlocking) SetBlocking(true);
  return result;
}

int TcpSocket::Bind(int port) {
  if (port <= 0 || port > 65535) return TCP_INVALID_PORT;
  int on = 1;
  setsockopt(handle_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // a restart may rebind at once
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(handle_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return TCP_BIND_FAILED;
  address_ = local;
  boundPort_ = port;
  return TCP_SUCCESS;
}

int TcpSocket::Listen(int backlog) { return listen(handle_, backlog) == 0 ? TCP_SUCCESS : TCP_LISTEN_FAILED; }

bool TcpSocket::Accept(TcpSocket* other, int waitMs) {
  if (PollOne(handle_, POLLIN, waitMs) <= 0) return false;
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  int handle;
  do {
    handle = accept4(handle_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return false;
  other->Close();
  other->handle_ = handle;
  other->address_ = peer;
  return true;
}

int TcpSocket::Recv(void* buffer, int length) {
  wouldBlock_ = false;
  ssize_t n;
  do {
    n = recv(handle_, buffer, static_cast<size_t>(length), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    wouldBlock_ = errno == EAGAIN || errno == EWOULDBLOCK;
    return -1;
  }
  return static_cast<int>(n);
}

bool TcpSocket::HasData() {
  char byte;
  ssize_t n;
  do {
    n = recv(handle_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

int TcpSocket::Send(const void* buffer, int length) {
  const char* bytes = static_cast<const char*>(buffer);
  int sent = 0;
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(kTcpWaitMs);
  while (sent < length) {
    ssize_t n = send(handle_, bytes + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && PollOne(handle_, POLLOUT, MsLeft(end)) > 0) continue;
    return -1;
  }
  return length;
}

bool TcpSocket::WaitReadable(int waitMs) { return PollOne(handle_, POLLIN, waitMs) > 0; }

bool TcpSocket::GetPeerAddress(char* out, size_t size) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  if (getpeername(handle_, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
  return inet_ntop(AF_INET, &peer.sin_addr, out, static_cast<socklen_t>(size)) != nullptr;
}

bool TcpSocket::SetBlocking(bool blocking) {
  int flags = fcntl(handle_, F_GETFL);
  if (flags < 0) return false;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(handle_, F_SETFL, flags) == 0;
}
