// BMP reader: every fixture against the picture its generator encoded (and the plain
// ones against stb_image too), the small documented cases, the size checks of the two
// entry points, and hostile files refused or cut without a write outside the picture.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#include "stb/stb_image.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/framework/framework.h"
#include "tests/picture/reader_fixture.h"
#include "tests/picture/test_picture_fixture.h"

namespace {

struct Entry {
  uint8_t r, g, b;
};

// A BMP file: 54-byte header, colour table, pixel bytes as given.
std::vector<uint8_t> bmp(int width, int height, int bits, const std::vector<Entry>& table,
                         const std::vector<uint8_t>& body, int compression = 0, int important = -1, int reserved1 = 0) {
  if (important < 0) important = (int)table.size();
  std::vector<uint8_t> b(54, 0);
  auto put16 = [&](int at, uint32_t v) { b[at] = (uint8_t)v, b[at + 1] = (uint8_t)(v >> 8); };
  auto put32 = [&](int at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
  b[0] = 'B', b[1] = 'M';
  put16(6, (uint32_t)reserved1);
  put32(10, 54 + 4 * (uint32_t)table.size());
  put32(14, 40);
  put32(18, (uint32_t)width);
  put32(22, (uint32_t)height);
  put16(26, 1);
  put16(28, (uint32_t)bits);
  put32(30, (uint32_t)compression);
  put32(46, (uint32_t)table.size());
  put32(50, (uint32_t)important);
  for (const Entry& e : table) b.insert(b.end(), {e.b, e.g, e.r, 0});
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

std::vector<Entry> greyTable(int count) {
  std::vector<Entry> t;
  for (int i = 0; i < count; ++i) t.push_back({(uint8_t)i, (uint8_t)(i * 2), (uint8_t)(i * 3)});
  return t;
}

class Bmp : public PictureTest {
 protected:
  int read(const std::vector<uint8_t>& bytes, picPicture* p) {
    *p = picPicture{};
    return picBmpReadMemory(bytes.data(), (uint32_t)bytes.size(), p);
  }
  // The bytes as a file on the disk, for the two file entry points.
  std::string onDisk(const std::vector<uint8_t>& bytes) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("fenzo_test_bmp_" + std::to_string(getpid()) + ".bmp")).string();
    std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
    paths.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const std::string& p : paths) std::remove(p.c_str());
    PictureTest::TearDown();
  }
  std::vector<std::string> paths;
};

}  // namespace

TEST_F(Bmp, EveryFixtureDecodesToThePictureItEncodes) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dataDir())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("bmp_", 0) != 0 || entry.path().extension() != ".bmp") continue;
    SCOPED_TRACE(name);
    ++files;
    const std::vector<uint8_t> bytes = readFile(entry.path().string());
    picPicture p;
    ASSERT_EQ(read(bytes, &p), 1);
    int width, height;
    const std::vector<uint8_t> expected = expectedRgb(entry.path().string(), p.format, &width, &height);
    EXPECT_EQ(p.width, width);
    EXPECT_EQ(p.height, height);
    EXPECT_EQ(p.sourceType, picSourceBMP);
    EXPECT_EQ(rgbOf(p), expected);

    picPicture loaded{};
    ASSERT_EQ(picLoad(entry.path().c_str(), &loaded, picTargetKeep, 0), 1);
    EXPECT_EQ(std::string(loaded.name), name);
    EXPECT_EQ(rgbOf(loaded), expected);
    EXPECT_EQ(kwFileOpenCount(), 0);

    // The reference decoder reads the plain files (it has no run-length reader).
    const bool plain = bytes[30] == 0;
    if (plain && p.format != picFormatPal4) {
      int w = 0, h = 0, comp = 0;
      stbi_uc* reference = stbi_load_from_memory(bytes.data(), (int)bytes.size(), &w, &h, &comp, 3);
      ASSERT_NE(reference, nullptr) << stbi_failure_reason();
      EXPECT_EQ(std::vector<uint8_t>(reference, reference + w * h * 3), expected);
      stbi_image_free(reference);
    }
  }
  EXPECT_GE(files, 13) << "fixtures missing: run tests/picture/make_reader_fixtures.py";
}

TEST_F(Bmp, FormatsPalettesAndRowOrder) {
  // 3 x 2 at 24 bits: rows of 9 bytes and 3 of padding, stored bottom-up as B, G, R.
  picPicture p;
  ASSERT_EQ(read(bmp(3, 2, 24, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0}), &p), 1);
  EXPECT_EQ(p.format, picFormatRgb24);
  EXPECT_EQ(p.bytesPerPixel, 3);
  EXPECT_EQ(p.palette, nullptr);
  EXPECT_EQ(pixelBytes(p, 18), std::vector<uint8_t>({13, 12, 11, 16, 15, 14, 19, 18, 17, 3, 2, 1, 6, 5, 4, 9, 8, 7}));
  // Colours-important 0 means a full table: 256 entries at 8 bits, 16 at 4 bits.
  std::vector<uint8_t> body8 = {255, 0, 0, 0};
  ASSERT_EQ(read(bmp(1, 1, 8, greyTable(256), body8, 0, 0), &p), 1);
  EXPECT_EQ(p.format, picFormatPal8);
  EXPECT_EQ(p.palette, picSharedPalette);
  EXPECT_EQ(std::vector<uint8_t>(picSharedPalette + 765, picSharedPalette + 768), std::vector<uint8_t>({255, 254, 253}));
  std::memset(picSharedPalette, 0x77, sizeof picSharedPalette);
  ASSERT_EQ(read(bmp(2, 1, 4, greyTable(16), {0xF1, 0, 0, 0}, 0, 0), &p), 1);
  EXPECT_EQ(p.format, picFormatPal4);
  EXPECT_EQ(p.pixels[0], 0xF1);
  EXPECT_EQ(picSharedPalette[15 * 3 + 2], 45);
  EXPECT_EQ(picSharedPalette[16 * 3], 0);  // entries past the picture's 16 are cleared
  // A short table keeps its entries; the rest of the palette is black.
  ASSERT_EQ(read(bmp(1, 1, 8, greyTable(2), body8), &p), 1);
  EXPECT_EQ(picSharedPalette[3], 1);
  EXPECT_EQ(picSharedPalette[6], 0);
  // The first reserved word sets the flag.
  ASSERT_EQ(read(bmp(1, 1, 24, {}, {1, 2, 3, 0}, 0, -1, 1), &p), 1);
  EXPECT_EQ(p.flag, 1);
  ASSERT_EQ(read(bmp(1, 1, 24, {}, {1, 2, 3, 0}), &p), 1);
  EXPECT_EQ(p.flag, 0);
}

TEST_F(Bmp, FourBitRowsDoNotDrift) {
  // Width 2: one byte and three of padding a row. Width 9: five bytes and three of
  // padding; the picture keeps four bytes a row (its odd column is not kept).
  picPicture p;
  ASSERT_EQ(read(bmp(2, 3, 4, greyTable(16), {0x12, 9, 9, 9, 0x34, 9, 9, 9, 0x56, 9, 9, 9}), &p), 1);
  EXPECT_EQ(pixelBytes(p, 3), std::vector<uint8_t>({0x56, 0x34, 0x12}));
  std::vector<uint8_t> body;
  for (int row = 0; row < 2; ++row) {
    const uint8_t v = (uint8_t)(row ? 0xAB : 0x12);
    body.insert(body.end(), {v, v, v, v, 0xF0, 0, 0, 0});
  }
  ASSERT_EQ(read(bmp(9, 2, 4, greyTable(16), body), &p), 1);
  EXPECT_EQ(pixelBytes(p, 8), std::vector<uint8_t>({0xAB, 0xAB, 0xAB, 0xAB, 0x12, 0x12, 0x12, 0x12}));
}

TEST_F(Bmp, RunLength8) {
  picPicture p;
  // Delta (2, 3) moves 2 pixels right and 3 rows up; the skipped pixels stay 0.
  ASSERT_EQ(read(bmp(6, 4, 8, greyTable(4), {2, 7, 0, 2, 2, 3, 1, 9, 0, 1}, 1), &p), 1);
  EXPECT_EQ(pixelBytes(p, 24), std::vector<uint8_t>({0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0,
                                                     0, 0, 0, 0, 0, 0, 7, 7, 0, 0, 0, 0}));
  // Absolute runs of odd length are padded to an even number of bytes; end of line.
  ASSERT_EQ(read(bmp(3, 2, 8, greyTable(4), {0, 3, 1, 2, 3, 0, 0, 0, 2, 5, 0, 1}, 1), &p), 1);
  EXPECT_EQ(pixelBytes(p, 6), std::vector<uint8_t>({5, 5, 0, 1, 2, 3}));
  // Data that ends without the end-of-bitmap escape is complete.
  ASSERT_EQ(read(bmp(2, 1, 8, greyTable(4), {2, 3}, 1), &p), 1);
  EXPECT_EQ(pixelBytes(p, 2), std::vector<uint8_t>({3, 3}));
  // A count byte whose value byte is missing fails.
  EXPECT_EQ(read(bmp(2, 1, 8, greyTable(4), {2}, 1), &p), 0);
}

TEST_F(Bmp, RunLength4KeepsOddRunsInStep) {
  // A run of 3 pixels of 0x12 gives 1, 2, 1; the next run starts at pixel 3. An
  // absolute run of 5 pixels takes three bytes and one of padding (its last pixel falls
  // outside the row); end of line on the top row ends the picture.
  picPicture p;
  ASSERT_EQ(read(bmp(8, 2, 4, greyTable(16), {3, 0x12, 1, 0x30, 0, 5, 0x45, 0x67, 0x80, 0, 0, 0, 0, 0, 0, 1}, 2), &p), 1);
  EXPECT_EQ(pixelBytes(p, 8), std::vector<uint8_t>({0, 0, 0, 0, 0x12, 0x13, 0x45, 0x67}));
  // Delta in pixels.
  ASSERT_EQ(read(bmp(4, 2, 4, greyTable(16), {0, 2, 1, 1, 2, 0x77, 0, 0}, 2), &p), 1);
  EXPECT_EQ(pixelBytes(p, 4), std::vector<uint8_t>({0x07, 0x70, 0, 0}));
  // A pair cut short fails.
  EXPECT_EQ(read(bmp(4, 2, 4, greyTable(16), {4}, 2), &p), 0);
}

TEST_F(Bmp, TheTwoEntryPointsCheckDifferentLimits) {
  // 100 x 10 at 8 bits fits the 16384-byte buffer but not the 64-pixel width limit.
  std::vector<uint8_t> body(100 * 10, 1);
  const std::string path = onDisk(bmp(100, 10, 8, greyTable(2), body));
  picPicture p{};
  p.pixels = picSharedBuffer;
  EXPECT_EQ(picBmpLoad(path.c_str(), &p, 0), 1);
  EXPECT_EQ(p.width, 100);
  EXPECT_EQ(std::string(p.name), path.substr(0, 95));
  kwFileHandle file = kwFileOpen(path.c_str());
  ASSERT_NE(file, nullptr);
  p = picPicture{};
  p.pixels = picSharedBuffer;
  EXPECT_EQ(picBmpRead(file, &p, (int)kwFileGetLength(file), 0), 0);
  EXPECT_EQ(kwFileClose(file), 0);
  EXPECT_EQ(kwFileOpenCount(), 0);
  // 200 x 100 fits neither.
  p = picPicture{};
  p.pixels = picSharedBuffer;
  EXPECT_EQ(picBmpLoad(onDisk(bmp(200, 100, 8, greyTable(2), {})).c_str(), &p, 0), 0);
  EXPECT_EQ(kwFileOpenCount(), 0);
  EXPECT_EQ(picBmpLoad("no/such/file.bmp", &p, 0), 0);
  EXPECT_EQ(picBmpRead(nullptr, &p, 0, 0), 0);
}

TEST_F(Bmp, HostileFilesNeverWriteOutsideThePicture) {
  std::vector<uint8_t> header40(40, 0);
  const struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
    uint32_t pictureBytes;  // width x height x bytes per pixel: what the reader may clear
  } cases[] = {
      {"empty", {}, 0, 0},
      {"short header", std::vector<uint8_t>(53, 0), 0, 0},
      {"1 bit", bmp(1, 1, 1, greyTable(2), {0, 0, 0, 0}), 0, 0},
      {"16 bits", bmp(1, 1, 16, {}, {0, 0, 0, 0}), 0, 0},
      {"32 bits", bmp(1, 1, 32, {}, {0, 0, 0, 0}), 0, 0},
      {"24 bits compressed", bmp(1, 1, 24, {}, {0, 0, 0, 0}, 1), 0, 0},
      {"table of 257 entries", bmp(1, 1, 8, greyTable(257), {0, 0, 0, 0}), 0, 0},
      {"table of 2^31 - 1 entries", bmp(1, 1, 8, greyTable(4), {0, 0, 0, 0}, 0, -1 & 0x7FFFFFFF), 0, 0},
      {"short table", bmp(1, 1, 8, greyTable(4), {}, 0, 200), 0, 0},
      {"width 0", bmp(0, 4, 24, {}, header40), 0, 0},
      {"height 0", bmp(4, 0, 24, {}, header40), 0, 0},
      {"negative height", bmp(4, -4, 24, {}, header40), 0, 0},
      {"negative width", bmp(-4, 4, 8, greyTable(2), header40), 0, 0},
      {"2^31 - 1 square", bmp(0x7FFFFFFF, 0x7FFFFFFF, 24, {}, header40), 0, 0},
      {"65536 x 65536 wraps 32 bits", bmp(65536, 65536, 8, greyTable(2), header40), 0, 0},
      {"over the height limit", bmp(1, 65, 8, greyTable(2), header40), 0, 0},
      {"plain rows cut short", bmp(4, 4, 24, {}, std::vector<uint8_t>(47, 1)), 0, 48},
      {"RLE8 runs past the row", bmp(4, 2, 8, greyTable(2), {255, 1, 0, 0, 255, 2}, 1), 1, 8},
      {"RLE8 delta past the top", bmp(4, 2, 8, greyTable(2), {0, 2, 1, 200, 5, 7, 0, 2, 255, 0, 4, 7}, 1), 1, 8},
      {"RLE8 rows below the bottom", bmp(2, 2, 8, greyTable(2), {0, 0, 0, 0, 0, 0, 2, 7, 0, 3, 1, 1, 1, 0}, 1), 1, 4},
      {"RLE8 absolute run past the row", bmp(2, 1, 8, greyTable(2), {0, 5, 1, 2, 3, 4, 5, 0}, 1), 1, 2},
      {"RLE8 absolute run cut short", bmp(8, 1, 8, greyTable(2), {0, 5, 1, 2}, 1), 0, 8},
      {"RLE4 runs past the row", bmp(3, 2, 4, greyTable(16), {255, 0x11, 0, 0, 255, 0x22, 0, 1}, 2), 1, 6},
      {"RLE4 delta far away", bmp(4, 2, 4, greyTable(16), {0, 2, 255, 255, 4, 0x33, 0, 1}, 2), 1, 8},
      {"RLE4 absolute run past the row", bmp(2, 1, 4, greyTable(16), {0, 9, 1, 2, 3, 4, 5, 0, 0, 1}, 2), 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(picWorkBuffer, 0xA5, picBufferSize);
    std::memset(picSharedBuffer, 0x5A, picBufferSize);
    picPicture p;
    EXPECT_EQ(read(c.bytes, &p), c.result);
    for (uint32_t i = 0; i < picBufferSize; ++i) ASSERT_EQ(picWorkBuffer[i], 0xA5) << "work buffer byte " << i;
    for (uint32_t i = c.pictureBytes; i < picBufferSize; ++i) ASSERT_EQ(picSharedBuffer[i], 0x5A) << "shared byte " << i;
  }
  EXPECT_EQ(picBmpReadMemory(nullptr, 10, nullptr), 0);
}

TEST_F(Bmp, LongerInfoHeadersReadLikeTheFortyByteOne) {
  // ImageMagick's 40-byte (BMP3), 108-byte (V4) and 124-byte (V5) files of one picture.
  const std::string dir = dataDir() + "/bmp_headers/";
  for (const char* depth : {"4", "8", "24"}) {
    SCOPED_TRACE(std::string(depth) + " bits");
    picPicture v3;
    ASSERT_EQ(read(readFile(dir + "bmp_v3_" + depth + ".bmp"), &v3), 1);
    const std::vector<uint8_t> expected = rgbOf(v3);
    for (const char* version : {"v4", "v5"}) {
      SCOPED_TRACE(version);
      const std::vector<uint8_t> bytes = readFile(dir + "bmp_" + version + "_" + depth + ".bmp");
      ASSERT_EQ(word32(bytes.data() + 14), std::string(version) == "v4" ? 108u : 124u);
      picPicture p;
      ASSERT_EQ(read(bytes, &p), 1);
      EXPECT_EQ(p.format, v3.format);
      EXPECT_EQ(p.width, v3.width);
      EXPECT_EQ(p.height, v3.height);
      EXPECT_EQ(rgbOf(p), expected);
      // The pixel-data offset decides where the pixels start: one byte further reads
      // other pixels, an offset inside the colour table or past the end is refused.
      std::vector<uint8_t> moved = bytes;
      const uint32_t offset = word32(bytes.data() + 10);
      moved.insert(moved.begin() + offset, 0x77);
      moved[10] = (uint8_t)(offset + 1), moved[11] = (uint8_t)((offset + 1) >> 8);
      ASSERT_EQ(read(moved, &p), 1);
      EXPECT_EQ(rgbOf(p), expected);
      std::vector<uint8_t> inside = bytes;
      inside[10] = (uint8_t)(offset - 4), inside[11] = (uint8_t)((offset - 4) >> 8);
      EXPECT_EQ(read(inside, &p), 0);
      std::vector<uint8_t> beyond = bytes;
      beyond[10] = 0, beyond[11] = 0, beyond[12] = 1;
      EXPECT_EQ(read(beyond, &p), 0);
    }
  }
  // A header shorter than 40 bytes (the OS/2 form) is not read as a 40-byte one.
  std::vector<uint8_t> core = bmp(1, 1, 24, {}, {1, 2, 3, 0});
  core[14] = 12;
  picPicture p;
  EXPECT_EQ(read(core, &p), 0);
}
