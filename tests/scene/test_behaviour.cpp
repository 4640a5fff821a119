// The behaviour modules frame by frame: the clock's rate and time scale, the
// respawner's hidden copies and their release, the mover's speeds, gravity,
// landing on its layer's ground, its actions and settings, and the messages
// they broadcast.
#include <cstring>
#include <string>
#include <vector>

#include "tests/scene/scene_fixture.h"

namespace {

using scenetest::SceneTreeTest;

struct Heard {
  int message;
  intptr_t a, b, c;
  float box[4];
};

// Hears the modules' broadcasts (it takes none, so everyone hears them).
class Listener : public pum_cTask {
 public:
  Listener(pum_cTaskFactory* f, const char* n, const core_cParamList* p) : pum_cTask(f, n, p) {}
  void Update() override {}
  bool Init(bool force) override { return InitDefault(force); }
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override {
    if (message == 61 || message == 62 || message == 67 || message == 82) {
      Heard h{message, a, b, c, {}};
      if (message == 67) std::memcpy(h.box, (const float*)a, sizeof h.box);
      heard.push_back(h);
    }
    return 0;
  }
  std::vector<Heard> Of(int message) const {
    std::vector<Heard> out;
    for (const Heard& h : heard)
      if (h.message == message) out.push_back(h);
    return out;
  }
  std::vector<Heard> heard;
};

// A layer whose ground is flat at y = 500 for x from 0 to 1000, else absent.
class FlatLayer : public pum_c2DNode, public pum_cGround {
 public:
  FlatLayer(pum_cTaskFactory* f, const char* n, const core_cParamList* p) : pum_c2DNode(f, n, p) {}
  int Follow(float x, float, int* type, int* groundY, int* angle) override {
    if (x < 0 || x > 1000) return *type = 0, *groundY = -1, *angle = 0, -1;
    return *type = 1, *groundY = height, *angle = slope, 1;
  }
  float GetGroundCoefX() override { return coef; }
  float coef = 1.0f;
  int height = 500;
  int slope = 100;
};

// Counts the events its clock sends it.
class ClockParent : public pum_c2DNode {
 public:
  ClockParent(pum_cTaskFactory* f, const char* n, const core_cParamList* p) : pum_c2DNode(f, n, p) {}
  int HandleMessage(int message, intptr_t, intptr_t, intptr_t) override {
    if (message == 1234) ++events;
    return 1;
  }
  int events = 0;
};

class Behaviour : public SceneTreeTest {
 protected:
  void SetUp() override {
    SceneTreeTest::SetUp();
    kwRegisterTaskClass(new pum_cTaskFactoryOf<Listener>("Listener"));
    kwRegisterTaskClass(new pum_cTaskFactoryOf<FlatLayer>("FlatLayer"));
    kwRegisterTaskClass(new pum_cTaskFactoryOf<ClockParent>("ClockParent"));
    kwRegisterTaskClass(new pum_cTaskFactoryOf<Listener>("Trigger"));
    listener = static_cast<Listener*>(Child(root, "Ears", "Listener", ""));
  }
  // A sprite item at (x, y) on a flat layer, moved by a ModMove of those parameters.
  pum_cModMove* Mover(const std::string& params, float x, float y) {
    layer = static_cast<FlatLayer*>(Child(root, "Layer", "FlatLayer", ""));
    item = Child(layer, "Walker", "2DItemEx", ("x=" + std::to_string(x) + " y=" + std::to_string(y)).c_str());
    return static_cast<pum_cModMove*>(Child(item, "Move", "ModMove", params.c_str()));
  }
  pum_c2DTransform* T(pum_cTask* t) { return static_cast<pum_c2DTransform*>(t->transformNode); }
  void Set(pum_cTask* t, const char* key, const char* value) {
    t->HandleMessage(kwMsgModuleSet, (intptr_t)key, (intptr_t)value, 0);
  }
  void Act(pum_cTask* t, const char* action, intptr_t flag = 0) {
    core_cParamList list(action);
    t->HandleMessage(kwMsgAction, (intptr_t)&list, flag, 0);
  }

  Listener* listener = nullptr;
  FlatLayer* layer = nullptr;
  pum_cTask* item = nullptr;
};

TEST_F(Behaviour, TheModulesAreRegistered) {
  for (const char* type : {"Script", "ModMove", "ModFX", "ModRespawn", "ModClock"}) {
    ASSERT_NE(nullptr, kwFindTaskClass(type)) << type;
    EXPECT_STREQ(type, kwFindTaskClass(type)->GetTypeName());
  }
}

TEST_F(Behaviour, ClockSendsItsEventAtItsRate) {
  ClockParent* parent = static_cast<ClockParent*>(Child(root, "P", "ClockParent", ""));
  core_cPtrArray factors(2, 2);
  core_cParamList params("Event=1234 Freq=60");
  params.SetPointer("TimeFactorList", &factors);
  pum_cModClock* clock = static_cast<pum_cModClock*>(parent->CreateChild("Clock", "ModClock", 1, &params, true, 0));
  EXPECT_EQ(0, factors.Find(clock));
  Frames(120);
  EXPECT_EQ(0, parent->events);  // the state word is 0 after Init
  clock->workWord = 1;
  Frames(59);
  EXPECT_EQ(0, parent->events);
  Frames(1);
  EXPECT_EQ(1, parent->events);
  Frames(120);
  EXPECT_EQ(3, parent->events);
  EXPECT_EQ(1, clock->HandleMessage(kwMsgTimeScale, 2048, 0, 0));
  Frames(119);
  EXPECT_EQ(3, parent->events);
  Frames(1);
  EXPECT_EQ(4, parent->events);
  clock->Destroy();
  EXPECT_EQ(0, factors.GetCount());
}

TEST_F(Behaviour, RespawnerCopiesItsParentAndReleasesTheCopies) {
  pum_cTask* group = Child(root, "Group", "2DNode", "");
  pum_cTask* enemy = Child(group, "Enemy", "2DItemEx", "x=40 Speed=7");
  Child(enemy, "Wake", "Trigger", "Action=Activate");
  Child(enemy, "Jump", "Trigger", "Action=Jump");
  pum_cModRespawn* r = static_cast<pum_cModRespawn*>(Child(enemy, "Respawn", "ModRespawn", "Number=3 Delay=10"));
  std::vector<Heard> registered = listener->Of(82);
  ASSERT_EQ(2u, registered.size());
  EXPECT_EQ((intptr_t)r, registered[0].a);
  EXPECT_EQ(2, registered[0].b);
  EXPECT_EQ(3, registered[1].b);
  Frames(1);
  ASSERT_EQ(3, r->GetCopyCount());
  for (int i = 0; i < 3; ++i) {
    pum_cTask* copy = r->GetCopy(i);
    EXPECT_EQ(group, copy->parent);
    EXPECT_STREQ("Enemy", copy->name.GetText());
    EXPECT_STREQ("2DItemEx", copy->GetTypeName());
    EXPECT_EQ(7, copy->params.GetInt("Speed", 0));
    EXPECT_FALSE(copy->active);
    EXPECT_FALSE(copy->transformNode->visible);
    ASSERT_NE(nullptr, copy->firstChild);  // only the trigger that is not "Activate"
    EXPECT_STREQ("Jump", copy->firstChild->name.GetText());
    EXPECT_EQ(nullptr, copy->firstChild->nextSibling);
  }
  Frames(30);
  EXPECT_FALSE(r->GetCopy(0)->active);  // not armed yet
  Act(r, "Action=Jump");
  Frames(10);
  EXPECT_FALSE(r->GetCopy(0)->active);
  Act(r, "Action=Activate");
  std::vector<int> shownAt;
  for (int frame = 1; frame <= 50; ++frame) {
    Frames(1);
    int shown = 0;
    for (int i = 0; i < 3; ++i) shown += r->GetCopy(i)->active && r->GetCopy(i)->transformNode->visible;
    if (shown > (int)shownAt.size()) shownAt.push_back(frame);
  }
  EXPECT_EQ((std::vector<int>{10, 20, 30}), shownAt);
  EXPECT_EQ(3, r->released);
  // A forced Init re-initialises the copies and disarms.
  r->Init(true);
  EXPECT_EQ(0, r->released);
  EXPECT_EQ(0, r->armed);
}

// Other code may destroy a copy, before its release or after, while the
// respawner is hidden or not: it forgets that copy, releases the others in
// their turn, and a forced Init reaches only the copies left.
TEST_F(Behaviour, RespawnerForgetsCopiesDestroyedElsewhere) {
  pum_cTask* group = Child(root, "Group", "2DNode", "");
  pum_cTask* enemy = Child(group, "Enemy", "2DItemEx", "");
  pum_cModRespawn* r = static_cast<pum_cModRespawn*>(Child(enemy, "Respawn", "ModRespawn", "Number=3 Delay=10"));
  Frames(1);
  ASSERT_EQ(3, r->GetCopyCount());
  pum_cTask* second = r->GetCopy(1);
  pum_cTask* third = r->GetCopy(2);
  r->active = 0;
  r->GetCopy(0)->Destroy();
  r->active = 1;
  Act(r, "Action=Activate");
  Frames(10);
  ASSERT_EQ(2, r->GetCopyCount());
  EXPECT_EQ(second, r->GetCopy(0));
  EXPECT_TRUE(second->active);
  EXPECT_FALSE(third->active);
  EXPECT_EQ(1, r->released);
  second->Destroy();  // released, then destroyed
  EXPECT_EQ(0, r->released);
  EXPECT_EQ(third, r->GetCopy(0));
  Frames(9);
  EXPECT_FALSE(third->active);
  Frames(1);
  EXPECT_TRUE(third->active);
  Frames(30);  // nothing left to release
  EXPECT_EQ(1, r->released);
  r->Init(true);
  EXPECT_EQ(0, r->released);
  third->Destroy();
  EXPECT_EQ(0, r->GetCopyCount());
  Act(r, "Action=Activate");
  Frames(20);
  EXPECT_EQ(0, r->released);
}

TEST_F(Behaviour, RespawnerWithoutAPlaceMakesNothing) {
  core_cParamList params("Number=5");
  pum_cTask* loose = kwCreateTask("Loose", "ModRespawn", &params);  // no parent, no template
  loose->Init(false);
  loose->Update();
  EXPECT_EQ(0, static_cast<pum_cModRespawn*>(loose)->GetCopyCount());
  Act(loose, "Action=Activate");
  loose->Update();
  delete loose;
}

TEST_F(Behaviour, GravityAcceleratesUpToTheLimitAndLands) {
  pum_cModMove* m = Mover("Gravity=3600 UseGround=1", 100, 0);
  EXPECT_EQ(1, m->stopped);
  Frames(5);
  EXPECT_EQ(0.0f, m->velocityY);  // stopped until started
  Set(m, "SpeedMax", "0");
  float expectedY = 0, v = 0;
  for (int i = 0; i < 40; ++i) {
    Frames(1);
    expectedY += v;
    v += 1.0f;
    if (expectedY >= 500) break;
    EXPECT_EQ(v, m->velocityY);
    EXPECT_EQ(expectedY, T(item)->y);
  }
  EXPECT_EQ(500.0f, T(item)->y);
  EXPECT_EQ(0.0f, m->velocityY);
  EXPECT_EQ(1, m->onGround);
  EXPECT_EQ(100, T(item)->angle);
  // Ground dropping by less than 8 keeps it on the ground while gravity pulls.
  layer->height = 506;
  Frames(1);
  EXPECT_EQ(506.0f, T(item)->y);
  EXPECT_EQ(1, m->onGround);
  // A deeper drop and it falls; steep ground leaves its angle as it was.
  layer->height = 530;
  layer->slope = 700;
  Frames(1);
  EXPECT_EQ(506.0f, T(item)->y);
  EXPECT_EQ(0, m->onGround);
  Frames(40);
  EXPECT_EQ(530.0f, T(item)->y);
  EXPECT_EQ(1, m->onGround);
  EXPECT_EQ(100, T(item)->angle);
  // The fall speed stops at 1000 a frame.
  layer->height = 1 << 30;
  m->velocityY = 999.5f;
  Frames(1);
  EXPECT_EQ(1000.0f, m->velocityY);
}

TEST_F(Behaviour, WithoutACurveUnderneathThereIsNoGround) {
  pum_cModMove* m = Mover("Gravity=0 UseGround=1", 2000, 300);
  Set(m, "SpeedMax", "0");
  Frames(3);
  EXPECT_EQ(300.0f, T(item)->y);  // not snapped to -1
  EXPECT_EQ(0, m->onGround);
  Set(m, "DistanceHestal", "50");
  EXPECT_EQ(2050.0f, T(item)->x);
  EXPECT_EQ(250.0f, T(item)->y);
  EXPECT_EQ(0, m->onGround);
  EXPECT_EQ(1u, listener->Of(62).size());
  T(item)->SetPos(900, 100);
  Set(m, "DistanceHestal", "20");
  EXPECT_EQ(920.0f, T(item)->x);
  EXPECT_EQ(500.0f, T(item)->y);
  EXPECT_EQ(1, m->onGround);
}

TEST_F(Behaviour, MoveKeepsTheSpeedBetweenItsLimitsAndFlips) {
  pum_cModMove* m = Mover("", 500, 100);
  Act(m, "Action=Move MinSpeed=-120 MaxSpeed=-60 Acceleration=-3600");
  EXPECT_EQ(0, m->stopped);
  EXPECT_EQ(-1.0f, T(item)->flipX);
  std::vector<float> speeds;
  for (int i = 0; i < 4; ++i) {
    Frames(1);
    speeds.push_back(m->velocityX);
  }
  EXPECT_EQ((std::vector<float>{-1.0f, -2.0f, -2.0f, -2.0f}), speeds);
  EXPECT_EQ(500.0f - 1 - 2 - 2, T(item)->x);
  // A second speed setting is applied by its key.
  struct Case {
    const char* key;
    const char* value;
  } settings[] = {{"SpeedMin", "-30"}, {"SpeedMax", "-30"}, {"Acceleration", "0"}};
  for (const Case& c : settings) Set(m, c.key, c.value);
  Frames(1);
  EXPECT_EQ(-0.5f, m->velocityX);
}

TEST_F(Behaviour, SettingsTable) {
  pum_cModMove* m = Mover("", 10, 20);
  struct Case {
    const char* key;
    const char* value;
    float lowerX, upperX, accelerationX, flipX, flipY, x, y, deactivate;
  } cases[] = {
      {"SpeedMin", "-600", -10, 0, 0, 1, 1, 10, 20, -300},
      {"SpeedMax", "120", -10, 2, 0, 1, 1, 10, 20, -300},
      {"Acceleration", "1800", -10, 2, 0.5f, 1, 1, 10, 20, -300},
      {"FlipX", "1", -10, 2, 0.5f, -1, 1, 10, 20, -300},
      {"FlipY", "7", -10, 2, 0.5f, -1, -1, 10, 20, -300},
      {"FlipX", "0", -10, 2, 0.5f, 1, -1, 10, 20, -300},
      {"HeightHestal", "15", -10, 2, 0.5f, 1, -1, 10, 5, -300},
      {"DeactivateDistance", "-90", -10, 2, 0.5f, 1, -1, 10, 5, -90},
      {"Unknown", "5", -10, 2, 0.5f, 1, -1, 10, 5, -90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    m->stopped = 1;
    Set(m, c.key, c.value);
    EXPECT_EQ(0, m->stopped);
    EXPECT_EQ(c.lowerX, m->lowerX);
    EXPECT_EQ(c.upperX, m->upperX);
    EXPECT_EQ(c.accelerationX, m->accelerationX);
    EXPECT_EQ(c.flipX, T(item)->flipX);
    EXPECT_EQ(c.flipY, T(item)->flipY);
    EXPECT_EQ(c.x, T(item)->x);
    EXPECT_EQ(c.y, T(item)->y);
    EXPECT_EQ(c.deactivate, m->deactivateDistance);
  }
}

TEST_F(Behaviour, ActivationAndTheBroadcasts) {
  pum_cModMove* m = Mover("NeedActivate=1 Restart=1 TimeFactor=1 Collide=1 BoxWidth=21 BoxHeight=10 X=3 Y=-5", 200, 50);
  std::vector<Heard> registered = listener->Of(82);
  ASSERT_EQ(2u, registered.size());
  EXPECT_EQ((intptr_t)item, registered[0].a);
  EXPECT_EQ(1, registered[0].b);
  EXPECT_EQ(2, registered[1].b);
  EXPECT_FALSE(item->active);
  EXPECT_FALSE(item->transformNode->visible);
  EXPECT_TRUE(m->active);
  Act(m, "Action=Activate", 1);
  EXPECT_TRUE(item->active);
  EXPECT_TRUE(item->transformNode->visible);
  layer->coef = 0.5f;
  Frames(1);
  std::vector<Heard> boxes = listener->Of(67);
  ASSERT_EQ(1u, boxes.size());
  // Halves rounded toward zero: -10 + 3, -5 - 5, 10 + 3, 5 - 5, placed at the item.
  EXPECT_EQ(193.0f, boxes[0].box[0]);
  EXPECT_EQ(40.0f, boxes[0].box[1]);
  EXPECT_EQ(213.0f, boxes[0].box[2]);
  EXPECT_EQ(50.0f, boxes[0].box[3]);
  std::vector<Heard> xs = listener->Of(61);
  ASSERT_EQ(1u, xs.size());
  EXPECT_EQ(400, xs[0].a);  // divided by the layer's coefficient
  EXPECT_EQ((intptr_t)item, xs[0].b);
  EXPECT_EQ(-300, xs[0].c);
  m->Destroy();
  registered = listener->Of(82);
  ASSERT_EQ(4u, registered.size());
  EXPECT_EQ(-1, registered[2].b);
  EXPECT_EQ(-2, registered[3].b);
}

TEST_F(Behaviour, AMoverOutsideALayerOrAnItemIsHarmless) {
  // Parent a plain node, grandparent the root: no ground, no animation, no crash.
  pum_cTask* node = Child(root, "Node", "2DNode", "y=10");
  pum_cModMove* m = static_cast<pum_cModMove*>(Child(node, "Move", "ModMove", "UseGround=1 Gravity=3600"));
  Act(m, "Action=Attack");
  Act(m, "Action=Move MaxSpeed=60 Acceleration=3600 Anime=Run");
  Frames(3);
  EXPECT_EQ(1, m->attackPending);
  EXPECT_EQ(2.0f, T(node)->x);  // speed 1 from the first frame on
  EXPECT_GT(T(node)->y, 10.0f);
  // Without a transform at all nothing moves.
  core_cParamList none;
  pum_cTask* bare = kwCreateTask("Bare", "ModMove", &none);
  bare->Init(false);
  bare->Update();
  Set(bare, "DistanceHestal", "5");
  delete bare;
  // The effect module takes every message and changes nothing.
  pum_cTask* fx = Child(node, "FX", "ModFX", "");
  float x = T(node)->x;
  Frames(2);
  EXPECT_EQ(1, fx->HandleMessage(1234, 0, 0, 0));
  EXPECT_EQ(x + 2, T(node)->x);
}

}  // namespace
