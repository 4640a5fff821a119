// The mode manager: a task that keeps one mode task (a screen, a game state)
// as its child and replaces it on request. A switch is carried out over the
// next three updates (requested, replace, publish) so that the task asking for
// it is never destroyed while it runs; the pointer and key messages it forwards
// to its mode task are dropped until the switch is published.
#pragma once

#include <cstdint>

#include "engine/framework/engine_string.h"
#include "engine/framework/param_list.h"
#include "engine/framework/task.h"

class pum_cModeMgr : public pum_cTask {
 public:
  // Switch states.
  enum { kIdle = 0, kRequested = 1, kReplace = 2, kPublish = 3 };

  pum_cModeMgr(pum_cTaskFactory* factory, const char* name, const core_cParamList* params);
  ~pum_cModeMgr() override;

  // Runs Step; the mode manager reads its children after it, so a mode task
  // created by the step is updated in the same frame.
  void Update() override;
  // The default init, no mode, then a request for the "StartTaskType" mode with
  // the "StartTaskParams" text parsed as its parameters (none when empty). -> true.
  bool Init(bool force) override;
  // kwMsgSwitchMode, kwMsgRememberMode, kwMsgRecallMode, the input messages
  // (forwarded to the forward target, broadcast, always answered 1) and
  // kwMsgPoll (1 when the current mode task answers it); others go to the base.
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override;
  // One update of the switch: requested -> replace -> (old destroyed, next
  // created active in front) publish -> (mode value, forward target) idle.
  virtual void Step();

  // Requests a switch to a mode of the type (copied; null or empty: no mode)
  // with a copy of the parameters (null: none) and the value published with it.
  // A later request before the replace step replaces this one.
  void SetMode(const char* typeName, const core_cParamList* modeParams, int value);
  // Keeps a mode for kwMsgRecallMode.
  void Remember(const char* typeName, const core_cParamList* modeParams);
  // Forwarded input goes to the current mode task (true) or nowhere (false).
  void EnableForward(bool flag);

  // The value of the mode in force: -1 from a request until it is published.
  int GetModeValue() const { return workWord; }

  // The fields, in order.
  pum_cTask* current;        // the current mode task, a child; null when none
  pum_cTask* forwardTarget;  // receives forwarded input; null during a switch
  pum_cTask* old;            // destroyed at the replace step
  core_cString nextType;
  core_cParamList nextParams;
  core_cString rememberedType;
  core_cParamList rememberedParams;
  int32_t pendingValue;  // the value given with the latest request
  int16_t state;
};

class pum_cModeMgrFactory : public pum_cTaskFactoryOf<pum_cModeMgr> {
 public:
  pum_cModeMgrFactory() : pum_cTaskFactoryOf<pum_cModeMgr>("ModeMgr") {}
};
