// The GL side's named caches: textures, meshes, block maps, layer-cluster sets
// and layer graphics. Create gives the resource of a name with one more
// reference, building it (and reading its file) on the first request; "NULL"
// is never found, so each request for it builds a new one. A cache owns its
// resources and deletes those left when it is destroyed.
#pragma once

#include "engine/framework/framework.h"

class core_cParamList;

// Builds a scene resource of a cache whose class lives in the scene: the
// constructed resource (its file read), or null.
typedef pum_cResource* (*pum_fnResourceMaker)(pum_cNamedRegistry* cache, const char* name,
                                              const core_cParamList* params);

// A registry that owns its entries: they are unloaded and deleted with it.
class pum_cOwningRegistry : public pum_cNamedRegistry {
 public:
  ~pum_cOwningRegistry() override { DestroyEntries(); }
  // Unloads and deletes every entry, whatever its count; the list is empty after.
  void DestroyEntries();
};

class pum_cTextureMgrBase : public pum_cOwningRegistry {
 public:
  pum_cResource* Create(const char*, const core_cParamList*) override { return nullptr; }
  virtual pum_cResource* CreateFromParams(const char*, int, const core_cParamList*) { return nullptr; }
};

class pum_cGLTextureMgr : public pum_cTextureMgrBase {
 public:
  // A pum_cGLTexture from its picture file or empty ("Create"); never null.
  pum_cResource* Create(const char* name, const core_cParamList* params) override;
  // A pum_cGLTexture from the parameters alone, without a GL texture.
  pum_cResource* CreateFromParams(const char* name, int ignored, const core_cParamList* params) override;
};

class pum_cMeshMgrBase : public pum_cOwningRegistry {
 public:
  pum_cResource* Create(const char* name, const core_cParamList* params) override = 0;
};

class pum_cMeshMgr : public pum_cMeshMgrBase {
 public:
  // A pum_cMD2Mesh read from the MD2 file of that name (empty when unreadable).
  pum_cResource* Create(const char* name, const core_cParamList* params) override;
};

class pum_cBlockMapMgrBase : public pum_cOwningRegistry {
 public:
  pum_cResource* Create(const char*, const core_cParamList*) override { return nullptr; }
  virtual pum_cResource* CreateFromParams(const char*, int, const core_cParamList*) { return nullptr; }
};

// The three caches of scene resources build through the maker the scene
// installs; without one, Create finds existing entries only (null otherwise).
class pum_cBlockMapMgr : public pum_cBlockMapMgrBase {
 public:
  pum_cResource* Create(const char* name, const core_cParamList* params) override;
  static void SetMaker(pum_fnResourceMaker maker);
};

class pum_cLayerClusterMgr : public pum_cOwningRegistry {
 public:
  // Made, then loaded.
  pum_cResource* Create(const char* name, const core_cParamList* params) override;
  static void SetMaker(pum_fnResourceMaker maker);
};

class pum_cLayerGfxMgr : public pum_cOwningRegistry {
 public:
  // Made, then loaded.
  pum_cResource* Create(const char* name, const core_cParamList* params) override;
  static void SetMaker(pum_fnResourceMaker maker);
};
