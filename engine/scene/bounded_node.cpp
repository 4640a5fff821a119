// Bounded and coefficient nodes: bounds, render-record fill and the draw pass.
#include "engine/scene/bounded_node.h"

#include <cmath>
#include <cstring>

#include "engine/scene/camera_2d.h"
#include "engine/scene/display_list.h"
#include "engine/scene/graphic_resource.h"

// Keeps the bounds of scene nodes and passes the visible ones to the render queue. Update settles
// the transform first, then joins the resource's projected bounds with those of the children.
// DrawPass uses these rectangles to cull subtrees and stores a camera matrix pointer on each
// queued node. FillRenderRecord runs later, when the queue is drawn, so that matrix must still
// exist then. A coefficient node shifts the camera's view rectangle for its subtree and restores
// it afterwards.
pum_sRect pum_TransformRect(const pum_sRect& rect, const float* m) {
  pum_sRect out;
  if (!rect.valid || !m) return out;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int i = 0; i < 4; ++i) {
    const float px = rect.corners[2 * i], py = rect.corners[2 * i + 1];
    // With m = {0, 1, -1, 0, 5, 0}, the corner (2, 3) gives tx = -3 + 5 = 2 and ty = 2.
    const float tx = m[0] * px + m[2] * py + m[4];
    const float ty = m[1] * px + m[3] * py + m[5];
    // The first corner seeds all four bounds; otherwise the initial zeros would stretch a
    // rectangle at 10..20 back to 0.
    if (i == 0 || tx < x0) x0 = tx;
    if (i == 0 || ty < y0) y0 = ty;
    if (i == 0 || tx > x1) x1 = tx;
    if (i == 0 || ty > y1) y1 = ty;
  }
  out.Set(x0, y0, x1, y1);
  return out;
}

pum_cBoundedNode::pum_cBoundedNode(pum_cDisplayListBase* list, float px, float py, int a, float sx, float sy) {
  Init(list, px, py, a, sx, sy, 1.0f, false);
}

pum_cBoundedNode::~pum_cBoundedNode() { DropAttachment(); }

void pum_cBoundedNode::DestroySelf() {
  if (owner)
    owner->DestroyNode(this);
  else
    delete this;
}

void pum_cBoundedNode::SetAttachment(pum_c2DMovable* resource) {
  // A resource replaced is given up, not leaked.
  if (resource_ && resource_ != resource) DropAttachment();
  // Null also ends here, since DropAttachment has already cleared the field.
  if (resource_ == resource) return;
  resource_ = resource;
  if (resource) resource->AddRef(this);
  MarkDirty(false);
}

void pum_cBoundedNode::DropAttachment() {
  pum_c2DMovable* resource = resource_;
  // The field is cleared before Release, so code reached from that call finds no resource here.
  resource_ = nullptr;
  if (resource) resource->Release();
}

void pum_cBoundedNode::Update(bool force) {
  pum_c2DTransform::Update(force);
  RecomputeBox();
}

void pum_cBoundedNode::RecomputeBox() {
  localRect_.Invalidate();
  worldRect_.Invalidate();
  if (resource_) {
    if (const pum_sRect* bounds = resource_->GetBoundsRect()) localRect_ = pum_TransformRect(*bounds, GetMatrix());
    worldRect_ = localRect_;
  }
  // Direct children are enough: a bounded child's world rectangle already includes its own
  // subtree.
  for (pum_cTransformNode* child = firstChild; child; child = child->nextSibling)
    if (const pum_sRect* bounds = child->GetWorldBounds()) worldRect_.Join(*bounds);
}

void pum_cBoundedNode::DrawPass(pum_c2DCamera* camera, pum_cEventTable* queue, const float* cameraM) {
  if (!visible || !camera->IsVisible(worldRect_)) return;
  // The local test is separate because a child can be in view while this node's own picture is
  // not.
  if (resource_ && camera->IsVisible(localRect_)) {
    cameraMatrix = cameraM;
    queue->Dispatch(this, camera->GetBucket());
    // A bright node is queued twice, once for the normal pass and once for the bright one.
    if (IsBright()) queue->Dispatch(this, pum_cEventTable::kBrightBucket);
  }
  for (pum_cTransformNode* child = firstChild; child; child = child->nextSibling)
    child->DrawPass(camera, queue, cameraM);
}

bool pum_cBoundedNode::FillRenderRecord(pum_sRenderRecord* record) {
  if (!IsDrawable() || !resource_) return false;
  const int32_t depth = GetComposedDepth();
  record->depth = depth < 0 ? 0 : depth;
  record->worldScaleX = worldScaleX;
  record->worldScaleY = worldScaleY;
  record->worldAngle = worldAngle;
  record->alpha = worldAlpha;
  record->localRect = localRect_;
  record->explicitOrigin = originFlag_ ? 1 : 0;
  // The record is reused between nodes, so without the flag origin may hold an earlier node's
  // values.
  if (originFlag_) record->origin[0] = origin_[0], record->origin[1] = origin_[1];
  record->worldRect = worldRect_;
  return resource_->FillRenderRecord(record);
}

pum_cCoefNode::pum_cCoefNode(pum_cDisplayListBase* list, float px, float py, int a, float sx, float sy, float cx,
                             float cy)
    : pum_cBoundedNode(list, px, py, a, sx, sy), coef_{cx, cy} {
  std::memset(ownMatrix_, 0, sizeof ownMatrix_);
}

void pum_cCoefNode::SetCoef(float cx, float cy) {
  coef_[0] = cx, coef_[1] = cy;
  MarkDirty(false);
}

void pum_cCoefNode::SetCoefPair(const float* pair) {
  if (pair) SetCoef(pair[0], pair[1]);
}

bool pum_cCoefNode::FillRenderRecord(pum_sRenderRecord* record) {
  record->parallaxRect = parallaxRect_;
  return pum_cBoundedNode::FillRenderRecord(record);
}

void pum_cCoefNode::DrawPass(pum_c2DCamera* camera, pum_cEventTable* queue, const float* cameraM) {
  // This also brings the camera up to date; a rebuild later in the pass would overwrite the
  // shifted rectangle.
  const pum_sRect saved = camera->GetViewRect();
  camera->OffsetRect(coef_);
  parallaxRect_ = camera->GetCurrentViewRect();
  if (cameraM) std::memcpy(ownMatrix_, cameraM, sizeof ownMatrix_);
  // Rounding up keeps the scrolled translation whole: -100.5 at 0.5 gives -50.25, stored as -50.
  ownMatrix_[12] = std::ceil(ownMatrix_[12] * coef_[0]);
  ownMatrix_[13] = std::ceil(ownMatrix_[13] * coef_[1]);
  pum_cBoundedNode::DrawPass(camera, queue, ownMatrix_);
  // Later siblings see the camera's own rectangle again.
  camera->SetWorldViewRect(saved);
}
