// The renderer on a real window under Xvfb with Mesa: window sizes, the
// render path chosen on llvmpipe, and exact read-back of a clear and a quad.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/framework/framework.h"
#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"
#include "tests/render/real_window.h"

// The GL driver keeps allocations until exit; its leaks are not ours to report.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

class RenderWindow : public RealWindowTest {
 protected:

  void SetUp() override {
    REQUIRE_REAL_WINDOW();
    kwGLUseDriver();
    kwMathInit();
    config = kwRenderConfig();
    config.MaxTextureHandles = 16;
    config.MaxUvChannels = 2;
    ASSERT_EQ(1, kwRenderMemSize(&config));
    block.assign(config.MemSize, 0);
    config.Base = block.data();
    ASSERT_EQ(1, kwRenderInit(&config));
  }
  void TearDown() override {
    if (started) glfwCloseWindow();
  }

  // Opens and returns what the open printed.
  std::string OpenPrinted(int w, int h, int* result) {
    CaptureStdout();
    *result = kwRenderOpen(w, h, 24, 0, 0);
    return GetCapturedStdout();
  }

  kwRenderConfig config{};
  std::vector<uint8_t> block;
};


TEST_F(RenderWindow, OpensAtTheAskedSizeOnLlvmpipe) {
  int result = 0;
  const std::string printed = OpenPrinted(640, 960, &result);
  ASSERT_EQ(1, result);
  int w = 0, h = 0;
  glfwGetWindowSize(&w, &h);
  EXPECT_EQ(640, w);
  EXPECT_EQ(960, h);
  kwDisplayInfo info;
  kwRenderGetDisplayInfo(&info);
  EXPECT_EQ(640, info.width);
  EXPECT_EQ(960, info.height);
  EXPECT_EQ(0, info.fullScreen);
  int viewport[4];
  kwRenderGetViewport(viewport);
  EXPECT_EQ(640, viewport[2]);
  EXPECT_EQ(960, viewport[3]);

  // llvmpipe has compiled arrays and multitexture but is a software rasteriser:
  // the GL 1.2 path, never buffer objects.
  EXPECT_EQ(kwPathGL12, kwRenderStateGlobal.renderPath);
  EXPECT_EQ(0x102u, kwGLVersion);
  EXPECT_EQ(1, kwGLSoftwareRenderer);
  EXPECT_EQ(0u, printed.find("\nREF GL 1.2: -")) << printed;
  EXPECT_NE(std::string::npos, printed.find("llvmpipe")) << printed;
  EXPECT_EQ(std::string::npos, printed.find("OPENGLARB")) << printed;
  EXPECT_NE(nullptr, kwGL.ActiveTextureARB);
  EXPECT_EQ(static_cast<uint32_t>(GL_NEAREST), kwGLEnums.filter[1]);
  EXPECT_GT((kwGLInfoGlobal.caps1 & kwCaps1UnitsMask) >> kwCaps1UnitsShift, 1u);
  EXPECT_GE(kwGLInfoGlobal.maxTextureWidth, 1024);
}

TEST_F(RenderWindow, ClampsToTheDesktop) {
  int result = 0;
  OpenPrinted(2000, 2000, &result);
  ASSERT_EQ(1, result);
  int w = 0, h = 0;
  glfwGetWindowSize(&w, &h);
  EXPECT_EQ(1280, w);
  EXPECT_EQ(1024, h);
  kwDisplayInfo info;
  kwRenderGetDisplayInfo(&info);
  EXPECT_EQ(1280, info.width);
  EXPECT_EQ(1024, info.height);
}

TEST_F(RenderWindow, ClearAndColouredQuadReadBackExactly) {
  int result = 0;
  OpenPrinted(640, 960, &result);
  ASSERT_EQ(1, result);
  // The probe's accumulation pass has no accumulation buffer here: drop its errors.
  while (kwGL.GetError() != GL_NO_ERROR) {
  }
  kwRenderSetClearColorRGBA(0xFF336699u);
  kwRenderClear(3);
  EXPECT_EQ((Pixel{0x33, 0x66, 0x99}), ReadPixel(0, 0));
  EXPECT_EQ((Pixel{0x33, 0x66, 0x99}), ReadPixel(639, 959));

  kwRenderBeginFrame(0);
  kwRenderSetOrtho(0, 640, 0, 960, -1, 1, 0);
  kwRenderBindTexture(0, -128, 0);
  kwRenderBegin(3, nullptr);
  for (int k = 0; k < 4; ++k) kwRenderSetQuadColor(1.0f, 1.0f, 0.0f, 0.0f);
  kwRenderQuad(100, 200, 300, 400, 0, 0, 0, 0);
  kwRenderEnd();
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 300, 0, 0, 1};
  kwRenderBegin(3, m);  // the same quad moved 300 to the right, in green
  for (int k = 0; k < 4; ++k) kwRenderSetQuadColor(1.0f, 0.0f, 1.0f, 0.0f);
  kwRenderQuad(100, 200, 300, 400, 0, 0, 0, 0);
  kwRenderEnd();
  kwRenderRestoreState();

  EXPECT_EQ((Pixel{255, 0, 0}), ReadPixel(150, 250));
  EXPECT_EQ((Pixel{255, 0, 0}), ReadPixel(100, 200));
  EXPECT_EQ((Pixel{255, 0, 0}), ReadPixel(299, 399));
  EXPECT_EQ((Pixel{0x33, 0x66, 0x99}), ReadPixel(300, 250));
  EXPECT_EQ((Pixel{0, 255, 0}), ReadPixel(450, 300));
  EXPECT_EQ((Pixel{0x33, 0x66, 0x99}), ReadPixel(50, 50));
  EXPECT_EQ((Pixel{0x33, 0x66, 0x99}), ReadPixel(150, 400));
  EXPECT_EQ(GLenum(GL_NO_ERROR), kwGL.GetError());
  kwRenderSwapBuffers(1);
}

// The names GL has made textures of among the first 64.
std::vector<GLuint> TextureNames() {
  std::vector<GLuint> names;
  for (GLuint name = 1; name <= 64; ++name)
    if (glIsTexture(name)) names.push_back(name);
  return names;
}

// The copy-speed probe runs at every window open: it must leave the GL state
// it touches as it found it and no texture behind.
TEST_F(RenderWindow, TheCopySpeedProbeLeavesTheStateAsFoundAndNoTexture) {
  int result = 0;
  OpenPrinted(640, 960, &result);
  ASSERT_EQ(1, result);
  EXPECT_EQ(std::vector<GLuint>{}, TextureNames()) << "the open's probe kept its texture";
  EXPECT_EQ(GL_FALSE, kwGL.IsEnabled(GL_TEXTURE_2D));
  GLuint mine = 0;
  kwGL.GenTextures(1, &mine);
  kwGL.BindTexture(GL_TEXTURE_2D, mine);
  for (const bool textured : {false, true}) {
    SCOPED_TRACE(textured ? "2D texturing on" : "2D texturing off");
    if (textured) kwGL.Enable(GL_TEXTURE_2D); else kwGL.Disable(GL_TEXTURE_2D);
    kwGL.PixelStorei(GL_UNPACK_ALIGNMENT, 8);
    kwGL.ClearAccum(0.25f, 0.5f, 0.75f, 1.0f);
    kwGLProbeCopySpeed();
    EXPECT_EQ(textured ? GL_TRUE : GL_FALSE, kwGL.IsEnabled(GL_TEXTURE_2D));
    GLint bound = -1, alignment = -1;
    kwGL.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    kwGL.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(static_cast<GLint>(mine), bound);
    EXPECT_EQ(8, alignment);
    GLfloat accum[4] = {};
    kwGL.GetFloatv(GL_ACCUM_CLEAR_VALUE, accum);
    EXPECT_EQ((std::vector<GLfloat>{0.25f, 0.5f, 0.75f, 1.0f}), std::vector<GLfloat>(accum, accum + 4));
    EXPECT_EQ(std::vector<GLuint>{mine}, TextureNames());
  }
  kwGL.DeleteTextures(1, &mine);
  kwGL.Disable(GL_TEXTURE_2D);
}

TEST_F(RenderWindow, AnOrientationSwitchReopensWithTheRecordedState) {
  int result = 0;
  OpenPrinted(640, 960, &result);
  ASSERT_EQ(1, result);
  kwRenderSetClearColorRGBA(0xFF102030u);
  CaptureStdout();
  kwRenderEnable(16);
  GetCapturedStdout();
  int w = 0, h = 0;
  glfwGetWindowSize(&w, &h);
  EXPECT_EQ(960, w);
  EXPECT_EQ(640, h);
  // The new context clears with the colour set before the switch.
  kwRenderClear(1);
  EXPECT_EQ((Pixel{0x10, 0x20, 0x30}), ReadPixel(900, 600));
  CaptureStdout();
  kwRenderEnable(14);
  GetCapturedStdout();
  glfwGetWindowSize(&w, &h);
  EXPECT_EQ(960, w);
  EXPECT_EQ(640, h);
}

}  // namespace
