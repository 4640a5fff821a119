/*
 * Runs one IRC connection over a TCP socket. Connect opens the link, sends the registration,
 * optionally answers one ident query, then keeps reading until the welcome numeric arrives or the
 * wait runs out; after that the owner calls Poll. Received bytes pass from ReadWaiting through the
 * line buffer to HandleLine, ParseLine and Dispatch, which call the virtual On... methods on the
 * caller's own thread. Outgoing text goes through SendLine, which closes the link when a send
 * fails. The connected_ flag ties these together: each loop tests it again after handling input,
 * because a handler or a failed reply may have disconnected meanwhile.
 */
#include "cardgame/online/irc_client.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/framework/framework.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ErrorText {
  int code;
  const char* text;
};

// The table decides what counts as an error as well as how it reads: Dispatch sends a code found
// here to OnErrorMessage and never to its switch. Adding a code that the switch handles would
// therefore silence that case. A code in a gap, such as 437, is no error and is ignored.
const ErrorText kErrors[] = {
    {401, "No such nick/channel"},
    {402, "No such server"},
    {403, "No such channel"},
    {404, "Cannot send to channel"},
    {405, "You have joined too many channels"},
    {406, "There was no such nickname"},
    {407, "Duplicate recipients. No message delivered"},
    {409, "No origin specified"},
    {411, "No recipient given"},
    {412, "No text to send"},
    {413, "No toplevel domain specified"},
    {414, "Wildcard in toplevel domain"},
    {421, "Unknown command"},
    {422, "MOTD File is missing"},
    {423, "No administrative info available"},
    {424, "File error"},
    {431, "No nickname given"},
    {432, "Erroneus nickname"},
    {433, "Nickname is already in use"},
    {436, "Nickname collision - KILL"},
    {441, "They aren't on that channel"},
    {442, "You're not on that channel"},
    {443, "User is already on channel"},
    {444, "User not logged in"},
    {445, "SUMMON has been disabled"},
    {446, "USERS has been disabled"},
    {451, "You have not registered"},
    {461, "Not enough parameters"},
    {462, "You may not reregister"},
    {463, "Your host isn't among the privileged"},
    {464, "Password incorrect"},
    {465, "You are banned from this server"},
    {467, "Channel key already set"},
    {471, "Cannot join channel, is full (+l)"},
    {472, "Unknown mode char to server"},
    {473, "Cannot join channel, invite only (+i)"},
    {474, "Cannot join channel, banned (+b)"},
    {475, "Cannot join channel, bad channel key (+k)"},
    {481, "Permission denied - You're not an IRC operator"},
    {482, "You're not channel operator"},
    {483, "You cant kill a server"},
    {491, "No O-lines for your host"},
    {501, "Unknown MODE flag"},
    {502, "Cant change mode for other users"},
};

// Indexed by socket code plus one: -1 picks the first entry and 8 the last, so the order must
// follow the codes.
const char* const kSocketErrors[] = {
    "*** Socket Error: A general error (-1) occured.",
    "*** Socket Error: Invalid socket handle detected.",
    "*** Socket Error: Invalid IP/address specified.",
    "*** Socket Error: Invalid port specified.",
    "*** Socket Error: Could not look up host (DNS).",
    "*** Socket Error: Could not create socket!",
    "*** Socket Error: Could not connect to host, connection refused.",
    "*** Socket Error: Could not bind socket to port.",
    "*** Socket Error: Could not listen on port.",
    "*** Socket Error: Could not execute setsockopt().",
};

// Numerics whose trailing part is one text, blanks included.
bool TakesWholeRest(int code) {
  // For a code missing here, ParseLine ends field 3 at the next blank, so a handler would get just
  // the first word of its text.
  return (code >= 1 && code <= 5) || (code >= 321 && code <= 323) || code == 331 || code == 332 || code == 353 ||
         code == 371 || code == 372 || (code >= 374 && code <= 376) || (code >= 381 && code <= 383) ||
         (code >= 391 && code <= 395);
}

// A command of 1 to 9 digits as its number; 0 for anything else.
int NumericCode(const char* command) {
  int code = 0, digits = 0;
  for (const char* p = command; *p; ++p) {
    // The digit limit stops the number before it can overflow an int: 999999999 still fits. "001"
    // gives 1, while "PRIVMSG" and an empty command give 0.
    if (*p < '0' || *p > '9' || ++digits > 9) return 0;
    code = code * 10 + (*p - '0');
  }
  return code;
}

// Control bytes (below 0x20, 0x7F) become blanks: nothing received reaches a
// text, a log or a reply as a control.
void BlankControls(char* text) {
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p) {
    if (*p < 0x20 || *p == 0x7F) *p = ' ';
  }
}

// A line ready to send: CR LF appended, refused over 510 characters or when an
// argument brought a CR or LF.
bool EndLine(char* line, size_t length, size_t size) {
  // Needs room for CR, LF and the closing NUL: a line of 510 characters takes a buffer of at least
  // 513.
  if (length > static_cast<size_t>(kIrcTextMax) || length + 2 >= size) return false;
  // A line end inside the text would make the server read the remainder as a second command.
  if (memchr(line, '\r', length) || memchr(line, '\n', length)) return false;
  line[length] = '\r';
  line[length + 1] = '\n';
  line[length + 2] = 0;
  return true;
}

// Milliseconds left until end, never negative. The fraction is cut, so less than one millisecond
// counts as 0, which Connect takes as time run out.
int MsUntil(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

void IrcUserInfo::Clear() {
  // Whole arrays are zeroed, not just their first characters, so no tail of an earlier password or
  // nick stays in memory.
  memset(nick, 0, sizeof nick);
  memset(password, 0, sizeof password);
  memset(realname, 0, sizeof realname);
  memset(identUser, 0, sizeof identUser);
  identPort = 113;
  runIdentServer = 0;
}

// ---------------------------------------------------------------------------
// Line assembly

void IrcLineBuffer::Reset() {
  // Also clears a half-received line, which would otherwise be joined to the first bytes of the
  // next connection.
  length_ = 0;
  dropping_ = false;
  holdsNul_ = false;
}

// Cuts the byte stream into lines, wherever the reads happened to split it; an unfinished line
// stays in line_ for the next call. Both CR LF and a bare LF end a line. Returns false as soon as
// onLine does, leaving the remaining bytes unhandled.
bool IrcLineBuffer::Feed(const char* bytes, size_t count, bool (*onLine)(void*, char*), void* user) {
  for (size_t i = 0; i < count; ++i) {
    char c = bytes[i];
    if (c == '\n') {
      size_t n = length_;
      bool drop = dropping_ || holdsNul_;
      if (!drop && n > 0 && line_[n - 1] == '\r') --n;
      if (n > static_cast<size_t>(kIrcTextMax)) drop = true;
      // The handler gets a copy and the buffer is reset before it runs, because it may call
      // Disconnect, which resets this same buffer.
      char line[kIrcLineMax];
      memcpy(line, line_, n);
      line[n] = 0;
      Reset();
      if (!drop && !onLine(user, line)) return false;
      continue;
    }
    if (dropping_) continue;
    if (length_ == sizeof line_ - 1) {  // longer than any line may be: drop it whole
      dropping_ = true;
      continue;
    }
    // A NUL would end the text early for the string functions that parse it, so such a line is
    // dropped whole at its LF.
    if (c == 0) holdsNul_ = true;
    line_[length_++] = c;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Client

IrcClient::IrcClient() = default;

// The derived part is already destroyed here, so the OnDisconnect that runs is this class's own,
// not an override.
IrcClient::~IrcClient() { Disconnect(); }

const char* IrcClient::GetErrorText(int code) {
  for (const ErrorText& e : kErrors) {
    if (e.code == code) return e.text;
  }
  return "Unknown error";
}

bool IrcClient::IsErrorCode(int code) {
  for (const ErrorText& e : kErrors) {
    if (e.code == code) return true;
  }
  return false;
}

int IrcClient::Connect(const char* host, int port, IrcUserInfo* info) {
  // An earlier session ends first, even when the arguments then turn out to be unusable.
  Disconnect();
  if (!host || !info || port <= 0) return 0;
  // The pointer is kept, not the contents: the caller's info must outlive the connection, and a
  // nick changed by OnNickRefused is changed in the caller's object.
  info_ = info;
  core_StrCopy(host_, sizeof host_, host);
  port_ = port;
  // Set before there is a socket, because Disconnect does nothing without it: each failure below
  // relies on it to close up. A failed attempt therefore also reaches OnDisconnect.
  connected_ = true;
  registered_ = false;
  refusedCode_ = 0;
  lines_.Reset();

  if (!server_.Create()) {
    OnSocketError(TCP_CREATE_FAILED);
    Disconnect();
    return 0;
  }
  int result = server_.Connect(host, port);
  if (result != TCP_SUCCESS) {
    OnSocketError(result);
    Disconnect();
    return 0;
  }
  // Blocking is switched off once the connection stands; ReadWaiting reads until nothing is left
  // and would otherwise hang on its last read.
  server_.SetBlocking(false);

  char line[kIrcLineMax];
  bool sent = true;
  // IRC expects the password before USER and NICK. Once one send fails, the later ones are
  // skipped.
  if (info->password[0]) {
    snprintf(line, sizeof line, "PASS %s", info->password);
    sent = SendLine(line) == 1;
  }
  snprintf(line, sizeof line, "USER %s 0 * :%s", info->nick, info->realname);
  sent = sent && SendLine(line) == 1;
  snprintf(line, sizeof line, "NICK %s", info->nick);
  sent = sent && SendLine(line) == 1;
  if (!sent) {
    OnErrorLogMessage("Registration could not be sent");
    Disconnect();
    return 0;
  }
  // RunIdentServer has already disconnected when it returns 0.
  if (info->runIdentServer && !RunIdentServer()) return 0;

  // Wait for the welcome: until it comes the server refuses every command,
  // and a refused nick must not leave a client that believes it is connected.
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(kIrcRegisterWaitMs);
  while (connected_ && !registered_) {
    if (refusedCode_) {
      int code = refusedCode_;
      // Cleared before the new nick goes out, so that a refusal of that one is noticed too: 433,
      // new nick, 433 again asks OnNickRefused a second time.
      refusedCode_ = 0;
      if (!OnNickRefused(code, info_)) break;
      snprintf(line, sizeof line, "NICK %s", info_->nick);
      if (!SendLine(line)) break;
    }
    // One deadline covers the whole registration; a retry with another nick does not extend it.
    int left = MsUntil(end);
    if (left == 0) break;
    if (server_.WaitReadable(left)) ReadWaiting();
  }
  // Both flags count, since the welcome and a close can arrive in the same read. The log line is
  // only for a link still up; a lost one has already run OnDisconnect.
  if (!registered_ || !connected_) {
    if (connected_) OnErrorLogMessage("*** The server did not accept the registration.");
    Disconnect();
    return 0;
  }
  // The welcome text, and whatever lines came in the same read, have reached their handlers before
  // this call.
  OnConnect();
  return 1;
}

// Does nothing when already disconnected, so failure paths may call it twice. connected_ is
// cleared last: an OnDisconnect override still sees it set and must not call Disconnect, which
// would enter again.
void IrcClient::Disconnect() {
  if (!connected_) return;
  server_.Close();
  ident_.Close();
  info_ = nullptr;
  port_ = 0;
  host_[0] = 0;
  lines_.Reset();
  OnDisconnect();
  connected_ = false;
}

// Gives 1 whether or not the link survived; the loss shows in connected_ and OnDisconnect.
int IrcClient::Poll() {
  if (connected_) ReadWaiting();
  return 1;
}

// Reads what is waiting, at most kIrcPollBytesMax bytes, and handles the
// whole lines; a close or a real error disconnects. -> false when disconnected.
bool IrcClient::ReadWaiting() {
  char chunk[kIrcLineMax];
  int taken = 0;
  // The byte limit keeps a busy server from holding the caller here. It is tested before each
  // read, so the total can pass it by less than one chunk; the rest waits for the next call.
  while (connected_ && taken < kIrcPollBytesMax) {
    int n = server_.Recv(chunk, sizeof chunk);
    if (n > 0) {
      taken += n;
      // Feed's result is not needed, as the loop tests connected_ itself.
      lines_.Feed(chunk, static_cast<size_t>(n), LineFromBuffer, this);
      continue;
    }
    if (n < 0 && server_.WouldBlock()) break;
    Disconnect();  // orderly close or a real error
  }
  return connected_;
}

bool IrcClient::LineFromBuffer(void* self, char* line) {
  IrcClient* client = static_cast<IrcClient*>(self);
  client->HandleLine(line);
  // False after a disconnection stops Feed from handling lines left over from the closed link.
  return client->connected_;
}

int IrcClient::HandleLine(char* line) {
  // Done before the PING answer is built, since a stray CR in the token would make EndLine refuse
  // the reply.
  BlankControls(line);
  // Server ping, with or without the colon: an unanswered one times us out.
  if (strncmp(line, "PING", 4) == 0 && (line[4] == ' ' || line[4] == 0)) {
    const char* token = line + 4;
    while (*token == ' ') ++token;
    char pong[kIrcLineMax];
    // The token goes back as it came, colon included: "PING :abc" gives "PONG :abc". Both words
    // are equally long, so a line within the limit gives a reply within it.
    snprintf(pong, sizeof pong, *token ? "PONG %s" : "PONG", token);
    if (SendLine(pong)) OnPing();
    return 1;
  }
  // This notice comes without a sender prefix, so ParseLine would ignore it.
  if (strncmp(line, "NOTICE AUTH", 11) == 0 && (line[11] == ' ' || line[11] == 0)) {
    const char* text = line + 11;
    while (*text == ' ') ++text;
    if (*text == ':') ++text;
    OnNoticeAuth(text);
    return 1;
  }
  return ParseLine(line);
}

// ":bob!b@host PRIVMSG #t :hi there" becomes "bob", "PRIVMSG", "#t" and ":hi there". Each blank
// ends a field, so two in a row make an empty one. Missing fields stay empty strings.
int IrcClient::ParseLine(const char* line) {
  if (line[0] != ':') return 1;
  // Fields 0 (sender nick), 1 (command), 2 (target), 3 (the rest as the
  // command reads it); blank-separated fields beyond are counted, not kept.
  char fields[4][kIrcFieldMax + 1] = {};
  size_t lengths[4] = {};
  int field = 0, count = 1;
  bool wholeRest = false;
  for (const char* p = line + 1; *p; ++p) {
    char c = *p;
    if (field == 0 && c == '!') {  // the rest of the prefix is user and host
      while (p[1] && p[1] != ' ') ++p;
      continue;
    }
    if (c == ' ' && !wholeRest) {
      if (++count > kIrcFields) break;
      if (field < 3 && ++field == 3) {
        // The command is complete by now, so this is the point to decide whether blanks still
        // separate. For ":srv 433 * bob :Nickname in use" they do, and field 3 is just "bob".
        int code = NumericCode(fields[1]);
        wholeRest = TakesWholeRest(code) || strcmp(fields[1], "PRIVMSG") == 0 || strcmp(fields[1], "NOTICE") == 0;
      } else if (field == 3) {
        field = 4;  // a word beyond field 3 of a command that splits
      }
      continue;
    }
    // Characters beyond the field size are dropped; the zeroed extra byte keeps each field
    // terminated.
    if (field < 4 && lengths[field] < static_cast<size_t>(kIrcFieldMax)) fields[field][lengths[field]++] = c;
  }
  Dispatch(NumericCode(fields[1]), fields[1], fields[0], fields[3]);
  return 1;
}

void IrcClient::Dispatch(int code, const char* command, const char* nick, const char* field3) {
  if (IsErrorCode(code)) {
    // Only noted here: Connect's loop picks a new nick after the read has finished. Once
    // registered, a refused nick is just an error message.
    if (!registered_ && (code == 432 || code == 433 || code == 436)) refusedCode_ = code;
    OnErrorMessage(code, GetErrorText(code));
    return;
  }
  if (code == 1) registered_ = true;
  const char* text = field3[0] == ':' ? field3 + 1 : field3;
  switch (code) {
    case 1: case 2: case 3: case 4: case 5: case 372: case 381: case 382: case 383: case 391:
      OnMOTD(text);
      break;
    case 375: OnMOTDStart(text); break;
    case 376: OnMOTDEnd(text); break;
    // The list numerics 321 and 322 get the raw field, leading colon included, unlike the handlers
    // given text.
    case 321: OnListStart(field3); break;
    case 322: OnList(field3); break;
    case 323: OnListEnd(text); break;
    case 331:
    case 332: {
      // "#chan :topic": the channel up to the blank before the first ':'.
      char channel[kIrcFieldMax + 1];
      // The first colon separates, so later ones belong to the topic: "#table :Friday: open" gives
      // "#table" and "Friday: open". Without a colon the whole field is the channel and the topic
      // is empty.
      const char* colon = strchr(field3, ':');
      size_t n = colon ? static_cast<size_t>(colon - field3) : strlen(field3);
      while (n > 0 && field3[n - 1] == ' ') --n;
      memcpy(channel, field3, n);
      channel[n] = 0;
      if (code == 331) {
        OnNoTopic(channel);
      } else {
        OnTopic(channel, colon ? colon + 1 : "");
      }
      break;
    }
    case 371: OnInfo(text); break;
    case 374: OnEndOfInfo(text); break;
    case 392: OnUsersStart(text); break;
    case 393: OnUsers(text); break;
    case 394: OnUsersEnd(text); break;
    case 395: OnNoUsers(text); break;
    default: break;
  }
  // The target in field 2 is not passed on, so a private message and a channel message look the
  // same to the handler.
  if (strcmp(command, "PRIVMSG") == 0) {
    OnChannelMessage(nick, text);
  } else if (strcmp(command, "NOTICE") == 0) {
    OnNotice(nick, text);
  }
}

// A 0 has two meanings: the text was refused and the link stays up, or the link was lost and is
// now closed. Callers that go on must look at connected_.
int IrcClient::SendLine(const char* text) {
  if (!connected_ || !server_.IsValid()) return 0;
  char line[kIrcLineMax + 2];
  // Looks one character past the limit, enough to tell that a text is too long without scanning it
  // all.
  size_t length = strnlen(text, kIrcTextMax + 1);
  if (length > static_cast<size_t>(kIrcTextMax)) return 0;
  memcpy(line, text, length);
  if (!EndLine(line, length, sizeof line)) return 0;
  if (server_.Send(line, static_cast<int>(length + 2)) == static_cast<int>(length + 2)) return 1;
  // Gone, or not reading for kTcpWaitMs: the line may be half out, and every
  // later send (a PONG per queued PING) would wait as long again.
  OnErrorLogMessage("*** Lost connection while sending.");
  Disconnect();
  return 0;
}

// "/JOIN #t" sends "JOIN #t"; text without the slash, or empty, sends nothing.
int IrcClient::SendCommand(const char* command) {
  if (command[0] != '/') return 0;
  return SendLine(command + 1);
}

int IrcClient::SendPrivMsg(const char* target, const char* text) {
  char line[kIrcLineMax + 2];
  // snprintf gives the full length even when it cuts, so an overlong target is refused. For
  // "#default" the head is 18 characters, which leaves 492 for the text; a longer text is
  // shortened and still sent.
  int head = snprintf(line, sizeof line, "PRIVMSG %s :", target);
  if (head < 0 || head >= kIrcTextMax) return 0;
  size_t room = static_cast<size_t>(kIrcTextMax - head);
  size_t length = strnlen(text, room);  // cut to what one line holds
  memcpy(line + head, text, length);
  line[head + length] = 0;
  return SendLine(line);
}

// Answers at most one ident query, blocking the caller for up to kTcpWaitMs to be asked and as
// long again for the request. A 1 lets the registration go on, even when nobody asked; a 0 means
// the client is already disconnected.
int IrcClient::RunIdentServer() {
  ident_.Close();
  OnRunIdentServer();
  if (!ident_.Create()) {
    OnSocketError(TCP_CREATE_FAILED);
    Disconnect();
    return 0;
  }
  int port = info_->identPort <= 0 ? 113 : info_->identPort;
  int result = ident_.Bind(port);
  if (result == TCP_SUCCESS) result = ident_.Listen(5);
  if (result != TCP_SUCCESS) {
    OnSocketError(result);
    Disconnect();
    return 0;
  }
  TcpSocket peer;
  if (!ident_.Accept(&peer, kTcpWaitMs)) {  // nobody asked: register without
    ident_.Close();
    return 1;
  }
  // The request, up to its line end, at most 4095 characters and kTcpWaitMs.
  char request[4096];
  size_t length = 0;
  // The deadline is for the whole request, so a peer sending one character at a time cannot
  // prolong it. Running out counts as a lost connection.
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(kTcpWaitMs);
  for (;;) {
    char c;
    int n = peer.WaitReadable(MsUntil(end)) ? peer.Recv(&c, 1) : -1;
    if (n == 0) {  // closed before asking
      ident_.Close();
      return 1;
    }
    if (n < 0) {
      OnErrorLogMessage("Lost connection to ident server!");
      ident_.Close();
      Disconnect();  // registration cannot be reported as done
      return 0;
    }
    if (c == '\r' || c == '\n' || length == sizeof request - 1) break;
    request[length++] = c;
  }
  request[length] = 0;
  BlankControls(request);
  OnIdentRequest(request);
  const char* user = info_->identUser[0] ? info_->identUser : info_->nick;
  // The 64 extra bytes hold the 19 characters of fixed text and, after the longest request, 45 of
  // the user name; a longer result is cut.
  char reply[sizeof request + 64];
  snprintf(reply, sizeof reply, "%s : USERID : UNIX : %s", request, user);
  char line[sizeof reply + 2];
  // The two extra bytes of line take the CR LF, so nothing is cut here and n is the exact length
  // to send.
  int n = snprintf(line, sizeof line, "%s\r\n", reply);
  peer.Send(line, n);
  OnIdentReply(reply);
  ident_.Close();
  return 1;
}

// The default gives up at the first refusal. An override that returns nonzero must first have put
// another nick into the info, or the same one is sent again.
int IrcClient::OnNickRefused(int, IrcUserInfo*) { return 0; }

// ---------------------------------------------------------------------------
// Base callbacks: a log line each. Received text is only ever an argument.

void IrcClient::Log(const char* operation, const char* format, ...) {
  // Longer messages are cut to 4095 characters.
  char message[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  printf("%s: %s\n", operation, message);
}

void IrcClient::OnSocketError(int code) {
  // Codes outside the table print nothing.
  if (code >= -1 && code <= 8) Log("OnSocketError", "%s", kSocketErrors[code + 1]);
}
void IrcClient::OnErrorLogMessage(const char* text) { Log("OnErrorLogMessage", "%s", text); }
void IrcClient::OnInfoLogMessage(const char* text) { Log("OnInfoLogMessage", "%s", text); }
void IrcClient::OnChannelMessage(const char* nick, const char* text) { Log("OnChannelMessage", "<%s> %s", nick, text); }
void IrcClient::OnNotice(const char* nick, const char* text) { Log("OnNotice", "%s: %s", nick, text); }
void IrcClient::OnErrorMessage(int code, const char* text) { Log("OnErrorMessage", "ERROR (%d): %s", code, text); }
void IrcClient::OnNoticeAuth(const char* text) { Log("OnNoticeAuth", "%s", text); }
void IrcClient::OnPing() { Log("OnPing", "%s", "PING? PONG!"); }
void IrcClient::OnMOTDStart(const char* text) { Log("OnMOTDStart", "%s", text); }
void IrcClient::OnMOTD(const char* text) { Log("OnMOTD", "%s", text); }
void IrcClient::OnMOTDEnd(const char* text) { Log("OnMOTDEnd", "%s", text); }
void IrcClient::OnListStart(const char* text) { Log("OnListStart", "%s", text); }
void IrcClient::OnList(const char* text) { Log("OnList", "%s", text); }
void IrcClient::OnListEnd(const char* text) { Log("OnListEnd", "%s", text); }
void IrcClient::OnUsersStart(const char* text) { Log("OnUsersStart", "%s", text); }
void IrcClient::OnUsers(const char* text) { Log("OnUsers", "%s", text); }
void IrcClient::OnNoUsers(const char* text) { Log("OnNoUsers", "%s", text); }
void IrcClient::OnUsersEnd(const char* text) { Log("OnUsersEnd", "%s", text); }
void IrcClient::OnNoTopic(const char* channel) { Log("OnNoTopic", "No topic is set in %s\n", channel); }
void IrcClient::OnTopic(const char* channel, const char* topic) {
  Log("OnTopic", "Topic in %s is: %s\n", channel, topic);
}
void IrcClient::OnInfo(const char* text) { Log("OnInfo", "%s", text); }
void IrcClient::OnEndOfInfo(const char* text) { Log("OnEndOfInfo", "%s", text); }
// host_ and port_ are valid here, but Disconnect clears them before OnDisconnect, which therefore
// cannot name the server.
void IrcClient::OnConnect() { Log("OnConnect", "*** Connected to %s:%d", host_, port_); }
void IrcClient::OnDisconnect() { Log("OnDisconnect", "%s", "*** Disconnected"); }
void IrcClient::OnRunIdentServer() { Log("OnRunIdentServer", "%s", "Running Identd ..."); }
void IrcClient::OnIdentRequest(const char* text) { Log("OnIdentRequest", "%s", text); }
void IrcClient::OnIdentReply(const char* text) { Log("OnIdentReply", "%s", text); }
