// Dolls over sprite_builder's ".mdl" and ".dol" files: every part placed by
// its record frame after frame (position, angle, scale, depth, flips, alpha,
// frame, hidden), members hung under the item's node, parts without members
// and hostile counts bounded, and the doll animator's ends.
#include "tests/scene/anim_fixture.h"

namespace scenetest {
namespace {

// Plays one animated doll over a three-sprite figure and compares its scene nodes and sprite
// frames with fixed expectations. SetUp() builds both texts below into files before each test;
// Item() then creates an item whose parameters name the set and the animation, and DollOf()
// reaches the doll through that item's animator. From there root->UpdateTree() drives playback,
// while direct SetFrame() and SetFlag() calls act on the doll without the clock. The figure's
// sprite order (body 0, arm 1, shadow 2) is the member index used throughout, so moving a sprite
// changes what the tests look at.
const char kFigure[] =
    "Model {\n"
    "  Img {\n    name = cards\n  }\n"
    "  Sprite {\n    node = body\n    id = 0\n    scale_x = 100\n    scale_y = 100\n"
    "    Sprite {\n      node = arm\n      id = 1\n      pos_x = 10\n    }\n"
    "  }\n"
    "  Sprite {\n    node = shadow\n    id = 2\n  }\n"
    "}\n";

// Part numbers index the MemberName list, not the figure's sprites. Part 3 matches no sprite, and
// 300 and -1 lie outside the list, so an x of 99 on a member would mean one of these records was
// wrongly applied. Scales and alpha are percentages: scale_x = 50 is expected as 0.5 and scale_y =
// 200 as 2.
const char kDoll[] =
    "Doll {\n"
    "  Model = figure\n"
    "  NbAnimatedParts = 300\n"
    "  MemberName {\n    Name = body\n  }\n"
    "  MemberName {\n    Name = arm\n  }\n"
    "  MemberName {\n    Name = shadow\n  }\n"
    "  MemberName {\n    Name = ghost\n  }\n"
    "  Anim {\n    Label = walk\n"
    "    Frame {\n"
    "      @part 0 frame = 0 x = 5 y = 6 angle = 1024 depth = 2 alpha = 50 flip_x = 1 scale_x = 50 scale_y = 200\n"
    "      @part 1 frame = -1 x = 1\n"
    "      @part 2 frame = 2 x = -3 flip_y = 1\n"
    "      @part 3 frame = 1 x = 99\n"
    "      @part 300 frame = 1 x = 99\n"
    "      @part -1 frame = 1 x = 99\n"
    "    }\n"
    "    Frame {\n"
    "      NbMember = 50\n"
    "      @part 0 frame = 1 x = 7\n"
    "      @part 1 frame = 3 y = 4 depth = -2\n"
    "    }\n"
    "  }\n"
    "  Anim {\n    Label = wave\n    Loop = 1\n    NbFrame = 4\n"
    "    Frame {\n      @part 0 frame = 4\n    }\n"
    "    Frame {\n      @part 0 frame = 3\n    }\n"
    "  }\n"
    "}\n";

class DollTest : public AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    Build("mdl", "figure.mdl", kFigure);
    Build("dol", "doll.dol", kDoll);
  }
  pum_c2DItemEx* Item(const std::string& params) {
    return static_cast<pum_c2DItemEx*>(Child(root, "puppet", "2DItemEx", params));
  }
  // The cast is unchecked, so the item must carry a pum_c2DAnimatorEx or no animator at all; the
  // latter gives null, which callers assert on before using the doll.
  static pum_c2DDoll* DollOf(pum_c2DItemEx* item) {
    pum_c2DAnimatorEx* animator = static_cast<pum_c2DAnimatorEx*>(item->GetAnimator());
    return animator ? animator->GetDoll() : nullptr;
  }
  struct Part {
    float x, y, scaleX, scaleY, flipX, flipY, alpha;
    int angle, depth, frame;
    bool visible;
  };
  // Position, scale, angle, depth, flips and visibility are read from the member's node, alpha and
  // frame index from its sprite frames. The frame index is compared for hidden parts too, which is
  // how a test sees that hiding leaves it alone.
  static void ExpectPart(const pum_sBuiltMember& m, const Part& p) {
    EXPECT_FLOAT_EQ(p.x, m.node->x);
    EXPECT_FLOAT_EQ(p.y, m.node->y);
    EXPECT_FLOAT_EQ(p.scaleX, m.node->scaleX);
    EXPECT_FLOAT_EQ(p.scaleY, m.node->scaleY);
    EXPECT_EQ(p.flipX, m.node->flipX);
    EXPECT_EQ(p.flipY, m.node->flipY);
    EXPECT_FLOAT_EQ(p.alpha, m.frames->GetAlphaFactor());
    EXPECT_EQ(p.angle, m.node->angle);
    EXPECT_EQ(p.depth, m.node->GetLocalDepth());
    EXPECT_EQ(p.frame, m.frames->GetFrameIndex());
    EXPECT_EQ(p.visible, m.node->visible != 0);
  }
};

TEST_F(DollTest, EachFramePlacesEveryPartByItsRecord) {
  pum_c2DItemEx* item = Item("Dol=doll Sync=1 Play=walk");
  pum_c2DDoll* doll = DollOf(item);
  ASSERT_NE(nullptr, doll);
  const std::vector<pum_sBuiltMember>& m = doll->GetMembers();
  ASSERT_EQ(3u, m.size());
  // Every top-level member hangs under the item's node; the arm under the body.
  EXPECT_EQ(item->GetNode(), m[0].node->GetParent());
  EXPECT_EQ(m[0].node, m[1].node->GetParent());
  EXPECT_EQ(item->GetNode(), m[2].node->GetParent());
  EXPECT_EQ(m[0].node, doll->GetAttachedNode());
  EXPECT_EQ(4, doll->GetPartCount());  // 300 declared, four named
  EXPECT_EQ(-1, doll->GetPartMember(3));  // "ghost" is no member
  EXPECT_EQ(2, doll->GetFrameCount());

  // The arm's x is 1, not the figure's 10: a record replaces the sprite's own position instead of
  // adding to it. Its frame of -1 hides it, and the index stays at the figure's id, 1.
  const Part frame0[] = {{5, 6, 0.5f, 2, -1, 1, 0.5f, 1024, 2, 0, true},
                         {1, 0, 1, 1, 1, 1, 1, 0, 0, 1, false},   // hidden, its frame kept
                         {-3, 0, 1, 1, 1, -1, 1, 0, 0, 2, true}};
  // Fields a record leaves out return to their defaults instead of keeping the last frame's
  // values: the body's y goes from 6 to 0, its scales to 1 and its angle to 0. The shadow has no
  // record here, so it keeps x = -3 and its flip.
  const Part frame1[] = {{7, 0, 1, 1, 1, 1, 1, 0, 0, 1, true},
                         {0, 4, 1, 1, 1, 1, 1, 0, -2, 3, true},   // shown again
                         {-3, 0, 1, 1, 1, -1, 1, 0, 0, 2, true}};  // untouched
  Part looped[3] = {frame0[0], frame0[1], frame0[2]};
  looped[1].frame = 3;  // hidden again, keeping the frame it last showed
  // Speed 0.5: two updates a frame, frame 0 again after the last.
  const Part* expected[] = {frame0, frame0, frame0, frame1, frame1, looped};
  // The comparison comes before the update, so entry 0 is the state right after creation. That is
  // why frame0 stands three times: once as placed by Play, then after updates one and two. Updates
  // three and four show frame1, and the fifth wraps round.
  for (int update = 0; update < 6; ++update) {
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE("update " + std::to_string(update) + " part " + std::to_string(i));
      ExpectPart(m[static_cast<size_t>(i)], expected[update][i]);
    }
    root->UpdateTree();
  }
  EXPECT_FALSE(item->IsAnimationDone());
}

// "wave" declares four frames but describes two. The body shows 4 for two updates and 3 for two,
// then keeps 3 through the two absent frames. Eight updates cover the four frames, and the ninth
// ends the animation, hence nine entries.
TEST_F(DollTest, ALoopFlagStopsAtTheEndAndMissingFramesApplyNothing) {
  pum_c2DItemEx* item = Item("Dol=doll Sync=1 Play=wave");
  pum_c2DDoll* doll = DollOf(item);
  ASSERT_NE(nullptr, doll);
  EXPECT_EQ(4, doll->GetFrameCount());  // two of them are there
  EXPECT_EQ(1, doll->GetLoop());
  const pum_sBuiltMember& body = doll->GetMembers()[0];
  std::vector<int> frames;
  // The bound of 10 keeps a loop that fails to stop from hanging the test; the animation is
  // expected to be done one pass earlier.
  for (int i = 0; i < 10 && !item->IsAnimationDone(); ++i) {
    root->UpdateTree();
    frames.push_back(body.frames->GetFrameIndex());
  }
  EXPECT_EQ(std::vector<int>({4, 4, 3, 3, 3, 3, 3, 3, 3}), frames);
  EXPECT_TRUE(item->IsAnimationDone());
  EXPECT_EQ(nullptr, doll->GetCurrentFrame());

  // An unknown label changes nothing.
  doll->SetFrame(0);
  // Labels are case-sensitive: "Walk" does not find "walk". The body still showing 4, which
  // SetFrame(0) has just put back, proves the failed call left the frame alone.
  EXPECT_FALSE(doll->PlayAnim("Walk"));
  EXPECT_EQ(4, body.frames->GetFrameIndex());
  EXPECT_FALSE(item->GetAnimator()->Play("nothing"));
  EXPECT_TRUE(item->IsAnimationDone());
}

// Without Sync=1 the start clock is random, so several fixed seeds are tried and each result can
// be reproduced. The upper bound is exclusive: a clock of 4 would already be past the last frame.
TEST_F(DollTest, AnUnsyncedDollStartsAtOneOfItsFrames) {
  for (uint32_t seed : {1u, 2u, 3u, 99u}) {
    core_RandomSeed(seed);
    pum_c2DItemEx* item = Item("Dol=doll Play=wave");  // "NbFrame" 4
    const float clock = item->GetAnimator()->GetClock();
    EXPECT_GE(clock, 0.0f) << seed;
    EXPECT_LT(clock, 4.0f) << seed;
    item->Destroy();
  }
}

TEST_F(DollTest, FlagsAndColoursReachThePartsOfTheCurrentFrame) {
  pum_c2DItemEx* item = Item("Dol=doll Sync=1 Play=walk");
  pum_c2DDoll* doll = DollOf(item);
  doll->SetTripleAll(0.25f, 0.5f, 0.75f);
  // Frame 0 has a record for each of the three members, so the flag reaches them all, the hidden
  // arm included. The triple lands on corner 0 only; corner 1 keeps its 1.0.
  doll->SetFlag(1);
  for (int i = 0; i < 3; ++i) {
    const pum_s2DLook& look = doll->GetMembers()[static_cast<size_t>(i)].frames->GetLookRecord();
    EXPECT_FLOAT_EQ(0.25f, look.cornerColours[0][0]) << i;
    EXPECT_FLOAT_EQ(0.75f, look.cornerColours[0][2]) << i;
    EXPECT_FLOAT_EQ(1.0f, look.cornerColours[1][0]) << i;
    EXPECT_EQ(1, look.combine) << i;
  }
  // The shadow has no record in frame 1, so clearing the flag now misses it and its combine value
  // stays 1 from the earlier call.
  doll->SetFrame(1);  // parts 0 and 1 only
  doll->SetFlag(0);
  EXPECT_EQ(0, doll->GetMembers()[0].frames->GetLookRecord().combine);
  EXPECT_EQ(1, doll->GetMembers()[2].frames->GetLookRecord().combine);
}

// A missing set still yields a doll, only without parts or animations. UpdateTree() and Destroy()
// are run on it as well, to cover a doll that has nothing to play.
TEST_F(DollTest, WithoutItsSetADollStillBuildsTheSpriteListItNames) {
  struct Case {
    const char* params;
    size_t members;
  } cases[] = {
      {"Dol=missing Model=figure Sync=1", 3},  // no set: the item's "Model"
      {"Dol=missing Sync=1", 0},                // "NONE.mdl"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    pum_c2DItemEx* item = Item(c.params);
    pum_c2DDoll* doll = DollOf(item);
    ASSERT_NE(nullptr, doll);
    EXPECT_EQ(c.members, doll->GetMembers().size());
    EXPECT_EQ(0, doll->GetPartCount());
    EXPECT_FALSE(doll->PlayAnim("NONE"));
    root->UpdateTree();
    item->Destroy();
  }
}

TEST_F(DollTest, AReloadWithAnotherSetMakesANewDoll) {
  Build("dol", "still.dol", "Doll {\n  Model = figure\n  MemberName {\n    Name = shadow\n  }\n"
                            "  Anim {\n    Label = rest\n    Frame {\n      @part 0 frame = 4 x = 40\n    }\n  }\n}\n");
  pum_c2DItemEx* item = Item("Dol=doll Sync=1 Play=walk");
  pum_c2DAnimator* animator = item->GetAnimator();
  pum_c2DDoll* first = DollOf(item);
  // The query message makes the animator read the item's parameters again. As they still name the
  // same set, the doll pointer must not change.
  animator->HandleMessage(kwMsgAnimatorQuery, 0, 0, 0);  // the same set: kept
  EXPECT_EQ(first, DollOf(item));
  item->params.Set("Dol", "still");
  item->params.Set("Play", "rest");
  animator->HandleMessage(kwMsgAnimatorQuery, 0, 0, 0);
  pum_c2DDoll* second = DollOf(item);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(second, item->GetNode()->GetAttachment());
  ASSERT_EQ(3u, second->GetMembers().size());
  // The new set's part 0 is named "shadow", so its record lands on member 2 of the figure rather
  // than member 0.
  EXPECT_FLOAT_EQ(40.0f, second->GetMembers()[2].node->x);
  // Only the new members hang under the item's node.
  int children = 0;
  // Body and shadow hang directly under the item and the arm under the body, so two children are
  // right; four would mean the first doll's members were left behind.
  for (pum_cTransformNode* n = item->GetNode()->GetFirstChild(); n; n = n->GetNextSibling()) ++children;
  EXPECT_EQ(2, children);
}

}  // namespace
}  // namespace scenetest
