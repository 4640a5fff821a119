// Renderer set-up over its block and the driver probe, from injected driver texts.
#include "tests/render/recording_gl.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Base and MemSize start out null and 0; a test sets them once it knows the table size.
kwRenderConfig Config(uint32_t n, uint32_t u, uint32_t d, uint32_t m) {
  kwRenderConfig c{};
  c.MaxTextureHandles = n;
  c.MaxUvChannels = u;
  c.MaxDisplayList = d;
  c.MaxDisplayList2D = m;
  return c;
}

class RenderSetup : public ::testing::Test {
 protected:
  // Reset comes before Install, and the texts are switched off so that the probe run by
  // kwRenderInit behaves as if there were no context yet.
  void SetUp() override {
    fake::Reset();
    fake::Install();
    fake::D().hasStrings = false;
  }
  void TearDown() override { kwGLUseDriver(); }
};

TEST_F(RenderSetup, MemSizeCountsTheTables) {
  kwRenderConfig c = Config(256, 2, 0, 0);
  EXPECT_EQ(1, kwRenderMemSize(&c));
  EXPECT_EQ(302256u, c.MemSize);
  c = Config(10, 4, 3, 5);
  EXPECT_EQ(1, kwRenderMemSize(&c));
  // Ten texture records of 1180 bytes, three display lists at 4 + 16, five 2D meshes at 4 + 16,
  // four stages at 80 (a 64-byte matrix and four words), and 16 spare bytes for alignment.
  EXPECT_EQ(11800u + 60 + 100 + 320 + 16, c.MemSize);
  EXPECT_EQ(0, kwRenderMemSize(nullptr));
  EXPECT_EQ(0, kwRenderInit(nullptr));

  // Counts whose tables pass 4 GiB are refused, not wrapped.
  c = Config(0xFFFFFFFFu, 2, 0, 0);
  // A marker value: a refused count must leave MemSize as it was.
  c.MemSize = 7;
  EXPECT_EQ(0, kwRenderMemSize(&c));
  EXPECT_EQ(7u, c.MemSize);
}

TEST_F(RenderSetup, BlockLayoutAndBackupArea) {
  kwRenderConfig c = Config(256, 2, 3, 4);
  kwRenderMemSize(&c);
  // MemSize has two meanings. kwRenderMemSize writes the bytes the tables need, while kwRenderInit
  // reads it as the size of the whole block, so the first value is saved before it is replaced.
  const uint32_t tables = c.MemSize;
  // The non-zero fill makes a table that was not cleared show up in the checks below.
  std::vector<uint8_t> block(tables + 100000, 0xAB);
  c.MemSize = static_cast<uint32_t>(block.size());
  c.Base = block.data();
  ASSERT_EQ(1, kwRenderInit(&c));

  const kwRenderBlock& b = kwBlock;
  uint8_t* base = block.data();
  EXPECT_EQ(base, b.textureTable);
  EXPECT_EQ(base + 1180 * 256, reinterpret_cast<uint8_t*>(b.displayListNames));
  // Three display list names of 4 bytes each come between the textures and the 3D mesh table.
  EXPECT_EQ(base + 1180 * 256 + 12, b.meshTable3D);
  EXPECT_EQ(b.meshTable3D + 48, reinterpret_cast<uint8_t*>(b.meshWords2D));
  // Four words, one per 2D mesh, then 16 bytes per mesh in the table that follows.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(b.meshWords2D) + 16, b.meshTable2D);
  EXPECT_EQ(b.meshTable2D + 64, reinterpret_cast<uint8_t*>(b.stageBoundRecord));
  EXPECT_EQ(b.stageBoundRecord + 2, b.stageBoundSlot);
  // The slot array has two entries per stage, so it spans four words for two stages, while its
  // neighbours have one entry per stage.
  EXPECT_EQ(b.stageBoundSlot + 4, b.stageCombineMode);
  const uint8_t* matrices = reinterpret_cast<uint8_t*>(b.textureMatrices);
  const uint8_t* stageEnd = reinterpret_cast<uint8_t*>(b.stageCombineMode + 2);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(matrices) % 16);
  // The start is strictly past the stage words: an end that is already aligned still moves on by a
  // full 16 bytes. The spare 16 bytes in MemSize cover this.
  EXPECT_GT(matrices, stageEnd);
  EXPECT_LE(matrices, stageEnd + 16);
  // The backup area starts 1 to 16 bytes past the tables and stays in the block.
  ASSERT_NE(nullptr, b.backup);
  EXPECT_GE(b.backup, base + tables + 1);
  EXPECT_LE(b.backup, base + tables + 16);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b.backup) % 16);
  EXPECT_LE(b.backup + b.backupCapacity, base + block.size());
  // Alignment takes at most 16 of the 100000 bytes after the tables; the rest must all be offered
  // as backup.
  EXPECT_GE(b.backupCapacity, 100000u - 16);
  EXPECT_EQ(tables, kwGLInfoGlobal.tablesBytes);

  // The tables are cleared, each stage unbound with an identity texture matrix.
  EXPECT_EQ(0, b.textureTable[100]);
  EXPECT_EQ(0xFFFFFFFFu, b.stageBoundSlot[1]);
  // Stage 1's matrix starts at float 16. Its element 5 lies on the diagonal and element 4 beside
  // it, so the pair tells an identity from a plain fill.
  EXPECT_EQ(1.0f, b.textureMatrices[16 + 5]);
  EXPECT_EQ(0.0f, b.textureMatrices[16 + 4]);
}

TEST_F(RenderSetup, SmallRemaindersGiveNoBackupAndAShortBlockIsRefused) {
  kwRenderConfig c = Config(4, 2, 0, 0);
  kwRenderMemSize(&c);
  const uint32_t tables = c.MemSize;
  // A remainder of 65535 bytes is too small for a backup area, while the 100000 of the layout test
  // is enough.
  std::vector<uint8_t> block(tables + 65535);
  c.MemSize = static_cast<uint32_t>(block.size());
  c.Base = block.data();
  ASSERT_EQ(1, kwRenderInit(&c));
  // Set-up still succeeds, so code that uses the backup has to allow for a capacity of 0 and a
  // null pointer.
  EXPECT_EQ(0u, kwBlock.backupCapacity);
  EXPECT_EQ(nullptr, kwBlock.backup);

  // A block smaller than its tables would be written past its end.
  std::vector<uint8_t> small(tables - 1, 0x5A);
  c.MemSize = static_cast<uint32_t>(small.size());
  c.Base = small.data();
  EXPECT_EQ(0, kwRenderInit(&c));
  // The unchanged fill proves that the size is checked before the first write, not after part of
  // the tables is cleared.
  EXPECT_EQ(std::vector<uint8_t>(tables - 1, 0x5A), small);
}

TEST_F(RenderSetup, WithoutABlockThereAreNoTablesToWrite) {
  kwRenderConfig c = Config(4, 2, 1, 1);
  kwRenderMemSize(&c);
  c.Base = nullptr;
  ASSERT_EQ(1, kwRenderInit(&c));
  EXPECT_EQ(nullptr, kwBlock.stageCombineMode);
  fake::InstallMultitexture();
  // This path records the combine mode per stage, so with no block the setter must skip the record
  // and still select the unit.
  kwRenderStateGlobal.renderPath = kwPathGL12;
  kwRenderSetTexCombine(0, 2);  // unit selected, nothing recorded
  EXPECT_EQ(1, fake::CountName("ActiveTextureARB"));
}

TEST_F(RenderSetup, StartingValuesBeforeAnyWindow) {
  kwRenderConfig c = Config(4, 2, 0, 0);
  kwRenderMemSize(&c);
  std::vector<uint8_t> block(c.MemSize);
  c.Base = block.data();
  // The probe prints its description to standard output, so the capture has to start before
  // set-up.
  CaptureStdout();
  ASSERT_EQ(1, kwRenderInit(&c));
  EXPECT_EQ("", GetCapturedStdout());  // the probe had no context
  EXPECT_EQ(0, kwGLProbed);
  EXPECT_NE(0u, kwGLInfoGlobal.caps1 & kwCaps1Initialised);
  EXPECT_EQ(1024, kwGLInfoGlobal.maxTextureWidth);
  EXPECT_EQ(1024, kwGLInfoGlobal.maxTextureHeight);
  EXPECT_EQ(64, kwGLInfoGlobal.max3DDepth);
  // Two fields in one word: bits 18 to 20 start at 3, bits 21 and 22 at 0.
  EXPECT_EQ(3u, (kwGLInfoGlobal.caps2 >> 18) & 7u);
  EXPECT_EQ(0u, (kwGLInfoGlobal.caps2 >> 21) & 3u);
  EXPECT_EQ(0x101u, kwGLVersion);
  // 12 sets bits 2 and 3 and leaves the two orientation bits below them at 0.
  EXPECT_EQ(12u, kwRenderStateGlobal.modeWord);
  EXPECT_EQ(0u, kwRenderGetFlags());
  EXPECT_EQ(0u, kwRenderStateGlobal.clearColourPacked);
  EXPECT_FLOAT_EQ(0.75f, kwRenderGetAspect());
  kwDisplayInfo info;
  // Filled with ones first, so a reserved field of 0 must have been written by the call.
  std::memset(&info, 0xFF, sizeof info);
  kwRenderGetDisplayInfo(&info);
  EXPECT_EQ(4096, info.width);
  EXPECT_EQ(2048, info.height);
  EXPECT_EQ(0, info.reserved);
  kwRenderGetDisplayInfo(nullptr);
}

// The probe on a context, with the driver texts injected.
class RenderProbe : public RenderTest {
 protected:
  // Returns what one probe printed. An empty string means the probe found no driver texts.
  std::string Probe() {
    CaptureStdout();
    kwGLProbeDriver();
    return GetCapturedStdout();
  }
};

TEST_F(RenderProbe, SoftwareRasterisersOnly) {
  const struct {
    const char* renderer;
    int software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", 1},
      {"softpipe", 1},
      {"Mesa X11 swrast", 1},
      {"Software Rasterizer", 1},
      {"Mesa Example Graphics 100 (XYZ GT2)", 0},  // Mesa on hardware
      {"Example Graphics 200 (exdrv, LLVM 15.0.6, DRM 3.49)", 0},
      {"GDI Generic", 0},
      {"SOFTWARE", 0},  // case-sensitive
  };
  // Neither "Mesa" nor "LLVM" alone is enough, since both occur in the names of hardware renderers
  // in the table.
  for (const auto& c : cases) EXPECT_EQ(c.software, kwGLIsSoftwareRenderer(c.renderer)) << c.renderer;
  EXPECT_EQ(0, kwGLIsSoftwareRenderer(nullptr));

  fake::D().renderer = "softpipe";
  Probe();
  EXPECT_EQ(1, kwGLSoftwareRenderer);
  // The second probe must put the flag back to 0, so it is worked out afresh for each context.
  fake::D().renderer = "NV136";
  Probe();
  EXPECT_EQ(0, kwGLSoftwareRenderer);
}

TEST_F(RenderProbe, DescriptionText) {
  char out[256];
  kwGLFormatDescription(out, sizeof out, kwPathGL12, "Mesa", "llvmpipe", 0x102);
  EXPECT_STREQ("REF GL 1.2: -Mesa- certified 1.2 Specs: none.(llvmpipe) ", out);
  kwGLFormatDescription(out, sizeof out, kwPathGL11, "Mesa", "x", 0x101);
  EXPECT_STREQ("REF GL 1.1: -Mesa- certified 1.1 Specs: none.(x) ", out);
  // The two version numbers have different sources: "GL 1.3" comes from path 2, "certified 1.2"
  // from the version argument 0x102.
  kwGLFormatDescription(out, sizeof out, 2, "V", "x", 0x102);
  EXPECT_STREQ("REF GL 1.3: -V- certified 1.2 Specs: none.(x) ", out);
  kwGLFormatDescription(out, sizeof out, kwPathVertexRange, "NVIDIA Corporation", "x", 0x102);
  EXPECT_STREQ("T&L: -NVIDIA Corporation- certified 1.2 Specs: NV Ext.(x) ", out);
  // Same vendor as above, but no "NV Ext.": the path decides that text, not the vendor name.
  kwGLFormatDescription(out, sizeof out, kwPathBufferObjects, "NVIDIA Corporation", "x", 0x102);
  EXPECT_STREQ("T&L: -NVIDIA Corporation- certified 1.2 Specs: none.(x) ", out);

  // A renderer text of 127 characters is included, one of 128 is not.
  const std::string r127(127, 'r'), r128(128, 'r');
  kwGLFormatDescription(out, sizeof out, kwPathGL12, "V", r127.c_str(), 0x102);
  EXPECT_EQ("REF GL 1.2: -V- certified 1.2 Specs: none.(" + r127 + ") ", std::string(out));
  kwGLFormatDescription(out, sizeof out, kwPathGL12, "V", r128.c_str(), 0x102);
  // When the renderer is left out, its brackets and the closing space go too.
  EXPECT_STREQ("REF GL 1.2: -V- certified 1.2 Specs: none.", out);

  // A vendor text too long for the field is cut, not written past it.
  const std::string vendor(400, 'v');
  // One byte more than the size passed on, as a guard behind the field.
  char field[257];
  field[256] = 0x7E;
  kwGLFormatDescription(field, 256, kwPathGL12, vendor.c_str(), "x", 0x102);
  // 255 characters and the terminator fill the 256 bytes exactly.
  EXPECT_EQ(255u, std::strlen(field));
  EXPECT_EQ(0x7E, field[256]);
}

TEST_F(RenderProbe, LimitsAndCounts) {
  // The path is set before probing because it decides both the description and whether texture
  // units are reported.
  kwRenderStateGlobal.renderPath = kwPathGL12;
  const std::string printed = Probe();
  EXPECT_EQ("\nREF GL 1.2: -Mesa- certified 1.1 Specs: none.(llvmpipe (LLVM 15.0.6, 256 bits)) \n", printed);
  // The printed text is the stored description between two line breaks; the substring drops one
  // character at each end.
  EXPECT_EQ(printed.substr(1, printed.size() - 2), kwGLInfoGlobal.description);
  EXPECT_EQ(1, kwGLProbed);
  EXPECT_EQ(16384, kwGLInfoGlobal.maxTextureWidth);
  EXPECT_EQ(16384, kwGLInfoGlobal.maxTextureHeight);
  EXPECT_EQ(2048, kwGLInfoGlobal.max3DDepth);
  EXPECT_EQ(24, kwGLInfoGlobal.depthBits);
  EXPECT_EQ(7u, (kwGLInfoGlobal.caps1 & kwCaps1LightsMask) >> kwCaps1LightsShift);
  EXPECT_EQ(7u, (kwGLInfoGlobal.caps1 & kwCaps1UnitsMask) >> kwCaps1UnitsShift);
  EXPECT_EQ(static_cast<uint32_t>(GL_CLAMP_TO_EDGE), kwGLEnums.wrap[1]);

  // Plain GL reports no texture units; a rejected unit query keeps the light count.
  kwRenderStateGlobal.renderPath = kwPathGL11;
  Probe();
  EXPECT_EQ(0u, (kwGLInfoGlobal.caps1 & kwCaps1UnitsMask) >> kwCaps1UnitsShift);
  kwRenderStateGlobal.renderPath = kwPathGL12;
  fake::D().integers[GL_MAX_LIGHTS] = 3;
  // Without an entry the unit query gets no answer, so the 3 read for the lights is still there
  // and is stored as the unit count.
  fake::D().integers.erase(GL_MAX_TEXTURE_UNITS_ARB);
  fake::D().integers[GL_MAX_3D_TEXTURE_SIZE] = 0;
  Probe();
  EXPECT_EQ(3u, (kwGLInfoGlobal.caps1 & kwCaps1UnitsMask) >> kwCaps1UnitsShift);
  // A reported depth of 0 is raised to 1.
  EXPECT_EQ(1, kwGLInfoGlobal.max3DDepth);
}

TEST_F(RenderProbe, WithoutDriverTextsOnlyTheInitialisedBitChanges) {
  Probe();
  const kwGLInfo before = kwGLInfoGlobal;
  // The bit is taken out of the live state but not out of the saved copy, so the comparison holds
  // only if the probe sets it again and changes nothing else.
  kwGLInfoGlobal.caps1 &= ~kwCaps1Initialised;
  kwGLProbed = 0;
  fake::D().hasStrings = false;
  EXPECT_EQ("", Probe());
  EXPECT_EQ(0, kwGLProbed);
  EXPECT_EQ(0, std::memcmp(&before, &kwGLInfoGlobal, sizeof before));
}

TEST_F(RenderProbe, CopySpeedComparesTheTwoTimings) {
  // Accumulation pass 0.5 s, copy 0.125 s: half the pass is longer, so copying is fast.
  fake::D().times = {1.0, 1.5, 1.625};
  EXPECT_EQ(0, kwGLProbeCopySpeed());
  const std::string copy = "CopyTexImage2D(" + std::to_string(GL_TEXTURE_2D) + ",0," + std::to_string(GL_RGBA) +
                           ",0,0,512,512,0)";
  EXPECT_EQ(1, fake::Count(copy));
  EXPECT_EQ(1, fake::Count("Enable(" + std::to_string(GL_TEXTURE_2D) + ")"));
  EXPECT_EQ(1, fake::Count("Clear(" + std::to_string(GL_ACCUM_BUFFER_BIT) + ")"));
  EXPECT_EQ(2, fake::CountName("Accum"));
  // A copy taking half the pass is slow.
  fake::D().times = {1.0, 1.5, 1.75};
  // Here both sides are 0.25 s, so a tie counts as slow.
  EXPECT_EQ(1, kwGLProbeCopySpeed());
  fake::D().times = {1.0, 1.5, 1.75};
  Probe();
  // The full probe runs the same timing and keeps its answer as a bit in caps1.
  EXPECT_NE(0u, kwGLInfoGlobal.caps1 & kwCaps1SlowCopy);
}

}  // namespace
