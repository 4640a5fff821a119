// A display system that records what the scene asks of it, over the caches the
// scene's resources load through (textures, meshes, tile-world block maps,
// clusters and graphics). Also the display system of the headless scene.
#pragma once

#include <string>
#include <vector>

#include "engine/render/render.h"
#include "engine/scene/scene.h"

namespace scenetest {

// One DrawLayer as the display system saw it.
struct Drawn {
  int kind;
  int pass;
  int depth;
  const pum_cFrameSetFace* frameSetEx;
  const void* frameSet;
  float alpha;
  float transform[6];
  const pum_cTransformNode* node;  // filled by the test when it knows it
  bool motionBlur;                 // the renderer's switch 8 while it was drawn
  // Models and batches.
  const float* positions = nullptr;
  const float* colours = nullptr;
  int vertexCount = 0;
  const float* modelBox = nullptr;
  int texture = -1;
  const uint16_t* triangles = nullptr;
  const void* batchRecords[2] = {nullptr, nullptr};
  int batchCount = 0;
  const pum_c2DWorldFace* world = nullptr;
  const pum_cLineFace* line = nullptr;
};

// A display system that records the scene's calls: "Begin", "End",
// "ModelView", "Refresh" in `calls`, and every DrawLayer in `drawn`.
class RecordingDisplay : public pum_cDisplaySystem {
 public:
  RecordingDisplay() {
    caches_[kwCacheTextures] = new pum_cGLTextureMgr;
    caches_[kwCacheMeshes] = new pum_cMeshMgr;
    caches_[kwCacheBlockMaps] = new pum_cBlockMapMgr;
    caches_[kwCacheLayerClusters] = new pum_cLayerClusterMgr;
    caches_[kwCacheLayerGfx] = new pum_cLayerGfxMgr;
    CreateManagers("");
  }
  pum_cViewTarget* OpenWindow(const char*, int, int, int, int, bool) override { return nullptr; }
  int RemoveWindow(pum_cViewTarget*) override { return 0; }
  void SetModelView(const float* m) override {
    calls.push_back("ModelView");
    modelViews.push_back(m);
  }
  void SetTransform2D(const float* t) override {
    for (int i = 0; i < 6; ++i) transform[i] = t[i];
  }
  void GetProjection(float* out) override {}
  void LoadProjection(const float* m) override {
    calls.push_back("Projection");
    projections.push_back(m);
  }
  void DrawLayer(const pum_sRenderRecord* r) override {
    calls.push_back("Draw");
    Drawn d{r->kind, r->pass, r->depth, r->frameSetEx, r->frameSet, r->alpha, {}, nullptr,
            (kwRenderGetFlags() & kwFlagEngine8) != 0};
    for (int i = 0; i < 6; ++i) d.transform[i] = transform[i];
    d.positions = r->positions, d.colours = r->colours, d.vertexCount = r->vertexCount, d.modelBox = r->modelBox;
    d.texture = r->texture, d.triangles = r->triangles;
    d.batchRecords[0] = r->batchRecords[0], d.batchRecords[1] = r->batchRecords[1], d.batchCount = r->batchCount;
    d.world = r->world, d.line = r->line;
    drawn.push_back(d);
  }
  void RefreshViewport(pum_cView*) override { calls.push_back("Refresh"); }
  void BeginFrame(int mode) override { calls.push_back("Begin" + std::to_string(mode)); }
  void EndFrame() override { calls.push_back("End"); }

  void Clear() {
    calls.clear();
    drawn.clear();
    modelViews.clear();
    projections.clear();
  }

  std::vector<std::string> calls;
  std::vector<Drawn> drawn;
  std::vector<const float*> modelViews;
  std::vector<const float*> projections;
  float transform[6] = {1, 0, 0, 1, 0, 0};
};

}  // namespace scenetest
