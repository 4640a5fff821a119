// The thread registry's workers that run one body at a time: a start while the
// last run goes on starts nothing, a start after it ended joins it first, and
// a full registry starts nothing and leaves the worker idle.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "cardgame/game_threads.h"

namespace {

// Bodies count their runs and wait until the gate opens.
struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  int runs = 0;

  void Pass() {
    std::unique_lock<std::mutex> hold(lock);
    ++runs;
    changed.notify_all();
    changed.wait(hold, [&] { return open; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    changed.notify_all();
  }
  int Runs() {
    std::lock_guard<std::mutex> hold(lock);
    return runs;
  }
};

void PassGate(void* gate) { static_cast<Gate*>(gate)->Pass(); }

void WaitIdle(const GameWorker& worker) {
  while (GameWorkerRunning(&worker)) std::this_thread::yield();
}

TEST(GameWorker, RunsOneBodyAtATimeAndJoinsTheEndedRunBeforeTheNext) {
  Gate gate;
  GameWorker worker;
  EXPECT_EQ(0, GameWorkerRunning(&worker));
  ASSERT_EQ(1, GameWorkerStart(&worker, PassGate, &gate));
  EXPECT_EQ(1, GameWorkerRunning(&worker));
  EXPECT_EQ(0, GameWorkerStart(&worker, PassGate, &gate)) << "started while its run goes on";
  gate.Open();
  GameWorkerJoin(&worker);
  EXPECT_EQ(0, GameWorkerRunning(&worker));
  EXPECT_EQ(1, gate.Runs());
  EXPECT_EQ(0, GameThreadCount());

  // A run that ended but was not joined is joined by the next start.
  ASSERT_EQ(1, GameWorkerStart(&worker, PassGate, &gate));
  WaitIdle(worker);
  EXPECT_EQ(1, GameThreadCount());
  ASSERT_EQ(1, GameWorkerStart(&worker, PassGate, &gate));
  EXPECT_EQ(1, GameThreadCount()) << "the ended run is still recorded";
  GameWorkerJoin(&worker);
  GameWorkerJoin(&worker);  // nothing left to join
  EXPECT_EQ(3, gate.Runs());
  EXPECT_EQ(0, GameThreadCount());
}

TEST(GameWorker, AFullRegistryStartsNothing) {
  Gate gate;
  std::vector<int> held;
  for (int id; (id = GameThreadStart(PassGate, &gate, nullptr)) > 0;) held.push_back(id);
  ASSERT_FALSE(held.empty());
  GameWorker worker;
  EXPECT_EQ(0, GameWorkerStart(&worker, PassGate, &gate));
  EXPECT_EQ(0, GameWorkerRunning(&worker));
  EXPECT_EQ(-1, worker.thread);
  gate.Open();
  for (int id : held) GameThreadJoin(id);
  EXPECT_EQ(static_cast<int>(held.size()), gate.Runs()) << "the worker's body never ran";
  ASSERT_EQ(1, GameWorkerStart(&worker, PassGate, &gate)) << "room again";
  GameWorkerJoin(&worker);
  EXPECT_EQ(static_cast<int>(held.size()) + 1, gate.Runs());
}

}  // namespace
