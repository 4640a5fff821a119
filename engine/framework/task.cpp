// Task base: tree links, per-frame update, message delivery and destruction.
#include "engine/framework/task.h"

#include "engine/framework/framework.h"
#include "engine/framework/platform_glue.h"
#include "engine/framework/task_registry.h"
#include "engine/framework/transform_node.h"
#include "platform/platform.h"

namespace {

// Every watch in progress, the latest first. Handlers may create, move and
// destroy tasks while they run; removing or deleting a task fixes every watch
// that would have touched it, so no walk reads a deleted task.
pum_cTaskWatch* g_watches = nullptr;

// The task leaves its sibling list: walks about to visit it go to its successor.
void SkipInWalks(pum_cTask* task) {
  // Watches nest when a handler starts another walk, and several may have the same task next, so
  // the whole chain is checked. The successor is read from the task itself, so this must run while
  // its nextSibling is still intact.
  for (pum_cTaskWatch* w = g_watches; w; w = w->outer)
    if (w->next == task) w->next = task->nextSibling;
}

// The task is being deleted.
void ForgetInWalks(pum_cTask* task) {
  SkipInWalks(task);
  for (pum_cTaskWatch* w = g_watches; w; w = w->outer)
    if (w->current == task) w->current = nullptr;
}

// Offers the message to the task's handler and, when not taken and descend is
// set, to its children. -> the handler's answer.
int Deliver(pum_cTask* task, int message, intptr_t a, intptr_t b, intptr_t c, bool descend) {
  // The handler may delete the task. Its destructor then clears self.current, which is tested
  // before the task is touched again.
  pum_cTaskWatch self(task);
  int taken = task->HandleMessage(message, a, b, c);
  if (!taken && descend && self.current) task->BroadcastToChildren(message, a, b, c);
  return taken;
}

// A null node is within nothing; top counts as within itself.
bool NodeIsWithin(const pum_cTransformNode* node, const pum_cTransformNode* top) {
  for (; node; node = node->parent)
    if (node == top) return true;
  return false;
}

// A task stopped while its children live: their nodes inside the subtree about
// to be destroyed must not be left dangling in them.
void ForgetNodesBelow(pum_cTask* task, const pum_cTransformNode* top) {
  // Goes through all descendants, since a grandchild's node may lie under top even when its
  // parent's does not. Nodes hung elsewhere are kept.
  for (pum_cTask* child = task->firstChild; child; child = child->nextSibling) {
    ForgetNodesBelow(child, top);
    if (NodeIsWithin(child->transformNode, top)) child->transformNode = nullptr;
  }
}

}  // namespace

// The default answer of the key handlers: 1 counts as taken, so Deliver does not pass the key on
// to the children.
int ReturnTrueArg(uint32_t) { return 1; }

// Watches form a stack through outer and must end in the reverse order of their making, as locals
// do.
pum_cTaskWatch::pum_cTaskWatch(pum_cTask* task, pum_cTask* nextChild)
    : current(task), next(nextChild), outer(g_watches) {
  g_watches = this;
}

pum_cTaskWatch::~pum_cTaskWatch() { g_watches = outer; }

pum_cTask::pum_cTask(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
    : pum_cListNode(nullptr),
      factory(factory),
      initialised(0),
      active(1),
      enabled(1),
      parent(nullptr),
      nextSibling(nullptr),
      firstChild(nullptr),
      id(-1),
      transformNode(nullptr),
      name(name),
      params(params),
      userValue(0),
      workWord(0),
      timeScale(1.0f) {}

// Only the walks are put right here. Unlinking from the parent and destroying the children must
// come before, as Destroy does.
pum_cTask::~pum_cTask() { ForgetInWalks(this); }

void pum_cTask::Exit() { Stop(); }
int pum_cTask::OnKeysReleased(uint32_t bits) { return ReturnTrueArg(bits); }
int pum_cTask::OnKeysPressed(uint32_t bits) { return ReturnTrueArg(bits); }
int pum_cTask::OnKeysHeld(uint32_t bits) { return ReturnTrueArg(bits); }
int pum_cTask::OnPointerPressed(int, int) { return 0; }
int pum_cTask::OnPointerReleased(int, int) { return 0; }
int pum_cTask::OnPointerHeld(int, int) { return 0; }

// With the default handlers a click climbs from parent to parent until an override keeps it or
// SendToParent finds no active, enabled parent. The answer is 1 even if nobody heard it.
int pum_cTask::OnClick(intptr_t a) {
  SendToParent(kwMsgClick, a, 0, 0);
  return 1;
}

int pum_cTask::OnSelect(intptr_t a) {
  SendToParent(kwMsgSelect, a, 0, 0);
  return 1;
}

void pum_cTask::SetUserValue(intptr_t value) { userValue = value; }
intptr_t pum_cTask::GetUserValue() { return userValue; }

int pum_cTask::HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) {
  switch (message) {
    case kwMsgPointerPressed: return OnPointerPressed(static_cast<int>(a), static_cast<int>(b));
    case kwMsgPointerReleased: return OnPointerReleased(static_cast<int>(a), static_cast<int>(b));
    case kwMsgPointerHeld: return OnPointerHeld(static_cast<int>(a), static_cast<int>(b));
    case kwMsgKeysPressed: return OnKeysPressed(static_cast<uint32_t>(a));
    case kwMsgKeysReleased: return OnKeysReleased(static_cast<uint32_t>(a));
    case kwMsgKeysHeld: return OnKeysHeld(static_cast<uint32_t>(a));
    case kwMsgSelect: return OnSelect(a);
    case kwMsgClick: return OnClick(a);
    case kwMsgPassUp:
      SendToParent(kwMsgPassUp, a, 0, 0);
      return 1;
    case kwMsgTimeScale:
      // Fixed point with 12 fraction bits: 4096 gives 1.0, 2048 gives 0.5. Answering 0 lets a
      // broadcast carry the scale on to the children.
      timeScale = static_cast<float>(static_cast<uint32_t>(a)) * (1.0f / 4096.0f);
      return 0;
    case kwMsgReparent:
      Reparent(reinterpret_cast<pum_cTask*>(a), reinterpret_cast<pum_cTask*>(b));
      return 1;
    case kwMsgChildStopped:
    case kwMsgPointerEnter:
    case kwMsgPointerLeave:
    case kwMsgDeselect:
    case kwMsgDrag:
    case kwMsgReleasedInside:
    case kwMsgTextEvent:
    case kwMsgFontChosen:
    case kwMsgReserved48:
    case kwMsgReserved102: return 1;
    default: return 0;
  }
}

const char* pum_cTask::GetTypeName() const { return factory ? factory->GetTypeName() : ""; }

pum_cTask* pum_cTask::CreateChild(const char* childName, const char* typeName, uint8_t childActive,
                                  const core_cParamList* childParams, bool atEnd, intptr_t childUserValue) {
  // A task asked for after the window closed ends the program.
  if (!kwSysGetWindowParam(GLFW_OPENED)) kwSysExit();
  pum_cTask* child = kwCreateTask(childName, typeName, childParams);
  if (!child) return nullptr;
  // The child is linked and has its user value before Init, so Init can rely on both. Listeners
  // hear of it last.
  AddChild(child, atEnd);
  child->SetUserValue(childUserValue);
  if (!childActive) {
    child->active = 0;
  } else if (!child->initialised) {
    child->Init(false);
  }
  kwNotifyTaskListeners(child, kwMsgTaskAdded);
  return child;
}

void pum_cTask::AddChild(pum_cTask* child, bool atEnd) {
  if (!child) return;
  child->parent = this;
  // Only the links are set: the child must not be in another list, and no listener is told. An
  // empty list takes the child as first either way.
  if (atEnd && firstChild) {
    pum_cTask* last = firstChild;
    while (last->nextSibling) last = last->nextSibling;
    child->nextSibling = nullptr;
    last->nextSibling = child;
  } else {
    child->nextSibling = firstChild;
    firstChild = child;
  }
}

void pum_cTask::InsertChildAfter(pum_cTask* child, pum_cTask* after) {
  if (!child) return;
  child->parent = this;
  // The child's parent is already this, so without the test against itself it could be linked to
  // itself. With children A, B, inserting C after A gives A, C, B; a null or foreign "after" gives
  // C, A, B.
  if (after && after != child && after->parent == this) {
    child->nextSibling = after->nextSibling;
    after->nextSibling = child;
  } else {
    child->nextSibling = firstChild;
    firstChild = child;
  }
}

void pum_cTask::RemoveChild(pum_cTask* child) { UnlinkChild(child, nullptr); }

void pum_cTask::UnlinkChild(pum_cTask* child, pum_cTask* movingTo) {
  if (!child || child->parent != this) return;
  // Listeners are told while the child is still linked; movingTo is null for a plain removal and
  // the new parent for a move.
  kwNotifyTaskListeners(child, kwMsgTaskRemoved, reinterpret_cast<intptr_t>(movingTo));
  SkipInWalks(child);
  for (pum_cTask** link = &firstChild; *link; link = &(*link)->nextSibling) {
    if (*link == child) {
      *link = child->nextSibling;
      break;
    }
  }
  child->parent = nullptr;
  child->nextSibling = nullptr;
}

void pum_cTask::InsertChildAfterNotify(pum_cTask* child, pum_cTask* after) {
  if (!child) return;
  InsertChildAfter(child, after);
  kwNotifyTaskListeners(child, kwMsgTaskAdded);
  if (!child->transformNode) return;
  // A task without a node of its own hangs the child's node under the display root.
  pum_cTransformNode* node = transformNode ? transformNode : pum_GetDisplayRoot(kwGetDisplay());
  if (node) node->InsertChildAfter(child->transformNode, after ? after->transformNode : nullptr);
}

void pum_cTask::Destroy() {
  if (firstChild) firstChild->DestroySiblingsAndChildren();
  // A task without a parent loses its children but is not itself deleted.
  if (!parent) return;
  Exit();
  // Exit runs handlers that may already have unlinked this task, so parent is read again.
  if (parent) parent->RemoveChild(this);
  delete this;
}

// Children go first, then the later siblings, then the task itself: for siblings A, B, C the order
// is C, B, A.
void pum_cTask::DestroySiblingsAndChildren() {
  if (firstChild) firstChild->DestroySiblingsAndChildren();
  if (nextSibling) nextSibling->DestroySiblingsAndChildren();
  if (!parent) return;
  Exit();
  if (parent) parent->RemoveChild(this);
  delete this;
}

void pum_cTask::Reparent(pum_cTask* newParent, pum_cTask* after) {
  if (!parent || !newParent) return;
  parent->UnlinkChild(this, newParent);
  // The node leaves its old parent before InsertChildAfterNotify hangs it under the new one.
  if (transformNode && transformNode->parent) transformNode->parent->Detach(transformNode);
  newParent->InsertChildAfterNotify(this, after);
}

pum_cTask* pum_cTask::FindByName(const char* text) {
  // Depth first, a task before its children; among equal names the first met wins.
  if (name == text) return this;
  for (pum_cTask* child = firstChild; child; child = child->nextSibling) {
    pum_cTask* found = child->FindByName(text);
    if (found) return found;
  }
  return nullptr;
}

void pum_cTask::UpdateTree() {
  pum_cTaskWatch walk(this);
  // The first update initialises the task. A false answer, or an inactive task, holds back the
  // whole subtree.
  bool ready = initialised ? active != 0 : Init(false);
  if (!ready || !walk.current) return;
  Update();
  if (!walk.current) return;
  // Read after Update, so children it has just added are visited in this same pass.
  walk.next = firstChild;
  while (walk.next && walk.current) {
    pum_cTask* child = walk.next;
    // Set before the child runs, so that SkipInWalks can correct it if the child's update removes
    // that sibling.
    walk.next = child->nextSibling;
    child->UpdateTree();
  }
}

void pum_cTask::InitTree() {
  pum_cTaskWatch walk(this);
  // Init's answer is not used: the children are initialised even when it is false.
  Init(true);
  if (!walk.current) return;
  walk.next = firstChild;
  while (walk.next && walk.current) {
    pum_cTask* child = walk.next;
    walk.next = child->nextSibling;
    child->InitTree();
  }
}

// Asking may initialise the task, so this is not a pure query.
bool pum_cTask::IsActive() { return initialised ? active != 0 : Init(false); }

bool pum_cTask::InitDefault(bool) {
  workWord = 0;
  active = 1;
  // From here UpdateTree and IsActive go by active and no longer call Init.
  initialised = 1;
  return true;
}

void pum_cTask::Stop() {
  // The parent is told first, while the node and id still stand.
  SendToParent(kwMsgChildStopped, reinterpret_cast<intptr_t>(this), 0, 0);
  if (transformNode) {
    // Must come before DestroySubtree, because it follows the parent links of nodes about to be
    // destroyed.
    ForgetNodesBelow(this, transformNode);
    transformNode->DestroySubtree();
    transformNode = nullptr;
  }
  id = -1;
  enabled = 1;
}

int pum_cTask::SendEvent(int message, intptr_t a, intptr_t b, intptr_t c, bool broadcast) {
  if (!active || !enabled) return 0;
  return Deliver(this, message, a, b, c, broadcast);
}

// Unlike SendEvent, reaches this task even when it is inactive or disabled; children are still
// filtered by BroadcastToChildren.
int pum_cTask::SendNotice(int message, intptr_t a, intptr_t b, intptr_t c, bool broadcast) {
  return Deliver(this, message, a, b, c, broadcast);
}

int pum_cTask::SendToParent(int message, intptr_t a, intptr_t b, intptr_t c) {
  if (!parent || !parent->active || !parent->enabled) return 0;
  return Deliver(parent, message, a, b, c, true);
}

void pum_cTask::BroadcastToChildren(int message, intptr_t a, intptr_t b, intptr_t c) {
  pum_cTaskWatch walk(this, firstChild);
  while (walk.next && walk.current) {
    pum_cTask* child = walk.next;
    walk.next = child->nextSibling;
    // A child that takes the message keeps it from its own children, not from its siblings.
    if (child->active && child->enabled) Deliver(child, message, a, b, c, true);
  }
}

// Asks this task's handler alone, whatever its active and enabled flags; HandleMessage answers 0
// by default.
bool pum_cTask::Poll() { return HandleMessage(kwMsgPoll, 0, 0, 0) != 0; }

core_cString pum_cTask::GetParam(const char* paramName, const char* def) const {
  return core_cString(params.GetString(paramName, def));
}

void pum_cTask::MoveBy(float dx, float dy) {
  if (!transformNode) return;
  const float pair[2] = {dx, dy};
  // The cast is unchecked: the node must be a pum_c2DTransform.
  static_cast<pum_c2DTransform*>(transformNode)->Move(pair);
}

void pum_cTask::SetVisible(bool flag) {
  // Hiding also clears active, so SendEvent refuses the task, and once it is initialised
  // UpdateTree passes over it and its children.
  active = flag ? 1 : 0;
  if (transformNode) transformNode->visible = flag ? 1 : 0;
}
