// The connection screen and its worker.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "cardgame/game_threads.h"
#include "cardgame/online/online.h"
#include "cardgame/online_screens.h"
#include "cardgame/save_record.h"
#include "engine/framework/framework.h"

namespace {

const int kBlinkFrames = 16;
const float kCancelX = 1536, kCancelY = 3496;

ConnectState g_connect;

// The cancel clears ConnectWanted and reads OnlineMode under this lock, and the
// worker sets OnlineMode under it only while it is still wanted: a cancelled
// worker can never turn the game online after the player chose offline.
std::mutex g_onlineSwitch;

void Trace(const char* line) {
  core_DebugPrint("%s", line);
  fflush(stdout);
}

bool Wanted() { return g_connect.ConnectWanted.load() != 0; }

bool HasNickname(const SaveData* save) {
  return strncmp(save->nickname, SAVEDATA_EMPTY_NAME, SAVEDATA_NAME_SIZE) != 0;
}

// The main server, else the alternative once; the alternative's host and port
// stay for the rest of the run.
bool ConnectDatabase(OnlineContext* c) {
  if (DbConnectWithSettings()) return true;
  OnlineSettings& s = c->settings;
  if (s.dbPort == s.dbAltPort) return false;
  DbClose();
  if (!Wanted()) return false;
  {
    std::lock_guard<std::mutex> hold(c->settingsLock);
    std::memcpy(s.dbHost, s.dbAltHost, sizeof s.dbHost);
    s.dbPort = s.dbAltPort;
  }
  return DbConnectWithSettings() != 0;
}

bool GoOnline(OnlineContext* c) {
  std::lock_guard<std::mutex> hold(g_onlineSwitch);
  if (!Wanted()) return false;
  c->OnlineMode = 1;
  return true;
}

// The steps a finished connection ends with, also on the main thread when the
// worker could not start or the player stopped waiting: the day text and the
// result.
void Conclude(OnlineContext* c) {
  if (!c->TodayText[0]) DayTextFromDate(c->startDay, c->startMonth, c->startYear, c->TodayText, sizeof c->TodayText);
  g_connect.ConnectResult = ConnectOutcomeFor(c, GetSaveData());
}

// The database part; false when it stopped because the screen no longer wants it.
bool DatabaseWork(OnlineContext* c, const char* identifier, const char* nickname, bool named) {
  if (!ConnectDatabase(c) || !GoOnline(c)) return Wanted();
  DbDelete("game", {DbWhere("identifier", identifier)});
  g_connect.StaleRowsDeleted = 1;
  DbDelete("lobby", {DbWhere("identifier0", identifier)});
  if (!Wanted()) return false;
  OnlineStartTexts texts;
  OnlineReadStartTexts(&texts);
  {
    // A player who stopped waiting meanwhile plays on with the texts as they were.
    std::lock_guard<std::mutex> hold(g_onlineSwitch);
    if (!Wanted()) return false;
    OnlinePublishStartTexts(texts);
  }
  if (named) {
    kwSysInfo info;
    kwSysInfoGet(&info);
    RegisterPlayer(identifier, nickname, info.macAddress);
  }
  return Wanted();
}

}  // namespace

ConnectState* GetConnectState() { return &g_connect; }

int ConnectOutcomeFor(const OnlineContext* context, const SaveData* save) {
  if (context->NewVersionAvailable) return kConnectNewVersion;
  return HasNickname(save) ? kConnectGoOn : kConnectNoNickname;
}

void ConnectThread(void* arg) {
  OnlineContext* c = arg ? static_cast<OnlineContext*>(arg) : OnlineProgram();
  OnlineMakeCurrent(c);
  LobbyLeaveWait();  // a leave under way would renew the chat under it
  GameChat()->Disconnect();
  if (Wanted()) GameChat()->Connect();
  g_connect.StaleRowsDeleted = 0;
  if (Wanted()) {
    char identifier[SAVEDATA_PLATFORM_SIZE], nickname[SAVEDATA_NAME_SIZE];
    bool named;
    {
      std::lock_guard<std::recursive_mutex> hold(kwSaveDataLock());
      const SaveData* save = GetSaveData();
      std::snprintf(identifier, sizeof identifier, "%.*s", SAVEDATA_PLATFORM_SIZE - 1, save->platformId);
      std::snprintf(nickname, sizeof nickname, "%.*s", SAVEDATA_NAME_SIZE - 1, save->nickname);
      named = HasNickname(save);
    }
    bool goOn = DatabaseWork(c, identifier, nickname, named);
    DbClose();
    if (goOn) {
      Conclude(c);
      g_connect.ConnectWanted = 0;
      g_connect.ConnectDone = 1;
    }
  }
  OnlineMakeCurrent(nullptr);
  g_connect.WorkerRunning = 0;
}

bool MenuConnect::Init(bool force) {
  Trace("\nMenu Connect");
  background = InitThemedFrame(force, false);
  blink = 0;
  blinkCounter = kBlinkFrames;
  if (force) return true;
  logo = AddSprite("Logo", "logotu", 1376, 682.67f, 8);
  core_cParamList cancelParams;
  cancelParams.Set("Text", "TR006");
  cancel = AddItem("Ok", "FenzoMainButton", &cancelParams, 1536, 2848);
  firstText = AddText("Connect", "TR141", 2, 2000, 1000, 2.8f, 1536, 1848);
  secondText = AddText("Connect", "TR143", 2, 2000, 1000, 2.4f, 1536, 2048);
  g_connect.ConnectDone = 0;
  g_connect.ConnectSwitched = 0;
  g_connect.ConnectResult = 0;
  // The one-second pause before the worker, without holding the frames.
  StartWait(1.0);
  workerDue_ = true;
  return true;
}

void MenuConnect::StartWorker() {
  workerDue_ = false;
  ConnectState& s = g_connect;
  // Wanted only from here: a worker an earlier cancel let run on has ended.
  s.StaleRowsDeleted = 0;
  s.ConnectWanted = 1;
  s.WorkerRunning = 1;
  s.ConnectThreadId = GameThreadStart(ConnectThread, OnlineProgram(), &s.ConnectWanted);
  if (s.ConnectThreadId > 0) return;
  // No worker: the game goes on offline at once.
  s.ConnectThreadId = -1;
  s.WorkerRunning = 0;
  s.ConnectWanted = 0;
  Conclude(OnlineProgram());
  s.ConnectDone = 1;
}

void MenuConnect::Update() {
  MenuPlace(cancel, kCancelX, kCancelY);
  ConnectState& s = g_connect;
  // A worker the cancel let run on is joined once it ended, before the next starts.
  if (s.LingeringThreadId > 0 && GameThreadEnded(s.LingeringThreadId)) {
    GameThreadJoin(s.LingeringThreadId);
    s.LingeringThreadId = -1;
  }
  if (workerDue_ && WaitOver() && s.LingeringThreadId < 0) StartWorker();
  if (s.ConnectDone && !s.ConnectSwitched) {
    SaveData* save = GetSaveData();
    switch (s.ConnectResult.load()) {
      case kConnectNewVersion: {
        core_cParamList params;
        params.Set("Error", "0");
        SwitchScreen("MenuVersion", &params);
        break;
      }
      case kConnectNoNickname:
        SwitchScreen("MenuPseudo");
        break;
      default: {
        for (unsigned mask : {0x4u, 0x40000u, 0x40u, 0x1000u, 0x2u, 0x4000u, 0x1u}) kwSysServiceEnable(mask);
        std::lock_guard<std::recursive_mutex> hold(kwSaveDataLock());
        const char* next = TakeScreenAfterConnect(save);
        kwSaveData(save);
        SwitchScreen(next);
        break;
      }
    }
    s.ConnectSwitched = 1;
  }
  if (--blinkCounter <= 0) {
    blink = !blink;
    MenuShow(secondText, blink == 0);
    blinkCounter = kBlinkFrames;
  }
}

void MenuConnect::Exit() {
  ConnectState& s = g_connect;
  s.ConnectWanted = 0;
  workerDue_ = false;
  // A worker still at work ends at its next step: joined once it has ended.
  if (s.ConnectThreadId > 0 && GameThreadEnded(s.ConnectThreadId)) {
    GameThreadJoin(s.ConnectThreadId);
  } else if (s.ConnectThreadId > 0) {
    s.LingeringThreadId = s.ConnectThreadId;
  }
  s.ConnectThreadId = -1;
  Menu::Exit();
}

int MenuConnect::OnCommand(pum_cTask* child) {
  if (!child || child != cancel) return 1;
  ConnectState& s = g_connect;
  OnlineContext* c = OnlineProgram();
  Trace("\nEntering WaitThread 0");
  int online, stale;
  {
    std::lock_guard<std::mutex> hold(g_onlineSwitch);
    s.ConnectWanted = 0;
    online = c->OnlineMode.load();
    stale = s.StaleRowsDeleted.load();
  }
  workerDue_ = false;
  Trace(online && stale ? "\nWaitThread 0" : online ? "\nWaitThread 1" : "\nWaitThread 2");
  // Let it run on, whatever it is doing (it may be inside a network call): it
  // ends at its next step, changing nothing more, and is joined once it has ended.
  if (s.ConnectThreadId > 0) s.LingeringThreadId = s.ConnectThreadId;
  Trace("\nExiting WaitThread 0");
  s.ConnectThreadId = -1;
  c->OnlineMode = 0;
  Conclude(c);
  s.ConnectDone = 1;
  return 1;
}
