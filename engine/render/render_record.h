// What the scene hands the display system to draw: the render record a visible
// node fills, and the faces of the scene resources the drawing reads (frame
// sets over texture atlases, cluster-map layers over their graphics sets).
#pragma once

#include <cstdint>

#include "engine/framework/heap.h"

class pum_cGLTexture;
class pum_cFrameSetEx;
class pum_cGL2DLayerEx;

// Record kinds the display system knows.
enum {
  kwRecordModel = 3,       // drawn by the 3D path, not by DrawLayer
  kwRecordFrameSet = 5,
  kwRecordClusterLayer = 18,
};

// Corner colours and combine choice of every 2D graphic resource.
struct pum_c2DMovable {
  float cornerColours[4][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  uint8_t combine = 0;  // 0 modulate on both stages, 1 add on stage 0

  // Out-of-range corners are ignored.
  void SetCornerColour(float r, float g, float b, int corner) {
    if (corner < 0 || corner > 3) return;
    cornerColours[corner][0] = r, cornerColours[corner][1] = g, cornerColours[corner][2] = b;
  }
  void SetCombine(int value) { combine = static_cast<uint8_t>(value & 1); }
};

struct pum_sRenderRecord {
  int32_t kind = 0;
  int32_t texture = -1;       // renderer texture slot (pum_cGLTexture::FillRenderRecord)
  int32_t pass = 0;           // 0, or 3 for layer 3 of a 2D display list
  const float* texCoords = nullptr;     // model: pairs u, v
  const uint16_t* triangles = nullptr;  // model: six indices a triangle
  uint16_t triangleCount = 0;
  uint8_t explicitOrigin = 0;
  float origin[2] = {0.0f, 0.0f};
  pum_cFrameSetEx* frameSet = nullptr;  // kind 5
  float alpha = 1.0f;
  pum_cGL2DLayerEx* layer = nullptr;    // kind 18
};

// One frame of an atlas.
struct pum_sFrameRecord {
  int16_t width = 0, height = 0;
  int16_t hotSpotX = 0, hotSpotY = 0;
  float uMin = 0, vMin = 0, uMax = 0, vMax = 0;
  int32_t textureCode = 0;  // texture index << 2
};

// The colour and alpha texture of one picture file of an atlas; alpha may be null.
struct pum_sTexturePair {
  pum_cGLTexture* colour = nullptr;
  pum_cGLTexture* alpha = nullptr;
};

class pum_cTextureAtlas : public core_cHeapObject {
 public:
  virtual ~pum_cTextureAtlas() {}
  // The pair of a texture index; null when the index is not one of the atlas's.
  virtual const pum_sTexturePair* GetTexturePair(int index) const = 0;
};

class pum_cFrameSetEx : public core_cHeapObject {
 public:
  virtual ~pum_cFrameSetEx() {}
  virtual int32_t GetHotSpotX() const = 0;
  virtual int32_t GetHotSpotY() const = 0;
  // Null when the frame set has no atlas bound.
  virtual const pum_cTextureAtlas* GetAtlas() const = 0;
  // Null when there is no current frame.
  virtual const pum_sFrameRecord* GetFrameRecord() const = 0;
  pum_c2DMovable movable;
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
  pum_c2DMovable movable;
};
