// Platform glue: start-up, title and window parameter through the headless
// back end, the platform name, the service calls' fixed answers, the desktop
// mode arithmetic, and opening addresses through a fake xdg-open on PATH.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/framework/platform_glue.h"
#include "engine/framework/sysinfo.h"
#include "platform/glfw2_headless.h"
#include "platform/platform.h"
#include "tests/framework/test_pack_helpers.h"
#include "tests/platform/fake_xdg_open.h"

using namespace packtest;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Calls the glue directly and compares what it returns, or what the fakes recorded, with fixed
// expectations. Tests that need a window run on the headless GLFW back end, selected and reset
// before each test; the address tests put a recording program in front of PATH. The back end
// choice and the environment belong to the whole process, so both fixtures put them back in
// TearDown. The arithmetic, name and service tests use no fixture.
class Glue : public ::testing::Test {
 protected:
  void SetUp() override {
    kwGlfwUseHeadless(true);
    kwHeadlessReset();
  }
  void TearDown() override {
    // Terminated while the headless back end is still selected, so the call reaches the one the
    // test started.
    glfwTerminate();
    kwGlfwUseHeadless(false);
  }
};

TEST_F(Glue, StartTitleAndWindowParameter) {
  // The failing start comes first: it must return 0 and still leave a later start in the same
  // process able to succeed.
  kwHeadlessFailInit(true);
  EXPECT_EQ(0, kwSysInit());
  kwHeadlessFailInit(false);
  ASSERT_EQ(1, kwSysInit());
  EXPECT_EQ(0, kwSysGetWindowParam(GLFW_OPENED));
  ASSERT_EQ(1, glfwOpenWindow(640, 960, 8, 8, 8, 0, 0, 0, GLFW_WINDOW));
  // glfwOpenWindow has no refresh rate argument, so the rate in the recorded request must have
  // been set before the call. The null check guards the dereference below.
  ASSERT_NE(nullptr, kwHeadlessLastRequest());
  EXPECT_EQ(60, kwHeadlessLastRequest()->refreshRate);  // asked for by kwSysInit
  kwSysSetTitle("Vask.Tolmir 1.6");
  EXPECT_STREQ("Vask.Tolmir 1.6", kwHeadlessTitle());
  EXPECT_EQ(1, kwSysGetWindowParam(GLFW_OPENED));
  glfwCloseWindow();
  EXPECT_EQ(0, kwSysGetWindowParam(GLFW_OPENED));
}

TEST_F(Glue, DesktopModeComesFromTheMonitorsAndWorkArea) {
  ASSERT_EQ(1, kwSysInit());
  kwHeadlessSetDesktopMode(1920, 1080, 8, 8, 8);
  // Count, left, top, width, height. The height comes from the work area, 1080 - 40 = 1040, while
  // the colour bits come from the desktop mode.
  kwGlfwMonitors one = {1, 0, 0, 1920, 1040};  // a 40-pixel taskbar at the bottom
  kwHeadlessSetMonitors(&one);
  GLFWvidmode mode{};
  glfwGetDesktopMode(&mode);
  EXPECT_EQ(1920, mode.Width);
  EXPECT_EQ(1040, mode.Height);
  EXPECT_EQ(8, mode.RedBits);
  EXPECT_EQ(8, mode.GreenBits);
  EXPECT_EQ(8, mode.BlueBits);
  kwHeadlessSetDesktopMode(1280, 1024, 5, 6, 5);
  // With a count and work area of zero, the whole desktop size is the answer.
  kwGlfwMonitors none = {0, 0, 0, 0, 0};  // nothing known about the monitors
  kwHeadlessSetMonitors(&none);
  glfwGetDesktopMode(&mode);
  EXPECT_EQ(1280, mode.Width);
  EXPECT_EQ(1024, mode.Height);
  EXPECT_EQ(5, mode.RedBits);
  EXPECT_EQ(6, mode.GreenBits);
  EXPECT_EQ(5, mode.BlueBits);

  // Centring counts from the work area's corner: left = 100 + (800 - 200) / 2 = 400 and top = 50 +
  // (600 - 100) / 2 = 300. The rectangle keeps its 200 by 100 size.
  kwGlfwMonitors offset = {1, 100, 50, 800, 600};
  kwHeadlessSetMonitors(&offset);
  kwSysRect r = {0, 0, 200, 100};
  _glfwCenterOnMonitor(&r);
  EXPECT_EQ(400, r.left);
  EXPECT_EQ(300, r.top);
  EXPECT_EQ(600, r.right);
  EXPECT_EQ(400, r.bottom);
}

TEST(DesktopMode, Arithmetic) {
  // A known work area gives the size as it stands, even with two monitors. Without one, the
  // desktop width is shared among the monitors, 1280 / 2 = 640, and a count of 0 leaves it whole.
  // Depths of 24 and 32 both give 8 bits a colour.
  const struct {
    const char* what;
    int width, height, bpp, monitors, workX, workY, workW, workH;
    int outW, outH, red, green, blue;
  } rows[] = {
      {"two monitors, taskbar below", 1280, 1024, 32, 2, 0, 0, 1280, 984, 1280, 984, 8, 8, 8},
      {"one monitor, 40-pixel taskbar", 1920, 1080, 32, 1, 0, 0, 1920, 1040, 1920, 1040, 8, 8, 8},
      {"no monitor count: whole width", 1280, 1024, 24, 0, 0, 0, 1280, 1024, 1280, 1024, 8, 8, 8},
      {"a count of 0 is not divided by", 1280, 1024, 24, 0, 0, 0, 0, 0, 1280, 1024, 8, 8, 8},
      {"two monitors, work area unknown", 1280, 1024, 24, 2, 0, 0, 0, 0, 640, 1024, 8, 8, 8},
      {"16-bit desktop", 1024, 768, 16, 1, 0, 0, 1024, 768, 1024, 768, 5, 6, 5},
      {"15-bit desktop", 1024, 768, 15, 1, 0, 0, 1024, 768, 1024, 768, 5, 5, 5},
      {"taskbar on the left", 1920, 1080, 24, 1, 60, 0, 1860, 1080, 1860, 1080, 8, 8, 8},
      {"taskbar at the top", 1920, 1080, 24, 1, 0, 40, 1920, 1040, 1920, 1040, 8, 8, 8},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    GLFWvidmode mode{};
    kwSysDesktopModeFrom(r.width, r.height, r.bpp, r.monitors, r.workX, r.workY, r.workW, r.workH, &mode);
    EXPECT_EQ(r.outW, mode.Width);
    EXPECT_EQ(r.outH, mode.Height);
    EXPECT_EQ(r.red, mode.RedBits);
    EXPECT_EQ(r.green, mode.GreenBits);
    EXPECT_EQ(r.blue, mode.BlueBits);
  }
  kwSysDesktopModeFrom(1, 1, 24, 1, 0, 0, 1, 1, nullptr);  // nothing for null
  _glfwPlatformGetDesktopMode(nullptr);
}

TEST(PlatformName, WinPrefixAndTheAddressText) {
  kwSysInfoReset();
  const char* first = kwSysPlatformName();
  // Copied because later calls return the same buffer, so the pointer alone could not show a
  // changed text.
  const std::string text = first;
  const char* second = kwSysPlatformName();
  // Compares the pointers; the next line compares the text.
  EXPECT_EQ(first, second);  // one buffer
  EXPECT_EQ(text, second);
  kwSysInfo info;
  kwSysInfoGet(&info);
  EXPECT_EQ(std::string("WIN32") + info.macAddress, text);
  // The setting takes effect without a reset and replaces only the part after WIN32; unsetting it
  // brings the earlier text back.
  setenv("FENZO_PLAYER_ID", "02:00:00:00:00:2a", 1);
  EXPECT_STREQ("WIN3202:00:00:00:00:2a", kwSysPlatformName());
  unsetenv("FENZO_PLAYER_ID");
  EXPECT_EQ(text, kwSysPlatformName());
  EXPECT_EQ(0, kwSysIsMobile());
}

TEST(PlatformServices, FixedAnswers) {
  kwSysServiceEnable(0xFFFFFFFFu);
  kwSysServiceDisable(1);
  EXPECT_EQ(1, kwSysServiceSetKeys(4, "key", "secret"));
  EXPECT_EQ(0, kwSysServiceSetKeys(3, nullptr, nullptr));
  // 0xFFFFF is accepted and the next value, 0x100000, is refused.
  EXPECT_EQ(1, kwSysServiceSetParamA(0xFFFFF, 1));
  EXPECT_EQ(0, kwSysServiceSetParamA(0x100000, 1));
  EXPECT_EQ(1, kwSysServiceSetParamB(0, 0));
  EXPECT_EQ(0, kwSysServiceSetParamB(0x7FFFFFFF, 0));
  for (int id = 0; id < 40; ++id) {
    // Only the powers of two from 2 to 32 are granted; 0 and 1 are not, even after every bit was
    // enabled above.
    int want = (id == 2 || id == 4 || id == 8 || id == 16 || id == 32) ? 1 : 0;
    EXPECT_EQ(want, kwSysServiceRequest(id)) << id;
  }
  EXPECT_EQ(0, kwSysServiceRequest(3));
  EXPECT_EQ(0, kwSysAdBlocked());
}

// The fake xdg-open first on PATH.
class OpenUrl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fake_.Install(dir_.Path()));
    const char* path = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    oldPath_ = path ? path : "";
    setenv("PATH", fake_.Path(oldPath_).c_str(), 1);
    setenv("FAKE_XDG_OUT", fake_.OutputFile().c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("FAKE_XDG_OUT");
  }
  std::string Received(double seconds) { return fake_.Received(seconds); }
  TempDir dir_;
  fenzo_test::FakeXdgOpen fake_;
  std::string oldPath_;
};

TEST_F(OpenUrl, WebAddressesArePassedAsOneArgument) {
  // Query marks, ampersands, fragments, percent signs, parentheses and an upper-case scheme must
  // all arrive unchanged.
  for (const char* url : {"https://www.example.com/donate?lang=fr&amount=5#top", "http://forum.example.org",
                          "HTTPS://Example.COM/x(1)", "https://fr.example.org/wiki/Page%20(cartes)"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(1, kwSysUrlAllowed(url));
    ASSERT_EQ(1, kwSysOpenUrl(url));
    // The fake writes its argument count first, then the address, so a split address would show as
    // a count other than 1.
    EXPECT_EQ(std::string("1\n") + url + "\n", Received(10.0));
  }
}

TEST_F(OpenUrl, EverythingElseIsRefusedAndReported) {
  // Covers other schemes and plain paths, a missing host, shell characters, blanks, quotes,
  // control and non-ASCII bytes. Parentheses pass in the test above, so in $(id) it is the dollar
  // sign that must be refused.
  const char* refused[] = {
      "",
      "file:///etc/passwd",
      "/usr/bin/xterm",
      "xterm",
      "./run.sh",
      "ftp://example.com/x",
      "javascript:alert(1)",
      "https://",
      "http:///etc/passwd",
      "https://example.com/;rm -rf ~",
      "https://example.com/$(id)",
      "https://example.com/`id`",
      "https://example.com/a|b",
      "https://example.com/a>b",
      "https://example.com/a b",
      "https://example.com/\nfile:///x",
      "https://example.com/'q'",
      "https://example.com/\"q\"",
      "https://example.com/\\x",
      "https://example.com/\xC3\xA9",
      " https://example.com",
  };
  for (const char* url : refused) {
    SCOPED_TRACE(url);
    EXPECT_EQ(0, kwSysUrlAllowed(url));
    // Captured afresh for each address, so every refusal has to write its own message.
    CaptureStderr();
    EXPECT_EQ(0, kwSysOpenUrl(url));
    EXPECT_NE(std::string::npos, GetCapturedStderr().find("Not opened"));
  }
  CaptureStderr();
  EXPECT_EQ(0, kwSysOpenUrl(nullptr));
  GetCapturedStderr();
  // 3020 ordinary characters: only the length can be the reason for refusal.
  EXPECT_EQ(0, kwSysUrlAllowed(("https://example.com/" + std::string(3000, 'a')).c_str()));
  // None of them reached the program.
  EXPECT_EQ("", Received(0.2));
}

TEST_F(OpenUrl, MissingXdgOpenIsReported) {
  // Replaces PATH entirely, so neither the fake nor an installed xdg-open can be found. The
  // address itself is acceptable, which makes the failure one of starting the program.
  setenv("PATH", (dir_.Path() + "/nowhere").c_str(), 1);
  CaptureStderr();
  EXPECT_EQ(0, kwSysOpenUrl("https://example.com/"));
  EXPECT_NE(std::string::npos, GetCapturedStderr().find("Cannot start xdg-open"));
}

}  // namespace
