// The mode manager: the start mode, a switch spread over three frames, input
// forwarding, remembered modes, and 10000 switches that leave the parameter
// pool, the node pool and the engine heap as they found them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/framework/mode_manager.h"
#include "tests/framework/test_task_fixture.h"

using namespace tasktest;
using Names = std::vector<std::string>;

namespace {

class ModeManager : public TaskFixture {
 protected:
  void SetUp() override {
    TaskFixture::SetUp();
    kwRegisterBuiltinTaskClasses();
    for (const char* type : {"ScreenA", "ScreenB", "ScreenC"}) kwRegisterTaskClass(new ProbeFactory(type));
  }

  // The root mode manager, as start-up makes it.
  pum_cModeMgr* MakeManager(const char* startType, const char* startParams = nullptr) {
    core_cParamList params;
    if (startType) params.Set("StartTaskType", startType);
    if (startParams) params.Set("StartTaskParams", startParams);
    pum_cModeMgr* mgr = static_cast<pum_cModeMgr*>(kwCreateTask("Root", "ModeMgr", &params));
    kwSetRootTask(mgr);
    return mgr;
  }
  // One frame with the pointer button down or up: the records' step, then the
  // tick. -> what the tasks logged.
  Names Frame(bool pointerDown = false) {
    kwInputRecord* r = kwInputGetRecord(0);
    r->rawBits = r->currentBits = pointerDown ? kwInputPointer : 0;
    r->x = 1;
    r->y = 2;
    kwInputStepRecords();
    Log().clear();
    kwTick();
    return Log();
  }
  // The manager with its start mode published (three frames).
  pum_cModeMgr* Running(const char* startType, const char* startParams = nullptr) {
    pum_cModeMgr* mgr = MakeManager(startType, startParams);
    for (int i = 0; i < 3; i++) Frame();
    EXPECT_EQ(pum_cModeMgr::kIdle, mgr->state);
    return mgr;
  }
};

TEST_F(ModeManager, TheStartModeIsCreatedByTheSecondUpdate) {
  pum_cModeMgr* mgr = MakeManager("ScreenA", "Colour=red Size=3");
  EXPECT_TRUE(Frame().empty());
  EXPECT_EQ(pum_cModeMgr::kReplace, mgr->state);
  EXPECT_EQ(-1, mgr->GetModeValue());

  EXPECT_EQ((Names{"ScreenA.init(0)", "ScreenA.update"}), Frame()) << "created, initialised and updated at once";
  ASSERT_NE(nullptr, mgr->current);
  EXPECT_EQ(mgr->current, mgr->firstChild);
  EXPECT_STREQ("ScreenA", mgr->current->name.GetText());
  EXPECT_STREQ("red", mgr->current->params.GetString("Colour", ""));
  EXPECT_EQ(3, mgr->current->params.GetInt("Size", 0));
  EXPECT_EQ(nullptr, mgr->forwardTarget);

  EXPECT_EQ((Names{"ScreenA.update"}), Frame());
  EXPECT_EQ(mgr->current, mgr->forwardTarget);
  EXPECT_EQ(0, mgr->GetModeValue());
  EXPECT_EQ(pum_cModeMgr::kIdle, mgr->state);

  // Without a start type the manager stays idle with no mode.
  kwTaskRegistryShutdown();
  kwRegisterBuiltinTaskClasses();
  mgr = MakeManager(nullptr);
  Frame();
  Frame();
  EXPECT_EQ(pum_cModeMgr::kIdle, mgr->state);
  EXPECT_EQ(nullptr, mgr->current);
}

TEST_F(ModeManager, ASwitchAskedByAClickReplacesNextFramePublishesAfterAndForwardsFromTheThird) {
  pum_cModeMgr* mgr = Running("ScreenA");
  ASSERT_TRUE(kwAddInputReceiver(mgr));
  core_cParamList next("Level=2");
  MessageHooks()["ScreenA"] = [&next](Probe* self, int message, intptr_t, intptr_t) {
    if (message == kwMsgPointerPressed)
      self->SendToParent(kwMsgSwitchMode, reinterpret_cast<intptr_t>("ScreenB"), reinterpret_cast<intptr_t>(&next), 0);
    return -1;
  };

  // Frame n: the click; the keys of the same frame are already dropped.
  EXPECT_EQ((Names{"ScreenA.msg4(1,2)", "ScreenA.update"}), Frame(true));
  EXPECT_EQ(-1, mgr->GetModeValue());
  next.Set("Level", "changed");  // the request keeps its own copy
  // n+1: the old screen goes, the new one is made and updated; input dropped.
  EXPECT_EQ((Names{"ScreenA.exit", "ScreenA.dtor", "ScreenB.init(0)", "ScreenB.update"}), Frame(true));
  EXPECT_STREQ("2", mgr->current->params.GetString("Level", ""));
  // n+2: published after this frame's input.
  EXPECT_EQ((Names{"ScreenB.update"}), Frame(true));
  // n+3: input reaches the new screen.
  EXPECT_EQ((Names{"ScreenB.msg6(1,2)", "ScreenB.msg9(512,0)", "ScreenB.update"}), Frame(true));
  EXPECT_EQ((Names{"ScreenB.msg5(1,2)", "ScreenB.msg8(512,0)", "ScreenB.update"}), Frame(false));
}

TEST_F(ModeManager, ASwitchAskedDuringTheScreensUpdateTakesEffectAFrameLater) {
  pum_cModeMgr* mgr = Running("ScreenA");
  UpdateHooks()["ScreenA"] = [](Probe* self) {
    self->SendToParent(kwMsgSwitchMode, reinterpret_cast<intptr_t>("ScreenB"), 0, 0);
  };
  EXPECT_EQ((Names{"ScreenA.update"}), Frame());  // n: asked after the manager's step
  UpdateHooks().clear();
  EXPECT_EQ((Names{"ScreenA.update"}), Frame());  // n+1: requested -> replace
  EXPECT_EQ((Names{"ScreenA.exit", "ScreenA.dtor", "ScreenB.init(0)", "ScreenB.update"}), Frame());
  EXPECT_EQ(0, mgr->current->params.Count()) << "no parameter list: an empty one";
}

TEST_F(ModeManager, OnlyTheLatestOfTwoRequestsCounts) {
  pum_cModeMgr* mgr = Running("ScreenA");
  core_cParamList b("Which=b"), c("Which=c");
  mgr->SetMode("ScreenB", &b, 5);
  mgr->SetMode("ScreenC", &c, 9);
  EXPECT_EQ(mgr->current, mgr->old) << "the old screen is named until the replace step";
  Frame();
  Names replaced = Frame();
  EXPECT_EQ((Names{"ScreenA.exit", "ScreenA.dtor", "ScreenC.init(0)", "ScreenC.update"}), replaced);
  EXPECT_STREQ("c", mgr->current->params.GetString("Which", ""));
  EXPECT_EQ(-1, mgr->GetModeValue());
  Frame();
  EXPECT_EQ(9, mgr->GetModeValue());
  EXPECT_EQ(9, mgr->pendingValue);
}

TEST_F(ModeManager, InputDuringASwitchIsAnsweredAndDropped) {
  pum_cModeMgr* mgr = Running("ScreenA");
  mgr->SetMode("ScreenB", nullptr, 0);
  for (int frame = 0; frame < 3; frame++) {
    for (int message = kwMsgPointerPressed; message <= kwMsgKeysHeld; message++)
      EXPECT_EQ(1, mgr->HandleMessage(message, 1, 2, 0)) << "message " << message;
    EXPECT_TRUE(LogWith(".msg").empty()) << "frame " << frame;
    Frame();
  }
  EXPECT_EQ(1, mgr->HandleMessage(kwMsgKeysPressed, 4, 0, 0));
  EXPECT_EQ((Names{"ScreenB.msg7(4,0)"}), LogWith(".msg"));
}

TEST_F(ModeManager, ForwardingCanBeTurnedOffAndOn) {
  pum_cModeMgr* mgr = Running("ScreenA");
  mgr->EnableForward(false);
  EXPECT_EQ(1, mgr->HandleMessage(kwMsgPointerHeld, 1, 1, 0));
  EXPECT_TRUE(LogWith(".msg").empty());
  mgr->EnableForward(true);
  EXPECT_EQ(1, mgr->HandleMessage(kwMsgPointerHeld, 1, 1, 0));
  EXPECT_EQ((Names{"ScreenA.msg6(1,1)"}), LogWith(".msg"));
  // Forwarding broadcasts below the mode task.
  Child(mgr->current, "Inner");
  Log().clear();
  mgr->HandleMessage(kwMsgPointerHeld, 1, 1, 0);
  EXPECT_EQ((Names{"ScreenA", "Inner"}), WhoLogged(".msg6"));
}

// Forwarding turned on while a switch is under way names the old mode task;
// once the replace step has destroyed it, input must not reach it.
TEST_F(ModeManager, ForwardingTurnedOnDuringASwitchNeverReachesTheDestroyedMode) {
  pum_cModeMgr* mgr = Running("ScreenA");
  EXPECT_EQ(1, mgr->HandleMessage(kwMsgSwitchMode, reinterpret_cast<intptr_t>("ScreenB"), 0, 0));
  mgr->EnableForward(true);
  Frame();  // requested -> replace
  Frame();  // replace: ScreenA destroyed, ScreenB created
  EXPECT_EQ((Names{"ScreenA.exit", "ScreenA.dtor"}), LogWith("ScreenA"));
  EXPECT_EQ(nullptr, mgr->forwardTarget);
  Log().clear();
  EXPECT_EQ(1, mgr->HandleMessage(kwMsgPointerHeld, 1, 1, 0));
  EXPECT_TRUE(LogWith(".msg").empty());
  Frame();
  EXPECT_EQ(mgr->current, mgr->forwardTarget);
  Log().clear();
  mgr->HandleMessage(kwMsgPointerHeld, 1, 1, 0);
  EXPECT_EQ((Names{"ScreenB.msg6(1,1)"}), LogWith(".msg"));
}

TEST_F(ModeManager, RememberedModesAndEmptyModes) {
  pum_cModeMgr* mgr = Running("ScreenA");
  // Recall without anything remembered: no mode.
  EXPECT_EQ(1, mgr->HandleMessage(kwMsgRecallMode, 0, 0, 0));
  Frame();
  EXPECT_EQ((Names{"ScreenA.exit", "ScreenA.dtor"}), Frame());
  EXPECT_EQ(nullptr, mgr->current);
  EXPECT_EQ(nullptr, mgr->firstChild);
  Frame();
  EXPECT_EQ(nullptr, mgr->forwardTarget);
  EXPECT_EQ(1, mgr->HandleMessage(kwMsgPointerPressed, 0, 0, 0)) << "answered with no one to forward to";

  core_cParamList kept("Level=4");
  EXPECT_EQ(1, mgr->HandleMessage(kwMsgRememberMode, reinterpret_cast<intptr_t>("ScreenB"),
                                  reinterpret_cast<intptr_t>(&kept), 0));
  kept.Clear();
  EXPECT_EQ(pum_cModeMgr::kIdle, mgr->state) << "remembering switches nothing";
  mgr->HandleMessage(kwMsgRecallMode, 0, 0, 0);
  Frame();
  EXPECT_EQ((Names{"ScreenB.init(0)", "ScreenB.update"}), Frame());
  EXPECT_EQ(4, mgr->current->params.GetInt("Level", 0));
}

TEST_F(ModeManager, PollAsksTheCurrentMode) {
  pum_cModeMgr* mgr = Running("ScreenA", "Takes=52");
  EXPECT_TRUE(mgr->Poll());
  mgr->SetMode("ScreenB", nullptr, 0);
  EXPECT_TRUE(mgr->Poll()) << "the old screen answers until it is replaced";
  Frame();
  Frame();
  EXPECT_FALSE(mgr->Poll()) << "ScreenB does not answer";
  mgr->SetMode(nullptr, nullptr, 0);
  Frame();
  Frame();
  EXPECT_FALSE(mgr->Poll());
}

TEST_F(ModeManager, AnUnknownModeTypeLeavesNoMode) {
  pum_cModeMgr* mgr = Running("ScreenA");
  mgr->SetMode("NoSuchScreen", nullptr, 3);
  Frame();
  Frame();
  Frame();
  EXPECT_EQ(nullptr, mgr->current);
  EXPECT_EQ(nullptr, mgr->firstChild);
  ASSERT_EQ(1u, Reports().size());
  EXPECT_NE(std::string::npos, Reports()[0].find("NoSuchScreen"));
  mgr->SetMode("ScreenB", nullptr, 0);
  Frame();
  Frame();
  ASSERT_NE(nullptr, mgr->current);
  EXPECT_STREQ("ScreenB", mgr->current->GetTypeName());
}

TEST_F(ModeManager, TenThousandSwitchesLeaveThePoolsAndTheHeapAsTheyWere) {
  // Screens are input receivers from their Init to their Exit, as viewports are.
  const char* params = "Receiver=1 Title=Screen Count=12 Colour=blue";
  pum_cModeMgr* mgr = Running("ScreenA", params);
  ASSERT_TRUE(kwAddInputReceiver(mgr));
  Logging() = false;
  core_cParamList screenParams(params);
  int records = core_ParamPoolFreeCount();
  int nodes = pum_GetNodePool()->GetFreeCount();
  int receivers = kwInputReceiverCount();
  kwHeapStats before;
  core_MemGetStats(&before);

  for (int i = 0; i < 10000; i++) {
    const char* next = (i % 2) ? "ScreenA" : "ScreenB";
    mgr->current->SendToParent(kwMsgSwitchMode, reinterpret_cast<intptr_t>(next),
                               reinterpret_cast<intptr_t>(&screenParams), 0);
    Frame(i % 3 == 0);
    Frame(i % 3 == 1);
    Frame(false);
    ASSERT_NE(nullptr, mgr->current);
    ASSERT_STREQ(next, mgr->current->GetTypeName()) << "switch " << i;
  }

  kwHeapStats after;
  core_MemGetStats(&after);
  EXPECT_EQ(records, core_ParamPoolFreeCount());
  EXPECT_EQ(nodes, pum_GetNodePool()->GetFreeCount());
  EXPECT_EQ(receivers, kwInputReceiverCount());
  EXPECT_EQ(before.usedBytes, after.usedBytes);
  EXPECT_EQ(before.usedBlocks, after.usedBlocks);
  EXPECT_EQ(1, core_MemCheck());
}

}  // namespace
