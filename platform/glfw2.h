// The GLFW 2 window-library interface the engine is written against, served
// over GLFW 3 (platform/glfw3_backend.cpp) or a headless back end for tests
// (platform/glfw2_headless.h). One implicit window. Key codes are GLFW 2's
// (Escape 257); the back ends translate.
//
// These functions have C++ linkage on purpose: GLFW 3 exports C symbols with
// the same names, so a file that includes GLFW/glfw3.h must not include this.
#pragma once

#define GLFW_VERSION_MAJOR 2
#define GLFW_VERSION_MINOR 7
#define GLFW_VERSION_REVISION 9

#define GLFW_RELEASE 0
#define GLFW_PRESS 1

// Keyboard: printable keys are their uppercase ASCII code.
#define GLFW_KEY_UNKNOWN -1
#define GLFW_KEY_SPACE 32
#define GLFW_KEY_SPECIAL 256
#define GLFW_KEY_ESC (GLFW_KEY_SPECIAL + 1)
#define GLFW_KEY_F1 (GLFW_KEY_SPECIAL + 2)
#define GLFW_KEY_F2 (GLFW_KEY_SPECIAL + 3)
#define GLFW_KEY_F3 (GLFW_KEY_SPECIAL + 4)
#define GLFW_KEY_F4 (GLFW_KEY_SPECIAL + 5)
#define GLFW_KEY_F5 (GLFW_KEY_SPECIAL + 6)
#define GLFW_KEY_F6 (GLFW_KEY_SPECIAL + 7)
#define GLFW_KEY_F7 (GLFW_KEY_SPECIAL + 8)
#define GLFW_KEY_F8 (GLFW_KEY_SPECIAL + 9)
#define GLFW_KEY_F9 (GLFW_KEY_SPECIAL + 10)
#define GLFW_KEY_F10 (GLFW_KEY_SPECIAL + 11)
#define GLFW_KEY_F11 (GLFW_KEY_SPECIAL + 12)
#define GLFW_KEY_F12 (GLFW_KEY_SPECIAL + 13)
#define GLFW_KEY_F13 (GLFW_KEY_SPECIAL + 14)
#define GLFW_KEY_F14 (GLFW_KEY_SPECIAL + 15)
#define GLFW_KEY_F15 (GLFW_KEY_SPECIAL + 16)
#define GLFW_KEY_F16 (GLFW_KEY_SPECIAL + 17)
#define GLFW_KEY_F17 (GLFW_KEY_SPECIAL + 18)
#define GLFW_KEY_F18 (GLFW_KEY_SPECIAL + 19)
#define GLFW_KEY_F19 (GLFW_KEY_SPECIAL + 20)
#define GLFW_KEY_F20 (GLFW_KEY_SPECIAL + 21)
#define GLFW_KEY_F21 (GLFW_KEY_SPECIAL + 22)
#define GLFW_KEY_F22 (GLFW_KEY_SPECIAL + 23)
#define GLFW_KEY_F23 (GLFW_KEY_SPECIAL + 24)
#define GLFW_KEY_F24 (GLFW_KEY_SPECIAL + 25)
#define GLFW_KEY_F25 (GLFW_KEY_SPECIAL + 26)
#define GLFW_KEY_UP (GLFW_KEY_SPECIAL + 27)
#define GLFW_KEY_DOWN (GLFW_KEY_SPECIAL + 28)
#define GLFW_KEY_LEFT (GLFW_KEY_SPECIAL + 29)
#define GLFW_KEY_RIGHT (GLFW_KEY_SPECIAL + 30)
#define GLFW_KEY_LSHIFT (GLFW_KEY_SPECIAL + 31)
#define GLFW_KEY_RSHIFT (GLFW_KEY_SPECIAL + 32)
#define GLFW_KEY_LCTRL (GLFW_KEY_SPECIAL + 33)
#define GLFW_KEY_RCTRL (GLFW_KEY_SPECIAL + 34)
#define GLFW_KEY_LALT (GLFW_KEY_SPECIAL + 35)
#define GLFW_KEY_RALT (GLFW_KEY_SPECIAL + 36)
#define GLFW_KEY_TAB (GLFW_KEY_SPECIAL + 37)
#define GLFW_KEY_ENTER (GLFW_KEY_SPECIAL + 38)
#define GLFW_KEY_BACKSPACE (GLFW_KEY_SPECIAL + 39)
#define GLFW_KEY_INSERT (GLFW_KEY_SPECIAL + 40)
#define GLFW_KEY_DEL (GLFW_KEY_SPECIAL + 41)
#define GLFW_KEY_PAGEUP (GLFW_KEY_SPECIAL + 42)
#define GLFW_KEY_PAGEDOWN (GLFW_KEY_SPECIAL + 43)
#define GLFW_KEY_HOME (GLFW_KEY_SPECIAL + 44)
#define GLFW_KEY_END (GLFW_KEY_SPECIAL + 45)
#define GLFW_KEY_KP_0 (GLFW_KEY_SPECIAL + 46)
#define GLFW_KEY_KP_1 (GLFW_KEY_SPECIAL + 47)
#define GLFW_KEY_KP_2 (GLFW_KEY_SPECIAL + 48)
#define GLFW_KEY_KP_3 (GLFW_KEY_SPECIAL + 49)
#define GLFW_KEY_KP_4 (GLFW_KEY_SPECIAL + 50)
#define GLFW_KEY_KP_5 (GLFW_KEY_SPECIAL + 51)
#define GLFW_KEY_KP_6 (GLFW_KEY_SPECIAL + 52)
#define GLFW_KEY_KP_7 (GLFW_KEY_SPECIAL + 53)
#define GLFW_KEY_KP_8 (GLFW_KEY_SPECIAL + 54)
#define GLFW_KEY_KP_9 (GLFW_KEY_SPECIAL + 55)
#define GLFW_KEY_KP_DIVIDE (GLFW_KEY_SPECIAL + 56)
#define GLFW_KEY_KP_MULTIPLY (GLFW_KEY_SPECIAL + 57)
#define GLFW_KEY_KP_SUBTRACT (GLFW_KEY_SPECIAL + 58)
#define GLFW_KEY_KP_ADD (GLFW_KEY_SPECIAL + 59)
#define GLFW_KEY_KP_DECIMAL (GLFW_KEY_SPECIAL + 60)
#define GLFW_KEY_KP_EQUAL (GLFW_KEY_SPECIAL + 61)
#define GLFW_KEY_KP_ENTER (GLFW_KEY_SPECIAL + 62)
#define GLFW_KEY_KP_NUM_LOCK (GLFW_KEY_SPECIAL + 63)
#define GLFW_KEY_CAPS_LOCK (GLFW_KEY_SPECIAL + 64)
#define GLFW_KEY_SCROLL_LOCK (GLFW_KEY_SPECIAL + 65)
#define GLFW_KEY_PAUSE (GLFW_KEY_SPECIAL + 66)
#define GLFW_KEY_LSUPER (GLFW_KEY_SPECIAL + 67)
#define GLFW_KEY_RSUPER (GLFW_KEY_SPECIAL + 68)
#define GLFW_KEY_MENU (GLFW_KEY_SPECIAL + 69)
#define GLFW_KEY_LAST GLFW_KEY_MENU

#define GLFW_MOUSE_BUTTON_1 0
#define GLFW_MOUSE_BUTTON_2 1
#define GLFW_MOUSE_BUTTON_3 2
#define GLFW_MOUSE_BUTTON_4 3
#define GLFW_MOUSE_BUTTON_5 4
#define GLFW_MOUSE_BUTTON_6 5
#define GLFW_MOUSE_BUTTON_7 6
#define GLFW_MOUSE_BUTTON_8 7
#define GLFW_MOUSE_BUTTON_LAST GLFW_MOUSE_BUTTON_8
#define GLFW_MOUSE_BUTTON_LEFT GLFW_MOUSE_BUTTON_1
#define GLFW_MOUSE_BUTTON_RIGHT GLFW_MOUSE_BUTTON_2
#define GLFW_MOUSE_BUTTON_MIDDLE GLFW_MOUSE_BUTTON_3

#define GLFW_JOYSTICK_1 0
#define GLFW_JOYSTICK_16 15
#define GLFW_JOYSTICK_LAST GLFW_JOYSTICK_16

// glfwOpenWindow modes.
#define GLFW_WINDOW 0x00010001
#define GLFW_FULLSCREEN 0x00010002

// glfwGetWindowParam.
#define GLFW_OPENED 0x00020001
#define GLFW_ACTIVE 0x00020002
#define GLFW_ICONIFIED 0x00020003
#define GLFW_ACCELERATED 0x00020004
#define GLFW_RED_BITS 0x00020005
#define GLFW_GREEN_BITS 0x00020006
#define GLFW_BLUE_BITS 0x00020007
#define GLFW_ALPHA_BITS 0x00020008
#define GLFW_DEPTH_BITS 0x00020009
#define GLFW_STENCIL_BITS 0x0002000A

// glfwOpenWindowHint (also readable through glfwGetWindowParam).
#define GLFW_REFRESH_RATE 0x0002000B
#define GLFW_ACCUM_RED_BITS 0x0002000C
#define GLFW_ACCUM_GREEN_BITS 0x0002000D
#define GLFW_ACCUM_BLUE_BITS 0x0002000E
#define GLFW_ACCUM_ALPHA_BITS 0x0002000F
#define GLFW_AUX_BUFFERS 0x00020010
#define GLFW_STEREO 0x00020011
#define GLFW_WINDOW_NO_RESIZE 0x00020012
#define GLFW_FSAA_SAMPLES 0x00020013
#define GLFW_OPENGL_VERSION_MAJOR 0x00020014
#define GLFW_OPENGL_VERSION_MINOR 0x00020015
#define GLFW_OPENGL_FORWARD_COMPAT 0x00020016
#define GLFW_OPENGL_DEBUG_CONTEXT 0x00020017
#define GLFW_OPENGL_PROFILE 0x00020018
#define GLFW_OPENGL_CORE_PROFILE 0x00050001
#define GLFW_OPENGL_COMPAT_PROFILE 0x00050002

// glfwEnable / glfwDisable.
#define GLFW_MOUSE_CURSOR 0x00030001
#define GLFW_STICKY_KEYS 0x00030002
#define GLFW_STICKY_MOUSE_BUTTONS 0x00030003
#define GLFW_SYSTEM_KEYS 0x00030004
#define GLFW_KEY_REPEAT 0x00030005
#define GLFW_AUTO_POLL_EVENTS 0x00030006

// glfwWaitThread.
#define GLFW_WAIT 0x00040001
#define GLFW_NOWAIT 0x00040002

// glfwGetJoystickParam.
#define GLFW_PRESENT 0x00050001
#define GLFW_AXES 0x00050002
#define GLFW_BUTTONS 0x00050003

#define GLFW_INFINITY 100000.0

// GLFW 2's field order: blue before green.
struct GLFWvidmode {
  int Width, Height;
  int RedBits, BlueBits, GreenBits;
};

typedef int GLFWthread;  // 0 is the main thread; negative means failure
typedef void (*GLFWthreadfun)(void* arg);

typedef void (*GLFWwindowsizefun)(int width, int height);
typedef int (*GLFWwindowclosefun)(void);  // 0 keeps the window open
typedef void (*GLFWwindowrefreshfun)(void);
typedef void (*GLFWkeyfun)(int key, int action);
typedef void (*GLFWcharfun)(int character, int action);
typedef void (*GLFWmousebuttonfun)(int button, int action);
typedef void (*GLFWmouseposfun)(int x, int y);
typedef void (*GLFWmousewheelfun)(int position);

// Library. glfwInit -> 1, or 0 when the window system cannot start.
int glfwInit(void);
void glfwTerminate(void);  // closes the window; joins nothing (threads stay)
void glfwGetVersion(int* major, int* minor, int* rev);

// Window. glfwOpenWindow -> 1, or 0 when no window could be opened (or one is
// open already). A missing width is 4/3 of the height, a missing height 3/4 of
// the width, both missing 640 x 480. Hints apply to the next open only. Full
// screen takes the whole screen; the context is always a compatibility one.
int glfwOpenWindow(int width, int height, int redbits, int greenbits, int bluebits, int alphabits,
                   int depthbits, int stencilbits, int mode);
void glfwOpenWindowHint(int target, int hint);
void glfwCloseWindow(void);
void glfwSetWindowTitle(const char* title);
void glfwGetWindowSize(int* width, int* height);  // 0, 0 without a window
void glfwSetWindowSize(int width, int height);
void glfwSetWindowPos(int x, int y);
void glfwIconifyWindow(void);
void glfwRestoreWindow(void);
// Beyond GLFW 2: the window leaves the screen at once, its context still
// usable (the program's closing after its window was closed).
void glfwHideWindow(void);
// GLFW_OPENED is 1 while the window exists and no close was accepted; 0 for an unknown param.
int glfwGetWindowParam(int param);
void glfwSwapBuffers(void);  // presents, then polls events as GLFW 2 did
void glfwSwapInterval(int interval);
// Not GLFW 2's: what the back buffer holds after a present, so that a frame
// can redraw only what changed. The back buffer's age (GLX_EXT_buffer_age): 1
// when it holds the picture the last swap presented, n when it holds the one
// n - 1 swaps before that, 0 when unknown (no window, no extension, a new buffer).
int glfwGetBackBufferAge(void);
// 1 when the window can present a part of its back buffer by copying it to the
// window (GLX_MESA_copy_sub_buffer), which leaves the back buffer as it was.
int glfwCopyPresentSupported(void);
// Presents the rectangle of the back buffer (x, y from the bottom left) by
// copying it, then polls events as a swap does. 1; 0 without a window or the
// means (nothing presented then).
int glfwCopyPresent(int x, int y, int width, int height);
void glfwPollEvents(void);
void glfwSetWindowSizeCallback(GLFWwindowsizefun cbfun);  // called at once when a window is open
void glfwSetWindowCloseCallback(GLFWwindowclosefun cbfun);
// Called when the window's picture must be drawn again: the window was exposed,
// and after every change of its size (not every server exposes a shrunk window).
void glfwSetWindowRefreshCallback(GLFWwindowrefreshfun cbfun);

// Video modes. glfwGetVideoModes -> number of modes written (at most maxcount).
// glfwGetDesktopMode answers the installed desktop query, by default the primary
// monitor's current mode (zeros before glfwInit).
void glfwGetDesktopMode(GLFWvidmode* mode);
typedef void (*GLFWdesktopmodefun)(GLFWvidmode* mode);
// Installs the query behind glfwGetDesktopMode; null restores the default.
void glfwSetDesktopModeQuery(GLFWdesktopmodefun query);
// The default query, for a replacement that builds on it.
void glfwGetPrimaryMonitorMode(GLFWvidmode* mode);
// The connected monitors (0 when unknown) and the primary monitor's work area;
// all zero before glfwInit. Null pointers are skipped.
void glfwGetMonitorWorkArea(int* count, int* x, int* y, int* width, int* height);
int glfwGetVideoModes(GLFWvidmode* list, int maxcount);

// Input, GLFW 2 codes. Unknown keys and buttons read GLFW_RELEASE.
int glfwGetKey(int key);
// Not GLFW 2's: every change of a key (a press of a key that was up, a release
// of one that was down; no repeats), oldest first, kept until dropped, so that a
// reader polling once a frame sees each tap made since its last poll, in order,
// even one pressed and released in between. The 256 latest are kept. Peek -> 1
// with the oldest kept change, which stays kept; 0 when none is.
int glfwPeekKeyChange(int* key, int* action);
void glfwDropKeyChange(void);  // forgets the oldest kept change
int glfwGetMouseButton(int button);
void glfwGetMousePos(int* xpos, int* ypos);
// Not GLFW 2's: where the pointer was for the button's last glfwGetMouseButton
// reading, so that a click read a frame late is taken where it happened: at the
// press or release the reading is the first to show, or at the release of a
// sticky click read as pressed (-> 1); else where the pointer is now (-> 0).
int glfwGetMouseButtonPos(int button, int* xpos, int* ypos);
void glfwSetMousePos(int xpos, int ypos);
int glfwGetMouseWheel(void);  // whole scroll steps accumulated since the window opened
void glfwSetMouseWheel(int pos);
void glfwSetKeyCallback(GLFWkeyfun cbfun);
void glfwSetCharCallback(GLFWcharfun cbfun);
void glfwSetMouseButtonCallback(GLFWmousebuttonfun cbfun);
void glfwSetMousePosCallback(GLFWmouseposfun cbfun);
void glfwSetMouseWheelCallback(GLFWmousewheelfun cbfun);

// Joysticks. Pos and buttons -> the number written; 0 for an absent joystick.
// Y axes are positive upwards, as GLFW 2 gave them on Linux.
int glfwGetJoystickParam(int joy, int param);
int glfwGetJoystickPos(int joy, float* pos, int numaxes);
int glfwGetJoystickButtons(int joy, unsigned char* buttons, int numbuttons);

// Time, through the one clock of platform/clock.h.
double glfwGetTime(void);
void glfwSetTime(double time);
void glfwSleep(double time);

// Threads over std::thread. Create -> id above 0, or -1. Wait with GLFW_WAIT joins
// and answers 1; with GLFW_NOWAIT answers 1 only when the thread has ended (and
// joins it), else 0. Unknown ids answer 1. Destroy detaches (no thread is killed).
GLFWthread glfwCreateThread(GLFWthreadfun fun, void* arg);
int glfwWaitThread(GLFWthread id, int waitmode);
void glfwDestroyThread(GLFWthread id);

// Switches, extensions and GL entry points (need an open window).
void glfwEnable(int token);
void glfwDisable(int token);
int glfwExtensionSupported(const char* extension);  // 1 when listed by the driver
void* glfwGetProcAddress(const char* procname);     // non-null proves nothing on Mesa
void glfwGetGLVersion(int* major, int* minor, int* rev);

// The desktop's gamma ramp, 768 words (red, green, blue, 256 each), over the
// primary monitor (platform/desktop_gamma.cpp): 1 when the ramp was read or
// written, 0 when the display offers none. The stand-in for the display's ramp.
int glfwGetDesktopGamma(unsigned short* ramp);
int glfwSetDesktopGamma(const unsigned short* ramp);
