// The task base: creation by type name, linking, update and init rules,
// message delivery, destruction order, Stop, and tree edits during walks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/framework/transform_node.h"
#include "tests/framework/test_task_fixture.h"

using namespace tasktest;
using Names = std::vector<std::string>;

namespace {

// Builds small trees of logging Probe tasks, acts on them, and compares the log's order and the
// tree's links with the expected ones. Creation, walks, messages and destruction all write to the
// one shared Log(), so tests clear it just before the step they measure and then filter it by
// event or by task. Hooks keyed by task name let a probe edit the tree from inside its own update
// or handler. What a test leaves in the tree is freed by the fixture's TearDown, which then
// compares heap, parameter and node counts with those from the start.
class Task : public TaskFixture {};
// GoogleTest runs suites whose names end in DeathTest before the others, so the death test has a
// suite of its own.
class TaskDeathTest : public TaskFixture {};

// A transform node that counts its deletions.
int g_nodesDeleted = 0;
class CountingNode : public pum_c2DTransform {
 public:
  // Tasks hold their node as a pum_c2DTransform pointer, so the count depends on the base
  // destructor being virtual. The counter is a global that the fixture does not reset; a test sets
  // it to 0 before the step it counts.
  ~CountingNode() override { g_nodesDeleted++; }
};

// The flag picks the end of the child list or its front. The list grows as A, then A B, then C A
// B, then C A B D, and ends as E C A B D.
TEST_F(Task, CreateChildLinksAtTheEndOrInFront) {
  pum_cTask* root = MakeRoot();
  struct {
    const char* name;
    bool atEnd;
  } steps[] = {{"A", true}, {"B", true}, {"C", false}, {"D", true}, {"E", false}};
  core_cParamList params("Colour=red");
  intptr_t value = 100;
  for (const auto& step : steps) {
    pum_cTask* child = root->CreateChild(step.name, "Probe", 1, &params, step.atEnd, value);
    ASSERT_NE(nullptr, child);
    EXPECT_EQ(root, child->parent);
    EXPECT_STREQ("Probe", child->GetTypeName());
    // The user value goes from 100 to 104, a different one for each child, so a value stored with
    // the wrong task would show.
    EXPECT_EQ(value, child->GetUserValue());
    value++;
  }
  EXPECT_EQ((Names{"E", "C", "A", "B", "D"}), ChildNames(root));

  // Each child keeps its own copy of the parameters.
  params.Set("Colour", "blue");
  EXPECT_STREQ("red", root->FindByName("A")->params.GetString("Colour", ""));
  // A pointer fits the user value.
  pum_cTask* a = root->FindByName("A");
  a->SetUserValue(reinterpret_cast<intptr_t>(root));
  EXPECT_EQ(root, reinterpret_cast<pum_cTask*>(a->GetUserValue()));
}

// CreateChild calls Init at once when the active argument is 1. With 0 the task stays
// uninitialised until an update walk reaches it.
TEST_F(Task, ActiveChildrenInitAtCreationOthersAtTheirFirstUpdate) {
  pum_cTask* root = MakeRoot();
  Child(root, "Now");
  EXPECT_EQ((Names{"Now.init(0)"}), Log());

  // Probe's Init answers with its Ready parameter and sets active from it, so Later wakes up at
  // its first visit while Closed stays inactive.
  core_cParamList ready("Ready=1"), closed("Ready=0");
  pum_cTask* later = root->CreateChild("Later", "Probe", 0, &ready, true, 0);
  pum_cTask* shut = root->CreateChild("Closed", "Probe", 0, &closed, true, 0);
  EXPECT_EQ(0, later->active);
  EXPECT_EQ(0, later->initialised);
  // Hidden is active itself, so it is initialised at creation even though its parent is neither
  // active nor initialised.
  Child(shut, "Hidden");
  EXPECT_EQ((Names{"Now.init(0)", "Hidden.init(0)"}), Log()) << "inactive children wait for their update";

  // Every uninitialised task is initialised when its parent visits it; what
  // Init answers decides whether it and its subtree are updated.
  Log().clear();
  // Root came from kwCreateTask, which does not initialise, so its Init is the first entry here.
  // Closed answers false: it gets no update and the walk does not go down to Hidden.
  root->UpdateTree();
  EXPECT_EQ((Names{"Root.init(0)", "Root.update", "Now.update", "Later.init(0)", "Later.update", "Closed.init(0)"}),
            Log());
  Log().clear();
  // No init entries appear this time: Closed is already initialised, so although it is inactive it
  // is not asked again.
  root->UpdateTree();
  EXPECT_EQ((Names{"Root.update", "Now.update", "Later.update"}), Log())
      << "an initialised inactive task hides its subtree";
}

TEST_F(Task, UnknownTypeNameCreatesNothing) {
  pum_cTask* root = MakeRoot();
  core_cParamList params("A=1 B=2");
  kwHeapStats before, after;
  // The counts are taken after the root and the parameter list exist, so any difference at the end
  // comes from the failed creations alone.
  core_MemGetStats(&before);
  int records = core_ParamPoolFreeCount();

  EXPECT_EQ(nullptr, root->CreateChild("Nobody", "NoSuchType", 1, &params, true, 0));
  EXPECT_EQ(nullptr, kwCreateTask("Nobody", "probe", &params)) << "type names are exact";
  EXPECT_EQ(nullptr, kwCreateTask("Nobody", nullptr, nullptr));

  EXPECT_EQ(nullptr, root->firstChild);
  // Each of the three failed calls reports once, including the one with a null type name. The
  // fixture's error handler collects the texts in Reports().
  ASSERT_EQ(3u, Reports().size());
  EXPECT_NE(std::string::npos, Reports()[0].find("NoSuchType"));
  core_MemGetStats(&after);
  EXPECT_EQ(before.usedBytes, after.usedBytes);
  EXPECT_EQ(records, core_ParamPoolFreeCount());
}

// Creating a task once the window is closed has to end the process with exit code 0, so the check
// needs a process of its own.
TEST_F(TaskDeathTest, CreatingAfterTheWindowClosedEndsTheProgram) {
  // The threadsafe style starts the test program again for the child process instead of only
  // forking it, so the child runs this test from its beginning, MakeRoot included.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  pum_cTask* root = MakeRoot();
  // The statement runs in the child process, so the window of the parent process stays open for
  // TearDown. If Child returned, _exit(3) would give a code that does not match the expected 0.
  EXPECT_EXIT(
      {
        glfwCloseWindow();
        Child(root, "Late");
        fprintf(stderr, "still running\n");
        _exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Task, UpdateIsDepthFirstParentBeforeChildren) {
  pum_cTask* root = MakeRoot();
  pum_cTask* a = Child(root, "A");
  Child(a, "A1");
  Child(a, "A2");
  // The inner call makes B below the root and returns it, so B1 becomes B's child.
  Child(Child(root, "B"), "B1");
  Log().clear();
  root->UpdateTree();
  // Filtering on ".update" drops the Root.init(0) entry that this first walk also logs.
  EXPECT_EQ((Names{"Root", "A", "A1", "A2", "B", "B1"}), WhoLogged(".update"));
}

// Root -> A -> A1 -> A1x, Root -> B -> B1.
class Messages : public Task {
 protected:
  // The base SetUp has to run first: it opens the window, sets up the heap and registers Probe,
  // and MakeRoot needs all three. Clearing the log last removes the init entries of the five
  // children.
  void SetUp() override {
    Task::SetUp();
    root_ = MakeRoot();
    a_ = Child(root_, "A");
    // A1's handler answers 1 to message 60, which is kwMsgNotify, and leaves other messages to the
    // base handler.
    a1_ = Child(a_, "A1", "Takes=60");
    a1x_ = Child(a1_, "A1x");
    b_ = Child(root_, "B");
    b1_ = Child(b_, "B1");
    Log().clear();
  }
  pum_cTask *root_, *a_, *a1_, *a1x_, *b_, *b1_;
};

// An answer of 1 ends the descent below that task but not the broadcast: its siblings still get
// the message. With the key message A and B both answer 1, so A1, A1x and B1 hear nothing. The
// root, whose children are addressed, does not hear it itself.
TEST_F(Messages, BroadcastDescendsEachBranchUntilATaskTakesIt) {
  struct {
    int message;
    bool disableB;
    Names reached;
  } cases[] = {
      {kwMsgPointerPressed, false, {"A", "A1", "A1x", "B", "B1"}},  // the base takes no pointer message
      {kwMsgKeysPressed, false, {"A", "B"}},                          // the base takes key messages
      {kwMsgNotify, false, {"A", "A1", "B", "B1"}},                   // A1 takes it: A1x never sees it
      {kwMsgPointerPressed, true, {"A", "A1", "A1x"}},                // a disabled task hides its subtree
  };
  for (const auto& c : cases) {
    // The flag is set in both directions because all the cases share one tree.
    b_->enabled = c.disableB ? 0 : 1;
    Log().clear();
    root_->BroadcastToChildren(c.message, 1, 2, 0);
    EXPECT_EQ(c.reached, WhoLogged(".msg")) << "message " << c.message;
  }
}

// The last argument decides whether the subtree is offered the message after the task itself. The
// result is 0 here because the base handler does not take the pointer message in any of the three
// tasks.
TEST_F(Messages, SendEventReachesTheTaskThenWithBroadcastItsSubtree) {
  EXPECT_EQ(0, a_->SendEvent(kwMsgPointerHeld, 3, 4, 0, false));
  EXPECT_EQ((Names{"A.msg6(3,4)"}), Log());
  Log().clear();
  EXPECT_EQ(0, a_->SendEvent(kwMsgPointerHeld, 3, 4, 0, true));
  EXPECT_EQ((Names{"A", "A1", "A1x"}), WhoLogged(".msg6"));
  Log().clear();
  // Clearing active on A alone also keeps the message from A1 and A1x, which are still active.
  a_->active = 0;
  EXPECT_EQ(0, a_->SendEvent(kwMsgPointerHeld, 3, 4, 0, true));
  EXPECT_TRUE(Log().empty()) << "an inactive task receives nothing";
}

// The parent is asked first, and its children only if it does not take the message. A1 leaves
// message 6 to them, so the sender hears its own message back; it takes message 60, so that one
// stops at A1 and the call returns 1.
TEST_F(Messages, SendToParentOffersTheParentThenItsChildren) {
  a1x_->SendToParent(kwMsgPointerHeld, 7, 8, 0);
  EXPECT_EQ((Names{"A1", "A1x"}), WhoLogged(".msg6")) << "the sender is among the parent's children";
  Log().clear();
  EXPECT_EQ(1, a1x_->SendToParent(kwMsgNotify, 0, 0, 0));
  EXPECT_EQ((Names{"A1"}), WhoLogged(".msg60"));
  Log().clear();
  a1_->enabled = 0;
  EXPECT_EQ(0, a1x_->SendToParent(kwMsgNotify, 0, 0, 0));
  EXPECT_TRUE(Log().empty()) << "a disabled parent hears nothing";
}

// The base handler hands messages 40 and 38 to the parent, so one sent to A1x goes through A1 to
// A. Probe logs before it calls the base, which gives the entries from the bottom up.
TEST_F(Messages, ClicksAndSelectionsClimbUntilATaskTakesThem) {
  core_cParamList takes("Takes=40,38");
  // Probe reads Takes from its parameters at each message, so replacing the list changes A's
  // behaviour at once. A1 keeps its own list, which names just message 60.
  a_->params = takes;
  a1x_->SendEvent(kwMsgClick, 5, 0, 0, true);
  EXPECT_EQ((Names{"A1x.msg40(5,0)", "A1.msg40(5,0)", "A.msg40(5,0)"}), LogWith("msg40"));
  EXPECT_TRUE(LogWith("Root.").empty());
  Log().clear();
  a1x_->SendEvent(kwMsgSelect, 9, 0, 0, true);
  EXPECT_EQ((Names{"A1x.msg38(9,0)", "A1.msg38(9,0)", "A.msg38(9,0)"}), LogWith("msg38"));
  Log().clear();
  // Message 50 is passed on to the parent by every task that keeps the base handler.
  EXPECT_EQ(1, a1x_->HandleMessage(kwMsgPassUp, 11, 0, 0));
  // The text ends after the first argument, so this also checks that 11 arrives unchanged at every
  // level. The answer 1 comes back down to the first caller.
  EXPECT_EQ((Names{"A1x", "A1", "A", "Root"}), WhoLogged(".msg50(11"));
}

// The root has no parent, so messages that the base handler passes up end here and the table shows
// the base's own answers. The bare numbers, -1 among them, are answered with 0.
TEST_F(Messages, BaseHandlerAnswers) {
  struct {
    int message;
    int answer;
  } cases[] = {
      {kwMsgSwitchMode, 0},    {kwMsgRememberMode, 0}, {kwMsgRecallMode, 0},  {kwMsgChildStopped, 1},
      {kwMsgPointerPressed, 0}, {kwMsgPointerReleased, 0}, {kwMsgPointerHeld, 0}, {kwMsgKeysPressed, 1},
      {kwMsgKeysReleased, 1},  {kwMsgKeysHeld, 1},     {10, 0},               {35, 0},
      {kwMsgPointerEnter, 1},  {kwMsgPointerLeave, 1}, {kwMsgSelect, 1},      {kwMsgDeselect, 1},
      {kwMsgClick, 1},         {kwMsgDrag, 1},         {kwMsgReleasedInside, 1}, {kwMsgTextEvent, 1},
      {kwMsgFontChosen, 1},    {kwMsgAnimationEnded, 0}, {kwMsgSetInputRect, 0}, {47, 0},
      {kwMsgReserved48, 1},    {kwMsgPassUp, 1},       {kwMsgAnimatorQuery, 0}, {kwMsgPoll, 0},
      {kwMsgChildId, 0},       {kwMsgNotify, 0},       {kwMsgModuleEvent82, 0}, {kwMsgAction, 0},
      {kwMsgTaskAdded, 0},     {kwMsgTaskRemoved, 0},  {kwMsgReparent, 1},    {kwMsgReserved102, 1},
      {kwMsgProject, 0},       {104, 0},               {-1, 0},
  };
  // The arguments are all 0. For kwMsgReparent that means no new parent, so the tree stays as it
  // is although the answer is 1.
  for (const auto& c : cases) EXPECT_EQ(c.answer, root_->HandleMessage(c.message, 0, 0, 0)) << "message " << c.message;
}

// The argument is cut to 32 unsigned bits before the division: -4096 becomes 4294963200, and over
// 4096 that is 1048575. A float holds each of the four results exactly, so plain equality works.
TEST_F(Messages, TimeScaleIsTheArgumentOver4096AndNotTaken) {
  struct {
    intptr_t a;
    float scale;
  } cases[] = {{2048, 0.5f}, {4096, 1.0f}, {0, 0.0f}, {-4096, 1048575.0f}};  // read as unsigned 32 bits
  for (const auto& c : cases) {
    // The answer 0 means not taken, so a broadcast of the time scale goes on to the tasks below.
    EXPECT_EQ(0, b1_->HandleMessage(kwMsgTimeScale, c.a, 0, 0));
    EXPECT_EQ(c.scale, b1_->timeScale) << c.a;
  }
}

// The grandchildren a, b and c go first, although they hang below three different parents, then C,
// B and A, and P last. Code run in Exit can therefore rely on the task's parent still being there.
TEST_F(Task, DestroyTakesEveryTaskAfterItsDescendantsSiblingsLastFirst) {
  pum_cTask* root = MakeRoot();
  Child(root, "Before");
  pum_cTask* p = Child(root, "P");
  Child(root, "After");
  Child(Child(p, "A"), "a");
  Child(Child(p, "B"), "b");
  Child(Child(p, "C"), "c");
  Log().clear();
  p->Destroy();
  EXPECT_EQ((Names{"a", "b", "c", "C", "B", "A", "P"}), WhoLogged(".exit"));
  // This compares only the order of the names: the destructors run in the same order as the exits.
  EXPECT_EQ(WhoLogged(".exit"), WhoLogged(".dtor"));
  EXPECT_EQ((Names{"Before", "After"}), ChildNames(root));
  // Seven tasks are destroyed, but Root hears one message 3, since the other six stop below P and
  // not directly below Root.
  EXPECT_EQ(1u, LogWith("Root.msg3").size()) << "P's stop told its parent";

  // A task without a parent destroys its children and stays.
  Log().clear();
  // Nothing could unlink the root from a parent, so it stays valid and registered. TearDown's
  // registry shutdown still finds it.
  root->Destroy();
  EXPECT_EQ(nullptr, root->firstChild);
  EXPECT_EQ((Names{"After", "Before"}), WhoLogged(".exit"));
  EXPECT_TRUE(LogWith("Root.exit").empty());
  EXPECT_EQ(root, kwGetRootTask());
}

// The id, enabled flag and node are first given values that differ from those after Stop, so each
// reset can be seen.
TEST_F(Task, StopTellsTheParentAndDestroysTheTransformNodes) {
  pum_cTask* root = MakeRoot();
  pum_cTask* t = Child(root, "T");
  CountingNode* node = new CountingNode;
  // The second node hangs below the first, so the count of 2 shows that the task owns the whole
  // node subtree and not just the node it points to.
  node->InsertChildAfter(new CountingNode, nullptr);
  t->transformNode = node;
  t->id = 12;
  t->enabled = 0;
  g_nodesDeleted = 0;
  Log().clear();
  t->Stop();
  // The message carries the stopped task's address as its first argument. Probe logs it as a
  // decimal intptr_t, so the expected text is built the same way.
  EXPECT_EQ((Names{"Root.msg3(" + std::to_string(reinterpret_cast<intptr_t>(t)) + ",0)"}), LogWith("msg3"));
  EXPECT_EQ(2, g_nodesDeleted);
  EXPECT_EQ(nullptr, t->transformNode);
  EXPECT_EQ(-1, t->id);
  EXPECT_EQ(1, t->enabled);
  EXPECT_EQ(root, t->parent) << "Stop unlinks nothing";
}

// A task stopped while its children live takes their nodes with its own: the
// children must not keep pointers to them (their own Stop would free them twice).
TEST_F(Task, StopLeavesNoChildPointingAtADestroyedNode) {
  pum_cTask* root = MakeRoot();
  pum_cTask* p = Child(root, "P");
  pum_cTask* c = Child(p, "C");
  pum_cTask* g = Child(c, "G");
  pum_cTask* elsewhere = Child(p, "Elsewhere");
  p->transformNode = new CountingNode;
  c->transformNode = new CountingNode;
  g->transformNode = new CountingNode;
  CountingNode* outside = new CountingNode;  // not below P's node
  elsewhere->transformNode = outside;
  // The node links repeat the task links from P to C to G. Elsewhere is a child task of P, but its
  // node is left unlinked, so where a node hangs, and not where its task hangs, decides what goes.
  p->transformNode->InsertChildAfter(c->transformNode, nullptr);
  c->transformNode->InsertChildAfter(g->transformNode, nullptr);
  g_nodesDeleted = 0;

  p->Stop();
  // The nodes of P, C and G are deleted, while the tasks stay linked because Stop removes none of
  // them from the tree.
  EXPECT_EQ(3, g_nodesDeleted);
  EXPECT_EQ(nullptr, c->transformNode);
  EXPECT_EQ(nullptr, g->transformNode);
  EXPECT_EQ(outside, elsewhere->transformNode) << "a node outside the subtree stays";

  // Destroying the tree afterwards frees each node once (ASan checks the rest).
  root->Destroy();
  // Only the outside node was left, so the count goes from 3 to 4. C and G hold null by now and
  // have nothing more to delete.
  EXPECT_EQ(4, g_nodesDeleted);
}

// Inserting a task that has a node also links that node below the parent's node, at the same place
// among the siblings.
TEST_F(Task, InsertingKeepsTasksAndTransformNodesInStep) {
  pum_cTask* root = MakeRoot();
  pum_cTask* p = Child(root, "P");
  pum_cTask* x = Child(p, "X");
  pum_cTask* stranger = Child(root, "Stranger");
  p->transformNode = new pum_c2DTransform;
  x->transformNode = new pum_c2DTransform;
  p->transformNode->InsertChildAfter(x->transformNode, nullptr);
  // Root listens from here on, so the notifying insert shows up in the log as message 99 to Root
  // with Y's address.
  ASSERT_TRUE(kwAddTaskListener(root));

  core_cParamList none;
  pum_cTask* y = kwCreateTask("Y", "Probe", &none);
  y->transformNode = new pum_c2DTransform;
  Log().clear();
  p->InsertChildAfterNotify(y, x);
  EXPECT_EQ((Names{"X", "Y"}), ChildNames(p));
  EXPECT_EQ(p->transformNode, y->transformNode->parent);
  EXPECT_EQ(y->transformNode, x->transformNode->nextSibling);
  EXPECT_EQ(1u, LogWith("Root.msg99(" + std::to_string(reinterpret_cast<intptr_t>(y))).size());

  // An `after` that is not a child of the parent inserts in front.
  pum_cTask* z = kwCreateTask("Z", "Probe", &none);
  // Stranger is a child of Root and not of P, so Z goes to the front. Z and W have no node, and
  // the task list is still kept in order.
  p->InsertChildAfter(z, stranger);
  EXPECT_EQ((Names{"Z", "X", "Y"}), ChildNames(p));
  p->InsertChildAfter(kwCreateTask("W", "Probe", &none), z);
  EXPECT_EQ((Names{"Z", "W", "X", "Y"}), ChildNames(p));

  // Removing an unrelated task changes nothing.
  p->RemoveChild(stranger);
  EXPECT_EQ(root, stranger->parent);
}

// A move takes the task from its old parent and puts it behind the given sibling of the new one,
// for tasks and nodes alike. Listeners hear the removal before the addition.
TEST_F(Task, ReparentMovesTheTaskAndItsNode) {
  pum_cTask* root = MakeRoot();
  pum_cTask* a = Child(root, "A");
  pum_cTask* b = Child(root, "B");
  pum_cTask* b1 = Child(b, "B1");
  pum_cTask* t = Child(a, "T");
  a->transformNode = new pum_c2DTransform;
  b->transformNode = new pum_c2DTransform;
  b1->transformNode = new pum_c2DTransform;
  t->transformNode = new pum_c2DTransform;
  a->transformNode->InsertChildAfter(t->transformNode, nullptr);
  b->transformNode->InsertChildAfter(b1->transformNode, nullptr);
  ASSERT_TRUE(kwAddTaskListener(root));
  Log().clear();

  // The first argument is the new parent and the second the sibling to stand behind, both passed
  // as addresses.
  EXPECT_EQ(1, t->HandleMessage(kwMsgReparent, reinterpret_cast<intptr_t>(b), reinterpret_cast<intptr_t>(b1), 0));
  EXPECT_EQ(nullptr, a->firstChild);
  EXPECT_EQ(nullptr, a->transformNode->firstChild);
  EXPECT_EQ((Names{"B1", "T"}), ChildNames(b));
  EXPECT_EQ(b->transformNode, t->transformNode->parent);
  EXPECT_EQ(t->transformNode, b1->transformNode->nextSibling);
  Names heard;
  // Cutting each entry at the bracket leaves the message number, so the order can be compared
  // apart from the addresses.
  for (const auto& entry : LogWith("Root.msg")) heard.push_back(entry.substr(0, entry.find('(')));
  EXPECT_EQ((Names{"Root.msg100", "Root.msg99"}), heard);
  // The removal says where the task goes: it lives on.
  EXPECT_EQ((Names{"Root.msg100(" + std::to_string(reinterpret_cast<intptr_t>(t)) + "," +
                   std::to_string(reinterpret_cast<intptr_t>(b)) + ")"}),
            LogWith("Root.msg100"));

  // A task without a parent, or no new parent: nothing happens.
  root->Reparent(b, nullptr);
  t->Reparent(nullptr, nullptr);
  EXPECT_EQ(nullptr, root->parent);
  EXPECT_EQ(b, t->parent);
}

TEST_F(Task, FindByNameIsDepthFirstParentBeforeChildren) {
  pum_cTask* root = MakeRoot();
  pum_cTask* a = Child(root, "A");
  // This X is two levels further down than Root's own child X, yet it is found first because A's
  // whole subtree is searched before the next sibling.
  pum_cTask* deep = Child(Child(a, "A1"), "X");
  Child(root, "X");
  EXPECT_EQ(deep, root->FindByName("X"));
  EXPECT_EQ(a, root->FindByName("A"));
  EXPECT_EQ(root, root->FindByName("Root"));
  // Names are compared with regard to case.
  EXPECT_EQ(nullptr, root->FindByName("x"));
  EXPECT_EQ(nullptr, a->FindByName("Root")) << "only the subtree is searched";
}

TEST_F(Task, SmallOperations) {
  pum_cTask* root = MakeRoot();
  pum_cTask* alive = Child(root, "Alive", "Takes=52 Label=hello");
  pum_cTask* quiet = Child(root, "Quiet");
  // Poll asks the task's own handler with message 52. Alive takes it through its Takes list, while
  // Quiet gets the base's answer of 0.
  EXPECT_TRUE(alive->Poll());
  EXPECT_FALSE(quiet->Poll());
  EXPECT_STREQ("hello", alive->GetParam("Label", "none").GetText());
  EXPECT_STREQ("none", alive->GetParam("Missing", "none").GetText());

  quiet->MoveBy(1.0f, 2.0f);  // no node: nothing
  pum_c2DTransform* node = new pum_c2DTransform(10.0f, 20.0f);
  quiet->transformNode = node;
  // The flag is cleared by hand so that the 1 seen afterwards must come from MoveBy. The position
  // goes from 10 to 11.5 and from 20 to 18; the earlier MoveBy without a node left nothing to
  // catch up on.
  node->changed = 0;
  quiet->MoveBy(1.5f, -2.0f);
  EXPECT_EQ(11.5f, node->x);
  EXPECT_EQ(18.0f, node->y);
  EXPECT_EQ(1, node->changed);

  // One call sets both the task's active flag and the node's visible flag, so a hidden task is
  // neither updated nor drawn from its node.
  quiet->SetVisible(false);
  EXPECT_EQ(0, quiet->active);
  EXPECT_EQ(0, node->visible);
  quiet->SetVisible(true);
  EXPECT_EQ(1, quiet->active);
  EXPECT_EQ(1, node->visible);
}

// Closed answers false and Inner is still initialised below it, unlike in an update walk. Inner
// and Other were initialised at creation and are initialised again here.
TEST_F(Task, InitTreeForcesEveryInitWhateverTheAnswers) {
  pum_cTask* root = MakeRoot();
  core_cParamList closed("Ready=0");
  pum_cTask* shut = root->CreateChild("Closed", "Probe", 0, &closed, true, 0);
  Child(shut, "Inner");
  Child(root, "Other");
  Log().clear();
  root->InitTree();
  EXPECT_EQ((Names{"Root", "Closed", "Inner", "Other"}), WhoLogged(".init(1)"));
}

// Handlers that destroy tasks while the tree is walked: nothing deleted is
// visited again, and the walk goes on with the tasks that remain.
TEST_F(Task, TreeEditsDuringWalksAreSafe) {
  struct {
    const char* what;
    const char* editor;  // the task whose update edits the tree
    const char* victim;  // the task it destroys
    Names updated;       // the second frame's updates
  } cases[] = {
      {"destroys itself", "B", "B", {"Root", "A", "B", "C", "D"}},
      {"destroys its next sibling", "B", "C", {"Root", "A", "B", "B1", "D"}},
      {"destroys its parent", "B1", "B", {"Root", "A", "B", "B1", "C", "D"}},
      {"destroys an earlier sibling", "C", "A", {"Root", "A", "B", "B1", "C", "D"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pum_cTask* root = MakeRoot();
    Child(root, "A");
    Child(Child(root, "B"), "B1");
    Child(root, "C");
    Child(root, "D");
    // This frame runs before the hook exists, so the edit happens in the second frame, in a tree
    // that is already initialised.
    root->UpdateTree();
    std::string victim = c.victim;
    // Probe logs its update before it runs the hook, so an editor that destroys itself still
    // appears in the list. The victim's name is copied into the hook and looked up when it runs.
    UpdateHooks()[c.editor] = [victim](Probe* self) {
      pum_cTask* t = kwGetRootTask()->FindByName(victim.c_str());
      if (t) t->Destroy();
    };
    Log().clear();
    root->UpdateTree();
    EXPECT_EQ(c.updated, WhoLogged(".update"));
    // A hook left in place would already edit the next round's first frame.
    UpdateHooks().clear();
    // Each round needs a new tree. The shutdown ends the old one and drops the registered classes,
    // so Probe has to be registered again before the next MakeRoot.
    kwTaskRegistryShutdown();
    kwRegisterTaskClass(new ProbeFactory("Probe"));
  }
}

TEST_F(Messages, HandlersThatDestroyTasksDuringABroadcast) {
  // A destroys itself when it hears the message; B still hears it.
  MessageHooks()["A"] = [](Probe* self, int message, intptr_t, intptr_t) {
    // The test on the message matters: while A is being destroyed, its stopping child A1 sends
    // message 3 to this same hook, which must not call Destroy again.
    if (message == kwMsgPointerHeld) self->Destroy();
    // After Destroy the probe is gone. An answer of 0 makes Probe return at once, whereas -1 would
    // make it go on and read its own parameters.
    return 0;
  };
  root_->BroadcastToChildren(kwMsgPointerHeld, 0, 0, 0);
  // A answered 0, which would normally lead on to A1, but its subtree no longer exists.
  EXPECT_EQ((Names{"A", "B", "B1"}), WhoLogged(".msg6"));
  EXPECT_EQ((Names{"B"}), ChildNames(root_));

  // B1 destroys its parent B: the broadcast ends in B's subtree without touching it.
  MessageHooks()["B1"] = [](Probe* self, int message, intptr_t, intptr_t) {
    if (message == kwMsgPointerHeld) self->parent->Destroy();
    return 0;
  };
  Log().clear();
  root_->SendEvent(kwMsgPointerHeld, 0, 0, 0, true);
  EXPECT_EQ((Names{"Root", "B", "B1"}), WhoLogged(".msg6"));
  EXPECT_EQ(nullptr, root_->firstChild);
}

TEST_F(Task, ListenersHearTasksAddedAndRemoved) {
  pum_cTask* root = MakeRoot();
  pum_cTask* watcher = Child(root, "Watcher", "Takes=99,100");
  ASSERT_TRUE(kwAddTaskListener(watcher));
  pum_cTask* t = Child(root, "T");
  // The address is turned into text while T still lives, because the checks come after its
  // destruction.
  std::string address = std::to_string(reinterpret_cast<intptr_t>(t));
  t->Destroy();
  // The second argument of message 100 is 0 here; for a move it would be the new parent.
  EXPECT_EQ((Names{"Watcher.msg99(" + address + ",0)", "Watcher.msg100(" + address + ",0)"}), LogWith("Watcher.msg"));
  EXPECT_TRUE(kwRemoveTaskListener(watcher));
  EXPECT_FALSE(kwRemoveTaskListener(watcher));
  Log().clear();
  Child(root, "U")->Destroy();
  EXPECT_TRUE(LogWith("Watcher.msg").empty());
}

// A hidden listener still hears a task go (it may point to it), not a task come.
TEST_F(Task, AHiddenListenerHearsTasksRemovedOnly) {
  pum_cTask* root = MakeRoot();
  // The loop runs the same steps once for each flag through a pointer to member. Each round makes
  // its own watcher, so the flag cleared in the first does not carry over.
  for (uint8_t pum_cTask::*flag : {&pum_cTask::active, &pum_cTask::enabled}) {
    pum_cTask* watcher = Child(root, "Watcher", "Takes=99,100");
    ASSERT_TRUE(kwAddTaskListener(watcher));
    watcher->*flag = 0;
    Log().clear();
    pum_cTask* t = Child(root, "T");
    std::string address = std::to_string(reinterpret_cast<intptr_t>(t));
    t->Destroy();
    EXPECT_EQ((Names{"Watcher.msg100(" + address + ",0)"}), LogWith("Watcher.msg"));
    // The watcher leaves the listener list before it is destroyed, so the list does not keep a
    // pointer to it.
    EXPECT_TRUE(kwRemoveTaskListener(watcher));
    watcher->Destroy();
  }
}

}  // namespace
