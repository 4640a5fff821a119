// The online screens around the lobby: the connection screen the program
// opens first (its worker reconnects the chat, reaches the database, clears
// the player's stale rows, reads the start-up texts and registers the player),
// the ranking screen (its worker reads the player's standing into the save
// record), and the error screen that leaves the lobby after a failed online
// operation. Workers go through the thread registry (cardgame/game_threads.h)
// and act on the online context they were started for.
#pragma once

#include <atomic>
#include <cstdint>

#include "cardgame/menu.h"

struct OnlineContext;
struct SaveData;

// ---------------------------------------------------------------------------
// Connection

// What the connection worker found: go on (an information screen), no
// nickname yet, or a newer version on the server.
enum ConnectOutcome { kConnectGoOn = 0, kConnectNoNickname = 1, kConnectNewVersion = 3 };

// The state the connection screen shares with its worker.
struct ConnectState {
  std::atomic<int> ConnectWanted{0};     // the screen still wants the worker's database work
  std::atomic<int> ConnectDone{0};       // ConnectResult is ready
  std::atomic<int> ConnectSwitched{0};   // the next screen was asked for
  std::atomic<int> ConnectResult{0};     // a ConnectOutcome
  std::atomic<int> StaleRowsDeleted{0};  // the worker removed the player's stale game row
  std::atomic<int> WorkerRunning{0};     // a worker is between its start and its end
  int ConnectThreadId = -1;              // the screen's worker, -1 none (or let run on)
  int LingeringThreadId = -1;            // a worker the cancel let run on, joined once it ends
};
ConnectState* GetConnectState();

// The result of a finished connection: the newer version first, then the
// nickname rule (the default nickname of 14 '_' has none).
int ConnectOutcomeFor(const OnlineContext* context, const SaveData* save);

// The worker's body; arg is the OnlineContext it works for (null: the
// program's). Each step first checks ConnectWanted; a cancelled worker closes
// its connection and never sets OnlineMode.
void ConnectThread(void* arg);

class MenuConnect : public Menu {
 public:
  MenuConnect(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : Menu(factory, name, params) {}
  ~MenuConnect() override {}

  // The themed frame, the logo, the cancel button and the two texts; the
  // worker starts one second later (frames keep running meanwhile). True.
  bool Init(bool force) override;
  // Starts the worker when due, switches once it is done, blinks the second text.
  void Update() override;
  // ConnectWanted cleared, the worker joined (unless the cancel let it run on).
  void Exit() override;
  // The cancel button: stop waiting and play offline. -> 1.
  int OnCommand(pum_cTask* child) override;

  pum_cTask* background = nullptr;
  pum_cTask* logo = nullptr;
  pum_cTask* cancel = nullptr;
  pum_cTask* firstText = nullptr;
  pum_cTask* secondText = nullptr;
  int32_t blink = 0;
  int32_t blinkCounter = 16;

 private:
  void StartWorker();
  bool workerDue_ = false;
};

// ---------------------------------------------------------------------------
// Ranking

struct RankingState {
  std::atomic<int> RankingWanted{0};
  std::atomic<int> RankingDone{0};
  int RankingThreadId = -1;
  uint8_t displayBuilt = 0;
  uint8_t escapeLatch = 0;
};
RankingState* GetRankingState();

// The icon sprite of a platform letter: "A" android, "I" ios, "L" linux, "O"
// osx, any other windows.
const char* RankingIconFor(char letter);
// The emblem sprite of a level 1..5; null for any other.
const char* RankingEmblemFor(int level);

// The ranking's database reading into the save record (under the save lock),
// then the record saved; nothing while offline. Works on the current context.
void FetchRanking();
// The worker's body (arg: the OnlineContext, null the program's).
void RankingThread(void* arg);

class MenuClassement : public Menu {
 public:
  MenuClassement(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : Menu(factory, name, params) {}
  ~MenuClassement() override {}

  // Offline: the error screen is asked for. The waiting items; the worker
  // starts one second later. True.
  bool Init(bool force) override;
  // Escape once; the waiting display, then the ranking built once from the save record.
  void Update() override;
  // The result's "Ok" and the waiting "Ok" lead to the main menu. -> 1.
  int OnCommand(pum_cTask* child) override;

  pum_cTask* background = nullptr;
  pum_cTask* title = nullptr;
  pum_cTask* waiting[3] = {};  // "TR141", "TR028", the blinking "TR143"
  pum_cTask* waitOk = nullptr;
  pum_cTask* resultOk = nullptr;
  pum_cTask* rankText = nullptr;
  pum_cTask* emblem = nullptr;
  // Rows "Score1", "Score2", "Score3", "Score", "Prev", "Next": name, icon, score.
  pum_cTask* rowName[6] = {};
  pum_cTask* rowIcon[6] = {};
  pum_cTask* rowScore[6] = {};
  int32_t blink = 0;
  int32_t blinkCounter = 16;

 private:
  void BuildDisplay();
  bool workerDue_ = false;
};

// ---------------------------------------------------------------------------
// Error

// The message of an error code (a dictionary key, or for code 1 the two
// translations joined) and its text scale.
struct ErrorMessage {
  const char* key;  // null for code 1
  float scale;
};
ErrorMessage ErrorMessageFor(int code);

class MenuError : public Menu {
 public:
  MenuError(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : Menu(factory, name, params) {}
  ~MenuError() override {}

  // The themed frame; "Error" read, the items, then the lobby left beside
  // the frames (LobbyLeaveStart). True.
  bool Init(bool force) override;
  // The retry button placed; hidden and disabled while online.
  void Update() override;
  // "Ok": with code 2 the program ends (the one exit path), else the main
  // menu; retry: the connection screen. -> 1.
  int OnCommand(pum_cTask* child) override;

  int error = 0;
  pum_cTask* background = nullptr;
  pum_cTask* ok = nullptr;
  pum_cTask* retry = nullptr;
  pum_cTask* message = nullptr;
};
