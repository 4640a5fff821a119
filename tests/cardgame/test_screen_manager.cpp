// The screen manager and the screen base over the real task tree: the switch
// timeline behind the fade, refused and replaced requests, the pause key, the
// no-shuffle keys, click routing, the frame-paced wait; and the fade's count.
#include <cfenv>
#include <string>
#include <vector>

#include "cardgame/rules.h"
#include "tests/cardgame/front_end_fixture.h"

namespace {

// Drives the screen manager frame by frame and compares what happened with what was expected on
// that frame. ProbeScreen writes its set-up, exit and child-id messages to this shared log, which
// the fixture clears before each test. The fixture also starts the game and registers three probe
// types, so a test can request a screen by type name, tick, and read the order of events. The last
// tests leave the manager aside and check the fade's counting, the position conversion and the
// themes directly.
std::vector<std::string> g_events;

// A screen that records its set-up and exit and can be asked, from its Init,
// to request the next screen at once.
class ProbeScreen : public Menu {
 public:
  ProbeScreen(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : Menu(factory, name, params) {}
  // The request for the next screen goes out while this one is still being set up, which is the
  // hardest moment for the manager to receive it.
  bool Init(bool force) override {
    Menu::Init(force);
    g_events.push_back("init " + std::string(name.GetText()));
    core_cString next = GetParam("Next", "");
    if (!next.IsEmpty()) {
      // The message carries only a bare pointer to the text, so the name is kept in a member,
      // which lives as long as the screen, and not in a local that ends with this call.
      nextType_ = next;
      SendToParent(kwMsgSwitchMode, reinterpret_cast<intptr_t>(nextType_.GetText()), 0, 0);
    }
    return true;
  }
  void Exit() override {
    g_events.push_back("exit " + std::string(name.GetText()));
    Menu::Exit();
  }
  // Only counts and does not call the base, so a test can tell from the number whether the screen
  // was updated on a given frame.
  void Update() override { updates++; }
  // Logs the child id and still passes the message on, so the routing under test is not cut short
  // by the probe.
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override {
    if (message == kwMsgChildId) g_events.push_back("58 id " + std::to_string(a));
    return Menu::HandleMessage(message, a, b, c);
  }
  int updates = 0;

 private:
  core_cString nextType_;
};

class ScreenManager : public fetest::FrontEnd {
 protected:
  // The base set-up must come first. The log is cleared because it is global and would still hold
  // the events of the test before.
  void SetUp() override {
    FrontEnd::SetUp();
    g_events.clear();
    StartGame();
    for (const char* type : {"ProbeA", "ProbeB", "ProbeC"})
      kwRegisterTaskClass(new pum_cTaskFactoryOf<ProbeScreen>(type));
  }
};

TEST_F(ScreenManager, StartsOnTheFirstScreenWithTheSoundEffectsAndNoKeyboardClassYet) {
  MgrProject* mgr = GetScreenManager();
  ASSERT_NE(nullptr, Screen());
  EXPECT_EQ(mgr, Screen()->parent);
  EXPECT_TRUE(Screen()->active);
  EXPECT_EQ(Screen(), mgr->forwardTarget);
  EXPECT_EQ(0.0f, GetScreenFade()->alpha);
  EXPECT_EQ(1, Screen()->Poll()) << "every screen answers 52";
}

// Nothing on screen to cover at start (and the stand-in connection screen is
// replaced from its own set-up, never shown): the first screen shows at once.
class ScreenManagerStart : public fetest::FrontEnd {};

TEST_F(ScreenManagerStart, TheFirstScreenShowsWithoutAFadeOut) {
  ASSERT_EQ(1, GameStart("MgrProject", ""));
  int frames = 0;
  float highest = 0.0f;
  // The limit of 200 turns a start that never settles into a failure instead of an endless loop.
  while (frames < 200 && !(Idle() && Screen())) {
    Tick();
    frames++;
    // The highest value is kept because the overlay is back at 0 after a fade; looking only at the
    // end would hide it. A fade out of 30 frames would also break the limit of 12 below.
    if (GetScreenFade()->alpha > highest) highest = GetScreenFade()->alpha;
  }
  EXPECT_LT(frames, 12);
  EXPECT_EQ(0.0f, highest) << "the overlay never rose";
  ASSERT_NE(nullptr, Screen());
  EXPECT_TRUE(Screen()->active);
}

// Counted from the request, the overlay is opaque after tick 31, the new screen is created on tick
// 34 and shown on tick 35, and the overlay is clear after tick 65.
TEST_F(ScreenManager, SwitchTimelineBehindTheFade) {
  std::string before = Screen()->name.GetText();
  RequestScreen("ProbeA");
  EXPECT_EQ(nullptr, GetScreenManager()->forwardTarget) << "no input during a switch";
  // Frame 1 starts the fade out; frames 2 to 31 step it; 3 frames of hold.
  Tick(1);
  EXPECT_EQ(pum_cModeMgr::kReplace, GetScreenManager()->state);
  Tick(30);
  EXPECT_EQ(1.0f, GetScreenFade()->alpha) << "opaque after exactly 30 steps";
  EXPECT_FALSE(ScreenFadeRunning());
  Tick(2);
  EXPECT_EQ(before, Screen()->name.GetText()) << "the old screen stays under the overlay during the hold";
  EXPECT_TRUE(g_events.empty());
  Tick(1);  // state 2, three frames after the fade
  ASSERT_STREQ("ProbeA", Screen()->name.GetText());
  EXPECT_EQ(std::vector<std::string>{"init ProbeA"}, g_events);
  EXPECT_FALSE(Screen()->active) << "created hidden";
  Tick(1);  // state 3
  EXPECT_TRUE(Screen()->active);
  EXPECT_EQ(Screen(), GetScreenManager()->forwardTarget);
  EXPECT_EQ(pum_cModeMgr::kIdle, GetScreenManager()->state);
  Tick(29);
  EXPECT_GT(GetScreenFade()->alpha, 0.0f);
  Tick(1);
  EXPECT_EQ(0.0f, GetScreenFade()->alpha) << "clear 30 frames after state 3";
  EXPECT_EQ(0.0f, g_pumFadeAlpha);
}

TEST_F(ScreenManager, ALaterRequestReplacesTheFirstAndARequestFromInitFollows) {
  RequestScreen("ProbeA");
  // Five frames is still within the fade out. No screen has been created yet, so the second
  // request can replace the first without ProbeA ever logging an event.
  Tick(5);
  RequestScreen("ProbeB");
  TickUntilIdle();
  EXPECT_STREQ("ProbeB", Screen()->name.GetText());
  EXPECT_EQ(std::vector<std::string>{"init ProbeB"}, g_events);

  // A screen that asks for the next one in its Init is replaced in turn, never shown.
  g_events.clear();
  core_cParamList chain;
  chain.Set("Next", "ProbeC");
  RequestScreen("ProbeA", &chain);
  TickUntilIdle();
  EXPECT_STREQ("ProbeC", Screen()->name.GetText());
  // The old screen exits before the new one is set up, at every step of the chain.
  EXPECT_EQ((std::vector<std::string>{"exit ProbeB", "init ProbeA", "exit ProbeA", "init ProbeC"}), g_events);
  EXPECT_TRUE(Screen()->active);
  EXPECT_EQ(0.0f, GetScreenFade()->alpha);
}

TEST_F(ScreenManager, AnUnservedTypeIsRefusedAndTheScreenStaysLive) {
  RequestScreen("ProbeA");
  TickUntilIdle();
  // The pointer is kept to prove that the very same object stays in place, not a new screen of the
  // same type.
  pum_cTask* live = Screen();
  struct Case {
    const char* type;
    int framesFirst;  // frames into the switch before the bad request
  } cases[] = {{"MenuNoSuch", 0}, {"", 0}, {"MenuNoSuch", 10}, {"MenuNoSuch", 32}};
  // The frame counts pick different stages: 0 with no switch under way, 10 during the fade out, 32
  // in the hold with the overlay opaque. In the last two the refusal also cancels the pending
  // ProbeB, which is why the log ends with a single set-up of ProbeA.
  for (const Case& c : cases) {
    if (c.framesFirst) {
      RequestScreen("ProbeB");
      Tick(c.framesFirst);
    }
    testing::internal::CaptureStderr();
    RequestScreen(c.type);
    TickUntilIdle();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("refused")) << c.type << " " << c.framesFirst;
    EXPECT_EQ(live, Screen()) << c.type << " " << c.framesFirst;
    EXPECT_TRUE(live->active);
    EXPECT_EQ(live, GetScreenManager()->forwardTarget);
    EXPECT_EQ(0.0f, GetScreenFade()->alpha) << "the overlay comes back off";
  }
  EXPECT_EQ(std::vector<std::string>{"init ProbeA"}, g_events);
}

TEST_F(ScreenManager, PauseKeyTogglesBetweenSwitchesOnly) {
  RequestScreen("ProbeA");
  TickUntilIdle();
  auto* probe = static_cast<ProbeScreen*>(Screen());
  MgrProject* mgr = GetScreenManager();
  mgr->SendEvent(kwMsgKeysPressed, kwInputHome, 0, 0, false);
  EXPECT_TRUE(mgr->IsPaused());
  int updates = probe->updates;
  Tick(5);
  EXPECT_EQ(updates, probe->updates) << "a paused screen is not updated";
  // The key value is a bit mask, so the pause key must work even when another key is reported with
  // it.
  mgr->SendEvent(kwMsgKeysPressed, kwInputHome | kwInputLeft, 0, 0, false);
  EXPECT_FALSE(mgr->IsPaused());
  Tick(1);
  EXPECT_EQ(updates + 1, probe->updates);
  mgr->SendEvent(kwMsgKeysPressed, kwInputLeft, 0, 0, false);
  EXPECT_FALSE(mgr->IsPaused()) << "other keys do nothing";

  RequestScreen("ProbeB");
  // Three frames in, the overlay is still rising, so the switch is certainly not over.
  Tick(3);
  mgr->SendEvent(kwMsgKeysPressed, kwInputHome, 0, 0, false);
  EXPECT_FALSE(mgr->IsPaused()) << "during a switch";
  EXPECT_EQ(1, mgr->SendEvent(kwMsgProject, 0, 0, 0, false));
}

TEST_F(ScreenManager, HoldingCEAndDSwitchesTheShuffleOffForGood) {
  // The flag is global and nothing in the game clears it, so the test sets it to 0 before and
  // after.
  NoShuffle = 0;
  for (int key : {'C', 'E'}) kwHeadlessKey(key, GLFW_PRESS);
  Tick(2);
  EXPECT_EQ(0, NoShuffle) << "two of the three";
  kwHeadlessKey('D', GLFW_PRESS);
  Tick(1);
  EXPECT_EQ(1, NoShuffle);
  for (int key : {'C', 'E', 'D'}) kwHeadlessKey(key, GLFW_RELEASE);
  Tick(2);
  EXPECT_EQ(1, NoShuffle) << "nothing clears it";
  NoShuffle = 0;
}

// Click routing of the screen base: a button with a target screen switches to
// it with its own parameters; anything else reports its "Id" in message 58.
TEST_F(ScreenManager, ClickRoutingByTaskAndId) {
  RequestScreen("ProbeA");
  TickUntilIdle();
  auto* screen = static_cast<ProbeScreen*>(Screen());
  struct Case {
    const char* type;
    const char* task;
    const char* id;
    const char* expect;
  } cases[] = {
      {"Button", nullptr, "7", "58 id 7"},
      {"Button", nullptr, nullptr, "58 id 0"},
      {"2DNode", nullptr, "3", "58 id 3"},
      {"Button", "ProbeB", "5", "switch ProbeB"},
  };
  for (const Case& c : cases) {
    g_events.clear();
    core_cParamList params;
    if (c.id) params.Set("Id", c.id);
    params.Set("Colour", "red");
    pum_cTask* child = screen->AddItem("child", c.type, &params, 10, 20);
    ASSERT_NE(nullptr, child) << c.type;
    // The cast is valid only for a button, so a row may name a target screen only if its type is
    // "Button".
    if (c.task) static_cast<pum_cButton*>(child)->GetTextField().Set(c.task);
    screen->SendEvent(kwMsgClick, reinterpret_cast<intptr_t>(child), 0, 0, false);
    if (std::string(c.expect).rfind("switch", 0) == 0) {
      EXPECT_EQ(pum_cModeMgr::kRequested, GetScreenManager()->state);
      EXPECT_STREQ(c.task, GetScreenManager()->nextType.GetText());
      EXPECT_STREQ("red", GetScreenManager()->nextParams.GetString("Colour", "")) << "the child's parameters go with it";
    } else {
      EXPECT_EQ(std::vector<std::string>{c.expect}, g_events) << c.type << " " << (c.id ? c.id : "-");
    }
    // The child goes before the next frame runs, yet the switch must still complete afterwards, so
    // it cannot depend on the button staying alive.
    child->Destroy();
  }
  TickUntilIdle();
  EXPECT_STREQ("ProbeB", Screen()->name.GetText());
}

TEST_F(ScreenManager, ScreenSitsAtTheBookOriginAndAPointerOutsideIsMovedAway) {
  RequestScreen("ProbeA");
  TickUntilIdle();
  pum_c2DTransform* node = MenuItemNode(Screen());
  ASSERT_NE(nullptr, node);
  // The origin is minus half the virtual page of 3072 by 4096, which puts the page's centre at 0,
  // 0.
  EXPECT_EQ(-1536.0f, node->x);
  EXPECT_EQ(-2048.0f, node->y);
  kwInputRecord* record = kwInputGetRecord(0);
  record->inside = 0;
  record->x = 300, record->y = 400;
  // With the pointer marked as outside, the handler overwrites the input record itself. With the
  // mark set to inside, the same message must leave the position alone.
  Screen()->SendEvent(kwMsgPointerHeld, 300, 400, 0, false);
  EXPECT_EQ(-1000, record->x);
  EXPECT_EQ(-1000, record->y);
  record->inside = 1;
  record->x = 300;
  Screen()->SendEvent(kwMsgPointerHeld, 300, 400, 0, false);
  EXPECT_EQ(300, record->x);
}

TEST_F(ScreenManager, FramePacedWaitEndsOnTheEngineClock) {
  RequestScreen("ProbeA");
  TickUntilIdle();
  auto* screen = static_cast<Menu*>(Screen());
  EXPECT_TRUE(screen->WaitOver()) << "no wait started";
  screen->StartWait(1.0);
  kwPlatformClockAdvance(0.5);
  Tick(3);
  EXPECT_FALSE(screen->WaitOver());
  EXPECT_TRUE(screen->IsWaiting());
  kwPlatformClockAdvance(0.5);
  // No frame runs between the advance and this question, so the clock reaching 1.0 is enough to
  // end the wait.
  EXPECT_TRUE(screen->WaitOver());
  EXPECT_FALSE(screen->IsWaiting());
}

// The fade ends on its count under the run's truncation toward zero, where
// the step 1/30 rounds down and 30 additions stay below 1.
TEST(ScreenFadeCount, ThirtyFrameFadesAreExactBothWaysUnderTruncation) {
  int mode = fegetround();
  fesetround(FE_TOWARDZERO);
  // A fractional length is rounded up, so 29.6 frames take 30 ticks, and a length of 0 still takes
  // one tick.
  struct Case {
    float from, to, frames;
    int ticks;
  } cases[] = {{0.0f, 1.0f, 30.0f, 30}, {1.0f, 0.0f, 30.0f, 30}, {0.3f, 1.0f, 30.0f, 30},
               {0.0f, 1.0f, 29.6f, 30}, {0.5f, 0.0f, 10.0f, 10}, {0.0f, 1.0f, 0.0f, 1}};
  for (const Case& c : cases) {
    ScreenFadeReset();
    if (c.from != 0.0f) {
      // A one-frame fade followed by one tick brings the overlay exactly to the starting value.
      StartScreenFade(c.from, 1.0f);
      GameTick();
      ASSERT_EQ(c.from, GetScreenFade()->alpha);
    }
    StartScreenFade(c.to, c.frames);
    EXPECT_EQ(3, ScreenFadeHold());
    // Runs all ticks but the last. The fade must still be running and short of its target there,
    // and land on it exactly with the next tick.
    for (int i = 0; i + 1 < c.ticks; i++) GameTick();
    EXPECT_TRUE(ScreenFadeRunning()) << c.from << " -> " << c.to;
    EXPECT_NE(c.to, GetScreenFade()->alpha);
    GameTick();
    EXPECT_FALSE(ScreenFadeRunning()) << c.from << " -> " << c.to;
    EXPECT_EQ(c.to, GetScreenFade()->alpha);
    EXPECT_EQ(c.to, g_pumFadeAlpha);
    for (int hold = 3; hold > 0; hold--) {
      EXPECT_EQ(hold, ScreenFadeHold());
      GameTick();
    }
    EXPECT_EQ(0, ScreenFadeHold());
  }
  // The rounding mode outlives the test, so the previous one is put back for the tests that
  // follow.
  fesetround(mode);
  ScreenFadeReset();
}

TEST(ScreenBase, VirtualPosFromRatioRows) {
  struct Row {
    float fx, fy;
    int x, y;
  } rows[] = {{0.5f, 0.5f, 1536, 2048},       {0.0078125f, 0.015625f, 24, 64}, {-0.0001f, -0.0001f, 0, 0},
              {0.4934896f, 0.0439453f, 1516, 179}, {1.0f, 1.0f, 3072, 4096},   {-0.5f, 0.25f, -1536, 1024}};
  for (const Row& r : rows) {
    // Starting from 7 makes an output that was never written visible, as no row expects 7.
    int x = 7, y = 7;
    VirtualPosFromRatio(&x, &y, r.fx, r.fy);
    EXPECT_EQ(r.x, x) << r.fx;
    EXPECT_EQ(r.y, y) << r.fy;
    float xf = 0, yf = 0;
    VirtualPosFromRatioF(&xf, &yf, r.fx, r.fy);
    EXPECT_FLOAT_EQ(r.fx * 3072.0f, xf);
  }
  int x = 7;
  VirtualPosFromRatio(&x, nullptr, 0.5f, 0.5f);
  EXPECT_EQ(7, x) << "nothing unless both outputs are given";
}

TEST(ScreenBase, ThemesAndOutOfRangeIndexes) {
  const char* backgrounds[] = {"background", "blue", "droplet", "metal", "tapis"};
  for (int i = 0; i < 5; i++) ASSERT_STREQ(backgrounds[i], GetScreenTheme(i)->background);
  // Half grey serves as a marker: a bad index must leave the colour as it is, not reset it to
  // black or to the first theme.
  g_pumFadeColour[0] = g_pumFadeColour[1] = g_pumFadeColour[2] = 0.5f;
  for (int bad : {-1, 5, 7, 1 << 30}) {
    EXPECT_EQ(nullptr, GetScreenTheme(bad));
    SetFadeColourFromTheme(bad);
    EXPECT_EQ(0.5f, g_pumFadeColour[0]) << "kept for " << bad;
  }
  SetFadeColourFromTheme(1);
  // The theme's colour parts are 0 to 255 and are scaled to 0 to 1, so 29 becomes about 0.114.
  EXPECT_FLOAT_EQ(29 / 255.0f, g_pumFadeColour[0]);
  EXPECT_FLOAT_EQ(126 / 255.0f, g_pumFadeColour[2]);
}

}  // namespace
