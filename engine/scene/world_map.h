// Packed world maps: one BigFile entry read as a block that holds up to four
// tile layers (tile numbers and per-tile attribute bytes), an optional bit grid
// of cells and two values handed to the tile world. Kept once per name in the
// display system's world-map cache. The block comes from a file: every offset,
// count and size is checked against it, and a block that breaks one leaves the
// map empty (every query answers 0).
#pragma once

#include <cstdint>

#include "engine/framework/framework.h"

class core_cParamList;

// Layout of the block (little-endian, offsets from its start).
constexpr uint32_t kwWORLDMAP_NAME_SIZE = 76;     // NUL-terminated map-data name
constexpr uint32_t kwWORLDMAP_LAYER_COUNT = 76;   // u16
constexpr uint32_t kwWORLDMAP_OFFSET_A = 80;      // u32, kept as an address only
constexpr uint32_t kwWORLDMAP_OFFSET_B = 88;      // u32, kept as an address only
constexpr uint32_t kwWORLDMAP_TILES = 92;         // u32: the tile stream
constexpr uint32_t kwWORLDMAP_ATTRIBUTES = 96;    // u32: the attribute stream
constexpr uint32_t kwWORLDMAP_ENTRY_SIZE = 100;   // u32: bytes of one attribute entry
constexpr uint32_t kwWORLDMAP_GRID_TABLE = 104;   // u32: the world's third grid value
constexpr uint32_t kwWORLDMAP_GRID_VALUE = 108;   // u16: the world's second grid value
constexpr uint32_t kwWORLDMAP_BIT_GRID = 112;     // u32: the bit grid, 0 for none
constexpr uint32_t kwWORLDMAP_HEADER_SIZE = 116;
constexpr int kwWORLDMAP_MAX_LAYERS = 4;
// Bit grid header: u16 width, u16 height (cells), u8 bits per cell, u8 cell
// size in pixels, 2 bytes; then the cells' bits from the lowest bit of each byte.
constexpr uint32_t kwBITGRID_HEADER_SIZE = 8;

struct pum_sWorldLayer {
  uint16_t width = 0;
  uint16_t height = 0;
  const uint8_t* tiles = nullptr;       // width x height u16, row by row
  const uint8_t* attributes = nullptr;  // null when the count is 0
  uint16_t attributeCount = 0;
};

class pum_cWorldMap : public pum_cResource {
 public:
  // Loads the BigFile entry of that name (Load); params go to the map-data object.
  pum_cWorldMap(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params);
  // Empty, outside any cache, nothing loaded (for blocks handed to Attach).
  explicit pum_cWorldMap(const char* name);
  ~pum_cWorldMap() override;

  // The entry of the map's name from the BigFile, checked; false (the map
  // empty, the reason on the debug output) when it is missing or unsound.
  bool Load() override;
  // Takes the block (the map owns it from then on; freed with core_MemFree)
  // and reads it; false, the map empty and the block freed, when it is unsound.
  // The map-data object is asked for with params.
  bool Attach(void* block, uint32_t size, const core_cParamList* params = nullptr);
  // Frees the block and releases the map-data object.
  void Unload() override;

  bool IsLoaded() const { return block_ != nullptr; }
  int GetLayerCount() const { return layerCount_; }
  // Null outside 0 .. layer count - 1.
  const pum_sWorldLayer* GetLayer(int layer) const;
  // The tile number at (x mod width, y mod height), remainders taken
  // non-negative; 0 for a layer that is not there or has width or height 0.
  int GetTile(int layer, int x, int y) const;
  // The byte at the position of that tile number among the layer's attribute
  // entries; 0 when it lies past them or the layer has no tiles.
  int GetAttribute(int layer, int x, int y) const;
  // The bit grid's header (the cells follow it); null without one.
  const uint8_t* GetBitGrid() const { return bitGrid_; }
  int GetBitGridWidth() const;
  int GetBitGridHeight() const;
  int GetBitGridCellSize() const;
  int GetBitsPerCell() const;
  // The value of the cell holding pixel (x, y); 0 outside the grid (negative
  // coordinates too) or without one.
  uint32_t GetCellBits(int x, int y) const;
  // The cell (cx, cy) (cell coordinates) takes the low bits of value; nothing
  // outside the grid or without one.
  void SetCellBits(uint32_t value, int cx, int cy);
  uint16_t GetMaxWidth() const { return maxWidth_; }
  uint16_t GetMaxHeight() const { return maxHeight_; }
  int GetGridValue() const { return gridValue_; }
  // The table of the grid-table offset and the bytes from it to the block's end.
  const uint8_t* GetGridTable() const { return gridTable_; }
  uint32_t GetGridTableSize() const { return gridTableSize_; }
  // The name of the map-data object (the block's leading text).
  const core_cString& GetMapDataName() const { return mapDataName_; }
  uint32_t GetBlockSize() const { return size_; }

 private:
  bool LoadWith(const core_cParamList* params);
  // Checks the block and sets every field; false, nothing set, when unsound.
  bool Read();
  void MakeEmpty();
  uint8_t* CellBytes() const { return bitGrid_ ? bitGrid_ + kwBITGRID_HEADER_SIZE : nullptr; }

  pum_cResource* mapData_ = nullptr;
  uint8_t* block_ = nullptr;
  uint32_t size_ = 0;
  pum_sWorldLayer layers_[kwWORLDMAP_MAX_LAYERS];
  int layerCount_ = 0;
  uint16_t maxWidth_ = 0;
  uint16_t maxHeight_ = 0;
  uint16_t gridValue_ = 0;
  const uint8_t* gridTable_ = nullptr;
  uint32_t gridTableSize_ = 0;
  uint8_t* bitGrid_ = nullptr;
  core_cString mapDataName_;
};

// Builds the maps of the display system's world-map cache.
pum_cResource* pum_MakeWorldMap(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params);
