// Display system base: render targets in drawing order and the display side's caches.
#include "engine/render/display_system.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "engine/render/renderer.h"

#include "engine/render/scene_caches.h"
#include "engine/render/view.h"

pum_cDisplaySystem* g_pumDisplaySystem = nullptr;
pum_cViewTarget* g_pumCurrentTarget = nullptr;

pum_cDisplaySystem::pum_cDisplaySystem() : m_stats{} {
  for (pum_cNamedRegistry*& cache : caches_) cache = nullptr;
}

pum_cDisplaySystem::~pum_cDisplaySystem() {
  // Caches whose resources hold textures or meshes go before the texture and
  // mesh caches, and the cluster sets before the layer graphics they hold, so
  // their releases still find a live cache.
  static const int kOrder[kwCacheCount] = {kwCacheTextureAtlases, kwCacheAnimSets,    kwCacheSpriteLists,
                                           kwCacheFrameSetData,   kwCacheBlockMaps,   kwCacheFileBlobs,
                                           kwCacheWorldMaps,      kwCacheMapData,     kwCacheLayerClusters,
                                           kwCacheLayerGfx,       kwCacheMeshes,      kwCacheTextures};
  for (int which : kOrder) {
    delete caches_[which];
    caches_[which] = nullptr;
  }
  if (g_pumDisplaySystem == this) g_pumDisplaySystem = nullptr;
}

int pum_cDisplaySystem::AddTarget(pum_cViewTarget* target, bool atEnd) {
  g_pumCurrentTarget = target;
  pum_cPoolNode* node = pum_GetNodePool()->Take(target, nullptr);
  if (!node) return 0;
  node->Link(&targets_, atEnd);
  return 1;
}

bool pum_cDisplaySystem::RemoveTarget(pum_cViewTarget* target) {
  for (pum_cListNode* n = targets_; n; n = n->next) {
    pum_cPoolNode* node = static_cast<pum_cPoolNode*>(n);
    if (node->payload != target) continue;
    node->Unlink(&targets_);
    node->next = nullptr;
    pum_GetNodePool()->Give(node);
    return true;
  }
  return false;
}

void pum_cFrameDigest::MixMatrix(const float* m) {
  if (!m) {
    Mix(0xFFFFFFFFu);
    return;
  }
  for (int i = 0; i < 16; ++i) MixFloat(m[i]);
}

void pum_cFrameDigest::BeginPrimitive(uint64_t state) {
  open_.hash = state;
  empty_ = true;
  covers_ = false;
}

void pum_cFrameDigest::AddPoint(float x, float y) {
  if (!(x > -1e9f && x < 1e9f && y > -1e9f && y < 1e9f)) {
    covers_ = true;  // far off or not a number: where it lands is not known
    return;
  }
  if (empty_) {
    low_[0] = high_[0] = x, low_[1] = high_[1] = y;
    empty_ = false;
    return;
  }
  low_[0] = std::min(low_[0], x), low_[1] = std::min(low_[1], y);
  high_[0] = std::max(high_[0], x), high_[1] = std::max(high_[1], y);
}

void pum_cFrameDigest::EndPrimitive(const int* limit) {
  int32_t* box = open_.box;
  const int32_t lx0 = limit[0], ly0 = limit[1], lx1 = limit[0] + limit[2], ly1 = limit[1] + limit[3];
  if (covers_) {
    // Triangles are clipped to the viewport, wherever their corners lie.
    box[0] = lx0, box[1] = ly0, box[2] = lx1, box[3] = ly1;
  } else if (empty_) {
    box[0] = box[1] = box[2] = box[3] = 0;
  } else {
    // A pixel is drawn when its centre is inside: the box rounds outwards.
    box[0] = std::max(lx0, static_cast<int32_t>(std::floor(low_[0])));
    box[1] = std::max(ly0, static_cast<int32_t>(std::floor(low_[1])));
    box[2] = std::min(lx1, static_cast<int32_t>(std::ceil(high_[0])) + 1);
    box[3] = std::min(ly1, static_cast<int32_t>(std::ceil(high_[1])) + 1);
    if (box[2] <= box[0] || box[3] <= box[1]) box[0] = box[1] = box[2] = box[3] = 0;
  }
  primitives_.push_back(open_);
}

namespace {

static_assert(static_cast<int>(pum_sDamage::kMost) <= static_cast<int>(kwPresentAreasMost), "every area of a damage is presented");

// A rectangle of window pixels, x0, y0 to x1, y1 (past the end).
struct Box {
  int64_t x0, y0, x1, y1;
  int64_t Area() const { return (x1 - x0) * (y1 - y0); }
};

Box Join(const Box& a, const Box& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Joins boxes while joining two costs less than a pass of its own would (an
// area about a rasteriser tile's wasted), and always past `most`.
void JoinNearBoxes(std::vector<Box>* boxes, size_t most) {
  const int64_t kWorthAPass = 64 * 64;
  // Past a few dozen the pairs cost more than they save: one box holds all.
  if (boxes->size() > 32) {
    Box all = boxes->front();
    for (const Box& b : *boxes) all = Join(all, b);
    boxes->assign(1, all);
  }
  std::vector<Box>& list = *boxes;
  while (list.size() > 1) {
    size_t first = 0, second = 1;
    int64_t cheapest = INT64_MAX;
    for (size_t i = 0; i < list.size(); ++i)
      for (size_t j = i + 1; j < list.size(); ++j) {
        const int64_t waste = Join(list[i], list[j]).Area() - list[i].Area() - list[j].Area();
        if (waste < cheapest) cheapest = waste, first = i, second = j;
      }
    if (list.size() <= most && cheapest > kWorthAPass) break;
    list[first] = Join(list[first], list[second]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(second));
  }
}

// Which primitives of the two middles (before's, then after's) are drawn in
// both, in the same order (a longest common subsequence of their hashes): a
// pixel that none of the others touches is drawn by the same primitives in
// the same order in both frames. Long middles count whole.
std::vector<bool> AlikeInBoth(const std::vector<pum_cFrameDigest::Primitive>& before,
                              const std::vector<pum_cFrameDigest::Primitive>& after, size_t head, size_t tail) {
  const size_t n = before.size() - head - tail, m = after.size() - head - tail;
  std::vector<bool> kept(n + m, false);
  if (n == 0 || m == 0 || n * m > 128 * 128) return kept;
  // common[i][j]: the longest common run of before's middle from i and after's from j.
  std::vector<uint16_t> common((n + 1) * (m + 1), 0);
  auto at = [&](size_t i, size_t j) -> uint16_t& { return common[i * (m + 1) + j]; };
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      at(i, j) = before[head + i].hash == after[head + j].hash ? static_cast<uint16_t>(at(i + 1, j + 1) + 1)
                                                                 : std::max(at(i + 1, j), at(i, j + 1));
  for (size_t i = 0, j = 0; i < n && j < m;) {
    if (before[head + i].hash == after[head + j].hash) {
      kept[i++] = true;
      kept[n + j++] = true;
    } else if (at(i + 1, j) >= at(i, j + 1)) {
      ++i;
    } else {
      ++j;
    }
  }
  return kept;
}

}  // namespace

bool pum_cFrameDigest::Damage(const std::vector<Primitive>& before, const std::vector<Primitive>& after,
                              const int* window, int most, pum_sDamage* out) {
  size_t head = 0;
  while (head < before.size() && head < after.size() && before[head].hash == after[head].hash) ++head;
  size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail].hash == after[after.size() - 1 - tail].hash)
    ++tail;
  const Box shown{window[0], window[1], static_cast<int64_t>(window[0]) + window[2],
                  static_cast<int64_t>(window[1]) + window[3]};
  const int64_t kPad = 2;
  std::vector<Box> boxes;
  const std::vector<bool> kept = AlikeInBoth(before, after, head, tail);
  auto add = [&](const std::vector<Primitive>& list) {
    const size_t offset = &list == &before ? 0 : before.size() - head - tail;
    for (size_t i = head; i + tail < list.size(); ++i) {
      if (kept[offset + i - head]) continue;  // drawn in both, in the same order
      const int32_t* b = list[i].box;
      if (b[2] <= b[0] || b[3] <= b[1]) continue;  // touches no pixel
      const Box padded{std::max<int64_t>(b[0] - kPad, shown.x0), std::max<int64_t>(b[1] - kPad, shown.y0),
                       std::min<int64_t>(b[2] + kPad, shown.x1), std::min<int64_t>(b[3] + kPad, shown.y1)};
      if (padded.x1 > padded.x0 && padded.y1 > padded.y0) boxes.push_back(padded);
    }
  };
  add(before);
  add(after);
  out->count = 0;
  if (boxes.empty()) return true;  // alike wherever they draw
  JoinNearBoxes(&boxes, static_cast<size_t>(std::max(1, std::min<int>(most, pum_sDamage::kMost))));
  int64_t drawn = 0;
  for (const Box& b : boxes) drawn += b.Area();
  if (drawn >= shown.Area()) return false;
  for (const Box& b : boxes) {
    int* area = out->area[out->count++];
    area[0] = static_cast<int>(b.x0), area[1] = static_cast<int>(b.y0);
    area[2] = static_cast<int>(b.x1 - b.x0), area[3] = static_cast<int>(b.y1 - b.y0);
  }
  return true;
}

void pum_cDisplaySystem::SetDrawChangesOnly(bool on) {
  drawChangesOnly_ = on;
  haveDrawn_ = false;
  kwRenderKeepBackBuffer(on ? 1 : 0);
}

void pum_cDisplaySystem::RenderEachTarget() {
  m_stats[kwStatStateChanges] = 0;
  m_stats[kwStatQuads] = 0;
  targetsRendered_ = 0;
  for (pum_cListNode* n = targets_; n; n = n->next) {
    static_cast<pum_cViewTarget*>(static_cast<pum_cPoolNode*>(n)->payload)->Render();
    ++targetsRendered_;
  }
}

void pum_cDisplaySystem::RenderTargets() {
  if (++frameNumber_ == 0) frameNumber_ = 1;
  if (!drawChangesOnly_) {
    haveDrawn_ = false;
    drawnInPart_ = false;
    RenderEachTarget();
    frameDrawn_ = true;
    return;
  }
  // Most frames at rest are the last one again: the digest alone tells. A
  // frame after one drawn (a flight, a fade) most likely differs too, and is
  // walked once, keeping its primitives.
  const bool keepPrimitives = frameDrawn_;
  DigestFrame(keepPrimitives);
  if (haveDrawn_ && digest_.ClearsFirst() && digest_.Value() == drawnDigest_) {
    // Nothing was drawn: the counters say so.
    m_stats[kwStatStateChanges] = 0;
    m_stats[kwStatQuads] = 0;
    frameDrawn_ = false;
    return;
  }
  if (!keepPrimitives) DigestFrame(true);
  const uint32_t changes = kwRenderChangeCount();
  // Only the damage is drawn when the back buffer still holds the last frame
  // drawn and nothing outside the calls (a texture, the window) changed.
  int window[4];
  kwRenderGetWindowViewport(window);
  // A frame effect of the frame before (a glow over the picture) is undone only by a whole frame.
  drawnInPart_ = haveDrawn_ && digest_.ClearsFirst() && digest_.AllowsPartial() && drawnAllowsPartial_ &&
                 changes == drawnChanges_ && kwRenderBackBufferKept() &&
                 pum_cFrameDigest::Damage(drawnPrimitives_, digest_.Primitives(), window,
                                          EndsAsItStarted() ? pum_sDamage::kMost : 1, &damage_);
  if (drawnInPart_ && damage_.count == 0) {
    // What differs touches no pixel (a card moving off screen): the picture
    // shown is this frame's already, and GL's state is where it was.
    drawnInPart_ = false;
    m_stats[kwStatStateChanges] = 0;
    m_stats[kwStatQuads] = 0;
    frameDrawn_ = false;
    drawnDigest_ = digest_.Value();
    digest_.TakePrimitives(&drawnPrimitives_);
    return;
  }
  if (drawnInPart_)
    DrawInPart();
  else
    RenderEachTarget();
  kwRenderSetPresentAreas(drawnInPart_ ? &damage_.area[0][0] : nullptr, drawnInPart_ ? damage_.count : 0);
  frameDrawn_ = true;
  haveDrawn_ = true;
  drawnDigest_ = digest_.Value();
  drawnChanges_ = changes;
  drawnAllowsPartial_ = digest_.AllowsPartial();
  digest_.TakePrimitives(&drawnPrimitives_);
  KeepDrawnState();
}

void pum_cDisplaySystem::DigestFrame(bool keepPrimitives) {
  digest_.Start(keepPrimitives);
  BeginDigest();
  digesting_ = true;
  RenderEachTarget();
  digesting_ = false;
  EndDigest();
  // What changed outside the calls (a texture, the window) is read once the
  // scene has had its say: its fill may have uploaded what this frame shows.
  digest_.Mix(kwRenderChangeCount());
}

void pum_cDisplaySystem::DrawInPart() {
  int32_t counted[kwStatCount] = {};
  for (int pass = 0; pass < damage_.count; ++pass) {
    kwRenderSetDrawingClip(damage_.area[pass]);
    BeginDrawingInPart(damage_.area[pass], pass);
    drawingInPart_ = true;
    RenderEachTarget();
    drawingInPart_ = false;
    EndDrawingInPart();
    counted[kwStatStateChanges] += m_stats[kwStatStateChanges];
    counted[kwStatQuads] += m_stats[kwStatQuads];
  }
  kwRenderSetDrawingClip(nullptr);
  m_stats[kwStatStateChanges] = counted[kwStatStateChanges];
  m_stats[kwStatQuads] = counted[kwStatQuads];
}

pum_cViewTarget* pum_cDisplaySystem::CreateManagers(const char*) {
  if (!caches_[kwCacheFileBlobs]) caches_[kwCacheFileBlobs] = new pum_cFileBlobMgr;
  if (!caches_[kwCacheWorldMaps]) caches_[kwCacheWorldMaps] = new pum_cWorldMapMgr;
  if (!caches_[kwCacheTextureAtlases]) caches_[kwCacheTextureAtlases] = new pum_cTextureAtlasMgr;
  if (!caches_[kwCacheAnimSets]) caches_[kwCacheAnimSets] = new pum_cAnimSetMgr;
  if (!caches_[kwCacheSpriteLists]) caches_[kwCacheSpriteLists] = new pum_cSpriteListMgr;
  return nullptr;
}

pum_cNamedRegistry* pum_cDisplaySystem::GetCache(int which) const {
  return which >= 0 && which < kwCacheCount ? caches_[which] : nullptr;
}

pum_cResource* pum_cDisplaySystem::CreateIn(int which, const char* name, const core_cParamList* params) {
  pum_cNamedRegistry* cache = GetCache(which);
  return cache ? cache->Create(name, params) : nullptr;
}

#define KW_CREATE_OP(op, which) \
  pum_cResource* pum_cDisplaySystem::op(const char* name, const core_cParamList* params) { \
    return CreateIn(which, name, params);                                                   \
  }
KW_CREATE_OP(CreateTexture, kwCacheTextures)
KW_CREATE_OP(CreateMesh, kwCacheMeshes)
KW_CREATE_OP(CreateTextureAtlas, kwCacheTextureAtlases)
KW_CREATE_OP(CreateFrameSetData, kwCacheFrameSetData)
KW_CREATE_OP(CreateBlockMap, kwCacheBlockMaps)
KW_CREATE_OP(CreateFileBlob, kwCacheFileBlobs)
KW_CREATE_OP(CreateWorldMap, kwCacheWorldMaps)
KW_CREATE_OP(CreateMapData, kwCacheMapData)
KW_CREATE_OP(CreateLayerGfx, kwCacheLayerGfx)
KW_CREATE_OP(CreateLayerClusters, kwCacheLayerClusters)
KW_CREATE_OP(CreateAnimSet, kwCacheAnimSets)
KW_CREATE_OP(CreateSpriteList, kwCacheSpriteLists)
#undef KW_CREATE_OP
