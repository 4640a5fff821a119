// Display lists over a recording display system: the render queue's order,
// the bright pass, the camera matrix hand-over, coefficient nodes, records of
// one node never carrying another's drawable, and the lists' lifetime.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/scene/scene_fixture.h"

namespace {

using scenetest::Drawn;
using scenetest::SceneTest;
using scenetest::Sprite;

// Negative depths lead, the one queued last first, and depths from 0 up follow in rising order,
// with equal depths newest first. In the third case the depths -5, 0, -1, 3, 0 come out as -1, -5,
// the second 0, the first 0, then 3, which are the indices 2, 0, 4, 1, 3.
TEST(RenderQueue, DrawingOrderOfABucket) {
  kwMathInit();
  struct Case {
    const char* what;
    std::vector<int> depths;  // queue order
    std::vector<int> drawn;   // indices into depths, in drawing order
  } cases[] = {
      {"equal depths: newest first", {0, 0, 0}, {2, 1, 0}},
      {"ascending depth", {5, 1, 3}, {1, 2, 0}},
      {"negative depths first, in reverse queue order", {-5, 0, -1, 3, 0}, {2, 0, 4, 1, 3}},
      {"a negative depth does not sort by its value", {-1, -9, -3}, {2, 1, 0}},
  };
  for (const Case& c : cases) {
    // The vector gets its full size before anything is queued, because the queue hands back the
    // nodes' addresses and a later reallocation would change them.
    std::vector<pum_c2DTransform> nodes(c.depths.size());
    pum_cEventTable queue;
    for (size_t i = 0; i < nodes.size(); ++i) {
      nodes[i].Init(nullptr, 0, 0, 0, 1, 1, 1, false);
      nodes[i].SetDepth(c.depths[i]);
      queue.Dispatch(&nodes[i], 0);
    }
    queue.Sort(0);
    // The count is asserted first, so the loop below does not ask for entries that are not there.
    ASSERT_EQ(static_cast<int>(c.drawn.size()), queue.GetCount(0)) << c.what;
    for (size_t i = 0; i < c.drawn.size(); ++i) EXPECT_EQ(&nodes[c.drawn[i]], queue.GetNode(0, int(i))) << c.what;
  }
}

// Here the larger sum draws first and equal sums go newest first: b (5), then c before a (both 3,
// c queued later), then d (-2).
TEST(RenderQueue, SecondBucketByItsSortFieldsAndBucketsOutOfRange) {
  pum_c2DTransform a, b, c, d;
  // Fields (bits 18..24, 25..31): sums 3, 5, 3, -2.
  a.depthWord = (1u << 18) | (2u << 25);
  b.depthWord = (5u << 18);
  c.depthWord = (3u << 25);
  // 0x7E is 126, and as a signed 7-bit field that reads as 126 - 128 = -2; the other field stays
  // 0, so the sum is -2 as well.
  d.depthWord = (0x7Eu << 18);  // -2 in 7 bits
  // The depth words were written straight into the nodes, without Init or SetDepth, so this field
  // is set by hand too.
  for (pum_c2DTransform* n : {&a, &b, &c, &d}) n->changed = 0;
  EXPECT_EQ(-2, d.GetSortFieldSum());
  pum_cEventTable queue;
  for (pum_c2DTransform* n : {&a, &b, &c, &d}) queue.Dispatch(n, 2);
  // Buckets 4 and -1 do not exist. Both calls must leave the queue as it was, which the counts at
  // the end check for the other buckets and for index 4 itself.
  queue.Dispatch(&a, 4);
  queue.Dispatch(&a, -1);
  queue.Sort(2);
  const pum_cTransformNode* expected[] = {&b, &c, &a, &d};
  ASSERT_EQ(4, queue.GetCount(2));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(expected[i], queue.GetNode(2, i)) << i;
  EXPECT_EQ(0, queue.GetCount(4));
  EXPECT_EQ(0, queue.GetCount(0) + queue.GetCount(1) + queue.GetCount(3));
}

// Adds a small two-entry atlas, cards.tex, to the base fixture, so that each test can make frame
// sets from it. The picture is written before the atlas that names it.
class DisplayList : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    WritePicture("page.tga", 64, 64);
    WriteSimpleAtlas("cards.tex", "page.tga", {{0, 0, 0, 16, 16, 8, 8}, {0, 16, 0, 16, 16, 0, 0}});
  }
  // The node each recorded draw came from, by its x position.
  std::vector<float> DrawnX() const {
    // Element 4 of a recorded transform is the x translation. Tests that give their nodes distinct
    // x values can therefore read back which nodes were drawn and in what order.
    std::vector<float> xs;
    for (const Drawn& d : display->drawn) xs.push_back(d.transform[4]);
    return xs;
  }
};

// Both nodes draw in pass 0, then the bright one draws again in pass 3. The second Begin has no
// End of its own: one End closes the frame.
TEST_F(DisplayList, ABrightNodeIsDrawnTwiceWithTheBrightPassAfterASecondBegin) {
  SpriteNode("cards.tex", 10, 0, 0);
  pum_cBoundedNode* bright = SpriteNode("cards.tex", 20, 0, 0);
  bright->SetBright(true);
  DrawFrame();
  const std::vector<std::string> calls = {"Refresh", "Begin0", "ModelView", "Draw", "Draw",
                                          "Begin0",  "ModelView", "Draw", "End"};
  EXPECT_EQ(calls, display->calls) << "the camera matrix is handed over again after the second Begin";
  ASSERT_EQ(3u, display->drawn.size());
  EXPECT_EQ(0, display->drawn[0].pass);
  EXPECT_EQ(0, display->drawn[1].pass);
  EXPECT_EQ(3, display->drawn[2].pass);
  EXPECT_EQ(20.0f, display->drawn[2].transform[4]);
  // The recorder keeps matrix pointers, so this checks that the second hand-over is the camera's
  // own matrix and not a copy.
  EXPECT_EQ(camera->GetMatrix(), display->modelViews[1]);

  // Without a bright node there is no second Begin and no bright pass.
  bright->SetBright(false);
  // Clearing the recorder lets the next comparison see the calls of the second frame alone.
  display->Clear();
  DrawFrame();
  EXPECT_EQ((std::vector<std::string>{"Refresh", "Begin0", "ModelView", "Draw", "Draw", "End"}), display->calls);
}

TEST_F(DisplayList, NegativeDepthsDrawFirstAndReadZero) {
  SpriteNode("cards.tex", 1, 0, 0);
  SpriteNode("cards.tex", 2, 0, -5);
  SpriteNode("cards.tex", 3, 0, 2);
  DrawFrame();
  EXPECT_EQ((std::vector<float>{2, 1, 3}), DrawnX());
  ASSERT_EQ(3u, display->drawn.size());
  EXPECT_EQ(0, display->drawn[0].depth) << "a negative depth reaches the record as 0";
  EXPECT_EQ(2, display->drawn[2].depth);
}

// Checks large queues for lost nodes and for order. The depths cycle through 0 to 6, so the sort
// has to gather nodes from the whole queue.
TEST_F(DisplayList, EveryVisibleNodeIsDrawnHoweverMany) {
  for (int count : {600, 10000}) {
    pum_cBoundedNode* group = list->CreateNode(0, 0, 0, 1, 1);
    list->GetDefaultRoot()->LinkChild(group);
    core_cParamList params("FrameSet=cards.tex");
    pum_cFrameSetEx* frames = list->CreateFrameSetEx("shared", &params, false);
    for (int i = 0; i < count; ++i) {
      // x runs from -150 to 149, well inside the 640-wide view, so culling cannot lower the count.
      pum_cBoundedNode* node = list->CreateNode(static_cast<float>(i % 300 - 150), 0, 0, 1, 1);
      group->LinkChild(node);
      node->SetAttachment(frames);
      node->SetDepth(i % 7);
    }
    display->Clear();
    DrawFrame();
    EXPECT_EQ(static_cast<size_t>(count), display->drawn.size()) << count;
    // Starts below the smallest depth used, 0, so the first record passes.
    int previous = -1;
    for (const Drawn& d : display->drawn) {
      EXPECT_LE(previous, d.depth);
      previous = d.depth;
    }
    // Takes the group and its nodes away, so that the second round starts from the default root
    // alone and the final node count is 1.
    group->DestroySubtree();
  }
  EXPECT_EQ(1, list->GetNodeCount()) << "the default root is left";
}

TEST_F(DisplayList, OnlyWhatTheCameraSeesIsQueued) {
  SpriteNode("cards.tex", 0, 0, 0);
  SpriteNode("cards.tex", 400, 0, 0);  // right of the 640-wide view
  pum_cBoundedNode* hidden = SpriteNode("cards.tex", 10, 10, 0);
  hidden->visible = 0;
  DrawFrame();
  EXPECT_EQ((std::vector<float>{0}), DrawnX());
  // The view now spans x 80 to 720, so the sprite at 400 comes in and the one at 0 drops out.
  camera->SetPos(400, 0);
  display->Clear();
  DrawFrame();
  EXPECT_EQ((std::vector<float>{400}), DrawnX());
}

TEST_F(DisplayList, ACoefficientNodeScrollsItsSubtreeAndLeavesTheCameraAsItWas) {
  camera->SetPos(1000, 0);
  // Seen by the camera at 1000 only: a sibling visited after the layer (a
  // node linked later comes first).
  SpriteNode("cards.tex", 1000, 0, 0);
  // With the camera at 1000, a coefficient of 0.5 centres the layer's view on 500, spanning 180 to
  // 820. The sprite at 500 is visible only through that view and the sibling at 1000 only through
  // the camera's own, 680 to 1320, so two draws prove both the scroll and the restore.
  pum_cBoundedNode* far = list->CreateCoefNode(0, 0, 0, 1, 1, 0.5f, 0.5f);
  list->GetDefaultRoot()->LinkChild(far);
  core_cParamList params("FrameSet=cards.tex");
  pum_cBoundedNode* inLayer = list->CreateNode(500, 0, 0, 1, 1);
  far->LinkChild(inLayer);
  inLayer->SetAttachment(list->CreateFrameSetEx("layer", &params, false));
  pum_cRasteriser::UpdateDisplayLists();
  // Copied by value between the update and the drawing, so a change made while drawing cannot
  // alter it.
  const pum_sRect before = camera->GetViewRect();
  view->NotifyCameras();
  const pum_sRect after = camera->GetCurrentViewRect();
  EXPECT_EQ(before.x0, after.x0);
  EXPECT_EQ(before.x1, after.x1);
  ASSERT_EQ(2u, display->drawn.size()) << "the layer's sprite at half speed and the sibling";
  // The layer's camera matrix is the camera's with its translation halved.
  ASSERT_EQ(2u, display->modelViews.size());
  // The order of the two hand-overs is not assumed: the layer's matrix is whichever pointer is not
  // the camera's own.
  const float* layerMatrix = display->modelViews[0] == camera->GetMatrix() ? display->modelViews[1] : display->modelViews[0];
  EXPECT_EQ(std::ceil(camera->GetMatrix()[12] * 0.5f), layerMatrix[12]);
  EXPECT_FLOAT_EQ(0.5f, far->GetCoef()[0]);
}

// The list fills one record again and again. DrawNode is called directly, first for a node with a
// FrameSetEx and then for one with a plain FrameSet, so a pointer left over from the first would
// show in the second.
TEST_F(DisplayList, ARecordNeverCarriesTheDrawableOfTheNodeBefore) {
  pum_cBoundedNode* ex = SpriteNode("cards.tex", 0, 0, 0);
  pum_cBoundedNode* plain = list->CreateNode(0, 0, 0, 1, 1);
  list->GetDefaultRoot()->LinkChild(plain);
  pum_cFrameSet* frameSet = list->GetFrameSet("other", nullptr, 0, false);
  ASSERT_NE(nullptr, frameSet);
  EXPECT_EQ(0, frameSet->GetFrameCount()) << "no frame data: no frames";
  plain->SetAttachment(frameSet);
  pum_cRasteriser::UpdateDisplayLists();
  list->DrawNode(ex);
  list->DrawNode(plain);
  ASSERT_EQ(2u, display->drawn.size()) << "a \"FrameSet\" fills its record for target 0";
  EXPECT_NE(nullptr, display->drawn[0].frameSetEx);
  EXPECT_EQ(nullptr, display->drawn[1].frameSetEx) << "the previous node's frame set is gone";
  EXPECT_EQ(frameSet, display->drawn[1].frameSet);
  EXPECT_EQ(kwRecordFrameSet, display->drawn[1].kind);

  // Its view mask (3) leaves out target number 3.
  display->Clear();
  list->GetRecord().targetNumber = 3;
  list->DrawNode(plain);
  EXPECT_TRUE(display->drawn.empty());
  EXPECT_NE(Reports().end(), std::find(Reports().begin(), Reports().end(), "To do..."));
}

// Kind 0 makes a 3D list, kind 1 a 2D list, and kind 2 gives null and leaves the chain alone. A
// new list becomes the head, and destroying it puts the earlier head back.
TEST_F(DisplayList, ListsByKindAndWhatReleaseDestroys) {
  pum_cDisplayListBase* before = pum_cRasteriser::GetDisplayLists();
  EXPECT_EQ(nullptr, pum_cRasteriser::CreateDisplayList(2));
  EXPECT_EQ(before, pum_cRasteriser::GetDisplayLists());
  pum_cDisplayListBase* list3D = pum_cRasteriser::CreateDisplayList(0);
  EXPECT_NE(nullptr, dynamic_cast<pum_cDisplayList3D*>(list3D));
  EXPECT_EQ(list3D, pum_cRasteriser::GetDisplayLists());
  pum_cRasteriser::DestroyDisplayList(list3D);
  EXPECT_EQ(before, pum_cRasteriser::GetDisplayLists());
  EXPECT_EQ(nullptr, list->CreateResource("x", "NoSuchType", nullptr));

  auto* other = static_cast<pum_cDisplayList2D*>(pum_cRasteriser::CreateDisplayList(1));
  EXPECT_EQ(other, pum_cRasteriser::GetDisplayLists()) << "linked in front";
  core_cParamList params("FrameSet=cards.tex");
  pum_cFrameSetEx* frames = other->CreateFrameSetEx("f", &params, false);
  pum_cBoundedNode* a = other->CreateNode(0, 0, 0, 1, 1);
  other->GetDefaultRoot()->LinkChild(a);
  a->SetAttachment(frames);
  other->CreateCamera(true);
  pum_cNamedRegistry* atlases = display->GetCache(kwCacheTextureAtlases);
  EXPECT_EQ(1, atlases->Count());
  EXPECT_EQ(3, other->GetNodeCount()) << "default root, camera root and a";
  // Destruction has to cascade: the list takes its nodes, the nodes release their frame sets, and
  // those release the atlas. The empty cache and the factory's empty resource list check the two
  // ends of that chain.
  pum_cRasteriser::DestroyDisplayList(other);
  EXPECT_EQ(0, atlases->Count()) << "the nodes' frame sets released their atlas";
  EXPECT_EQ(before, pum_cRasteriser::GetDisplayLists());
  EXPECT_EQ(nullptr, pum_cRasteriser::FindFactory("FrameSetEx")->GetResources());
}

TEST_F(DisplayList, RootsPastThePoolsFirstBlock) {
  // Read once, before the loop, because the pool may grow while the cameras are made. Each camera
  // brings its own root, so with the default root the list holds capacity + 101.
  const int capacity = pum_GetNodePool()->GetCapacity();
  for (int i = 0; i < capacity + 100; ++i) list->CreateCamera(true);
  EXPECT_EQ(capacity + 101, pum_ListCount(list->GetRoots())) << "every root listed: the pool grew";
  pum_cBoundedNode* last = static_cast<pum_cBoundedNode*>(list->GetRoots()->Tail() ? static_cast<pum_cPoolNode*>(list->GetRoots()->Tail())->payload : nullptr);
  ASSERT_NE(nullptr, last);
  last->SetX(5);
  pum_cRasteriser::UpdateDisplayLists();
  EXPECT_EQ(5.0f, last->worldX) << "the last root is updated too";
}

TEST_F(DisplayList, MotionBlurWhileItsCameraDrawsAndTheLookOfTheFrameSet) {
  pum_cBoundedNode* node = SpriteNode("cards.tex", 0, 0, 0);
  auto* frames = static_cast<pum_cFrameSetEx*>(node->GetAttachment());
  // Corners are numbered 0 to 3. This sets corner 2, while the calls with 4 and -1 must change
  // nothing, so the other corners keep 1.0.
  frames->SetTriple(0.25f, 0.5f, 0.75f, 2);
  frames->SetTriple(9, 9, 9, 4);  // no corner 4
  frames->SetTriple(9, 9, 9, -1);
  frames->SetFlag(3);
  camera->SetMotionBlur(true);
  DrawFrame();
  ASSERT_EQ(1u, display->drawn.size());
  EXPECT_TRUE(display->drawn[0].motionBlur);
  EXPECT_EQ(0u, kwRenderGetFlags() & kwFlagEngine8) << "off again after the camera's bracket";
  const pum_s2DLook& look = display->drawn[0].frameSetEx->GetLook();
  EXPECT_EQ(0.5f, look.cornerColours[2][1]);
  for (int c : {0, 1, 3}) EXPECT_EQ(1.0f, look.cornerColours[c][0]) << c;
  EXPECT_EQ(1, look.combine) << "bit 0 of the flag";
  camera->SetMotionBlur(false);
  display->Clear();
  DrawFrame();
  EXPECT_FALSE(display->drawn[0].motionBlur);
}

TEST_F(DisplayList, AttachingAnotherResourceReleasesTheFirst) {
  core_cParamList params("FrameSet=cards.tex");
  pum_cFrameSetEx* first = list->CreateFrameSetEx("first", &params, false);
  pum_cFrameSetEx* second = list->CreateFrameSetEx("second", &params, false);
  pum_cBoundedNode* node = list->CreateNode(0, 0, 0, 1, 1);
  list->GetDefaultRoot()->LinkChild(node);
  node->SetAttachment(first);
  node->SetAttachment(first);
  EXPECT_EQ(1, first->GetRefCount()) << "the same resource again: one reference";
  // This drops the only reference to the first frame set, which destroys it. The check below
  // therefore looks it up by name instead of reading through the old pointer.
  node->SetAttachment(second);
  EXPECT_EQ(nullptr, pum_cRasteriser::FindFactory("FrameSetEx")->Find("first")) << "released and destroyed";
  EXPECT_EQ(1, second->GetRefCount());
}

TEST_F(DisplayList, ACameraWithoutARootDrawsNothing) {
  SpriteNode("cards.tex", 0, 0, 0);
  pum_c2DCamera* rootless = new pum_c2DCamera(list, nullptr);
  view->SetCamera(rootless, 1);
  DrawFrame();
  EXPECT_EQ(1u, display->drawn.size());
  // The view must let go of the camera before the test, which owns it, deletes it; otherwise the
  // view would keep a dangling pointer.
  view->SetCamera(nullptr, 1);
  delete rootless;
}

}  // namespace
