// The rasteriser manager at start-up: it makes the GL display system, whose
// window target opens the program window, over the recording GL and the
// headless window layer.
#include "engine/framework/framework.h"
#include "engine/render/render.h"
#include "engine/render/render_internal.h"
#include "engine/scene/rasteriser.h"
#include "tests/render/display_system_fixture.h"

namespace {

TEST_F(DisplaySystem, StartUpOpensTheWindowThroughTheWindowTarget) {
  core_gProfile.displayWidth = 320;
  core_gProfile.displayHeight = 480;
  pum_cGLRasteriserMgr* manager = new pum_cGLRasteriserMgr;
  ASSERT_NE(nullptr, g_pumDisplaySystem);
  ASSERT_NE(nullptr, dynamic_cast<pum_cGLDisplaySystem*>(g_pumDisplaySystem));

  pum_cViewTarget* target = pum_cRasteriser::SelectTarget("Fenzo");
  auto* window = dynamic_cast<pum_cGLWindow*>(target);
  ASSERT_NE(nullptr, window);
  EXPECT_EQ(target, g_pumCurrentTarget);
  EXPECT_EQ(target, g_pumDisplaySystem->GetWindow());
  ASSERT_EQ(1, fake::CountName("OpenWindow"));
  for (const fake::Call& call : fake::Log())
    if (call.name == "OpenWindow") {
      EXPECT_EQ(320, call.args[0]);
      EXPECT_EQ(480, call.args[1]);
    }
  EXPECT_STREQ("Vask.Tolmir 1.6", kwHeadlessTitle());
  kwClockStateView clock;
  kwClockGetState(&clock);
  EXPECT_TRUE(clock.started);
  int viewport[4];
  kwRenderGetViewport(viewport);
  EXPECT_EQ(viewport[2], window->GetWidth());
  EXPECT_EQ(viewport[3], window->GetHeight());
  EXPECT_EQ(32, window->GetDepth());
  EXPECT_FALSE(g_pumDisplaySystem->IsFlagSet());

  // The first-window state.
  EXPECT_EQ(kwFlagCull, kwRenderGetFlags());
  EXPECT_EQ(7, kwRenderStateGlobal.depthFuncIndex);
  EXPECT_EQ(1, kwRenderStateGlobal.shadeIndex);
  EXPECT_FLOAT_EQ(1.0f, kwRenderStateGlobal.clearDepth);

  // Every cache but the two nobody makes.
  for (int which = 0; which < kwCacheCount; ++which) {
    const bool expected = which != kwCacheFrameSetData && which != kwCacheMapData;
    EXPECT_EQ(expected, g_pumDisplaySystem->GetCache(which) != nullptr) << which;
  }
  EXPECT_EQ(nullptr, g_pumDisplaySystem->CreateFrameSetData("a", nullptr));
  EXPECT_EQ(nullptr, g_pumDisplaySystem->CreateMapData("a", nullptr));

  // A frame with no views draws nothing and still counts the window.
  pum_cRasteriser::Render();
  EXPECT_EQ(1, g_pumDisplaySystem->GetTargetsRendered());

  delete g_pumDisplaySystem;
  EXPECT_EQ(nullptr, g_pumDisplaySystem);
  delete manager;
}

}  // namespace
