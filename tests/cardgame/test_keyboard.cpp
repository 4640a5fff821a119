// The on-screen keyboard at the place the screen manager gives it, its keys
// clicked through their zones as window pixels, what they type read back as
// the screens read it: kwKeyGetReleasedChars on the next frame.
#include <string>
#include <vector>

#include "tests/cardgame/widget_fixture.h"

namespace {

using widgettest::WidgetTest;

class Keyboard : public WidgetTest {
 protected:
  static constexpr int kX = 1536, kY = 3576;  // under the book viewport (HUD units)

  void SetUp() override {
    WidgetTest::SetUp();
    keyboard = static_cast<FenzoGameKeyboard*>(
        Make(viewport, "GameKeyboard", "FenzoGameKeyboard", "x=" + std::to_string(kX) + " y=" + std::to_string(kY)));
    ASSERT_NE(nullptr, keyboard);
    Frame();
    SoundsPlayed();
  }

  // Clicks key i at its place (pressed, released on the next frame), then
  // lets `wait` frames pass (by default the key's guard).
  void Tap(int i, int wait = FenzoKeyboardKey::kGuardFrames) {
    const FenzoGameKeyboard::KeyLayout& k = FenzoGameKeyboard::kLayout[i];
    ClickAt(static_cast<float>(kX + k.x), static_cast<float>(kY + k.y), 0);
    for (int f = 0; f < wait; ++f) Frame();
  }
  // What the last frame's presses type, read as the screens read it.
  void OnKeysUpdated() override {
    uint16_t chars[16];
    const int n = kwKeyGetReleasedChars(chars, 16);
    for (int i = 0; i < n; ++i) typed += static_cast<char>(chars[i]);
    for (int code : {294, 297})
      if (kwKeyIsReleased(code)) typed += code == 294 ? "<ok>" : "<del>";
  }
  static int KeyIndex(const char* letter) {
    for (int i = 0; i < FenzoGameKeyboard::kKeyCount; ++i)
      if (std::string(FenzoGameKeyboard::kLayout[i].letter) == letter) return i;
    return -1;
  }
  static int SpriteKey(const char* sprite) {
    for (int i = 0; i < FenzoGameKeyboard::kKeyCount; ++i)
      if (std::string(FenzoGameKeyboard::kLayout[i].sprite) == sprite) return i;
    return -1;
  }

  FenzoGameKeyboard* keyboard = nullptr;
  std::string typed;
};

TEST_F(Keyboard, EveryKeyTypesItsOwnSignInBothLayers) {
  // Key by key, in layout order: the letter layer, then the shifted layer.
  const std::string letters = "qwertyuiopasdfghjklzxcvbnm, .";
  const std::string signs = "1234567890@#&*-+=()?$\"':;/, .";
  const int shift = SpriteKey("shift");
  for (int i = 0; i < 29; ++i) {
    SCOPED_TRACE(FenzoGameKeyboard::kLayout[i].letter);
    typed.clear();
    Tap(i);
    EXPECT_EQ(letters.substr(static_cast<size_t>(i), 1), typed) << "letter layer";
    EXPECT_EQ(std::vector<int>({SFX_Touch}), SoundsPlayed());
    typed.clear();
    Tap(shift);
    EXPECT_EQ(1, g_keyboardShift);
    EXPECT_EQ("", typed) << "shift alone types nothing";
    Tap(i);
    EXPECT_EQ(signs.substr(static_cast<size_t>(i), 1), typed) << "shifted layer";
    EXPECT_EQ(0, g_keyboardShift) << "back to letters";
    EXPECT_EQ(std::vector<int>({SFX_Touch, SFX_Touch}), SoundsPlayed());
  }
  // Delete and ok press their codes, in both layers.
  for (const char* sprite : {"del", "ok"}) {
    const std::string expected = std::string("<") + sprite + ">";
    typed.clear();
    Tap(SpriteKey(sprite));
    EXPECT_EQ(expected, typed);
    typed.clear();
    Tap(shift);
    Tap(SpriteKey(sprite));
    EXPECT_EQ(expected, typed) << "shifted";
    EXPECT_EQ(0, g_keyboardShift);
  }
}

TEST_F(Keyboard, ShiftThenATypesAtAndTheNextAIsALetter) {
  const int a = KeyIndex("A"), shift = SpriteKey("shift");
  Tap(shift);
  Tap(a);
  Tap(a);
  EXPECT_EQ("@a", typed);
  // Shift twice goes back to letters without typing.
  typed.clear();
  Tap(shift);
  Tap(shift);
  EXPECT_EQ(0, g_keyboardShift);
  Tap(a);
  EXPECT_EQ("a", typed);
}

TEST_F(Keyboard, TwoClicksWithinSixFramesPressOnce) {
  const int w = KeyIndex("W");
  struct Case {
    int framesApart;  // between the two releases (a click takes two frames)
    std::string typed;
    size_t sounds;
  } cases[] = {{2, "w", 1}, {4, "w", 1}, {5, "w", 1}, {6, "ww", 2}, {10, "ww", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.framesApart);
    Tap(w, 0);
    for (int f = 2; f < c.framesApart; ++f) Frame();
    Tap(w);
    EXPECT_EQ(c.typed, typed);
    EXPECT_EQ(c.sounds, SoundsPlayed().size());
    typed.clear();
  }
}

TEST_F(Keyboard, LayoutZonesAndSigns) {
  struct Case {
    const char* sprite;
    int width, height;
  } cases[] = {{"key", 256, 160}, {"space", 1408, 160}, {"large", 320, 160}, {"shift", 320, 160},
               {"del", 320, 160}, {"ok", 320, 160}};
  for (const Case& c : cases) {
    FenzoKeyboardKey* key = keyboard->GetKey(SpriteKey(c.sprite));
    ASSERT_NE(nullptr, key) << c.sprite;
    const std::vector<int> z = Zone(key);
    EXPECT_EQ(c.width, z[2] - z[0]) << c.sprite;
    EXPECT_EQ(c.height, z[3] - z[1]) << c.sprite;
  }
  for (int i = 0; i < FenzoGameKeyboard::kKeyCount; ++i) {
    FenzoKeyboardKey* key = keyboard->GetKey(i);
    ASSERT_NE(nullptr, key);
    EXPECT_STREQ(FenzoGameKeyboard::kLayout[i].letter, key->GetLetter()->GetText()) << i;
    EXPECT_STREQ(FenzoGameKeyboard::kLayout[i].sign, key->GetLayerSign()->GetText()) << i;
    EXPECT_FLOAT_EQ(2.4f, Scale(key->GetSprite()));
  }
  EXPECT_TRUE(keyboard->GetKey(SpriteKey("shift"))->IsShiftKey());
  EXPECT_EQ(0, keyboard->GetKey(SpriteKey("shift"))->GetKeyCode());
  EXPECT_EQ(nullptr, keyboard->GetKey(32));
  EXPECT_EQ(nullptr, keyboard->GetKey(-1));
  EXPECT_FLOAT_EQ(10.0f, Scale(keyboard->GetBackground()));
  EXPECT_FLOAT_EQ(6.0f, ScaleY(keyboard->GetBackground()));
}

TEST_F(Keyboard, AKeyShowsItsPressedFrameWhileItsGuardRuns) {
  FenzoKeyboardKey* q = keyboard->GetKey(KeyIndex("Q"));
  FenzoKeyboardKey* shift = keyboard->GetKey(SpriteKey("shift"));
  EXPECT_EQ(0, q->GetSprite()->GetFrame());
  Tap(KeyIndex("Q"), 0);
  EXPECT_EQ(1, q->GetSprite()->GetFrame());
  EXPECT_EQ(0, keyboard->GetBackground()->GetFrame());
  for (int f = 0; f < FenzoKeyboardKey::kGuardFrames; ++f) Frame();
  EXPECT_EQ(0, q->GetGuard());
  EXPECT_EQ(0, q->GetSprite()->GetFrame());
  // The shift key is lit while the layer is on, whatever its guard.
  Tap(SpriteKey("shift"));
  EXPECT_EQ(1, shift->GetSprite()->GetFrame());
  Tap(KeyIndex("Q"));
  EXPECT_EQ(0, shift->GetSprite()->GetFrame());
  EXPECT_EQ("q1", typed);
}

TEST_F(Keyboard, AHiddenKeyboardTakesNoClick) {
  keyboard->SetVisible(false);
  Tap(KeyIndex("Q"));
  EXPECT_EQ("", typed);
  EXPECT_TRUE(SoundsPlayed().empty());
  keyboard->SetVisible(true);
  Tap(KeyIndex("Q"));
  EXPECT_EQ("q", typed);
}

}  // namespace
