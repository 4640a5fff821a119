// The sprite item.
#include "engine/scene/sprite_item.h"

#include <cstring>

#include "engine/framework/framework.h"
#include "engine/scene/animator.h"
#include "engine/scene/bounded_node.h"
#include "engine/scene/display_list.h"
#include "engine/scene/frame_set.h"

namespace {

// Animated items are numbered over the whole run.
int g_animatedItems = 0;

}  // namespace

// The node load runs first because the graphic made below is attached to the item's node. A reload
// keeps the animator or frame set and repeats only the frame selection at the end.
bool pum_c2DItemEx::Load(bool reload) {
  pum_c2DNode::Load(reload);
  if (!reload) {
    animated_ = hasFrameSet_ = 0;
    animator_ = nullptr;
    graphic_ = nullptr;
    lastAnimation_.Set("");
    const char* spr = params.GetString("Spr", "");
    if (*params.GetString("Ani", "")) {
      CreateAnimator(core_cString(g_animatedItems++).GetText(), "2DAnimatorStd");
    } else if (*params.GetString("Dol", "")) {
      CreateAnimator((name + "Dol").GetText(), "2DAnimatorEx");
    } else if (*spr) {
      // With "Spr" set to "Auto" an item named "card" uses "card.tex"; with "table" it uses
      // "table.tex".
      const core_cString atlas(std::strcmp(spr, "Auto") == 0 ? name.GetText() : spr);
      params.Set("FrameSet", (atlas + ".tex").GetText());
      CreateFrameSet(name.GetText(), params.GetInt("Shared", 0) != 0);
    }
  }
  // The cut to 16 bits comes before the sign test, so 65535 becomes -1 and selects nothing, while
  // 65536 becomes frame 0.
  const int16_t frame = static_cast<int16_t>(params.GetInt("Frame", -1));
  if (frame >= 0 && GetGraphic()) SetFrame(frame);
  return true;
}

// typeName must name a task type derived from pum_c2DAnimator, as the cast of the child is
// unchecked. If no child is made, the item keeps no animator and animated_ stays 0.
void pum_c2DItemEx::CreateAnimator(const char* animatorName, const char* typeName) {
  core_cParamList list;
  const char* dol = params.GetString("Dol", "");
  if (*dol) {
    list.Set("Dol", dol);
    if (*params.GetString("Model", "")) list.Set("Model", params.GetString("Model", ""));
  }
  for (const char* key : {"Ani", "Play"})
    if (*params.GetString(key, "")) list.Set(key, params.GetString(key, ""));
  list.Set("ExtFS", core_cString(params.GetInt("ExtFS", 0)).GetText());
  if (params.GetInt("Resident", 0) != 0) list.Set("Resident", "1");
  pum_cTask* child = CreateChild(animatorName, typeName, 0, &list, true, 0);
  if (!child) return;
  animator_ = static_cast<pum_c2DAnimator*>(child);
  animator_->Init(false);
  if (params.GetInt("Sync", 0) == 0) animator_->RandomStart();
  if (pum_cBoundedNode* node = GetNode()) node->SetAttachment(animator_->GetGraphic());
  animated_ = 1;
}

// The display list is reached through the node's owner, so an item without a node stays without a
// graphic. "FrameSet" must already be in params; Load sets it just before the call.
void pum_c2DItemEx::CreateFrameSet(const char* frameSetName, bool shared) {
  pum_cBoundedNode* node = GetNode();
  pum_cDisplayList2D* list = node ? static_cast<pum_cDisplayList2D*>(node->GetOwner()) : nullptr;
  if (!list) return;
  graphic_ = list->CreateFrameSetEx(frameSetName, &params, shared);
  if (!graphic_) return;
  node->SetAttachment(graphic_);
  hasFrameSet_ = 1;
}

pum_cFrameSetEx* pum_c2DItemEx::GetGraphic() const {
  // The animator's frame set is asked each time: a reload may replace it.
  return animator_ ? animator_->GetFrameSet() : graphic_;
}

void pum_c2DItemEx::SetFrame(int n) {
  pum_cFrameSetEx* frames = GetGraphic();
  if (!frames) return;
  frames->SelectFrame(n);
  if (transformNode) transformNode->MarkDirty(false);
}

int pum_c2DItemEx::GetFrame() const {
  const pum_cFrameSetEx* frames = GetGraphic();
  return frames ? frames->GetFrameIndex() : -1;
}

bool pum_c2DItemEx::IsAnimationDone() const { return animator_ && animator_->IsStopped(); }

// The name is recorded before Play is tried, so GetLastAnimation gives the last one asked for,
// even if the animator lacks it. Null counts as an empty name.
void pum_c2DItemEx::PlayAnimation(const char* animation) {
  if (!animator_) return;
  lastAnimation_.Set(animation ? animation : "");
  if (!animator_->Play(animation ? animation : ""))
    core_Assert(false, "Animation missing: %s->%s", name.GetText(), animation ? animation : "");
}

int pum_c2DItemEx::HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == kwMsgAnimationEnded) return 1;
  // For this message a is the address of a parameter list; with a null address it goes on to the
  // task base instead.
  if (message == kwMsgAction && a) {
    const core_cParamList* list = reinterpret_cast<const core_cParamList*>(a);
    if (std::strcmp(list->GetString("Action", ""), "Annimate") == 0) PlayAnimation(list->GetString("Anime", ""));
    return 0;
  }
  return pum_cTask::HandleMessage(message, a, b, c);
}
