// The task registry and the tick: classes by type name and shadowing, the
// built-in classes, input receivers, the order of the input messages, and the
// input records' bit step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/framework/input.h"
#include "engine/framework/mode_manager.h"
#include "tests/framework/test_task_fixture.h"

using namespace tasktest;
using Names = std::vector<std::string>;

namespace {

// Drives the registry and the tick from outside: it registers factories, sets bits in the input
// records or acts on the headless window, steps the records, calls kwTick and reads the log. A
// tick first gives each receiver its messages and then updates the tree from the root, and without
// a root it does neither. The registry, receiver list and input records are global, so tests
// unregister a receiver of their own before deleting it. Tasks in the tree are left to the
// shutdown in TearDown.
class TaskRegistry : public TaskFixture {};

// A probe class under another type name, to tell factories apart.
class Marked : public Probe {
 public:
  // The id tells the two classes apart although they share a type name: 77 from this one, -1 from
  // a plain Probe.
  Marked(pum_cTaskFactory* factory, const char* name, const core_cParamList* params) : Probe(factory, name, params) {
    id = 77;
  }
};

TEST_F(TaskRegistry, ClassesAreFoundByExactTypeNameTheLatestFirst) {
  pum_cTaskFactory* first = new ProbeFactory("Button");
  kwRegisterTaskClass(first);
  EXPECT_EQ(first, kwFindTaskClass("Button"));
  pum_cTask* t = kwCreateTask("B1", "Button", nullptr);
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(-1, t->id);
  EXPECT_EQ(first, t->factory);
  EXPECT_EQ(nullptr, t->parent);
  // The task was not linked into a tree, so the test owns it and has to free it before TearDown
  // compares the heap.
  delete t;

  // A later class of the same type name shadows the earlier one.
  pum_cTaskFactory* second = new pum_cTaskFactoryOf<Marked>("Button");
  // The earlier factory stays registered; a search simply meets the later one first.
  kwRegisterTaskClass(second);
  EXPECT_EQ(second, kwFindTaskClass("Button"));
  t = kwCreateTask("B2", "Button", nullptr);
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(77, t->id);
  EXPECT_STREQ("Button", t->GetTypeName());
  delete t;

  // The near misses differ from Button in case, by a trailing space and by a missing last letter.
  for (const char* missing : {"button", "Button ", "Butto", "", "NoSuchClass"})
    EXPECT_EQ(nullptr, kwFindTaskClass(missing)) << '"' << missing << '"';
  EXPECT_EQ(nullptr, kwFindTaskClass(nullptr));
  kwRegisterTaskClass(nullptr);  // ignored
  EXPECT_EQ(second, kwFindTaskClass("Button"));
}

TEST_F(TaskRegistry, BuiltinClassesIncludeTheModeManager) {
  // The fixture registers just Probe, so the class has to come from the call on the next line.
  EXPECT_EQ(nullptr, kwFindTaskClass("ModeMgr"));
  kwRegisterBuiltinTaskClasses();
  ASSERT_NE(nullptr, kwFindTaskClass("ModeMgr"));
  core_cParamList params("StartTaskType=Probe");
  pum_cTask* root = kwCreateTask("Root", "ModeMgr", &params);
  ASSERT_NE(nullptr, root);
  EXPECT_STREQ("ModeMgr", root->GetTypeName());
  EXPECT_STREQ("Root", root->name.GetText());
  EXPECT_EQ(0, root->initialised) << "the root is initialised by its first update";
  kwSetRootTask(root);
  EXPECT_EQ(root, kwGetRootTask());
}

TEST_F(TaskRegistry, TickDoesNothingWithoutARoot) {
  core_cParamList params;
  pum_cTask* receiver = kwCreateTask("Receiver", "Probe", &params);
  ASSERT_TRUE(kwAddInputReceiver(receiver));
  kwInputRecord* r = kwInputGetRecord(0);
  // With bits set there would be messages to deliver, so the empty log shows that the missing root
  // is what stops them.
  r->currentBits = r->rawBits = kwInputPointer | kwInputSpace;
  kwInputStepRecords();
  kwTick();
  EXPECT_TRUE(Log().empty());
  // The list holds a plain pointer to the task, so the receiver has to leave it before it is
  // deleted.
  EXPECT_TRUE(kwRemoveInputReceiver(receiver));
  delete receiver;
}

// Frames of device bits in, messages to the receiver out.
struct Frame {
  uint32_t bits;
  Names messages;
};

// The pointer button counts as a key too, so a press gives message 4 with the position and message
// 7 with the bits. Key-held message 9 already comes in the frame of the press, while pointer-held
// message 6 starts one frame later. In the last key case, going from 16388 to 12 releases 16384,
// presses 8 and holds 12.
TEST_F(TaskRegistry, TickSendsPointerThenKeyMessagesFromRecordZero) {
  struct {
    const char* what;
    std::vector<Frame> frames;
  } cases[] = {
      {"left button held over three frames, then released",
       {{kwInputPointer, {"msg4(30,40)", "msg7(512,0)", "msg9(512,0)"}},
        {kwInputPointer, {"msg6(30,40)", "msg9(512,0)"}},
        {kwInputPointer, {"msg6(30,40)", "msg9(512,0)"}},
        {0, {"msg5(30,40)", "msg8(512,0)"}}}},
      {"space bar (or the right button)",
       {{kwInputSpace, {"msg7(256,0)", "msg9(256,0)"}}, {kwInputSpace, {"msg9(256,0)"}}, {0, {"msg8(256,0)"}}}},
      {"Alt keys make no messages", {{kwInputLAlt | kwInputRAlt, {}}, {0, {}}}},
      {"keys released, pressed and held in one frame: released first",
       {{kwInputUp | kwInputHome, {"msg7(16388,0)", "msg9(16388,0)"}},
        {kwInputUp | kwInputDown, {"msg8(16384,0)", "msg7(8,0)", "msg9(12,0)"}},
        {0, {"msg8(12,0)"}}}},
      {"no input, no messages", {{0, {}}}},
  };
  MakeRoot();
  core_cParamList params;
  // The receiver stays outside the tree: it gets input because it is registered, and its updates
  // do not mix into the log.
  pum_cTask* receiver = kwCreateTask("Rx", "Probe", &params);
  ASSERT_TRUE(kwAddInputReceiver(receiver));
  kwInputRecord* r = kwInputGetRecord(0);
  for (const auto& c : cases) {
    // Clearing also resets the previous bits, so the first frame of a case counts as a fresh
    // press. It wipes the position too, so x and y are set after it.
    kwInputClear();
    r->x = 30;
    r->y = 40;
    for (size_t f = 0; f < c.frames.size(); f++) {
      r->rawBits = r->currentBits = c.frames[f].bits;
      kwInputStepRecords();
      Log().clear();
      kwTick();
      Names got;
      // Three characters are cut off, the "Rx." in front of the message.
      for (const auto& entry : LogWith("Rx.msg")) got.push_back(entry.substr(3));
      EXPECT_EQ(c.frames[f].messages, got) << c.what << ", frame " << f;
    }
  }
  kwRemoveInputReceiver(receiver);
  delete receiver;
}

TEST_F(TaskRegistry, AClickOnTheWindowReachesTheReceiversThroughTheRecords) {
  MakeRoot();
  core_cParamList params;
  pum_cTask* receiver = kwCreateTask("Rx", "Probe", &params);
  ASSERT_TRUE(kwAddInputReceiver(receiver));
  kwInputConfigure();
  // Here the bits come from the window's devices through kwInputUpdate instead of being written
  // into the record.
  auto frame = [] {
    kwInputUpdate();
    Log().clear();
    kwTick();
    Names got;
    for (const auto& entry : LogWith("Rx.msg")) got.push_back(entry.substr(3));
    return got;
  };
  kwHeadlessMousePos(100, 200);
  kwHeadlessMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
  EXPECT_EQ((Names{"msg4(100,200)", "msg7(512,0)", "msg9(512,0)"}), frame());
  EXPECT_EQ((Names{"msg6(100,200)", "msg9(512,0)"}), frame());
  // The devices may hold a release back for a frame; it arrives once.
  kwHeadlessMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
  Names afterRelease;
  // The messages of three frames are gathered and counted, so the test does not depend on the
  // frame in which the release arrives. It must come once, with no second press.
  for (int i = 0; i < 3; i++) {
    Names got = frame();
    afterRelease.insert(afterRelease.end(), got.begin(), got.end());
  }
  EXPECT_EQ(1, std::count(afterRelease.begin(), afterRelease.end(), "msg5(100,200)"));
  EXPECT_EQ(1, std::count(afterRelease.begin(), afterRelease.end(), "msg8(512,0)"));
  EXPECT_EQ(0, std::count(afterRelease.begin(), afterRelease.end(), "msg4(100,200)"));
  EXPECT_EQ((Names{}), frame());
  kwRemoveInputReceiver(receiver);
  delete receiver;
  kwInputClear();
}

TEST_F(TaskRegistry, TickDeliversToEveryReceiverFirstRegisteredFirstThenUpdates) {
  pum_cTask* root = MakeRoot();
  pum_cTask* second = Child(root, "Second");
  pum_cTask* first = Child(root, "First");
  // The receivers are registered in the opposite order to their places in the tree, so the two
  // orders can be told apart: First gets all its messages before Second, but Second is updated
  // first.
  ASSERT_TRUE(kwAddInputReceiver(first));
  ASSERT_TRUE(kwAddInputReceiver(second));
  EXPECT_EQ(2, kwInputReceiverCount());
  kwInputRecord* r = kwInputGetRecord(0);
  r->rawBits = r->currentBits = kwInputPointer;
  r->x = 5;
  r->y = 6;
  kwInputStepRecords();
  Log().clear();
  kwTick();
  EXPECT_EQ((Names{"First.msg4(5,6)", "First.msg7(512,0)", "First.msg9(512,0)", "Second.msg4(5,6)",
                   "Second.msg7(512,0)", "Second.msg9(512,0)", "Root.init(0)", "Root.update", "Second.update",
                   "First.update"}),
            Log());
}

TEST_F(TaskRegistry, ReceiversThatLeaveDuringDeliveryGiveTheirNodeBack) {
  pum_cTask* root = MakeRoot();
  Child(root, "A");
  Child(root, "B");
  Child(root, "C");
  for (const char* name : {"A", "B", "C"}) ASSERT_TRUE(kwAddInputReceiver(root->FindByName(name)));
  // The count is taken with all three receivers registered, so two departures must raise it by
  // exactly 2.
  int nodesFree = pum_GetNodePool()->GetFreeCount();

  // A unregisters itself and B; C still gets the frame's input.
  MessageHooks()["A"] = [](Probe* self, int message, intptr_t, intptr_t) {
    // A leaves during its first message, so its message 7 is dropped. B has not had its turn yet
    // and hears nothing of this frame.
    if (message == kwMsgPointerPressed) {
      EXPECT_TRUE(kwRemoveInputReceiver(self));
      EXPECT_TRUE(kwRemoveInputReceiver(self->parent->FindByName("B")));
    }
    // An answer of -1 lets Probe carry on with its usual handling.
    return -1;
  };
  kwInputRecord* r = kwInputGetRecord(0);
  r->rawBits = r->currentBits = kwInputPointer;
  kwInputStepRecords();
  Log().clear();
  kwTick();
  EXPECT_EQ((Names{"A", "C"}), WhoLogged(".msg4"));
  EXPECT_TRUE(LogWith("A.msg7").empty()) << "a receiver that left gets no more messages";
  EXPECT_EQ(1, kwInputReceiverCount());
  EXPECT_EQ(nodesFree + 2, pum_GetNodePool()->GetFreeCount());

  // A receiver destroyed by its own handler (a screen removing itself on exit).
  MessageHooks()["C"] = [](Probe* self, int message, intptr_t, intptr_t) {
    if (message == kwMsgPointerHeld) {
      // Probe's Exit unregisters only a task that registered itself through the Receiver
      // parameter. This one was added by the test, so it has to be removed by hand before Destroy.
      kwRemoveInputReceiver(self);
      self->Destroy();
      // The probe no longer exists here, so the hook must answer for it; -1 would send Probe on
      // into its own deleted members.
      return 1;
    }
    return -1;
  };
  // The bits are unchanged since the last step, so this frame counts as held and brings message 6.
  kwInputStepRecords();
  kwTick();
  EXPECT_EQ(0, kwInputReceiverCount());
  EXPECT_EQ(nullptr, root->FindByName("C"));

  EXPECT_FALSE(kwRemoveInputReceiver(root)) << "never registered";
  EXPECT_FALSE(kwAddInputReceiver(nullptr));
}

TEST_F(TaskRegistry, ReceiversAreRefusedWhenThePoolIsEmpty) {
  pum_cTask* root = MakeRoot();
  int free = pum_GetNodePool()->GetFreeCount();
  // The same task may be registered many times, and each entry takes one node from the pool.
  // Listeners draw on the same pool, so they are refused as well once it is empty.
  for (int i = 0; i < free; i++) ASSERT_TRUE(kwAddInputReceiver(root));
  EXPECT_FALSE(kwAddInputReceiver(root));
  EXPECT_FALSE(kwAddTaskListener(root));
  EXPECT_TRUE(kwRemoveInputReceiver(root));
  EXPECT_TRUE(kwAddInputReceiver(root)) << "a removed receiver's node is free again";
  // The fixture checks that shutdown gives every node back.
}

// The root has no parent to announce its removal: shutdown tells the listeners,
// after every task below it, so one kept outside the tree forgets it too.
TEST_F(TaskRegistry, ShutdownAnnouncesTheRootAfterItsTree) {
  pum_cTask* root = MakeRoot();
  pum_cTask* a = Child(root, "A");
  core_cParamList takes("Takes=100");
  // Aside hangs below no other task, so it outlives the tree and can hear the root go.
  pum_cTask* aside = kwCreateTask("Aside", "Probe", &takes);
  ASSERT_TRUE(kwAddTaskListener(aside));
  const auto heard = [](const pum_cTask* task) {
    return "Aside.msg100(" + std::to_string(reinterpret_cast<intptr_t>(task)) + ",0)";
  };
  // The texts are built before the shutdown, while both pointers are still valid.
  const Names expected{heard(a), heard(root)};
  Log().clear();
  // TearDown calls the shutdown a second time, so it has to cope with a registry that is already
  // empty.
  kwTaskRegistryShutdown();
  EXPECT_EQ(expected, LogWith("Aside.msg"));
  // The shutdown frees the tree but not this task, which belongs to the test.
  delete aside;
}

// Changed bits are those that differ between the two frames; pressed ones are the changed bits now
// set, released ones those set before. From 0x4101 to 0x4006 the bits 0x0107 change, 0x0006 are
// pressed and 0x0101 released, while 0x4000 stays set and appears in none of them.
TEST_F(TaskRegistry, InputRecordsStepTheirBits) {
  struct {
    uint32_t previous, current;
    uint32_t changed, pressed, released;
  } cases[] = {
      {0x0000, 0x0200, 0x0200, 0x0200, 0x0000},
      {0x0200, 0x0200, 0x0000, 0x0000, 0x0000},
      {0x0200, 0x0000, 0x0200, 0x0000, 0x0200},
      {0x4101, 0x4006, 0x0107, 0x0006, 0x0101},
      {0xFFFFFFFF, 0x00000000, 0xFFFFFFFF, 0x00000000, 0xFFFFFFFF},
  };
  kwInputRecord* r = kwInputGetRecord(0);
  for (const auto& c : cases) {
    kwInputClear();
    r->previousBits = c.previous;
    r->currentBits = c.current;
    kwInputStepRecords();
    EXPECT_EQ(c.changed, r->changedBits) << std::hex << c.previous << " -> " << c.current;
    EXPECT_EQ(c.pressed, r->pressedBits);
    EXPECT_EQ(c.released, r->releasedBits);
    // The current bits become the previous ones, so stepping again without new input reports no
    // change.
    EXPECT_EQ(c.current, r->previousBits);
  }

  // Only record 0 is in use; both are cleared together.
  EXPECT_EQ(1, kwInputCount());
  kwInputRecord* r1 = kwInputGetRecord(1);
  ASSERT_NE(nullptr, r1);
  // Record 1 exists but is not stepped, so its new bit does not turn into a press. It also gives
  // kwInputClear something to wipe there.
  r1->currentBits = 0x200;
  kwInputStepRecords();
  EXPECT_EQ(0u, r1->pressedBits);
  r->x = 9;
  kwInputClear();
  const kwInputRecord zero{};
  EXPECT_EQ(0, memcmp(&zero, r, sizeof zero));
  EXPECT_EQ(0, memcmp(&zero, r1, sizeof zero));
  for (int bad : {-1, 2, 1000}) EXPECT_EQ(nullptr, kwInputGetRecord(bad));
}

TEST_F(TaskRegistry, DisplayAndFontTableAreKeptForTheTasks) {
  EXPECT_EQ(nullptr, kwGetDisplay());
  EXPECT_EQ(nullptr, kwGetFontTable());
  // The two integers only provide distinct addresses; the test compares the pointers and does not
  // read through them.
  int display = 0, fonts = 0;
  kwSetDisplay(reinterpret_cast<pum_cDisplayList2D*>(&display));
  kwSetFontTable(reinterpret_cast<pum_cFontTable*>(&fonts));
  EXPECT_EQ(reinterpret_cast<pum_cDisplayList2D*>(&display), kwGetDisplay());
  EXPECT_EQ(reinterpret_cast<pum_cFontTable*>(&fonts), kwGetFontTable());
  // Both pointers lead to local variables, so they are reset before the function ends. The first
  // checks of this test also expect null at the start.
  kwSetDisplay(nullptr);
  kwSetFontTable(nullptr);
}

}  // namespace
