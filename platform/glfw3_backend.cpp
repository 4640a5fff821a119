// The real back end: one GLFW 3 window with a compatibility-profile context.
// The only file that includes GLFW 3; it reports input to the GLFW 2 layer in
// GLFW 2 key codes.
#include <GLFW/glfw3.h>
// After GLFW: Xlib's macros stay out of its header.
#include <GL/glx.h>
#include <GL/glxext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/glfw2_backend.h"
#include "platform/system.h"

namespace {

const char* const kWindowClass = "fenzo";  // the window's WM_CLASS, instance and class alike

GLFWwindow* g_window = nullptr;
// The window's copying present, once asked for (CopySubBuffer).
bool g_copyAsked = false;
PFNGLXCOPYSUBBUFFERMESAPROC g_copy = nullptr;
// Whether the display lists GLX_EXT_buffer_age: -1 until asked, once a window.
int g_ageListed = -1;
bool g_fullscreen = false;
int g_lastKeyRepeat = 0;  // the char event that follows a key event shares its repeat

void OnError(int code, const char* description) {
  char line[512];
  snprintf(line, sizeof line, "GLFW error 0x%x: %s\n", code, description ? description : "");
  kwPlatformDebugOutput(line);
}

void OnKey(GLFWwindow*, int key, int, int action, int) {
  int code = kwGlfwKeyFrom3(key);
  g_lastKeyRepeat = action == GLFW_REPEAT;
  if (code < 0) return;
  kwGlfwEventKey(code, action == GLFW_RELEASE ? 0 : 1, g_lastKeyRepeat);
}

void OnChar(GLFWwindow*, unsigned int codepoint) { kwGlfwEventChar(codepoint, g_lastKeyRepeat); }

void OnMouseButton(GLFWwindow*, int button, int action, int) {
  kwGlfwEventMouseButton(button, action == GLFW_RELEASE ? 0 : 1);
}

void OnCursorPos(GLFWwindow*, double x, double y) {
  kwGlfwEventMousePos(static_cast<int>(x), static_cast<int>(y));
}

void OnScroll(GLFWwindow*, double, double y) { kwGlfwEventScroll(y); }

void OnWindowSize(GLFWwindow*, int width, int height) { kwGlfwEventWindowSize(width, height); }

void OnWindowRefresh(GLFWwindow*) { kwGlfwEventWindowRefresh(); }

void OnClose(GLFWwindow* window) {
  // The layer decides whether the close is accepted.
  glfwSetWindowShouldClose(window, GLFW_FALSE);
  kwGlfwEventCloseRequest();
}

// Mesa's software rasteriser wakes every thread of its pool for each frame
// drawn, however few pixels it covers, and starts one a core. A card table's
// frames are small: two threads draw a whole window in time, and each more
// costs power at every blink. Mesa reads LP_NUM_THREADS when GLX first opens
// the display, at the first window's creation: it is set for that moment and
// taken back after, so that the programs the game starts (the browser) get the
// player's environment as it was. The player's own LP_NUM_THREADS stands.
class FewSoftwareRasteriserThreads {
 public:
  FewSoftwareRasteriserThreads() : asked_(getenv("LP_NUM_THREADS") == nullptr) {
    if (asked_) setenv("LP_NUM_THREADS", "2", 1);
  }
  ~FewSoftwareRasteriserThreads() {
    if (asked_) unsetenv("LP_NUM_THREADS");
  }
  FewSoftwareRasteriserThreads(const FewSoftwareRasteriserThreads&) = delete;
  FewSoftwareRasteriserThreads& operator=(const FewSoftwareRasteriserThreads&) = delete;

 private:
  const bool asked_;
};

int Init() {
  kwX11WatchConnection();
  glfwSetErrorCallback(OnError);
  return glfwInit() == GLFW_TRUE ? 1 : 0;
}

void CloseWindow() {
  if (!g_window) return;
  glfwDestroyWindow(g_window);
  g_window = nullptr;
  g_copyAsked = false;
  g_copy = nullptr;
  g_ageListed = -1;
}

void Terminate() {
  CloseWindow();
  glfwTerminate();
}

int HintValue(int value) { return value > 0 ? value : 0; }

int OpenWindow(const kwGlfwWindowRequest* r) {
  CloseWindow();
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_RED_BITS, HintValue(r->redBits));
  glfwWindowHint(GLFW_GREEN_BITS, HintValue(r->greenBits));
  glfwWindowHint(GLFW_BLUE_BITS, HintValue(r->blueBits));
  glfwWindowHint(GLFW_ALPHA_BITS, HintValue(r->alphaBits));
  glfwWindowHint(GLFW_DEPTH_BITS, HintValue(r->depthBits));
  glfwWindowHint(GLFW_STENCIL_BITS, HintValue(r->stencilBits));
  glfwWindowHint(GLFW_ACCUM_RED_BITS, HintValue(r->accumRedBits));
  glfwWindowHint(GLFW_ACCUM_GREEN_BITS, HintValue(r->accumGreenBits));
  glfwWindowHint(GLFW_ACCUM_BLUE_BITS, HintValue(r->accumBlueBits));
  glfwWindowHint(GLFW_ACCUM_ALPHA_BITS, HintValue(r->accumAlphaBits));
  glfwWindowHint(GLFW_AUX_BUFFERS, HintValue(r->auxBuffers));
  glfwWindowHint(GLFW_STEREO, r->stereo ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_SAMPLES, HintValue(r->samples));
  glfwWindowHint(GLFW_RESIZABLE, r->noResize ? GLFW_FALSE : GLFW_TRUE);
  if (r->refreshRate > 0) glfwWindowHint(GLFW_REFRESH_RATE, r->refreshRate);
  // Never a core context: versions from 3.2 on ask for the compatibility profile,
  // older ones get the driver's legacy (compatibility) context.
  int major = r->glMajor > 0 ? r->glMajor : 1;
  int minor = r->glMajor > 0 ? HintValue(r->glMinor) : 1;
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, major);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, minor);
  bool profiled = major > 3 || (major == 3 && minor >= 2);
  glfwWindowHint(GLFW_OPENGL_PROFILE, profiled ? GLFW_OPENGL_COMPAT_PROFILE : GLFW_OPENGL_ANY_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_FALSE);
  glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, r->debugContext ? GLFW_TRUE : GLFW_FALSE);
  // WM_CLASS: desktops group and name the window by it (GLFW's own is "glfw-application").
  glfwWindowHintString(GLFW_X11_CLASS_NAME, kWindowClass);
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, kWindowClass);

  GLFWmonitor* monitor = nullptr;
  int width = r->width, height = r->height;
  if (r->fullscreen) {
    monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) return 0;
    width = mode->width;
    height = mode->height;
    glfwWindowHint(GLFW_REFRESH_RATE, mode->refreshRate);
  }
  {
    FewSoftwareRasteriserThreads threads;
    g_window = glfwCreateWindow(width, height, "", monitor, nullptr);
    if (g_window) glfwMakeContextCurrent(g_window);
  }
  if (!g_window) return 0;
  g_fullscreen = r->fullscreen != 0;
  glfwSetKeyCallback(g_window, OnKey);
  glfwSetCharCallback(g_window, OnChar);
  glfwSetMouseButtonCallback(g_window, OnMouseButton);
  glfwSetCursorPosCallback(g_window, OnCursorPos);
  glfwSetScrollCallback(g_window, OnScroll);
  glfwSetWindowSizeCallback(g_window, OnWindowSize);
  glfwSetWindowRefreshCallback(g_window, OnWindowRefresh);
  glfwSetWindowCloseCallback(g_window, OnClose);
  double x = 0, y = 0;
  glfwGetCursorPos(g_window, &x, &y);
  kwGlfwEventMousePos(static_cast<int>(x), static_cast<int>(y));
  return 1;
}

void SetTitle(const char* title) {
  if (g_window) glfwSetWindowTitle(g_window, title);
}

void GetWindowSize(int* width, int* height) {
  *width = 0;
  *height = 0;
  if (g_window) glfwGetWindowSize(g_window, width, height);
}

void SetWindowSize(int width, int height) {
  if (g_window) glfwSetWindowSize(g_window, width, height);
}

void SetWindowPos(int x, int y) {
  if (g_window) glfwSetWindowPos(g_window, x, y);
}

void Iconify() {
  if (g_window) glfwIconifyWindow(g_window);
}

void Restore() {
  if (g_window) glfwRestoreWindow(g_window);
}

void Hide() {
  if (!g_window) return;
  glfwHideWindow(g_window);
  glfwPollEvents();  // the unmap reaches the server now, not at the next swap
}

// GL is reached through the context's own entry points, so the layer needs no
// link to libGL.
typedef void (*GetIntegervFn)(GLenum, GLint*);

int GLInteger(GetIntegervFn getIntegerv, GLenum name) {
  GLint value = 0;
  getIntegerv(name, &value);
  return value;
}

void GetWindowInfo(kwGlfwWindowInfo* info) {
  *info = kwGlfwWindowInfo{};
  if (!g_window) return;
  info->active = glfwGetWindowAttrib(g_window, GLFW_FOCUSED);
  info->iconified = glfwGetWindowAttrib(g_window, GLFW_ICONIFIED);
  info->accelerated = 1;
  info->noResize = !glfwGetWindowAttrib(g_window, GLFW_RESIZABLE);
  info->glMajor = glfwGetWindowAttrib(g_window, GLFW_CONTEXT_VERSION_MAJOR);
  info->glMinor = glfwGetWindowAttrib(g_window, GLFW_CONTEXT_VERSION_MINOR);
  // A window has no refresh rate of its own; full screen has the monitor's.
  if (g_fullscreen) {
    GLFWmonitor* monitor = glfwGetWindowMonitor(g_window);
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    info->refreshRate = mode ? mode->refreshRate : 0;
  }
  if (glfwGetCurrentContext() != g_window) return;
  auto getIntegerv = reinterpret_cast<GetIntegervFn>(glfwGetProcAddress("glGetIntegerv"));
  if (!getIntegerv) return;
  auto GLInteger = [getIntegerv](GLenum name) { return ::GLInteger(getIntegerv, name); };
  info->redBits = GLInteger(GL_RED_BITS);
  info->greenBits = GLInteger(GL_GREEN_BITS);
  info->blueBits = GLInteger(GL_BLUE_BITS);
  info->alphaBits = GLInteger(GL_ALPHA_BITS);
  info->depthBits = GLInteger(GL_DEPTH_BITS);
  info->stencilBits = GLInteger(GL_STENCIL_BITS);
  info->accumRedBits = GLInteger(GL_ACCUM_RED_BITS);
  info->accumGreenBits = GLInteger(GL_ACCUM_GREEN_BITS);
  info->accumBlueBits = GLInteger(GL_ACCUM_BLUE_BITS);
  info->accumAlphaBits = GLInteger(GL_ACCUM_ALPHA_BITS);
  info->auxBuffers = GLInteger(GL_AUX_BUFFERS);
  info->stereo = GLInteger(GL_STEREO) ? 1 : 0;
  info->samples = GLInteger(0x80A9);  // GL_SAMPLES
}

void SwapBuffers() {
  if (g_window) glfwSwapBuffers(g_window);
}

void SwapInterval(int interval) {
  if (g_window) glfwSwapInterval(interval);
}

void PollEvents() { glfwPollEvents(); }

void ToMode(const GLFWvidmode* from, kwGlfwVideoMode* to) {
  to->width = from->width;
  to->height = from->height;
  to->redBits = from->redBits;
  to->greenBits = from->greenBits;
  to->blueBits = from->blueBits;
}

void GetDesktopMode(kwGlfwVideoMode* mode) {
  *mode = kwGlfwVideoMode{};
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  const GLFWvidmode* current = monitor ? glfwGetVideoMode(monitor) : nullptr;
  if (current) ToMode(current, mode);
}

void GetMonitors(kwGlfwMonitors* out) {
  *out = kwGlfwMonitors{};
  int count = 0;
  glfwGetMonitors(&count);
  out->count = count > 0 ? count : 0;
  if (GLFWmonitor* primary = glfwGetPrimaryMonitor())
    glfwGetMonitorWorkarea(primary, &out->workX, &out->workY, &out->workWidth, &out->workHeight);
}

int GetVideoModes(kwGlfwVideoMode* list, int maxCount) {
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  if (!monitor) return 0;
  int count = 0;
  const GLFWvidmode* modes = glfwGetVideoModes(monitor, &count);
  if (!modes || count < 0) return 0;
  if (count > maxCount) count = maxCount;
  for (int i = 0; i < count; i++) ToMode(&modes[i], &list[i]);
  return count;
}

void SetCursorPos(int x, int y) {
  if (g_window) glfwSetCursorPos(g_window, x, y);
}

void SetCursorVisible(int visible) {
  // GLFW 2 without a cursor also kept the pointer inside the window.
  if (g_window) glfwSetInputMode(g_window, GLFW_CURSOR, visible ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_DISABLED);
}

void GetJoystick(int joy, kwGlfwJoystick* out) {
  *out = kwGlfwJoystick{};
  if (joy < GLFW_JOYSTICK_1 || joy > GLFW_JOYSTICK_LAST || !glfwJoystickPresent(joy)) return;
  out->present = 1;
  int axes = 0, buttons = 0;
  const float* axis = glfwGetJoystickAxes(joy, &axes);
  const unsigned char* button = glfwGetJoystickButtons(joy, &buttons);
  if (!axis) axes = 0;
  if (!button) buttons = 0;
  if (axes > kwGlfwMaxJoyAxes) axes = kwGlfwMaxJoyAxes;
  if (buttons > kwGlfwMaxJoyButtons) buttons = kwGlfwMaxJoyButtons;
  out->axisCount = axes;
  out->buttonCount = buttons;
  for (int i = 0; i < axes; i++) out->axes[i] = axis[i];
  for (int i = 0; i < buttons; i++) out->buttons[i] = button[i] == GLFW_PRESS;
}

int ExtensionSupported(const char* name) {
  return glfwGetCurrentContext() && glfwExtensionSupported(name) == GLFW_TRUE;
}

void* GetProcAddress(const char* name) {
  if (!glfwGetCurrentContext()) return nullptr;
  return reinterpret_cast<void*>(glfwGetProcAddress(name));
}

// The window's GLX drawable, while its context is current (else 0).
Display* CurrentDisplay() { return g_window && glfwGetCurrentContext() ? glXGetCurrentDisplay() : nullptr; }

bool GlxListed(Display* display, const char* name) {
  const char* list = glXQueryExtensionsString(display, DefaultScreen(display));
  const size_t length = std::strlen(name);
  for (const char* at = list; at && (at = std::strstr(at, name)) != nullptr; at += length)
    if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
  return false;
}

// The extension must be listed for the display: a client library names
// GLX_EXT_buffer_age even where the server's drawables cannot answer it.
int BackBufferAge() {
  Display* display = CurrentDisplay();
  if (!display) return 0;
  // Asked once a window: a frame drawn in part asks every time.
  if (g_ageListed < 0) g_ageListed = GlxListed(display, "GLX_EXT_buffer_age") ? 1 : 0;
  if (!g_ageListed) return 0;
  unsigned int age = 0;
  glXQueryDrawable(display, glXGetCurrentDrawable(), GLX_BACK_BUFFER_AGE_EXT, &age);
  return age <= 1000 ? static_cast<int>(age) : 0;
}

// Looked up once a window (a present asks every frame).
PFNGLXCOPYSUBBUFFERMESAPROC CopySubBuffer() {
  if (g_copyAsked) return g_copy;
  Display* display = CurrentDisplay();
  if (!display) return nullptr;
  g_copyAsked = true;
  if (GlxListed(display, "GLX_MESA_copy_sub_buffer"))
    g_copy = reinterpret_cast<PFNGLXCOPYSUBBUFFERMESAPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
  return g_copy;
}

int CopyPresentSupported() { return CopySubBuffer() ? 1 : 0; }

int CopyPresent(int x, int y, int width, int height) {
  PFNGLXCOPYSUBBUFFERMESAPROC copy = CopySubBuffer();
  if (!copy) return 0;
  copy(glXGetCurrentDisplay(), glXGetCurrentDrawable(), x, y, width, height);
  return 1;
}

void GetGLVersion(int* major, int* minor, int* rev) {
  *major = *minor = *rev = 0;
  if (!g_window) return;
  *major = glfwGetWindowAttrib(g_window, GLFW_CONTEXT_VERSION_MAJOR);
  *minor = glfwGetWindowAttrib(g_window, GLFW_CONTEXT_VERSION_MINOR);
  *rev = glfwGetWindowAttrib(g_window, GLFW_CONTEXT_REVISION);
}

}  // namespace

const kwGlfwBackend* kwGlfwRealBackend() {
  static const kwGlfwBackend backend = KW_GLFW_BACKEND_TABLE("glfw3");
  return &backend;
}
