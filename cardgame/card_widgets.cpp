// The card widgets and the red text button of the table and ranking screens.
#include <string>

#include "cardgame/widgets_local.h"

using namespace widgets;

namespace {

// The zone of the item's own current frame, each half cut by `divisor`.
void ZoneFromFrame(pum_cButton* button, int divisor) {
  int w = 0, h = 0;
  FrameSize(button, &w, &h);
  SetZone(button, -w / divisor, -h / divisor, w / divisor, h / divisor);
}

const float kOne[2] = {1.0f, 1.0f};

}  // namespace

bool FenzoCarte::Load(bool reload) {
  pum_cButton::Load(reload);
  if (!part_) part_ = static_cast<pum_c2DItemEx*>(MakeChild(this, "Pause", "2DItemEx", ""));
  ZoneFromFrame(this, 2);
  SetScales(kOne, kOne);
  GetTextField().Set(params.GetString("Task", ""));
  return true;
}

bool FenzoMiniCarte::Load(bool reload) {
  pum_cButton::Load(reload);
  half_[0] = half_[1] = 0.5f;
  HalfSize();
  ZoneFromFrame(this, 4);
  SetScales(half_, half_);
  GetTextField().Set(params.GetString("Task", ""));
  return true;
}

void FenzoMiniCarte::HalfSize() { ScaleNode(this, half_[0], half_[1]); }

void FenzoMiniCarte::OnClick() {
  pum_cButton::OnClick();
  HalfSize();
}

void FenzoMiniCarte::OnLeave() {
  pum_cButton::OnLeave();
  HalfSize();
}

bool FenzoMediumCarte::Load(bool reload) {
  pum_cButton::Load(reload);
  if (!part_) part_ = static_cast<pum_c2DItemEx*>(MakeChild(this, "Pause", "2DItemEx", ""));
  ZoneFromFrame(this, 2);
  SetScales(kOne, kOne);
  FullSize();
  GetTextField().Set(params.GetString("Task", ""));
  return true;
}

void FenzoMediumCarte::FullSize() { ScaleNode(this, 1.0f, 1.0f); }

void FenzoMediumCarte::OnClick() {
  pum_cButton::OnClick();
  FullSize();
}

void FenzoMediumCarte::OnLeave() {
  pum_cButton::OnLeave();
  FullSize();
}

bool FenzoGameButton::Load(bool reload) {
  pum_cButton::Load(reload);
  const char* text = params.GetString("Text", "");
  if (!*text) {
    // The icon form: no screen makes it, so its look is ours to keep simple.
    if (!sprite_) {
      sprite_ = static_cast<pum_c2DItemEx*>(MakeChild(this, "PartButton", "2DItemEx", "Spr=Interface Y=32 Frame=11"));
      if (sprite_) sprite_->MoveBy(-20.0f, 16.0f);
    }
    const float pressed[2] = {0.91f, 0.91f}, lookOn[2] = {1.09f, 1.09f};
    SetScales(pressed, lookOn);
    int w = 0, h = 0;
    FrameSize(sprite_, &w, &h);
    SetZone(this, -w / 2, -h / 2, w / 2, h / 2);
    return true;
  }
  const bool first = caption_ == nullptr;
  MakeSprite("bouton_rouge", 32, 3.8f, 1.7f);
  MakeCaption("firaBold");
  if (caption_ && first) {
    caption_->SetInterChar(6);
    caption_->SetTextZone(4500, 400);
    caption_->SetText(text, true);
    int w = 0, h = 0;
    FrameSize(sprite_, &w, &h);
    // A text wider than the stretched sprite is set smaller.
    if (caption_->GetWrapWidth() > static_cast<int>(w * 1.7f))
      PlaceText(caption_, 1.4f, -40.0f);
    else
      PlaceText(caption_, 2.0f, -80.0f);
  }
  SetZone(this, -736, -110, 736, 110);
  SetScales(kOne, kOne);
  return true;
}
