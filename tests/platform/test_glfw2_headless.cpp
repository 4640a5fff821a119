// The GLFW 2 layer over the headless back end: window rules, GLFW 2 input
// behaviour (sticky state, repeat, wheel steps, joystick signs), threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "platform/glfw2.h"
#include "platform/glfw2_backend.h"

namespace {

// Runs the GLFW 2 layer without a display: tests inject events through the kwHeadless calls and
// read the outcome through glfw calls or callbacks. The fixture picks the headless back end and
// resets it before glfwInit, then undoes callbacks and switches, since these settings would carry
// over into the next test. Callbacks take no user pointer, so the recorders write to globals,
// which each test clears before use. The thread tests at the end need neither window nor fixture.
class Headless : public ::testing::Test {
 protected:
  void SetUp() override {
    kwGlfwUseHeadless(true);
    // Also clears failures a test has forced: OpenFailureLeavesNoWindow leaves its own switched
    // on.
    kwHeadlessReset();
    ASSERT_EQ(glfwInit(), 1);
  }
  void TearDown() override {
    glfwSetKeyCallback(nullptr);
    glfwSetCharCallback(nullptr);
    glfwSetMouseButtonCallback(nullptr);
    glfwSetMousePosCallback(nullptr);
    glfwSetMouseWheelCallback(nullptr);
    glfwSetWindowSizeCallback(nullptr);
    glfwSetWindowCloseCallback(nullptr);
    glfwSetWindowRefreshCallback(nullptr);
    glfwDisable(GLFW_STICKY_KEYS);
    glfwDisable(GLFW_STICKY_MOUSE_BUTTONS);
    glfwDisable(GLFW_KEY_REPEAT);
    // Enabled where the other switches are disabled: the tests expect a swap to poll unless they
    // turn this off.
    glfwEnable(GLFW_AUTO_POLL_EVENTS);
    // Comes before the back end is switched, so that it ends the headless one, including a window
    // the test left open.
    glfwTerminate();
    kwGlfwUseHeadless(false);
  }
  // A failed ASSERT here leaves only this helper; the calling test runs on.
  void OpenWindow() { ASSERT_EQ(glfwOpenWindow(640, 960, 8, 8, 8, 0, 32, 0, GLFW_WINDOW), 1); }
};

// Not on the fixture, whose SetUp demands that glfwInit succeeds, so it does its own setup and
// cleanup.
TEST(HeadlessInit, FailureIsReportedAndLeavesNoWindow) {
  kwGlfwUseHeadless(true);
  kwHeadlessReset();
  kwHeadlessFailInit(true);
  EXPECT_EQ(glfwInit(), 0);
  EXPECT_EQ(glfwOpenWindow(640, 480, 8, 8, 8, 0, 32, 0, GLFW_WINDOW), 0);
  EXPECT_EQ(glfwGetWindowParam(GLFW_OPENED), 0);
  kwHeadlessFailInit(false);
  // A failed start is not final: once the cause is gone, the same process can initialise.
  EXPECT_EQ(glfwInit(), 1);
  glfwTerminate();
  kwGlfwUseHeadless(false);
}

TEST_F(Headless, OpenFailureLeavesNoWindow) {
  kwHeadlessFailOpen(true);
  EXPECT_EQ(glfwOpenWindow(640, 960, 8, 8, 8, 0, 32, 0, GLFW_WINDOW), 0);
  EXPECT_EQ(glfwGetWindowParam(GLFW_OPENED), 0);
  // Starting from -1 shows that the call writes zeros when there is no window, rather than leaving
  // the outputs alone.
  int w = -1, h = -1;
  glfwGetWindowSize(&w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST_F(Headless, OpenPassesTheRequestAndHintsApplyOnce) {
  glfwOpenWindowHint(GLFW_REFRESH_RATE, 60);
  glfwOpenWindowHint(GLFW_FSAA_SAMPLES, 4);
  ASSERT_EQ(glfwOpenWindow(640, 960, 5, 6, 5, 0, 32, 0, GLFW_WINDOW), 1);
  // The request as the back end received it, so these checks cover what the layer passes down.
  const kwGlfwWindowRequest* r = kwHeadlessLastRequest();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->width, 640);
  EXPECT_EQ(r->height, 960);
  EXPECT_EQ(r->redBits, 5);
  EXPECT_EQ(r->greenBits, 6);
  EXPECT_EQ(r->blueBits, 5);
  EXPECT_EQ(r->depthBits, 32);
  EXPECT_EQ(r->fullscreen, 0);
  EXPECT_EQ(r->refreshRate, 60);
  EXPECT_EQ(r->samples, 4);
  EXPECT_EQ(glfwGetWindowParam(GLFW_OPENED), 1);
  EXPECT_EQ(glfwGetWindowParam(GLFW_DEPTH_BITS), 32);
  EXPECT_EQ(glfwGetWindowParam(GLFW_OPENGL_PROFILE), GLFW_OPENGL_COMPAT_PROFILE);
  // A second open while one is open is refused; after a close the hints are gone.
  EXPECT_EQ(glfwOpenWindow(100, 100, 8, 8, 8, 0, 0, 0, GLFW_WINDOW), 0);
  glfwCloseWindow();
  EXPECT_EQ(glfwGetWindowParam(GLFW_OPENED), 0);
  ASSERT_EQ(glfwOpenWindow(100, 100, 8, 8, 8, 0, 0, 0, GLFW_WINDOW), 1);
  EXPECT_EQ(kwHeadlessLastRequest()->refreshRate, 0);
  EXPECT_EQ(kwHeadlessLastRequest()->samples, 0);
}

TEST_F(Headless, MissingSizesAndModes) {
  // A size of zero or less counts as missing and is filled in at 4:3: height 300 gives width 400,
  // width 800 gives height 600, and with both missing it is 640x480. A mode that is neither window
  // nor full screen opens nothing.
  struct Row {
    int width, height, mode;
    int opened, wantWidth, wantHeight;
  } rows[] = {
      {0, 0, GLFW_WINDOW, 1, 640, 480},    {0, 300, GLFW_WINDOW, 1, 400, 300},
      {800, 0, GLFW_WINDOW, 1, 800, 600},  {-5, -5, GLFW_WINDOW, 1, 640, 480},
      {320, 200, 0, 0, 0, 0},              {320, 200, GLFW_WINDOW + 7, 0, 0, 0},
      {320, 200, GLFW_FULLSCREEN, 1, 1280, 1024},  // full screen takes the whole screen
  };
  for (const Row& row : rows) {
    EXPECT_EQ(glfwOpenWindow(row.width, row.height, 8, 8, 8, 0, 32, 0, row.mode), row.opened)
        << row.width << "x" << row.height;
    int w = 0, h = 0;
    glfwGetWindowSize(&w, &h);
    EXPECT_EQ(w, row.wantWidth) << row.width << "x" << row.height;
    EXPECT_EQ(h, row.wantHeight) << row.width << "x" << row.height;
    // Needed between rows, because an open is refused while a window exists.
    glfwCloseWindow();
  }
}

// What the close callback returns: 0 refuses the request, 1 lets it through.
int g_closeAnswer = 1;
int g_closeCalls = 0;
int AnswerClose() {
  g_closeCalls++;
  return g_closeAnswer;
}

TEST_F(Headless, CloseRequestEndsOpenedUnlessTheCallbackRefuses) {
  OpenWindow();
  g_closeCalls = 0;
  g_closeAnswer = 0;
  glfwSetWindowCloseCallback(AnswerClose);
  kwHeadlessRequestClose();
  // The callback has run by the time the request returns; no poll is needed.
  EXPECT_EQ(g_closeCalls, 1);
  EXPECT_EQ(glfwGetWindowParam(GLFW_OPENED), 1);
  g_closeAnswer = 1;
  kwHeadlessRequestClose();
  EXPECT_EQ(glfwGetWindowParam(GLFW_OPENED), 0);
  // The window itself stays until closed, so a frame under way can finish.
  EXPECT_TRUE(kwHeadlessWindowOpen());
  glfwCloseWindow();
  EXPECT_FALSE(kwHeadlessWindowOpen());
  // A new window is open again.
  OpenWindow();
  EXPECT_EQ(glfwGetWindowParam(GLFW_OPENED), 1);
}

// Shared by the size and refresh tests; each clears it before registering the recorder.
std::vector<std::pair<int, int>> g_sizes;
void RecordSize(int w, int h) { g_sizes.emplace_back(w, h); }

TEST_F(Headless, WindowSizeCallbackIsCalledAtOnceOnRegistration) {
  g_sizes.clear();
  glfwSetWindowSizeCallback(RecordSize);  // no window: not called
  EXPECT_TRUE(g_sizes.empty());
  OpenWindow();
  glfwSetWindowSizeCallback(RecordSize);
  // Registering with a window open reports its current size straight away, so the caller needs no
  // separate query.
  ASSERT_EQ(g_sizes.size(), 1u);
  EXPECT_EQ(g_sizes[0], std::make_pair(640, 960));
  kwHeadlessResize(320, 480);
  ASSERT_EQ(g_sizes.size(), 2u);
  EXPECT_EQ(g_sizes[1], std::make_pair(320, 480));
}

int g_refreshes = 0;
void CountRefresh() { g_refreshes++; }

// A window shown again, or of a new size, must have its picture drawn again:
// the refresh follows each, and only after a window is open to need it.
TEST_F(Headless, RefreshCallbackFollowsExposesAndEverySizeChange) {
  g_refreshes = 0;
  glfwSetWindowRefreshCallback(CountRefresh);
  EXPECT_EQ(g_refreshes, 0) << "not called on registration";
  OpenWindow();
  glfwSwapBuffers();
  EXPECT_EQ(g_refreshes, 0) << "a swap is no damage";
  kwHeadlessExpose();
  EXPECT_EQ(g_refreshes, 1);
  g_sizes.clear();
  glfwSetWindowSizeCallback(RecordSize);
  EXPECT_EQ(g_refreshes, 1) << "the registration's size is the window's own";
  kwHeadlessResize(640, 480);  // smaller: a server need not expose it
  EXPECT_EQ(g_refreshes, 2);
  kwHeadlessResize(800, 1000);
  EXPECT_EQ(g_refreshes, 3);
  // One call from the registration and one from each of the two resizes.
  EXPECT_EQ(g_sizes.size(), 3u) << "the size callback still sees each";
  glfwSetWindowRefreshCallback(nullptr);
  kwHeadlessExpose();
  EXPECT_EQ(g_refreshes, 3);
}

TEST_F(Headless, SwapPresentsAndPollsUnlessAutoPollIsOff) {
  OpenWindow();
  glfwSwapInterval(1);
  EXPECT_EQ(kwHeadlessSwapInterval(), 1);
  glfwSwapBuffers();
  EXPECT_EQ(kwHeadlessSwapCount(), 1);
  // The poll was made by the swap; nothing here has called glfwPollEvents yet.
  EXPECT_EQ(kwHeadlessPollCount(), 1);
  glfwDisable(GLFW_AUTO_POLL_EVENTS);
  glfwSwapBuffers();
  EXPECT_EQ(kwHeadlessSwapCount(), 2);
  EXPECT_EQ(kwHeadlessPollCount(), 1);
  glfwPollEvents();
  // Turning auto poll off stops only the swap's polling, so the program must then poll for itself.
  EXPECT_EQ(kwHeadlessPollCount(), 2);
}

std::vector<std::pair<int, int>> g_keys;
void RecordKey(int key, int action) { g_keys.emplace_back(key, action); }

TEST_F(Headless, KeysReadInGlfw2Codes) {
  OpenWindow();
  g_keys.clear();
  glfwSetKeyCallback(RecordKey);
  kwHeadlessKey(GLFW_KEY_ESC, GLFW_PRESS);
  EXPECT_EQ(glfwGetKey(GLFW_KEY_ESC), GLFW_PRESS);
  EXPECT_EQ(glfwGetKey(GLFW_KEY_ENTER), GLFW_RELEASE);
  kwHeadlessKey(GLFW_KEY_ESC, GLFW_RELEASE);
  EXPECT_EQ(glfwGetKey(GLFW_KEY_ESC), GLFW_RELEASE);
  ASSERT_EQ(g_keys.size(), 2u);
  // The literal 257 pins GLFW 2's code for Esc; comparing with the constant alone would miss a
  // renumbering.
  EXPECT_EQ(g_keys[0], std::make_pair(257, GLFW_PRESS));
  EXPECT_EQ(g_keys[1], std::make_pair(257, GLFW_RELEASE));
  // Codes outside the table read as released and are never stored.
  for (int code : {-1, GLFW_KEY_LAST + 1, 326, 100000}) {
    kwHeadlessKey(code, GLFW_PRESS);
    EXPECT_EQ(glfwGetKey(code), GLFW_RELEASE) << code;
  }
  // The out-of-range codes did not reach the callback either.
  EXPECT_EQ(g_keys.size(), 2u);
}

TEST_F(Headless, StickyKeysKeepAShortPressForOneRead) {
  OpenWindow();
  kwHeadlessKey('A', GLFW_PRESS);
  kwHeadlessKey('A', GLFW_RELEASE);
  EXPECT_EQ(glfwGetKey('A'), GLFW_RELEASE);  // missed without sticky keys
  glfwEnable(GLFW_STICKY_KEYS);
  kwHeadlessKey('A', GLFW_PRESS);
  kwHeadlessKey('A', GLFW_RELEASE);
  // The read itself uses up the held press, so the next one shows the true state, released.
  EXPECT_EQ(glfwGetKey('A'), GLFW_PRESS);
  EXPECT_EQ(glfwGetKey('A'), GLFW_RELEASE);
  kwHeadlessKey('B', GLFW_PRESS);
  kwHeadlessKey('B', GLFW_RELEASE);
  glfwDisable(GLFW_STICKY_KEYS);  // drops what was held
  EXPECT_EQ(glfwGetKey('B'), GLFW_RELEASE);
}

TEST_F(Headless, KeyRepeatReachesTheCallbackOnlyWhenEnabled) {
  OpenWindow();
  g_keys.clear();
  glfwSetKeyCallback(RecordKey);
  kwHeadlessKey('X', GLFW_PRESS);
  kwHeadlessKey('X', GLFW_PRESS, true);
  kwHeadlessKey('X', GLFW_PRESS);  // a second press while down is a repeat too
  // Only the first of the three presses got through, with repeat off by default.
  EXPECT_EQ(g_keys.size(), 1u);
  glfwEnable(GLFW_KEY_REPEAT);
  kwHeadlessKey('X', GLFW_PRESS, true);
  EXPECT_EQ(g_keys.size(), 2u);
  kwHeadlessKey('X', GLFW_RELEASE);
  // A release is reported whatever the repeat setting, and only once however many repeats came
  // before it.
  EXPECT_EQ(g_keys.size(), 3u);
  EXPECT_EQ(glfwGetKey('X'), GLFW_RELEASE);
}

// Every change of a key is kept in order until taken, repeats left out; the
// latest 256 when nobody takes them; a new window starts with none.
TEST_F(Headless, KeyChangesAreKeptInOrderUntilTaken) {
  OpenWindow();
  // Empties the queue from the oldest change on. Peeking does not remove, so without the drop the
  // loop would never end.
  auto taken = [] {
    std::vector<std::pair<int, int>> changes;
    int key = 0, action = 0;
    while (glfwPeekKeyChange(&key, &action)) {
      changes.emplace_back(key, action);
      glfwDropKeyChange();
    }
    return changes;
  };
  // Repeats are enabled for the callback, to show that the queue leaves them out even so.
  glfwEnable(GLFW_KEY_REPEAT);
  kwHeadlessKey('B', GLFW_PRESS);
  kwHeadlessKey('B', GLFW_PRESS, true);  // a repeat changes nothing
  kwHeadlessKey('B', GLFW_RELEASE);
  kwHeadlessKey('B', GLFW_RELEASE);      // up already
  kwHeadlessKey(GLFW_KEY_ESC, GLFW_PRESS);
  kwHeadlessKey(100000, GLFW_PRESS);     // no such key
  int key = 0, action = -1;
  ASSERT_EQ(glfwPeekKeyChange(&key, &action), 1);
  EXPECT_EQ(std::make_pair(key, action), std::make_pair(int('B'), GLFW_PRESS));
  // Both outputs may be null when the caller only asks whether a change is waiting.
  ASSERT_EQ(glfwPeekKeyChange(nullptr, nullptr), 1);  // peeking leaves it kept
  EXPECT_EQ(taken(), (std::vector<std::pair<int, int>>{{'B', GLFW_PRESS}, {'B', GLFW_RELEASE}, {GLFW_KEY_ESC, GLFW_PRESS}}));
  EXPECT_EQ(glfwPeekKeyChange(&key, &action), 0);
  glfwDropKeyChange();  // nothing to drop
  EXPECT_EQ(glfwGetKey(GLFW_KEY_ESC), GLFW_PRESS);  // the state is the layer's as before

  // 150 taps make 300 changes, 44 more than are kept. The oldest 44 are the first 22 taps, so the
  // list begins with the press of tap index 22, W, and ends with the release of index 149, where
  // 149 % 26 = 19 is T.
  for (int i = 0; i < 150; ++i) {
    kwHeadlessKey('A' + i % 26, GLFW_PRESS);
    kwHeadlessKey('A' + i % 26, GLFW_RELEASE);
  }
  const std::vector<std::pair<int, int>> latest = taken();
  ASSERT_EQ(latest.size(), 256u);
  EXPECT_EQ(latest.front(), std::make_pair('A' + 22, GLFW_PRESS));  // the 23rd tap's press
  EXPECT_EQ(latest.back(), std::make_pair('A' + 149 % 26, GLFW_RELEASE));

  // Left untaken on purpose: the new window must not hand out a change from the old one.
  kwHeadlessKey('Q', GLFW_PRESS);
  glfwCloseWindow();
  OpenWindow();
  EXPECT_EQ(glfwPeekKeyChange(&key, &action), 0);
}

std::vector<int> g_chars;
// Keeps presses only, so each character is listed once.
void RecordChar(int c, int action) {
  if (action == GLFW_PRESS) g_chars.push_back(c);
}

TEST_F(Headless, CharCallbackGetsTextOnly) {
  OpenWindow();
  g_chars.clear();
  glfwSetCharCallback(RecordChar);
  // Tab, return, delete and 0x85 are control codes, and 0x110000 lies just past the last Unicode
  // code point; 65, 0xE9 and 0x20AC are text and pass.
  for (unsigned c : {65u, 9u, 13u, 127u, 0x85u, 0xE9u, 0x20ACu, 0x110000u}) kwHeadlessChar(c);
  kwHeadlessChar('r', true);  // a repeat, key repeat off
  EXPECT_EQ(g_chars, (std::vector<int>{65, 0xE9, 0x20AC}));
}

TEST_F(Headless, MouseButtonsPositionAndStickyButtons) {
  OpenWindow();
  kwHeadlessMousePos(100, 200);
  int x = 0, y = 0;
  glfwGetMousePos(&x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 200);
  // A position set by the program reads back at once, without a mouse event.
  glfwSetMousePos(5, 6);
  glfwGetMousePos(&x, &y);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 6);
  // A click inside one poll interval is invisible to polling without sticky buttons.
  kwHeadlessMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
  kwHeadlessMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
  EXPECT_EQ(glfwGetMouseButton(GLFW_MOUSE_BUTTON_LEFT), GLFW_RELEASE);
  glfwEnable(GLFW_STICKY_MOUSE_BUTTONS);
  kwHeadlessMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
  kwHeadlessMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
  // Sticky buttons work like sticky keys: the click survives for one read.
  EXPECT_EQ(glfwGetMouseButton(GLFW_MOUSE_BUTTON_LEFT), GLFW_PRESS);
  EXPECT_EQ(glfwGetMouseButton(GLFW_MOUSE_BUTTON_LEFT), GLFW_RELEASE);
  kwHeadlessMouseButton(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS);
  EXPECT_EQ(glfwGetMouseButton(GLFW_MOUSE_BUTTON_RIGHT), GLFW_PRESS);
  // Buttons run from 0 to 7, so 8 is the first one past the end.
  for (int b : {-1, 8, 1000}) {
    kwHeadlessMouseButton(b, GLFW_PRESS);
    EXPECT_EQ(glfwGetMouseButton(b), GLFW_RELEASE) << b;
  }
}

std::vector<int> g_wheel;
void RecordWheel(int pos) { g_wheel.push_back(pos); }

TEST_F(Headless, WheelCountsWholeScrollSteps) {
  OpenWindow();
  g_wheel.clear();
  glfwSetMouseWheelCallback(RecordWheel);
  kwHeadlessScroll(1.0);
  kwHeadlessScroll(0.5);
  // The half step is held back until another completes it.
  EXPECT_EQ(glfwGetMouseWheel(), 1);
  kwHeadlessScroll(0.5);  // the two halves make a step
  EXPECT_EQ(glfwGetMouseWheel(), 2);
  kwHeadlessScroll(-3.0);
  EXPECT_EQ(glfwGetMouseWheel(), -1);
  // Added to the held fraction, a NaN would spoil every later sum, so it has to be dropped whole.
  kwHeadlessScroll(0.0 / 0.0 * 0.0);  // NaN is ignored
  EXPECT_EQ(glfwGetMouseWheel(), -1);
  // The callback gets the new position, not the change: 2 - 3 gives -1 in one call. The lone half
  // step and the NaN cause none.
  EXPECT_EQ(g_wheel, (std::vector<int>{1, 2, -1}));
  glfwSetMouseWheel(10);
  kwHeadlessScroll(1.0);
  // Setting the position moves the base that later steps count from: 10 + 1.
  EXPECT_EQ(glfwGetMouseWheel(), 11);
}

TEST_F(Headless, JoystickYAxesArePositiveUpwards) {
  float pos[8] = {};
  unsigned char buttons[8] = {};
  EXPECT_EQ(glfwGetJoystickParam(GLFW_JOYSTICK_1, GLFW_PRESENT), 0);
  EXPECT_EQ(glfwGetJoystickPos(GLFW_JOYSTICK_1, pos, 8), 0);
  EXPECT_EQ(glfwGetJoystickButtons(GLFW_JOYSTICK_1, buttons, 8), 0);

  kwGlfwJoystick stick{};
  stick.axisCount = 4;
  stick.axes[0] = 0.5f;
  stick.axes[1] = 0.25f;
  stick.axes[2] = -1.0f;
  stick.axes[3] = 1.0f;
  stick.buttonCount = 3;
  stick.buttons[1] = 1;
  // Slot 2, with slots 0 and 1 empty, shows that joysticks are found by their own number and not
  // by how many are present.
  kwHeadlessSetJoystick(GLFW_JOYSTICK_1 + 2, &stick);
  int joy = GLFW_JOYSTICK_1 + 2;
  EXPECT_EQ(glfwGetJoystickParam(joy, GLFW_PRESENT), 1);
  EXPECT_EQ(glfwGetJoystickParam(joy, GLFW_AXES), 4);
  EXPECT_EQ(glfwGetJoystickParam(joy, GLFW_BUTTONS), 3);
  ASSERT_EQ(glfwGetJoystickPos(joy, pos, 8), 4);
  EXPECT_EQ(pos[0], 0.5f);
  // Axes 1 and 3 change sign, 0.25 to -0.25 and 1.0 to -1.0; axes 0 and 2 pass unchanged.
  EXPECT_EQ(pos[1], -0.25f);
  EXPECT_EQ(pos[2], -1.0f);
  EXPECT_EQ(pos[3], -1.0f);
  // The result is the number of axes written, limited by the caller's array, not the number the
  // stick has.
  EXPECT_EQ(glfwGetJoystickPos(joy, pos, 2), 2);
  ASSERT_EQ(glfwGetJoystickButtons(joy, buttons, 8), 3);
  EXPECT_EQ(buttons[0], GLFW_RELEASE);
  EXPECT_EQ(buttons[1], GLFW_PRESS);
  EXPECT_EQ(glfwGetJoystickPos(joy, nullptr, 8), 0);
  EXPECT_EQ(glfwGetJoystickPos(-1, pos, 8), 0);
  EXPECT_EQ(glfwGetJoystickParam(16, GLFW_PRESENT), 0);
  // A null record unplugs the stick.
  kwHeadlessSetJoystick(joy, nullptr);
  EXPECT_EQ(glfwGetJoystickParam(joy, GLFW_PRESENT), 0);
}

TEST_F(Headless, DesktopModeUsesGlfw2FieldOrder) {
  // Three different colour depths, so that a mix-up of green and blue would show.
  kwHeadlessSetDesktopMode(1920, 1080, 5, 6, 4);
  GLFWvidmode mode{};
  glfwGetDesktopMode(&mode);
  EXPECT_EQ(mode.Width, 1920);
  EXPECT_EQ(mode.Height, 1080);
  EXPECT_EQ(mode.RedBits, 5);
  EXPECT_EQ(mode.GreenBits, 6);
  EXPECT_EQ(mode.BlueBits, 4);
  // Blue comes before green in the record.
  EXPECT_EQ(offsetof(GLFWvidmode, BlueBits), 3 * sizeof(int));
  EXPECT_EQ(offsetof(GLFWvidmode, GreenBits), 4 * sizeof(int));
  GLFWvidmode list[4] = {};
  // One mode is listed although the array has room for four; the result says how many entries are
  // filled.
  EXPECT_EQ(glfwGetVideoModes(list, 4), 1);
  EXPECT_EQ(list[0].BlueBits, 4);
  EXPECT_EQ(glfwGetVideoModes(list, 0), 0);
  EXPECT_EQ(glfwGetVideoModes(nullptr, 4), 0);
}

// Must ask for the primary monitor's mode: glfwGetDesktopMode would call this replacement again,
// without end.
void HalfWidth(GLFWvidmode* mode) {
  glfwGetPrimaryMonitorMode(mode);
  mode->Width /= 2;
}

TEST_F(Headless, DesktopQueryCanBeReplacedAndMonitorsAreReported) {
  kwHeadlessSetDesktopMode(1280, 1024, 8, 8, 8);
  glfwSetDesktopModeQuery(HalfWidth);
  GLFWvidmode mode{};
  glfwGetDesktopMode(&mode);
  EXPECT_EQ(mode.Width, 640);
  // Null brings the built-in query back. The fixture does not do this, so the test must.
  glfwSetDesktopModeQuery(nullptr);
  glfwGetDesktopMode(&mode);
  EXPECT_EQ(mode.Width, 1280);
  kwGlfwMonitors monitors{};
  kwGlfwGetMonitors(&monitors);
  EXPECT_EQ(monitors.count, 1);
  EXPECT_EQ(monitors.workWidth, 1280);
  EXPECT_EQ(monitors.workHeight, 1024);
  // A height of 984, below the desktop's 1024, shows that the work area comes from this record and
  // not from the desktop mode.
  kwGlfwMonitors two{2, 0, 0, 1280, 984};
  kwHeadlessSetMonitors(&two);
  kwGlfwGetMonitors(&monitors);
  EXPECT_EQ(monitors.count, 2);
  EXPECT_EQ(monitors.workHeight, 984);
}

TEST_F(Headless, GlQueriesNeedAWindowAndAContext) {
  EXPECT_EQ(glfwExtensionSupported("GL_ARB_multitexture"), 0);
  EXPECT_EQ(glfwGetProcAddress("glClear"), nullptr);
  // Starting at 9 proves that all three are set to 0 when no window is open.
  int a = 9, b = 9, c = 9;
  glfwGetGLVersion(&a, &b, &c);
  EXPECT_EQ(a + b + c, 0);
  OpenWindow();
  glfwSetWindowTitle("Vask.Tolmir 1.6");
  EXPECT_STREQ(kwHeadlessTitle(), "Vask.Tolmir 1.6");
  // With a window open, an empty or null name is still answered with 0.
  EXPECT_EQ(glfwExtensionSupported(""), 0);
  EXPECT_EQ(glfwExtensionSupported(nullptr), 0);
}

TEST(Glfw2Version, IsTwo) {
  // The version can be read without glfwInit.
  int major = 0, minor = 0, rev = 0;
  glfwGetVersion(&major, &minor, &rev);
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 7);
}

// Threads ------------------------------------------------------------------------

std::atomic<int> g_ran{0};
// Atomic because the test thread sets it while a worker spins on it. Set it to false before
// starting a worker, or the worker will not wait.
std::atomic<bool> g_release{false};

// The int behind arg must stay alive until the thread is done; the test's local does, because both
// threads are joined first.
void Count(void* arg) { g_ran += *static_cast<int*>(arg); }
// Stays alive until released, so a test can look at a thread known to be running. The count goes
// up last, as the sign that the wait is over.
void WaitForRelease(void*) {
  while (!g_release) std::this_thread::yield();
  g_ran++;
}

TEST(Glfw2Threads, CreateAndWaitJoin) {
  g_ran = 0;
  int add = 3;
  GLFWthread a = glfwCreateThread(Count, &add);
  GLFWthread b = glfwCreateThread(Count, &add);
  EXPECT_GT(a, 0);
  EXPECT_GT(b, a);
  EXPECT_EQ(glfwWaitThread(a, GLFW_WAIT), 1);
  EXPECT_EQ(glfwWaitThread(b, GLFW_WAIT), 1);
  // Both joins came first, so both additions of 3 are in.
  EXPECT_EQ(g_ran, 6);
  EXPECT_EQ(glfwWaitThread(a, GLFW_WAIT), 1);  // already joined: unknown id
  EXPECT_EQ(glfwWaitThread(12345, GLFW_NOWAIT), 1);
  EXPECT_EQ(glfwCreateThread(nullptr, nullptr), -1);
}

TEST(Glfw2Threads, NoWaitAnswersWhetherTheThreadEnded) {
  g_ran = 0;
  g_release = false;
  GLFWthread t = glfwCreateThread(WaitForRelease, nullptr);
  ASSERT_GT(t, 0);
  // Cannot race: the worker is unable to end before g_release is set.
  EXPECT_EQ(glfwWaitThread(t, GLFW_NOWAIT), 0);
  g_release = true;
  while (glfwWaitThread(t, GLFW_NOWAIT) == 0) std::this_thread::yield();
  // The loop above ended because the thread had finished, and its count was raised before that.
  EXPECT_EQ(g_ran, 1);
}

TEST(Glfw2Threads, DestroyDetaches) {
  g_ran = 0;
  g_release = false;
  GLFWthread t = glfwCreateThread(WaitForRelease, nullptr);
  ASSERT_GT(t, 0);
  glfwDestroyThread(t);
  // Answers 1 although the thread still spins: a forgotten id reads the same as an ended thread,
  // so 1 does not prove that it finished.
  EXPECT_EQ(glfwWaitThread(t, GLFW_NOWAIT), 1);  // no longer known
  // A detached thread cannot be joined, so g_ran is the only sign of its progress. Waiting for it
  // keeps the worker from raising the count during a later test.
  g_release = true;
  while (g_ran == 0) std::this_thread::yield();
}

}  // namespace
