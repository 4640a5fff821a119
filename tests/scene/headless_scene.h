// A scene without a renderer, for the fuzz targets and benchmarks: the
// recording display system (its textures come from the pictures, their sizes
// being what counts), the picture library, a headless window, one 2D display
// list and a scratch folder the data-file layer reads.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/framework/framework.h"
#include "engine/picture/picture.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "platform/glfw2_headless.h"
#include "platform/platform.h"
#include "tests/scene/recording_display.h"

namespace headless {

inline void Quiet(const char*) {}

struct Setup {
  std::string dir;
  std::vector<std::string> written;
  picConfig pictures{256, 256, 4, 0, nullptr};  // the library keeps its address
  std::vector<uint8_t> pictureMemory;
  pum_cDisplayList2D* list = nullptr;

  explicit Setup(const char* pattern, int pictureSide = 256) {
    pictures = picConfig{pictureSide, pictureSide, 4, 0, nullptr};
    std::vector<char> name(pattern, pattern + std::string(pattern).size() + 1);
    if (!mkdtemp(name.data())) std::abort();
    dir = name.data();
    kwDataFileSetDir((dir + "/").c_str());
    kwSetErrorHandler(Quiet);
    // Tasks are made only while a window is open: the headless one.
    kwGlfwUseHeadless(true);
    if (glfwInit() != 1 || glfwOpenWindow(640, 960, 8, 8, 8, 0, 32, 0, GLFW_WINDOW) != 1) std::abort();
    core_ParamPoolInit(4000, true);
    if (!picMemSize(&pictures)) std::abort();
    pictureMemory.assign(pictures.memSize, 0);
    pictures.memBase = pictureMemory.data();
    if (!picInit(&pictures)) std::abort();
    g_pumDisplaySystem = new scenetest::RecordingDisplay;  // nothing is drawn: it records nothing
    new pum_cGLRasteriserMgr;  // lives for the run
    list = static_cast<pum_cDisplayList2D*>(pum_cRasteriser::CreateDisplayList(1));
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
    for (const std::string& w : written)
      if (w == name) return;
    written.push_back(name);
  }

  // A grey TGA of that size; 0 wide or high is a header the reader refuses.
  void WritePicture(const std::string& name, int width, int height) {
    std::vector<uint8_t> tga(18, 0);
    tga[2] = 2, tga[12] = static_cast<uint8_t>(width), tga[14] = static_cast<uint8_t>(height), tga[16] = 32,
    tga[17] = 0x28;
    tga.resize(tga.size() + static_cast<size_t>(width) * height * 4, 0x80);
    Write(name, tga.data(), tga.size());
  }

  // Every atlas and texture gone: the last frame set took them with it.
  static bool NothingLeft() {
    return g_pumDisplaySystem->GetCache(kwCacheTextureAtlases)->Count() == 0 &&
           g_pumDisplaySystem->GetTextureMgr()->Count() == 0;
  }
};

}  // namespace headless
