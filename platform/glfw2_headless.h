// The headless window back end, the scriptable fake window tests run the GLFW 2
// layer on: choosing it, the records it is scripted with, and what it saw.
// Tests outside platform include this header, not the back ends' interface.
//
// Free of both glfw2.h and GLFW/glfw3.h, like the back ends' interface.
#pragma once

// ---------------------------------------------------------------------------
// Choosing the back end

// true: every later glfwInit uses the headless back end; false: the real one
// (the default). Call it before glfwInit; a change while a window is open
// closes nothing and takes effect at the next glfwInit.
void kwGlfwUseHeadless(bool headless);
// true while the headless back end is the selected one.
bool kwGlfwIsHeadless();

// ---------------------------------------------------------------------------
// What the headless calls take

// Everything glfwOpenWindow and its hints ask for.
struct kwGlfwWindowRequest {
  int width, height;
  int redBits, greenBits, blueBits, alphaBits, depthBits, stencilBits;
  int fullscreen;  // 1: take the whole screen
  int refreshRate; // 0: don't care
  int accumRedBits, accumGreenBits, accumBlueBits, accumAlphaBits;
  int auxBuffers, stereo, noResize, samples;
  int glMajor, glMinor;  // 0, 0: any version; the profile is always compatibility
  int debugContext;
};

// The monitors as the desktop-mode query needs them.
struct kwGlfwMonitors {
  int count;  // connected monitors; 0 when unknown
  int workX, workY, workWidth, workHeight;  // the primary monitor's work area
};

// Raw joystick state, signs as the device gives them (GLFW 3 sense).
enum { kwGlfwMaxJoyAxes = 16, kwGlfwMaxJoyButtons = 64 };
struct kwGlfwJoystick {
  int present;
  int axisCount, buttonCount;
  float axes[kwGlfwMaxJoyAxes];
  unsigned char buttons[kwGlfwMaxJoyButtons];
};

// ---------------------------------------------------------------------------
// Headless back end: the scriptable fake window for tests

// Back to a fresh fake: no window, nothing failing, 1280 x 1024 desktop of 8
// bits a colour, refresh 0, no joysticks, counters 0, no hooks.
void kwHeadlessReset();
// Makes the next glfwInit / glfwOpenWindow fail (true) or succeed.
void kwHeadlessFailInit(bool fail);
void kwHeadlessFailOpen(bool fail);
void kwHeadlessSetDesktopMode(int width, int height, int redBits, int greenBits, int blueBits);
void kwHeadlessSetMonitors(const kwGlfwMonitors* monitors);  // default: 1, work area = desktop
void kwHeadlessSetRefreshRate(int hertz);  // what GLFW_REFRESH_RATE reads after an open
void kwHeadlessSetJoystick(int joy, const kwGlfwJoystick* state);  // null removes it
// Inputs, delivered through the layer as a real window's would be.
void kwHeadlessKey(int glfw2Key, int action, bool repeat = false);
void kwHeadlessChar(unsigned int codepoint, bool repeat = false);
void kwHeadlessMouseButton(int button, int action);
void kwHeadlessMousePos(int x, int y);
void kwHeadlessScroll(double yOffset);
void kwHeadlessResize(int width, int height);
void kwHeadlessExpose();  // the window shown again after being covered
void kwHeadlessRequestClose();
// What glfwGetBackBufferAge answers (default 0, unknown), and whether the
// window can present by copying (default not).
void kwHeadlessSetBackBufferAge(int age);
void kwHeadlessSetCopyPresent(bool supported);
// Called at every poll (a swap polls too); null removes it.
void kwHeadlessSetPollHook(void (*hook)(void* user), void* user);
// What the fake window saw.
bool kwHeadlessWindowOpen();
bool kwHeadlessWindowHidden();  // glfwHideWindow was called on the open window
const kwGlfwWindowRequest* kwHeadlessLastRequest();  // null before the first open
const char* kwHeadlessTitle();                       // "" without a title
long kwHeadlessSwapCount();
int kwHeadlessSwapInterval();  // last interval set; -1 before any
long kwHeadlessPollCount();
long kwHeadlessCopyPresentCount();
const int* kwHeadlessLastCopyPresent();  // x, y, width, height of the last copying present
