// The sprite item ("2DItemEx"): a scene node that shows a frame of a texture
// atlas ("Spr": a "FrameSetEx" graphic over "<Spr>.tex"). Every card, button
// and picture of the game is one. Animations ("Ani") and dolls ("Dol") need
// the animators, which do not exist yet: such an item gets no graphic.
#pragma once

#include "engine/framework/engine_string.h"
#include "engine/scene/scene_node.h"

class pum_cFrameSetEx;

class pum_c2DItemEx : public pum_c2DNode {
 public:
  pum_c2DItemEx(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_c2DNode(factory, name, params) {}
  ~pum_c2DItemEx() override {}

  // The node load; on the first load the graphic from "Spr" ("Auto": the
  // item's own name), its "FrameSet" parameter set to "<name>.tex"; then on
  // every load "Frame" (16-bit; negative: none) is selected.
  bool Load(bool reload) override;
  // 45 (frame shown) taken; 84 with "Action" "Annimate" plays its "Anime" and
  // is not taken; the rest to the task base.
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override;
  // Nothing without an animator (none exist yet).
  virtual void PlayAnimation(const char* animation);

  // The frame set of the node's display list (shared: one of that name found
  // first) becomes the graphic, attached to the node.
  void CreateFrameSet(const char* frameSetName, bool shared);
  // SelectFrame(n) on the graphic (n at or above the frame count shows frame
  // 0) and the node marked dirty; nothing without a graphic.
  void SetFrame(int n);
  // The graphic's frame index; -1 without a graphic.
  int GetFrame() const;
  // True when an animator exists and has stopped at the end.
  bool IsAnimationDone() const { return false; }
  pum_cFrameSetEx* GetGraphic() const { return graphic_; }
  bool HasFrameSet() const { return hasFrameSet_ != 0; }

 private:
  uint8_t animated_ = 0;
  uint8_t hasFrameSet_ = 0;
  pum_cTask* animator_ = nullptr;
  pum_cFrameSetEx* graphic_ = nullptr;
  core_cString lastAnimation_;
};
