// GIF reader: every fixture against the picture its generator encoded and against
// stb_image; LZW streams built code by code (code growth, a code equal to the next free
// one, clear codes, extra pixels); images that are refused; hostile files.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#include "stb/stb_image.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "engine/framework/framework.h"
#include "tests/picture/reader_fixture.h"
#include "tests/picture/test_picture_fixture.h"

namespace {

// Codes of the given widths packed least-significant bit first, in one sub-block.
std::vector<uint8_t> packCodes(const std::vector<std::pair<int, int>>& codes) {
  std::vector<uint8_t> out;
  uint32_t bits = 0, count = 0;
  for (const auto& c : codes) {
    bits |= (uint32_t)c.first << count;
    count += (uint32_t)c.second;
    while (count >= 8) out.push_back((uint8_t)bits), bits >>= 8, count -= 8;
  }
  if (count) out.push_back((uint8_t)bits);
  return out;
}

struct Image {
  int width, height, flags = 0;
  int minimum = 2;
  std::vector<uint8_t> data;  // packed codes, written as one sub-block and a terminator
  int terminator = 0;
};

// A GIF with a 4-entry global table (entry i = (10 i, 20 i, 30 i)), then the blocks.
std::vector<uint8_t> gif(int width, int height, const std::vector<uint8_t>& blocks, int flags = 0x81,
                         const char* signature = "GIF89a") {
  std::vector<uint8_t> b(signature, signature + 6);
  b.insert(b.end(), {(uint8_t)width, (uint8_t)(width >> 8), (uint8_t)height, (uint8_t)(height >> 8), (uint8_t)flags, 0, 0});
  for (int i = 0; i < (1 << ((flags & 7) + 1)); ++i) b.insert(b.end(), {(uint8_t)(10 * i), (uint8_t)(20 * i), (uint8_t)(30 * i)});
  b.insert(b.end(), blocks.begin(), blocks.end());
  return b;
}

std::vector<uint8_t> imageBlock(const Image& image) {
  std::vector<uint8_t> b = {0x2C, 0, 0, 0, 0, (uint8_t)image.width, (uint8_t)(image.width >> 8),
                            (uint8_t)image.height, (uint8_t)(image.height >> 8), (uint8_t)image.flags,
                            (uint8_t)image.minimum};
  if (!image.data.empty()) {
    b.push_back((uint8_t)image.data.size());
    b.insert(b.end(), image.data.begin(), image.data.end());
  }
  if (image.terminator >= 0) b.push_back((uint8_t)image.terminator);
  return b;
}

std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<uint8_t> kTrailer = {0x3B};

class Gif : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fesetround(FE_TOWARDZERO);
    startPictureLibrary(256, 256, 4);
  }
  void TearDown() override { std::fesetround(FE_TONEAREST); }
  int read(const std::vector<uint8_t>& bytes, picPicture* p) {
    *p = picPicture{};
    return picGifReadMemory(bytes.data(), (uint32_t)bytes.size(), p);
  }
};

}  // namespace

TEST_F(Gif, EveryFixtureMatchesItsPictureAndTheReferenceDecoder) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dataDir())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("gif_", 0) != 0 || entry.path().extension() != ".gif") continue;
    SCOPED_TRACE(name);
    ++files;
    const std::vector<uint8_t> bytes = readFile(entry.path().string());
    const std::vector<uint8_t> raw = readFile(entry.path().string() + ".rgb");
    const std::vector<uint8_t> expected(raw.begin() + 4, raw.end());
    int w = 0, h = 0, comp = 0;
    stbi_uc* reference = stbi_load_from_memory(bytes.data(), (int)bytes.size(), &w, &h, &comp, 3);
    ASSERT_NE(reference, nullptr) << stbi_failure_reason();
    EXPECT_EQ(std::vector<uint8_t>(reference, reference + w * h * 3), expected);
    stbi_image_free(reference);

    picPicture loaded{};
    ASSERT_EQ(picLoad(entry.path().c_str(), &loaded, picTargetKeep, 0), 1);
    EXPECT_EQ(loaded.format, picFormatPal8);
    EXPECT_EQ(loaded.sourceType, picSourceGIF);
    EXPECT_EQ(loaded.width, w);
    EXPECT_EQ(loaded.height, h);
    EXPECT_EQ(std::string(loaded.name), name);
    std::vector<uint8_t> rgb;
    for (int i = 0; i < w * h; ++i) rgb.insert(rgb.end(), loaded.palette + loaded.pixels[i] * 3, loaded.palette + loaded.pixels[i] * 3 + 3);
    EXPECT_EQ(rgb, expected);
    EXPECT_EQ(kwFileOpenCount(), 0);
  }
  EXPECT_GE(files, 6) << "fixtures missing: run tests/picture/make_reader_fixtures.py";
}

TEST_F(Gif, LzwCodesGrowAndRepeat) {
  picPicture p;
  // Minimum size 2: clear 4, end 5, 3-bit codes until the next free code reaches 8.
  Image grow{6, 1};
  grow.data = packCodes({{4, 3}, {1, 3}, {2, 3}, {6, 3}, {7, 4}, {5, 4}});
  ASSERT_EQ(read(gif(6, 1, cat(imageBlock(grow), kTrailer)), &p), 1);
  EXPECT_EQ(pixelBytes(p, 6), std::vector<uint8_t>({1, 2, 1, 2, 2, 1}));
  EXPECT_EQ(p.palette, picSharedPalette);
  EXPECT_EQ(std::vector<uint8_t>(picSharedPalette + 3, picSharedPalette + 6), std::vector<uint8_t>({10, 20, 30}));
  // A code equal to the next free one repeats the previous string and its first byte.
  Image repeat{3, 1};
  repeat.data = packCodes({{4, 3}, {1, 3}, {6, 3}, {5, 3}});
  ASSERT_EQ(read(gif(3, 1, cat(imageBlock(repeat), kTrailer)), &p), 1);
  EXPECT_EQ(pixelBytes(p, 3), std::vector<uint8_t>({1, 1, 1}));
  // Clear codes in a row, a clear in the middle, and more pixels than the picture holds:
  // the extra ones are dropped and nothing past the picture is written.
  picSharedBuffer[2] = 0xEE;
  Image extra{2, 1};
  extra.data = packCodes({{4, 3}, {4, 3}, {3, 3}, {2, 3}, {4, 3}, {1, 3}, {1, 3}, {5, 3}});
  ASSERT_EQ(read(gif(2, 1, cat(imageBlock(extra), kTrailer)), &p), 1);
  EXPECT_EQ(pixelBytes(p, 3), std::vector<uint8_t>({3, 2, 0xEE}));
  // Without a first clear code the stream still decodes.
  Image noClear{2, 1};
  noClear.data = packCodes({{3, 3}, {0, 3}, {5, 4}});  // the second code fills the 3-bit table
  ASSERT_EQ(read(gif(2, 1, cat(imageBlock(noClear), kTrailer)), &p), 1);
  EXPECT_EQ(pixelBytes(p, 2), std::vector<uint8_t>({3, 0}));
}

TEST_F(Gif, BlocksBeforeTheImageAndFilesWithout) {
  picPicture p;
  Image one{1, 1};
  one.data = packCodes({{4, 3}, {2, 3}, {5, 3}});
  // An 87a file, an extension with sub-blocks first: both read the same.
  const std::vector<uint8_t> extension = {0x21, 0xF9, 4, 0, 0, 0, 0, 0, 0x21, 0xFE, 2, 'h', 'i', 3, 'x', 'y', 'z', 0};
  ASSERT_EQ(read(gif(1, 1, cat(cat(extension, imageBlock(one)), kTrailer), 0x81, "GIF87a"), &p), 1);
  EXPECT_EQ(p.pixels[0], 2);
  // A trailer and no image: success, the pixels as they were.
  picSharedBuffer[0] = 0x77;
  ASSERT_EQ(read(gif(1, 1, kTrailer), &p), 1);
  EXPECT_EQ(picSharedBuffer[0], 0x77);
  // Only the first image is read.
  Image second{1, 1};
  second.data = packCodes({{4, 3}, {3, 3}, {5, 3}});
  ASSERT_EQ(read(gif(1, 1, cat(cat(imageBlock(one), imageBlock(second)), kTrailer)), &p), 1);
  EXPECT_EQ(p.pixels[0], 2);
}

TEST_F(Gif, RefusedFiles) {
  Image good{2, 2};
  good.data = packCodes({{4, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 4}, {5, 4}});
  Image interlaced = good;
  interlaced.flags = 0x40;
  Image local = good;
  local.flags = 0x80;
  Image narrow = good;
  narrow.width = 1;
  Image minimum10 = good;
  minimum10.minimum = 10;
  Image minimum1 = good;
  minimum1.minimum = 1;
  Image noEnd = good;
  noEnd.data = packCodes({{4, 3}, {1, 3}, {1, 3}});
  Image noTerminator = good;
  noTerminator.terminator = 7;
  Image cutShort = good;
  cutShort.terminator = -1;
  Image emptyData = good;
  emptyData.data.clear();
  emptyData.terminator = -1;
  std::vector<uint8_t> shortSubBlock = gif(2, 2, imageBlock(emptyData));
  shortSubBlock.insert(shortSubBlock.end(), {40, 1, 2, 3});

  ASSERT_EQ([&] { picPicture p; return read(gif(2, 2, cat(imageBlock(good), kTrailer)), &p); }(), 1);
  const struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"short header", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1}},
      {"signature", gif(2, 2, cat(imageBlock(good), kTrailer), 0x81, "GIT89a")},
      {"no global colour table", gif(2, 2, cat(imageBlock(good), kTrailer), 0x01)},
      {"short colour table", std::vector<uint8_t>({'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x87, 0, 0, 1, 2, 3})},
      {"width 0", gif(0, 2, kTrailer)},
      {"height 0", gif(2, 0, kTrailer)},
      {"over the width limit", gif(257, 1, kTrailer)},
      {"65535 x 65535", gif(65535, 65535, kTrailer)},
      {"interlaced", gif(2, 2, cat(imageBlock(interlaced), kTrailer))},
      {"local colour table", gif(2, 2, cat(imageBlock(local), kTrailer))},
      {"one pixel narrower than the screen", gif(2, 2, cat(imageBlock(narrow), kTrailer))},
      {"minimum code size 10", gif(2, 2, cat(imageBlock(minimum10), kTrailer))},
      {"minimum code size 1", gif(2, 2, cat(imageBlock(minimum1), kTrailer))},
      {"data ends before the end code", gif(2, 2, cat(imageBlock(noEnd), kTrailer))},
      {"no block terminator", gif(2, 2, cat(imageBlock(noTerminator), kTrailer))},
      {"file ends after the data", gif(2, 2, imageBlock(cutShort))},
      {"sub-block cut short", shortSubBlock},
      {"unknown introducer", gif(2, 2, {0x99})},
      {"no block at all", gif(2, 2, {})},
      {"extension cut short", gif(2, 2, {0x21, 0xF9, 4, 0})},
      {"descriptor cut short", gif(2, 2, {0x2C, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(picWorkBuffer, 0xA5, picBufferSize);
    std::memset(picSharedBuffer, 0x5A, picBufferSize);
    picPicture p;
    EXPECT_EQ(read(c.bytes, &p), 0);
    for (uint32_t i = 0; i < picBufferSize; ++i) ASSERT_EQ(picWorkBuffer[i], 0xA5) << "work buffer byte " << i;
    for (uint32_t i = 4; i < picBufferSize; ++i) ASSERT_EQ(picSharedBuffer[i], 0x5A) << "shared byte " << i;
  }
  EXPECT_EQ(picGifReadMemory(nullptr, 1, nullptr), 0);
  EXPECT_EQ(picGifRead(nullptr, nullptr, 0, 0), 0);
  picPicture p{};
  EXPECT_EQ(picGifLoad("no/such/file.gif", &p, 0), 0);
  EXPECT_EQ(kwFileOpenCount(), 0);
}
