// The scene's named caches that the display system creates and owns. Until the
// scene's resource types exist they build nothing: Create finds an entry or
// gives null. Each destroys the entries it still holds.
#pragma once

#include "engine/framework/list.h"

class pum_cSceneCache : public pum_cNamedRegistry {
 public:
  ~pum_cSceneCache() override {
    while (pum_cResource* entry = GetEntries()) {
      entries_ = entry->next;
      entry->Unload();
      delete entry;
    }
  }
};

class pum_cFileBlobMgr : public pum_cSceneCache {};
class pum_cWorldMapMgr : public pum_cSceneCache {};
class pum_cTextureAtlasMgr : public pum_cSceneCache {};
class pum_cAnimSetMgr : public pum_cSceneCache {};
class pum_cSpriteListMgr : public pum_cSceneCache {};
