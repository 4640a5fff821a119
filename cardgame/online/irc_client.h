// IrcClient: a small IRC client over one TcpSocket. It registers (PASS, USER,
// NICK, then waits for the server's 001), sends raw commands and channel
// messages, and when polled reads the waiting bytes without blocking, answers
// PING, splits each line and hands the recognised ones to virtual callbacks
// whose base behaviour is a log line on standard output. An optional one-shot
// ident server can answer during registration.
//
// Everything received is a stranger's text: lines are assembled in a 512-byte
// buffer (a longer line, or one holding NUL, is dropped whole through its LF),
// control bytes become blanks before any callback sees them, and received text
// is only ever an argument of a fixed format. Every line sent ends in CR LF and
// fits 512 bytes; an argument holding CR, LF or NUL is refused, so nothing can
// add a line. No exceptions of its own; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardgame/online/tcp_socket.h"

constexpr int kIrcLineMax = 512;         // the protocol's line, CR LF included
constexpr int kIrcTextMax = 510;         // characters of a line before CR LF
constexpr int kIrcFieldMax = 509;        // characters kept of one field
constexpr int kIrcFields = 15;           // fields kept of one line
constexpr int kIrcNickSize = 20;         // 14-character nickname + "_" + 4 digits, NUL
constexpr int kIrcRegisterWaitMs = 5000; // longest wait for the server's 001
constexpr int kIrcPollBytesMax = 65536;  // bytes one Poll takes at most

struct IrcUserInfo {
  char nick[kIrcNickSize];
  char password[255];
  char realname[255];
  char identUser[10];
  int identPort = 113;
  uint8_t runIdentServer = 0;

  IrcUserInfo() { Clear(); }
  ~IrcUserInfo() { Clear(); }
  void Clear();
};

// Line assembly: bytes in, whole lines out. A line longer than kIrcTextMax
// characters (a CR before the LF not counted) or holding NUL is dropped through
// its LF; the CR before the LF is removed when present.
class IrcLineBuffer {
 public:
  // Takes bytes[0..count) and calls onLine(user, line) for every whole line
  // (no CR, no LF, at most kIrcTextMax characters). A line not yet ended stays
  // for the next call. Stops (-> false) when onLine returns false.
  bool Feed(const char* bytes, size_t count, bool (*onLine)(void* user, char* line), void* user);
  void Reset();
  size_t Pending() const { return length_; }

 private:
  char line_[kIrcLineMax] = {};
  size_t length_ = 0;
  bool dropping_ = false;  // inside a line being dropped, until its LF
  bool holdsNul_ = false;
};

class IrcClient {
 public:
  IrcClient();
  virtual ~IrcClient();
  IrcClient(const IrcClient&) = delete;
  IrcClient& operator=(const IrcClient&) = delete;

  // Registers with host:port. -> 1 once the server's 001 arrived within
  // kIrcRegisterWaitMs; 0 on failure (reported, disconnected). The settings
  // object must outlive the link (its nick may be changed by OnNickRefused).
  int Connect(const char* host, int port, IrcUserInfo* info);
  // Closes the link when one is open (OnDisconnect); nothing otherwise.
  void Disconnect();
  bool IsConnected() const { return connected_; }
  // Reads what is waiting (never waits) and handles every whole line. A close
  // or a read error disconnects. -> 1; 0 when a line failed to parse.
  int Poll();
  // Sends text and CR LF. -> 1; 0 when refused (CR, LF in it, or too long) or
  // when the send failed, which closes the link.
  int SendLine(const char* text);
  // "/cmd args" sends "cmd args". -> 0 without the "/" or when SendLine refuses.
  int SendCommand(const char* command);
  // "PRIVMSG target :text", the text cut to fit one line. -> as SendLine.
  int SendPrivMsg(const char* target, const char* text);
  // Nothing to start or clean up with POSIX sockets. -> 1.
  static int NetStartup() { return 1; }
  static int NetCleanup() { return 1; }
  // Fixed text of an error numeric; "Unknown error" for any other code.
  static const char* GetErrorText(int code);
  static bool IsErrorCode(int code);
  // Parses one whole line (no CR, LF) and calls its callbacks. -> 1.
  int ParseLine(const char* line);
  // Handles one whole line as Poll does: PING, NOTICE AUTH, then ParseLine.
  int HandleLine(char* line);
  // Line assembly as Poll feeds it (the fuzz target and tests feed it too).
  IrcLineBuffer& LineBuffer() { return lines_; }
  const char* Host() const { return host_; }
  int Port() const { return port_; }

 protected:
  virtual void Log(const char* operation, const char* format, ...);
  virtual void OnSocketError(int code);
  virtual void OnErrorLogMessage(const char* text);
  virtual void OnInfoLogMessage(const char* text);
  virtual void OnChannelMessage(const char* nick, const char* text);
  virtual void OnNotice(const char* nick, const char* text);
  virtual void OnErrorMessage(int code, const char* text);
  virtual void OnNoticeAuth(const char* text);
  virtual void OnPing();
  virtual void OnMOTDStart(const char* text);
  virtual void OnMOTD(const char* text);
  virtual void OnMOTDEnd(const char* text);
  virtual void OnListStart(const char* text);
  virtual void OnList(const char* text);
  virtual void OnListEnd(const char* text);
  virtual void OnUsersStart(const char* text);
  virtual void OnUsers(const char* text);
  virtual void OnNoUsers(const char* text);
  virtual void OnUsersEnd(const char* text);
  virtual void OnNoTopic(const char* channel);
  virtual void OnTopic(const char* channel, const char* topic);
  virtual void OnInfo(const char* text);
  virtual void OnEndOfInfo(const char* text);
  virtual void OnConnect();
  virtual void OnDisconnect();
  virtual void OnRunIdentServer();
  virtual void OnIdentRequest(const char* text);
  virtual void OnIdentReply(const char* text);
  // During registration the server refused the nick (432 or 433): put a new
  // one in info->nick and answer 1 to try it, 0 to give up. Base: 0.
  virtual int OnNickRefused(int code, IrcUserInfo* info);

 private:
  static bool LineFromBuffer(void* self, char* line);
  bool ReadWaiting();
  int RunIdentServer();
  void Dispatch(int code, const char* command, const char* nick, const char* field3);

  IrcUserInfo* info_ = nullptr;
  TcpSocket ident_;
  TcpSocket server_;
  char host_[4096] = {};
  int port_ = 0;
  bool connected_ = false;
  // Registration: 001 seen; a nick refusal to answer.
  bool registered_ = false;
  int refusedCode_ = 0;
  IrcLineBuffer lines_;
};
