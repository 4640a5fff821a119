// The world/layer loader task: the ".boo" read once, layer tasks and their
// links under every creation and stop order, depths, items, and the path
// curves a mover walks on.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/scene/scene_fixture.h"

namespace {

using paramtest::Data;
using paramtest::N;
using paramtest::Node;
using scenetest::SceneTreeTest;

// A curve's data: per point in, anchor, out as signed 32-bit pairs.
std::string CurveBytes(const std::vector<std::vector<int32_t>>& points) {
  // Values go out as their raw four bytes in host order, so a point of six values takes 24 bytes.
  // No count is written: the number of points is a key of its own.
  std::string out;
  for (const auto& p : points)
    for (int32_t v : p) out.append(reinterpret_cast<const char*>(&v), 4);
  return out;
}

// A curve node: a data node of its points with its keys.
Node Curve(std::vector<std::pair<std::string, std::string>> keys, const std::vector<std::vector<int32_t>>& points) {
  // The assignment replaces the node's whole key list. "NbPoints" is therefore whatever the caller
  // passes and may disagree with the data, which the curve test uses to claim 9 points over one.
  Node n = Data("Curve", CurveBytes(points));
  n.params = std::move(keys);
  return n;
}

// A straight curve from (x0, y) to (x1, y).
Node Flat(const std::string& label, int x0, int x1, int y, int posX = 0, int posY = 0, int type = 0) {
  // In, anchor and out coincide at both ends, so the curve has no bend and its height is y all
  // along. PosX and PosY are written as keys and leave the points alone: Flat("Hill", 0, 100, 80,
  // 10, 5, 3) stores height 80, and the layer answers 85.
  return Curve({{"Label", label}, {"PosX", std::to_string(posX)}, {"PosY", std::to_string(posY)}, {"NbPoints", "2"},
                {"Type", std::to_string(type)}},
               {{x0, y, x0, y, x0, y}, {x1, y, x1, y, x1, y}});
}

// A plain 2D node that notes the tasks passed up to it and then lets the base class handle the
// message as usual, so it can stand as the layers' parent without changing how they behave.
class Recorder : public pum_c2DNode {
 public:
  Recorder(pum_cTaskFactory* f, const char* n, const core_cParamList* p) : pum_c2DNode(f, n, p) {}
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override {
    if (message == kwMsgPassUp) passedUp.push_back(reinterpret_cast<pum_cTask*>(a));
    return pum_c2DNode::HandleMessage(message, a, b, c);
  }
  std::vector<pum_cTask*> passedUp;
};

// Fixture for tests that write a world with WriteBoo, load it with Start and look layers up with
// Find. The layers are made under holder and not under the root, so messages a top layer sends to
// its parent can be seen there.
class LayerTask : public SceneTreeTest {
 protected:
  void SetUp() override {
    SceneTreeTest::SetUp();
    // The classes must be known before a task of theirs is created: Recorder for the holder just
    // below, the others for items in the world files. An item's class name is its "TaskType"
    // joined to its "Type", so "Misc" and "Box" need "MiscBox" here.
    kwRegisterTaskClass(new pum_cTaskFactoryOf<Recorder>("Recorder"));
    kwRegisterTaskClass(new pum_cTaskFactoryOf<pum_c2DNode>("MiscBox"));
    kwRegisterTaskClass(new pum_cTaskFactoryOf<pum_c2DNode>("Dragon"));
    holder = static_cast<Recorder*>(Child(root, "Holder", "Recorder", ""));
  }
  void WriteBoo(const std::string& name, const Node& world) { WriteFile(name + ".boo", paramtest::File(world)); }
  pum_c2DLayerEx* Start(const std::string& name, const std::string& extra = "") {
    // The name goes in without its extension, which WriteBoo adds on its side. Further keys follow
    // after a space, as in "Lay=w PrioFactor=10 Prio=2".
    core_cParamList params(("Lay=" + name + " " + extra).c_str());
    // The cast gives null both when no task was made and when it is of another class, so the tests
    // can check the result before using it.
    return dynamic_cast<pum_c2DLayerEx*>(holder->CreateChild("World", "2DLayerEx", 1, &params, true, 0));
  }
  static pum_c2DLayerEx* L(pum_cTask* t) { return dynamic_cast<pum_c2DLayerEx*>(t); }
  // The search starts at holder because the layers beside the top one are its children too; a
  // search from the top layer would not reach them.
  pum_c2DLayerEx* Find(const char* name) { return L(holder->FindByName(name)); }

  // Every link of every live layer points to a live layer and is answered.
  void CheckLinks(const std::vector<pum_c2DLayerEx*>& live) {
    // Links are judged by pointer value against this set, so a link left on a destroyed layer
    // counts as a failure. The caller must pass the layers expected to survive, none of them null.
    std::set<pum_c2DLayerEx*> alive(live.begin(), live.end());
    for (pum_c2DLayerEx* l : live) {
      SCOPED_TRACE(l->name.GetText());
      for (pum_c2DLayerEx* link : {l->parentLayer, l->nextLayer, l->previousLayer, l->firstChildLayer}) {
        if (link) {
          EXPECT_EQ(1u, alive.count(link));
        }
      }
      if (l->nextLayer) {
        EXPECT_EQ(l, l->nextLayer->previousLayer);
      }
      if (l->previousLayer) {
        EXPECT_EQ(l, l->previousLayer->nextLayer);
      }
      // This direction covers the first child alone, since a layer keeps no link to its later
      // children. Those are covered from their own side by the walk below.
      if (l->firstChildLayer) {
        EXPECT_EQ(l, l->firstChildLayer->parentLayer);
      }
      if (l->parentLayer) {
        bool found = false;
        // Walks the parent's chain from its first child to the null at the end. It catches a layer
        // that still names a parent but has dropped out of that parent's list.
        for (pum_c2DLayerEx* c = l->parentLayer->firstChildLayer; c; c = c->nextLayer) found |= c == l;
        EXPECT_TRUE(found);
      }
    }
  }

  // Layer 0 with sub-layers 1 and 2, then layers 5 and 6 beside it.
  Node World() {
    // The root's keys are there to be handed on to the first layer. Layers without a label are
    // found as "Lay" plus their id, and the item has no "TaskName", so its task is found as
    // "NULL".
    return N("Root", {{"GfxFile", "none"}, {"ClusterFile", "none"}, {"TileWidth", "8"}},
             {N("Layer", {{"Id", "0"}, {"Label", "Ground"}, {"X", "10"}, {"Y", "20"}, {"CoefX", "0.5"}, {"Alpha", "0.75"}},
                {N("Layer", {{"Id", "1"}}), N("Layer", {{"Id", "2"}}), N("Item", {{"TaskType", "Misc"}, {"Type", "Box"}})}),
              N("Layer", {{"Id", "5"}}), N("Layer", {{"Id", "6"}})});
  }

  Recorder* holder = nullptr;
};

// Start asks for a task called "World", but the task takes the label of the file's first layer.
// The rest of the world is then built round that task: sub-layers as its children, the layers
// beside it as children of its own parent.
TEST_F(LayerTask, BuildsTheLayersAndLinksThem) {
  WriteBoo("w", World());
  pum_c2DLayerEx* ground = Start("w");
  ASSERT_NE(nullptr, ground);
  EXPECT_STREQ("Ground", ground->name.GetText());
  // Loading overwrites the "Lay" key with this marker, and a later Init finds no world name to
  // load.
  EXPECT_STREQ("_NULL_", ground->params.GetString("Lay", ""));
  EXPECT_STREQ("none", ground->params.GetString("GfxFile", ""));
  EXPECT_EQ(8, ground->params.GetInt("TileWidth", 0));
  EXPECT_STREQ("0.75", ground->params.GetString("Alpha", ""));
  pum_cBoundedNode* node = ground->GetNode();
  EXPECT_EQ(10.0f, node->x);
  EXPECT_EQ(20.0f, node->y);
  EXPECT_EQ(0.5f, node->GetCoef()[0]);
  EXPECT_EQ(0.5f, ground->oneMinusCoefX);
  EXPECT_EQ(0.5f, ground->GetGroundCoefX());
  pum_c2DLayerEx* one = Find("Lay1");
  pum_c2DLayerEx* two = Find("Lay2");
  pum_c2DLayerEx* five = Find("Lay5");
  pum_c2DLayerEx* six = Find("Lay6");
  // One check for all four, as the lines below follow their pointers.
  ASSERT_TRUE(one && two && five && six);
  EXPECT_EQ(ground, one->parent);
  EXPECT_EQ(ground, two->parent);  // the sub-layer's sibling has the sub-layer's parent
  EXPECT_EQ(holder, five->parent);
  EXPECT_EQ(one, ground->firstChildLayer);
  EXPECT_EQ(ground, one->parentLayer);
  EXPECT_EQ(ground, two->parentLayer);
  EXPECT_EQ(two, one->nextLayer);
  EXPECT_EQ(one, two->previousLayer);
  EXPECT_EQ(five, ground->nextLayer);
  EXPECT_EQ(six, five->nextLayer);
  EXPECT_EQ(ground, five->previousLayer);
  // Its task parent is the holder, which is no layer, so the task tree has a parent here while the
  // layer links have none.
  EXPECT_EQ(nullptr, five->parentLayer);
  EXPECT_EQ(1, one->params.GetInt("LayerId", -1));
  EXPECT_EQ(6, six->params.GetInt("LayerId", -1));
  CheckLinks({ground, one, two, five, six});
  // The item of the layer, reported to the layer's parent.
  pum_cTask* box = ground->FindByName("NULL");
  ASSERT_NE(nullptr, box);
  EXPECT_STREQ("MiscBox", box->GetTypeName());
  EXPECT_EQ(ground, box->parent);
  // Comparing the whole list also proves that the message came exactly once.
  EXPECT_EQ(std::vector<pum_cTask*>{box}, holder->passedUp);
}

TEST_F(LayerTask, EveryStopOrderLeavesTheLinksSound) {
  // The orders take layers from the head, middle and end of both chains. Names missing from an
  // order, such as "Lay1" in the third, belong to layers that have already gone with "Ground" or
  // go with it later.
  const std::vector<std::vector<const char*>> orders = {
      {"Lay1", "Lay2", "Ground", "Lay5", "Lay6"}, {"Lay2", "Lay1", "Lay5", "Ground", "Lay6"},
      {"Ground", "Lay6", "Lay5"},                 {"Lay5", "Lay1", "Lay6", "Ground"},
      {"Lay6", "Lay5", "Lay2", "Ground"},
  };
  WriteBoo("w", World());
  for (const auto& order : orders) {
    SCOPED_TRACE(order[0]);
    Start("w");
    // The names expected to be alive, cut down step by step in parallel with the real tree.
    std::vector<std::string> names = {"Ground", "Lay1", "Lay2", "Lay5", "Lay6"};
    for (const char* stop : order) {
      pum_c2DLayerEx* l = Find(stop);
      ASSERT_NE(nullptr, l) << stop;
      // A layer goes with its sub-layers.
      if (std::strcmp(stop, "Ground") == 0)
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [](const std::string& n) { return n == "Lay1" || n == "Lay2"; }),
                    names.end());
      names.erase(std::remove(names.begin(), names.end(), stop), names.end());
      l->Destroy();
      std::vector<pum_c2DLayerEx*> live;
      // The survivors are looked up again after each stop instead of being kept as pointers. A
      // layer that went down with another by mistake then shows up as null, and is caught before
      // CheckLinks would follow it.
      for (const std::string& n : names) live.push_back(Find(n.c_str()));
      for (pum_c2DLayerEx* x : live) ASSERT_NE(nullptr, x);
      CheckLinks(live);
    }
    while (holder->firstChild) holder->firstChild->Destroy();
  }
}

TEST_F(LayerTask, AddChildLayerAppendsWithItsPrevious) {
  core_cParamList none;
  std::vector<pum_c2DLayerEx*> layers;
  // With no "Lay" key these are bare layers, and all four are tasks of the holder. Only layer
  // links will join them, so destroying "A" later does not destroy the others, unlike sub-layers
  // from a file.
  for (const char* n : {"A", "B", "C", "D"}) layers.push_back(L(holder->CreateChild(n, "2DLayerEx", 1, &none, true, 0)));
  layers[0]->AddChildLayer(layers[1]);
  layers[0]->AddChildLayer(layers[2]);
  layers[0]->AddChildLayer(layers[3]);
  EXPECT_EQ(layers[1], layers[0]->firstChildLayer);
  EXPECT_EQ(layers[2], layers[3]->previousLayer);
  EXPECT_EQ(layers[1], layers[2]->previousLayer);
  CheckLinks(layers);
  layers[1]->Destroy();  // the first child: the parent's first child moves on
  EXPECT_EQ(layers[2], layers[0]->firstChildLayer);
  // The new head must also forget the destroyed layer before it, or its link would dangle.
  EXPECT_EQ(nullptr, layers[2]->previousLayer);
  layers[0]->Destroy();  // its children lose their parent link
  EXPECT_EQ(nullptr, layers[2]->parentLayer);
  EXPECT_EQ(nullptr, layers[3]->parentLayer);
  CheckLinks({layers[2], layers[3]});
}

TEST_F(LayerTask, TheFileIsReadOnceAndDepthsFollowThePriorities) {
  WriteBoo("w", N("Root", {}, {N("Layer", {{"Id", "0"}}, {N("Layer", {{"Id", "3"}, {"Label", ""}})})}));
  pum_c2DLayerEx* top = Start("w", "PrioFactor=10 Prio=2");
  ASSERT_NE(nullptr, top);
  pum_c2DLayerEx* three = Find("Lay3");
  ASSERT_NE(nullptr, three);
  // Depth is the layer's id times "PrioFactor" plus "Prio": 3 * 10 + 2 = 32 here and 0 * 10 + 2 =
  // 2 for the top layer. Both keys were given to the top layer alone and still reach the
  // sub-layer.
  EXPECT_EQ(32, three->GetNode()->GetLocalDepth());
  EXPECT_EQ(2, top->GetNode()->GetLocalDepth());
  // With the file gone, another attempt to read it could not succeed, so the reload below must do
  // without it.
  std::remove((dir + "/w.boo").c_str());
  EXPECT_TRUE(top->Init(true));  // no second read
  EXPECT_STREQ("_NULL_", top->params.GetString("Lay", ""));
  // A world that cannot be found still yields a task, just one without children, and the failure
  // is reported under the file's full name.
  core_cParamList missing("Lay=nothing");
  pum_cTask* none = holder->CreateChild("None", "2DLayerEx", 1, &missing, true, 0);
  ASSERT_NE(nullptr, none);
  EXPECT_EQ(nullptr, none->firstChild);
  ASSERT_FALSE(Reports().empty());
  EXPECT_NE(std::string::npos, Reports().back().find("nothing.boo"));
}

TEST_F(LayerTask, ItemsByTypeAndTheirChildren) {
  // "Nothing" has no "TaskType", "Other" is not an item and "Ghost" names an unregistered class:
  // none of these may stop the load. "Big" shows the other way to a class, where "Boss" takes the
  // name from "Dol".
  WriteBoo("w", N("Root", {},
                  {N("Layer", {{"Id", "0"}},
                     {N("Item", {{"TaskName", "Crate"}, {"TaskType", "Misc"}, {"Type", "Box"}, {"ScpPtr", "77"}},
                        {N("Item", {{"TaskName", "Inner"}, {"TaskType", "Misc"}, {"Type", "Box"}})}),
                      N("Item", {{"TaskName", "Nothing"}}), N("Other", {{"TaskType", "Misc"}}),
                      N("Item", {{"TaskName", "Big"}, {"TaskType", "Boss"}, {"Dol", "Dragon"}}),
                      N("Item", {{"TaskName", "Ghost"}, {"TaskType", "NoSuchClass"}})})}));
  pum_c2DLayerEx* top = Start("w");
  ASSERT_NE(nullptr, top);
  pum_cTask* crate = top->FindByName("Crate");
  ASSERT_NE(nullptr, crate);
  EXPECT_STREQ("MiscBox", crate->GetTypeName());
  EXPECT_FALSE(crate->params.Has("ScpPtr"));  // no address from a file
  ASSERT_NE(nullptr, crate->FindByName("Inner"));
  EXPECT_EQ(crate, crate->FindByName("Inner")->parent);
  EXPECT_EQ(nullptr, top->FindByName("Nothing"));
  ASSERT_NE(nullptr, top->FindByName("Big"));
  EXPECT_STREQ("Dragon", top->FindByName("Big")->GetTypeName());
  EXPECT_EQ(nullptr, top->FindByName("Ghost"));
}

// A viewport placed by a world file: the file's "Camera" and "RenderTarget"
// are numbers, never the addresses the viewport would follow.
TEST_F(LayerTask, AnItemNeverHandsAViewportAnAddress) {
  struct Target : pum_cViewTarget {
    Target() { width_ = 640, height_ = 960; }
  } target;
  // The target lives on this function's stack, so the global must be put back before it goes out
  // of scope.
  pum_cViewTarget* const saved = g_pumCurrentTarget;
  g_pumCurrentTarget = &target;
  for (const char* key : {"Camera", "RenderTarget"}) {
    SCOPED_TRACE(key);
    // One key per round, so that neither can hide behind the other. Followed as an address, 4096
    // would stand for a camera or target that does not exist.
    WriteBoo("w", N("Root", {},
                    {N("Layer", {{"Id", "0"}},
                       {N("Item", {{"TaskName", "View"}, {"TaskType", "2DViewport"}, {key, "4096"}})})}));
    pum_c2DLayerEx* top = Start("w");
    ASSERT_NE(nullptr, top);
    auto* viewport = dynamic_cast<pum_c2DViewport*>(top->FindByName("View"));
    ASSERT_NE(nullptr, viewport);
    EXPECT_FALSE(viewport->params.Has(key));
    ASSERT_NE(nullptr, viewport->GetView()) << "on the current target";
    EXPECT_EQ(&target, viewport->GetView()->GetViewTarget());
    pum_c2DCamera* camera = viewport->GetCamera(0);
    EXPECT_NE(nullptr, camera) << "a scene camera of its own";
    EXPECT_NE(4096, reinterpret_cast<intptr_t>(camera));
    top->Destroy();
  }
  g_pumCurrentTarget = saved;
}

TEST_F(LayerTask, CurvesFromTheLayersOwnNodes) {
  WriteBoo("w", N("Root", {},
                  {N("Layer", {{"Id", "0"}, {"Curves", "5"}},
                     {Flat("", 0, 100, 50), N("Group", {}, {Flat("Hill", 0, 100, 80, 10, 5, 3)}),
                      Curve({{"NbPoints", "9"}}, {{0, 0, 0, 0, 0, 0}}),
                      N("Layer", {{"Id", "1"}, {"Curves", "1"}}, {Flat("Theirs", 0, 100, 10)})}),
                   N("Layer", {{"Id", "2"}, {"Curves", "1"}})}));
  pum_c2DLayerEx* top = Start("w");
  ASSERT_NE(nullptr, top);
  const pum_cCurveSet& curves = top->GetCurves();
  // Five are asked for and three found: two directly in the layer or its group, with "Hill"
  // reached through the group, and the short one. "Theirs" sits in a nested layer and belongs to
  // that one.
  ASSERT_EQ(3, curves.GetCount());  // "Curves" is bounded by the layer's own curve nodes
  EXPECT_STREQ("Curve000", curves.Get(0)->label.GetText());
  EXPECT_STREQ("Hill", curves.Get(1)->label.GetText());
  EXPECT_EQ(1, curves.Get(2)->count);  // "NbPoints" bounded by the data
  EXPECT_EQ(0, Find("Lay2")->GetCurves().GetCount());  // not the next layer's
  ASSERT_EQ(1, Find("Lay1")->GetCurves().GetCount());
  EXPECT_STREQ("Theirs", Find("Lay1")->GetCurves().Get(0)->label.GetText());

  // With three curves, the first answers 3 and the second 2; -1 means none. At (50, 90) the first
  // is 40 away and the hill, at 80 + 5 = 85, only 5. At (101, 40) the hill wins although it is 45
  // away, because the first curve ends at 100.
  struct Case {
    float x, y;
    int result, height, type;
  } cases[] = {
      {50, 40, 3, 50, 0},    // nearer the first
      {50, 90, 2, 85, 3},    // nearer the hill (origin 10, 5)
      {100, 40, 3, 50, 0},   // the last anchor still follows
      {110, 90, 2, 85, 3},   // the hill's last anchor (100 + its origin 10)
      {101, 40, 2, 85, 3},   // past the first curve's end: only the hill
      {111, 40, -1, -1, 0},  // past both
      {-1, 40, -1, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    // No case expects -5, so a miss must write its outputs as well: type 0, height -1 and angle 0.
    int type = -5, height = -5, angle = -5;
    EXPECT_EQ(c.result, top->Follow(c.x, c.y, &type, &height, &angle));
    EXPECT_EQ(c.height, height);
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(0, angle);
  }
}

TEST_F(LayerTask, TiesGoToTheFirstCurveAndSlopesHaveAngles) {
  WriteBoo("w", N("Root", {},
                  {N("Layer", {{"Id", "0"}, {"Curves", "3"}},
                     {Flat("A", 0, 100, 40, 0, 0, 1), Flat("B", 0, 100, 60, 0, 0, 2),
                      Curve({{"Label", "Ramp"}, {"NbPoints", "2"}, {"PosX", "200"}},
                            {{0, 0, 0, 0, 0, 0}, {100, 100, 100, 100, 100, 100}})})}));
  pum_c2DLayerEx* top = Start("w");
  int type = 0, height = 0, angle = 0;
  EXPECT_EQ(3, top->Follow(50, 50, &type, &height, &angle));  // 10 from both: the first
  EXPECT_EQ(40, height);
  EXPECT_EQ(1, type);
  // One unit lower breaks the tie: 11 from "A", 9 from "B".
  EXPECT_EQ(2, top->Follow(50, 51, &type, &height, &angle));
  EXPECT_EQ(60, height);
  // The ramp starts at 200, so x = 250 is halfway along it, at height 50. As the third of three
  // curves it answers 1.
  EXPECT_EQ(1, top->Follow(250, 50, &type, &height, &angle));
  EXPECT_NEAR(50, height, 1);
  EXPECT_NEAR(512, angle, 2);  // down and right at 45 degrees: an eighth of a turn
}

TEST_F(LayerTask, AMoverLandsOnTheLayersCurve) {
  WriteBoo("w", N("Root", {}, {N("Layer", {{"Id", "0"}, {"Curves", "1"}}, {Flat("G", 0, 1000, 300)})}));
  pum_c2DLayerEx* top = Start("w");
  pum_cTask* walker = Child(top, "Walker", "2DItemEx", "x=100 y=0");
  pum_cModMove* m = static_cast<pum_cModMove*>(Child(walker, "Move", "ModMove", "UseGround=1 Gravity=3600"));
  // Key and value travel as addresses of string literals, which stay valid for the whole program.
  m->HandleMessage(kwMsgModuleSet, (intptr_t) "SpeedMax", (intptr_t) "0", 0);
  for (int i = 0; i < 40; ++i) Frames(1);
  // An exact match: the mover is set on the curve's height, not left wherever its last step of
  // falling ended.
  EXPECT_EQ(300.0f, static_cast<pum_c2DTransform*>(walker->transformNode)->y);
  EXPECT_EQ(1, m->onGround);
}

}  // namespace
