// Any bytes as a world description ".boo" loaded by a "2DLayerEx" task over a
// fixed cluster file and graphics file: layers, links, curves and items are
// built or refused; every layer's links answer each other, the window update
// and the ground queries stay inside the maps, and the world goes cleanly.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/scene/fuzz_scene.h"

namespace {

void Walk(pum_cTask* task, std::vector<pum_c2DLayerEx*>& layers) {
  for (pum_cTask* t = task->firstChild; t; t = t->nextSibling) {
    if (pum_c2DLayerEx* l = dynamic_cast<pum_c2DLayerEx*>(t)) layers.push_back(l);
    Walk(t, layers);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzscene::Scene setup("boo");
  static const bool files = (setup.WriteLayerGraphics("g"), true);  // what the seeds name
  (void)files;
  if (size > (1u << 16)) return 0;
  setup.Write("w.boo", data, size);
  pum_cTask* world = setup.Child(setup.root, "World", "2DLayerEx", "Lay=w");
  std::vector<pum_c2DLayerEx*> layers;
  if (world) {
    if (pum_c2DLayerEx* l = dynamic_cast<pum_c2DLayerEx*>(world)) layers.push_back(l);
    Walk(world, layers);
  }
  Walk(setup.root, layers);
  for (pum_c2DLayerEx* l : layers) {
    if (l->nextLayer && l->nextLayer->previousLayer != l) std::abort();
    if (l->firstChildLayer && l->firstChildLayer->parentLayer != l) std::abort();
    int type, height, angle;
    for (float x : {-1.0f, 0.0f, 37.5f, 1000.0f, 1e9f}) l->Follow(x, 10.0f, &type, &height, &angle);
    pum_cClusterLayer* layer = l->GetNode() ? dynamic_cast<pum_cClusterLayer*>(l->GetNode()->GetAttachment()) : nullptr;
    if (!layer) continue;
    pum_sRenderRecord record;
    record.localRect.Set(0, 0, 1e6f, 1e6f);
    for (float x : {0.0f, 300.0f, -50.0f, 1e7f}) {
      record.parallaxRect.Set(x, x, x + 640, x + 480);
      layer->FillRenderRecord(&record);
    }
    for (int y = -1; y < 40; y += 7)
      for (int x = -1; x < 80; x += 3) layer->GetTileAt(x, y);
  }
  for (pum_cTask* t = setup.root->firstChild; t;) {
    pum_cTask* next = t->nextSibling;
    t->Destroy();
    t = next;
  }
  return 0;
}
