// texture_tool run as a program: info of each texture type, decode to a TGA equal to the
// library's decode, DXT1 and ETC1 encodes that read back, and its refusals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cfenv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/picture/picture.h"
#include "tests/tools/test_tools_helpers.h"

namespace {

using toolstest::RunTool;

// Compares the tool's files with what the picture library yields in the test's own process. The
// fixture gives the library its memory and rounding mode and makes a folder for outputs. Decoded
// pictures are matched byte for byte with a library load, and encoded ones are checked by header
// fields, by size and by loading them again. For ETC1 the blocks are also matched with the
// library's own conversion at the same quality.
std::string Fixture(const char* name) { return std::string(FENZO_TEXTURES) + "/" + name; }

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class TextureTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rounding mode belongs to the thread, so TearDown sets it back to nearest for whatever
    // test runs next.
    std::fesetround(FE_TOWARDZERO);
    config = picConfig{256, 256, 4, 0, nullptr};
    // Order matters: this call provides memSize, the buffer is allocated from it, and picInit is
    // given the buffer through memBase. The unique_ptr keeps that memory for the whole test.
    ASSERT_EQ(1, picMemSize(&config));
    memory.reset(new uint8_t[config.memSize]);
    config.memBase = memory.get();
    ASSERT_EQ(1, picInit(&config));
    // The process id keeps test programs running at the same time out of each other's folder.
    dir = ::testing::TempDir() + "texture_tool_" + std::to_string(getpid()) + "/";
    std::system(("mkdir -p " + dir).c_str());
  }
  void TearDown() override {
    // When SetUp stops before dir is set, the name is empty and the command has nothing to remove.
    std::system(("rm -rf " + dir).c_str());
    std::fesetround(FE_TONEAREST);
  }
  // The library's picture of a file, brought to 32-bit.
  std::vector<uint8_t> Decoded(const std::string& path, int* w, int* h) {
    picPicture p{};
    EXPECT_EQ(1, picLoad(path.c_str(), &p, picTargetArgb32, 0)) << path;
    *w = p.width, *h = p.height;
    // Copied out at 4 bytes a pixel, so the result does not depend on the library's memory
    // afterwards.
    return std::vector<uint8_t>(p.pixels, p.pixels + (size_t)p.width * p.height * 4);
  }
  picConfig config{};
  std::unique_ptr<uint8_t[]> memory;
  std::string dir;
};

TEST_F(TextureTool, InfoNamesFormatAndSize) {
  const struct {
    const char* file;
    const char* line;
  } cases[] = {{"magick_dxt1.dds", "format DXT1 width 64 height 64\n"},
               {"nvcompress_bc2.dds", "format DXT3 width 64 height 64\n"},
               {"magick_dxt5.dds", "format DXT5 width 64 height 64\n"},
               {"etc1tool.ktx", "format ETC1 width 64 height 64\n"}};
  for (const auto& c : cases) {
    const toolstest::Run run = RunTool(FENZO_TEXTURE_TOOL, {"info", Fixture(c.file)});
    EXPECT_EQ(0, run.status) << c.file;
    // The whole output is compared, so an extra line fails as well.
    EXPECT_EQ(c.line, run.output) << c.file;
  }
}

TEST_F(TextureTool, DecodeWritesTheLibrarysDecodeTopDown) {
  for (const char* file : {"magick_dxt1.dds", "etc1tool.ktx"}) {
    SCOPED_TRACE(file);
    const std::string out = dir + "out.tga";
    ASSERT_EQ(0, RunTool(FENZO_TEXTURE_TOOL, {"decode", Fixture(file), out}).status);
    const std::vector<uint8_t> tga = ReadAll(out);
    // The TGA header takes 18 bytes; the indexes below and the pixel range need more than that.
    ASSERT_GT(tga.size(), 18u);
    EXPECT_EQ(tga[2], 2);
    EXPECT_EQ(tga[16], 32);
    EXPECT_EQ(tga[17], 0x28) << "top-down, 8 alpha bits";
    int w, h;
    const std::vector<uint8_t> expected = Decoded(Fixture(file), &w, &h);
    // No flip or channel swap is applied: the file's rows and bytes must already be in the
    // library's order.
    EXPECT_EQ(std::vector<uint8_t>(tga.begin() + 18, tga.end()), expected);
  }
}

TEST_F(TextureTool, EncodesReadBack) {
  // A 64 x 64 source: the decode of the nvcompress fixture, as a TGA.
  const std::string source = dir + "source.tga";
  ASSERT_EQ(0, RunTool(FENZO_TEXTURE_TOOL, {"decode", Fixture("nvcompress_bc1.dds"), source}).status);
  int w, h;
  const std::vector<uint8_t> pixels = Decoded(source, &w, &h);
  // The file sizes expected below are worked out for 64 x 64.
  ASSERT_EQ(64, w);

  const std::string dds = dir + "out.dds";
  ASSERT_EQ(0, RunTool(FENZO_TEXTURE_TOOL, {"encode", "--dxt1", source, dds}).status);
  const std::vector<uint8_t> file = ReadAll(dds);
  // A 128-byte DDS header, then half a byte a pixel: 128 + 2048 = 2176, which leaves no room for
  // smaller levels.
  ASSERT_EQ(128u + 64 * 64 / 2, file.size());
  EXPECT_EQ(0, std::memcmp(file.data() + 84, "DXT1", 4));
  // Offset 28 of a DDS file holds the level count.
  EXPECT_EQ(1u, file[28] | file[29] << 8);
  picPicture p{};
  // Keeping the stored format makes the load report DXT1 instead of converted pixels.
  ASSERT_EQ(1, picLoad(dds.c_str(), &p, picTargetKeep, 0));
  EXPECT_EQ(picFormatDxt1, p.format);

  for (const char* quality : {"0", "1", "2"}) {
    SCOPED_TRACE(quality);
    const std::string ktx = dir + "out.ktx";
    ASSERT_EQ(0, RunTool(FENZO_TEXTURE_TOOL, {"encode", "--etc1", "--quality", quality, source, ktx}).status);
    const std::vector<uint8_t> k = ReadAll(ktx);
    // The 64-byte KTX header and a 4-byte image size come before the blocks: 68 + 2048 = 2116.
    ASSERT_EQ(68u + 64 * 64 / 2, k.size());
    EXPECT_EQ(0x8D64u, k[28] | k[29] << 8 | k[30] << 16 | (uint32_t)k[31] << 24);
    picPicture e{};
    ASSERT_EQ(1, picLoad(ktx.c_str(), &e, picTargetKeep, 0));
    EXPECT_EQ(picFormatEtc1, e.format);
    // The blocks are the library's encode at that quality.
    picPicture again{};
    ASSERT_EQ(1, picLoad(source.c_str(), &again, picTargetKeep, 0));
    // The digit becomes the number, '2' - '0' = 2, and has to be set before picConvert encodes
    // with it.
    again.etc1Quality = quality[0] - '0';
    ASSERT_EQ(1, picConvert(&again, picTargetEtc1));
    EXPECT_EQ(0, std::memcmp(k.data() + 68, again.pixels, 64 * 64 / 2));
  }
}

TEST_F(TextureTool, RefusalsExitWithTheirReason) {
  const std::string out = dir + "x.ktx";
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"encode", "--etc1", Fixture("magick_dxt1_odd.dds"), out}, "powers of two"},
      {{"encode", "--dxt1", Fixture("magick_dxt5.dds"), out}, "cannot encode a DXT5"},
      {{"encode", "--etc1", "--quality", "3", Fixture("etc1tool.ktx"), out}, "quality"},
      {{"decode", Fixture("magick_dxt5.dds"), out}, "cannot be decoded"},
      {{"info", dir + "missing.dds"}, "cannot open"},
      {{"info", Fixture("etc1tool_decode.rgb")}, "cannot read"},
      {{"convert"}, "usage"},
  };
  for (const auto& c : cases) {
    const toolstest::Run run = RunTool(FENZO_TEXTURE_TOOL, c.args);
    EXPECT_EQ(1, run.status) << c.reason;
    EXPECT_NE(std::string::npos, run.output.find(c.reason)) << run.output;
  }
}

}  // namespace
