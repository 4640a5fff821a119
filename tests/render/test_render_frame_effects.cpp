// The screen grab and glow over 256-pixel tiles, and the gamma ramp, on the
// recording fake.
#include "tests/render/texture_fixture.h"

namespace {

using fake::Count;
using fake::CountName;
using fake::Texts;

std::string N(double v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

class FrameEffects : public TextureTest {
 protected:
  void SetUp() override {
    textureSlots = 48;  // 37 tiles
    TextureTest::SetUp();
    // 640 x 960: 3 x 4 full tiles and one eighth tile.
    kwRenderSetViewport(0, 0, 640, 960);
    fake::Log().clear();
  }
  static int CopiesFromScreen() { return CountName("CopyTexSubImage2D"); }
  static int ColourClears() { return Count("Clear(" + N(GL_COLOR_BUFFER_BIT) + ")"); }
};

TEST_F(FrameEffects, WithoutTileTexturesTheGlowFrameOnlyReappliesTheState) {
  kwRenderBeginFrame(0);
  EXPECT_EQ(0, CopiesFromScreen() + ColourClears());
  fake::Log().clear();
  kwRenderRestoreState();
  EXPECT_TRUE(Texts().empty());

  // Mode 3 with no tiles must not clear the frame: it behaves as mode 2.
  kwRenderEnable(5);
  kwRenderBeginFrame(3);
  EXPECT_EQ(2, kwFrameEffectMode);
  EXPECT_EQ(0, CopiesFromScreen() + ColourClears());
  fake::Log().clear();
  kwRenderRestoreState();
  EXPECT_EQ(0, CopiesFromScreen() + ColourClears() + CountName("Begin"));
  EXPECT_EQ(2, CountName("LoadMatrixf"));
  EXPECT_EQ(kwFlagBlend, kwRenderGetFlags() & kwFlagBlend);

  // Mode 1 still grabs: with no tiles that leaves only the clear.
  fake::Log().clear();
  kwRenderBeginFrame(1);
  EXPECT_EQ(1, ColourClears());
  EXPECT_EQ(0, CopiesFromScreen());
}

TEST_F(FrameEffects, TheGrabCopiesEveryTileAndKeepsTheClearColour) {
  ASSERT_EQ(1, kwRenderCreateTileTextures());
  EXPECT_EQ(1, kwRenderTilesReady());
  kwRenderSetClearColor(0.5f, 0.2f, 0.4f, 0.6f);
  const kwRenderState before = kwRenderStateGlobal;
  fake::Log().clear();
  kwRenderBeginFrame(1);
  EXPECT_EQ(12, CopiesFromScreen());
  EXPECT_EQ(1, Count("CopyTexSubImage2D(" + N(GL_TEXTURE_2D) + ",0,0,0,512,768,256,256)"));
  EXPECT_EQ(1, ColourClears());
  EXPECT_EQ(0, std::memcmp(before.clearColour, kwRenderStateGlobal.clearColour, sizeof before.clearColour));
  EXPECT_EQ(before.clearColourPacked, kwRenderStateGlobal.clearColourPacked);
  EXPECT_EQ("ClearColor(0.2,0.4,0.6,0)", Texts({"ClearColor"}).back());
}

TEST_F(FrameEffects, TheGlowPassList) {
  ASSERT_EQ(1, kwRenderCreateTileTextures());
  kwRenderBeginFrame(3);
  ASSERT_EQ(3, kwFrameEffectMode);
  fake::Log().clear();
  kwRenderRestoreState();

  // Each blur pass loads the 8.25 modelview and draws the one eighth tile:
  // its first corner and first texture coordinate give (dx, dy) and (du, dv).
  struct Pass {
    double x, y, s, t;
  };
  std::vector<Pass> passes;
  bool inPass = false;
  Pass current{};
  bool haveCoord = false;
  for (const fake::Call& c : fake::Log()) {
    if (c.name == "LoadMatrixf" && c.args[0] == 8.25) {
      inPass = true;
      haveCoord = false;
    } else if (inPass && c.name == "MultiTexCoord2fARB" && !haveCoord) {
      current.s = c.args[1];
      current.t = c.args[2];
      haveCoord = true;
    } else if (inPass && c.name == "Vertex3f") {
      current.x = c.args[0];
      current.y = c.args[1];
      passes.push_back(current);
      inPass = false;
    }
  }
  const double hu = 0.5f / 640.0f, hv = 0.5f / 960.0f;
  const double X = -40, Y = -60;  // -(640 / 16), -(960 / 16)
  const double table[25][4] = {
      {0, 0, 1, 1},
      {1, 0, 1, 1}, {0, 1, 1, 1}, {0, 0, 3, 1}, {0, 0, 1, 3},
      {1, 0, 1, 3}, {1, 1, 1, 1}, {0, 1, 3, 1}, {0, 0, 3, 3},
      {2, 0, 1, 1}, {0, 2, 1, 1}, {0, 0, 5, 1}, {0, 0, 1, 5},
      {2, 0, 1, 5}, {2, 2, 1, 1}, {0, 2, 5, 1}, {0, 0, 5, 5},
      {3, 0, 1, 1}, {0, 3, 1, 1}, {0, 0, 7, 1}, {0, 0, 1, 7},
      {4, 0, 1, 1}, {0, 4, 1, 1}, {0, 0, 9, 1}, {0, 0, 1, 9},
  };
  ASSERT_EQ(25u, passes.size());
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(X + table[i][0], passes[i].x) << i;
    EXPECT_EQ(Y + table[i][1], passes[i].y) << i;
    EXPECT_NEAR(table[i][2] * hu, passes[i].s, 1e-7) << i;
    EXPECT_NEAR(table[i][3] * hv, passes[i].t, 1e-7) << i;
  }
  // Quads: 12 shrinking, 25 blur passes of one tile, 12 and 12 composites.
  EXPECT_EQ(12 + 25 + 24, CountName("Begin"));
  // Copies: A and B, the eighth tile, B again, A again.
  EXPECT_EQ(12 + 12 + 1 + 12 + 12, CopiesFromScreen());
  EXPECT_EQ(1, Count("TexEnvi(" + N(GL_TEXTURE_ENV) + "," + N(GL_TEXTURE_ENV_MODE) + "," + N(GL_BLEND) + ")") / 12);
  EXPECT_EQ(1, Count("TexEnvi(" + N(GL_TEXTURE_ENV) + "," + N(GL_TEXTURE_ENV_MODE) + "," + N(GL_ADD) + ")") / 12);

  // Weights 1 to 6 at 0: exactly one blur pass.
  for (int k = 1; k < 7; ++k) kwGlow.weights[k] = 0.0f;
  fake::Log().clear();
  kwRenderApplyGlow();
  EXPECT_EQ(12 + 1 + 24, CountName("Begin"));
}

TEST_F(FrameEffects, TilesLostToAReopenAreMadeAgain) {
  ASSERT_EQ(1, kwRenderCreateTileTextures());
  const int slot = kwTileTables[kwTileGrab][0][0];
  kwTextureReloadAll();  // no backup copies: the names are gone
  EXPECT_EQ(0, kwRenderTilesReady());
  kwRenderBeginFrame(3);
  EXPECT_EQ(2, kwFrameEffectMode);
  ASSERT_EQ(1, kwRenderCreateTileTextures());
  EXPECT_EQ(1, kwRenderTilesReady());
  EXPECT_EQ(slot, kwTileTables[kwTileGrab][0][0]);
  EXPECT_EQ(1, kwTextureGetRec(slot)->useCount);

  // A viewport the 16 x 8 tables cannot cover never glows.
  kwRenderSetViewport(0, 0, 4352, 960);
  EXPECT_EQ(0, kwRenderCreateTileTextures());
  EXPECT_EQ(0, kwRenderTilesReady());
}

// ---------------------------------------------------------------------------
// Gamma

std::vector<unsigned short>& Written() {
  static std::vector<unsigned short> ramp;
  return ramp;
}
unsigned short gDesktop[768];
bool gHasDisplay = true;

class Gamma : public TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    kwGammaRestore();
    for (int i = 0; i < 768; ++i) gDesktop[i] = static_cast<unsigned short>(i * 80);
    gHasDisplay = true;
    Written().clear();
    kwGL.GetDesktopGamma = [](unsigned short* ramp) {
      if (!gHasDisplay) return 0;
      std::memcpy(ramp, gDesktop, sizeof gDesktop);
      return 1;
    };
    kwGL.SetDesktopGamma = [](const unsigned short* ramp) {
      Written().assign(ramp, ramp + 768);
      return 1;
    };
  }
  void TearDown() override {
    kwGammaRestore();
    TextureTest::TearDown();
  }
};

TEST_F(Gamma, TheRampIsLinearFromTheIdentity) {
  kwGammaSet(1.0f);
  ASSERT_EQ(768u, Written().size());
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(i * 257, Written()[i]) << i;
    ASSERT_EQ(i * 257, Written()[256 + i]) << i;
    ASSERT_EQ(i * 257, Written()[512 + i]) << i;
  }
  kwGammaSet(2.0f);
  EXPECT_EQ(127 * 2 * 257, Written()[127]);
  EXPECT_EQ(65535, Written()[128]);
  EXPECT_EQ(65535, Written()[255]);
  kwGammaSet(0.5f);
  EXPECT_EQ(static_cast<int>(255 * 0.5f * 257), Written()[255]);
  kwGammaSet(-1.0f);
  EXPECT_EQ(0, Written()[200]);
}

TEST_F(Gamma, TheDesktopRampIsSavedBeforeTheFirstChangeAndPutBack) {
  kwGammaSet(1.0f);
  for (int i = 0; i < 768; ++i) gDesktop[i] = 1;  // what the display holds now is ours
  kwGammaSet(1.5f);
  kwGammaRestore();
  ASSERT_EQ(768u, Written().size());
  EXPECT_EQ(80, Written()[1]);
  EXPECT_EQ(767 * 80, Written()[767]);
  Written().clear();
  kwGammaRestore();
  EXPECT_TRUE(Written().empty());

  float read[768];
  kwGammaGet(read);
  EXPECT_FLOAT_EQ(1.0f, read[5]);
  kwGammaGet(nullptr);

  // A display without a ramp is left alone.
  gHasDisplay = false;
  read[0] = -7.0f;
  kwGammaGet(read);
  EXPECT_FLOAT_EQ(-7.0f, read[0]);
  kwGammaSet(1.0f);
  EXPECT_TRUE(Written().empty());
}

}  // namespace
