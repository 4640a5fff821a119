// The framework's task machinery: the registry of task classes (factories found
// by type name), creation by type name, the root of the task tree, the input
// receivers and the task listeners, the per-frame tick (input messages, then
// the tree update), the input records the devices fill, and the current display
// list and font table that tasks reach. Main thread only.
#pragma once

#include <cstdint>

#include "engine/framework/list.h"
#include "engine/framework/task.h"

class core_cParamList;
class pum_cDisplayList2D;
class pum_cFontTable;

// ---------------------------------------------------------------------------
// Task classes

// Links the factory (from the engine's operator new; the registry owns it) in
// front of the registry: it shadows an earlier class of the same type name.
// Nothing for null.
void kwRegisterTaskClass(pum_cTaskFactory* factory);
// The first factory from the front whose type name equals the text exactly;
// null when none.
pum_cTaskFactory* kwFindTaskClass(const char* typeName);
// A new task of the type, with no parent; the caller owns it. Null (reported
// through core_Assert, nothing created) for a type name no class answers.
pum_cTask* kwCreateTask(const char* name, const char* typeName, const core_cParamList* params);
// Registers the engine's built-in classes: the framework's own ("ModeMgr"),
// then those of the layers above through the start-up's hooks
// (registerTaskClasses: the scene's kwRegisterSceneTaskClasses).
void kwRegisterBuiltinTaskClasses();

// ---------------------------------------------------------------------------
// The tree

// The root task; null until start-up sets it.
pum_cTask* kwGetRootTask();
// Makes the task (no parent, caller keeps it alive) the root; null: no root.
void kwSetRootTask(pum_cTask* root);

// Input receivers get the input messages of kwTick, first registered first.
// -> true when registered; false when the node pool is empty (or for null).
bool kwAddInputReceiver(pum_cTask* task);
// Removes the task's first registration and gives its node back to the pool;
// safe while kwTick delivers. -> true when it was registered.
bool kwRemoveInputReceiver(pum_cTask* task);
// Number of registrations.
int kwInputReceiverCount();

// Task listeners hear kwMsgTaskAdded and kwMsgTaskRemoved (a = the task). The
// engine registers none itself. Add -> false when the pool is empty (or null);
// Remove -> true when it was registered.
bool kwAddTaskListener(pum_cTask* task);
bool kwRemoveTaskListener(pum_cTask* task);
// Offers the message (a = task, b) to each listener, broadcast; kwMsgTaskRemoved
// reaches a listener whatever its active and enabled flags.
void kwNotifyTaskListeners(pum_cTask* task, int message, intptr_t b = 0);

// The frame's input delivery and tree update: nothing without a root. For each
// input receiver, from input record 0: one pointer message (pressed, else
// released, else held, with x and y), then the key messages released,
// pressed, held (bits masked with kwInputKeyMask) that are not zero; then the
// root's UpdateTree.
void kwTick();

// Destroys the tree (the root too, announced to the listeners after the tasks
// below it), empties the receivers and listeners (nodes back to the pool) and
// deletes every registered factory. For tests and the end of the program; the
// engine heap must still be the one they came from.
void kwTaskRegistryShutdown();

// ---------------------------------------------------------------------------
// Display list and fonts

// The display list whose root node takes the transform nodes of tasks whose
// parent has none; null until set.
pum_cDisplayList2D* kwGetDisplay();
void kwSetDisplay(pum_cDisplayList2D* display);
// The font table that the scene's kwGetFont reads (not owned); null until set.
pum_cFontTable* kwGetFontTable();
void kwSetFontTable(pum_cFontTable* table);

// ---------------------------------------------------------------------------
// Input records

// Bits of a record. The pointer button of the pointer messages, and the bits
// that make key messages (the Alt keys make none).
enum {
  kwInputRight = 0x0001,
  kwInputLeft = 0x0002,
  kwInputUp = 0x0004,
  kwInputDown = 0x0008,
  kwInputLAlt = 0x0040,
  kwInputRAlt = 0x0080,
  kwInputSpace = 0x0100,    // also the right mouse button
  kwInputPointer = 0x0200,  // RCTRL, also the left mouse button
  kwInputKpAdd = 0x0400,    // also the middle mouse button
  kwInputLShift = 0x0800,
  kwInputKpSub = 0x1000,
  kwInputLCtrl = 0x2000,
  kwInputHome = 0x4000,
  kwInputKeyMask = 0x7F0F
};

// Number of records kept (one per player) and in use.
#define KW_INPUT_RECORDS 2
#define KW_INPUT_RECORDS_IN_USE 1

// One player's input of a frame. The devices write raw and current bits,
// position and inside; kwInputUpdate derives the rest.
struct kwInputRecord {
  uint32_t rawBits;       // as read from the devices
  uint32_t currentBits;   // counting as down this frame
  uint32_t previousBits;  // current bits of the previous frame
  uint32_t changedBits;   // current ^ previous
  uint32_t pressedBits;   // changed & current
  uint32_t releasedBits;  // changed & previous
  uint16_t holdCounter;
  int32_t x, y;                  // pointer position, window pixels
  int32_t previousX, previousY;  // position of the previous poll
  uint8_t inside;  // 1 when 0 < x < display width and 0 < y < display height
  int32_t deviceValues[5];
  const float* devicePosition;  // the pointer device's (x, y) floats; null without one
  uint8_t feedback;             // set by the game
  uint8_t deviceFlag;
};

// Record 0 or 1; null for any other index.
kwInputRecord* kwInputGetRecord(int index);
// Both records all zero.
void kwInputClear();
// Records in use (KW_INPUT_RECORDS_IN_USE).
int kwInputCount();
// The frame's input step: the devices' poll (kwInputPollDevices), then
// kwInputStepRecords.
void kwInputUpdate();
// For each record in use: changed = current ^ previous, pressed = changed &
// current, released = changed & previous, previous = current.
void kwInputStepRecords();
// The input devices' per-frame poll into the records (engine/framework/input.cpp).
void kwInputPollDevices();
