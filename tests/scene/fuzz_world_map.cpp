// Any bytes as a packed world-map block: a block is either refused whole (every
// query 0) or every query stays inside it: tiles of each layer at wrapped
// coordinates, the attributes they point at, the bit grid's cells read and
// written back, the grid table to the block's end. Seeds are the tools' world
// maps (the blocks sprite_builder puts in its archive).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/scene/world_map.h"

namespace {

void Quiet(const char*) {}

const int kCoordinates[] = {0, 1, -1, 7, 41, -41, 65535, -65536, 2147483647, -2147483647 - 1};

void QueryLayers(const pum_cWorldMap& map) {
  for (int layer = -1; layer <= kwWORLDMAP_MAX_LAYERS; ++layer) {
    const pum_sWorldLayer* l = map.GetLayer(layer);
    if ((l != nullptr) != (layer >= 0 && layer < map.GetLayerCount())) std::abort();
    for (int x : kCoordinates)
      for (int y : kCoordinates) {
        const int tile = map.GetTile(layer, x, y);
        if (!l && tile != 0) std::abort();
        if (map.GetAttribute(layer, x, y) < 0) std::abort();
      }
    // Every tile of a small layer, so each attribute position is reached.
    if (l && uint32_t(l->width) * l->height <= 4096)
      for (int y = 0; y < l->height; ++y)
        for (int x = 0; x < l->width; ++x) map.GetAttribute(layer, x, y);
  }
}

void QueryGrid(pum_cWorldMap& map) {
  if (!map.GetBitGrid()) {
    if (map.GetCellBits(0, 0) != 0) std::abort();
    return;
  }
  const int cell = map.GetBitGridCellSize(), bits = map.GetBitsPerCell();
  if (cell < 1 || bits < 1 || bits > 32) std::abort();
  const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  const int width = map.GetBitGridWidth(), height = map.GetBitGridHeight();
  // The grid's corners and just outside them, read, written and read again.
  const int xs[] = {-1, 0, width - 1, width}, ys[] = {-1, 0, height - 1, height};
  for (int cx : xs)
    for (int cy : ys) {
      const bool inside = cx >= 0 && cy >= 0 && cx < width && cy < height;
      const uint32_t before = map.GetCellBits(cx * cell, cy * cell);
      if (!inside && before != 0) std::abort();
      map.SetCellBits(~before, cx, cy);
      const uint32_t after = map.GetCellBits(cx * cell + cell - 1, cy * cell + cell - 1);
      if (after != (inside ? ~before & mask : 0)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kwSetErrorHandler(Quiet);
  pum_cWorldMap map("fuzz");
  void* block = core_MemAlloc(size ? size : 1);
  if (size) std::memcpy(block, data, size);
  const bool sound = map.Attach(block, static_cast<uint32_t>(size));
  if (sound != map.IsLoaded()) std::abort();
  if (!sound && (map.GetLayerCount() != 0 || map.GetBitGrid() || map.GetGridTable())) std::abort();
  QueryLayers(map);
  QueryGrid(map);
  if (const uint8_t* table = map.GetGridTable()) {
    unsigned sum = 0;
    for (uint32_t i = 0; i < map.GetGridTableSize(); ++i) sum += table[i];
    if (map.GetGridTableSize() > map.GetBlockSize()) std::abort();
    (void)sum;
  }
  return 0;
}
