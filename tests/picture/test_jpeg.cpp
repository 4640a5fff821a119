// JPEG decoding: within 3 of libjpeg's float DCT without smoothing on every fixture of
// make_decoder_fixtures.py (samplings, restart markers, optimized and default tables,
// odd sizes), exact on blocks that code DC only, refusals, hostile headers, the reader.
#include "engine/picture/jpeg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "tests/picture/test_picture_fixture.h"

namespace {

// Checks the JPEG decoder by feeding whole files held in memory through parse, size query and
// decode, then comparing the pixels with libjpeg's or with values worked out by hand. Fixtures are
// read from disk as Bytes; the refusal tests edit, cut or build such byte vectors, so each case
// differs from a known file in a controlled way. decode() turns both a refused header and a failed
// decode into a result code that the tests compare with 0 or -1. The last tests go through the
// picture reader instead, which needs the library started by PictureTest and writes into
// picSharedBuffer.
typedef std::vector<unsigned char> Bytes;

std::string dataDir() {
  const char* d = std::getenv("FENZO_TEST_DATA");
  return d ? d : "tests/picture/data";
}

// A file that cannot be opened yields an empty vector rather than an error, so callers that need
// the content must check for it.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes fixture(const char* name) { return readFile(dataDir() + "/jpeg/" + name); }

// libjpeg as the reference: float inverse DCT, chroma replicated (no smoothing).
bool libjpegDecode(const Bytes& file, J_COLOR_SPACE space, Bytes& out, unsigned& w, unsigned& h) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  // libjpeg requires error_exit not to return, and its default handler ends the process. Throwing
  // the message code turns a libjpeg error into a false return instead.
  err.error_exit = [](j_common_ptr c) { throw static_cast<int>(c->err->msg_code); };
  try {
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.out_color_space = space;
    jpeg_start_decompress(&cinfo);
    w = cinfo.output_width;
    h = cinfo.output_height;
    // Three bytes a pixel fits both colour spaces the tests ask for, RGB and YCbCr.
    out.assign(size_t(w) * h * 3, 0);
    while (cinfo.output_scanline < h) {
      // jpeg_read_scanlines advances output_scanline, so the row address is worked out again from
      // it before each call.
      JSAMPROW row = out.data() + size_t(cinfo.output_scanline) * w * 3;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
  } catch (int) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// One decode's outcome. After a refused header the size is 0 x 0 and rgb is empty; after a failure
// in the decode step the size and the buffer are still filled in, so result has to be checked
// before the pixels are used.
struct Ours {
  int result;
  uint32_t w, h;
  Bytes rgb;
};

// Format 3 gives R, G, B bytes; format 4 gives four bytes a pixel in the order B, G, R, 255.
Ours decode(const Bytes& file, int format = 3) {
  std::unique_ptr<picJpegDecoder> d(new picJpegDecoder());
  std::memset(d.get(), 0, sizeof *d);
  Ours o{-1, 0, 0, {}};
  // The size is only asked for once the header has been accepted; -1 is already in place for the
  // refusal.
  if (picJpegParseHeader(d.get(), file.data(), uint32_t(file.size())) != 0) return o;
  picJpegGetSize(d.get(), &o.w, &o.h);
  unsigned bpp = format == 4 ? 4 : 3;
  o.rgb.assign(size_t(o.w) * o.h * bpp, 0);
  o.result = picJpegDecode(d.get(), format, o.rgb.data(), o.rgb.size());
  return o;
}

// libjpeg's plain C float path: its SIMD one rounds by the current rounding mode and
// differs between machines. The switch is read once, before the first decode.
class Jpeg : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("JSIMD_FORCENONE", "1", 1);
    std::fesetround(FE_TOWARDZERO);
  }
  void TearDown() override { std::fesetround(FE_TONEAREST); }
};

const char* kBaseline[] = {"q75_444.jpg",           "q95_444.jpg",           "q75_422.jpg",
                           "q90_440.jpg",           "q75_420.jpg",           "q95_420_odd.jpg",
                           "q50_420_restart.jpg",   "q80_444_restart1.jpg",  "q85_422_optimized.jpg",
                           "q75_420_tiny.jpg",      "q75_444_thin.jpg",      "q100_420.jpg",
                           "default_tables_1x1.jpg", "default_tables_2x2.jpg", "dc_only_444.jpg",
                           "dc_only_420.jpg"};

TEST_F(Jpeg, BaselineFilesAreWithinThreeOfLibjpeg) {
  for (const char* name : kBaseline) {
    Bytes file = fixture(name);
    // Stops a missing fixture here, with its name, before either decoder sees an empty buffer.
    ASSERT_FALSE(file.empty()) << name;
    Bytes reference;
    unsigned rw = 0, rh = 0;
    ASSERT_TRUE(libjpegDecode(file, JCS_RGB, reference, rw, rh)) << name;
    Ours o = decode(file);
    ASSERT_EQ(o.result, 0) << name;
    ASSERT_EQ(o.w, rw) << name;
    ASSERT_EQ(o.h, rh) << name;
    int worst = 0;
    // The loop runs over the reference's length; the size checks above make o.rgb equally long.
    for (size_t i = 0; i < reference.size(); ++i) worst = std::max(worst, std::abs(int(o.rgb[i]) - int(reference[i])));
    EXPECT_LE(worst, 3) << name;
    // The 32-bit words carry the same colours.
    Ours words = decode(file, 4);
    ASSERT_EQ(words.result, 0) << name;
    for (size_t p = 0; p < size_t(o.w) * o.h; ++p) {
      ASSERT_EQ(words.rgb[4 * p], o.rgb[3 * p + 2]) << name;
      ASSERT_EQ(words.rgb[4 * p + 1], o.rgb[3 * p + 1]) << name;
      ASSERT_EQ(words.rgb[4 * p + 2], o.rgb[3 * p]) << name;
      ASSERT_EQ(words.rgb[4 * p + 3], 255) << name;
    }
  }
}

// Blocks that code only DC give every sample exactly; with libjpeg's samples as Y, Cb,
// Cr the colour conversion's 10-bit formula must then match to the last bit.
TEST_F(Jpeg, DcOnlyBlocksAreExact) {
  // Asking libjpeg for YCbCr keeps its own colour conversion out of the comparison, so only the
  // formula below is tested.
  for (const char* name : {"dc_only_444.jpg", "dc_only_420.jpg"}) {
    Bytes file = fixture(name);
    Bytes ycc;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(libjpegDecode(file, JCS_YCbCr, ycc, w, h)) << name;
    Ours o = decode(file);
    ASSERT_EQ(o.result, 0) << name;
    for (size_t p = 0; p < size_t(w) * h; ++p) {
      // Y is scaled by 1024 to match the factors: 1436 / 1024 is about 1.402 and 1815 / 1024 about
      // 1.772. Adding 512 rounds to nearest before the shift. With Y 100 and Cr 138, red is
      // (102400 + 14360 + 512) >> 10 = 114.
      int y = ycc[3 * p] << 10, cb = ycc[3 * p + 1] - 128, cr = ycc[3 * p + 2] - 128;
      auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
      ASSERT_EQ(o.rgb[3 * p], clamp((y + 1436 * cr + 512) >> 10)) << name << " pixel " << p;
      ASSERT_EQ(o.rgb[3 * p + 1], clamp((y - 352 * cb - 731 * cr + 512) >> 10)) << name << " pixel " << p;
      ASSERT_EQ(o.rgb[3 * p + 2], clamp((y + 1815 * cb + 512) >> 10)) << name << " pixel " << p;
    }
  }
}

TEST_F(Jpeg, ProgressiveArithmeticAndGreyscaleAreRefused) {
  for (const char* name : {"refused_progressive.jpg", "refused_arithmetic.jpg", "refused_grey.jpg"}) {
    Bytes file = fixture(name);
    // An empty file would also give -1, and the test would pass without trying the format.
    ASSERT_FALSE(file.empty()) << name;
    EXPECT_EQ(decode(file).result, -1) << name;
  }
}

// ---- Crafted headers ---------------------------------------------------------------------

// Offset of the first segment with this marker (at its 0xFF), or 0.
size_t findSegment(const Bytes& f, unsigned marker) {
  // Starts after the two-byte start-of-image marker. No segment can therefore be found at offset
  // 0, which leaves 0 free to mean "not found".
  size_t i = 2;
  while (i + 4 <= f.size() && f[i] == 0xFF) {
    if (f[i + 1] == marker) return i;
    // Entropy-coded data follows the scan header and has no segment lengths to step over, so the
    // walk ends here.
    if (f[i + 1] == 0xDA) return 0;
    // The big-endian length counts its own two bytes but not the marker: a length of 0x0043 moves
    // on by 2 + 67 = 69 bytes.
    i += 2 + (size_t(f[i + 2]) << 8 | f[i + 3]);
  }
  return 0;
}

TEST_F(Jpeg, SegmentsBeforeTheFrameChangeNothing) {
  Bytes file = fixture("q75_420.jpg");
  Bytes extra = {0xFF, 0xE1, 0x00, 0x06, 'E', 'x', 'i', 'f',  // APP1
                 0xFF, 0xFE, 0x00, 0x05, 'h', 'i', '!',       // COM
                 0xFF, 0xFF, 0xDD, 0x00, 0x04, 0x00, 0x00};  // fill byte, DRI 0
  Bytes more = file;
  more.insert(more.begin() + 2, extra.begin(), extra.end());
  Ours a = decode(file), b = decode(more);
  ASSERT_EQ(a.result, 0);
  ASSERT_EQ(b.result, 0);
  EXPECT_TRUE(a.rgb == b.rgb);
}

TEST_F(Jpeg, MalformedHeadersAreRefused) {
  Bytes base = fixture("q75_444.jpg");
  size_t sof = findSegment(base, 0xC0), dht = findSegment(base, 0xC4), dqt = findSegment(base, 0xDB);
  size_t sos = 0;
  for (size_t i = 2; i + 1 < base.size(); ++i)
    if (base[i] == 0xFF && base[i + 1] == 0xDA) {
      sos = i;
      break;
    }
  // An offset of 0 would make the edits below hit the wrong bytes, and the refusals would prove
  // nothing.
  ASSERT_NE(sof, 0u);
  ASSERT_NE(dht, 0u);
  ASSERT_NE(dqt, 0u);
  ASSERT_NE(sos, 0u);
  // One byte to overwrite. Offsets count from the segment's 0xFF: +2 and +3 hold the length and +4
  // is the first content byte. In the frame header that puts the width at +7 and +8, the component
  // count at +9 and the first component's sampling at +11. In a Huffman segment the 16 code counts
  // start at +5, so a 3 there claims three codes of one bit where only two exist.
  struct Edit {
    const char* name;
    size_t at;
    unsigned char value;
  } edits[] = {
      {"not SOI", 1, 0xD9},
      {"marker without 0xFF", 2, 0x00},
      {"segment length 1", dqt + 3, 1},
      {"segment length past the end", dqt + 2, 0xFF},
      {"quantization table 4", dqt + 4, 4},
      {"16-bit quantization table", dqt + 4, 0x10},
      {"two components", sof + 9, 2},
      {"component count 4", sof + 9, 4},
      {"width 0", sof + 7, 0},
      {"frame table number 4", sof + 12, 4},
      {"chroma sampled 2x1", sof + 14, 0x21},
      {"luminance sampled 3x1", sof + 11, 0x31},
      {"Huffman table number 4", dht + 4, 0x04},
      {"Huffman counts past the segment", dht + 5 + 15, 200},
      {"over-subscribed Huffman code", dht + 5, 3},
      {"scan of one component", sos + 4, 1},
      {"scan names table 3", sos + 6, 0x33},
      {"extended frame", sof + 1, 0xC1},
  };
  for (const Edit& e : edits) {
    Bytes f = base;
    f[e.at] = e.value;
    // The width takes two bytes. This picture is 64 wide, so clearing the high byte alone would
    // change nothing.
    if (e.at == sof + 7) f[sof + 8] = 0;
    EXPECT_EQ(decode(f).result, -1) << e.name;
  }
  // No scan header before the end.
  Bytes headerOnly(base.begin(), base.begin() + sos);
  EXPECT_EQ(decode(headerOnly).result, -1);
  EXPECT_EQ(decode(Bytes{0xFF, 0xD8}).result, -1);
  EXPECT_EQ(decode(Bytes{0xFF}).result, -1);
}

TEST_F(Jpeg, TruncatedDataNeverSucceeds) {
  for (const char* name : {"q75_420.jpg", "q50_420_restart.jpg", "q85_422_optimized.jpg"}) {
    Bytes file = fixture(name);
    // Each cut is tried through the first 700 bytes, then one in seven to save time. The bound
    // means at least three bytes are missing: the end marker and one byte of picture data.
    for (size_t cut = 0; cut + 2 < file.size(); cut += (cut < 700 ? 1 : 7)) {
      Bytes part(file.begin(), file.begin() + cut);
      EXPECT_EQ(decode(part).result, -1) << name << " cut at " << cut;
    }
    // Without its end-of-image marker the picture is complete all the same.
    Bytes noEnd(file.begin(), file.end() - 2);
    EXPECT_EQ(decode(noEnd).result, 0) << name;
  }
}

TEST_F(Jpeg, WrongRestartMarkerFails) {
  Bytes file = fixture("q80_444_restart1.jpg");
  size_t sos = 0;
  for (size_t i = 2; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xDA) {
      sos = i;
      break;
    }
  size_t first = 0;
  // A scan header for three components is 14 bytes with its marker, so the search begins in the
  // entropy-coded data. There a data byte 0xFF is followed by a stuffed 0x00, so FF D0 can only be
  // a restart marker.
  for (size_t i = sos + 14; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xD0) {
      first = i;
      break;
    }
  ASSERT_NE(first, 0u);
  Bytes skipped = file;
  skipped[first + 1] = 0xD1;  // RST1 where RST0 belongs
  EXPECT_EQ(decode(skipped).result, -1);
  Bytes other = file;
  other[first + 1] = 0xC8;  // some other marker: the search moves on and finds no 0xFF
  EXPECT_EQ(decode(other).result, -1);
}

// An 8 x 8 picture, quantization 8 everywhere, DC code {0: "0", 2: "10"} and AC code
// {end of block: "0"}: the codes starting with 11 (DC) and 1 (AC) belong to nobody.
Bytes tinyJpeg(const Bytes& entropy) {
  // The segment length 0x43 is 67: two length bytes, one table number and 64 entries, which the
  // next insert supplies.
  Bytes f = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  f.insert(f.end(), 64, 8);
  // The frame has three components, each sampled 1x1 with quantization table 0, so the picture is
  // one block each of Y, Cb and Cr.
  Bytes rest = {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x08, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x00,
                0x03, 0x11, 0x00,
                0xFF, 0xC4, 0x00, 0x15, 0x00, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x02,
                0xFF, 0xC4, 0x00, 0x14, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00,
                0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x3F, 0x00};
  f.insert(f.end(), rest.begin(), rest.end());
  f.insert(f.end(), entropy.begin(), entropy.end());
  f.insert(f.end(), {0xFF, 0xD9});
  return f;
}

TEST_F(Jpeg, UndecodableCodesReadAsSymbolZeroWithoutUsingBits) {
  // All ones: every code is undecodable, so no bit is used and every sample is 128.
  Ours grey = decode(tinyJpeg({0xFF, 0x00}));
  ASSERT_EQ(grey.result, 0);
  EXPECT_EQ(grey.rgb, Bytes(8 * 8 * 3, 128));
  // "10" "11": a DC difference of 3 (24 after quantization: samples of 131), then ones.
  Ours y = decode(tinyJpeg({0xBF}));
  ASSERT_EQ(y.result, 0);
  EXPECT_EQ(y.rgb, Bytes(8 * 8 * 3, 131));
}

TEST_F(Jpeg, CapacityIsChecked) {
  Bytes file = fixture("q75_444.jpg");
  std::unique_ptr<picJpegDecoder> d(new picJpegDecoder());
  std::memset(d.get(), 0, sizeof *d);
  ASSERT_EQ(picJpegParseHeader(d.get(), file.data(), uint32_t(file.size())), 0);
  // One byte less than the 64 x 48 picture needs at three bytes a pixel.
  Bytes out(64 * 48 * 3 - 1);
  EXPECT_EQ(picJpegDecode(d.get(), 3, out.data(), out.size()), -1);
}

// ---- Picture reader ----------------------------------------------------------------------

class JpegReader : public PictureTest {};

TEST_F(JpegReader, LoadsAs32BitIntoTheSharedBuffer) {
  std::string path = dataDir() + "/jpeg/q95_420_odd.jpg";
  Ours expected = decode(readFile(path), 4);
  ASSERT_EQ(expected.result, 0);
  picPicture p{};
  // The destination is set before the load, and the test expects the reader to leave it unchanged.
  p.pixels = picSharedBuffer;
  ASSERT_EQ(picJpegLoad(path.c_str(), &p, 0), 1);
  EXPECT_EQ(p.format, picFormatArgb32);
  EXPECT_EQ(p.bytesPerPixel, 4);
  EXPECT_EQ(p.width, 33);
  EXPECT_EQ(p.height, 17);
  EXPECT_EQ(p.pixels, picSharedBuffer);
  // The in-memory decode is the reference here, so this checks what the reader adds, not the
  // decoder's accuracy. It compares 33 * 17 * 4 = 2244 bytes, which also shows that rows are
  // packed without padding.
  EXPECT_EQ(0, std::memcmp(picSharedBuffer, expected.rgb.data(), expected.rgb.size()));
}

TEST_F(JpegReader, RefusesWhatItCannotDecodeOrHold) {
  picPicture p{};
  p.pixels = picSharedBuffer;
  EXPECT_EQ(picJpegLoad((dataDir() + "/jpeg/q75_420.jpg").c_str(), &p, 0), 0);  // 100 x 75 > 64 x 64
  EXPECT_EQ(picJpegLoad((dataDir() + "/jpeg/refused_progressive.jpg").c_str(), &p, 0), 0);
  EXPECT_EQ(picJpegLoad((dataDir() + "/jpeg/missing.jpg").c_str(), &p, 0), 0);
  EXPECT_EQ(picJpegRead(nullptr, &p, 10, 0), 0);
  // p is shared by all the calls above, so a format still at 0 shows that none of the refusals set
  // it.
  EXPECT_EQ(p.format, 0);
}

}  // namespace
