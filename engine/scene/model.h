// The scene's 3D graphic resources: a point light ("Light") that adds its
// colour to mesh vertices, and a model ("Model") that plays a renderer mesh's
// key frames by linear interpolation, lit by the lights whose box meets its
// node's. Both keep a box; the 3D display list creates, updates and draws them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/graphic_resource.h"

class core_cParamList;
class pum_cGLTexture;
class pum_cMeshData;

// An axis-aligned box: its two corners, the eight corners made from them and a
// valid byte.
struct pum_sBox3D {
  float min[3] = {0, 0, 0};
  float max[3] = {0, 0, 0};
  float corners[8][3] = {};
  uint8_t valid = 0;

  // Stores both corners, makes the eight, valid.
  void Set(const float* low, const float* high);
  void ComputeCorners();
  // Per axis, inclusive (boxes touching on a face overlap); false when either
  // is invalid.
  bool Overlaps(const pum_sBox3D& other) const;
  // The union with another valid box (the other alone when this is invalid).
  void Join(const pum_sBox3D& other);
};

class pum_c3DResource : public pum_cRefResource {
 public:
  pum_c3DResource(const char* name, pum_cDisplayListBase* owner) : pum_cRefResource(name, owner) {}
  ~pum_c3DResource() override {}

  // The model-space box a carrying node bounds itself with; null for none.
  virtual const pum_sBox3D* GetRenderData() const = 0;
  // The attached node's matrix; null without a node.
  const float* GetTransform() const;
  // The node carrying it lets go of it: one reference released.
  virtual void Detach(pum_cTransformNode* node) { Release(); }
  const pum_sBox3D& GetBox() const { return box_; }

 protected:
  pum_sBox3D box_;
};

class pum_cLight : public pum_c3DResource {
 public:
  // Colour 0, range 0 (lights nothing until Set), changed.
  pum_cLight(const char* name, pum_cDisplayListBase* owner);
  ~pum_cLight() override {}

  // Only records the node as the one the light follows (no count).
  void AddRef(pum_cTransformNode* node) override { attachedNode_ = node; }
  // The list owns its lights: the node is only forgotten.
  void Detach(pum_cTransformNode* node) override {
    if (attachedNode_ == node) attachedNode_ = nullptr;
  }
  bool FillRenderRecord(pum_sRenderRecord*) override { return false; }
  // Its box offsets (six floats from the position to the box's two corners).
  const pum_sBox3D* GetRenderData() const override { return nullptr; }
  const float* GetBoxOffsets() const { return offsets_; }

  // Init(owner), the position, range (and its square) and colour; the box
  // offsets are -range and +range on each axis; changed.
  void Set(pum_cDisplayListBase* owner, float x, float y, float z, float range, float r, float g, float b);
  // The position Apply measures from: the 3D list puts the light's position
  // relative to each model it lights here, in the model's space.
  void SetWorldPosition(const float* v);
  // Follows the attached node's world position (when it moved or the light
  // changed) and rebuilds the box round the position; the changed flag.
  bool Update();
  // colour += k x (r, g, b) with k = (1 - dist / range) x (normal . d / dist),
  // d from the vertex to the light; nothing beyond the range or for a range of
  // 0 or less; k = 1 at distance 0. No clamping: a vertex facing away goes
  // darker.
  void Apply(const float* position, const float* normal, float* colour) const;

  const float* GetLocalPosition() const { return local_; }
  const float* GetWorldPosition() const { return world_; }
  float GetRange() const { return range_; }
  const float* GetColour() const { return colour_; }

 private:
  float world_[3] = {0, 0, 0};
  float rangeSquared_ = 0;
  float local_[3] = {0, 0, 0};
  float range_ = 0;
  float colour_[3] = {0, 0, 0};
  float lastNode_[3] = {0, 0, 0};
  float offsets_[6] = {0, 0, 0, 0, 0, 0};
};

class pum_cModel : public pum_c3DResource {
 public:
  // Reports "To do..." (the creating parameters name no mesh), then
  // Init("", "", params).
  pum_cModel(const char* name, pum_cDisplayListBase* owner, const core_cParamList* params);
  // Frees the arrays, releases the mesh and the texture.
  ~pum_cModel() override;

  // The mesh and texture of those names from the display system (the last
  // ones released first); an empty texture name takes the mesh's path as
  // "Type=2D Filter=NEAREST Pixel=RGB". Box (0, 0, 0)-(5, 5, 5), frame 0,
  // colours 0; a mesh of more than one frame is interpolated into arrays of
  // the model's own, else its frame 0 is used as it stands.
  void Init(const char* meshName, const char* textureName, const core_cParamList* params);
  void Unload() override;
  // Kind 3: the positions, normals and colours in use, the frame the shared
  // counter has reached blended toward the next, the texture and the mesh's
  // arrays. The counter advances once a frame (pum_cOncePerFrame): the
  // frame's other fills show the same step. False for a mesh without
  // vertices or frames.
  bool FillRenderRecord(pum_sRenderRecord* record) override;
  const pum_sBox3D* GetRenderData() const override { return &ownBox_; }

  // Every vertex colour := rgb.
  void SetColour(const float* rgb);
  // SetColour(rgb) first when rgb is given, then the light on every vertex.
  void Light(const pum_cLight& light, const float* rgb);
  // Positions and normals in use := frame a + (frame b - frame a) x t; nothing
  // without arrays of the model's own or for a frame not in the mesh.
  void Interpolate(int frameA, int frameB, float t);

  pum_cMeshData* GetMesh() const { return mesh_; }
  pum_cGLTexture* GetTexture() const { return texture_; }
  const float* GetPositions() const { return positions_; }
  const float* GetNormals() const { return normals_; }
  const float* GetColours() const { return colours_.empty() ? nullptr : colours_.data(); }
  int GetVertexCount() const;
  // What the last fill showed: the frame and the blend toward the next.
  int GetCurrentFrame() const { return currentFrame_; }
  float GetBlend() const { return blend_; }
  // The animation counter all models share (tests).
  static uint32_t GetSharedCounter();
  static void SetSharedCounter(uint32_t value);

 private:
  void Free();
  // The shared counter one call on, and the frame and blend it gives.
  void Step();

  std::vector<float> interpolatedPositions_;
  std::vector<float> interpolatedNormals_;
  std::vector<float> colours_;
  const float* positions_ = nullptr;
  const float* normals_ = nullptr;
  pum_cMeshData* mesh_ = nullptr;
  pum_cGLTexture* texture_ = nullptr;
  int32_t currentFrame_ = 0;
  float blend_ = 0;
  pum_sBox3D ownBox_;
  pum_cOncePerFrame stepped_;
};

// The "Model" factory: models made with their creating parameters.
class pum_cModelFactory : public pum_cResourceMgr {
 public:
  pum_cRefResource* Create(const char* name, pum_cDisplayListBase* owner, const core_cParamList* params) override {
    return new pum_cModel(name, owner, params);
  }
  const char* GetTypeName() const override { return "Model"; }
};
