// The least of the rasteriser that start-up and the frame need until the scene
// and the display system exist: the manager object, the display system with its
// statistics words, opening the program window and clearing it every frame.
#pragma once

#include <cstdint>

#include "engine/framework/heap.h"

// Indices of the display system's statistics words.
enum {
  kwStatSteps = 0,         // the frame clock's step count
  kwStatLoad1 = 1,         // smoothed frame load, percent of a frame
  kwStatLoad2 = 2,         // the same measured once more
  kwStatUpdateTime = 3,    // smoothed update time (the game's frame)
  kwStatRenderTime = 4,    // smoothed render time
  kwStatStateChanges = 5,  // drawing counters, reset by RenderTargets
  kwStatQuads = 6,
  kwStatCount = 7
};

class pum_cDisplaySystem : public core_cHeapObject {
 public:
  pum_cDisplaySystem();
  // Opens the program window through the renderer, titles it and starts the
  // frame clock. -> the window target (non-null), whatever the open gave.
  void* Init(const char* name);
  // Draws every target: here, clears the window.
  void RenderTargets();

  int32_t m_stats[kwStatCount];
  int32_t m_targetsRendered;
  bool m_windowOpened;  // set once Init has run
};

// The one display system; null until the rasteriser manager is made.
extern pum_cDisplaySystem* g_pumDisplaySystem;
// The current render target; null until SelectTarget.
extern void* g_pumCurrentTarget;

class pum_cRasteriser {
 public:
  // g_pumDisplaySystem (null before the manager exists).
  static pum_cDisplaySystem* GetDisplaySystem();
  // Opens the program window (640 x 960, "Vask.Tolmir 1.6") and keeps the target
  // in g_pumCurrentTarget. Null when there is no display system.
  static void* SelectTarget(const char* name);
  // Renders every target; nothing without a display system.
  static void Render();
  // Brings the display lists up to date (none exist yet).
  static void UpdateDisplayLists();
};

// The OpenGL rasteriser manager: making it makes the display system.
class pum_cGLRasteriserMgr : public pum_cRasteriser, public core_cHeapObject {
 public:
  pum_cGLRasteriserMgr();
  void Init();
};

// Program window size and title.
#define KW_WINDOW_WIDTH 640
#define KW_WINDOW_HEIGHT 960
#define KW_WINDOW_TITLE "Vask.Tolmir 1.6"
