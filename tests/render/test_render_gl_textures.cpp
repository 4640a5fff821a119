// Textures and meshes on a real window under Xvfb with Mesa: pictures from
// TGA and PNG files upload as 2D, alpha, halves, cube and 3D textures and read
// back with glGetTexImage; a mesh drawn on the plain, GL 1.2 and buffer-object
// paths gives the same pixels; textures come back after an orientation switch.
#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/framework/framework.h"
#include "engine/picture/picture.h"
#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"
#include "tests/render/texture_window.h"

// The GL driver keeps allocations until exit; its leaks are not ours to report.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// FENZO_TEST_DATA overrides the picture directory. The fallback is a relative path, so without the
// variable the tests must run from the directory that contains tests/render/data.
std::string DataPath(const char* name) {
  const char* dir = std::getenv("FENZO_TEST_DATA");
  return std::string(dir ? dir : "tests/render/data") + "/" + name;
}

// The texels make_fixtures.py wrote, as bytes B, G, R, A.
std::vector<uint8_t> ExpectedTexels() {
  // Texel (10, 5) comes out as r = 40, g = 40, b = 50 and a = 64 + 15 = 79. Only the blue product
  // outgrows a byte and wraps: at (63, 31) it is 1953, stored as 161.
  std::vector<uint8_t> out;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint8_t r = (x * 4) & 255, g = (y * 8) & 255, b = (x * y) & 255, a = 64 + ((x + y) & 127);
      out.insert(out.end(), {b, g, r, a});
    }
  return out;
}

// The two targets differ for a cube map, which is bound as a whole but read one face at a time. GL
// is not told the buffer size, so bytes must cover all of level 0. The 0xEE fill makes texels that
// GL never wrote show up as a mismatch, and alignment 1 keeps padding out of the rows.
std::vector<uint8_t> ReadTexture(GLenum bindTarget, GLenum target, GLuint name, GLenum format, int bytes) {
  std::vector<uint8_t> out(static_cast<size_t>(bytes), 0xEE);
  kwGL.BindTexture(bindTarget, name);
  kwGL.PixelStorei(GL_PACK_ALIGNMENT, 1);
  kwGL.GetTexImage(target, 0, format, GL_UNSIGNED_BYTE, out.data());
  return out;
}

// Row 0 of the result is the bottom row of the window, and the bytes run R, G, B, A, unlike the B,
// G, R, A texels. It reads the back buffer, so it must run after drawing and before any swap or
// clear.
std::vector<uint8_t> ReadPixels(int x, int y, int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  kwGL.PixelStorei(GL_PACK_ALIGNMENT, 1);
  kwGL.ReadBuffer(GL_BACK);
  kwGL.ReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

// Looks the name up on each call because reopening the window can change it while the slot stays
// the same. Keep slots, not names, across a switch.
GLuint NameOf(int slot) { return kwTextureGetRec(slot)->glName; }

class GLTextures : public TextureWindowTest {
 protected:
  // Loads a picture file into the shared buffer (32-bit when it was 24-bit).
  picPicture Load(const char* name) {
    // The checks here are EXPECT and not ASSERT because a fatal assertion needs a function
    // returning void. A failed load therefore reports and carries on with whatever pic holds.
    picPicture pic{};
    EXPECT_EQ(1, picLoad(DataPath(name).c_str(), &pic, 0, 0)) << name;
    if (pic.format == picFormatRgb24) {
      EXPECT_EQ(1, picConvert(&pic, picTargetArgb32));
    }
    return pic;
  }

  // The pixels pass through the one shared buffer, so each picture must become a texture before
  // the next Load. With keep at 0 the texture has no copy to come back from after the window is
  // reopened.
  int Create(const char* file, const char* name, int flags, int keep = 1) {
    picPicture pic = Load(file);
    return kwTextureCreate(picSharedBuffer, pic.width, pic.height, kwTexFormatArgb32b, name, 0, 0, 0, 0, flags, 1,
                           nullptr, keep);
  }

};


TEST_F(GLTextures, TgaAndPngPicturesReadBackExactly) {
  for (const char* file : {"texels.tga", "texels.png"}) {
    // The file name doubles as the texture name, so the two rounds ask for two differently named
    // textures.
    const int slot = Create(file, file, 0);
    ASSERT_GE(slot, 0) << file;
    const kwTextureRec* rec = kwTextureGetRec(slot);
    EXPECT_EQ(64, rec->width);
    EXPECT_EQ(32, rec->height);
    EXPECT_EQ(ExpectedTexels(), ReadTexture(GL_TEXTURE_2D, GL_TEXTURE_2D, NameOf(slot), GL_BGRA, 64 * 32 * 4)) << file;
  }
  EXPECT_EQ(GLenum(GL_NO_ERROR), kwGL.GetError());
}

TEST_F(GLTextures, AlphaHalvesCubeAndVolumeTextures) {
  // Alpha: the mean of red, green and blue.
  const int alpha = Create("texels.tga", "alpha", kwTexFlagAlpha);
  ASSERT_GE(alpha, 0);
  std::vector<uint8_t> expected;
  const std::vector<uint8_t> texels = ExpectedTexels();
  // The sum is done in int, so three bytes cannot overflow, and the division rounds down: texel
  // (10, 5) gives (50 + 40 + 40) / 3 = 43.
  for (size_t i = 0; i < texels.size(); i += 4) expected.push_back((texels[i] + texels[i + 1] + texels[i + 2]) / 3);
  EXPECT_EQ(expected, ReadTexture(GL_TEXTURE_2D, GL_TEXTURE_2D, NameOf(alpha), GL_ALPHA, 64 * 32));

  // Halves: two square textures with a disc of alpha, the colours kept.
  picPicture pic = Load("texels.tga");
  // The 64 x 32 picture is stretched to 64 x 128 so that it splits into two 64 x 64 squares. The
  // expected colours are copied out before the texture is made, so they do not depend on what
  // creation does with the shared buffer.
  ASSERT_EQ(1, picResize(&pic, 64, 128, 1));
  const std::vector<uint8_t> resized(picSharedBuffer, picSharedBuffer + 64 * 128 * 4);
  const int halves = kwTextureCreate(picSharedBuffer, 64, 128, 8, "halves", 0, 0, 0, 0, kwTexFlagHalves, 1, nullptr, 1);
  ASSERT_GE(halves, 0);
  const GLuint names[2] = {NameOf(halves), kwTextureGetRec(halves)->glName2};
  for (int k = 0; k < 2; ++k) {
    const std::vector<uint8_t> got = ReadTexture(GL_TEXTURE_2D, GL_TEXTURE_2D, names[k], GL_BGRA, 64 * 64 * 4);
    for (int i = 0; i < 64 * 64; ++i) {
      // Half k starts 64 * 64 * k texels into the resized picture. Only three bytes are compared
      // because the fourth, alpha, is replaced by the disc.
      ASSERT_EQ(0, std::memcmp(&got[4 * i], &resized[(64 * 64 * k + i) * 4], 3)) << k << ":" << i;
    }
    EXPECT_EQ(0, got[3]);                          // corner
    EXPECT_EQ(255, got[(32 * 64 + 32) * 4 + 3]);   // centre
  }

  // Cube: the six faces of the strip, in order, opaque.
  const int cube = Create("faces.tga", "cube", kwTexFlagCube);
  ASSERT_GE(cube, 0);
  const uint8_t faces[6][3] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {200, 200, 0}, {0, 200, 200}, {200, 0, 200}};
  // Entry f is the cube side that receives face f of the strip: the third face, blue, belongs on
  // negative Z. Texel 100 is column 4 of row 3 in a 32-wide face, so a face cut or placed wrongly
  // shows its neighbour's colour.
  const GLenum targets[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                             GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                             GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_X};
  for (int f = 0; f < 6; ++f) {
    const std::vector<uint8_t> got = ReadTexture(GL_TEXTURE_CUBE_MAP, targets[f], NameOf(cube), GL_RGBA, 32 * 32 * 4);
    EXPECT_EQ((std::vector<uint8_t>{faces[f][0], faces[f][1], faces[f][2], 255}),
              std::vector<uint8_t>(got.begin() + 4 * 100, got.begin() + 4 * 101))
        << f;
  }

  // 3D from palette indices, one colour a layer (no paletted textures here: 32-bit).
  std::vector<uint8_t> indices(32 * 32 * 2, 1);
  std::fill(indices.begin() + 32 * 32, indices.end(), 2);
  uint8_t palette[768] = {};
  const uint8_t layerColours[6] = {10, 20, 30, 40, 50, 60};
  // Skipping three bytes leaves palette entry 0 black, so index 1 is (10, 20, 30) and index 2 is
  // (40, 50, 60).
  std::memcpy(palette + 3, layerColours, 6);
  const int volume = kwTextureCreate(indices.data(), 32, 32, kwTexFormatPal8Volume, "volume", 0, 0, 0, 0, 0, 2,
                                     palette, 1);
  ASSERT_GE(volume, 0);
  EXPECT_EQ(2, kwTextureGetRec(volume)->depth);
  // One read returns both layers, the first one first. The first texel therefore checks layer 0
  // and the last one layer 1.
  const std::vector<uint8_t> got = ReadTexture(GL_TEXTURE_3D, GL_TEXTURE_3D, NameOf(volume), GL_RGBA, 32 * 32 * 2 * 4);
  EXPECT_EQ((std::vector<uint8_t>{10, 20, 30, 255}), std::vector<uint8_t>(got.begin(), got.begin() + 4));
  EXPECT_EQ((std::vector<uint8_t>{40, 50, 60, 255}), std::vector<uint8_t>(got.end() - 4, got.end()));
  EXPECT_EQ(GLenum(GL_NO_ERROR), kwGL.GetError());
}

TEST_F(GLTextures, AMeshGivesTheSamePixelsOnEveryPath) {
  const int texture = Create("texels.tga", "mesh texture", 0);
  ASSERT_GE(texture, 0);
  // Two triangles over 128 x 64 pixels at (40, 30), the whole texture stretched.
  std::vector<kwMeshVertex2D> vertices(6);
  // The corners go in through the immediate-mode calls, with colour and texture coordinate ahead
  // of the vertex they belong to. The vertices array has to outlive the loop because the upload
  // takes it again.
  const int mesh = kwMeshBegin(vertices.data(), 6, 1);
  ASSERT_GE(mesh, 0);
  const float corners[6][4] = {{40, 30, 0, 0}, {168, 30, 1, 0}, {168, 94, 1, 1},
                               {40, 30, 0, 0}, {168, 94, 1, 1}, {40, 94, 0, 1}};
  for (const auto& c : corners) {
    kwRenderColor(1, 1, 1, 1);
    kwRenderTexCoord(0, c[2], c[3]);
    kwRenderVertex(c[0], c[1], 0);
  }
  kwMeshUpload(mesh, vertices.data());

  // The loop overwrites both globals to force each path, so the values the window opened with are
  // kept and put back afterwards.
  const int32_t openedPath = kwRenderStateGlobal.renderPath;
  const uint32_t openedCaps = kwGLInfoGlobal.caps1;
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<uint8_t> pictures[3];
  const int32_t paths[3] = {kwPathGL11, kwPathGL12, kwPathBufferObjects};
  for (int p = 0; p < 3; ++p) {
    kwRenderStateGlobal.renderPath = paths[p];
    // The plain path also loses its texture unit bits. Each round starts from openedCaps, so the
    // bits return for the next one.
    kwGLInfoGlobal.caps1 = paths[p] == kwPathGL11 ? openedCaps & ~kwCaps1UnitsMask : openedCaps;
    // The order matters: the draw functions are chosen from the globals just set, and the mesh is
    // then uploaded again for that choice.
    kwRenderSelectDrawPaths();
    kwMeshUploadAll();
    if (paths[p] == kwPathBufferObjects) {
      // Without this check a mesh that never reached a buffer object could draw some other way and
      // still match, and the comparison would prove nothing.
      ASSERT_NE(0, kwMeshRec2D(mesh)->flags & kwMeshStored);
    }
    kwRenderSetClearColorRGBA(0xFF000000u);
    kwRenderClear(3);
    kwRenderBeginFrame(0);
    // One unit is one pixel here, so the mesh corners can be read as window coordinates.
    kwRenderSetOrtho(0, 256, 0, 256, -1, 1, 0);
    kwRenderBindTexture(0, texture, 0);
    kwRenderSetTexCombine(0, 0);
    kwRenderDrawMesh(mesh, 0, 6, 2, identity);
    pictures[p] = ReadPixels(0, 0, 256, 256);
    EXPECT_EQ(GLenum(GL_NO_ERROR), kwGL.GetError()) << paths[p];
  }
  kwRenderStateGlobal.renderPath = openedPath;
  kwGLInfoGlobal.caps1 = openedCaps;
  kwRenderSelectDrawPaths();

  // The texture is on screen: the texel at (10, 5) lands at (50, 40).
  const uint8_t* at = &pictures[0][(40 * 256 + 60) * 4];
  const std::vector<uint8_t> texels = ExpectedTexels();
  // The pixel examined is (60, 40). The mesh starts at (40, 30) and shows each texel two pixels
  // wide and high, so this is texel (20 / 2, 10 / 2) = (10, 5).
  const uint8_t* texel = &texels[(5 * 64 + 10) * 4];
  EXPECT_EQ((std::vector<uint8_t>{texel[2], texel[1], texel[0]}), std::vector<uint8_t>(at, at + 3));
  // Pixel (0, 0) lies outside the mesh and must still have the clear colour. With the first
  // picture checked against known texels, the exact comparisons below carry that result to the
  // other paths.
  EXPECT_EQ(0, pictures[0][0] | pictures[0][1] | pictures[0][2]);
  EXPECT_TRUE(pictures[0] == pictures[1]) << "GL 1.2 arrays differ from immediate calls";
  EXPECT_TRUE(pictures[0] == pictures[2]) << "buffer objects differ from immediate calls";
}

TEST_F(GLTextures, AnOrientationSwitchBringsTheTexelsBack) {
  const int colour = Create("texels.tga", "colour", 0);
  const int alpha = Create("texels.png", "alpha", kwTexFlagAlpha);
  const int cube = Create("faces.tga", "cube", kwTexFlagCube);
  const int lost = Create("texels.tga", "lost", 0, 0);
  ASSERT_GE(colour, 0);
  ASSERT_GE(alpha, 0);
  ASSERT_GE(cube, 0);
  ASSERT_GE(lost, 0);
  // The reference is what GL held before the switch, so the test compares the restored textures
  // with the uploaded ones and not with the files.
  const std::vector<uint8_t> colourTexels =
      ReadTexture(GL_TEXTURE_2D, GL_TEXTURE_2D, NameOf(colour), GL_BGRA, 64 * 32 * 4);
  const std::vector<uint8_t> alphaTexels = ReadTexture(GL_TEXTURE_2D, GL_TEXTURE_2D, NameOf(alpha), GL_ALPHA, 64 * 32);
  const std::vector<uint8_t> faceTexels =
      ReadTexture(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, NameOf(cube), GL_RGBA, 32 * 32 * 4);

  CaptureStdout();
  kwRenderEnable(16);
  GetCapturedStdout();
  // GL may hold several error flags and returns one per call, so the loop drains them all. The
  // error check below then covers only the reads after the switch.
  while (kwGL.GetError() != GL_NO_ERROR) {
  }
  ASSERT_EQ(1, glfwGetWindowParam(GLFW_OPENED));
  EXPECT_EQ(colourTexels, ReadTexture(GL_TEXTURE_2D, GL_TEXTURE_2D, NameOf(colour), GL_BGRA, 64 * 32 * 4));
  EXPECT_EQ(alphaTexels, ReadTexture(GL_TEXTURE_2D, GL_TEXTURE_2D, NameOf(alpha), GL_ALPHA, 64 * 32));
  EXPECT_EQ(faceTexels,
            ReadTexture(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, NameOf(cube), GL_RGBA, 32 * 32 * 4));
  // This texture was made with keep at 0, so nothing could be uploaded again. Its slot remains but
  // its GL name is 0.
  EXPECT_EQ(0u, NameOf(lost));
  EXPECT_EQ(GLenum(GL_NO_ERROR), kwGL.GetError());

  // An update after the switch reaches both GL and the copy, and survives the next one.
  const uint8_t red[4 * 4 * 4] = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255,
                                  0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255,
                                  0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255,
                                  0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  // The red block covers columns 8 to 11 and rows 4 to 7. The texel checked next, (9, 5), is
  // inside it.
  kwTextureUpdate(colour, 8, 4, 4, 4, red, 8, 0, 0, 0, 0, 0, nullptr);
  const std::vector<uint8_t> updated = ReadTexture(GL_TEXTURE_2D, GL_TEXTURE_2D, NameOf(colour), GL_BGRA, 64 * 32 * 4);
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}),
            std::vector<uint8_t>(updated.begin() + (5 * 64 + 9) * 4, updated.begin() + (5 * 64 + 10) * 4));
  CaptureStdout();
  kwRenderEnable(14);
  GetCapturedStdout();
  while (kwGL.GetError() != GL_NO_ERROR) {
  }
  // The second switch rebuilds the texture from its copy, so an update that had reached GL alone
  // would be lost here. Comparing the whole image also shows that the texels around the block
  // survived.
  EXPECT_EQ(updated, ReadTexture(GL_TEXTURE_2D, GL_TEXTURE_2D, NameOf(colour), GL_BGRA, 64 * 32 * 4));
}

}  // namespace
