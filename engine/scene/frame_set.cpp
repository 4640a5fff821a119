// Frame sets over texture atlases.
#include "engine/scene/frame_set.h"

#include "engine/framework/framework.h"
#include "engine/render/render.h"
#include "engine/scene/texture_atlas.h"

// Binds frame sets to their atlases and turns the chosen frame into the size, hot spot and bounds
// that scene nodes use. Load takes the atlas and ends in SelectFrame, which caches the frame's
// numbers and has GetFrameRect rebuild the bounds from them. FillRenderRecord then hands the set
// itself to the display system. The second form answers by view mask and keeps no size.
void pum_cFrameSetEx::Load(const core_cParamList* params) {
  LoadResident(params);
  const char* atlasName = params ? params->GetString("FrameSet", "NULL") : "NULL";
  unread_ = 0;
  if (atlas_) atlas_->Release();
  atlas_ = g_pumDisplaySystem
               ? static_cast<pum_cTextureAtlas*>(g_pumDisplaySystem->CreateTextureAtlas(atlasName, params))
               : nullptr;
  frameCount_ = atlas_ ? atlas_->GetFrameCount() : 0;
  SelectFrame(0);
}

void pum_cFrameSetEx::Unload() {
  // The pointer is cleared after the release because Unload runs twice on destruction by a
  // factory: once from DestroyResource and again from the destructor.
  if (atlas_) atlas_->Release();
  atlas_ = nullptr;
  frame_ = nullptr;
}

const pum_cAtlasFace* pum_cFrameSetEx::GetAtlasFace() const { return atlas_; }

bool pum_cFrameSetEx::FillRenderRecord(pum_sRenderRecord* record) {
  record->kind = kwRecordFrameSet;
  record->frameSetEx = this;
  record->alpha *= alphaFactor_;
  return true;
}

void pum_cFrameSetEx::SelectFrame(int n) {
  // The requested index is kept even when it is out of range: with 8 frames, SelectFrame(9) stores
  // 9 but shows frame 0.
  frameIndex_ = static_cast<uint16_t>(n);
  const int count = atlas_ ? atlas_->GetFrameCount() : 0;
  frame_ = count > 0 ? atlas_->GetFrame(frameIndex_ < count ? frameIndex_ : 0) : nullptr;
  width_ = frame_ ? frame_->width : 0;
  height_ = frame_ ? frame_->height : 0;
  hotX_ = frame_ ? frame_->hotSpotX : 0;
  hotY_ = frame_ ? frame_->hotSpotY : 0;
  GetFrameRect();
}

const pum_sRect& pum_cFrameSetEx::GetFrameRect() {
  if (!frame_) {
    bounds_.Invalidate();
    return bounds_;
  }
  // The hot spot becomes the origin: a 64 by 32 frame with hot spot (32, 16) gives (-32, -16)-(32,
  // 16).
  bounds_.Set(static_cast<float>(-hotX_), static_cast<float>(-hotY_), static_cast<float>(width_ - hotX_),
              static_cast<float>(height_ - hotY_));
  return bounds_;
}

bool pum_cFrameSet::FillRenderRecord(pum_sRenderRecord* record) {
  // The number plus one is itself the bit pattern tested: under mask 3, targets 0 and 1 test 1 and
  // 2 and pass, while target 3 tests 4 and is refused.
  if ((viewMask_ & static_cast<uint32_t>(record->targetNumber + 1)) == 0) return false;
  record->kind = kwRecordFrameSet;
  record->frameSet = this;
  return true;
}

void pum_cGLFrameSet::Load(const core_cParamList* params, int value) {
  viewMask_ = 3;
  core_Assert(false, "To do...");
  if (frameData_) frameData_->Release();
  frameData_ = g_pumDisplaySystem ? g_pumDisplaySystem->CreateFrameSetData("", params) : nullptr;
  SelectFrame(0);
  frameCount_ = 0;  // no frame-data form is made: nothing to count
}

void pum_cGLFrameSet::SelectFrame(int n) {
  SetFrame(n);
  width_ = height_ = 0;
  hotX_ = hotY_ = 0;
  bounds_.Invalidate();
}

void pum_cGLFrameSet::Unload() {
  if (frameData_) frameData_->Release();
  frameData_ = nullptr;
}
