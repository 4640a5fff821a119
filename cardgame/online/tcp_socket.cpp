/*
 * Keeps one descriptor and hands each operation to the platform's socket calls, turning their
 * statuses into the numeric codes callers show. A handle comes from Create, or from another
 * socket's Accept, and Close puts it back to -1, the value IsValid tests.
 */
#include "cardgame/online/tcp_socket.h"

#include "platform/platform.h"

TcpSocket::~TcpSocket() { Close(); }

bool TcpSocket::Create() {
  Close();
  handle_ = kwSocketOpen();
  return handle_ >= 0;
}

bool TcpSocket::Close() {
  kwSocketClose(handle_);
  // Forgetting the number keeps a later Create or the destructor from closing a descriptor the
  // system has since given to something else.
  handle_ = -1;
  return true;
}

int TcpSocket::Connect(const char* host, int port) {
  if (!host || !*host) return TCP_INVALID_ADDRESS;
  if (port <= 0 || port > 65535) return TCP_INVALID_PORT;
  switch (kwSocketConnect(handle_, host, port, kTcpWaitMs)) {
    case kwSocketDone: return TCP_SUCCESS;
    case kwSocketLookupFailed: return TCP_LOOKUP_FAILED;
    default: return TCP_CONNECT_FAILED;
  }
}

int TcpSocket::Bind(int port) {
  if (port <= 0 || port > 65535) return TCP_INVALID_PORT;
  if (kwSocketBind(handle_, port) != kwSocketDone) return TCP_BIND_FAILED;
  // Stored only after a successful bind, so a failed one leaves the earlier port.
  boundPort_ = port;
  return TCP_SUCCESS;
}

int TcpSocket::Listen(int backlog) {
  return kwSocketListen(handle_, backlog) == kwSocketDone ? TCP_SUCCESS : TCP_LISTEN_FAILED;
}

bool TcpSocket::Accept(TcpSocket* other, int waitMs) {
  int handle = kwSocketAccept(handle_, waitMs);
  // A timeout leaves `other` untouched; its old socket is closed only once a new one exists.
  if (handle < 0) return false;
  other->Close();
  other->handle_ = handle;
  return true;
}

int TcpSocket::Recv(void* buffer, int length) { return kwSocketReceive(handle_, buffer, length, &wouldBlock_); }

bool TcpSocket::HasData() { return kwSocketHasData(handle_); }

int TcpSocket::Send(const void* buffer, int length) { return kwSocketSend(handle_, buffer, length, kTcpWaitMs); }

bool TcpSocket::WaitReadable(int waitMs) { return kwSocketWaitReadable(handle_, waitMs); }

bool TcpSocket::GetPeerAddress(char* out, size_t size) { return kwSocketPeerAddress(handle_, out, size); }

bool TcpSocket::SetBlocking(bool blocking) { return kwSocketSetBlocking(handle_, blocking); }
