// What the GLFW 2 layer (platform/glfw2.cpp) needs of a window back end. The
// layer keeps the GLFW 2 side of the input state (keys, buttons, wheel,
// callbacks, sticky flags); a back end only owns the window and reports events
// through the kwGlfwEvent* functions. Tests script the headless back end
// through platform/glfw2_headless.h, which this header includes.
//
// This header must stay free of both glfw2.h and GLFW/glfw3.h: the real back
// end (platform/glfw3_backend.cpp) includes GLFW 3 and this file only.
#pragma once

#include "platform/glfw2_headless.h"

// ---------------------------------------------------------------------------
// Key codes (pure tables, no window needed)

// GLFW 2 code -> GLFW 3 code; -1 for a code GLFW 3 has no key for.
int kwGlfwKeyTo3(int glfw2Key);
// GLFW 3 code -> GLFW 2 code; -1 (GLFW_KEY_UNKNOWN) for a key GLFW 2 lacks.
int kwGlfwKeyFrom3(int glfw3Key);

// ---------------------------------------------------------------------------
// Interface between the layer and a back end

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
  void (*hide)();  // the window unmapped at once (it stays open, its context current)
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
  int (*backBufferAge)();  // GLX_EXT_buffer_age's answer; 0 unknown
  int (*copyPresentSupported)();
  int (*copyPresent)(int x, int y, int width, int height);  // 1, or 0 when not supported
};

// The entries of a back end's table with the names of the functions that fill
// them: a back end defines these functions (in its own unnamed namespace) and
// makes its table with KW_GLFW_BACKEND_TABLE.
#define KW_GLFW_BACKEND_ENTRIES(X)                                                                 \
  X(init, Init) X(terminate, Terminate) X(openWindow, OpenWindow) X(closeWindow, CloseWindow)       \
  X(setTitle, SetTitle) X(getWindowSize, GetWindowSize) X(setWindowSize, SetWindowSize)             \
  X(setWindowPos, SetWindowPos) X(iconify, Iconify) X(restore, Restore) X(hide, Hide)              \
  X(getWindowInfo, GetWindowInfo) X(swapBuffers, SwapBuffers) X(swapInterval, SwapInterval)         \
  X(pollEvents, PollEvents) X(getDesktopMode, GetDesktopMode) X(getMonitors, GetMonitors)           \
  X(getVideoModes, GetVideoModes) X(setCursorPos, SetCursorPos) X(setCursorVisible, SetCursorVisible) \
  X(getJoystick, GetJoystick) X(extensionSupported, ExtensionSupported)                             \
  X(getProcAddress, GetProcAddress) X(getGLVersion, GetGLVersion) X(backBufferAge, BackBufferAge)         \
  X(copyPresentSupported, CopyPresentSupported) X(copyPresent, CopyPresent)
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
void kwGlfwEventWindowRefresh();  // the window's picture was damaged (exposed)
void kwGlfwEventCloseRequest();  // the user asked the window to close

// The real back end's X connection: watched from the window library's start;
// lost once the server went away (nothing may talk to it after that).
void kwX11WatchConnection();
bool kwX11ConnectionLost();
