// The display system's targets and caches, and the program window it opens,
// over the recording GL and the headless window layer.
#include <cstring>

#include "engine/framework/frame_clock.h"
#include "engine/framework/param_list.h"
#include "engine/framework/profile.h"
#include "engine/render/gl_display_system.h"
#include "engine/render/gl_texture.h"
#include "engine/render/view_target.h"
#include "engine/scene/rasteriser.h"
#include "platform/glfw2.h"
#include "platform/glfw2_backend.h"
#include "tests/render/texture_fixture.h"
#include "tests/render/scene_doubles.h"

namespace {

class Target : public pum_cViewTarget {
 public:
  explicit Target(std::vector<int>* order, int id) : order(order), id(id) {}
  void Render() override { order->push_back(id); }
  std::vector<int>* order;
  int id;
};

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

TEST_F(DisplaySystem, TargetsAreDrawnInListOrderAndTheLastAddedIsCurrent) {
  pum_cGLDisplaySystem ds;
  std::vector<int> order;
  ds.RenderTargets();
  EXPECT_EQ(0, ds.GetTargetsRendered());

  Target a(&order, 1), b(&order, 2), c(&order, 3);
  ds.AddTarget(&a, true);
  ds.AddTarget(&b, true);
  EXPECT_EQ(&b, g_pumCurrentTarget);
  ds.AddTarget(&c, false);
  EXPECT_EQ(&c, g_pumCurrentTarget);
  ds.m_stats[kwStatQuads] = 9;
  ds.m_stats[kwStatStateChanges] = 9;
  ds.RenderTargets();
  EXPECT_EQ((std::vector<int>{3, 1, 2}), order);
  EXPECT_EQ(3, ds.GetTargetsRendered());
  EXPECT_EQ(0, ds.m_stats[kwStatQuads]);
  EXPECT_EQ(0, ds.m_stats[kwStatStateChanges]);

  Target stranger(&order, 4);
  EXPECT_FALSE(ds.RemoveTarget(&stranger));
  EXPECT_TRUE(ds.RemoveTarget(&a));
  EXPECT_FALSE(ds.RemoveTarget(&a));
  order.clear();
  ds.RenderTargets();
  EXPECT_EQ((std::vector<int>{3, 2}), order);
}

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

TEST_F(DisplaySystem, TexturesAreSharedByNameThroughTheDisplaySystem) {
  pum_cGLDisplaySystem ds;
  ds.Init("Fenzo");
  core_cParamList params("Create=1 Width=4 Height=4");
  pum_cResource* a = ds.CreateTexture("Empty", &params);
  pum_cResource* b = ds.CreateTexture("Empty", &params);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(2, a->GetRefCount());
  EXPECT_EQ(ds.GetTextureMgr(), a->GetCache());
  a->Release();
  EXPECT_EQ(1, ds.GetTextureMgr()->Count());
  b->Release();
  EXPECT_EQ(0, ds.GetTextureMgr()->Count());
}

class Flagged : public pum_cGLWindow {
 public:
  void Flag(bool value) override { flags.push_back(value); }
  std::vector<bool> flags;
};

class Recorder : public pum_cViewCamera {
 public:
  explicit Recorder(std::vector<int>* out) : out(out) {}
  void DrawWithView(pum_cView* view) override { out->push_back(view->GetCurrentSlot()); }
  std::vector<int>* out;
};

TEST_F(DisplaySystem, RenderLetsEveryViewDrawItsSlotsThenPassesTheFlag) {
  pum_cGLDisplaySystem ds;
  g_pumDisplaySystem = &ds;
  Flagged target;
  target.Render();
  EXPECT_EQ((std::vector<bool>{false}), target.flags) << "no views: the flag still goes";

  std::vector<int> drawn;
  Recorder scene(&drawn), hud(&drawn);
  pum_cView* both = new pum_cView;
  both->SetCamera(0, &scene);
  both->SetCamera(1, &hud);
  pum_cView* sceneOnly = new pum_cView;
  sceneOnly->SetCamera(0, &scene);
  ASSERT_EQ(1, target.AddView(both));
  ASSERT_EQ(1, target.AddView(sceneOnly));
  ds.SetFlag(true);
  target.Render();
  EXPECT_EQ((std::vector<int>{0, 1, 0}), drawn);
  EXPECT_EQ((std::vector<bool>{false, true}), target.flags);

  const int freeBefore = pum_GetNodePool()->GetFreeCount();
  target.Release();  // the window only clears its ready flag
  EXPECT_FALSE(target.IsReady());
  EXPECT_NE(nullptr, target.GetViews());
  target.DestroyViews();
  EXPECT_EQ(nullptr, target.GetViews());
  EXPECT_EQ(freeBefore + 2, pum_GetNodePool()->GetFreeCount());
  g_pumDisplaySystem = nullptr;
}

TEST_F(DisplaySystem, TargetMaskWordAndActiveFlag) {
  Flagged target;
  target.SetMask(0x0C);
  EXPECT_TRUE(target.TestMask(0x04));
  EXPECT_FALSE(target.TestMask(0x03));
  target.SetUserWord(-7);
  EXPECT_EQ(-7, target.GetUserWord());
  EXPECT_FALSE(target.GetActiveFlag());
  target.SetActiveFlag(true);
  EXPECT_TRUE(target.GetActiveFlag());
  EXPECT_TRUE(target.IsReady());
  EXPECT_EQ(nullptr, target.GetRenderTarget());
}

}  // namespace
