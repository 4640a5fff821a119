// Drawing meshes through the draw-function table on the recording fake: the
// table per render path, each route's calls, the extra passes for stages the
// units cannot take, texture-coordinate generation and the 3D mesh table.
#include "tests/render/texture_fixture.h"

namespace {

using fake::Count;
using fake::CountName;
using fake::Texts;

std::string N(double v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class DrawPaths : public TextureTest {
 protected:
  // Six vertices at x = 10 .. 15, coloured, with `stages` coordinate stages.
  int Mesh(int stages, int isStatic = 1) {
    // The buffer is a member, so it outlives this call: the client-array route reads the vertices
    // from it at draw time.
    vertices.assign(6, kwMeshVertex2D{});
    const int slot = kwMeshBegin(vertices.data(), 6, isStatic);
    for (int i = 0; i < 6; ++i) {
      kwRenderColor(1.0f, 1.0f, 0.0f, 0.0f);
      // Stage s gets first coordinates from s to s + 0.5, so (1.5, 0.5) in the log can only be
      // vertex 5 of stage 1.
      for (int s = 0; s < stages; ++s) kwRenderTexCoord(s, 0.1f * i + s, 0.5f);
      kwRenderVertex(static_cast<float>(10 + i), 20.0f, 0.0f);
    }
    kwMeshUpload(slot, vertices.data());
    return slot;
  }
  // The x of every glVertex2i, in order.
  static std::vector<int> VertexXs() {
    std::vector<int> xs;
    for (const fake::Call& c : fake::Log())
      if (c.name == "Vertex2i") xs.push_back(static_cast<int>(c.args[0]));
    return xs;
  }
  std::vector<kwMeshVertex2D> vertices;
};

TEST_F(DrawPaths, TheTableFollowsTheRenderPathAndTheUnits) {
  struct Case {
    int32_t path;
    uint32_t units;
    kwDrawMeshFunction expected[4];
  };
  // Mesh paths 0 and 1 draw immediately on each driver here. Paths 2 and 3 use arrays or the
  // driver's own route, but on GL 1.2 only with two units; with one they fall back, whereas the
  // buffer-object path keeps its routes with one unit.
  const Case cases[] = {
      {kwPathGL11, 0, {kwDrawMeshImmediate, kwDrawMeshImmediate, kwDrawMeshImmediate, kwDrawMeshImmediate}},
      {kwPathGL12, 1, {kwDrawMeshImmediate, kwDrawMeshImmediate, kwDrawMeshImmediate, kwDrawMeshImmediate}},
      {kwPathGL12, 2, {kwDrawMeshImmediate, kwDrawMeshImmediate, kwDrawMeshArrays, kwDrawMeshArrays}},
      {kwPathVertexRange, 2, {kwDrawMeshImmediate, kwDrawMeshImmediate, kwDrawMeshArrays, kwDrawMeshVertexRange}},
      {kwPathBufferObjects, 1, {kwDrawMeshImmediate, kwDrawMeshImmediate, kwDrawMeshArrays, kwDrawMeshBuffers}},
  };
  for (const Case& c : cases) {
    UseDriver(c.path, c.units);
    for (int meshPath = 0; meshPath < 4; ++meshPath)
      EXPECT_EQ(c.expected[meshPath], kwDrawMeshTable[meshPath]) << c.path << "/" << c.units << " mesh path " << meshPath;
    // Entry 4 must be callable, so that drawing through the table needs no null test for it, and
    // must not be the immediate route.
    ASSERT_NE(nullptr, kwDrawMeshTable[4]);
    EXPECT_NE(kwDrawMeshImmediate, kwDrawMeshTable[4]);
  }
}

TEST_F(DrawPaths, ADrawIsBracketedByTheModelviewAndClippedToTheMesh) {
  UseDriver(kwPathGL11, 0);
  const int slot = Mesh(0);
  // Column-major, as OpenGL reads it, so 5, 6, 7 is the translation.
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  fake::Log().clear();
  // Here the arguments run first, count, primitive; the routes in kwDrawMeshTable take primitive,
  // first, count. Primitive 2 is GL_TRIANGLES.
  kwRenderDrawMesh(slot, 2, 3, 2, m);
  const std::vector<std::string> calls = Texts({"MatrixMode", "PushMatrix", "MultMatrixf", "PopMatrix", "Begin", "End"});
  EXPECT_EQ("PushMatrix()", calls[1]);
  EXPECT_EQ("MultMatrixf(1,0,0,0,0,1,0,0,0,0,1,0,5,6,7,1)", calls[2]);
  EXPECT_EQ("PopMatrix()", calls.back());
  EXPECT_EQ((std::vector<int>{12, 13, 14}), VertexXs());
  EXPECT_EQ(1, Count("Begin(" + N(GL_TRIANGLES) + ")"));

  // Past the end is cut; a free slot, a slot past the table and mesh path 4 draw nothing.
  fake::Log().clear();
  // Starts at vertex 4 of 6, so the count of 100 is cut to 2.
  kwRenderDrawMesh(slot, 4, 100, 2, kIdentity);
  EXPECT_EQ((std::vector<int>{14, 15}), VertexXs());
  fake::Log().clear();
  kwRenderDrawMesh(slot, 6, 1, 2, kIdentity);
  kwRenderDrawMesh(8, 0, 6, 2, kIdentity);
  kwRenderDrawMesh(-1, 0, 6, 2, kIdentity);
  kwRenderDrawMesh(3, 0, 6, 2, kIdentity);
  // Not even the matrix calls appear, so the checks come before the modelview is pushed. A first
  // vertex of 6 equals the vertex count and leaves nothing to draw.
  EXPECT_TRUE(Texts().empty());
  for (int32_t path : {kwPathGL11, kwPathGL12, kwPathBufferObjects}) {
    UseDriver(path, 2);
    kwRenderEnable(22);
    kwRenderDrawMesh(slot, 0, 6, 2, kIdentity);
    EXPECT_EQ(0, CountName("Begin") + CountName("DrawArrays")) << path;
    kwRenderEnable(20);
  }
}

TEST_F(DrawPaths, EveryRouteDrawsTheSameVertexRange) {
  // first 2, count 3 on each route.
  UseDriver(kwPathGL12, 2);
  const int slot = Mesh(1);
  fake::Log().clear();
  kwDrawMeshImmediate(slot, 2, 2, 3);
  EXPECT_EQ((std::vector<int>{12, 13, 14}), VertexXs());
  EXPECT_EQ(1, CountName("Color4ub") / 3);
  EXPECT_EQ(1, Count("Color4ub(255,0,0,255)") / 3);

  fake::Log().clear();
  kwDrawMeshArrays(slot, 2, 2, 3);
  // The array pointers already start at vertex 2, so drawing and locking begin at 0; a first of 2
  // here would draw vertices 4 to 6 of a mesh that ends at 5.
  EXPECT_EQ(1, Count("DrawArrays(" + N(GL_TRIANGLES) + ",0,3)"));
  EXPECT_EQ(1, Count("LockArraysEXT(0,3)"));
  EXPECT_EQ(1, CountName("UnlockArraysEXT"));
  // Client arrays start at vertex 2 of the caller's buffer.
  EXPECT_EQ(1, Count("VertexPointer(2," + N(GL_SHORT) + ",24,1)"));

  UseDriver(kwPathBufferObjects, 2);
  // The mesh was made while the path was GL 1.2, so it is uploaded again here to get the buffer
  // that the next route binds.
  kwMeshUploadAll();
  fake::Log().clear();
  kwDrawMeshBuffers(slot, 2, 2, 3);
  EXPECT_EQ(1, Count("BindBufferARB(" + N(GL_ARRAY_BUFFER_ARB) + "," + N(kwMeshRec2D(slot)->storedCopy) + ")"));
  // Unlike with client arrays, the pointers stay at the start of the buffer and the first vertex
  // is passed as 2.
  EXPECT_EQ(1, Count("DrawArrays(" + N(GL_TRIANGLES) + ",2,3)"));
  // Offsets into the buffer, not addresses.
  EXPECT_EQ(1, Count("VertexPointer(2," + N(GL_SHORT) + ",24,0)"));
  EXPECT_EQ(0, CountName("Vertex2i"));
}

TEST_F(DrawPaths, OneStageTakesOnePassOnEveryRoute) {
  UseDriver(kwPathBufferObjects, 2);
  const int slot = Mesh(1);
  kwMeshUploadAll();
  const int texture = kwTextureCreate(nullptr, 32, 32, 8, "t", 0, 0, 0, 0, 0, 1, nullptr, 0);
  kwRenderBindTexture(0, texture, 0);
  // Stage 1 has a texture but the mesh has no coordinates for it, so no extra pass may follow: the
  // mesh's own stages limit the passes too.
  kwRenderBindTexture(1, texture, 0);
  for (kwDrawMeshFunction route : {kwDrawMeshImmediate, kwDrawMeshArrays, kwDrawMeshBuffers}) {
    fake::Log().clear();
    route(slot, 2, 0, 6);
    // Begin and DrawArrays are added up because the immediate route uses the one and the array
    // routes the other.
    EXPECT_EQ(1, CountName("Begin") + CountName("DrawArrays"));
    EXPECT_EQ(0, CountName("BlendFunc"));
  }
}

TEST_F(DrawPaths, TheImmediateRouteAddsABlendedPassPerExtraStage) {
  const int slot = Mesh(2);
  const int colour = kwTextureCreate(nullptr, 32, 32, 8, "colour", 0, 0, 0, 0, 0, 1, nullptr, 0);
  const int other = kwTextureCreate(nullptr, 32, 32, 8, "other", 0, 0, 0, 0, 0, 1, nullptr, 0);
  const int alpha = kwTextureCreate(nullptr, 32, 32, 8, "alpha", 0, 0, 0, 0, kwTexFlagAlpha, 1, nullptr, 0);
  // Sets up state that the extra pass changes, so the checks at the end can tell whether it was
  // restored.
  kwRenderSetDepthFunc(3);
  kwRenderSetBlendFunc(0, 0);
  kwRenderEnable(4);

  struct Case {
    int stage1Texture;
    int lastBoundStage;
    int passes;
    int alpha;
  };
  // The third case has a texture on stage 1 but kwCurrentStage at 0, so there is no extra pass and
  // its alpha of -1 is not looked at. An ordinary texture is laid over at alpha 128, about half;
  // one made with kwTexFlagAlpha gets vertex alpha 0.
  const Case cases[] = {{other, 1, 2, 128}, {alpha, 1, 2, 0}, {other, 0, 1, -1}};
  for (const Case& c : cases) {
    kwRenderBindTexture(0, colour, 0);
    kwRenderBindTexture(1, c.stage1Texture, 0);
    kwCurrentStage = c.lastBoundStage;
    fake::Log().clear();
    kwDrawMeshImmediate(slot, 2, 0, 6);
    EXPECT_EQ(c.passes, CountName("Begin"));
    if (c.passes == 1) continue;
    // The second pass: stage 1's coordinates and texture on unit 0, equal depth, blended.
    EXPECT_EQ(6, Count("Color4ub(255,0,0," + N(c.alpha) + ")"));
    EXPECT_EQ(1, Count("TexCoord2f(1.5,0.5)"));
    // The second pass draws the same triangles, so equal depth lets it touch only the pixels where
    // the first pass left its own depth.
    EXPECT_EQ(1, Count("DepthFunc(" + N(GL_EQUAL) + ")"));
    EXPECT_EQ(1, Count("BlendFunc(" + N(GL_SRC_ALPHA) + "," + N(GL_ONE_MINUS_SRC_ALPHA) + ")"));
    EXPECT_EQ(1, Count("BindTexture(" + N(GL_TEXTURE_2D) + "," + N(kwTextureGetRec(c.stage1Texture)->glName) + ")"));
    // And everything put back.
    EXPECT_EQ(kwFlagDepthWrite, kwRenderGetFlags() & (kwFlagDepthWrite | kwFlagBlend));
    // The recorded state and GL are checked apart: modeWord is back at 3, and GL is given
    // GL_LEQUAL once more.
    EXPECT_EQ(3u, (kwRenderStateGlobal.modeWord & kwModeDepthFuncMask) >> kwModeDepthFuncShift);
    EXPECT_EQ(1, Count("DepthFunc(" + N(GL_LEQUAL) + ")"));
    // Unit 0 carried stage 1's texture during the pass, so stage 0 must have its own again.
    EXPECT_EQ(colour, kwStageSlot(0));
  }
}

TEST_F(DrawPaths, StagesPastTheUnitsArePassesOnTheArrayRoutes) {
  UseDriver(kwPathBufferObjects, 1);
  const int slot = Mesh(2);
  kwMeshUploadAll();
  for (kwDrawMeshFunction route : {kwDrawMeshArrays, kwDrawMeshBuffers}) {
    fake::Log().clear();
    route(slot, 2, 0, 6);
    // Stage 0 goes through the arrays; stage 1 has no unit left and follows as one immediate pass.
    EXPECT_EQ(1, CountName("DrawArrays"));
    EXPECT_EQ(1, CountName("Begin"));
    EXPECT_EQ(6, Count("Color4ub(255,0,0,128)"));
    // Only one unit: one coordinate array.
    EXPECT_EQ(1, Count("EnableClientState(" + N(GL_TEXTURE_COORD_ARRAY) + ")"));
  }
}

TEST_F(DrawPaths, MeshesWithoutABufferTakeTheImmediateRouteOnTheBufferPath) {
  UseDriver(kwPathBufferObjects, 2);
  // The 0 makes the mesh non-static, so it gets no buffer although the driver has them.
  const int moving = Mesh(1, 0);
  fake::Log().clear();
  kwRenderDrawMesh(moving, 0, 6, 2, kIdentity);
  EXPECT_EQ(0, CountName("DrawArrays"));
  EXPECT_EQ(6, CountName("Vertex2i"));
}

TEST_F(DrawPaths, TexGenPerStageAndMode) {
  float m[16];
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i + 1);
  kwRenderSetStageTexMatrix(1, m);
  // m[15] is 16, but the stored matrix ends in 1, and so does the load string below.
  EXPECT_FLOAT_EQ(1.0f, kwStageMatrix(1)[15]);
  // Null and stage 5 are both ignored: the loads below still show stage 1's matrix as it was set
  // first.
  kwRenderSetStageTexMatrix(1, nullptr);
  kwRenderSetStageTexMatrix(5, m);
  const std::string load = "LoadMatrixf(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,1)";

  // Plain GL 1.1, mode 0: generation off for S, T, R, Q and the stage's matrix.
  UseDriver(kwPathGL11, 0);
  fake::Log().clear();
  kwRenderSetTexGen(1);
  std::vector<std::string> expected;
  for (GLenum coord : {GL_S, GL_T, GL_R, GL_Q})
    expected.push_back("TexGeni(" + N(coord) + "," + N(GL_TEXTURE_GEN_MODE) + "," + N(GL_EYE_LINEAR) + ")");
  for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
    expected.push_back("Disable(" + N(gen) + ")");
  expected.push_back("MatrixMode(" + N(GL_TEXTURE) + ")");
  expected.push_back(load);
  EXPECT_EQ(expected, Texts());

  // Mode 2 leaves everything alone; the end of mode 0 does nothing on plain GL.
  kwBlock.stageBindMode[1] = 2;
  fake::Log().clear();
  kwRenderSetTexGen(1);
  EXPECT_TRUE(Texts().empty());
  kwBlock.stageBindMode[1] = 0;
  kwRenderEndTexGen(1);
  EXPECT_TRUE(Texts().empty());

  // With units the stage's unit is selected first, and the end leaves the texture matrix selected.
  UseDriver(kwPathGL12, 2);
  fake::Log().clear();
  kwRenderSetTexGen(1);
  // Texture generation and the texture matrix belong to the active unit, so selecting it later
  // would change another unit's state.
  EXPECT_EQ("ActiveTextureARB(" + N(GL_TEXTURE1_ARB) + ")", Texts().front());
  EXPECT_EQ(load, Texts().back());
  fake::Log().clear();
  kwRenderEndTexGen(1);
  EXPECT_EQ("MatrixMode(" + N(GL_TEXTURE) + ")", Texts().back());

  // The cube mode turns reflection mapping on for S, T and R and off at the end.
  kwBlock.stageBindMode[1] = 3;
  fake::Log().clear();
  kwRenderSetTexGen(1);
  EXPECT_EQ(3, Count("TexGeni(" + N(GL_S) + "," + N(GL_TEXTURE_GEN_MODE) + "," + N(GL_REFLECTION_MAP) + ")") +
                   Count("TexGeni(" + N(GL_T) + "," + N(GL_TEXTURE_GEN_MODE) + "," + N(GL_REFLECTION_MAP) + ")") +
                   Count("TexGeni(" + N(GL_R) + "," + N(GL_TEXTURE_GEN_MODE) + "," + N(GL_REFLECTION_MAP) + ")"));
  EXPECT_EQ(1, Count("Enable(" + N(GL_TEXTURE_GEN_R) + ")"));
  const fake::Call* loaded = nullptr;
  for (const fake::Call& c : fake::Log())
    if (c.name == "LoadMatrixf") loaded = &c;
  ASSERT_NE(nullptr, loaded);
  // The cube mode loads this and not the stage's own matrix: the identity with x negated.
  const std::vector<double> mirrored = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(mirrored, loaded->args);
  fake::Log().clear();
  kwRenderEndTexGen(1);
  EXPECT_EQ(1, Count("Disable(" + N(GL_TEXTURE_GEN_R) + ")"));
  EXPECT_EQ(0, CountName("Enable"));

  // Stages past the table are ignored.
  fake::Log().clear();
  kwRenderSetTexGen(2);
  kwRenderEndTexGen(-1);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(DrawPaths, TheEmpty3DTableCompilesNothing) {
  UseDriver(kwPathBufferObjects, 2);
  fake::Log().clear();
  // An empty table counts as success, and with no names recorded the two deletes below make no GL
  // call either.
  EXPECT_EQ(1, kwDisplayListCompile());
  kwDisplayListDelete();
  kwVertexBuffersDelete();
  EXPECT_TRUE(Texts().empty());
}

TEST_F(DrawPaths, ThreeDimensionalMeshesCompileAndStore) {
  // One 3D mesh of three vertices with one coordinate stage (28-byte vertices).
  std::vector<uint8_t> v(3 * 28, 0);
  // Each 28-byte vertex has its position at 0, colour at 12, normal at 16 and coordinates at 20.
  // The normal byte 0x80 is expected back as -128, so normals are signed.
  for (int i = 0; i < 3; ++i) {
    const float xyz[3] = {1.0f + i, 2, 3}, st[2] = {0.5f, 0.25f};
    std::memcpy(&v[28 * i], xyz, 12);
    v[28 * i + 12] = 10, v[28 * i + 13] = 20, v[28 * i + 14] = 30, v[28 * i + 15] = 40;
    v[28 * i + 16] = 127, v[28 * i + 17] = 0x80, v[28 * i + 18] = 0;
    std::memcpy(&v[28 * i + 20], st, 8);
  }
  kwMeshRec* rec = kwMeshRec3D(0);
  rec->flags = kwMeshInUse | kwMeshStatic | kwMeshTexCoords | (1u << kwMeshStageShift);
  rec->vertexCount = 3;
  kwMeshAllocVertices(0, v.data(), nullptr);
  EXPECT_EQ(0, rec->flags & kwMeshStored);  // not on the buffer path

  kwRenderEnable(17);  // mesh path 1: compile
  EXPECT_EQ(1u, (rec->flags & kwMeshPathMask) >> kwMeshPathShift);
  EXPECT_EQ(3, CountName("Vertex3f"));
  EXPECT_EQ(3, Count("Normal3b(127,-128,0)"));
  EXPECT_EQ(3, Count("TexCoord2f(0.5,0.25)"));
  EXPECT_EQ(1, Count("Vertex3f(3,2,3)"));
  const uint32_t first = kwBlock.displayListNames[0];
  EXPECT_EQ(1, Count("NewList(" + N(first) + "," + N(GL_COMPILE) + ")"));
  fake::Log().clear();
  kwDisplayListCompile();  // again: the old lists go first
  // There is one mesh, yet a range of 3 names is deleted, starting at displayListNames[0]; the
  // delete must come before the new lists are made.
  EXPECT_EQ("DeleteLists(" + N(first) + ",3)", Texts().front());
  const uint32_t second = kwBlock.displayListNames[0];
  EXPECT_NE(first, second);
  fake::Log().clear();
  // Leaving the compiling mesh path frees the lists and zeroes the recorded name, so a later
  // delete has nothing to free twice.
  kwRenderEnable(18);
  EXPECT_EQ(1, Count("DeleteLists(" + N(second) + ",3)"));
  EXPECT_EQ(0u, kwBlock.displayListNames[0]);

  // On the buffer path the mesh is stored as 44-byte vertices.
  UseDriver(kwPathBufferObjects, 2);
  fake::Log().clear();
  kwMeshUploadAll();
  EXPECT_NE(0, rec->flags & kwMeshStored);
  // 3 vertices x 44 bytes = 132, against 84 bytes in the 28-byte source form.
  EXPECT_EQ(1, Count("BufferDataARB(" + N(GL_ARRAY_BUFFER_ARB) + ",132,1," + N(GL_STATIC_DRAW_ARB) + ")"));
  // Kept aside because the delete sets storedCopy to 0.
  const uint32_t name = rec->storedCopy;
  fake::Log().clear();
  kwVertexBuffersDelete();
  EXPECT_EQ(1, Count("DeleteBuffersARB(" + N(name) + ")"));
  EXPECT_EQ(0u, rec->storedCopy);
  kwMeshAllocVertices(-1, v.data(), nullptr);
  kwMeshAllocVertices(2, v.data(), nullptr);
}

}  // namespace
