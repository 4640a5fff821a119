// MD2 meshes on hand-made files: decoding to the engine's axes and winding,
// the mesh cache, and hostile headers, counts, offsets and indices.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/md2.h"
#include "engine/render/resource_cache.h"
#include "engine/render/render_record.h"

namespace {

// A small valid file: 3 vertices, 6 texture coordinates, 1 triangle, 2 frames.
struct Md2File {
  int32_t h[17] = {};
  std::vector<uint8_t> skins, texCoords, triangles, frames;
  bool withSkin = true;

  Md2File() {
    std::memcpy(&h[0], "IDP2", 4);
    h[1] = 8;
    h[2] = 64, h[3] = 32;  // skin size
    h[5] = 1, h[6] = 3, h[7] = 6, h[8] = 1, h[10] = 2;
    skins.assign(64, 0);
    // Copies 15 characters without a terminator; the zero fill from the line above ends the
    // string.
    std::memcpy(skins.data(), "models/skin.pcx", 15);
    for (int i = 0; i < 6; ++i) Put16(texCoords, i * 8), Put16(texCoords, i * 4);
    // Three vertex indices, then three texture-coordinate indices, so triangles[0] is the low byte
    // of the first vertex index and triangles[6] that of the first texture index.
    for (int v : {0, 1, 2, 3, 4, 5}) Put16(triangles, v);
    for (int f = 0; f < 2; ++f) {
      // Scale (1, 1, 1), then translation (f, 0, 0). With the 16 name bytes and three 4-byte
      // vertices a frame takes 24 + 16 + 12 = 52 bytes.
      const float head[6] = {1, 1, 1, float(f), 0, 0};
      for (float x : head) PutFloat(frames, x);
      for (int i = 0; i < 16; ++i) frames.push_back(0);
      const uint8_t verts[3][4] = {{1, 2, 3, 5}, {10, 20, 30, 0}, {255, 0, 128, 161}};
      for (const auto& v : verts) frames.insert(frames.end(), v, v + 4);
    }
  }
  static void Put16(std::vector<uint8_t>& out, int v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); }
  static void PutFloat(std::vector<uint8_t>& out, float f) {
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    out.insert(out.end(), b, b + 4);
  }
  // Lays the sections out back to back and writes their offsets into h, then assembles. With the
  // skin they start at 68, 132, 156 and 168, and the end is 272. As h keeps the offsets, a test
  // can call this, spoil one word and call Assemble().
  std::vector<uint8_t> Bytes() {
    if (!withSkin) h[5] = 0;
    int32_t at = 68;
    h[11] = at, at += withSkin ? 64 : 0;
    h[12] = at, at += int32_t(texCoords.size());
    h[13] = at, at += int32_t(triangles.size());
    h[14] = at, at += int32_t(frames.size());
    h[15] = at, h[16] = at;
    return Assemble();
  }
  // The header as it stands (offsets not recomputed) over the sections.
  std::vector<uint8_t> Assemble() const {
    std::vector<uint8_t> out(68);
    for (int i = 0; i < 17; ++i) std::memcpy(&out[i * 4], &h[i], 4);
    if (withSkin) out.insert(out.end(), skins.begin(), skins.end());
    out.insert(out.end(), texCoords.begin(), texCoords.end());
    out.insert(out.end(), triangles.begin(), triangles.end());
    out.insert(out.end(), frames.begin(), frames.end());
    return out;
  }
};

void ExpectEmpty(const pum_cMeshData& m) {
  EXPECT_EQ(0, m.GetFrameCount());
  EXPECT_EQ(0, m.GetVertexCount());
  EXPECT_EQ(0, m.GetTriangleCount());
  EXPECT_EQ(0, m.GetTexCoordCount());
  EXPECT_EQ(nullptr, m.GetPositions());
  EXPECT_EQ(nullptr, m.GetNormals());
  EXPECT_EQ(nullptr, m.GetTexCoords());
  EXPECT_EQ(nullptr, m.GetTriangles());
}

TEST(Md2, DecodesToEngineAxesWithTheWindingReversed) {
  Md2File file;
  std::vector<uint8_t> bytes = file.Bytes();
  pum_cMD2Mesh mesh(nullptr, "", nullptr);
  ASSERT_TRUE(mesh.Parse(bytes.data(), bytes.size()));
  EXPECT_STREQ("models/skin.pcx", mesh.GetSkinName().GetText());
  EXPECT_EQ(2, mesh.GetFrameCount());
  EXPECT_EQ(3, mesh.GetVertexCount());
  const uint16_t* t = mesh.GetTriangles();
  // Vertex indices 0 1 2 become 2 1 0, and the texture indices 3 4 5 are reversed in step, so that
  // each corner keeps its own coordinate.
  EXPECT_EQ((std::vector<uint16_t>{2, 1, 0, 5, 4, 3}), std::vector<uint16_t>(t, t + 6));
  const float* st = mesh.GetTexCoords();
  EXPECT_FLOAT_EQ(0.0f, st[0]);
  EXPECT_FLOAT_EQ(1.0f, st[1]) << "s = 0, t = 0 gives (0, 1)";
  // Texture point 1 is (8, 4) on a 64 x 32 skin: 8 / 64 = 0.125 and 1 - 4 / 32 = 0.875.
  EXPECT_FLOAT_EQ(8.0f / 64.0f, st[2]);
  EXPECT_FLOAT_EQ(1.0f - 4.0f / 32.0f, st[3]);

  const float* p = mesh.GetPositions();
  EXPECT_EQ((std::vector<float>{1, 3, -2}), std::vector<float>(p, p + 3));
  EXPECT_EQ((std::vector<float>{10, 30, -20}), std::vector<float>(p + 3, p + 6));
  // The frames follow one another: three vertices of three floats put frame 1 at p + 9.
  EXPECT_EQ((std::vector<float>{1 + 1, 3, -2}), std::vector<float>(p + 9, p + 12)) << "frame 1 moves x by 1";
  const float* n = mesh.GetNormals();
  EXPECT_FLOAT_EQ(0.0f, n[0]);  // entry 5 is (0, 0, 1): (Nx, Nz, -Ny)
  EXPECT_FLOAT_EQ(1.0f, n[1]);
  EXPECT_FLOAT_EQ(0.0f, n[2]);
  EXPECT_FLOAT_EQ(g_pumMd2Normals[161][0], n[6]);
  EXPECT_FLOAT_EQ(-g_pumMd2Normals[161][1], n[8]);

  pum_sRenderRecord record;
  EXPECT_TRUE(mesh.FillRenderRecord(&record));
  EXPECT_EQ(mesh.GetTexCoords(), record.texCoords);
  EXPECT_EQ(mesh.GetTriangles(), record.triangles);
  EXPECT_EQ(1, record.triangleCount);

  mesh.Free();
  EXPECT_EQ(nullptr, mesh.GetPositions());
  // Free drops the arrays only, so after it a non-zero count does not mean that there are
  // positions to read.
  EXPECT_EQ(2, mesh.GetFrameCount()) << "counts stay";
}

TEST(Md2, NoSkinsGiveAnEmptySkinNameAndALongNameIsCut) {
  Md2File none;
  none.withSkin = false;
  std::vector<uint8_t> bytes = none.Bytes();
  pum_cMD2Mesh mesh(nullptr, "", nullptr);
  ASSERT_TRUE(mesh.Parse(bytes.data(), bytes.size()));
  EXPECT_STREQ("", mesh.GetSkinName().GetText());

  Md2File full;
  full.skins.assign(64, 'a');  // no terminator inside the 64 bytes
  bytes = full.Bytes();
  // The same mesh object parses a second file, so the empty name must give way to all 64
  // characters; the reader has to stop at the end of the field by itself.
  ASSERT_TRUE(mesh.Parse(bytes.data(), bytes.size()));
  EXPECT_EQ(64, mesh.GetSkinName().GetLength());
}

TEST(Md2, HostileFilesAreRefusedAndLeaveTheMeshEmpty) {
  using Edit = std::function<std::vector<uint8_t>(Md2File&)>;
  // Edits made before Bytes() get matching offsets; those followed by Assemble() have one bad
  // offset. Several values are the first out of range: normal 162, vertex 3 of 3, texture point 6
  // of 6. Three frames need 156 bytes where 104 exist. The skin offset 0x7ffffff0 plus 64 passes
  // the largest int32_t, so a 32-bit sum would not show that it lies past the end.
  const std::vector<std::pair<const char*, Edit>> cases = {
      {"version 7", [](Md2File& f) { f.h[1] = 7; return f.Bytes(); }},
      {"identifier", [](Md2File& f) { std::memcpy(&f.h[0], "IDP3", 4); return f.Bytes(); }},
      {"zero skin width", [](Md2File& f) { f.h[2] = 0; return f.Bytes(); }},
      {"zero skin height", [](Md2File& f) { f.h[3] = 0; return f.Bytes(); }},
      {"normal index 162", [](Md2File& f) { f.frames[40 + 3] = 162; return f.Bytes(); }},
      {"vertex index", [](Md2File& f) { f.triangles[0] = 3; return f.Bytes(); }},
      {"texture index", [](Md2File& f) { f.triangles[6] = 6; return f.Bytes(); }},
      {"negative count", [](Md2File& f) { f.h[8] = -1; return f.Bytes(); }},
      {"too many frames", [](Md2File& f) { f.h[10] = 3; return f.Bytes(); }},
      {"huge counts", [](Md2File& f) { f.h[10] = 0x7fffffff, f.h[6] = 65536; return f.Bytes(); }},
      {"triangles past the end", [](Md2File& f) { auto b = f.Bytes(); f.h[13] = int32_t(b.size()) - 4; return f.Assemble(); }},
      {"negative offset", [](Md2File& f) { f.Bytes(); f.h[12] = -8; return f.Assemble(); }},
      {"skins past the end", [](Md2File& f) { f.Bytes(); f.h[11] = 0x7ffffff0; return f.Assemble(); }},
      {"cut short", [](Md2File& f) { auto b = f.Bytes(); b.resize(b.size() - 1); return b; }},
      {"header only half", [](Md2File& f) { auto b = f.Bytes(); b.resize(40); return b; }},
  };
  for (const auto& c : cases) {
    Md2File file;
    std::vector<uint8_t> bytes = c.second(file);
    pum_cMD2Mesh mesh(nullptr, "", nullptr);
    EXPECT_FALSE(mesh.Parse(bytes.data(), bytes.size())) << c.first;
    // Some bad values show only once the sections are read, such as the normal index inside frame
    // 0, and the mesh must still end with zero counts and no arrays.
    ExpectEmpty(mesh);
    EXPECT_STREQ("", mesh.GetSkinName().GetText()) << c.first;
  }
  pum_cMD2Mesh mesh(nullptr, "", nullptr);
  EXPECT_FALSE(mesh.Parse(nullptr, 100));
}

TEST(Md2, TheCacheReadsEachFileOnceFromDisk) {
  char dir[] = "/tmp/fenzo_md2_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  const std::string path = std::string(dir) + "/model.md2";
  Md2File file;
  const std::vector<uint8_t> bytes = file.Bytes();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the cache reads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

  pum_cMeshMgr cache;
  auto* a = static_cast<pum_cMD2Mesh*>(cache.Create(path.c_str(), nullptr));
  auto* b = static_cast<pum_cMD2Mesh*>(cache.Create(path.c_str(), nullptr));
  ASSERT_EQ(a, b);
  EXPECT_EQ(2, a->GetRefCount());
  EXPECT_EQ(3, a->GetVertexCount());
  // A path that cannot be read still yields a mesh, an empty one, and it takes its own cache
  // entry.
  auto* missing = static_cast<pum_cMD2Mesh*>(cache.Create((path + ".none").c_str(), nullptr));
  ASSERT_NE(nullptr, missing);
  ExpectEmpty(*missing);
  EXPECT_EQ(2, cache.Count());
  // Two Create calls took two references, so the second Release is the one that removes the entry;
  // the entry left is the unreadable one.
  cache.Release(a);
  cache.Release(a);
  EXPECT_EQ(1, cache.Count());
  std::remove(path.c_str());
  rmdir(dir);
}

TEST(Md2, TheNormalTableHoldsDistinctUnitVectorsClosedUnderNegation) {
  std::set<std::tuple<long, long, long>> seen;
  auto key = [](float x, float y, float z) {
    // Rounds to steps of 1e-5, so 0.5 becomes 50000, and a negated zero gives the same key as
    // zero.
    return std::make_tuple(std::lround(x * 1e5f), std::lround(y * 1e5f), std::lround(z * 1e5f));
  };
  for (const auto& n : g_pumMd2Normals) {
    EXPECT_NEAR(1.0, std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1e-5);
    seen.insert(key(n[0], n[1], n[2]));
  }
  // The set drops duplicates, so 162 keys mean 162 different directions.
  EXPECT_EQ(162u, seen.size());
  for (const auto& n : g_pumMd2Normals) EXPECT_TRUE(seen.count(key(-n[0], -n[1], -n[2])));
}

}  // namespace
