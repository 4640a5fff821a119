// Every worker thread the game starts (connection, nickname, ranking, the
// end-of-game statistics, the lobby's count of players, the lobby's jobs and
// its leaving from other screens) goes through this one registry, so that the
// program's end can stop and join them all before the objects they use go
// away. (The synchronisation thread is its context's, which joins it.)
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

typedef void (*GameThreadBody)(void* arg);

// Starts the body on a thread of the window library and records it with its
// run flag (null: the worker ends by itself). keep (may be null) is what the
// run flag lives in: the registry holds it while the thread is recorded. ->
// the thread's id (above 0), or -1 when it could not start or the registry is
// full (nothing recorded).
int GameThreadStart(GameThreadBody body, void* arg, std::atomic<int>* runFlag, std::shared_ptr<void> keep = nullptr);
// Waits for one recorded thread and forgets it: 1; 0 for an id not recorded.
// The frame thread joins only threads that have ended (GameThreadEnded): one
// may be inside a network call.
int GameThreadJoin(int id);
// 1 once the recorded thread's body has returned (also for an id not recorded).
int GameThreadEnded(int id);
// Clears every recorded run flag, then joins every recorded thread.
void GameThreadsStopAll();
// The program's end: clears every recorded run flag and joins the threads that
// end within seconds of real time. -> the threads still running (recorded
// still): the program ends without them.
int GameThreadsStopAllWithin(double seconds);
// The threads recorded and not joined yet.
int GameThreadCount();

// A worker that runs one body at a time and is started again each time it is
// wanted (the end-of-game statistics, the lobby's count of players, the
// lobby's jobs). Its owner's thread starts and joins it; the body must not.
struct GameWorker {
  int thread = -1;              // the registry id of its last run; -1 none
  std::atomic<int> running{0};  // 1 from its start until its body returns
  GameThreadBody body = nullptr;
  void* arg = nullptr;
  std::mutex lock;              // with ended: GameWorkerWait's
  std::condition_variable ended;
};
// Runs body(arg) on the worker once its last run is joined; run_flag (may be
// null) is the run's, cleared by GameThreadsStopAll. -> 1; 0 while the last
// run goes on, or when no thread could start (nothing runs then).
int GameWorkerStart(GameWorker* worker, GameThreadBody body, void* arg, std::atomic<int>* run_flag = nullptr);
// 1 while the worker's body runs.
int GameWorkerRunning(const GameWorker* worker);
// Waits for the worker's last run to end; nothing when there is none.
void GameWorkerJoin(GameWorker* worker);
// Waits, on any thread but the worker's own, until the worker's body has
// returned (its thread may still be ending: the owner joins it); WaitFor up
// to seconds of real time. -> 1 when it has returned (or never ran).
void GameWorkerWait(GameWorker* worker);
int GameWorkerWaitFor(GameWorker* worker, double seconds);
