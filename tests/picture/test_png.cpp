// PNG decoding: pixel-exact against libpng over every colour type, depth, Adam7 and
// tRNS (fixtures of make_decoder_fixtures.py), the error numbers of crafted files in
// their check order, the size caps, and the picture reader.
#include "engine/picture/png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/picture/picture.h"
#include "tests/picture/test_picture_fixture.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// The fallback is a relative path, so without the variable the tests must be started from the
// folder that contains "tests".
std::string dataDir() {
  const char* d = std::getenv("FENZO_TEST_DATA");
  return d ? d : "tests/picture/data";
}

// A file that cannot be opened gives an empty result, not an error, so a missing fixture shows up
// later as a decoding failure.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Directory order is unspecified, so the names are sorted to make runs report in the same order. A
// missing folder throws from the iterator.
std::vector<std::string> fixtures() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dataDir() + "/png")) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// libpng as the reference: palette and tRNS expanded, 16-bit channels by their high
// byte, grey made RGB, opaque alpha added where the file has none.
struct MemoryReader {
  const Bytes* bytes;
  size_t at;
};

// Returns false if libpng reports an error. The size and pixels are then not to be used, as they
// may be partly filled.
bool libpngRgba(const Bytes& file, Bytes& rgba, unsigned& w, unsigned& h) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{&file, 0};
  // libpng leaves a failing call by jumping back here, so this must be set up before anything is
  // read. Both structures are released on this path too.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t n) {
    MemoryReader* r = static_cast<MemoryReader*>(png_get_io_ptr(p));
    // libpng expects exactly n bytes. png_error does not return, so the copy below is not reached
    // when fewer are left.
    if (r->at + n > r->bytes->size()) png_error(p, "short");
    std::memcpy(out, r->bytes->data() + r->at, n);
    r->at += n;
  });
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // The conversions above must be requested before this call, which brings the row layout in line
  // with them. Only then does the four-bytes-a-pixel size below hold.
  png_read_update_info(png, info);
  w = png_get_image_width(png, info);
  h = png_get_image_height(png, info);
  rgba.assign(size_t(w) * h * 4, 0);
  std::vector<png_bytep> rows(h);
  // The rows point into one continuous block, so libpng writes the picture without gaps between
  // rows and it can be compared in one piece.
  for (unsigned y = 0; y < h; ++y) rows[y] = rgba.data() + size_t(y) * w * 4;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

struct Decoded {
  int error;
  unsigned w, h;
  Bytes pixels;
};

// Runs the decoder and moves its result into a vector, freeing the decoder's own array on success
// and failure alike. On failure pixels holds whatever the decoder left there, which lets the tests
// check that it left nothing.
Decoded decode(const Bytes& file, int type = picPngRgba, int depth = 8, uint64_t cap = picPngDefaultMaxOutput) {
  picPngByteArray out;
  picByteArrayInit(&out);
  Decoded d{0, 0, 0, {}};
  d.error = picPngDecode(&out, &d.w, &d.h, file.data(), file.size(), type, depth, cap);
  d.pixels.assign(out.data, out.data + out.size);
  picByteArrayFree(&out);
  return d;
}

TEST(Png, EveryFixtureMatchesLibpng) {
  std::vector<std::string> names = fixtures();
  // Without a minimum count, an empty or half-generated fixture folder would let the loop pass
  // without testing much.
  ASSERT_GE(names.size(), 60u);
  for (const std::string& name : names) {
    Bytes file = readFile(name);
    Bytes reference;
    unsigned rw = 0, rh = 0;
    ASSERT_TRUE(libpngRgba(file, reference, rw, rh)) << name;
    Decoded d = decode(file);
    ASSERT_EQ(d.error, 0) << name;
    EXPECT_EQ(d.w, rw) << name;
    EXPECT_EQ(d.h, rh) << name;
    EXPECT_TRUE(d.pixels == reference) << name;
    // The picture library's words: bytes B, G, R, A.
    Bytes argb(reference.size() + 4);
    unsigned w = 0, h = 0;
    // The buffer is 4 bytes larger than the picture, so this also shows that its size need not
    // match exactly.
    ASSERT_EQ(picPngDecodeArgb(argb.data(), argb.size(), &w, &h, file.data(), file.size()), 0) << name;
    for (size_t i = 0; i < reference.size(); i += 4) {
      // The reference is R, G, B, A and the words are stored B, G, R, A: red and blue change
      // places while green and alpha stay.
      ASSERT_EQ(argb[i], reference[i + 2]) << name << " pixel " << i / 4;
      ASSERT_EQ(argb[i + 1], reference[i + 1]) << name;
      ASSERT_EQ(argb[i + 2], reference[i]) << name;
      ASSERT_EQ(argb[i + 3], reference[i + 3]) << name;
    }
  }
}

TEST(Png, OtherRequestedModes) {
  // RGB 8 drops the alpha of the RGBA result; RGBA 16 carries 16-bit files whole.
  for (const char* name : {"c6_d16_plain.png", "c2_d16_adam7_trns.png", "c0_d4_plain_trns.png", "c3_d8_adam7.png"}) {
    Bytes file = readFile(dataDir() + "/png/" + name);
    Decoded rgba = decode(file);
    Decoded rgb = decode(file, picPngRgb, 8);
    ASSERT_EQ(rgba.error, 0) << name;
    ASSERT_EQ(rgb.error, 0) << name;
    // Three bytes a pixel against four, compared by cross-multiplying so that nothing is rounded.
    ASSERT_EQ(rgb.pixels.size() * 4, rgba.pixels.size() * 3);
    for (size_t i = 0, j = 0; i < rgba.pixels.size(); i += 4, j += 3)
      ASSERT_TRUE(std::equal(rgba.pixels.begin() + i, rgba.pixels.begin() + i + 3, rgb.pixels.begin() + j)) << name;
    Decoded wide = decode(file, picPngRgba, 16);
    ASSERT_EQ(wide.error, 0) << name;
    // 16-bit samples are stored high byte first, so byte 2 * i of the wide result must equal
    // sample i of the 8-bit result.
    for (size_t i = 0; i < rgba.pixels.size(); ++i) ASSERT_EQ(wide.pixels[2 * i], rgba.pixels[i]) << name;
  }
  // The file's own mode comes back as it is stored, padding bits removed.
  Bytes grey2 = readFile(dataDir() + "/png/c0_d2_adam7.png");
  Decoded raw = decode(grey2, picPngGrey, 2);
  Decoded rgba = decode(grey2);
  ASSERT_EQ(raw.error, 0);
  // The rounding up to a whole byte happens once for the whole picture: the rows follow each other
  // without padding between them.
  ASSERT_EQ(raw.pixels.size(), (size_t(raw.w) * raw.h * 2 + 7) / 8);
  for (size_t i = 0; i < size_t(raw.w) * raw.h; ++i) {
    // Four pixels share a byte, the first in the top bits. Pixel 5, for example, is in byte 1 and
    // is shifted down by 4.
    unsigned v = (raw.pixels[i / 4] >> (6 - 2 * (i % 4))) & 3;
    // 255 / 3 = 85 spreads the four 2-bit values over 0, 85, 170 and 255.
    ASSERT_EQ(v * 85, rgba.pixels[4 * i]) << i;
  }
  Decoded grey8 = decode(readFile(dataDir() + "/png/c2_d8_plain.png"), picPngGrey, 8);
  EXPECT_EQ(grey8.error, 0);
  EXPECT_EQ(decode(grey2, picPngGrey, 4).error, picPngErrorConversion);
  EXPECT_EQ(decode(grey2, picPngRgb, 4).error, picPngErrorConversion);
  // decode() has no way to hand over palette entries, so there is nothing for the pixels to be
  // matched with.
  EXPECT_EQ(decode(grey2, picPngPalette, 8).error, picPngErrorNotInPalette);
}

// ---- Crafted files -------------------------------------------------------------------

void put32(Bytes& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// The length counts the data alone, while the CRC covers the type and the data. A chunk is
// therefore 12 bytes longer than its data, and the type must have four characters.
Bytes chunk(const char* type, const Bytes& data) {
  Bytes c;
  put32(c, uint32_t(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  c.insert(c.end(), body.begin(), body.end());
  put32(c, uint32_t(crc32(0, body.data(), uInt(body.size()))));
  return c;
}

// Nothing is checked here, so that impossible headers can be built. The chunk is 25 bytes, which
// puts the next one at offset 33 of a file; the patched offsets further down rely on that.
Bytes ihdr(uint32_t w, uint32_t h, int depth, int type, int compression = 0, int filter = 0, int interlace = 0) {
  Bytes d;
  put32(d, w);
  put32(d, h);
  d.push_back(static_cast<unsigned char>(depth));
  d.push_back(static_cast<unsigned char>(type));
  d.push_back(static_cast<unsigned char>(compression));
  d.push_back(static_cast<unsigned char>(filter));
  d.push_back(static_cast<unsigned char>(interlace));
  return chunk("IHDR", d);
}

// The buffer starts at zlib's worst-case size and is cut to the length actually used. The same
// input gives the same stream, so a caller can call this again to learn how long the IDAT data is.
Bytes zlibOf(const Bytes& raw) {
  uLongf n = compressBound(uLong(raw.size()));
  Bytes z(n);
  compress2(z.data(), &n, raw.data(), uLong(raw.size()), 9);
  z.resize(n);
  return z;
}

// Describes a small PNG that a test changes field by field before build() writes it out. The
// checksums fit the contents even when the contents are wrong, so damage to a checksum has to be
// done on the finished bytes.
struct Png {
  uint32_t w = 2, h = 2;
  int depth = 8, type = picPngRgba, interlace = 0;
  std::vector<Bytes> before;  // chunks between IHDR and IDAT
  Bytes raw;                  // filtered scanlines; default: filter 0 rows of zeros
  bool end = true;
  Bytes build() const {
    Bytes f = {137, 80, 78, 71, 13, 10, 26, 10};
    Bytes h1 = ihdr(w, h, depth, type, 0, 0, interlace);
    f.insert(f.end(), h1.begin(), h1.end());
    for (const Bytes& c : before) f.insert(f.end(), c.begin(), c.end());
    Bytes scan = raw;
    // A row is one filter byte plus its pixels rounded up to whole bytes: 2 x 2 RGBA at 8 bits
    // gives 2 * (1 + 8) = 18 bytes. This is the size of a picture that is not interlaced.
    if (scan.empty()) scan.assign(size_t(h) * (1 + (size_t(w) * picPngBitsPerPixel(type, depth) + 7) / 8), 0);
    Bytes idat = chunk("IDAT", zlibOf(scan));
    f.insert(f.end(), idat.begin(), idat.end());
    if (end) {
      Bytes e = chunk("IEND", {});
      f.insert(f.end(), e.begin(), e.end());
    }
    return f;
  }
};

// The offset counts from the start of the file. The IHDR data begins at 16, so 19 is the low byte
// of the width, 24 the bit depth, 25 the colour type, 26 the compression, 27 the filter method and
// 28 the interlace. Leaving the CRC stale gives a file with two faults, which shows the one that
// is checked first.
Bytes withIhdrByte(size_t offset, unsigned char value, bool fixCrc) {
  Png p;
  Bytes f = p.build();
  f[offset] = value;
  if (fixCrc) {
    // The CRC covers 17 bytes, the four type letters and 13 bytes of data, and is stored right
    // behind them at offset 29.
    uint32_t c = uint32_t(crc32(0, f.data() + 12, 17));
    for (int i = 0; i < 4; ++i) f[29 + i] = static_cast<unsigned char>(c >> (24 - 8 * i));
  }
  return f;
}

// Returns the description and not the bytes, so a caller can still change it before build().
Png withChunk(const char* type, const Bytes& data, int colourType = picPngRgba, int depth = 8) {
  Png p;
  p.type = colourType;
  p.depth = depth;
  p.before.push_back(chunk(type, data));
  return p;
}

Bytes palette(int entries) {
  Bytes d;
  // The red value is the entry's number cut to a byte, so a 257th entry has red 0 again.
  for (int i = 0; i < entries; ++i) d.insert(d.end(), {static_cast<unsigned char>(i), 0, 0});
  return d;
}

struct ErrorCase {
  const char* name;
  Bytes file;
  int error;
};

// Apart from the last entry, each file is meant to fail with one particular number. Where a file
// has more than one fault, the expected number also fixes the order of the checks.
std::vector<ErrorCase> errorCases() {
  std::vector<ErrorCase> c;
  Bytes good = Png().build();
  c.push_back({"empty", {}, picPngErrorNoInput});
  // The signature and the IHDR chunk together take 33 bytes, so this is one byte too few.
  c.push_back({"32 bytes", Bytes(good.begin(), good.begin() + 32), picPngErrorTooSmall});
  Bytes sig = good;
  sig[1] = 'Q';
  c.push_back({"signature", sig, picPngErrorSignature});
  Bytes notHeader = good;
  // This also makes the stored CRC wrong, but the chunk's name is looked at first.
  notHeader[12] = 'X';
  c.push_back({"first chunk not IHDR", notHeader, picPngErrorNoHeader});
  Png zero;
  zero.w = 0;
  c.push_back({"width 0", zero.build(), picPngErrorZeroSize});
  // The width was 2, so clearing its low byte makes it 0. The CRC no longer fits either, and the
  // zero size is reported before it.
  c.push_back({"width 0 before a bad CRC", withIhdrByte(19, 0, false), picPngErrorZeroSize});
  c.push_back({"IHDR CRC", withIhdrByte(24, 16, false), picPngErrorCrc});
  // The compression value is bad as well, but with a stale CRC it is the CRC that gets reported.
  c.push_back({"IHDR CRC before compression", withIhdrByte(26, 1, false), picPngErrorCrc});
  c.push_back({"compression", withIhdrByte(26, 1, true), picPngErrorCompression});
  c.push_back({"filter method", withIhdrByte(27, 1, true), picPngErrorFilterMethod});
  c.push_back({"interlace", withIhdrByte(28, 2, true), picPngErrorInterlace});
  c.push_back({"colour type", withIhdrByte(25, 5, true), picPngErrorColourType});
  // RGBA allows 8 or 16 bits a channel, so 4 is refused even though grey and palette files may use
  // it.
  c.push_back({"bit depth", withIhdrByte(24, 4, true), picPngErrorBitDepth});
  Png huge;
  huge.w = 65536;
  huge.h = 4097;
  // One byte stands in for the scanlines, so that build() does not create over a gigabyte of
  // zeros. The size is refused from the header.
  huge.raw = {0};
  c.push_back({"65536 x 4097", huge.build(), picPngErrorTooLarge});
  Png noEnd;
  noEnd.end = false;
  c.push_back({"no IEND", noEnd.build(), picPngErrorChunkEnd});
  Bytes longChunk = good;
  longChunk[33] = 0x80;  // IDAT length above 2^31 - 1
  c.push_back({"chunk length", longChunk, picPngErrorChunkLength});
  Bytes cut = good;
  cut.resize(cut.size() - 14);  // IEND gone, IDAT's CRC cut
  c.push_back({"chunk past the end", cut, picPngErrorChunkPastEnd});
  c.push_back({"257 palette entries", withChunk("PLTE", palette(257), picPngPalette).build(), picPngErrorPaletteSize});
  {
    Png p;
    p.type = picPngPalette;
    p.before = {chunk("PLTE", palette(2)), chunk("tRNS", {1, 2, 3})};
    c.push_back({"tRNS longer than the palette", p.build(), picPngErrorPaletteSize});
  }
  // A grey key is two bytes. The extra byte is answered with the chunk-end error, while the wrong
  // RGB length below has a number of its own.
  c.push_back({"grey tRNS of 3 bytes", withChunk("tRNS", {0, 1, 2}, picPngGrey).build(), picPngErrorChunkEnd});
  c.push_back({"RGB tRNS of 4 bytes", withChunk("tRNS", {0, 1, 2, 3}, picPngRgb).build(), picPngErrorKeyRgb});
  c.push_back({"tRNS with alpha", withChunk("tRNS", {0, 1}, picPngGreyAlpha).build(), picPngErrorKeyType});
  {
    Png p;
    p.type = picPngPalette;
    // In a palette picture the background is a single index byte, so two bytes are one too many.
    p.before = {chunk("PLTE", palette(2)), chunk("bKGD", {0, 1})};
    c.push_back({"palette bKGD", p.build(), picPngErrorBackgroundPalette});
  }
  c.push_back({"grey bKGD", withChunk("bKGD", {1}, picPngGreyAlpha).build(), picPngErrorBackgroundGrey});
  c.push_back({"RGB bKGD", withChunk("bKGD", {1, 2}).build(), picPngErrorBackgroundRgb});
  c.push_back({"tEXt empty keyword", withChunk("tEXt", {0, 'x'}).build(), picPngErrorKeywordLength});
  // A keyword may have 1 to 79 bytes, so 80 without a terminator is just over the limit.
  c.push_back({"tEXt keyword of 80", withChunk("tEXt", Bytes(80, 'k')).build(), picPngErrorKeywordLength});
  c.push_back({"zTXt no room", withChunk("zTXt", {'k', 0}).build(), picPngErrorTextKeyword});
  c.push_back({"zTXt method", withChunk("zTXt", {'k', 0, 1, 0x78}).build(), picPngErrorTextMethod});
  // The two header bytes of a zlib stream, read as one number, must divide by 31. 0x7802 is 30722,
  // which leaves 1.
  c.push_back({"zTXt bad stream", withChunk("zTXt", {'k', 0, 0, 0x78, 0x02}).build(), picZlibErrorHeaderCheck});
  c.push_back({"iTXt of 4 bytes", withChunk("iTXt", {'k', 0, 0, 0}).build(), picPngErrorChunkEnd});
  c.push_back({"iTXt no room", withChunk("iTXt", {'k', 'e', 'y', 0, 0}).build(), picPngErrorTextKeyword});
  c.push_back({"iTXt method", withChunk("iTXt", {'k', 0, 0, 1, 0, 0}).build(), picPngErrorTextMethod});
  c.push_back({"tIME of 6", withChunk("tIME", Bytes(6, 1)).build(), picPngErrorTimeSize});
  c.push_back({"pHYs of 8", withChunk("pHYs", Bytes(8, 1)).build(), picPngErrorPhysSize});
  c.push_back({"critical unknown", withChunk("QQQQ", {}).build(), picPngErrorCriticalChunk});
  {
    Png p = withChunk("tIME", Bytes(7, 1));
    Bytes f = p.build();
    // The first chunk after IHDR starts at 33. Its length and type take 8 bytes and the data 7, so
    // this is the first CRC byte.
    f[33 + 8 + 7] ^= 1;  // tIME's CRC
    c.push_back({"chunk CRC", f, picPngErrorCrc});
  }
  {
    Png p;
    p.raw.assign(2 * 9, 0);
    // The picture needs 18 bytes of scanlines. This leaves 17, and the case after it has 19.
    p.raw.pop_back();
    c.push_back({"image data short", p.build(), picPngErrorDataSize});
    p.raw.assign(2 * 9 + 1, 0);
    c.push_back({"image data long", p.build(), picPngErrorDataSize});
    p.raw.assign(2 * 9, 0);
    // Byte 9 begins the second row and so holds its filter type, for which 0 to 4 are defined.
    p.raw[9] = 5;
    c.push_back({"filter type 5", p.build(), picPngErrorFilterType});
  }
  {
    Png p;
    Bytes f = p.build();
    f[33 + 8 + zlibOf(Bytes(18, 0)).size() - 1] ^= 1;  // last Adler-32 byte; chunk CRC now wrong too
    size_t idatLen = zlibOf(Bytes(18, 0)).size();
    // The chunk CRC is made to fit again, starting from the type at 33 + 4. Otherwise the CRC
    // error would hide the Adler-32 one.
    uint32_t crc = uint32_t(crc32(0, f.data() + 33 + 4, uInt(idatLen + 4)));
    for (int i = 0; i < 4; ++i) f[33 + 8 + idatLen + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    c.push_back({"Adler-32 of the image data", f, picZlibErrorAdler});
  }
  {
    Png p;
    p.before.push_back(chunk("IDAT", {}));  // an empty first IDAT is fine
    p.before.push_back(chunk("prVt", {1, 2, 3}));
    Bytes f = p.build();
    // Offset 56: the empty IDAT takes the 12 bytes from 33, then come prVt's length and type (8)
    // and its data (3), which makes this the first byte of the stored CRC.
    f[33 + 12 + 8 + 3] ^= 0xFF;  // prVt's data: its CRC is not checked
    c.push_back({"skipped ancillary chunk", f, 0});
  }
  return c;
}

TEST(Png, CraftedFilesGiveTheirErrorNumbers) {
  for (const ErrorCase& e : errorCases()) {
    Decoded d = decode(e.file);
    EXPECT_EQ(d.error, e.error) << e.name;
    if (e.error) {
      // A failed decode must not hand back a partial picture.
      EXPECT_TRUE(d.pixels.empty()) << e.name;
    }
  }
}

TEST(Png, SmallPictures) {
  Png one;
  one.w = one.h = 1;
  // Filter type 0, then R 10, G 20, B 30 and A 40. The word has alpha on top, then red, green and
  // blue.
  one.raw = {0, 10, 20, 30, 40};
  Bytes word(4);
  unsigned w = 0, h = 0;
  Bytes f = one.build();
  ASSERT_EQ(picPngDecodeArgb(word.data(), 4, &w, &h, f.data(), f.size()), 0);
  EXPECT_EQ(word32(word.data()), 40u << 24 | 10u << 16 | 20u << 8 | 30u);

  Png grey;
  grey.w = 4;
  grey.h = 1;
  grey.type = picPngGrey;
  grey.depth = 2;
  // 0x1B is 00 01 10 11 in binary, one pixel for each possible 2-bit value.
  grey.raw = {0, 0x1B};  // values 0, 1, 2, 3
  Decoded g = decode(grey.build());
  ASSERT_EQ(g.error, 0);
  EXPECT_EQ(g.pixels, Bytes({0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}));

  Png pal;
  pal.w = 2;
  pal.h = 1;
  pal.type = picPngPalette;
  pal.before = {chunk("PLTE", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})};
  // Index 3 is the last of the four entries. Index 7 lies outside the palette and decodes to
  // opaque black, not to an error.
  pal.raw = {0, 3, 7};
  Decoded p = decode(pal.build());
  ASSERT_EQ(p.error, 0);
  EXPECT_EQ(p.pixels, Bytes({10, 11, 12, 255, 0, 0, 0, 255}));

  Png key;
  key.w = 2;
  key.h = 1;
  key.type = picPngGrey;
  // The key names grey 0 as transparent: that pixel gets alpha 0 but keeps its colour, and the
  // pixel of 9 stays opaque.
  key.before = {chunk("tRNS", {0, 0})};
  key.raw = {0, 0, 9};
  Decoded k = decode(key.build());
  ASSERT_EQ(k.error, 0);
  EXPECT_EQ(k.pixels, Bytes({0, 0, 0, 0, 9, 9, 9, 255}));
}

TEST(Png, SizeCapsComeBeforeAnyInflating) {
  // 16000 x 16000 RGBA claims a gigabyte of output from a file of a few bytes.
  Png big;
  big.w = big.h = 16000;
  big.raw = {0};
  Bytes f = big.build();
  EXPECT_EQ(decode(f).error, picPngErrorTooLarge);
  Bytes small(1024);
  // Here the size of the caller's buffer, 1024 bytes, is the limit. The width and height pointers
  // may be null.
  EXPECT_EQ(picPngDecodeArgb(small.data(), small.size(), nullptr, nullptr, f.data(), f.size()), picPngErrorTooLarge);
  // With the caps lifted, the claimed size is still never allocated: the data cannot
  // fill it, and it fails as data of the wrong size.
  EXPECT_EQ(decode(f, picPngRgba, 8, uint64_t(1) << 40).error, picPngErrorDataSize);
  // Compressed text is kept up to a budget; past it the file still decodes.
  Bytes text = {'k', 0, 0};
  // Three megabytes of one letter shrink to a few kilobytes, so a small chunk unpacks to far more
  // text than it appears to hold.
  Bytes z = zlibOf(Bytes(size_t(3) << 20, 'a'));
  text.insert(text.end(), z.begin(), z.end());
  EXPECT_EQ(decode(withChunk("zTXt", text).build()).error, 0);
}

TEST(Png, ChunkSkipRulesAndIdatSplitting) {
  // Lower-case first letter: skipped; the image data over many chunks decodes whole.
  Bytes fixture = readFile(dataDir() + "/png/c6_d8_plain.png");
  Decoded d = decode(fixture);
  ASSERT_EQ(d.error, 0);
  EXPECT_EQ(decode(withChunk("zzZz", {1}).build()).error, 0);
  EXPECT_EQ(decode(withChunk("Zzzz", {1}).build()).error, picPngErrorCriticalChunk);
}

// ---- Picture reader ---------------------------------------------------------------------

class PngReader : public PictureTest {};

TEST_F(PngReader, LoadsIntoTheSharedBufferAs32Bit) {
  std::string path = dataDir() + "/png/c3_d4_adam7_trns.png";
  Bytes file = readFile(path);
  Bytes reference;
  unsigned rw = 0, rh = 0;
  ASSERT_TRUE(libpngRgba(file, reference, rw, rh));
  picPicture p{};
  p.pixels = picSharedBuffer;
  ASSERT_EQ(picPngLoad(path.c_str(), &p, 0), 1);
  EXPECT_EQ(p.format, picFormatArgb32);
  EXPECT_EQ(p.bytesPerPixel, 4);
  EXPECT_EQ(p.depth, 1);
  EXPECT_EQ(p.width, int(rw));
  EXPECT_EQ(p.height, int(rh));
  EXPECT_EQ(p.pixels, picSharedBuffer);
  for (size_t i = 0; i < size_t(rw) * rh; ++i) {
    const unsigned char* r = &reference[4 * i];
    // Builds the expected word from the reference's R, G, B, A bytes: alpha in the top byte, then
    // red, green and blue.
    ASSERT_EQ(word32(picSharedBuffer + 4 * i), uint32_t(r[3]) << 24 | uint32_t(r[0]) << 16 | r[1] << 8 | r[2]);
  }
}

TEST_F(PngReader, RefusesWithoutTouchingTheRecord) {
  picPicture p{};
  p.pixels = picSharedBuffer;
  // 123 is a mark. It is checked once at the end, after all four refusals, together with the
  // format, which must still be 0.
  p.width = 123;
  EXPECT_EQ(picPngLoad((dataDir() + "/png/missing.png").c_str(), &p, 0), 0);
  // A null handle is refused although a length is given.
  EXPECT_EQ(picPngRead(nullptr, &p, 10, 0), 0);
  // 65 x 1 passes the library's 64 x 64 limit.
  Png wide;
  wide.w = 65;
  wide.h = 1;
  std::string path = testing::TempDir() + "png_wide.png";
  // The picture needs only 65 * 4 = 260 bytes and would fit the buffer, so it is the width limit
  // that refuses it.
  Bytes f = wide.build();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
  EXPECT_EQ(picPngLoad(path.c_str(), &p, 0), 0);
  std::remove(path.c_str());
  // A corrupt file.
  Bytes bad = readFile(dataDir() + "/png/c6_d8_plain.png");
  // XOR with a value other than 0 is certain to change the byte, whatever it was.
  bad[bad.size() / 2] ^= 0x55;
  path = testing::TempDir() + "png_bad.png";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
  EXPECT_EQ(picPngLoad(path.c_str(), &p, 0), 0);
  std::remove(path.c_str());
  EXPECT_EQ(p.width, 123);
  EXPECT_EQ(p.format, 0);
}

}  // namespace
