// The display system drawing only the damage of a frame, on a real window
// under Xvfb with Mesa's software renderer: presents copy the back buffer out,
// so it keeps the last picture, and a frame with a small change is drawn under
// a scissor of the primitives that differ. Its picture equals, pixel for
// pixel, the same frame drawn whole.
#include <cfenv>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/framework/framework.h"
#include "engine/render/gl_display_system.h"
#include "engine/render/gl_table.h"
#include "engine/render/gl_texture.h"
#include "engine/render/render_record.h"
#include "engine/render/renderer.h"
#include "engine/render/resource_cache.h"
#include "engine/render/view.h"
#include "engine/render/view_target.h"
#include "tests/render/renderer_window.h"
#include "tests/render/scene_doubles.h"

// The GL driver keeps allocations until exit; its leaks are not ours to report.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

const int kWidth = 640, kHeight = 960;

class WindowTarget : public pum_cViewTarget {
 public:
  WindowTarget() { width_ = kWidth, height_ = kHeight; }
};

// Records each drawn under a transform of its own, as a screen's nodes are.
class PlacingCamera : public pum_cViewCamera {
 public:
  struct Placed {
    const pum_sRenderRecord* record;
    float transform[6];
  };
  explicit PlacingCamera(pum_cDisplaySystem* ds) : ds(ds) {}
  void DrawWithView(pum_cView* view) override {
    ds->RefreshViewport(view);
    ds->BeginFrame(0);
    for (const Placed& p : placed) {
      ds->SetTransform2D(p.transform);
      ds->DrawLayer(p.record);
    }
    ds->EndFrame();
  }
  pum_cDisplaySystem* ds;
  std::vector<Placed> placed;
};

using Picture = std::vector<uint8_t>;

Picture ReadWindow() {
  Picture rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  kwGL.PixelStorei(GL_PACK_ALIGNMENT, 1);
  kwGL.ReadBuffer(GL_BACK);
  kwGL.ReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}

bool Inside(const pum_sDamage& damage, int x, int y) {
  for (int k = 0; k < damage.count; ++k) {
    const int* a = damage.area[k];
    if (x >= a[0] && y >= a[1] && x < a[0] + a[2] && y < a[1] + a[3]) return true;
  }
  return false;
}

// Pixels that differ, and whether all of them lie inside the damage's areas.
int Differing(const Picture& a, const Picture& b, const pum_sDamage* damage = nullptr, bool* inside = nullptr) {
  int n = 0;
  if (inside) *inside = true;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const size_t i = (static_cast<size_t>(y) * kWidth + x) * 3;
      if (a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2]) continue;
      ++n;
      if (damage && inside && !Inside(*damage, x, y)) *inside = false;
    }
  return n;
}

int64_t Pixels(const pum_sDamage& damage) {
  int64_t n = 0;
  for (int k = 0; k < damage.count; ++k) n += static_cast<int64_t>(damage.area[k][2]) * damage.area[k][3];
  return n;
}

class DamageWindow : public RendererWindowTest {
 protected:
  void SetUp() override {
    REQUIRE_REAL_WINDOW();
    ASSERT_NO_FATAL_FAILURE(StartRenderer());
    testing::internal::CaptureStdout();
    const int opened = kwRenderOpen(kWidth, kHeight, 24, 0, 0);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(1, opened);
    while (kwGL.GetError() != GL_NO_ERROR) {
    }
    core_ParamPoolInit(200, true);
    SetWindowProfile(kWidth, kHeight);
    cache = std::make_unique<pum_cGLTextureMgr>();
    // A card picture with a gradient and a soft edge: blending shows in every pixel.
    core_cParamList params("Create=1 Width=32 Height=32");
    card = static_cast<pum_cGLTexture*>(cache->Create("Card", &params));
    ASSERT_GE(card->GetSlot(), 0);
    std::vector<uint32_t> texels(32 * 32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const uint32_t alpha = x < 2 || y < 2 || x > 29 || y > 29 ? 0x80 : 0xFF;
        texels[y * 32 + x] = alpha << 24 | (x * 8u) << 16 | (y * 8u) << 8 | ((x * y) & 0xFFu);
      }
    kwTextureUpdate(card->GetSlot(), 0, 0, 32, 32, texels.data(), 8, 0, 0, 0, 0, 0, nullptr);
    atlas.pairs.push_back({card, nullptr});
    frames.atlas = &atlas;
    frames.frame.width = 96, frames.frame.height = 128;
    frames.frame.uMax = frames.frame.vMax = 1.0f;
    record.kind = kwRecordFrameSet;
    record.frameSetEx = &frames;
    record.alpha = 0.75f;
    // The same card added onto what lies below: another state, the same vertices.
    brightFrames = frames;
    brightFrames.movable.SetCombine(1);
    brightRecord = record;
    brightRecord.frameSetEx = &brightFrames;

    view = new pum_cView(nullptr, &target, 0, 0.0f, 0.0f, 1.0f, 1.0f, true);
    view->SetClearColour(0.1f, 0.3f, 0.2f);
    ASSERT_EQ(1, target.AddView(view));
    camera = std::make_unique<PlacingCamera>(&ds);
    // A row of overlapping cards, and a column over them.
    for (int i = 0; i < 8; ++i) camera->placed.push_back({&record, {1, 0, 0, 1, -300.0f + 70 * i, 200.0f}});
    for (int i = 0; i < 6; ++i) camera->placed.push_back({&record, {1, 0, 0, 1, 20.0f, -400.0f + 90 * i}});
    view->SetCamera(camera.get(), 0);
    ds.AddTarget(&target, true);
  }
  void TearDown() override {
    if (!started) return;
    kwRenderKeepBackBuffer(0);
    if (card) card->Release();
    cache.reset();
    glfwCloseWindow();
    RendererWindowTest::TearDown();
  }

  // One frame as the main loop runs it: drawn (or not), then presented when drawn.
  bool Frame() {
    ds.RenderTargets();
    kwRenderWaitForDrawing();
    return ds.IsFrameDrawn();
  }
  // Frames drawn and presented until one is not drawn: the window's own
  // events (shown, exposed) have passed. True when it came to rest.
  bool Settle() {
    for (int i = 0; i < 50; ++i) {
      if (!Frame()) return true;
      kwRenderSwapBuffers(1);
    }
    return false;
  }

  std::unique_ptr<pum_cGLTextureMgr> cache;
  pum_cGLTexture* card = nullptr;
  doubles::Atlas atlas;
  doubles::FrameSet frames;
  pum_sRenderRecord record;
  doubles::FrameSet brightFrames;
  pum_sRenderRecord brightRecord;
  WindowTarget target;
  pum_cView* view = nullptr;
  std::unique_ptr<PlacingCamera> camera;
  pum_cGLDisplaySystem ds;
};

// Each row changes the screen a little, as a blink, a hover or a card's step
// does; the frame is drawn in part, and reads back as the whole frame would.
TEST_F(DamageWindow, AFrameDrawnInItsDamageEqualsTheFrameDrawnWhole) {
  struct Row {
    const char* what;
    void (*change)(PlacingCamera& c, const pum_sRenderRecord* bright);
    int areas;
  } rows[] = {
      {"a card of the row hidden", [](PlacingCamera& c, const pum_sRenderRecord*) { c.placed.erase(c.placed.begin() + 3); },
       1},
      {"a card moved by a few pixels", [](PlacingCamera& c, const pum_sRenderRecord*) { c.placed[9].transform[4] += 3.0f; },
       1},
      {"a card shown on top",
       [](PlacingCamera& c, const pum_sRenderRecord*) { c.placed.push_back({c.placed[0].record, {1, 0, 0, 1, 200, 300}}); },
       1},
      {"a card's combine mode, its vertices alike",
       [](PlacingCamera& c, const pum_sRenderRecord* bright) { c.placed[5].record = bright; }, 1},
      // As a turn's name blinks at one seat and a mark at another.
      {"the row's first card hidden and the column's last moved, far apart",
       [](PlacingCamera& c, const pum_sRenderRecord*) {
         c.placed[13].transform[4] += 3.0f;
         c.placed.erase(c.placed.begin());
       },
       2},
  };
  ds.SetDrawChangesOnly(true);
  ASSERT_EQ(1, kwRenderBackBufferKept()) << "Mesa's software renderer presents by copying the back buffer";
  for (const Row& row : rows) {
    const std::vector<PlacingCamera::Placed> kept = camera->placed;
    ds.SetDrawChangesOnly(true);
    ASSERT_TRUE(Frame()) << row.what << ": the first frame is drawn";
    pum_sDamage damage;
    EXPECT_FALSE(ds.WasDrawnInPart(&damage)) << row.what << ": nothing to build on yet";
    kwRenderSwapBuffers(1);
    ASSERT_TRUE(Settle()) << row.what;
    const Picture before = ReadWindow();

    row.change(*camera, &brightRecord);
    ASSERT_TRUE(Frame()) << row.what;
    ASSERT_TRUE(ds.WasDrawnInPart(&damage)) << row.what;
    EXPECT_EQ(row.areas, damage.count) << row.what;
    EXPECT_LT(Pixels(damage), kWidth * kHeight / 4) << row.what << ": a small part";
    const Picture inPart = ReadWindow();
    kwRenderSwapBuffers(1);
    bool inside = false;
    EXPECT_GT(Differing(before, inPart, &damage, &inside), 0) << row.what << ": the change shows";
    EXPECT_TRUE(inside) << row.what << ": and only inside the damage";

    ds.SetDrawChangesOnly(false);
    ASSERT_TRUE(Frame());
    const Picture whole = ReadWindow();
    EXPECT_EQ(0, Differing(inPart, whole)) << row.what << ": pixels differ from the frame drawn whole";
    camera->placed = kept;
  }
}

// The back buffer is not trusted after the window changes: a resize, an
// expose or a texture's texels draw the next frame whole.
TEST_F(DamageWindow, AChangeOutsideTheCallsDrawsTheWholeFrame) {
  ds.SetDrawChangesOnly(true);
  ASSERT_TRUE(Frame());
  kwRenderSwapBuffers(1);
  ASSERT_TRUE(Settle());
  camera->placed[2].transform[5] += 4.0f;
  const uint32_t red[16] = {0xFFFF0000u};
  kwTextureUpdate(card->GetSlot(), 0, 0, 4, 4, red, 8, 0, 0, 0, 0, 0, nullptr);
  ASSERT_TRUE(Frame());
  pum_sDamage damage;
  EXPECT_FALSE(ds.WasDrawnInPart(&damage));
  kwRenderSwapBuffers(1);
  camera->placed[2].transform[5] += 4.0f;
  ASSERT_TRUE(Frame());
  EXPECT_TRUE(ds.WasDrawnInPart(&damage)) << "the window unchanged since";
}

// A resized window is presented at its new size: Mesa's software window
// takes the size at a swap, and the X server refuses a copy of the old back
// buffer into the new window (an X error ends the program).
TEST_F(DamageWindow, AResizedWindowIsPresentedAtItsNewSize) {
  ds.SetDrawChangesOnly(true);
  ASSERT_TRUE(Frame());
  kwRenderSwapBuffers(1);
  ASSERT_TRUE(Settle());
  const int wide = 800, high = 800;
  glfwSetWindowSize(wide, high);
  int window[4] = {0, 0, 0, 0};
  for (int i = 0; i < 200 && window[2] != wide; ++i) {
    glfwPollEvents();
    kwRenderGetWindowViewport(window);
    if (window[2] != wide) glfwSleep(0.01);
  }
  ASSERT_EQ(wide, window[2]) << "the window manager-less server resizes at once";
  ASSERT_TRUE(Settle());
  // The right band lies past the old back buffer's width: drawn, it is
  // cleared as the left band is.
  std::vector<uint8_t> left(3, 0xAB), right(3, 0xAB);
  kwGL.PixelStorei(GL_PACK_ALIGNMENT, 1);
  kwGL.ReadBuffer(GL_BACK);
  kwGL.ReadPixels(2, high / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, left.data());
  kwGL.ReadPixels(wide - 20, high / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, right.data());
  EXPECT_NE(std::vector<uint8_t>(3, 0xAB), left);
  EXPECT_EQ(left, right);
  // And small changes are drawn in part again.
  camera->placed[2].transform[5] += 4.0f;
  ASSERT_TRUE(Frame());
  pum_sDamage damage;
  EXPECT_TRUE(ds.WasDrawnInPart(&damage));
  kwRenderSwapBuffers(1);
}

}  // namespace
