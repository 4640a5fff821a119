// The headless scene of the fuzz targets (headless_scene.h) with the scene's
// task classes registered, the display list current and a root task.
#pragma once

#include <string>

#include "engine/framework/task_registry.h"
#include "tests/scene/headless_scene.h"

namespace fuzzscene {

// Lives for the whole run.
struct Scene : headless::Setup {
  pum_cTask* root = nullptr;

  explicit Scene(const char* name) : headless::Setup((std::string("/tmp/fenzo_fuzz_") + name + "_XXXXXX").c_str()) {
    kwSetDisplay(list);
    kwRegisterBuiltinTaskClasses();
    kwRegisterSceneTaskClasses();
    core_cParamList none;
    root = kwCreateTask("Root", "2DNode", &none);
    kwSetRootTask(root);
    root->Init(false);
  }

  pum_cTask* Child(pum_cTask* parent, const char* name, const char* type, const char* params) {
    core_cParamList list(params);
    return parent->CreateChild(name, type, 1, &list, true, 0);
  }
};

}  // namespace fuzzscene
