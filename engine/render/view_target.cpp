// The GL view targets and the program window.
#include "engine/render/view_target.h"

#include "engine/framework/framework.h"
#include "engine/render/display_system.h"
#include "engine/render/renderer.h"

// Draws a GL target's views and then hands it the display system's flag, or false when there is no
// display system. Opening the window creates the display first and only then reads the viewport,
// so the stored rectangle is what GL reports, not what was asked for.
void pum_cGLViewTarget::Draw(bool redraw) {
  NotifyViews();
  if (redraw) Flag(g_pumDisplaySystem && g_pumDisplaySystem->IsFlagSet());
}

bool pum_cGLWindow::Open(const char* name, int left, int top, int right, int bottom, bool fullscreen) {
  OpenDisplay(name, right - left, bottom - top, fullscreen);
  int viewport[4] = {0, 0, 0, 0};
  kwRenderGetViewport(viewport);
  left_ = viewport[0];
  top_ = viewport[1];
  width_ = viewport[2];
  height_ = viewport[3];
  fullscreen_ = fullscreen ? 1 : 0;
  depth_ = 32;
  return true;
}

bool pum_cGLWindow::OpenDisplay(const char*, int width, int height, bool fullscreen) {
  kwRenderOpen(width, height, 24, 0, fullscreen ? 1 : 0);
  kwSysSetTitle(KW_WINDOW_TITLE);
  kwDisplayInfo info;
  // Filled in after the open, because the clock is started from this display's details.
  kwRenderGetDisplayInfo(&info);
  kwClockInit(&info, core_Nop, kwRenderSwapBuffers, kwRenderFinish);
  return true;
}
