// Views and the 2D camera: pixel rectangles over a target, the camera's view
// rectangle, its visibility test and the conversion of pixels to the scene.
#include <gtest/gtest.h>

#include "engine/framework/framework.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"

namespace {

// A target of a given size.
class Target : public pum_cViewTarget {
 public:
  Target(int w, int h) { width_ = w, height_ = h; }
};

TEST(View, PixelRectangleOverItsTarget) {
  struct Case {
    float topX, topY, width, height;
    bool fractional;
    int targetW, targetH;
    int x, y, w, h;
  } cases[] = {
      {0, 0, 0.5f, 1, true, 641, 961, 0, 0, 320, 960},  // sizes rounded down to even first
      {0.25f, 0.5f, 0.5f, 0.5f, true, 640, 960, 160, 480, 320, 480},
      {10.7f, 20.2f, 100.9f, 50.5f, false, 640, 960, 10, 20, 100, 50},  // pixels, truncated
  };
  for (const Case& c : cases) {
    Target target(c.targetW, c.targetH);
    pum_cView* view = target.AddView(nullptr, 0, c.topX, c.topY, c.width, c.height, c.fractional);
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(c.x, view->GetX());
    EXPECT_EQ(c.y, view->GetY());
    EXPECT_EQ(c.w, view->GetWidth());
    EXPECT_EQ(c.h, view->GetHeight());
    EXPECT_TRUE(view->IsDirty());
    EXPECT_TRUE(view->GetClear());
    EXPECT_EQ(&target, view->GetViewTarget());
    EXPECT_EQ(nullptr, view->GetTarget()) << "the window's handle is null";
  }
}

TEST(Camera2D, ViewRectangleVisibilityAndPixelsToTheScene) {
  kwMathInit();
  pum_c2DCamera camera(nullptr, nullptr);
  EXPECT_EQ(-128.0f, camera.GetLocalViewRect().x0) << "a 256 x 192 view at first";
  camera.SetSize(641, 961);
  const pum_sRect& r = camera.GetLocalViewRect();
  EXPECT_EQ(-320.0f, r.x0);
  EXPECT_EQ(-480.0f, r.y0);
  EXPECT_EQ(320.0f, r.x1);
  EXPECT_EQ(480.0f, r.y1);

  // A 640 x 960 view of a 3072 x 4096 logical screen, camera centred on it.
  Target target(640, 960);
  pum_cView* view = target.AddView(nullptr, 0, 0, 0, 1, 1, true);
  pum_sRect logical;
  logical.Set(0, 0, 3072, 4096);
  camera.SetRect(logical);
  view->SetCamera(&camera, 0);
  camera.SetPos(1536, 2048);
  int x = 0, y = 0;
  camera.PixelToScene(320, 480, &x, &y);
  EXPECT_EQ(1536, x) << "the window centre is the camera position";
  EXPECT_EQ(2048, y);
  camera.PixelToScene(0, 0, &x, &y);
  EXPECT_EQ(0, x) << "pixels scale by the target ratio (3072 / 640)";
  EXPECT_EQ(0, y);
  camera.SetOffset(2, 2);
  camera.PixelToScene(0, 0, &x, &y);
  EXPECT_EQ(768, x) << "zoomed twice: half as far from the position";
  EXPECT_EQ(1024, y);

  pum_sRect inside, outside, invalid;
  inside.Set(1000, 1000, 1100, 1100);
  outside.Set(100, 100, 200, 200);
  EXPECT_TRUE(camera.IsVisible(inside));
  EXPECT_FALSE(camera.IsVisible(outside)) << "outside the zoomed view";
  EXPECT_FALSE(camera.IsVisible(invalid));
  EXPECT_EQ(768.0f, camera.GetViewRect().x0);
  view->SetCamera(nullptr, 0);
}

}  // namespace
