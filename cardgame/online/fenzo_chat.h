// FenzoChat: the game's chat connection, an IrcClient that registers with a
// nick made from the player's nickname, joins "#default" (later the lobby's
// table channel), keeps the last four chat lines for the screens, answers the
// lobby's login notice (a "logged" notice from the own nick: the server returns
// it) with a greeting, and turns every failed operation into
// a clean disconnection. One per online context, with its own lock: the
// connection worker and the main thread never run it at once, and Poll and the
// sends of the frame never wait for a network call in progress (they skip the
// frame instead). The texts the screens read and the player's own lines have
// a lock of their own, never held across a network call.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>

#include "cardgame/online/irc_client.h"

constexpr int kChatHistoryLines = 4;
constexpr int kChatHistoryLineSize = 1023;  // one history line, NUL included
constexpr int kChatStatusSize = 1024;
constexpr int kChatChannelSize = 256;
constexpr int kChatDefaultPort = 6665;
#define CHAT_DEFAULT_CHANNEL "#default"
#define CHAT_REALNAME "lud-aviro"
#define CHAT_IDENT_USER "Ludaviro"

typedef char ChatHistoryLines[kChatHistoryLines][kChatHistoryLineSize];

// The nick of a nickname: its text before the first "_" (at most 14
// characters), with a leading "_" when that is empty or starts with a digit
// (an IRC nick cannot), then number as four digits. out holds kIrcNickSize.
void ChatNickFromNickname(const char* nickname, int number, char* out, size_t size);
// The name a sender's line shows: the nick without its leading "_", cut at its
// next "_"; when longer than 4 characters, its last 4 (the digits) dropped.
void ChatDisplayName(const char* nick, char* out, size_t size);
// The dictionary's text for key, or the key itself when there is none.
const char* ChatText(const char* key);

class FenzoChat : public IrcClient {
 public:
  FenzoChat();
  ~FenzoChat() override;

  // The chat server (settings chat_host, chat_port) and the nickname the next
  // Connect reads (null: the save record's). The nickname buffer must outlive
  // the chat object.
  void SetServer(const char* host, int port);
  void SetNicknameSource(const char* nickname);

  // Clears ChatLogged; when not connected: empties the history, registers and
  // joins "#default". ChatConnected tells the outcome.
  void Connect();
  // Closes the link; ChatConnected cleared.
  void Disconnect();
  // Handles what the server sent (never waits); a link found down disconnects.
  void Poll();
  // "/cmd args" while the link is up (-> IrcClient::SendCommand's result);
  // else disconnects and gives 0. It waits for the chat, a frame's poll or a
  // connect elsewhere: the lobby's worker sends the table's commands.
  int SendCommand(const char* command);
  // A line to ChatChannel while the link is up; else disconnects. -> 1 sent.
  int SendToChannel(const char* text);
  // The player's own line onto the history: line 0 becomes text, the others
  // move down one, the oldest is dropped.
  void PushHistory(const char* text);

  bool ChatConnected() const { return chatConnected_; }
  bool ChatLogged() const { return chatLogged_; }
  void SetChatChannel(const char* channel);
  // Copies of the shared texts, never waiting for a network call. -> true.
  bool CopyHistory(ChatHistoryLines out);
  bool CopyChannel(char* out, size_t size);
  bool CopyStatusText(char* out, size_t size);
  // The nick, once the chat is free (as SendCommand).
  void CopyNick(char* out, size_t size);

 protected:
  void OnChannelMessage(const char* nick, const char* text) override;
  void OnNotice(const char* nick, const char* text) override;
  void OnErrorMessage(int code, const char* text) override;
  void OnMOTDStart(const char* text) override;
  void OnMOTD(const char* text) override;
  void OnList(const char* text) override;
  void OnUsersStart(const char* text) override;
  void OnUsers(const char* text) override;
  void OnInfo(const char* text) override;
  void OnDisconnect() override;
  int OnNickRefused(int code, IrcUserInfo* info) override;

 private:
  void ConnectLocked();
  void DisconnectLocked();
  void PlayMessageSound();
  int SendToChannelLocked(const char* text);
  void PushHistoryLocked(const char* text);
  void SetStatus(const char* format, const char* text);

  std::mutex lock_;
  std::mutex textLock_;  // history, channel and status (taken after lock_, never across a call)
  IrcUserInfo chatUserInfo_;
  ChatHistoryLines chatHistory_ = {};
  char chatChannel_[kChatChannelSize] = CHAT_DEFAULT_CHANNEL;
  char chatStatusText_[kChatStatusSize] = {};
  std::atomic<bool> chatConnected_{false};
  std::atomic<bool> chatLogged_{false};
  char serverHost_[256] = "127.0.0.1";
  int serverPort_ = kChatDefaultPort;
  const char* nicknameSource_ = nullptr;
  char nicknamePart_[16] = {};  // the nickname's text before "_", for a new nick
  bool connecting_ = false;  // inside Connect
  int nickRetries_ = 0;
  bool nickCut_ = false;
};
