// The viewport's pointer delivery, input zones and buttons, without GL: the
// book viewport's window-to-view scaling, HUD and scene conversion, the zone
// states and the one click per release.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/render_internal.h"
#include "tests/scene/scene_fixture.h"

namespace {

using scenetest::SceneTest;

// A render target of a given size (the window the viewport's view lies on).
class SizedTarget : public pum_cViewTarget {
 public:
  // Only the two size fields inherited from the base are set; PixelX and PixelY read them back
  // through the getters.
  SizedTarget(int w, int h) { width_ = w, height_ = h; }
};

// A scene node that records the clicks reaching it and takes them.
struct Click {
  // The Recorder that took the click, which tells how far up the tree it travelled.
  pum_cTask* receiver;
  // The message's first argument; the tests compare it with the address of the button that was
  // clicked.
  intptr_t from;
};
// One list shared by all Recorders, so a test sees the total and the order of clicks whichever
// node took them. It outlives the fixture and has to be cleared by hand.
std::vector<Click>& Clicks() {
  static std::vector<Click> clicks;
  return clicks;
}

// Stands in for a game screen. Clicks go to the shared list, while enter and leave messages are
// kept per node, so a test can ask what one particular holder was told.
class Recorder : public pum_c2DNode {
 public:
  Recorder(pum_cTaskFactory* f, const char* n, const core_cParamList* p) : pum_c2DNode(f, n, p) {}
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override {
    if (message == kwMsgClick) {
      Clicks().push_back({this, a});
      // Returning 1 marks the click as taken. The screen and the root are both Recorders, so a
      // click taken by the screen is counted once and not again at the root.
      return 1;
    }
    // Noted and then still passed to the base class, unlike a click. For a leave message b holds
    // the sides the pointer left by.
    if (message == kwMsgPointerEnter || message == kwMsgPointerLeave) events.push_back({message, static_cast<int>(b)});
    return pum_c2DNode::HandleMessage(message, a, b, c);
  }
  std::vector<std::pair<int, int>> events;
};

class ViewportInput : public SceneTest {
 protected:
  // The classes are registered before any tree is built, because MakeBook and Child create tasks
  // by class name. The click list is static and may still hold an earlier test's clicks.
  void SetUp() override {
    SceneTest::SetUp();
    kwRegisterBuiltinTaskClasses();
    kwRegisterSceneTaskClasses();
    kwRegisterTaskClass(new pum_cTaskFactoryOf<Recorder>("Recorder"));
    Clicks().clear();
    savedDisplay = kwDisplay;
  }
  // The tree and its target go first, while the base fixture is still up. The global display
  // record is then put back, since tests overwrite its size.
  void TearDown() override {
    DropBook();
    kwDisplay = savedDisplay;
    SceneTest::TearDown();
  }
  // The tree goes before the target, whose address the viewport was given. Both pointers are
  // nulled, so TearDown can call this again after a test has dropped its last book. The tasks book
  // and screen belong to that tree and may be used only up to this call.
  void DropBook() {
    if (root) root->Destroy();
    delete root;
    root = nullptr;
    delete target;
    target = nullptr;
  }

  // The game's book viewport over a window of w x h pixels, and a screen at
  // (-1536, -2048) beside it under the root.
  void MakeBook(int w, int h, const std::string& extra = "") {
    // Must come first: the target's address is written into the parameters below.
    OpenWindowOf(w, h);
    core_cParamList none;
    root = kwCreateTask("Root", "Recorder", &none);
    ASSERT_NE(nullptr, root);
    root->Init(false);
    // Parameters are text, so the target's address travels as a decimal number.
    const std::string params = "Width=3072 Height=4096 WidthTarget=3072 HeightTarget=4096 TopX=0 TopY=0 Center=1 "
                               "Ratio=0 Clear=1 Input=1 HasHud=1 RenderTarget=" +
                               std::to_string(reinterpret_cast<uintptr_t>(target)) + " " + extra;
    book = static_cast<pum_c2DViewport*>(Child(root, "ViewPortBook", "2DViewport", params));
    ASSERT_NE(nullptr, book);
    ASSERT_NE(nullptr, book->GetCamera(0));
    // With the camera at (0, 0) the window's centre shows scene point (0, 0), and the scene and
    // HUD coordinates of a pixel differ by exactly (1536, 2048).
    book->GetCamera(0)->SetPos(0.0f, 0.0f);
    // The offset lets children of the screen be placed in the same 0..3072 x 0..4096 units as the
    // HUD: a child at (1536, 2048) lands on scene (0, 0).
    screen = Child(root, "Screen", "Recorder", "x=-1536 y=-2048");
  }
  // The display as kwRenderOpen leaves it for a w x h window, and the target.
  void OpenWindowOf(int w, int h) {
    kwDisplay.width = static_cast<uint16_t>(w);
    kwDisplay.height = static_cast<uint16_t>(h);
    target = new SizedTarget(w, h);
  }
  pum_cTask* Child(pum_cTask* parent, const char* name, const char* type, const std::string& params) {
    core_cParamList list(params.c_str());
    return parent->CreateChild(name, type, 1, &list, true, 0);
  }
  // The zone is given relative to the button's position; the default is 1840 wide and 400 high
  // with the button at its centre.
  pum_cButton* AddButton(pum_cTask* parent, const char* name, int x, int y, const char* zone = "TLX=-920 TLY=-200 BRX=920 BRY=200") {
    return static_cast<pum_cButton*>(
        Child(parent, name, "Button", "x=" + std::to_string(x) + " y=" + std::to_string(y) + " " + zone));
  }
  // The window pixel of a screen point (screen layout units, 0..3072 x 0..4096).
  int PixelX(float sx) const { return static_cast<int>(sx * target->GetWidth() / 3072.0f); }
  // Truncates to a whole pixel: y 3496 in a 960 high window is 819.375 and gives 819. Converting
  // back can therefore land a few units short of the point asked for.
  int PixelY(float sy) const { return static_cast<int>(sy * target->GetHeight() / 4096.0f); }

  // The three helpers hand window pixels straight to the viewport, so conversion and delivery are
  // both exercised without an event loop.
  void Press(int px, int py) { book->HandleMessage(kwMsgPointerPressed, px, py, 0); }
  void Hold(int px, int py) { book->HandleMessage(kwMsgPointerHeld, px, py, 0); }
  void Release(int px, int py) { book->HandleMessage(kwMsgPointerReleased, px, py, 0); }
  // With heldFrames 0 the release follows the press directly, with no held message between them.
  void ClickAt(int px, int py, int heldFrames) {
    Press(px, py);
    for (int i = 0; i < heldFrames; ++i) Hold(px, py);
    Release(px, py);
  }

  SizedTarget* target = nullptr;
  pum_cTask* root = nullptr;
  pum_c2DViewport* book = nullptr;
  pum_cTask* screen = nullptr;
  // A copy of the global kwDisplay as it was before the test.
  kwDisplayRecord savedDisplay{};
};

TEST_F(ViewportInput, BookViewportScalesWindowPixelsToTheLogicalScreen) {
  struct Case {
    // At 640 x 960 a pixel is 4.8 units wide and 4096 / 960, about 4.27, high, as each axis has
    // its own scale. Pixel (639, 959) gives 3067.2 and 4091.7, cut to HUD (3067, 4091); less
    // (1536, 2048) that is scene (1531, 2043).
    int w, h, px, py, sceneX, sceneY, hudX, hudY;
  } cases[] = {
      {640, 960, 320, 480, 0, 0, 1536, 2048},          // the centre looks at (0, 0)
      {640, 960, 0, 0, -1536, -2048, 0, 0},            // top left
      {640, 960, 639, 959, 1531, 2043, 3067, 4091},    // bottom right pixel
      {640, 960, 160, 240, -768, -1024, 768, 1024},
      {480, 720, 240, 360, 0, 0, 1536, 2048},
      {480, 720, 0, 0, -1536, -2048, 0, 0},
      {480, 720, 120, 540, -768, 1024, 768, 3072},
  };
  for (const Case& c : cases) {
    MakeBook(c.w, c.h);
    int x = 0, y = 0;
    // The first argument picks the camera: 0 for the scene, 1 for the HUD.
    ASSERT_TRUE(book->Convert(0, c.px, c.py, &x, &y));
    EXPECT_EQ(c.sceneX, x) << c.w << " " << c.px;
    EXPECT_EQ(c.sceneY, y) << c.h << " " << c.py;
    ASSERT_TRUE(book->Convert(1, c.px, c.py, &x, &y));
    EXPECT_EQ(c.hudX, x) << c.w << " " << c.px;
    EXPECT_EQ(c.hudY, y) << c.h << " " << c.py;
    // MakeBook overwrites root and target, so the old pair has to go before the next case.
    DropBook();
  }
}

// A window opened at 640 x 960 and resized shows the logical screen in its
// picture between bands: the pointer is converted from that picture, and a
// point in a band lies outside the screen.
TEST_F(ViewportInput, AResizedWindowsPointerIsConvertedFromItsPicture) {
  struct Case {
    // The picture keeps the opened 2:3 shape. In 800 x 800 it is 533 wide and starts at x 133, so
    // x 50 gives -83 * 3072 / 533 = -478. In 400 x 1000 it is 600 high and starts at y 200, so y
    // 100 gives -100 * 4096 / 600 = -682. Fractions are cut towards zero, and points in a band are
    // not clamped.
    int w, h, px, py, hudX, hudY;
  } cases[] = {
      {800, 800, 133, 0, 0, 0},          // the picture's top left
      {800, 800, 399, 400, 1533, 2048},  // near its centre
      {800, 800, 665, 799, 3066, 4090},  // its bottom right pixel
      {800, 800, 50, 400, -478, 2048},   // the left band
      {400, 1000, 200, 500, 1536, 2048},
      {400, 1000, 0, 200, 0, 0},
      {400, 1000, 100, 100, 768, -682},  // the top band
  };
  for (const Case& c : cases) {
    MakeBook(640, 960);
    // OpenWindowOf fills in just the width and height, so the opened size is supplied here, before
    // the resize that works from it.
    kwDisplay.openedWidth = kwDisplay.windowWidth = kwDisplay.openedAreaWidth = 640;
    kwDisplay.openedHeight = kwDisplay.windowHeight = 960;
    kwDisplay.openedAreaX = 0;
    kwRenderWindowResized(c.w, c.h);
    int x = 0, y = 0;
    ASSERT_TRUE(book->Convert(1, c.px, c.py, &x, &y));
    EXPECT_EQ(c.hudX, x) << c.w << " x " << c.h << " at " << c.px << "," << c.py;
    EXPECT_EQ(c.hudY, y) << c.w << " x " << c.h << " at " << c.px << "," << c.py;
    ASSERT_TRUE(book->Convert(0, c.px, c.py, &x, &y));
    EXPECT_EQ(c.hudX - 1536, x) << "the scene is the HUD moved by the camera";
    EXPECT_EQ(c.hudY - 2048, y);
    DropBook();
  }
}

TEST_F(ViewportInput, ViewportBuildsItsViewCamerasAndLiner) {
  MakeBook(640, 960);
  pum_cView* v = book->GetView();
  ASSERT_NE(nullptr, v);
  EXPECT_EQ(3072, v->GetWidth());
  EXPECT_EQ(4096, v->GetHeight());
  EXPECT_TRUE(v->GetClear());
  ASSERT_NE(nullptr, book->GetCamera(1));
  // The two cameras look at separate trees. The HUD camera's root is the viewport's own node,
  // which is why a child of the viewport is placed in HUD coordinates.
  EXPECT_NE(book->GetCamera(0)->GetRoot(), book->GetCamera(1)->GetRoot());
  EXPECT_EQ(book->GetCamera(1)->GetRoot(), book->transformNode);
  ASSERT_NE(nullptr, book->firstChild);
  EXPECT_STREQ("Liner", book->firstChild->name.GetText());
  ASSERT_NE(nullptr, book->GetLines());
  EXPECT_EQ(book->GetLines(), static_cast<pum_c2DNode*>(book->firstChild)->GetNode()->GetAttachment());
  const uint8_t magenta[4] = {255, 0, 255, 255};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(magenta[i], book->GetLines()->GetColour()[i]);
  pum_sRenderRecord record;
  // A line without points still fills a record, so whoever draws it must cope with a count of 0.
  EXPECT_TRUE(book->GetLines()->FillRenderRecord(&record));
  EXPECT_EQ(kwRecordLine, record.kind);
  EXPECT_EQ(book->GetLines(), record.line);
  EXPECT_EQ(0, record.line->GetPointCount());
}

TEST_F(ViewportInput, ButtonClicksOncePerReleaseOnItsZone) {
  for (const int size : {640, 480}) {
    MakeBook(size, size * 3 / 2);
    // The screen's offset puts the button at scene (0, 1448).
    pum_cButton* button = AddButton(screen, "Play", 1536, 3496);
    ASSERT_NE(nullptr, button);
    const int px = PixelX(1536), py = PixelY(3496);
    struct Step {
      const char* what;
      int px, py, held;
      // The running total after the step, not the clicks of the step alone.
      size_t clicks;
    } steps[] = {
        {"held frames then release", px, py, 3, 1},
        {"press and release on consecutive frames", px, py, 0, 2},
        {"a click elsewhere does not click again", px, PixelY(1000), 0, 2},
        {"300 pixels beside", px + 300, py, 2, 2},
        {"right below the zone's bottom", px, PixelY(3496 + 200) + 1, 1, 2},
        {"again on the button", px + PixelX(900), py, 1, 3},
    };
    for (const Step& s : steps) {
      ClickAt(s.px, s.py, s.held);
      ASSERT_EQ(s.clicks, Clicks().size()) << size << ": " << s.what;
      // The first step leaves a click in the list, so back() has an element in the later steps
      // too; after a step that misses it still shows the previous click.
      EXPECT_EQ(screen, Clicks().back().receiver) << s.what;
      EXPECT_EQ(reinterpret_cast<intptr_t>(button), Clicks().back().from) << s.what;
      EXPECT_FALSE(button->GetInput()->IsHeld()) << s.what;
    }
    DropBook();
    // The totals in the table count from zero for each window size.
    Clicks().clear();
  }
}

TEST_F(ViewportInput, ZoneStatesFollowThePointer) {
  MakeBook(640, 960);
  pum_cTask* holder = Child(screen, "Holder", "Recorder", "x=1536 y=2048");  // world (0, 0)
  // The zone has no position of its own here, so its rectangle lies round the holder, at scene (0,
  // 0).
  pum_c2DInput* zone = static_cast<pum_c2DInput*>(Child(holder, "Zone", "2DInput", "TLX=-100 TLY=-50 BRX=100 BRY=50"));
  ASSERT_NE(nullptr, zone);
  Recorder* r = static_cast<Recorder*>(holder);
  const int cx = 320, cy = 480;  // the scene's (0, 0)
  // A press inside enters and holds at once.
  Press(cx, cy);
  EXPECT_TRUE(zone->IsInside());
  EXPECT_TRUE(zone->IsHeld());
  ASSERT_EQ(1u, r->events.size());
  EXPECT_EQ(kwMsgPointerEnter, r->events[0].first);
  // Leaving to the right and below: side 2 + 8; held stays.
  Hold(cx + 100, cy + 100);
  EXPECT_FALSE(zone->IsInside());
  EXPECT_TRUE(zone->IsHeld());
  ASSERT_EQ(2u, r->events.size());
  EXPECT_EQ(kwMsgPointerLeave, r->events[1].first);
  EXPECT_EQ(2 + 8, r->events[1].second);
  // Released outside: no click.
  Release(cx + 100, cy + 100);
  EXPECT_EQ(0u, Clicks().size());
  // A release ends the hold even when it happens outside the zone.
  EXPECT_FALSE(zone->IsHeld());
  // Pressed outside, slid in, released inside: a click.
  Press(cx - 100, cy);
  Hold(cx, cy);
  Release(cx, cy);
  EXPECT_EQ(1u, Clicks().size());
}

TEST_F(ViewportInput, ZoneHitRows) {
  MakeBook(640, 960);
  pum_cTask* holder = Child(screen, "Holder", "2DNode", "x=1536 y=2048 Scale=3");
  pum_c2DInput* zone = static_cast<pum_c2DInput*>(Child(holder, "Zone", "2DInput", "TLX=-100 TLY=-50 BRX=100 BRY=50"));
  struct Case {
    // Points in scene units given straight to Hit, with no window scaling. Left and top edges
    // belong to the zone, right and bottom ones do not. Coordinates wrap at 16 bits: 70000 - 65536
    // = 4464 misses, while 65536 + 50 counts as 50 and hits.
    int x, y;
    bool hit;
  } cases[] = {
      {0, 0, true},     {-100, -50, true}, {99, 49, true},  {100, 0, false},  // right edge outside
      {0, 50, false},                                                         // bottom edge outside
      {150, 0, false},                                                        // the scale does not grow the zone
      {70000, 0, false},                                                      // 4464 in 16 bits
      {65536 + 50, 0, true},                                                  // 50 in 16 bits
  };
  for (const Case& c : cases) EXPECT_EQ(c.hit, zone->Hit(c.x, c.y)) << c.x << "," << c.y;
  // The holder's node is hidden, not the zone's, and (0, 0) was a hit in the table above.
  holder->transformNode->visible = 0;
  EXPECT_FALSE(zone->Hit(0, 0)) << "a hidden ancestor hides the zone from the pointer";
}

TEST_F(ViewportInput, ButtonFlagsHoldMessagesBack) {
  MakeBook(640, 960);
  pum_cButton* button = AddButton(screen, "B", 1536, 2048);
  const float pressed[2] = {1.2f, 1.2f}, lookOn[2] = {1.5f, 1.5f};
  button->SetScales(pressed, lookOn);
  Press(320, 480);
  EXPECT_FLOAT_EQ(1.2f, button->GetNode()->scaleX) << "entering takes the pressed scale";
  Release(320, 480);
  EXPECT_FLOAT_EQ(1.0f, button->GetNode()->scaleX) << "the click's Off look takes the normal scale";
  EXPECT_EQ(1u, Clicks().size());
  button->SetFlags(pum_cButton::kNoClick);
  ClickAt(320, 480, 1);
  EXPECT_EQ(1u, Clicks().size()) << "flag 4: no click reaches the screen";
  // Flags are cleared first, so the click missing below can only be due to the smaller zone.
  button->SetFlags(0);
  // Left, top, right, bottom, relative to the button. The message carries the address as an
  // integer, so the array has to exist while the message is handled.
  const float rect[4] = {-10, -10, 10, 10};
  button->HandleMessage(kwMsgSetInputRect, reinterpret_cast<intptr_t>(rect), 0, 0);
  // PixelX(20) is 4, and pixel 324 converts to scene x 19: outside the new edge at 10, but well
  // inside the old one at 920.
  ClickAt(320 + PixelX(20), 480, 1);
  EXPECT_EQ(1u, Clicks().size()) << "message 46 set a smaller zone";
  ClickAt(320, 480, 0);
  EXPECT_EQ(2u, Clicks().size());
}

TEST_F(ViewportInput, HudButtonClicksAloneOverASceneButton) {
  MakeBook(640, 960);
  // Placed at scene (0, 1448), which the window shows at the same pixel as HUD (1536, 3496).
  pum_cButton* scene = AddButton(screen, "Scene", 1536, 3496);
  // A viewport child after "Liner": HUD coordinates.
  pum_cButton* hud = AddButton(book, "Key", 1536, 3496, "TLX=-200 TLY=-200 BRX=200 BRY=200");
  ASSERT_NE(nullptr, hud);
  ClickAt(PixelX(1536), PixelY(3496), 2);
  ASSERT_EQ(1u, Clicks().size());
  // The button's parent is the viewport, which is no Recorder, so the first one on the way up is
  // the root.
  EXPECT_EQ(root, Clicks()[0].receiver) << "the HUD button's click goes up through the viewport";
  EXPECT_EQ(reinterpret_cast<intptr_t>(hud), Clicks()[0].from);
  // The scene button clicks where the HUD one is not.
  ClickAt(PixelX(1536 + 900), PixelY(3496), 0);
  ASSERT_EQ(2u, Clicks().size());
  EXPECT_EQ(reinterpret_cast<intptr_t>(scene), Clicks()[1].from);
  // A hidden HUD button lets the scene button click.
  hud->SetVisible(false);
  ClickAt(PixelX(1536), PixelY(3496), 0);
  ASSERT_EQ(3u, Clicks().size());
  EXPECT_EQ(reinterpret_cast<intptr_t>(scene), Clicks()[2].from);
}

TEST_F(ViewportInput, OverlappingSceneZonesClickTheDeepestOnly) {
  MakeBook(640, 960);
  // Three zones on the same spot, so only depth and order of creation can decide between them.
  pum_cButton* low = AddButton(screen, "Low", 1536, 2048);
  pum_cButton* high = AddButton(screen, "High", 1536, 2048);
  pum_cButton* later = AddButton(screen, "Later", 1536, 2048);
  high->GetNode()->SetDepth(5);
  pum_cRasteriser::UpdateDisplayLists();  // the frame composes the nodes before the next input
  ClickAt(320, 480, 0);
  ASSERT_EQ(1u, Clicks().size());
  EXPECT_EQ(reinterpret_cast<intptr_t>(high), Clicks()[0].from);
  // Back on equal depth, and composed again, because the pointer is tested against what the last
  // update left.
  high->GetNode()->SetDepth(0);
  pum_cRasteriser::UpdateDisplayLists();
  ClickAt(320, 480, 0);
  ASSERT_EQ(2u, Clicks().size());
  EXPECT_EQ(reinterpret_cast<intptr_t>(later), Clicks()[1].from) << "on equal depth the later one";
  (void)low;
}

TEST_F(ViewportInput, ViewportsThatCannotConvertDeliverNothing) {
  struct Case {
    const char* params;
  } cases[] = {
      {"Ratio=0 Width=0 Height=0 Input=1 HasHud=1"},  // a view of size 0
      {"NoCamera=1 Input=1"},                         // no camera and no children
  };
  for (const Case& c : cases) {
    // The tree is built by hand, since MakeBook insists on a camera and sets a full-sized view.
    OpenWindowOf(640, 960);
    core_cParamList none;
    root = kwCreateTask("Root", "Recorder", &none);
    root->Init(false);
    const std::string params = std::string(c.params) + " RenderTarget=" + std::to_string(reinterpret_cast<uintptr_t>(target));
    book = static_cast<pum_c2DViewport*>(Child(root, "V", "2DViewport", params));
    screen = Child(root, "Screen", "Recorder", "");
    // The zone reaches 10000 units each way, far more than the window could show, so a pointer
    // position delivered in scene units would fall inside it.
    pum_cButton* b = AddButton(screen, "B", 0, 0, "TLX=-10000 TLY=-10000 BRX=10000 BRY=10000");
    ClickAt(0, 0, 1);
    ClickAt(320, 480, 0);
    EXPECT_EQ(0u, Clicks().size()) << c.params;
    // Checked besides the clicks: the zone must not have been entered either.
    EXPECT_FALSE(b->GetInput()->IsInside()) << c.params;
    DropBook();
  }
}

}  // namespace
