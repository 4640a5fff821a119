// Drawables with work of their own once a frame, a model's animation step and
// a batch's count, in the window SelectTarget opens (640 x 960, Xvfb and
// Mesa) drawing changes only: a frame is walked once at rest, again to keep
// its primitives when it differs, and once more for each area of its damage.
// Each of those frames steps the model and empties the batch once, as a
// display drawing every frame does.
#include <vector>

#include <gtest/gtest.h>

#include "engine/framework/framework.h"
#include "tests/scene/scene_window_fixture.h"

// The GL driver keeps allocations until exit; its leaks are not ours to report.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

// What the fills of one frame handed the display system, walk by walk.
struct FrameFills {
  std::vector<float> modelX;  // the model's first vertex, x
  std::vector<int> batchCounts;
};

// The GL display system, noting each model and batch record it is handed.
class NotingDisplay : public pum_cGLDisplaySystem {
 public:
  void DrawLayer(const pum_sRenderRecord* record) override {
    if (!frames.empty() && record->kind == kwRecordModel && record->positions)
      frames.back().modelX.push_back(record->positions[0]);
    if (!frames.empty() && record->kind == kwRecordBatch) frames.back().batchCounts.push_back(record->batchCount);
    pum_cGLDisplaySystem::DrawLayer(record);
  }
  std::vector<FrameFills> frames;
};

// How a frame of the run went.
struct Walked {
  bool drawn = false;
  int areas = 0;  // of a frame drawn in part; 0 drawn whole
};

class FrameWalks : public SceneWindowTest {
 protected:
  void PrepareData() override {
    display = new NotingDisplay;
    g_pumDisplaySystem = display;
  }

  // The 3D list's model over a mesh of four key frames, frame f at x = f, and
  // a batch; two lines on the 2D list, far apart, that the run moves.
  void BuildScene() {
    list3 = dynamic_cast<pum_cDisplayList3D*>(pum_cRasteriser::CreateDisplayList(0));
    ASSERT_NE(nullptr, list3);
    camera3 = list3->CreateCamera();
    pum_cView* view3 = window->AddView(nullptr, 1, 0.0f, 0.0f, 1.0f, 1.0f, true);
    ASSERT_NE(nullptr, view3);
    view3->SetClear(false);  // over the 2D view's picture
    view3->SetCamera(camera3, 0);
    pum_cNamedRegistry* meshes = g_pumDisplaySystem->GetCache(kwCacheMeshes);
    ASSERT_NE(nullptr, meshes);
    auto* mesh = new pum_cMeshData(meshes, "walk", nullptr);
    ASSERT_TRUE(mesh->Alloc(4, 1, 1, 3));
    for (int f = 0; f < 4; ++f) {
      float* p = mesh->GetPositions() + 3 * f;
      float* n = mesh->GetNormals() + 3 * f;
      p[0] = static_cast<float>(f), p[1] = p[2] = 0;
      n[0] = 1, n[1] = n[2] = 0;
    }
    meshes->Add(mesh);
    model = list3->CreateModel("model", nullptr);
    ASSERT_NE(nullptr, model);
    model->Init("walk", "", nullptr);
    pum_cBoundedNode3D* node = list3->CreateNode3D(-0.5f, -0.5f, 0, 1, 0, 0, 0, 2, 1, 1);
    list3->GetRoot()->LinkChild(node);
    node->SetAttachment(model);
    batch = list3->CreateBatch("sparks", 16, nullptr);
    ASSERT_NE(nullptr, batch);

    core_cParamList none;
    for (int i = 0; i < 2; ++i) {
      pum_cLine* line = list->CreateLine("l", &none);
      ASSERT_NE(nullptr, line);
      const float points[] = {0, 0, 60, 20};
      ASSERT_TRUE(line->SetPoints(points, 2));
      line->SetWidth(4);
      line->SetColour(255, 255, 255, 255);
      lines[i] = list->CreateNode(i == 0 ? -250.0f : 150.0f, i == 0 ? -400.0f : 350.0f, 0, 1.0f, 1.0f);
      list->GetDefaultRoot()->LinkChild(lines[i]);
      lines[i]->SetAttachment(line);
    }
  }

  // Ten frames as the main loop runs them (a frame drawn is presented); before
  // each, the batch gets frame + 1 records and the lines move where `moves`
  // says (bit 0 the first line, bit 1 the second).
  std::vector<Walked> Run(bool changesOnly) {
    static const int kMoves[10] = {0, 0, 1, 0, 3, 0, 2, 0, 3, 0};
    display->SetDrawChangesOnly(changesOnly);
    display->frames.clear();
    pum_cModel::SetSharedCounter(0);
    std::vector<Walked> walked;
    for (int frame = 0; frame < 10; ++frame) {
      batch->SetUsed(frame + 1);
      for (int i = 0; i < 2; ++i)
        if (kMoves[frame] & (1 << i)) lines[i]->SetPos(lines[i]->x + 3.0f, lines[i]->y);
      display->frames.emplace_back();
      Frame();
      kwRenderWaitForDrawing();
      Walked w;
      w.drawn = display->IsFrameDrawn();
      pum_sDamage damage;
      if (w.drawn && display->WasDrawnInPart(&damage)) w.areas = damage.count;
      if (w.drawn) kwRenderSwapBuffers(1);
      walked.push_back(w);
    }
    return walked;
  }

  NotingDisplay* display = nullptr;
  pum_cDisplayList3D* list3 = nullptr;
  pum_c3DCamera* camera3 = nullptr;
  pum_cModel* model = nullptr;
  pum_cEventRecordTable* batch = nullptr;
  pum_cBoundedNode* lines[2] = {nullptr, nullptr};
};

TEST_F(FrameWalks, EachFrameStepsAModelAndEmptiesABatchOnceHoweverOftenItIsWalked) {
  ASSERT_NO_FATAL_FAILURE(BuildScene());
  const float start[2][2] = {{lines[0]->x, lines[0]->y}, {lines[1]->x, lines[1]->y}};

  Run(false);
  const std::vector<FrameFills> everyFrame = display->frames;
  const uint32_t counterEveryFrame = pum_cModel::GetSharedCounter();
  const int frameEveryFrame = model->GetCurrentFrame();
  const float blendEveryFrame = model->GetBlend();
  ASSERT_EQ(10u, counterEveryFrame) << "one step a frame";
  for (const FrameFills& f : everyFrame) {
    ASSERT_EQ(1u, f.modelX.size()) << "drawing every frame walks it once";
    ASSERT_EQ(1u, f.batchCounts.size());
  }

  for (int i = 0; i < 2; ++i) lines[i]->SetPos(start[i][0], start[i][1]);
  const std::vector<Walked> walked = Run(true);
  ASSERT_EQ(1, kwRenderBackBufferKept()) << "Mesa's software renderer presents by copying the back buffer";
  int atRest = 0, inPart = 0, inTwoParts = 0;
  for (int frame = 0; frame < 10; ++frame) {
    SCOPED_TRACE(frame);
    const FrameFills& fills = display->frames[frame];
    atRest += walked[frame].drawn ? 0 : 1;
    inPart += walked[frame].areas > 0 ? 1 : 0;
    inTwoParts += walked[frame].areas > 1 ? 1 : 0;
    ASSERT_FALSE(fills.modelX.empty());
    ASSERT_FALSE(fills.batchCounts.empty());
    for (float x : fills.modelX) EXPECT_EQ(everyFrame[frame].modelX[0], x) << fills.modelX.size() << " walks";
    for (int count : fills.batchCounts)
      EXPECT_EQ(everyFrame[frame].batchCounts[0], count) << fills.batchCounts.size() << " walks";
  }
  EXPECT_EQ(counterEveryFrame, pum_cModel::GetSharedCounter());
  EXPECT_EQ(frameEveryFrame, model->GetCurrentFrame());
  EXPECT_EQ(blendEveryFrame, model->GetBlend());
  EXPECT_EQ(0, batch->GetUsed());
  // The run had frames of every kind.
  EXPECT_GT(atRest, 0);
  EXPECT_GT(inPart, 0);
  EXPECT_GT(inTwoParts, 0) << "a frame drawn in two areas";
}

}  // namespace
