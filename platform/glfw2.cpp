// The GLFW 2 layer: GLFW 2's behaviour (one window, input state kept here,
// sticky keys and buttons, key repeat, callbacks, wheel steps, swap that polls),
// with the keys' changes kept in order for a reader that polls once a frame,
// over a back end that only owns the window. Time goes through platform/clock,
// threads through std::thread.
#include "platform/glfw2.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/clock.h"
#include "platform/glfw2_backend.h"

namespace {

const int kStick = 2;  // released while sticky: reads as pressed once
const int kKeyChangesKept = 256;  // a paste of a few lines between two frames

struct Layer {
  bool useHeadless = false;
  const kwGlfwBackend* backend = nullptr;  // set by glfwInit
  bool windowOpen = false;
  bool closeAccepted = false;
  kwGlfwWindowRequest hints{};

  char keys[GLFW_KEY_LAST + 1] = {};
  // The keys' changes in the order they came (a ring, the oldest first): a
  // reader polling once a frame still sees each tap made since, in order.
  struct KeyChange {
    short key;
    char action;
  };
  KeyChange keyChanges[kKeyChangesKept] = {};
  int firstKeyChange = 0, keyChangeCount = 0;
  char buttons[GLFW_MOUSE_BUTTON_LAST + 1] = {};
  int mouseX = 0, mouseY = 0;
  // Where each button was last pressed and released, and where its last
  // reading stands: a frame that reads a click after the pointer moved on
  // still takes it where it happened.
  struct Place {
    bool set;
    int x, y;
  };
  Place pressedAt[GLFW_MOUSE_BUTTON_LAST + 1] = {}, releasedAt[GLFW_MOUSE_BUTTON_LAST + 1] = {};
  Place readAt[GLFW_MOUSE_BUTTON_LAST + 1] = {};
  char lastRead[GLFW_MOUSE_BUTTON_LAST + 1] = {};
  int wheel = 0;
  double wheelRemainder = 0.0;

  bool stickyKeys = false, stickyButtons = false, keyRepeat = false;
  bool autoPoll = true, mouseCursor = true, systemKeys = true;

  GLFWwindowsizefun sizeCallback = nullptr;
  GLFWwindowclosefun closeCallback = nullptr;
  GLFWwindowrefreshfun refreshCallback = nullptr;
  GLFWkeyfun keyCallback = nullptr;
  GLFWcharfun charCallback = nullptr;
  GLFWmousebuttonfun buttonCallback = nullptr;
  GLFWmouseposfun posCallback = nullptr;
  GLFWmousewheelfun wheelCallback = nullptr;
  GLFWdesktopmodefun desktopQuery = nullptr;
};

Layer g;

void ResetHints() {
  g.hints = kwGlfwWindowRequest{};
}

void ClearInput() {
  memset(g.keys, GLFW_RELEASE, sizeof g.keys);
  g.firstKeyChange = g.keyChangeCount = 0;
  memset(g.buttons, GLFW_RELEASE, sizeof g.buttons);
  memset(g.lastRead, GLFW_RELEASE, sizeof g.lastRead);
  for (int b = 0; b <= GLFW_MOUSE_BUTTON_LAST; b++) g.pressedAt[b] = g.releasedAt[b] = g.readAt[b] = Layer::Place{};
  g.wheel = 0;
  g.wheelRemainder = 0.0;
}

bool HasWindow() { return g.backend && g.windowOpen; }

// A full ring forgets its oldest change: a reader that falls that far behind
// reads the keys as they are once it has taken the rest.
void KeepKeyChange(int key, int action) {
  if (g.keyChangeCount == kKeyChangesKept) glfwDropKeyChange();
  Layer::KeyChange& change = g.keyChanges[(g.firstKeyChange + g.keyChangeCount) % kKeyChangesKept];
  change.key = static_cast<short>(key);
  change.action = static_cast<char>(action);
  g.keyChangeCount++;
}

int ReadSticky(char* state) {
  if (*state == kStick) {
    *state = GLFW_RELEASE;
    return GLFW_PRESS;
  }
  return *state;
}

void DropSticky(char* states, int count) {
  for (int i = 0; i < count; i++)
    if (states[i] == kStick) states[i] = GLFW_RELEASE;
}

bool GetJoystick(int joy, kwGlfwJoystick* out) {
  *out = kwGlfwJoystick{};
  if (!g.backend || joy < GLFW_JOYSTICK_1 || joy > GLFW_JOYSTICK_LAST) return false;
  g.backend->getJoystick(joy, out);
  if (out->axisCount < 0 || out->axisCount > kwGlfwMaxJoyAxes) out->axisCount = 0;
  if (out->buttonCount < 0 || out->buttonCount > kwGlfwMaxJoyButtons) out->buttonCount = 0;
  return out->present != 0;
}

// Threads. The table is never destroyed: a worker still running at exit must not
// take a joinable std::thread's destructor with it.
struct ThreadEntry {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

struct ThreadTable {
  std::mutex mutex;
  std::map<GLFWthread, ThreadEntry> entries;
  GLFWthread nextId = 1;
};

ThreadTable& Threads() {
  static ThreadTable* table = new ThreadTable;
  return *table;
}

}  // namespace

// ---------------------------------------------------------------------------
// Back-end selection and events

void kwGlfwUseHeadless(bool headless) { g.useHeadless = headless; }

bool kwGlfwIsHeadless() { return g.useHeadless; }

void kwGlfwEventKey(int key, int action, int repeat) {
  if (key < 0 || key > GLFW_KEY_LAST) return;
  if (action != GLFW_PRESS) action = GLFW_RELEASE;
  bool repeated = repeat || (action == GLFW_PRESS && g.keys[key] == GLFW_PRESS);
  if ((action == GLFW_PRESS) != (g.keys[key] == GLFW_PRESS)) KeepKeyChange(key, action);
  if (action == GLFW_RELEASE && g.stickyKeys)
    g.keys[key] = kStick;
  else
    g.keys[key] = static_cast<char>(action);
  if (g.keyCallback && (g.keyRepeat || !repeated)) g.keyCallback(key, action);
}

void kwGlfwEventChar(unsigned int codepoint, int repeat) {
  // Control characters are not text.
  if (codepoint < 32 || (codepoint >= 127 && codepoint < 160) || codepoint > 0x10FFFF) return;
  if (g.charCallback && (g.keyRepeat || !repeat))
    g.charCallback(static_cast<int>(codepoint), GLFW_PRESS);
}

void kwGlfwEventMouseButton(int button, int action) {
  if (button < 0 || button > GLFW_MOUSE_BUTTON_LAST) return;
  if (action != GLFW_PRESS) action = GLFW_RELEASE;
  (action == GLFW_PRESS ? g.pressedAt : g.releasedAt)[button] = Layer::Place{true, g.mouseX, g.mouseY};
  if (action == GLFW_RELEASE && g.stickyButtons)
    g.buttons[button] = kStick;
  else
    g.buttons[button] = static_cast<char>(action);
  if (g.buttonCallback) g.buttonCallback(button, action);
}

void kwGlfwEventMousePos(int x, int y) {
  if (x == g.mouseX && y == g.mouseY) return;
  g.mouseX = x;
  g.mouseY = y;
  if (g.posCallback) g.posCallback(x, y);
}

void kwGlfwEventScroll(double yOffset) {
  if (!(yOffset == yOffset)) return;  // NaN
  g.wheelRemainder += yOffset;
  if (g.wheelRemainder > 1e6 || g.wheelRemainder < -1e6) g.wheelRemainder = 0.0;
  int steps = static_cast<int>(g.wheelRemainder);  // whole steps, toward zero
  if (steps == 0) return;
  g.wheelRemainder -= steps;
  g.wheel += steps;
  if (g.wheelCallback) g.wheelCallback(g.wheel);
}

void kwGlfwEventWindowSize(int width, int height) {
  if (g.sizeCallback) g.sizeCallback(width, height);
  kwGlfwEventWindowRefresh();
}

void kwGlfwEventWindowRefresh() {
  if (g.refreshCallback) g.refreshCallback();
}

void kwGlfwEventCloseRequest() {
  if (!g.windowOpen) return;
  if (g.closeCallback && !g.closeCallback()) return;
  // The window stays until it is closed or the program ends, so that a frame
  // under way can finish its drawing; it no longer counts as opened.
  g.closeAccepted = true;
}

// ---------------------------------------------------------------------------
// Library

int glfwInit(void) {
  if (g.backend) return 1;
  const kwGlfwBackend* backend = g.useHeadless ? kwGlfwHeadlessBackend() : kwGlfwRealBackend();
  if (!backend->init()) return 0;
  g.backend = backend;
  g.windowOpen = false;
  g.closeAccepted = false;
  ResetHints();
  ClearInput();
  return 1;
}

void glfwTerminate(void) {
  if (!g.backend) return;
  glfwCloseWindow();
  g.backend->terminate();
  g.backend = nullptr;
}

void glfwGetVersion(int* major, int* minor, int* rev) {
  if (major) *major = GLFW_VERSION_MAJOR;
  if (minor) *minor = GLFW_VERSION_MINOR;
  if (rev) *rev = GLFW_VERSION_REVISION;
}

// ---------------------------------------------------------------------------
// Window

int glfwOpenWindow(int width, int height, int redbits, int greenbits, int bluebits, int alphabits,
                   int depthbits, int stencilbits, int mode) {
  if (!g.backend || g.windowOpen) return 0;
  if (mode != GLFW_WINDOW && mode != GLFW_FULLSCREEN) return 0;
  // GLFW 2's defaults for a missing size.
  if (width <= 0) {
    if (height > 0) {
      width = (height * 4) / 3;
    } else {
      width = 640;
      height = 480;
    }
  } else if (height <= 0) {
    height = (width * 3) / 4;
  }
  kwGlfwWindowRequest request = g.hints;
  ResetHints();
  request.width = width;
  request.height = height;
  request.redBits = redbits;
  request.greenBits = greenbits;
  request.blueBits = bluebits;
  request.alphaBits = alphabits;
  request.depthBits = depthbits;
  request.stencilBits = stencilbits;
  request.fullscreen = mode == GLFW_FULLSCREEN;
  ClearInput();
  if (!g.backend->openWindow(&request)) return 0;
  g.windowOpen = true;
  g.closeAccepted = false;
  if (!g.mouseCursor) g.backend->setCursorVisible(0);
  return 1;
}

void glfwOpenWindowHint(int target, int hint) {
  kwGlfwWindowRequest& h = g.hints;
  switch (target) {
    case GLFW_REFRESH_RATE: h.refreshRate = hint; break;
    case GLFW_ACCUM_RED_BITS: h.accumRedBits = hint; break;
    case GLFW_ACCUM_GREEN_BITS: h.accumGreenBits = hint; break;
    case GLFW_ACCUM_BLUE_BITS: h.accumBlueBits = hint; break;
    case GLFW_ACCUM_ALPHA_BITS: h.accumAlphaBits = hint; break;
    case GLFW_AUX_BUFFERS: h.auxBuffers = hint; break;
    case GLFW_STEREO: h.stereo = hint != 0; break;
    case GLFW_WINDOW_NO_RESIZE: h.noResize = hint != 0; break;
    case GLFW_FSAA_SAMPLES: h.samples = hint; break;
    case GLFW_OPENGL_VERSION_MAJOR: h.glMajor = hint; break;
    case GLFW_OPENGL_VERSION_MINOR: h.glMinor = hint; break;
    case GLFW_OPENGL_DEBUG_CONTEXT: h.debugContext = hint != 0; break;
    // A core or forward-compatible context would lose the fixed-function GL the
    // engine draws with: the context is always a compatibility one.
    case GLFW_OPENGL_FORWARD_COMPAT:
    case GLFW_OPENGL_PROFILE:
    default: break;
  }
}

void glfwCloseWindow(void) {
  if (!HasWindow()) return;
  g.backend->closeWindow();
  g.windowOpen = false;
  g.closeAccepted = false;
}

void glfwSetWindowTitle(const char* title) {
  if (HasWindow()) g.backend->setTitle(title ? title : "");
}

void glfwGetWindowSize(int* width, int* height) {
  int w = 0, h = 0;
  if (HasWindow()) g.backend->getWindowSize(&w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

void glfwSetWindowSize(int width, int height) {
  if (HasWindow() && width > 0 && height > 0) g.backend->setWindowSize(width, height);
}

void glfwSetWindowPos(int x, int y) {
  if (HasWindow()) g.backend->setWindowPos(x, y);
}

void glfwIconifyWindow(void) {
  if (HasWindow()) g.backend->iconify();
}

void glfwRestoreWindow(void) {
  if (HasWindow()) g.backend->restore();
}

void glfwHideWindow(void) {
  if (HasWindow()) g.backend->hide();
}

int glfwGetWindowParam(int param) {
  if (param == GLFW_OPENED) return HasWindow() && !g.closeAccepted;
  if (!HasWindow()) return 0;
  kwGlfwWindowInfo info{};
  g.backend->getWindowInfo(&info);
  switch (param) {
    case GLFW_ACTIVE: return info.active;
    case GLFW_ICONIFIED: return info.iconified;
    case GLFW_ACCELERATED: return info.accelerated;
    case GLFW_RED_BITS: return info.redBits;
    case GLFW_GREEN_BITS: return info.greenBits;
    case GLFW_BLUE_BITS: return info.blueBits;
    case GLFW_ALPHA_BITS: return info.alphaBits;
    case GLFW_DEPTH_BITS: return info.depthBits;
    case GLFW_STENCIL_BITS: return info.stencilBits;
    case GLFW_REFRESH_RATE: return info.refreshRate;
    case GLFW_ACCUM_RED_BITS: return info.accumRedBits;
    case GLFW_ACCUM_GREEN_BITS: return info.accumGreenBits;
    case GLFW_ACCUM_BLUE_BITS: return info.accumBlueBits;
    case GLFW_ACCUM_ALPHA_BITS: return info.accumAlphaBits;
    case GLFW_AUX_BUFFERS: return info.auxBuffers;
    case GLFW_STEREO: return info.stereo;
    case GLFW_WINDOW_NO_RESIZE: return info.noResize;
    case GLFW_FSAA_SAMPLES: return info.samples;
    case GLFW_OPENGL_VERSION_MAJOR: return info.glMajor;
    case GLFW_OPENGL_VERSION_MINOR: return info.glMinor;
    case GLFW_OPENGL_FORWARD_COMPAT: return 0;
    case GLFW_OPENGL_DEBUG_CONTEXT: return 0;
    case GLFW_OPENGL_PROFILE: return GLFW_OPENGL_COMPAT_PROFILE;
    default: return 0;
  }
}

void glfwSwapBuffers(void) {
  if (!HasWindow()) return;
  g.backend->swapBuffers();
  if (g.autoPoll) glfwPollEvents();
}

int glfwGetBackBufferAge(void) { return HasWindow() ? g.backend->backBufferAge() : 0; }

int glfwCopyPresentSupported(void) { return HasWindow() && g.backend->copyPresentSupported() ? 1 : 0; }

int glfwCopyPresent(int x, int y, int width, int height) {
  if (!HasWindow() || !g.backend->copyPresent(x, y, width, height)) return 0;
  if (g.autoPoll) glfwPollEvents();
  return 1;
}

void glfwSwapInterval(int interval) {
  if (HasWindow()) g.backend->swapInterval(interval);
}

void glfwPollEvents(void) {
  if (HasWindow()) g.backend->pollEvents();
}

void glfwSetWindowSizeCallback(GLFWwindowsizefun cbfun) {
  g.sizeCallback = cbfun;
  if (cbfun && HasWindow()) {
    int w = 0, h = 0;
    g.backend->getWindowSize(&w, &h);
    cbfun(w, h);
  }
}

void glfwSetWindowCloseCallback(GLFWwindowclosefun cbfun) { g.closeCallback = cbfun; }

void glfwSetWindowRefreshCallback(GLFWwindowrefreshfun cbfun) { g.refreshCallback = cbfun; }

// ---------------------------------------------------------------------------
// Video modes

void glfwGetDesktopMode(GLFWvidmode* mode) {
  if (!mode) return;
  if (g.desktopQuery) {
    g.desktopQuery(mode);
    return;
  }
  glfwGetPrimaryMonitorMode(mode);
}

void glfwSetDesktopModeQuery(GLFWdesktopmodefun query) { g.desktopQuery = query; }

void glfwGetPrimaryMonitorMode(GLFWvidmode* mode) {
  if (!mode) return;
  kwGlfwVideoMode m{};
  if (g.backend) g.backend->getDesktopMode(&m);
  mode->Width = m.width;
  mode->Height = m.height;
  mode->RedBits = m.redBits;
  mode->BlueBits = m.blueBits;
  mode->GreenBits = m.greenBits;
}

void kwGlfwGetMonitors(kwGlfwMonitors* out) {
  if (!out) return;
  *out = kwGlfwMonitors{};
  if (g.backend) g.backend->getMonitors(out);
}

void glfwGetMonitorWorkArea(int* count, int* x, int* y, int* width, int* height) {
  kwGlfwMonitors m;
  kwGlfwGetMonitors(&m);
  if (count) *count = m.count;
  if (x) *x = m.workX;
  if (y) *y = m.workY;
  if (width) *width = m.workWidth;
  if (height) *height = m.workHeight;
}

int glfwGetVideoModes(GLFWvidmode* list, int maxcount) {
  if (!g.backend || !list || maxcount <= 0) return 0;
  const int kMaxModes = 256;
  kwGlfwVideoMode modes[kMaxModes];
  int count = g.backend->getVideoModes(modes, maxcount < kMaxModes ? maxcount : kMaxModes);
  if (count < 0) count = 0;
  if (count > maxcount) count = maxcount;
  for (int i = 0; i < count; i++) {
    list[i].Width = modes[i].width;
    list[i].Height = modes[i].height;
    list[i].RedBits = modes[i].redBits;
    list[i].BlueBits = modes[i].blueBits;
    list[i].GreenBits = modes[i].greenBits;
  }
  return count;
}

// ---------------------------------------------------------------------------
// Input

int glfwGetKey(int key) {
  if (key < 0 || key > GLFW_KEY_LAST) return GLFW_RELEASE;
  return ReadSticky(&g.keys[key]);
}

int glfwPeekKeyChange(int* key, int* action) {
  if (g.keyChangeCount == 0) return 0;
  const Layer::KeyChange& change = g.keyChanges[g.firstKeyChange];
  if (key) *key = change.key;
  if (action) *action = change.action;
  return 1;
}

void glfwDropKeyChange(void) {
  if (g.keyChangeCount == 0) return;
  g.firstKeyChange = (g.firstKeyChange + 1) % kKeyChangesKept;
  g.keyChangeCount--;
}

int glfwGetMouseButton(int button) {
  if (button < 0 || button > GLFW_MOUSE_BUTTON_LAST) return GLFW_RELEASE;
  const bool released = g.buttons[button] == kStick;
  const int state = ReadSticky(&g.buttons[button]);
  // A click read as pressed once stood where it was released; a reading that
  // changes stands where the change happened; any other follows the pointer.
  if (released) {
    g.readAt[button] = g.releasedAt[button];
  } else if (state != g.lastRead[button]) {
    g.readAt[button] = state == GLFW_PRESS ? g.pressedAt[button] : g.releasedAt[button];
  } else {
    g.readAt[button] = Layer::Place{};
  }
  g.lastRead[button] = static_cast<char>(state);
  return state;
}

int glfwGetMouseButtonPos(int button, int* xpos, int* ypos) {
  Layer::Place place{};
  if (button >= 0 && button <= GLFW_MOUSE_BUTTON_LAST) place = g.readAt[button];
  if (xpos) *xpos = place.set ? place.x : g.mouseX;
  if (ypos) *ypos = place.set ? place.y : g.mouseY;
  return place.set ? 1 : 0;
}

void glfwGetMousePos(int* xpos, int* ypos) {
  if (xpos) *xpos = g.mouseX;
  if (ypos) *ypos = g.mouseY;
}

void glfwSetMousePos(int xpos, int ypos) {
  g.mouseX = xpos;
  g.mouseY = ypos;
  if (HasWindow()) g.backend->setCursorPos(xpos, ypos);
}

int glfwGetMouseWheel(void) { return g.wheel; }

void glfwSetMouseWheel(int pos) {
  g.wheel = pos;
  g.wheelRemainder = 0.0;
}

void glfwSetKeyCallback(GLFWkeyfun cbfun) { g.keyCallback = cbfun; }
void glfwSetCharCallback(GLFWcharfun cbfun) { g.charCallback = cbfun; }
void glfwSetMouseButtonCallback(GLFWmousebuttonfun cbfun) { g.buttonCallback = cbfun; }
void glfwSetMousePosCallback(GLFWmouseposfun cbfun) { g.posCallback = cbfun; }
void glfwSetMouseWheelCallback(GLFWmousewheelfun cbfun) { g.wheelCallback = cbfun; }

// ---------------------------------------------------------------------------
// Joysticks

int glfwGetJoystickParam(int joy, int param) {
  kwGlfwJoystick state;
  bool present = GetJoystick(joy, &state);
  switch (param) {
    case GLFW_PRESENT: return present ? 1 : 0;
    case GLFW_AXES: return present ? state.axisCount : 0;
    case GLFW_BUTTONS: return present ? state.buttonCount : 0;
    default: return 0;
  }
}

int glfwGetJoystickPos(int joy, float* pos, int numaxes) {
  kwGlfwJoystick state;
  if (!pos || numaxes <= 0 || !GetJoystick(joy, &state)) return 0;
  int count = numaxes < state.axisCount ? numaxes : state.axisCount;
  for (int i = 0; i < count; i++) pos[i] = (i & 1) ? -state.axes[i] : state.axes[i];
  return count;
}

int glfwGetJoystickButtons(int joy, unsigned char* buttons, int numbuttons) {
  kwGlfwJoystick state;
  if (!buttons || numbuttons <= 0 || !GetJoystick(joy, &state)) return 0;
  int count = numbuttons < state.buttonCount ? numbuttons : state.buttonCount;
  for (int i = 0; i < count; i++) buttons[i] = state.buttons[i] ? GLFW_PRESS : GLFW_RELEASE;
  return count;
}

// ---------------------------------------------------------------------------
// Time

double glfwGetTime(void) { return kwPlatformTime(); }

void glfwSetTime(double time) { kwPlatformSetTime(time); }

void glfwSleep(double time) { kwPlatformSleep(time); }

// ---------------------------------------------------------------------------
// Threads

GLFWthread glfwCreateThread(GLFWthreadfun fun, void* arg) {
  if (!fun) return -1;
  ThreadTable& table = Threads();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard<std::mutex> lock(table.mutex);
  if (table.nextId < 1) return -1;  // ids ran out
  GLFWthread id = table.nextId;
  try {
    std::thread thread([fun, arg, done] {
      fun(arg);
      done->store(true);
    });
    table.entries[id] = ThreadEntry{std::move(thread), done};
  } catch (const std::system_error&) {
    return -1;
  }
  table.nextId++;
  return id;
}

int glfwWaitThread(GLFWthread id, int waitmode) {
  ThreadTable& table = Threads();
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.entries.find(id);
    if (it == table.entries.end()) return 1;
    if (it->second.thread.get_id() == std::this_thread::get_id()) return 0;  // would never end
    if (waitmode == GLFW_NOWAIT && !it->second.done->load()) return 0;
    thread = std::move(it->second.thread);
    table.entries.erase(it);
  }
  thread.join();
  return 1;
}

void glfwDestroyThread(GLFWthread id) {
  ThreadTable& table = Threads();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.entries.find(id);
  if (it == table.entries.end()) return;
  if (it->second.thread.joinable()) it->second.thread.detach();
  table.entries.erase(it);
}

// ---------------------------------------------------------------------------
// Switches, extensions, GL

void glfwEnable(int token) {
  switch (token) {
    case GLFW_MOUSE_CURSOR:
      g.mouseCursor = true;
      if (HasWindow()) g.backend->setCursorVisible(1);
      break;
    case GLFW_STICKY_KEYS: g.stickyKeys = true; break;
    case GLFW_STICKY_MOUSE_BUTTONS: g.stickyButtons = true; break;
    case GLFW_SYSTEM_KEYS: g.systemKeys = true; break;
    case GLFW_KEY_REPEAT: g.keyRepeat = true; break;
    case GLFW_AUTO_POLL_EVENTS: g.autoPoll = true; break;
    default: break;
  }
}

void glfwDisable(int token) {
  switch (token) {
    case GLFW_MOUSE_CURSOR:
      g.mouseCursor = false;
      if (HasWindow()) g.backend->setCursorVisible(0);
      break;
    case GLFW_STICKY_KEYS:
      g.stickyKeys = false;
      DropSticky(g.keys, GLFW_KEY_LAST + 1);
      break;
    case GLFW_STICKY_MOUSE_BUTTONS:
      g.stickyButtons = false;
      DropSticky(g.buttons, GLFW_MOUSE_BUTTON_LAST + 1);
      break;
    case GLFW_SYSTEM_KEYS: g.systemKeys = false; break;
    case GLFW_KEY_REPEAT: g.keyRepeat = false; break;
    case GLFW_AUTO_POLL_EVENTS: g.autoPoll = false; break;
    default: break;
  }
}

int glfwExtensionSupported(const char* extension) {
  if (!HasWindow() || !extension || !*extension || strchr(extension, ' ')) return 0;
  return g.backend->extensionSupported(extension) ? 1 : 0;
}

void* glfwGetProcAddress(const char* procname) {
  if (!HasWindow() || !procname) return nullptr;
  return g.backend->getProcAddress(procname);
}

void glfwGetGLVersion(int* major, int* minor, int* rev) {
  int a = 0, b = 0, c = 0;
  if (HasWindow()) g.backend->getGLVersion(&a, &b, &c);
  if (major) *major = a;
  if (minor) *minor = b;
  if (rev) *rev = c;
}
