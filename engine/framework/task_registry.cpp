// Task registry, root task, input receivers and listeners, tick, input records.
#include "engine/framework/task_registry.h"

#include <cstring>

#include "engine/framework/debug.h"
#include "engine/framework/framework.h"
#include "engine/framework/mode_manager.h"
#include "engine/framework/param_list.h"

namespace {

pum_cListNode* g_taskClasses = nullptr;  // factories, newest first
pum_cTask* g_rootTask = nullptr;
pum_cListNode* g_inputReceivers = nullptr;  // pool nodes, payload a task
pum_cListNode* g_taskListeners = nullptr;   // pool nodes, payload a task
pum_cDisplayList2D* g_display = nullptr;
pum_cFontTable* g_fontTable = nullptr;
kwInputRecord g_inputRecords[KW_INPUT_RECORDS];

// The receiver kwTick is delivering to, and where it goes on when that one is
// removed meanwhile (its node is back in the pool by then).
pum_cPoolNode* g_tickCurrent = nullptr;
pum_cPoolNode* g_tickResume = nullptr;
bool g_tickCurrentGone = false;

bool AddToList(pum_cListNode** head, pum_cTask* task) {
  if (!task) return false;
  pum_cPoolNode* node = pum_GetNodePool()->Take(task, nullptr);
  if (!node) return false;
  node->Link(head, true);
  return true;
}

pum_cPoolNode* FindInList(pum_cListNode* head, const pum_cTask* task) {
  for (pum_cListNode* n = head; n; n = n->next) {
    pum_cPoolNode* node = static_cast<pum_cPoolNode*>(n);
    if (node->payload == task) return node;
  }
  return nullptr;
}

void EmptyList(pum_cListNode** head) {
  pum_GetNodePool()->GiveChain(static_cast<pum_cPoolNode*>(*head));
  *head = nullptr;
}

// Sends one receiver the frame's messages from record r.
void DeliverInput(pum_cTask* receiver, const kwInputRecord& r) {
  if (r.pressedBits & kwInputPointer) {
    receiver->SendEvent(kwMsgPointerPressed, r.x, r.y, 0, true);
  } else if (r.releasedBits & kwInputPointer) {
    receiver->SendEvent(kwMsgPointerReleased, r.x, r.y, 0, true);
  } else if (r.rawBits & kwInputPointer) {
    receiver->SendEvent(kwMsgPointerHeld, r.x, r.y, 0, true);
  }
  // A handler may have removed this receiver (and deleted its task).
  if (g_tickCurrentGone) return;
  uint32_t released = r.releasedBits & kwInputKeyMask;
  uint32_t pressed = r.pressedBits & kwInputKeyMask;
  uint32_t held = r.currentBits & kwInputKeyMask;
  if (released) receiver->SendEvent(kwMsgKeysReleased, released, 0, 0, true);
  if (g_tickCurrentGone) return;
  if (pressed) receiver->SendEvent(kwMsgKeysPressed, pressed, 0, 0, true);
  if (g_tickCurrentGone) return;
  if (held) receiver->SendEvent(kwMsgKeysHeld, held, 0, 0, true);
}

}  // namespace

void kwRegisterTaskClass(pum_cTaskFactory* factory) {
  if (factory) factory->Link(&g_taskClasses, false);
}

pum_cTaskFactory* kwFindTaskClass(const char* typeName) {
  for (pum_cListNode* n = g_taskClasses; n; n = n->next) {
    pum_cTaskFactory* factory = static_cast<pum_cTaskFactory*>(n);
    if (core_StrEqual(factory->GetTypeName(), typeName)) return factory;
  }
  return nullptr;
}

pum_cTask* kwCreateTask(const char* name, const char* typeName, const core_cParamList* params) {
  pum_cTaskFactory* factory = kwFindTaskClass(typeName);
  if (!factory) {
    core_Assert(false, "no task class \"%s\" for task \"%s\"", typeName ? typeName : "", name ? name : "");
    return nullptr;
  }
  return factory->Create(name, params);
}

void kwRegisterBuiltinTaskClasses() {
  // Each is linked in front, so the registry lists them in the reverse order.
  kwRegisterTaskClass(new pum_cModeMgrFactory);
  if (const auto registerAbove = kwFrameworkGetHooks()->registerTaskClasses) registerAbove();
}

pum_cTask* kwGetRootTask() { return g_rootTask; }
void kwSetRootTask(pum_cTask* root) { g_rootTask = root; }

bool kwAddInputReceiver(pum_cTask* task) { return AddToList(&g_inputReceivers, task); }

bool kwRemoveInputReceiver(pum_cTask* task) {
  pum_cPoolNode* node = FindInList(g_inputReceivers, task);
  if (!node) return false;
  if (node == g_tickCurrent) {
    g_tickCurrentGone = true;
    g_tickResume = node->GetNextNode();
    g_tickCurrent = nullptr;
  } else if (g_tickCurrentGone && node == g_tickResume) {
    g_tickResume = node->GetNextNode();
  }
  node->Unlink(&g_inputReceivers);
  pum_GetNodePool()->Give(node);
  return true;
}

int kwInputReceiverCount() { return pum_ListCount(g_inputReceivers); }

bool kwAddTaskListener(pum_cTask* task) { return AddToList(&g_taskListeners, task); }

bool kwRemoveTaskListener(pum_cTask* task) {
  pum_cPoolNode* node = FindInList(g_taskListeners, task);
  if (!node) return false;
  node->Unlink(&g_taskListeners);
  pum_GetNodePool()->Give(node);
  return true;
}

void kwNotifyTaskListeners(pum_cTask* task, int message, intptr_t b) {
  for (pum_cListNode* n = g_taskListeners; n;) {
    pum_cPoolNode* node = static_cast<pum_cPoolNode*>(n);
    n = n->next;
    pum_cTask* listener = static_cast<pum_cTask*>(node->payload);
    const intptr_t a = reinterpret_cast<intptr_t>(task);
    // A hidden listener keeps its pointers all the same: it must hear a task go.
    if (message == kwMsgTaskRemoved) {
      listener->SendNotice(message, a, b, 0, true);
    } else {
      listener->SendEvent(message, a, b, 0, true);
    }
  }
}

void kwTick() {
  if (!g_rootTask) return;
  const kwInputRecord& r = g_inputRecords[0];
  // The next receiver is read after delivery, so receivers added meanwhile get
  // this frame's input too.
  for (pum_cPoolNode* node = static_cast<pum_cPoolNode*>(g_inputReceivers); node;) {
    g_tickCurrent = node;
    g_tickCurrentGone = false;
    DeliverInput(static_cast<pum_cTask*>(node->payload), r);
    node = g_tickCurrentGone ? g_tickResume : node->GetNextNode();
  }
  g_tickCurrent = nullptr;
  g_tickResume = nullptr;
  g_tickCurrentGone = false;
  // Input may have removed the root.
  if (g_rootTask) g_rootTask->UpdateTree();
}

void kwTaskRegistryShutdown() {
  if (g_rootTask) {
    pum_cTask* root = g_rootTask;
    g_rootTask = nullptr;
    root->Destroy();
    // The root has no parent to announce its removal; a listener outside the
    // tree may still point to it.
    kwNotifyTaskListeners(root, kwMsgTaskRemoved);
    delete root;
  }
  EmptyList(&g_inputReceivers);
  EmptyList(&g_taskListeners);
  while (g_taskClasses) {
    pum_cListNode* factory = g_taskClasses;
    g_taskClasses = factory->next;
    delete factory;
  }
  g_display = nullptr;
  g_fontTable = nullptr;
}

pum_cDisplayList2D* kwGetDisplay() { return g_display; }
void kwSetDisplay(pum_cDisplayList2D* display) { g_display = display; }
pum_cFontTable* kwGetFontTable() { return g_fontTable; }
void kwSetFontTable(pum_cFontTable* table) { g_fontTable = table; }

kwInputRecord* kwInputGetRecord(int index) {
  if (index < 0 || index >= KW_INPUT_RECORDS) return nullptr;
  return &g_inputRecords[index];
}

void kwInputClear() { memset(g_inputRecords, 0, sizeof g_inputRecords); }

int kwInputCount() { return KW_INPUT_RECORDS_IN_USE; }

void kwInputUpdate() {
  kwInputPollDevices();
  kwInputStepRecords();
}

void kwInputStepRecords() {
  for (int i = 0; i < KW_INPUT_RECORDS_IN_USE; i++) {
    kwInputRecord& r = g_inputRecords[i];
    r.changedBits = r.currentBits ^ r.previousBits;
    r.pressedBits = r.changedBits & r.currentBits;
    r.releasedBits = r.changedBits & r.previousBits;
    r.previousBits = r.currentBits;
  }
}
