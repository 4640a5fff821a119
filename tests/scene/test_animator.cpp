// The standard animator over sprite_builder's ".ani" files: each update shows
// the entry the clock reached, then advances; ends stop or loop; names match
// ignoring case; "ExtFS" hands the frames to the parent; the time scale; and
// hostile files refused with the header's frame set still made.
#include "tests/scene/anim_fixture.h"

namespace scenetest {
namespace {

// Takes every message 45 (the frame numbers an external animator shows).
class FrameRecorder : public pum_c2DNode {
 public:
  using pum_c2DNode::pum_c2DNode;
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override {
    if (message == kwMsgAnimationEnded) {
      frames.push_back(static_cast<int>(a));
      return 1;
    }
    return pum_c2DNode::HandleMessage(message, a, b, c);
  }
  std::vector<int> frames;
};

const char kAnimations[] =
    "frameset cards\n"
    "anim loop30 rate = 30 frames = 0,1,2\n"
    "anim Loop60 rate = 60 frames = 3,1,2\n"
    "anim fast90 rate = 90 frames = 0,1,2,3\n"
    "anim stop60 rate = 60 stop = 1 frames = 0,1,2\n"
    "anim holes rate = 60 frames = 1,-1,2\n"
    "anim none rate = 60 frames =\n";

class AnimatorTest : public AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    kwRegisterTaskClass(new pum_cTaskFactoryOf<FrameRecorder>("FrameRecorder"));
    Build("ani", "walk.ani", kAnimations);
  }
  pum_c2DItemEx* Item(const std::string& params) {
    return static_cast<pum_c2DItemEx*>(Child(root, "hero", "2DItemEx", params));
  }
  // The frame the item shows after each of n updates.
  std::vector<int> Shown(pum_c2DItemEx* item, int n, std::vector<bool>* done = nullptr) {
    std::vector<int> shown;
    for (int i = 0; i < n; ++i) {
      root->UpdateTree();
      shown.push_back(item->GetFrame());
      if (done) done->push_back(item->IsAnimationDone());
    }
    return shown;
  }
};

TEST_F(AnimatorTest, EachUpdateShowsTheEntryTheClockReachedThenAdvances) {
  struct Case {
    const char* anim;
    std::vector<int> shown;
    int stopsAt;  // update after which the animation is done; 0: never
  } cases[] = {
      {"loop30", {0, 0, 1, 1, 2, 2, 0, 0}, 0},  // two updates an entry, entry 0 after the last
      {"Loop60", {3, 1, 2, 3, 1}, 0},          // rate 60 shows entry 0 on the first update
      {"fast90", {0, 1, 3, 0, 1}, 0},          // 1.5 entries an update: entry 2 skipped
      {"stop60", {0, 1, 2, 2, 2}, 4},          // stop at end keeps the last entry
      {"holes", {1, 1, 2, 1}, 0},              // a negative entry leaves the frame shown
      {"none", {0, 0}, 1},                     // no entries: stops at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anim);
    pum_c2DItemEx* item = Item(std::string("Ani=walk Sync=1 Play=") + c.anim);
    ASSERT_NE(nullptr, item->GetGraphic());
    EXPECT_FALSE(item->IsAnimationDone());
    std::vector<bool> done;
    EXPECT_EQ(c.shown, Shown(item, static_cast<int>(c.shown.size()), &done));
    for (size_t i = 0; i < done.size(); ++i)
      EXPECT_EQ(c.stopsAt != 0 && static_cast<int>(i) + 1 >= c.stopsAt, done[i]) << "after update " << i + 1;
    item->Destroy();
  }
}

TEST_F(AnimatorTest, PlayMatchesNamesIgnoringCaseAndKeepsTheAnimationForAnUnknownOne) {
  pum_c2DItemEx* item = Item("Ani=walk Sync=1 Play=loop30");
  pum_c2DAnimatorStd* animator = static_cast<pum_c2DAnimatorStd*>(item->GetAnimator());
  ASSERT_NE(nullptr, animator);
  EXPECT_STREQ("2DAnimatorStd", animator->GetTypeName());
  EXPECT_EQ(6, animator->GetAnimationCount());
  EXPECT_EQ(std::vector<int>({0, 0, 1}), Shown(item, 3));
  item->PlayAnimation("LOOP60");
  EXPECT_EQ(1, animator->GetAnimationIndex());
  EXPECT_EQ(std::vector<int>({3, 1}), Shown(item, 2));
  Reports().clear();
  item->PlayAnimation("loop6");
  ASSERT_EQ(1u, Reports().size());
  EXPECT_NE(std::string::npos, Reports()[0].find("Animation missing: hero->loop6")) << Reports()[0];
  EXPECT_EQ(1, animator->GetAnimationIndex());
  EXPECT_EQ(std::vector<int>({2, 3}), Shown(item, 2));
}

TEST_F(AnimatorTest, AnExternalAnimatorSendsEachFrameToItsParent) {
  FrameRecorder* parent = static_cast<FrameRecorder*>(Child(root, "holder", "FrameRecorder", ""));
  pum_c2DAnimator* animator =
      static_cast<pum_c2DAnimator*>(Child(parent, "anim", "2DAnimatorStd", "Ani=walk.ani ExtFS=1 Play=loop30"));
  ASSERT_NE(nullptr, animator);
  // The task's own "Ani" gains the extension: this one names "walk.ani.ani".
  EXPECT_EQ(nullptr, animator->GetGraphic());
  EXPECT_FALSE(animator->Play("loop30"));
  animator->Destroy();

  animator = static_cast<pum_c2DAnimator*>(Child(parent, "anim", "2DAnimatorStd", "Ani=walk ExtFS=1 Play=Loop60"));
  EXPECT_EQ(nullptr, animator->GetGraphic());
  for (int i = 0; i < 4; ++i) root->UpdateTree();
  EXPECT_EQ(std::vector<int>({3, 1, 2, 3}), parent->frames);
  // A frame offset is added to what is shown.
  animator->SetFrameOffset(10);
  root->UpdateTree();
  EXPECT_EQ(11, parent->frames.back());
}

TEST_F(AnimatorTest, TheTimeScaleMultipliesTheSpeed) {
  pum_c2DItemEx* item = Item("Ani=walk Sync=1 Play=loop30");
  item->GetAnimator()->HandleMessage(kwMsgTimeScale, 2 * 4096, 0, 0);
  EXPECT_EQ(std::vector<int>({0, 1, 2, 0}), Shown(item, 4));
  item->GetAnimator()->HandleMessage(kwMsgTimeScale, 0, 0, 0);  // the clock stands at 1
  EXPECT_EQ(std::vector<int>({1, 1, 1}), Shown(item, 3));
}

TEST_F(AnimatorTest, AnUnsyncedItemStartsAtARandomEntry) {
  for (uint32_t seed : {1u, 7u, 12345u}) {
    core_RandomSeed(seed);
    pum_c2DItemEx* item = Item("Ani=walk Play=fast90");
    const float clock = item->GetAnimator()->GetClock();
    EXPECT_GE(clock, 0.0f);
    EXPECT_LT(clock, 4.0f);
    EXPECT_EQ(static_cast<float>(static_cast<int>(clock)), clock);
    item->Destroy();
  }
}

TEST_F(AnimatorTest, AReloadWithAnotherFileMakesTheFrameSetAgain) {
  WritePicture("q.tga", 64, 64);
  WriteSimpleAtlas("other.tex", "q.tga", {{0, 0, 0, 30, 30, 0, 0}, {0, 30, 0, 20, 20, 0, 0}});
  Build("ani", "jump.ani", "frameset other\nanim up rate = 60 frames = 1,0\n");
  pum_c2DItemEx* item = Item("Ani=walk Sync=1 Play=loop30");
  pum_c2DAnimator* animator = item->GetAnimator();
  animator->HandleMessage(kwMsgAnimatorQuery, 0, 0, 0);  // the same file: kept
  EXPECT_EQ(std::vector<int>({0, 0}), Shown(item, 2));
  item->params.Set("Ani", "jump");
  item->params.Set("Play", "up");
  EXPECT_EQ(0, animator->HandleMessage(kwMsgAnimatorQuery, 0, 0, 0));
  ASSERT_NE(nullptr, item->GetGraphic());
  EXPECT_EQ(item->GetGraphic(), item->GetNode()->GetAttachment());
  EXPECT_EQ(1, item->GetGraphic()->GetRefCount());
  root->UpdateTree();
  EXPECT_EQ(1, item->GetFrame());
  EXPECT_EQ(20, item->GetGraphic()->GetFrameWidth());
}

TEST_F(AnimatorTest, HostileFilesPlayNothingAndStillMakeTheHeadersFrameSet) {
  struct Case {
    const char* what;
    std::string source;
    bool plays;
  } cases[] = {
      {"record size 0", "anim a rate = 60 frames = 1 size = 0\n", false},
      {"size past the end", "anim a rate = 60 frames = 1 size = 1000\n", false},
      {"size below its entries", "anim a rate = 60 frames = 1,2,3 size = 84\n", false},
      {"entry count 2^32-1", "anim a rate = 60 frames = 1 count = 4294967295\n", false},
      {"a bad second record", "anim a rate = 60 frames = 1\nanim b rate = 60 frames = 1 size = 79\n", false},
      {"huge rate", "anim a rate = 4294967295 frames = 1,2\n", true},
      {"a larger record", "anim a rate = 60 frames = 1 pad = 100\nanim b rate = 60 frames = 2\n", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "h" + std::to_string(n++);
    Build("ani", name + ".ani", "frameset cards animations = 4294967295\n" + c.source);
    pum_c2DItemEx* item = Item("Sync=1 Play=a Ani=" + name);
    ASSERT_NE(nullptr, item->GetGraphic());
    EXPECT_EQ(5, item->GetGraphic()->GetFrameCount());
    EXPECT_EQ(!c.plays, item->IsAnimationDone());
    for (int i = 0; i < 3; ++i) root->UpdateTree();
    EXPECT_EQ(c.plays ? 1 : 0, item->GetFrame() != 0);
    const bool hasSecond = c.source.find("anim b") != std::string::npos;
    EXPECT_EQ(c.plays && hasSecond, item->GetAnimator()->Play("b"));
    item->Destroy();
  }
  // Too short for a header, or missing: no frames at all, nothing plays.
  WriteFile("short.ani", {'c', 'a', 'r', 'd', 's'});
  for (const char* name : {"short", "missing"}) {
    pum_c2DItemEx* item = Item(std::string("Sync=1 Play=a Ani=") + name);
    ASSERT_NE(nullptr, item->GetGraphic()) << name;
    EXPECT_TRUE(item->IsAnimationDone()) << name;
    root->UpdateTree();
    item->Destroy();
  }
}

}  // namespace
}  // namespace scenetest
