// The texture codecs against Mesa under Xvfb: ETC1 blocks (random ones and every block
// our encoder writes) decode like Mesa's ETC1; DXT1 texels take the palette entry Mesa's
// S3TC decode takes; DDS, KTX and PVR files loaded by the GL texture resource read back
// (from the texture, and drawn as a quad) as Mesa decodes the writer's blocks (DXT,
// uploaded compressed) or as our decoders do.
#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/framework/framework.h"
#include "engine/picture/picture.h"
#include "engine/render/gl_table.h"
#include "engine/render/gl_texture.h"
#include "engine/render/render_internal.h"
#include "engine/render/resource_cache.h"
#include "tests/render/texture_window.h"

// The GL driver keeps allocations until exit; its leaks are not ours to report.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using Bytes = std::vector<uint8_t>;

// ETC2 decodes every ETC1 block that does not overflow as ETC1 does.
constexpr GLenum kEtc1 = 0x9274;  // GL_COMPRESSED_RGB8_ETC2

std::string TextureDir() {
  const char* dir = std::getenv("FENZO_TEST_DATA");
  return std::string(dir ? dir : "tests/render/data") + "/../../picture/data/textures";
}

std::string TextureFixture(const char* name) { return TextureDir() + "/" + name; }

Bytes ReadBytes(const std::string& path) {
  Bytes out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

// Mesa's decode of blocks uploaded compressed, as bytes R, G, B, A.
Bytes MesaDecode(GLenum internal, int w, int h, const Bytes& blocks) {
  GLuint name = 0;
  kwGL.GenTextures(1, &name);
  kwGL.BindTexture(GL_TEXTURE_2D, name);
  kwGL.CompressedTexImage2DARB(GL_TEXTURE_2D, 0, internal, w, h, 0, (GLsizei)blocks.size(), blocks.data());
  Bytes out((size_t)w * h * 4, 0xEE);
  kwGL.PixelStorei(GL_PACK_ALIGNMENT, 1);
  kwGL.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  kwGL.DeleteTextures(1, &name);
  return out;
}

bool Overflows(const uint8_t* b) {
  if (!(b[3] & 2)) return false;
  for (int c = 0; c < 3; ++c) {
    const int second = (b[c] >> 3) + (int)(b[c] & 7) - ((b[c] & 4) << 1);
    if (second < 0 || second > 31) return true;
  }
  return false;
}

// Our decode of ETC1 blocks of a w x h picture as R, G, B, A.
Bytes OurEtc1(int w, int h, const Bytes& blocks) {
  Bytes out((size_t)w * h * 4);
  for (int by = 0; by < h / 4; ++by)
    for (int bx = 0; bx < w / 4; ++bx) {
      uint8_t rgba[64];
      picEtc1DecodeBlock(blocks.data() + ((size_t)by * (w / 4) + bx) * 8, rgba);
      for (int y = 0; y < 4; ++y) std::memcpy(&out[(((size_t)by * 4 + y) * w + bx * 4) * 4], rgba + y * 16, 16);
    }
  return out;
}

class CodecWindow : public TextureWindowTest {
 protected:
  void SetUp() override {
    core_ParamPoolInit(200, true);
    TextureWindowTest::SetUp();
  }
};

TEST_F(CodecWindow, Etc1BlocksDecodeLikeMesa) {
  const unsigned seed = 120;
  std::mt19937 random(seed);
  // 7 pictures of 256 x 256: 114688 random blocks that do not overflow.
  for (int picture = 0; picture < 7; ++picture) {
    Bytes blocks(64 * 64 * 8);
    for (size_t i = 0; i < blocks.size(); i += 8) {
      do {
        for (int k = 0; k < 8; ++k) blocks[i + k] = (uint8_t)random();
      } while (Overflows(&blocks[i]));
    }
    ASSERT_EQ(OurEtc1(256, 256, blocks), MesaDecode(kEtc1, 256, 256, blocks)) << "seed " << seed << " picture " << picture;
  }
  // Every block the encoder writes, at each quality, over a picture of ramps and edges.
  for (int quality = 0; quality < 3; ++quality) {
    picPicture p{};
    p.format = picFormatRgb24, p.width = 64, p.height = 64, p.depth = 1, p.bytesPerPixel = 3;
    p.pixels = picSharedBuffer;
    for (int i = 0; i < 64 * 64; ++i) {
      const int x = i % 64, y = i / 64;
      uint8_t* q = p.pixels + i * 3;
      q[0] = (uint8_t)(x * 4), q[1] = (uint8_t)((x ^ y) * 4), q[2] = (uint8_t)(x + y < 64 ? 230 : 20);
    }
    p.etc1Quality = quality;
    ASSERT_EQ(1, picConvert(&p, picTargetEtc1));
    const Bytes blocks(p.pixels, p.pixels + 64 * 64 / 2);
    EXPECT_EQ(OurEtc1(64, 64, blocks), MesaDecode(kEtc1, 64, 64, blocks)) << "quality " << quality;
  }
  EXPECT_EQ(GLenum(GL_NO_ERROR), kwGL.GetError());
}

TEST_F(CodecWindow, Dxt1TexelsTakeTheEntryMesaTakes) {
  // Each row of blocks: a random block, then the same colours with every index 0, 1, 2, 3.
  const unsigned seed = 121;
  std::mt19937 random(seed);
  const int rows = 1024, w = 5 * 4, h = rows * 4;
  Bytes blocks;
  std::vector<Bytes> originals;
  for (int r = 0; r < rows; ++r) {
    Bytes b(8);
    for (uint8_t& v : b) v = (uint8_t)random();
    originals.push_back(b);
    blocks.insert(blocks.end(), b.begin(), b.end());
    for (uint32_t k = 0; k < 4; ++k) {
      Bytes v = b;
      for (int i = 0; i < 4; ++i) v[4 + i] = (uint8_t)((k * 0x55555555u) >> (8 * i));
      blocks.insert(blocks.end(), v.begin(), v.end());
    }
  }
  const Bytes mesa = MesaDecode(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, w, h, blocks);
  for (int r = 0; r < rows; ++r) {
    picPicture p{};
    p.format = picFormatDxt1, p.width = 4, p.height = 4, p.depth = 1, p.bytesPerPixel = 1;
    p.pixels = originals[r].data();
    uint32_t palette[4];
    for (uint32_t k = 0; k < 4; ++k) {
      Bytes v = originals[r];
      for (int i = 0; i < 4; ++i) v[4 + i] = (uint8_t)((k * 0x55555555u) >> (8 * i));
      picPicture q = p;
      q.pixels = v.data();
      palette[k] = picDxt1Texel(0, 0, &q);
    }
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const uint32_t ours = picDxt1Texel(x, y, &p);
        const uint8_t* m = &mesa[((size_t)(r * 4 + y) * w + x) * 4];
        bool same = false;
        for (int k = 0; k < 4 && !same; ++k) {
          const uint8_t* e = &mesa[((size_t)(r * 4 + y) * w + (k + 1) * 4 + x) * 4];
          same = palette[k] == ours && std::memcmp(m, e, 4) == 0;
        }
        ASSERT_TRUE(same) << "seed " << seed << " block " << r << " texel " << x << "," << y;
      }
  }
}

class TextureFiles : public CodecWindow {
 protected:
  void SetUp() override {
    CodecWindow::SetUp();
    if (!started) return;
    kwDataFileSetDir(TextureDir().c_str());
  }
  // The GL texture resource's load of the file, read back from its GL texture; *drawn
  // gets the R, G, B of the texture drawn as a quad at one texel a pixel.
  Bytes LoadAndReadBack(const char* name, int* width, int* height, Bytes* drawn) {
    core_cParamList list("");
    pum_cGLTexture* t = static_cast<pum_cGLTexture*>(cache.Create(name, &list));
    EXPECT_NE(nullptr, t);
    if (!t || t->GetSlot() < 0) return {};
    const int w = t->GetWidth(), h = t->GetHeight();
    *width = w, *height = h;
    Bytes out((size_t)w * h * 4, 0xEE);
    kwGL.BindTexture(GL_TEXTURE_2D, kwTextureGetRec(t->GetSlot())->glName);
    kwGL.PixelStorei(GL_PACK_ALIGNMENT, 1);
    kwGL.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());

    kwRenderSetClearColorRGBA(0xFF000000u);
    kwRenderClear(3);
    kwRenderBeginFrame(0);
    kwRenderSetOrtho(0, 256, 0, 256, -1, 1, 0);
    kwRenderBindTexture(0, t->GetSlot(), 0);
    kwRenderSetTexCombine(0, 0);
    kwRenderBegin(6);
    const float corners[4][4] = {{0, 0, 0, 0}, {(float)w, 0, 1, 0}, {(float)w, (float)h, 1, 1}, {0, (float)h, 0, 1}};
    for (const auto& c : corners) {
      kwRenderColor(1, 1, 1, 1);
      kwRenderTexCoord(0, c[2], c[3]);
      kwRenderVertex(c[0], c[1], 0);
    }
    kwRenderEnd();
    Bytes rgba((size_t)w * h * 4);
    kwGL.PixelStorei(GL_PACK_ALIGNMENT, 1);
    kwGL.ReadBuffer(GL_BACK);
    kwGL.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    drawn->clear();
    for (size_t i = 0; i < rgba.size(); i += 4) drawn->insert(drawn->end(), rgba.begin() + i, rgba.begin() + i + 3);
    cache.Release(t);
    return out;
  }

  // R, G, B of R, G, B, A bytes.
  static Bytes Rgb(const Bytes& rgba) {
    Bytes out;
    for (size_t i = 0; i < rgba.size(); i += 4) out.insert(out.end(), rgba.begin() + i, rgba.begin() + i + 3);
    return out;
  }
  pum_cGLTextureMgr cache;
};

TEST_F(TextureFiles, DdsFilesUploadTheWritersBlocks) {
  const struct {
    const char* name;
    GLenum internal;
    int width, height, blockBytes;
  } files[] = {
      {"magick_dxt1.dds", GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 64, 64, 8},
      {"magick_dxt5.dds", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 64, 64, 16},
      {"nvcompress_bc2.dds", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 64, 64, 16},
      {"nvcompress_bc3.dds", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 64, 64, 16},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const Bytes file = ReadBytes(TextureFixture(f.name));
    ASSERT_FALSE(file.empty());
    const size_t bytes = (size_t)(f.width / 4) * (f.height / 4) * f.blockBytes;
    const Bytes blocks(file.end() - (ptrdiff_t)bytes, file.end());
    int w = 0, h = 0;
    Bytes drawn;
    const Bytes got = LoadAndReadBack(f.name, &w, &h, &drawn);
    ASSERT_EQ(w, f.width);
    ASSERT_EQ(h, f.height);
    const Bytes mesa = MesaDecode(f.internal, f.width, f.height, blocks);
    EXPECT_EQ(got, mesa);
    // Opaque pictures only: drawn, a translucent texel mixes with the black behind it.
    if (f.internal == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT) EXPECT_EQ(drawn, Rgb(mesa));
  }
}

TEST_F(TextureFiles, KtxAndPvrFilesReadBackAsTheirDecode) {
  for (const char* name : {"etc1tool.ktx", "pvrtextool_etc1.ktx", "pvrtc4.pvr", "pvrtextool_pvrtc4.pvr",
                           "pvrtextool_pvrtc2_legacy.pvr"}) {
    SCOPED_TRACE(name);
    picPicture p{};
    ASSERT_EQ(1, picLoad(TextureFixture(name).c_str(), &p, picTargetArgb32, 0));
    Bytes expected((size_t)p.width * p.height * 4);
    for (int i = 0; i < p.width * p.height; ++i) {
      const uint8_t* q = p.pixels + i * 4;
      expected[i * 4] = q[2], expected[i * 4 + 1] = q[1], expected[i * 4 + 2] = q[0], expected[i * 4 + 3] = q[3];
    }
    int w = 0, h = 0;
    Bytes drawn;
    const Bytes got = LoadAndReadBack(name, &w, &h, &drawn);
    ASSERT_EQ(w, p.width);
    EXPECT_EQ(got, expected);
    // Drawn on black, opaque pictures show their decode.
    bool opaque = true;
    for (size_t i = 3; i < expected.size(); i += 4) opaque = opaque && expected[i] == 255;
    if (opaque) EXPECT_EQ(drawn, Rgb(expected));
  }
}

}  // namespace
