// The rasteriser manager: the one object between the scene and the display
// system. It keeps the registry of graphic-resource factories, the display
// lists, the views made through it and the current render target, and once per
// frame updates every display list and renders every target. State is
// process-wide; the OpenGL manager made at start-up creates the GL display
// system and registers the factories. Main thread.
#pragma once

#include "engine/framework/framework.h"
#include "engine/render/render.h"

class pum_cDisplayListBase;
class pum_cDisplayList2D;
class pum_cResourceMgr;
class pum_cView;
class pum_cViewCamera;

class pum_cRasteriser {
 public:
  // Registers the built-in factories in their order, as far as they exist
  // ("Model", "Light", "2DMovable", "Line", "FrameSetEx"), lets the node pool
  // grow, and becomes the instance.
  pum_cRasteriser();
  // Shutdown.
  virtual ~pum_cRasteriser();
  pum_cRasteriser(const pum_cRasteriser&) = delete;
  pum_cRasteriser& operator=(const pum_cRasteriser&) = delete;

  // Destroys the display lists and views left, deletes every factory, clears
  // the instance. The display system must still exist (resources release
  // their textures into its caches).
  virtual void Shutdown();

  // The instance; null before one is made and after Shutdown.
  static pum_cRasteriser* GetInstance();
  // g_pumDisplaySystem (null before the manager exists).
  static pum_cDisplaySystem* GetDisplaySystem();
  // The first call runs the display system's Init with the name (it opens the
  // window) and keeps the result in g_pumCurrentTarget; later calls answer the
  // current target. Null when there is no display system.
  static pum_cViewTarget* SelectTarget(const char* name);
  static pum_cViewTarget* GetCurrentTarget();
  // Forwards to the display system's OpenWindow; null without one.
  static pum_cViewTarget* OpenWindow(const char* name, int left, int top, int right, int bottom, bool fullscreen);
  // Kind 0: a new 3D display list, kind 1 a 2D one, linked in front of the
  // lists; any other kind gives null and links nothing.
  static pum_cDisplayListBase* CreateDisplayList(int kind);
  // Unlinks the list, releases it and deletes it; nothing for null.
  static void DestroyDisplayList(pum_cDisplayListBase* list);
  static pum_cDisplayListBase* GetDisplayLists();
  // A new view linked in front of the rasteriser's views (the rasteriser owns
  // it until DestroyView).
  static pum_cView* CreateView(pum_cViewCamera* camera, pum_cViewTarget* target, int32_t value, float topX,
                               float topY, float width, float height, bool fractional);
  static void DestroyView(pum_cView* view);
  // Update of every display list, in list order.
  static void UpdateDisplayLists();
  // Renders every target; nothing without a display system.
  static void Render();

  // A node of the shared pool with payload and next set. While the rasteriser
  // exists the pool grows by a block when it runs out, so this gives null only
  // when memory does.
  static pum_cPoolNode* TakeNode(void* payload, pum_cListNode* next);
  // Gives back the whole chain that starts at the node.
  static void GiveNode(pum_cPoolNode* node);

  // Links the factory in front of the registry (the rasteriser owns it).
  static void RegisterFactory(pum_cResourceMgr* factory);
  // The first factory from the front whose type name equals the text; null
  // when none (also for null).
  static pum_cResourceMgr* FindFactory(const char* typeName);
};

// The OpenGL rasteriser manager: making it makes the GL display system and
// registers "FrameSet".
class pum_cGLRasteriserMgr : public pum_cRasteriser, public core_cHeapObject {
 public:
  pum_cGLRasteriserMgr();
  // Creates the GL display system into g_pumDisplaySystem (once).
  void Init();
};
