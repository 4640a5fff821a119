// Display system base: render targets in drawing order and the display side's caches.
#include "engine/render/display_system.h"

#include <cstring>

#include "engine/render/renderer.h"

#include "engine/render/scene_caches.h"
#include "engine/render/view.h"

pum_cDisplaySystem* g_pumDisplaySystem = nullptr;
pum_cViewTarget* g_pumCurrentTarget = nullptr;

pum_cDisplaySystem::pum_cDisplaySystem() : m_stats{} {
  for (pum_cNamedRegistry*& cache : caches_) cache = nullptr;
}

pum_cDisplaySystem::~pum_cDisplaySystem() {
  // Caches whose resources hold textures or meshes go before the texture and
  // mesh caches, and the cluster sets before the layer graphics they hold, so
  // their releases still find a live cache.
  static const int kOrder[kwCacheCount] = {kwCacheTextureAtlases, kwCacheAnimSets,    kwCacheSpriteLists,
                                           kwCacheFrameSetData,   kwCacheBlockMaps,   kwCacheFileBlobs,
                                           kwCacheWorldMaps,      kwCacheMapData,     kwCacheLayerClusters,
                                           kwCacheLayerGfx,       kwCacheMeshes,      kwCacheTextures};
  for (int which : kOrder) {
    delete caches_[which];
    caches_[which] = nullptr;
  }
  if (g_pumDisplaySystem == this) g_pumDisplaySystem = nullptr;
}

int pum_cDisplaySystem::AddTarget(pum_cViewTarget* target, bool atEnd) {
  g_pumCurrentTarget = target;
  pum_cPoolNode* node = pum_GetNodePool()->Take(target, nullptr);
  if (!node) return 0;
  node->Link(&targets_, atEnd);
  return 1;
}

bool pum_cDisplaySystem::RemoveTarget(pum_cViewTarget* target) {
  for (pum_cListNode* n = targets_; n; n = n->next) {
    pum_cPoolNode* node = static_cast<pum_cPoolNode*>(n);
    if (node->payload != target) continue;
    node->Unlink(&targets_);
    node->next = nullptr;
    pum_GetNodePool()->Give(node);
    return true;
  }
  return false;
}

void pum_cFrameDigest::MixMatrix(const float* m) {
  if (!m) {
    Mix(0xFFFFFFFFu);
    return;
  }
  for (int i = 0; i < 16; ++i) MixFloat(m[i]);
}

void pum_cDisplaySystem::RenderEachTarget() {
  m_stats[kwStatStateChanges] = 0;
  m_stats[kwStatQuads] = 0;
  targetsRendered_ = 0;
  for (pum_cListNode* n = targets_; n; n = n->next) {
    static_cast<pum_cViewTarget*>(static_cast<pum_cPoolNode*>(n)->payload)->Render();
    ++targetsRendered_;
  }
}

void pum_cDisplaySystem::RenderTargets() {
  if (!drawChangesOnly_) {
    haveDrawn_ = false;
    RenderEachTarget();
    frameDrawn_ = true;
    return;
  }
  digest_.Start();
  BeginDigest();
  digesting_ = true;
  RenderEachTarget();
  digesting_ = false;
  EndDigest();
  // What changed outside the calls (a texture, the window) is read once the
  // scene has had its say: its fill may have uploaded what this frame shows.
  digest_.Mix(kwRenderChangeCount());
  if (haveDrawn_ && digest_.ClearsFirst() && digest_.Value() == drawnDigest_) {
    // Nothing was drawn: the counters say so.
    m_stats[kwStatStateChanges] = 0;
    m_stats[kwStatQuads] = 0;
    frameDrawn_ = false;
    return;
  }
  RenderEachTarget();
  frameDrawn_ = true;
  haveDrawn_ = true;
  drawnDigest_ = digest_.Value();
}

pum_cViewTarget* pum_cDisplaySystem::CreateManagers(const char*) {
  if (!caches_[kwCacheFileBlobs]) caches_[kwCacheFileBlobs] = new pum_cFileBlobMgr;
  if (!caches_[kwCacheWorldMaps]) caches_[kwCacheWorldMaps] = new pum_cWorldMapMgr;
  if (!caches_[kwCacheTextureAtlases]) caches_[kwCacheTextureAtlases] = new pum_cTextureAtlasMgr;
  if (!caches_[kwCacheAnimSets]) caches_[kwCacheAnimSets] = new pum_cAnimSetMgr;
  if (!caches_[kwCacheSpriteLists]) caches_[kwCacheSpriteLists] = new pum_cSpriteListMgr;
  return nullptr;
}

pum_cNamedRegistry* pum_cDisplaySystem::GetCache(int which) const {
  return which >= 0 && which < kwCacheCount ? caches_[which] : nullptr;
}

pum_cResource* pum_cDisplaySystem::CreateIn(int which, const char* name, const core_cParamList* params) {
  pum_cNamedRegistry* cache = GetCache(which);
  return cache ? cache->Create(name, params) : nullptr;
}

#define KW_CREATE_OP(op, which) \
  pum_cResource* pum_cDisplaySystem::op(const char* name, const core_cParamList* params) { \
    return CreateIn(which, name, params);                                                   \
  }
KW_CREATE_OP(CreateTexture, kwCacheTextures)
KW_CREATE_OP(CreateMesh, kwCacheMeshes)
KW_CREATE_OP(CreateTextureAtlas, kwCacheTextureAtlases)
KW_CREATE_OP(CreateFrameSetData, kwCacheFrameSetData)
KW_CREATE_OP(CreateBlockMap, kwCacheBlockMaps)
KW_CREATE_OP(CreateFileBlob, kwCacheFileBlobs)
KW_CREATE_OP(CreateWorldMap, kwCacheWorldMaps)
KW_CREATE_OP(CreateMapData, kwCacheMapData)
KW_CREATE_OP(CreateLayerGfx, kwCacheLayerGfx)
KW_CREATE_OP(CreateLayerClusters, kwCacheLayerClusters)
KW_CREATE_OP(CreateAnimSet, kwCacheAnimSets)
KW_CREATE_OP(CreateSpriteList, kwCacheSpriteLists)
#undef KW_CREATE_OP
