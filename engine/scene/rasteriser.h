// The least of the rasteriser that start-up and the frame need until the
// scene's display lists exist: the manager that makes the GL display system,
// selecting the first target (which opens the program window), and rendering
// every target once per frame.
#pragma once

#include "engine/framework/heap.h"
#include "engine/framework/list.h"
#include "engine/render/display_system.h"

class pum_cRasteriser {
 public:
  // g_pumDisplaySystem (null before the manager exists).
  static pum_cDisplaySystem* GetDisplaySystem();
  // The display system's Init with the name (opens the window); the result is
  // kept in g_pumCurrentTarget. Null when there is no display system.
  static pum_cViewTarget* SelectTarget(const char* name);
  // Forwards to the display system's OpenWindow; null without one.
  static pum_cViewTarget* OpenWindow(const char* name, int left, int top, int right, int bottom, bool fullscreen);
  // Renders every target; nothing without a display system.
  static void Render();
  // Brings the display lists up to date (none exist yet).
  static void UpdateDisplayLists();
  // A node of the shared pool with payload and next set; null when it is empty.
  static pum_cPoolNode* TakeNode(void* payload, pum_cListNode* next);
};

// The OpenGL rasteriser manager: making it makes the GL display system.
class pum_cGLRasteriserMgr : public pum_cRasteriser, public core_cHeapObject {
 public:
  pum_cGLRasteriserMgr();
  // Creates the GL display system into g_pumDisplaySystem (once).
  void Init();
};
