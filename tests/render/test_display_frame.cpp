// The GL display system's frame brackets and record drawing over the recording
// GL: clears, the centred y-down projection, background, fade, frame-set quads
// and the cluster range of a layer.
#include <cmath>
#include <tuple>

#include "engine/framework/framework.h"
#include "engine/render/gl_display_system.h"
#include "engine/render/gl_texture.h"
#include "engine/render/resource_cache.h"
#include "tests/render/scene_doubles.h"
#include "tests/render/texture_fixture.h"

namespace {

// What GL received for one vertex.
struct Vertex {
  float x, y, z;
  float colour[4];            // r, g, b, a
  float st[2][2];             // stages 0 and 1
  int slot[2];                // bound slots at the time
  // Stage modes as kwStageCombineMode gives them; the tests below read 0 as replace, 1 as modulate
  // and 4 as add.
  int combine[2];
};

// Held in a function-local static because the GL hooks are lambdas without a capture and can't
// reach the fixture. It outlives each test, so SetUp has to empty it.
std::vector<Vertex>& Vertices() {
  static std::vector<Vertex> v;
  return v;
}
// Gathers the colour and texture coordinates sent since the last vertex. Unlike GL's own current
// colour it goes back to zero after each Vertex3f, so an attribute sent once for a whole quad
// would show on its first vertex only and fail the per-vertex checks.
Vertex& Pending() {
  static Vertex p{};
  return p;
}

class DisplayFrame : public TextureTest {
 protected:
  // Puts the globals that outlive a test (fade, background picture, vertex list) back to a neutral
  // state, then sizes the view to the opened 640 x 960 window. The log is cleared last so that
  // tests count only the calls they cause themselves.
  void SetUp() override {
    TextureTest::SetUp();
    core_ParamPoolInit(200, true);
    ASSERT_EQ(1, kwRenderOpen(640, 960, 24, 0, 0));
    UseDriver(kwPathGL12, 2);
    Vertices().clear();
    kwGL.Color4f = [](GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
      fake::Record<void>("Color4f", r, g, b, a);
      Pending().colour[0] = r, Pending().colour[1] = g, Pending().colour[2] = b, Pending().colour[3] = a;
    };
    kwGL.MultiTexCoord2fARB = [](GLenum unit, GLfloat s, GLfloat t) {
      fake::Record<void>("MultiTexCoord2fARB", unit, s, t);
      const int stage = static_cast<int>(unit - GL_TEXTURE0_ARB);
      // Units past the second are logged but not stored. A unit below GL_TEXTURE0_ARB turns
      // negative through the cast, so both ends of the range need the test before it indexes st.
      if (stage >= 0 && stage < 2) Pending().st[stage][0] = s, Pending().st[stage][1] = t;
    };
    kwGL.Vertex3f = [](GLfloat x, GLfloat y, GLfloat z) {
      fake::Record<void>("Vertex3f", x, y, z);
      Vertex v = Pending();
      v.x = x, v.y = y, v.z = z;
      // Bindings are sampled while the vertex arrives, since drawing unbinds stage 0 afterwards
      // and a look at the end would find nothing there.
      for (int i = 0; i < 2; ++i) v.slot[i] = kwStageSlot(i), v.combine[i] = kwStageCombineMode(i);
      Vertices().push_back(v);
      Pending() = Vertex{};
    };
    g_pumFadeAlpha = 0.0f;
    g_pumFadeEnabled = 0;
    g_pumBackgroundTexture = -1;
    view.UpdateRect(640, 960);
    ds.RefreshViewport(&view);
    fake::Log().clear();
  }
  // Gives back the reference each Texture call took while the base fixture is still set up. The
  // list holds plain pointers, so without this loop the references would stay open.
  void TearDown() override {
    for (pum_cResource* t : textures) t->Release();
    TextureTest::TearDown();
  }

  // An empty 4 x 4 texture of the texture cache.
  pum_cGLTexture* Texture(const char* name) {
    core_cParamList params("Create=1 Width=4 Height=4");
    auto* t = static_cast<pum_cGLTexture*>(cache.Create(name, &params));
    textures.push_back(t);
    EXPECT_GE(t->GetSlot(), 0);
    return t;
  }

  pum_cGLTextureMgr cache;
  std::vector<pum_cResource*> textures;
  pum_cGLDisplaySystem ds;
  pum_cView view;
};

TEST_F(DisplayFrame, ClearsBySlotAndOnlyWhenTheViewAsks) {
  // Each mask is matched alone, as Clear(16384) for colour and Clear(256) for depth. One call with
  // both bits would be logged as Clear(16640) and match neither, so slot 0 has to clear in two
  // separate calls while slot 1 clears depth alone.
  const std::string colour = "Clear(" + std::to_string(GL_COLOR_BUFFER_BIT) + ")";
  const std::string depth = "Clear(" + std::to_string(GL_DEPTH_BUFFER_BIT) + ")";
  struct Case {
    int slot;
    bool clear;
    int colourClears, depthClears;
  } cases[] = {{0, true, 1, 1}, {1, true, 0, 1}, {0, false, 0, 0}, {1, false, 0, 0}};
  for (const Case& c : cases) {
    fake::Log().clear();
    view.SetCurrentSlot(c.slot);
    view.SetClear(c.clear);
    view.SetClearColour(0.25f, 0.5f, 0.75f);
    ds.BeginFrame(0);
    ds.EndFrame();
    EXPECT_EQ(c.colourClears, fake::Count(colour)) << c.slot << c.clear;
    EXPECT_EQ(c.depthClears, fake::Count(depth)) << c.slot << c.clear;
    // The kept clear colour is state left from earlier cases, so it proves something only when
    // this case cleared. SetClearColour takes three components and the alpha in front comes out as
    // 1.
    if (!c.clear) continue;
    const float* kept = kwRenderStateGlobal.clearColour;  // alpha, red, green, blue
    EXPECT_EQ(1.0f, kept[0]);
    EXPECT_EQ(0.25f, kept[1]);
    EXPECT_EQ(0.75f, kept[3]);
  }
}

// A resized window: the clear covers the whole window (its bands too), the
// drawing its picture of the window as opened, in proportion and centred (GL
// rows counted from the bottom).
TEST_F(DisplayFrame, AResizedWindowIsClearedWholeAndDrawnInItsPicture) {
  // The picture keeps the opened 640:960 proportion. At 800 x 800 the height limits it: the width
  // is 800 * 2 / 3 = 533 and the left band (800 - 533) / 2 = 133. At 400 x 1000 the width limits
  // it: the height is 400 * 3 / 2 = 600, with 200 rows below. At 1280 x 1920 both sides double and
  // no band remains.
  const struct {
    int w, h;
    const char* drawn;
  } cases[] = {{640, 960, "Viewport(0,0,640,960)"},
               {800, 800, "Viewport(133,0,533,800)"},
               {400, 1000, "Viewport(0,200,400,600)"},
               {1280, 1920, "Viewport(0,0,1280,1920)"}};
  for (const auto& c : cases) {
    kwRenderWindowResized(c.w, c.h);
    fake::Log().clear();
    view.SetCurrentSlot(0);
    view.SetClear(true);
    ds.BeginFrame(0);
    ds.EndFrame();
    // Order matters here: the whole-window viewport must precede the clears, or the bands would
    // keep old pixels, and the picture's viewport must follow them. With one colour and one depth
    // clear that makes four entries, the last being the viewport used for drawing.
    const std::vector<std::string> viewports = fake::Texts({"Viewport", "Clear"});
    const std::string whole = "Viewport(0,0," + std::to_string(c.w) + "," + std::to_string(c.h) + ")";
    ASSERT_EQ(4u, viewports.size()) << c.w << " x " << c.h;
    EXPECT_EQ(whole, viewports[0]) << "cleared whole";
    EXPECT_EQ("Clear(" + std::to_string(GL_COLOR_BUFFER_BIT) + ")", viewports[1]);
    EXPECT_EQ(c.drawn, viewports[3]) << "then drawn in the picture";
  }
}

TEST_F(DisplayFrame, ModeZeroSetsTheCentredYDownProjectionAndBlending) {
  ds.BeginFrame(0);
  EXPECT_TRUE(ds.IsFrameBegun());
  // The matrix is stored by columns, so 0 and 5 are the scales and 12 and 13 the translation. x =
  // 320 gives 320 / 320 = 1, the right edge, and y = 480 gives -1, the bottom edge; the zero
  // translation puts the origin in the middle of the view.
  const float* p = kwRenderStateGlobal.projection;
  EXPECT_FLOAT_EQ(1.0f / 320.0f, p[0]);
  EXPECT_FLOAT_EQ(-1.0f / 480.0f, p[5]) << "y grows downward";
  EXPECT_FLOAT_EQ(0.0f, p[12]);
  EXPECT_FLOAT_EQ(0.0f, p[13]);
  EXPECT_TRUE(kwRenderGetFlags() & kwFlagBlend);
  // Mode 0 switches depth testing off for the length of the bracket, and EndFrame switches it on
  // again.
  EXPECT_FALSE(kwRenderGetFlags() & kwFlagDepthTest);
  ds.EndFrame();
  EXPECT_FALSE(ds.IsFrameBegun());
  EXPECT_TRUE(kwRenderGetFlags() & kwFlagDepthTest);

  // A second BeginFrame inside a bracket only projects again.
  ds.BeginFrame(0);
  fake::Log().clear();
  // Wiping the projection first means that the 1/320 read below can only come from the second
  // BeginFrame, not from the one that opened the bracket.
  kwRenderLoadProjection(std::vector<float>(16, 0.0f).data());
  ds.BeginFrame(0);
  EXPECT_FLOAT_EQ(1.0f / 320.0f, kwRenderStateGlobal.projection[0]);
  EXPECT_EQ(0, fake::CountName("Clear"));
  ds.EndFrame();
}

// Counterpart of mode 0, where BeginFrame turns blending on and loads a projection and EndFrame
// turns depth testing on. Here the flags stay off through both calls and the projection is
// compared byte for byte, so whoever opens a frame in mode 1 has to set these up.
TEST_F(DisplayFrame, ModeOneLeavesBlendProjectionAndDepthTestAlone) {
  float before[16];
  std::memcpy(before, kwRenderStateGlobal.projection, sizeof before);
  kwRenderDisable(5);
  ds.BeginFrame(1);
  EXPECT_FALSE(kwRenderGetFlags() & kwFlagBlend);
  EXPECT_EQ(0, std::memcmp(before, kwRenderStateGlobal.projection, sizeof before));
  ds.EndFrame();
  EXPECT_FALSE(kwRenderGetFlags() & kwFlagDepthTest);
}

// The overlay is drawn when the alpha differs from zero and the enable byte is set. The test is
// for non-zero, not for positive: -0.25 still draws, and reaches GL unclamped as the vertex alpha.
TEST_F(DisplayFrame, FadeOverlayNeedsANonZeroAlphaAndTheEnableByte) {
  struct Case {
    float alpha;
    uint8_t enabled;
    bool drawn;
  } cases[] = {{0.0f, 1, false}, {0.5f, 0, false}, {0.5f, 1, true}, {-0.25f, 1, true}, {1.0f, 1, true}};
  g_pumFadeColour[0] = 0.1f, g_pumFadeColour[1] = 0.2f, g_pumFadeColour[2] = 0.3f;
  for (const Case& c : cases) {
    Vertices().clear();
    g_pumFadeAlpha = c.alpha;
    g_pumFadeEnabled = c.enabled;
    ds.BeginFrame(0);
    ds.EndFrame();
    ASSERT_EQ(c.drawn ? 6u : 0u, Vertices().size()) << c.alpha << int(c.enabled);
    if (!c.drawn) continue;
    // Two triangles sharing the diagonal from top left to bottom right, y growing downward. The
    // extents are fixed numbers far beyond the 640 x 960 view, so the fade covers it whole.
    const float corners[6][2] = {{-6144, -8192}, {-6144, 8192}, {6144, 8192}, {-6144, -8192}, {6144, 8192}, {6144, -8192}};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(corners[i][0], Vertices()[i].x);
      EXPECT_EQ(corners[i][1], Vertices()[i].y);
      EXPECT_FLOAT_EQ(c.alpha, Vertices()[i].colour[3]);
      EXPECT_FLOAT_EQ(0.2f, Vertices()[i].colour[1]);
      // A negative slot means that no texture is bound to the stage.
      EXPECT_LT(Vertices()[i].slot[0], 0) << "untextured";
    }
  }
}

TEST_F(DisplayFrame, BackgroundCoversTheViewWithThePictureOrTheSlotColour) {
  view.SetLayerFlag(0, 1);
  // Without a picture: the slot record's first four floats, alpha first.
  float* record = view.GetSlotMatrix();
  // Four different values show up any mix-up of order: the record leads with alpha, so record[1] =
  // 0.5 must arrive as red and record[0] = 1 as the vertex alpha.
  record[0] = 1.0f, record[1] = 0.5f, record[2] = 0.25f, record[3] = 0.125f;
  ds.BeginFrame(0);
  ds.EndFrame();
  ASSERT_EQ(6u, Vertices().size());
  // The quad runs a full view width and height to each side of the centre, -640 to 640 and -960 to
  // 960, while the projection shows only -320 to 320 and -480 to 480. Its edges therefore lie
  // outside the picture.
  EXPECT_EQ(-640.0f, Vertices()[0].x);
  EXPECT_EQ(-960.0f, Vertices()[0].y);
  EXPECT_EQ(640.0f, Vertices()[5].x);
  EXPECT_FLOAT_EQ(0.5f, Vertices()[0].colour[0]);
  EXPECT_FLOAT_EQ(1.0f, Vertices()[0].colour[3]);
  EXPECT_LT(Vertices()[0].slot[0], 0);

  Vertices().clear();
  pum_cGLTexture* picture = Texture("Back");
  g_pumBackgroundTexture = picture->GetSlot();
  ds.BeginFrame(0);
  ds.EndFrame();
  ASSERT_EQ(6u, Vertices().size());
  // The coordinates follow the same two triangles as the corners. u stops at 0.75, so the quad
  // spans the left three quarters of the texture, while v runs over its full height.
  const float uv[6][2] = {{0, 0}, {0, 1}, {0.75f, 1}, {0, 0}, {0.75f, 1}, {0.75f, 0}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(picture->GetSlot(), Vertices()[i].slot[0]);
    EXPECT_EQ(0, Vertices()[i].combine[0]) << "replace";
    EXPECT_FLOAT_EQ(uv[i][0], Vertices()[i].st[0][0]);
    EXPECT_FLOAT_EQ(uv[i][1], Vertices()[i].st[0][1]);
    // White, although the slot record still asks for a red of 0.5: once a picture is set the slot
    // colour no longer counts.
    EXPECT_FLOAT_EQ(1.0f, Vertices()[i].colour[0]);
  }
  EXPECT_LT(kwStageSlot(0), 0) << "unbound after";

  // The HUD slot has its own flag (clear).
  Vertices().clear();
  view.SetCurrentSlot(1);
  ds.BeginFrame(0);
  ds.EndFrame();
  EXPECT_TRUE(Vertices().empty());
}

class FrameSetQuad : public DisplayFrame {
 protected:
  // Builds one frame-set record that the tests then bend. The frame is 32 x 16 with its hot spot
  // at (4, 2) and its own part of the texture, and each corner gets a different red (0.1 to 0.4)
  // so that the vertex order can be read from the colours.
  void SetUp() override {
    DisplayFrame::SetUp();
    colour = Texture("Colour");
    alpha = Texture("Alpha");
    atlas.pairs.resize(2);
    atlas.pairs[1] = {colour, alpha};
    frames.atlas = &atlas;
    frames.frame.width = 32, frames.frame.height = 16;
    frames.frame.hotSpotX = 4, frames.frame.hotSpotY = 2;
    frames.frame.uMin = 0.125f, frames.frame.vMin = 0.25f, frames.frame.uMax = 0.5f, frames.frame.vMax = 0.75f;
    // The texture index sits above the two low bits of the code: 1 << 2 = 4 selects pairs[1]. Pair
    // 0 stays empty, so a wrong index can't draw the right textures by chance.
    frames.frame.textureCode = 1 << 2;
    for (int c = 0; c < 4; ++c) frames.movable.SetCornerColour(0.1f * (c + 1), 0.2f, 0.3f, c);
    record.kind = kwRecordFrameSet;
    record.frameSetEx = &frames;
    record.alpha = 0.5f;
  }
  pum_cGLTexture* colour = nullptr;
  pum_cGLTexture* alpha = nullptr;
  doubles::Atlas atlas;
  doubles::FrameSet frames;
  pum_sRenderRecord record;
};

TEST_F(FrameSetQuad, PassZeroDrawsTheFrameRoundItsHotSpotOnTwoStages) {
  ds.DrawLayer(&record);
  ASSERT_EQ(4u, Vertices().size());
  // Corners are the frame's edges less the hot spot: right 32 - 4 = 28, left -4, top -2, bottom 16
  // - 2 = 14. The order is top right, top left, bottom right, bottom left, and both stages receive
  // the same coordinates.
  const float expected[4][4] = {{28, -2, 0.5f, 0.25f}, {-4, -2, 0.125f, 0.25f}, {28, 14, 0.5f, 0.75f}, {-4, 14, 0.125f, 0.75f}};
  for (int i = 0; i < 4; ++i) {
    const Vertex& v = Vertices()[i];
    EXPECT_EQ(expected[i][0], v.x) << i;
    EXPECT_EQ(expected[i][1], v.y) << i;
    for (int s = 0; s < 2; ++s) {
      EXPECT_FLOAT_EQ(expected[i][2], v.st[s][0]);
      EXPECT_FLOAT_EQ(expected[i][3], v.st[s][1]);
      EXPECT_EQ(1, v.combine[s]) << "modulate";
    }
    EXPECT_FLOAT_EQ(0.1f * (i + 1), v.colour[0]) << "corner colours in vertex order";
    EXPECT_FLOAT_EQ(0.5f, v.colour[3]);
    EXPECT_EQ(colour->GetSlot(), v.slot[0]);
    EXPECT_EQ(alpha->GetSlot(), v.slot[1]);
  }
  EXPECT_EQ(1, ds.m_stats[kwStatQuads]);
  EXPECT_EQ(1, ds.m_stats[kwStatStateChanges]);
  EXPECT_LT(kwStageSlot(0), 0);

  // Combine choice 1 adds on stage 0.
  Vertices().clear();
  frames.movable.SetCombine(3);
  ds.DrawLayer(&record);
  ASSERT_EQ(4u, Vertices().size());
  EXPECT_EQ(4, Vertices()[0].combine[0]);
  EXPECT_EQ(1, Vertices()[0].combine[1]);
}

TEST_F(FrameSetQuad, ExplicitOriginAndTheDrawMatrix) {
  // With this set, the record's origin replaces the frame's hot spot: the first corner moves from
  // (28, -2) to (32 - 16, -8) = (16, -8).
  record.explicitOrigin = 1;
  record.origin[0] = 16.0f, record.origin[1] = 8.0f;
  // The last two of the six numbers are the translation and land in elements 12 and 13 of the draw
  // matrix. The vertices stay in local units; the shift reaches GL through the single MultMatrixf
  // call.
  const float transform[6] = {1, 0, 0, 1, 100, 50};
  ds.SetTransform2D(transform);
  EXPECT_EQ(100.0f, ds.GetDrawMatrix()[12]);
  EXPECT_EQ(50.0f, ds.GetDrawMatrix()[13]);
  ds.DrawLayer(&record);
  ASSERT_EQ(4u, Vertices().size());
  EXPECT_EQ(16.0f, Vertices()[0].x);
  EXPECT_EQ(-8.0f, Vertices()[0].y);
  EXPECT_EQ(1, fake::CountName("MultMatrixf"));
}

TEST_F(FrameSetQuad, LaterPassesUseTheAlphaTextureAloneInWhite) {
  // Any shade from the corner colours would show here, since their green is 0.2 and a later pass
  // must send 1. The pass also counts two state changes where pass zero counts one.
  record.pass = 3;
  ds.DrawLayer(&record);
  ASSERT_EQ(4u, Vertices().size());
  for (const Vertex& v : Vertices()) {
    EXPECT_EQ(alpha->GetSlot(), v.slot[0]);
    EXPECT_LT(v.slot[1], 0);
    EXPECT_EQ(0, v.combine[0]) << "replace";
    EXPECT_FLOAT_EQ(1.0f, v.colour[0]);
    EXPECT_FLOAT_EQ(1.0f, v.colour[1]);
  }
  EXPECT_EQ(2, ds.m_stats[kwStatStateChanges]);
}

TEST_F(FrameSetQuad, WithoutAnAlphaTexture) {
  atlas.pairs[1].alpha = nullptr;
  // A two-stage draw before must not leave its second stage in this one.
  atlas.pairs[0] = {colour, alpha};
  // Code 0 selects pair 0, which has both textures, so this draw fills both stages. The draw of
  // pair 1 that follows must then empty stage 1 itself.
  frames.frame.textureCode = 0;
  ds.DrawLayer(&record);
  frames.frame.textureCode = 1 << 2;
  Vertices().clear();
  ds.DrawLayer(&record);
  ASSERT_EQ(4u, Vertices().size());
  EXPECT_EQ(colour->GetSlot(), Vertices()[0].slot[0]);
  EXPECT_LT(Vertices()[0].slot[1], 0);

  Vertices().clear();
  record.pass = 3;
  ds.DrawLayer(&record);
  EXPECT_TRUE(Vertices().empty()) << "nothing to draw a later pass with";
}

TEST_F(FrameSetQuad, APictureWithoutAColourTextureDrawsNothing) {
  atlas.pairs[1].colour = nullptr;
  ds.DrawLayer(&record);
  EXPECT_TRUE(Vertices().empty()) << "not a white quad";
  // A later pass samples the alpha texture only, and that one is still present, yet the missing
  // colour texture stops this pass as well.
  record.pass = 3;
  ds.DrawLayer(&record);
  EXPECT_TRUE(Vertices().empty());
}

TEST_F(FrameSetQuad, RecordsTheSystemDoesNotDrawAndBadTextureIndices) {
  // The record keeps its valid frame set throughout, so its kind alone has to stop these draws.
  for (int kind : {0, int(kwRecordModel), 4, 6, 17, 19}) {
    record.kind = kind;
    ds.DrawLayer(&record);
  }
  record.kind = kwRecordFrameSet;
  // 7 << 2 gives index 7, past the two pairs, and -4 gives index -1, before them. Both must be
  // refused before the atlas is indexed, and the quad counter must not move.
  frames.frame.textureCode = 7 << 2;
  ds.DrawLayer(&record);
  frames.frame.textureCode = -4;
  ds.DrawLayer(&record);
  ds.DrawLayer(nullptr);
  EXPECT_TRUE(Vertices().empty());
  EXPECT_EQ(0, ds.m_stats[kwStatQuads]);
}

class ClusterRange : public DisplayFrame {
 protected:
  void SetUp() override {
    DisplayFrame::SetUp();
    gfx.slots = {{5, 6}};
    // Notes the draw matrix's translation whenever a mesh asks for its graphics slot. This is how
    // the tests learn where a cluster would be drawn, while layer.asked tells which cells were
    // requested.
    gfx.onSlot = [this](int) {
      positions.emplace_back(ds.GetDrawMatrix()[12], ds.GetDrawMatrix()[13]);
    };
    layer.gfx = &gfx;
    layer.clusterSize = 4;  // 64-unit clusters of 16-unit tiles
    meshes[0] = {0, 0, 6, 0};
    layer.cluster.meshes = meshes;
    layer.cluster.meshCount = 1;
    record.kind = kwRecordClusterLayer;
    record.layer = &layer;
  }
  void Visible(float l, float t, float r, float b) {
    layer.visible[0] = l, layer.visible[1] = t, layer.visible[2] = r, layer.visible[3] = b;
  }
  doubles::Gfx gfx;
  doubles::Layer layer;
  pum_sClusterMesh meshes[1];
  pum_sRenderRecord record;
  std::vector<std::pair<float, float>> positions;
};

// The first cell is the floor of left / 64, and cells follow while their own left edge lies
// strictly before the right one; rows work the same way. For 10 to 128 that gives columns 0 and 1,
// as column 2 starts at 128 itself. For -10 the floor gives -1 where truncation would give 0. An
// empty rectangle on a boundary asks for nothing. Cells are compared in order, row by row.
TEST_F(ClusterRange, CellsMeetingTheVisibleRectangleWithStrictEnds) {
  using Cells = std::vector<std::pair<int, int>>;
  struct Case {
    float l, t, r, b;
    Cells cells;
  } cases[] = {
      {10, 70, 128, 200, {{0, 1}, {1, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}}},  // right edge on a boundary
      {0, 0, 64, 64, {{0, 0}}},
      {-10, -70, 10, 10, {{-1, -2}, {0, -2}, {-1, -1}, {0, -1}, {-1, 0}, {0, 0}}},  // floor on both sides
      {64, 64, 64, 64, {}},
  };
  for (const Case& c : cases) {
    layer.asked.clear();
    Visible(c.l, c.t, c.r, c.b);
    ds.DrawLayer(&record);
    EXPECT_EQ(c.cells, layer.asked) << c.l << "," << c.t << "," << c.r << "," << c.b;
  }
}

// Far from the origin a float position no longer moves by a cluster's width:
// the cells are counted, and each sits at its own number's place.
TEST_F(ClusterRange, FarFromTheOriginTheRangeStillEndsWithItsOwnCells) {
  using Cells = std::vector<std::pair<int, int>>;
  layer.clusterSize = 1;  // 16-unit clusters
  layer.columns = layer.rows = INT32_MAX;
  layer.askLimit = 100;
  struct Case {
    float l, t, r, b;
    Cells cells;
  } cases[] = {
      {1e9f, 0, 1e9f + 64, 16, {{62500000, 0}, {62500001, 0}, {62500002, 0}, {62500003, 0}}},
      {0, 1e9f, 16, 1e9f + 64, {{0, 62500000}, {0, 62500001}, {0, 62500002}, {0, 62500003}}},
      {-1e9f, 0, -1e9f + 64, 16, {{-62500000, 0}, {-62499999, 0}, {-62499998, 0}, {-62499997, 0}}},
      {1e30f, 0, 1e30f + 1e24f, 16, {}},  // no int names these cells
  };
  for (const Case& c : cases) {
    layer.asked.clear();
    positions.clear();
    Visible(c.l, c.t, c.r, c.b);
    ASSERT_NO_THROW(ds.DrawLayer(&record)) << c.l << "," << c.t;
    EXPECT_EQ(c.cells, layer.asked) << c.l << "," << c.t << "," << c.r << "," << c.b;
    // The double's clusters lie right of and below the origin.
    std::vector<std::pair<float, float>> places;
    for (const auto& cell : c.cells)
      if (cell.first >= 0 && cell.second >= 0) places.emplace_back(cell.first * 16.0f, cell.second * 16.0f);
    EXPECT_EQ(places, positions) << c.l << "," << c.t;
  }
}

TEST_F(ClusterRange, ClustersSitAtTheirCellAndTheTranslationComesBack) {
  layer.columns = 1;  // only column 0 exists, from row 0 on
  // The rectangle meets columns -1, 0 and 1 in row 0, of which the layer has only column 0. That
  // leaves one cluster, at cell offset (0, 0) plus the translation (100, 50).
  Visible(-10, 0, 100, 64);
  const float transform[6] = {1, 0, 0, 1, 100, 50};
  ds.SetTransform2D(transform);
  ds.DrawLayer(&record);
  EXPECT_EQ((std::vector<std::pair<float, float>>{{100.0f, 50.0f}}), positions);
  EXPECT_EQ(100.0f, ds.GetDrawMatrix()[12]);
  EXPECT_EQ(50.0f, ds.GetDrawMatrix()[13]);
  EXPECT_EQ(1.0f, ds.GetDrawMatrix()[15]);
  // The last mesh left its stages bound: colour then alpha, modulated.
  EXPECT_EQ(5, kwStageSlot(0));
  EXPECT_EQ(6, kwStageSlot(1));
  EXPECT_EQ(1, kwStageCombineMode(0));
}

TEST_F(ClusterRange, DegenerateLayersDrawNothing) {
  Visible(0, 0, 1000, 1000);
  // The cluster size divides the visible rectangle, so zero and negative sizes must end the draw
  // before any cell is asked for.
  for (int size : {0, -4}) {
    layer.asked.clear();
    layer.clusterSize = size;
    ds.DrawLayer(&record);
    EXPECT_TRUE(layer.asked.empty()) << size;
  }
  layer.clusterSize = 4;
  layer.gfx = nullptr;
  ds.DrawLayer(&record);
  EXPECT_TRUE(layer.asked.empty());
  // A mesh whose graphics slot the set lacks is skipped.
  layer.gfx = &gfx;
  meshes[0].gfxSlot = 9;
  Visible(0, 0, 64, 64);
  ds.DrawLayer(&record);
  // The single entry is the lookup itself: the callback ran for slot 9 although the set holds one
  // slot only. Earlier draws in this test never got as far as a lookup, so the list was still
  // empty.
  EXPECT_EQ(1u, positions.size());
}

}  // namespace
