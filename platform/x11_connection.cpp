// The X server's connection watched: when the server goes away, Xlib ends the
// process once its handler returns, and what runs at exit (the desktop gamma's
// restore) must not ask the dead connection again: a second fatal error inside
// exit crashed the program.
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

#include "platform/glfw2_backend.h"

namespace {

std::atomic<bool> g_lost{false};

int OnConnectionLost(Display*) {
  g_lost = true;
  fputs("the X display was lost\n", stderr);
  return 0;
}

}  // namespace

void kwX11WatchConnection() { XSetIOErrorHandler(OnConnectionLost); }

bool kwX11ConnectionLost() { return g_lost; }
