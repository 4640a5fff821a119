// The button widgets and the widget classes' registration.
#include "cardgame/widgets.h"

#include <cstring>
#include <string>

#include "cardgame/widgets_local.h"
#include "engine/framework/framework.h"
#include "engine/scene/scene.h"

namespace widgets {

// Takes the parameters as one string of key=value pairs parted by spaces, such as "Y=32 Spr=up".
pum_cTask* MakeChild(pum_cTask* parent, const char* name, const char* type, const std::string& params) {
  const core_cParamList list(params.c_str());
  return parent->CreateChild(name, type, 1, &list, true, 0);
}

// Without an item or a graphic both sizes are 0, and the click zones computed from them shrink to
// nothing.
void FrameSize(const pum_c2DItemEx* item, int* width, int* height) {
  const pum_cFrameSetEx* graphic = item ? item->GetGraphic() : nullptr;
  *width = graphic ? graphic->GetFrameWidth() : 0;
  *height = graphic ? graphic->GetFrameHeight() : 0;
}

// The cast to pum_c2DNode is unchecked, so only 2D tasks may be passed; null is skipped.
void ScaleNode(pum_cTask* task, float sx, float sy) {
  pum_cBoundedNode* node = task ? static_cast<pum_c2DNode*>(task)->GetNode() : nullptr;
  if (node) node->SetScale(sx, sy);
}

// Gives the node and both of the button's own scale pairs the same value, so the button keeps its
// size. FenzoButton differs by passing 0.91 to SetScales while its node stands at 1.
void SetAllScales(pum_cButton* button, float sx, float sy) {
  ScaleNode(button, sx, sy);
  const float pair[2] = {sx, sy};
  button->SetScales(pair, pair);
}

void SetZone(pum_cButton* button, int left, int top, int right, int bottom) {
  if (button->GetInput()) button->GetInput()->SetRect(left, top, right, bottom);
}

pum_c2DText* MakeText(pum_cTask* parent, const char* name, const char* font, int justifyX, int justifyY) {
  // The static cast holds because the type asked for is fixed as "2DText".
  auto* text = static_cast<pum_c2DText*>(MakeChild(parent, name, "2DText", std::string("Fnt=") + font));
  if (!text) return nullptr;
  text->SetJustify(justifyX, justifyY);
  text->SetVisible(true);
  return text;
}

void ToggleClick(pum_cButton* button, uint8_t* checked) {
  *checked = *checked ? 0 : 1;
  GamePlaySound(SFX_Valid);
  // The qualified name calls the base version directly. A virtual call would come back to the
  // widget's own OnClick, and from there to this function without end. The flag is already flipped
  // here, so whatever the click sets off sees the new state.
  button->pum_cButton::OnClick();
}

// MoveBy is relative, so each call shifts the text further. Callers use it only when the caption
// has just been made.
void PlaceText(pum_c2DText* text, float scale, float dy) {
  if (!text) return;
  ScaleNode(text, scale, scale);
  text->MoveBy(0.0f, dy);
}

}  // namespace widgets

using namespace widgets;

// ---------------------------------------------------------------------------
// Sprite button and text box

void FenzoButton::MakePause() {
  // Load can run again on a reload; the sprite already there is kept instead of adding a second
  // child.
  if (sprite_) return;
  std::string list = "Y=32";
  const char* frame = params.GetString("Frame", "");
  if (*frame) list += std::string(" Frame=") + frame;
  list += std::string(" Spr=") + params.GetString("Spr", "up");
  sprite_ = static_cast<pum_c2DItemEx*>(MakeChild(this, "Pause", "2DItemEx", list));
}

bool FenzoButton::Load(bool reload) {
  pum_cButton::Load(reload);
  MakePause();
  ScaleNode(this, 1.0f, 1.0f);
  int w = 0, h = 0;
  FrameSize(this, &w, &h);
  // Centred on the button: a frame 100 wide reaches from -50 to 50.
  SetZone(this, -w / 2, -h / 2, w / 2, h / 2);
  const float pressed[2] = {0.91f, 0.91f};
  SetScales(pressed, pressed);
  return true;
}

bool FenzoTextButton::Load(bool reload) {
  pum_cButton::Load(reload);
  ScaleNode(this, 8.8f, 1.0f);
  MakePause();
  int w = 0, h = 0;
  FrameSize(this, &w, &h);
  // Half sizes of the zone: a 100 by 80 frame gives 220 and 20, so a strip of 440 by 40.
  const int zw = static_cast<int>(w * 2.2f), zh = static_cast<int>(h * 0.25f);
  SetZone(this, -zw, -zh, zw, zh);
  SetAllScales(this, 8.8f, 1.0f);
  GetTextField().Set(params.GetString("Task", ""));
  return true;
}

// ---------------------------------------------------------------------------
// Buttons with a caption

void FenzoCaptionButton::MakeSprite(const char* spr, int y, float sx, float sy) {
  // Only the first call creates the part, on frame 1; later calls ignore spr and y and just set
  // the scale again.
  if (!sprite_)
    sprite_ = static_cast<pum_c2DItemEx*>(
        MakeChild(this, "PartButton", "2DItemEx", std::string("Spr=") + spr + " Y=" + std::to_string(y) + " Frame=1"));
  ScaleNode(sprite_, sx, sy);
}

void FenzoCaptionButton::MakeCaption(const char* font) {
  if (!caption_) caption_ = MakeText(this, "PartText", font, 2, 2);
}

// Forwards to the child sprite, because that is where these buttons draw their picture.
void FenzoCaptionButton::SetFrame(int n) {
  if (sprite_) sprite_->SetFrame(n);
}

void FenzoCaptionButton::LookClick() {
  // Needs both caption and sprite, but the sound and the base click follow in either case.
  if (caption_ && sprite_) sprite_->SetFrame(0);
  GamePlaySound(SFX_Valid);
  pum_cButton::OnClick();
}

bool FenzoMainButton::Load(bool reload) {
  pum_cButton::Load(reload);
  // Has to be read before MakeCaption fills caption_. On a reload it is false, which keeps the
  // relative moves below from pushing the caption up another 190 units.
  const bool first = caption_ == nullptr;
  MakeSprite(SpriteName(), 32, 5.0f, 3.0f);
  MakeCaption("firaBold");
  if (caption_ && first) {
    caption_->SetInterChar(6);
    caption_->SetText(params.GetString("Text", ""), true);
    // Captions too wide for the button are set smaller and nearer its middle.
    if (caption_->GetWrapWidth() > params.GetInt("Width", 400) + 96) {
      // With the default width of 400 the limit is 496: a caption 500 wide comes here, one of
      // exactly 496 keeps the full scale of 4.
      ScaleNode(caption_, ShrunkScaleX(), 2.4f);
      caption_->MoveBy(0.0f, -95.0f);
    } else {
      ScaleNode(caption_, 4.0f, 4.0f);
      caption_->MoveBy(0.0f, -190.0f);
    }
    // Set after the width test, so the test measures the caption without this zone.
    caption_->SetTextZone(500, 400);
  }
  SetZone(this, -920, -200, 920, 200);
  SetAllScales(this, 1.0f, 1.0f);
  return true;
}

bool FenzoLobbyButton::Load(bool reload) {
  pum_cButton::Load(reload);
  // Guards the relative move in PlaceText, as in FenzoMainButton::Load.
  const bool first = caption_ == nullptr;
  MakeSprite("bouton_bleu", 32, 7.0f, 5.0f);
  MakeCaption("fira");
  if (caption_ && first) {
    caption_->SetInterChar(6);
    caption_->SetInterLine(-20);
    caption_->SetText(params.GetString("Text", ""), true);
    PlaceText(caption_, 1.8f, -100.0f);
    caption_->SetTextZone(2500, 800);
  }
  SetZone(this, -920, -200, 920, 200);
  SetAllScales(this, 1.0f, 1.0f);
  return true;
}

// Null counts as an empty label. strncpy adds no terminator when the text fills the room, so the
// last byte is set by hand and longer labels are cut to kLabelSize - 1 characters. This only
// stores the label; SetText is what changes the caption drawn.
void FenzoLobbyButton::SetLabel(const char* text) {
  if (!text) text = "";
  std::strncpy(label_, text, kLabelSize - 1);
  label_[kLabelSize - 1] = 0;
}

void FenzoLobbyButton::SetText(const char* text) {
  if (caption_) caption_->Rebuild(text, true, true);
}

bool FenzoPushButton::Load(bool reload) {
  pum_cButton::Load(reload);
  // Reset on each Load, so a reload also releases the button.
  checked = 0;
  const bool first = caption_ == nullptr;
  MakeSprite(params.GetString("Sprite", "bouton_vert"), 64, 4.4f, 2.4f);
  MakeCaption("street");
  if (caption_ && first) {
    caption_->MoveBy(0.0f, 210.0f);
    // "street" is stored upside down and drawn flipped.
    if (pum_cBoundedNode* node = caption_->GetNode()) node->SetFlipY(true);
    ScaleNode(caption_, 2.4f, 2.4f);
    caption_->SetText(params.GetString("Text", ""), true);
    caption_->SetTextZone(600, 400);
  }
  SetZone(this, -400, -90, 400, 90);
  SetAllScales(this, 1.0f, 1.0f);
  GetTextField().Set(params.GetString("Task", ""));
  return true;
}

// The frame is derived from checked at each update, 0 when set and 1 when not, so changing the
// flag is enough to change the look.
void FenzoPushButton::Update() { SetFrame(checked ? 0 : 1); }

void FenzoPushButton::OnClick() { ToggleClick(this, &checked); }

// ---------------------------------------------------------------------------
// Check box

bool FenzoTickButton::Load(bool reload) {
  pum_cButton::Load(reload);
  checked = 0;
  // A fixed square of 128 units, whatever the size of the sprite's frame.
  SetZone(this, -64, -64, 64, 64);
  SetAllScales(this, 1.0f, 1.0f);
  GetTextField().Set(params.GetString("Task", ""));
  return true;
}

void FenzoTickButton::Update() { SetFrame(checked ? 0 : 1); }

void FenzoTickButton::OnClick() { ToggleClick(this, &checked); }

// ---------------------------------------------------------------------------
// Registration

void RegisterWidgetClasses() {
  // The quoted names are the type strings passed to CreateChild, as in TableScreenBuild, so a name
  // changed here must change there too. Registration has to come before the first screen that uses
  // these widgets is built.
  kwRegisterTaskClass(new pum_cTaskFactoryOf<FenzoButton>("FenzoButton"));
  kwRegisterTaskClass(new pum_cTaskFactoryOf<FenzoTextButton>("FenzoTextButton"));
  kwRegisterTaskClass(new pum_cTaskFactoryOf<FenzoCarte>("FenzoCarte"));
  kwRegisterTaskClass(new pum_cTaskFactoryOf<FenzoMiniCarte>("FenzoMiniCarte"));
  kwRegisterTaskClass(new pum_cTaskFactoryOf<FenzoMediumCarte>("FenzoMediumCarte"));
  kwRegisterTaskClass(new pum_cTaskFactoryOf<FenzoMainButton>("FenzoMainButton"));
  kwRegisterTaskClass(new pum_cTaskFactoryOf<FenzoKeyboardKey>("FenzoKeyboardKey"));
  kwRegisterTaskClass(new pum_cTaskFactoryOf<FenzoGameKeyboard>("FenzoGameKeyboard"));
  kwRegisterTaskClass(new pum_cTaskFactoryOf<FenzoMainButtonBleu>("FenzoMainButtonBleu"));
  kwRegisterTaskClass(new pum_cTaskFactoryOf<FenzoGameButton>("FenzoGameButton"));
  kwRegisterTaskClass(new pum_cTaskFactoryOf<FenzoPushButton>("FenzoPushButton"));
  kwRegisterTaskClass(new pum_cTaskFactoryOf<FenzoLobbyButton>("FenzoLobbyButton"));
  kwRegisterTaskClass(new pum_cTaskFactoryOf<FenzoTickButton>("FenzoTickButton"));
}
