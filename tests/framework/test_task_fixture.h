// Shared set-up of the task tests: an engine heap and parameter pool of their
// own, the headless window open (tasks are only created while it is), the fake
// clock, and a probe task class that logs what happens to it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/framework/debug.h"
#include "engine/framework/heap.h"
#include "engine/framework/list.h"
#include "engine/framework/param_list.h"
#include "engine/framework/task.h"
#include "engine/framework/task_registry.h"
#include "platform/glfw2_headless.h"
#include "platform/platform.h"

namespace tasktest {

inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}
inline bool& Logging() {
  static bool on = true;
  return on;
}
inline std::vector<std::string>& Reports() {
  static std::vector<std::string> reports;
  return reports;
}
inline void RecordReport(const char* text) { Reports().push_back(text ? text : "(null)"); }

class Probe;
typedef std::function<void(Probe*)> ProbeHook;
typedef std::function<int(Probe*, int, intptr_t, intptr_t)> MessageHook;  // -1: go on as usual

// Per task name: what its Update and its handler do besides logging.
inline std::map<std::string, ProbeHook>& UpdateHooks() {
  static std::map<std::string, ProbeHook> hooks;
  return hooks;
}
inline std::map<std::string, MessageHook>& MessageHooks() {
  static std::map<std::string, MessageHook> hooks;
  return hooks;
}

// A task that logs "Name.event". Parameters: "Ready" (what Init answers,
// default 1), "Takes" (message numbers its handler takes, comma-separated),
// "Receiver" (1: an input receiver from Init to Exit).
class Probe : public pum_cTask {
 public:
  Probe(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_cTask(factory, name, params) {}
  ~Probe() override { Note("dtor"); }

  void Update() override {
    Note("update");
    auto hook = UpdateHooks().find(name.GetText());
    if (hook != UpdateHooks().end()) hook->second(this);
  }
  bool Init(bool force) override {
    Note(force ? "init(1)" : "init(0)");
    InitDefault(force);
    active = params.GetInt("Ready", 1) ? 1 : 0;
    if (params.GetInt("Receiver", 0) && !receiver_) receiver_ = kwAddInputReceiver(this);
    return active != 0;
  }
  void Exit() override {
    Note("exit");
    if (receiver_) kwRemoveInputReceiver(this);
    receiver_ = false;
    pum_cTask::Exit();
  }
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override {
    Note("msg" + std::to_string(message) + "(" + std::to_string(a) + "," + std::to_string(b) + ")");
    auto hook = MessageHooks().find(name.GetText());
    if (hook != MessageHooks().end()) {
      int answer = hook->second(this, message, a, b);
      if (answer >= 0) return answer;
    }
    if (Takes(message)) return 1;
    return pum_cTask::HandleMessage(message, a, b, c);
  }

  void Note(const std::string& event) const {
    if (Logging()) Log().push_back(std::string(name.GetText()) + "." + event);
  }

 private:
  bool Takes(int message) const {
    std::string list = std::string(",") + params.GetString("Takes", "") + ",";
    return list.find("," + std::to_string(message) + ",") != std::string::npos;
  }
  bool receiver_ = false;
};

class ProbeFactory : public pum_cTaskFactoryOf<Probe> {
 public:
  explicit ProbeFactory(const char* typeName) : pum_cTaskFactoryOf<Probe>(typeName) {}
};

// The log entries that contain the text, in order.
inline std::vector<std::string> LogWith(const std::string& text) {
  std::vector<std::string> out;
  for (const auto& entry : Log())
    if (entry.find(text) != std::string::npos) out.push_back(entry);
  return out;
}

// Which tasks logged an entry containing the text, in order.
inline std::vector<std::string> WhoLogged(const std::string& text) {
  std::vector<std::string> out;
  for (const auto& entry : LogWith(text)) out.push_back(entry.substr(0, entry.find('.')));
  return out;
}

class TaskFixture : public ::testing::Test {
 protected:
  static constexpr int kParamRecords = 2000;
  alignas(32) static inline unsigned char area_[1 << 22];

  void SetUp() override {
    Log().clear();
    Logging() = true;
    Reports().clear();
    UpdateHooks().clear();
    MessageHooks().clear();
    kwSetErrorHandler(RecordReport);
    kwPlatformClockUseFake(true);
    kwGlfwUseHeadless(true);
    kwHeadlessReset();
    ASSERT_EQ(1, glfwInit());
    ASSERT_EQ(1, glfwOpenWindow(640, 960, 8, 8, 8, 0, 32, 0, GLFW_WINDOW));
    ASSERT_EQ(1, core_MemInit(area_, area_ + sizeof area_));
    ASSERT_EQ(1, core_ParamPoolInit(kParamRecords, true));
    kwInputClear();
    nodesFree_ = pum_GetNodePool()->GetFreeCount();
    core_MemGetStats(&heapStart_);
    kwRegisterTaskClass(new ProbeFactory("Probe"));
  }
  void TearDown() override {
    kwTaskRegistryShutdown();
    UpdateHooks().clear();
    MessageHooks().clear();
    EXPECT_EQ(kParamRecords, core_ParamPoolFreeCount()) << "parameter records not given back";
    EXPECT_EQ(nodesFree_, pum_GetNodePool()->GetFreeCount()) << "pool nodes not given back";
    kwHeapStats stats;
    core_MemGetStats(&stats);
    EXPECT_EQ(heapStart_.usedBlocks, stats.usedBlocks) << "heap blocks left behind";
    EXPECT_EQ(heapStart_.usedBytes, stats.usedBytes) << "heap bytes left behind";
    core_ParamPoolShutdown();
    core_MemShutdown();
    glfwTerminate();
    kwGlfwUseHeadless(false);
    kwPlatformClockUseFake(false);
    kwSetErrorHandler(nullptr);
  }

  // A probe made by kwCreateTask, with the parameters text, as the root.
  pum_cTask* MakeRoot(const char* name = "Root", const char* params = "") {
    core_cParamList list(params);
    pum_cTask* root = kwCreateTask(name, "Probe", &list);
    kwSetRootTask(root);
    return root;
  }
  // A probe child, active, appended.
  static pum_cTask* Child(pum_cTask* parent, const char* name, const char* params = "", bool atEnd = true) {
    core_cParamList list(params);
    return parent->CreateChild(name, "Probe", 1, &list, atEnd, 0);
  }
  static std::vector<std::string> ChildNames(const pum_cTask* parent) {
    std::vector<std::string> names;
    for (const pum_cTask* c = parent->firstChild; c; c = c->nextSibling) names.push_back(c->name.GetText());
    return names;
  }

  int nodesFree_ = 0;
  kwHeapStats heapStart_{};
};
}  // namespace tasktest
