// Rasteriser manager: the GL display system behind the scene's calls.
#include "engine/scene/rasteriser.h"

#include "engine/render/gl_display_system.h"

pum_cDisplaySystem* pum_cRasteriser::GetDisplaySystem() { return g_pumDisplaySystem; }

pum_cViewTarget* pum_cRasteriser::SelectTarget(const char* name) {
  if (!g_pumDisplaySystem) return nullptr;
  g_pumCurrentTarget = g_pumDisplaySystem->Init(name);
  return g_pumCurrentTarget;
}

pum_cViewTarget* pum_cRasteriser::OpenWindow(const char* name, int left, int top, int right, int bottom,
                                             bool fullscreen) {
  return g_pumDisplaySystem ? g_pumDisplaySystem->OpenWindow(name, left, top, right, bottom, fullscreen) : nullptr;
}

void pum_cRasteriser::Render() {
  if (g_pumDisplaySystem) g_pumDisplaySystem->RenderTargets();
}

void pum_cRasteriser::UpdateDisplayLists() {}

pum_cPoolNode* pum_cRasteriser::TakeNode(void* payload, pum_cListNode* next) {
  return pum_GetNodePool()->Take(payload, next);
}

pum_cGLRasteriserMgr::pum_cGLRasteriserMgr() { Init(); }

void pum_cGLRasteriserMgr::Init() {
  if (!g_pumDisplaySystem) g_pumDisplaySystem = new pum_cGLDisplaySystem;
}
