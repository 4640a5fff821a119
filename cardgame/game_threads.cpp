// The worker-thread registry.
#include "cardgame/game_threads.h"

#include <chrono>
#include <mutex>

#include "platform/platform.h"

namespace {

const int kMaxThreads = 16;

struct Worker {
  int id;  // 0: free
  std::atomic<int>* runFlag;
};

std::mutex g_lock;
Worker g_workers[kMaxThreads];

}  // namespace

int GameThreadStart(GameThreadBody body, void* arg, std::atomic<int>* runFlag) {
  if (!body) return -1;
  std::lock_guard<std::mutex> lock(g_lock);
  Worker* slot = nullptr;
  for (Worker& w : g_workers)
    if (!w.id) {
      slot = &w;
      break;
    }
  if (!slot) return -1;
  int id = glfwCreateThread(body, arg);
  if (id <= 0) return -1;
  *slot = Worker{id, runFlag};
  return id;
}

int GameThreadJoin(int id) {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    Worker* found = nullptr;
    for (Worker& w : g_workers)
      if (id > 0 && w.id == id) found = &w;
    if (!found) return 0;
    *found = Worker{0, nullptr};
  }
  // Outside the lock: the worker may start or join others meanwhile.
  glfwWaitThread(id, GLFW_WAIT);
  return 1;
}

void GameThreadsStopAll() {
  int ids[kMaxThreads];
  int count = 0;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    for (Worker& w : g_workers) {
      if (!w.id) continue;
      if (w.runFlag) w.runFlag->store(0);
      ids[count++] = w.id;
      w = Worker{0, nullptr};
    }
  }
  for (int i = 0; i < count; i++) glfwWaitThread(ids[i], GLFW_WAIT);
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
  GameWorkerJoin(worker);
  worker->body = body;
  worker->arg = arg;
  worker->running.store(1);
  worker->thread = GameThreadStart(RunWorker, worker, run_flag);
  if (worker->thread > 0) return 1;
  worker->thread = -1;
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
