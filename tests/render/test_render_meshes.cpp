// 2D mesh slots and their recording on the recording fake: slot hand-out,
// the 24-byte vertex encoding, the recording bound, and buffer-object copies.
#include "tests/render/texture_fixture.h"

namespace {

using fake::Count;
using fake::CountName;

class Meshes : public TextureTest {
 protected:
  std::vector<kwMeshVertex2D> buffers[9];
  int Begin(int k, int count, int isStatic = 1) {
    buffers[k].assign(static_cast<size_t>(count) + 1, kwMeshVertex2D{});
    return kwMeshBegin(buffers[k].data(), count, isStatic);
  }
};

TEST_F(Meshes, SlotsAreHandedOutAfterTheLastOne) {
  for (int k = 0; k < 8; ++k) EXPECT_EQ(k, Begin(k, 6));
  EXPECT_EQ(-1, Begin(8, 6));
  kwMeshFree(3);
  // The slot after the last one handed out is in use: the first free one wins.
  EXPECT_EQ(3, Begin(8, 6));
  kwMeshFree(5);
  kwMeshFree(6);
  EXPECT_EQ(5, Begin(0, 6));
  EXPECT_EQ(6, Begin(1, 6));
  // Slots out of range are ignored.
  kwMeshFree(-1);
  kwMeshFree(8);
  kwMeshUpload(99, buffers[0].data());
}

TEST_F(Meshes, BeginIsRefusedWithoutABufferOrInsideAPrimitive) {
  EXPECT_EQ(-1, kwMeshBegin(nullptr, 6, 1));
  kwRenderBegin(3, nullptr);
  EXPECT_EQ(-1, Begin(0, 6));
  kwRenderEnd();
  EXPECT_EQ(-1, Begin(0, 70000));
  EXPECT_EQ(0, Begin(0, 6));
}

TEST_F(Meshes, VerticesAreRecordedAsColourCoordinatesThenPosition) {
  const int slot = Begin(0, 3);
  ASSERT_EQ(0, slot);
  kwRenderColor(1.0f, 1.0f, 0.5f, 0.0f);
  kwRenderNormal(1, 2, 3);
  kwRenderTexCoord(1, 0.25f, 0.75f);
  kwRenderVertex(2.7f, -2.5f, 99.0f);
  kwRenderColor(0.5f, 1.5f, -0.1f, 0.2f);
  kwRenderVertex(-2.7f, 32767.0f, 0);
  const kwMeshVertex2D& a = buffers[0][0];
  EXPECT_EQ(255, a.red);
  EXPECT_EQ(127, a.green);
  EXPECT_EQ(0, a.blue);
  EXPECT_EQ(255, a.alpha);
  EXPECT_EQ(2, a.x);
  EXPECT_EQ(-3, a.y);
  EXPECT_FLOAT_EQ(0.25f, a.st[1][0]);
  EXPECT_FLOAT_EQ(0.75f, a.st[1][1]);
  const kwMeshVertex2D& b = buffers[0][1];
  EXPECT_EQ(382 & 255, b.red);  // only the low 8 bits of 1.5 x 255
  EXPECT_EQ(-25 & 255, b.green);  // -0.1 x 255 truncates to -25
  EXPECT_EQ(-3, b.x);
  EXPECT_EQ(32767, b.y);
  const kwMeshRec* rec = kwMeshRec2D(slot);
  EXPECT_EQ(2, kwMeshStageCount(rec));  // coordinates of stage 1 alone make two stages
  EXPECT_EQ(kwMeshColours | kwMeshTexCoords | kwMeshInUse | kwMeshStatic | kwMesh2D | (3u << kwMeshPathShift) |
                (2u << kwMeshStageShift),
            rec->flags);
  EXPECT_EQ(3, rec->vertexCount);

  // Stages past the two a 2D vertex holds are not written.
  kwRenderTexCoord(2, 9, 9);
  EXPECT_EQ(2, kwMeshStageCount(rec));
  EXPECT_FLOAT_EQ(0.0f, buffers[0][2].st[0][0]);
}

TEST_F(Meshes, RecordingStopsAtTheVertexCountAndAfterAFree) {
  const int slot = Begin(0, 2);
  const kwMeshVertex2D guard = {7, 7, 7, 7, 7, 7, {{7, 7}, {7, 7}}};
  buffers[0][2] = guard;
  for (int i = 0; i < 5; ++i) {
    kwRenderColor(1, 1, 1, 1);
    kwRenderTexCoord(0, 1, 1);
    kwRenderVertex(static_cast<float>(i), 0, 0);
  }
  EXPECT_EQ(0, buffers[0][0].x);
  EXPECT_EQ(1, buffers[0][1].x);
  EXPECT_EQ(0, std::memcmp(&guard, &buffers[0][2], sizeof guard));

  // Rewind records over the same vertices again.
  kwMeshRewind();
  kwRenderVertex(5, 0, 0);
  EXPECT_EQ(5, buffers[0][0].x);

  // A freed mesh's buffer is the caller's again.
  kwMeshFree(slot);
  kwRenderVertex(6, 0, 0);
  EXPECT_EQ(1, buffers[0][1].x);
  // Before any mesh nothing is recorded, and a refused begin records nothing either.
  kwMeshTablesClear();
  kwRenderVertex(8, 0, 0);
  EXPECT_EQ(5, buffers[0][0].x);
}

TEST_F(Meshes, StaticMeshesGetABufferObjectOnTheBufferPath) {
  const int still = Begin(0, 6);
  const int moving = Begin(1, 6, 0);
  kwMeshUpload(still, buffers[0].data());
  kwMeshUpload(moving, buffers[1].data());
  EXPECT_EQ(0, CountName("GenBuffersARB"));  // render path 1: client arrays

  UseDriver(kwPathBufferObjects, 2);
  fake::Log().clear();
  kwMeshUploadAll();
  const kwMeshRec* rec = kwMeshRec2D(still);
  EXPECT_NE(0, rec->flags & kwMeshStored);
  const GLuint name = rec->storedCopy;
  EXPECT_NE(0u, name);
  EXPECT_EQ((std::vector<std::string>{"GenBuffersARB(1,1)", "BindBufferARB(" + std::to_string(GL_ARRAY_BUFFER_ARB) +
                                          "," + std::to_string(name) + ")",
                                      "BufferDataARB(" + std::to_string(GL_ARRAY_BUFFER_ARB) + ",144,1," +
                                          std::to_string(GL_STATIC_DRAW_ARB) + ")"}),
            fake::Texts());
  EXPECT_EQ(0, kwMeshRec2D(moving)->flags & kwMeshStored);

  // Uploading a stored mesh again changes only its vertex pointer.
  fake::Log().clear();
  buffers[2].assign(7, kwMeshVertex2D{});
  kwMeshUpload(still, buffers[2].data());
  EXPECT_TRUE(fake::Texts().empty());
  EXPECT_EQ(reinterpret_cast<uint8_t*>(buffers[2].data()), static_cast<uint8_t*>(kwMeshRec2D(still)->vertices));

  // A new context: every static mesh is stored again under a new name.
  kwMeshUploadAll();
  EXPECT_NE(name, kwMeshRec2D(still)->storedCopy);
  const GLuint second = kwMeshRec2D(still)->storedCopy;

  // Freeing deletes the buffer object.
  fake::Log().clear();
  kwMeshFree(still);
  EXPECT_EQ(1, Count("DeleteBuffersARB(" + std::to_string(second) + ")"));
  EXPECT_EQ(0u, kwMeshRec2D(still)->storedCopy);
  kwMeshFree(still);
  EXPECT_EQ(1, CountName("DeleteBuffersARB"));

  // A buffer name of 0 leaves the mesh without a copy.
  kwGL.GenBuffersARB = &fake::RecGenBuffersARB;
  const int unnamed = Begin(3, 6);
  kwMeshUpload(unnamed, buffers[3].data());
  EXPECT_EQ(0, kwMeshRec2D(unnamed)->flags & kwMeshStored);
}

TEST_F(Meshes, VertexSizesFor3DMeshes) {
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(20u + 8 * n, kwVertexStride3D[n]);
    EXPECT_EQ(24u + 8 * n, kwVertexStrideRange[n]);
  }
}

}  // namespace
