// TGA reader: every fixture (all accepted types and depths, both row orders) pixel-exact
// against stb_image; the documented small cases; a table of hostile files, each refused
// (or cut, for runs past the end) without a write outside the pixel buffer.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#include "stb/stb_image.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/picture/test_picture_fixture.h"

namespace {

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string dataDir() {
  const char* dir = std::getenv("FENZO_TEST_DATA");
  return dir ? dir : "tests/picture/data";
}

// The picture as R, G, B (and A for 32-bit) bytes in the reference decoder's terms:
// 5-bit channels are scaled by 255 / 31 as stb_image does.
std::vector<uint8_t> asReference(const picPicture& p, bool paletteFrom16Bit, int channels) {
  std::vector<uint8_t> out;
  auto scale5 = [](int c) { return (uint8_t)(c * 255 / 31); };
  for (int i = 0; i < p.width * p.height; ++i) {
    uint8_t rgba[4] = {0, 0, 0, 255};
    switch (p.format) {
      case picFormatPal8:
      case picFormatGrey8: {
        const uint8_t* e = p.palette + p.pixels[i] * 3;
        for (int k = 0; k < 3; ++k) rgba[k] = paletteFrom16Bit ? scale5(e[k] >> 3) : e[k];
        break;
      }
      case picFormat555: {
        uint32_t v = word16(p.pixels + i * 2);
        rgba[0] = scale5((v >> 10) & 31);
        rgba[1] = scale5((v >> 5) & 31);
        rgba[2] = scale5(v & 31);
        break;
      }
      case picFormatRgb24: std::memcpy(rgba, p.pixels + i * 3, 3); break;
      case picFormatArgb32: {
        const uint8_t* q = p.pixels + i * 4;
        rgba[0] = q[2], rgba[1] = q[1], rgba[2] = q[0], rgba[3] = q[3];
        break;
      }
    }
    out.insert(out.end(), rgba, rgba + channels);
  }
  return out;
}

class Tga : public PictureTest {
 protected:
  picPicture readMemory(const std::vector<uint8_t>& bytes, int* result) {
    picPicture p{};
    p.pixels = picSharedBuffer;
    *result = picTgaReadMemory(bytes.data(), (uint32_t)bytes.size(), &p);
    return p;
  }
};

// A TGA header followed by the given bytes.
std::vector<uint8_t> tga(int imageType, int width, int height, int depth, int descriptor,
                         std::vector<uint8_t> body, int mapLength = 0, int mapBits = 0, int idLength = 0,
                         int mapType = -1) {
  if (mapType < 0) mapType = mapLength > 0 ? 1 : 0;
  std::vector<uint8_t> b = {(uint8_t)idLength, (uint8_t)mapType, (uint8_t)imageType, 0, 0,
                            (uint8_t)mapLength, (uint8_t)(mapLength >> 8), (uint8_t)mapBits, 0, 0, 0, 0,
                            (uint8_t)width, (uint8_t)(width >> 8), (uint8_t)height, (uint8_t)(height >> 8),
                            (uint8_t)depth, (uint8_t)descriptor};
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

}  // namespace

TEST_F(Tga, EveryFixtureMatchesTheReferenceDecoder) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dataDir())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("tga_", 0) != 0) continue;
    SCOPED_TRACE(name);
    ++files;
    const std::vector<uint8_t> bytes = readFile(entry.path().string());
    int width = 0, height = 0, comp = 0;
    const bool trueColour32 = bytes[2] != 1 && bytes[2] != 9 && bytes[16] == 32;
    const int channels = trueColour32 ? 4 : 3;
    // The reference refuses a true-colour file that carries a colour map: give it the
    // same file without the map.
    std::vector<uint8_t> referenceBytes = bytes;
    if (bytes[1] == 1 && (bytes[2] == 2 || bytes[2] == 10)) {
      const size_t mapBytes = (size_t)(bytes[5] | bytes[6] << 8) * ((bytes[7] + 7) / 8);
      referenceBytes.erase(referenceBytes.begin() + 18 + bytes[0], referenceBytes.begin() + 18 + bytes[0] + mapBytes);
      std::fill(referenceBytes.begin() + 1, referenceBytes.begin() + 2, 0);
      std::fill(referenceBytes.begin() + 3, referenceBytes.begin() + 8, 0);
    }
    stbi_uc* reference = stbi_load_from_memory(referenceBytes.data(), (int)referenceBytes.size(), &width, &height,
                                               &comp, channels);
    ASSERT_NE(reference, nullptr) << stbi_failure_reason();
    const std::vector<uint8_t> expected(reference, reference + width * height * channels);
    stbi_image_free(reference);

    // The same parse from memory and through picLoad from the disk.
    int ok = 0;
    picPicture fromMemory = readMemory(bytes, &ok);
    ASSERT_EQ(ok, 1);
    const bool palette16 = (bytes[2] == 1 || bytes[2] == 9) && (bytes[7] == 15 || bytes[7] == 16);
    EXPECT_EQ(fromMemory.width, width);
    EXPECT_EQ(fromMemory.height, height);
    EXPECT_EQ(fromMemory.sourceType, picSourceTGA);
    EXPECT_EQ(asReference(fromMemory, palette16, channels), expected);

    picPicture loaded{};
    ASSERT_EQ(picLoad(entry.path().c_str(), &loaded, picTargetKeep, 0), 1);
    EXPECT_EQ(loaded.format, fromMemory.format);
    EXPECT_EQ(loaded.flag, (bytes[17] & 0x10) ? 1 : 0);
    EXPECT_EQ(std::string(loaded.name), name);
    EXPECT_EQ(asReference(loaded, palette16, channels), expected);
  }
  EXPECT_GE(files, 30) << "fixtures missing: run tests/picture/make_fixtures.py";
}

TEST_F(Tga, FormatsByImageTypeAndDepth) {
  const struct {
    int type, depth, format, bytesPerPixel;
  } cases[] = {{1, 8, picFormatPal8, 1},  {9, 8, picFormatPal8, 1},     {3, 8, picFormatGrey8, 1},
               {11, 8, picFormatGrey8, 1}, {2, 15, picFormat555, 2},     {2, 16, picFormat555, 2},
               {10, 16, picFormat555, 2}, {2, 24, picFormatRgb24, 3},   {10, 24, picFormatRgb24, 3},
               {2, 32, picFormatArgb32, 4}, {10, 32, picFormatArgb32, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " depth " << c.depth);
    std::vector<uint8_t> body(c.type >= 9 ? 1 + c.bytesPerPixel : c.bytesPerPixel, 0);
    if (c.type >= 9) body[0] = 0x80;  // one run of one pixel
    int ok = 0;
    picPicture p = readMemory(tga(c.type, 1, 1, c.depth, 0x20, body), &ok);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(p.format, c.format);
    EXPECT_EQ(p.bytesPerPixel, c.bytesPerPixel);
    EXPECT_EQ(p.palette, c.bytesPerPixel == 1 ? picSharedPalette : nullptr);
  }
}

TEST_F(Tga, RowOrderAndByteOrder) {
  // 2 x 2 24-bit: bottom-left origin stores the file's last row first.
  const std::vector<uint8_t> rows = {0x10, 0x20, 0x30, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  int ok = 0;
  picPicture p = readMemory(tga(2, 2, 2, 24, 0x00, rows), &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(pixelBytes(p, 12), std::vector<uint8_t>({6, 5, 4, 9, 8, 7, 0x30, 0x20, 0x10, 3, 2, 1}));
  p = readMemory(tga(2, 2, 2, 24, 0x20, rows), &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(pixelBytes(p, 12), std::vector<uint8_t>({0x30, 0x20, 0x10, 3, 2, 1, 6, 5, 4, 9, 8, 7}));
  // Bit 4 (right to left) only sets the flag: no mirroring.
  p = readMemory(tga(2, 2, 1, 24, 0x30, {1, 2, 3, 4, 5, 6}), &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(p.flag, 1);
  EXPECT_EQ(pixelBytes(p, 6), std::vector<uint8_t>({3, 2, 1, 6, 5, 4}));
  // A 16-bit pixel stays as stored: 0x7C00 is pure red in the 15-bit format.
  p = readMemory(tga(2, 1, 1, 16, 0x20, {0x00, 0x7C}), &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(word16(p.pixels), 0x7C00u);
  EXPECT_EQ(p.format, picFormat555);
}

TEST_F(Tga, GreyConvertsToOpaqueGrey) {
  int ok = 0;
  picPicture p = readMemory(tga(3, 3, 1, 8, 0x20, {0, 0x7F, 0xFF}), &ok);
  ASSERT_EQ(ok, 1);
  ASSERT_EQ(picConvert(&p, picTargetArgb32), 1);
  EXPECT_EQ(word32(p.pixels), 0xFF000000u);
  EXPECT_EQ(word32(p.pixels + 4), 0xFF7F7F7Fu);
  EXPECT_EQ(word32(p.pixels + 8), 0xFFFFFFFFu);
}

TEST_F(Tga, RunLengthPackets) {
  // 0x83 + one index writes it four times; 0x02 + three indices copies them.
  int ok = 0;
  picPicture p = readMemory(tga(9, 7, 1, 8, 0x20, {0, 0, 0, 0x83, 5, 0x02, 7, 8, 9}, 1, 24), &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(pixelBytes(p, 7), std::vector<uint8_t>({5, 5, 5, 5, 7, 8, 9}));
  // A packet running past the picture is cut at its end; nothing beyond is written.
  picSharedBuffer[4] = 0xEE;
  p = readMemory(tga(9, 2, 2, 8, 0x20, {0, 0, 0, 0xFF, 3}, 1, 24), &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(pixelBytes(p, 5), std::vector<uint8_t>({3, 3, 3, 3, 0xEE}));
  p = readMemory(tga(10, 2, 1, 24, 0x20, {0x7F, 1, 2, 3, 4, 5, 6}), &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(pixelBytes(p, 6), std::vector<uint8_t>({3, 2, 1, 6, 5, 4}));
}

TEST_F(Tga, ColourMaps) {
  // Two 24-bit entries stored B, G, R become (255, 0, 0) and (0, 0, 255); the rest black.
  std::memset(picSharedPalette, 0x55, sizeof picSharedPalette);
  int ok = 0;
  picPicture p = readMemory(tga(1, 2, 1, 8, 0x20, {0, 0, 255, 255, 0, 0, 0, 1}, 2, 24), &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(p.palette, picSharedPalette);
  EXPECT_EQ(std::vector<uint8_t>(picSharedPalette, picSharedPalette + 6), std::vector<uint8_t>({255, 0, 0, 0, 0, 255}));
  for (int i = 6; i < 768; ++i) ASSERT_EQ(picSharedPalette[i], 0) << i;
  // Entry sizes decide the bytes an entry takes: 16-bit 5-5-5 words, 32-bit B, G, R, A.
  p = readMemory(tga(1, 1, 1, 8, 0x20, {0x1F, 0x7C, 0xE0, 0x03, 1}, 2, 16), &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(std::vector<uint8_t>(picSharedPalette, picSharedPalette + 6), std::vector<uint8_t>({248, 0, 248, 0, 248, 0}));
  EXPECT_EQ(p.pixels[0], 1);
  p = readMemory(tga(1, 1, 1, 8, 0x20, {1, 2, 3, 4, 5, 6, 7, 8, 1}, 2, 32), &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(std::vector<uint8_t>(picSharedPalette, picSharedPalette + 6), std::vector<uint8_t>({3, 2, 1, 7, 6, 5}));
  // A map longer than 256 entries keeps 256 and skips the rest to reach the pixels.
  std::vector<uint8_t> body;
  for (int i = 0; i < 300; ++i) body.insert(body.end(), {(uint8_t)i, (uint8_t)(i >> 8), 9});
  body.insert(body.end(), {255, 17});
  p = readMemory(tga(1, 2, 1, 8, 0x20, body, 300, 24), &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(pixelBytes(p, 2), std::vector<uint8_t>({255, 17}));
  EXPECT_EQ(picSharedPalette[255 * 3 + 2], 255);
  // A true-colour file that carries a map reads its pixels behind the map.
  p = readMemory(tga(2, 1, 1, 24, 0x20, {9, 9, 9, 9, 9, 9, 1, 2, 3}, 2, 24), &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(pixelBytes(p, 3), std::vector<uint8_t>({3, 2, 1}));
}

TEST_F(Tga, HostileFilesAreRefusedWithoutWritingOutsideThePixels) {
  std::vector<uint8_t> longMapShort(3 * 40, 0);  // 65535 entries declared, 40 present
  std::vector<uint8_t> huge(64, 0);
  const struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"short header", std::vector<uint8_t>(17, 0)},
      {"short image ID", tga(2, 1, 1, 24, 0x20, {1, 2}, 0, 0, 200)},
      {"width 0", tga(2, 0, 4, 24, 0x20, huge)},
      {"height 0", tga(2, 4, 0, 24, 0x20, huge)},
      {"65535 x 65535 x 32", tga(2, 65535, 65535, 32, 0x20, huge)},
      {"32768 x 32768 x 4 wraps 32 bits to 0", tga(10, 32768, 32768, 32, 0x20, huge)},
      {"65535 x 65535 x 8: just below 2^32", tga(3, 65535, 65535, 8, 0x20, huge)},
      {"65 wide: over the width limit", tga(2, 65, 1, 8, 0x20, huge)},
      {"64 x 65: over the height limit", tga(3, 64, 65, 8, 0x20, huge)},
      {"pixel depth 12", tga(2, 1, 1, 12, 0x20, huge)},
      {"pixel depth 0", tga(2, 1, 1, 0, 0x20, huge)},
      {"image type 0", tga(0, 1, 1, 24, 0x20, huge)},
      {"image type 32", tga(32, 1, 1, 24, 0x20, huge)},
      {"type 2 with 8-bit pixels", tga(2, 1, 1, 8, 0x20, huge)},
      {"type 10 with 8-bit pixels", tga(10, 1, 1, 8, 0x20, huge)},
      {"palette type with 16-bit pixels", tga(1, 1, 1, 16, 0x20, huge)},
      {"RLE palette type with 24-bit pixels", tga(9, 1, 1, 24, 0x20, huge)},
      {"grey type with 16-bit pixels", tga(3, 1, 1, 16, 0x20, huge)},
      {"RLE grey with 32-bit pixels", tga(11, 1, 1, 32, 0x20, huge)},
      {"colour-map entries of 8 bits", tga(1, 1, 1, 8, 0x20, huge, 4, 8)},
      {"long colour map cut short", tga(1, 1, 1, 8, 0x20, longMapShort, 65535, 24)},
      {"short colour map", tga(9, 1, 1, 8, 0x20, {1, 2, 3, 4}, 2, 24)},
      {"true-colour map cut short", tga(2, 1, 1, 24, 0x20, {1, 2, 3}, 20, 24)},
      {"plain pixels cut short", tga(2, 4, 4, 32, 0x20, std::vector<uint8_t>(63, 1))},
      {"RLE stream ends early", tga(10, 4, 4, 24, 0x20, {0x83, 1, 2, 3})},
      {"RLE raw packet cut short", tga(10, 4, 1, 24, 0x20, {0x03, 1, 2, 3, 4, 5})},
      {"RLE run pixel cut short", tga(10, 4, 1, 32, 0x20, {0x83, 1, 2})},
      {"RLE with no packets", tga(11, 2, 2, 8, 0x20, {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole work buffer and the shared buffer beyond what the header allows stay as
    // they were; the reader never reports success for these.
    std::memset(picWorkBuffer, 0xA5, picBufferSize);
    int ok = 1;
    picPicture p{};
    p.pixels = picSharedBuffer;
    ok = picTgaReadMemory(c.bytes.data(), (uint32_t)c.bytes.size(), &p);
    EXPECT_EQ(ok, 0);
    for (uint32_t i = 0; i < picBufferSize; ++i) ASSERT_EQ(picWorkBuffer[i], 0xA5) << "work buffer byte " << i;
  }
  EXPECT_EQ(picTgaReadMemory(nullptr, 10, nullptr), 0);
  EXPECT_EQ(picTgaRead(nullptr, nullptr, 0, 0), 0);
}

TEST_F(Tga, OnlyABottomUpFileUsesTheWorkBufferAndOnlyItsFirstRow) {
  // The work buffer may still hold the copy of the picture loaded before (a JPEG kept
  // while its alpha mask is read).
  const std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  for (int descriptor : {0x20, 0x00}) {
    SCOPED_TRACE(descriptor);
    std::memset(picWorkBuffer, 0xA5, picBufferSize);
    int ok = 0;
    picPicture p = readMemory(tga(2, 2, 3, 24, descriptor, rows), &ok);
    ASSERT_EQ(ok, 1);
    const uint32_t untouchedFrom = descriptor == 0x20 ? 0 : 2 * 3;
    for (uint32_t i = untouchedFrom; i < picBufferSize; ++i) ASSERT_EQ(picWorkBuffer[i], 0xA5) << i;
    const std::vector<uint8_t> topDown = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16};
    const std::vector<uint8_t> bottomUp = {15, 14, 13, 18, 17, 16, 9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4};
    EXPECT_EQ(pixelBytes(p, 18), descriptor == 0x20 ? topDown : bottomUp);
  }
}
