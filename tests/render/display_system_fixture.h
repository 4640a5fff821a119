// The display system over the recording GL and the headless window layer: a
// recorded window open that also opens the headless window.
#pragma once

#include "engine/framework/framework.h"
#include "engine/render/view_target.h"
#include "platform/glfw2_headless.h"
#include "platform/platform.h"
#include "tests/render/texture_fixture.h"

class DisplaySystem : public TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    kwGlfwUseHeadless(true);
    kwHeadlessReset();
    glfwInit();
    // The recorded open also opens the headless window, so the title has a window.
    kwGL.OpenWindow = [](int w, int h, int r, int g, int b, int a, int depth, int stencil, int mode) -> int {
      fake::Record<void>("OpenWindow", w, h, r, g, b, a, depth, stencil, mode);
      return glfwOpenWindow(w, h, r, g, b, a, depth, stencil, mode);
    };
    core_ParamPoolInit(200, true);
    g_pumCurrentTarget = nullptr;
  }
  void TearDown() override {
    glfwTerminate();
    kwGlfwUseHeadless(false);
    TextureTest::TearDown();
  }
};
