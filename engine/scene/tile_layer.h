// Cluster-map layers: large tiled backgrounds of 16-pixel tiles grouped into
// square clusters. A block map says which cluster covers each cluster cell, a
// cluster set ("lcf") unpacks clusters on demand into an LRU pool whose slots
// carry the clusters' meshes, and a graphics set ("gcf") keeps the tile
// pictures in pages of video memory, uploaded on demand into an LRU pool of
// page slots. Each frame the layer ("2DLayerEx") works out the visible cluster
// cells and acquires or releases the clusters entering or leaving the view;
// the display system draws it as record kind 18. Every count, size, offset and
// index of the files is checked: what breaks a rule is refused or left empty.
#pragma once

#include <cstdint>

#include "engine/framework/framework.h"
#include "engine/render/render.h"
#include "engine/scene/graphic_resource.h"

class core_cParamFile;
class core_cParamNode;
class pum_cDisplayListBase;

// Scene classes that are also render faces have two heap bases; they say which new to use.
#define KW_ENGINE_HEAP_NEW                                                        \
  static void* operator new(size_t size) { return core_MemNew(size); }           \
  static void operator delete(void* pointer) { core_MemFree(pointer); }           \
  static void* operator new(size_t, void* where) { return where; }               \
  static void operator delete(void*, void*) {}

// Tile word: bit 0 flip x, bit 1 flip y, bits 2-15 graphics tile + 1.
inline bool kwTileWordEmpty(uint16_t word) { return word < 4 || (word >> 2) == 16383; }

// For every cluster cell, the cluster covering it (+1; 0: none) in bits 0-13;
// bits 14-15 are the layer's visibility counter.
class pum_cBlockMap : public pum_cResource {
 public:
  // From "FromBoo" (the layer node: "Id", "Width", "Height", data "BlkClust")
  // and "SzCluster" (default 16); nothing with "EdMode" or without the node.
  pum_cBlockMap(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params);
  ~pum_cBlockMap() override { Unload(); }
  void Unload() override;

  // The cell; null outside the map or without cells.
  uint16_t* GetCell(int cx, int cy);
  bool HasCells() const { return cells_ != nullptr; }

  int32_t width = 0, height = 0;  // in tiles
  int32_t layerId = 0;
  int32_t clusterSize = 16;
  int32_t widthInClusters = 0, heightInClusters = 0;

 private:
  uint16_t* cells_ = nullptr;
};

class pum_cLayerGfxSet;

// The clusters of a layer: squares of tile words, raw or packed, unpacked into
// a pool of slots reused in least-recently-released order. The slots' meshes
// carry the texture coordinates of the layer graphics "LayerGfx", which the set
// holds a reference to: layers share a set only when they name the same
// cluster file and graphics file (ClusterSetName).
class pum_cLayerClusterSet : public pum_cResource {
 public:
  // The cache name of the set of a cluster file over a graphics file: both
  // names, a backslash before each '|' and backslash in them, joined by '|',
  // so that two pairs never share a name ("NULL" for the cluster file "NULL").
  static core_cString ClusterSetName(const char* clusterFile, const char* gfxFile);

  struct Record {
    uint32_t offset;     // in "Clusters"
    uint32_t size;       // bytes to the next cluster
    uint32_t listStart;  // its graphics clusters in "VRamClusterID"
    uint32_t listCount;
    uint16_t slot;       // 65535: not pooled
    uint16_t uses;
  };
  struct Slot {
    int16_t next = -1, previous = -1;
    uint16_t* tiles = nullptr;
    int32_t owner = -1;  // the cluster in it
    pum_sClusterMesh* meshes = nullptr;
    pum_sLayerCluster face;
    uint8_t* vertices = nullptr;
  };

  pum_cLayerClusterSet(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params);
  ~pum_cLayerClusterSet() override { Unload(); }
  // Reads "ClusterFile" (the set's name without it).
  bool Load() override;
  void Unload() override;

  void Acquire(int n);
  void Release(int n);
  using pum_cResource::Release;
  // The word at (x, y) of cluster n; null for an empty word or outside.
  const uint16_t* GetTile(int n, int x, int y);
  const Record* GetRecord(int n) const { return n >= 0 && n < count_ ? &records_[n] : nullptr; }
  // The pool slot's cluster face (meshes) of cluster n; null when not pooled.
  const pum_sLayerCluster* GetPooled(int n) const;
  // Cluster n's graphics-cluster list.
  const uint16_t* GetGfxList(int n, int* count) const;

  int GetClusterCount() const { return count_; }
  int GetClusterSize() const { return clusterSize_; }
  int GetPoolSize() const { return poolSize_; }
  // Calls since load: Acquire, Release, and clusters unpacked into a slot.
  uint32_t acquired = 0, released = 0, unpacked = 0;

 private:
  bool Unpack(int n, uint16_t* out) const;
  void BuildMeshes(Slot& slot);
  void FreeMeshes(Slot& slot);
  void Unchain(int s);
  void AppendToTail(int s);

  core_cParamList params_;
  core_cParamFile* file_ = nullptr;
  const uint8_t* packed_ = nullptr;
  uint32_t packedSize_ = 0;
  const uint8_t* gfxIds_ = nullptr;
  uint32_t gfxIdCount_ = 0;
  Record* records_ = nullptr;
  int32_t count_ = 0;
  int32_t clusterSize_ = 0;
  int32_t poolSize_ = 0;
  Slot* slots_ = nullptr;
  uint16_t* tileStore_ = nullptr;
  uint16_t* decode_ = nullptr;
  int32_t decoded_ = -1;
  int32_t* tilePages_ = nullptr;  // while meshes are built: each tile's page, -1 none
  int16_t head_ = -1, tail_ = -1;
  pum_cLayerGfxSet* gfx_ = nullptr;
  int32_t meshesPerSlot_ = 0;
};

// The tile pictures of a layer, in graphics clusters written on demand into
// page slots of video-memory pages; the texture coordinates of every tile of
// every slot precomputed.
class pum_cLayerGfxSet : public pum_cResource, public pum_c2DLayerGfxEx {
 public:
  KW_ENGINE_HEAP_NEW
  struct ClusterRecord {
    uint32_t colour, alpha;  // pixel offsets in the picture data
    uint32_t slotWord;       // page slot << log2(tiles per cluster); 0xFFFFFFFF: none
    uint32_t uses;
  };
  struct PageSlot {
    uint16_t next = 65535, previous = 65535;
    uint16_t cluster = 65535;
    uint16_t x = 0, y = 0;
  };

  pum_cLayerGfxSet(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params);
  ~pum_cLayerGfxSet() override { Unload(); }
  bool Load() override;
  void Unload() override;

  void AcquireVRamCluster(int n);
  void AcquireVRamClusters(const uint16_t* list, int count);
  void ReleaseVRamClusters(const uint16_t* list, int count);
  // The page the tile (1-based) is uploaded on; -1, reported ("Cluster GFX non
  // valide..."), when the tile is unknown or its graphics cluster holds no slot.
  int GetPageOfTile(int tile) const;
  // Left u, top v, right u, bottom v of the word's tile with its flips; null
  // when the tile is unknown or not uploaded.
  const float* GetTileUV(uint16_t word) const;
  const pum_sClusterSlotTextures* GetClusterSlot(int page) const override;
  float GetTileWidthF() const override { return (float)tileWidth_; }
  float GetTileHeightF() const override { return (float)tileHeight_; }

  // The graphics-cluster index table handed to block maps ("BlockList").
  const uint32_t* GetBlockIndex() const { return blockIndex_; }
  int GetPageCount() const { return pageCount_; }
  int GetSlotCount() const { return slotCount_; }
  // Graphics clusters written into pages since load.
  uint32_t uploaded = 0;

 private:
  bool ReadPictures(const char* file, bool topDown);
  void Unchain(int s);
  void AppendToTail(int s);
  int64_t ClusterBytes(int format) const;

  core_cParamList params_;
  core_cParamFile* file_ = nullptr;
  uint8_t* pixels_ = nullptr;
  uint32_t pixelSize_ = 0;
  const uint8_t* palette_ = nullptr;
  PageSlot* slots_ = nullptr;
  int32_t slotCount_ = 0;
  const uint32_t* blockIndex_ = nullptr;  // copied, aligned
  int32_t blockCount_ = 0;
  int32_t shift_ = 0;           // log2(tiles per cluster)
  int32_t tilesPerCluster_ = 1;
  int32_t clusterWidth_ = 256, clusterHeight_ = 64;
  int32_t perRow_ = 1, perColumn_ = 1, perPage_ = 1;
  uint16_t head_ = 65535, tail_ = 65535;
  ClusterRecord* clusters_ = nullptr;
  int32_t clusterCount_ = 0;
  int32_t colourFormat_ = 8, alphaFormat_ = -1;
  float inset_ = 0.5f;
  pum_sClusterSlotTextures* pages_ = nullptr;
  int32_t pageCount_ = 0;
  float* uv_ = nullptr;
  int32_t tileWidth_ = 16, tileHeight_ = 16;
  int32_t textureWidth_ = 1024, textureHeight_ = 1024;
};

// The abstract layer base: a 2D drawable over layer graphics and a block map.
class pum_c2DLayer : public pum_c2DMovable {
 public:
  pum_c2DLayer(const char* name, pum_cDisplayListBase* owner) : pum_c2DMovable(name, owner) {}
  ~pum_c2DLayer() override {}
  virtual void ComputeBounds() = 0;
  // "Resident"; no graphics and no block map.
  virtual bool Load(const core_cParamList* params);
  virtual const uint16_t* GetTileAt(int, int) { return nullptr; }
  void Unload() override;

  pum_cLayerGfxSet* GetGfxSet() const { return gfx_; }
  pum_cBlockMap* GetBlockMap() const { return blockMap_; }
  int GetMapWidth() const { return blockMap_ ? blockMap_->width : 0; }
  int GetMapHeight() const { return blockMap_ ? blockMap_->height : 0; }

 protected:
  pum_cLayerGfxSet* gfx_ = nullptr;
  pum_cBlockMap* blockMap_ = nullptr;
};

// The cluster-map layer ("2DLayerEx").
class pum_cClusterLayer : public pum_c2DLayer, public pum_cGL2DLayerEx {
 public:
  KW_ENGINE_HEAP_NEW
  pum_cClusterLayer(const char* name, pum_cDisplayListBase* owner) : pum_c2DLayer(name, owner) {}
  ~pum_cClusterLayer() override { Unload(); }

  bool Load(const core_cParamList* params) override;
  void ComputeBounds() override;
  // Kind 18 over the node's parallax view; false (nothing updated) without one.
  bool FillRenderRecord(pum_sRenderRecord* record) override;
  const uint16_t* GetTileAt(int x, int y) override;
  const pum_sLayerCluster* GetClusterAt(int cx, int cy) const override;
  const pum_c2DLayerGfxEx* GetGfx() const override { return gfx_; }
  void Unload() override;

  // Acquires the clusters entering the window and releases those leaving it.
  void UpdateWindow(const pum_sRect& current, const pum_sRect& previous);
  pum_cLayerClusterSet* GetClusters() const { return clusters_; }
  const pum_sRect& GetWindow() const { return previous_; }
  const core_cString& GetMapName() const { return mapName_; }

  // "Map%08d" of a counter all layers share, which then advances.
  static core_cString MakeMapName();
  static void ResetMapNames();

 private:
  struct Range {
    int64_t x0, y0, x1, y1;  // inclusive, clamped to the block map
    bool Empty() const { return x1 < x0 || y1 < y0; }
  };
  Range CellRange(const pum_sRect& window) const;
  void AcquireCluster(int n);
  void ReleaseCluster(int n);

  pum_cLayerClusterSet* clusters_ = nullptr;
  int32_t clusterPixelWidth_ = 0, clusterPixelHeight_ = 0;
  pum_sRect previous_;
  core_cString mapName_;
};

class pum_cTextureAtlas;
class pum_cWorldMap;

// The tile-world base: a grid of 16-pixel tiles answering tile, attribute and
// bit-grid queries.
class pum_c2DWorld : public pum_c2DMovable {
 public:
  pum_c2DWorld(const char* name, pum_cDisplayListBase* owner) : pum_c2DMovable(name, owner) {}
  ~pum_c2DWorld() override {}
  virtual bool Load(const core_cParamList* params) = 0;
  // Stores the grid; bounds (0, 0)-(width x 16, height x 16), or the whole
  // 524272-pixel square when it wraps.
  virtual void SetGrid(int width, int height, int a, int b, intptr_t c, bool wrap);
  virtual int GetCellByte(int x, int y) = 0;
  virtual uint32_t GetCellBits(int x, int y) = 0;
  virtual int GetBitGridCellSize() = 0;
  // (cx, cy) in cells.
  virtual void SetCellBits(uint32_t value, int cx, int cy) = 0;
  virtual int GetTile(int layer, int x, int y) = 0;

  int32_t widthTiles = 0, heightTiles = 0;
  int32_t gridA = 0, gridB = 0;
  intptr_t gridC = 0;
  uint8_t wraps = 0;
};

// The tile world ("2DWorld") over a packed world map: the BigFile entry its
// "Map" names (without the key the empty name, which names no entry: without
// map data every query answers 0 and nothing is drawn). The display system
// draws it as kind 8, each tile n of its layers the frame n - 1 of the atlas
// "FrameSet" names (none: "NULL", the default).
class pum_cGL2DWorld : public pum_c2DWorld, public pum_c2DWorldFace {
 public:
  pum_cGL2DWorld(const char* name, pum_cDisplayListBase* owner) : pum_c2DWorld(name, owner) {}
  ~pum_cGL2DWorld() override { Unload(); }
  bool Load(const core_cParamList* params) override;
  // Releases the map and the atlas.
  void Unload() override;
  // False when the view mask leaves out the record's target; else kind 8, the
  // record's world := this, with the cells in view: those under the node's
  // parallax view on a coefficient node, else the whole world, within the map
  // when it does not wrap, at most 512 columns and 512 rows.
  bool FillRenderRecord(pum_sRenderRecord* record) override;
  int GetCellByte(int x, int y) override;
  uint32_t GetCellBits(int x, int y) override;
  int GetBitGridCellSize() override;
  void SetCellBits(uint32_t value, int cx, int cy) override;
  int GetTile(int layer, int x, int y) override;

  // What the display system draws: a world that does not wrap shows each
  // layer once from its top left, one that wraps repeats it.
  int GetLayerCount() const override;
  int GetCellTile(int layer, int x, int y) const override;
  const pum_cAtlasFace* GetTileAtlas() const override;
  const pum_sFrameRecord* GetTileFrame(int tile) const override;

  uint32_t viewMask = 1;
  uint16_t attributeLayer = 65535;
  pum_cWorldMap* GetMap() const { return map_; }
  pum_cTextureAtlas* GetAtlas() const { return atlas_; }

 private:
  pum_cWorldMap* Loaded() const;
  pum_cWorldMap* map_ = nullptr;
  pum_cTextureAtlas* atlas_ = nullptr;
};

// A "2DLayerEx" resource of the display list, loaded with the parameters; null
// without the factory.
pum_c2DLayer* kwCreateLayerResource(pum_cDisplayListBase* list, const char* name, const core_cParamList* params);
// Installs the makers of the block-map, cluster-set and layer-graphics caches
// and registers the "2DWorld" and "2DLayerEx" factories (the rasteriser's
// start-up, after "FrameSet").
void kwRegisterTileResources();
void kwUnregisterTileResources();
