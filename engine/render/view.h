// Views and view targets as the display system sees them: a view is a
// rectangle of a target with two camera slots (0 scene, 1 HUD); a target keeps
// its views in a list of pool nodes and owns them. The scene's cameras fill the
// slots through the camera face below.
#pragma once

#include <cstdint>

#include "engine/framework/framework.h"

class pum_cView;
class pum_cViewTarget;

// What sits in a camera slot: it draws its display list with the view, and is
// told the view's size when the view's pixel rectangle changes.
class pum_cViewCamera {
 public:
  virtual ~pum_cViewCamera() {}
  virtual void DrawWithView(pum_cView* view) = 0;
  // The view's pixel size (a 2D camera sizes its view rectangle).
  virtual void SetSize(int32_t width, int32_t height) { (void)width, (void)height; }
  virtual void SetAspect(float aspect) { (void)aspect; }
  // Whether the camera wants the view's aspect ratio (SetAspect) on resizes.
  virtual bool GetAutoAspect() const { return false; }
  // Told when it is put in a slot of the view.
  virtual void AttachToView(pum_cView* view) { (void)view; }
};

class pum_cView : public pum_cListNode {
 public:
  enum { kSlotCount = 2 };
  // The whole of a target with no camera (fractions 0, 0, 1, 1); no pixel size
  // until UpdateRect.
  pum_cView() : pum_cView(nullptr, nullptr, 0, 0.0f, 0.0f, 1.0f, 1.0f, true, false) {}
  // Stores them, clear byte 1, clear colour black, then UpdateRect(fractional).
  pum_cView(pum_cViewCamera* camera0, pum_cViewTarget* target, int32_t value, float topX, float topY, float width,
            float height, bool fractional)
      : pum_cView(camera0, target, value, topX, topY, width, height, fractional, true) {}
  ~pum_cView() override {}

  // The pixel rectangle from the target's size: fractional, the target's width
  // and height rounded down to even numbers times the four values (truncated);
  // else the values truncated. Cameras present get SetSize, and SetAspect when
  // they ask for it; dirty := 1. Without a target the size is 0 by 0.
  void UpdateRect(bool fractional);
  // The same over a given target size, fractional.
  void UpdateRect(int32_t targetWidth, int32_t targetHeight) { UpdateRectOver(targetWidth, targetHeight, true); }
  void UpdateRectOver(int32_t targetWidth, int32_t targetHeight, bool fractional);
  // Fraction of the target: left, top, right, bottom (0..1).
  void SetRect(float left, float top, float right, float bottom) {
    topX_ = left, topY_ = top, width_ = right - left, height_ = bottom - top;
  }

  bool IsDirty() const { return dirty_ != 0; }
  void ClearDirty() { dirty_ = 0; }
  int32_t GetX() const { return pixelX_; }
  int32_t GetY() const { return pixelY_; }
  int32_t GetWidth() const { return pixelWidth_; }
  int32_t GetHeight() const { return pixelHeight_; }
  bool GetClear() const { return clear_ != 0; }
  void SetClear(bool clear) { clear_ = clear ? 1 : 0; }
  void SetClear(bool clear, int32_t word) { clear_ = clear ? 1 : 0, clearWord_ = word; }
  int32_t GetClearWord() const { return clearWord_; }
  const float* GetClearColour() const { return clearColour_; }
  void SetClearColour(float r, float g, float b) { clearColour_[0] = r, clearColour_[1] = g, clearColour_[2] = b; }
  void SetClearColour(const float* rgb) { SetClearColour(rgb[0], rgb[1], rgb[2]); }
  // The value given at creation (the render-target number of the records).
  int32_t GetValue() const { return value_; }

  // The slot being drawn (set by NotifyCameras).
  int GetCurrentSlot() const { return currentSlot_; }
  void SetCurrentSlot(int slot) { currentSlot_ = slot >= 0 && slot < kSlotCount ? slot : 0; }
  bool IsFirstSlot() const { return currentSlot_ == 0; }
  uint8_t GetSlotFlag() const { return slotFlags_[currentSlot_]; }
  // Out-of-range slots are ignored.
  void SetLayerFlag(int slot, uint8_t value) {
    if (slot >= 0 && slot < kSlotCount) slotFlags_[slot] = value;
  }
  // Sixteen floats kept for the slot being drawn; the first four are the
  // background fill (alpha, red, green, blue) when there is no picture.
  float* GetSlotMatrix() { return slotMatrices_[currentSlot_]; }

  // Puts the camera in the slot and tells it (AttachToView); out-of-range
  // slots are ignored, null empties the slot.
  void SetCamera(pum_cViewCamera* camera, int slot);
  // The same with the arguments the other way round.
  void SetCamera(int slot, pum_cViewCamera* camera) { SetCamera(camera, slot); }
  // Null for an empty or out-of-range slot.
  pum_cViewCamera* GetCameraSlot(int slot) const { return slot >= 0 && slot < kSlotCount ? cameras_[slot] : nullptr; }

  // The target's render-target handle: null for the program window (and
  // without a target).
  void* GetTarget() const;
  pum_cViewTarget* GetViewTarget() const { return target_; }
  void SetViewTarget(pum_cViewTarget* target) { target_ = target; }

  // Slot 0 then slot 1: records the slot and lets its camera, if any, draw.
  void NotifyCameras() {
    for (int s = 0; s < kSlotCount; ++s) {
      currentSlot_ = s;
      if (cameras_[s]) cameras_[s]->DrawWithView(this);
    }
  }

 private:
  pum_cView(pum_cViewCamera* camera0, pum_cViewTarget* target, int32_t value, float topX, float topY, float width,
            float height, bool fractional, bool update);

  pum_cViewCamera* cameras_[kSlotCount];
  pum_cViewTarget* target_;
  int32_t value_;
  uint8_t slotFlags_[kSlotCount];
  float slotMatrices_[kSlotCount][16];
  float topX_, topY_, width_, height_;
  int32_t pixelX_ = 0, pixelY_ = 0, pixelWidth_ = 0, pixelHeight_ = 0;
  uint8_t dirty_ = 1;
  uint8_t clear_ = 1;
  int32_t clearWord_ = 0;
  float clearColour_[3] = {0.0f, 0.0f, 0.0f};
  int currentSlot_ = 0;
};

// Base of everything views draw into.
class pum_cViewTarget : public pum_cListNode {
 public:
  pum_cViewTarget() {}
  // Destroys the views left.
  ~pum_cViewTarget() override { DestroyViews(); }

  // Lets every view draw.
  virtual void Render() { NotifyViews(); }
  // Gives up the target's views.
  virtual void Release() { DestroyViews(); }
  virtual int32_t GetWidth() const { return width_; }
  virtual int32_t GetHeight() const { return height_; }
  virtual int32_t GetDepth() const { return depth_; }

  // Links the view at the end of the list; the target owns it from then on.
  // 0 when the node pool is empty (view not added, still the caller's).
  int AddView(pum_cView* view) {
    pum_cPoolNode* node = pum_GetNodePool()->Take(view, nullptr);
    if (!node) return 0;
    node->Link(&views_, true);
    view->SetViewTarget(this);
    return 1;
  }
  // A new view of this target with the given camera and rectangle, linked at
  // the end; null when the node pool is empty (nothing made).
  pum_cView* AddView(pum_cViewCamera* camera0, int32_t value, float topX, float topY, float width, float height,
                     bool fractional) {
    pum_cView* view = new pum_cView(camera0, this, value, topX, topY, width, height, fractional);
    if (AddView(view)) return view;
    delete view;
    return nullptr;
  }
  // NotifyCameras on every view in list order.
  void NotifyViews() {
    for (pum_cListNode* n = views_; n; n = n->next)
      static_cast<pum_cView*>(static_cast<pum_cPoolNode*>(n)->payload)->NotifyCameras();
  }
  // Deletes every view and gives the nodes back to the pool.
  void DestroyViews() {
    if (!views_) return;
    for (pum_cListNode* n = views_; n; n = n->next) delete static_cast<pum_cView*>(static_cast<pum_cPoolNode*>(n)->payload);
    pum_GetNodePool()->GiveChain(static_cast<pum_cPoolNode*>(views_));
    views_ = nullptr;
  }
  pum_cPoolNode* GetViews() const { return static_cast<pum_cPoolNode*>(views_); }
  bool IsReady() const { return ready_ != 0; }
  void* GetRenderTarget() const { return renderTarget_; }
  void* GetTargetHandle() const { return renderTarget_; }

 protected:
  pum_cListNode* views_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t depth_ = 0;
  uint8_t ready_ = 1;
  void* renderTarget_ = nullptr;
};

inline pum_cView::pum_cView(pum_cViewCamera* camera0, pum_cViewTarget* target, int32_t value, float topX, float topY,
                            float width, float height, bool fractional, bool update)
    : pum_cListNode(nullptr), target_(target), value_(value), topX_(topX), topY_(topY), width_(width), height_(height) {
  cameras_[0] = camera0;
  cameras_[1] = nullptr;
  for (int s = 0; s < kSlotCount; ++s) {
    slotFlags_[s] = 0;
    for (int i = 0; i < 16; ++i) slotMatrices_[s][i] = 0.0f;
  }
  if (update) UpdateRect(fractional);
}

inline void pum_cView::UpdateRectOver(int32_t targetWidth, int32_t targetHeight, bool fractional) {
  if (fractional) {
    const float w = static_cast<float>(targetWidth & ~1), h = static_cast<float>(targetHeight & ~1);
    pixelX_ = static_cast<int32_t>(topX_ * w);
    pixelY_ = static_cast<int32_t>(topY_ * h);
    pixelWidth_ = static_cast<int32_t>(width_ * w);
    pixelHeight_ = static_cast<int32_t>(height_ * h);
  } else {
    pixelX_ = static_cast<int32_t>(topX_);
    pixelY_ = static_cast<int32_t>(topY_);
    pixelWidth_ = static_cast<int32_t>(width_);
    pixelHeight_ = static_cast<int32_t>(height_);
  }
  for (pum_cViewCamera* camera : cameras_) {
    if (!camera) continue;
    camera->SetSize(pixelWidth_, pixelHeight_);
    if (camera->GetAutoAspect() && pixelHeight_ != 0)
      camera->SetAspect(static_cast<float>(pixelWidth_) / static_cast<float>(pixelHeight_));
  }
  dirty_ = 1;
}

inline void pum_cView::UpdateRect(bool fractional) {
  UpdateRectOver(target_ ? target_->GetWidth() : 0, target_ ? target_->GetHeight() : 0, fractional);
}

inline void pum_cView::SetCamera(pum_cViewCamera* camera, int slot) {
  if (slot < 0 || slot >= kSlotCount) return;
  cameras_[slot] = camera;
  if (camera) camera->AttachToView(this);
}

inline void* pum_cView::GetTarget() const { return target_ ? target_->GetTargetHandle() : nullptr; }
