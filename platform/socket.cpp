// Sockets over POSIX: non-blocking connects and sends waited for with poll.
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down: 0.9 ms left gives 0, which makes poll check once without
// waiting. A passed deadline also gives 0, since poll would take a negative number as no limit.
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
    // An error or hang-up on the descriptor also counts as ready, so callers learn the real
    // outcome from their next call on the socket.
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

// False also when the flags can't be read; kwSocketConnect then has no mode to put back.
bool IsBlocking(int handle) {
  int flags = fcntl(handle, F_GETFL);
  return flags >= 0 && !(flags & O_NONBLOCK);
}

}  // namespace

int kwSocketOpen() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

void kwSocketClose(int sock) {
  if (sock >= 0) close(sock);
}

int kwSocketConnect(int sock, const char* host, int port, int waitMs) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (!host || getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return kwSocketLookupFailed;
  // Only the first address found is tried. It is copied out because the list is freed before
  // connecting, and the port is filled in here since the lookup was given no service.
  sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  address.sin_port = htons(static_cast<uint16_t>(port));
  freeaddrinfo(found);

  // Non-blocking with our own limit: a blocking connect to a silent host waits
  // for the kernel's two minutes.
  bool wasBlocking = IsBlocking(sock);
  if (!kwSocketSetBlocking(sock, false)) return kwSocketConnectFailed;
  int result = kwSocketDone;
  if (connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    result = kwSocketConnectFailed;
    if (errno == EINPROGRESS && PollOne(sock, POLLOUT, waitMs) > 0) {
      int error = 0;
      socklen_t size = sizeof error;
      // Writable means only that the attempt has ended; a refused connection wakes the poll as
      // well. SO_ERROR holds the outcome, 0 for connected.
      if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) result = kwSocketDone;
    }
  }
  if (wasBlocking) kwSocketSetBlocking(sock, true);
  return result;
}

int kwSocketBind(int sock, int port) {
  int on = 1;
  // Has to precede bind, which is where the option takes effect.
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(static_cast<uint16_t>(port));
  return bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 ? kwSocketDone
                                                                                     : kwSocketBindFailed;
}

int kwSocketListen(int sock, int backlog) {
  return listen(sock, backlog) == 0 ? kwSocketDone : kwSocketListenFailed;
}

int kwSocketAccept(int sock, int waitMs) {
  if (PollOne(sock, POLLIN, waitMs) <= 0) return -1;
  int handle;
  do {
    handle = accept4(sock, nullptr, nullptr, SOCK_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

int kwSocketReceive(int sock, void* buffer, int length, bool* wouldBlock) {
  if (wouldBlock) *wouldBlock = false;
  ssize_t n;
  do {
    n = recv(sock, buffer, static_cast<size_t>(length), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    if (wouldBlock) *wouldBlock = errno == EAGAIN || errno == EWOULDBLOCK;
    return -1;
  }
  return static_cast<int>(n);
}

// The peeked byte stays queued for kwSocketReceive. A closed peer gives false here, while
// kwSocketWaitReadable gives true for it.
bool kwSocketHasData(int sock) {
  char byte;
  ssize_t n;
  do {
    n = recv(sock, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

int kwSocketSend(int sock, const void* buffer, int length, int waitMs) {
  const char* bytes = static_cast<const char*>(buffer);
  int sent = 0;
  // One deadline covers all the waits, so partial sends don't renew the limit. A negative waitMs
  // lies in the past already and means no waiting, unlike in kwSocketAccept.
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(waitMs);
  while (sent < length) {
    // MSG_DONTWAIT keeps even a blocking socket from waiting inside send, where the deadline would
    // not count. If 600 of 1000 bytes are taken, the next round offers the 400 from offset 600.
    ssize_t n = send(sock, bytes + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && PollOne(sock, POLLOUT, MsLeft(end)) > 0) continue;
    // Some bytes may have gone out by now; the count is not reported, so the caller can't resume
    // the message.
    return -1;
  }
  return length;
}

bool kwSocketWaitReadable(int sock, int waitMs) { return PollOne(sock, POLLIN, waitMs) > 0; }

bool kwSocketPeerAddress(int sock, char* out, size_t size) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  if (getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
  return inet_ntop(AF_INET, &peer.sin_addr, out, static_cast<socklen_t>(size)) != nullptr;
}

bool kwSocketSetBlocking(int sock, bool blocking) {
  int flags = fcntl(sock, F_GETFL);
  if (flags < 0) return false;
  // Changes this one bit and writes the descriptor's other status flags back as read.
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(sock, F_SETFL, flags) == 0;
}
