// The 3D path through the recording display system: node composition and
// bounds, lights reaching models whose boxes meet theirs (inclusively) with
// hand-worked vertex colours, the shared animation counter over a 4-frame
// mesh, the MD2 corpus mesh drawn as a model, the camera's culling, and the
// batches the 3D list queues after its models.
#include <array>
#include <cmath>

#include "engine/render/render.h"
#include "tests/scene/scene_fixture.h"

namespace {

using scenetest::Drawn;

const float kQuarterZ[4] = {std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)};  // a quarter turn about z

class Scene3D : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    list3 = dynamic_cast<pum_cDisplayList3D*>(pum_cRasteriser::CreateDisplayList(0));
    ASSERT_NE(nullptr, list3);
    camera3 = list3->CreateCamera();
    view3 = new pum_cView(nullptr, nullptr, 0, 0.0f, 0.0f, 640.0f, 960.0f, false);
    view3->SetCamera(camera3, 0);
    meshes = display->GetCache(kwCacheMeshes);
    ASSERT_NE(nullptr, meshes);
    pum_cModel::SetSharedCounter(0);
  }
  void TearDown() override {
    delete view3;
    pum_cRasteriser::DestroyDisplayList(list3);
    SceneTest::TearDown();
  }

  // A mesh in the cache: `frames` key frames of the vertices, frame f moving
  // every vertex by (f, 0, 0); normals (1, 0, 0).
  pum_cMeshData* AddMesh(const char* name, int frames, const std::vector<std::array<float, 3>>& vertices) {
    auto* mesh = new pum_cMeshData(meshes, name, nullptr);
    const int n = static_cast<int>(vertices.size());
    EXPECT_TRUE(mesh->Alloc(frames, n, 1, 3));
    for (int f = 0; f < frames; ++f)
      for (int v = 0; v < n; ++v) {
        float* p = mesh->GetPositions() + 3 * (f * n + v);
        float* q = mesh->GetNormals() + 3 * (f * n + v);
        p[0] = vertices[v][0] + f, p[1] = vertices[v][1], p[2] = vertices[v][2];
        q[0] = 1, q[1] = 0, q[2] = 0;
      }
    meshes->Add(mesh);
    return mesh;
  }

  // A model over the named mesh on a new node under the root.
  pum_cModel* ModelNode(const char* mesh, float x, float y, float z, const float* q = nullptr,
                        pum_cBoundedNode3D** nodeOut = nullptr) {
    pum_cModel* model = list3->CreateModel("model", nullptr);
    EXPECT_NE(nullptr, model);
    if (!model) return nullptr;
    model->Init(mesh, "", nullptr);
    static const float kIdentity[4] = {1, 0, 0, 0};
    const float* r = q ? q : kIdentity;
    pum_cBoundedNode3D* node = list3->CreateNode3D(x, y, z, r[0], r[1], r[2], r[3], 1, 1, 1);
    list3->GetRoot()->LinkChild(node);
    node->SetAttachment(model);
    if (nodeOut) *nodeOut = node;
    return model;
  }

  void Frame3D() {
    pum_cRasteriser::UpdateDisplayLists();
    view3->NotifyCameras();
  }

  std::vector<Drawn> DrawnOfKind(int kind) const {
    std::vector<Drawn> out;
    for (const Drawn& d : display->drawn)
      if (d.kind == kind) out.push_back(d);
    return out;
  }

  pum_cDisplayList3D* list3 = nullptr;
  pum_c3DCamera* camera3 = nullptr;
  pum_cView* view3 = nullptr;
  pum_cNamedRegistry* meshes = nullptr;
};

void ExpectNear3(const float* expected, const float* actual, const char* what) {
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(expected[a], actual[a], 1e-5f) << what << " axis " << a;
}

TEST_F(Scene3D, ChildrenComposeWithTheirParentsRotationScaleAndPosition) {
  struct Case {
    const char* what;
    float parentPos[3], parentRot[4], parentScale[3];
    float childPos[3], childRot[4], childScale[3];
    float worldPos[3], worldRot[4], worldScale[3];
  } cases[] = {
      {"quarter turn about z, scale 2", {0, 0, 0}, {kQuarterZ[0], 0, 0, kQuarterZ[3]}, {2, 2, 2},
       {1, 0, 0}, {1, 0, 0, 0}, {1, 1, 1},
       {0, 2, 0}, {kQuarterZ[0], 0, 0, kQuarterZ[3]}, {2, 2, 2}},
      {"two quarter turns make a half", {5, 6, 7}, {kQuarterZ[0], 0, 0, kQuarterZ[3]}, {1, 1, 1},
       {0, 3, 0}, {kQuarterZ[0], 0, 0, kQuarterZ[3]}, {1, 1, 1},
       {2, 6, 7}, {0, 0, 0, 1}, {1, 1, 1}},
      {"scale per axis, position scaled before it turns", {1, 1, 1}, {1, 0, 0, 0}, {2, 3, 4},
       {1, 1, 1}, {1, 0, 0, 0}, {0.5f, 2, 1},
       {3, 4, 5}, {1, 0, 0, 0}, {1, 6, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pum_cBoundedNode3D* parent =
        list3->CreateNode3D(c.parentPos[0], c.parentPos[1], c.parentPos[2], c.parentRot[0], c.parentRot[1],
                            c.parentRot[2], c.parentRot[3], c.parentScale[0], c.parentScale[1], c.parentScale[2]);
    pum_cBoundedNode3D* child =
        list3->CreateNode3D(c.childPos[0], c.childPos[1], c.childPos[2], c.childRot[0], c.childRot[1], c.childRot[2],
                            c.childRot[3], c.childScale[0], c.childScale[1], c.childScale[2]);
    list3->GetRoot()->LinkChild(parent);
    parent->LinkChild(child);
    list3->Update();
    ExpectNear3(c.worldPos, child->GetWorldPosition(), "position");
    ExpectNear3(c.worldScale, child->GetWorldScale(), "scale");
    const float* q = child->GetWorldRotation();
    const float sign = q[0] * c.worldRot[0] + q[3] * c.worldRot[3] < 0 ? -1.0f : 1.0f;  // q and -q are one turn
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(c.worldRot[i], sign * q[i], 1e-5f) << "rotation " << i;
    // The matrix takes the child's own origin to its world position.
    const float* m = child->GetMatrix();
    ExpectNear3(c.worldPos, m + 12, "matrix translation");
  }

  // A moved parent moves its child on the next update.
  pum_cBoundedNode3D* parent = list3->CreateNode3D(0, 0, 0, 1, 0, 0, 0, 1, 1, 1);
  pum_cBoundedNode3D* child = list3->CreateNode3D(1, 0, 0, 1, 0, 0, 0, 1, 1, 1);
  list3->GetRoot()->LinkChild(parent);
  parent->LinkChild(child);
  list3->Update();
  parent->SetPosition(0, 0, 10);
  list3->Update();
  const float moved[3] = {1, 0, 10};
  ExpectNear3(moved, child->GetWorldPosition(), "after the parent moved");
}

TEST_F(Scene3D, BoxesFollowTheModelThroughTheMatrixAndJoinTheChildren) {
  AddMesh("dot", 1, {{0, 0, 0}});
  pum_cBoundedNode3D* node = nullptr;
  ModelNode("dot", 10, 0, 0, kQuarterZ, &node);
  node->SetScale(2, 1, 1);
  pum_cBoundedNode3D* group = list3->CreateNode3D(0, 0, 0, 1, 0, 0, 0, 1, 1, 1);
  list3->GetRoot()->LinkChild(group);
  pum_cBoundedNode3D* far = nullptr;
  ModelNode("dot", 0, 0, -20, nullptr, &far);
  list3->GetRoot()->Detach(far);
  group->LinkChild(far);
  list3->Update();
  // The model's own box (0..5 on each axis), x scaled 2, turned a quarter about z.
  const pum_sBox3D& own = node->GetOwnBox();
  ASSERT_TRUE(own.valid);
  const float low[3] = {5, 0, 0}, high[3] = {10, 10, 5};
  ExpectNear3(low, own.min, "min");
  ExpectNear3(high, own.max, "max");
  EXPECT_EQ(5.0f, node->GetModelBox().max[0]);
  // A node without a model bounds its children only; the root bounds them all.
  EXPECT_FALSE(group->GetOwnBox().valid);
  EXPECT_EQ(-20.0f, group->GetWorldBox()->min[2]);
  const pum_sBox3D* all = list3->GetRoot()->GetWorldBox();
  EXPECT_NEAR(-20.0f, all->min[2], 1e-5f);
  EXPECT_NEAR(10.0f, all->max[1], 1e-5f);
}

TEST_F(Scene3D, LightApplyMatchesHandWorkedColours) {
  pum_cLight* light = list3->CreateLight();
  ASSERT_NE(nullptr, light);
  light->Set(list3, 0, 0, 0, 10.0f, 1.0f, 0.5f, 0.25f);
  const float origin[3] = {0, 0, 0};
  light->SetWorldPosition(origin);
  struct Case {
    const char* what;
    float position[3], normal[3];
    float k;  // the colour added is k x (1, 0.5, 0.25)
  } cases[] = {
      {"at the light itself: the full colour", {0, 0, 0}, {0, 0, 1}, 1.0f},
      {"distance 5, facing the light", {3, 4, 0}, {-0.6f, -0.8f, 0}, 0.5f},
      {"distance 5, facing away goes negative", {3, 4, 0}, {0.6f, 0.8f, 0}, -0.5f},
      {"side on: nothing", {3, 4, 0}, {0.8f, -0.6f, 0}, 0.0f},
      {"distance 9", {0, 0, 9}, {0, 0, -1}, 0.1f},
      {"distance 10: k is 0", {10, 0, 0}, {-1, 0, 0}, 0.0f},
      {"distance 10.001: out of range", {10.001f, 0, 0}, {-1, 0, 0}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float colour[3] = {0.125f, 0.125f, 0.125f};
    light->Apply(c.position, c.normal, colour);
    const float expected[3] = {0.125f + c.k, 0.125f + c.k * 0.5f, 0.125f + c.k * 0.25f};
    ExpectNear3(expected, colour, "colour");
  }
  // Range 0 or below lights nothing, even at the light itself.
  for (float range : {0.0f, -3.0f}) {
    light->Set(list3, 0, 0, 0, range, 1, 1, 1);
    light->SetWorldPosition(origin);
    float colour[3] = {0.25f, 0.25f, 0.25f};
    light->Apply(origin, origin, colour);
    EXPECT_EQ(0.25f, colour[0]) << range;
  }
}

TEST_F(Scene3D, LightsReachModelsWhoseBoxesMeetTheirsInTheModelsSpace) {
  // One vertex at the model's origin with normal (1, 0, 0); the node turned a
  // quarter about z, so a light 3 above it in the world is 3 along +x for the model.
  AddMesh("dot", 1, {{0, 0, 0}});
  pum_cBoundedNode3D* node = nullptr;
  pum_cModel* model = ModelNode("dot", 100, 0, 0, kQuarterZ, &node);
  ASSERT_NE(nullptr, model);
  pum_cLight* light = list3->CreateLight();
  light->Set(list3, 100, 3, 0, 10.0f, 1.0f, 0.5f, 0.0f);
  list3->GetAmbient()[2] = 0.25f;
  list3->Update();
  EXPECT_EQ(list3->GetFrameCounter(), node->GetLightStamp());
  const float lit[3] = {0.7f, 0.35f, 0.25f};  // ambient + (1 - 3/10) x 1 x colour
  ExpectNear3(lit, model->GetColours(), "one light");

  // A second light in the same frame adds to the first; the next frame starts
  // again from the ambient colour.
  pum_cLight* second = list3->CreateLight();
  second->Set(list3, 100, 5, 0, 10.0f, 0.0f, 0.0f, 1.0f);
  list3->Update();
  const float both[3] = {0.7f, 0.35f, 0.25f + 0.5f};
  ExpectNear3(both, model->GetColours(), "two lights");
  list3->Update();
  ExpectNear3(both, model->GetColours(), "the next frame");

  // Light boxes meet the model's box inclusively: the model's box is x 95..100
  // (turned), so a light of range 10 at x 110 touches it, at 110.01 it does not.
  const uint32_t stamp = node->GetLightStamp();
  for (pum_cLight* l : {light, second}) l->Set(list3, 110.0f, 0, 0, 10.0f, 1, 1, 1);
  list3->Update();
  EXPECT_EQ(stamp + 1, node->GetLightStamp()) << "touching on a face is lit";
  for (pum_cLight* l : {light, second}) l->Set(list3, 110.01f, 0, 0, 10.0f, 1, 1, 1);
  list3->Update();
  EXPECT_EQ(stamp + 1, node->GetLightStamp()) << "a hair away is not";
}

TEST_F(Scene3D, ALightFollowsItsNodeAndForgetsItWhenTheNodeGoes) {
  pum_cLight* light = list3->CreateLight();
  pum_cBoundedNode3D* carrier = list3->CreateNode3D(0, 0, 0, 1, 0, 0, 0, 1, 1, 1);
  list3->GetRoot()->LinkChild(carrier);
  carrier->SetAttachment(light);
  carrier->SetPosition(4, 5, 6);
  list3->Update();
  const float at[3] = {4, 5, 6};
  ExpectNear3(at, light->GetLocalPosition(), "followed");
  EXPECT_EQ(4.0f - 10.0f, light->GetBox().min[0]);
  EXPECT_EQ(0, light->GetRefCount()) << "lights keep no count";
  carrier->DestroySubtree();
  list3->Update();  // must not read the node that went
  ExpectNear3(at, light->GetLocalPosition(), "kept");
  EXPECT_EQ(nullptr, light->GetAttachedNode());
}

TEST_F(Scene3D, SharedCounterPlaysFourFramesAndWraps) {
  AddMesh("walk", 4, {{0, 0, 0}, {0, 1, 0}});
  pum_cModel* model = ModelNode("walk", 0, 0, 0);
  ASSERT_NE(nullptr, model);
  EXPECT_NE(nullptr, model->GetPositions());
  EXPECT_NE(static_cast<pum_cMeshData*>(meshes->Find("walk"))->GetPositions(), model->GetPositions())
      << "interpolated into the model's own arrays";
  struct Step {
    int call, frame;
    float blend, x;
  } steps[] = {
      {1, 0, 1.0f / 31, 1.0f / 31},  {31, 0, 31.0f / 31, 1.0f},       {32, 1, 0.0f, 1.0f},
      {126, 3, 30.0f / 31, 3.0f - 3.0f * 30 / 31},
      {127, 3, 1.0f, 0.0f},          // frame 3 blended all the way to frame 0
      {128, 0, 0.0f, 0.0f},          // and the counter starts again
      {129, 0, 1.0f / 31, 1.0f / 31},
  };
  int call = 0;
  for (const Step& s : steps) {
    pum_sRenderRecord record;
    while (call < s.call) {
      record.ClearDrawables();
      ASSERT_TRUE(model->FillRenderRecord(&record));
      ++call;
    }
    SCOPED_TRACE(s.call);
    EXPECT_EQ(kwRecordModel, record.kind);
    EXPECT_EQ(s.frame, model->GetCurrentFrame());
    EXPECT_NEAR(s.blend, model->GetBlend(), 1e-6f);
    EXPECT_NEAR(s.x, record.positions[0], 1e-5f);
    EXPECT_NEAR(1.0f, record.positions[4], 1e-5f);  // the second vertex's y
    EXPECT_EQ(2, record.vertexCount);
  }
}

TEST_F(Scene3D, OneFrameMeshesDrawFromTheirOwnArraysAndEmptyMeshesNotAtAll) {
  pum_cMeshData* still = AddMesh("still", 1, {{1, 2, 3}});
  pum_cModel* model = ModelNode("still", 0, 0, 0);
  ASSERT_NE(nullptr, model);
  EXPECT_EQ(still->GetPositions(), model->GetPositions());
  pum_sRenderRecord record;
  ASSERT_TRUE(model->FillRenderRecord(&record));
  EXPECT_EQ(still->GetPositions(), record.positions);
  EXPECT_EQ(still->GetTriangles(), record.triangles);
  EXPECT_EQ(0, model->GetCurrentFrame());

  // A mesh that is not there: the model fills nothing, the list draws nothing.
  pum_cModel* empty = ModelNode("no such mesh.md2", 0, 0, 0);
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(0, empty->GetVertexCount());
  EXPECT_FALSE(empty->FillRenderRecord(&record));
  display->Clear();
  Frame3D();
  EXPECT_EQ(1u, DrawnOfKind(kwRecordModel).size());

  // Init again takes the new mesh and texture and lets the old ones go.
  WritePicture("skin.tga", 4, 4);
  model->Init("no such mesh.md2", "skin.tga", nullptr);
  EXPECT_EQ(nullptr, meshes->Find("still")) << "released with its last model";
  ASSERT_NE(nullptr, model->GetTexture());
  EXPECT_STREQ("skin.tga", model->GetTexture()->GetName().GetText());
}

TEST_F(Scene3D, TheMd2CorpusMeshDrawsAsAModel) {
  pum_cMD2Mesh reference(nullptr, "reference", nullptr);
  ASSERT_TRUE(reference.Read(FENZO_MD2_SMALL));
  pum_cModel* model = ModelNode(FENZO_MD2_SMALL, 0, 0, 0);
  ASSERT_NE(nullptr, model);
  ASSERT_NE(nullptr, model->GetMesh());
  EXPECT_EQ(reference.GetVertexCount(), model->GetVertexCount());
  EXPECT_EQ(reference.GetFrameCount(), model->GetMesh()->GetFrameCount());
  // The texture is made from the mesh's path (a picture that is not there).
  ASSERT_NE(nullptr, model->GetTexture());
  EXPECT_STREQ(FENZO_MD2_SMALL, model->GetTexture()->GetName().GetText());

  Frame3D();
  const std::vector<Drawn> models = DrawnOfKind(kwRecordModel);
  ASSERT_EQ(1u, models.size());
  EXPECT_EQ(reference.GetVertexCount(), models[0].vertexCount);
  EXPECT_EQ(model->GetPositions(), models[0].positions);
  EXPECT_EQ(model->GetColours(), models[0].colours);
  ASSERT_NE(nullptr, models[0].modelBox);
  EXPECT_EQ(5.0f, models[0].modelBox[3]);
  // The first vertex as the mesh has it (frame 0, or frame 0 blended 1/31 toward frame 1).
  const int frames = reference.GetFrameCount();
  const int n = reference.GetVertexCount();
  const float* a = reference.GetPositions();
  const float* b = frames > 1 ? a + 3 * n : a;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i] + (b[i] - a[i]) / 31.0f, models[0].positions[i], 1e-4f);
}

TEST_F(Scene3D, DrawHandsTheCameraAndEachSeenModelToTheDisplaySystem) {
  AddMesh("dot", 1, {{0, 0, 0}});
  pum_cBoundedNode3D* seen = nullptr;
  pum_cBoundedNode3D* away = nullptr;
  ModelNode("dot", -0.5f, -0.5f, 0, nullptr, &seen);
  ModelNode("dot", 10, 0, 0, nullptr, &away);  // its box 10..15 on x: past the clip volume
  seen->SetScale(2, 1, 1);
  pum_cEventRecordTable* batch = list3->CreateBatch("sparks.tga", 8, nullptr);
  ASSERT_NE(nullptr, batch);
  batch->SetUsed(3);
  const float projection[16] = {0.05f, 0, 0, 0, 0, 0.05f, 0, 0, 0, 0, 0.05f, 0, 0, 0, 0, 1};

  display->Clear();
  Frame3D();
  EXPECT_EQ((std::vector<std::string>{"Refresh", "Begin0", "Projection", "ModelView", "Draw", "Draw", "End"}),
            display->calls);
  ASSERT_EQ(2u, display->drawn.size());
  EXPECT_EQ(kwRecordModel, display->drawn[0].kind);
  const float expected[6] = {2, 0, 0, 1, -0.5f, -0.5f};  // elements 0, 1, 4, 5, 12, 13
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(expected[i], display->drawn[0].transform[i]) << i;
  // The batch comes after the models (bucket 1) with its records, then is empty.
  EXPECT_EQ(kwRecordBatch, display->drawn[1].kind);
  EXPECT_EQ(3, display->drawn[1].batchCount);
  EXPECT_EQ(batch->GetFirstRecords(), display->drawn[1].batchRecords[0]);
  EXPECT_EQ(batch->GetSecondRecords(), display->drawn[1].batchRecords[1]);
  EXPECT_EQ(0, batch->GetUsed());

  // A wider projection brings the far model in; the batch draws with count 0.
  camera3->SetProjection(projection);
  display->Clear();
  Frame3D();
  ASSERT_EQ(1u, display->projections.size());
  EXPECT_EQ(0.05f, display->projections[0][0]);
  EXPECT_EQ(2u, DrawnOfKind(kwRecordModel).size());
  ASSERT_EQ(1u, DrawnOfKind(kwRecordBatch).size());
  EXPECT_EQ(0, DrawnOfKind(kwRecordBatch)[0].batchCount);

  // A hidden node is not drawn; nor is anything for a 2D camera.
  away->visible = 0;
  display->Clear();
  Frame3D();
  EXPECT_EQ(1u, DrawnOfKind(kwRecordModel).size());
  display->Clear();
  list3->Draw(camera, view3);
  EXPECT_TRUE(display->calls.empty());
}

TEST_F(Scene3D, CameraNodeGivesTheInverseViewMatrix) {
  pum_cBoundedNode3D* eye = list3->CreateNode3D(1, 2, 3, kQuarterZ[0], 0, 0, kQuarterZ[3], 1, 1, 1);
  list3->GetRoot()->LinkChild(eye);
  list3->SetCameraNode(eye);
  list3->Update();
  // The eye's own position maps to the origin, a point one step along its x to (1, 0, 0).
  const float* v = list3->GetViewMatrix();
  const float points[2][3] = {{1, 2, 3}, {1, 3, 3}};
  const float images[2][3] = {{0, 0, 0}, {1, 0, 0}};
  for (int p = 0; p < 2; ++p) {
    float out[3];
    for (int r = 0; r < 3; ++r) out[r] = v[r] * points[p][0] + v[4 + r] * points[p][1] + v[8 + r] * points[p][2] + v[12 + r];
    ExpectNear3(images[p], out, "view");
  }
}

}  // namespace
