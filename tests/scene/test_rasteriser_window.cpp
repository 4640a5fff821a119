// The program window through the GL window target on a real display (Xvfb and
// Mesa): the open, the frame clock, and one frame read back: a frame-set quad
// over the background colour, under the fade at half.
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "engine/framework/framework.h"
#include "engine/render/gl_table.h"
#include "engine/render/render.h"
#include "engine/render/render_internal.h"
#include "engine/scene/rasteriser.h"
#include "tests/render/renderer_window.h"
#include "tests/render/scene_doubles.h"

// The GL driver keeps allocations until exit; its leaks are not ours to report.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

class DisplayWindow : public RendererWindowTest {
 protected:
  void SetUp() override {
    REQUIRE_REAL_WINDOW();
    ASSERT_NO_FATAL_FAILURE(StartRenderer());
    core_ParamPoolInit(200, true);
    SetWindowProfile(128, 128);
  }
  void TearDown() override {
    if (!started) return;
    delete g_pumDisplaySystem;
    delete manager;
    glfwCloseWindow();
    RendererWindowTest::TearDown();
  }

  pum_cGLRasteriserMgr* manager = nullptr;
};


TEST_F(DisplayWindow, StartUpOpensTheWindowAndDrawsAFrame) {
  manager = new pum_cGLRasteriserMgr;
  auto* window = dynamic_cast<pum_cGLWindow*>(pum_cRasteriser::SelectTarget("Fenzo"));
  ASSERT_NE(nullptr, window);
  EXPECT_EQ(1, glfwGetWindowParam(GLFW_OPENED));
  EXPECT_EQ(128, window->GetWidth());
  EXPECT_EQ(128, window->GetHeight());
  kwClockStateView clock;
  kwClockGetState(&clock);
  EXPECT_TRUE(clock.started);

  // A white texture (an empty one is made of 0xFF bytes) tinted red by the corners.
  core_cParamList params("Create=1 Width=32 Height=32");
  auto* white = static_cast<pum_cGLTexture*>(g_pumDisplaySystem->CreateTexture("NULL", &params));
  ASSERT_GE(white->GetSlot(), 0);
  doubles::Atlas atlas;
  atlas.pairs.push_back({white, nullptr});
  doubles::FrameSet frames;
  frames.atlas = &atlas;
  frames.frame.width = 32, frames.frame.height = 32;
  frames.frame.uMax = 1.0f, frames.frame.vMax = 1.0f;
  for (int c = 0; c < 4; ++c) frames.movable.SetCornerColour(1.0f, 0.0f, 0.0f, c);
  pum_sRenderRecord record;
  record.kind = kwRecordFrameSet;
  record.frameSetEx = &frames;
  record.alpha = 1.0f;

  doubles::Camera camera(g_pumDisplaySystem);
  camera.records.push_back(&record);
  pum_cView* view = new pum_cView;
  view->UpdateRect(window->GetWidth(), window->GetHeight());
  view->SetCamera(0, &camera);
  view->SetLayerFlag(0, 1);
  float* fill = view->GetSlotMatrix();  // alpha, red, green, blue
  fill[0] = 1.0f, fill[1] = 0.0f, fill[2] = 0.0f, fill[3] = 1.0f;
  ASSERT_EQ(1, window->AddView(view));

  g_pumFadeEnabled = 1;
  g_pumFadeAlpha = 0.5f;
  pum_cRasteriser::Render();
  EXPECT_EQ(1, g_pumDisplaySystem->GetTargetsRendered());
  EXPECT_EQ(1, g_pumDisplaySystem->m_stats[kwStatQuads]);

  // The quad spans the view's centre to 32 pixels right and down.
  const Pixel quad = ReadPixel(80, 48);
  EXPECT_NEAR(128, quad.r, 2);
  EXPECT_EQ(0, quad.g);
  EXPECT_EQ(0, quad.b);
  for (const auto& at : {std::make_pair(10, 10), std::make_pair(80, 80), std::make_pair(40, 48)}) {
    const Pixel back = ReadPixel(at.first, at.second);
    EXPECT_EQ(0, back.r) << at.first << "," << at.second;
    EXPECT_NEAR(128, back.b, 2) << at.first << "," << at.second;
  }

  window->DestroyViews();
  white->Release();
}

}  // namespace
