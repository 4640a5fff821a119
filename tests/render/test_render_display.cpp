// Window open and the display services, on the recording fake.
#include <algorithm>

#include "tests/render/recording_gl.h"

namespace {

using fake::Count;
using fake::Texts;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Default stream formatting: 8 gives "8" and 1.1 gives "1.1". The result must match the recorder's
// text character for character.
std::string N(double v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

std::string OpenCall(int w, int h, int r, int g, int b, int a, int mode) {
  return "OpenWindow(" + N(w) + "," + N(h) + "," + N(r) + "," + N(g) + "," + N(b) + "," + N(a) + ",32,0," + N(mode) +
         ")";
}

kwDisplayInfo Info() {
  kwDisplayInfo info;
  // The 0x55 fill makes a field that the call leaves unwritten show up as a wrong value; over a
  // zero fill, testing reserved against 0 would prove nothing.
  std::memset(&info, 0x55, sizeof info);
  kwRenderGetDisplayInfo(&info);
  return info;
}

class RenderDisplay : public RenderTest {
 protected:
  // Opens with stdout captured; returns what was printed.
  std::string OpenPrinted(int w, int h, int bits = 24, int refresh = 0, int full = 0, int* result = nullptr) {
    CaptureStdout();
    const int r = kwRenderOpen(w, h, bits, refresh, full);
    if (result) *result = r;
    return GetCapturedStdout();
  }
};

TEST_F(RenderDisplay, RefusalsChangeNothing) {
  EXPECT_EQ(0, kwRenderOpen(0, 960, 24, 0, 0));
  EXPECT_EQ(0, kwRenderOpen(640, -1, 24, 0, 0));
  // Bad colour bits are refused before the old window is closed.
  EXPECT_EQ(0, kwRenderOpen(640, 960, 15, 0, 0));
  EXPECT_EQ(0, kwRenderOpen(640, 960, 15, 0, 1));
  EXPECT_EQ(0, fake::CountName("CloseWindow"));
  EXPECT_EQ(0, fake::CountName("OpenWindow"));
  EXPECT_EQ(4096, Info().width);

  // A window before the renderer is initialised.
  kwGLInfoGlobal.caps1 &= ~kwCaps1Initialised;
  EXPECT_EQ(0, kwRenderOpen(640, 960, 24, 0, 0));
  EXPECT_EQ(0, fake::CountName("CloseWindow"));
}

TEST_F(RenderDisplay, WindowSizeClampsToTheDesktopThenExchanges) {
  Open(2000, 2000);
  int result = 0;
  OpenPrinted(2000, 2000, 24, 0, 0, &result);
  EXPECT_EQ(1, result);
  EXPECT_EQ((std::vector<std::string>{OpenCall(1280, 1024, 8, 8, 8, 0, GLFW_WINDOW)}), Texts({"OpenWindow"}));
  EXPECT_EQ(1280, Info().width);
  EXPECT_EQ(1024, Info().height);

  fake::Log().clear();
  kwRenderStateGlobal.modeWord |= 2u;
  OpenPrinted(2000, 2000);
  // 1024 x 1280 shows that the clamp comes first. Exchanging a 2000 x 2000 request and clamping
  // afterwards would give 1280 x 1024 again.
  EXPECT_EQ((std::vector<std::string>{OpenCall(1024, 1280, 8, 8, 8, 0, GLFW_WINDOW)}), Texts({"OpenWindow"}));
  EXPECT_EQ(1024, Info().width);
  // With this mode bit the aspect is 4/3, not the 1280 / 1024 = 1.25 of the window's sides.
  EXPECT_FLOAT_EQ(1.3333334f, kwRenderGetAspect());

  // Full screen is neither clamped nor exchanged; the display is.
  fake::Log().clear();
  OpenPrinted(2000, 1500, 24, 0, 1);
  EXPECT_EQ((std::vector<std::string>{OpenCall(2000, 1500, 8, 8, 8, 8, GLFW_FULLSCREEN)}), Texts({"OpenWindow"}));
  EXPECT_EQ(1500, Info().width);
  EXPECT_EQ(2000, Info().height);
}

TEST_F(RenderDisplay, ColourBitsAndModes) {
  // In a window, alpha bits are asked for only at 32 colour bits; full screen asks for 8 in both
  // cases here.
  const struct {
    int bits, full;
    std::string call;
  } cases[] = {
      {16, 0, OpenCall(640, 960, 5, 6, 5, 0, GLFW_WINDOW)},     {16, 1, OpenCall(640, 960, 5, 6, 5, 8, GLFW_FULLSCREEN)},
      {24, 0, OpenCall(640, 960, 8, 8, 8, 0, GLFW_WINDOW)},     {24, 1, OpenCall(640, 960, 8, 8, 8, 8, GLFW_FULLSCREEN)},
      {32, 0, OpenCall(640, 960, 8, 8, 8, 8, GLFW_WINDOW)},
  };
  for (const auto& c : cases) {
    fake::Log().clear();
    OpenPrinted(640, 960, c.bits, 0, c.full);
    EXPECT_EQ((std::vector<std::string>{"CloseWindow()", c.call}), Texts({"OpenWindow", "CloseWindow"}));
    const kwDisplayInfo info = Info();
    EXPECT_EQ(c.bits, info.colourBits);
    // Bytes per pixel times the width: 16 bits give 2 x 640 = 1280, 24 give 1920 and 32 give 2560.
    EXPECT_EQ(c.bits / 8 * 640, info.rowBytes);
    EXPECT_EQ(c.full, info.fullScreen);
    EXPECT_EQ(0, info.reserved);
  }
}

TEST_F(RenderDisplay, AFailedOpenSkipsTheGLWork) {
  fake::D().openResult = 0;
  int result = 1;
  OpenPrinted(640, 960, 24, 0, 0, &result);
  EXPECT_EQ(0, result);
  OpenPrinted(640, 960, 24, 0, 1, &result);
  EXPECT_EQ(0, result);
  // A failed open leaves no new context, so no GL query and no viewport call may follow, in a
  // window or full screen.
  EXPECT_EQ(0, fake::CountName("GetString"));
  EXPECT_EQ(0, fake::CountName("Viewport"));
}

TEST_F(RenderDisplay, RefreshRate) {
  OpenPrinted(640, 960, 24, 0, 0);
  EXPECT_EQ(60, Info().refresh);
  // With a refresh of 0 asked for, the rate that the window reports is used; with 50 asked for,
  // the window is not queried at all.
  fake::D().refreshParam = 75;
  OpenPrinted(640, 960, 24, 0, 0);
  EXPECT_EQ(75, Info().refresh);
  fake::Log().clear();
  OpenPrinted(640, 960, 24, 50, 0);
  EXPECT_EQ(50, Info().refresh);
  EXPECT_EQ(0, fake::CountName("GetWindowParam"));
}

TEST_F(RenderDisplay, OrientationsGiveDisplaySizeAspectAndViewport) {
  OpenPrinted(640, 960);
  EXPECT_FLOAT_EQ(1.5f, kwRenderGetAspect());
  EXPECT_EQ(1, Count("Viewport(0,0,640,960)"));
  EXPECT_EQ(1, Count("Scissor(0,0,640,960)"));

  kwRenderStateGlobal.modeWord |= 1u;
  fake::Log().clear();
  OpenPrinted(1280, 960);
  EXPECT_EQ(720, Info().width);
  EXPECT_EQ(960, Info().height);
  // The display is three quarters of the height wide, 960 x 3 / 4 = 720, and centred: (1280 - 720)
  // / 2 = 280.
  EXPECT_EQ(1, Count("Viewport(280,0,720,960)"));
  EXPECT_FLOAT_EQ(1.3333334f, kwRenderGetAspect());

  // Orientation 3 keeps the previous display size.
  kwRenderStateGlobal.modeWord |= 3u;
  OpenPrinted(640, 480);
  EXPECT_EQ(720, Info().width);
  EXPECT_EQ(960, Info().height);
}

// The window library tells the renderer of every new window size; the
// picture of the window as opened then fits the new window whole, in its
// proportions, centred between bands. An iconified window's 0 x 0 and the
// size the window has are no change.
TEST_F(RenderDisplay, AResizedWindowShowsTheOpenedPictureWholeAndCentred) {
  OpenPrinted(640, 960);
  EXPECT_EQ(1, fake::CountName("SetWindowSizeCallback")) << "the open asks to hear of resizes";
  // The area is the opened size times the smaller of the two side ratios, with fractions dropped.
  // For 800 x 800 the ratios are 1.25 and 0.833, giving 533 x 800 at x = (800 - 533) / 2 = 133.
  // For 3000 x 1000 the result is 666 x 1000 at x = 1167.
  struct Case {
    int w, h;
    int area[4];  // x, y from the window's top left, width, height
    uint32_t changes;  // since the open
  } cases[] = {{640, 960, {0, 0, 640, 960}, 0},      {800, 800, {133, 0, 533, 800}, 1},
               {400, 1000, {0, 200, 400, 600}, 2},   {641, 960, {0, 0, 640, 960}, 3},
               {1280, 1920, {0, 0, 1280, 1920}, 4},  {0, 0, {0, 0, 1280, 1920}, 4},
               {1280, 1920, {0, 0, 1280, 1920}, 4}, {3000, 1000, {1167, 0, 666, 1000}, 5}};
  // The counter is not assumed to start at 0, so changes are counted from here. The table's
  // changes column is a running total, which stands still at 0 x 0 and at a repeated size.
  const uint32_t opened = kwRenderChangeCount();
  for (const Case& c : cases) {
    kwRenderWindowResized(c.w, c.h);
    int area[4] = {-1, -1, -1, -1};
    kwRenderGetDrawingArea(area);
    for (int i = 0; i < 4; i++) EXPECT_EQ(c.area[i], area[i]) << c.w << " x " << c.h << " [" << i << "]";
    EXPECT_EQ(opened + c.changes, kwRenderChangeCount()) << c.w << " x " << c.h;
  }
  EXPECT_EQ(640, Info().width) << "the display keeps its size";
  EXPECT_EQ(960, Info().height);
  // The last resize was 3000 x 1000; opening again must drop the area that it gave.
  OpenPrinted(640, 960);
  int area[4] = {-1, -1, -1, -1};
  kwRenderGetDrawingArea(area);
  EXPECT_EQ(640, area[2]) << "a new window starts over";
  EXPECT_EQ(960, area[3]);
}

TEST_F(RenderDisplay, RenderPathFromTheDriver) {
  // llvmpipe: the GL 1.2 path, nearest filtering, fast hints, no buffer objects.
  EXPECT_EQ("\nREF GL 1.2: -Mesa- certified 1.2 Specs: none.(llvmpipe (LLVM 15.0.6, 256 bits)) \n",
            OpenPrinted(640, 960));
  EXPECT_EQ(kwPathGL12, kwRenderStateGlobal.renderPath);
  EXPECT_EQ(static_cast<uint32_t>(GL_NEAREST), kwGLEnums.filter[1]);
  EXPECT_EQ(1, Count("Hint(" + N(GL_PERSPECTIVE_CORRECTION_HINT) + "," + N(GL_FASTEST) + ")"));
  EXPECT_EQ(1, Count("Hint(" + N(GL_FOG_HINT) + "," + N(GL_FASTEST) + ")"));

  // Mesa on hardware: buffer objects.
  fake::D().renderer = "Mesa Example Graphics 100 (XYZ GT2)";
  fake::Log().clear();
  // Only the renderer string differs from the first open, and it changes the path, the filter and
  // the hints.
  EXPECT_EQ("\nREF GL 1.2: -Mesa- certified 1.2 Specs: none.(Mesa Example Graphics 100 (XYZ GT2)) \n\nOPENGLARB\n",
            OpenPrinted(640, 960));
  EXPECT_EQ(kwPathBufferObjects, kwRenderStateGlobal.renderPath);
  EXPECT_EQ(static_cast<uint32_t>(GL_LINEAR), kwGLEnums.filter[1]);
  EXPECT_EQ(1, Count("Hint(" + N(GL_FOG_HINT) + "," + N(GL_NICEST) + ")"));
  EXPECT_EQ(0, Count("Hint(" + N(GL_CLIP_VOLUME_CLIPPING_HINT_EXT) + "," + N(GL_DONT_CARE) + ")"));

  // No compiled vertex arrays and no buffer objects: plain GL.
  fake::D().extensions = "GL_ARB_multitexture GL_EXT_clip_volume_hint";
  fake::Log().clear();
  EXPECT_EQ("\nREF GL 1.1: -Mesa- certified 1.1 Specs: none.(Mesa Example Graphics 100 (XYZ GT2)) \n",
            OpenPrinted(640, 960));
  EXPECT_EQ(kwPathGL11, kwRenderStateGlobal.renderPath);
  EXPECT_EQ(1, Count("Hint(" + N(GL_CLIP_VOLUME_CLIPPING_HINT_EXT) + "," + N(GL_DONT_CARE) + ")"));
  // GL_ARB_multitexture is in the extension string, yet the plain path records no texture units.
  EXPECT_EQ(0u, (kwGLInfoGlobal.caps1 & kwCaps1UnitsMask) >> kwCaps1UnitsShift);
}

TEST_F(RenderDisplay, FixedStartingState) {
  OpenPrinted(640, 960);
  const std::vector<std::string> want = {
      "DrawBuffer(" + N(GL_BACK) + ")",
      "PixelStorei(" + N(GL_UNPACK_ALIGNMENT) + ",1)",
      "LightModeli(" + N(GL_LIGHT_MODEL_LOCAL_VIEWER) + ",1)",
      "LightModeli(" + N(GL_LIGHT_MODEL_COLOR_CONTROL) + "," + N(GL_SINGLE_COLOR) + ")",
      "PolygonOffset(1.1,4)",
      "TexGeni(" + N(GL_S) + "," + N(GL_TEXTURE_GEN_MODE) + "," + N(GL_SPHERE_MAP) + ")",
      "TexGeni(" + N(GL_T) + "," + N(GL_TEXTURE_GEN_MODE) + "," + N(GL_SPHERE_MAP) + ")",
  };
  const std::vector<std::string> all = Texts();
  ASSERT_GE(all.size(), want.size());
  // Compares the tail of the log, so the seven calls must be the last ones of an open and in this
  // order; a recorded call added after them in kwRenderOpen fails here.
  EXPECT_EQ(want, std::vector<std::string>(all.end() - want.size(), all.end()));
  EXPECT_EQ(0u, kwRenderGetFlags());
}

TEST_F(RenderDisplay, AReopenGivesTheNewContextTheRecordedState) {
  OpenPrinted(640, 960);
  kwRenderEnable(5);
  kwRenderEnable(3);
  kwRenderSetDepthFunc(3);
  kwRenderSetBlendFunc(4, 5);
  kwRenderSetShadeModel(1);
  // The first argument does not reach glClearColor: 1, 0.5, 0.25, 0 is expected below as 0.5,
  // 0.25, 0, 0.
  kwRenderSetClearColor(1.0f, 0.5f, 0.25f, 0.0f);
  kwRenderSetClearDepth(0.5f);
  kwRenderSetTexCombine(1, 2);
  kwRenderBegin(3, nullptr);  // left open across the reopen
  fake::Log().clear();
  OpenPrinted(640, 960);
  // A primitive begun in the old context cannot be ended in the new one, so the reopen has to
  // clear this mark.
  EXPECT_EQ(0, kwRenderStateGlobal.primitiveOpen);
  EXPECT_EQ(kwFlagBlend | kwFlagDepthTest, kwRenderGetFlags());
  const std::vector<std::string> all = Texts();
  // Calls before OpenWindow went to the old context and do not count; rfind with position 0 is a
  // starts-with test.
  const auto opened = std::find_if(all.begin(), all.end(), [](const std::string& s) { return s.rfind("OpenWindow", 0) == 0; });
  ASSERT_NE(all.end(), opened);
  const std::vector<std::string> after(opened, all.end());
  for (const std::string& call :
       {"DepthFunc(" + N(GL_LEQUAL) + ")", "BlendFunc(" + N(GL_SRC_ALPHA) + "," + N(GL_ONE_MINUS_SRC_ALPHA) + ")",
        "ShadeModel(" + N(GL_SMOOTH) + ")", std::string("ClearColor(0.5,0.25,0,0)"), std::string("ClearDepth(0.5)"),
        "TexEnvf(" + N(GL_TEXTURE_ENV) + "," + N(GL_RGB_SCALE) + ",2)"}) {
    EXPECT_EQ(1, std::count(after.begin(), after.end(), call)) << call;
  }
  // The switches end as they were: blend and depth test on in GL too.
  for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST}) {
    const std::vector<std::string> changes = Texts({"Enable", "Disable"});
    // Searches from the end, as the last switch of a capability decides its state. The brackets
    // keep one number from matching inside a longer one.
    const auto last = std::find_if(changes.rbegin(), changes.rend(), [cap](const std::string& c) {
      return c.find("(" + N(cap) + ")") != std::string::npos;
    });
    ASSERT_NE(changes.rend(), last);
    EXPECT_EQ("Enable(" + N(cap) + ")", *last);
  }
  // The first open had nothing recorded to send.
  fake::Reset();
  fake::Install();
  SetUp();
  OpenPrinted(640, 960);
  // Counts cannot be negative, so a sum of 0 means that none of the six was called.
  EXPECT_EQ(0, fake::CountName("DepthFunc") + fake::CountName("BlendFunc") + fake::CountName("ShadeModel") +
                   fake::CountName("ClearColor") + fake::CountName("ClearDepth") + fake::CountName("TexEnvf"));
}

TEST_F(RenderDisplay, ViewportTiles) {
  // A tile is 256 pixels, rounded up: 640 gives 3, 960 gives 4, 2056 gives 9. The eighth values
  // divide the side by 8 first, dropping the fraction: 2056 / 8 = 257 needs 2 tiles, while 1 / 8 =
  // 0 needs none.
  const struct {
    int w, h;
    uint32_t cols, rows, eighthCols, eighthRows;
  } cases[] = {{640, 960, 3, 4, 1, 1}, {512, 256, 2, 1, 1, 1}, {4096, 2056, 16, 9, 2, 2}, {0, 1, 0, 1, 0, 0}};
  for (const auto& c : cases) {
    kwRenderSetViewport(0, 0, c.w, c.h);
    EXPECT_EQ(c.cols, kwDisplay.tileColumns) << c.w;
    EXPECT_EQ(c.rows, kwDisplay.tileRows) << c.h;
    EXPECT_EQ(c.eighthCols, kwDisplay.eighthColumns) << c.w;
    EXPECT_EQ(c.eighthRows, kwDisplay.eighthRows) << c.h;
  }
  fake::D().integers[GL_VIEWPORT] = 0;
  int out[4] = {-1, -1, -1, -1};
  kwRenderGetViewport(out);
  kwRenderGetViewport(nullptr);
  // Two getter calls but one query: a null destination returns without asking GL.
  EXPECT_EQ(1, fake::Count("GetIntegerv(" + N(GL_VIEWPORT) + ")"));
}

TEST_F(RenderDisplay, ClearSwapAndScale) {
  kwRenderClear(7);
  kwRenderClear(8);
  // The argument is the reverse of the swap interval: 0 sends interval 1, which waits for the
  // vertical retrace, and 1 sends interval 0.
  kwRenderSwapBuffers(0);
  kwRenderSwapBuffers(1);
  kwRenderClearAccum(0.25f, 0.5f, 0.75f, 1.0f);
  EXPECT_EQ((std::vector<std::string>{"Clear(" + N(GL_COLOR_BUFFER_BIT) + ")", "Clear(" + N(GL_DEPTH_BUFFER_BIT) + ")",
                                      "Clear(" + N(GL_ACCUM_BUFFER_BIT) + ")", "SwapInterval(1)", "SwapBuffers()",
                                      "SwapInterval(0)", "SwapBuffers()", "ClearAccum(0.25,0.5,0.75,1)"}),
            Texts());

  Open(640, 960);
  float x = -1, y = -1;
  kwRenderScaleToScreen(&x, &y, 0.5f, -0.25f);
  EXPECT_EQ(320.0f, x);
  // Plain products, 0.5 x 640 and -0.25 x 960: a negative input is not clamped.
  EXPECT_EQ(-240.0f, y);
  kwRenderScaleToScreen(&x, nullptr, 1.0f, 1.0f);
  // A write would have made x 640; with one pointer null the other is left alone too.
  EXPECT_EQ(320.0f, x);
}

}  // namespace
