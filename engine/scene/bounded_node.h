// The nodes of scene tasks: a 2D transform that carries one graphic resource,
// keeps its local bounds (the resource's bounds through the world matrix) and
// its world bounds (joined with its children's), and queues itself for drawing
// when a camera sees it. The coefficient node scrolls its subtree at a
// fraction of the camera's speed (parallax).
#pragma once

#include "engine/framework/framework.h"
#include "engine/render/render.h"

class pum_c2DMovable;

class pum_cBoundedNode : public pum_c2DTransform {
 public:
  // Both rectangles invalid, no resource, Init(owner, x, y, angle, scales, 1, false).
  pum_cBoundedNode(pum_cDisplayListBase* owner, float x, float y, int angle, float scaleX, float scaleY);
  // Drops the resource still attached.
  ~pum_cBoundedNode() override;

  // False when the drawable bit is clear; else the record gets the node's
  // world values and rectangles and the resource answers.
  bool FillRenderRecord(pum_sRenderRecord* record) override;
  // The 2D update, then RecomputeBox.
  void Update(bool force) override;
  bool Test(int kind, intptr_t a, intptr_t b, intptr_t c) override { return true; }
  // The owner display list destroys it (deleted without one).
  void DestroySelf() override;
  void DrawPass(pum_c2DCamera* camera, pum_cEventTable* queue, const float* matrix) override;
  // Local rectangle := the resource's bounds through the matrix; world
  // rectangle := it joined with every child's world rectangle.
  virtual void RecomputeBox();

  // Stores the resource and calls its AddRef(this) (the one attached before is
  // released; attaching it again changes nothing); null is stored without a call.
  void SetAttachment(pum_c2DMovable* resource);
  // Releases the resource and clears the field.
  void DropAttachment();
  pum_c2DMovable* GetAttachment() const { return resource_; }
  // The hot-spot override drawn in place of the frame's hot spot.
  void SetOrigin(float ox, float oy, bool on) { origin_[0] = ox, origin_[1] = oy, originFlag_ = on ? 1 : 0; }
  const pum_sRect& GetLocalRect() const { return localRect_; }
  const pum_sRect& GetWorldRect() const { return worldRect_; }
  const pum_sRect* GetWorldBounds() const override { return &worldRect_; }

 protected:
  pum_c2DMovable* resource_ = nullptr;
  pum_sRect localRect_;
  pum_sRect worldRect_;
  float origin_[2] = {0.0f, 0.0f};
  int32_t originFlag_ = 0;
};

class pum_cCoefNode : public pum_cBoundedNode {
 public:
  pum_cCoefNode(pum_cDisplayListBase* owner, float x, float y, int angle, float scaleX, float scaleY, float coefX,
                float coefY);
  ~pum_cCoefNode() override {}

  // The parallax view rectangle into the record, then the bounded node's fill.
  bool FillRenderRecord(pum_sRenderRecord* record) override;
  // Draws the subtree with the camera's translation scaled by the pair, then
  // puts the camera's world view rectangle back.
  void DrawPass(pum_c2DCamera* camera, pum_cEventTable* queue, const float* matrix) override;
  void SetCoef(float cx, float cy) override;
  void SetCoefPair(const float* pair) override;
  const float* GetCoef() const override { return coef_; }

 protected:
  float coef_[2];
  float ownMatrix_[16];
  pum_sRect parallaxRect_;
};

// Projects a rectangle through a 2x3 matrix: its four corners transformed,
// the bounds of the results, corners rebuilt, valid. An invalid input gives an
// invalid result.
pum_sRect pum_TransformRect(const pum_sRect& rect, const float* matrix);
