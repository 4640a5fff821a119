// The display system's targets and caches over the recording GL and the
// headless window layer.
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/render/gl_display_system.h"
#include "engine/render/gl_texture.h"
#include "engine/render/view_target.h"
#include "platform/glfw2_headless.h"
#include "platform/platform.h"
#include "tests/render/display_system_fixture.h"
#include "tests/render/scene_doubles.h"

namespace {

// Writes its number into a list shared by all targets of a test, so the list ends up holding the
// order of the Render calls.
class Target : public pum_cViewTarget {
 public:
  explicit Target(std::vector<int>* order, int id) : order(order), id(id) {}
  void Render() override { order->push_back(id); }
  std::vector<int>* order;
  int id;
};

TEST_F(DisplaySystem, TargetsAreDrawnInListOrderAndTheLastAddedIsCurrent) {
  pum_cGLDisplaySystem ds;
  std::vector<int> order;
  ds.RenderTargets();
  EXPECT_EQ(0, ds.GetTargetsRendered());

  Target a(&order, 1), b(&order, 2), c(&order, 3);
  // The second argument picks the end of the list: true appends, false puts the target in front.
  // Adding 1 and 2 with true and 3 with false gives 3, 1, 2. The newest target becomes current
  // wherever it lands.
  ds.AddTarget(&a, true);
  ds.AddTarget(&b, true);
  EXPECT_EQ(&b, g_pumCurrentTarget);
  ds.AddTarget(&c, false);
  EXPECT_EQ(&c, g_pumCurrentTarget);
  // Non-zero leftovers, to show that RenderTargets starts the per-frame counters afresh.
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

TEST_F(DisplaySystem, TexturesAreSharedByNameThroughTheDisplaySystem) {
  pum_cGLDisplaySystem ds;
  ds.Init("Fenzo");
  core_cParamList params("Create=1 Width=4 Height=4");
  pum_cResource* a = ds.CreateTexture("Empty", &params);
  pum_cResource* b = ds.CreateTexture("Empty", &params);
  ASSERT_NE(nullptr, a);
  // The second request under the same name returns the first texture with one more reference. It
  // leaves the cache only when both references are released, so every CreateTexture needs its own
  // Release.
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

// Logs the view's current slot on each draw, which shows both the order of the views and the slot
// each camera was drawn for.
class Recorder : public pum_cViewCamera {
 public:
  explicit Recorder(std::vector<int>* out) : out(out) {}
  void DrawWithView(pum_cView* view) override { out->push_back(view->GetCurrentSlot()); }
  std::vector<int>* out;
};

TEST_F(DisplaySystem, RenderLetsEveryViewDrawItsSlotsThenPassesTheFlag) {
  pum_cGLDisplaySystem ds;
  // The window finds the display system through this global: the flag set on ds below reaches the
  // target without being passed to it. It is cleared at the end because ds is a local that dies
  // with the test.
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
  // Views draw in the order they were added, and within a view slot 0 comes before slot 1. The
  // second view has no camera in slot 1, so that slot is passed over.
  EXPECT_EQ((std::vector<int>{0, 1, 0}), drawn);
  EXPECT_EQ((std::vector<bool>{false, true}), target.flags);

  const int freeBefore = pum_GetNodePool()->GetFreeCount();
  target.Release();  // the window only clears its ready flag
  EXPECT_FALSE(target.IsReady());
  EXPECT_NE(nullptr, target.GetViews());
  target.DestroyViews();
  EXPECT_EQ(nullptr, target.GetViews());
  // DestroyViews returns one list node per view to the shared pool, hence two. Release alone keeps
  // the views, so both calls are needed to take a window down.
  EXPECT_EQ(freeBefore + 2, pum_GetNodePool()->GetFreeCount());
  g_pumDisplaySystem = nullptr;
}

TEST_F(DisplaySystem, TargetMaskWordAndActiveFlag) {
  Flagged target;
  target.SetMask(0x0C);
  // 0x0C has bits 2 and 3 set: 0x04 shares one of them, 0x03 shares none.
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
