// Thin operations between the engine and the window library.
#include "engine/framework/platform_glue.h"

#include "platform/glfw2.h"

int kwSysInit() {
  if (!glfwInit()) return 0;
  glfwOpenWindowHint(GLFW_REFRESH_RATE, 60);
  return 1;
}

void kwSysSetTitle(const char* text) { glfwSetWindowTitle(text); }

int kwSysGetWindowParam(int param) { return glfwGetWindowParam(param); }
