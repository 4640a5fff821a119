// IPv4 stream sockets as online play needs them: a connect, a send and an
// accept bounded in time, so that a dead or silent peer costs the caller's
// limit and never the kernel's minutes; a send to a closed peer never raises
// SIGPIPE. A socket is a descriptor number, -1 for none. POSIX underneath.
#pragma once

#include <cstddef>

// What kwSocketConnect, kwSocketBind and kwSocketListen give.
enum kwSocketResult {
  kwSocketDone = 0,
  kwSocketLookupFailed = 1,   // the host has no IPv4 address
  kwSocketConnectFailed = 2,  // refused, unreachable or not answered in time
  kwSocketBindFailed = 3,
  kwSocketListenFailed = 4,
};

// A new socket, closed on exec; -1 when none could be made.
int kwSocketOpen();
// Nothing for -1.
void kwSocketClose(int socket);

// Looks the host up and connects within waitMs; the socket keeps the blocking
// mode it had. Port 1 to 65535.
int kwSocketConnect(int socket, const char* host, int port, int waitMs);
// Binds every local address at the port, reusable at once after a restart.
int kwSocketBind(int socket, int port);
int kwSocketListen(int socket, int backlog);
// Waits up to waitMs (negative: no limit) for one connection. -> its socket
// (closed on exec), or -1 on timeout or error.
int kwSocketAccept(int socket, int waitMs);

// Bytes read, 0 when the peer closed, -1 on an error; *wouldBlock then tells
// whether that only meant "nothing waiting yet" on a non-blocking socket.
int kwSocketReceive(int socket, void* buffer, int length, bool* wouldBlock);
// True when a byte is waiting (a one-byte peek; never waits).
bool kwSocketHasData(int socket);
// Sends every byte, continuing partial sends and waiting up to waitMs in all
// while the peer's window is full. -> length, or -1 when not all went out.
int kwSocketSend(int socket, const void* buffer, int length, int waitMs);
// Waits up to waitMs (negative: no limit) for a byte or a close to read.
bool kwSocketWaitReadable(int socket, int waitMs);

// The peer's address in dotted form into out (size bytes). -> false when the
// peer cannot be asked or the text does not fit.
bool kwSocketPeerAddress(int socket, char* out, size_t size);
// -> true when the mode was set.
bool kwSocketSetBlocking(int socket, bool blocking);
