// Keyboard and input devices: the raw key set and its typed characters
// (physical keys and the on-screen keyboard's presses), the devices driven
// through the headless window back end into the input records, and a real
// click sent with xdotool into a window under Xvfb.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/framework/input.h"
#include "engine/framework/task_registry.h"
#include "platform/glfw2_headless.h"
#include "platform/platform.h"

namespace {

// ---------------------------------------------------------------------------
// Raw key set and characters (no window needed: presses go straight in)

class Keys : public ::testing::Test {
 protected:
  void SetUp() override { kwKeyClear(); }
  void TearDown() override { kwKeyClear(); }
  // One frame in which the codes are pressed, then the frame in which they come up.
  static std::u16string Typed(std::initializer_list<int> codes, int max = 4) {
    kwKeyUpdate();
    for (int code : codes) kwKeyPress(code);
    kwKeyUpdate();
    std::vector<uint16_t> buffer(max + 1, 0xFFFF);
    int n = kwKeyGetReleasedChars(buffer.data(), max);
    EXPECT_EQ(0xFFFF, buffer[max]);  // nothing written past max
    for (int i = n; i < max; ++i) EXPECT_EQ(0, buffer[i]);
    return std::u16string(buffer.begin(), buffer.begin() + n);
  }
};

TEST_F(Keys, ReleasedForExactlyOneUpdate) {
  kwKeyPress(GLFW_KEY_ESC);
  EXPECT_TRUE(kwKeyIsDown(GLFW_KEY_ESC));
  EXPECT_FALSE(kwKeyIsReleased(GLFW_KEY_ESC));
  kwKeyUpdate();  // the poll overwrites the synthetic press
  EXPECT_FALSE(kwKeyIsDown(GLFW_KEY_ESC));
  EXPECT_TRUE(kwKeyIsReleased(GLFW_KEY_ESC));
  kwKeyUpdate();
  EXPECT_FALSE(kwKeyIsReleased(GLFW_KEY_ESC));
  // The last code is kept like any other; codes outside the set are ignored.
  kwKeyPress(326);
  EXPECT_TRUE(kwKeyIsDown(326));
  kwKeyUpdate();
  EXPECT_TRUE(kwKeyIsReleased(326));
  kwKeyPress(327);
  kwKeyPress(-1);
  EXPECT_FALSE(kwKeyIsDown(327));
  EXPECT_FALSE(kwKeyIsDown(-1));
  EXPECT_FALSE(kwKeyIsReleased(400));
}

TEST_F(Keys, OnScreenKeyboardPressesTypeTheirSigns) {
  // Each key of the on-screen keyboard's second layer: its modifier (0 none)
  // and code, and the sign its caption shows.
  struct Row {
    int modifier, code;
    char16_t sign;
  } rows[] = {
      {0, 49, u'1'},  {0, 50, u'2'},  {0, 51, u'3'},  {0, 306, u'4'}, {0, 53, u'5'},  {0, 54, u'6'},
      {0, 55, u'7'},  {0, 310, u'8'}, {0, 311, u'9'}, {0, 302, u'0'}, {292, 48, u'@'}, {292, 51, u'#'},
      {0, 38, u'&'},  {0, 313, u'*'}, {0, 314, u'-'}, {0, 315, u'+'}, {0, 61, u'='},  {0, 40, u'('},
      {0, 41, u')'},  {287, 44, u'?'}, {0, 36, u'$'}, {0, 34, u'"'},  {0, 39, u'\''}, {0, 58, u':'},
      {0, 59, u';'},  {287, 47, u'/'}, {0, 44, u','}, {0, 32, u' '},  {0, 316, u'.'},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    std::u16string typed = r.modifier ? Typed({r.modifier, r.code}) : Typed({r.code});
    EXPECT_EQ(std::u16string(1, r.sign), typed);
  }
  // The letter layer: plain presses give lower case.
  for (int code = 'A'; code <= 'Z'; ++code) EXPECT_EQ(std::u16string(1, (char16_t)(code + 32)), Typed({code}));
}

TEST_F(Keys, ColumnsFollowTheModifiers) {
  EXPECT_EQ(u"H", Typed({GLFW_KEY_LSHIFT, 'H'}));
  EXPECT_EQ(u"I", Typed({GLFW_KEY_RSHIFT, 'I'}));
  EXPECT_EQ(u"!", Typed({GLFW_KEY_LSHIFT, '1'}));
  EXPECT_EQ(u"@", Typed({GLFW_KEY_LALT, '0'}));
  EXPECT_EQ(u"e", Typed({GLFW_KEY_RALT, 'E'}));  // no Alt sign: the plain one
  EXPECT_EQ(u"", Typed({GLFW_KEY_LSHIFT}));       // a modifier alone types nothing
  EXPECT_EQ(u"", Typed({GLFW_KEY_ENTER, GLFW_KEY_ESC}));
  // Shift held over the frame (not released) still selects its column.
  kwKeyUpdate();
  kwKeyPress(GLFW_KEY_LSHIFT);
  kwKeyPress('Q');
  kwKeyUpdate();
  kwKeyPress(GLFW_KEY_LSHIFT);  // still down in this frame
  uint16_t c = 0;
  EXPECT_EQ(1, kwKeyGetReleasedChars(&c, 1));
  EXPECT_EQ(u'Q', c);
}

TEST_F(Keys, LowestCodeFirstUpToMax) {
  EXPECT_EQ(u"a", Typed({'C', 'B', 'A'}, 1));
  EXPECT_EQ(u"ab", Typed({'C', 'B', 'A'}, 2));
  EXPECT_EQ(u" 1c", Typed({'C', '1', ' '}, 5));
  uint16_t one = 7;
  EXPECT_EQ(0, kwKeyGetReleasedChars(nullptr, 3));
  EXPECT_EQ(0, kwKeyGetReleasedChars(&one, 0));
  EXPECT_EQ(7, one);
  EXPECT_EQ(u'?', kwKeyGetChar(',', kwKeyShifted));
  EXPECT_EQ(0, kwKeyGetChar(GLFW_KEY_F1, kwKeyPlain));
  EXPECT_EQ(0, kwKeyGetChar(500, kwKeyPlain));
  EXPECT_EQ(0, kwKeyGetChar('A', 3));
}

TEST(KeyNames, Table) {
  const struct {
    int code;
    const char* name;
  } rows[] = {{0, "UNDEFINED"},  {32, "SPACE"},  {65, "A"},          {49, "1"},     {257, "ESC"}, {282, "F25"},
              {283, "UP"},       {287, "LSHIFT"}, {295, "BACKSPACE"}, {302, "KP_0"}, {312, "KP_DIV"},
              {318, "KP_ENTER"}, {319, ""},      {326, ""},           {256, ""},     {-3, ""}};
  for (const auto& r : rows) EXPECT_STREQ(r.name, kwKeyName(r.code)) << r.code;
}

// ---------------------------------------------------------------------------
// Devices through the headless back end

class Devices : public ::testing::Test {
 protected:
  void SetUp() override {
    kwGlfwUseHeadless(true);
    kwHeadlessReset();
    ASSERT_EQ(1, glfwInit());
    ASSERT_EQ(1, glfwOpenWindow(640, 960, 8, 8, 8, 0, 0, 0, GLFW_WINDOW));
    kwInputSetDisplaySize(640, 960);
    kwInputConfigure();
    kwKeyClear();
  }
  void TearDown() override {
    glfwSetKeyCallback(nullptr);
    glfwTerminate();
    kwGlfwUseHeadless(false);
    kwInputShutdown();
    kwInputClear();
    kwInputSetDisplaySize(0, 0);
  }
  static const kwInputRecord& Frame() {
    kwInputUpdate();
    return *kwInputGetRecord(0);
  }
};

TEST_F(Devices, ButtonsAndKeysToRecordBits) {
  const struct {
    bool mouse;
    int code;
    uint32_t bit;
  } rows[] = {
      {true, GLFW_MOUSE_BUTTON_LEFT, 0x200},   {true, GLFW_MOUSE_BUTTON_RIGHT, 0x100},
      {true, GLFW_MOUSE_BUTTON_MIDDLE, 0x400}, {false, GLFW_KEY_SPACE, 0x100},
      {false, GLFW_KEY_RCTRL, 0x200},          {false, GLFW_KEY_KP_ADD, 0x400},
      {false, GLFW_KEY_RIGHT, 0x1},            {false, GLFW_KEY_LEFT, 0x2},
      {false, GLFW_KEY_UP, 0x4},               {false, GLFW_KEY_DOWN, 0x8},
      {false, GLFW_KEY_LALT, 0x40},            {false, GLFW_KEY_RALT, 0x80},
      {false, GLFW_KEY_LSHIFT, 0x800},         {false, GLFW_KEY_KP_SUBTRACT, 0x1000},
      {false, GLFW_KEY_LCTRL, 0x2000},         {false, GLFW_KEY_HOME, 0x4000},
      {false, 'A', 0},                         {false, GLFW_KEY_TAB, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    auto press = [&](int action) {
      if (r.mouse) {
        kwHeadlessMouseButton(r.code, action);
      } else {
        kwHeadlessKey(r.code, action);
      }
    };
    press(GLFW_PRESS);
    const kwInputRecord& down = Frame();
    EXPECT_EQ(r.bit, down.rawBits);
    EXPECT_EQ(r.bit, down.currentBits);
    EXPECT_EQ(r.bit, down.pressedBits);
    EXPECT_EQ(r.bit, Frame().currentBits);  // held
    EXPECT_EQ(0u, kwInputGetRecord(0)->pressedBits);
    press(GLFW_RELEASE);
    // Buttons are sticky (a click between two polls must show): a release of a
    // button seen down shows one poll later.
    if (r.mouse) {
      EXPECT_EQ(r.bit, Frame().currentBits);
    }
    const kwInputRecord& up = Frame();
    EXPECT_EQ(0u, up.currentBits);
    EXPECT_EQ(r.bit, up.releasedBits);
    Frame();
  }
}

TEST_F(Devices, AClickBetweenTwoPollsIsNotLost) {
  kwHeadlessMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
  kwHeadlessMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
  EXPECT_EQ(0x200u, Frame().pressedBits);
  EXPECT_EQ(0x200u, Frame().releasedBits);
}

// A press and a release are taken where they happened, even when the pointer
// moved on before the frame read them; the frames after follow the pointer.
TEST_F(Devices, APressAndAReleaseAreTakenWhereTheyHappened) {
  enum Event { kMove, kPress, kRelease };
  struct Step {
    Event event;
    int x, y;
  };
  struct Reading {
    uint32_t pressed, released, held;
    int x, y;
  };
  const struct Case {
    const char* name;
    std::vector<std::vector<Step>> eventsBeforeFrame;  // one list per frame
    std::vector<Reading> frames;
  } cases[] = {
      {"a quick click, then the pointer moves before the frame",
       {{{kMove, 100, 200}, {kPress, 0, 0}, {kRelease, 0, 0}, {kMove, 500, 900}}, {}, {}},
       {{0x200, 0, 0x200, 100, 200}, {0, 0x200, 0, 100, 200}, {0, 0, 0, 500, 900}}},
      {"pressed, moved while held, released elsewhere, moved again",
       {{{kMove, 40, 50}, {kPress, 0, 0}, {kMove, 60, 70}},
        {{kMove, 80, 90}},
        {{kRelease, 0, 0}, {kMove, 300, 400}},
        {},
        {}},
       {{0x200, 0, 0x200, 40, 50}, {0, 0, 0x200, 80, 90}, {0, 0, 0x200, 80, 90}, {0, 0x200, 0, 80, 90},
        {0, 0, 0, 300, 400}}},
      {"the pointer moving alone is read where it is",
       {{{kMove, 10, 20}, {kMove, 30, 40}}, {{kMove, 50, 60}}},
       {{0, 0, 0, 30, 40}, {0, 0, 0, 50, 60}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kwHeadlessMousePos(0, 0);
    Frame();
    Frame();
    for (size_t f = 0; f < c.frames.size(); f++) {
      SCOPED_TRACE(f);
      for (const Step& step : c.eventsBeforeFrame[f]) {
        if (step.event == kMove) kwHeadlessMousePos(step.x, step.y);
        if (step.event == kPress) kwHeadlessMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
        if (step.event == kRelease) kwHeadlessMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
      }
      const kwInputRecord& record = Frame();
      EXPECT_EQ(c.frames[f].pressed, record.pressedBits & 0x200);
      EXPECT_EQ(c.frames[f].released, record.releasedBits & 0x200);
      EXPECT_EQ(c.frames[f].held, record.rawBits & 0x200);
      EXPECT_EQ(c.frames[f].x, record.x);
      EXPECT_EQ(c.frames[f].y, record.y);
    }
  }
}

TEST_F(Devices, PointerInsideTheDisplay) {
  const struct {
    int x, y;
    uint8_t inside;
  } rows[] = {{0, 100, 0},   {1, 1, 1},     {639, 959, 1}, {640, 100, 0},
              {100, 0, 0},   {100, 960, 0}, {-5, 10, 0},   {320, 480, 1}};
  int lastX = 0, lastY = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y);
    kwHeadlessMousePos(r.x, r.y);
    const kwInputRecord& rec = Frame();
    EXPECT_EQ(r.x, rec.x);
    EXPECT_EQ(r.y, rec.y);
    EXPECT_EQ(lastX, rec.previousX);
    EXPECT_EQ(lastY, rec.previousY);
    EXPECT_EQ(r.inside, rec.inside);
    ASSERT_NE(nullptr, rec.devicePosition);
    EXPECT_EQ((float)r.x, rec.devicePosition[0]);
    lastX = r.x, lastY = r.y;
  }
}

TEST_F(Devices, MouseMovesAndWheel) {
  const kwDeviceState* s = kwInputPlayerState();
  kwHeadlessMousePos(100, 100);
  Frame();
  Frame();
  kwHeadlessMousePos(110, 96);  // right and up
  Frame();
  EXPECT_EQ(uint32_t(kwCtlRight | kwCtlUp), s->current);
  EXPECT_EQ(uint32_t(kwCtlRight | kwCtlUp), s->pressed);
  EXPECT_EQ(5, s->x);  // mean of the last two changes
  EXPECT_EQ(-2, s->y);
  Frame();
  EXPECT_EQ(0u, s->current);
  EXPECT_EQ(uint32_t(kwCtlRight | kwCtlUp), s->released);
  kwHeadlessScroll(1.0);
  Frame();
  EXPECT_EQ(uint32_t(kwCtlBackward), s->current);
  EXPECT_EQ(0u, kwInputGetRecord(0)->currentBits);  // the wheel makes no record bits
  kwHeadlessScroll(-3.0);
  Frame();
  EXPECT_EQ(uint32_t(kwCtlForward), s->current);
  EXPECT_EQ(-1, s->z);  // (1 + -3) / 2
  // Moving left and right at once is impossible; of DOWN and UP pressed together
  // (an injected state) DOWN is reported first.
  kwDeviceState inject = {};
  inject.current = kwCtlDown | kwCtlUp | kwCtlButton3;
  inject.x = 7;
  kwDeviceState own = {};
  kwDeviceStatePassAll(&own);
  kwGetMouseDevice()->Inject(&inject);
  kwGetMouseDevice()->GetState(&own);
  EXPECT_EQ(7, own.x);
  EXPECT_EQ(uint32_t(kwCtlUp | kwCtlButton3), own.current);  // dy = -1 (UP set last)
  EXPECT_EQ(uint32_t(kwCtlUp | kwCtlButton3), own.pressed);
}

// Quick taps between two frames, as a fast typist or a paste makes them: each
// key comes up in a frame of its own, in the order typed, so the screens that
// take one typed character a frame get every one.
TEST_F(Devices, QuickTapsBetweenTwoFramesAreTypedInOrder) {
  auto taps = [](const char* keys) {
    std::vector<std::pair<int, int>> events;
    for (const char* k = keys; *k; ++k) {
      events.emplace_back(*k, GLFW_PRESS);
      events.emplace_back(*k, GLFW_RELEASE);
    }
    return events;
  };
  const struct Case {
    const char* name;
    std::vector<std::pair<int, int>> events;  // all before one frame
    std::u16string typed;
  } cases[] = {
      {"bars quick", taps("BARS QUICK"), u"bars quick"},
      {"the same key three times", taps("EEE"), u"eee"},
      {"rolled over: the second key down before the first is up",
       {{'A', GLFW_PRESS}, {'B', GLFW_PRESS}, {'A', GLFW_RELEASE}, {'B', GLFW_RELEASE}}, u"ab"},
      {"shifted, then not",
       {{GLFW_KEY_LSHIFT, GLFW_PRESS}, {'H', GLFW_PRESS}, {'H', GLFW_RELEASE}, {GLFW_KEY_LSHIFT, GLFW_RELEASE},
        {'I', GLFW_PRESS}, {'I', GLFW_RELEASE}},
       u"Hi"},
      // xdotool lets go of Shift first, then of the key it shifted.
      {"Shift up just before its key",
       {{GLFW_KEY_LSHIFT, GLFW_PRESS}, {'1', GLFW_PRESS}, {GLFW_KEY_LSHIFT, GLFW_RELEASE}, {'1', GLFW_RELEASE},
        {GLFW_KEY_RSHIFT, GLFW_PRESS}, {'B', GLFW_PRESS}, {GLFW_KEY_RSHIFT, GLFW_RELEASE}, {'B', GLFW_RELEASE}},
       u"!B"},
      {"Shift down just after a key came up",
       {{'H', GLFW_PRESS}, {'H', GLFW_RELEASE}, {GLFW_KEY_LSHIFT, GLFW_PRESS}, {'I', GLFW_PRESS}, {'I', GLFW_RELEASE},
        {GLFW_KEY_LSHIFT, GLFW_RELEASE}},
       u"hI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : c.events) kwHeadlessKey(e.first, e.second);
    std::u16string typed;
    for (int frame = 0; frame < 4 * (int)c.events.size(); ++frame) {
      kwKeyUpdate();
      uint16_t one = 0;
      if (kwKeyGetReleasedChars(&one, 1)) typed += (char16_t)one;
    }
    EXPECT_EQ(c.typed, typed);
    for (int code = 0; code < kwKEY_CODES; ++code) ASSERT_FALSE(kwKeyIsDown(code)) << code;
  }
  // Shift let go a frame before its key: the key was shifted when it went down.
  std::u16string typed;
  for (const auto& e : std::vector<std::pair<int, int>>{{GLFW_KEY_LSHIFT, GLFW_PRESS}, {'1', GLFW_PRESS},
                                                        {GLFW_KEY_LSHIFT, GLFW_RELEASE}, {'1', GLFW_RELEASE},
                                                        {'1', GLFW_PRESS}, {'1', GLFW_RELEASE}}) {
    kwHeadlessKey(e.first, e.second);
    kwKeyUpdate();
    uint16_t one = 0;
    if (kwKeyGetReleasedChars(&one, 1)) typed += (char16_t)one;
  }
  EXPECT_EQ(u"!1", typed);
  // A key with no character: one frame sees it come up.
  kwHeadlessKey(GLFW_KEY_ESC, GLFW_PRESS);
  kwHeadlessKey(GLFW_KEY_ESC, GLFW_RELEASE);
  int releases = 0;
  for (int frame = 0; frame < 4; ++frame) {
    kwKeyUpdate();
    releases += kwKeyIsReleased(GLFW_KEY_ESC);
  }
  EXPECT_EQ(1, releases);
  // Held keys read as they are once every change is taken.
  kwHeadlessKey('Z', GLFW_PRESS);
  kwKeyUpdate();
  kwKeyUpdate();
  EXPECT_TRUE(kwKeyIsDown('Z'));
  kwHeadlessKey('Z', GLFW_RELEASE);
  kwKeyUpdate();
  EXPECT_TRUE(kwKeyIsReleased('Z'));
}

TEST_F(Devices, KeyRepeatIsOnAfterConfiguration) {
  static int presses;
  presses = 0;
  glfwSetKeyCallback([](int, int action) { presses += action == GLFW_PRESS; });
  kwHeadlessKey('A', GLFW_PRESS);
  kwHeadlessKey('A', GLFW_PRESS, true);
  kwHeadlessKey('A', GLFW_PRESS, true);
  EXPECT_EQ(3, presses);
  glfwDisable(GLFW_KEY_REPEAT);
  kwHeadlessKey('B', GLFW_PRESS);
  kwHeadlessKey('B', GLFW_PRESS, true);
  EXPECT_EQ(4, presses);
}

TEST_F(Devices, KeyboardControlsAndMasks) {
  kwInputDevice* k = kwGetKeyboardDevice();
  EXPECT_STREQ("GLFW Keyboard", k->name);
  kwControlName name;
  k->GetControlName(0, &name);
  EXPECT_EQ(GLFW_KEY_RIGHT, name.code);
  EXPECT_STREQ("RIGHT", name.name);
  k->GetControlName(4, &name);
  EXPECT_EQ(0, name.code);
  EXPECT_STREQ("UNDEFINED", name.name);
  // Controls 4 and 5 never make a bit, even when mapped.
  k->MapControl(GLFW_KEY_TAB, 4);
  k->MapControl('Q', 20);
  kwHeadlessKey(GLFW_KEY_TAB, GLFW_PRESS);
  kwHeadlessKey('Q', GLFW_PRESS);
  kwHeadlessKey(GLFW_KEY_LEFT, GLFW_PRESS);
  kwDeviceState s = {};
  kwDeviceStatePassAll(&s);
  s.and2 = ~0x2u;  // LEFT masked out of the current bits
  s.or3 = 0x80000000u;
  k->Poll();
  k->GetState(&s);
  EXPECT_EQ((1u << 20) | 0x80000000u, s.current);
  EXPECT_EQ((1u << 20) | 0x2u, s.pressed);
  EXPECT_EQ(-1, s.x);
  EXPECT_EQ(nullptr, s.position);

  static int calls;
  static int lastCode;
  static std::string first;
  calls = 0;
  first.clear();
  int answer = k->EnumControls([](int code, const char* n) {
    if (calls++ == 0) first = n;
    lastCode = code;
    return code;
  });
  EXPECT_EQ(107, calls);
  EXPECT_EQ("SPACE", first);
  EXPECT_EQ(326, lastCode);
  EXPECT_EQ(326, answer);
}

TEST_F(Devices, CreatedByKind) {
  kwGlfwJoystick joy = {};
  joy.present = 1;
  joy.axisCount = 3;
  joy.buttonCount = 12;
  kwHeadlessSetJoystick(2, &joy);
  kwInputDevice* j = kwCreateInputDevice(kwDeviceJoystick, 3);
  ASSERT_NE(nullptr, j);
  EXPECT_STREQ("GLFW Joystick", j->name);
  EXPECT_EQ(12u, j->flags & 0xF);
  EXPECT_EQ(2u, (j->flags >> 4) & 0xF);
  EXPECT_EQ(0u, j->flags & 0x100);
  kwInputDevice* m = kwCreateInputDevice(kwDeviceMouse, 2);
  EXPECT_EQ(kwGetMouseDevice(), m);
  EXPECT_EQ(0x110u, m->flags & 0x1F0);
  EXPECT_STREQ("GLFW Mouse", m->name);
  EXPECT_EQ(uint32_t(kwDeviceMouse), m->kind);
  for (int kind : {0, 2, 3, 6, -1}) EXPECT_EQ(nullptr, kwCreateInputDevice(kind, 1)) << kind;
  EXPECT_EQ(nullptr, kwGetJoystickDevice(0));
  EXPECT_EQ(nullptr, kwGetJoystickDevice(16));
}

TEST_F(Devices, JoystickAxesAndButtons) {
  kwGlfwJoystick joy = {};
  joy.present = 1;
  joy.axisCount = 3;
  joy.buttonCount = 4;
  joy.axes[0] = 1.0f;   // right
  joy.axes[1] = -1.0f;  // up, as GLFW 3 gives it
  joy.axes[2] = 0.5f;   // not at an end: no direction
  joy.buttons[1] = 1;
  kwHeadlessSetJoystick(0, &joy);
  kwInputDevice* j = kwCreateInputDevice(kwDeviceJoystick, 1);
  ASSERT_NE(nullptr, j);
  j->Init();
  kwDeviceState s = {};
  kwDeviceStatePassAll(&s);
  j->Poll();
  j->GetState(&s);
  EXPECT_EQ(uint32_t(kwCtlRight | kwCtlUp | kwCtlButton1), s.current);
  EXPECT_EQ(s.current, s.pressed);
  EXPECT_EQ(1, s.x);
  EXPECT_EQ(-1, s.y);
  EXPECT_EQ(0, s.z);
  // Remapped: control BUTTON0 follows the joystick's second button.
  j->MapControl(7, 6);
  j->Poll();
  j->GetState(&s);
  EXPECT_EQ(uint32_t(kwCtlRight | kwCtlUp | kwCtlButton0 | kwCtlButton1), s.current);
  EXPECT_EQ(0u, s.pressed);  // that button was down at the last poll too
  kwControlName name;
  j->GetControlName(22, &name);
  EXPECT_EQ(29, name.code);
  EXPECT_STREQ("undefined", name.name);
  j->GetControlName(6, &name);
  EXPECT_EQ(7, name.code);
  EXPECT_STREQ("BUTTON0", name.name);
}

// ---------------------------------------------------------------------------
// A real window under Xvfb

bool HaveXdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

TEST(InputOnXvfb, XdotoolClickReachesInputRecordZero) {
  if (!std::getenv("DISPLAY") || !HaveXdotool()) GTEST_SKIP() << "no display or no xdotool";
  kwGlfwUseHeadless(false);
  ASSERT_EQ(1, glfwInit()) << "DISPLAY is set but the window system does not start";
  ASSERT_EQ(1, glfwOpenWindow(320, 240, 8, 8, 8, 0, 0, 0, GLFW_WINDOW));
  glfwSetWindowTitle("fenzo input click");
  kwInputSetDisplaySize(320, 240);
  kwInputConfigure();
  for (int i = 0; i < 20; ++i) {
    glfwPollEvents();
    kwInputUpdate();
  }
  ASSERT_EQ(0, std::system("xdotool search --sync --name 'fenzo input click' "
                           "mousemove --window %1 100 80 click 1 >/dev/null 2>&1"));
  bool clicked = false;
  int x = -1, y = -1, inside = -1;
  const double deadline = kwPlatformTime() + 5.0;
  while (!clicked && kwPlatformTime() < deadline) {
    glfwPollEvents();
    kwInputUpdate();
    const kwInputRecord* r = kwInputGetRecord(0);
    if (r->pressedBits & kwInputPointer) {
      clicked = true;
      x = r->x, y = r->y, inside = r->inside;
    }
    kwPlatformSleep(0.005);
  }
  glfwTerminate();
  kwInputShutdown();
  kwInputClear();
  kwInputSetDisplaySize(0, 0);
  EXPECT_TRUE(clicked);
  EXPECT_EQ(100, x);
  EXPECT_EQ(80, y);
  EXPECT_EQ(1, inside);
}

}  // namespace
