// Any bytes as a cluster file ("lcf") over fixed layer graphics: every cluster
// is acquired, every tile word read, and released again; the pool never
// reads outside the cluster data and the meshes stay within their slots.
#include <cstdint>
#include <cstdlib>

#include "tests/scene/fuzz_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzscene::Scene setup("lcf");
  static pum_cLayerGfxSet* gfx = [] {
    setup.WriteLayerGraphics("g");
    core_cParamList params("TextureWidth=64 TextureHeight=64");
    pum_cLayerGfxSet* g = new pum_cLayerGfxSet(nullptr, "g.gcf", &params);
    g->Load();
    g->AddRef();  // the run's: each set holds one more while it lives
    return g;
  }();
  if (size < 1 || size > (1u << 16)) return 0;
  setup.Write("f.lcf", data + 1, size - 1);
  core_cParamList params;
  params.SetInt("MaxLayerClusters", data[0] % 8);
  params.SetPointer("LayerGfx", gfx);
  pum_cLayerClusterSet* set = new pum_cLayerClusterSet(nullptr, "f.lcf", &params);
  set->Load();
  const int n = set->GetClusterCount(), s = set->GetClusterSize();
  for (int c = -1; c <= n; ++c) {
    set->Acquire(c);
    for (int y = 0; y <= s; ++y)
      for (int x = 0; x <= s; ++x) set->GetTile(c, x, y);
    const pum_sLayerCluster* pooled = set->GetPooled(c);
    if (pooled && pooled->meshCount > gfx->GetPageCount() + 1) std::abort();
    if (c % 3 == 0) set->Release(c);
  }
  for (int c = 0; c < n; ++c) set->Release(c);
  delete set;
  return 0;
}
