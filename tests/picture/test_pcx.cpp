// PCX reader: every fixture against the picture its generator encoded, the run-length
// coding and the three layouts in small cases, and hostile files refused without a
// write outside the picture or the scanline.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/framework/framework.h"
#include "tests/picture/reader_fixture.h"
#include "tests/picture/test_picture_fixture.h"

namespace {

// A 128-byte header (x and y from 0) followed by the given bytes.
std::vector<uint8_t> pcx(int width, int height, int bits, int planes, int bytesPerLine, std::vector<uint8_t> body,
                         int reserved = 0, int version = 5, int manufacturer = 10) {
  std::vector<uint8_t> b(128, 0);
  b[0] = (uint8_t)manufacturer, b[1] = (uint8_t)version, b[2] = 1, b[3] = (uint8_t)bits;
  b[8] = (uint8_t)(width - 1), b[9] = (uint8_t)((width - 1) >> 8);
  b[10] = (uint8_t)(height - 1), b[11] = (uint8_t)((height - 1) >> 8);
  for (int i = 0; i < 48; ++i) b[16 + i] = (uint8_t)(100 + i);
  b[64] = (uint8_t)reserved, b[65] = (uint8_t)planes;
  b[66] = (uint8_t)bytesPerLine, b[67] = (uint8_t)(bytesPerLine >> 8);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

std::vector<uint8_t> withPalette(std::vector<uint8_t> bytes, uint8_t marker = 12) {
  bytes.push_back(marker);
  for (int i = 0; i < 768; ++i) bytes.push_back((uint8_t)(i / 3));
  return bytes;
}

class Pcx : public PictureTest {
 protected:
  int read(const std::vector<uint8_t>& bytes, picPicture* p) {
    *p = picPicture{};
    return picPcxReadMemory(bytes.data(), (uint32_t)bytes.size(), p);
  }
};

}  // namespace

TEST_F(Pcx, EveryFixtureDecodesToThePictureItEncodes) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dataDir())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("pcx_", 0) != 0 || entry.path().extension() != ".pcx") continue;
    SCOPED_TRACE(name);
    ++files;
    picPicture p;
    ASSERT_EQ(read(readFile(entry.path().string()), &p), 1);
    int width, height;
    const std::vector<uint8_t> expected = expectedRgb(entry.path().string(), p.format, &width, &height);
    EXPECT_EQ(p.width, width);
    EXPECT_EQ(p.height, height);
    EXPECT_EQ(p.sourceType, picSourcePCX);
    EXPECT_EQ(rgbOf(p), expected);

    picPicture loaded{};
    ASSERT_EQ(picLoad(entry.path().c_str(), &loaded, picTargetKeep, 0), 1);
    EXPECT_EQ(std::string(loaded.name), name);
    EXPECT_EQ(rgbOf(loaded), expected);
    EXPECT_EQ(kwFileOpenCount(), 0);
  }
  EXPECT_GE(files, 5) << "fixtures missing: run tests/picture/make_reader_fixtures.py";
}

TEST_F(Pcx, RunsAndLayouts) {
  picPicture p;
  // 0xC5 0x07 writes five 7s; 0x3F stands for itself.
  ASSERT_EQ(read(withPalette(pcx(6, 1, 8, 1, 6, {0xC5, 0x07, 0x3F})), &p), 1);
  EXPECT_EQ(p.format, picFormatPal8);
  EXPECT_EQ(p.palette, picSharedPalette);
  EXPECT_EQ(pixelBytes(p, 6), std::vector<uint8_t>({7, 7, 7, 7, 7, 0x3F}));
  EXPECT_EQ(picSharedPalette[767], 255);
  // Three planes of width 3 and 4 bytes a line: bytes x, 4 + x and 8 + x; 3, 7, 11 unused.
  ASSERT_EQ(read(pcx(3, 1, 8, 3, 4, {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99}), &p), 1);
  EXPECT_EQ(p.format, picFormatRgb24);
  EXPECT_EQ(p.bytesPerPixel, 3);
  EXPECT_EQ(p.palette, nullptr);
  EXPECT_EQ(pixelBytes(p, 9), std::vector<uint8_t>({1, 4, 7, 2, 5, 8, 3, 6, 9}));
  // Four 1-bit planes: bits in planes 0 and 2 give 5; pixels packed two a byte.
  ASSERT_EQ(read(pcx(2, 1, 1, 4, 2, {0x80, 0, 0x40, 0, 0x80, 0, 0x40, 0}), &p), 1);
  EXPECT_EQ(p.format, picFormatPal4);
  EXPECT_EQ(p.pixels[0], 0x5A);
  EXPECT_EQ(std::vector<uint8_t>(picSharedPalette, picSharedPalette + 3), std::vector<uint8_t>({100, 101, 102}));
  EXPECT_EQ(picSharedPalette[48], 0);
  // One 8-bit plane with the reserved byte 1: 16 colours, the low nibble of each byte.
  ASSERT_EQ(read(pcx(4, 2, 8, 1, 4, {0x31, 0x52, 0x13, 0x24, 0x45, 0x56, 0x67, 0x78}, 1), &p), 1);
  EXPECT_EQ(p.format, picFormatPal4);
  EXPECT_EQ(pixelBytes(p, 4), std::vector<uint8_t>({0x12, 0x34, 0x56, 0x78}));
  // Odd width: each row keeps width / 2 bytes, and the next row starts in step.
  ASSERT_EQ(read(pcx(3, 2, 8, 1, 4, {1, 2, 3, 0, 4, 5, 6, 0}, 1), &p), 1);
  EXPECT_EQ(pixelBytes(p, 2), std::vector<uint8_t>({0x12, 0x45}));
}

TEST_F(Pcx, HostileFilesAreRefused) {
  const struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"short header", std::vector<uint8_t>(127, 10)},
      {"version 3", withPalette(pcx(1, 1, 8, 1, 2, {1, 1}, 0, 3))},
      {"manufacturer 11", withPalette(pcx(1, 1, 8, 1, 2, {1, 1}, 0, 5, 11))},
      {"two planes", pcx(1, 1, 8, 2, 2, {1, 1, 1, 1})},
      {"four planes of 8 bits", pcx(1, 1, 8, 4, 2, std::vector<uint8_t>(8, 1))},
      {"one plane of 1 bit", pcx(1, 1, 1, 1, 2, {1, 1})},
      {"maximum below minimum", pcx(0, 1, 8, 3, 2, std::vector<uint8_t>(6, 1))},
      {"width above 32767 is negative in 16 bits", pcx(40001, 1, 8, 3, 2, std::vector<uint8_t>(6, 1))},
      {"over the width limit", pcx(65, 1, 8, 1, 66, std::vector<uint8_t>(66, 1))},
      {"over the height limit", pcx(1, 65, 8, 1, 2, std::vector<uint8_t>(130, 1))},
      {"plane line shorter than the row", pcx(8, 1, 8, 3, 4, std::vector<uint8_t>(12, 1))},
      {"four-plane line shorter than the row", pcx(17, 1, 1, 4, 2, std::vector<uint8_t>(8, 1))},
      {"scanline larger than the work buffer", pcx(4, 1, 8, 3, 65535, {0xFF, 0})},
      {"run crossing the scanline", withPalette(pcx(4, 2, 8, 1, 4, {0xC6, 1, 0, 0}))},
      {"run value missing", pcx(4, 1, 8, 1, 4, {0xC4})},
      {"image data ends early", pcx(4, 4, 8, 3, 4, std::vector<uint8_t>(40, 1))},
      {"palette marker 10", withPalette(pcx(2, 1, 8, 1, 2, {1, 2}), 10)},
      {"no palette", pcx(2, 1, 8, 1, 2, {1, 2})},
      {"palette missing after its marker", pcx(2, 1, 8, 1, 2, {1, 2, 12})},
      {"palette cut short", pcx(2, 1, 8, 1, 2, std::vector<uint8_t>({1, 2, 12, 0, 0, 0}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(picWorkBuffer, 0xA5, picBufferSize);
    std::memset(picSharedBuffer, 0x5A, picBufferSize);
    picPicture p;
    EXPECT_EQ(read(c.bytes, &p), 0);
    // Only the scanline (at most a few bytes here) and the picture may be written.
    for (uint32_t i = 64; i < picBufferSize; ++i) ASSERT_EQ(picWorkBuffer[i], 0xA5) << "work buffer byte " << i;
    for (uint32_t i = 64 * 4; i < picBufferSize; ++i) ASSERT_EQ(picSharedBuffer[i], 0x5A) << "shared byte " << i;
  }
  EXPECT_EQ(picPcxReadMemory(nullptr, 1, nullptr), 0);
  EXPECT_EQ(picPcxRead(nullptr, nullptr, 0, 0), 0);
  picPicture p{};
  EXPECT_EQ(picPcxLoad("no/such/file.pcx", &p, 0), 0);
  EXPECT_EQ(kwFileOpenCount(), 0);
}
