// The game's widgets: every button, card and key the screens build, each a
// scene button (engine/scene's pum_cButton) registered by type name. They add
// to the button only what their Load builds (a sprite child, a caption, the
// zone and scales), what a click does (a sound, a toggle, a look) and a
// per-frame update; zone tests, enter and leave, and the click messages to
// the screen (40 with the widget) are the button's. Main thread only.
#pragma once

#include <cstdint>

#include "cardgame/menu.h"
#include "engine/scene/scene.h"

// Registers the thirteen widget classes in the game's class order:
// "FenzoButton", "FenzoTextButton", "FenzoCarte", "FenzoMiniCarte",
// "FenzoMediumCarte", "FenzoMainButton", "FenzoKeyboardKey",
// "FenzoGameKeyboard", "FenzoMainButtonBleu", "FenzoGameButton",
// "FenzoPushButton", "FenzoLobbyButton", then "FenzoTickButton" (which the
// game's list places after the screens; no name is shared, so only the
// relative order shows).
void RegisterWidgetClasses();

// ---------------------------------------------------------------------------
// Buttons

// A sprite button: "Spr" and "Frame" on the widget itself (its zone is half
// its own frame each way) and a child "Pause" 32 below; pressed and On-look
// scale 0.91. Plain click, silent.
class FenzoButton : public pum_cButton {
 public:
  FenzoButton(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_cButton(factory, name, params) {}
  ~FenzoButton() override {}
  void Update() override {}
  bool Load(bool reload) override;
  pum_c2DItemEx* GetSprite() const { return sprite_; }

 protected:
  // The child "Pause": "Y" 32, the widget's "Frame" and "Spr" (default "up").
  void MakePause();

  pum_c2DItemEx* sprite_ = nullptr;
};

// The text box: the sprite button stretched (8.8, 1); zone ± (frame width
// x 2.2, frame height / 4); "Task" kept as the target screen.
class FenzoTextButton : public FenzoButton {
 public:
  FenzoTextButton(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : FenzoButton(factory, name, params) {}
  ~FenzoTextButton() override {}
  bool Load(bool reload) override;
};

// Widgets with a sprite child "PartButton" and a caption child "PartText".
class FenzoCaptionButton : public pum_cButton {
 public:
  FenzoCaptionButton(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_cButton(factory, name, params) {}
  ~FenzoCaptionButton() override {}
  using pum_cButton::OnClick;
  void Update() override {}
  pum_c2DItemEx* GetSprite() const { return sprite_; }
  pum_c2DText* GetCaption() const { return caption_; }
  // Frame n of the sprite child (a hidden button shows frame 1).
  void SetFrame(int n);

 protected:
  // The sprite child from "Spr", "Y" and "Frame", scaled (sx, sy).
  void MakeSprite(const char* spr, int y, float sx, float sy);
  // The caption child in the font, justified (2, 2), shown.
  void MakeCaption(const char* font);
  // The look click: the sprite's frame 0, SFX_Valid, then the button's click.
  void LookClick();

  pum_c2DItemEx* sprite_ = nullptr;
  pum_c2DText* caption_ = nullptr;
};

// The red menu button: "bouton_rouge" at (5, 3), the caption "Text" in
// "firaBold" at scale 4 moved up 190, or (2.4, 2.4) moved up 95 when its
// widest line exceeds "Width" (default 400) + 96. Zone (-920, -200, 920, 200).
class FenzoMainButton : public FenzoCaptionButton {
 public:
  FenzoMainButton(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : FenzoCaptionButton(factory, name, params) {}
  ~FenzoMainButton() override {}
  bool Load(bool reload) override;
  void OnClick() override { LookClick(); }

 protected:
  // The button's sprite and the caption's shrunk scale.
  virtual const char* SpriteName() const { return "bouton_rouge"; }
  virtual float ShrunkScaleX() const { return 2.4f; }
};

// The blue menu button: "bouton_bleu"; a long caption shrinks to (2.8, 2.4).
class FenzoMainButtonBleu : public FenzoMainButton {
 public:
  FenzoMainButtonBleu(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : FenzoMainButton(factory, name, params) {}
  ~FenzoMainButtonBleu() override {}

 protected:
  const char* SpriteName() const override { return "bouton_bleu"; }
  float ShrunkScaleX() const override { return 2.8f; }
};

// The lobby's table button: "bouton_bleu" at (7, 5), the caption in "fira" at
// 1.8 moved up 100, and a label the lobby keeps the table's key in.
class FenzoLobbyButton : public FenzoCaptionButton {
 public:
  enum { kLabelSize = 1024 };
  FenzoLobbyButton(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : FenzoCaptionButton(factory, name, params) {}
  ~FenzoLobbyButton() override {}
  bool Load(bool reload) override;
  void OnClick() override { LookClick(); }
  // At most 1023 characters are kept; a null text empties the label.
  void SetLabel(const char* text);
  const char* GetLabel() const { return label_; }
  // A new caption, laid out as it stands (no dictionary look-up).
  void SetText(const char* text);

 private:
  char label_[kLabelSize] = {};
};

// The green toggle: "PartButton" from "Sprite" (default "bouton_vert") at
// (4.4, 2.4), the caption in "street" below it; a click toggles the checked
// byte (frame 0 checked, 1 not) with SFX_Valid. Zone (-400, -90, 400, 90).
class FenzoPushButton : public FenzoCaptionButton {
 public:
  FenzoPushButton(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : FenzoCaptionButton(factory, name, params) {}
  ~FenzoPushButton() override {}
  void Update() override;
  bool Load(bool reload) override;
  void OnClick() override;
  void SetChecked(bool value) { checked = value ? 1 : 0; }

  uint8_t checked = 0;
};

// The check box: its own sprite (frame 0 checked, 1 not); a click toggles with
// SFX_Valid. Zone (-64, -64, 64, 64); "Task" kept as the target screen.
class FenzoTickButton : public pum_cButton {
 public:
  FenzoTickButton(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_cButton(factory, name, params) {}
  ~FenzoTickButton() override {}
  using pum_cButton::OnClick;
  void Update() override;
  bool Load(bool reload) override;
  void OnClick() override;
  void SetChecked(bool value) { checked = value ? 1 : 0; }
  // Frame n of the widget's own sprite.
  void SetFrame(int n) { pum_c2DItemEx::SetFrame(n); }

  uint8_t checked = 0;
};

// ---------------------------------------------------------------------------
// On-screen keyboard

// The keyboard's layer byte shared by every key: 0 letters, 1 digits and signs.
extern uint8_t g_keyboardShift;

// One key: its sprite, the letter and the layer sign, and the codes it presses
// ("KbdText", "KbdShiftedText", "KbdSpecialText"; 287 makes the shift key).
// A press is ignored for 6 frames after one; it plays SFX_Touch and presses the
// key code, or in the layer the modifier (if any) then the layer code, and
// goes back to letters.
class FenzoKeyboardKey : public pum_cButton {
 public:
  enum { kGuardFrames = 6, kShiftCode = 287 };
  FenzoKeyboardKey(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_cButton(factory, name, params) {}
  ~FenzoKeyboardKey() override {}
  using pum_cButton::OnClick;
  void Update() override;
  bool Load(bool reload) override;
  void OnClick() override;

  pum_c2DItemEx* GetSprite() const { return sprite_; }
  pum_c2DText* GetLetter() const { return letter_; }
  pum_c2DText* GetLayerSign() const { return layerSign_; }
  int GetGuard() const { return guard_; }
  int GetKeyCode() const { return keyCode_; }
  int GetLayerCode() const { return layerCode_; }
  int GetModifierCode() const { return modifierCode_; }
  bool IsShiftKey() const { return shiftKey_ != 0; }

 private:
  pum_c2DItemEx* sprite_ = nullptr;
  pum_c2DText* letter_ = nullptr;
  pum_c2DText* layerSign_ = nullptr;
  int32_t guard_ = 0;
  int32_t keyCode_ = 0, layerCode_ = 0, modifierCode_ = 0;
  int32_t shiftKey_ = 0;
};

// The keyboard: a "black" background scaled (10, 6) and the 32 keys of four
// rows (letters, comma, space, point, shift, delete, ok) around its position.
class FenzoGameKeyboard : public pum_cButton {
 public:
  enum { kKeyCount = 32 };
  // One key of the layout: sprite, letter, layer sign, codes, place.
  struct KeyLayout {
    const char* sprite;
    const char* letter;
    const char* sign;
    int code, layerCode, modifier;
    int x, y;
  };
  static const KeyLayout kLayout[kKeyCount];

  FenzoGameKeyboard(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_cButton(factory, name, params) {}
  ~FenzoGameKeyboard() override {}
  using pum_cButton::OnClick;
  void Update() override {}
  bool Load(bool reload) override;
  void OnClick() override;
  pum_c2DItemEx* GetBackground() const { return background_; }
  // Key i in layout order; null outside 0..31 or before Load.
  FenzoKeyboardKey* GetKey(int i) const { return i >= 0 && i < kKeyCount ? keys_[i] : nullptr; }

 private:
  pum_c2DItemEx* background_ = nullptr;
  FenzoKeyboardKey* keys_[kKeyCount] = {};
};

// ---------------------------------------------------------------------------
// Cards

// A card of the hand: its own sprite ("Spr", "Frame"), zone its frame's size,
// pressed and On-look scale 1, an empty child "Pause"; plain click; "Task" kept.
class FenzoCarte : public pum_cButton {
 public:
  FenzoCarte(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_cButton(factory, name, params) {}
  ~FenzoCarte() override {}
  void Update() override {}
  bool Load(bool reload) override;
  pum_c2DItemEx* GetPart() const { return part_; }

 private:
  pum_c2DItemEx* part_ = nullptr;
};

// A card drawn at half size: node scale 0.5, zone a quarter of its frame each
// way, every scale 0.5, and back to 0.5 after a click and on leaving.
class FenzoMiniCarte : public pum_cButton {
 public:
  FenzoMiniCarte(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_cButton(factory, name, params) {}
  ~FenzoMiniCarte() override {}
  using pum_cButton::OnClick;
  void Update() override {}
  bool Load(bool reload) override;
  void OnClick() override;
  void OnLeave() override;

 private:
  void HalfSize();

  pum_cTask* unused_ = nullptr;
  float half_[2] = {0.5f, 0.5f};
};

// A picture clicked as a whole that never changes size: zone its frame at
// Load, pressed and On-look scale 1, scale 1 after a click and on leaving.
class FenzoMediumCarte : public pum_cButton {
 public:
  FenzoMediumCarte(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_cButton(factory, name, params) {}
  ~FenzoMediumCarte() override {}
  using pum_cButton::OnClick;
  void Update() override {}
  bool Load(bool reload) override;
  void OnClick() override;
  void OnLeave() override;
  pum_c2DItemEx* GetPart() const { return part_; }

 private:
  void FullSize();

  pum_c2DItemEx* part_ = nullptr;
};

// The red button with a text ("Text", a dictionary key): "bouton_rouge" at
// (3.8, 1.7), the text in "firaBold" at 2 moved up 80, or 1.4 moved up 40
// when wider than the sprite's frame x 1.7; zone (-736, -110, 736, 110); the
// look click. Without "Text" an icon button: "Interface" frame 11.
class FenzoGameButton : public FenzoCaptionButton {
 public:
  FenzoGameButton(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : FenzoCaptionButton(factory, name, params) {}
  ~FenzoGameButton() override {}
  bool Load(bool reload) override;
  void OnClick() override { LookClick(); }
};
