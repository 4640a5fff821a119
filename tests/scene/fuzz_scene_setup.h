// What the scene's fuzz targets over animated items share: a display system
// that draws nothing (its caches real), the rasteriser with one 2D list made
// current, the headless window tasks need, the scene's task classes under a
// root, a five-frame atlas "cards.tex", and files written into a folder of
// the run's own.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/framework/data_file.h"
#include "engine/framework/debug.h"
#include "engine/framework/param_list.h"
#include "engine/framework/task_registry.h"
#include "engine/picture/picture.h"
#include "engine/render/display_system.h"
#include "engine/render/gl_texture.h"
#include "engine/render/resource_cache.h"
#include "engine/scene/scene.h"
#include "platform/glfw2.h"
#include "platform/glfw2_backend.h"
#include "tests/framework/test_param_file_helpers.h"

namespace fuzzscene {

class Display : public pum_cDisplaySystem {
 public:
  Display() {
    caches_[kwCacheTextures] = new pum_cGLTextureMgr;
    CreateManagers("");
  }
  pum_cViewTarget* OpenWindow(const char*, int, int, int, int, bool) override { return nullptr; }
  int RemoveWindow(pum_cViewTarget*) override { return 0; }
  void SetModelView(const float*) override {}
  void SetTransform2D(const float*) override {}
  void GetProjection(float*) override {}
  void LoadProjection(const float*) override {}
  void DrawLayer(const pum_sRenderRecord*) override {}
  void RefreshViewport(pum_cView*) override {}
  void BeginFrame(int) override {}
  void EndFrame() override {}
};

inline void Quiet(const char*) {}

struct Setup {
  std::string dir;
  std::vector<std::string> written;
  picConfig pictures{256, 256, 4, 0, nullptr};  // the library keeps its address
  std::vector<uint8_t> pictureMemory;
  pum_cDisplayList2D* list = nullptr;
  pum_cTask* root = nullptr;

  Setup() {
    char pattern[] = "/tmp/fenzo_fuzz_anim_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    dir = pattern;
    kwDataFileSetDir((dir + "/").c_str());
    kwSetErrorHandler(Quiet);
    core_ParamPoolInit(8000, true);
    if (!picMemSize(&pictures)) std::abort();
    pictureMemory.assign(pictures.memSize, 0);
    pictures.memBase = pictureMemory.data();
    if (!picInit(&pictures)) std::abort();
    kwGlfwUseHeadless(true);
    if (glfwInit() != 1 || glfwOpenWindow(640, 480, 8, 8, 8, 0, 32, 0, GLFW_WINDOW) != 1) std::abort();
    g_pumDisplaySystem = new Display;
    new pum_cGLRasteriserMgr;  // lives for the run
    list = static_cast<pum_cDisplayList2D*>(pum_cRasteriser::CreateDisplayList(1));
    kwSetDisplay(list);
    kwRegisterBuiltinTaskClasses();
    kwRegisterSceneTaskClasses();
    core_cParamList none;
    root = kwCreateTask("Root", "2DNode", &none);
    kwSetRootTask(root);
    root->Init(false);
    // A 64 x 8 grey picture cut into five frames.
    std::vector<uint8_t> tga(18, 0);
    tga[2] = 2, tga[12] = 64, tga[14] = 8, tga[16] = 32, tga[17] = 0x28;
    tga.resize(tga.size() + 64 * 8 * 4, 0x80);
    Write("p.tga", tga.data(), tga.size());
    std::string sprites;
    for (int i = 0; i < 5; ++i) {
      const uint8_t record[24] = {0, 0, 0, 0, static_cast<uint8_t>(12 * i), 0, 0, 0, 0, 0, 0, 0, 10, 0, 8, 0};
      sprites.append(reinterpret_cast<const char*>(record), sizeof record);
    }
    const std::vector<uint8_t> atlas = paramtest::File(paramtest::N(
        "Root", {{"NbSprites", "5"}}, {paramtest::N("GfxFile", {{"GfxFile", "p.tga"}}), paramtest::Data("Sprite", sprites)}));
    Write("cards.tex", atlas.data(), atlas.size());
  }

  ~Setup() {
    for (const std::string& name : written) std::remove((dir + "/" + name).c_str());
    rmdir(dir.c_str());
  }

  void Write(const std::string& name, const uint8_t* bytes, size_t size) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(bytes, 1, size, f);
    std::fclose(f);
    written.push_back(name);
  }

  // Runs every update of the tree once per scale.
  void Steps(pum_cTask* animator, const uint8_t* scales, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      animator->HandleMessage(kwMsgTimeScale, static_cast<intptr_t>(scales[i]) * 64, 0, 0);
      root->UpdateTree();
    }
  }
};

}  // namespace fuzzscene
