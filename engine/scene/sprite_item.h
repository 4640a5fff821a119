// The sprite item ("2DItemEx"): a scene node that shows a frame of a texture
// atlas ("Spr": a "FrameSetEx" graphic over "<Spr>.tex"), an animation of such
// frames played by a "2DAnimatorStd" child ("Ani"), or a jointed doll played
// by a "2DAnimatorEx" child ("Dol"). Every card, button and picture of the
// game is one.
#pragma once

#include "engine/framework/framework.h"
#include "engine/scene/scene_node.h"

class pum_c2DAnimator;
class pum_cFrameSetEx;

class pum_c2DItemEx : public pum_c2DNode {
 public:
  pum_c2DItemEx(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_c2DNode(factory, name, params) {}
  ~pum_c2DItemEx() override {}

  // The node load; on the first load the graphic, by priority: an animator
  // for "Ani" (named by a count over the run), for "Dol" (named "<item>Dol"),
  // else a frame set for "Spr" ("Auto": the item's own name; its "FrameSet"
  // parameter set to "<name>.tex"). Then on every load "Frame" (16-bit;
  // negative: none) is selected.
  bool Load(bool reload) override;
  // 45 (frame shown) taken; 84 with "Action" "Annimate" plays its "Anime" and
  // is not taken; the rest to the task base.
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override;
  // The animator's Play; a name it lacks is reported ("Animation missing:
  // item->name") and the animation playing goes on. Nothing without an animator.
  virtual void PlayAnimation(const char* animation);

  // The child animator of that type, given "Dol", "Model", "Ani", "Play" when
  // set, "ExtFS" and "Resident"; started at a random entry unless "Sync";
  // its graphic attached to the node.
  void CreateAnimator(const char* animatorName, const char* typeName);
  // The frame set of the node's display list (shared: one of that name found
  // first) becomes the graphic, attached to the node.
  void CreateFrameSet(const char* frameSetName, bool shared);
  // SelectFrame(n) on the graphic (n at or above the frame count shows frame
  // 0) and the node marked dirty; nothing without a graphic.
  void SetFrame(int n);
  // The graphic's frame index; -1 without a graphic.
  int GetFrame() const;
  // True when an animator exists and has stopped at the end.
  bool IsAnimationDone() const;
  // The frame set shown: the item's own or its animator's; null for a doll or none.
  pum_cFrameSetEx* GetGraphic() const;
  pum_c2DAnimator* GetAnimator() const { return animator_; }
  bool HasFrameSet() const { return hasFrameSet_ != 0; }
  bool IsAnimated() const { return animated_ != 0; }
  const core_cString& GetLastAnimation() const { return lastAnimation_; }

 private:
  uint8_t animated_ = 0;
  uint8_t hasFrameSet_ = 0;
  pum_c2DAnimator* animator_ = nullptr;
  pum_cFrameSetEx* graphic_ = nullptr;
  core_cString lastAnimation_;
};
