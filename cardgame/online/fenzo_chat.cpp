/*
 * Runs the game's chat over an IRC connection: it derives a nick from the saved nickname, joins
 * the default channel and keeps the recent lines for display. Connect opens the link, and Poll
 * then drives IrcClient, whose callbacks fill the history and status text. lock_ guards the
 * connection and textLock_ the displayed texts; where both are needed, lock_ is taken first. The
 * methods ending in Locked expect the caller to hold the matching lock, since neither mutex can be
 * taken twice by one thread.
 */
#include "cardgame/online/fenzo_chat.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "cardgame/save_record.h"
#include "engine/framework/framework.h"
#include "engine/sound/sound.h"

namespace {

constexpr int kSfxMessage = 3;
constexpr int kNickPartMax = 14;
constexpr int kNickPartCut = 5;  // stock servers take 9-character nicks
constexpr int kNickInUseRetries = 3;


// Four random digits, 0 to 9999.
int NickNumber() {
  // The clamp keeps the number within four digits even if the scaled random value falls outside
  // the range.
  int n = static_cast<int>(9999.0f * kwRandom());
  return n < 0 ? 0 : (n > 9999 ? 9999 : n);
}

// An IRC nick may not begin with a digit, so an empty part or a leading digit gets "_" in front.
// With number 42, "MARIE" gives "MARIE0042", "7UP" gives "_7UP0042" and an empty part gives
// "_0042".
void NickFromPart(const char* part, int number, char* out, size_t size) {
  char digits[8];
  snprintf(digits, sizeof digits, "%04d", number % 10000);
  bool needsLead = part[0] == 0 || (part[0] >= '0' && part[0] <= '9');
  size_t n = core_StrCopy(out, size, needsLead ? "_" : "");
  n += core_StrCopy(out + n, size - n, part);
  core_StrCopy(out + n, size - n, digits);
}

// The nickname's text before its first "_", at most max characters.
void NickPart(const char* nickname, int max, char* out, size_t size) {
  // The default "NEWBIE_______" yields "NEWBIE"; a nickname that starts with "_" yields an empty
  // part.
  size_t n = 0;
  while (nickname[n] && nickname[n] != '_' && n < static_cast<size_t>(max) && n + 1 < size) ++n;
  memcpy(out, nickname, n);
  out[n] = 0;
}

}  // namespace

void ChatNickFromNickname(const char* nickname, int number, char* out, size_t size) {
  char part[kNickPartMax + 1];
  NickPart(nickname ? nickname : "", kNickPartMax, part, sizeof part);
  NickFromPart(part, number, out, size);
}

// Undoes NickFromPart for display: "_7UP0042" becomes "7UP". The last four characters go without a
// check that they are digits, and a name of four or fewer stays whole, so "_0042" shows as "0042".
// size must be at least 1.
void ChatDisplayName(const char* nick, char* out, size_t size) {
  while (*nick == '_') ++nick;
  size_t n = 0;
  while (nick[n] && nick[n] != '_') ++n;
  if (n > 4) n -= 4;
  if (n + 1 > size) n = size - 1;
  memcpy(out, nick, n);
  out[n] = 0;
}

// Falls back to the key itself, so callers can format the result without a null check.
const char* ChatText(const char* key) {
  const char* text = kwTranslate(key);
  return text ? text : key;
}

FenzoChat::FenzoChat() = default;

FenzoChat::~FenzoChat() { Disconnect(); }

void FenzoChat::SetServer(const char* host, int port) {
  std::lock_guard<std::mutex> hold(lock_);
  core_StrCopy(serverHost_, sizeof serverHost_, host);
  serverPort_ = port;
}

// Only the pointer is kept, and the text is read at the next connect, so it must stay valid until
// then. Null selects the save record's nickname.
void FenzoChat::SetNicknameSource(const char* nickname) {
  std::lock_guard<std::mutex> hold(lock_);
  nicknameSource_ = nickname;
}

void FenzoChat::Connect() {
  std::lock_guard<std::mutex> hold(lock_);
  // Cleared even when the link is already up, so the login notice must arrive again before the
  // chat counts as logged in.
  chatLogged_ = false;
  if (chatConnected_) return;
  connecting_ = true;  // may run on the connection worker: no sound until done
  ConnectLocked();
  connecting_ = false;
}

void FenzoChat::ConnectLocked() {
  {
    // Released at the end of this block because callbacks that run during IrcClient::Connect take
    // textLock_ themselves and would otherwise deadlock.
    std::lock_guard<std::mutex> texts(textLock_);
    memset(chatHistory_, 0, sizeof chatHistory_);
    core_StrCopy(chatChannel_, sizeof chatChannel_, CHAT_DEFAULT_CHANNEL);
  }
  chatUserInfo_.Clear();
  char saved[SAVEDATA_NAME_SIZE + 1];
  {
    // A worker may connect while the nickname screen writes the record.
    std::lock_guard<std::recursive_mutex> record(kwSaveDataLock());
    const char* nickname = nicknameSource_ ? nicknameSource_ : GetSaveData()->nickname;
    core_StrCopyN(saved, sizeof saved, nickname, SAVEDATA_NAME_SIZE);  // a record's field may lack its NUL
  }
  // The part is kept in a member so that OnNickRefused can build further nicks from it.
  NickPart(saved, kNickPartMax, nicknamePart_, sizeof nicknamePart_);
  NickFromPart(nicknamePart_, NickNumber(), chatUserInfo_.nick, sizeof chatUserInfo_.nick);
  core_StrCopy(chatUserInfo_.realname, sizeof chatUserInfo_.realname, CHAT_REALNAME);
  core_StrCopy(chatUserInfo_.identUser, sizeof chatUserInfo_.identUser, CHAT_IDENT_USER);
  chatUserInfo_.identPort = 113;
  chatUserInfo_.runIdentServer = 0;
  nickRetries_ = 0;
  nickCut_ = false;
  NetStartup();
  if (!IrcClient::Connect(serverHost_, serverPort_, &chatUserInfo_)) {
    chatConnected_ = false;
    return;
  }
  // chatConnected_ becomes true only after the join is sent; a link that cannot join is closed, so
  // a later Connect starts afresh.
  if (!IsConnected() || !IrcClient::SendCommand("/join " CHAT_DEFAULT_CHANNEL)) {
    DisconnectLocked();
    return;
  }
  chatConnected_ = true;
}

void FenzoChat::Disconnect() {
  std::lock_guard<std::mutex> hold(lock_);
  DisconnectLocked();
}

// Needs lock_ held. Clearing chatConnected_ is what lets the next Connect open a new link;
// chatLogged_ keeps its value until then.
void FenzoChat::DisconnectLocked() {
  IrcClient::Disconnect();
  NetCleanup();
  chatConnected_ = false;
}

// Never waits for a connect in progress, so the caller's frame does not stall. The link is tested
// again after the client's poll, which may have found it closed.
void FenzoChat::Poll() {
  std::unique_lock<std::mutex> hold(lock_, std::try_to_lock);
  if (!hold.owns_lock()) return;  // a connect is running on the worker
  if (IsConnected()) IrcClient::Poll();
  if (!IsConnected()) DisconnectLocked();
}

// Unlike SendToChannel this waits for lock_, so it must not be called from a callback, where the
// lock is already held.
int FenzoChat::SendCommand(const char* command) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!IsConnected()) {
    DisconnectLocked();
    return 0;
  }
  int sent = IrcClient::SendCommand(command);
  if (!IsConnected()) DisconnectLocked();
  return sent;
}

int FenzoChat::SendToChannel(const char* text) {
  std::unique_lock<std::mutex> hold(lock_, std::try_to_lock);
  // With the lock busy the text is dropped, not queued, and 0 tells the caller so.
  if (!hold.owns_lock()) return 0;
  return SendToChannelLocked(text);
}

int FenzoChat::SendToChannelLocked(const char* text) {
  if (!IsConnected()) {
    DisconnectLocked();
    return 0;
  }
  // Reading chatChannel_ under lock_ alone is enough, because its writers hold lock_ as well as
  // textLock_.
  int sent = SendPrivMsg(chatChannel_, text);
  if (!IsConnected()) DisconnectLocked();  // the send found the link gone
  return sent;
}

void FenzoChat::PushHistory(const char* text) {
  std::lock_guard<std::mutex> texts(textLock_);
  PushHistoryLocked(text);
}

void FenzoChat::PushHistoryLocked(const char* text) {
  memmove(chatHistory_[1], chatHistory_[0], sizeof chatHistory_ - sizeof chatHistory_[0]);
  core_StrCopy(chatHistory_[0], sizeof chatHistory_[0], text);
}

void FenzoChat::SetChatChannel(const char* channel) {
  std::lock_guard<std::mutex> hold(lock_);
  // Both locks are needed: sending reads the channel under lock_, CopyChannel under textLock_.
  std::lock_guard<std::mutex> texts(textLock_);
  core_StrCopy(chatChannel_, sizeof chatChannel_, channel);
}

// Takes textLock_ alone, so the history can be drawn while a connect holds lock_.
bool FenzoChat::CopyHistory(ChatHistoryLines out) {
  std::lock_guard<std::mutex> texts(textLock_);
  memcpy(out, chatHistory_, sizeof chatHistory_);
  return true;
}

bool FenzoChat::CopyChannel(char* out, size_t size) {
  std::lock_guard<std::mutex> texts(textLock_);
  core_StrCopy(out, size, chatChannel_);
  return true;
}

bool FenzoChat::CopyStatusText(char* out, size_t size) {
  std::lock_guard<std::mutex> texts(textLock_);
  core_StrCopy(out, size, chatStatusText_);
  return true;
}

void FenzoChat::CopyNick(char* out, size_t size) {
  // The nick belongs to the connection state and OnNickRefused may change it, so this waits for a
  // running connect to finish.
  std::lock_guard<std::mutex> hold(lock_);
  core_StrCopy(out, size, chatUserInfo_.nick);
}

// ---------------------------------------------------------------------------
// Callbacks (run inside Connect or Poll, the lock held)

// The sound layer is the main thread's; a line that comes with the welcome
// (on the worker) stays silent.
void FenzoChat::PlayMessageSound() {
  if (!connecting_) kwPlaySound(kSfxMessage, 0, 128, 255, 0);
}

// format must hold exactly one %s. Server text goes in as the argument, so percent signs in it are
// not read as conversions.
void FenzoChat::SetStatus(const char* format, const char* text) {
  std::lock_guard<std::mutex> texts(textLock_);
  snprintf(chatStatusText_, sizeof chatStatusText_, format, text);
}

void FenzoChat::OnChannelMessage(const char* nick, const char* text) {
  PlayMessageSound();
  char name[kIrcNickSize];
  ChatDisplayName(nick, name, sizeof name);
  std::lock_guard<std::mutex> texts(textLock_);
  snprintf(chatStatusText_, sizeof chatStatusText_, "<%s> %s", name, text);
  PushHistoryLocked(chatStatusText_);
}

void FenzoChat::OnNotice(const char* nick, const char* text) {
  // The login is the lobby's notice to the own nick coming back: the same word
  // from anyone else on the server must not log in or make the chat greet.
  if (!strstr(text, "logged") || strcasecmp(nick, chatUserInfo_.nick) != 0) return;
  chatLogged_ = true;
  const char* greeting = ChatText("TR111");
  // lock_ is already held in a callback, so the public SendToChannel would fail to get it and the
  // greeting would be lost.
  SendToChannelLocked(greeting);
  PlayMessageSound();
  char name[kIrcNickSize];
  ChatDisplayName(nick, name, sizeof name);
  std::lock_guard<std::mutex> texts(textLock_);
  // Overwrites the newest line instead of pushing, so the older lines stay where they are.
  snprintf(chatHistory_[0], sizeof chatHistory_[0], "<%s> %s", name, greeting);
}

void FenzoChat::OnErrorMessage(int code, const char* text) {
  std::lock_guard<std::mutex> texts(textLock_);
  snprintf(chatStatusText_, sizeof chatStatusText_, "ERROR (%d): %s\n", code, text);
}

void FenzoChat::OnMOTDStart(const char* text) {
  printf("\n");
  SetStatus("%s\n", text);
}
void FenzoChat::OnMOTD(const char* text) { SetStatus("%s\n", text); }
void FenzoChat::OnList(const char* text) { SetStatus("%s\n", text); }
void FenzoChat::OnUsersStart(const char* text) { SetStatus("%s\n", text); }
void FenzoChat::OnUsers(const char* text) { SetStatus("%s\n", text); }
void FenzoChat::OnInfo(const char* text) { SetStatus("%s\n", text); }
void FenzoChat::OnDisconnect() { SetStatus("%s", "Disconnected from Irc!\n"); }

// Returns 1 after putting another nick into info, 0 when there is none left to offer.
// ConnectLocked resets both limits for each new connection.
int FenzoChat::OnNickRefused(int code, IrcUserInfo* info) {
  if (code == 432) {
    // A stock server's 9-character limit: once, with the nickname part cut.
    if (nickCut_ || strlen(info->nick) <= 9) return 0;
    // "ALEXANDER0042" has 13 characters; cut to "ALEXA" plus four digits it has 9. The part stays
    // cut, so later retries for a nick in use are short too.
    nickCut_ = true;
    nicknamePart_[kNickPartCut] = 0;
    NickFromPart(nicknamePart_, NickNumber(), info->nick, sizeof info->nick);
    return 1;
  }
  // In use (also our own old link, lingering after a quick reconnect): new digits.
  if (nickRetries_ >= kNickInUseRetries) return 0;
  ++nickRetries_;
  NickFromPart(nicknamePart_, NickNumber(), info->nick, sizeof info->nick);
  return 1;
}
