// KTX, DDS, PVR and XPR readers: the accepted shapes of each (format, size and exactly
// the block bytes read), a table of hostile files per reader refused without a write
// past the blocks, the loaders by extension, and the files of independent writers
// (tests/picture/data/textures, made by make_texture_fixtures.sh).
#include <fstream>

#include "tests/picture/reader_fixture.h"
#include "tests/picture/texture_files.h"

namespace {

// Shared signature of the four memory readers, so that a table row can name its reader and one
// loop can run them all. The tests expect 1 for an accepted file and 0 for a refused one.
typedef int (*MemoryReader)(const uint8_t* data, uint32_t size, picPicture* picture);

class TextureReaders : public PictureTest {
 protected:
  // The picture size passed here equals the largest accepted cases, so the 1024 x 1024 rows run
  // right at the edge. The rounding mode is thread state, which is why it is set again before each
  // test.
  void SetUp() override {
    std::fesetround(FE_TOWARDZERO);
    startPictureLibrary(1024, 1024, 4);
  }
  // Reads the bytes into a record whose buffer is filled with a marker, so that what the
  // reader wrote and where it stopped both show.
  int read(MemoryReader reader, const Bytes& file, picPicture* p) {
    // The fill must come before the reader runs. Without it, bytes left by the previous case could
    // pass for this one's output, or hide a write past its end.
    std::memset(picSharedBuffer, 0xEE, picBufferSize);
    *p = picPicture{};
    // The record was just cleared, so pixels is null on entry: a reader has to point it at the
    // shared buffer itself.
    return reader(file.data(), (uint32_t)file.size(), p);
  }
};

// One file that must be read, with the record expected from it. The bytesPerPixel default of 1
// holds for all rows but two XPR ones, which give 4 and 0.
struct Accepted {
  const char* name;
  MemoryReader reader;
  Bytes file;
  int format, width, height;
  // Counted in whole 4 x 4 blocks: KTX 6 x 6 rounds up to 2 x 2 blocks of 8 bytes, 32 in all. PVR
  // has a floor of 2 x 2 blocks, so even 1 x 1 holds 32.
  size_t bytes;  // block bytes the picture holds
  int bytesPerPixel = 1;
};

TEST_F(TextureReaders, AcceptedShapesReadTheirBlocks) {
  // Sized for the largest row, DXT5 at 1024 x 1024 with one byte per pixel. cut copies the first n
  // bytes and does no check, so a bigger row needs a longer pattern.
  const Bytes blocks = patterned(1024 * 1024);
  auto cut = [&](size_t n) { return Bytes(blocks.begin(), blocks.begin() + n); };
  // The XPR rows give their size in two ways. The size word holds each side less one: 63 << 12 |
  // 255 is 256 x 64. When that word is 0, the format word holds powers of two: 8 << 20 | 7 << 24
  // is 256 x 128.
  const std::vector<Accepted> cases = {
      {"KTX 1024 x 1024", picKtxReadMemory, ktxFile(1024, 1024, cut(524288)), picFormatEtc1, 1024, 1024, 524288},
      {"DDS DXT5 1024 x 1024", picDdsReadMemory, ddsFile("DXT5", 1024, 1024, cut(1048576)), picFormatDxt5, 1024, 1024, 1048576},
      {"PVR 1024 x 1024 2 bpp", picPVRReadMemory, pvr3File(0, 1024, 1024, cut(262144)), picFormatPvrtc2, 1024, 1024, 262144},
      {"KTX 8 x 8", picKtxReadMemory, ktxFile(8, 8, cut(32)), picFormatEtc1, 8, 8, 32},
      {"KTX 6 x 6 rounds up", picKtxReadMemory, ktxFile(6, 6, cut(32)), picFormatEtc1, 6, 6, 32},
      {"KTX 1 x 1", picKtxReadMemory, ktxFile(1, 1, cut(8)), picFormatEtc1, 1, 1, 8},
      {"KTX key/value data skipped", picKtxReadMemory, ktxFile(4, 4, cut(8), 37), picFormatEtc1, 4, 4, 8},
      {"KTX larger level, only blocks taken", picKtxReadMemory, ktxFile(4, 4, cut(24)), picFormatEtc1, 4, 4, 8},
      {"DDS DXT1 16 x 8", picDdsReadMemory, ddsFile("DXT1", 16, 8, cut(64)), picFormatDxt1, 16, 8, 64},
      {"DDS DXT3 8 x 8", picDdsReadMemory, ddsFile("DXT3", 8, 8, cut(64)), picFormatDxt3, 8, 8, 64},
      {"DDS DXT5 8 x 4 count 0", picDdsReadMemory, ddsFile("DXT5", 8, 4, cut(32), 0), picFormatDxt5, 8, 4, 32},
      {"DDS DXT1 6 x 6", picDdsReadMemory, ddsFile("DXT1", 6, 6, cut(32)), picFormatDxt1, 6, 6, 32},
      {"DDS DXT1 2 x 2", picDdsReadMemory, ddsFile("DXT1", 2, 2, cut(8)), picFormatDxt1, 2, 2, 8},
      {"PVR legacy 0x0C is 2 bpp", picPVRReadMemory, pvrLegacyFile(0x0C, 16, 8, cut(32)), picFormatPvrtc2, 16, 8, 32},
      {"PVR legacy 0x0D 8 x 8", picPVRReadMemory, pvrLegacyFile(0x0D, 8, 8, cut(32)), picFormatPvrtc4, 8, 8, 32},
      {"PVR legacy 0x19 4 x 4 grid 2 x 2", picPVRReadMemory, pvrLegacyFile(0x19, 4, 4, cut(32), 'x'), picFormatPvrtc4, 4, 4, 32},
      {"PVR legacy 0x18 32 x 32", picPVRReadMemory, pvrLegacyFile(0x18, 32, 32, cut(256)), picFormatPvrtc2, 32, 32, 256},
      {"PVR v3 format 0", picPVRReadMemory, pvr3File(0, 16, 16, cut(64)), picFormatPvrtc2, 16, 16, 64},
      {"PVR v3 format 3, 15 bytes of metadata", picPVRReadMemory, pvr3File(3, 8, 8, cut(32), 15), picFormatPvrtc4, 8, 8, 32},
      {"PVR v3 1 x 1", picPVRReadMemory, pvr3File(2, 1, 1, cut(32)), picFormatPvrtc4, 1, 1, 32},
      {"XPR header 32, size word", picXprReadMemory, xprFile(32 + 8192, 32, 6 << 8, 63u << 12 | 255, cut(8192)), picFormatDxt1, 256, 64, 8192, 4},
      {"XPR sizes from the format word", picXprReadMemory, xprFile(64 + 32768, 64, 12 << 8 | 8 << 20 | 7 << 24, 0, cut(32768)), picFormatDxt1, 256, 128, 32768},
      {"XPR code 5", picXprReadMemory, xprFile(40 + 8, 40, 5 << 8, 3u << 12 | 3, cut(8)), picFormatDxt1, 4, 4, 8, 0},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.name);
    picPicture p;
    // Fatal, because the checks below read through p.pixels, which is only set after a successful
    // read. A failure here also ends the remaining rows.
    ASSERT_EQ(read(c.reader, c.file, &p), 1);
    EXPECT_EQ(p.format, c.format);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.bytesPerPixel, c.bytesPerPixel);
    EXPECT_EQ(p.pixels, picSharedBuffer);
    // The blocks are the file's last bytes except where a larger level follows them.
    const size_t at = c.file.size() - (std::string(c.name).find("larger") != std::string::npos ? 24 : c.bytes);
    // The offset depends on the row's name: "larger" marks the KTX file with 24 data bytes for a
    // single 8-byte block, whose blocks start 24 bytes before the end. Renaming that row would
    // move the comparison to the last 8 bytes.
    EXPECT_EQ(pixelBytes(p, c.bytes), Bytes(c.file.begin() + at, c.file.begin() + at + c.bytes));
    // Looks at the one byte right after the blocks. The largest row fills 1048576 bytes, so the
    // shared buffer has to be longer than that for this read to stay inside it.
    EXPECT_EQ(p.pixels[c.bytes], 0xEE) << "nothing beyond the blocks";
  }
  // A version-3 file's data starts after its metadata: offset 67 for 15 bytes.
  Bytes v3 = pvr3File(2, 8, 8, cut(32), 15);
  picPicture p;
  ASSERT_EQ(read(picPVRReadMemory, v3, &p), 1);
  // The header takes 52 bytes and the metadata 15, giving 67. The start is not rounded up to a
  // multiple of 4.
  EXPECT_EQ(p.pixels[0], v3[67]);
}

// Cuts a built file short, for instance right behind its header. n must not exceed the size of b,
// as the iterator range is not checked.
Bytes prefix(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + (ptrdiff_t)n); }

struct Hostile {
  const char* name;
  MemoryReader reader;
  Bytes file;
};

// Most rows break one rule of an otherwise well-formed file, often by the smallest step: DXT5 at 8
// x 8 needs 64 bytes and gets 63, PVR at 8 x 8 needs 32 and gets 31.
TEST_F(TextureReaders, HostileFilesAreRefused) {
  const Bytes blocks = patterned(8192);
  auto cut = [&](size_t n) { return Bytes(blocks.begin(), blocks.begin() + n); };
  Bytes bigEndianKtx = ktxFile(4, 4, cut(8));
  // Offset 12 is the KTX endianness word. This is its value as seen when the file was written in
  // the other byte order.
  putWord(bigEndianKtx, 12, 0x01020304);
  Bytes pastEndKv = ktxFile(4, 4, cut(8));
  // Offset 60 holds the length of the key/value data. 1000 points far behind the few bytes that
  // follow the header.
  putWord(pastEndKv, 60, 1000);
  Bytes lowerMagic = ddsFile("DXT1", 4, 4, cut(8));
  lowerMagic[0] = 'd';
  Bytes noTag = pvrLegacyFile(0x0D, 8, 8, cut(32));
  // Offset 44 is where the tag of a legacy PVR header starts, so one changed letter is enough.
  noTag[44] = 'X';
  Bytes metadataPastEnd = pvr3File(2, 8, 8, {});
  // Offset 48 is the metadata length of a version-3 header. The file ends at byte 52, so the 100
  // bytes announced do not exist.
  putWord(metadataPastEnd, 48, 100);
  // The wrapping rows aim at 32-bit products: 0x10000 x 0x10000 is 2^32, which becomes 0, and
  // 0x10000 x 0x10001 becomes 65536. A size check made on the wrapped value would see a small
  // picture.
  const std::vector<Hostile> cases = {
      {"KTX truncated header", picKtxReadMemory, cut(40)},
      {"KTX big-endian", picKtxReadMemory, bigEndianKtx},
      {"KTX key/value past the end", picKtxReadMemory, pastEndKv},
      {"KTX image size below the blocks", picKtxReadMemory, ktxFile(8, 8, cut(32), 0, 24)},
      {"KTX data short of its size", picKtxReadMemory, ktxFile(8, 8, cut(20), 0, 32)},
      {"KTX no image size", picKtxReadMemory, prefix(ktxFile(4, 4, {}), 64)},
      {"KTX width 0", picKtxReadMemory, ktxFile(0, 4, cut(8))},
      {"KTX width 0x80000000", picKtxReadMemory, ktxFile(0x80000000u, 4, cut(64))},
      {"KTX sizes wrapping 32 bits", picKtxReadMemory, ktxFile(0x10000, 0x10000, cut(64))},
      {"KTX larger than the buffer", picKtxReadMemory, ktxFile(2048, 4, cut(64))},
      {"DDS lower-case magic", picDdsReadMemory, lowerMagic},
      {"DDS truncated header", picDdsReadMemory, prefix(ddsFile("DXT1", 4, 4, {}), 100)},
      {"DDS FourCC DX10", picDdsReadMemory, ddsFile("DX10", 4, 4, cut(8))},
      {"DDS FourCC ATI2", picDdsReadMemory, ddsFile("ATI2", 4, 4, cut(16))},
      {"DDS two mipmaps", picDdsReadMemory, ddsFile("DXT1", 4, 4, cut(16), 2)},
      {"DDS data short of the blocks", picDdsReadMemory, ddsFile("DXT5", 8, 8, cut(63))},
      {"DDS 2 x 2 without data", picDdsReadMemory, ddsFile("DXT1", 2, 2, {})},
      {"DDS sizes wrapping 32 bits", picDdsReadMemory, ddsFile("DXT1", 0x10000, 0x10001, cut(64))},
      {"DDS width 0x80000000", picDdsReadMemory, ddsFile("DXT1", 0x80000000u, 4, cut(64))},
      {"PVR no tag", picPVRReadMemory, noTag},
      {"PVR truncated header", picPVRReadMemory, cut(51)},
      {"PVR not a power of two", picPVRReadMemory, pvrLegacyFile(0x0D, 12, 8, cut(48))},
      {"PVR v3 height 6", picPVRReadMemory, pvr3File(2, 8, 6, cut(32))},
      {"PVR v3 format 7", picPVRReadMemory, pvr3File(7, 8, 8, cut(32))},
      {"PVR v3 format high word", picPVRReadMemory, pvr3File(1ull << 32 | 2, 8, 8, cut(32))},
      {"PVR v3 metadata past the end", picPVRReadMemory, metadataPastEnd},
      {"PVR data short", picPVRReadMemory, pvrLegacyFile(0x0D, 8, 8, cut(31))},
      {"PVR width 0x80000000", picPVRReadMemory, pvrLegacyFile(0x0D, 0x80000000u, 8, cut(32))},
      {"XPR wrong magic", picXprReadMemory, Bytes({'X', 'P', 'R', '1', 0, 0, 0, 0, 0, 0, 0, 0})},
      {"XPR header size 31", picXprReadMemory, xprFile(31 + 8, 31, 0, 3u << 12 | 3, cut(8))},
      {"XPR total below header", picXprReadMemory, xprFile(40, 48, 0, 3u << 12 | 3, cut(8))},
      {"XPR data short of the blocks", picXprReadMemory, xprFile(32 + 24, 32, 0, 7u << 12 | 7, cut(24))},
      {"XPR file shorter than its total", picXprReadMemory, xprFile(32 + 64, 32, 0, 7u << 12 | 7, cut(40))},
      {"XPR header past the end", picXprReadMemory, prefix(xprFile(4096, 2048, 0, 0, {}), 100)},
      {"XPR larger than the buffer", picXprReadMemory, xprFile(32 + 0x800000, 32, 0, 0, cut(64))},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.name);
    picPicture p;
    EXPECT_EQ(read(c.reader, c.file, &p), 0);
    // Samples every 512th byte up to 3584. Offsets within the file's own length are exempt, so the
    // check is about writes further out than the input reaches.
    for (size_t k = 0; k < 4096; k += 512) EXPECT_TRUE(k < c.file.size() || picSharedBuffer[k] == 0xEE) << k;
  }
}

TEST_F(TextureReaders, LoadersPickTheReaderByExtension) {
  const std::string dir = ::testing::TempDir();
  const struct {
    const char* name;
    Bytes file;
    int format, sourceType;
  } files[] = {
      {"a.dds", ddsFile("DXT1", 8, 8, patterned(32)), picFormatDxt1, picSourceDDS},
      {"a.pvr", pvrLegacyFile(0x0D, 8, 8, patterned(32)), picFormatPvrtc4, picSourcePVR},
      {"a.ktx", ktxFile(8, 8, patterned(32)), picFormatEtc1, picSourceKTX},
      {"a.xbx", xprFile(32 + 32, 32, 0, 7u << 12 | 7, patterned(32)), picFormatDxt1, picSourceXPR},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string path = dir + f.name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before picLoad opens it.
    std::ofstream(path, std::ios::binary).write((const char*)f.file.data(), (std::streamsize)f.file.size());
    picPicture p{};
    ASSERT_EQ(picLoad(path.c_str(), &p, picTargetKeep, 0), 1);
    EXPECT_EQ(p.format, f.format);
    EXPECT_EQ(p.sourceType, f.sourceType);
    EXPECT_EQ(std::string(p.name), f.name);
    kwFileHandle handle = kwFileOpen(path.c_str());
    ASSERT_NE(handle, nullptr);
    picPicture q{};
    // The extension of the name passed in selects the reader, not the path behind the handle: the
    // file on disk is a.xbx, yet it is loaded as a.xpr, which covers the second XPR extension.
    const std::string handleName = std::string(f.name) == "a.xbx" ? "a.xpr" : f.name;
    EXPECT_EQ(picLoadFromHandle(handleName.c_str(), handle, (int)f.file.size(), &q, picTargetKeep, 0), 1);
    EXPECT_EQ(q.format, f.format);
    // The test opened this handle and closes it itself, before the file is removed.
    kwFileClose(handle);
    std::remove(path.c_str());
  }
  // Checked once after all files, so a handle left open by any of the loads above shows up here.
  EXPECT_EQ(kwFileOpenCount(), 0);
}

// One file of an independent writer: its format, size and the FNV-1a hash of its blocks.
struct WriterFile {
  const char* name;
  int format, width, height;
  // Size of the blocks alone, without headers. The 30 x 18 picture rounds up to 8 x 5 blocks of 8
  // bytes, 320 in all.
  size_t bytes;
};

// Folds the blocks into one number, so a mismatch prints two values instead of thousands of bytes.
// The multiplication is meant to wrap modulo 2^32, which unsigned arithmetic guarantees; n = 0
// returns the start value.
uint32_t fnv1a(const uint8_t* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

TEST_F(TextureReaders, FilesOfIndependentWritersRead) {
  // Each fixture's blocks sit at the end of the file (nvcompress, ImageMagick and
  // PVRTexToolCLI write no further levels here; etc1tool's PKM data is wrapped by the
  // script; PVRTexToolCLI's version-3 files carry 15 bytes of metadata, its KTX 32 bytes
  // of key/value data).
  const WriterFile files[] = {
      {"magick_dxt1.dds", picFormatDxt1, 64, 64, 64 * 64 / 2},
      {"magick_dxt5.dds", picFormatDxt5, 64, 64, 64 * 64},
      {"magick_dxt1_odd.dds", picFormatDxt1, 30, 18, 8 * 5 * 8},
      {"nvcompress_bc1.dds", picFormatDxt1, 64, 64, 64 * 64 / 2},
      {"nvcompress_bc2.dds", picFormatDxt3, 64, 64, 64 * 64},
      {"nvcompress_bc3.dds", picFormatDxt5, 64, 64, 64 * 64},
      {"etc1tool.ktx", picFormatEtc1, 64, 64, 64 * 64 / 2},
      {"pvrtextool_etc1.ktx", picFormatEtc1, 64, 64, 64 * 64 / 2},
      {"pvrtextool_pvrtc4.pvr", picFormatPvrtc4, 64, 64, 64 * 64 / 2},
      {"pvrtextool_pvrtc2_legacy.pvr", picFormatPvrtc2, 64, 64, 64 * 64 / 4},
  };
  for (const WriterFile& f : files) {
    SCOPED_TRACE(f.name);
    const Bytes file = readFile(dataDir() + "/textures/" + f.name);
    // Guards the subtraction in the last check: with a file shorter than its blocks, size() -
    // bytes would wrap to a huge offset.
    ASSERT_GT(file.size(), f.bytes);
    const std::string name = f.name;
    // Chosen by a substring of the name; whatever is neither .ktx nor .pvr goes to the DDS reader,
    // so a fixture of another format needs its own branch.
    const MemoryReader reader = name.find(".ktx") != std::string::npos   ? picKtxReadMemory
                                : name.find(".pvr") != std::string::npos ? picPVRReadMemory
                                                                         : picDdsReadMemory;
    picPicture p;
    ASSERT_EQ(read(reader, file, &p), 1);
    EXPECT_EQ(p.format, f.format);
    EXPECT_EQ(p.width, f.width);
    EXPECT_EQ(p.height, f.height);
    // The expected hash comes from the file's own tail, not from a stored constant, so regenerated
    // fixtures need no change here as long as their blocks stay last.
    EXPECT_EQ(fnv1a(p.pixels, f.bytes), fnv1a(file.data() + file.size() - f.bytes, f.bytes));
  }
}

}  // namespace
