// The headless scene of the fuzz targets (headless_scene.h) with the scene's
// task classes registered, the display list current and a root task.
#pragma once

#include <string>

#include "engine/framework/framework.h"
#include "tests/scene/headless_scene.h"
#include "tests/scene/tile_world.h"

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

  // "<base>.gcf" over "<base>.pix", and "<base>.lcf": a small sound tile world's files.
  void WriteLayerGraphics(const std::string& base) {
    tiletest::World w;
    w.Grid(4, 2, 6);
    const std::vector<uint8_t> gcf = paramtest::File(w.Gcf(base + ".pix")), lcf = paramtest::File(w.Lcf());
    Write(base + ".gcf", gcf.data(), gcf.size());
    Write(base + ".lcf", lcf.data(), lcf.size());
    const std::string pixels = w.Pixels();
    Write(base + ".pix", reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size());
  }

  pum_cTask* Child(pum_cTask* parent, const char* name, const char* type, const char* params) {
    core_cParamList list(params);
    return parent->CreateChild(name, type, 1, &list, true, 0);
  }
};

}  // namespace fuzzscene
