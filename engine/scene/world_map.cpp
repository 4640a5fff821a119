// Packed world maps read from the BigFile and checked field by field.
#include "engine/scene/world_map.h"

#include <cstring>

#include "engine/framework/framework.h"
#include "engine/render/render.h"

namespace {

// Assembled byte by byte, so offsets in the block need not be aligned and the host's byte order
// does not matter.
uint32_t Read16(const uint8_t* p) { return p[0] | (uint32_t(p[1]) << 8); }
uint32_t Read32(const uint8_t* p) { return Read16(p) | (Read16(p + 2) << 16); }

// The non-negative remainder of a by b (b > 0).
int Wrap(int a, int b) {
  // C++ division truncates toward zero, so -1 % 10 is -1; adding b gives 9, the last column of a
  // layer 10 wide.
  const int r = a % b;
  return r < 0 ? r + b : r;
}

}  // namespace

pum_cResource* pum_MakeWorldMap(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params) {
  return new pum_cWorldMap(cache, name, params);
}

pum_cWorldMap::pum_cWorldMap(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params)
    : pum_cResource(cache, name) {
  // Calls LoadWith rather than Load, because Load passes null and would lose params.
  LoadWith(params);
}

pum_cWorldMap::pum_cWorldMap(const char* name) : pum_cResource(nullptr, name) {}

pum_cWorldMap::~pum_cWorldMap() { Unload(); }

bool pum_cWorldMap::Load() { return LoadWith(nullptr); }

bool pum_cWorldMap::LoadWith(const core_cParamList* params) {
  Unload();
  const int index = kwBigFileFind(name_.GetText());
  // A missing entry leaves the map as Unload made it, empty; only a block that Attach rejects is
  // reported.
  if (index < 0) return false;
  const uint32_t size = kwBigFileEntrySize(index);
  void* block = kwBigFileLoad(index, nullptr);
  if (!block) return false;
  return Attach(block, size, params);
}

// Ownership passes to the map at once, so a rejected block is freed by Unload here and the caller
// must not free it.
bool pum_cWorldMap::Attach(void* block, uint32_t size, const core_cParamList* params) {
  Unload();
  block_ = static_cast<uint8_t*>(block);
  size_ = size;
  if (!block_ || !Read()) {
    core_DebugPrint("World map %s: unsound block of %u bytes, left empty\n", name_.GetText(), size);
    Unload();
    return false;
  }
  // Must follow Read, which sets mapDataName_. Without a display system the map still loads, with
  // mapData_ null.
  if (g_pumDisplaySystem) mapData_ = g_pumDisplaySystem->CreateMapData(mapDataName_.GetText(), params);
  return true;
}

// Layers, grid table and bit grid point into the block, so MakeEmpty has to clear them once it is
// freed. Calling this on an empty map does nothing more than reset the fields again.
void pum_cWorldMap::Unload() {
  if (block_) core_MemFree(block_);
  if (mapData_) mapData_->Release();
  mapData_ = nullptr;
  MakeEmpty();
}

void pum_cWorldMap::MakeEmpty() {
  block_ = nullptr;
  size_ = 0;
  for (pum_sWorldLayer& layer : layers_) layer = pum_sWorldLayer();
  layerCount_ = 0;
  maxWidth_ = maxHeight_ = gridValue_ = 0;
  gridTable_ = nullptr;
  gridTableSize_ = 0;
  bitGrid_ = nullptr;
  mapDataName_.Set("");
}

// Works on locals until every check has passed and only then assigns the members, so a failure in
// a later layer leaves no half-read map behind.
bool pum_cWorldMap::Read() {
  const uint8_t* b = block_;
  const uint64_t size = size_;
  if (size < kwWORLDMAP_HEADER_SIZE) return false;
  // A NUL within the name field keeps the mapDataName_.Set below from reading past it.
  const void* nul = std::memchr(b, 0, kwWORLDMAP_NAME_SIZE);
  if (!nul) return false;
  const uint32_t layerCount = Read16(b + kwWORLDMAP_LAYER_COUNT);
  if (layerCount > kwWORLDMAP_MAX_LAYERS) return false;
  const uint32_t offsetA = Read32(b + kwWORLDMAP_OFFSET_A), offsetB = Read32(b + kwWORLDMAP_OFFSET_B);
  const uint32_t table = Read32(b + kwWORLDMAP_GRID_TABLE);
  // An offset equal to the size passes; for the grid table that gives a table of 0 bytes.
  if (offsetA > size || offsetB > size || table > size) return false;

  // The layers, stream by stream; sums in 64 bits.
  pum_sWorldLayer layers[kwWORLDMAP_MAX_LAYERS];
  // Both streams are walked in step, and each layer starts where the previous one ended. A 10 x 8
  // layer takes 4 + 10 * 8 * 2 = 164 bytes of the tile stream.
  uint64_t tiles = Read32(b + kwWORLDMAP_TILES), attributes = Read32(b + kwWORLDMAP_ATTRIBUTES);
  const uint64_t entrySize = Read32(b + kwWORLDMAP_ENTRY_SIZE);
  uint16_t maxWidth = 0, maxHeight = 0;
  for (uint32_t i = 0; i < layerCount; ++i) {
    if (tiles + 4 > size) return false;
    pum_sWorldLayer& layer = layers[i];
    layer.width = static_cast<uint16_t>(Read16(b + tiles));
    layer.height = static_cast<uint16_t>(Read16(b + tiles + 2));
    const uint64_t tileBytes = uint64_t(layer.width) * layer.height * 2;
    if (tiles + 4 + tileBytes > size) return false;
    layer.tiles = b + tiles + 4;
    tiles += 4 + tileBytes;

    if (attributes + 2 > size) return false;
    layer.attributeCount = static_cast<uint16_t>(Read16(b + attributes));
    uint64_t attributeBytes = layer.attributeCount * entrySize;
    if (attributes + 2 + attributeBytes > size) return false;
    layer.attributes = layer.attributeCount ? b + attributes + 2 : nullptr;
    // Attribute data is padded to an even length: 3 entries of 5 bytes are 15, so the next count
    // is found 16 bytes after the data's start.
    attributeBytes += attributeBytes & 1;
    attributes += 2 + attributeBytes;

    if (layer.width > maxWidth) maxWidth = layer.width;
    if (layer.height > maxHeight) maxHeight = layer.height;
  }

  const uint64_t grid = Read32(b + kwWORLDMAP_BIT_GRID);
  if (grid != 0) {
    if (grid + kwBITGRID_HEADER_SIZE > size) return false;
    const uint64_t bits = b[grid + 4], cellSize = b[grid + 5];
    // The getters rely on these limits: GetCellBits divides by the cell size and collects a cell's
    // bits in a 32-bit value.
    if (bits < 1 || bits > 32 || cellSize < 1) return false;
    const uint64_t cellBits = uint64_t(Read16(b + grid)) * Read16(b + grid + 2) * bits;
    // The bit total is rounded up to whole bytes: 10 x 3 cells of 3 bits are 90 bits, so 12 bytes
    // must follow the header.
    if (grid + kwBITGRID_HEADER_SIZE + (cellBits + 7) / 8 > size) return false;
  }

  for (uint32_t i = 0; i < layerCount; ++i) layers_[i] = layers[i];
  layerCount_ = static_cast<int>(layerCount);
  maxWidth_ = maxWidth;
  maxHeight_ = maxHeight;
  gridValue_ = static_cast<uint16_t>(Read16(b + kwWORLDMAP_GRID_VALUE));
  gridTable_ = b + table;
  gridTableSize_ = static_cast<uint32_t>(size - table);
  bitGrid_ = grid ? block_ + grid : nullptr;
  mapDataName_.Set(reinterpret_cast<const char*>(b));
  return true;
}

const pum_sWorldLayer* pum_cWorldMap::GetLayer(int layer) const {
  return layer >= 0 && layer < layerCount_ ? &layers_[layer] : nullptr;
}

int pum_cWorldMap::GetTile(int layer, int x, int y) const {
  const pum_sWorldLayer* l = GetLayer(layer);
  if (!l || l->width == 0 || l->height == 0) return 0;
  // Wrapping makes the layer repeat in both directions, and keeps the index inside the tile bytes
  // that Read checked.
  const size_t cell = size_t(Wrap(y, l->height)) * l->width + Wrap(x, l->width);
  return static_cast<int>(Read16(l->tiles + cell * 2));
}

int pum_cWorldMap::GetAttribute(int layer, int x, int y) const {
  const pum_sWorldLayer* l = GetLayer(layer);
  if (!l || !l->attributes || l->width == 0 || l->height == 0) return 0;
  const uint64_t tile = static_cast<uint64_t>(GetTile(layer, x, y));
  // The tile number is used as a byte offset, not scaled by the entry size. The limit is the
  // length Read checked: 3 entries of 4 bytes answer for tiles 0 to 11, and tile 12 gives 0.
  const uint64_t bytes = uint64_t(l->attributeCount) * Read32(block_ + kwWORLDMAP_ENTRY_SIZE);
  return tile < bytes ? l->attributes[tile] : 0;
}

int pum_cWorldMap::GetBitGridWidth() const { return bitGrid_ ? static_cast<int>(Read16(bitGrid_)) : 0; }
int pum_cWorldMap::GetBitGridHeight() const { return bitGrid_ ? static_cast<int>(Read16(bitGrid_ + 2)) : 0; }
int pum_cWorldMap::GetBitsPerCell() const { return bitGrid_ ? bitGrid_[4] : 0; }
int pum_cWorldMap::GetBitGridCellSize() const { return bitGrid_ ? bitGrid_[5] : 0; }

uint32_t pum_cWorldMap::GetCellBits(int x, int y) const {
  // Negatives are refused before the division, since -3 / 16 is 0 and would land in the first
  // column.
  if (!bitGrid_ || x < 0 || y < 0) return 0;
  const int cx = x / GetBitGridCellSize(), cy = y / GetBitGridCellSize();
  if (cx >= GetBitGridWidth() || cy >= GetBitGridHeight()) return 0;
  const uint32_t bits = static_cast<uint32_t>(GetBitsPerCell());
  // Cells are packed without gaps, so one may straddle two bytes. In a grid 10 wide with 3 bits
  // per cell, cell (3, 1) starts at bit 13 * 3 = 39: bit 7 of byte 4, then bits 0 and 1 of byte 5.
  const uint64_t first = (uint64_t(GetBitGridWidth()) * cy + cx) * bits;
  const uint8_t* cells = CellBytes();
  uint32_t value = 0;
  for (uint32_t i = 0; i < bits; ++i) {
    const uint64_t bit = first + i;
    value |= uint32_t((cells[bit >> 3] >> (bit & 7)) & 1u) << i;
  }
  return value;
}

// Writes into the loaded block itself, so the change lasts until Unload. The bit order matches
// GetCellBits, but this takes cell coordinates, not pixels.
void pum_cWorldMap::SetCellBits(uint32_t value, int cx, int cy) {
  if (!bitGrid_ || cx < 0 || cy < 0 || cx >= GetBitGridWidth() || cy >= GetBitGridHeight()) return;
  const uint32_t bits = static_cast<uint32_t>(GetBitsPerCell());
  const uint64_t first = (uint64_t(GetBitGridWidth()) * cy + cx) * bits;
  uint8_t* cells = CellBytes();
  for (uint32_t i = 0; i < bits; ++i) {
    const uint64_t bit = first + i;
    // Changing one bit at a time leaves neighbouring cells in the same byte untouched.
    const uint8_t mask = static_cast<uint8_t>(1u << (bit & 7));
    if ((value >> i) & 1u)
      cells[bit >> 3] |= mask;
    else
      cells[bit >> 3] &= static_cast<uint8_t>(~mask);
  }
}
