// The 3D display list and its nodes. A 3D node carries a position, a rotation
// quaternion (w, x, y, z) and a per-axis scale, composed with its parent's;
// a bounded 3D node carries a model and keeps the world box of its model and
// of its subtree. Each frame the list updates its tree, lets every light visit
// the nodes whose boxes meet the light's (the model takes the light in its own
// space), and draws for a 3D camera the models it sees. The game makes no 3D
// list; the engine's 3D path stands on its own.
#pragma once

#include <cstdint>

#include "engine/framework/framework.h"
#include "engine/scene/display_list.h"
#include "engine/scene/graphic_resource.h"
#include "engine/scene/model.h"

class pum_c3DCamera;

class pum_cTransformNode3D : public pum_cTransformNode {
 public:
  // At the origin, rotation (1, 0, 0, 0), scale 1, no owner.
  pum_cTransformNode3D() {}
  ~pum_cTransformNode3D() override {}

  // 4x4 column-major: the world rotation scaled per axis, translated by the
  // world position.
  const float* GetMatrix() override;
  // Composes with the parent when changed (or forced), then every child (each
  // forced when this node changed).
  void Update(bool force) override;
  void ComposeIfDirty() override {
    if (changed) Compose();
  }
  // Queues the nodes of the subtree the camera sees; the base queues nothing.
  virtual void DrawPass3D(pum_c3DCamera* camera, pum_cEventTable* queue);
  // The world box of the subtree; null for nodes without.
  virtual const pum_sBox3D* GetWorldBox() const { return nullptr; }

  // Setters store, then MarkDirty(false).
  void SetPosition(float px, float py, float pz);
  void SetRotation(float q0, float q1, float q2, float q3);
  void SetScale(float sx, float sy, float sz);

  // World values as last composed (the list's Update composes the tree).
  const float* GetWorldPosition() const { return worldPosition; }
  const float* GetWorldRotation() const { return worldRotation; }
  const float* GetWorldScale() const { return worldScale; }

  // Quaternion helpers (w, x, y, z): out := a x b; v rotated by q.
  static void MultiplyQuaternions(const float* a, const float* b, float* out);
  static void RotateVector(const float* q, const float* v, float* out);

  float position[3] = {0, 0, 0};
  float rotation[4] = {1, 0, 0, 0};
  float scale[3] = {1, 1, 1};
  float worldPosition[3] = {0, 0, 0};
  float worldRotation[4] = {1, 0, 0, 0};
  float worldScale[3] = {1, 1, 1};

 protected:
  void Compose();
  float matrix_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

class pum_cBoundedNode3D : public pum_cTransformNode3D {
 public:
  // Reset(owner), the values, no resource.
  pum_cBoundedNode3D(pum_cDisplayListBase* owner, float x, float y, float z, float q0, float q1, float q2, float q3,
                     float sx, float sy, float sz);
  // Drops the resource still attached.
  ~pum_cBoundedNode3D() override;

  // The node's model-space box into the record, then the model's fill; false
  // when not drawable or without a resource.
  bool FillRenderRecord(pum_sRenderRecord* record) override;
  // The 3D update, then RecomputeBox.
  void Update(bool force) override;
  // Kind 1 (a pum_cLight* in a): lights the model when its box meets the
  // light's (see pum_cDisplayList3D::Collect). Always true: children follow.
  bool Test(int kind, intptr_t a, intptr_t b, intptr_t c) override;
  void DestroySelf() override;
  void DrawPass3D(pum_c3DCamera* camera, pum_cEventTable* queue) override;
  const pum_sBox3D* GetWorldBox() const override { return &worldBox_; }
  // Model box := the resource's; own box := its eight corners through the
  // matrix (with the divide by w); world box := own box joined with every
  // child's world box.
  virtual void RecomputeBox();

  // Stores the resource and calls its AddRef(this) (the one before released).
  void SetAttachment(pum_c3DResource* resource);
  void DropAttachment();
  pum_c3DResource* GetAttachment() const { return resource_; }
  const pum_sBox3D& GetModelBox() const { return modelBox_; }
  const pum_sBox3D& GetOwnBox() const { return ownBox_; }
  uint32_t GetLightStamp() const { return lightStamp_; }

 protected:
  pum_c3DResource* resource_ = nullptr;
  pum_sBox3D modelBox_;
  pum_sBox3D ownBox_;  // the model's box in the world
  pum_sBox3D worldBox_;
  uint32_t lightStamp_ = 0;
};

// A camera of a 3D list: a projection and the clip-space test of boxes.
class pum_c3DCamera : public pum_cCamera {
 public:
  // Identity projection; SetupCamera(owner, 0).
  pum_c3DCamera(const char* name, pum_cDisplayListBase* owner);
  ~pum_c3DCamera() override {}

  void SetProjection(const float* matrix);
  const float* GetProjection() const { return projection_; }
  // The view matrix the camera tests boxes with (the list hands it over).
  void SetViewMatrix(const float* matrix);
  // True when some part of the valid box may lie inside the clip volume of
  // projection x view (false when every corner is outside one plane).
  bool Sees(const pum_sBox3D& box) const;

 private:
  float projection_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float view_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

class pum_cDisplayList3D : public pum_cDisplayListBase {
 public:
  // The words cleared, then Reset.
  pum_cDisplayList3D();
  ~pum_cDisplayList3D() override;

  // Empties the lights and makes the root at the origin.
  void Reset();
  // Destroys the lights, then the base release.
  void Release() override;
  // The root's Update(false), Collect, the view matrix from the camera node.
  void Update() override;
  // Nothing without a root or for a camera that is not a 3D camera; else the
  // queue rebuilt from the root and the batches, drawn in one bracket.
  void Draw(pum_cCamera* camera, pum_cView* view) override;
  // A fresh record; when the node fills it, the node's matrix (elements 0, 1,
  // 4, 5, 12, 13 as the 2D transform) and the record go to the display system.
  void DrawNode(pum_cEventNode* node) override;

  // Frame counter + 1; each light updated, lets the tree visit it, changed
  // flag cleared.
  virtual void Collect();
  virtual void CollectFor(pum_c3DCamera* camera);
  // A node of this list, not attached to a parent.
  virtual pum_cBoundedNode3D* CreateNode3D(float x, float y, float z, float q0, float q1, float q2, float q3, float sx,
                                           float sy, float sz);
  // A "Light" at (0, 0, 0), range 10, white, in front of the lights; null
  // without its factory.
  virtual pum_cLight* CreateLight();
  // CreateResource(name, "Model", params).
  virtual pum_cModel* CreateModel(const char* name, const core_cParamList* params);
  // A camera of this list (the list owns it).
  pum_c3DCamera* CreateCamera();

  // The node whose inverse transform is the view matrix (null: identity).
  void SetCameraNode(pum_cTransformNode3D* node) { cameraNode_ = node; }
  const float* GetViewMatrix() const { return viewMatrix_; }
  pum_cBoundedNode3D* GetRoot() const { return root_; }
  pum_cPoolNode* GetLightNodes() const { return static_cast<pum_cPoolNode*>(lightNodes_); }
  // The colour the frame's first light resets each model to (0 at first).
  float* GetAmbient() { return ambient_; }

 private:
  void DestroyLights();

  float ambient_[3] = {0, 0, 0};
  uint32_t words_[2] = {0, 0};
  pum_cListNode* lightNodes_ = nullptr;  // pool nodes carrying the lights
  pum_cBoundedNode3D* root_ = nullptr;
  float viewMatrix_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
