// The display system: the list of render targets drawn once per frame, the
// named resource caches of the display side, and the drawing operations the
// scene calls (supplied by the GL display system). One exists, made by the
// rasteriser manager at start-up and kept in g_pumDisplaySystem. Main thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/framework/framework.h"

class core_cParamList;
class pum_cView;
class pum_cViewTarget;
struct pum_sRenderRecord;

// Indices of the display system's statistics words.
// The first three (kwStatSteps, kwStatLoad1, kwStatLoad2) are the frame clock's.
enum {
  kwStatUpdateTime = 3,    // smoothed update time (the game's frame)
  kwStatRenderTime = 4,    // smoothed render time
  kwStatStateChanges = 5,  // drawing counters, reset by RenderTargets
  kwStatQuads = 6,
  kwStatCount = 7
};

// The display system's caches, in their stored order.
enum {
  kwCacheTextures = 0,
  kwCacheMeshes,
  kwCacheTextureAtlases,
  kwCacheFrameSetData,  // never created
  kwCacheBlockMaps,
  kwCacheFileBlobs,
  kwCacheWorldMaps,
  kwCacheMapData,       // never created
  kwCacheLayerGfx,
  kwCacheLayerClusters,
  kwCacheAnimSets,
  kwCacheSpriteLists,
  kwCacheCount
};

// A running digest of a frame's drawing calls: each call and its arguments
// mixed in as 32-bit words. Two frames with the same digest make the same
// calls in the same order, and so the same picture from a frame buffer they
// both clear first.
// Where a frame drawn in part is drawn and presented: window rectangles
// (x, y from the bottom, width, height). None: the two frames are alike
// wherever they draw.
struct pum_sDamage {
  enum { kMost = 4 };
  int count = 0;
  int area[kMost][4] = {};
};

class pum_cFrameDigest {
 public:
  // One thing a frame draws (a clear, a primitive, a mesh): its own hash, with
  // the drawing state it is drawn in, and the window pixels it can touch,
  // x0, y0 to x1, y1 (past the end), GL's rows from the bottom.
  struct Primitive {
    uint64_t hash;
    int32_t box[4];
  };

  // keepPrimitives: the primitives are kept too (what a frame drawn in part
  // needs); without, the digest alone, as cheap as the walk allows.
  void Start(bool keepPrimitives) {
    value_ = kStart, drew_ = false, cleared_ = false, partial_ = true;
    keepsPrimitives_ = keepPrimitives;
    primitives_.clear();
  }
  bool KeepsPrimitives() const { return keepsPrimitives_; }
  // Each step is one-to-one in the digest, so frames that differ in one word
  // always differ.
  void Mix(uint32_t word) { value_ = Step(value_, word); }
  void Mix(int32_t word) { Mix(static_cast<uint32_t>(word)); }
  // By its bits (so -0 and 0 differ, at worst drawing one frame more).
  void MixFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Mix(bits);
  }
  // Sixteen floats of a matrix (null mixes a marker of its own).
  void MixMatrix(const float* m);
  uint64_t Value() const { return value_; }
  // Colour cleared (bit 0 of a clear) before anything was drawn: the frame
  // owes nothing to what the buffer held.
  void NoteClear(int bits) { cleared_ = cleared_ || ((bits & 1) && !drew_); }
  void NoteDrawing() { drew_ = true; }
  bool ClearsFirst() const { return cleared_; }

  // The primitives, in drawing order: BeginPrimitive from the drawing state's
  // hash, its calls mixed in, the window points it reaches added (or the whole
  // window covered), EndPrimitive with the rectangle it cannot leave.
  void BeginPrimitive(uint64_t state);
  void MixPrimitive(uint32_t word) { open_.hash = Step(open_.hash, word); }
  void MixPrimitiveFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    MixPrimitive(bits);
  }
  void AddPoint(float x, float y);
  void CoverWindow() { covers_ = true; }
  // limit: x, y, width, height.
  void EndPrimitive(const int* limit);
  // Something of the frame the primitives cannot tell (a frame effect that
  // reads the picture back): it can only be drawn whole.
  void RefusePartial() { partial_ = false; }
  bool AllowsPartial() const { return partial_; }
  const std::vector<Primitive>& Primitives() const { return primitives_; }
  // Hands the primitives over (kept as those of the frame last drawn).
  void TakePrimitives(std::vector<Primitive>* into) { into->swap(primitives_); }

  // Where two frames' pictures can differ, from their primitives: the common
  // beginning and end of the two lists are alike, the boxes of the rest of
  // both count, padded by two pixels and cut to the window (x, y, width,
  // height). Boxes near each other are joined, down to at most `most` areas.
  // False when that is the whole window or a primitive there covers it.
  static bool Damage(const std::vector<Primitive>& before, const std::vector<Primitive>& after, const int* window,
                     int most, pum_sDamage* out);

 private:
  static constexpr uint64_t kStart = 0xCBF29CE484222325ull;
  static uint64_t Step(uint64_t value, uint32_t word) {
    value = (value ^ word) * 0x9E3779B97F4A7C15ull;
    return value ^ (value >> 31);
  }
  uint64_t value_ = kStart;
  bool drew_ = false, cleared_ = false, partial_ = true, keepsPrimitives_ = true;
  std::vector<Primitive> primitives_;
  Primitive open_{};
  float low_[2] = {0, 0}, high_[2] = {0, 0};
  bool empty_ = true, covers_ = false;
};

class pum_cDisplaySystem : public core_cHeapObject {
 public:
  pum_cDisplaySystem();
  // Deletes every cache that exists (textures first); targets are not destroyed.
  virtual ~pum_cDisplaySystem();
  pum_cDisplaySystem(const pum_cDisplaySystem&) = delete;
  pum_cDisplaySystem& operator=(const pum_cDisplaySystem&) = delete;

  // The set-up slot: the base creates the scene-side caches (CreateManagers)
  // and gives null; the GL display system opens the window first and gives it.
  virtual pum_cViewTarget* Init(const char* name) { return CreateManagers(name); }
  // Numbers a new frame, zeroes the drawing counters, then Render of every
  // target in list order.
  // Drawing changes only, the targets are first rendered with every drawing
  // call digested instead of drawn (BeginDigest to EndDigest); a frame whose
  // digest and renderer change count equal those of the frame last drawn,
  // and which clears before it draws, is then not drawn at all. After an
  // undrawn frame the digest leaves the primitives out, and a frame that
  // differs is digested again with them.
  virtual void RenderTargets();
  virtual pum_cViewTarget* OpenWindow(const char* name, int left, int top, int right, int bottom,
                                      bool fullscreen) = 0;
  virtual int RemoveWindow(pum_cViewTarget* target) = 0;
  virtual void SetModelView(const float* matrix) = 0;
  // transform: a, b, c, d, tx, ty.
  virtual void SetTransform2D(const float* transform) = 0;
  virtual void GetProjection(float* out) = 0;
  virtual void LoadProjection(const float* matrix) = 0;
  virtual void DrawLayer(const pum_sRenderRecord* record) = 0;
  virtual void RefreshViewport(pum_cView* view) = 0;
  virtual void BeginFrame(int mode) = 0;
  virtual void EndFrame() = 0;
  virtual void Spare() {}
  // Around the digest pass: the drawing state the pass changes is kept, and
  // given back, so that the frame is then drawn from where it started.
  virtual void BeginDigest() {}
  virtual void EndDigest() {}
  // The frame digested last is drawn: the drawing state it leaves is where
  // the next frame's digest starts.
  virtual void KeepDrawnState() {}
  // Around each pass of a frame drawn in its damage alone, one pass an area
  // (x, y from the bottom, width, height): what lies wholly outside it need
  // not be sent, and every pass starts from where the frame started.
  virtual void BeginDrawingInPart(const int* area, int pass) { (void)area, (void)pass; }
  virtual void EndDrawingInPart() {}
  // Whether the frame digested last leaves the drawing state as the frame
  // drawn before it did: a second pass then starts where the first did.
  virtual bool EndsAsItStarted() const { return false; }

  // Off (the default): every frame is drawn. On: only a frame that differs
  // from the last one drawn (FENZO_ALWAYS_DRAW=1 keeps the program drawing
  // every frame, for comparison), and where the back buffer keeps the last
  // picture, only the part of the window where its primitives differ.
  void SetDrawChangesOnly(bool on);
  bool GetDrawChangesOnly() const { return drawChangesOnly_; }
  // The frame RenderTargets is walking, numbered from 1 (0 before the first,
  // and never again after a wrap): every walk of one frame, its digest, its
  // drawing and each damage area, has the same number. The display lists hand
  // it to the records they fill (pum_sRenderRecord::frame).
  uint32_t GetFrameNumber() const { return frameNumber_; }
  // Whether the last RenderTargets drew: a picture waits to be presented.
  // True before the first.
  bool IsFrameDrawn() const { return frameDrawn_; }
  // Whether the last frame drawn was drawn only within its damage, which
  // *damage then receives.
  bool WasDrawnInPart(pum_sDamage* damage) const {
    if (drawnInPart_ && damage) *damage = damage_;
    return drawnInPart_;
  }
  // True while a frame is drawn in its damage alone.
  bool IsDrawingInPart() const { return drawingInPart_; }
  // True inside the digest pass: the drawing calls go to Digest(), not to the renderer.
  bool IsDigesting() const { return digesting_; }
  pum_cFrameDigest& Digest() { return digest_; }

  // Makes the target current (g_pumCurrentTarget) and links it at the end or in
  // front. 0 when the node pool is empty (not linked, still current).
  int AddTarget(pum_cViewTarget* target, bool atEnd);
  // Unlinks the first node holding the target: true; false when absent.
  bool RemoveTarget(pum_cViewTarget* target);
  void SetFlag(bool value) { flag_ = value ? 1 : 0; }
  bool IsFlagSet() const { return flag_ != 0; }

  // Creates the file-blob, world-map, texture-atlas, animation-set and
  // sprite-list caches (those missing). Null; the name is not used.
  pum_cViewTarget* CreateManagers(const char* name);
  // A cache (null when not created or out of range); owned by the display system.
  pum_cNamedRegistry* GetCache(int which) const;
  pum_cNamedRegistry* GetTextureMgr() const { return caches_[kwCacheTextures]; }

  // Each: the cache's Create(name, params): the shared resource of that name
  // with one more reference, or null (also when the cache does not exist).
  pum_cResource* CreateTexture(const char* name, const core_cParamList* params);
  pum_cResource* CreateMesh(const char* name, const core_cParamList* params);
  pum_cResource* CreateTextureAtlas(const char* name, const core_cParamList* params);
  pum_cResource* CreateFrameSetData(const char* name, const core_cParamList* params);
  pum_cResource* CreateBlockMap(const char* name, const core_cParamList* params);
  pum_cResource* CreateFileBlob(const char* name, const core_cParamList* params);
  pum_cResource* CreateWorldMap(const char* name, const core_cParamList* params);
  pum_cResource* CreateMapData(const char* name, const core_cParamList* params);
  pum_cResource* CreateLayerGfx(const char* name, const core_cParamList* params);
  pum_cResource* CreateLayerClusters(const char* name, const core_cParamList* params);
  pum_cResource* CreateAnimSet(const char* name, const core_cParamList* params);
  pum_cResource* CreateSpriteList(const char* name, const core_cParamList* params);

  pum_cPoolNode* GetTargets() const { return static_cast<pum_cPoolNode*>(targets_); }
  pum_cViewTarget* GetWindow() const { return window_; }
  int32_t GetFrameMode() const { return frameMode_; }
  int32_t GetTargetsRendered() const { return targetsRendered_; }
  bool IsFrameBegun() const { return frameBegun_ != 0; }

  int32_t m_stats[kwStatCount];

 protected:
  pum_cResource* CreateIn(int which, const char* name, const core_cParamList* params);
  // Render of every target in list order, counters zeroed first.
  void RenderEachTarget();
  // The frame drawn anew in each area of its damage, a pass an area.
  void DrawInPart();
  // The targets rendered into the digest, the renderer's change count mixed in last.
  void DigestFrame(bool keepPrimitives);

  pum_cListNode* targets_ = nullptr;
  int32_t frameMode_ = 0;
  int32_t targetsRendered_ = 0;
  uint8_t frameBegun_ = 0;
  pum_cViewTarget* window_ = nullptr;
  uint8_t flag_ = 0;
  pum_cNamedRegistry* caches_[kwCacheCount];
  uint32_t frameNumber_ = 0;
  bool drawChangesOnly_ = false;
  bool digesting_ = false;
  bool frameDrawn_ = true;
  bool haveDrawn_ = false;  // a frame was drawn since drawing changes only went on
  uint64_t drawnDigest_ = 0;
  uint32_t drawnChanges_ = 0;  // the renderer's change count then
  bool drawnAllowsPartial_ = false;  // and whether it had no frame effect
  bool drawnInPart_ = false;
  bool drawingInPart_ = false;
  pum_sDamage damage_;
  pum_cFrameDigest digest_;
  std::vector<pum_cFrameDigest::Primitive> drawnPrimitives_;
};

// The one display system; null until the rasteriser manager makes it.
extern pum_cDisplaySystem* g_pumDisplaySystem;
// The current render target (new views go on it); null until a target is added.
extern pum_cViewTarget* g_pumCurrentTarget;
