// What the scene hands the display system to draw: the render record a visible
// node fills, and the faces of the scene resources the drawing reads (frame
// sets over texture atlases, cluster-map layers over their graphics sets).
#pragma once

#include <cstdint>

#include "engine/framework/framework.h"

class pum_cGLTexture;
class pum_cGL2DLayerEx;
class pum_c2DWorldFace;
class pum_cFrameSetFace;
class pum_cLineFace;

// Record kinds the display system knows.
enum {
  kwRecordBatch = 2,       // drawn by its texture, not by DrawLayer
  kwRecordModel = 3,       // drawn by the 3D path, not by DrawLayer
  kwRecordFrameSet = 5,
  kwRecordWorld = 8,
  kwRecordLine = 9,
  kwRecordClusterLayer = 18,
};

// Corner colours and combine choice of every 2D graphic resource.
struct pum_s2DLook {
  float cornerColours[4][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  uint8_t combine = 0;  // 0 modulate on both stages, 1 add on stage 0

  // Out-of-range corners are ignored.
  void SetCornerColour(float r, float g, float b, int corner) {
    if (corner < 0 || corner > 3) return;
    cornerColours[corner][0] = r, cornerColours[corner][1] = g, cornerColours[corner][2] = b;
  }
  void SetCombine(int value) { combine = static_cast<uint8_t>(value & 1); }
};

// A rectangle x0, y0, x1, y1 with a valid byte and its four corners in the
// order (x0, y0), (x0, y1), (x1, y1), (x1, y0).
struct pum_sRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  uint8_t valid = 0;
  float corners[8] = {0, 0, 0, 0, 0, 0, 0, 0};

  // Bounds, corners rebuilt, valid.
  void Set(float left, float top, float right, float bottom) {
    x0 = left, y0 = top, x1 = right, y1 = bottom;
    const float c[8] = {left, top, left, bottom, right, bottom, right, top};
    for (int i = 0; i < 8; ++i) corners[i] = c[i];
    valid = 1;
  }
  void Invalidate() { valid = 0; }
  // The union with another valid rectangle (the other alone when this one is
  // invalid); nothing for an invalid other.
  void Join(const pum_sRect& other) {
    if (!other.valid) return;
    if (!valid) {
      *this = other;
      return;
    }
    Set(x0 < other.x0 ? x0 : other.x0, y0 < other.y0 ? y0 : other.y0, x1 > other.x1 ? x1 : other.x1,
        y1 > other.y1 ? y1 : other.y1);
  }
};

// What a visible node hands the display system. The 2D scene keeps one and
// refills it for every node; the per-kind pointers and the parallax view are
// cleared before each fill, so a record never carries an earlier node's
// drawable or the view of an earlier coefficient node.
struct pum_sRenderRecord {
  pum_sRenderRecord() { worldRect.Invalidate(), parallaxRect.Invalidate(), localRect.Invalidate(); }
  virtual ~pum_sRenderRecord() {}

  // Clears the drawable pointers of every kind, the model arrays and the
  // parallax view (only a coefficient node sets it again).
  void ClearDrawables() {
    parallaxRect.Invalidate();
    batchRecords[0] = batchRecords[1] = nullptr;
    batchCount = 0;
    frameSet = nullptr;
    frameSetEx = nullptr;
    frameSetDisplayList = nullptr;
    layer = nullptr;
    world = nullptr;
    line = nullptr;
    triangle = grid = curve = circle = wave = nullptr;
    texCoords = nullptr;
    triangles = nullptr;
    triangleCount = 0;
    positions = normals = colours = nullptr;
    vertexCount = 0;
    modelBox = nullptr;
  }

  int32_t kind = 0;
  int32_t pass = 0;  // 0 for buckets 0 to 2, 3 for the bright bucket
  // The frame the record is filled for (pum_cDisplaySystem::GetFrameNumber):
  // every walk of one frame fills with the same number. 0: a fill outside a
  // numbered frame, a frame of its own.
  uint32_t frame = 0;
  const void* batchRecords[2] = {nullptr, nullptr};  // kind 2: first and second record arrays
  uint16_t batchCount = 0;
  float origin[2] = {0.0f, 0.0f};  // the hot-spot override, when explicitOrigin
  float offset[2] = {0.0f, 0.0f};  // position offset read by the 2D movable's fill
  const void* frameSet = nullptr;   // kind 5 of a "FrameSet": never drawn
  const pum_cFrameSetFace* frameSetEx = nullptr;  // kind 5 of a "FrameSetEx": drawn
  const void* frameSetDisplayList = nullptr;      // kind 17
  int32_t depth = 0;  // composed depth, negative ones as 0
  float worldScaleX = 1.0f, worldScaleY = 1.0f;
  int32_t worldAngle = 0;  // 12-bit
  pum_sRect worldRect;
  uint8_t explicitOrigin = 0;
  float alpha = 1.0f;
  int32_t layerWords[4] = {0, 0, 0, 0};
  pum_cGL2DLayerEx* layer = nullptr;  // kind 18
  const pum_c2DWorldFace* world = nullptr;  // kind 8
  const pum_cLineFace* line = nullptr;      // kind 9
  const void* triangle = nullptr;     // kind 14
  const void* grid = nullptr;         // kind 13
  int32_t targetNumber = 0;           // render target being drawn
  pum_sRect parallaxRect;             // set by coefficient nodes
  pum_sRect localRect;
  const void* curve = nullptr;   // kind 11
  const void* circle = nullptr;  // kind 12
  const void* wave = nullptr;    // kind 15
  // Models (3D path).
  int32_t texture = -1;                 // renderer texture slot (pum_cGLTexture::FillRenderRecord)
  const float* texCoords = nullptr;     // pairs u, v
  const uint16_t* triangles = nullptr;  // six indices a triangle
  uint16_t triangleCount = 0;
  const float* positions = nullptr;  // three floats a vertex
  const float* normals = nullptr;
  const float* colours = nullptr;    // r, g, b a vertex
  int32_t vertexCount = 0;
  const float* modelBox = nullptr;   // min x, y, z, max x, y, z of the node's model-space box
};

// What a drawable does once a frame (an animation step, a batch emptied)
// whatever the number of walks the frame takes: the digest, the drawing, one
// more for each damage area. First is true on the drawable's first fill of the
// record's frame, and on every fill of a record outside a numbered frame.
class pum_cOncePerFrame {
 public:
  bool First(const pum_sRenderRecord& record) {
    if (record.frame != 0 && record.frame == frame_) return false;
    frame_ = record.frame;
    return true;
  }

 private:
  uint32_t frame_ = 0;
};

// One frame of an atlas.
struct pum_sFrameRecord {
  uint16_t width = 0, height = 0;
  int16_t hotSpotX = 0, hotSpotY = 0;
  float uMin = 0, vMin = 0, uMax = 0, vMax = 0;
  uint32_t textureCode = 0;  // picture-file index << 2
};

// The colour and alpha texture of one picture file of an atlas; alpha may be null.
struct pum_sTexturePair {
  pum_cGLTexture* colour = nullptr;
  pum_cGLTexture* alpha = nullptr;
};

// What the display system reads of a texture atlas (the scene's
// pum_cTextureAtlas answers it).
class pum_cAtlasFace {
 public:
  virtual ~pum_cAtlasFace() {}
  // The pair of a picture-file index; null when the index is not one of the atlas's.
  virtual const pum_sTexturePair* GetTexturePair(int index) const = 0;
};

// What the display system reads of a line (the scene's pum_cLine fills it): a
// path from point to point, in one colour and of one width, in the units of
// the node that carries it.
class pum_cLineFace {
 public:
  int32_t GetPointCount() const { return pointCount_; }
  // x, y of each point; null without points.
  const float* GetPoints() const { return points_; }
  // Red, green, blue, alpha.
  const uint8_t* GetColour() const { return colour_; }
  float GetWidth() const { return width_; }

 protected:
  ~pum_cLineFace() {}
  int32_t pointCount_ = 0;
  float* points_ = nullptr;
  uint8_t colour_[4] = {255, 255, 255, 255};
  float width_ = 1.0f;
};

// What the display system reads of a frame set it draws (the scene's
// pum_cFrameSetEx answers it).
class pum_cFrameSetFace {
 public:
  virtual ~pum_cFrameSetFace() {}
  virtual int32_t GetHotSpotX() const = 0;
  virtual int32_t GetHotSpotY() const = 0;
  // Null when the frame set has no atlas bound.
  virtual const pum_cAtlasFace* GetAtlasFace() const = 0;
  // Null when there is no current frame.
  virtual const pum_sFrameRecord* GetFrameRecord() const = 0;
  virtual const pum_s2DLook& GetLook() const = 0;
};

// One mesh of a cluster.
struct pum_sClusterMesh {
  int32_t meshSlot;
  int32_t word;  // not read by the drawing
  uint16_t vertexCount;
  uint16_t gfxSlot;
};

struct pum_sLayerCluster {
  const pum_sClusterMesh* meshes = nullptr;
  int32_t meshCount = 0;
};

// Texture slots of one cluster slot of a layer graphics set; -1 for none.
struct pum_sClusterSlotTextures {
  int32_t colour = -1;
  int32_t alpha = -1;
};

class pum_c2DLayerGfxEx : public core_cHeapObject {
 public:
  virtual ~pum_c2DLayerGfxEx() {}
  // Null when n is not below the number of cluster slots.
  virtual const pum_sClusterSlotTextures* GetClusterSlot(int n) const = 0;
  virtual float GetTileWidthF() const = 0;
  virtual float GetTileHeightF() const = 0;
};

class pum_cGL2DLayerEx : public core_cHeapObject {
 public:
  virtual ~pum_cGL2DLayerEx() {}
  // Null outside the map, for an empty cell or a cluster not unpacked now.
  virtual const pum_sLayerCluster* GetClusterAt(int column, int row) const = 0;
  // Null when the layer has no graphics set.
  virtual const pum_c2DLayerGfxEx* GetGfx() const = 0;
  // Tile sizes of the graphics set truncated toward zero; 0 without one.
  int32_t GetTileWidth() const { return GetGfx() ? static_cast<int32_t>(GetGfx()->GetTileWidthF()) : 0; }
  int32_t GetTileHeight() const { return GetGfx() ? static_cast<int32_t>(GetGfx()->GetTileHeightF()) : 0; }

  float visible[4] = {0, 0, 0, 0};  // left, top, right, bottom in layer units
  int32_t clusterSize = 0;          // tiles a cluster side ("SzCluster")
  pum_s2DLook movable;
};

// What the display system reads of a tile world (the scene's pum_cGL2DWorld
// answers it): cells of 16 units in the carrying node's space, its layers one
// over the other, tile n of a cell showing frame n - 1 of the world's atlas.
class pum_c2DWorldFace {
 public:
  static constexpr int kCellSize = 16;
  virtual ~pum_c2DWorldFace() {}
  virtual int GetLayerCount() const = 0;
  // The tile number cell (x, y) of the layer shows; 0 for none.
  virtual int GetCellTile(int layer, int x, int y) const = 0;
  // Null without an atlas.
  virtual const pum_cAtlasFace* GetTileAtlas() const = 0;
  // The frame tile n shows; null when the atlas has none.
  virtual const pum_sFrameRecord* GetTileFrame(int tile) const = 0;

  // The cells to draw: first column, first row, last column, last row,
  // inclusive (none when a last is below its first); set by the record's fill.
  int32_t cells[4] = {0, 0, -1, -1};
};
