// Block maps, cluster sets, layer graphics and the cluster-map layer.
#include "engine/scene/tile_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/framework/framework.h"
#include "engine/render/render.h"
#include "engine/scene/display_list.h"
#include "engine/scene/layer_task.h"
#include "engine/scene/rasteriser.h"
#include "engine/scene/texture_atlas.h"
#include "engine/scene/world_map.h"

namespace {

// The bytes are joined low byte first, so the data needs no alignment and reads the same on any
// host.
uint32_t Get32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t Get16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// Floor division for cell numbers (truncation would put -1 in cell 0).
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// "name" ending in `ending` in place of its last three characters.
core_cString WithEnding(const char* name, const char* ending) {
  // A name that already has the ending is returned unchanged. Otherwise "level.abc" with "lcf"
  // becomes "level.lcf", and a name shorter than three characters has the ending appended.
  const size_t n = std::strlen(name);
  if (n >= 3 && std::strcmp(name + n - 3, ending) == 0) return core_cString(name);
  std::string text(name);
  if (text.size() >= 3) text.resize(text.size() - 3);
  text += ending;
  return core_cString(text.c_str());
}

// The name with a backslash before each '|' and each backslash: two names so
// written and joined by a bare '|' give back the pair they came from.
std::string EscapedName(const char* name) {
  std::string out;
  for (const char* c = name; *c; ++c) {
    if (*c == '|' || *c == '\\') out += '\\';
    out += *c;
  }
  return out;
}

// The smallest power of two not below v: 64 stays 64 and 65 gives 128. Zero and negative values
// give 1, and growth stops at 2^30 so that the shift cannot overflow.
int NextPowerOfTwo(int64_t v) {
  int p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  return p;
}

// The exponent of a power of two, rounded up for other values: 64 gives 6. The layer graphics use
// it to split block entries by shift and mask.
int Log2(int v) {
  int s = 0;
  while ((1 << s) < v) ++s;
  return s;
}

// An assertion that fails whenever it is reached. Callers still handle the error after it, so they
// do not depend on it stopping the program.
void Report(const char* text) { core_Assert(false, "%s", text); }

// The part of the node's parallax view over its local bounds, in the
// drawable's own units: from the bounds' corner, over the world scale.
pum_sRect ParallaxWindow(const pum_sRenderRecord& record) {
  const pum_sRect& v = record.parallaxRect;
  const pum_sRect& b = record.localRect;
  // A world scale of 0 is replaced by 1 to keep the divisions below finite.
  const float sx = record.worldScaleX != 0.0f ? record.worldScaleX : 1.0f;
  const float sy = record.worldScaleY != 0.0f ? record.worldScaleY : 1.0f;
  pum_sRect window;
  // With bounds starting at 100, a view starting at 150 and a scale of 2, the window starts at
  // (150 - 100) / 2 = 25. A view that misses the bounds gives an end before the start, which
  // CellRange treats as empty.
  window.Set(std::max(0.0f, v.x0 - b.x0) / sx, std::max(0.0f, v.y0 - b.y0) / sy, (std::min(v.x1, b.x1) - b.x0) / sx,
             (std::min(v.y1, b.y1) - b.y0) / sy);
  return window;
}

// Columns and rows of world cells drawn at most: 8192 units each way.
constexpr int64_t kMaxWorldCells = 512;

// The cell of a coordinate, rounded down or up, within +-2^40 cells.
int64_t WorldCell(float v, bool up) {
  // The limit is applied while the value is still a double, because converting a double too large
  // for int64_t is undefined.
  const double c = up ? std::ceil((double)v / pum_c2DWorldFace::kCellSize) : std::floor((double)v / pum_c2DWorldFace::kCellSize);
  const double limit = 1099511627776.0;
  return (int64_t)(c < -limit ? -limit : c > limit ? limit : c);
}

}  // namespace

// ---------------------------------------------------------------------------
// Block map

pum_cBlockMap::pum_cBlockMap(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params)
    : pum_cResource(cache, name) {
  // In editor mode, or without the "FromBoo" layer node, the map is left without cells. GetCell
  // then answers null for any position.
  if (!params || params->GetInt("EdMode", 0)) return;
  core_cParamNode* layer = static_cast<core_cParamNode*>(params->GetPointer("FromBoo"));
  if (!layer) return;
  layerId = core_TextToInt(layer->GetString("Id", "0"));
  width = core_TextToInt(layer->GetString("Width", "0"));
  height = core_TextToInt(layer->GetString("Height", "0"));
  clusterSize = params->GetInt("SzCluster", 16);
  if (width <= 0 || height <= 0 || clusterSize < 1) return;
  // Rounded up so that a partly filled last cluster counts: 100 tiles in clusters of 16 give 7.
  // The sum is made in 64 bits because a width near the int limit would overflow.
  widthInClusters = (int32_t)(((int64_t)width + clusterSize - 1) / clusterSize);
  heightInClusters = (int32_t)(((int64_t)height + clusterSize - 1) / clusterSize);
  core_cParamNode* cells = kwFindInLayer(layer, "BlkClust");
  const int64_t bytes = (int64_t)widthInClusters * heightInClusters * 2;
  // A chunk shorter than the grid is refused whole, so each index GetCell accepts lies inside the
  // copy.
  if (!cells || !cells->GetData() || (int64_t)cells->GetDataSize() < bytes) return;
  // The map needs its own writable copy: UpdateWindow keeps a counter in the top two bits of each
  // cell.
  cells_ = static_cast<uint16_t*>(core_MemAlloc((size_t)bytes));
  std::memcpy(cells_, cells->GetData(), (size_t)bytes);
}

void pum_cBlockMap::Unload() {
  core_MemFree(cells_);
  cells_ = nullptr;
}

uint16_t* pum_cBlockMap::GetCell(int cx, int cy) {
  if (!cells_ || cx < 0 || cy < 0 || cx >= widthInClusters || cy >= heightInClusters) return nullptr;
  // The address is that of the live cell, so callers can change it; it is valid until Unload.
  return &cells_[(size_t)cy * widthInClusters + cx];
}

// ---------------------------------------------------------------------------
// Cluster set

pum_cLayerClusterSet::pum_cLayerClusterSet(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params)
    : pum_cResource(cache, name), params_(params) {}

core_cString pum_cLayerClusterSet::ClusterSetName(const char* clusterFile, const char* gfxFile) {
  // "NULL" stays the name no cache finds.
  if (std::strcmp(clusterFile, "NULL") == 0) return core_cString(clusterFile);
  // Both files are in the name because the meshes depend on both: the same clusters drawn with
  // other graphics must be another set. Escaping keeps the bar between the names unambiguous.
  return core_cString((EscapedName(clusterFile) + "|" + EscapedName(gfxFile)).c_str());
}

bool pum_cLayerClusterSet::Load() {
  Unload();
  // The parameter file stays open in memory for the life of the set, since packed_ and gfxIds_
  // point into its chunks instead of copying them.
  file_ = new core_cParamFile;
  // The set's own name joins two file names, so the real file comes from "ClusterFile"; the name
  // is only the fallback.
  const char* fileName = params_.GetString("ClusterFile", name_.GetText());
  if (!file_->Load(WithEnding(fileName, "lcf").GetText(), false) || !file_->GetTree()) return false;
  core_cParamNode* root = file_->GetTree();
  core_cParamNode* clusters = root->Find("Clusters", true);
  core_cParamNode* offsets = root->Find("ClusterOffsets", true);
  core_cParamNode* ids = root->Find("VRamClusterID", true);
  if (!clusters || !clusters->GetData()) Report("Chunk clusters compressés absent...");
  if (!offsets || !offsets->GetData()) Report("Chunk offsets vers clusters compressés absent...");
  if (!ids || !ids->GetData()) Report("Chunk offsets vers index VRam Cluster absent...");
  clusterSize_ = root->GetInt("SzCluster", 0);
  // With 104 the full cluster has 104 * 104 * 6 = 64896 vertices, while 105 would give 66150 and
  // pass 65535.
  if (clusterSize_ <= 0 || clusterSize_ > 104) {
    // size² x 6 vertices must fit a 16-bit count.
    Report("Taille LayerCluster incorrecte...");
    clusterSize_ = 0;
  }
  // The caller's pool size comes first, then the file's. The upper limit of 4096 also keeps slot
  // numbers within the int16_t chain links and away from the mark 65535.
  poolSize_ = params_.GetInt("MaxLayerClusters", 0);
  if (poolSize_ <= 0) poolSize_ = root->GetInt("NbLayerClusters", 0);
  if (poolSize_ <= 0 || poolSize_ > 4096) {
    Report("Nombre de LayerCluster incorrect...");
    poolSize_ = 0;
  }
  if (!clusters || !clusters->GetData() || !offsets || !offsets->GetData() || !ids || !ids->GetData() ||
      !clusterSize_ || !poolSize_)
    return false;
  packed_ = clusters->GetData();
  packedSize_ = clusters->GetDataSize();
  gfxIds_ = ids->GetData();
  gfxIdCount_ = ids->GetDataSize() / 2;
  const uint32_t table = offsets->GetDataSize();
  // Each record takes 12 bytes and the last one only closes the one before it, so a single cluster
  // already needs 24 bytes.
  if (table % 12 != 0 || table < 24) {
    core_DebugPrint("\nClusters %s: offset table of %u bytes", name_.GetText(), table);
    return false;
  }
  // Offsets ascending inside the packed data, lists ascending inside the ids.
  const int32_t n = (int32_t)(table / 12 - 1);
  const uint8_t* o = offsets->GetData();
  // The closing record is checked too. With all offsets ascending and inside their data, the
  // differences taken below cannot wrap, and Unpack and GetGfxList stay inside the chunks.
  for (int32_t i = 0; i <= n; ++i) {
    const uint32_t off = Get32(o + 12 * i), list = Get32(o + 12 * i + 4);
    const bool ascending = i == 0 || (off >= Get32(o + 12 * (i - 1)) && list >= Get32(o + 12 * (i - 1) + 4));
    if (off > packedSize_ || list > gfxIdCount_ || !ascending) {
      core_DebugPrint("\nClusters %s: record %d out of its data", name_.GetText(), i);
      return false;
    }
  }
  records_ = static_cast<Record*>(core_MemAlloc(sizeof(Record) * (size_t)n));
  for (int32_t i = 0; i < n; ++i) {
    Record& r = records_[i];
    r.offset = Get32(o + 12 * i);
    // Sizes are not stored: they are the distance to the next record. Offsets 0, 100 and 250 give
    // clusters of 100 and 150 bytes.
    r.size = Get32(o + 12 * (i + 1)) - r.offset;
    r.listStart = Get32(o + 12 * i + 4);
    r.listCount = Get32(o + 12 * (i + 1) + 4) - r.listStart;
    // 65535 means that the cluster is in no slot.
    r.slot = 65535;
    r.uses = 0;
  }
  count_ = n;
  gfx_ = static_cast<pum_cLayerGfxSet*>(params_.GetPointer("LayerGfx"));
  if (gfx_) gfx_->AddRef();  // the meshes are built from it for as long as the set lives
  // A cluster can have one mesh per texture page. At least one entry is kept so that the
  // allocation is never empty.
  meshesPerSlot_ = gfx_ && gfx_->GetPageCount() > 0 ? gfx_->GetPageCount() : 1;
  const size_t words = (size_t)clusterSize_ * clusterSize_;
  tileStore_ = static_cast<uint16_t*>(core_MemAlloc(words * 2 * (size_t)poolSize_));
  std::memset(tileStore_, 0, words * 2 * (size_t)poolSize_);
  // Room for one cluster outside the pool, which GetTile fills when a tile is asked of a cluster
  // that has no slot.
  decode_ = static_cast<uint16_t*>(core_MemAlloc(words * 2));
  tilePages_ = static_cast<int32_t*>(core_MemAlloc(words * sizeof(int32_t)));
  slots_ = new Slot[poolSize_];
  for (int s = 0; s < poolSize_; ++s) {
    Slot& slot = slots_[s];
    slot.tiles = tileStore_ + words * (size_t)s;
    // All slots start in one chain, in order. The chain holds the slots whose cluster nobody uses;
    // Acquire takes from the head and Release appends at the tail, so the slot free for longest is
    // reused first.
    slot.previous = (int16_t)(s - 1);
    slot.next = (int16_t)(s + 1 < poolSize_ ? s + 1 : -1);
    slot.meshes = static_cast<pum_sClusterMesh*>(core_MemAlloc(sizeof(pum_sClusterMesh) * (size_t)meshesPerSlot_));
    // Room for six vertices for each tile. A tile belongs to one page at most, so the meshes of
    // all pages together fit in this one block.
    slot.vertices = static_cast<uint8_t*>(core_MemAlloc(words * 6 * sizeof(kwMeshVertex2D)));
  }
  head_ = 0;
  tail_ = (int16_t)(poolSize_ - 1);
  return true;
}

void pum_cLayerClusterSet::Unload() {
  // Renderer meshes are freed first, because their handles are stored in the arrays released right
  // after. The test of slots_ covers a load that failed before the pool was made.
  for (int s = 0; slots_ && s < poolSize_; ++s) {
    FreeMeshes(slots_[s]);
    core_MemFree(slots_[s].meshes);
    core_MemFree(slots_[s].vertices);
  }
  delete[] slots_;
  slots_ = nullptr;
  core_MemFree(tileStore_);
  core_MemFree(decode_);
  core_MemFree(tilePages_);
  core_MemFree(records_);
  tileStore_ = decode_ = nullptr;
  tilePages_ = nullptr;
  records_ = nullptr;
  count_ = 0;
  // Without this a later load could take the number of an old decoded cluster for one of its own.
  decoded_ = -1;
  head_ = tail_ = -1;
  delete file_;
  file_ = nullptr;
  // These pointed into the file just deleted.
  packed_ = gfxIds_ = nullptr;
  if (gfx_) gfx_->Release();
  gfx_ = nullptr;
}

bool pum_cLayerClusterSet::Unpack(int n, uint16_t* out) const {
  const size_t bytes = (size_t)clusterSize_ * clusterSize_ * 2;
  const Record& r = records_[n];
  bool ok;
  // A cluster is compressed only when its data is smaller than its tile words. With a cluster size
  // of 16 the words take 512 bytes: a record of 512 or more is copied, a shorter one goes through
  // the LZSS decoder.
  if (r.size >= bytes) {
    std::memcpy(out, packed_ + r.offset, bytes);
    ok = true;
  } else {
    // A decoding short or long of the cluster's words gives an empty cluster.
    ok = kwLzssDecode(packed_ + r.offset, (int)r.size, out, (int)bytes) == (int)bytes;
  }
  if (!ok) std::memset(out, 0, bytes);
  return ok;
}

void pum_cLayerClusterSet::Unchain(int s) {
  Slot& slot = slots_[s];
  // A slot without a previous one is either the head or not chained at all. The comparison with
  // head_ tells them apart, so unchaining a slot in use changes nothing; the tail works the same
  // way.
  if (slot.previous >= 0) slots_[slot.previous].next = slot.next; else if (head_ == s) head_ = slot.next;
  if (slot.next >= 0) slots_[slot.next].previous = slot.previous; else if (tail_ == s) tail_ = slot.previous;
  slot.next = slot.previous = -1;
}

void pum_cLayerClusterSet::AppendToTail(int s) {
  Slot& slot = slots_[s];
  slot.previous = tail_;
  slot.next = -1;
  // With an empty chain the slot becomes head as well as tail.
  if (tail_ >= 0) slots_[tail_].next = (int16_t)s; else head_ = (int16_t)s;
  tail_ = (int16_t)s;
}

void pum_cLayerClusterSet::FreeMeshes(Slot& slot) {
  // Only meshes counted in the face are freed. BuildMeshes does not count one whose handle could
  // not be made.
  for (int i = 0; i < slot.face.meshCount; ++i)
    if (slot.meshes[i].meshSlot >= 0) kwMeshFree(slot.meshes[i].meshSlot);
  slot.face.meshCount = 0;
  slot.face.meshes = nullptr;
}

void pum_cLayerClusterSet::Acquire(int n) {
  // Counted before the range test, so calls with a bad number are included.
  ++acquired;
  if (n < 0 || n >= count_) return;
  Record& r = records_[n];
  // Only the first user has work to do; the others just raise the count.
  if (r.uses++ > 0) return;
  // A cluster released earlier keeps its slot until another one takes it. Coming back in time, it
  // only leaves the free chain, with no unpacking and no mesh building.
  if (r.slot != 65535) {
    Unchain(r.slot);
    return;
  }
  // Each slot is in use. The use stays counted and Release accepts it, but the cluster has no slot
  // and GetPooled returns null for it.
  if (head_ < 0) {
    Report("Plus de cluster layer disponible...\n");
    return;
  }
  const int s = head_;
  Unchain(s);
  Slot& slot = slots_[s];
  // The former owner has to forget the slot before its contents are replaced, or it would show the
  // new cluster's tiles.
  if (slot.owner >= 0) records_[slot.owner].slot = 65535;
  FreeMeshes(slot);
  slot.owner = n;
  r.slot = (uint16_t)s;
  Unpack(n, slot.tiles);
  ++unpacked;
  BuildMeshes(slot);
}

void pum_cLayerClusterSet::Release(int n) {
  ++released;
  if (n < 0 || n >= count_) return;
  Record& r = records_[n];
  if (r.uses == 0) return;
  // The slot only joins the free chain; its tiles and meshes stay until Acquire gives it to
  // another cluster.
  if (--r.uses == 0 && r.slot != 65535) AppendToTail(r.slot);
}

const uint16_t* pum_cLayerClusterSet::GetTile(int n, int x, int y) {
  if (n < 0 || n >= count_ || x < 0 || y < 0 || x >= clusterSize_ || y >= clusterSize_) return nullptr;
  const uint16_t* tiles;
  // A pooled cluster is read straight from its slot. Any other is unpacked into decode_ without
  // touching the pool or the use counts, and decoded_ spares the work for repeated questions about
  // the same cluster. A pointer into decode_ holds only until another such cluster is asked for.
  if (records_[n].slot != 65535) {
    tiles = slots_[records_[n].slot].tiles;
  } else {
    if (decoded_ != n) {
      Unpack(n, decode_);
      decoded_ = n;
    }
    tiles = decode_;
  }
  const uint16_t* word = &tiles[(size_t)y * clusterSize_ + x];
  // A position outside the cluster and an empty tile give the same answer, null.
  return kwTileWordEmpty(*word) ? nullptr : word;
}

const pum_sLayerCluster* pum_cLayerClusterSet::GetPooled(int n) const {
  if (n < 0 || n >= count_ || records_[n].slot == 65535) return nullptr;
  return &slots_[records_[n].slot].face;
}

const uint16_t* pum_cLayerClusterSet::GetGfxList(int n, int* count) const {
  *count = 0;
  if (n < 0 || n >= count_) return nullptr;
  *count = (int)records_[n].listCount;
  // The list is in file byte order and may be unaligned, so its entries must be read through
  // Get16, as the graphics set does.
  return reinterpret_cast<const uint16_t*>(gfxIds_) + records_[n].listStart;
}

void pum_cLayerClusterSet::BuildMeshes(Slot& slot) {
  slot.face.meshes = slot.meshes;
  slot.face.meshCount = 0;
  // Without graphics there are no pages or texture coordinates, so the face stays valid with no
  // meshes.
  if (!gfx_) return;
  const int words = clusterSize_ * clusterSize_;
  const float w = gfx_->GetTileWidthF(), h = gfx_->GetTileHeightF();
  // Each tile's page asked once: a tile without one is reported once and left out.
  for (int i = 0; i < words; ++i)
    tilePages_[i] = kwTileWordEmpty(slot.tiles[i]) ? -1 : gfx_->GetPageOfTile(slot.tiles[i] >> 2);
  uint8_t* memory = slot.vertices;
  for (int page = 0; page < meshesPerSlot_; ++page) {
    int tiles = 0;
    // The tiles are counted first because kwMeshBegin needs the vertex count before any vertex is
    // given.
    for (int i = 0; i < words; ++i)
      if (tilePages_[i] == page) ++tiles;
    if (!tiles) continue;
    const pum_sClusterSlotTextures* textures = gfx_->GetClusterSlot(page);
    if (textures && textures->colour >= 0) kwRenderBindTexture(0, textures->colour, 0);
    if (textures && textures->alpha >= 0) kwRenderBindTexture(1, textures->alpha, 0);
    pum_sClusterMesh& mesh = slot.meshes[slot.face.meshCount];
    // The vertex calls below go into this mesh until it is uploaded, so meshes are built one after
    // another and never nested.
    mesh.meshSlot = kwMeshBegin(memory, tiles * 6, 1);
    mesh.word = 0;
    mesh.vertexCount = (uint16_t)(tiles * 6);
    mesh.gfxSlot = (uint16_t)page;
    if (mesh.meshSlot >= 0) {
      for (int i = 0; i < words; ++i) {
        const uint16_t word = slot.tiles[i];
        if (tilePages_[i] != page) continue;
        const float* uv = gfx_->GetTileUV(word);
        if (!uv) continue;
        // The index runs row by row: with a cluster size of 16, tile 35 is column 3 of row 2.
        // Positions are relative to the cluster's corner.
        const float x = (float)(i % clusterSize_) * w, y = (float)(i / clusterSize_) * h;
        // Two triangles per tile. Each corner pairs a texture coordinate with a position, so a
        // flip changes only the coordinates and never the shape.
        const float corners[6][4] = {{uv[0], uv[1], x, y},         {uv[2], uv[1], x + w, y},
                                     {uv[2], uv[3], x + w, y + h}, {uv[0], uv[3], x, y + h},
                                     {uv[0], uv[1], x, y},         {uv[2], uv[3], x + w, y + h}};
        for (const auto& c : corners) {
          kwRenderColor(1.0f, 1.0f, 1.0f, 1.0f);
          kwRenderTexCoord(0, c[0], c[1]);
          kwRenderVertex(c[2], c[3], 0.0f);
        }
      }
      kwMeshRewind();
      kwMeshUpload(mesh.meshSlot, memory);
      // A mesh joins the face only after its upload. When no handle could be made, the next page
      // reuses this entry.
      ++slot.face.meshCount;
    }
    kwRenderBindTexture(0, -1, 0);
    // The next page's vertices follow this page's in the shared block, which must therefore live
    // as long as the slot.
    memory += (size_t)tiles * 6 * sizeof(kwMeshVertex2D);
  }
}

// ---------------------------------------------------------------------------
// Layer graphics

pum_cLayerGfxSet::pum_cLayerGfxSet(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params)
    : pum_cResource(cache, name), params_(params) {
  tileHeight_ = params_.GetInt("TileHeight", 16);
  tileWidth_ = params_.GetInt("TileWidth", 16);
  textureHeight_ = params_.GetInt("TextureHeight", 1024);
  textureWidth_ = params_.GetInt("TextureWidth", 1024);
}

// The bytes one graphics cluster takes in the picture data. At 256 by 64 that is 16384 texels:
// 8192 bytes with 4-bit pixels, 16384 with 8-bit and 65536 with 32-bit. The odd texel of a 4-bit
// cluster is rounded up to a whole byte.
int64_t pum_cLayerGfxSet::ClusterBytes(int format) const {
  const int64_t texels = (int64_t)clusterWidth_ * clusterHeight_;
  switch (format) {
    case kwTexFormatPal4:
    case kwTexFormatPal4b:
      return (texels + 1) / 2;
    case kwTexFormatPal8:
    case kwTexFormatGrey8:
    case kwTexFormatGrey8b:
      return texels;
    case kwTexFormat555:
    case kwTexFormat565:
      return texels * 2;
    case kwTexFormatArgb32:
    case kwTexFormatArgb32b:
      return texels * 4;
    default:
      // Callers upload only when the size is above 0, so such a format leaves the page's texels
      // untouched.
      return -1;  // a format whose pixels are not read here
  }
}

bool pum_cLayerGfxSet::ReadPictures(const char* file, bool topDown) {
  if (std::strcmp(file, "NULL") == 0) return false;
  const uint32_t size = kwDataFileSize(file);
  if (size == 0 || !kwDataFileOpen(file, 0)) return false;
  // The switch affects only this allocation and is put back at once. Load asks for it when the
  // pixels are needed just until it returns.
  if (topDown) core_MemSetTopDown(1);
  pixels_ = static_cast<uint8_t*>(core_MemAlloc(size));
  if (topDown) core_MemSetTopDown(0);
  const bool read = kwDataFileRead(0, pixels_, size) == size;
  const bool closed = kwDataFileClose(0) == 0;
  pixelSize_ = size;
  // The buffer stays in pixels_ even after a short read, and Unload frees it.
  return read && closed;
}

bool pum_cLayerGfxSet::Load() {
  Unload();
  file_ = new core_cParamFile;
  if (!file_->Load(WithEnding(name_.GetText(), "gcf").GetText(), false) || !file_->GetTree()) return false;
  core_cParamNode* root = file_->GetTree();
  int requested = params_.GetInt("MaxVRamClusters", 0);
  // Two ways of working. Without "MaxVRamClusters" the slots are filled during the load and the
  // pixels are then dropped; with it that many slots exist, and the pixels stay in memory for
  // uploads as clusters come into view.
  const bool allNow = requested == 0;
  core_cParamNode* blk = root->Find("BlkIndex", true);
  inset_ = root->GetFloat("UVOffset", 0.5f);
  core_cParamNode* gfx = root->Find("Gfx", true);
  const char* pictures = gfx ? gfx->GetString("GfxFile", "NULL") : "NULL";
  if (!ReadPictures(pictures, allNow)) return false;
  core_cParamNode* palette = gfx ? gfx->Find("Palette", true) : nullptr;
  // 768 bytes are 256 entries of three bytes; a shorter palette is ignored. The pointer stays
  // inside the file, which is kept.
  palette_ = palette && palette->GetDataSize() >= 768 ? palette->GetData() : nullptr;
  core_cParamNode* index = root->Find("ClustIndex", true);
  colourFormat_ = root->GetInt("BufferFormat", 8);
  alphaFormat_ = root->GetInt("BufferAlphaFormat", -1);
  clusterWidth_ = root->GetInt("ClusterWidth", 256);
  clusterHeight_ = root->GetInt("ClusterHeight", 64);
  // Beyond refusing unusable files, these tests keep the divisors below from being 0: each cluster
  // holds at least one tile and each page at least one cluster.
  if (tileWidth_ < 1 || tileHeight_ < 1 || clusterWidth_ < tileWidth_ || clusterHeight_ < tileHeight_ ||
      textureWidth_ < clusterWidth_ || textureHeight_ < clusterHeight_ || textureWidth_ > 8192 ||
      textureHeight_ > 8192) {
    core_DebugPrint("\nLayer graphics %s: sizes that hold no tile", name_.GetText());
    return false;
  }
  // With the default sizes a cluster of 256 by 64 holds 16 * 4 = 64 tiles of 16 by 16, so shift_
  // is 6. A page of 1024 by 1024 holds 4 clusters per row and 16 per column, so perPage_ is 64.
  const int64_t tilesInCluster = (int64_t)(clusterWidth_ / tileWidth_) * (clusterHeight_ / tileHeight_);
  // Rounded up to a power of two so that a block entry splits into cluster number above and tile
  // number below. The padding tile numbers also get coordinates in uv_, so each masked value has a
  // record.
  tilesPerCluster_ = NextPowerOfTwo(tilesInCluster);
  shift_ = Log2(tilesPerCluster_);
  perRow_ = textureWidth_ / clusterWidth_;
  perColumn_ = textureHeight_ / clusterHeight_;
  perPage_ = perRow_ * perColumn_;
  if (blk && blk->GetData()) {
    // One 32-bit entry per tile, copied so that later lookups are aligned and in host byte order.
    blockCount_ = (int32_t)(blk->GetDataSize() / 4);
    uint32_t* copy = static_cast<uint32_t*>(core_MemAlloc(sizeof(uint32_t) * (size_t)(blockCount_ ? blockCount_ : 1)));
    for (int i = 0; i < blockCount_; ++i) copy[i] = Get32(blk->GetData() + 4 * i);
    blockIndex_ = copy;
  }
  if (index && index->GetData()) {
    clusterCount_ = (int32_t)(index->GetDataSize() / 16);
    clusters_ = static_cast<ClusterRecord*>(core_MemAlloc(sizeof(ClusterRecord) * (size_t)(clusterCount_ ? clusterCount_ : 1)));
    for (int i = 0; i < clusterCount_; ++i) {
      const uint8_t* r = index->GetData() + 16 * i;
      // Only the first 8 of the 16 bytes are read. All bits set in the slot word means that the
      // cluster is in no slot, and the use count starts at 0.
      clusters_[i] = ClusterRecord{Get32(r), Get32(r + 4), 0xFFFFFFFFu, 0};
    }
  }
  slotCount_ = allNow ? root->GetInt("NbVramClusters", 0) : requested;
  // More slots than graphics clusters hold nothing.
  if (slotCount_ > clusterCount_) slotCount_ = clusterCount_;
  // 65535 marks the end of the chain and an empty slot, so it must not be the number of a real
  // one.
  if (slotCount_ > 65534) slotCount_ = 65534;
  if (slotCount_ < 1) {
    core_DebugPrint("\nLayer graphics %s: no page slot", name_.GetText());
    return false;
  }
  slots_ = new PageSlot[slotCount_];
  for (int s = 0; s < slotCount_; ++s) {
    PageSlot& slot = slots_[s];
    slot.previous = (uint16_t)(s == 0 ? 65535 : s - 1);
    slot.next = (uint16_t)(s + 1 < slotCount_ ? s + 1 : 65535);
    // Slots fill a page row by row, then the next page. With 4 per row and 64 per page, slot 70 is
    // on page 1 at x = (70 % 4) * 256 = 512 and y = (6 / 4) * 64 = 64.
    slot.x = (uint16_t)((s % perRow_) * clusterWidth_);
    slot.y = (uint16_t)(((s % perPage_) / perRow_) * clusterHeight_);
  }
  head_ = 0;
  tail_ = (uint16_t)(slotCount_ - 1);
  // Texture coordinates of every tile of every slot, four flips each.
  const int tilesPerRow = clusterWidth_ / tileWidth_;
  // Sixteen floats per tile: four flips of four coordinates. They depend only on the slot, not on
  // the cluster in it, so they are computed once and stay right when a slot changes cluster.
  uv_ = static_cast<float*>(core_MemAlloc(sizeof(float) * 16 * (size_t)tilesPerCluster_ * (size_t)slotCount_));
  for (int s = 0; s < slotCount_; ++s)
    for (int t = 0; t < tilesPerCluster_; ++t) {
      const float x = (float)(slots_[s].x + (t % tilesPerRow) * tileWidth_);
      const float y = (float)(slots_[s].y + (t / tilesPerRow) * tileHeight_);
      // The inset keeps sampling off the neighbouring tiles. A tile at x 16, width 16, with inset
      // 0.5 in a texture of 1024 runs from 16.5/1024 to 31.5/1024.
      const float l = (x + inset_) / textureWidth_, top = (y + inset_) / textureHeight_;
      const float r = (x + tileWidth_ - inset_) / textureWidth_, b = (y + tileHeight_ - inset_) / textureHeight_;
      // The order matches the flip number of GetTileUV: 0 plain, 1 left and right swapped, 2 top
      // and bottom swapped, 3 both.
      const float records[4][4] = {{l, top, r, b}, {r, top, l, b}, {l, b, r, top}, {r, b, l, top}};
      std::memcpy(uv_ + 16 * ((size_t)s * tilesPerCluster_ + t), records, sizeof records);
    }
  // Rounded up: 65 slots at 64 per page need 2 pages.
  pageCount_ = (slotCount_ + perPage_ - 1) / perPage_;
  pages_ = new pum_sClusterSlotTextures[pageCount_];
  // Page names come from the counter the empty textures of the texture cache
  // use: textures of one name share a slot, so two counters would hand a page
  // a cache texture's slot.
  for (int p = 0; p < pageCount_; ++p) {
    char texture[16];
    // Each page takes two numbers, the even offset for its colour texture and the odd one for its
    // alpha.
    std::snprintf(texture, sizeof texture, "Tex%03d", g_pumTextureNameCounter + 2 * p);
    pages_[p].colour = kwTextureCreate(nullptr, textureWidth_, textureHeight_, colourFormat_, texture, 1, 1, 0, 0, 0, 1,
                                       palette_, 0);
    if (alphaFormat_ >= 0) {
      std::snprintf(texture, sizeof texture, "Tex%03d", g_pumTextureNameCounter + 2 * p + 1);
      pages_[p].alpha = kwTextureCreate(nullptr, textureWidth_, textureHeight_, alphaFormat_, texture, 1, 1, 0, 0, 0,
                                        1, palette_, 0);
    }
    if (pages_[p].colour < 0 || (alphaFormat_ >= 0 && pages_[p].alpha < 0)) {
      if (kwDataFileCheckError()) kwFatalHandler(nullptr);
      Report("(pum_c2DLayerGfxEx) Buffer de texture sature!\n");
    }
  }
  // The counter moves on by two per page even without alpha textures, so the next names start
  // after this whole range.
  g_pumTextureNameCounter += 2 * pageCount_;
  if (allNow) {
    // Each of these clusters gets one use that belongs to the set itself. As long as layers
    // release only what they acquired, the count stays above 0 and the slot is never handed to
    // another cluster.
    for (int i = 0; i < slotCount_; ++i) AcquireVRamCluster(i);
    core_MemFree(pixels_);
    // From here on AcquireVRamCluster finds no pixels and uploads nothing more.
    pixels_ = nullptr;
    pixelSize_ = 0;
  }
  return true;
}

void pum_cLayerGfxSet::Unload() {
  core_MemFree(uv_);
  uv_ = nullptr;
  // The loops and tests also cover a load that stopped half way. Load calls this first, so loading
  // again starts from an empty set.
  for (int p = 0; pages_ && p < pageCount_; ++p) {
    kwTextureRelease(pages_[p].colour);
    if (pages_[p].alpha >= 0) kwTextureRelease(pages_[p].alpha);
  }
  delete[] pages_;
  pages_ = nullptr;
  pageCount_ = 0;
  delete[] slots_;
  slots_ = nullptr;
  slotCount_ = 0;
  core_MemFree(pixels_);
  pixels_ = nullptr;
  core_MemFree(const_cast<uint32_t*>(blockIndex_));
  blockIndex_ = nullptr;
  blockCount_ = 0;
  core_MemFree(clusters_);
  clusters_ = nullptr;
  clusterCount_ = 0;
  delete file_;
  file_ = nullptr;
  // It pointed into the deleted file.
  palette_ = nullptr;
  // 65535 is the empty chain, which makes AcquireVRamCluster report that no slot is left.
  head_ = tail_ = 65535;
}

// The same chain as in the cluster set, with 65535 in place of -1. Unchaining a slot that is not
// in the chain changes nothing.
void pum_cLayerGfxSet::Unchain(int s) {
  PageSlot& slot = slots_[s];
  if (slot.previous != 65535) slots_[slot.previous].next = slot.next; else if (head_ == s) head_ = slot.next;
  if (slot.next != 65535) slots_[slot.next].previous = slot.previous; else if (tail_ == s) tail_ = slot.previous;
  slot.next = slot.previous = 65535;
}

void pum_cLayerGfxSet::AppendToTail(int s) {
  PageSlot& slot = slots_[s];
  slot.previous = tail_;
  slot.next = 65535;
  if (tail_ != 65535) slots_[tail_].next = (uint16_t)s; else head_ = (uint16_t)s;
  tail_ = (uint16_t)s;
}

void pum_cLayerGfxSet::AcquireVRamCluster(int n) {
  // Without slots, as after a failed load, nothing is counted either.
  if (n < 0 || n >= clusterCount_ || !slots_) return;
  ClusterRecord& c = clusters_[n];
  if (c.uses++ > 0) return;
  // A cluster released but not yet replaced still has its texels in the page, so it only leaves
  // the free chain. The slot's own cluster number is compared as well, to be sure that both sides
  // agree.
  if (c.slotWord != 0xFFFFFFFFu) {
    const int s = (int)(c.slotWord >> shift_);
    if (s < slotCount_ && slots_[s].cluster == n) {
      Unchain(s);
      return;
    }
  }
  if (head_ == 65535) {
    core_DebugPrint("Plus de cluster VRam dispo...\n");
    Report("Plus de cluster VRam dispo...\n");
    return;
  }
  const int s = head_;
  Unchain(s);
  PageSlot& slot = slots_[s];
  // The cluster that loses the slot must forget it, or its tiles would be drawn with the new
  // cluster's texels.
  if (slot.cluster != 65535) clusters_[slot.cluster].slotWord = 0xFFFFFFFFu;
  slot.cluster = (uint16_t)n;
  // Stored shifted, in the layout of a block entry: with shift 6, slot 70 becomes 4480. Readers
  // shift it back down to get the slot.
  c.slotWord = (uint32_t)s << shift_;
  const int page = s / perPage_;
  // A cluster whose pixels leave the picture data is never written.
  const int64_t colourBytes = ClusterBytes(colourFormat_), alphaBytes = ClusterBytes(alphaFormat_);
  const uint8_t* pal = colourFormat_ == 7 || colourFormat_ == 2 ? palette_ : nullptr;
  if (pixels_ && colourBytes > 0 && (int64_t)c.colour + colourBytes <= (int64_t)pixelSize_ && pages_[page].colour >= 0) {
    kwTextureUpdate(pages_[page].colour, slot.x, slot.y, clusterWidth_, clusterHeight_, pixels_ + c.colour, colourFormat_,
                    1, 1, 0, 0, 0, pal);
    // Only colour uploads are counted.
    ++uploaded;
  }
  if (pixels_ && alphaBytes > 0 && pages_[page].alpha >= 0 && (int64_t)c.alpha + alphaBytes <= (int64_t)pixelSize_)
    kwTextureUpdate(pages_[page].alpha, slot.x, slot.y, clusterWidth_, clusterHeight_, pixels_ + c.alpha, alphaFormat_,
                    1, 1, 0, 0, 0, alphaFormat_ == 7 || alphaFormat_ == 2 ? palette_ : nullptr);
}

void pum_cLayerGfxSet::AcquireVRamClusters(const uint16_t* list, int count) {
  // The entries are read bytewise because the list points into file data. A null list or a count
  // of 0 does nothing.
  for (int i = 0; list && i < count; ++i) AcquireVRamCluster(Get16(reinterpret_cast<const uint8_t*>(list + i)));
}

void pum_cLayerGfxSet::ReleaseVRamClusters(const uint16_t* list, int count) {
  for (int i = 0; list && i < count; ++i) {
    const int n = Get16(reinterpret_cast<const uint8_t*>(list + i));
    // Numbers outside the table and clusters with no use left are skipped, so a surplus release
    // cannot make the count wrap.
    if (n >= clusterCount_ || clusters_[n].uses == 0) continue;
    ClusterRecord& c = clusters_[n];
    if (--c.uses > 0 || c.slotWord == 0xFFFFFFFFu) continue;
    const int s = (int)(c.slotWord >> shift_);
    // The texels stay in place. The slot goes to the end of the chain and is reused only after
    // those freed before it.
    if (s < slotCount_ && slots_[s].cluster == n) AppendToTail(s);
  }
}

int pum_cLayerGfxSet::GetPageOfTile(int tile) const {
  // Tiles are numbered from 1, as 0 is the empty tile. With shift 6 an entry of 325 is graphics
  // cluster 5, since 5 * 64 + 5 = 325; a tile out of range becomes a cluster number that fails the
  // next test.
  const uint32_t g = tile >= 1 && tile <= blockCount_ ? blockIndex_[tile - 1] >> shift_ : 0xFFFFFFFFu;
  // The cluster must already have a slot, so a layer acquires its graphics before the cluster
  // meshes are built.
  if (g >= (uint32_t)clusterCount_ || clusters_[g].slotWord == 0xFFFFFFFFu) {
    Report("Cluster GFX non valide...");
    return -1;
  }
  return (int)((clusters_[g].slotWord >> shift_) / (uint32_t)perPage_);
}

const float* pum_cLayerGfxSet::GetTileUV(uint16_t word) const {
  const int tile = word >> 2;
  if (tile < 1 || tile > blockCount_ || !uv_) return nullptr;
  const uint32_t e = blockIndex_[tile - 1];
  const uint32_t g = e >> shift_;
  if (g >= (uint32_t)clusterCount_ || clusters_[g].slotWord == 0xFFFFFFFFu) return nullptr;
  const uint32_t slot = clusters_[g].slotWord >> shift_;
  // For entry 325 with its cluster in slot 2 the record is 2 * 64 + 5 = 133. Flip 3 then starts at
  // float 16 * 133 + 12 = 2140.
  const uint32_t record = slot * (uint32_t)tilesPerCluster_ + (e & (uint32_t)(tilesPerCluster_ - 1));
  const int flip = ((word >> 1) & 1) * 2 + (word & 1);
  return uv_ + 16 * (size_t)record + 4 * flip;
}

const pum_sClusterSlotTextures* pum_cLayerGfxSet::GetClusterSlot(int page) const {
  // Null for a page out of range, so callers test the pointer before binding textures.
  return page >= 0 && page < pageCount_ ? &pages_[page] : nullptr;
}

// ---------------------------------------------------------------------------
// Layers

bool pum_c2DLayer::Load(const core_cParamList* params) {
  LoadResident(params);
  // The pointers are cleared without a release. A layer that is loaded again must therefore be
  // unloaded first, as the cluster layer does.
  gfx_ = nullptr;
  blockMap_ = nullptr;
  return true;
}

void pum_c2DLayer::Unload() {
  // The references taken through the display system are given back here; clearing the pointers
  // makes a second call harmless.
  if (gfx_) gfx_->Release();
  if (blockMap_) blockMap_->Release();
  gfx_ = nullptr;
  blockMap_ = nullptr;
}

namespace {
int g_mapNames = 0;
}

core_cString pum_cClusterLayer::MakeMapName() {
  char text[16];
  // Each load gets a name of its own: Map00000000, then Map00000001. Two layers must not share a
  // block map, because UpdateWindow keeps one layer's counters in its cells.
  std::snprintf(text, sizeof text, "Map%08d", g_mapNames++);
  return core_cString(text);
}

// The next layer loaded is named Map00000000 again.
void pum_cClusterLayer::ResetMapNames() { g_mapNames = 0; }

bool pum_cClusterLayer::Load(const core_cParamList* params) {
  // Must come before the base load, which would otherwise drop pointers that still hold
  // references.
  Unload();
  pum_c2DLayer::Load(params);
  // A private copy, since objects made on the way are added to it for those made later: graphics
  // first, then clusters, then the block map.
  core_cParamList copy(params);
  if (g_pumDisplaySystem) {
    gfx_ = static_cast<pum_cLayerGfxSet*>(g_pumDisplaySystem->CreateLayerGfx(copy.GetString("GfxFile", "NULL"), &copy));
  }
  mapName_ = MakeMapName();
  const core_cString clusterFile(copy.GetString("ClusterFile", ""));
  if (clusterFile.IsEmpty()) {
    core_Assert(false, "Fichier %s non spécifié: ancien format de map...", clusterFile.GetText());
  } else if (g_pumDisplaySystem) {
    // The cluster set builds its meshes from these graphics and takes its own reference in its
    // Load, so the graphics have to exist first.
    copy.SetPointer("LayerGfx", gfx_);
    const core_cString setName =
        pum_cLayerClusterSet::ClusterSetName(clusterFile.GetText(), copy.GetString("GfxFile", "NULL"));
    clusters_ = static_cast<pum_cLayerClusterSet*>(g_pumDisplaySystem->CreateLayerClusters(setName.GetText(), &copy));
    clusterSize = clusters_ ? clusters_->GetClusterSize() : 0;
    clusterPixelWidth_ = GetTileWidth() * clusterSize;
    clusterPixelHeight_ = GetTileHeight() * clusterSize;
    // The block map divides its size by this value, so it must be the cluster file's size and not
    // the block map's default of 16.
    copy.SetInt("SzCluster", clusterSize);
  }
  copy.SetPointer("BlockList", gfx_ ? gfx_->GetBlockIndex() : nullptr);
  if (g_pumDisplaySystem) blockMap_ = static_cast<pum_cBlockMap*>(g_pumDisplaySystem->CreateBlockMap(mapName_.GetText(), &copy));
  ComputeBounds();
  // With no previous window, the first update acquires everything in view instead of comparing.
  previous_.Invalidate();
  return true;
}

void pum_cClusterLayer::ComputeBounds() {
  // The products are made in 64 bits, as tiles times pixels can pass the int range: 200 tiles of
  // 16 give a width of 3200.
  bounds_.Set(0, 0, (float)((int64_t)GetMapWidth() * GetTileWidth()), (float)((int64_t)GetMapHeight() * GetTileHeight()));
}

void pum_cClusterLayer::Unload() {
  // A valid previous_ means that its cells are still acquired. They are found through the block
  // map and released in both the cluster set and the graphics set, so this has to happen before
  // either is let go.
  if (clusters_ && previous_.valid) {
    // The clusters in view are given back before the set goes.
    Range r = CellRange(previous_);
    for (int64_t y = r.y0; !r.Empty() && y <= r.y1; ++y)
      for (int64_t x = r.x0; x <= r.x1; ++x)
        if (uint16_t* cell = blockMap_ ? blockMap_->GetCell((int)x, (int)y) : nullptr)
          if (*cell & 0x3FFF) ReleaseCluster((*cell & 0x3FFF) - 1);
  }
  previous_.Invalidate();
  if (clusters_) clusters_->Release();
  clusters_ = nullptr;
  pum_c2DLayer::Unload();
}

pum_cClusterLayer::Range pum_cClusterLayer::CellRange(const pum_sRect& w) const {
  // The end lies before the start, so this range is empty; it is returned as it is when there is
  // nothing to cover.
  Range r{0, 0, -1, -1};
  if (clusterPixelWidth_ <= 0 || clusterPixelHeight_ <= 0 || !blockMap_) return r;
  // Fractions are dropped first, so a window less than one whole unit across can come out empty.
  const int64_t x0 = (int64_t)w.x0, y0 = (int64_t)w.y0, x1 = (int64_t)w.x1, y1 = (int64_t)w.y1;
  if (x1 <= x0 || y1 <= y0) return r;
  r.x0 = FloorDiv(x0, clusterPixelWidth_);
  r.y0 = FloorDiv(y0, clusterPixelHeight_);
  // The far edge is exclusive. With clusters 256 wide, a window from 300 to 900 covers cells 1 to
  // 3, and one that ends at 768 stops at cell 2, since 767 / 256 = 2.
  r.x1 = FloorDiv(x1 - 1, clusterPixelWidth_);
  r.y1 = FloorDiv(y1 - 1, clusterPixelHeight_);
  // Clamped to the block map: no cell lies outside it.
  if (r.x0 < 0) r.x0 = 0;
  if (r.y0 < 0) r.y0 = 0;
  if (r.x1 >= blockMap_->widthInClusters) r.x1 = blockMap_->widthInClusters - 1;
  if (r.y1 >= blockMap_->heightInClusters) r.y1 = blockMap_->heightInClusters - 1;
  return r;
}

void pum_cClusterLayer::AcquireCluster(int n) {
  int count = 0;
  const uint16_t* list = clusters_->GetGfxList(n, &count);
  // Graphics come first: Acquire may build the cluster's meshes, and those need the page and
  // texture coordinates of each tile.
  if (gfx_) gfx_->AcquireVRamClusters(list, count);
  clusters_->Acquire(n);
}

void pum_cClusterLayer::ReleaseCluster(int n) {
  int count = 0;
  const uint16_t* list = clusters_->GetGfxList(n, &count);
  // Both counts go down in step with AcquireCluster, using the same list, so the two calls must
  // stay balanced for each cell.
  if (gfx_) gfx_->ReleaseVRamClusters(list, count);
  clusters_->Release(n);
}

void pum_cClusterLayer::UpdateWindow(const pum_sRect& current, const pum_sRect& previous) {
  // Without cells there is nothing to count, and the lambdas below rely on GetCell finding a cell
  // for each position in a clamped range.
  if (!clusters_ || !blockMap_ || !blockMap_->HasCells()) return;
  const Range now = CellRange(current);
  auto each = [&](const Range& r, auto&& visit) {
    for (int64_t y = r.y0; !r.Empty() && y <= r.y1; ++y)
      for (int64_t x = r.x0; x <= r.x1; ++x) visit(blockMap_->GetCell((int)x, (int)y));
  };
  if (!previous.valid) {
    // The low 14 bits of a cell are the cluster number plus 1, with 0 for an empty cell. A cell of
    // 5 means cluster 4.
    each(now, [&](uint16_t* cell) {
      if (cell && (*cell & 0x3FFF)) AcquireCluster((*cell & 0x3FFF) - 1);
    });
    return;
  }
  const Range before = CellRange(previous);
  // The smallest range that covers both windows. It can also include cells that lie in neither;
  // these keep a counter of 0 and are left alone.
  Range both = now;
  if (now.Empty()) {
    both = before;
  } else if (!before.Empty()) {
    both = Range{std::min(now.x0, before.x0), std::min(now.y0, before.y0), std::max(now.x1, before.x1),
                 std::max(now.y1, before.y1)};
  }
  // Counters left by the last update are cleared first, or they would add to the new ones.
  each(both, [](uint16_t* cell) { *cell &= 0x3FFF; });
  // Adding 3 modulo 4 subtracts 1, and the next pass adds 1. A cell in both windows ends at 0, one
  // only in the new window at 1, and one only in the old window at 3. For example, an entering
  // cell 0x0005 becomes 0x4005 and a leaving one 0xC005.
  each(before, [](uint16_t* cell) { *cell = (uint16_t)((*cell & 0x3FFF) | ((((*cell >> 14) + 3) & 3) << 14)); });
  each(now, [](uint16_t* cell) { *cell = (uint16_t)((*cell & 0x3FFF) | ((((*cell >> 14) + 1) & 3) << 14)); });
  // Acquiring and releasing happen in one walk by rows, so a cell that enters can be acquired
  // before one that leaves is released. The pools need room for that overlap.
  each(both, [&](uint16_t* cell) {
    const int n = *cell & 0x3FFF;
    const int counter = *cell >> 14;
    if (!n) return;
    if (counter == 1) AcquireCluster(n - 1);
    if (counter == 3) ReleaseCluster(n - 1);
  });
}

bool pum_cClusterLayer::FillRenderRecord(pum_sRenderRecord* record) {
  // With no view to show, nothing is acquired or released, and previous_ keeps the last window.
  if (!record->parallaxRect.valid) return false;
  const pum_sRect current = ParallaxWindow(*record);
  // The old window must be passed before it is replaced on the next line, since the difference
  // between the two drives the use counts.
  UpdateWindow(current, previous_);
  previous_ = current;
  visible[0] = current.x0, visible[1] = current.y0, visible[2] = current.x1, visible[3] = current.y1;
  movable = look_;
  record->layerWords[0] = (int32_t)look_.cornerColours[0][0];
  record->layerWords[1] = (int32_t)look_.cornerColours[0][1];
  record->layerWords[2] = (int32_t)look_.cornerColours[0][2];
  record->layerWords[3] = look_.combine;
  record->layer = this;
  record->kind = kwRecordClusterLayer;
  return true;
}

const pum_sLayerCluster* pum_cClusterLayer::GetClusterAt(int cx, int cy) const {
  uint16_t* cell = blockMap_ ? blockMap_->GetCell(cx, cy) : nullptr;
  if (!cell || !(*cell & 0x3FFF) || !clusters_) return nullptr;
  // Null for an empty cell and also for a cluster that is not in the pool; nothing is loaded here.
  return clusters_->GetPooled((*cell & 0x3FFF) - 1);
}

const uint16_t* pum_cClusterLayer::GetTileAt(int x, int y) {
  if (!blockMap_ || !clusters_ || clusterSize < 1 || x < 0 || y < 0 || x >= blockMap_->width || y >= blockMap_->height)
    return nullptr;
  // Map position to cell and to place inside the cluster: with clusters of 16, tile x 35 is in
  // cell 2 at column 3. This also works outside the view, since GetTile can unpack a cluster that
  // has no slot.
  uint16_t* cell = blockMap_->GetCell(x / clusterSize, y / clusterSize);
  if (!cell || !(*cell & 0x3FFF)) return nullptr;
  return clusters_->GetTile((*cell & 0x3FFF) - 1, x % clusterSize, y % clusterSize);
}

// ---------------------------------------------------------------------------
// Tile world

void pum_c2DWorld::SetGrid(int width, int height, int a, int b, intptr_t c, bool wrap) {
  widthTiles = width, heightTiles = height, gridA = a, gridB = b, gridC = c, wraps = wrap ? 1 : 0;
  // A wrapping grid gets fixed bounds whatever its size. Otherwise they are the tile counts times
  // 16, multiplied in 64 bits: 100 by 50 tiles give 1600 by 800.
  if (wrap)
    bounds_.Set(0, 0, 524272.0f, 524272.0f);
  else
    bounds_.Set(0, 0, (float)((int64_t)width * 16), (float)((int64_t)height * 16));
}

bool pum_cGL2DWorld::Load(const core_cParamList* params) {
  Unload();
  LoadResident(params);
  viewMask = 1;
  attributeLayer = 65535;
  core_Assert(false, "To do..");
  if (g_pumDisplaySystem) {
    map_ = static_cast<pum_cWorldMap*>(g_pumDisplaySystem->CreateWorldMap(params ? params->GetString("Map", "") : "", params));
    const char* atlas = params ? params->GetString("FrameSet", "NULL") : "NULL";
    if (std::strcmp(atlas, "NULL") != 0)
      atlas_ = static_cast<pum_cTextureAtlas*>(g_pumDisplaySystem->CreateTextureAtlas(atlas, params));
  }
  pum_cWorldMap* map = Loaded();
  // Without a loaded map the grid is 0 by 0, so the bounds are empty and FillRenderRecord finds no
  // cell.
  SetGrid(map ? map->GetMaxWidth() : 0, map ? map->GetMaxHeight() : 0, 1, map ? map->GetGridValue() : 0,
          map ? (intptr_t)map->GetGridTable() : 0, false);
  return true;
}

void pum_cGL2DWorld::Unload() {
  if (map_) map_->Release();
  map_ = nullptr;
  if (atlas_) atlas_->Release();
  atlas_ = nullptr;
}

// The one test that the other methods share: a map that exists but is not loaded counts as no map,
// and they answer 0.
pum_cWorldMap* pum_cGL2DWorld::Loaded() const { return map_ && map_->IsLoaded() ? map_ : nullptr; }

bool pum_cGL2DWorld::FillRenderRecord(pum_sRenderRecord* record) {
  if ((viewMask & (uint32_t)(record->targetNumber + 1)) == 0) return false;
  // Without a parallax view the whole world is the window; the cell limits below still apply.
  const pum_sRect window = record->parallaxRect.valid ? ParallaxWindow(*record) : bounds_;
  // An empty range first. It stays when the window is not finite or misses the grid, and the
  // record is filled all the same.
  cells[0] = cells[1] = 0;
  cells[2] = cells[3] = -1;
  if (std::isfinite(window.x0) && std::isfinite(window.y0) && std::isfinite(window.x1) && std::isfinite(window.y1)) {
    const int64_t c0 = std::max<int64_t>(0, WorldCell(window.x0, false));
    const int64_t r0 = std::max<int64_t>(0, WorldCell(window.y0, false));
    // Rounding up and taking 1 off gives the last cell touched: with cells of 16, an end at 40
    // gives cell 2 and an end at exactly 32 gives cell 1.
    int64_t c1 = WorldCell(window.x1, true) - 1, r1 = WorldCell(window.y1, true) - 1;
    // A wrapping world has no last column or row, so only the cell limit below applies to it.
    if (!wraps) c1 = std::min<int64_t>(c1, widthTiles - 1), r1 = std::min<int64_t>(r1, heightTiles - 1);
    // At most 512 columns, counted from the first: starting at cell 10, the last is at most 521.
    c1 = std::min(c1, c0 + kMaxWorldCells - 1);
    r1 = std::min(r1, r0 + kMaxWorldCells - 1);
    if (c1 >= c0 && r1 >= r0 && c1 < INT32_MAX && r1 < INT32_MAX)
      cells[0] = (int32_t)c0, cells[1] = (int32_t)r0, cells[2] = (int32_t)c1, cells[3] = (int32_t)r1;
  }
  record->kind = kwRecordWorld;
  record->world = this;
  return true;
}

int pum_cGL2DWorld::GetLayerCount() const { return Loaded() ? Loaded()->GetLayerCount() : 0; }

int pum_cGL2DWorld::GetCellTile(int layer, int x, int y) const {
  const pum_cWorldMap* map = Loaded();
  const pum_sWorldLayer* l = map ? map->GetLayer(layer) : nullptr;
  if (!l) return 0;
  // Each layer has its own size, which may be smaller than the grid. In a wrapping world the
  // position goes to the map unchanged.
  if (!wraps && (x < 0 || y < 0 || x >= l->width || y >= l->height)) return 0;
  return map->GetTile(layer, x, y);
}

const pum_cAtlasFace* pum_cGL2DWorld::GetTileAtlas() const { return atlas_; }

const pum_sFrameRecord* pum_cGL2DWorld::GetTileFrame(int tile) const {
  // Tile numbers start at 1, so tile 1 is frame 0 and tile 0 has no frame. GetFrame also returns
  // null past the last frame.
  return atlas_ && tile >= 1 ? atlas_->GetFrame(tile - 1) : nullptr;
}

int pum_cGL2DWorld::GetCellByte(int x, int y) { return Loaded() ? Loaded()->GetAttribute(attributeLayer, x, y) : 0; }
uint32_t pum_cGL2DWorld::GetCellBits(int x, int y) { return Loaded() ? Loaded()->GetCellBits(x, y) : 0; }
int pum_cGL2DWorld::GetBitGridCellSize() { return Loaded() ? Loaded()->GetBitGridCellSize() : 0; }
void pum_cGL2DWorld::SetCellBits(uint32_t value, int cx, int cy) {
  if (Loaded()) Loaded()->SetCellBits(value, cx, cy);
}
int pum_cGL2DWorld::GetTile(int layer, int x, int y) { return Loaded() ? Loaded()->GetTile(layer, x, y) : 0; }

// ---------------------------------------------------------------------------
// Registration

namespace {

pum_cResource* MakeBlockMap(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params) {
  return new pum_cBlockMap(cache, name, params);
}
pum_cResource* MakeClusters(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params) {
  return new pum_cLayerClusterSet(cache, name, params);
}
pum_cResource* MakeLayerGfx(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params) {
  return new pum_cLayerGfxSet(cache, name, params);
}

}  // namespace

void kwRegisterTileResources() {
  // The managers build their resources through these functions, so this has to run before a layer
  // asks the display system for graphics, clusters or a block map.
  pum_cBlockMapMgr::SetMaker(MakeBlockMap);
  pum_cLayerClusterMgr::SetMaker(MakeClusters);
  pum_cLayerGfxMgr::SetMaker(MakeLayerGfx);
  pum_cRasteriser::RegisterFactory(new pum_cResourceMgrOf<pum_cGL2DWorld>("2DWorld"));
  pum_cRasteriser::RegisterFactory(new pum_cResourceMgrOf<pum_cClusterLayer>("2DLayerEx"));
}

void kwUnregisterTileResources() {
  pum_cBlockMapMgr::SetMaker(nullptr);
  pum_cLayerClusterMgr::SetMaker(nullptr);
  pum_cLayerGfxMgr::SetMaker(nullptr);
}

pum_c2DLayer* kwCreateLayerResource(pum_cDisplayListBase* list, const char* name, const core_cParamList* params) {
  // The type has to be registered first; without a display list or that factory no layer is made.
  if (!list || !pum_cRasteriser::FindFactory("2DLayerEx")) return nullptr;
  pum_c2DLayer* layer = static_cast<pum_cClusterLayer*>(list->CreateResource(name, "2DLayerEx", params));
  // The layer is loaded here with the same parameters. Its result is not needed, as the cluster
  // layer's Load returns true even when parts are absent.
  if (layer) layer->Load(params);
  return layer;
}
