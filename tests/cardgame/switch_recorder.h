// A screen manager's stand-in for screen tests: the parent of a screen, it
// records each switch the screen asks for (message 0: the type name and a
// copy of the parameter list) and does none.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/scene.h"

class SwitchRecorder : public pum_c2DNode {
 public:
  SwitchRecorder(pum_cTaskFactory* f, const char* n, const core_cParamList* p) : pum_c2DNode(f, n, p) {}
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override {
    if (message != kwMsgSwitchMode) return pum_c2DNode::HandleMessage(message, a, b, c);
    to.push_back(reinterpret_cast<const char*>(a));
    params = b ? *reinterpret_cast<const core_cParamList*>(b) : core_cParamList();
    return 1;
  }
  std::vector<std::string> to;
  core_cParamList params;
};
