// The texture resource and the texture cache: keyword parsing, sharing by
// name, empty textures, picture files, and a ".jpg" with its ".tga" alpha.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/framework/framework.h"
#include "engine/render/gl_texture.h"
#include "engine/render/render_record.h"
#include "engine/render/resource_cache.h"
#include "tests/render/texture_fixture.h"

namespace {

// Static because the error handler is a lambda without a capture. The list outlives a test and is
// emptied in SetUp.
std::vector<std::string>& Reports() {
  static std::vector<std::string> reports;
  return reports;
}

// The fallback path is relative, so without the environment variable the tests must run from the
// directory that contains tests/.
std::string DataDir() {
  const char* d = std::getenv("FENZO_TEST_DATA");
  return d ? d : "tests/render/data";
}

// An 8-bit grey TGA stored from the top row down.
void WriteGreyTga(const std::string& path, int w, int h, const std::vector<uint8_t>& values) {
  // Width and height go in low byte first, so 32 is stored as 0x20, 0x00. The values follow the
  // header unpadded and must number w * h.
  std::vector<uint8_t> bytes = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 8, 0x20};
  bytes.insert(bytes.end(), values.begin(), values.end());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class GLTexture : public TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    core_ParamPoolInit(200, true);
    ASSERT_EQ(1, kwRenderOpen(640, 960, 24, 0, 0));
    UseDriver(kwPathGL12, 2);
    fake::Uploads().clear();
    kwDataFileSetDir(DataDir().c_str());
    Reports().clear();
    kwSetErrorHandler([](const char* text) { Reports().push_back(text ? text : "<none>"); });
    // Names of unnamed textures come from this global counter; starting at zero makes the first
    // one Tex000 whichever tests ran before.
    g_pumTextureNameCounter = 0;
    // A writable array, because mkdtemp replaces the six X characters in place.
    char dir[] = "/tmp/fenzo_gltex_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    temp = dir;
  }
  void TearDown() override {
    kwSetErrorHandler(nullptr);
    std::system(("rm -rf " + temp).c_str());
    TextureTest::TearDown();
  }
  pum_cGLTexture* Create(const char* name, const char* params) {
    core_cParamList list(params);
    return static_cast<pum_cGLTexture*>(cache.Create(name, &list));
  }
  // Each picture read leads to one TexImage2D upload, so this count shows whether a picture was
  // read or shared.
  int TexImages() const {
    int n = 0;
    for (const fake::Upload& u : fake::Uploads()) n += u.call == "TexImage2D";
    return n;
  }

  pum_cGLTextureMgr cache;
  std::string temp;
};

TEST_F(GLTexture, KeywordsAndValuesShareOneTable) {
  struct Case {
    const char* params;
    int type, filterKind, pixel, intensity;
  } cases[] = {
      {"", 0, 0, 0, 0},
      {"Type=2D Filter=LINEAR Pixel=RGBA Intensity=ALPHA", 1, 1, 1, 1},
      {"Type=1D Filter=NEAREST Pixel=RGB Intensity=COLORMAP", 0, 0, 0, 0},
      {"Type=Filter", 1, 0, 0, 0},         // a key read as a value
      {"Type=3D Filter=linear", -1, -1, 0, 0},
      {"Type=2D Type=1D", 0, 0, 0, 0},     // later pairs override
      {"Other=2D Width=ALPHA", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    core_cParamList list(c.params);
    pum_cGLTexture t(nullptr, "t", 0, &list);
    EXPECT_EQ(c.type, t.GetType()) << c.params;
    EXPECT_EQ(c.filterKind, t.GetFilterKind()) << c.params;
    EXPECT_EQ(c.pixel, t.GetPixelKind()) << c.params;
    EXPECT_EQ(c.intensity, t.GetIntensity()) << c.params;
    // Constructing a texture only parses its parameters; it holds no slot until something is
    // loaded.
    EXPECT_EQ(-1, t.GetSlot());
  }
  // The four keys and eight values named in the cases make up the twelve entries. Creating several
  // textures must not add them again.
  EXPECT_EQ(12u, g_pumTexParamTable.GetCount());
}

TEST_F(GLTexture, OneTexturePerNameReadOnceAndReadAgainAfterTheLastRelease) {
  pum_cGLTexture* a = Create("texels.png", "Type=2D");
  pum_cGLTexture* b = Create("texels.png", "Type=2D");
  ASSERT_EQ(a, b);
  EXPECT_EQ(2, a->GetRefCount());
  EXPECT_EQ(1, TexImages());
  EXPECT_GE(a->GetSlot(), 0);
  EXPECT_EQ(64, a->GetWidth());
  EXPECT_EQ(32, a->GetHeight());
  EXPECT_EQ(64, a->GetStoredWidth());
  pum_sRenderRecord record;
  EXPECT_TRUE(a->FillRenderRecord(&record));
  EXPECT_EQ(a->GetSlot(), record.texture);

  cache.Release(a);
  cache.Release(b);
  EXPECT_EQ(0, cache.Count());
  pum_cGLTexture* c = Create("texels.png", "Type=2D");
  EXPECT_EQ(2, TexImages()) << "read again";
  cache.Release(c);

  // The name "NULL" is exempt from sharing: each request makes a new texture, even with equal
  // parameters.
  pum_cGLTexture* n1 = Create("NULL", "Create=1 Width=4 Height=4");
  pum_cGLTexture* n2 = Create("NULL", "Create=1 Width=4 Height=4");
  EXPECT_NE(n1, n2);
  EXPECT_EQ(2, cache.Count());
  EXPECT_TRUE(Reports().empty());
}

TEST_F(GLTexture, AlphaIntensityForcesNearestAndTheAlphaFlag) {
  pum_cGLTexture* t = Create("texels.png", "Intensity=ALPHA Filter=1");
  ASSERT_GE(t->GetSlot(), 0);
  // Filter=1 was asked for, but alpha intensity overrides it with 0.
  EXPECT_EQ(0, t->GetFilter());
  EXPECT_TRUE(kwTextureGetRec(t->GetSlot())->flags & kwTexAlpha);

  // "LINEAR" as text reads as the integer 0; the kind field still says linear.
  pum_cGLTexture* u = Create("texels.tga", "Filter=LINEAR");
  EXPECT_EQ(0, u->GetFilter());
  EXPECT_EQ(1, u->GetFilterKind());
  pum_cGLTexture* v = Create("texels.tga", "Filter=1");
  EXPECT_EQ(u, v) << "same name, same resource whatever the parameters";
}

TEST_F(GLTexture, EmptyTexturesArePowerOfTwoAndNamedInTurn) {
  struct Case {
    const char* params;
    // Sizes round up to the next power of two, 600 to 1024 and 33 to 64, and zero or negative
    // sizes become 1.
    int width, height;
  } cases[] = {{"Create=1 Width=600 Height=1", 1024, 1}, {"Create=1 Width=1 Height=33", 1, 64},
               {"Create=1 Width=-5 Height=0", 1, 1}};
  int n = 0;
  for (const Case& c : cases) {
    pum_cGLTexture* t = Create("NULL", c.params);
    EXPECT_EQ(c.width, t->GetWidth()) << c.params;
    EXPECT_EQ(c.height, t->GetHeight()) << c.params;
    ASSERT_GE(t->GetSlot(), 0) << c.params;
    char name[8];
    std::snprintf(name, sizeof name, "Tex%03d", n++);
    EXPECT_STREQ(name, kwTextureGetRec(t->GetSlot())->name);
  }
  EXPECT_EQ(3, g_pumTextureNameCounter);
}

TEST_F(GLTexture, AMissingPictureKeepsNoSlotAndIsReported) {
  pum_cGLTexture* t = Create("no_such_picture.png", "");
  // A failed load still yields a resource, and the cache keeps it under its name. Callers must
  // look at the slot, not at the pointer.
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(-1, t->GetSlot());
  EXPECT_EQ(1, cache.Count());
  ASSERT_FALSE(Reports().empty());
  EXPECT_EQ("(pum_cGLTexture) Buffer de texture sature!\n", Reports().back());
}

TEST_F(GLTexture, AJpegTakesItsAlphaFromTheTgaOfTheSameSize) {
  const std::string jpg = temp + "/colour32.jpg";
  std::system(("cp " + DataDir() + "/colour32.jpg " + jpg).c_str());
  std::vector<uint8_t> alpha(32 * 32);
  // The pattern makes misplaced rows visible: row 0 starts at 1, while row 31 starts at 992 * 7 +
  // 1 = 6945, which is 33 in a byte. A companion read upside down would fail at the first texel.
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<uint8_t>(i * 7 + 1);
  WriteGreyTga(temp + "/colour32.tga", 32, 32, alpha);

  pum_cGLTexture* t = Create(jpg.c_str(), "");
  ASSERT_GE(t->GetSlot(), 0);
  EXPECT_EQ(32, t->GetWidth());
  const fake::Upload* up = LastUpload("TexImage2D");
  ASSERT_NE(nullptr, up);
  ASSERT_EQ(32u * 32u * 4u, up->bytes.size());
  for (size_t i = 0; i < alpha.size(); ++i) {
    EXPECT_EQ(alpha[i], up->bytes[i * 4 + 3]) << i;  // B, G, R, A
    // Colours get a tolerance of 3 because JPEG is lossy; the alpha comes from the uncompressed
    // TGA and must match exactly.
    EXPECT_NEAR(0x20, up->bytes[i * 4 + 2], 3);
    EXPECT_NEAR(0x80, up->bytes[i * 4 + 0], 3);
  }
  EXPECT_TRUE(Reports().empty());
}

TEST_F(GLTexture, AJpegWithoutAFittingCompanionHasNoTexture) {
  const std::string jpg = temp + "/colour32.jpg";
  std::system(("cp " + DataDir() + "/colour32.jpg " + jpg).c_str());
  pum_cGLTexture* missing = Create(jpg.c_str(), "");
  EXPECT_EQ(-1, missing->GetSlot());
  EXPECT_TRUE(Reports().empty()) << "a missing companion is not reported";
  // Must come before the next Create: the path is the same, so a resource still cached would be
  // handed out again and the new companion never read.
  cache.Release(missing);

  WriteGreyTga(temp + "/colour32.tga", 2, 2, {1, 2, 3, 4});  // a 32 x 32 colour
  pum_cGLTexture* other = Create(jpg.c_str(), "");
  EXPECT_EQ(-1, other->GetSlot()) << "a companion of another size is refused";
  // No upload took place, so the size check comes before anything reaches GL.
  EXPECT_EQ(0, TexImages());
}

TEST_F(GLTexture, ClusterSlotsStartWithoutTextures) {
  pum_cVRamCluster cluster;
  EXPECT_EQ(nullptr, cluster.next);
  // -1 is the same mark a texture without a slot returns; 0 would not do, being a valid slot
  // number.
  EXPECT_EQ(-1, cluster.words[1]);
  EXPECT_EQ(-1, cluster.words[2]);
}

}  // namespace
