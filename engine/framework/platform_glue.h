// Thin operations between the engine and the window library / the system.
#pragma once

// Starts the window library and asks for 60 Hz for the window to come.
// 1, or 0 when the window library cannot start.
int kwSysInit();
// The window's title.
void kwSysSetTitle(const char* text);
// glfwGetWindowParam (GLFW 2 tokens); the engine asks for GLFW_OPENED, which is
// 0 without a window, so tests run it with the headless back end.
int kwSysGetWindowParam(int param);
