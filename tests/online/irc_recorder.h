// An IrcClient that records its callbacks as "Name arg|arg" texts (and logs
// nothing), for the client's tests and its fuzz target.
#pragma once

#include <string>
#include <vector>

#include "cardgame/online/irc_client.h"

// Turns what the IRC client reports into plain strings a test can compare, without needing a
// socket. Bytes given to Feed are assembled into lines, each line goes to HandleLine, and the
// callbacks that it triggers land in calls through Record. Refused nicks are only counted, and log
// output is dropped.
class IrcRecorder : public IrcClient {
 public:
  // In the order the callbacks came; nothing here empties it, so entries add up over several Feed
  // calls.
  std::vector<std::string> calls;
  int nickRefusals = 0;
  // Feeds bytes through the line assembly and dispatch, as Poll does.
  void Feed(const std::string& bytes) {
    // The lambda captures nothing, so the recorder travels as the self pointer and is cast back
    // inside.
    LineBuffer().Feed(bytes.data(), bytes.size(), [](void* self, char* line) {
      static_cast<IrcRecorder*>(self)->HandleLine(line);
      return true;
    }, this);
  }

 protected:
  // `two` rather than an empty b decides on the bar, so an empty second text still shows: nick
  // "bob" with text "" gives "OnNotice bob|". The texts become std::string, so a callback must not
  // pass null.
  void Record(const char* name, const std::string& a, const std::string& b = "", bool two = false) {
    // The fuzz target aborts on a control byte in an entry, so the separators must stay printable.
    calls.push_back(std::string(name) + " " + a + (two ? "|" + b : ""));
  }
  void Log(const char*, const char*, ...) override {}
  void OnSocketError(int code) override { Record("OnSocketError", std::to_string(code)); }
  void OnErrorLogMessage(const char* text) override { Record("OnErrorLogMessage", text); }
  void OnChannelMessage(const char* nick, const char* text) override { Record("OnChannelMessage", nick, text, true); }
  void OnNotice(const char* nick, const char* text) override { Record("OnNotice", nick, text, true); }
  void OnErrorMessage(int code, const char* text) override { Record("OnErrorMessage", std::to_string(code), text, true); }
  void OnNoticeAuth(const char* text) override { Record("OnNoticeAuth", text); }
  // The space after the name stays even without an argument: the entry is "OnPing ".
  void OnPing() override { Record("OnPing", ""); }
  void OnMOTDStart(const char* text) override { Record("OnMOTDStart", text); }
  void OnMOTD(const char* text) override { Record("OnMOTD", text); }
  void OnMOTDEnd(const char* text) override { Record("OnMOTDEnd", text); }
  void OnListStart(const char* text) override { Record("OnListStart", text); }
  void OnList(const char* text) override { Record("OnList", text); }
  void OnListEnd(const char* text) override { Record("OnListEnd", text); }
  void OnUsersStart(const char* text) override { Record("OnUsersStart", text); }
  void OnUsers(const char* text) override { Record("OnUsers", text); }
  void OnNoUsers(const char* text) override { Record("OnNoUsers", text); }
  void OnUsersEnd(const char* text) override { Record("OnUsersEnd", text); }
  void OnNoTopic(const char* channel) override { Record("OnNoTopic", channel); }
  void OnTopic(const char* channel, const char* topic) override { Record("OnTopic", channel, topic, true); }
  void OnInfo(const char* text) override { Record("OnInfo", text); }
  void OnEndOfInfo(const char* text) override { Record("OnEndOfInfo", text); }
  void OnConnect() override { Record("OnConnect", ""); }
  void OnDisconnect() override { Record("OnDisconnect", ""); }
  void OnRunIdentServer() override { Record("OnRunIdentServer", ""); }
  void OnIdentRequest(const char* text) override { Record("OnIdentRequest", text); }
  void OnIdentReply(const char* text) override { Record("OnIdentReply", text); }
  // Leaves no entry in calls; a test has to look at nickRefusals.
  int OnNickRefused(int, IrcUserInfo*) override {
    ++nickRefusals;
    return 0;
  }
};
