// Keyboard and input devices, polled through the GLFW 2 layer (platform/glfw2.h).
// Two layers: the raw key set (one bit per key code, this frame and the last)
// with the typed characters of released keys; and the device objects
// (keyboard, mouse, joysticks) whose state becomes bit masks of named controls,
// from which kwInputPollDevices fills the input records of task_registry.h
// (where kwInputPollDevices is declared). Main thread only.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Raw key set: GLFW 2 key codes 0 to 326

constexpr int kwKEY_CODES = 327;

// The window library's key repeat on (callbacks then see repeated presses).
void kwKeyRepeatOn();
// Current bit of every code = the key is down now, as the window's key changes
// taken in order leave it: a key pressed and released since the last poll is
// down for this poll and up at the next, and at most one key comes up a poll,
// so quick taps come up one a poll in the order typed.
void kwKeyPoll();
// Previous set = current set, then kwKeyPoll.
void kwKeyUpdate();
// A synthetic press: sets the code's current bit until the next poll.
void kwKeyPress(int code);
// The code's current bit; false for a code outside 0-326.
bool kwKeyIsDown(int code);
// Down in the previous set and up in the current one.
bool kwKeyIsReleased(int code);
// Both sets and the held keys cleared (tests).
void kwKeyClear();

// Columns of the per-key character table.
enum { kwKeyPlain = 0, kwKeyShifted = 1, kwKeyAlt = 2 };
// Character (CP1252) of a key code in a column; 0 when the key types none.
// Plain: lower-case letters, digits and the ASCII signs under their own code,
// keypad digits and signs. Shifted: upper-case letters, US signs over the
// digits and punctuation, "," gives "?" and "/" stays "/". Alt: "0" gives "@"
// and "3" gives "#"; other keys as plain.
uint16_t kwKeyGetChar(int code, int column);
// Clears max entries of buffer, then writes, in increasing key code, the
// character of each key that was down in the previous set and is up now, until
// max are written; keys without a character write none. The column is the
// shifted one while a Shift key (287, 288) is down or was released this frame,
// else the Alt one for an Alt key (291, 292), else the plain one. -> the number
// written (0 for a null buffer or max below 1).
int kwKeyGetReleasedChars(uint16_t* buffer, int max);

// Name of a key code: "UNDEFINED" for 0, "SPACE" for 32, the character for
// other codes below 256, "ESC" ... "KP_ENTER" for 257-318, "" otherwise.
const char* kwKeyName(int code);

// ---------------------------------------------------------------------------
// Devices

enum { kwDeviceKeyboard = 1, kwDeviceJoystick = 4, kwDeviceMouse = 5 };

// Control bits shared by the mouse and joysticks (control id i has bit 1 << i).
enum {
  kwCtlRight = 0x1,
  kwCtlLeft = 0x2,
  kwCtlUp = 0x4,
  kwCtlDown = 0x8,
  kwCtlForward = 0x10,
  kwCtlBackward = 0x20,
  kwCtlButton0 = 0x40,  // mouse: left button
  kwCtlButton1 = 0x80,  // mouse: right button
  kwCtlButton2 = 0x100, // mouse: middle button
  kwCtlButton3 = 0x200  // mouse: a fourth button, only set by Inject
};

// What GetState fills. Final current bits = (bits & and1 & and2 & and3) | or1 | or2 | or3.
struct kwDeviceState {
  uint32_t current, previous, released, pressed;
  uint32_t and1, or1, and2, or2, and3, or3;
  int16_t x, y, z;
  const float* position;  // the device's (x, y) floats; null for devices without a pointer
};

// Sets every AND mask to all ones and every OR mask to 0.
void kwDeviceStatePassAll(kwDeviceState* state);

struct kwControlName {
  int code;
  char name[16];
};

// EnumControls calls this per control; the last answer is returned.
typedef int (*kwControlEnumFn)(int code, const char* name);

class kwInputDevice {
 public:
  uint32_t kind;   // kwDevice*
  uint32_t word;
  uint32_t flags;  // bits 0-3 joystick buttons, 4-7 player - 1, bit 8 the mouse
  char name[32];   // "GLFW Keyboard", "GLFW Joystick", "GLFW Mouse"

  virtual int Init() = 0;
  virtual int EnumControls(kwControlEnumFn callback) = 0;
  virtual void MapControl(int code, int control) = 0;
  virtual void GetControlName(int control, kwControlName* out) = 0;
  virtual void Poll() = 0;
  virtual void GetState(kwDeviceState* state) = 0;
  // The bits to inject are state->current; the mouse also takes x, y, z.
  virtual void Inject(const kwDeviceState* state) = 0;
  virtual void ClearState() = 0;
  virtual void EndFrame() = 0;
  virtual void SetFeedback(uint8_t value) = 0;

 protected:
  ~kwInputDevice() = default;  // the devices are static objects
};

// Kind 1 the keyboard, 5 the mouse, 4 the player's joystick; null for any other
// kind (or a joystick player outside 1-15). Sets kind, name and the flags'
// player number (player - 1, bits 4-7) and mouse bit.
kwInputDevice* kwCreateInputDevice(int kind, int player);
kwInputDevice* kwGetKeyboardDevice();
kwInputDevice* kwGetMouseDevice();
// Joystick of player 1-15 (object player - 1, its button count in the flags);
// null otherwise.
kwInputDevice* kwGetJoystickDevice(int player);

// Clears the input records, creates and starts the keyboard device and the
// mouse as the device of players 1 and 2, and lets every state bit through.
void kwInputConfigure();
// The framework's devices: the keyboard, player i's device (0 or 1), and the
// two state records. Null before kwInputConfigure.
kwInputDevice* kwInputKeyboard();
// The display size the pointer's inside flag is measured against (0 x 0 until
// set: never inside). The renderer sets it whenever its display changes.
void kwInputSetDisplaySize(int width, int height);
kwInputDevice* kwInputPlayerDevice(int index);
const kwDeviceState* kwInputPlayerState();
const kwDeviceState* kwInputKeyboardState();
// Forgets the framework's devices (tests).
void kwInputShutdown();

// Does nothing: the SetFeedback of every device here.
void core_Nop1(int value);
