// Views and view targets as the display system sees them: a view draws its two
// camera slots (0 scene, 1 HUD) onto a target; a target keeps its views in a
// list of pool nodes. The scene's viewport and cameras build on these.
#pragma once

#include <cstdint>

#include "engine/framework/heap.h"
#include "engine/framework/list.h"

class pum_cView;

// Something that sits in a camera slot and draws its display list with a view.
class pum_cViewCamera : public core_cHeapObject {
 public:
  virtual ~pum_cViewCamera() {}
  virtual void DrawWithView(pum_cView* view) = 0;
};

class pum_cView : public core_cHeapObject {
 public:
  enum { kSlotCount = 2 };
  pum_cView() {
    for (int s = 0; s < kSlotCount; ++s) {
      cameras_[s] = nullptr;
      slotFlags_[s] = 0;
      for (int i = 0; i < 16; ++i) slotMatrices_[s][i] = 0.0f;
    }
  }
  virtual ~pum_cView() {}

  // Pixel rectangle from the fractional one over the target's size; sets dirty.
  void UpdateRect(int targetWidth, int targetHeight) {
    width_ = static_cast<int32_t>(targetWidth * (rect_[2] - rect_[0]));
    height_ = static_cast<int32_t>(targetHeight * (rect_[3] - rect_[1]));
    dirty_ = true;
  }
  // Fraction of the target: left, top, right, bottom (0..1).
  void SetRect(float left, float top, float right, float bottom) {
    rect_[0] = left, rect_[1] = top, rect_[2] = right, rect_[3] = bottom;
  }
  bool IsDirty() const { return dirty_; }
  void ClearDirty() { dirty_ = false; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  bool GetClear() const { return clear_; }
  void SetClear(bool clear) { clear_ = clear; }
  const float* GetClearColour() const { return clearColour_; }
  void SetClearColour(float r, float g, float b) { clearColour_[0] = r, clearColour_[1] = g, clearColour_[2] = b; }
  // The slot being drawn (set by NotifyCameras).
  int GetCurrentSlot() const { return currentSlot_; }
  void SetCurrentSlot(int slot) { currentSlot_ = slot; }
  bool IsFirstSlot() const { return currentSlot_ == 0; }
  uint8_t GetSlotFlag() const { return slotFlags_[currentSlot_]; }
  // Out-of-range slots are ignored.
  void SetLayerFlag(int slot, uint8_t value) {
    if (slot >= 0 && slot < kSlotCount) slotFlags_[slot] = value;
  }
  // Sixteen floats kept for the slot being drawn; the first four are the
  // background fill (alpha, red, green, blue) when there is no picture.
  float* GetSlotMatrix() { return slotMatrices_[currentSlot_]; }
  // The camera of a slot (null: empty); out-of-range slots are ignored.
  void SetCamera(int slot, pum_cViewCamera* camera) {
    if (slot >= 0 && slot < kSlotCount) cameras_[slot] = camera;
  }
  // Null for the program window.
  void* GetTarget() const { return target_; }
  void SetTarget(void* target) { target_ = target; }

  // Slot 0 then slot 1: records the slot and lets its camera, if any, draw.
  void NotifyCameras() {
    for (int s = 0; s < kSlotCount; ++s) {
      currentSlot_ = s;
      if (cameras_[s]) cameras_[s]->DrawWithView(this);
    }
  }

 private:
  float rect_[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool dirty_ = true;
  bool clear_ = true;
  float clearColour_[3] = {0.0f, 0.0f, 0.0f};
  int currentSlot_ = 0;
  uint8_t slotFlags_[kSlotCount];
  float slotMatrices_[kSlotCount][16];
  pum_cViewCamera* cameras_[kSlotCount];
  void* target_ = nullptr;
};

// Base of everything views draw into.
class pum_cViewTarget : public pum_cListNode {
 public:
  pum_cViewTarget() {}
  ~pum_cViewTarget() override {}

  // Lets every view draw.
  virtual void Render() { NotifyViews(); }
  // Gives up the target's views.
  virtual void Release() { DestroyViews(); }
  virtual int32_t GetWidth() const { return width_; }
  virtual int32_t GetHeight() const { return height_; }
  virtual int32_t GetDepth() const { return depth_; }

  // Links the view at the end of the list (the target does not own it until
  // DestroyViews). 0 when the node pool is empty (view not added).
  int AddView(pum_cView* view) {
    pum_cPoolNode* node = pum_GetNodePool()->Take(view, nullptr);
    if (!node) return 0;
    node->Link(&views_, true);
    return 1;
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

 protected:
  pum_cListNode* views_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t depth_ = 0;
  uint8_t ready_ = 1;
  void* renderTarget_ = nullptr;
};
