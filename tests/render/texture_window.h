// A real window under Xvfb with the picture library and the renderer set up for
// texture tests: a 256 x 256 window, 32 texture slots, 512 x 512 pictures.
#pragma once

#include <gtest/gtest.h>

#include "engine/render/gl_table.h"
#include "engine/render/renderer.h"
#include "tests/render/renderer_window.h"

class TextureWindowTest : public RendererWindowTest {
 protected:
  TextureWindowTest() {
    pictureSide = 512;
    textureHandles = 32;
    spareBytes = 4u << 20;
  }
  void SetUp() override {
    REQUIRE_REAL_WINDOW();
    ASSERT_NO_FATAL_FAILURE(StartRenderer());
    testing::internal::CaptureStdout();
    const int opened = kwRenderOpen(256, 256, 24, 0, 0);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(1, opened);
    // The probe's accumulation pass has no accumulation buffer here.
    while (kwGL.GetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override {
    if (!started) return;
    kwGammaRestore();
    glfwCloseWindow();
    RendererWindowTest::TearDown();
  }
};
