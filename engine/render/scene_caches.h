// The scene's named caches that the display system creates and owns. Each
// builds its resources through the maker the scene installs (SetMaker);
// without one, Create finds existing entries only. Each destroys the entries
// it still holds.
#pragma once

#include "engine/framework/framework.h"
#include "engine/render/resource_cache.h"

class pum_cSceneCache : public pum_cOwningRegistry {
 public:
  // The entry of that name with one more reference, built on first request;
  // null when there is no maker (or it makes nothing).
  pum_cResource* Create(const char* name, const core_cParamList* params) override {
    pum_cResource* entry = Find(name);
    if (!entry) {
      pum_fnResourceMaker maker = GetMaker();
      entry = maker ? maker(this, name, params) : nullptr;
      if (!entry) return nullptr;
      Add(entry);
    }
    AddRef(entry);
    return entry;
  }

 protected:
  virtual pum_fnResourceMaker GetMaker() const = 0;
};

// One cache class per resource kind, each with its own maker.
template <int Kind>
class pum_cSceneCacheOf : public pum_cSceneCache {
 public:
  static void SetMaker(pum_fnResourceMaker maker) { maker_ = maker; }

 protected:
  pum_fnResourceMaker GetMaker() const override { return maker_; }

 private:
  static inline pum_fnResourceMaker maker_ = nullptr;
};

class pum_cFileBlobMgr : public pum_cSceneCacheOf<0> {};
class pum_cWorldMapMgr : public pum_cSceneCacheOf<1> {};
class pum_cTextureAtlasMgr : public pum_cSceneCacheOf<2> {};
class pum_cAnimSetMgr : public pum_cSceneCacheOf<3> {};
class pum_cSpriteListMgr : public pum_cSceneCacheOf<4> {};
