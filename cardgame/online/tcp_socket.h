// TcpSocket: one IPv4 stream socket (platform/socket.h) with numeric result
// codes, for the chat client's server link and its ident server. Connects and sends are
// bounded in time: a dead or silent peer costs at most kTcpWaitMs, never the
// kernel's minutes, and a closed peer never raises SIGPIPE.
#pragma once

#include <cstddef>

// Result codes, shared with the chat client's socket error texts.
enum {
  TCP_GENERAL_ERROR = -1,
  TCP_INVALID_SOCKET = 0,
  TCP_INVALID_ADDRESS = 1,  // empty host text
  TCP_INVALID_PORT = 2,     // port 0
  TCP_LOOKUP_FAILED = 3,
  TCP_CREATE_FAILED = 4,    // given by callers when Create fails
  TCP_CONNECT_FAILED = 5,   // refused, unreachable or not answered in time
  TCP_BIND_FAILED = 6,
  TCP_LISTEN_FAILED = 7,
  TCP_OPTION_FAILED = 8,
  TCP_SUCCESS = 9
};

// Longest wait of a connect, of a send that finds the peer's window full, and
// of an accept.
constexpr int kTcpWaitMs = 3000;

class TcpSocket {
 public:
  TcpSocket() = default;
  virtual ~TcpSocket();
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Closes any socket held, then makes a new one. -> true when it was made.
  bool Create();
  // Closes the socket when there is one; none afterwards. -> true.
  bool Close();
  bool IsValid() const { return handle_ >= 0; }

  // 1 empty host (checked first), 2 port 0 (before any lookup), 3 lookup
  // failed, 5 refused or not connected within kTcpWaitMs, 9 connected. The
  // socket keeps the blocking mode it had.
  int Connect(const char* host, int port);
  // 2 port 0, 6 bind failed, 9 bound on every local address (port kept).
  int Bind(int port);
  // 7 listen failed, 9 listening.
  int Listen(int backlog);
  // Waits up to waitMs (negative: no limit) for one connection and hands its
  // socket and peer address to `other`. -> false on timeout or error.
  bool Accept(TcpSocket* other, int waitMs = kTcpWaitMs);

  // The system's receive result: bytes read, 0 when the peer closed, -1 on an
  // error or when a non-blocking socket has nothing yet (see WouldBlock).
  int Recv(void* buffer, int length);
  // After Recv gave -1: true when that only meant "nothing waiting".
  bool WouldBlock() const { return wouldBlock_; }
  // True when a one-byte peek finds a byte waiting (never waits).
  bool HasData();
  // Sends every byte, continuing partial sends and waiting up to kTcpWaitMs
  // while the peer's window is full. -> length, or -1 when not all went out.
  int Send(const void* buffer, int length);
  // Waits up to waitMs for a byte (or a close) to read. -> true when readable.
  bool WaitReadable(int waitMs);

  // The peer's address in dotted form into out (size bytes). -> false when the
  // peer cannot be asked.
  bool GetPeerAddress(char* out, size_t size);
  // -> true when the mode was set.
  bool SetBlocking(bool blocking);

  int BoundPort() const { return boundPort_; }

 private:
  int handle_ = -1;  // -1: no socket (0 is a valid descriptor)
  int boundPort_ = 0;
  bool wouldBlock_ = false;
};
