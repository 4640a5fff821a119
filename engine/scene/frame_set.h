// Frame sets: the graphic resources that show one frame of a texture atlas.
// pum_cFrameSetEx ("FrameSetEx") binds an atlas, selects a frame and keeps the
// frame's rectangle round its hot spot as its bounds; it is what sprite items
// carry and what the display system draws. pum_cFrameSet ("FrameSet") is a
// second form whose frame data nothing makes: it fills a record only for the
// targets of its view mask and is never drawn.
#pragma once

#include <cstdint>

#include "engine/scene/graphic_resource.h"

class pum_cTextureAtlas;

class pum_cFrameSetEx : public pum_c2DMovable, public pum_cFrameSetFace {
 public:
  pum_cFrameSetEx(const char* name, pum_cDisplayListBase* owner) : pum_c2DMovable(name, owner) {}
  ~pum_cFrameSetEx() override { Unload(); }

  // "Resident"; the atlas named by "FrameSet" (default "NULL") from the atlas
  // cache with these parameters; frame 0; the atlas's frame count.
  void Load(const core_cParamList* params);
  // Releases the atlas.
  void Unload() override;
  // Kind 5 with this frame set; alpha times the alpha factor. True.
  bool FillRenderRecord(pum_sRenderRecord* record) override;
  // Keeps n as the frame index; shows frame n, or frame 0 when n is not below
  // the frame count. Without frames there is no current frame: size and hot
  // spot 0, bounds invalid.
  void SelectFrame(int n);
  // Bounds := (-hot x, -hot y, width - hot x, height - hot y), valid; invalid
  // without a current frame.
  const pum_sRect& GetFrameRect();

  // Overrides the current frame's size and hot spot (fonts align their
  // glyphs with it); the bounds follow.
  void SetMetrics(int width, int height, int32_t hotX, int32_t hotY) {
    width_ = static_cast<uint16_t>(width), height_ = static_cast<uint16_t>(height), hotX_ = hotX, hotY_ = hotY;
    GetFrameRect();
  }
  int GetFrameIndex() const { return frameIndex_; }
  int GetFrameCount() const { return frameCount_; }
  int GetFrameWidth() const { return width_; }
  int GetFrameHeight() const { return height_; }
  int32_t GetHotSpotX() const override { return hotX_; }
  int32_t GetHotSpotY() const override { return hotY_; }
  pum_cTextureAtlas* GetAtlas() const { return atlas_; }
  const pum_cAtlasFace* GetAtlasFace() const override;
  const pum_sFrameRecord* GetFrameRecord() const override { return frame_; }
  const pum_s2DLook& GetLook() const override { return look_; }

 protected:
  uint16_t frameIndex_ = 0;
  uint16_t frameCount_ = 0;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
  int32_t hotX_ = 0;
  int32_t hotY_ = 0;
  uint16_t unread_ = 0;
  pum_cTextureAtlas* atlas_ = nullptr;
  const pum_sFrameRecord* frame_ = nullptr;
};

class pum_cFrameSet : public pum_c2DMovable {
 public:
  pum_cFrameSet(const char* name, pum_cDisplayListBase* owner) : pum_c2DMovable(name, owner) {}
  ~pum_cFrameSet() override {}

  virtual void Load(const core_cParamList* params, int value) = 0;
  virtual void SelectFrame(int n) = 0;
  // False (nothing filled) when the view mask has no bit of the record's
  // target number + 1; else kind 5 with this frame set in its own field.
  bool FillRenderRecord(pum_sRenderRecord* record) override;
  void SetFrame(int n) { frameIndex_ = static_cast<uint16_t>(n); }

  int GetFrameIndex() const { return frameIndex_; }
  int GetFrameCount() const { return frameCount_; }
  int GetFrameWidth() const { return width_; }
  int GetFrameHeight() const { return height_; }
  int32_t GetHotSpotX() const { return hotX_; }
  int32_t GetHotSpotY() const { return hotY_; }
  uint16_t GetViewMask() const { return viewMask_; }

 protected:
  uint16_t frameIndex_ = 0;
  uint16_t frameCount_ = 0;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
  int32_t hotX_ = 0;
  int32_t hotY_ = 0;
  uint16_t viewMask_ = 0;
  uint16_t unread_ = 0;
  pum_cResource* frameData_ = nullptr;
};

// The "FrameSet" the OpenGL manager registers. Its loader is not finished: it
// reports "To do..." and, with no frame-data cache, has 0 frames.
class pum_cGLFrameSet : public pum_cFrameSet {
 public:
  pum_cGLFrameSet(const char* name, pum_cDisplayListBase* owner) : pum_cFrameSet(name, owner) {}
  ~pum_cGLFrameSet() override { Unload(); }

  // View mask 3, "To do..." reported, the frame data asked of the display
  // system, frame 0.
  void Load(const core_cParamList* params, int value) override;
  // SetFrame(n); without frame data the size and hot spot are 0 and the
  // bounds invalid.
  void SelectFrame(int n) override;
  void Unload() override;
  void SetValue(int v) { value_ = static_cast<uint16_t>(v); }
  int GetValue() const { return value_; }

 private:
  uint16_t value_ = 0;
};

using pum_cFrameSetExFactory = pum_cResourceMgrOf<pum_cFrameSetEx>;

class pum_cGLFrameSetFactory : public pum_cResourceMgr {
 public:
  pum_cRefResource* Create(const char* name, pum_cDisplayListBase* owner, const core_cParamList*) override {
    return new pum_cGLFrameSet(name, owner);
  }
  const char* GetTypeName() const override { return "FrameSet"; }
};
