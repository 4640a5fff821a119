// The worker-thread registry.
#include "cardgame/game_threads.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace {

// Size of the fixed registry. A slot is freed when its thread is joined, not when its body
// returns, so sixteen finished but unjoined threads still make GameThreadStart refuse the next
// one.
const int kMaxThreads = 16;

// A recorded thread: its body, and whether the body has returned.
struct Started {
  GameThreadBody body;
  void* arg;
  std::atomic<int> ended{0};
};

struct Worker {
  int id = 0;  // 0: free
  std::atomic<int>* runFlag = nullptr;
  std::shared_ptr<Started> started;
  std::shared_ptr<void> keep;  // what runFlag lives in
};

std::mutex g_lock;
Worker g_workers[kMaxThreads];

// arg is a heap-allocated shared_ptr made by GameThreadStart, and this thread owns it. It copies
// the reference, then deletes the holder.
void RunStarted(void* arg) {
  // The thread's own reference: the record may be forgotten before the body returns.
  std::shared_ptr<Started> started = *static_cast<std::shared_ptr<Started>*>(arg);
  delete static_cast<std::shared_ptr<Started>*>(arg);
  started->body(started->arg);
  started->ended.store(1);
}

// The caller holds g_lock, and the pointer is good only while it does. Free slots have id 0, so
// the id > 0 test keeps a search for 0 from matching one.
Worker* Find(int id) {
  for (Worker& w : g_workers)
    if (id > 0 && w.id == id) return &w;
  return nullptr;
}

Worker* FreeSlot() {
  for (Worker& w : g_workers)
    if (!w.id) return &w;
  return nullptr;
}

// Takes the recorded threads out of the registry, their run flags cleared.
int TakeAll(Worker* out) {
  std::lock_guard<std::mutex> lock(g_lock);
  int count = 0;
  for (Worker& w : g_workers) {
    if (!w.id) continue;
    // Every flag is cleared before the caller waits for the first thread, so the workers wind down
    // side by side. The copy in out carries keep, which holds the flag's owner alive until then.
    if (w.runFlag) w.runFlag->store(0);
    out[count++] = w;
    w = Worker{};
  }
  return count;
}

}  // namespace

int GameThreadStart(GameThreadBody body, void* arg, std::atomic<int>* runFlag, std::shared_ptr<void> keep) {
  if (!body) return -1;
  // Held across the thread's creation: a new thread that asks the registry about itself at once
  // waits here until its slot is filled.
  std::lock_guard<std::mutex> lock(g_lock);
  Worker* slot = FreeSlot();
  if (!slot) return -1;
  auto started = std::make_shared<Started>();
  started->body = body;
  started->arg = arg;
  auto* handed = new std::shared_ptr<Started>(started);
  int id = glfwCreateThread(RunStarted, handed);
  if (id <= 0) {
    // No thread will run RunStarted, so the holder it would have deleted is deleted here.
    delete handed;
    return -1;
  }
  *slot = Worker{id, runFlag, std::move(started), std::move(keep)};
  return id;
}

int GameThreadJoin(int id) {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    Worker* found = Find(id);
    if (!found) return 0;
    *found = Worker{};
  }
  // Outside the lock: the worker may start or join others meanwhile.
  glfwWaitThread(id, GLFW_WAIT);
  return 1;
}

int GameThreadEnded(int id) {
  std::lock_guard<std::mutex> lock(g_lock);
  const Worker* found = Find(id);
  return !found || found->started->ended.load() ? 1 : 0;
}

void GameThreadsStopAll() {
  Worker taken[kMaxThreads];
  int count = TakeAll(taken);
  for (int i = 0; i < count; i++) glfwWaitThread(taken[i].id, GLFW_WAIT);
}

int GameThreadsStopAllWithin(double seconds) {
  Worker taken[kMaxThreads];
  int count = TakeAll(taken);
  // One deadline for all the threads together: with 1.0 second, if the first takes 0.7, the others
  // share the remaining 0.3. Past it, a thread that has already ended is still joined.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int left = 0;
  for (int i = 0; i < count; i++) {
    while (!taken[i].started->ended.load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (taken[i].started->ended.load()) {
      glfwWaitThread(taken[i].id, GLFW_WAIT);
      continue;
    }
    // Still inside a call that does not return in time: recorded again, never joined.
    std::lock_guard<std::mutex> lock(g_lock);
    if (Worker* slot = FreeSlot()) *slot = taken[i];
    left++;
  }
  return left;
}

int GameThreadCount() {
  std::lock_guard<std::mutex> lock(g_lock);
  int count = 0;
  for (const Worker& w : g_workers)
    if (w.id) count++;
  return count;
}

namespace {

void RunWorker(void* arg) {
  GameWorker* worker = static_cast<GameWorker*>(arg);
  worker->body(worker->arg);
  // Its last touch: the owner may join and start it again.
  std::lock_guard<std::mutex> hold(worker->lock);
  worker->running.store(0);
  worker->ended.notify_all();
}

}  // namespace

int GameWorkerStart(GameWorker* worker, GameThreadBody body, void* arg, std::atomic<int>* run_flag) {
  if (!worker || !body || worker->running.load()) return 0;
  // The last body has returned but its thread may still be recorded; joining it frees its slot
  // before a new one is asked for.
  GameWorkerJoin(worker);
  worker->body = body;
  worker->arg = arg;
  // Set before the thread exists: a short body could otherwise store its 0 first, and a later 1
  // would leave waiters blocked with nothing running.
  worker->running.store(1);
  worker->thread = GameThreadStart(RunWorker, worker, run_flag);
  if (worker->thread > 0) return 1;
  worker->thread = -1;
  // Undoes the early 1 and wakes whoever began waiting on it.
  std::lock_guard<std::mutex> hold(worker->lock);
  worker->running.store(0);
  worker->ended.notify_all();
  return 0;
}

int GameWorkerRunning(const GameWorker* worker) { return worker && worker->running.load() ? 1 : 0; }

void GameWorkerJoin(GameWorker* worker) {
  if (!worker) return;
  if (worker->thread > 0) GameThreadJoin(worker->thread);
  worker->thread = -1;
}

void GameWorkerWait(GameWorker* worker) {
  if (!worker) return;
  std::unique_lock<std::mutex> hold(worker->lock);
  // The predicate is tested before sleeping, so a worker that never ran returns at once, and a
  // spurious wake-up goes back to sleep.
  worker->ended.wait(hold, [worker] { return !worker->running.load(); });
}

int GameWorkerWaitFor(GameWorker* worker, double seconds) {
  if (!worker) return 1;
  std::unique_lock<std::mutex> hold(worker->lock);
  return worker->ended.wait_for(hold, std::chrono::duration<double>(seconds),
                                [worker] { return !worker->running.load(); })
             ? 1
             : 0;
}
