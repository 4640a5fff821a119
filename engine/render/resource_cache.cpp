// Create of the GL-side caches: find by name, else build, link in front; one
// reference more either way.
#include "engine/render/resource_cache.h"

#include "engine/render/gl_texture.h"
#include "engine/render/md2.h"

namespace {

// Null until SetMaker runs, and shared by the instances of the cache class, as it belongs to the
// file and not to an object.
pum_fnResourceMaker g_blockMapMaker = nullptr;
pum_fnResourceMaker g_layerClusterMaker = nullptr;
pum_fnResourceMaker g_layerGfxMaker = nullptr;

// build runs only on a miss, so on a hit the caller's params are ignored: a second Create of a
// name with other params returns the first resource unchanged.
template <typename Build>
pum_cResource* FindOrBuild(pum_cNamedRegistry* cache, const char* name, Build build) {
  pum_cResource* entry = cache->Find(name);
  if (!entry) {
    entry = build();
    // A failed build adds nothing, so the next request for that name tries again.
    if (!entry) return nullptr;
    cache->Add(entry);
  }
  cache->AddRef(entry);
  return entry;
}

// With load set, Load runs before FindOrBuild adds the entry to the cache; its result is not
// looked at, so an entry is returned either way.
pum_cResource* MakeWith(pum_fnResourceMaker maker, pum_cNamedRegistry* cache, const char* name,
                        const core_cParamList* params, bool load) {
  if (!maker) return nullptr;
  pum_cResource* entry = maker(cache, name, params);
  if (entry && load) entry->Load();
  return entry;
}

}  // namespace

void pum_cOwningRegistry::DestroyEntries() {
  while (entries_) {
    pum_cResource* entry = static_cast<pum_cResource*>(entries_);
    // The head moves on before Unload and delete: next could not be read from a deleted entry, and
    // code reached from Unload finds a list that no longer starts with this one.
    entries_ = entry->next;
    entry->next = nullptr;
    entry->Unload();
    delete entry;
  }
}

pum_cResource* pum_cGLTextureMgr::Create(const char* name, const core_cParamList* params) {
  return FindOrBuild(this, name, [&] { return new pum_cGLTexture(this, name, params); });
}

pum_cResource* pum_cGLTextureMgr::CreateFromParams(const char* name, int ignored, const core_cParamList* params) {
  return FindOrBuild(this, name, [&] { return new pum_cGLTexture(this, name, ignored, params); });
}

pum_cResource* pum_cMeshMgr::Create(const char* name, const core_cParamList* params) {
  return FindOrBuild(this, name, [&] { return new pum_cMD2Mesh(this, name, params); });
}

pum_cResource* pum_cBlockMapMgr::Create(const char* name, const core_cParamList* params) {
  return FindOrBuild(this, name, [&] { return MakeWith(g_blockMapMaker, this, name, params, false); });
}
void pum_cBlockMapMgr::SetMaker(pum_fnResourceMaker maker) { g_blockMapMaker = maker; }

pum_cResource* pum_cLayerClusterMgr::Create(const char* name, const core_cParamList* params) {
  return FindOrBuild(this, name, [&] { return MakeWith(g_layerClusterMaker, this, name, params, true); });
}
void pum_cLayerClusterMgr::SetMaker(pum_fnResourceMaker maker) { g_layerClusterMaker = maker; }

pum_cResource* pum_cLayerGfxMgr::Create(const char* name, const core_cParamList* params) {
  return FindOrBuild(this, name, [&] { return MakeWith(g_layerGfxMaker, this, name, params, true); });
}
void pum_cLayerGfxMgr::SetMaker(pum_fnResourceMaker maker) { g_layerGfxMaker = maker; }
