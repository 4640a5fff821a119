// The 2D camera.
#include "engine/scene/camera_2d.h"

#include <cmath>

#include "engine/framework/framework.h"
#include "engine/scene/bounded_node.h"

namespace {
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

pum_c2DCamera::pum_c2DCamera(pum_cDisplayListBase* list, pum_cTransformNode* root) : pum_cCamera("", list) {
  SetupCamera(list, reinterpret_cast<intptr_t>(root));
  for (int i = 0; i < 16; ++i) matrix_[i] = kIdentity[i];
  viewRect_.Set(-128.0f, -96.0f, 128.0f, 96.0f);
}

void pum_c2DCamera::SetPos(float px, float py) {
  // The matrix and effective position keep their old values until the next BuildMatrix.
  position_[0] = px, position_[1] = py;
  MarkDirty();
}

void pum_c2DCamera::SetPosPair(const float* pair) {
  if (pair) SetPos(pair[0], pair[1]);
}

void pum_c2DCamera::SetOffset(float zoomX, float zoomY) {
  // Both factors must be non-zero, because UpdateBox and ScreenToScene divide by them.
  zoom_[0] = zoomX, zoom_[1] = zoomY;
  MarkDirty();
}

void pum_c2DCamera::SetSize(int32_t width, int32_t height) {
  SetSizeF(static_cast<float>(width), static_cast<float>(height));
}

void pum_c2DCamera::SetSizeF(float width, float height) {
  // Each half is truncated separately: a width of 255 gives -127..127, which is 254 wide.
  viewRect_.Set(std::trunc(-width / 2), std::trunc(-height / 2), std::trunc(width / 2), std::trunc(height / 2));
  UpdateBox();
}

void pum_c2DCamera::SetRect(const pum_sRect& rect) { SetSizeF(rect.x1, rect.y1); }

void pum_c2DCamera::AttachToView(pum_cView* view) {
  if (!view) return;
  // The ratio is measured on the current view rectangle, so the size has to be set first. A
  // 512-pixel view over 256 units gives 2.
  const float w = viewRect_.x1 - viewRect_.x0, h = viewRect_.y1 - viewRect_.y0;
  coef_[0] = w != 0.0f ? static_cast<float>(view->GetWidth()) / w : 1.0f;
  coef_[1] = h != 0.0f ? static_cast<float>(view->GetHeight()) / h : 1.0f;
  MarkDirty();
}

bool pum_c2DCamera::BuildMatrix() {
  // The mark is only read here; UpdateView clears it once the rectangles are rebuilt too.
  if (!dirty_) return false;
  effective_[0] = position_[0], effective_[1] = position_[1];
  // Scale(zoom x ratio) applied to the inverse of (rotation, then translation
  // to the effective position); GL column order, translation at 12 and 13.
  const float sx = zoom_[0] * coef_[0], sy = zoom_[1] * coef_[1];
  const float radians = matrixAngle_ * 3.14159265358979f / 180.0f;
  const float c = std::cos(radians), s = std::sin(radians);
  for (int i = 0; i < 16; ++i) matrix_[i] = kIdentity[i];
  matrix_[0] = sx * c;
  matrix_[1] = -sy * s;
  matrix_[4] = sx * s;
  matrix_[5] = sy * c;
  const float ex = -effective_[0], ey = -effective_[1];
  // The camera's position lands on the origin: at (100, 50) with scale 2 and no rotation, the
  // translation is (-200, -100).
  matrix_[12] = matrix_[0] * ex + matrix_[4] * ey;
  matrix_[13] = matrix_[1] * ex + matrix_[5] * ey;
  return true;
}

void pum_c2DCamera::UpdateBox() {
  const float c = core_Cos(convAngle_), s = core_Sin(convAngle_);
  // This goes from view to scene, so zoom divides: at zoom 2 a 256 x 192 view covers 128 x 96
  // units. Translation is left to OffsetRect.
  const float m[6] = {c / zoom_[0], s / zoom_[0], -s / zoom_[1], c / zoom_[1], 0.0f, 0.0f};
  projectedRect_ = pum_TransformRect(viewRect_, m);
}

void pum_c2DCamera::UpdateView() {
  // The order matters: BuildMatrix sets the effective position and UpdateBox the projected
  // rectangle, and OffsetRect needs both.
  if (!BuildMatrix()) return;
  UpdateBox();
  OffsetRect(kwDefaultCoef);
  dirty_ = 0;
}

const pum_sRect& pum_c2DCamera::GetViewRect() {
  if (dirty_) UpdateView();
  return worldViewRect_;
}

void pum_c2DCamera::OffsetRect(const float* coef) {
  if (!projectedRect_.valid) {
    worldViewRect_.Invalidate();
    return;
  }
  const float dx = effective_[0] * coef[0], dy = effective_[1] * coef[1];
  // Starting from the projected rectangle keeps repeated calls from adding up. With x from -128 to
  // 128, position 200 and coefficient 0.5, the result is -28..228.
  worldViewRect_.Set(projectedRect_.x0 + dx, projectedRect_.y0 + dy, projectedRect_.x1 + dx, projectedRect_.y1 + dy);
}

bool pum_c2DCamera::IsVisible(const pum_sRect& rect) {
  if (!rect.valid) return false;
  // On an unmarked camera this does nothing, so a rectangle shifted by a coefficient node survives
  // the tests of its subtree.
  UpdateView();
  if (!worldViewRect_.valid) return false;
  return core_RectOverlap(&rect.x0, &worldViewRect_.x0);
}

void pum_c2DCamera::ScreenToScene(const float* p, float* out) const {
  const float c = core_Cos(convAngle_), s = core_Sin(convAngle_);
  // The same mapping as in UpdateBox, plus the position. It uses the last effective position, so
  // the camera must be up to date.
  out[0] = c / zoom_[0] * p[0] - s / zoom_[1] * p[1] + effective_[0];
  out[1] = s / zoom_[0] * p[0] + c / zoom_[1] * p[1] + effective_[1];
}

void pum_c2DCamera::PixelToScene(int px, int py, int* outX, int* outY) {
  UpdateView();
  // With ratio 2 and a 256-unit view, pixel 384 becomes 192 - 128 = 64; at zoom 1, no rotation and
  // position 100 that is scene x 164.
  const float point[2] = {px / coef_[0] - (viewRect_.x1 - viewRect_.x0) / 2,
                          py / coef_[1] - (viewRect_.y1 - viewRect_.y0) / 2};
  float scene[2];
  ScreenToScene(point, scene);
  *outX = static_cast<int>(scene[0]);
  *outY = static_cast<int>(scene[1]);
}
