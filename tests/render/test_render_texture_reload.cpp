// Re-creating the kept textures in a new context, and updating rectangles of
// a texture: the backup copy at the rectangle's place, then GL.
#include "tests/render/texture_fixture.h"

namespace {

using fake::Count;
using fake::CountName;

// Builds the same decimal text as the log entries, so enums can be compared by value:
// GL_TEXTURE_2D (0x0DE1) becomes 3553.
std::string N(double v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

class TextureReload : public TextureTest {
 protected:
  // A 32 x 32 texture of 32-bit texels with alpha, kept in the backup area.
  int Rgba(const char* name, uint32_t argb = 0x80203040u, int flags = 0, int keep = 1) {
    // This picture is gone when the function returns. A later reload can therefore take its texels
    // only from the backup copy, which is what the tests rely on.
    const std::vector<uint8_t> texels = Texels32(32, 32, argb);
    return kwTextureCreate(texels.data(), 32, 32, 8, name, 0, 0, 0, 0, flags, 1, nullptr, keep);
  }
  // Looks the address up anew on each call. A search for a free slot can close gaps in the backup
  // area and move a copy, so a pointer held across one may be stale.
  static uint8_t* Copy(int slot) { return kwTextureGetRec(slot)->backup; }
  static GLuint Name(int slot) { return kwTextureGetRec(slot)->glName; }
};

TEST_F(TextureReload, KeptTexturesComeBackUnderNewNamesWithTheSameTexels) {
  const int kept = Rgba("kept");
  // The last argument, 0, asks for no backup copy. The texture works until the context goes, but
  // cannot be restored.
  const int lost = Rgba("lost", 0x80203040u, 0, 0);
  const int depth = kwTextureCreate(nullptr, 640, 480, kwTexFormatArgb32b, "depth", 0, 0, 0, 0, kwTexFlagDepthCopy, 1,
                                    nullptr, 1);
  ASSERT_GE(depth, 0);
  // The depth copy makes no TexImage2D upload, so the last one belongs to "lost". Its texels equal
  // those of "kept" because both were made from the same colour and size.
  const std::vector<uint8_t> first = LastUpload("TexImage2D")->bytes;
  const GLuint oldName = Name(kept);
  EXPECT_NE(0u, Name(lost));
  // Clearing here, after all creations, makes the counts below cover the reload alone.
  fake::Uploads().clear();
  fake::Log().clear();

  kwTextureReloadAll();
  EXPECT_NE(oldName, Name(kept));
  // One upload for three records: "lost" has no copy to send, and the depth texture is refilled
  // through CopyTexImage2D, which is checked separately.
  ASSERT_EQ(1u, fake::Uploads().size());
  EXPECT_EQ(GL_RGBA, fake::Uploads()[0].internal);
  EXPECT_EQ(first, fake::Uploads()[0].bytes);
  // Without a copy there is nothing to bring back: no stale name either.
  EXPECT_EQ(0u, Name(lost));
  // The depth copy is taken again from the new frame buffer, at its size.
  EXPECT_EQ(1, Count("CopyTexImage2D(" + N(GL_TEXTURE_2D) + ",0," + N(GL_DEPTH_COMPONENT24) + ",0,0,512,256,0)"));
  // The old names went with the old context. Deleting them in the new one could hit a name that
  // has just been handed out again.
  EXPECT_EQ(0, CountName("DeleteTextures"));
}

TEST_F(TextureReload, EachVariantReloadsByItsOwnRoute) {
  // Alpha textures take the mean of r, g and b: (0x99 + 0x66 + 0x33) / 3 = 102, checked against
  // the first uploaded byte below.
  const int alpha = Rgba("alpha", 0x00336699u, kwTexFlagAlpha);
  // A cube picture is six 32 x 32 faces stacked in one column, hence 192 rows. The halves texture
  // below reuses the first 64 rows as two 32 x 32 pictures.
  const std::vector<uint8_t> cubeTexels = Texels32(32, 192, 0xFF102030u);
  const int cube = kwTextureCreate(cubeTexels.data(), 32, 192, 8, "cube", 0, 0, 0, 0, kwTexFlagCube, 1, nullptr, 1);
  const int halves = kwTextureCreate(cubeTexels.data(), 32, 64, 8, "halves", 0, 0, 0, 0, kwTexFlagHalves, 1, nullptr, 1);
  // Two slices of 32 x 32 one-byte indices, matching the depth of 2 passed at creation.
  std::vector<uint8_t> indices(32 * 32 * 2, 3);
  const int volume = kwTextureCreate(indices.data(), 32, 32, kwTexFormatPal8Volume, "volume", 0, 0, 0, 0, 0, 2,
                                     nullptr, 1);
  ASSERT_GE(alpha, 0);
  ASSERT_GE(cube, 0);
  ASSERT_GE(halves, 0);
  ASSERT_GE(volume, 0);
  const GLuint oldSecond = kwTextureGetRec(halves)->glName2;
  fake::Uploads().clear();

  kwTextureReloadAll();
  std::vector<std::string> routes;
  // Each upload is reduced to call, target and internal format. Comparing the whole list also
  // fixes the order: records reload in slot order, and a record's faces or halves stay together.
  for (const fake::Upload& up : fake::Uploads()) routes.push_back(up.call + ":" + N(up.target) + ":" + N(up.internal));
  const std::string alpha2D = "TexImage2D:" + N(GL_TEXTURE_2D) + ":" + N(GL_ALPHA);
  std::vector<std::string> expected = {alpha2D};
  for (GLenum face : {GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
                      GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_X})
    expected.push_back("TexImage2D:" + N(face) + ":" + N(GL_RGBA));
  expected.push_back("TexImage2D:" + N(GL_TEXTURE_2D) + ":" + N(GL_RGBA));
  expected.push_back("TexImage2D:" + N(GL_TEXTURE_2D) + ":" + N(GL_RGBA));
  expected.push_back("TexImage3D:" + N(GL_TEXTURE_3D) + ":" + N(GL_RGBA));
  EXPECT_EQ(expected, routes);
  EXPECT_EQ((0x99 + 0x66 + 0x33) / 3, fake::Uploads()[0].bytes[0]);
  // A record of halves owns two GL names, and both have to be renewed. Checking only the first
  // would miss a second name still pointing into the old context.
  EXPECT_NE(oldSecond, kwTextureGetRec(halves)->glName2);
  EXPECT_NE(0u, kwTextureGetRec(halves)->glName2);
  // The list holds one alpha upload, six faces and two halves before the volume, so the volume is
  // at index 9 and must still have both slices.
  EXPECT_EQ(2, fake::Uploads()[9].d);

  // On plain GL 1.1 the cube was a 2D texture and reloads as one.
  UseDriver(kwPathGL11, 0);
  fake::Uploads().clear();
  kwTextureReload2D(kwTextureGetRec(cube), 0);
  ASSERT_EQ(1u, fake::Uploads().size());
  EXPECT_EQ(GLenum(GL_TEXTURE_2D), fake::Uploads()[0].target);
}

TEST_F(TextureReload, AnOpaqueTextureReloadsCompressedOnlyWhereTheDriverCan) {
  SetDxt(true);
  // Alpha is zero in all texels of this colour, which counts as a picture without alpha. That
  // makes it eligible for the compressed RGB format.
  const int slot = Rgba("opaque", 0x00123456u);
  ASSERT_EQ(GL_COMPRESSED_RGB_ARB, LastUpload("TexImage2D")->internal);
  // The same record is reloaded under both driver states. The format has to follow the driver as
  // it is at the reload, not the one under which the texture was created.
  for (bool dxt : {true, false}) {
    SetDxt(dxt);
    fake::Uploads().clear();
    kwTextureReloadAll();
    EXPECT_EQ(dxt ? GL_COMPRESSED_RGB_ARB : GL_RGB, LastUpload("TexImage2D")->internal) << dxt;
    // The field stays 0 even when GL_RGB is used. It is not a record of whether the driver could
    // compress.
    EXPECT_EQ(0, kwTextureGetRec(slot)->storedUncompressed);
  }
}

TEST_F(TextureReload, UpdatesOf32BitTexelsLandAtTheirPlaceInTheCopy) {
  const int slot = Rgba("u32", 0xFF000000u);
  std::vector<uint8_t> texels(8 * 4 * 4);
  // Byte values run from 0 to 127 without repeats, so a shifted row or column cannot compare equal
  // by chance.
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i);
  fake::Log().clear();
  kwTextureUpdate(slot, 4, 2, 8, 4, texels.data(), 8, 1, 1, 1, 1, 0, nullptr);
  const uint8_t* copy = Copy(slot);
  // Row r of the data lands at texel (2 + r) * 32 + 4. For r = 0 that is texel 68, byte 272; each
  // source row is 8 * 4 = 32 bytes long.
  for (int r = 0; r < 4; ++r)
    EXPECT_EQ(0, std::memcmp(copy + ((2 + r) * 32 + 4) * 4, texels.data() + r * 32, 32)) << r;
  EXPECT_EQ(0xFF, copy[(2 * 32 + 3) * 4 + 3]);  // the texel left of the rectangle stays
  const fake::Upload* up = LastUpload("TexSubImage2D");
  ASSERT_NE(nullptr, up);
  EXPECT_EQ(4, up->x);
  EXPECT_EQ(2, up->y);
  EXPECT_EQ(8, up->w);
  EXPECT_EQ(texels, up->bytes);
  // The filters and wraps are the record's from now on.
  EXPECT_EQ(1, kwTextureGetRec(slot)->minFilter);
  EXPECT_EQ(1, Count("TexParameteri(" + N(GL_TEXTURE_2D) + "," + N(GL_TEXTURE_WRAP_T) + "," + N(kwGLEnums.wrap[1]) + ")"));
}

TEST_F(TextureReload, AnUpdateIsClippedToTheTexture) {
  const int slot = Rgba("clip", 0xFF000000u);
  // 8 x 8 at (28, -2): columns 28-31 and rows 0-5 are inside.
  std::vector<uint8_t> texels(8 * 8 * 4);
  // All four bytes of a texel hold its index in the source, 0 to 63, so one byte is enough to tell
  // which source texel arrived.
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i / 4);
  const std::vector<uint8_t> before(Copy(slot), Copy(slot) + 32 * 32 * 4);
  // Clipping the top two rows moves the read position too: the first texel kept is source row 2,
  // column 0, which has index 16. The right side loses four columns without moving the start.
  kwTextureUpdate(slot, 28, -2, 8, 8, texels.data(), 8, 0, 0, 0, 0, 0, nullptr);
  const uint8_t* copy = Copy(slot);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ((r + 2) * 8 + c, copy[(r * 32 + 28 + c) * 4]) << r << "," << c;
  // Rows 6 to 31 lie below the clipped rectangle. These 26 rows must be byte for byte what they
  // were.
  EXPECT_EQ(0, std::memcmp(before.data() + 6 * 32 * 4, copy + 6 * 32 * 4, 26 * 32 * 4));
  const fake::Upload* up = LastUpload("TexSubImage2D");
  ASSERT_NE(nullptr, up);
  EXPECT_EQ(28, up->x);
  EXPECT_EQ(0, up->y);
  EXPECT_EQ(4, up->w);
  EXPECT_EQ(6, up->h);
  EXPECT_EQ((2 * 8) * 1u, up->bytes[0]);
  // Rows are read at the caller's stride and the stride is put back.
  EXPECT_EQ(1, Count("PixelStorei(" + N(GL_UNPACK_ROW_LENGTH) + ",8)"));
  EXPECT_EQ(1, Count("PixelStorei(" + N(GL_UNPACK_ROW_LENGTH) + ",0)"));

  // Entirely outside: nothing at all.
  fake::Uploads().clear();
  // One rectangle starts at column 40 of a 32-wide texture and the next has width 0. Neither
  // leaves anything to send after clipping.
  kwTextureUpdate(slot, 40, 0, 8, 8, texels.data(), 8, 0, 0, 0, 0, 0, nullptr);
  kwTextureUpdate(slot, 0, 0, 0, 8, texels.data(), 8, 0, 0, 0, 0, 0, nullptr);
  EXPECT_TRUE(fake::Uploads().empty());
}

TEST_F(TextureReload, TwentyFourBitUpdatesKeyMagentaIntoTheCopy) {
  const int slot = Rgba("u24");
  // Two texels B, G, R: magenta and a colour.
  const uint8_t bgr[6] = {255, 0, 255, 10, 20, 30};
  kwTextureUpdate(slot, 2, 1, 2, 1, bgr, 7, 0, 0, 0, 0, 0, nullptr);
  const uint8_t* at = Copy(slot) + (1 * 32 + 2) * 4;
  // Magenta keeps its colour bytes and gets alpha 0, while the other texel gets alpha 255.
  // Creation differs: there a magenta texel becomes zero in all four bytes.
  EXPECT_EQ((std::vector<uint8_t>{255, 0, 255, 0, 10, 20, 30, 255}), std::vector<uint8_t>(at, at + 8));
  const fake::Upload* up = LastUpload("TexSubImage2D");
  ASSERT_NE(nullptr, up);
  EXPECT_EQ(GLenum(GL_BGRA), up->format);
  // GL receives the converted 32-bit texels, not the three-byte input, so the copy and the
  // driver's texture agree.
  EXPECT_EQ(std::vector<uint8_t>(at, at + 8), up->bytes);

  // Without a copy the conversion happens beside it, with the same result.
  const int bare = Rgba("u24 bare", 0x80203040u, 0, 0);
  kwTextureUpdate(bare, 0, 0, 2, 1, bgr, 7, 0, 0, 0, 0, 0, nullptr);
  EXPECT_EQ((std::vector<uint8_t>{255, 0, 255, 0, 10, 20, 30, 255}), LastUpload("TexSubImage2D")->bytes);
}

TEST_F(TextureReload, BlockUpdatesWriteWholeBlockRows) {
  SetDxt(true);
  // DXT1 stores a 4 x 4 block in 8 bytes, half a byte a texel, so 32 x 32 texels take 512 bytes.
  std::vector<uint8_t> blocks(32 * 32 / 2, 0);
  const int slot = kwTextureCreate(blocks.data(), 32, 32, kwTexFormatDxt1, "dxt", 0, 0, 0, 0, 0, 1, nullptr, 1);
  ASSERT_GE(slot, 0);
  // 8 x 8 texels at (8, 8): two block rows of two blocks (16 bytes each).
  std::vector<uint8_t> data(32);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xA0 + i);
  kwTextureUpdate(slot, 8, 8, 8, 8, data.data(), 15, 0, 0, 0, 0, 0, nullptr);
  const uint8_t* copy = Copy(slot);
  const int W = 32;
  // A block row is 8 blocks * 8 bytes = 64 bytes, or 2 * W. Texel row 8 is block row 2, at 4 * W,
  // and texel column 8 is block column 2, 16 bytes in. The next block row follows at 6 * W.
  EXPECT_EQ(0, std::memcmp(copy + 4 * W + 16, data.data(), 16));
  EXPECT_EQ(0, std::memcmp(copy + 6 * W + 16, data.data() + 16, 16));
  EXPECT_EQ(0, copy[4 * W + 15]);
  const fake::Upload* up = LastUpload("CompressedTexSubImage2DARB");
  ASSERT_NE(nullptr, up);
  EXPECT_EQ(data, up->bytes);

  // Block updates must sit on the block grid.
  fake::Uploads().clear();
  kwTextureUpdate(slot, 2, 8, 8, 8, data.data(), 15, 0, 0, 0, 0, 0, nullptr);
  EXPECT_TRUE(fake::Uploads().empty());
}

TEST_F(TextureReload, FourBitUpdates) {
  // Alpha from 4-bit values keeps 4 bits a texel: data format 0 is copied as it is.
  std::vector<uint8_t> nibbles(32 * 32 / 2, 0);
  const int alpha = kwTextureCreate(nibbles.data(), 32, 32, kwTexFormatPal4, "a4", 0, 0, 0, 0, kwTexFlagAlpha, 1, nullptr, 1);
  const uint8_t data[4] = {0x1F, 0x23, 0x45, 0x67};  // 4 x 2 values
  kwTextureUpdate(alpha, 4, 3, 4, 2, data, 0, 0, 0, 0, 0, 0, nullptr);
  const uint8_t* copy = Copy(alpha);
  // Two texels share a byte, so a row takes 16 bytes and column 4 starts at byte 2. The packed
  // bytes go into the copy unchanged.
  EXPECT_EQ(0x1F, copy[2 + 16 * 3]);
  EXPECT_EQ(0x23, copy[3 + 16 * 3]);
  EXPECT_EQ(0x45, copy[2 + 16 * 4]);
  const fake::Upload* up = LastUpload("TexSubImage2D");
  ASSERT_NE(nullptr, up);
  EXPECT_EQ(GLenum(GL_ALPHA), up->format);
  // Only the upload is widened. The high half comes first, and a nonzero value v becomes v * 16 +
  // 15: 0x1F gives 31 and then 255.
  EXPECT_EQ((std::vector<uint8_t>{31, 255, 47, 63, 79, 95, 111, 127}), up->bytes);

  // Widened into an 8-bit texture: byte s gives s << 4, then s & 0xF0.
  std::vector<uint8_t> grey(32 * 32, 0);
  const int luminance = kwTextureCreate(grey.data(), 32, 32, kwTexFormatGrey8, "grey", 0, 0, 0, 0, 0, 1, nullptr, 1);
  const uint8_t pair[2] = {0x12, 0xAB};
  kwTextureUpdate(luminance, 6, 1, 4, 1, pair, 1, 0, 0, 0, 0, 0, nullptr);
  const uint8_t* row = Copy(luminance) + 32 + 6;
  // Here the low half of the byte comes first, the reverse of the alpha case above: 0x12 gives
  // 0x20 and then 0x10. The low bits stay 0 instead of being filled.
  EXPECT_EQ((std::vector<uint8_t>{0x20, 0x10, 0xB0, 0xA0}), std::vector<uint8_t>(row, row + 4));
  EXPECT_EQ((std::vector<uint8_t>{0x20, 0x10, 0xB0, 0xA0}), LastUpload("TexSubImage2D")->bytes);
  EXPECT_EQ(GLenum(GL_LUMINANCE), LastUpload("TexSubImage2D")->format);

  // An odd width of 4-bit values has no byte layout: refused.
  fake::Uploads().clear();
  kwTextureUpdate(alpha, 0, 0, 3, 2, data, 0, 0, 0, 0, 0, 0, nullptr);
  EXPECT_TRUE(fake::Uploads().empty());
}

TEST_F(TextureReload, UpdatesThatCannotApplyChangeNothing) {
  const int slot = Rgba("safe");
  const std::vector<uint8_t> before(Copy(slot), Copy(slot) + 32 * 32 * 4);
  const uint8_t data[64 * 4] = {1};
  fake::Log().clear();
  kwTextureUpdate(-1, 0, 0, 4, 4, data, 8, 0, 0, 0, 0, 0, nullptr);
  // The table has 16 slots, 0 to 15, so 16 is the first number past its end.
  kwTextureUpdate(16, 0, 0, 4, 4, data, 8, 0, 0, 0, 0, 0, nullptr);
  kwTextureUpdate(slot, 0, 0, 4, 4, nullptr, 8, 0, 0, 0, 0, 0, nullptr);
  // The log must be completely empty: a bad slot or null data is refused before the texture is
  // even bound.
  EXPECT_TRUE(fake::Texts().empty());
  // 16-bit, 8-bit or unknown data on a 32-bit texture would be read as 32-bit texels.
  for (int format : {5, 3, 6, 9, 14, 16, -1}) kwTextureUpdate(slot, 0, 0, 4, 4, data, format, 0, 0, 0, 0, 0, nullptr);
  EXPECT_EQ(0, CountName("TexSubImage2D"));
  EXPECT_EQ(0, std::memcmp(before.data(), Copy(slot), before.size()));
}

TEST_F(TextureReload, AColourIndexUpdateSendsAPaletteOnlyWhenGiven) {
  // A driver with paletted textures.
  kwGL.ColorTableEXT = &fake::RecColorTableEXT;
  // These are the two bits that the format probe sets for GL_EXT_paletted_texture. Together with
  // the entry point they let 8-bit pictures stay indexed.
  kwGLInfoGlobal.caps2 |= (1u << 10) | (1u << 11);
  std::vector<uint8_t> indices(32 * 32, 1);
  uint8_t palette[768] = {};
  const int slot = kwTextureCreate(indices.data(), 32, 32, kwTexFormatPal8, "index", 0, 0, 0, 0, 0, 1, palette, 1);
  ASSERT_EQ(kwStoredIndex8, kwTextureGetRec(slot)->storedFormat);
  fake::Log().clear();
  const uint8_t data[4] = {7, 7, 7, 7};
  kwTextureUpdate(slot, 0, 0, 2, 2, data, 2, 0, 0, 0, 0, 0, nullptr);
  EXPECT_EQ(0, CountName("ColorTableEXT"));
  EXPECT_EQ(1, CountName("TexSubImage2D"));
  // Byte 33 is row 1, column 1, the last texel of the 2 x 2 rectangle. It is reached only if rows
  // step by the texture's width and not by the rectangle's.
  EXPECT_EQ(7, Copy(slot)[33]);
  uint8_t newPalette[768];
  for (int i = 0; i < 768; ++i) newPalette[i] = static_cast<uint8_t>(i);
  kwTextureUpdateEntry(slot, 0, 0, 2, 2, data, 2, 0, 0, 0, 0, 0, newPalette);
  EXPECT_EQ(1, Count("ColorTableEXT(" + N(GL_TEXTURE_2D) + "," + N(GL_RGB) + ",256," + N(GL_RGB) + "," +
                     N(GL_UNSIGNED_BYTE) + ",1)"));
  // The new palette is stored in the record as well as sent to GL.
  EXPECT_EQ(0, std::memcmp(newPalette, kwTextureGetRec(slot)->palette, 768));
}

}  // namespace
