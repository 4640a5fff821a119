// The button and card widgets on the game's real sprites, fonts, texts and
// sounds, clicked through the book viewport as window pixels.
#include <cstring>
#include <string>
#include <vector>

#include "tests/cardgame/widget_fixture.h"

namespace {

using widgettest::Messages;
using widgettest::RecordingScreen;
using widgettest::WidgetTest;

// Builds widgets by class name from a string of "Key=value" parameters, then checks their click
// zones, scales, frames, captions and stored targets. Input goes in as pointer messages, one frame
// at a time, and comes out as clicks recorded by the screen and as a list of sounds. Recorded
// clicks add up until Messages() is cleared, while reading SoundsPlayed() also empties it, so each
// read covers only what happened since the last. Most tests are tables of cases run through the
// common button class.
class Widgets : public WidgetTest {};

TEST_F(Widgets, EveryWidgetClassIsRegistered) {
  const char* types[] = {"FenzoButton",         "FenzoTextButton",  "FenzoCarte",       "FenzoMiniCarte",
                         "FenzoMediumCarte",    "FenzoMainButton",  "FenzoKeyboardKey", "FenzoGameKeyboard",
                         "FenzoMainButtonBleu", "FenzoGameButton",  "FenzoPushButton",  "FenzoLobbyButton",
                         "FenzoTickButton"};
  for (const char* type : types) {
    // One parameter string serves all the types: it names both a text and a sprite, whichever a
    // type needs. Comparing the type name afterwards catches a name registered to another class.
    pum_cTask* w = Make(screen, "w", type, "Text=TR005 Spr=bouton_tick");
    ASSERT_NE(nullptr, w) << type;
    EXPECT_STREQ(type, w->GetTypeName());
  }
}

// A caption wider than "Width" + 96 is set smaller and nearer the middle.
TEST_F(Widgets, MenuButtonCaptionShrinksPastWidthPlus96) {
  auto* probe = Widget<FenzoMainButton>("FenzoMainButton", 1536, 1248, "Text=TR005");
  ASSERT_NE(nullptr, probe->GetCaption());
  EXPECT_STREQ(kwTranslate("TR005"), probe->GetCaption()->GetText()) << "the caption is the key's text";
  // The caption is measured first, so the cases can be set relative to its real width and hold for
  // whatever text and font are loaded.
  const int wide = probe->GetCaption()->GetWrapWidth();
  // Keeps "Width" positive in the two boundary cases: at the least allowed 101, Width is 101 - 96
  // = 5 or 101 - 97 = 4.
  ASSERT_GT(wide, 100);
  // The cases sit on both sides of the limit. For a caption 700 wide, an excess of 96 gives
  // Width=604 and a limit of 700, which still fits; an excess of 97 gives Width=603 and a limit of
  // 699, so it shrinks. The Bleu kind shrinks less across (2.8) than down (2.4).
  struct Case {
    const char* type;
    int overWidth;  // the caption's widest line minus "Width"
    float sx, sy, y;
  } cases[] = {
      {"FenzoMainButton", 496 - 400, 4.0f, 4.0f, -190.0f},      {"FenzoMainButton", 497 - 400, 2.4f, 2.4f, -95.0f},
      {"FenzoMainButtonBleu", 496 - 400, 4.0f, 4.0f, -190.0f},  {"FenzoMainButtonBleu", 497 - 400, 2.8f, 2.4f, -95.0f},
      {"FenzoMainButton", -2000, 4.0f, 4.0f, -190.0f},          {"FenzoMainButtonBleu", 2000, 2.8f, 2.4f, -95.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.overWidth));
    auto* b = Widget<FenzoMainButton>(c.type, 1536, 1848, "Text=TR005 Width=" + std::to_string(wide - c.overWidth));
    pum_c2DText* caption = b->GetCaption();
    ASSERT_NE(nullptr, caption);
    // The wrap width is the unscaled measure: it stays the same for a caption set at 4.0 or at
    // 2.4.
    EXPECT_EQ(wide, caption->GetWrapWidth());
    EXPECT_FLOAT_EQ(c.sx, Scale(caption));
    EXPECT_FLOAT_EQ(c.sy, ScaleY(caption));
    EXPECT_FLOAT_EQ(c.y, caption->GetNode()->y);
    // Only the caption adapts. The sprite's stretch and the click zone stay the same in every
    // case, whatever "Width" says.
    EXPECT_FLOAT_EQ(5.0f, Scale(b->GetSprite()));
    EXPECT_FLOAT_EQ(3.0f, ScaleY(b->GetSprite()));
    EXPECT_EQ(std::vector<int>({-920, -200, 920, 200}), Zone(b));
  }
}

TEST_F(Widgets, ZonesComeFromTheFrames) {
  WritePicture("zones.tga", 512, 512);
  // The height of 101 is odd on purpose: the plain button's zone must come out as 50 each way, in
  // whole units.
  WriteSimpleAtlas("wide.tex", "zones.tga", {{0, 0, 0, 300, 101, 150, 50}});
  WriteSimpleAtlas("tall.tex", "zones.tga", {{0, 0, 0, 200, 300, 100, 150}});
  // Zones are left, top, right, bottom around the widget's centre. The text button's differs from
  // its frame: 4.4 times as wide (150 x 4.4 = 660) and half as high (50 / 2 = 25). The mini card
  // halves both sides, so 100 x 150 becomes 50 x 75.
  struct Case {
    const char* type;
    const char* params;
    std::vector<int> zone;
  } cases[] = {
      {"FenzoButton", "Spr=wide Frame=0", {-150, -50, 150, 50}},
      {"FenzoTextButton", "Spr=wide Frame=0", {-660, -25, 660, 25}},
      {"FenzoCarte", "Spr=tall Frame=0", {-100, -150, 100, 150}},
      {"FenzoMediumCarte", "Spr=tall Frame=0", {-100, -150, 100, 150}},
      {"FenzoMiniCarte", "Spr=tall Frame=0", {-50, -75, 50, 75}},
      // The game's own sprites.
      {"FenzoCarte", "Spr=ruvona Frame=3", {-160, -240, 160, 240}},
      {"FenzoMiniCarte", "Spr=ruvona Frame=3", {-80, -120, 80, 120}},
      {"FenzoButton", "Spr=home Frame=0", {-160, -160, 160, 160}},
      {"FenzoTickButton", "Spr=bouton_tick Frame=0", {-64, -64, 64, 64}},
      {"FenzoPushButton", "Text=TR061", {-400, -90, 400, 90}},
      {"FenzoGameButton", "Text=TR017", {-736, -110, 736, 110}},
      {"FenzoLobbyButton", "Text=TR005", {-920, -200, 920, 200}},
      {"FenzoCarte", "", {0, 0, 0, 0}},  // no sprite, no zone
      {"FenzoGameButton", "", {-96, -96, 96, 96}},  // the icon form: "Interface" 192 x 192
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.params);
    auto* w = Widget<pum_cButton>(c.type, 1536, 2048, c.params);
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(c.zone, Zone(w));
  }
}

TEST_F(Widgets, AFrameChangeAfterLoadKeepsTheZone) {
  WritePicture("zones.tga", 512, 512);
  // The two frames differ widely in size, 200 x 300 against 60 x 40, so a zone's numbers tell
  // which frame it was taken from.
  WriteSimpleAtlas("two.tex", "zones.tga", {{0, 0, 0, 200, 300, 100, 150}, {0, 200, 0, 60, 40, 30, 20}});
  auto* medium = Widget<FenzoMediumCarte>("FenzoMediumCarte", 1536, 2048, "Spr=two Frame=0");
  medium->SetFrame(1);
  EXPECT_EQ(1, medium->GetFrame());
  EXPECT_EQ(std::vector<int>({-100, -150, 100, 150}), Zone(medium));
  ClickAt(1536 + 90, 2048 + 140);
  EXPECT_EQ(1, RecordingScreen::ClicksFrom(medium)) << "a click in the frame-0 zone, outside frame 1";
  // Made on the small frame, the zone is the small one.
  auto* small = Widget<FenzoMediumCarte>("FenzoMediumCarte", 600, 600, "Spr=two Frame=1");
  EXPECT_EQ(std::vector<int>({-30, -20, 30, 20}), Zone(small));
}

TEST_F(Widgets, TwoClicksOnACheckBoxToggleTwiceWithTwoSoundsAndTwoMessages) {
  auto* tick = Widget<FenzoTickButton>("FenzoTickButton", 320, 690, "Spr=bouton_tick Frame=0");
  ASSERT_NE(nullptr, tick->GetGraphic());
  // A frame is run before each look at the picture, so the test does not require it to change at
  // the very moment of the click.
  Frame();
  EXPECT_EQ(1, tick->GetFrame()) << "unchecked shows frame 1";
  ClickAt(320, 690);
  EXPECT_EQ(1, tick->checked);
  EXPECT_EQ(std::vector<int>({SFX_Valid}), SoundsPlayed());
  Frame();
  EXPECT_EQ(0, tick->GetFrame()) << "checked shows frame 0";
  ClickAt(320, 690);
  EXPECT_EQ(0, tick->checked);
  // One sound, not two: the first click's was taken out by the read above.
  EXPECT_EQ(std::vector<int>({SFX_Valid}), SoundsPlayed());
  EXPECT_EQ(2, RecordingScreen::ClicksFrom(tick));
  // The box reaches 64 units from its centre, so 70 is a miss and must give neither a message nor
  // a sound.
  ClickAt(320 + 70, 690);
  EXPECT_EQ(2, RecordingScreen::ClicksFrom(tick)) << "beside the 128-unit box";
  EXPECT_TRUE(SoundsPlayed().empty());
}

TEST_F(Widgets, ClicksLookAndSoundByKind) {
  // Captioned buttons sound on a click and their sprite goes from frame 1 to 0. Cards and plain
  // sprite buttons stay silent here, though their click is still reported.
  struct Case {
    const char* type;
    const char* params;
    std::vector<int> sounds;
    int spriteFrameAfter;  // -1: no sprite child to look at
  } cases[] = {
      {"FenzoMainButton", "Text=TR005", {SFX_Valid}, 0},  // frame 1 until the first click
      {"FenzoMainButtonBleu", "Text=TR113", {SFX_Valid}, 0},
      {"FenzoLobbyButton", "Text=TR005", {SFX_Valid}, 0},
      {"FenzoGameButton", "Text=TR017", {SFX_Valid}, 0},
      {"FenzoButton", "Spr=home Frame=0", {}, -1},
      {"FenzoTextButton", "Spr=textbox Frame=0", {}, -1},
      {"FenzoCarte", "Spr=ruvona Frame=0", {}, -1},
      {"FenzoMediumCarte", "Spr=ruvona Frame=0", {}, -1},
      {"FenzoMiniCarte", "Spr=ruvona Frame=0", {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Messages().clear();
    auto* w = Widget<pum_cButton>(c.type, 1536, 2048, c.params);
    ASSERT_NE(nullptr, w);
    // Null for the cards and plain buttons, which have no caption or sprite child to ask. The
    // ASSERT further down stops a case that expects a frame from such a widget.
    auto* captioned = dynamic_cast<FenzoCaptionButton*>(w);
    if (captioned) {
      EXPECT_EQ(1, captioned->GetSprite()->GetFrame());
    }
    ClickAt(1536, 2048);
    EXPECT_EQ(1, RecordingScreen::ClicksFrom(w));
    EXPECT_EQ(c.sounds, SoundsPlayed());
    if (c.spriteFrameAfter >= 0) {
      ASSERT_NE(nullptr, captioned);
      EXPECT_EQ(c.spriteFrameAfter, captioned->GetSprite()->GetFrame());
    }
    // Every case stands at the same point, so a widget left behind would lie under the next one's
    // click.
    w->Destroy();
  }
}

// Scales after a press (the pointer enters), a click and the pointer leaving.
TEST_F(Widgets, ScalesAfterPressClickAndLeave) {
  // "Scale=2" has no effect on the medium and mini cards, which stay at 1.0 and 0.5. The plain
  // button is the only one here that shrinks when pressed, to 0.91, and it must return to full
  // size both after a click and when the pointer leaves.
  struct Case {
    const char* type;
    const char* params;
    float initial, pressed, clicked, left;
  } cases[] = {
      {"FenzoMediumCarte", "Spr=ruvona Frame=0", 1.0f, 1.0f, 1.0f, 1.0f},
      {"FenzoMediumCarte", "Spr=ruvona Frame=0 Scale=2", 1.0f, 1.0f, 1.0f, 1.0f},
      {"FenzoMiniCarte", "Spr=ruvona Frame=0", 0.5f, 0.5f, 0.5f, 0.5f},
      {"FenzoMiniCarte", "Spr=ruvona Frame=0 Scale=2", 0.5f, 0.5f, 0.5f, 0.5f},
      {"FenzoButton", "Spr=home Frame=0", 1.0f, 0.91f, 1.0f, 1.0f},
      {"FenzoCarte", "Spr=ruvona Frame=0", 1.0f, 1.0f, 1.0f, 1.0f},
      {"FenzoMainButton", "Text=TR005", 1.0f, 1.0f, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.params);
    Messages().clear();
    auto* w = Widget<pum_cButton>(c.type, 1536, 2048, c.params);
    ASSERT_NE(nullptr, w);
    EXPECT_FLOAT_EQ(c.initial, Scale(w));
    // Frame takes window pixels, unlike ClickAt, so logical points go through PixelX and PixelY.
    // Press and release are sent in separate frames to read the scale between them.
    Frame(kwMsgPointerPressed, PixelX(1536), PixelY(2048));
    EXPECT_FLOAT_EQ(c.pressed, Scale(w)) << "pressed";
    Frame(kwMsgPointerReleased, PixelX(1536), PixelY(2048));
    EXPECT_FLOAT_EQ(c.clicked, Scale(w)) << "clicked";
    EXPECT_EQ(1, RecordingScreen::ClicksFrom(w));
    Frame(kwMsgPointerPressed, PixelX(1536), PixelY(2048));
    // Dragging to y 100, 1948 units above the centre, leaves the zone with the button still held.
    // The release out there must not count, so the total stays at the one click made before.
    Frame(kwMsgPointerHeld, PixelX(1536), PixelY(100));
    EXPECT_FLOAT_EQ(c.left, Scale(w)) << "left";
    EXPECT_FLOAT_EQ(c.left, ScaleY(w)) << "left";
    Frame(kwMsgPointerReleased, PixelX(1536), PixelY(100));
    EXPECT_EQ(1, RecordingScreen::ClicksFrom(w)) << "released outside";
    w->Destroy();
  }
}

TEST_F(Widgets, GreenButtonToggleShowsItsFrameAndKeepsItsTarget) {
  auto* push = Widget<FenzoPushButton>("FenzoPushButton", 1536, 2048, "Text=TR061 Task=MenuRules");
  ASSERT_NE(nullptr, push->GetSprite());
  EXPECT_STREQ("MenuRules", push->GetTextField().GetText());
  EXPECT_FLOAT_EQ(4.4f, Scale(push->GetSprite()));
  EXPECT_FLOAT_EQ(2.4f, Scale(push->GetCaption()));
  EXPECT_FLOAT_EQ(210.0f, push->GetCaption()->GetNode()->y) << "the caption sits below the button";
  Frame();
  EXPECT_EQ(1, push->GetSprite()->GetFrame());
  ClickAt(1536, 2048);
  Frame();
  EXPECT_EQ(1, push->checked);
  EXPECT_EQ(0, push->GetSprite()->GetFrame());
  EXPECT_EQ(std::vector<int>({SFX_Valid}), SoundsPlayed());
  // Unchecking by code sends no click, yet the sprite must return to frame 1: the picture follows
  // the flag, not the pointer.
  push->SetChecked(false);
  Frame();
  EXPECT_EQ(1, push->GetSprite()->GetFrame());
}

TEST_F(Widgets, TargetScreensAreKeptByTheWidgetsThatHaveOne) {
  // The last three kinds ignore "Task". They must give an empty string rather than null, as
  // EXPECT_STREQ tells the two apart.
  struct Case {
    const char* type;
    const char* params;
    const char* target;
  } cases[] = {
      {"FenzoTextButton", "Spr=textbox Task=MenuOptions", "MenuOptions"},
      {"FenzoTickButton", "Spr=bouton_tick Task=MenuRules", "MenuRules"},
      {"FenzoCarte", "Spr=ruvona Task=MenuGame", "MenuGame"},
      {"FenzoMiniCarte", "Spr=ruvona Task=MenuGame", "MenuGame"},
      {"FenzoMediumCarte", "Spr=avatar0 Task=MenuPseudo", "MenuPseudo"},
      {"FenzoButton", "Spr=home Task=MenuOptions", ""},
      {"FenzoMainButton", "Text=TR119 Task=MenuOptions", ""},
      {"FenzoGameButton", "Text=TR017 Task=MenuOptions", ""},
  };
  for (const Case& c : cases) {
    auto* w = Widget<pum_cButton>(c.type, 1536, 2048, c.params);
    ASSERT_NE(nullptr, w) << c.type;
    EXPECT_STREQ(c.target, w->GetTextField().GetText()) << c.type;
  }
}

TEST_F(Widgets, GameButtonShowsItsTranslatedTextOnTheStretchedRedSprite) {
  auto* ok = Widget<FenzoGameButton>("FenzoGameButton", 1536, 2608, "Text=TR017");
  ASSERT_NE(nullptr, ok->GetCaption());
  EXPECT_STREQ(kwTranslate("TR017"), ok->GetCaption()->GetText());
  EXPECT_EQ(kwGetFont("firaBold", nullptr), ok->GetCaption()->GetFont(0));
  kwGetFont("firaBold", nullptr)->Release();
  EXPECT_STREQ("bouton_rouge.tex", ok->GetSprite()->params.GetString("FrameSet", ""));
  EXPECT_FLOAT_EQ(3.8f, Scale(ok->GetSprite()));
  EXPECT_FLOAT_EQ(1.7f, ScaleY(ok->GetSprite()));
  // "Ok" is far narrower than the sprite's 368 x 1.7.
  EXPECT_LE(ok->GetCaption()->GetWrapWidth(), 625);
  EXPECT_FLOAT_EQ(2.0f, Scale(ok->GetCaption()));
  EXPECT_FLOAT_EQ(-80.0f, ok->GetCaption()->GetNode()->y);
  // The button has no picture of its own to change here: the frame number is handed on to its
  // sprite child.
  ok->SetFrame(1);
  EXPECT_EQ(1, ok->GetSprite()->GetFrame());
  // A long text is set smaller.
  auto* longer = Widget<FenzoGameButton>("FenzoGameButton", 1536, 1000, "Text=NOTAKEYBUTALONGTEXT");
  EXPECT_STREQ("NOTAKEYBUTALONGTEXT", longer->GetCaption()->GetText()) << "a text that is no key shows itself";
  // Guards the premise: should the font ever make this text fit, the test stops here instead of
  // blaming the scale.
  ASSERT_GT(longer->GetCaption()->GetWrapWidth(), 625);
  EXPECT_FLOAT_EQ(1.4f, Scale(longer->GetCaption()));
  EXPECT_FLOAT_EQ(-40.0f, longer->GetCaption()->GetNode()->y);
}

TEST_F(Widgets, LobbyButtonLabelKeepsAtMost1023Characters) {
  auto* b = Widget<FenzoLobbyButton>("FenzoLobbyButton", 1536, 2048, "Text=TR005");
  const std::string longer(3000, 'x');
  // Null comes right after the long text, so the label must really be emptied and not keep its old
  // content.
  const char* cases[] = {"P21;Bob;0x01;", "", longer.c_str(), nullptr};
  for (const char* text : cases) {
    b->SetLabel(text);
    // Null is handled apart because a std::string cannot be built from it. Of the 3000 characters
    // the first 1023 remain.
    const std::string expected = text ? std::string(text).substr(0, 1023) : "";
    EXPECT_EQ(expected, b->GetLabel());
  }
  b->SetText("TR005");
  EXPECT_STREQ("TR005", b->GetCaption()->GetText()) << "a literal caption, not a dictionary key";
}

}  // namespace
