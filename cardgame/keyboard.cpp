// The on-screen keyboard: its keys press codes into the engine's key state,
// so whoever reads typed keys sees them as the physical keyboard's.
#include <cstring>
#include <string>

#include "cardgame/widgets_local.h"
#include "engine/framework/framework.h"
#include "engine/scene/scene.h"

using namespace widgets;

uint8_t g_keyboardShift = 0;

// Codes are GLFW 2 key numbers: 287 left shift, 292 right alt, 294 enter,
// 297 delete, 302-311 keypad 0-9, 313 keypad *, 314 -, 315 +, 316 point.
const FenzoGameKeyboard::KeyLayout FenzoGameKeyboard::kLayout[kKeyCount] = {
    {"key", "Q", "1", 81, 49, 0, -1394, -360},      {"key", "W", "2", 87, 50, 0, -1084, -360},
    {"key", "E", "3", 69, 51, 0, -774, -360},       {"key", "R", "4", 82, 306, 0, -464, -360},
    {"key", "T", "5", 84, 53, 0, -154, -360},       {"key", "Y", "6", 89, 54, 0, 156, -360},
    {"key", "U", "7", 85, 55, 0, 466, -360},        {"key", "I", "8", 73, 310, 0, 776, -360},
    {"key", "O", "9", 79, 311, 0, 1086, -360},      {"key", "P", "0", 80, 302, 0, 1396, -360},
    {"key", "A", "@", 65, 48, 292, -1240, -120},    {"key", "S", "#", 83, 51, 292, -930, -120},
    {"key", "D", "&", 68, 38, 0, -620, -120},       {"key", "F", "*", 70, 313, 0, -310, -120},
    {"key", "G", "-", 71, 314, 0, 0, -120},         {"key", "H", "+", 72, 315, 0, 310, -120},
    {"key", "J", "=", 74, 61, 0, 620, -120},        {"key", "K", "(", 75, 40, 0, 930, -120},
    {"key", "L", ")", 76, 41, 0, 1240, -120},       {"key", "Z", "?", 90, 44, 287, -930, 120},
    {"key", "X", "$", 88, 36, 0, -620, 120},        {"key", "C", "\"", 67, 34, 0, -310, 120},
    {"key", "V", "'", 86, 39, 0, 0, 120},           {"key", "B", ":", 66, 58, 0, 310, 120},
    {"key", "N", ";", 78, 59, 0, 620, 120},         {"key", "M", "/", 77, 47, 287, 930, 120},
    {"large", ",", ",", 44, 44, 0, -900, 360},      {"space", "", "", 32, 32, 0, 0, 360},
    {"large", ".", ".", 316, 316, 0, 900, 360},     {"shift", "", "", 287, 0, 0, -1340, 120},
    {"del", "", "", 297, 0, 0, 1340, 120},          {"ok", "", "", 294, 0, 0, 1340, 360},
};

namespace {

void SetDepth(pum_cTask* task, int depth) {
  pum_cBoundedNode* node = task ? static_cast<pum_c2DNode*>(task)->GetNode() : nullptr;
  if (node) node->SetDepth(depth);
}

// A key's text child, laid out as it stands.
pum_c2DText* KeyText(pum_cTask* key, const char* name, const char* font, int justifyX, const char* text,
                     float scale, float dx, float dy, int depth) {
  pum_c2DText* t = MakeText(key, name, font, justifyX, 2);
  if (!t) return nullptr;
  t->Rebuild(text, false, true);
  ScaleNode(t, scale, scale);
  t->MoveBy(dx, dy);
  SetDepth(t, depth);
  t->SetTextZone(500, 400);
  return t;
}

}  // namespace

bool FenzoKeyboardKey::Load(bool reload) {
  pum_cButton::Load(reload);
  const char* spr = params.GetString("Spr", "key");
  keyCode_ = params.GetInt("KbdText", 0);
  layerCode_ = params.GetInt("KbdShiftedText", 0);
  modifierCode_ = params.GetInt("KbdSpecialText", 0);
  g_keyboardShift = 0;
  shiftKey_ = 0;
  if (keyCode_ == kShiftCode) {
    shiftKey_ = 1;
    keyCode_ = 0;
  }
  if (!sprite_) {
    sprite_ = static_cast<pum_c2DItemEx*>(MakeChild(this, "PartButton", "2DItemEx", std::string("Spr=") + spr + " Y=0 Frame=0"));
    ScaleNode(sprite_, 2.4f, 2.4f);
    SetDepth(sprite_, 50);
    // Placed for the game's fonts, whose glyphs hang from the top of their
    // line: the letter in the middle of the cap, the sign inside its upper
    // right corner.
    letter_ = KeyText(this, "PartText", "fira", 2, params.GetString("AlphaText", ""), 1.6f, 0.0f, -72.0f, 100);
    layerSign_ = KeyText(this, "NumeriText", "firaBlack", 0, params.GetString("NumeriText", ""), 0.8f, 76.0f, -86.0f, 200);
  }
  if (std::strcmp(spr, "key") == 0)
    SetZone(this, -128, -80, 128, 80);
  else if (std::strcmp(spr, "space") == 0)
    SetZone(this, -704, -80, 704, 80);
  else
    SetZone(this, -160, -80, 160, 80);
  SetAllScales(this, 1.0f, 1.0f);
  guard_ = 0;
  return true;
}

void FenzoKeyboardKey::Update() {
  if (guard_ > 0) --guard_;
  if (!sprite_) return;
  if (shiftKey_)
    sprite_->SetFrame(g_keyboardShift ? 1 : 0);
  else
    sprite_->SetFrame(guard_ > 0 ? 1 : 0);
}

void FenzoKeyboardKey::OnClick() {
  if (guard_ == 0) {
    guard_ = kGuardFrames;
    GamePlaySound(SFX_Touch);
    if (shiftKey_) {
      g_keyboardShift = g_keyboardShift ? 0 : 1;
    } else {
      // Keys without a sign of their own (delete, ok) press their code in
      // both layers.
      if (g_keyboardShift && layerCode_) {
        if (modifierCode_) kwKeyPress(modifierCode_);
        kwKeyPress(layerCode_);
      } else {
        kwKeyPress(keyCode_);
      }
      g_keyboardShift = 0;
    }
  }
  pum_cButton::OnClick();
}

bool FenzoGameKeyboard::Load(bool reload) {
  pum_cButton::Load(reload);
  if (background_) return true;
  background_ = static_cast<pum_c2DItemEx*>(MakeChild(this, "PartButton", "2DItemEx", "Spr=black Y=0 Frame=0"));
  ScaleNode(background_, 10.0f, 6.0f);
  for (int i = 0; i < kKeyCount; ++i) {
    const KeyLayout& k = kLayout[i];
    // Set one by one: signs such as "=" and '"' do not survive a parsed text.
    core_cParamList list;
    list.Set("Spr", k.sprite);
    list.Set("AlphaText", k.letter);
    list.Set("NumeriText", k.sign);
    list.Set("KbdText", std::to_string(k.code).c_str());
    list.Set("KbdShiftedText", std::to_string(k.layerCode).c_str());
    list.Set("KbdSpecialText", std::to_string(k.modifier).c_str());
    keys_[i] = static_cast<FenzoKeyboardKey*>(CreateChild("key", "FenzoKeyboardKey", 1, &list, true, 0));
    if (keys_[i]) keys_[i]->MoveBy(static_cast<float>(k.x), static_cast<float>(k.y));
  }
  return true;
}

void FenzoGameKeyboard::OnClick() {
  if (background_) background_->SetFrame(0);
  pum_cButton::OnClick();
}
