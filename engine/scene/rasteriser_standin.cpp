// Stand-in rasteriser: opens the program window through the renderer, starts
// the frame clock and clears the window every frame.
#include "engine/scene/rasteriser_standin.h"

#include "engine/framework/debug.h"
#include "engine/framework/frame_clock.h"
#include "engine/framework/platform_glue.h"
#include "engine/framework/profile.h"
#include "engine/render/renderer.h"

// Holds the program's single display system and the current target, and drives both through static
// calls. Making the manager creates the display system; SelectTarget then opens the window through
// Init, and Render clears it. Before the manager exists SelectTarget gives null and Render does
// nothing, and before Init RenderTargets only resets its counters.
pum_cDisplaySystem* g_pumDisplaySystem = nullptr;
void* g_pumCurrentTarget = nullptr;

pum_cDisplaySystem::pum_cDisplaySystem() : m_stats{}, m_targetsRendered(0), m_windowOpened(false) {}

void* pum_cDisplaySystem::Init(const char* name) {
  // The profile's display size, already fitted to the desktop.
  int width = core_gProfile.displayWidth > 0 ? core_gProfile.displayWidth : KW_WINDOW_WIDTH;
  int height = core_gProfile.displayHeight > 0 ? core_gProfile.displayHeight : KW_WINDOW_HEIGHT;
  kwRenderOpen(width, height, 24, 0, 0);
  kwSysSetTitle(KW_WINDOW_TITLE);
  kwDisplayInfo info;
  kwRenderGetDisplayInfo(&info);
  // The clock takes the display info of the opened window, so this follows kwRenderOpen and
  // kwRenderGetDisplayInfo.
  kwClockInit(&info, core_Nop, kwRenderSwapBuffers, kwRenderFinish);
  m_windowOpened = true;
  return this;
}

void pum_cDisplaySystem::RenderTargets() {
  m_stats[kwStatStateChanges] = 0;
  m_stats[kwStatQuads] = 0;
  m_targetsRendered = 0;
  if (!m_windowOpened) return;
  kwRenderSetClearColor(1.0f, 0.0f, 0.0f, 0.0f);
  kwRenderClear(3);
  m_targetsRendered = 1;
}

pum_cDisplaySystem* pum_cRasteriser::GetDisplaySystem() { return g_pumDisplaySystem; }

void* pum_cRasteriser::SelectTarget(const char* name) {
  if (!g_pumDisplaySystem) return nullptr;
  g_pumCurrentTarget = g_pumDisplaySystem->Init(name);
  return g_pumCurrentTarget;
}

void pum_cRasteriser::Render() {
  if (g_pumDisplaySystem) g_pumDisplaySystem->RenderTargets();
}

void pum_cRasteriser::UpdateDisplayLists() {}

pum_cGLRasteriserMgr::pum_cGLRasteriserMgr() { Init(); }

void pum_cGLRasteriserMgr::Init() {
  // A display system that already exists is kept, so calling Init again neither replaces it nor
  // loses its window state.
  if (!g_pumDisplaySystem) g_pumDisplaySystem = new pum_cDisplaySystem;
}
