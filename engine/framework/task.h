// The task base: every screen, widget and scene item is a task in one tree,
// created by type name through its class's factory with a name and a parameter
// list. A parent owns its children and destroys them before itself. Tasks talk
// through numbered messages offered to a task's handler and, when it does not
// take them, passed down to its children. Scene tasks carry a transform node,
// which the base keeps in step where it moves, stops or hides a task.
// Depends on the heap, lists, strings, parameter lists, the task registry
// (creation, listeners, display) and the platform's window state.
#pragma once

#include <cstdint>

#include "engine/framework/engine_string.h"
#include "engine/framework/list.h"
#include "engine/framework/param_list.h"

class pum_cTask;
class pum_cTransformNode;

// Message numbers. Arguments are pointer-sized: texts, lists and tasks travel
// as their addresses. A handler answers nonzero when it took the message.
enum pum_eTaskMessage {
  // Mode manager.
  kwMsgSwitchMode = 0,     // a = type-name text of the next mode, b = its core_cParamList*
  kwMsgRememberMode = 1,   // a = type-name text, b = core_cParamList*: kept for kwMsgRecallMode
  kwMsgRecallMode = 2,     // switch to the remembered mode
  kwMsgChildStopped = 3,   // a = the child task that stopped (sent to its parent)
  // Input, sent by kwTick to the input receivers and forwarded by mode managers.
  kwMsgPointerPressed = 4,   // a = x, b = y
  kwMsgPointerReleased = 5,  // a = x, b = y
  kwMsgPointerHeld = 6,      // a = x, b = y
  kwMsgKeysPressed = 7,      // a = key bits (mask kwInputKeyMask)
  kwMsgKeysReleased = 8,     // a = key bits
  kwMsgKeysHeld = 9,         // a = key bits
  // Input zones and buttons.
  kwMsgPointerEnter = 36,     // the pointer entered an input zone
  kwMsgPointerLeave = 37,     // the pointer left the zone
  kwMsgSelect = 38,           // a = argument passed up
  kwMsgDeselect = 39,
  kwMsgClick = 40,            // a = argument passed up
  kwMsgDrag = 41,             // pointer held and moved
  kwMsgReleasedInside = 42,   // released inside the zone (sent before kwMsgClick)
  kwMsgTextEvent = 43,        // text tasks
  kwMsgFontChosen = 44,       // a = the font set just chosen
  kwMsgAnimationEnded = 45,   // animators
  kwMsgSetInputRect = 46,     // buttons
  kwMsgReserved48 = 48,       // taken by the base, nothing done
  kwMsgPassUp = 50,           // a = argument: sent on to the parent
  kwMsgAnimatorQuery = 51,    // animators answer 0
  kwMsgPoll = 52,             // liveness query (pum_cTask::Poll)
  kwMsgChildId = 58,          // a = the child's "Id"
  kwMsgNotify = 60,           // notification to the parent
  // Behaviour modules, sent to the root and passed down the tree.
  kwMsgModuleEvent61 = 61,
  kwMsgModuleEvent62 = 62,
  kwMsgModuleEvent67 = 67,
  kwMsgTimeScale = 81,        // a = scale * 4096 (unsigned)
  kwMsgModuleEvent82 = 82,
  kwMsgAction = 84,           // script and module actions
  kwMsgScriptFirst = 85,      // 85 to 97: commands of the script interpreter
  kwMsgScriptLast = 97,
  // Tree changes.
  kwMsgTaskAdded = 99,        // a = the task (to the task listeners)
  kwMsgTaskRemoved = 100,     // a = the task, b = its new parent when it only moves, else 0 (to the task listeners)
  kwMsgReparent = 101,        // a = new parent task, b = sibling task to insert after
  kwMsgReserved102 = 102,     // taken by the base, nothing done
  kwMsgProject = 103          // taken by the game's project task
};

// Base of every task class's factory; its list link chains the class registry.
class pum_cTaskFactory : public pum_cListNode {
 public:
  pum_cTaskFactory() : pum_cListNode(nullptr) {}
  ~pum_cTaskFactory() override {}
  // A new task of the class (engine heap, no parent yet); the caller owns it.
  virtual pum_cTask* Create(const char* name, const core_cParamList* params) = 0;
  // The registered type name; a static text.
  virtual const char* GetTypeName() const = 0;
};

// The factory of class T, whose constructor takes (factory, name, params).
template <class T>
class pum_cTaskFactoryOf : public pum_cTaskFactory {
 public:
  explicit pum_cTaskFactoryOf(const char* typeName) : typeName_(typeName) {}
  pum_cTask* Create(const char* name, const core_cParamList* params) override { return new T(this, name, params); }
  const char* GetTypeName() const override { return typeName_; }

 private:
  const char* typeName_;
};

// The shared default of the three key operations: answers 1.
int ReturnTrueArg(uint32_t bits);

class pum_cTask : public pum_cListNode {
 public:
  // Active and enabled, not initialised, id -1, user value 0, time scale 1.
  // The name and the parameter list (null: empty) are copied.
  pum_cTask(pum_cTaskFactory* factory, const char* name, const core_cParamList* params);
  // Releases the name and the parameters; children, parent and transform node
  // are Destroy's business.
  ~pum_cTask() override;
  pum_cTask(const pum_cTask&) = delete;
  pum_cTask& operator=(const pum_cTask&) = delete;

  // Virtual operations, in their order.
  virtual void Update() = 0;
  // Runs on first use; -> whether the task is active.
  virtual bool Init(bool force) = 0;
  // Runs before the task is unlinked and deleted; by default Stop.
  virtual void Exit();
  virtual int OnKeysReleased(uint32_t bits);  // -> 1
  virtual int OnKeysPressed(uint32_t bits);   // -> 1
  virtual int OnKeysHeld(uint32_t bits);      // -> 1
  virtual int OnPointerPressed(int x, int y);   // -> 0
  virtual int OnPointerReleased(int x, int y);  // -> 0
  virtual int OnPointerHeld(int x, int y);      // -> 0
  // Passes kwMsgClick / kwMsgSelect with a up to the parent; -> 1.
  virtual int OnClick(intptr_t a);
  virtual int OnSelect(intptr_t a);
  virtual void SetUserValue(intptr_t value);
  virtual intptr_t GetUserValue();
  // The base handler; nonzero when the message was taken.
  virtual int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c);

  // The factory's type name ("" without a factory).
  const char* GetTypeName() const;

  // Creates a child of the registered type (kwCreateTask) with a copy of the
  // parameters. atEnd true: it becomes the last child; false: the first (it is
  // not an at-front flag). A
  // child created active is initialised now (Init(false)); one created inactive
  // waits for its first update. Listeners hear kwMsgTaskAdded. -> the child; null
  // (reported, nothing created) for an unknown type name. When the window has
  // been closed the program ends here instead.
  pum_cTask* CreateChild(const char* name, const char* typeName, uint8_t active, const core_cParamList* params,
                         bool atEnd, intptr_t userValue);
  // Links the child: atEnd true after the last child, else in front.
  void AddChild(pum_cTask* child, bool atEnd);
  // Links the child right after `after` when that is a child of this task, else
  // in front.
  void InsertChildAfter(pum_cTask* child, pum_cTask* after);
  // Listeners hear kwMsgTaskRemoved, then the child is unlinked (parent and
  // sibling cleared). Nothing when it is not a child of this task.
  void RemoveChild(pum_cTask* child);
  // InsertChildAfter, listeners hear kwMsgTaskAdded, and the child's transform
  // node goes under this task's node (or the current display's root) after the
  // node of `after`.
  void InsertChildAfterNotify(pum_cTask* child, pum_cTask* after);

  // Destroys the subtree, each task after its descendants; then, when the task
  // has a parent: Exit, removal, delete. A task without a parent keeps itself.
  void Destroy();
  // The children of this task, then its following siblings, then (with a
  // parent) the task itself: every task after its descendants, siblings from
  // the last to the first.
  void DestroySiblingsAndChildren();
  // Moves the task (which must have a parent) under newParent after `after`,
  // its transform node with it: listeners hear kwMsgTaskRemoved (b = newParent,
  // the task lives on), then kwMsgTaskAdded. Nothing without a parent or a new
  // parent.
  void Reparent(pum_cTask* newParent, pum_cTask* after);
  // This task or the first of that name below it, depth first; null when none.
  pum_cTask* FindByName(const char* name);

  // The per-frame update of the subtree: an uninitialised task runs Init(false)
  // and is updated when that answers true; an initialised inactive one hides
  // its subtree. Tasks destroyed during the walk are skipped safely.
  void UpdateTree();
  // Init(true) on the task and on every task below it.
  void InitTree();
  // Init(false) when not initialised, else the active flag.
  bool IsActive();
  // An Init for classes that need nothing else: work word 0, active, initialised.
  bool InitDefault(bool force);
  // Tells the parent (kwMsgChildStopped), destroys the transform-node subtree
  // (descendant tasks whose nodes were in it are left with none), id -1,
  // enabled 1.
  void Stop();

  // Delivery. SendEvent: when this task is active and enabled, its handler,
  // then with broadcast the children when the handler did not take it.
  // SendToParent: the same on the parent (whose children include this task).
  // BroadcastToChildren: each active and enabled child's handler, descending
  // into the children of those that do not take it. Each -> the first handler's
  // answer (0 when nothing was delivered).
  int SendEvent(int message, intptr_t a, intptr_t b, intptr_t c, bool broadcast);
  // SendEvent whatever this task's active and enabled flags: for notices a
  // hidden task must not miss (a task leaving the tree that it points to).
  int SendNotice(int message, intptr_t a, intptr_t b, intptr_t c, bool broadcast);
  int SendToParent(int message, intptr_t a, intptr_t b, intptr_t c);
  void BroadcastToChildren(int message, intptr_t a, intptr_t b, intptr_t c);
  // 1 when the handler answers kwMsgPoll with nonzero.
  bool Poll();

  // The named parameter's value, else def, as a new string.
  core_cString GetParam(const char* paramName, const char* def) const;
  // Adds (dx, dy) to the transform node's local position (a 2D node); nothing
  // without a transform node. Some callers know it as SetPosition.
  void MoveBy(float dx, float dy);
  // active = flag, and the transform node's visibility.
  void SetVisible(bool flag);

  // The fields, in order.
  pum_cTaskFactory* factory;
  uint8_t initialised;
  uint8_t active;   // updated and receives messages
  uint8_t enabled;  // receives messages (with active)
  pum_cTask* parent;
  pum_cTask* nextSibling;
  pum_cTask* firstChild;
  int32_t id;                        // -1: none
  pum_cTransformNode* transformNode;  // made by scene subclasses; owned
  core_cString name;
  core_cParamList params;
  intptr_t userValue;  // pointer-sized: tasks keep addresses here
  int32_t workWord;    // the subclasses' (the mode manager's mode value)
  float timeScale;

 private:
  // RemoveChild's work; listeners hear kwMsgTaskRemoved with b = movingTo, the
  // new parent when the child only moves (Reparent), else null.
  void UnlinkChild(pum_cTask* child, pum_cTask* movingTo);
};

// A scope standing on a task while handlers run that may delete it. The tree's
// walks stand on their tasks this way; a task that sends a message and then
// goes on with its own state watches itself, and stops when Gone(). Deleting a
// task clears `current` in every watch on it and moves `next` (the child a walk
// visits next) past it when it leaves its sibling list.
class pum_cTaskWatch {
 public:
  explicit pum_cTaskWatch(pum_cTask* task, pum_cTask* nextChild = nullptr);
  ~pum_cTaskWatch();
  pum_cTaskWatch(const pum_cTaskWatch&) = delete;
  pum_cTaskWatch& operator=(const pum_cTaskWatch&) = delete;
  // The task was deleted since the watch began.
  bool Gone() const { return current == nullptr; }

  pum_cTask* current;
  pum_cTask* next;
  pum_cTaskWatch* const outer;  // the watch begun before this one
};
