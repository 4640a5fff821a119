// Headless back end: no window system. A fake window that records what was
// asked of it, and inputs that tests push through the layer's event path.
#include <cstring>
#include <string>

#include "platform/glfw2_backend.h"

namespace {

// The member initialisers are the reset state: kwHeadlessReset assigns a fresh Fake, so a new
// field needs its starting value here to be restored between tests.
struct Fake {
  bool failInit = false, failOpen = false;
  bool open = false, iconified = false, hidden = false;
  bool everOpened = false;
  kwGlfwWindowRequest request{};
  kwGlfwVideoMode desktop{1280, 1024, 8, 8, 8};
  int refreshRate = 0;
  bool monitorsSet = false;
  kwGlfwMonitors monitors{};
  int width = 0, height = 0;
  std::string title;
  long swaps = 0, polls = 0;
  int backBufferAge = 0;
  bool copyPresents = false;
  long copies = 0;
  int copied[4] = {0, 0, 0, 0};
  int interval = -1;
  bool joyPresent[16] = {};
  kwGlfwJoystick joysticks[16] = {};
  void (*pollHook)(void*) = nullptr;
  void* pollUser = nullptr;
};

// The back end functions and the kwHeadless calls share this one instance, without a lock.
Fake f;

int Init() { return f.failInit ? 0 : 1; }

// Only the window goes; scripted settings and counters survive, so a test can still read them
// after glfwTerminate.
void Terminate() { f.open = false; }

// A scripted failure returns before anything is stored, so the last request stays that of the last
// successful open. Success resets the title and the iconified and hidden flags, but not the
// counters or the swap interval.
int OpenWindow(const kwGlfwWindowRequest* request) {
  if (f.failOpen) return 0;
  f.request = *request;
  f.everOpened = true;
  f.open = true;
  f.iconified = false;
  f.hidden = false;
  f.title.clear();
  // Full screen takes the desktop size at this moment and ignores the requested one: 640 x 480 on
  // the default desktop opens at 1280 x 1024, while the recorded request still says 640 x 480.
  if (request->fullscreen) {
    f.width = f.desktop.width;
    f.height = f.desktop.height;
  } else {
    f.width = request->width;
    f.height = request->height;
  }
  return 1;
}

void CloseWindow() { f.open = false; }

void SetTitle(const char* title) { f.title = title; }

void GetWindowSize(int* width, int* height) {
  *width = f.open ? f.width : 0;
  *height = f.open ? f.height : 0;
}

// The size is stored before the event goes out, so a handler that asks for the window size already
// gets the new one. The event is sent from inside this call, without waiting for a poll.
void SetWindowSize(int width, int height) {
  f.width = width;
  f.height = height;
  kwGlfwEventWindowSize(width, height);
}

void SetWindowPos(int, int) {}
void Iconify() { f.iconified = true; }
void Restore() { f.iconified = false; }
void Hide() { f.hidden = true; }

// Bit depths, stereo, resize and samples echo the request as if all of it had been granted. The
// refresh rate is the scripted one, not the requested one, and the GL version stays 0.
void GetWindowInfo(kwGlfwWindowInfo* info) {
  const kwGlfwWindowRequest& r = f.request;
  *info = kwGlfwWindowInfo{};
  info->active = !f.iconified;
  info->iconified = f.iconified;
  info->accelerated = 1;
  info->redBits = r.redBits;
  info->greenBits = r.greenBits;
  info->blueBits = r.blueBits;
  info->alphaBits = r.alphaBits;
  info->depthBits = r.depthBits;
  info->stencilBits = r.stencilBits;
  info->refreshRate = f.refreshRate;
  info->accumRedBits = r.accumRedBits;
  info->accumGreenBits = r.accumGreenBits;
  info->accumBlueBits = r.accumBlueBits;
  info->accumAlphaBits = r.accumAlphaBits;
  info->auxBuffers = r.auxBuffers;
  info->stereo = r.stereo;
  info->noResize = r.noResize;
  info->samples = r.samples;
}

void SwapBuffers() { f.swaps++; }
int BackBufferAge() { return f.backBufferAge; }
int CopyPresentSupported() { return f.copyPresents ? 1 : 0; }

int CopyPresent(int x, int y, int width, int height) {
  // A refused copy leaves the count and the last rectangle untouched.
  if (!f.copyPresents) return 0;
  f.copies++;
  f.copied[0] = x, f.copied[1] = y, f.copied[2] = width, f.copied[3] = height;
  return 1;
}
void SwapInterval(int interval) { f.interval = interval; }

void PollEvents() {
  // Counted before the hook runs, so a hook reading kwHeadlessPollCount at the first poll sees 1.
  f.polls++;
  if (f.pollHook) f.pollHook(f.pollUser);
}

void GetDesktopMode(kwGlfwVideoMode* mode) { *mode = f.desktop; }

// Without scripted monitors the work area is worked out at each call, so it follows a later change
// of the desktop mode.
void GetMonitors(kwGlfwMonitors* out) {
  if (f.monitorsSet) {
    *out = f.monitors;
  } else {
    *out = kwGlfwMonitors{1, 0, 0, f.desktop.width, f.desktop.height};
  }
}

int GetVideoModes(kwGlfwVideoMode* list, int maxCount) {
  // Guards the write to list[0] when the caller has no room.
  if (maxCount < 1) return 0;
  list[0] = f.desktop;
  return 1;
}

void SetCursorPos(int, int) {}
void SetCursorVisible(int) {}

void GetJoystick(int joy, kwGlfwJoystick* out) {
  if (joy >= 0 && joy < 16 && f.joyPresent[joy]) {
    *out = f.joysticks[joy];
    // Being installed decides presence, whatever the copied record's own present field says.
    out->present = 1;
  } else {
    *out = kwGlfwJoystick{};
  }
}

int ExtensionSupported(const char*) { return 0; }
void* GetProcAddress(const char*) { return nullptr; }

void GetGLVersion(int* major, int* minor, int* rev) {
  *major = 0;
  *minor = 0;
  *rev = 0;
}

}  // namespace

const kwGlfwBackend* kwGlfwHeadlessBackend() {
  // Built once, at the first call; it holds only function pointers and the name, so a reset does
  // not affect it and the returned pointer stays valid.
  static const kwGlfwBackend backend = KW_GLFW_BACKEND_TABLE("headless");
  return &backend;
}

// An open window vanishes here without any event to the layer.
void kwHeadlessReset() { f = Fake{}; }
void kwHeadlessFailInit(bool fail) { f.failInit = fail; }
void kwHeadlessFailOpen(bool fail) { f.failOpen = fail; }

void kwHeadlessSetDesktopMode(int width, int height, int redBits, int greenBits, int blueBits) {
  f.desktop = kwGlfwVideoMode{width, height, redBits, greenBits, blueBits};
}

void kwHeadlessSetMonitors(const kwGlfwMonitors* monitors) {
  // Null means back to the derived default; a record of zeros is kept and reported as given.
  f.monitorsSet = monitors != nullptr;
  f.monitors = monitors ? *monitors : kwGlfwMonitors{};
}

void kwHeadlessSetRefreshRate(int hertz) { f.refreshRate = hertz; }

void kwHeadlessSetJoystick(int joy, const kwGlfwJoystick* state) {
  if (joy < 0 || joy >= 16) return;
  f.joyPresent[joy] = state != nullptr;
  f.joysticks[joy] = state ? *state : kwGlfwJoystick{};
}

void kwHeadlessKey(int glfw2Key, int action, bool repeat) { kwGlfwEventKey(glfw2Key, action, repeat); }
void kwHeadlessChar(unsigned int codepoint, bool repeat) { kwGlfwEventChar(codepoint, repeat); }
void kwHeadlessMouseButton(int button, int action) { kwGlfwEventMouseButton(button, action); }
void kwHeadlessMousePos(int x, int y) { kwGlfwEventMousePos(x, y); }
void kwHeadlessScroll(double yOffset) { kwGlfwEventScroll(yOffset); }

void kwHeadlessResize(int width, int height) {
  f.width = width;
  f.height = height;
  kwGlfwEventWindowSize(width, height);
}

void kwHeadlessExpose() { kwGlfwEventWindowRefresh(); }

void kwHeadlessRequestClose() { kwGlfwEventCloseRequest(); }

void kwHeadlessSetPollHook(void (*hook)(void* user), void* user) {
  // The user pointer is only stored, so what it points to must live until the hook is replaced or
  // reset.
  f.pollHook = hook;
  f.pollUser = user;
}

bool kwHeadlessWindowOpen() { return f.open; }
bool kwHeadlessWindowHidden() { return f.hidden; }
// Points into the live state: the request stays readable after a close, and the next successful
// open overwrites it.
const kwGlfwWindowRequest* kwHeadlessLastRequest() { return f.everOpened ? &f.request : nullptr; }
const char* kwHeadlessTitle() { return f.title.c_str(); }
long kwHeadlessSwapCount() { return f.swaps; }
int kwHeadlessSwapInterval() { return f.interval; }
long kwHeadlessPollCount() { return f.polls; }
void kwHeadlessSetBackBufferAge(int age) { f.backBufferAge = age; }
void kwHeadlessSetCopyPresent(bool supported) { f.copyPresents = supported; }
long kwHeadlessCopyPresentCount() { return f.copies; }
const int* kwHeadlessLastCopyPresent() { return f.copied; }
