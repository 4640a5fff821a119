// The 2D camera: maps its logical view rectangle, centred on its position and
// zoomed, onto its view's pixels; decides which nodes are visible; converts
// pointer positions back into logical coordinates. Matrix and rectangles are
// rebuilt lazily: setters mark the camera, the first visibility test of a
// draw brings it up to date.
#pragma once

#include "engine/scene/graphic_resource.h"

class pum_c2DCamera : public pum_cCamera {
 public:
  // SetupCamera(list, root); the view rectangle of a 256 x 192 view; identity
  // matrix; zoom (1, 1); position (0, 0).
  pum_c2DCamera(pum_cDisplayListBase* list, pum_cTransformNode* root);
  ~pum_c2DCamera() override {}

  // BuildMatrix: rebuilds when marked; answers whether it was marked.
  bool IsDirty() override { return BuildMatrix(); }
  // View rectangle := (-w/2, -h/2, w/2, h/2), each bound truncated; UpdateBox.
  void SetSize(int32_t width, int32_t height) override;
  // Target ratio := the view's pixel size over the view rectangle's size (1
  // on an axis where the rectangle is empty).
  void AttachToView(pum_cView* view) override;

  void SetPos(float px, float py);
  void SetPosPair(const float* pair);
  void SetOffset(float zoomX, float zoomY);
  void SetMotionBlur(bool on) { motionBlur_ = on ? 1 : 0; }
  bool GetMotionBlur() const { return motionBlur_ != 0; }
  // SetSize(rect's right, rect's bottom).
  void SetRect(const pum_sRect& rect);
  void SetSizeF(float width, float height);

  bool BuildMatrix();
  void UpdateView();
  void UpdateBox();
  // The world view rectangle, brought up to date first.
  const pum_sRect& GetViewRect();
  // The world view rectangle as it stands.
  const pum_sRect& GetCurrentViewRect() const { return worldViewRect_; }
  void SetWorldViewRect(const pum_sRect& rect) { worldViewRect_ = rect; }
  // World view rectangle := projected rectangle + effective position x coef.
  void OffsetRect(const float* coef);
  // False for an invalid rectangle or an invalid view; else whether they overlap.
  bool IsVisible(const pum_sRect& rect);
  // A point relative to the view centre, in logical units, to the scene.
  void ScreenToScene(const float* point, float* out) const;
  // A pixel of the view to logical coordinates (truncated): through the target
  // ratio, less the half view, through ScreenToScene, the camera brought up to
  // date first.
  void PixelToScene(int px, int py, int* outX, int* outY);

  pum_cTransformNode* GetRoot() const { return reinterpret_cast<pum_cTransformNode*>(value_); }
  const float* GetMatrix() const { return matrix_; }
  float GetX() const { return position_[0]; }
  float GetY() const { return position_[1]; }
  const float* GetZoom() const { return zoom_; }
  const pum_sRect& GetLocalViewRect() const { return viewRect_; }
  const pum_sRect& GetProjectedRect() const { return projectedRect_; }

 private:
  float position_[2] = {0.0f, 0.0f};
  float zoom_[2] = {1.0f, 1.0f};
  float matrixAngle_ = 0.0f;  // degrees
  int32_t convAngle_ = 0;     // 12-bit
  uint8_t motionBlur_ = 0;
  float effective_[2] = {0.0f, 0.0f};
  pum_sRect viewRect_;
  pum_sRect projectedRect_;
  pum_sRect worldViewRect_;
  float matrix_[16];
};
