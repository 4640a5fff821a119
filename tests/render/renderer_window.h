// The renderer started for a real window under Xvfb: rounding toward zero (as
// the engine runs), the GL driver's table, the picture library and the renderer
// in blocks of the suite's own. Suites set the sizes in their constructor; the
// window opens after StartRenderer, through kwRenderOpen or the rasteriser's
// window target.
#pragma once

#include <cfenv>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/framework/framework.h"
#include "engine/picture/picture.h"
#include "engine/render/gl_display_system.h"
#include "engine/render/gl_table.h"
#include "engine/render/renderer.h"
#include "tests/render/real_window.h"

class RendererWindowTest : public RealWindowTest {
 protected:
  // Call as ASSERT_NO_FATAL_FAILURE(StartRenderer()) after REQUIRE_REAL_WINDOW().
  void StartRenderer() {
    std::fesetround(FE_TOWARDZERO);
    kwGLUseDriver();
    kwMathInit();
    pictures = picConfig{pictureSide, pictureSide, 4, 0, nullptr};
    ASSERT_EQ(1, picMemSize(&pictures));
    pictureBlock.assign(pictures.memSize, 0);
    pictures.memBase = pictureBlock.data();
    ASSERT_EQ(1, picInit(&pictures));
    config = kwRenderConfig();
    config.MaxTextureHandles = textureHandles;
    config.MaxUvChannels = 2;
    config.MaxDisplayList2D = meshSlots2D;
    ASSERT_EQ(1, kwRenderMemSize(&config));
    config.MemSize += spareBytes;
    block.assign(config.MemSize, 0);
    config.Base = block.data();
    ASSERT_EQ(1, kwRenderInit(&config));
  }

  // What the rasteriser's window opens with: the profile's display size, no
  // fade and no background picture.
  static void SetWindowProfile(int width, int height) {
    core_gProfile.displayWidth = width;
    core_gProfile.displayHeight = height;
    g_pumFadeAlpha = 0.0f;
    g_pumFadeEnabled = 0;
    g_pumBackgroundTexture = -1;
  }

  // Derived suites close their window first.
  void TearDown() override { std::fesetround(FE_TONEAREST); }

  int pictureSide = 256;           // largest picture side
  int textureHandles = 16;
  int meshSlots2D = 4;             // 2D meshes the renderer keeps
  uint32_t spareBytes = 1u << 20;  // renderer memory beyond its tables
  picConfig pictures{};
  std::vector<uint8_t> pictureBlock;
  kwRenderConfig config{};
  std::vector<uint8_t> block;
};
