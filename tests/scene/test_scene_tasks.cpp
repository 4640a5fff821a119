// The scene's task classes: "2DNode" placing its node and applying the node
// keys in list order, and "2DItemEx" showing a frame of an atlas.
#include <string>
#include <vector>

#include "tests/scene/scene_fixture.h"

namespace {

using scenetest::SceneTest;
using scenetest::Sprite;

class SceneTasks : public scenetest::SceneTreeTest {
 protected:
  // The cast is unchecked, so the task must be one whose node is a bounded node. A task without a
  // node gives null.
  pum_cBoundedNode* NodeOf(pum_cTask* task) { return static_cast<pum_cBoundedNode*>(task->transformNode); }
};

TEST_F(SceneTasks, TheSceneClassesAreRegistered) {
  for (const char* type : {"2DNode", "2DItemEx"}) {
    pum_cTaskFactory* factory = kwFindTaskClass(type);
    ASSERT_NE(nullptr, factory) << type;
    EXPECT_STREQ(type, factory->GetTypeName());
  }
}

TEST_F(SceneTasks, NodeKeysApplyInListOrder) {
  // The expected node after the keys are applied left to right. "Scale" sets both axes, so a later
  // "ScaleX" changes one of them (3, 2), while a later "Scale" overrides it (2, 2). Positions lose
  // their fraction, 10.7 becoming 10, and angles wrap at 4096: 5000 - 4096 = 904. A flip of 1 is
  // stored as the factor -1.
  struct Case {
    const char* params;
    float x, y, scaleX, scaleY, alpha, flipX, flipY;
    int depth, angle;
    bool visible, bright;
  } cases[] = {
      {"x=10.7 y=-3", 10, -3, 1, 1, 1, 1, 1, 0, 0, true, false},
      {"PosX=4 PosY=5 X=100 Y=200", 4, 5, 1, 1, 1, 1, 1, 0, 0, true, false},  // "X", "Y" are no keys
      {"Scale=2 ScaleX=3", 0, 0, 3, 2, 1, 1, 1, 0, 0, true, false},
      {"ScaleX=3 Scale=2", 0, 0, 2, 2, 1, 1, 1, 0, 0, true, false},
      {"ScaleY=0.5", 0, 0, 1, 0.5f, 1, 1, 1, 0, 0, true, false},
      {"Prio=7 Alpha=0.25 Rotate=5000", 0, 0, 1, 1, 0.25f, 1, 1, 7, 904, true, false},
      {"FlipX=1 FlipY=0", 0, 0, 1, 1, 1, -1, 1, 0, 0, true, false},
      {"ActiveVisible=0 Hud=1", 0, 0, 1, 1, 1, 1, 1, 0, 0, false, false},
      {"Bright=1 CoefX=0.5", 0, 0, 1, 1, 1, 1, 1, 0, 0, true, true},
  };
  for (const Case& c : cases) {
    pum_cTask* task = Child(root, "n", "2DNode", c.params);
    pum_cBoundedNode* node = NodeOf(task);
    ASSERT_NE(nullptr, node) << c.params;
    EXPECT_EQ(c.x, node->x) << c.params;
    EXPECT_EQ(c.y, node->y) << c.params;
    EXPECT_FLOAT_EQ(c.scaleX, node->scaleX) << c.params;
    EXPECT_FLOAT_EQ(c.scaleY, node->scaleY) << c.params;
    EXPECT_FLOAT_EQ(c.alpha, node->alpha) << c.params;
    EXPECT_EQ(c.flipX, node->flipX) << c.params;
    EXPECT_EQ(c.flipY, node->flipY) << c.params;
    EXPECT_EQ(c.depth, node->GetLocalDepth()) << c.params;
    EXPECT_EQ(c.angle, node->angle) << c.params;
    EXPECT_EQ(c.visible, node->visible != 0) << c.params;
    // "ActiveVisible" drives two things at once, the node's visibility and the task's own
    // activity, so both are held to the same column.
    EXPECT_EQ(c.visible, task->active != 0) << c.params;
    EXPECT_EQ(c.bright, (node->flags & 1) != 0) << c.params;
    // This holds for the row with "CoefX=0.5" too: without "UseCoeff=1" the key has no effect on
    // the node.
    EXPECT_FLOAT_EQ(1.0f, node->GetCoef()[0]) << "a plain node has no pair of its own";
    task->Destroy();
  }
}

TEST_F(SceneTasks, NodesHangUnderTheParentsNodeOrTheDefaultRoot) {
  EXPECT_EQ(list->GetDefaultRoot(), NodeOf(root)->GetParent()) << "the root task's node";
  pum_cTask* a = Child(root, "a", "2DNode", "x=5");
  EXPECT_EQ(NodeOf(root), NodeOf(a)->GetParent());
  pum_cTask* layer = Child(root, "layer", "2DNode", "UseCoeff=1 CoefX=0.5 CoefY=0.25");
  EXPECT_FLOAT_EQ(0.5f, NodeOf(layer)->GetCoef()[0]);
  EXPECT_FLOAT_EQ(0.25f, NodeOf(layer)->GetCoef()[1]);

  // A task whose parent has no node, with no display list current either.
  pum_cTask* bare = Child(root, "bare", "ModeMgr", "");
  // With neither a parent node nor a display list there is nowhere to hang a node. The task is
  // still created, just without one.
  kwSetDisplay(nullptr);
  pum_cTask* orphan = Child(bare, "orphan", "2DNode", "x=1");
  EXPECT_EQ(nullptr, orphan->transformNode);
  // The list must be current again before the next child, which then falls back to its default
  // root.
  kwSetDisplay(list);
  pum_cTask* placed = Child(bare, "placed", "2DNode", "x=1");
  EXPECT_EQ(list->GetDefaultRoot(), NodeOf(placed)->GetParent());

  // A reload applies the keys again to the same node.
  NodeOf(a)->SetX(99);
  // The node was moved to 99 by hand; the reload puts it back to the 5 of its "x" key.
  a->Init(true);
  EXPECT_EQ(5.0f, NodeOf(a)->x);
  const int before = list->GetNodeCount();
  a->Destroy();
  EXPECT_EQ(before - 1, list->GetNodeCount()) << "the task's exit destroys its node";
}

TEST_F(SceneTasks, SpriteItemsShowAFrameOfTheirAtlas) {
  WritePicture("tapis.tga", 64, 64);
  // Frame 2 is made 32 wide where the others are 16, so the width alone tells which frame an item
  // is showing.
  std::vector<Sprite> sprites(5, Sprite{0, 0, 0, 16, 16, 8, 8});
  sprites[2] = {0, 16, 0, 32, 8, 0, 0};
  WriteSimpleAtlas("tapis.tex", "tapis.tga", sprites);
  pum_cTask* item = Child(root, "tapis", "2DItemEx", "Spr=Auto Frame=2 x=10");
  auto* sprite = static_cast<pum_c2DItemEx*>(item);
  ASSERT_NE(nullptr, sprite->GetGraphic());
  EXPECT_STREQ("tapis.tex", item->params.GetString("FrameSet", "")) << "\"Auto\" is the item's own name";
  EXPECT_STREQ("tapis.tex", sprite->GetGraphic()->GetAtlas()->GetName().GetText());
  EXPECT_EQ(2, sprite->GetFrame());
  EXPECT_EQ(32, sprite->GetGraphic()->GetFrameWidth());
  EXPECT_EQ(sprite->GetGraphic(), NodeOf(item)->GetAttachment());

  // It draws through the camera: the frame's hot spot at the node.
  DrawFrame();
  // One record for one item, carrying the item's own graphic; transform[4] is the horizontal
  // position, here the 10 from "x=10".
  ASSERT_EQ(1u, display->drawn.size());
  EXPECT_EQ(sprite->GetGraphic(), display->drawn[0].frameSetEx);
  EXPECT_EQ(10.0f, display->drawn[0].transform[4]);

  // The index is kept even when the atlas has no such frame: 70000 - 65536 = 4464, although there
  // are five frames.
  struct Case {
    const char* params;
    int frame;
  } frames[] = {
      {"Spr=tapis Frame=70000", 4464},  // taken as 16 bits
      {"Spr=tapis Frame=-1", 0},        // none: frame 0 stays
      {"Spr=tapis", 0},
  };
  for (const auto& c : frames) {
    pum_c2DItemEx* other = static_cast<pum_c2DItemEx*>(Child(root, "other", "2DItemEx", c.params));
    EXPECT_EQ(c.frame, other->GetFrame()) << c.params;
    other->Destroy();
  }
  // Without a sprite key the item has no graphic and reports frame -1, and setting a frame must be
  // harmless.
  auto* empty = static_cast<pum_c2DItemEx*>(Child(root, "empty", "2DItemEx", "x=3"));
  EXPECT_EQ(-1, empty->GetFrame());
  EXPECT_EQ(nullptr, empty->GetGraphic());
  empty->SetFrame(3);  // nothing

  sprite->SetFrame(7);
  EXPECT_EQ(7, sprite->GetFrame()) << "beyond the frames: index kept";
  EXPECT_EQ(16, sprite->GetGraphic()->GetFrameWidth()) << "frame 0 shown";

  // The items made above all used the same atlas file, and one cache entry served them. The others
  // are destroyed by now, so the entry must go when this last item does.
  pum_cNamedRegistry* atlases = display->GetCache(kwCacheTextureAtlases);
  EXPECT_EQ(1, atlases->Count());
  item->Destroy();
  EXPECT_EQ(0, atlases->Count()) << "the item's exit released its frame set and atlas";
}

TEST_F(SceneTasks, SharedSpriteItemsAndAnimatedItems) {
  WritePicture("p.tga", 16, 16);
  WriteSimpleAtlas("p.tex", "p.tga", {{0, 0, 0, 8, 8, 0, 0}});
  // All three tasks have the same name and sprite, so "Shared=1" is what makes the difference. The
  // first two hold one graphic with two references; the third has its own and does not add to that
  // count.
  auto* a = static_cast<pum_c2DItemEx*>(Child(root, "card", "2DItemEx", "Spr=p Shared=1"));
  auto* b = static_cast<pum_c2DItemEx*>(Child(root, "card", "2DItemEx", "Spr=p Shared=1"));
  auto* c = static_cast<pum_c2DItemEx*>(Child(root, "card", "2DItemEx", "Spr=p"));
  EXPECT_EQ(a->GetGraphic(), b->GetGraphic());
  EXPECT_NE(a->GetGraphic(), c->GetGraphic());
  EXPECT_EQ(2, a->GetGraphic()->GetRefCount());

  auto* animated = static_cast<pum_c2DItemEx*>(Child(root, "anim", "2DItemEx", "Ani=walk Spr=p"));
  // "Ani" wins over "Spr": the graphic is the animator's (its file is missing: no frames).
  EXPECT_TRUE(animated->IsAnimated());
  // The animator supplies a graphic even without its file, so code that uses the item must allow
  // for a graphic with zero frames.
  ASSERT_NE(nullptr, animated->GetGraphic());
  EXPECT_NE(c->GetGraphic(), animated->GetGraphic());
  EXPECT_EQ(0, animated->GetGraphic()->GetFrameCount());
  animated->PlayAnimation("walk");  // nothing to play: stays stopped
  EXPECT_TRUE(animated->IsAnimationDone());
  // The action's key words must be spelled exactly as here. The list is passed by address and has
  // to outlive the call.
  core_cParamList action("Action=Annimate Anime=walk");
  EXPECT_EQ(0, animated->HandleMessage(kwMsgAction, reinterpret_cast<intptr_t>(&action), 0, 0));
  EXPECT_EQ(1, animated->HandleMessage(kwMsgAnimationEnded, 0, 0, 0));
}

}  // namespace
