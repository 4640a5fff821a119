// What the GLFW 2 layer (platform/glfw2.cpp) needs of a window back end, and
// the headless back end that tests script. The layer keeps the GLFW 2 side of
// the input state (keys, buttons, wheel, callbacks, sticky flags); a back end
// only owns the window and reports events through the kwGlfwEvent* functions.
//
// This header must stay free of both glfw2.h and GLFW/glfw3.h: the real back
// end (platform/glfw3_backend.cpp) includes GLFW 3 and this file only.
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
// Key codes (pure tables, no window needed)

// GLFW 2 code -> GLFW 3 code; -1 for a code GLFW 3 has no key for.
int kwGlfwKeyTo3(int glfw2Key);
// GLFW 3 code -> GLFW 2 code; -1 (GLFW_KEY_UNKNOWN) for a key GLFW 2 lacks.
int kwGlfwKeyFrom3(int glfw3Key);

// ---------------------------------------------------------------------------
// Interface between the layer and a back end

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

// The open window's state as glfwGetWindowParam reports it.
struct kwGlfwWindowInfo {
  int active, iconified, accelerated;
  int redBits, greenBits, blueBits, alphaBits, depthBits, stencilBits;
  int refreshRate;
  int accumRedBits, accumGreenBits, accumBlueBits, accumAlphaBits;
  int auxBuffers, stereo, noResize, samples;
  int glMajor, glMinor;
};

struct kwGlfwVideoMode {
  int width, height, redBits, greenBits, blueBits;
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

struct kwGlfwBackend {
  const char* name;
  int (*init)();       // 1, or 0 when the window system cannot start
  void (*terminate)();
  int (*openWindow)(const kwGlfwWindowRequest* request);  // 1, or 0 (no window then)
  void (*closeWindow)();
  void (*setTitle)(const char* title);
  void (*getWindowSize)(int* width, int* height);
  void (*setWindowSize)(int width, int height);
  void (*setWindowPos)(int x, int y);
  void (*iconify)();
  void (*restore)();
  void (*getWindowInfo)(kwGlfwWindowInfo* info);
  void (*swapBuffers)();
  void (*swapInterval)(int interval);
  void (*pollEvents)();
  void (*getDesktopMode)(kwGlfwVideoMode* mode);
  void (*getMonitors)(kwGlfwMonitors* out);
  int (*getVideoModes)(kwGlfwVideoMode* list, int maxCount);  // -> count written
  void (*setCursorPos)(int x, int y);
  void (*setCursorVisible)(int visible);
  void (*getJoystick)(int joy, kwGlfwJoystick* out);  // out->present 0 when absent
  int (*extensionSupported)(const char* name);
  void* (*getProcAddress)(const char* name);
  void (*getGLVersion)(int* major, int* minor, int* rev);
};

// The entries of a back end's table with the names of the functions that fill
// them: a back end defines these functions (in its own unnamed namespace) and
// makes its table with KW_GLFW_BACKEND_TABLE.
#define KW_GLFW_BACKEND_ENTRIES(X)                                                                 \
  X(init, Init) X(terminate, Terminate) X(openWindow, OpenWindow) X(closeWindow, CloseWindow)       \
  X(setTitle, SetTitle) X(getWindowSize, GetWindowSize) X(setWindowSize, SetWindowSize)             \
  X(setWindowPos, SetWindowPos) X(iconify, Iconify) X(restore, Restore)                             \
  X(getWindowInfo, GetWindowInfo) X(swapBuffers, SwapBuffers) X(swapInterval, SwapInterval)         \
  X(pollEvents, PollEvents) X(getDesktopMode, GetDesktopMode) X(getMonitors, GetMonitors)           \
  X(getVideoModes, GetVideoModes) X(setCursorPos, SetCursorPos) X(setCursorVisible, SetCursorVisible) \
  X(getJoystick, GetJoystick) X(extensionSupported, ExtensionSupported)                             \
  X(getProcAddress, GetProcAddress) X(getGLVersion, GetGLVersion)
#define KW_GLFW_BACKEND_ENTRY(member, function) table.member = function;
// The back end's table under the name, from its functions.
#define KW_GLFW_BACKEND_TABLE(backendName)          \
  [] {                                              \
    kwGlfwBackend table{};                          \
    table.name = backendName;                       \
    KW_GLFW_BACKEND_ENTRIES(KW_GLFW_BACKEND_ENTRY)  \
    return table;                                   \
  }()

// The selected back end's monitors; all zero before glfwInit.
void kwGlfwGetMonitors(kwGlfwMonitors* out);

const kwGlfwBackend* kwGlfwRealBackend();
const kwGlfwBackend* kwGlfwHeadlessBackend();

// Events a back end reports to the layer (main thread, during pollEvents or at
// once for the headless one). Keys in GLFW 2 codes; repeat is 1 for an
// auto-repeated press.
void kwGlfwEventKey(int glfw2Key, int action, int repeat);
void kwGlfwEventChar(unsigned int codepoint, int repeat);
void kwGlfwEventMouseButton(int button, int action);
void kwGlfwEventMousePos(int x, int y);
void kwGlfwEventScroll(double yOffset);  // whole steps reach the wheel
void kwGlfwEventWindowSize(int width, int height);
void kwGlfwEventCloseRequest();  // the user asked the window to close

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
void kwHeadlessRequestClose();
// Called at every poll (a swap polls too); null removes it.
void kwHeadlessSetPollHook(void (*hook)(void* user), void* user);
// What the fake window saw.
bool kwHeadlessWindowOpen();
const kwGlfwWindowRequest* kwHeadlessLastRequest();  // null before the first open
const char* kwHeadlessTitle();                       // "" without a title
long kwHeadlessSwapCount();
int kwHeadlessSwapInterval();  // last interval set; -1 before any
long kwHeadlessPollCount();
