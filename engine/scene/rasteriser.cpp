// Rasteriser manager: factories, display lists, views, and the frame's update
// and render.
#include "engine/scene/rasteriser.h"

#include <cstring>

#include "engine/framework/framework.h"
#include "engine/render/render.h"
#include "engine/scene/display_list.h"
#include "engine/scene/display_list_3d.h"
#include "engine/scene/doll.h"
#include "engine/scene/file_blob.h"
#include "engine/scene/frame_set.h"
#include "engine/scene/graphic_resource.h"
#include "engine/scene/sprite_list.h"
#include "engine/scene/texture_atlas.h"
#include "engine/scene/tile_layer.h"
#include "engine/scene/vector_shapes.h"
#include "engine/scene/viewport.h"
#include "engine/scene/world_map.h"

namespace {

pum_cRasteriser* g_instance = nullptr;
// Kept apart from g_pumCurrentTarget, so that a null result from Init still counts as a start.
bool g_targetSelected = false;  // SelectTarget opened the window
pum_cListNode* g_displayLists = nullptr;
pum_cListNode* g_views = nullptr;
// Searched from the front, where new factories are linked, so a later factory hides an earlier one
// of the same type name.
pum_cListNode* g_factories = nullptr;

}  // namespace

pum_cRasteriser::pum_cRasteriser() {
  pum_SetDisplayRootQuery(pum_GetDisplayListRoot);
  // Lists of the scene never fail for want of a node: the pool grows instead.
  pum_GetNodePool()->SetGrowth(KW_NODE_POOL_SIZE);
  // The managers get their scene types through these makers; Shutdown sets each one back to null,
  // so a maker added here needs its counterpart there.
  pum_cTextureAtlasMgr::SetMaker(pum_MakeTextureAtlas);
  pum_cWorldMapMgr::SetMaker(pum_MakeWorldMap);
  pum_cFileBlobMgr::SetMaker(pum_MakeFileBlob);
  pum_cSpriteListMgr::SetMaker(pum_MakeSpriteList);
  pum_cAnimSetMgr::SetMaker(pum_MakeAnimSet);
  // The built-in factories in their order, as far as their types exist.
  RegisterFactory(new pum_cModelFactory);
  RegisterFactory(new pum_cResourceMgrOf<pum_cLight>("Light"));
  RegisterFactory(new pum_cResourceMgrOf<pum_c2DMovable>("2DMovable"));
  RegisterFactory(new pum_cLineFactory("Line"));
  RegisterFactory(new pum_cTriangleFactory("Triangle"));
  RegisterFactory(new pum_c2DOndeFactory("2DOnde"));
  RegisterFactory(new pum_cResourceMgrOf<pum_cFrameSetEx>("FrameSetEx"));
  RegisterFactory(new pum_cFrameSetDisplayListFactory("FrameSetDisplayList"));
  RegisterFactory(new pum_cResourceMgrOf<pum_c2DDoll>("2DDoll"));
  RegisterFactory(new pum_c2DCurveFactory("2DCurve"));
  RegisterFactory(new pum_c2DCircleFactory("2DCircle"));
  RegisterFactory(new pum_cGridFactory("Grid"));
  // Marks this object as the one whose Shutdown undoes the hooks set above.
  g_instance = this;
}

// Inside a destructor the call resolves to this class's Shutdown, not to an override in a derived
// class.
pum_cRasteriser::~pum_cRasteriser() { Shutdown(); }

// Lists and views go before the factories. Each loop ends because the destroy call unlinks the
// head it was given. A second run finds the heads empty and the instance cleared, so the
// destructor may follow an explicit call.
void pum_cRasteriser::Shutdown() {
  while (g_displayLists) DestroyDisplayList(static_cast<pum_cDisplayListBase*>(g_displayLists));
  while (g_views) DestroyView(static_cast<pum_cView*>(g_views));
  while (g_factories) {
    pum_cListNode* factory = g_factories;
    // The next link is read before the delete, since it lives inside the factory.
    g_factories = factory->next;
    delete factory;
  }
  if (g_instance == this) {
    g_instance = nullptr;
    // Lets SelectTarget run Init again for a rasteriser made later.
    g_targetSelected = false;
    pum_SetDisplayRootQuery(nullptr);
    // Undoes the growth set in the constructor.
    pum_GetNodePool()->SetGrowth(0);
    pum_cTextureAtlasMgr::SetMaker(nullptr);
    pum_cWorldMapMgr::SetMaker(nullptr);
    // Counterpart of kwRegisterTileResources in the OpenGL manager's Init.
    kwUnregisterTileResources();
    pum_cFileBlobMgr::SetMaker(nullptr);
    pum_cSpriteListMgr::SetMaker(nullptr);
    pum_cAnimSetMgr::SetMaker(nullptr);
  }
}

pum_cRasteriser* pum_cRasteriser::GetInstance() { return g_instance; }

pum_cDisplaySystem* pum_cRasteriser::GetDisplaySystem() { return g_pumDisplaySystem; }

pum_cViewTarget* pum_cRasteriser::SelectTarget(const char* name) {
  if (!g_pumDisplaySystem) return nullptr;
  // The display system starts once: a second call would open another window.
  if (!g_targetSelected) {
    // Only the first name has an effect; names passed later are ignored.
    g_pumCurrentTarget = g_pumDisplaySystem->Init(name);
    g_targetSelected = true;
  }
  return g_pumCurrentTarget;
}

pum_cViewTarget* pum_cRasteriser::GetCurrentTarget() { return g_pumCurrentTarget; }

pum_cViewTarget* pum_cRasteriser::OpenWindow(const char* name, int left, int top, int right, int bottom,
                                             bool fullscreen) {
  return g_pumDisplaySystem ? g_pumDisplaySystem->OpenWindow(name, left, top, right, bottom, fullscreen) : nullptr;
}

pum_cDisplayListBase* pum_cRasteriser::CreateDisplayList(int kind) {
  pum_cDisplayListBase* list = nullptr;
  if (kind == 0)
    list = new pum_cDisplayList3D;
  else if (kind == 1)
    list = new pum_cDisplayList2D;
  else
    return nullptr;
  // The list belongs to the rasteriser from here on: DestroyDisplayList or Shutdown deletes it, so
  // callers must not delete it themselves.
  list->Link(&g_displayLists, false);
  return list;
}

void pum_cRasteriser::DestroyDisplayList(pum_cDisplayListBase* list) {
  if (!list) return;
  list->Unlink(&g_displayLists);
  // Cleared only after Unlink, so the lists behind this one are still reachable while it is taken
  // out.
  list->next = nullptr;
  list->Release();
  delete list;
}

pum_cDisplayListBase* pum_cRasteriser::GetDisplayLists() { return static_cast<pum_cDisplayListBase*>(g_displayLists); }

pum_cView* pum_cRasteriser::CreateView(pum_cViewCamera* camera, pum_cViewTarget* target, int32_t value, float topX,
                                       float topY, float width, float height, bool fractional) {
  pum_cView* view = new pum_cView(camera, target, value, topX, topY, width, height, fractional);
  // Shutdown deletes a view still linked here, so a pointer kept by the caller does not outlive
  // the rasteriser.
  view->Link(&g_views, false);
  return view;
}

void pum_cRasteriser::DestroyView(pum_cView* view) {
  if (!view) return;
  view->Unlink(&g_views);
  delete view;
}

void pum_cRasteriser::UpdateDisplayLists() {
  // The next link is read after Update returns, so an Update must not destroy its own list.
  for (pum_cListNode* n = g_displayLists; n; n = n->next) static_cast<pum_cDisplayListBase*>(n)->Update();
}

// Draws without updating; the caller runs UpdateDisplayLists first when the frame should show new
// state.
void pum_cRasteriser::Render() {
  if (g_pumDisplaySystem) g_pumDisplaySystem->RenderTargets();
}

pum_cPoolNode* pum_cRasteriser::TakeNode(void* payload, pum_cListNode* next) {
  return pum_GetNodePool()->Take(payload, next);
}

// Follows next from the node, so to give back a single node, cut it from its chain first.
void pum_cRasteriser::GiveNode(pum_cPoolNode* node) { pum_GetNodePool()->GiveChain(node); }

void pum_cRasteriser::RegisterFactory(pum_cResourceMgr* factory) {
  if (factory) factory->Link(&g_factories, false);
}

pum_cResourceMgr* pum_cRasteriser::FindFactory(const char* typeName) {
  if (!typeName) return nullptr;
  for (pum_cListNode* n = g_factories; n; n = n->next) {
    pum_cResourceMgr* factory = static_cast<pum_cResourceMgr*>(n);
    const char* name = factory->GetTypeName();
    // A factory without a type name is passed over, as strcmp cannot take null.
    if (name && std::strcmp(name, typeName) == 0) return factory;
  }
  return nullptr;
}

// The base constructor has already run, so the built-in factories are registered and the one Init
// adds lands in front of them.
pum_cGLRasteriserMgr::pum_cGLRasteriserMgr() { Init(); }

void pum_cGLRasteriserMgr::Init() {
  // Shutdown leaves the display system in place, so a manager made later uses the existing one.
  if (!g_pumDisplaySystem) g_pumDisplaySystem = new pum_cGLDisplaySystem;
  RegisterFactory(new pum_cGLFrameSetFactory);
  kwRegisterTileResources();
}
