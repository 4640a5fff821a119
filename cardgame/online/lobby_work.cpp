// The lobby's worker: the lobby's database and chat work as jobs, one at a
// time and in the order given, on a worker of the game's thread registry. A
// job of the lobby works on copies of the lobby, of the records and of the
// clock, taken when it is given; the screen's frame applies a screen job's
// copies on the main thread once it has ended, and the others' are dropped.
// A leave from another screen works on the context itself, as before.
#include <chrono>
#include <cstring>

#include "cardgame/game_records.h"
#include "cardgame/game_threads.h"
#include "cardgame/online/lobby.h"
#include "cardgame/online/lobby_local.h"
#include "cardgame/online/online_db.h"
#include "engine/framework/framework.h"
#include "platform/platform.h"

enum LobbyJobKind {
  kJobOpen,       // the set-up's network part
  kJobPoll,       // the state's 10-s poll
  kJobJoin,       // a listed table joined
  kJobStart,      // the creator's start
  kJobAddRobot,   // the creator seats the robot
  kJobFreeSeat,   // ... or frees the seat
  kJobSoloCount,  // the solo start's count
  kJobQuit,       // the lobby left: its rows and the chat
  kJobLeave,      // the lobby left from another screen
};

struct LobbyJob {
  LobbyJobKind kind;
  OnlineContext* context;
  char descriptor[LOBBY_DESCRIPTOR_SIZE] = "";  // the join's table
  LobbyLeaveFacts leave;                        // the leave's
  // What the job works on, the leave excepted.
  OnlineLobby lobby;
  GameRecords records;
  OnlineClockView clock;
  char status[LOBBY_STATUS_SIZE] = "";  // the summary the set-up or the join read
  bool forScreen = false;               // the screen applies its result
  bool unanswered = false;              // it ended on a server that gave no answer
  std::atomic<int> run{1};              // cleared when no one waits for it: it stops between its attempts
  // The lock's (OnlineLobbyWork::lock):
  bool done = false;                  // it has run
  bool dropped = false;               // no one applies its result
  LobbyJob* handOn = nullptr;         // a quit that goes on from where this job left the lobby

  LobbyJob(LobbyJobKind k, OnlineContext* c) : kind(k), context(c) {}
};

namespace {

// The lobby's worker thread runs no LobbyLeaveWait of its own: the jobs before
// the one it runs have ended.
thread_local bool t_on_worker = false;

const unsigned long long kSilentMs = static_cast<unsigned long long>(LOBBY_POLL_SECONDS * 1000.0);

typedef std::lock_guard<std::recursive_mutex> HoldRecords;

bool Online(const OnlineContext* c) { return c->OnlineMode.load() != 0; }

// A new game restarts the job's clock, not the context's.
void RestartJobClock(void* context) { OnlineClockReset(static_cast<OnlineContext*>(context)); }

// The job's copies of the lobby and of the records, as the main thread has them now.
void TakeCopies(LobbyJob* job) {
  OnlineContext* c = job->context;
  GameRecords* r = c->records;
  job->lobby = c->lobby;
  {
    HoldRecords hold(kwSaveDataLock());
    job->records.save = r->save;
  }
  HoldRecords hold(r->lock);
  job->records.game = r->game;
  job->records.session = r->session;
  memcpy(job->records.lobbySeatNames, r->lobbySeatNames, sizeof r->lobbySeatNames);
  job->records.restartClock = RestartJobClock;
  job->records.clockUser = c;
  // What the job itself asks the screen for.
  job->lobby.FeedbackPulse = 0;
  job->lobby.soundsDue = 0;
}

// What the lobby keeps of a job in the records (record lock held): the seat
// and the seats' names; the table joined is the save record's (its lock).
void CopyLobbyRecords(const GameRecords& from, GameRecords* to) {
  to->session.OwnSeat = from.session.OwnSeat;
  memcpy(to->lobbySeatNames, from.lobbySeatNames, sizeof from.lobbySeatNames);
}

void CopyTableJoined(const GameRecords& from, GameRecords* to) {
  core_StrCopy(to->save.gameRowId, sizeof to->save.gameRowId, from.save.gameRowId);
}

// The quit that follows an unfinished job goes on from that job's lobby
// (a seat it took is freed). Both are the worker's then (lock held).
void HandOn(const LobbyJob& from, LobbyJob* quit) {
  quit->lobby = from.lobby;
  quit->lobby.chatEnabled = quit->context->lobby.chatEnabled;
  CopyLobbyRecords(from.records, &quit->records);
  CopyTableJoined(from.records, &quit->records);
}

// Whether a job not started yet still runs at the program's end: a leave or a
// quit does (the rows it removes would stay listed), the screen's work not.
bool RunsAtTheEnd(const LobbyJob* job) { return job->kind == kJobQuit || job->kind == kJobLeave; }

// Whether the lobby is left after the job: its connection goes then.
bool LeavesTheLobby(const LobbyJob* job) {
  return job->kind == kJobQuit || job->kind == kJobLeave || job->kind == kJobSoloCount ||
         job->lobby.go != kLobbyStay;
}

// A job's database work: the jobs' connection; it stops between its attempts
// once no one waits for it (and, at the program's end, unless it must run).
void UseJobLink(LobbyJob* job) {
  OnlineLobbyWork& w = job->context->lobbyWork;
  DbUseLink(&w.link);
  DbUseRunFlags(&job->run, RunsAtTheEnd(job) ? nullptr : &w.run);
}

void EndJobLink(LobbyJob* job) {
  // A client library's error (2000 and above: no connection, the link
  // lost, a read timed out) is no answer of the server; its own refusals are.
  // Read on the jobs' connection: another thread's errors are not this job's.
  job->unanswered = Online(job->context) && DbLastError() >= 2000;
  if (LeavesTheLobby(job)) DbClose();
  DbUseRunFlags(nullptr);
  DbUseLink(nullptr);
}

// on_worker: false for the offline set-up and polls, which the frame runs and
// which reach no server.
void Run(LobbyJob* job, bool on_worker) {
  OnlineContext* before = OnlineCurrent();
  GameRecords* beforeRecords = GameRecordsCurrent();
  OnlineMakeCurrent(job->context);
  if (on_worker) UseJobLink(job);
  if (job->kind == kJobLeave) {
    LobbyLeaveHere(job->leave);
  } else {
    GameRecordsMakeCurrent(&job->records);
    LobbyUseCopy(&job->lobby);
    OnlineClockViewUse(&job->clock);
    switch (job->kind) {
      case kJobOpen: LobbyOpen(job->status, sizeof job->status); break;
      case kJobPoll:
        LobbyPoll();
        if (on_worker) LobbyCountPlayers();
        break;
      case kJobJoin: LobbyJoinListed(job->descriptor, job->status, sizeof job->status); break;
      case kJobStart: LobbyCreatorStart(); break;
      case kJobAddRobot: LobbyCreatorAddRobot(); break;
      case kJobFreeSeat: LobbyCreatorFreeSeatOf(job->descriptor); break;
      case kJobSoloCount: LobbySoloCount(); break;
      case kJobQuit: LobbyQuitRows(); break;
      case kJobLeave: break;
    }
    OnlineClockViewUse(nullptr);
    LobbyUseCopy(nullptr);
  }
  if (on_worker) EndJobLink(job);
  OnlineMakeCurrent(before);
  GameRecordsMakeCurrent(beforeRecords);
}

// A job that has run or never will (lock held): the screen's waits for the
// main thread, the others go.
void Finish(OnlineLobbyWork& w, LobbyJob* job, bool ran) {
  if (job->handOn && ran) HandOn(*job, job->handOn);
  if (job->forScreen && !job->dropped) {
    job->done = true;
  } else {
    delete job;
  }
}

// The worker's body: the queue's jobs in order until it is empty (at the
// program's end the leaves and quits alone).
void Drain(void* arg) {
  OnlineContext* c = static_cast<OnlineContext*>(arg);
  OnlineLobbyWork& w = c->lobbyWork;
  const bool was_on_worker = t_on_worker;
  t_on_worker = true;
  for (;;) {
    LobbyJob* job = nullptr;
    {
      std::lock_guard<std::mutex> hold(w.lock);
      while (!w.queue.empty() && (w.queue.front()->dropped || (!w.run.load() && !RunsAtTheEnd(w.queue.front())))) {
        Finish(w, w.queue.front(), false);
        w.queue.pop_front();
      }
      if (w.queue.empty()) {
        w.draining = false;
        w.idle.notify_all();
        break;
      }
      job = w.queue.front();
      w.queue.pop_front();
      w.running = job;
    }
    Run(job, true);
    std::lock_guard<std::mutex> hold(w.lock);
    w.running = nullptr;
    Finish(w, job, true);
  }
  t_on_worker = was_on_worker;
}

// The job after those given before it (main thread).
void Give(OnlineContext* c, LobbyJob* job) {
  OnlineLobbyWork& w = c->lobbyWork;
  bool start = false;
  {
    std::lock_guard<std::mutex> hold(w.lock);
    w.queue.push_back(job);
    if (!w.draining) w.draining = start = true;
  }
  if (!start) return;
  GameWorkerJoin(&w.worker);  // the last drain has returned, or is returning
  w.run.store(1);
  if (GameWorkerStart(&w.worker, Drain, c, &w.run)) return;
  core_DebugPrint("\nLobby Thread Not created");
  Drain(c);  // here, then: they must not be lost
}

LobbyJob* NewJob(OnlineContext* c, LobbyJobKind kind) {
  LobbyJob* job = new LobbyJob(kind, c);
  if (kind != kJobLeave) TakeCopies(job);
  return job;
}

bool Done(OnlineLobbyWork& w, const LobbyJob* job) {
  std::lock_guard<std::mutex> hold(w.lock);
  return job->done;
}

// The screen's job: given now; offline the set-up and the polls reach no
// server and run here.
void StartScreenJob(OnlineContext* c, LobbyJob* job) {
  OnlineLobbyWork& w = c->lobbyWork;
  job->forScreen = true;
  w.screenJob = job;
  w.screenJobStart = kwPlatformMilliseconds();
  if (!Online(c) && (job->kind == kJobOpen || job->kind == kJobPoll)) {
    Run(job, false);
    job->done = true;
    return;
  }
  Give(c, job);
}

// The screen no longer waits for its job (a quit may go on from it) nor for
// the command after it.
void DropScreenJob(OnlineContext* c, LobbyJob* quit) {
  OnlineLobbyWork& w = c->lobbyWork;
  delete w.pendingJob;
  w.pendingJob = nullptr;
  LobbyJob* job = w.screenJob;
  w.screenJob = nullptr;
  if (!job) return;
  std::unique_lock<std::mutex> hold(w.lock);
  if (job->done) {
    if (quit) HandOn(*job, quit);
    delete job;
    return;
  }
  job->dropped = true;
  job->run.store(0);
  job->handOn = quit;
}

// The job's copies become the lobby's (main thread). -> what was applied.
int Apply(OnlineContext* c, LobbyJob* job, char* status, size_t size) {
  OnlineLobby& l = c->lobby;
  // The player's tick and page stand; a list read for another page is none.
  const int ready = l.LobbyOwnReady, page = l.LobbyPage;
  const uint8_t pulse = l.FeedbackPulse;
  l = job->lobby;
  l.LobbyOwnReady = ready;
  l.FeedbackPulse |= pulse;
  if (l.LobbyPage != page) l.LobbyListedCount = 0;
  l.LobbyPage = page;
  GameRecords* r = c->records;
  {
    HoldRecords hold(kwSaveDataLock());
    CopyTableJoined(job->records, r);
  }
  {
    HoldRecords hold(r->lock);
    CopyLobbyRecords(job->records, r);
    if (job->kind == kJobStart && l.go == kLobbyGoGame) r->game = job->records.game;  // the game row's record
  }
  OnlineClockViewApply(c, job->clock);
  c->lobbyWork.unanswered = job->unanswered;
  LobbyPlaySounds();
  if (status && size) core_StrCopy(status, size, job->status);
  switch (job->kind) {
    case kJobOpen: return kLobbyWorkOpened;
    case kJobPoll: return kLobbyWorkPolled;
    case kJobJoin: return kLobbyWorkJoined;
    default: return kLobbyWorkDone;
  }
}

// A command: started now, or after the job under way. -> 0 while one is under way or waits.
int Command(LobbyJob* job) {
  OnlineContext* c = job->context;
  OnlineLobbyWork& w = c->lobbyWork;
  const bool commandUnderWay = w.screenJob && w.screenJob->kind != kJobOpen && w.screenJob->kind != kJobPoll;
  if (w.pendingJob || commandUnderWay) {
    delete job;
    return 0;
  }
  if (w.screenJob) {
    w.pendingJob = job;
  } else {
    StartScreenJob(c, job);
  }
  return 1;
}

}  // namespace

void LobbyWorkSetUp(int mode, char* status, size_t size) {
  OnlineContext* c = OnlineCurrent();
  if (status && size) status[0] = 0;
  DropScreenJob(c, nullptr);
  c->lobbyWork.unanswered = false;
  LobbyReset(mode);
  if (!Online(c)) {
    LobbyOpen(status, size);
    return;
  }
  StartScreenJob(c, NewJob(c, kJobOpen));
}

int LobbyWorkFrame(char* status, size_t size) {
  OnlineContext* c = OnlineCurrent();
  OnlineLobbyWork& w = c->lobbyWork;
  if (status && size) status[0] = 0;
  int applied = kLobbyWorkNothing;
  if (w.screenJob && Done(w, w.screenJob)) {
    applied = Apply(c, w.screenJob, status, size);
    delete w.screenJob;
    w.screenJob = nullptr;
  }
  const bool polls = LobbyStatePolls();
  if (w.screenJob || c->lobby.go != kLobbyStay) return applied;
  if (w.pendingJob) {
    LobbyJob* next = w.pendingJob;
    w.pendingJob = nullptr;
    TakeCopies(next);  // again: the job before it changed the lobby
    StartScreenJob(c, next);
  } else if (polls && LobbyPollDue()) {
    StartScreenJob(c, NewJob(c, kJobPoll));
  }
  // Offline the poll has run already.
  if (w.screenJob && Done(w, w.screenJob)) {
    int now = Apply(c, w.screenJob, status, size);
    if (applied == kLobbyWorkNothing) applied = now;
    delete w.screenJob;
    w.screenJob = nullptr;
  }
  return applied;
}

int LobbyWorkJoin(int index) {
  OnlineContext* c = OnlineCurrent();
  const OnlineLobby& l = c->lobby;
  if (index < 0 || index >= l.LobbyListedCount) return 0;
  LobbyJob* job = NewJob(c, kJobJoin);
  core_StrCopy(job->descriptor, sizeof job->descriptor, l.LobbyListed[index]);
  return Command(job);
}

int LobbyWorkCreatorStart() { return Command(NewJob(OnlineCurrent(), kJobStart)); }
int LobbyWorkAddRobot() { return Command(NewJob(OnlineCurrent(), kJobAddRobot)); }
int LobbyWorkFreeSeat() {
  OnlineContext* c = OnlineCurrent();
  LobbyJob* job = NewJob(c, kJobFreeSeat);
  // The guest the creator saw, whatever a poll before the job reads.
  core_StrCopy(job->descriptor, sizeof job->descriptor, c->lobby.LobbySeatIds[1]);
  return Command(job);
}

namespace {

// The screen's job dropped; a join under way may take a seat no one will
// hold: a quit after it frees it.
void DropFreeingTheJoin(OnlineContext* c) {
  const LobbyJob* job = c->lobbyWork.screenJob;
  LobbyJob* quit = job && job->kind == kJobJoin ? NewJob(c, kJobQuit) : nullptr;
  DropScreenJob(c, quit);
  if (quit) Give(c, quit);
}

}  // namespace

void LobbyWorkSolo() {
  OnlineContext* c = OnlineCurrent();
  DropFreeingTheJoin(c);
  LobbySoloPrepare();
  if (Online(c)) Give(c, NewJob(c, kJobSoloCount));
}

void LobbyWorkQuit() {
  OnlineContext* c = OnlineCurrent();
  LobbyJob* quit = NewJob(c, kJobQuit);
  DropScreenJob(c, quit);
  Give(c, quit);
  LobbyQuitClock();
}

void LobbyWorkDrop() { DropScreenJob(OnlineCurrent(), nullptr); }

void LobbyWorkEnd() {
  OnlineContext* c = OnlineCurrent();
  if (Online(c)) DropFreeingTheJoin(c);
}

int LobbyWorkBusy() {
  const OnlineLobbyWork& w = OnlineCurrent()->lobbyWork;
  return w.screenJob || w.pendingJob ? 1 : 0;
}

int LobbyWorkSilent() {
  OnlineLobbyWork& w = OnlineCurrent()->lobbyWork;
  if (!w.screenJob || Done(w, w.screenJob)) return w.unanswered ? 1 : 0;
  return w.unanswered || kwPlatformMilliseconds() - w.screenJobStart > kSilentMs ? 1 : 0;
}

void LobbyWorkShutdown(OnlineContext* c) {
  OnlineLobbyWork& w = c->lobbyWork;
  DropScreenJob(c, nullptr);
  w.run.store(0);
  GameWorkerJoin(&w.worker);
  std::lock_guard<std::mutex> hold(w.lock);
  for (LobbyJob* job : w.queue) delete job;
  w.queue.clear();
  w.draining = false;
  DbCloseLink(&w.link);
}

int LobbyLeaveStart() {
  OnlineContext* c = OnlineCurrent();
  if (!Online(c)) return 1;
  OnlineLobbyWork& w = c->lobbyWork;
  DropScreenJob(c, nullptr);
  {
    // The leave given last does the same: nothing came after it to leave.
    std::lock_guard<std::mutex> hold(w.lock);
    const LobbyJob* last = !w.queue.empty() ? w.queue.back() : w.running;
    if (last && last->kind == kJobLeave) return 1;
  }
  LobbyJob* job = NewJob(c, kJobLeave);
  job->leave = LobbyLeaveFactsNow();
  Give(c, job);
  return 1;
}

int LobbyLeaveWaitFor(double seconds) {
  if (t_on_worker) return 1;
  OnlineLobbyWork& w = OnlineCurrent()->lobbyWork;
  std::unique_lock<std::mutex> hold(w.lock);
  auto ended = [&w] { return !w.draining; };
  if (seconds < 0) {
    w.idle.wait(hold, ended);
    return 1;
  }
  return w.idle.wait_for(hold, std::chrono::duration<double>(seconds), ended) ? 1 : 0;
}

void LobbyLeaveWait() { LobbyLeaveWaitFor(-1.0); }

void LobbyLeave() {
  LobbyLeaveWait();
  if (Online(OnlineCurrent())) LobbyLeaveHere(LobbyLeaveFactsNow());
}
