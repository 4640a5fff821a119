// A real window (640 x 960, Xvfb and Mesa) that the scene draws in: the picture
// library, the renderer over the GL driver, the window SelectTarget opens, one 2D
// display list with a camera over the whole window, the scene's task classes
// registered and a root "2DNode" task. Suites set the sizes they need in their
// constructor and make their data ready in PrepareData, before the window opens.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/framework/framework.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "tests/render/renderer_window.h"

class SceneWindowTest : public RendererWindowTest {
 protected:
  static constexpr int kWidth = 640, kHeight = 960;

  virtual void PrepareData() {}
  virtual void ReleaseData() {}
  // After the tasks are gone, while the display list still is (font tables).
  virtual void ReleaseScene() {}

  void SetUp() override {
    REQUIRE_REAL_WINDOW();
    ASSERT_NO_FATAL_FAILURE(StartRenderer());
    core_ParamPoolInit(4000, true);
    SetWindowProfile(kWidth, kHeight);
    PrepareData();

    manager = new pum_cGLRasteriserMgr;
    window = pum_cRasteriser::SelectTarget("Fenzo");
    ASSERT_NE(nullptr, window);
    list = static_cast<pum_cDisplayList2D*>(pum_cRasteriser::CreateDisplayList(1));
    kwSetDisplay(list);
    camera = list->CreateCamera(false);
    pum_sRect rect;
    rect.Set(0, 0, unitsWide, unitsHigh);
    camera->SetRect(rect);
    view = window->AddView(nullptr, 0, 0.0f, 0.0f, 1.0f, 1.0f, true);
    ASSERT_NE(nullptr, view);
    view->SetCamera(camera, 0);
    kwRegisterBuiltinTaskClasses();
    kwRegisterSceneTaskClasses();
    core_cParamList none;
    root = kwCreateTask("Scene", "2DNode", &none);
    kwSetRootTask(root);
    root->Init(false);
  }

  void TearDown() override {
    if (!started) return;
    kwTaskRegistryShutdown();
    ReleaseScene();
    if (window) window->DestroyViews();
    pum_cRasteriser::DestroyDisplayList(list);
    kwSetDisplay(nullptr);
    delete manager;
    delete g_pumDisplaySystem;
    glfwCloseWindow();
    ReleaseData();
    RendererWindowTest::TearDown();
  }

  // The frame's update and its draw.
  static void Frame() {
    pum_cRasteriser::UpdateDisplayLists();
    pum_cRasteriser::Render();
  }

  // The window's pixels, R G B, rows top down.
  static std::vector<unsigned char> Capture() {
    std::vector<unsigned char> rgb((size_t)kWidth * kHeight * 3), rows(rgb.size());
    kwGL.PixelStorei(GL_PACK_ALIGNMENT, 1);
    kwGL.ReadBuffer(GL_BACK);
    kwGL.ReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    const size_t row = (size_t)kWidth * 3;
    for (int y = 0; y < kHeight; ++y) std::copy_n(&rgb[(size_t)(kHeight - 1 - y) * row], row, &rows[(size_t)y * row]);
    return rows;
  }
  // Draws the frame and, for review, writes it to FENZO_REVIEW_DIR/<name>.ppm.
  static std::vector<unsigned char> Draw(const char* name) {
    Frame();
    std::vector<unsigned char> rgb = Capture();
    if (const char* dir = std::getenv("FENZO_REVIEW_DIR")) {
      const std::string path = std::string(dir) + "/" + name + ".ppm";
      FILE* f = std::fopen(path.c_str(), "wb");
      EXPECT_NE(nullptr, f) << path;
      if (f) {
        std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
        std::fwrite(rgb.data(), 1, rgb.size(), f);
        std::fclose(f);
      }
    }
    return rgb;
  }

  float unitsWide = kWidth, unitsHigh = kHeight;  // what the camera shows

  pum_cGLRasteriserMgr* manager = nullptr;
  pum_cViewTarget* window = nullptr;
  pum_cDisplayList2D* list = nullptr;
  pum_c2DCamera* camera = nullptr;
  pum_cView* view = nullptr;
  pum_cTask* root = nullptr;
};
