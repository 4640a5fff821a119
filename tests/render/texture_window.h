// A real window under Xvfb with the picture library and the renderer set up for
// texture tests: a 256 x 256 window, 32 texture slots, 512 x 512 pictures.
#pragma once

#include <cfenv>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/framework/random_math.h"
#include "engine/picture/picture.h"
#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"
#include "tests/render/real_window.h"

class TextureWindowTest : public RealWindowTest {
 protected:
  void SetUp() override {
    REQUIRE_REAL_WINDOW();
    std::fesetround(FE_TOWARDZERO);
    kwGLUseDriver();
    kwMathInit();
    pictures = picConfig{512, 512, 4, 0, nullptr};
    ASSERT_EQ(1, picMemSize(&pictures));
    pictureBlock.assign(pictures.memSize, 0);
    pictures.memBase = pictureBlock.data();
    ASSERT_EQ(1, picInit(&pictures));
    config = kwRenderConfig();
    config.MaxTextureHandles = 32;
    config.MaxUvChannels = 2;
    config.MaxDisplayList2D = 4;
    ASSERT_EQ(1, kwRenderMemSize(&config));
    config.MemSize += 4u << 20;
    block.assign(config.MemSize, 0);
    config.Base = block.data();
    ASSERT_EQ(1, kwRenderInit(&config));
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
    std::fesetround(FE_TONEAREST);
  }

  picConfig pictures{};
  std::vector<uint8_t> pictureBlock;
  kwRenderConfig config{};
  std::vector<uint8_t> block;
};
