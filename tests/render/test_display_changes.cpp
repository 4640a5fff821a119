// The display system drawing changes only, over the recording GL and the
// headless window: a frame that would draw what the last drawn one did is
// not drawn and leaves nothing to present; any change to what it is handed
// (records, matrices, view, fade, background, a texture, the window) draws
// it, and draws it as a display drawing every frame would.
#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "engine/framework/framework.h"
#include "engine/render/gl_display_system.h"
#include "engine/render/gl_texture.h"
#include "engine/render/resource_cache.h"
#include "platform/glfw2_headless.h"
#include "tests/render/display_system_fixture.h"
#include "tests/render/scene_doubles.h"

namespace {

class OneViewTarget : public pum_cViewTarget {
 public:
  OneViewTarget() { width_ = 640, height_ = 960; }
};

// A line through its points, with its colour and width to change.
class Line : public pum_cLineFace {
 public:
  Line() {
    points_ = points;
    pointCount_ = 3;
  }
  void SetColour(uint8_t alpha) { colour_[3] = alpha; }
  void SetWidth(float width) { width_ = width; }
  void SetPointCount(int32_t n) { pointCount_ = n; }
  float points[6] = {0, 0, 40, 10, 80, 0};
};

// A tile world of one layer whose cells all show tile 1 of the atlas.
class World : public pum_c2DWorldFace {
 public:
  int GetLayerCount() const override { return 1; }
  int GetCellTile(int, int x, int y) const override { return x == 1 && y == 1 ? hole : 1; }
  const pum_cAtlasFace* GetTileAtlas() const override { return atlas; }
  const pum_sFrameRecord* GetTileFrame(int) const override { return &frame; }
  const pum_cAtlasFace* atlas = nullptr;
  pum_sFrameRecord frame;
  int hole = 1;
};

class DisplayChanges : public DisplaySystem {
 public:
  void SetUp() override {
    DisplaySystem::SetUp();
    // The window's damage reaches the renderer through the layer's refresh
    // callback, as a real window's does.
    kwGL.SetWindowRefreshCallback = glfwSetWindowRefreshCallback;
    ASSERT_EQ(1, kwRenderOpen(640, 960, 24, 0, 0));
    UseDriver(kwPathGL12, 2);
    g_pumFadeAlpha = 0.0f;
    g_pumFadeEnabled = 0;
    g_pumBackgroundTexture = -1;
    Build(&ds, &target, &camera);
    ds.SetDrawChangesOnly(true);
    fake::Log().clear();
  }
  void TearDown() override {
    for (pum_cResource* t : textures) t->Release();
    DisplaySystem::TearDown();
  }

  // A card's frame set over one texture, its record on a node, a camera of
  // the view drawing it: what one frame of a screen hands the display.
  void Build(pum_cGLDisplaySystem* display, OneViewTarget* onto, doubles::Camera** made) {
    if (!picture) {
      core_cParamList params("Create=1 Width=4 Height=4");
      picture = static_cast<pum_cGLTexture*>(cache.Create("Card", &params));
      textures.push_back(picture);
      atlas.pairs.push_back({picture, nullptr});
      card.atlas = &atlas;
      card.frame.width = 32, card.frame.height = 48;
      card.frame.uMax = card.frame.vMax = 1.0f;
      record.kind = kwRecordFrameSet;
      record.frameSetEx = &card;
      lineRecord.kind = kwRecordLine;
      lineRecord.line = &line;
      world.atlas = &atlas;
      world.frame.uMax = world.frame.vMax = 1.0f;
      world.cells[2] = world.cells[3] = 2;
      worldRecord.kind = kwRecordWorld;
      worldRecord.world = &world;
      records = {&record, &lineRecord, &worldRecord};
    }
    pum_cView* view = new pum_cView(nullptr, onto, 0, 0.0f, 0.0f, 1.0f, 1.0f, true);
    view->SetClearColour(0.0f, 0.0f, 0.0f);
    ASSERT_EQ(1, onto->AddView(view));
    *made = new doubles::Camera(display);
    (*made)->records = records;
    view->SetCamera(*made, 0);
    display->AddTarget(onto, true);
    cameras.emplace_back(*made);
  }
  pum_cView* View() { return static_cast<pum_cView*>(target.GetViews()->payload); }

  // Renders a frame: whether it was drawn, by the calls GL received.
  bool Frame() {
    fake::Log().clear();
    ds.RenderTargets();
    const bool drew = !fake::Log().empty();
    EXPECT_EQ(drew, ds.IsFrameDrawn());
    return drew;
  }

  pum_cGLTextureMgr cache;
  std::vector<pum_cResource*> textures;
  pum_cGLTexture* picture = nullptr;
  doubles::Atlas atlas;
  doubles::FrameSet card;
  pum_sRenderRecord record;
  Line line;
  pum_sRenderRecord lineRecord;
  World world;
  pum_sRenderRecord worldRecord;
  std::vector<const pum_sRenderRecord*> records;
  pum_cGLDisplaySystem ds;
  OneViewTarget target;
  doubles::Camera* camera = nullptr;
  std::vector<std::unique_ptr<doubles::Camera>> cameras;
};

TEST_F(DisplayChanges, AFrameLikeTheLastDrawnOneIsNotDrawnAndLeavesNothingToPresent) {
  EXPECT_TRUE(ds.IsFrameDrawn()) << "before the first frame the window shows whatever it shows";
  EXPECT_TRUE(Frame()) << "the first frame is drawn";
  EXPECT_GT(fake::CountName("Vertex3f"), 0);
  EXPECT_GT(ds.m_stats[kwStatQuads], 0);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Frame()) << "no GL call at all, frame " << i;
  EXPECT_EQ(1, ds.GetTargetsRendered());
  EXPECT_EQ(0, ds.m_stats[kwStatQuads]) << "nothing drawn";
}

// Each row changes one thing the display is handed or draws with: that frame
// is drawn, and the one after it, unchanged again, is not.
TEST_F(DisplayChanges, EveryKindOfChangeDrawsItsFrameOnce) {
  struct Row {
    const char* what;
    std::function<void(DisplayChanges&)> change;
  } rows[] = {
      {"the frame's texture coordinates", [](DisplayChanges& t) { t.card.frame.uMax = 0.5f; }},
      {"the frame's size", [](DisplayChanges& t) { t.card.frame.width = 33; }},
      {"the hot spot", [](DisplayChanges& t) { t.card.frame.hotSpotX = 3; }},
      {"a corner colour", [](DisplayChanges& t) { t.card.movable.SetCornerColour(1, 0, 0, 2); }},
      {"the combine choice", [](DisplayChanges& t) { t.card.movable.SetCombine(1); }},
      {"the node's alpha", [](DisplayChanges& t) { t.record.alpha = 0.5f; }},
      {"an explicit origin", [](DisplayChanges& t) { t.record.explicitOrigin = 1, t.record.origin[0] = 7; }},
      {"the node's place", [](DisplayChanges& t) { t.camera->transform[4] = 1.0f; }},
      {"the node's scale", [](DisplayChanges& t) { t.camera->transform[0] = 2.0f; }},
      {"a record no longer drawn", [](DisplayChanges& t) { t.camera->records.pop_back(); }},
      {"a line's point", [](DisplayChanges& t) { t.line.points[3] = 11.0f; }},
      {"a line's points count", [](DisplayChanges& t) { t.line.SetPointCount(2); }},
      {"a line's colour", [](DisplayChanges& t) { t.line.SetColour(128); }},
      {"a line's width", [](DisplayChanges& t) { t.line.SetWidth(3.0f); }},
      {"a world's cell", [](DisplayChanges& t) { t.world.hole = 0; }},
      {"a world's cells in view", [](DisplayChanges& t) { t.world.cells[2] = 1; }},
      {"a world's tile frame", [](DisplayChanges& t) { t.world.frame.uMin = 0.5f; }},
      {"the view's clear colour", [](DisplayChanges& t) { t.View()->SetClearColour(0.0f, 0.5f, 0.0f); }},
      {"the view's size", [](DisplayChanges& t) { t.View()->UpdateRect(480, 960); }},
      {"the background shown", [](DisplayChanges& t) { t.View()->SetLayerFlag(0, 1); }},
      {"the fade's alpha once enabled",
       [](DisplayChanges& t) { g_pumFadeEnabled = 1, g_pumFadeAlpha = 0.25f; }},
      {"the background picture",
       [](DisplayChanges& t) {
         t.View()->SetLayerFlag(0, 1);
         t.Frame();
         t.Frame();
         g_pumBackgroundTexture = t.picture->GetSlot();
       }},
      {"the texels of a texture",
       [](DisplayChanges& t) {
         const uint32_t red[16] = {0xFFFF0000u};
         kwTextureUpdate(t.picture->GetSlot(), 0, 0, 4, 4, red, 8, 0, 0, 0, 0, 0, nullptr);
       }},
      {"a texture made",
       [](DisplayChanges& t) {
         core_cParamList params("Create=1 Width=8 Height=8");
         t.textures.push_back(t.cache.Create("Other", &params));
       }},
      {"the window exposed", [](DisplayChanges&) { kwHeadlessExpose(); }},
      {"the window resized", [](DisplayChanges&) { kwHeadlessResize(640, 900); }},
  };
  for (const Row& row : rows) {
    Frame();  // the last row's change undone, where it can be
    ASSERT_FALSE(Frame()) << row.what << ": still";
    row.change(*this);
    EXPECT_TRUE(Frame()) << row.what;
    EXPECT_FALSE(Frame()) << row.what << ": still again";
    // Back to the card as the next row expects it.
    card.frame.uMax = 1.0f, card.frame.width = 32, card.frame.hotSpotX = 0;
    card.movable = pum_s2DLook();
    record.alpha = 1.0f, record.explicitOrigin = 0, record.origin[0] = 0;
    camera->transform[0] = 1.0f, camera->transform[4] = 0.0f;
    camera->records = records;
    line.points[3] = 10.0f, line.SetPointCount(3), line.SetColour(255), line.SetWidth(1.0f);
    world.hole = 1, world.cells[2] = 2, world.frame.uMin = 0.0f;
    View()->SetClearColour(0.0f, 0.0f, 0.0f);
    View()->SetLayerFlag(0, 0);
    View()->UpdateRect(640, 960);
    g_pumFadeEnabled = 0, g_pumFadeAlpha = 0.0f, g_pumBackgroundTexture = -1;
  }
}

// A frame that does not clear the colour first draws over what the buffer
// held, which after skipped presents is no longer the last picture: such
// frames are drawn every time.
TEST_F(DisplayChanges, AFrameThatDoesNotClearFirstIsDrawnEveryTime) {
  View()->SetClear(false);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Frame()) << i;
  View()->SetClear(true);
  EXPECT_TRUE(Frame());
  EXPECT_FALSE(Frame());
}

TEST_F(DisplayChanges, DrawingEveryFrameIsTheDefaultAndCanBeAskedFor) {
  pum_cGLDisplaySystem plain;
  EXPECT_FALSE(plain.GetDrawChangesOnly());
  ds.SetDrawChangesOnly(false);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Frame()) << i;
}

// The digest pass leaves no trace: the frame drawn after still frames makes
// the calls a display drawing every frame makes for it (those that carry the
// picture; the renderer leaves out a switch already as asked).
TEST_F(DisplayChanges, TheFrameDrawnAfterStillOnesIsTheOneAnEveryFrameDisplayDraws) {
  auto calls = [](pum_cGLDisplaySystem& display) {
    fake::Log().clear();
    display.RenderTargets();
    return fake::Texts({"Viewport", "Scissor", "ClearColor", "Clear", "LoadMatrixf", "MultMatrixf", "BindTexture",
                        "TexEnvi", "Begin", "Color4f", "MultiTexCoord2fARB", "TexCoord2f", "Vertex3f", "End"});
  };
  pum_cGLDisplaySystem every;
  OneViewTarget everyTarget;
  doubles::Camera* everyCamera = nullptr;
  Build(&every, &everyTarget, &everyCamera);
  const std::vector<std::string> first = calls(every);
  EXPECT_EQ(first, calls(ds));
  for (int still = 0; still < 3; ++still) {
    calls(every);
    EXPECT_TRUE(calls(ds).empty());
  }
  card.frame.uMin = 0.25f;
  camera->transform[5] = 40.0f, everyCamera->transform[5] = 40.0f;
  const std::vector<std::string> moved = calls(every);
  EXPECT_EQ(moved, calls(ds));
  EXPECT_NE(first, moved);
  EXPECT_EQ(every.m_stats[kwStatQuads], ds.m_stats[kwStatQuads]);
}

// The damage of two frames from their primitives: those drawn in both, in
// the same order, are alike, the rest of both lists counts, padded by two
// pixels, within the window, boxes near each other joined; a primitive that
// may cover the window there makes it whole.
TEST(FrameDamage, TheDifferingMiddleOfBothListsIsTheDamage) {
  using P = pum_cFrameDigest::Primitive;
  using Area = std::array<int, 4>;
  const int window[4] = {0, 0, 640, 960};
  const P clear{1, {0, 0, 640, 960}}, a{2, {10, 10, 20, 20}}, b{3, {100, 100, 150, 120}}, c{4, {300, 50, 310, 60}};
  const P moved{5, {12, 10, 22, 20}}, mesh{6, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}}, none{7, {0, 0, 0, 0}};
  const P nearA{8, {30, 12, 40, 22}}, farTop{9, {20, 900, 60, 930}};
  struct Row {
    const char* what;
    std::vector<P> before, after;
    int most;
    bool part;
    std::vector<Area> areas;
  } rows[] = {
      {"alike", {clear, a, b, c}, {clear, a, b, c}, 4, true, {}},
      {"one moved: old and new place", {clear, a, b, c}, {clear, moved, b, c}, 4, true, {{8, 8, 16, 14}}},
      {"one gone from the middle", {clear, a, b, c}, {clear, a, c}, 4, true, {{98, 98, 54, 24}}},
      {"one added at the end", {clear, a, b}, {clear, a, b, c}, 4, true, {{298, 48, 14, 14}}},
      {"changes far apart, one alike between them: an area each", {clear, a, b, c}, {clear, moved, b, none}, 4,
       true, {{8, 8, 16, 14}, {298, 48, 14, 14}}},
      {"changes far apart, one area asked: all of them", {clear, a, b, c}, {clear, moved, b, none}, 1, true,
       {{8, 8, 304, 54}}},
      {"three far apart", {clear, a, b, c}, {clear, moved, P{10, {100, 100, 150, 121}}, none}, 4, true,
       {{8, 8, 16, 14}, {98, 98, 54, 25}, {298, 48, 14, 14}}},
      {"changes near each other: one area", {clear, a}, {clear, nearA}, 4, true, {{8, 8, 34, 16}}},
      {"a name hidden at the top, a mark at the bottom", {clear, farTop, a}, {clear}, 4, true,
       {{18, 898, 44, 34}, {8, 8, 14, 14}}},
      {"a mesh among the changes", {clear, a, b}, {clear, a, mesh, b}, 4, false, {}},
      {"the clear changed", {clear, a}, {P{9, {0, 0, 640, 960}}, a}, 4, false, {}},
      {"past the window's edge", {clear, P{8, {630, 950, 700, 990}}}, {clear}, 4, true, {{628, 948, 12, 12}}},
  };
  for (const Row& row : rows) {
    pum_sDamage damage;
    damage.count = -1;
    ASSERT_EQ(row.part, pum_cFrameDigest::Damage(row.before, row.after, window, row.most, &damage)) << row.what;
    if (!row.part) continue;
    std::vector<Area> areas;
    for (int i = 0; i < damage.count; ++i)
      areas.push_back({damage.area[i][0], damage.area[i][1], damage.area[i][2], damage.area[i][3]});
    std::sort(areas.begin(), areas.end());
    std::vector<Area> expected = row.areas;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, areas) << row.what;
  }
}

// However many change, a damage holds no more areas than it can present.
TEST(FrameDamage, ManyChangesAreJoinedIntoTheAreasADamageHolds) {
  using P = pum_cFrameDigest::Primitive;
  const int window[4] = {0, 0, 640, 960};
  for (int changes : {12, 40}) {
    // Small marks spread over a grid: none near another.
    std::vector<P> before{{1, {0, 0, 640, 960}}}, after = before;
    const int columns = changes < 20 ? 4 : 8;
    for (int i = 0; i < changes; ++i) {
      const int x = (i % columns) * (600 / columns), y = (i / columns) * 180;
      before.push_back({100u + i, {x, y, x + 6, y + 6}});
    }
    pum_sDamage damage;
    ASSERT_TRUE(pum_cFrameDigest::Damage(before, after, window, pum_sDamage::kMost, &damage)) << changes;
    EXPECT_GE(damage.count, 1) << changes;
    EXPECT_LE(damage.count, pum_sDamage::kMost) << changes;
    // Every mark lies in an area.
    for (size_t i = 1; i < before.size(); ++i) {
      const int32_t* b = before[i].box;
      bool inside = false;
      for (int k = 0; k < damage.count; ++k) {
        const int* a = damage.area[k];
        inside = inside || (b[0] >= a[0] && b[1] >= a[1] && b[2] <= a[0] + a[2] && b[3] <= a[1] + a[3]);
      }
      EXPECT_TRUE(inside) << changes << " marks, mark " << i;
    }
  }
}

// With a back buffer that keeps the last picture (a swap leaving a buffer of
// age 1), a small change is drawn under a scissor of its damage alone: every
// scissor GL receives lies inside it and the test is never switched off.
TEST_F(DisplayChanges, AKeptBackBufferHasOnlyTheDamageDrawn) {
  kwGL.GetBackBufferAge = glfwGetBackBufferAge;
  kwHeadlessSetBackBufferAge(1);
  camera->records = {&record};
  ASSERT_TRUE(Frame());
  pum_sDamage damage;
  EXPECT_FALSE(ds.WasDrawnInPart(&damage)) << "the first frame is drawn whole";
  camera->transform[4] = 5.0f;
  ASSERT_TRUE(Frame());
  ASSERT_TRUE(ds.WasDrawnInPart(&damage));
  ASSERT_EQ(1, damage.count);
  const int* area = damage.area[0];
  EXPECT_LT(area[2] * area[3], 640 * 960 / 8);
  EXPECT_GT(fake::CountName("Vertex3f"), 0) << "the frame's calls are all made";
  // The clip's end gives GL the engine's own scissor back: the frame's calls are those before.
  std::vector<fake::Call> calls = fake::Log();
  while (!calls.empty() && calls.back().name != "Scissor") calls.pop_back();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(std::vector<double>({0, 0, 640, 960}), calls.back().args);
  calls.pop_back();
  for (const fake::Call& c : calls) {
    if (c.name == "Disable") EXPECT_NE(static_cast<double>(GL_SCISSOR_TEST), c.args[0]);
    if (c.name != "Scissor") continue;
    EXPECT_GE(c.args[0], area[0]);
    EXPECT_GE(c.args[1], area[1]);
    EXPECT_LE(c.args[0] + c.args[2], area[0] + area[2]);
    EXPECT_LE(c.args[1] + c.args[3], area[1] + area[3]);
  }
  // Unknown age: whole again.
  kwHeadlessSetBackBufferAge(0);
  camera->transform[4] = 9.0f;
  ASSERT_TRUE(Frame());
  EXPECT_FALSE(ds.WasDrawnInPart(&damage));
}

// A change that touches no pixel of the window (a card moving off screen)
// leaves the picture as it is: nothing is drawn or presented for it.
TEST_F(DisplayChanges, AChangeOffTheWindowIsNeitherDrawnNorPresented) {
  kwGL.GetBackBufferAge = glfwGetBackBufferAge;
  kwHeadlessSetBackBufferAge(1);
  camera->records = {&record};
  ASSERT_TRUE(Frame());
  camera->transform[4] = 5000.0f;
  ASSERT_TRUE(Frame()) << "the card leaves its place";
  camera->transform[4] = 5100.0f;
  fake::Log().clear();
  ds.RenderTargets();
  EXPECT_FALSE(ds.IsFrameDrawn()) << "off the window";
  EXPECT_EQ(0, fake::CountName("Clear") + fake::CountName("Vertex3f") + fake::CountName("Scissor"));
  camera->transform[4] = 0.0f;
  pum_sDamage damage;
  ASSERT_TRUE(Frame()) << "back on the window";
  EXPECT_TRUE(ds.WasDrawnInPart(&damage));
}

}  // namespace
