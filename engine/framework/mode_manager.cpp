// Mode manager: a switch spread over three updates.
#include "engine/framework/mode_manager.h"

// Keeps a pending request in nextType, nextParams and pendingValue until Step, run by each Update,
// carries it out. Init and the switch and recall messages all end in SetMode, which fills those
// fields and sets state back to kRequested. Step then walks the state to kIdle, destroying the
// child marked in old and creating the next one on the way. HandleMessage passes input to
// forwardTarget, which SetMode clears and the publish step sets again.
pum_cModeMgr::pum_cModeMgr(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
    : pum_cTask(factory, name, params),
      current(nullptr),
      forwardTarget(nullptr),
      old(nullptr),
      pendingValue(0),
      state(kIdle) {}

pum_cModeMgr::~pum_cModeMgr() {}

void pum_cModeMgr::Update() { Step(); }

bool pum_cModeMgr::Init(bool force) {
  InitDefault(force);
  current = nullptr;
  forwardTarget = nullptr;
  old = nullptr;
  pendingValue = 0;
  state = kIdle;
  core_cString type = GetParam("StartTaskType", "");
  if (!type.IsEmpty()) {
    core_cString text = GetParam("StartTaskParams", "");
    core_cParamList startParams(text.GetText());
    // startParams ends with this block, while the task is created updates later; SetMode has
    // copied the list by then.
    SetMode(type.GetText(), &startParams, 0);
  }
  return true;
}

void pum_cModeMgr::SetMode(const char* typeName, const core_cParamList* modeParams, int value) {
  nextType.Set(typeName);
  // A caller may hand in nextParams itself, which then already holds the right values and is left
  // alone.
  if (modeParams != &nextParams) {
    if (modeParams) {
      nextParams = *modeParams;
    } else {
      nextParams.Clear();
    }
  }
  pendingValue = value;
  workWord = -1;
  forwardTarget = nullptr;
  // Before the replace step a second request marks the same running task again. After it, the new
  // task is marked and its unpublished value is dropped.
  old = current;
  state = kRequested;
}

void pum_cModeMgr::Remember(const char* typeName, const core_cParamList* modeParams) {
  rememberedType.Set(typeName);
  if (modeParams == &rememberedParams) return;
  if (modeParams) {
    rememberedParams = *modeParams;
  } else {
    rememberedParams.Clear();
  }
}

void pum_cModeMgr::EnableForward(bool flag) { forwardTarget = flag ? current : nullptr; }

void pum_cModeMgr::Step() {
  switch (state) {
    case kIdle: break;
    // This update only moves the state on. A switch passes through states 1, 2, 3 and 0, and the
    // tasks change in its second update.
    case kRequested: state = kReplace; break;
    case kReplace:
      if (old) {
        pum_cTask* leaving = old;
        old = nullptr;
        // EnableForward during the switch, or the new mode's Init, must not
        // reach the task being destroyed.
        if (current == leaving) current = nullptr;
        if (forwardTarget == leaving) forwardTarget = nullptr;
        leaving->Destroy();
      }
      // The type name doubles as the mode task's name.
      current = nextType.IsEmpty()
                    ? nullptr
                    : CreateChild(nextType.GetText(), nextType.GetText(), 1, &nextParams, false, 0);
      state = kPublish;
      break;
    case kPublish:
      workWord = pendingValue;
      forwardTarget = current;
      state = kIdle;
      break;
    default: state++; break;
  }
}

int pum_cModeMgr::HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) {
  switch (message) {
    case kwMsgSwitchMode:
      SetMode(reinterpret_cast<const char*>(a), reinterpret_cast<const core_cParamList*>(b), 0);
      return 1;
    case kwMsgRememberMode:
      Remember(reinterpret_cast<const char*>(a), reinterpret_cast<const core_cParamList*>(b));
      return 1;
    case kwMsgRecallMode:
      // The remembered pair is copied, not used up, so the same mode can be recalled again.
      SetMode(rememberedType.GetText(), &rememberedParams, 0);
      return 1;
    case kwMsgPointerPressed:
    case kwMsgPointerReleased:
    case kwMsgPointerHeld:
    case kwMsgKeysPressed:
    case kwMsgKeysReleased:
    case kwMsgKeysHeld:
      if (forwardTarget) forwardTarget->SendEvent(message, a, b, c, true);
      return 1;
    case kwMsgPoll: return current && current->Poll() ? 1 : 0;
    default: return pum_cTask::HandleMessage(message, a, b, c);
  }
}
