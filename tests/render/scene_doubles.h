// Small stand-ins for the scene classes the display system draws: a frame set
// over an atlas of texture pairs, a cluster-map layer over a graphics set, and
// a camera that draws a fixed list of records with its view.
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/render/display_system.h"
#include "engine/render/render_record.h"
#include "engine/render/view.h"

namespace doubles {

class Atlas : public pum_cAtlasFace {
 public:
  const pum_sTexturePair* GetTexturePair(int index) const override {
    return index >= 0 && index < static_cast<int>(pairs.size()) ? &pairs[index] : nullptr;
  }
  std::vector<pum_sTexturePair> pairs;
};

class FrameSet : public pum_cFrameSetFace {
 public:
  int32_t GetHotSpotX() const override { return frame.hotSpotX; }
  int32_t GetHotSpotY() const override { return frame.hotSpotY; }
  const pum_cAtlasFace* GetAtlasFace() const override { return atlas; }
  const pum_sFrameRecord* GetFrameRecord() const override { return &frame; }
  const pum_s2DLook& GetLook() const override { return movable; }
  const pum_cAtlasFace* atlas = nullptr;
  pum_sFrameRecord frame;
  pum_s2DLook movable;
};

class Gfx : public pum_c2DLayerGfxEx {
 public:
  const pum_sClusterSlotTextures* GetClusterSlot(int n) const override {
    if (onSlot) onSlot(n);
    return n >= 0 && n < static_cast<int>(slots.size()) ? &slots[n] : nullptr;
  }
  float GetTileWidthF() const override { return tileWidth; }
  float GetTileHeightF() const override { return tileHeight; }
  std::vector<pum_sClusterSlotTextures> slots;
  float tileWidth = 16.0f, tileHeight = 16.0f;
  std::function<void(int)> onSlot;
};

// Every cell holds the same cluster; asked cells are recorded. Asked for
// more than askLimit cells (0: no limit), it throws: a range that never ends
// fails its test instead of filling the memory.
class Layer : public pum_cGL2DLayerEx {
 public:
  const pum_sLayerCluster* GetClusterAt(int column, int row) const override {
    if (askLimit && asked.size() >= askLimit) throw std::length_error("more cells asked than the range holds");
    asked.emplace_back(column, row);
    return column >= 0 && row >= 0 && column < columns && row < rows ? &cluster : nullptr;
  }
  const pum_c2DLayerGfxEx* GetGfx() const override { return gfx; }
  const pum_c2DLayerGfxEx* gfx = nullptr;
  pum_sLayerCluster cluster;
  int columns = 100, rows = 100;
  size_t askLimit = 0;
  mutable std::vector<std::pair<int, int>> asked;
};

// Draws as a 2D display list does: refresh, one bracket, the records.
class Camera : public pum_cViewCamera {
 public:
  explicit Camera(pum_cDisplaySystem* ds) : ds(ds) {}
  void DrawWithView(pum_cView* view) override {
    slotsDrawn.push_back(view->GetCurrentSlot());
    ds->RefreshViewport(view);
    ds->BeginFrame(0);
    for (const pum_sRenderRecord* r : records) {
      ds->SetTransform2D(transform);
      ds->DrawLayer(r);
    }
    ds->EndFrame();
  }
  pum_cDisplaySystem* ds;
  std::vector<const pum_sRenderRecord*> records;
  float transform[6] = {1, 0, 0, 1, 0, 0};
  std::vector<int> slotsDrawn;
};

}  // namespace doubles
