// The sprite item.
#include "engine/scene/sprite_item.h"

#include <cstring>

#include "engine/framework/debug.h"
#include "engine/framework/param_list.h"
#include "engine/scene/bounded_node.h"
#include "engine/scene/display_list.h"
#include "engine/scene/frame_set.h"

namespace {

// Animated items and dolls wait for the animators: reported once per run.
void ReportNoAnimator(const char* item) {
  static bool reported = false;
  if (reported) return;
  reported = true;
  core_DebugPrint("\n2DItemEx %s: animations and dolls are not drawn yet", item);
}

}  // namespace

bool pum_c2DItemEx::Load(bool reload) {
  pum_c2DNode::Load(reload);
  if (!reload) {
    animated_ = hasFrameSet_ = 0;
    animator_ = nullptr;
    graphic_ = nullptr;
    lastAnimation_.Set("");
    const char* spr = params.GetString("Spr", "");
    if (*params.GetString("Ani", "") || *params.GetString("Dol", "")) {
      ReportNoAnimator(name.GetText());
    } else if (*spr) {
      const core_cString atlas(std::strcmp(spr, "Auto") == 0 ? name.GetText() : spr);
      params.Set("FrameSet", (atlas + ".tex").GetText());
      CreateFrameSet(name.GetText(), params.GetInt("Shared", 0) != 0);
    }
  }
  const int16_t frame = static_cast<int16_t>(params.GetInt("Frame", -1));
  if (frame >= 0 && graphic_) SetFrame(frame);
  return true;
}

void pum_c2DItemEx::CreateFrameSet(const char* frameSetName, bool shared) {
  pum_cBoundedNode* node = GetNode();
  pum_cDisplayList2D* list = node ? static_cast<pum_cDisplayList2D*>(node->GetOwner()) : nullptr;
  if (!list) return;
  graphic_ = list->CreateFrameSetEx(frameSetName, &params, shared);
  if (!graphic_) return;
  node->SetAttachment(graphic_);
  hasFrameSet_ = 1;
}

void pum_c2DItemEx::SetFrame(int n) {
  if (!graphic_) return;
  graphic_->SelectFrame(n);
  if (transformNode) transformNode->MarkDirty(false);
}

int pum_c2DItemEx::GetFrame() const { return graphic_ ? graphic_->GetFrameIndex() : -1; }

void pum_c2DItemEx::PlayAnimation(const char* animation) {
  if (!animator_) return;
  lastAnimation_.Set(animation ? animation : "");
}

int pum_c2DItemEx::HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == kwMsgAnimationEnded) return 1;
  if (message == kwMsgAction && a) {
    const core_cParamList* list = reinterpret_cast<const core_cParamList*>(a);
    if (std::strcmp(list->GetString("Action", ""), "Annimate") == 0) PlayAnimation(list->GetString("Anime", ""));
    return 0;
  }
  return pum_cTask::HandleMessage(message, a, b, c);
}
