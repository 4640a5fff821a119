// Test helpers that act on a window from outside, as a user would: find it by
// its title (xdotool) and ask it to close (a WM_DELETE_WINDOW message, the
// window manager's close button). libX11 is opened at run time, so tests need
// no link to it.
#pragma once

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fenzo_test {

// Runs a shell command and returns its standard output.
inline std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The first window whose title matches (and, when pid is not 0, that belongs
// to that process), or 0 after `seconds` without one. display: an X display
// other than $DISPLAY's.
inline unsigned long FindWindowByTitle(const std::string& title, double seconds,
                                       void (*pump)() = nullptr, long pid = 0, const std::string& display = "") {
  std::string command = (display.empty() ? "" : "DISPLAY=" + display + " ") + "xdotool search";
  if (pid) command += " --all --pid " + std::to_string(pid);
  command += " --name '" + title + "' 2>/dev/null";
  for (int i = 0; i < static_cast<int>(seconds * 20); i++) {
    if (pump) pump();
    std::string out = RunCommand(command);
    unsigned long id = std::strtoul(out.c_str(), nullptr, 10);
    if (id) return id;
    usleep(50000);
  }
  return 0;
}

// Sends WM_DELETE_WINDOW to the window (on $DISPLAY's display, or display's).
// true when the message went out.
inline bool SendCloseRequest(unsigned long window, const char* display = nullptr) {
  void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(dlsym(lib, "XOpenDisplay"));
  auto internAtom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(lib, "XInternAtom"));
  auto sendEvent = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(lib, "XSendEvent"));
  auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(lib, "XFlush"));
  auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(lib, "XCloseDisplay"));
  bool sent = false;
  if (openDisplay && internAtom && sendEvent && flush && closeDisplay) {
    if (Display* x = openDisplay(display)) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = internAtom(x, "WM_PROTOCOLS", False);
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(internAtom(x, "WM_DELETE_WINDOW", False));
      event.xclient.data.l[1] = CurrentTime;
      sent = sendEvent(x, window, False, NoEventMask, &event) != 0;
      flush(x);
      closeDisplay(x);
    }
  }
  dlclose(lib);
  return sent;
}

}  // namespace fenzo_test
