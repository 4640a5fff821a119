// Keyboard and input devices over the GLFW 2 layer. The devices are static
// objects; the framework keeps the keyboard and one device per player and
// turns their states into the input records once per frame.
#include "engine/framework/input.h"

#include <cstdio>
#include <cstring>

#include "engine/framework/engine_string.h"
#include "engine/framework/task_registry.h"
#include "platform/platform.h"

namespace {

// ---------------------------------------------------------------------------
// Raw key set

const int kKeyWords = 11;  // 352 bits cover codes 0-326
// A key code's bit is bit (code & 31) of word (code >> 5): the last code, 326, lies in word 10 at
// bit 6. kwKeyUpdate copies this set to g_keysBefore, and a key counts as released when it is set
// there and clear here.
uint32_t g_keysNow[kKeyWords];
uint32_t g_keysBefore[kKeyWords];
// The keys as the window's key changes taken so far leave them.
uint32_t g_keysHeld[kKeyWords];
// Keys that went down with Shift (or Alt) held: a key keeps the character it
// was pressed for, even when the modifier is let go a frame before the key.
uint32_t g_downShifted[kKeyWords];
uint32_t g_downAlt[kKeyWords];

bool ValidCode(int code) { return code >= 0 && code < kwKEY_CODES; }
// These helpers index without a check, so callers pass the code through ValidCode first or use a
// constant. Code 65 ("A") gives word 2, bit 1.
bool Bit(const uint32_t* set, int code) { return (set[code >> 5] >> (code & 31)) & 1u; }
void SetBit(uint32_t* set, int code) { set[code >> 5] |= 1u << (code & 31); }
void ClearBit(uint32_t* set, int code) { set[code >> 5] &= ~(1u << (code & 31)); }
bool Released(int code) { return Bit(g_keysBefore, code) && !Bit(g_keysNow, code); }
bool DownOrReleased(int code) { return Bit(g_keysNow, code) || Released(code); }

// Works as a range test because the six modifier codes are consecutive, 287 to 292; both Ctrl keys
// lie between Shift and Alt and so count too.
bool Modifier(int code) { return code >= GLFW_KEY_LSHIFT && code <= GLFW_KEY_RALT; }

// The window's key changes, in order, for one poll. A key that changes again
// waits for the next poll (a tap is down for one poll and up the next), and a
// poll ends with the first key other than a modifier that comes up: the
// screens take one typed character a frame, so quick taps reach them one a
// frame, in the order typed, each with Shift or Alt as they stood when it went
// down or came up. A modifier's release does not end the poll: typing tools
// and quick hands let go of Shift just before the key it shifts. Once every
// change is taken the keys are read as they are.
void TakeKeyChanges() {
  // Keys already changed in this poll. With A down, A up, B down, B up waiting, the first poll
  // takes A down, the second A up, the third B down and the fourth B up.
  uint32_t changed[kKeyWords] = {};
  int key = 0, action = 0;
  while (glfwPeekKeyChange(&key, &action)) {
    bool keyUp = false;
    if (ValidCode(key)) {
      // The change was only peeked at, so returning here leaves it first in the queue for the next
      // poll.
      if (Bit(changed, key)) return;
      if (action == GLFW_RELEASE) {
        ClearBit(g_keysHeld, key);
        keyUp = !Modifier(key);
      } else {
        SetBit(g_keysHeld, key);
      }
      SetBit(changed, key);
    }
    // Dropped only after it was applied; a change with a code outside the key set is dropped too,
    // without effect, so it cannot block the queue.
    glfwDropKeyChange();
    if (keyUp) return;
  }
  // Reached only with the queue empty. Rebuilding the set from the library's own state means a key
  // whose release never came through the queue does not stay held.
  std::memset(g_keysHeld, 0, sizeof g_keysHeld);
  for (int code = 0; code < kwKEY_CODES; ++code)
    if (glfwGetKey(code) != GLFW_RELEASE) SetBit(g_keysHeld, code);
}

// ---------------------------------------------------------------------------
// Character table

struct CharTable {
  uint16_t c[kwKEY_CODES][3];
  CharTable() {
    std::memset(c, 0, sizeof c);
    for (int code = 32; code < 127; ++code) {
      // Letter keys carry the code of the capital, and adding 32 gives the small letter: 65 ("A")
      // becomes 97 ("a"). Codes this constructor does not fill stay 0, which means the key types
      // nothing.
      uint16_t plain = (uint16_t)((code >= 'A' && code <= 'Z') ? code + 32 : code);
      c[code][kwKeyPlain] = c[code][kwKeyShifted] = c[code][kwKeyAlt] = plain;
    }
    for (int code = 'A'; code <= 'Z'; ++code) c[code][kwKeyShifted] = (uint16_t)code;
    // US signs over the digits and punctuation; "," carries "?" and "/" keeps
    // "/", as the on-screen keyboard's second layer presses them with Shift.
    static const char* const kShiftFrom = "1234567890'-=[]\\;`.,/";
    // Paired with kShiftFrom by position, 21 signs each: "1" gives "!" and ";" gives ":". Change
    // both strings together, since the loop takes its length from kShiftFrom alone.
    static const char* const kShiftTo = "!@#$%^&*()\"_+{}|:~>?/";
    for (int i = 0; kShiftFrom[i]; ++i) c[(unsigned char)kShiftFrom[i]][kwKeyShifted] = (uint16_t)kShiftTo[i];
    c['0'][kwKeyAlt] = '@';
    c['3'][kwKeyAlt] = '#';
    static const char kKeypad[] = "0123456789/*-+.=";  // KP_0 ... KP_9, DIVIDE, MULTIPLY, SUBTRACT, ADD, DECIMAL, EQUAL
    for (int i = 0; kKeypad[i]; ++i) {
      // The position in kKeypad is the offset from KP_0, so the string must follow the order of
      // the key codes: "/" at index 10 belongs to code 312. KP_ENTER, 318, comes after the last
      // sign and types no character.
      int code = GLFW_KEY_KP_0 + i;
      c[code][kwKeyPlain] = c[code][kwKeyShifted] = c[code][kwKeyAlt] = (uint16_t)kKeypad[i];
    }
  }
};

// The table is built on the first call and is constant afterwards.
const CharTable& Chars() {
  static const CharTable table;
  return table;
}

// ---------------------------------------------------------------------------
// Key names

const char* const kSpecialNames[] = {
    "ESC",    "F1",       "F2",    "F3",     "F4",       "F5",        "F6",     "F7",     "F8",     "F9",
    "F10",    "F11",      "F12",   "F13",    "F14",      "F15",       "F16",    "F17",    "F18",    "F19",
    "F20",    "F21",      "F22",   "F23",    "F24",      "F25",       "UP",     "DOWN",   "LEFT",   "RIGHT",
    "LSHIFT", "RSHIFT",   "LCTRL", "RCTRL",  "LALT",     "RALT",      "TAB",    "ENTER",  "BACKSPACE",
    "INSERT", "DEL",      "PAGEUP", "PAGEDOWN", "HOME",  "END",       "KP_0",   "KP_1",   "KP_2",   "KP_3",
    "KP_4",   "KP_5",     "KP_6",  "KP_7",   "KP_8",     "KP_9",      "KP_DIV", "KP_MUL", "KP_SUB", "KP_ADD",
    "KP_DEC", "KP_EQU",   "KP_ENTER"};
const int kSpecialCount = (int)(sizeof kSpecialNames / sizeof kSpecialNames[0]);  // 257-318
// kwKeyName indexes the table with code - 257, so one lost entry would shift each name after it. A
// forgotten comma joins two strings without an error, and this count catches it.
static_assert(sizeof kSpecialNames / sizeof kSpecialNames[0] == 62, "names of codes 257-318");

void WriteName(kwControlName* out, int code, const char* name) {
  if (!out) return;
  out->code = code;
  core_StrCopy(out->name, sizeof out->name, name);
}

void SetName(kwInputDevice* d, const char* name) { core_StrCopy(d->name, sizeof d->name, name); }

// Bits filtered through the state's masks.
uint32_t Filter(const kwDeviceState* s, uint32_t bits) {
  // The OR masks come last, so they set a bit even where an AND mask clears it: bits 0x41 with
  // and1 = ~0x40 and or1 = 0x8 give 0x09.
  return (bits & s->and1 & s->and2 & s->and3) | s->or1 | s->or2 | s->or3;
}

// Of each direction pair the first that is set (RIGHT before LEFT, DOWN before
// UP, BACKWARD before FORWARD), plus every other bit.
uint32_t OnePerPair(uint32_t bits) {
  // 0x3F covers the six direction bits; the buttons above them pass unchanged. For 0x47 (RIGHT,
  // LEFT, UP, button 0) the result is 0x45: LEFT loses to RIGHT, and UP stays because DOWN is not
  // set.
  uint32_t out = bits & ~0x3Fu;
  static const uint32_t kPairs[3][2] = {{kwCtlRight, kwCtlLeft}, {kwCtlDown, kwCtlUp}, {kwCtlBackward, kwCtlForward}};
  for (const auto& pair : kPairs) out |= (bits & pair[0]) ? pair[0] : (bits & pair[1]);
  return out;
}

// The mouse's and joysticks' bits of a state: previous = the state's former
// current bits with the previous reading's, then the transitions, masks last.
void SetTransitions(kwDeviceState* s, uint32_t now, uint32_t previousReading) {
  // Joining both sources keeps a masked button from looking new each time: if and1 removes 0x40,
  // s->current lacks the bit while the button is held, but the previous reading still has it, so
  // pressed stays clear. The masks act on current only, not on pressed or released.
  const uint32_t before = s->current | previousReading;
  s->previous = before;
  s->pressed = OnePerPair(now & ~before);
  s->released = OnePerPair(before & ~now);
  s->current = Filter(s, now);
}

// Limits instead of wrapping: 40000 becomes 32767, where a plain cast would turn a large move to
// the right into -25536.
int16_t ToI16(int v) { return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

// ---------------------------------------------------------------------------
// Keyboard

class KeyboardDevice : public kwInputDevice {
 public:
  int Init() override {
    kwKeyRepeatOn();
    ClearState();
    std::memset(before_, 0, sizeof before_);
    std::memset(map_, 0, sizeof map_);
    // Each row is {control, key code}, and the control number is also the bit number in the state.
    // Controls without a row keep code 0, which kwKeyName calls "UNDEFINED".
    static const int kDefault[][2] = {{0, GLFW_KEY_RIGHT}, {1, GLFW_KEY_LEFT},   {2, GLFW_KEY_UP},
                                      {3, GLFW_KEY_DOWN},  {6, GLFW_KEY_LALT},   {7, GLFW_KEY_RALT},
                                      {8, GLFW_KEY_SPACE}, {9, GLFW_KEY_RCTRL},  {10, GLFW_KEY_KP_ADD},
                                      {11, GLFW_KEY_LSHIFT}, {12, GLFW_KEY_KP_SUBTRACT}, {13, GLFW_KEY_LCTRL},
                                      {14, GLFW_KEY_HOME}};
    for (const auto& row : kDefault) map_[row[0]] = row[1];
    return 1;
  }
  // Goes through space, digits, letters and then the codes from ESC to 326. Codes 319 to 326 have
  // no entry in the name table and are passed with an empty name.
  int EnumControls(kwControlEnumFn callback) override {
    if (!callback) return 0;
    int answer = callback(GLFW_KEY_SPACE, kwKeyName(GLFW_KEY_SPACE));
    for (int code = '0'; code <= '9'; ++code) answer = callback(code, kwKeyName(code));
    for (int code = 'A'; code <= 'Z'; ++code) answer = callback(code, kwKeyName(code));
    for (int code = GLFW_KEY_ESC; code < kwKEY_CODES; ++code) answer = callback(code, kwKeyName(code));
    return answer;
  }
  void MapControl(int code, int control) override {
    // A control outside 0-31 changes nothing. Several controls may share one key, since each looks
    // up its own code in Poll.
    if (control >= 0 && control < 32) map_[control] = code;
  }
  void GetControlName(int control, kwControlName* out) override {
    int code = (control >= 0 && control < 32) ? map_[control] : 0;
    WriteName(out, code, kwKeyName(code));
  }
  void Poll() override {
    // The old reading must be saved before the new one overwrites it, because GetState finds
    // presses and releases by comparing the two. A second Poll before GetState therefore hides a
    // change seen by the first.
    std::memcpy(before_, down_, sizeof down_);
    // Reads the library's key state directly, so the one-release-a-poll order kept by
    // TakeKeyChanges does not apply to the device.
    for (int i = 0; i < 32; ++i) down_[i] = glfwGetKey(map_[i]) != GLFW_RELEASE;
  }
  void GetState(kwDeviceState* s) override {
    if (!s) return;
    s->previous = s->current;
    s->x = s->y = s->z = 0;
    s->position = nullptr;
    uint32_t now = 0, pressed = 0, released = 0;
    for (int i = 0; i < 32; ++i) {
      if (i == 4 || i == 5) continue;  // these two controls never make a bit
      uint32_t bit = 1u << i;
      if (down_[i]) now |= bit;
      if (down_[i] && !before_[i]) pressed |= bit;
      if (!down_[i] && before_[i]) released |= bit;
    }
    // The later test wins: with both RIGHT and LEFT down x is -1, and with both UP and DOWN y is
    // 1. The bits in current still show both keys.
    if (down_[0]) s->x = 1;
    if (down_[1]) s->x = -1;
    if (down_[2]) s->y = -1;
    if (down_[3]) s->y = 1;
    s->pressed = pressed;
    s->released = released;
    // Only current goes through the masks; pressed and released report the mapped keys as read.
    s->current = Filter(s, now);
  }
  void Inject(const kwDeviceState* s) override {
    if (!s) return;
    // Adds to the keys already down and leaves before_ alone, so an injected control that was up
    // in the previous reading shows as pressed in the next GetState. The next Poll overwrites it.
    for (int i = 0; i < 32; ++i)
      if (s->current & (1u << i)) down_[i] = 1;
  }
  void ClearState() override { std::memset(down_, 0, sizeof down_); }
  void EndFrame() override {
    std::memcpy(before_, down_, sizeof down_);
    std::memset(down_, 0, sizeof down_);
  }
  void SetFeedback(uint8_t value) override { core_Nop1(value); }

 private:
  int map_[32] = {};
  uint8_t down_[32] = {};
  uint8_t before_[32] = {};
};

// ---------------------------------------------------------------------------
// Mouse

const char* const kMouseControls[10] = {"RIGHT",  "LEFT",    "UP",      "DOWN",    "FORWARD",
                                        "BACKWARD", "LBUTTON", "RBUTTON", "MBUTTON", "UNDEFINED"};

// One poll's reading: the absolute pointer and wheel values, and their change since the reading
// before. Poll fills buttons 0 to 2; the fourth is set only by Inject.
struct MouseReading {
  int x, y, wheel;
  int dx, dy, dwheel;
  uint8_t buttons[4];
  float position[2];
};

// Directions come from the sign of the change alone, so a move of one pixel sets the same bit as a
// long one. Screen y grows downward, hence negative dy is UP: dx 3, dy -2 and the left button give
// 0x1 | 0x4 | 0x40 = 0x45.
uint32_t MouseBits(const MouseReading& r) {
  uint32_t bits = 0;
  if (r.dx > 0) bits |= kwCtlRight;
  if (r.dx < 0) bits |= kwCtlLeft;
  if (r.dy < 0) bits |= kwCtlUp;
  if (r.dy > 0) bits |= kwCtlDown;
  if (r.dwheel > 0) bits |= kwCtlBackward;
  if (r.dwheel < 0) bits |= kwCtlForward;
  for (int b = 0; b < 4; ++b)
    if (r.buttons[b]) bits |= kwCtlButton0 << b;
  return bits;
}

class MouseDevice : public kwInputDevice {
 public:
  int Init() override {
    for (int i = 0; i < 10; ++i) map_[i] = i;
    // A click whose press and release fall between two polls would be lost.
    glfwEnable(GLFW_STICKY_MOUSE_BUTTONS);
    return 1;
  }
  int EnumControls(kwControlEnumFn callback) override {
    int answer = 0;
    if (callback)
      for (int i = 0; i < 10; ++i) answer = callback(map_[i], kMouseControls[i]);
    return answer;
  }
  // The mouse's controls are fixed: map_ stays the identity that Init wrote.
  void MapControl(int, int) override {}
  void GetControlName(int control, kwControlName* out) override {
    // An unknown control is reported as the last entry, "UNDEFINED".
    if (control < 0 || control >= 10) control = 9;
    WriteName(out, map_[control], kMouseControls[control]);
  }
  void Poll() override {
    // Saved first, since the changes below are measured against its position and wheel value, and
    // GetState needs both readings.
    previous_ = current_;
    MouseReading r = {};
    for (int b = 0; b < 3; ++b) r.buttons[b] = glfwGetMouseButton(b) != GLFW_RELEASE;
    glfwGetMousePos(&r.x, &r.y);
    // A press or release is taken where it happened: on a slow frame the
    // pointer may have moved on since (the next reading follows it again).
    for (int b = 0; b < 3; ++b)
      if (glfwGetMouseButtonPos(b, &r.x, &r.y)) break;
    r.wheel = glfwGetMouseWheel();
    r.position[0] = (float)r.x;
    r.position[1] = (float)r.y;
    r.dx = r.x - previous_.x;
    r.dy = r.y - previous_.y;
    r.dwheel = r.wheel - previous_.wheel;
    current_ = r;
    // A real reading ends an injection: GetState goes back to averaged movement.
    injected_ = false;
  }
  void GetState(kwDeviceState* s) override {
    if (!s) return;
    // Points into the device's own reading instead of a copy, so the values behind it change with
    // the next Poll, Inject or EndFrame.
    s->position = current_.position;
    if (injected_) {
      s->x = injectedX_, s->y = injectedY_, s->z = injectedZ_;
    } else {
      // Movement is smoothed over two readings: changes of 5 and then 8 give 6. Integer division
      // drops the remainder, so a single step of 1 after a still reading gives x = 0, although
      // MouseBits still sets the direction bit.
      s->x = ToI16((previous_.dx + current_.dx) / 2);
      s->y = ToI16((previous_.dy + current_.dy) / 2);
      s->z = ToI16((previous_.dwheel + current_.dwheel) / 2);
    }
    SetTransitions(s, MouseBits(current_), MouseBits(previous_));
  }
  void Inject(const kwDeviceState* s) override {
    if (!s) return;
    // Replaces the whole reading, so buttons really held do not mix with the injected ones. Where
    // both bits of a pair are given the later line wins: LEFT, UP and FORWARD.
    current_ = MouseReading();
    injectedX_ = s->x, injectedY_ = s->y, injectedZ_ = s->z;
    uint32_t bits = s->current;
    if (bits & kwCtlRight) current_.dx = 1;
    if (bits & kwCtlLeft) current_.dx = -1;
    if (bits & kwCtlDown) current_.dy = 1;
    if (bits & kwCtlUp) current_.dy = -1;
    if (bits & kwCtlBackward) current_.dwheel = 1;
    if (bits & kwCtlForward) current_.dwheel = -1;
    for (int b = 0; b < 4; ++b) current_.buttons[b] = (bits & (kwCtlButton0 << b)) ? 1 : 0;
    injected_ = true;
  }
  void ClearState() override { current_ = MouseReading(); }
  void EndFrame() override {
    current_ = MouseReading();
    previous_ = MouseReading();
  }
  void SetFeedback(uint8_t value) override { core_Nop1(value); }

 private:
  int map_[10] = {};
  MouseReading current_ = {};
  MouseReading previous_ = {};
  bool injected_ = false;
  int16_t injectedX_ = 0, injectedY_ = 0, injectedZ_ = 0;
};

// ---------------------------------------------------------------------------
// Joystick

const int kJoyControls = 22;
// The index is both the control number and, before any remapping, the physical input number that
// JoyActive takes.
const char* const kJoyNames[kJoyControls] = {
    "RIGHT",   "LEFT",    "UP",      "DOWN",     "FORWARD",  "BACKWARD", "BUTTON0",  "BUTTON1",
    "BUTTON2", "BUTTON3", "BUTTON4", "BUTTON5",  "BUTTON6",  "BUTTON7",  "BUTTON8",  "BUTTON9",
    "BUTTON10", "BUTTON11", "BUTTON12", "BUTTON13", "BUTTON14", "BUTTON15"};

// The raw axes are kept beside x, y and z, their three-step values of -1, 0 or 1, which the
// direction tests use.
struct JoyReading {
  float axes[3];
  uint8_t buttons[16];
  int16_t x, y, z;
};

// Whether physical input n (0-5 the directions, 6-21 the buttons) is active.
bool JoyActive(const JoyReading& r, int n) {
  switch (n) {
    case 0: return r.x > 0;
    case 1: return r.x < 0;
    case 2: return r.y < 0;
    case 3: return r.y > 0;
    case 4: return r.z < 0;
    case 5: return r.z > 0;
    // Inputs 6 to 21 are buttons 0 to 15; any other number counts as inactive.
    default: return n >= 6 && n < kJoyControls && r.buttons[n - 6];
  }
}

// Only a full deflection counts: exactly 1.0 or -1.0 gives a step, and 0.9 gives 0.
int16_t Digital(float axis, bool inverted) {
  int16_t v = axis == -1.0f ? -1 : axis == 1.0f ? 1 : 0;
  return inverted ? (int16_t)-v : v;
}

class JoystickDevice : public kwInputDevice {
 public:
  int joystick = 0;  // window-library joystick index

  int Init() override {
    ClearState();
    previous_ = JoyReading();
    for (int i = 0; i < kJoyControls; ++i) map_[i] = reverse_[i] = i;
    return 1;
  }
  int EnumControls(kwControlEnumFn callback) override {
    int answer = 0;
    if (callback)
      for (int i = 0; i < kJoyControls; ++i) answer = callback(map_[i], kJoyNames[i]);
    return answer;
  }
  void MapControl(int code, int control) override {
    if (control < 0 || control >= kJoyControls || code < 0 || code >= kJoyControls) return;
    // Only this control's entry changes. After MapControl(7, 6), physical button 1 sets control 6
    // and still sets control 7 as well, until control 7 is mapped elsewhere.
    map_[control] = code;
    reverse_[code] = control;
  }
  void GetControlName(int control, kwControlName* out) override {
    if (control < 0 || control >= kJoyControls) {
      WriteName(out, 29, "undefined");
      return;
    }
    WriteName(out, map_[control], kJoyNames[control]);
  }
  void Poll() override {
    previous_ = current_;
    // Starts from zero so that axes or buttons the library does not fill in read as centred and
    // up.
    JoyReading r = {};
    glfwGetJoystickPos(joystick, r.axes, 3);
    glfwGetJoystickButtons(joystick, r.buttons, 16);
    r.x = Digital(r.axes[0], false);
    // Inverted because the library reports a stick pushed up as positive, while the states here
    // use negative y for UP, as the mouse does.
    r.y = Digital(r.axes[1], true);
    r.z = Digital(r.axes[2], false);
    current_ = r;
  }
  void GetState(kwDeviceState* s) override {
    if (!s) return;
    s->position = nullptr;
    // These are the physical axes; the control map affects only the bits.
    s->x = current_.x, s->y = current_.y, s->z = current_.z;
    SetTransitions(s, Bits(current_), Bits(previous_));
  }
  void Inject(const kwDeviceState* s) override {
    if (!s) return;
    uint32_t bits = s->current;
    if (bits & kwCtlRight) current_.x = 1;
    if (bits & kwCtlLeft) current_.x = -1;
    if (bits & kwCtlUp) current_.y = -1;
    if (bits & kwCtlDown) current_.y = 1;
    // Adds buttons to the reading and releases none. Sixteen buttons from 0x40 upward end at bit
    // 21, the last control.
    for (int b = 0; b < 16; ++b)
      if (bits & (kwCtlButton0 << b)) current_.buttons[b] = 1;
  }
  void ClearState() override { current_ = JoyReading(); }
  void EndFrame() override {
    previous_ = current_;
    current_ = JoyReading();
  }
  void SetFeedback(uint8_t value) override { core_Nop1(value); }

 private:
  // The mapping is applied here: bit c is set when the physical input stored in map_[c] is active.
  // Both readings go through the current map, so a remap between polls can itself show up as a
  // press or release.
  uint32_t Bits(const JoyReading& r) const {
    uint32_t bits = 0;
    for (int c = 0; c < kJoyControls; ++c)
      if (JoyActive(r, map_[c])) bits |= 1u << c;
    return bits;
  }

  int map_[kJoyControls] = {};
  int reverse_[kJoyControls] = {};
  JoyReading current_ = {};
  JoyReading previous_ = {};
};

KeyboardDevice g_keyboardDevice;
MouseDevice g_mouseDevice;
JoystickDevice g_joysticks[15];

kwInputDevice* g_keyboard = nullptr;
// Non-owning pointers to the static devices above; both point to the one mouse object after
// kwInputConfigure.
kwInputDevice* g_players[2] = {nullptr, nullptr};
kwDeviceState g_playerState;
kwDeviceState g_keyboardState;
// The display the pointer is inside of, as the renderer last set it.
int g_displayWidth = 0;
int g_displayHeight = 0;

}  // namespace

// ---------------------------------------------------------------------------
// Raw key set

void kwKeyRepeatOn() { glfwEnable(GLFW_KEY_REPEAT); }

void kwKeyPoll() {
  TakeKeyChanges();
  std::memcpy(g_keysNow, g_keysHeld, sizeof g_keysNow);
  bool shift = Bit(g_keysNow, GLFW_KEY_LSHIFT) || Bit(g_keysNow, GLFW_KEY_RSHIFT);
  bool alt = Bit(g_keysNow, GLFW_KEY_LALT) || Bit(g_keysNow, GLFW_KEY_RALT);
  for (int w = 0; w < kKeyWords; ++w) {
    // Only keys going down now get a new mark; the others keep theirs. If Shift and "1" go down in
    // one poll and Shift comes up a poll earlier than "1", the mark is still set and
    // kwKeyGetReleasedChars gives "!".
    uint32_t pressed = g_keysNow[w] & ~g_keysBefore[w];
    g_downShifted[w] = (g_downShifted[w] & ~pressed) | (shift ? pressed : 0);
    g_downAlt[w] = (g_downAlt[w] & ~pressed) | (alt ? pressed : 0);
  }
}

void kwKeyUpdate() {
  // The copy must come before the poll: done after it, both sets would be equal and no key would
  // ever count as released.
  std::memcpy(g_keysBefore, g_keysNow, sizeof g_keysNow);
  kwKeyPoll();
}

void kwKeyPress(int code) {
  // Only the current set is touched, not g_keysHeld. The next kwKeyUpdate moves the bit to the
  // previous set and the poll clears it again, so the key counts as released and types its
  // character, unless it is really held.
  if (ValidCode(code)) SetBit(g_keysNow, code);
}

bool kwKeyIsDown(int code) { return ValidCode(code) && Bit(g_keysNow, code); }

bool kwKeyIsReleased(int code) { return ValidCode(code) && Released(code); }

void kwKeyClear() {
  std::memset(g_keysNow, 0, sizeof g_keysNow);
  std::memset(g_keysBefore, 0, sizeof g_keysBefore);
  std::memset(g_keysHeld, 0, sizeof g_keysHeld);
  std::memset(g_downShifted, 0, sizeof g_downShifted);
  std::memset(g_downAlt, 0, sizeof g_downAlt);
}

uint16_t kwKeyGetChar(int code, int column) {
  if (!ValidCode(code) || column < kwKeyPlain || column > kwKeyAlt) return 0;
  return Chars().c[code][column];
}

int kwKeyGetReleasedChars(uint16_t* buffer, int max) {
  if (!buffer || max < 1) return 0;
  std::memset(buffer, 0, sizeof(uint16_t) * (size_t)max);
  // Counting a modifier released in this same update covers a Shift let go together with its key.
  bool shift = DownOrReleased(GLFW_KEY_LSHIFT) || DownOrReleased(GLFW_KEY_RSHIFT);
  bool alt = DownOrReleased(GLFW_KEY_LALT) || DownOrReleased(GLFW_KEY_RALT);
  int written = 0;
  for (int code = 0; code < kwKEY_CODES && written < max; ++code) {
    if (!Released(code)) continue;
    int column = kwKeyPlain;
    // Shift goes before Alt when both apply. The marks from kwKeyPoll cover a modifier that came
    // up in an earlier poll than the key.
    if (shift || Bit(g_downShifted, code))
      column = kwKeyShifted;
    else if (alt || Bit(g_downAlt, code))
      column = kwKeyAlt;
    uint16_t c = Chars().c[code][column];
    if (c) buffer[written++] = c;
  }
  return written;
}

const char* kwKeyName(int code) {
  // One small buffer per code, so a name returned earlier is not overwritten by a call for another
  // key.
  static char single[kwKEY_CODES][2];
  if (code == 0) return "UNDEFINED";
  if (code == GLFW_KEY_SPACE) return "SPACE";
  if (code > 0 && code < 256) {
    single[code][0] = (char)code;
    single[code][1] = 0;
    return single[code];
  }
  if (code >= GLFW_KEY_ESC && code < GLFW_KEY_ESC + kSpecialCount) return kSpecialNames[code - GLFW_KEY_ESC];
  return "";
}

// ---------------------------------------------------------------------------
// Devices

void kwDeviceStatePassAll(kwDeviceState* s) {
  if (!s) return;
  // A zeroed state has AND masks of 0, which would remove each bit a device reports; a new state
  // must pass through here before use.
  s->and1 = s->and2 = s->and3 = 0xFFFFFFFFu;
  s->or1 = s->or2 = s->or3 = 0;
}

kwInputDevice* kwGetKeyboardDevice() { return &g_keyboardDevice; }

kwInputDevice* kwGetMouseDevice() { return &g_mouseDevice; }

kwInputDevice* kwGetJoystickDevice(int player) {
  if (player < 1 || player > 15) return nullptr;
  JoystickDevice* d = &g_joysticks[player - 1];
  // The object must know its own index before Poll asks the library for its axes and buttons.
  d->joystick = player - 1;
  int buttons = glfwGetJoystickParam(player - 1, GLFW_BUTTONS);
  if (buttons < 0) buttons = 0;
  // The count shares the flags word with the player number in bits 4-7, so 16 or more buttons are
  // recorded as 15.
  if (buttons > 15) buttons = 15;  // four bits
  d->flags = (d->flags & ~0xFu) | (uint32_t)buttons;
  return d;
}

kwInputDevice* kwCreateInputDevice(int kind, int player) {
  kwInputDevice* d = nullptr;
  const char* name = "";
  switch (kind) {
    case kwDeviceKeyboard: d = kwGetKeyboardDevice(), name = "GLFW Keyboard"; break;
    case kwDeviceMouse: d = kwGetMouseDevice(), name = "GLFW Mouse"; break;
    case kwDeviceJoystick: d = kwGetJoystickDevice(player), name = "GLFW Joystick"; break;
    default: return nullptr;
  }
  if (!d) return nullptr;
  // Clears the player number and the mouse bit, then writes the new number: player 3 gives 0x20.
  // The button count in bits 0-3 is kept. Since the devices are static, asking for the same one
  // again rewrites the one object.
  d->flags = (d->flags & ~0x1F0u) | ((uint32_t)(player - 1) & 0xFu) << 4;
  if (kind == kwDeviceMouse) d->flags |= 0x100u;
  d->kind = (uint32_t)kind;
  SetName(d, name);
  return d;
}

void kwInputConfigure() {
  kwInputClear();
  g_keyboard = kwCreateInputDevice(kwDeviceKeyboard, 1);
  g_keyboard->Init();
  for (int player = 1; player <= 2; ++player) {
    g_players[player - 1] = kwCreateInputDevice(kwDeviceMouse, player);
    g_players[player - 1]->Init();
  }
  // Zeroing must come before kwDeviceStatePassAll, as it would wipe the masks again.
  g_playerState = kwDeviceState();
  g_keyboardState = kwDeviceState();
  kwDeviceStatePassAll(&g_playerState);
  kwDeviceStatePassAll(&g_keyboardState);
}

void kwInputSetDisplaySize(int width, int height) {
  g_displayWidth = width;
  g_displayHeight = height;
}

void kwInputPollDevices() {
  for (int i = 0; i < KW_INPUT_RECORDS_IN_USE; ++i) {
    kwInputDevice* device = g_players[i];
    kwInputRecord* r = kwInputGetRecord(i);
    if (!device || !r) continue;
    device->Poll();
    device->GetState(&g_playerState);
    const uint32_t player = g_playerState.current;
    if (g_keyboard) {
      g_keyboard->Poll();
      g_keyboard->GetState(&g_keyboardState);
      uint32_t bits = g_keyboardState.current;
      // Pointer buttons share the record bits of keys: left 0x200, right 0x100, middle 0x400.
      if (player & kwCtlButton2) bits |= kwInputKpAdd;
      if (player & kwCtlButton0) bits |= kwInputPointer;
      if (player & kwCtlButton1) bits |= kwInputSpace;
      r->rawBits = r->currentBits = bits;
    } else {
      r->rawBits = r->currentBits = player;
    }
    r->devicePosition = g_playerState.position;
    // Taken before x and y are renewed. For a device without a pointer x and y keep their values,
    // so the record then shows no movement.
    r->previousX = r->x;
    r->previousY = r->y;
    if (const float* p = g_playerState.position) {
      r->x = (int32_t)p[0];
      r->y = (int32_t)p[1];
      // The edges do not count as inside: on a display 640 wide, x must lie above 0 and below 640.
      r->inside = (p[0] > 0 && p[0] < (float)g_displayWidth && p[1] > 0 && p[1] < (float)g_displayHeight) ? 1 : 0;
    }
  }
}

kwInputDevice* kwInputKeyboard() { return g_keyboard; }

kwInputDevice* kwInputPlayerDevice(int index) { return index >= 0 && index < 2 ? g_players[index] : nullptr; }

const kwDeviceState* kwInputPlayerState() { return &g_playerState; }

const kwDeviceState* kwInputKeyboardState() { return &g_keyboardState; }

void kwInputShutdown() {
  // The device objects stay; only the pointers go. The zeroed states have closed masks until
  // kwInputConfigure opens them again.
  g_keyboard = nullptr;
  g_players[0] = g_players[1] = nullptr;
  g_playerState = kwDeviceState();
  g_keyboardState = kwDeviceState();
}

void core_Nop1(int) {}
