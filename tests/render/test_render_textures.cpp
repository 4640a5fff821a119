// The texture table and the upload on the recording fake: sharing by file
// name, refusals, the backup area, stage binding, power-of-two sizing, the
// driver formats chosen and the colour keys of each upload variant.
#include "tests/render/texture_fixture.h"

namespace {

using fake::Count;
using fake::CountName;

// Default stream formatting keeps six significant digits, enough for GL enums and small sizes to
// print as plain integers.
std::string N(double v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

class Textures : public TextureTest {};

// The record's copy address (records are 4-byte packed: read it by value).
uint8_t* Backup(int slot) { return kwTextureGetRec(slot)->backup; }

// ---------------------------------------------------------------------------
// Sizes

TEST(TextureSizes, PowerOfTwoRules) {
  struct Case {
    int n, nearest, floor, depth;
  };
  // Nearest rounds at the midpoint and stays within 32 to 8192: 47 gives 32, 48 gives 64. Floor
  // takes the power at or below, but 1 for anything under 32, so 31 gives 1. Depth rounds like
  // nearest without the minimum of 32: 3 gives 4, 5 gives 4 and 6 gives 8.
  const Case cases[] = {
      {0, 32, 1, 1},          {1, 32, 1, 1},          {2, 32, 1, 2},          {3, 32, 1, 4},
      {5, 32, 1, 4},          {6, 32, 1, 8},          {31, 32, 1, 32},        {32, 32, 32, 32},
      {40, 32, 32, 32},       {47, 32, 32, 32},       {48, 64, 32, 64},       {63, 64, 32, 64},
      {96, 128, 64, 128},     {100, 128, 64, 128},    {480, 512, 256, 512},   {640, 512, 512, 512},
      {6143, 4096, 4096, 4096}, {6144, 8192, 4096, 8192}, {8192, 8192, 8192, 8192}, {9000, 8192, 8192, 8192},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.nearest, kwTexNearestPow2(c.n)) << c.n;
    EXPECT_EQ(c.floor, kwTexFloorPow2(c.n)) << c.n;
    EXPECT_EQ(c.depth, kwTexDepthPow2(c.n)) << c.n;
  }
}

TEST_F(Textures, RecordSizesFollowTheRulesAndTheDriverLimits) {
  // A limit below the 8192 of the size rules, so that the driver's own maximum decides in the
  // 9000-wide case.
  kwGLInfoGlobal.maxTextureWidth = kwGLInfoGlobal.maxTextureHeight = 1024;
  struct Case {
    int w, h, flags, recordW, recordH;
    bool resized;
  };
  // 100 is past the midpoint 96 and becomes 128, while 40 is short of 48 and becomes 32. 9000 is
  // first held to 8192 and then to the driver's 1024. Depth copies use the floor rule instead, so
  // 640 x 480 becomes 512 x 256 and never exceeds the source.
  const Case cases[] = {
      {100, 40, 0, 128, 32, true},
      {96, 48, 0, 128, 64, true},
      {9000, 10, 0, 1024, 32, true},
      {640, 480, kwTexFlagDepthCopy, 512, 256, false},
      {40, 40, kwTexFlagDepthCopy, 32, 32, false},
  };
  for (const Case& c : cases) {
    fake::Uploads().clear();
    fake::Log().clear();
    // Each size gets its own name. Textures are shared by name, so a repeated one could return an
    // existing record instead of making a new one.
    const std::string name = "size" + N(c.w) + "x" + N(c.h);
    const int slot = kwTextureCreate(nullptr, c.w, c.h, kwTexFormatArgb32b, name.c_str(), 0, 0, 0, 0, c.flags, 1,
                                     nullptr, 0);
    ASSERT_GE(slot, 0) << name;
    kwTextureInfo info;
    // Locking fills in the caller's info and marks the record. The flags in info are read after
    // the mark is set, and unlocking must clear it again in the record itself.
    ASSERT_EQ(1, kwTextureLock(slot, &info));
    EXPECT_EQ(c.recordW, info.width) << name;
    EXPECT_EQ(c.recordH, info.height) << name;
    EXPECT_NE(0, info.flags & kwTexLocked);
    kwTextureUnlock(slot);
    EXPECT_EQ(0, kwTextureGetRec(slot)->flags & kwTexLocked);
    if (c.resized) {
      ASSERT_NE(nullptr, LastUpload("TexImage2D"));
      EXPECT_EQ(c.recordW, LastUpload("TexImage2D")->w);
    } else {
      // A depth copy takes its texels from the frame buffer, at the floor sizes.
      EXPECT_EQ(nullptr, LastUpload("TexImage2D"));
      EXPECT_EQ(1, Count("CopyTexImage2D(" + N(GL_TEXTURE_2D) + ",0," + N(GL_DEPTH_COMPONENT24) + ",0,0," +
                         N(c.recordW) + "," + N(c.recordH) + ",0)"));
    }
    // Frees the slot before the next case, so the small table does not fill up.
    kwTextureRelease(slot);
  }
}

// ---------------------------------------------------------------------------
// Creation, sharing and release

TEST_F(Textures, TheSameFileNameInAnotherDirectoryIsShared) {
  const int a = kwTextureCreate(nullptr, 32, 32, kwTexFormatArgb32b, "a/tex.tga", 0, 0, 0, 0, 0, 1, nullptr, 1);
  // Size, format and filters all differ from the first call on purpose. The name alone, stripped
  // of its directories with either kind of slash, decides that the existing slot is returned.
  const int b = kwTextureCreate(nullptr, 64, 64, kwTexFormat555, "b\\x/b/tex.tga", 1, 1, 1, 1, 0, 1, nullptr, 1);
  ASSERT_GE(a, 0);
  EXPECT_EQ(a, b);
  const kwTextureRec* rec = kwTextureGetRec(a);
  EXPECT_EQ(2, rec->useCount);
  EXPECT_STREQ("tex.tga", rec->name);
  EXPECT_EQ(32, rec->width);  // the second call's arguments are not looked at
  EXPECT_EQ(a, kwTextureFindByName("tex.tga", 0));
  // The comparison is case-sensitive, so names that differ only in case make separate textures.
  EXPECT_EQ(-1, kwTextureFindByName("TEX.tga", 0));
  // Counts textures, not users: two creations of the same name leave it at 1.
  EXPECT_EQ(1u, kwGLInfoGlobal.textureCount);

  fake::Log().clear();
  // The use count goes from 2 to 1, so the GL texture must survive. Only the next release, which
  // takes it to 0, may delete the name.
  kwTextureRelease(a);
  EXPECT_EQ(0, CountName("DeleteTextures"));
  kwTextureRelease(a);
  // The name is read from the record after the release, so this also relies on the record still
  // holding it once the texture is gone.
  EXPECT_EQ(1, Count("DeleteTextures(" + N(rec->glName) + ")"));
  EXPECT_EQ(-1, kwTextureFindByName("tex.tga", 0));
  // Releasing again, or a slot that never was, changes nothing.
  kwTextureRelease(a);
  kwTextureRelease(-1);
  kwTextureRelease(999);
  EXPECT_EQ(1, CountName("DeleteTextures"));
  EXPECT_EQ(0u, kwGLInfoGlobal.textureCount);
}

TEST_F(Textures, BadRequestsAreRefusedAndLeaveTheSlotFree) {
  struct Case {
    const char* why;
    int w, h, format, depth;
    const char* name;
  };
  // Each row breaks one thing and is otherwise a valid request. 600 * 600 * 4 is 1,440,000 bytes
  // against a buffer of 1,048,576.
  const Case cases[] = {
      {"format 21", 32, 32, 21, 1, "t"},   {"format 9", 32, 32, 9, 1, "t"},    {"format 23", 32, 32, 23, 1, "t"},
      {"format -1", 32, 32, -1, 1, "t"},   {"3D of format 8", 32, 32, 8, 2, "t"}, {"no name", 32, 32, 8, 1, nullptr},
      {"width 0", 0, 32, 8, 1, "t"},       {"height -3", 32, -3, 8, 1, "t"},
      // 600 x 600 x 4 bytes do not fit the 1 MB picture buffer.
      {"too large for the picture buffer", 600, 600, 8, 1, "t"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(-1, kwTextureCreate(nullptr, c.w, c.h, c.format, c.name, 0, 0, 0, 0, 0, c.depth, nullptr, 1)) << c.why;
  EXPECT_EQ(0, fake::CountName("TexImage2D"));
  // Slot 0 is still the first free one, so a refused request leaves no half-filled record behind.
  // A leak would show here as a higher number.
  EXPECT_EQ(0, kwTextureFindFree());

  // A full table.
  for (int i = 0; i < 16; ++i)
    ASSERT_EQ(i, kwTextureCreate(nullptr, 32, 32, 8, ("full" + N(i)).c_str(), 0, 0, 0, 0, 0, 1, nullptr, 0));
  // All 16 slots are taken, so the next request fails instead of replacing a texture already in
  // use.
  EXPECT_EQ(-1, kwTextureCreate(nullptr, 32, 32, 8, "one more", 0, 0, 0, 0, 0, 1, nullptr, 0));
  EXPECT_EQ(-1, kwTextureFindFree());
}

TEST_F(Textures, NullPixelsGiveAnOpaqueWhiteTexture) {
  const int slot = kwTextureCreate(nullptr, 32, 32, kwTexFormatArgb32b, "white", 0, 0, 0, 0, 0, 1, nullptr, 0);
  ASSERT_GE(slot, 0);
  const fake::Upload* up = LastUpload("TexImage2D");
  ASSERT_NE(nullptr, up);
  // The white texels carry alpha 255, so the picture counts as having alpha and goes out as RGBA,
  // not as RGB.
  EXPECT_EQ(GL_RGBA, up->internal);
  EXPECT_EQ(Texels32(32, 32, 0xFFFFFFFFu), up->bytes);
  EXPECT_EQ(nullptr, Backup(slot));  // no copy asked for
}

TEST_F(Textures, AVolumeTextureOfFormat22GoesTo3D) {
  std::vector<uint8_t> indices(32 * 32 * 2, 1);
  uint8_t palette[768] = {};
  // Index 1 uses palette bytes 3 to 5, here red 10, green 20 and blue 30. The upload is in B, G,
  // R, A order, which is why 30 comes first below.
  palette[3] = 10, palette[4] = 20, palette[5] = 30;
  const int slot = kwTextureCreate(indices.data(), 32, 32, kwTexFormatPal8Volume, "vol", 0, 0, 0, 0, 0, 2, palette, 1);
  ASSERT_GE(slot, 0);
  const fake::Upload* up = LastUpload("TexImage3D");
  ASSERT_NE(nullptr, up);
  EXPECT_EQ(2, up->d);
  // Without the colour-table entry point the indices go as 32-bit colour; a
  // texel that is not all zeros is opaque.
  EXPECT_EQ(GL_RGBA, up->internal);
  EXPECT_EQ(kwStored3DRgba, kwTextureGetRec(slot)->storedFormat);
  EXPECT_EQ((std::vector<uint8_t>{30, 20, 10, 255}), std::vector<uint8_t>(up->bytes.begin(), up->bytes.begin() + 4));
  EXPECT_EQ(1, Count("TexParameteri(" + N(GL_TEXTURE_3D) + "," + N(GL_TEXTURE_WRAP_R) + "," + N(GL_CLAMP) + ")"));

  // Without the 3D entry point nothing is made.
  kwGL.TexImage3D = nullptr;
  EXPECT_EQ(-1, kwTextureCreate(indices.data(), 32, 32, kwTexFormatPal8Volume, "vol2", 0, 0, 0, 0, 0, 2, palette, 1));
}

// ---------------------------------------------------------------------------
// Backup area

TEST_F(Textures, TheBackupKeepsACopyWhileItIsStrictlyBelowItsCapacity) {
  // Learn where the area starts, then size it to exactly one 128 x 128 copy.
  const uint32_t start = static_cast<uint32_t>(kwBlock.backup - block.data());
  // Works on a copy because the size query writes MemSize into the structure it is given, and the
  // fixture's own config should stay as it was.
  kwRenderConfig probe = config;
  kwRenderMemSize(&probe);
  // 65,536 bytes, which is also the smallest backup area that gets set up. Anything smaller would
  // test a missing area and not a full one.
  const uint32_t copyBytes = 128 * 128 * 4;
  // The argument is extra memory beyond MemSize. Adding start - MemSize brings the end of the
  // block to the start of the area, and copyBytes then becomes its exact capacity, as the next
  // line asserts.
  InitRenderer(start - probe.MemSize + copyBytes);
  ASSERT_EQ(copyBytes, kwBlock.backupCapacity);
  const int full = kwTextureCreate(nullptr, 128, 128, 8, "exactly", 0, 0, 0, 0, 0, 1, nullptr, 1);
  ASSERT_GE(full, 0);
  // The copy would end exactly at the capacity, and 65,536 < 65,536 is false. Creation itself
  // succeeds; the texture just has no copy and could not be reloaded from one.
  EXPECT_EQ(nullptr, Backup(full));

  InitRenderer(start - probe.MemSize + copyBytes + 1);
  const int fits = kwTextureCreate(nullptr, 128, 128, 8, "one more byte", 0, 0, 0, 0, 0, 1, nullptr, 1);
  ASSERT_GE(fits, 0);
  // One spare byte makes the comparison true. As the first copy it sits at the very start of the
  // area.
  EXPECT_EQ(kwBlock.backup, Backup(fits));
  EXPECT_EQ(copyBytes, kwGLInfoGlobal.textureBackupUsed);

  // Under 64 KiB left after the tables: no area at all.
  InitRenderer(1000);
  EXPECT_EQ(0u, kwBlock.backupCapacity);
  const int none = kwTextureCreate(nullptr, 32, 32, 8, "none", 0, 0, 0, 0, 0, 1, nullptr, 1);
  ASSERT_GE(none, 0);
  // Asking for a copy when there is no area is not an error: the slot is valid and its copy
  // pointer is null.
  EXPECT_EQ(nullptr, Backup(none));
}

TEST_F(Textures, CompactionClosesAdjacentGapsInOneMove) {
  // Slots 0-5 with copies of 4 KiB, 8 KiB, 4 KiB ... each filled with its slot number.
  uint64_t sizes[6];
  for (int i = 0; i < 6; ++i) {
    // Even slots take 32 * 32 * 4 = 4096 bytes and odd ones 8192, so a move by the wrong slot's
    // size would give a wrong address.
    const int w = (i % 2) ? 64 : 32;
    std::vector<uint8_t> texels(static_cast<size_t>(w) * 32 * 4, static_cast<uint8_t>(0x10 + i));
    ASSERT_EQ(i, kwTextureCreate(texels.data(), w, 32, 8, ("c" + N(i)).c_str(), 0, 0, 0, 0, 0, 1, nullptr, 1));
    sizes[i] = static_cast<uint64_t>(w) * 32 * 4;
  }
  // Copy 5 should land here once 3 and 4 are gone. Both old addresses are kept for comparison
  // only, since the move makes them stale.
  const uint8_t* start3 = Backup(3);
  const uint8_t* old5 = Backup(5);
  const uint32_t usedBefore = kwGLInfoGlobal.textureBackupUsed;
  kwTextureRelease(3);
  kwTextureRelease(4);
  // The copies stay until a search for a free slot.
  EXPECT_EQ(usedBefore, kwGLInfoGlobal.textureBackupUsed);
  // The search does the compaction as a side effect, besides returning the lowest free slot. Copy
  // pointers read before it must not be used after it.
  EXPECT_EQ(3, kwTextureFindFree());
  // Usage drops from 36,864 bytes by 8192 + 4096 to 24,576. Both released copies go in the same
  // pass.
  EXPECT_EQ(usedBefore - sizes[3] - sizes[4], kwGLInfoGlobal.textureBackupUsed);
  EXPECT_EQ(nullptr, Backup(3));
  EXPECT_EQ(nullptr, Backup(4));
  const uint8_t* copy5 = Backup(5);
  EXPECT_EQ(start3, copy5);
  // Copy 5 moves down by 12,288 bytes, the sum of both gaps. Closing just one of them would leave
  // it 4096 or 8192 bytes off.
  EXPECT_EQ(old5 - sizes[3] - sizes[4], copy5);
  for (uint64_t k = 0; k < sizes[5]; ++k) ASSERT_EQ(0x15, copy5[k]) << k;
  // The last byte of each lower copy is checked, the one that a move reaching too far down would
  // overwrite first.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(0x10 + i, Backup(i)[sizes[i] - 1]);

  // A new texture's copy goes after the last one kept.
  const int again = kwTextureCreate(nullptr, 32, 32, 8, "again", 0, 0, 0, 0, 0, 1, nullptr, 1);
  EXPECT_EQ(3, again);
  // The new copy lies above that of slot 5 although its slot number is 3. From here on the order
  // of copies in the area no longer follows the slot numbers.
  EXPECT_EQ(copy5 + sizes[5], Backup(again));
}

// ---------------------------------------------------------------------------
// Binding

TEST_F(Textures, BindingFollowsTheUnitsAndSkipsRepeatedUnbinds) {
  const int slot = kwTextureCreate(nullptr, 32, 32, 8, "bind", 0, 0, 0, 0, 0, 1, nullptr, 0);
  ASSERT_GE(slot, 0);
  const GLuint name = kwTextureGetRec(slot)->glName;

  fake::Log().clear();
  kwRenderBindTexture(0, slot, 0);
  EXPECT_EQ(1, Count("Disable(" + N(GL_FRAGMENT_PROGRAM_ARB) + ")"));
  EXPECT_EQ(1, Count("BindTexture(" + N(GL_TEXTURE_2D) + "," + N(name) + ")"));
  EXPECT_EQ(slot, kwStageSlot(0));
  EXPECT_EQ(kwTextureGetRec(slot), kwStageRecord(0));
  EXPECT_EQ(1u, kwGLInfoGlobal.frameStats[kwStatBinds]);
  // After binding stage 0 the value is 1.
  EXPECT_EQ(1u, kwGLInfoGlobal.frameStats[kwStatHighestStage]);

  // Stage 1 on a driver of one unit: nothing at all.
  UseDriver(kwPathGL12, 1);
  fake::Log().clear();
  // With one unit there is no stage 1. The request is dropped before any GL call or bookkeeping,
  // so the stage still shows -1, its value before any bind.
  kwRenderBindTexture(1, slot, 0);
  EXPECT_TRUE(fake::Texts().empty());
  EXPECT_EQ(-1, kwStageSlot(1));
  UseDriver(kwPathGL12, 2);

  // The cube mode binds the cube target; unbinding twice does the work once.
  kwRenderBindTexture(1, slot, 3);
  // Mode 3 is remembered for the stage, and the unbind below has to reset it to 0.
  EXPECT_EQ(3, kwStageBindMode(1));
  fake::Log().clear();
  // Slot -128 means unbind. Although stage 0 is named, stage 1 is released as well, as the checks
  // on both stages show.
  kwRenderBindTexture(0, -128, 0);
  const int first = static_cast<int>(fake::Log().size());
  // Guards the comparison at the end: if the first unbind had logged nothing, an unchanged log
  // length would prove nothing about the second.
  EXPECT_GT(first, 0);
  EXPECT_EQ(-128, kwStageSlot(0));
  EXPECT_EQ(-128, kwStageSlot(1));
  EXPECT_EQ(nullptr, kwStageRecord(1));
  EXPECT_EQ(0, kwStageBindMode(1));
  // Set by hand to a wrong value. The repeated unbind skips its GL calls, but it must still bring
  // the current stage back to 0.
  kwCurrentStage = 1;
  kwRenderBindTexture(0, -128, 0);
  EXPECT_EQ(first, static_cast<int>(fake::Log().size()));
  EXPECT_EQ(0, kwCurrentStage);
}

TEST_F(Textures, AVolumeRecordBindsTheThreeDimensionalTarget) {
  const int slot = kwTextureCreate(nullptr, 32, 32, 8, "3d", 0, 0, 0, 0, 0, 1, nullptr, 0);
  for (int stored : {kwStored3DIndex8, kwStored3DRgb5A1, kwStored3DRgba}) {
    // The texture was made as 2D, and only the stored format is overwritten. The bind therefore
    // has to choose its target from this field and not from how the texture was created.
    kwTextureGetRec(slot)->storedFormat = stored;
    fake::Log().clear();
    kwRenderBindTexture(1, slot, 0);
    const std::vector<std::string> calls = fake::Texts({"Enable", "Disable", "BindTexture"});
    // Earlier calls belong to selecting and clearing the stage, so just the last four are
    // compared. This needs at least four matching calls in the log.
    const std::vector<std::string> tail(calls.end() - 4, calls.end());
    // Fixed-function GL prefers an enabled cube map to a 3D texture on the same unit. The other
    // targets must be off, or the volume would be bound but not sampled.
    EXPECT_EQ((std::vector<std::string>{"Disable(" + N(GL_TEXTURE_CUBE_MAP) + ")", "Disable(" + N(GL_TEXTURE_2D) + ")",
                                        "Enable(" + N(GL_TEXTURE_3D) + ")",
                                        "BindTexture(" + N(GL_TEXTURE_3D) + "," + N(kwTextureGetRec(slot)->glName) + ")"}),
              tail)
        << stored;
  }
}

TEST_F(Textures, CopyFromScreenRefreshesTheTexelsOfAValidSlot) {
  // Filters and wraps mix 1 and 0, so the parameter checks below can tell the record's own
  // settings from defaults of 0.
  const int slot = kwTextureCreate(nullptr, 64, 64, 8, "screen", 1, 0, 1, 0, 0, 1, nullptr, 0);
  fake::Log().clear();
  kwTextureCopyFromScreen(-1, 0, 0, 64, 64);
  kwTextureCopyFromScreen(16, 0, 0, 64, 64);
  EXPECT_TRUE(fake::Texts().empty());
  kwTextureCopyFromScreen(slot, 256, 512, 64, 64);
  // The copy goes through a normal bind, so it leaves the slot on stage 0 and replaces what was
  // bound there.
  EXPECT_EQ(slot, kwStageSlot(0));
  // The zeros are the mipmap level and the place inside the texture; 256, 512 is the source corner
  // on the screen, followed by the size.
  EXPECT_EQ(1, Count("CopyTexSubImage2D(" + N(GL_TEXTURE_2D) + ",0,0,0,256,512,64,64)"));
  EXPECT_EQ(1, Count("TexParameteri(" + N(GL_TEXTURE_2D) + "," + N(GL_TEXTURE_WRAP_S) + "," +
                     N(kwGLEnums.wrap[1]) + ")"));
  EXPECT_EQ(1, Count("TexParameteri(" + N(GL_TEXTURE_2D) + "," + N(GL_TEXTURE_MIN_FILTER) + "," +
                     N(kwGLEnums.filter[1]) + ")"));
}

TEST_F(Textures, FormatProbeReadsTheExtensionList) {
  struct Case {
    const char* extensions;
    uint32_t bits;
  };
  const Case cases[] = {
      {"", 1u << 16},
      {"GL_EXT_paletted_texture", (1u << 10) | (1u << 11) | (1u << 16)},
      {"GL_OES_compressed_paletted_texture", (1u << 12) | (1u << 13) | (1u << 16)},
      {"GL_UNSIGNED_SHORT_5_5_5_1_EXT", (1u << 14) | (1u << 16)},
      {"GL_EXT_texture_compression_dxt1", (1u << 16) | (1u << 17)},
      {"GL_ARB_multitexture GL_EXT_texture_compression_s3tc", (1u << 16) | (1u << 17)},
  };
  for (const Case& c : cases) {
    fake::D().extensions = c.extensions;
    kwGLInfo info{};
    // A stale bit from an earlier probe. It is in none of the expected values, so the probe has to
    // clear it and not just add to what is there. Bit 16 is expected even with an empty extension
    // list.
    info.caps2 = 1u << 15;
    kwGLProbeTextureFormats(&info);
    EXPECT_EQ(c.bits, info.caps2) << c.extensions;
  }
  kwGLProbeTextureFormats(nullptr);
  // Arguments count as true when nonzero, negative ones included. Each sets one bit: 2, -1 and 9
  // must not leak into neighbouring bits, so six arguments give 0x3F.
  EXPECT_EQ(0x3Fu, static_cast<uint32_t>(kwTextureMakeFlags(1, 2, -1, 9, 1, 1)));
  EXPECT_EQ(kwTexFlagCube | kwTexFlagKeep5, kwTextureMakeFlags(0, 0, 1, 0, 0, 1));
}

// ---------------------------------------------------------------------------
// Upload variants

TEST_F(Textures, A32BitPictureWithoutAlphaGoesOpaqueOnEveryDriver) {
  struct Case {
    bool dxt;
    uint32_t texel;  // the picture's texels, then one texel changed
    uint32_t odd;
    GLint internal;
    uint8_t uncompressed;
    bool compressedMark;
  };
  // The opaque formats apply only when the whole picture has no alpha. One texel with alpha 255,
  // or one magenta texel that the colour key will make transparent, moves the picture to RGBA on a
  // driver that could compress.
  const Case cases[] = {
      {true, 0x00123456u, 0x00123456u, GL_COMPRESSED_RGB_ARB, 0, true},
      {false, 0x00123456u, 0x00123456u, GL_RGB, 0, false},
      {true, 0x00123456u, 0xFF123456u, GL_RGBA, 1, false},
      {true, 0x00123456u, 0x00FF00FFu, GL_RGBA, 1, false},  // a magenta texel counts as alpha
  };
  int n = 0;
  for (const Case& c : cases) {
    SetDxt(c.dxt);
    std::vector<uint8_t> texels = Texels32(32, 32, c.texel);
    // Texel 33 is row 1, column 1. A scan that stopped after the first row would miss it and
    // choose an opaque format.
    std::memcpy(&texels[4 * 33], &c.odd, 4);
    const int slot = kwTextureCreate(texels.data(), 32, 32, 8, ("op" + N(n++)).c_str(), 0, 0, 0, 0, 0, 1, nullptr, 0);
    ASSERT_GE(slot, 0);
    const fake::Upload* up = LastUpload("TexImage2D");
    EXPECT_EQ(c.internal, up->internal) << n;
    EXPECT_EQ(GLenum(GL_BGRA), up->format);
    const kwTextureRec* rec = kwTextureGetRec(slot);
    // The record says 32-bit RGBA in all four cases, whatever internal format GL was given. Code
    // that needs to know about compression has to look at the flag instead.
    EXPECT_EQ(kwStoredRgba, rec->storedFormat);
    EXPECT_EQ(32, rec->bitsPerTexel);
    EXPECT_EQ(c.uncompressed, rec->storedUncompressed) << n;
    EXPECT_EQ(c.compressedMark, (rec->flags & kwTexCompressed) != 0) << n;
  }
}

// The texel at index 1 of a 32 x 32 picture after each variant's colour key.
TEST_F(Textures, ColourKeysPerVariant) {
  struct Case {
    const char* why;
    int flags;
    uint32_t in;
    uint32_t out;
  };
  // The keys differ by variant. In 2D magenta is cut out and other texels keep their alpha; on a
  // cube black is cut out and the rest, magenta included, is forced opaque.
  const Case cases[] = {
      {"2D: magenta becomes transparent black", 0, 0xFFFF00FFu, 0x00000000u},
      {"2D: other texels stay", 0, 0x80102030u, 0x80102030u},
      {"cube: magenta stays opaque", kwTexFlagCube, 0x00FF00FFu, 0xFFFF00FFu},
      {"cube: black becomes transparent", kwTexFlagCube, 0xFF000000u, 0x00000000u},
      {"cube: colour becomes opaque", kwTexFlagCube, 0x00102030u, 0xFF102030u},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A cube needs six faces' worth of rows. The filler's alpha of 0x80 gives the 2D pictures
    // alpha from the start, so they are not sent in a format that would drop it.
    std::vector<uint8_t> texels = Texels32(32, 32 * ((c.flags & kwTexFlagCube) ? 6 : 1), 0x80808080u);
    std::memcpy(&texels[4], &c.in, 4);
    const int slot =
        kwTextureCreate(texels.data(), 32, (c.flags & kwTexFlagCube) ? 192 : 32, 8, ("key" + N(n++)).c_str(), 0, 0,
                        0, 0, c.flags, 1, nullptr, 0);
    ASSERT_GE(slot, 0) << c.why;
    // The first upload of a cube is the top face of the picture, the one that holds the changed
    // texel. The clearing at the end of the loop keeps this pointing at the current case.
    const fake::Upload* up = &fake::Uploads().front();
    const GLenum target = (c.flags & kwTexFlagCube) ? GL_TEXTURE_CUBE_MAP_POSITIVE_Z : GL_TEXTURE_2D;
    EXPECT_EQ(target, up->target) << c.why;
    uint32_t got;
    std::memcpy(&got, &up->bytes[4], 4);
    EXPECT_EQ(c.out, got) << c.why;
    fake::Uploads().clear();
  }
}

TEST_F(Textures, FifteenBitPicturesAreKeyedAndSentAsRgb5A1) {
  // 15-bit words: black, a colour.
  const uint16_t words[2] = {0x0000, 0x2108};
  // Two bytes a texel. The filler word 0x4242 is not black, so it stays clear of the key.
  std::vector<uint8_t> texels(32 * 32 * 2, 0x42);
  std::memcpy(texels.data(), words, sizeof words);
  const int slot = kwTextureCreate(texels.data(), 32, 32, kwTexFormat555, "rgb5", 0, 0, 0, 0, 0, 1, nullptr, 1);
  ASSERT_GE(slot, 0);
  const fake::Upload* up = LastUpload("TexImage2D");
  EXPECT_EQ(GL_RGB5_A1, up->internal);
  EXPECT_EQ(GLenum(GL_BGRA), up->format);
  EXPECT_EQ(0, up->bytes[3]);    // black -> transparent
  EXPECT_EQ(255, up->bytes[7]);  // colour -> opaque
  const kwTextureRec* rec = kwTextureGetRec(slot);
  EXPECT_EQ(kwStoredRgb5A1, rec->storedFormat);
  // This is the size GL is asked to store. It does not describe the copy, which takes 32 bits a
  // texel, so the copy's length must not be worked out from it.
  EXPECT_EQ(16, rec->bitsPerTexel);
  // The copy keeps the 32-bit texels that went to GL.
  const uint8_t* copy = rec->backup;
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(0, std::memcmp(copy, up->bytes.data(), up->bytes.size()));
}

TEST_F(Textures, AlphaTexturesFromEachPictureFormat) {
  // 4-bit values 0, 1, 15: alpha 0, 31, 255.
  std::vector<uint8_t> nibbles(32 * 32 / 2, 0);
  // The high half of a byte is the left texel: 0x01 gives values 0 and 1, and 0xF0 gives 15 and 0.
  // Zero stays 0, and other values become v * 16 + 15.
  nibbles[0] = 0x01;
  nibbles[1] = 0xF0;
  int slot = kwTextureCreate(nibbles.data(), 32, 32, kwTexFormatPal4, "a4", 0, 0, 0, 0, kwTexFlagAlpha, 1, nullptr, 1);
  ASSERT_GE(slot, 0);
  const fake::Upload* up = LastUpload("TexImage2D");
  EXPECT_EQ(GL_ALPHA, up->internal);
  EXPECT_EQ((std::vector<uint8_t>{0, 31, 255, 0}), std::vector<uint8_t>(up->bytes.begin(), up->bytes.begin() + 4));
  EXPECT_EQ(kwStoredAlpha4, kwTextureGetRec(slot)->storedFormat);
  EXPECT_EQ(4, kwTextureGetRec(slot)->bitsPerTexel);
  EXPECT_NE(0, kwTextureGetRec(slot)->flags & kwTexAlpha);

  // 8-bit indices take the palette's red; 32-bit texels the mean of r, g, b.
  std::vector<uint8_t> indices(32 * 32, 2);
  uint8_t palette[768] = {};
  // Index 2 starts at palette byte 6, its red. Green and blue stay 0, so a result of 90 shows that
  // red is taken and not a mean, which would be 30.
  palette[6] = 90;
  slot = kwTextureCreate(indices.data(), 32, 32, kwTexFormatPal8, "a8", 0, 0, 0, 0, kwTexFlagAlpha, 1, palette, 1);
  EXPECT_EQ(90, LastUpload("TexImage2D")->bytes[5]);
  EXPECT_EQ(kwStoredAlpha8, kwTextureGetRec(slot)->storedFormat);
  std::vector<uint8_t> colour = Texels32(32, 32, 0x00306090u);
  slot = kwTextureCreate(colour.data(), 32, 32, 8, "a32", 0, 0, 0, 0, kwTexFlagAlpha, 1, nullptr, 1);
  // (48 + 96 + 144) / 3 = 96. The picture's own alpha is 0 and plays no part.
  EXPECT_EQ((0x30 + 0x60 + 0x90) / 3, LastUpload("TexImage2D")->bytes[7]);

  // On plain GL 1.1 the alpha flag takes the general route to the same result.
  UseDriver(kwPathGL11, 0);
  // The new name matters: "a32" would return the existing slot, and no upload would take place on
  // this driver.
  slot = kwTextureCreate(colour.data(), 32, 32, 8, "a32 plain", 0, 0, 0, 0, kwTexFlagAlpha, 1, nullptr, 1);
  EXPECT_EQ(GL_ALPHA, LastUpload("TexImage2D")->internal);
}

TEST_F(Textures, HalvesGetTwoNamesAndADiscOfAlpha) {
  // Two 32 x 32 pictures, one above the other. Their alpha is 0 throughout, so the opaque centre
  // checked below can come only from the disc.
  const std::vector<uint8_t> texels = Texels32(32, 64, 0x00405060u);
  const int slot = kwTextureCreate(texels.data(), 32, 64, 8, "halves", 0, 0, 0, 0, kwTexFlagHalves, 1, nullptr, 1);
  ASSERT_GE(slot, 0);
  ASSERT_EQ(2u, fake::Uploads().size());
  const kwTextureRec* rec = kwTextureGetRec(slot);
  EXPECT_NE(0u, rec->glName2);
  EXPECT_NE(rec->glName, rec->glName2);
  for (const fake::Upload& up : fake::Uploads()) {
    EXPECT_EQ(32, up.w);
    EXPECT_EQ(32, up.h);
    EXPECT_EQ(0, up.bytes[3]);                   // corner: outside the disc
    // The centre texel is row 16, column 16, at byte (16 * 32 + 16) * 4 = 2112. Byte 3 is its
    // alpha and byte 0, checked next, its blue.
    EXPECT_EQ(255, up.bytes[(16 * 32 + 16) * 4 + 3]);  // centre: inside
    EXPECT_EQ(0x60, up.bytes[(16 * 32 + 16) * 4]);
  }
  EXPECT_EQ(2, Count("TexParameteri(" + N(GL_TEXTURE_2D) + "," + N(GL_TEXTURE_WRAP_S) + "," + N(GL_CLAMP) + ")"));
  fake::Log().clear();
  kwTextureRelease(slot);
  // One release must free both names; otherwise the second half would stay allocated in GL.
  EXPECT_EQ(2, CountName("DeleteTextures"));
}

TEST_F(Textures, ACubeOnPlainGLIsAPlain2DTexture) {
  UseDriver(kwPathGL11, 0);
  const std::vector<uint8_t> texels = Texels32(32, 192, 0xFF102030u);
  const int slot = kwTextureCreate(texels.data(), 32, 192, 8, "cube", 0, 0, 0, 0, kwTexFlagCube, 1, nullptr, 1);
  ASSERT_GE(slot, 0);
  ASSERT_EQ(1u, fake::Uploads().size());
  EXPECT_EQ(GLenum(GL_TEXTURE_2D), fake::Uploads()[0].target);
  // No target is switched on during the upload, because this path has no cube target to use.
  EXPECT_EQ(0, fake::CountName("Enable"));
  // The cube flag stays in the record although GL holds a 2D texture. It records the request, so
  // it cannot be used alone to choose the GL target.
  EXPECT_NE(0, kwTextureGetRec(slot)->flags & kwTexCube);

  // With units the six faces go to their targets in picture order.
  UseDriver(kwPathGL12, 2);
  fake::Uploads().clear();
  // A different name forces a new upload; "cube" would be shared with the 2D texture made before
  // the driver changed.
  kwTextureCreate(texels.data(), 32, 192, 8, "cube2", 0, 0, 0, 0, kwTexFlagCube, 1, nullptr, 1);
  ASSERT_EQ(6u, fake::Uploads().size());
  // The picture's faces from top to bottom. The order is not that of the GL enums, so a loop
  // counting up from the first face constant would put them on the wrong sides.
  const GLenum order[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
                           GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_X};
  for (int f = 0; f < 6; ++f) EXPECT_EQ(order[f], fake::Uploads()[f].target);
}

TEST_F(Textures, CompressedPicturesNeedTheDriverOrADecoder) {
  std::vector<uint8_t> blocks(32 * 32 / 2, 0x5A);
  SetDxt(true);
  const int slot = kwTextureCreate(blocks.data(), 32, 32, kwTexFormatDxt1, "dxt", 0, 0, 0, 0, 0, 1, nullptr, 1);
  ASSERT_GE(slot, 0);
  const fake::Upload* up = LastUpload("CompressedTexImage2DARB");
  ASSERT_NE(nullptr, up);
  EXPECT_EQ(GLint(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT), up->internal);
  // The blocks go to GL byte for byte, without decoding or colour keying.
  EXPECT_EQ(blocks, up->bytes);
  EXPECT_EQ(kwStoredDxt1, kwTextureGetRec(slot)->storedFormat);
  EXPECT_NE(0, kwTextureGetRec(slot)->flags & kwTexCompressed);
  // The copy holds the blocks: half a byte a texel.
  EXPECT_EQ(blocks.size(), kwGLInfoGlobal.textureBackupUsed);

  // Without S3TC the blocks must be decoded first; a failed decode makes nothing.
  SetDxt(false);
  const int other = kwTextureCreate(blocks.data(), 32, 32, kwTexFormatDxt1, "dxt2", 0, 0, 0, 0, 0, 1, nullptr, 1);
  // Both results are accepted. Either nothing was made and the name is not in the table, or the
  // blocks were decoded and stored as 32-bit RGBA.
  if (other < 0) {
    EXPECT_EQ(-1, kwTextureFindByName("dxt2", 0));
  } else {
    EXPECT_EQ(kwStoredRgba, kwTextureGetRec(other)->storedFormat);
  }
}

TEST_F(Textures, TheRecordFlagWordFollowsTheCreationFlags) {
  // Sets the fifth and sixth flags alone, leaving alpha, halves, cube and depth copy off.
  const int flags = kwTextureMakeFlags(0, 0, 0, 0, 1, 1);
  const int slot = kwTextureCreate(nullptr, 32, 32, 8, "flags", 0, 0, 0, 0, flags, 1, nullptr, 0);
  const uint16_t word = kwTextureGetRec(slot)->flags;
  // An exact comparison, so no other bit may be set. Null pixels give white with alpha, which is
  // not marked compressed on its own, so that bit comes from the creation flags here.
  EXPECT_EQ(kwTexInUse | kwTexUploaded | kwTexKeep4 | kwTexCompressed, word);
}

}  // namespace
