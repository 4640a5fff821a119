// Zlib/deflate decoding: byte-exact against zlib on streams of every block kind and
// level, and the error number of each crafted fault.
#include "engine/picture/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Decoder output is copied into this type, so tests can compare whole buffers with == after the
// library's own array has been freed.
typedef std::vector<unsigned char> Bytes;

// Deflate bit writer: values least significant bit first, Huffman codes from their
// most significant bit.
struct BitWriter {
  // Only completed bytes are here. The pending n bits, between 0 and 7 of them after any call to
  // bits(), sit in the low end of acc until flushByte() moves them over.
  Bytes bytes;
  uint32_t acc = 0;
  int n = 0;
  void bits(unsigned value, int count) {
    for (int i = 0; i < count; ++i) {
      acc |= ((value >> i) & 1u) << n;
      if (++n == 8) flushByte();
    }
  }
  // Feeds bits() one bit at a time, starting from bit len - 1. The code 01 (value 1, length 2)
  // therefore enters the stream as 0 and then 1, where bits(1, 2) would write 1 first.
  void code(unsigned code, int len) {
    for (int i = len - 1; i >= 0; --i) bits((code >> i) & 1u, 1);
  }
  void flushByte() {
    bytes.push_back(static_cast<unsigned char>(acc));
    acc = 0;
    n = 0;
  }
  // Pads a partial last byte with zero bits, which a decoder can still read as data. Cases that
  // cut a stream short have to count that padding. On a byte boundary nothing is added.
  Bytes finish() {
    if (n) flushByte();
    return bytes;
  }
};

// Assigns codes by length first and then by symbol number, the rule by which a deflate decoder
// rebuilds them from the lengths alone. Lengths must be 0 to 15. For 'A' and 256 with length 2
// each, next[2] is 0, so 'A' gets 00 and 256 gets 01.
std::vector<unsigned> canonicalCodes(const std::vector<int>& lengths) {
  int count[16] = {0};
  for (int l : lengths) ++count[l];
  // Symbols of length 0 have no code. If they stayed counted, they would shift the first code of
  // every used length.
  count[0] = 0;
  unsigned next[16] = {0}, code = 0;
  for (int b = 1; b < 16; ++b) {
    code = (code + count[b - 1]) << 1;
    next[b] = code;
  }
  std::vector<unsigned> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s]) codes[s] = next[lengths[s]]++;
  return codes;
}

// The order in which a dynamic header stores the code-length lengths. It differs from the order of
// the symbols themselves, so the header loop has to index through it.
const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A complete code-length code: symbols 0-12 of 4 bits, 13-18 of 5 bits.
std::vector<int> codeLengthLengths() {
  // 13 codes of 4 bits and 6 of 5 bits use up the code space exactly: 13/16 + 6/32 = 1. The code
  // for 16 comes out as 29, the fourth of the 5-bit codes that start at 26.
  std::vector<int> l(19, 4);
  for (int s = 13; s < 19; ++s) l[s] = 5;
  return l;
}

// One entry of the compressed length list. The field extra is the raw value of the bits that
// follow 16, 17 or 18, not the repeat count: 16 with extra 0 means three repeats. Other symbols
// ignore it.
struct ClSymbol {
  int sym;
  unsigned extra;
};

// Writes a dynamic block header (final bit set) whose code-length code is
// codeLengthLengths(), followed by the given code-length symbols.
void dynamicHeader(BitWriter& w, int hlit, int hdist, const std::vector<ClSymbol>& symbols) {
  // The fixed part takes 1 + 2 + 5 + 5 + 4 bits and the 19 lengths take 57, so the symbols start
  // at bit 74. The counts are stored less their minimum: hlit 257 is written as 0.
  w.bits(1, 1);
  w.bits(2, 2);
  w.bits(hlit - 257, 5);
  w.bits(hdist - 1, 5);
  w.bits(19 - 4, 4);
  std::vector<int> cl = codeLengthLengths();
  for (int i = 0; i < 19; ++i) w.bits(cl[kOrder[i]], 3);
  std::vector<unsigned> codes = canonicalCodes(cl);
  for (const ClSymbol& s : symbols) {
    w.code(codes[s.sym], cl[s.sym]);
    if (s.sym == 16) w.bits(s.extra, 2);
    if (s.sym == 17) w.bits(s.extra, 3);
    if (s.sym == 18) w.bits(s.extra, 7);
  }
}

// Code-length symbols that give each of the lengths one by one.
std::vector<ClSymbol> plainLengths(const std::vector<int>& lengths) {
  std::vector<ClSymbol> out;
  for (int l : lengths) out.push_back({l, 0});
  return out;
}

// Puts a two-byte zlib header before the deflate data and the Adler-32 of content after it,
// highest byte first. The checksum comes from content rather than from decoding the stream, so the
// caller has to pass what the stream should produce.
Bytes zlibWrap(const Bytes& deflate, const Bytes& content) {
  Bytes s = {0x78, 0x01};
  s.insert(s.end(), deflate.begin(), deflate.end());
  uLong a = adler32(1, content.data(), uInt(content.size()));
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<unsigned char>(a >> (8 * i)));
  return s;
}

struct Result {
  int error;
  Bytes out;
};

// Runs the full path: header, inflate and checksum. Whatever was produced is copied out even when
// the call fails, because some tests look at the partial output.
Result zlibDecode(const Bytes& s, size_t maxOutput = size_t(1) << 28) {
  picPngByteArray out;
  picByteArrayInit(&out);
  picZlibSettings settings = picZlibDefaultSettings();
  settings.maxOutput = maxOutput;
  Result r;
  r.error = picZlibDecompress(&out, s.data(), s.size(), &settings);
  r.out.assign(out.data, out.data + out.size);
  picByteArrayFree(&out);
  return r;
}

// Skips the zlib header and checksum, so a crafted block reports its own error and no trailer
// bytes follow it that could be read as block data.
Result rawInflate(const Bytes& s) {
  picPngByteArray out;
  picByteArrayInit(&out);
  Result r;
  r.error = picInflate(&out, s.data(), s.size(), size_t(1) << 28);
  r.out.assign(out.data, out.data + out.size);
  picByteArrayFree(&out);
  return r;
}

Bytes zlibCompress(const Bytes& data, int level, int strategy) {
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, 15, 9, strategy), Z_OK);
  // With room for the worst case, a single deflate() call with Z_FINISH can complete the stream.
  // The surplus is trimmed to total_out afterwards.
  Bytes out(deflateBound(&zs, uLong(data.size())) + 16);
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = uInt(data.size());
  zs.next_out = out.data();
  zs.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Sample contents: text-like, random, long runs, short-period patterns, image-like rows.
std::vector<Bytes> sampleContents() {
  std::vector<Bytes> all;
  // A fixed seed gives the same contents on every run, so a failing combination can be repeated.
  std::mt19937 rng(1234);
  std::string words[] = {"fish ", "card ", "table ", "sweep ", "coins ", "seven ", "\n", "the "};
  Bytes text;
  while (text.size() < 300000) {
    const std::string& w = words[rng() % 8];
    text.insert(text.end(), w.begin(), w.end());
  }
  all.push_back(text);
  Bytes random(70000);
  for (auto& b : random) b = static_cast<unsigned char>(rng());
  all.push_back(random);
  all.push_back(Bytes(200000, 0x5A));
  Bytes pattern;
  for (int i = 0; i < 100000; ++i) pattern.push_back(static_cast<unsigned char>("abcabcd"[i % 7]));
  all.push_back(pattern);
  Bytes image;
  // The shift binds tighter than the xor, so the noise touches only the two low bits of a smooth
  // gradient.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 1024; ++x) image.push_back(static_cast<unsigned char>((x * y) >> 6 ^ (rng() & 3)));
  all.push_back(image);
  // The empty content and the single byte cover streams that hold hardly more than an end-of-block
  // code.
  all.push_back(Bytes());
  all.push_back(Bytes(1, 7));
  return all;
}

// Level 0 gives stored blocks and Z_FIXED gives fixed codes. Z_HUFFMAN_ONLY produces no matches,
// and Z_RLE limits matches to distance one. The other modes leave the choice of block to zlib.
TEST(Inflate, MatchesZlibOnEveryBlockKindAndLevel) {
  struct Mode {
    int level, strategy;
  } modes[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {6, Z_DEFAULT_STRATEGY},
               {9, Z_DEFAULT_STRATEGY}, {6, Z_FIXED},            {9, Z_HUFFMAN_ONLY},
               {6, Z_RLE},              {9, Z_FILTERED}};
  for (const Bytes& content : sampleContents()) {
    for (const Mode& m : modes) {
      Bytes stream = zlibCompress(content, m.level, m.strategy);
      uLongf size = uLongf(content.size());
      // The extra byte keeps the buffer non-empty for empty content. uncompress() then sets size
      // to the real length.
      Bytes reference(content.size() + 1);
      ASSERT_EQ(uncompress(reference.data(), &size, stream.data(), uLong(stream.size())), Z_OK);
      reference.resize(size);
      Result r = zlibDecode(stream);
      ASSERT_EQ(r.error, 0) << "level " << m.level << " strategy " << m.strategy << " size " << content.size();
      ASSERT_TRUE(r.out == reference) << "level " << m.level << " strategy " << m.strategy;
    }
  }
}

TEST(Inflate, OutputExactlyAtTheLimitPassesAndOneByteMoreFails) {
  Bytes content(100000);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<unsigned char>(i * 7 / 13);
  for (int level : {0, 1, 9}) {
    Bytes stream = zlibCompress(content, level, Z_DEFAULT_STRATEGY);
    EXPECT_EQ(zlibDecode(stream, content.size()).error, 0);
    // The same stream with one byte less allowed must report the limit, and the output kept must
    // not exceed that limit either.
    Result over = zlibDecode(stream, content.size() - 1);
    EXPECT_EQ(over.error, picZlibErrorOutputLimit);
    EXPECT_LE(over.out.size(), content.size() - 1);
  }
}

TEST(Inflate, PreallocatedExactOutputIsFilledWithoutGrowing) {
  Bytes content(65536 * 3 + 17);
  std::mt19937 rng(5);
  for (auto& b : content) b = static_cast<unsigned char>(rng() % 5);
  Bytes stream = zlibCompress(content, 6, Z_DEFAULT_STRATEGY);
  picPngByteArray out;
  picByteArrayInit(&out);
  ASSERT_EQ(picByteArrayReserve(&out, content.size()), 1);
  // The reserved block is exactly as large as the content. An unchanged pointer and capacity after
  // decoding show that the decoder neither moved it nor asked for spare room.
  unsigned char* before = out.data;
  picZlibSettings settings = picZlibDefaultSettings();
  settings.maxOutput = content.size();
  EXPECT_EQ(picZlibDecompress(&out, stream.data(), stream.size(), &settings), 0);
  EXPECT_EQ(out.data, before);
  EXPECT_EQ(out.capacity, content.size());
  EXPECT_TRUE(Bytes(out.data, out.data + out.size) == content);
  picByteArrayFree(&out);
}

TEST(Inflate, TruncatedStreamsNeverSucceed) {
  Bytes content;
  for (int i = 0; i < 5000; ++i) content.push_back(static_cast<unsigned char>((i * i) >> 3));
  for (int level : {0, 1, 9}) {
    Bytes stream = zlibCompress(content, level, Z_DEFAULT_STRATEGY);
    // Tries every proper prefix, from no bytes at all to one byte short. The last few cuts fall
    // inside the checksum, where the deflate data is already complete and the call must still
    // fail.
    for (size_t cut = 0; cut < stream.size(); ++cut) {
      Bytes part(stream.begin(), stream.begin() + cut);
      EXPECT_NE(zlibDecode(part).error, 0) << "level " << level << " cut " << cut;
    }
  }
}

TEST(Inflate, ByteArrayGrowsByHalfOrToTheNeededSize) {
  picPngByteArray a;
  picByteArrayInit(&a);
  ASSERT_EQ(picByteArrayResize(&a, 10), 1);  // more than twice 0: exactly 10
  EXPECT_EQ(a.capacity, 10u);
  ASSERT_EQ(picByteArrayResize(&a, 20), 1);  // at most twice 10: 1.5 × 20
  EXPECT_EQ(a.capacity, 30u);
  // Shrinking changes the size but keeps the capacity. The next request, 100, is more than twice
  // 30, so it is allocated exactly.
  ASSERT_EQ(picByteArrayResize(&a, 5), 1);
  EXPECT_EQ(a.capacity, 30u);
  ASSERT_EQ(picByteArrayResize(&a, 100), 1);
  EXPECT_EQ(a.capacity, 100u);
  picByteArrayFree(&a);
}

TEST(Inflate, Adler32) {
  const char* text = "Wikipedia";
  EXPECT_EQ(picAdler32(1, reinterpret_cast<const unsigned char*>(text), 9), 0x11E60398u);
  // At this length the second running sum would pass 32 bits without reduction, so this checks
  // that the sums are reduced along the way. zlib supplies the expected value.
  Bytes big(100000, 0xFF);
  EXPECT_EQ(picAdler32(1, big.data(), big.size()), adler32(1, big.data(), uInt(big.size())));
  EXPECT_EQ(picAdler32(1, nullptr, 0), 1u);
}

// ---- Crafted streams -------------------------------------------------------------------

Bytes storedBlock(const Bytes& data, unsigned nlenDelta) {
  // The byte 0x01 holds the final bit, block type 0 and zero padding up to the byte boundary. The
  // length has two bytes, so data may hold at most 65535. A nonzero nlenDelta spoils the
  // complement: for three bytes, 0xFFFC becomes 0xFFFD with a delta of 1.
  Bytes s = {0x01};
  unsigned len = unsigned(data.size()), nlen = (~len & 0xFFFF) + nlenDelta;
  s.push_back(static_cast<unsigned char>(len));
  s.push_back(static_cast<unsigned char>(len >> 8));
  s.push_back(static_cast<unsigned char>(nlen));
  s.push_back(static_cast<unsigned char>(nlen >> 8));
  s.insert(s.end(), data.begin(), data.end());
  return s;
}

// Fixed-code writer helpers.
void fixedLitLen(BitWriter& w, int sym) {
  // Each branch adds the symbol's offset within its range to that range's first code. 'a' (97)
  // becomes 0x91 in 8 bits, while 256 becomes seven zero bits.
  if (sym < 144) w.code(0x30 + sym, 8);
  else if (sym < 256) w.code(0x190 + sym - 144, 9);
  else if (sym < 280) w.code(sym - 256, 7);
  else w.code(0xC0 + sym - 280, 8);
}

// Writes the final bit and block type 1, then lets body add the symbols. The body must write its
// own end code 256. It is a plain function pointer, so a lambda passed here cannot capture
// anything.
Bytes fixedBlock(void (*body)(BitWriter&)) {
  BitWriter w;
  w.bits(1, 1);
  w.bits(1, 2);
  body(w);
  return w.finish();
}

TEST(Inflate, StoredBlocks) {
  Bytes data = {'a', 'b', 'c'};
  Result ok = zlibDecode(zlibWrap(storedBlock(data, 0), data));
  EXPECT_EQ(ok.error, 0);
  EXPECT_TRUE(ok.out == data);
  EXPECT_EQ(zlibDecode(zlibWrap(storedBlock(data, 1), data)).error, picZlibErrorStoredLength);
  Bytes cut = storedBlock(data, 0);
  cut.resize(cut.size() - 1);
  EXPECT_EQ(rawInflate(cut).error, picZlibErrorStoredPastEnd);
  EXPECT_EQ(rawInflate({0x01, 0x00, 0x00, 0xFF}).error, picZlibErrorNoData);  // four bytes after the header
  // A stored block of length 0 at the very end has no byte after LEN and NLEN.
  EXPECT_EQ(rawInflate({0x01, 0x00, 0x00, 0xFF, 0xFF}).error, picZlibErrorNoData);
  EXPECT_EQ(rawInflate({0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00}).error, 0);
}

TEST(Inflate, DistanceOneRepeatsTheLastByte) {
  Bytes s = fixedBlock([](BitWriter& w) {
    fixedLitLen(w, 'x');
    // The copy overlaps its own output: each byte it reads was written one step earlier. One
    // literal and ten copies give the 11 bytes expected below.
    fixedLitLen(w, 264);  // length 10
    w.code(0, 5);         // distance 1
    fixedLitLen(w, 256);
  });
  Result r = rawInflate(s);
  EXPECT_EQ(r.error, 0);
  EXPECT_TRUE(r.out == Bytes(11, 'x'));
}

TEST(Inflate, WrongAdlerFailsWithTheOutputProduced) {
  Bytes data = {'f', 'i', 's', 'h'};
  Bytes s = zlibWrap(storedBlock(data, 0), data);
  // The checksum is stored highest byte first, so this flips its lowest bit and leaves the block
  // intact.
  s.back() ^= 1;
  Result r = zlibDecode(s);
  EXPECT_EQ(r.error, picZlibErrorAdler);
  EXPECT_TRUE(r.out == data);
}

TEST(Inflate, IncompleteCodeDecodesUnusedCodesAsSymbolZero) {
  // Literal/length code: 'A' = 00, 256 = 01; codes starting with 1 belong to nobody.
  std::vector<int> lit(257, 0);
  lit['A'] = 2;
  lit[256] = 2;
  std::vector<int> lengths = lit;
  lengths.push_back(0);  // one distance code, unused
  BitWriter w;
  dynamicHeader(w, 257, 1, plainLengths(lengths));
  w.code(0, 2);  // A
  // Only one bit is written. The decoder must give up at the first bit that no code starts with
  // and go on from the next one, otherwise it would swallow part of the end code.
  w.code(1, 1);  // unowned: symbol 0
  w.code(1, 2);  // end
  Result r = rawInflate(w.finish());
  EXPECT_EQ(r.error, 0);
  EXPECT_TRUE(r.out == Bytes({'A', 0}));
}

struct ErrorCase {
  const char* name;
  Bytes stream;
  bool zlib;  // the stream has a zlib header and trailer
  int error;
};

Bytes withHeader(unsigned char cmf, unsigned char flg) { return {cmf, flg}; }

// Raises the flag byte until the header, read as a big-endian number, is divisible by 31. This
// takes at most 30 steps, so with 0x20 passed in the dictionary bit survives. For 0x78 and 0 the
// result is 1, as 0x7800 leaves 30.
unsigned char checkByte(unsigned char cmf, unsigned char flags) {
  unsigned char flg = flags;
  while ((cmf * 256u + flg) % 31) ++flg;
  return flg;
}

// Each stream is built to get past the checks that come before the one under test, so its error
// number points to a single cause.
std::vector<ErrorCase> errorCases() {
  std::vector<ErrorCase> cases;
  cases.push_back({"one byte", {0x78}, true, picZlibErrorTooShort});
  cases.push_back({"header check", {0x78, 0x02}, true, picZlibErrorHeaderCheck});
  cases.push_back({"method 7", withHeader(0x77, checkByte(0x77, 0)), true, picZlibErrorMethod});
  // The high four bits give the window as a power of two less 8, so 8 means 2^16. It shares its
  // error number with the unknown method.
  cases.push_back({"window 64K", withHeader(0x88, checkByte(0x88, 0)), true, picZlibErrorMethod});
  cases.push_back({"dictionary", withHeader(0x78, checkByte(0x78, 0x20)), true, picZlibErrorDictionary});
  cases.push_back({"header only", {0x78, 0x01}, true, picZlibErrorNoData});
  cases.push_back({"block type 3", {0x07}, false, picZlibErrorBlockType});
  cases.push_back({"no final block", {0x00, 0x00, 0x00, 0xFF, 0xFF}, false, picZlibErrorNoData});
  cases.push_back({"dynamic header short", {0x05}, false, picZlibErrorTreeHeader});
  {
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(0, 14);
    // 22 bits are written and padded to 24, but the four lengths would end at bit 29.
    w.bits(0, 5);  // HCLEN 4 needs 12 bits
    cases.push_back({"code lengths past end", w.finish(), false, picZlibErrorTreeBits});
  }
  {
    BitWriter w;
    dynamicHeader(w, 257, 1, {{16, 0}});
    cases.push_back({"repeat with no previous length", w.finish(), false, picZlibErrorNoPrevious});
  }
  {
    std::vector<ClSymbol> s(257, {0, 0});
    s.push_back({16, 0});  // 3 more past 258
    BitWriter w;
    dynamicHeader(w, 257, 1, s);
    cases.push_back({"repeat past the end", w.finish(), false, picZlibErrorRepeatTooLong});
  }
  {
    std::vector<ClSymbol> s(256, {0, 0});
    // Code 17 with extra 0 stands for three zeros. After 256 lengths only two of the 258 places
    // are left.
    s.push_back({17, 0});
    BitWriter w;
    dynamicHeader(w, 257, 1, s);
    cases.push_back({"zeros (17) past the end", w.finish(), false, picZlibErrorZerosTooLong17});
  }
  {
    std::vector<ClSymbol> s(250, {0, 0});
    // Code 18 stands for at least 11 zeros, and 250 + 11 is more than 258.
    s.push_back({18, 0});
    BitWriter w;
    dynamicHeader(w, 257, 1, s);
    cases.push_back({"zeros (18) past the end", w.finish(), false, picZlibErrorZerosTooLong18});
  }
  {
    // Header (74 bits), twenty 4-bit zeros, then the 5-bit code of 16 ends at bit 159:
    // one bit is left for its two extra bits.
    BitWriter w;
    dynamicHeader(w, 257, 1, std::vector<ClSymbol>(20, {0, 0}));
    w.code(canonicalCodes(codeLengthLengths())[16], 5);
    cases.push_back({"repeat bits past the end", w.finish(), false, picZlibErrorTreeBits});
  }
  {
    std::vector<int> lengths(258, 0);
    // Two one-bit codes form a complete tree, so the missing length for 256 is the only thing to
    // object to.
    lengths['a'] = 1;
    lengths['b'] = 1;
    BitWriter w;
    dynamicHeader(w, 257, 1, plainLengths(lengths));
    cases.push_back({"no end-of-block code", w.finish(), false, picZlibErrorNoEndOfBlock});
  }
  {
    std::vector<int> lengths(258, 0);
    lengths['a'] = 1;
    lengths['b'] = 1;
    // A third one-bit code asks for 3/2 of the code space.
    lengths[256] = 1;
    BitWriter w;
    dynamicHeader(w, 257, 1, plainLengths(lengths));
    cases.push_back({"over-subscribed literal code", w.finish(), false, picZlibErrorTreeOverfull});
  }
  {
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(0, 5);
    w.bits(0, 5);
    w.bits(15, 4);
    for (int i = 0; i < 19; ++i) w.bits(1, 3);  // 19 codes of one bit
    cases.push_back({"over-subscribed code-length code", w.finish(), false, picZlibErrorTreeOverfull});
  }
  cases.push_back({"literal 286", fixedBlock([](BitWriter& w) { fixedLitLen(w, 286); }), false, picZlibErrorBadCode});
  // The literal ends at bit 11 and padding fills up to bit 16. The five zero bits left are too few
  // for even the shortest code, which has seven.
  cases.push_back({"no end of block", fixedBlock([](BitWriter& w) { fixedLitLen(w, 'a'); }), false, picZlibErrorBadCode});
  cases.push_back({"distance 30", fixedBlock([](BitWriter& w) {
                     fixedLitLen(w, 'a');
                     fixedLitLen(w, 257);
                     // The fixed distance code has 32 five-bit patterns, but deflate gives no
                     // distance to 30 and 31.
                     w.code(30, 5);
                     fixedLitLen(w, 256);
                   }),
                   false, picZlibErrorBadDistance});
  cases.push_back({"distance before the start", fixedBlock([](BitWriter& w) {
                     fixedLitLen(w, 'a');
                     fixedLitLen(w, 257);
                     // Just one byte has been produced so far, so distance 2 would point before
                     // the output.
                     w.code(1, 5);  // distance 2
                     fixedLitLen(w, 256);
                   }),
                   false, picZlibErrorNoData});
  return cases;
}

TEST(Inflate, CraftedFaultsGiveTheirErrorNumbers) {
  for (const ErrorCase& c : errorCases()) {
    Result r = c.zlib ? zlibDecode(c.stream) : rawInflate(c.stream);
    EXPECT_EQ(r.error, c.error) << c.name;
  }
}

TEST(Inflate, ExtraBitsPastTheEnd) {
  // 'a', then length 284 whose five extra bits are cut off after k of them.
  for (int kept = 0; kept < 5; ++kept) {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    fixedLitLen(w, 'a');
    fixedLitLen(w, 284);
    w.bits(0, kept);
    size_t bits = w.bytes.size() * 8 + w.n;
    if (bits % 8) continue;  // only whole-byte cuts can be made
    EXPECT_EQ(rawInflate(w.finish()).error, picZlibErrorExtraBits) << kept;
  }
  // Distance 29's 13 extra bits cut off.
  for (int kept = 0; kept < 13; ++kept) {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    fixedLitLen(w, 'a');
    fixedLitLen(w, 257);
    w.code(29, 5);
    w.bits(0, kept);
    // The bits before the extra ones number 3 + 8 + 7 + 5 = 23, so the cuts checked are those that
    // keep 1 and 9. For other values finish() would add zeros that pass for extra bits.
    if (w.n) continue;
    EXPECT_EQ(rawInflate(w.finish()).error, picZlibErrorExtraBits) << kept;
  }
}

TEST(Inflate, HooksReplaceTheDecoders) {
  picZlibSettings settings = picZlibDefaultSettings();
  // The one-byte input is too short for a zlib header, so getting 77 back shows that the hook ran
  // before any header check and that its result is passed on unchanged.
  settings.customZlib = [](picPngByteArray*, const unsigned char*, size_t, const picZlibSettings*) { return 77; };
  picPngByteArray out;
  picByteArrayInit(&out);
  const unsigned char junk[1] = {0};
  EXPECT_EQ(picZlibDecompress(&out, junk, 1, &settings), 77);
  // Cleared so that the next call goes through the normal header and checksum handling and reaches
  // customInflate.
  settings.customZlib = nullptr;
  settings.customInflate = [](picPngByteArray* o, const unsigned char*, size_t, const picZlibSettings*) {
    picByteArrayResize(o, 0);
    return 0;
  };
  // A valid header followed at once by the checksum, with no deflate data between them. The
  // built-in decoder would have nothing to read, while the hook's empty output matches the
  // checksum.
  const unsigned char stream[] = {0x78, 0x01, 0, 0, 0, 1};  // Adler-32 of nothing is 1
  EXPECT_EQ(picZlibDecompress(&out, stream, sizeof stream, &settings), 0);
  picByteArrayFree(&out);
}

}  // namespace
