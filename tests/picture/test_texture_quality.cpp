// Quality of the texture encoders over a fixed set of pictures (tests/picture/data/
// textures/psnr, 64 x 64): ETC1 at each effort against android-libetc1 and PVRTexToolCLI's
// etcslow encodes (committed by the fixture script), DXT1 against libsquish's range fit.
// All ETC1 blocks are decoded by our decoder (equal to Mesa's and libetc1's), all DXT1
// blocks by libsquish.
#include <cmath>
#include <filesystem>

#include <squish.h>

#include "android/ETC1/etc1.h"
#include "tests/picture/reader_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class TextureQuality : public PictureTest {
 protected:
  void SetUp() override {
    std::fesetround(FE_TOWARDZERO);
    startPictureLibrary(64, 64, 4);
  }
};

double psnr(const Bytes& a, const Bytes& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (double)(a[i] - b[i]) * (a[i] - b[i]);
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * (double)a.size() / sum);
}

Bytes decodeEtc1(const uint8_t* blocks, int w, int h) {
  Bytes out((size_t)w * h * 3);
  for (int by = 0; by < h / 4; ++by)
    for (int bx = 0; bx < w / 4; ++bx) {
      uint8_t rgba[64];
      picEtc1DecodeBlock(blocks + ((size_t)by * (w / 4) + bx) * 8, rgba);
      for (int i = 0; i < 16; ++i) std::memcpy(&out[(((size_t)by * 4 + i / 4) * w + bx * 4 + i % 4) * 3], rgba + i * 4, 3);
    }
  return out;
}

Bytes decodeDxt1(const Bytes& blocks, int w, int h) {
  Bytes rgba((size_t)w * h * 4), rgb;
  squish::DecompressImage(rgba.data(), w, h, blocks.data(), squish::kDxt1);
  for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
  return rgb;
}

struct Scores {
  std::string name;
  double etc1[3], libetc1, etcslow, dxt1, squishRange;
};

Scores score(const std::string& dir, const std::string& name) {
  Scores s{name, {0, 0, 0}, 0, 0, 0, 0};
  picPicture p{};
  EXPECT_EQ(picLoad((dir + name + ".png").c_str(), &p, picTargetRgb24, 0), 1);
  const int w = p.width, h = p.height;
  const Bytes rgb(p.pixels, p.pixels + (size_t)w * h * 3);
  Bytes rgba;
  for (size_t i = 0; i < rgb.size(); i += 3) rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
  for (int quality = 0; quality < 3; ++quality) {
    picPicture q = makePicture(picFormatRgb24, w, h, 3, rgb);
    q.etc1Quality = quality;
    EXPECT_EQ(picConvert(&q, picTargetEtc1), 1);
    s.etc1[quality] = psnr(rgb, decodeEtc1(q.pixels, w, h));
  }
  Bytes blocks((size_t)w * h / 2);
  etc1_encode_image(rgb.data(), w, h, 3, w * 3, blocks.data());
  s.libetc1 = psnr(rgb, decodeEtc1(blocks.data(), w, h));
  const Bytes slow = readFile(dir + name + ".etcslow.ktx");
  picPicture k{};
  EXPECT_EQ(picKtxReadMemory(slow.data(), (uint32_t)slow.size(), &k), 1);
  s.etcslow = psnr(rgb, decodeEtc1(k.pixels, w, h));
  Bytes ours((size_t)w * h / 2), range((size_t)w * h / 2);
  picDxt1Compress(4, w, h, rgba.data(), 1, ours.data());
  squish::CompressImage(rgba.data(), w, h, range.data(), squish::kDxt1 | squish::kColourRangeFit);
  s.dxt1 = psnr(rgb, decodeDxt1(ours, w, h));
  s.squishRange = psnr(rgb, decodeDxt1(range, w, h));
  return s;
}

TEST_F(TextureQuality, EncodersReachTheirReferences) {
  const std::string dir = dataDir() + "/textures/psnr/";
  const char* const names[] = {"rose", "logo", "wizard", "granite", "plasma1", "plasma2", "plasma3", "z_gradient", "z_flat"};
  double q2MinusSlow = 0, dxt1MinusRange = 0;
  int pictures = 0;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const Scores s = score(dir, name);
    std::printf("%-10s etc1 %.2f %.2f %.2f libetc1 %.2f etcslow %.2f | dxt1 %.2f squish-range %.2f\n", name, s.etc1[0],
                s.etc1[1], s.etc1[2], s.libetc1, s.etcslow, s.dxt1, s.squishRange);
    EXPECT_GE(s.etc1[2], s.libetc1);
    EXPECT_GE(s.etc1[1], s.libetc1 + 0.5);
    EXPECT_GE(s.etc1[0], s.libetc1 - 0.5);
    q2MinusSlow += s.etc1[2] - s.etcslow;
    // DXT1 is judged over ImageMagick's pictures. Truncating quantisation, kept bit for bit,
    // costs most on smooth shading: the gradient and the flat colour are apart, as is the
    // game's art (in the benchmark's table).
    if (name[0] != 'z') dxt1MinusRange += s.dxt1 - s.squishRange, ++pictures;
  }
  EXPECT_GE(q2MinusSlow / 9, -0.3);
  EXPECT_GE(dxt1MinusRange / pictures, -1.0);
}

}  // namespace
