// Baseline JPEG decoding from memory. The marker walk checks every segment against its
// length and the end of the data; Huffman codes of up to 9 bits take one lookup, longer
// ones a search by length; blocks with no AC coefficients skip the inverse DCT. The
// entropy-coded data is read through a 64-bit buffer that stops at the first marker
// and then supplies zero bits, so that using any of them is detected as the data
// running out.
#include "engine/picture/jpeg.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/picture/picture.h"

namespace {

// Natural position (row × 8 + column) of each coefficient in zig-zag order.
const uint8_t kZigzagToNatural[64 + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
    // A run may point past the last coefficient: those writes land here, unused.
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// Entry k is the square root of 2 times the cosine of k·π/16, except entry 0, which is 1. Folding
// these factors into the quantisation tables leaves each one-dimensional pass of the inverse DCT
// with only five multiplications.
const float kAanScale[8] = {1.0f, 1.387039845f, 1.306562965f, 1.175875602f,
                            1.0f, 0.785694958f, 0.541196100f, 0.275899379f};

// Default tables (luminance and chrominance DC and AC): 16 counts, then the symbols.
const uint8_t kDcLuminance[16 + 12] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,
                                       0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t kDcChrominance[16 + 12] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0,
                                         0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t kAcLuminance[16 + 162] = {
    0,    2,    1,    3,    3,    2,    4,    3,    5,    5,    4,    4,    0,    0,    1,    0x7d,
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
    0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0,
    0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28,
    0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
    0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
    0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5,
    0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
    0xf9, 0xfa};
const uint8_t kAcChrominance[16 + 162] = {
    0,    2,    1,    2,    4,    4,    3,    4,    7,    5,    4,    4,    0,    1,    2,    0x77,
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71,
    0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0,
    0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26,
    0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
    0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,
    0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
    0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5,
    0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
    0xf9, 0xfa};

// The caller must have checked that both bytes exist. The bytes 0x01 0x2C give 300.
unsigned be16(const uint8_t* p) { return (unsigned(p[0]) << 8) | p[1]; }

// Builds a table from 16 counts and the symbols that follow them (available bytes of
// symbols given). 0, or -1 for more symbols than there are bytes or codes that do not
// fit their lengths.
int picJpegBuildHuffmanTable(picJpegHuffmanTable* t, const uint8_t* counts, const uint8_t* symbols,
                             size_t available) {
  unsigned total = 0;
  for (int i = 0; i < 16; ++i) total += counts[i];
  // This one test bounds both the copy of the symbols and the index k in the loop below.
  if (total > 256 || total > available) return -1;
  // Clearing also resets defined, so a table that fails further down stays marked as unusable.
  std::memset(t, 0, sizeof *t);
  // Symbol 0 is valid, so an empty slot needs a value that no symbol can have.
  for (int i = 0; i < picJpegFastSize; ++i) t->fast[i] = -1;
  std::memcpy(t->symbols, symbols, total);
  unsigned code = 0, k = 0;
  for (int len = 1; len <= 16; ++len) {
    // Codes of one length are consecutive, so one offset per length turns a code into a symbol
    // index. In kDcLuminance the single 2-bit code is 0; the 3-bit codes then run from 2 to 6 with
    // k starting at 1, so offset[3] is -1 and code 2 finds symbols[1].
    t->offset[len] = int32_t(k) - int32_t(code);
    for (unsigned i = 0; i < counts[len - 1]; ++i, ++k, ++code) {
      // Too many codes of one length would spill into the next bit: a third 1-bit code would be 2,
      // which one bit cannot hold. The test also keeps the fast table index below in range.
      if (code >= (1u << len)) return -1;
      t->lengths[symbols[k]] = uint8_t(len);
      if (len <= picJpegFastBits) {
        // A short code owns every slot that begins with its bits, whatever follows them. With 9
        // lookup bits, the 3-bit code 2 fills the 64 slots from 128 to 191.
        unsigned first = code << (picJpegFastBits - len), count = 1u << (picJpegFastBits - len);
        for (unsigned j = 0; j < count; ++j) {
          t->fast[first + j] = int16_t(symbols[k]);
          t->fastLength[first + j] = uint8_t(len);
        }
      }
    }
    // A length without codes gets -1, which no peeked value can be less than or equal to, so the
    // search by length passes over it.
    t->maxCode[len] = counts[len - 1] ? int32_t(code) - 1 : -1;
    // The first code of the next length is the one after the last code here with a zero bit
    // appended.
    code <<= 1;
  }
  // The second pass finds the slots where the code and the value bits after it both fit in one
  // lookup. The entry packs the value from bit 16 up, the run in bits 8 to 11, the code length in
  // bits 4 to 7 and the total length in bits 0 to 3. In kAcLuminance code 00 means run 0, size 1;
  // followed by a 1 bit it gives value 1, code length 2 and total length 3, that is 0x10023.
  for (unsigned look = 0; look < unsigned(picJpegFastSize); ++look) {
    int sym = t->fast[look];
    if (sym < 0) continue;
    int len = t->fastLength[look], run = sym >> 4, size = sym & 15;
    // Symbols of size 0 carry no value bits and have special meanings, so they keep a zero entry
    // and go through the slower path. A real entry is never zero, because its length is at least
    // 1.
    if (size == 0 || len + size > picJpegFastBits) continue;
    int v = int((look >> (picJpegFastBits - len - size)) & ((1u << size) - 1));
    // A leading 0 bit marks a negative value: with size 2 the bits 00, 01, 10 and 11 stand for -3,
    // -2, 2 and 3.
    if (v < (1 << (size - 1))) v -= (1 << size) - 1;
    t->fastAc[look] = int32_t(uint32_t(v) << 16 | uint32_t(run) << 8 | uint32_t(len) << 4 | uint32_t(len + size));
  }
  // Set last, so that only a table built to the end passes the test in the scan header.
  t->defined = 1;
  return 0;
}

void picJpegBuildQuantTable(float* table, const uint8_t* zigzagValues) {
  for (int i = 0; i < 64; ++i) {
    int n = kZigzagToNatural[i];
    table[n] = float(zigzagValues[i]) * kAanScale[n >> 3] * kAanScale[n & 7];
  }
}

// The results are not tested because the inputs are constants whose counts add up to 12 and 162.
// Only table numbers 0 and 1 are filled; 2 and 3 stay as they were.
void buildDefaultTables(picJpegDecoder* d) {
  picJpegBuildHuffmanTable(&d->dcTables[0], kDcLuminance, kDcLuminance + 16, 12);
  picJpegBuildHuffmanTable(&d->dcTables[1], kDcChrominance, kDcChrominance + 16, 12);
  picJpegBuildHuffmanTable(&d->acTables[0], kAcLuminance, kAcLuminance + 16, 162);
  picJpegBuildHuffmanTable(&d->acTables[1], kAcChrominance, kAcChrominance + 16, 162);
  d->defaultTablesBuilt = 1;
}

// The luminance layouts decoded: H × V of 1 × 1, 2 × 1, 1 × 2 and 2 × 2, with one
// block each of Cb and Cr.
bool supportedSampling(const picJpegDecoder* d) {
  const picJpegComponent* c = d->components;
  // The chroma factors must be 1 as written, not merely in proportion: 2 × 2 for all three
  // components is refused although it describes the same layout as 1 × 1 for all.
  if (c[1].h != 1 || c[1].v != 1 || c[2].h != 1 || c[2].v != 1) return false;
  return (c[0].h == 1 || c[0].h == 2) && (c[0].v == 1 || c[0].v == 2);
}

// Walks the segments from d->position and returns 0 only at a scan header, leaving position on the
// first entropy-coded byte. Data that ends before a scan gives -1. The components end up pointing
// at tables inside the decoder itself, so it must not be moved or copied between this call and the
// decoding.
int picJpegParseMarkers(picJpegDecoder* d) {
  const uint8_t* p = d->position;
  const uint8_t* end = d->dataEnd;
  bool frame = false, tables = false;
  for (;;) {
    // Each segment has to begin exactly where the previous one ended; there is no searching
    // forward for the next marker. The loop below allows repeated 0xFF fill bytes.
    if (p >= end || *p != 0xFF) return -1;
    while (p < end && *p == 0xFF) ++p;
    // The marker code and the two length bytes must all be there before they are read.
    if (end - p < 3) return -1;
    unsigned marker = *p++;
    const uint8_t* s = p;
    unsigned length = be16(s);
    // The length counts its own two bytes but not the marker, so 2 is the smallest legal value.
    // After this test every s[i] with i below length can be read.
    if (length < 2 || length > size_t(end - s)) return -1;
    p = s + length;
    switch (marker) {
      case 0xC0: {
        // Eight bytes cover the fields up to the component count in s[7]; the three bytes for each
        // component are checked once that count is known.
        if (length < 8) return -1;
        d->height = be16(s + 3);
        d->width = be16(s + 5);
        // Only three-component pictures pass, so a greyscale file with one component is refused.
        if (s[7] != 3 || length < 8 + 3 * 3) return -1;
        if (d->width == 0 || d->height == 0) return -1;
        for (int i = 0; i < 3; ++i) {
          const uint8_t* c = s + 8 + 3 * i;
          d->components[i].h = c[1] >> 4;
          // The two factors share a byte: 0x21 means h = 2 and v = 1.
          d->components[i].v = c[1] & 15;
          if (c[2] >= 4) return -1;
          // This stores a pointer, not a copy, so a quantisation table that arrives after the
          // frame header but before the scan still takes effect.
          d->components[i].quant = d->quantTables[c[2]];
        }
        if (!supportedSampling(d)) return -1;
        frame = true;
        break;
      }
      case 0xC1: case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
      case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
        return -1;  // extended, progressive, lossless or arithmetic-coded frames
      case 0xC4: {
        // Offsets count from the length field, hence the start at 2. One segment may hold several
        // tables back to back.
        size_t at = 2;
        while (at < length) {
          // One byte of class and number and 16 counts must precede the symbols.
          if (length - at < 17) return -1;
          unsigned classAndNumber = s[at];
          if ((classAndNumber & 15) >= 4) return -1;
          picJpegHuffmanTable* t = (classAndNumber >> 4) ? &d->acTables[classAndNumber & 15]
                                                         : &d->dcTables[classAndNumber & 15];
          // The builder compares the symbol count with the bytes left, so the advance by 17 +
          // total below cannot pass the end of the segment.
          if (picJpegBuildHuffmanTable(t, s + at + 1, s + at + 17, length - at - 17) != 0) return -1;
          unsigned total = 0;
          for (int i = 0; i < 16; ++i) total += s[at + 1 + i];
          at += 17 + total;
        }
        tables = true;
        break;
      }
      case 0xDB: {
        size_t at = 2;
        while (at < length) {
          // Each table takes 65 bytes: one for the number and 64 for the values.
          if (length - at < 65 || s[at] >= 4) return -1;  // 16-bit tables have 1 in the high nibble
          picJpegBuildQuantTable(d->quantTables[s[at]], s + at + 1);
          at += 65;
        }
        break;
      }
      case 0xDD:
        if (length != 4) return -1;
        // An interval of 0 means no restart markers; picJpegResync turns it into -1.
        d->restartInterval = be16(s + 2);
        break;
      case 0xDA: {
        // A scan needs a frame before it, since the component setup comes from there. The length
        // must be 12: two length bytes, the count, two bytes for each of three components and
        // three closing parameters.
        if (!frame || length < 3 || s[2] != 3 || length != 6 + 2 * 3) return -1;
        // The default tables serve files that carry no Huffman segment at all. A file that defines
        // only some of its tables gets no defaults for the others.
        if (!tables && !d->defaultTablesBuilt) buildDefaultTables(d);
        for (int i = 0; i < 3; ++i) {
          unsigned tableByte = s[4 + 2 * i];
          unsigned dc = tableByte >> 4, ac = tableByte & 15;
          // Numbers 0 to 3 exist, but a number may refer to a table that was never built; decoding
          // with it would use empty contents.
          if (dc >= 4 || ac >= 4 || !d->dcTables[dc].defined || !d->acTables[ac].defined) return -1;
          d->components[i].dc = &d->dcTables[dc];
          d->components[i].ac = &d->acTables[ac];
        }
        // From here on position marks the start of the entropy-coded data. picJpegDecode reads
        // from it without moving it, and backUp uses it as its lower limit.
        d->position = s + length;
        return 0;
      }
      default:
        break;  // APPn, COM and the rest
    }
  }
}

// ---- Entropy-coded data ----------------------------------------------------------------

struct BitReader {
  // The next byte not yet loaded into bits.
  const uint8_t* p;
  const uint8_t* end;
  // The bits below the top count ones are kept zero, because refilling ORs new bytes in under the
  // old ones.
  uint64_t bits;   // oldest bit highest
  // The number of bits held, padding included.
  int count;
  int padBits;     // zero bits supplied after a marker or the end of the data
};

void refillSlow(BitReader& r);

// Called only with fewer than 16 bits held. The fast path then takes 6 or 7 bytes and leaves 56 to
// 63 bits, enough for any code or value. With more than 56 bits held, take would be 0 and the mask
// would shift by 64, which is undefined.
inline void refill(BitReader& r) {
  if (r.padBits == 0 && r.end - r.p >= 8) {
    uint64_t word;
    std::memcpy(&word, r.p, 8);
    // No 0xFF among the eight bytes: no stuffing and no marker, take them whole.
    uint64_t inverted = ~word;
    // The usual test for a zero byte in a word, applied to the inverted bytes: it is non-zero
    // exactly when some byte of word is 0xFF.
    if (((inverted - 0x0101010101010101ull) & word & 0x8080808080808080ull) == 0) {
      int take = (63 - r.count) >> 3;
      // The swap puts the first byte in memory highest, and the mask drops the bytes not taken,
      // which would otherwise leave stray bits below count. The next refill reads those bytes
      // again.
      uint64_t bytes = __builtin_bswap64(word) & (~0ull << (64 - 8 * take));
      r.bits |= bytes >> r.count;
      r.count += 8 * take;
      r.p += take;
      return;
    }
  }
  refillSlow(r);
}

// Byte by byte: stuffed bytes, markers and the end of the data.
void refillSlow(BitReader& r) {
  // Runs while there is room for a whole byte, so it ends with 57 to 64 bits held.
  while (r.count <= 56) {
    unsigned byte = 0;
    if (r.padBits == 0 && r.p < r.end) {
      byte = *r.p;
      if (byte == 0xFF) {
        if (r.end - r.p >= 2 && r.p[1] == 0) {
          // 0xFF 0x00 stands for a single data byte 0xFF, so two bytes are passed and one is
          // delivered.
          r.p += 2;
        } else {
          // A marker: p stays on its 0xFF so that the restart search finds it. Once padBits is
          // non-zero no more data is read until picJpegResync clears it.
          byte = 0;
          r.padBits += 8;
        }
      } else {
        ++r.p;
      }
    } else {
      r.padBits += 8;
    }
    r.bits |= uint64_t(byte) << (56 - r.count);
    r.count += 8;
  }
}

// n must be at least 1, since n = 0 would shift a 64-bit value by 64.
inline unsigned peekBits(const BitReader& r, int n) { return unsigned(r.bits >> (64 - n)); }
inline void dropBits(BitReader& r, int n) {
  r.bits <<= n;
  r.count -= n;
}

// Reads n (1 to 16) bits and extends them to a signed value.
inline int receiveExtend(BitReader& r, int n) {
  if (r.count < n) refill(r);
  int v = int(peekBits(r, n));
  dropBits(r, n);
  // With n = 3 the bits 101 give 5, while 010 is below 4 and becomes 2 - 8 + 1 = -5. The result is
  // never 0.
  return v < (1 << (n - 1)) ? v - (1 << n) + 1 : v;
}

// The next symbol; 0 without consuming anything when no code matches.
inline int picJpegNextHuffmanCode(BitReader& r, const picJpegHuffmanTable* t) {
  // No code is longer than 16 bits, so one refill is enough for the whole search.
  if (r.count < 16) refill(r);
  unsigned look = peekBits(r, picJpegFastBits);
  int s = t->fast[look];
  if (s >= 0) {
    dropBits(r, t->fastLength[look]);
    return s;
  }
  // The lookup has already ruled out the shorter codes. At each length a value up to maxCode is
  // therefore a real code, and the first length that fits is the right one.
  for (int len = picJpegFastBits + 1; len <= 16; ++len) {
    int32_t code = int32_t(peekBits(r, len));
    if (code <= t->maxCode[len]) {
      dropBits(r, len);
      return t->symbols[(t->offset[len] + code) & 0xFF];
    }
  }
  return 0;
}

// Decodes one block into the component's coefficients (natural order). Returns the
// zig-zag index of the last coefficient written (0 for DC only), or -1 on failure.
inline int decodeCoefficients(BitReader& r, picJpegComponent* c) {
  // Only non-zero coefficients are written below, so those of the previous block must be cleared
  // first.
  std::memset(c->coefficients, 0, sizeof c->coefficients);

  int s = picJpegNextHuffmanCode(r, c->dc);
  // receiveExtend takes at most 16 bits, while a table from the file may contain any byte as a
  // symbol.
  if (s > 16) return -1;
  // The stream holds the difference from the previous block of the same component. All luminance
  // blocks of an MCU share one running value, so blocks must be decoded in stream order.
  if (s > 0) c->previousDc += receiveExtend(r, s);
  c->coefficients[0] = int16_t(c->previousDc);
  int last = 0;
  const picJpegHuffmanTable* ac = c->ac;
  for (int k = 1; k < 64;) {
    if (r.count < 16) refill(r);
    // One lookup gives run, value and length together. Zero means the code is too long, the value
    // bits do not fit, or the symbol has size 0.
    int32_t fa = ac->fastAc[peekBits(r, picJpegFastBits)];
    if (fa) {
      k += (fa >> 8) & 15;
      // The run leads past the block: only the code is consumed, not its value bits, and the block
      // ends.
      if (k >= 64) {
        dropBits(r, (fa >> 4) & 15);
        break;
      }
      dropBits(r, fa & 15);
      // The shift brings back the sign stored in the upper 16 bits.
      c->coefficients[kZigzagToNatural[k]] = int16_t(fa >> 16);
      last = k++;
      continue;
    }
    int rs = picJpegNextHuffmanCode(r, ac);
    int run = rs >> 4, size = rs & 15;
    if (size == 0) {
      // Symbol 0x00 ends the block, leaving the remaining coefficients zero. An unmatched code
      // also returns 0 and ends it here.
      if (run == 0) break;
      // Symbol 0xF0 stands for 16 zero coefficients without a value after them.
      if (run == 15) k += 16;
      else if (r.padBits > 64) return -1;  // the data ended inside a loop that reads nothing new
      continue;
    }
    k += run;
    if (k >= 64) break;
    c->coefficients[kZigzagToNatural[k]] = int16_t(receiveExtend(r, size));
    // Stored AC values are never zero, so a result of 0 means that all AC coefficients are zero,
    // and the caller may use fillDc.
    last = k;
    ++k;
  }
  return last;
}

int picJpegDecodeBlock(BitReader& reader, picJpegComponent* c) {
  BitReader r = reader;  // kept in registers for the block
  int last = decodeCoefficients(r, c);
  reader = r;
  return last;
}

inline uint8_t clampSample(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Moves the read position back to where the next marker must stand: past the whole
// bytes still held (a stuffed 0xFF counts with its 0x00).
void backUp(BitReader& r, const uint8_t* start) {
  // Padding never came from the data, so it is taken off first, and the division drops the rest of
  // a partly used byte. With 29 bits held, 8 of them padding, 21 are real and p goes back two
  // bytes.
  int whole = (r.count - r.padBits) / 8;
  for (; whole > 0 && r.p > start; --whole) {
    if (r.p - start >= 2 && r.p[-1] == 0 && r.p[-2] == 0xFF) r.p -= 2;
    else --r.p;
  }
}

int picJpegNextRestartMarker(picJpegDecoder* d, BitReader& r) {
  const uint8_t* p = r.p;
  for (;;) {
    if (p >= r.end || *p != 0xFF) return -1;
    while (p < r.end && *p == 0xFF) ++p;
    if (p >= r.end) return -1;
    unsigned marker = *p;
    // Restart markers count from 0xD0 to 0xD7 and then start again, which the & 7 below follows.
    if (marker == 0xD0u + unsigned(d->nextRestart)) {
      r.p = p + 1;
      d->nextRestart = (d->nextRestart + 1) & 7;
      return 0;
    }
    // A restart marker with another number means that intervals were lost or are out of order, so
    // decoding stops.
    if (marker >= 0xD0 && marker <= 0xD7) return -1;
    if (marker == 0xD9) {
      // The end of the picture came early. p goes back onto the 0xFF, so refills supply only
      // padding, and the check after each MCU in picJpegDecode fails as soon as any of it is used.
      r.p = p - 1;
      return 0;
    }
    // Some other marker code is stepped over without reading a length; the byte after it must
    // again be 0xFF.
    ++p;
  }
}

// Starts an interval: DC prediction begins at 0 and the bit buffer is emptied, while r.p is left
// alone. backUp needs count and padBits, so it has to run before this.
void picJpegResync(picJpegDecoder* d, BitReader& r) {
  for (auto& c : d->components) c.previousDc = 0;
  r.bits = 0;
  r.count = 0;
  r.padBits = 0;
  // -1 never passes the mcusToGo > 0 test, which switches restarts off.
  d->mcusToGo = d->restartInterval > 0 ? int32_t(d->restartInterval) : -1;
}

inline void convertPixel(uint8_t* o, int Y, int Cb, int Cr, unsigned bpp) {
  // Fixed point with 10 fraction bits: 1436 / 1024 is about 1.402, and adding 512 rounds to
  // nearest. Y = 100, Cb = 128, Cr = 228 gives red (102400 + 143600 + 512) >> 10 = 240, green 29
  // and blue 100.
  int yy = Y << 10, cb = Cb - 128, cr = Cr - 128;
  uint8_t red = clampSample((yy + 1436 * cr + 512) >> 10);
  uint8_t green = clampSample((yy - 352 * cb - 731 * cr + 512) >> 10);
  uint8_t blue = clampSample((yy + 1815 * cb + 512) >> 10);
  // The two layouts differ in order as well as size: four bytes are blue, green, red, alpha; three
  // are red, green, blue.
  if (bpp == 4) {
    o[0] = blue, o[1] = green, o[2] = red, o[3] = 255;
  } else {
    o[0] = red, o[1] = green, o[2] = blue;
  }
}

// Converts cols pixels of one MCU row; each chroma sample covers 1 << shiftX pixels.
void convertRow(uint8_t* o, const uint8_t* yRow, const uint8_t* cbRow, const uint8_t* crRow, int cols, int shiftX,
                unsigned bpp) {
  // Shared by both loops: the plain one at the end finishes the columns the vector loop leaves, or
  // does them all for three-byte pixels.
  int x = 0;
#if defined(__SSE2__)
  if (bpp == 4) {
    const __m128i zero = _mm_setzero_si128(), c128 = _mm_set1_epi16(128), one = _mm_set1_epi16(1);
    // Each chroma value is paired with a 1, so a single multiply-add yields both the product and
    // the rounding term 512.
    const __m128i kR = _mm_set_epi16(512, 1436, 512, 1436, 512, 1436, 512, 1436);
    // Green needs both chroma values in the pair, which leaves no place for the rounding term; it
    // is added separately through half.
    const __m128i kG = _mm_set_epi16(-731, -352, -731, -352, -731, -352, -731, -352);
    const __m128i kB = _mm_set_epi16(512, 1815, 512, 1815, 512, 1815, 512, 1815);
    const __m128i half = _mm_set1_epi32(512), alpha = _mm_set1_epi8(-1);
    // Only full groups of eight are stored, so nothing is written beyond cols, where the next row
    // or the end of the buffer may lie.
    for (; x + 8 <= cols; x += 8) {
      __m128i yv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yRow + x)), zero);
      __m128i cbv, crv;
      if (shiftX) {
        // Four chroma samples serve eight pixels. Interleaving each register with itself turns a b
        // c d into a a b b c c d d.
        int32_t cb4, cr4;
        std::memcpy(&cb4, cbRow + (x >> 1), 4);
        std::memcpy(&cr4, crRow + (x >> 1), 4);
        cbv = _mm_cvtsi32_si128(cb4);
        crv = _mm_cvtsi32_si128(cr4);
        cbv = _mm_unpacklo_epi8(cbv, cbv);
        crv = _mm_unpacklo_epi8(crv, crv);
      } else {
        cbv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cbRow + x));
        crv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(crRow + x));
      }
      // Widened to 16 bits before the subtraction, because the centred values run from -128 to
      // 127.
      cbv = _mm_sub_epi16(_mm_unpacklo_epi8(cbv, zero), c128);
      crv = _mm_sub_epi16(_mm_unpacklo_epi8(crv, zero), c128);
      __m128i channel[3][2];
      for (int part = 0; part < 2; ++part) {
        __m128i y32 = _mm_slli_epi32(part ? _mm_unpackhi_epi16(yv, zero) : _mm_unpacklo_epi16(yv, zero), 10);
        __m128i crOne = part ? _mm_unpackhi_epi16(crv, one) : _mm_unpacklo_epi16(crv, one);
        __m128i cbOne = part ? _mm_unpackhi_epi16(cbv, one) : _mm_unpacklo_epi16(cbv, one);
        __m128i cbCr = part ? _mm_unpackhi_epi16(cbv, crv) : _mm_unpacklo_epi16(cbv, crv);
        channel[0][part] = _mm_srai_epi32(_mm_add_epi32(y32, _mm_madd_epi16(crOne, kR)), 10);
        channel[1][part] = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(y32, half), _mm_madd_epi16(cbCr, kG)), 10);
        channel[2][part] = _mm_srai_epi32(_mm_add_epi32(y32, _mm_madd_epi16(cbOne, kB)), 10);
      }
      // The two saturating packs do the work of clampSample, so both loops produce the same bytes.
      __m128i r16 = _mm_packs_epi32(channel[0][0], channel[0][1]);
      __m128i g16 = _mm_packs_epi32(channel[1][0], channel[1][1]);
      __m128i b16 = _mm_packs_epi32(channel[2][0], channel[2][1]);
      __m128i r8 = _mm_packus_epi16(r16, r16), g8 = _mm_packus_epi16(g16, g16), b8 = _mm_packus_epi16(b16, b16);
      // Interleaving bytes gives the pairs b g and r a; interleaving those as 16-bit units gives b
      // g r a for each pixel.
      __m128i bg = _mm_unpacklo_epi8(b8, g8), ra = _mm_unpacklo_epi8(r8, alpha);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * x), _mm_unpacklo_epi16(bg, ra));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * x + 16), _mm_unpackhi_epi16(bg, ra));
    }
  }
#endif
  for (; x < cols; ++x) convertPixel(o + size_t(x) * bpp, yRow[x], cbRow[x >> shiftX], crRow[x >> shiftX], bpp);
}

// Writes the block samples of DC-only coefficients: every sample is the same.
void fillDc(const picJpegComponent* c, uint8_t* out, int stride) {
  // The same rounding as the full transform, whose result is constant when only the DC is set. A
  // coefficient of 10 with quantiser 16 gives 160, (160 + 4) >> 3 = 20, and a sample of 148.
  float v = float(c->coefficients[0]) * c->quant[0];
  uint8_t s = clampSample(((int(v) + 4) >> 3) + 128);
  for (int y = 0; y < 8; ++y) std::memset(out + y * stride, s, 8);
}

}  // namespace

namespace {

// The plain version of the inverse DCT, for machines without SSE2.
[[maybe_unused]] void idctScalar(const picJpegComponent* component, uint8_t* output, int stride) {
  float work[64];
  const int16_t* in = component->coefficients;
  const float* q = component->quant;
  for (int col = 0; col < 8; ++col) {
    const int16_t* i = in + col;
    const float* qq = q + col;
    float* w = work + col;
    // A column with only its first coefficient transforms to eight equal values, so the arithmetic
    // can be skipped.
    if (!(i[8] | i[16] | i[24] | i[32] | i[40] | i[48] | i[56])) {
      float dc = float(i[0]) * qq[0];
      for (int r = 0; r < 8; ++r) w[8 * r] = dc;
      continue;
    }
    // Inputs 0, 2, 4 and 6 form the even half. Multiplying by the table dequantises and applies
    // the scale factors at once.
    float t0 = float(i[0]) * qq[0], t1 = float(i[16]) * qq[16], t2 = float(i[32]) * qq[32],
          t3 = float(i[48]) * qq[48];
    float t10 = t0 + t2, t11 = t0 - t2, t13 = t1 + t3, t12 = (t1 - t3) * 1.414213562f - t13;
    t0 = t10 + t13;
    t3 = t10 - t13;
    t1 = t11 + t12;
    t2 = t11 - t12;
    // Inputs 1, 3, 5 and 7 form the odd half. Each term builds on the one before, so t6, t5 and t4
    // must be computed in that order.
    float t4 = float(i[8]) * qq[8], t5 = float(i[24]) * qq[24], t6 = float(i[40]) * qq[40],
          t7 = float(i[56]) * qq[56];
    float z13 = t6 + t5, z10 = t6 - t5, z11 = t4 + t7, z12 = t4 - t7;
    t7 = z11 + z13;
    t11 = (z11 - z13) * 1.414213562f;
    float z5 = (z10 + z12) * 1.847759065f;
    t10 = 1.082392200f * z12 - z5;
    t12 = -2.613125930f * z10 + z5;
    t6 = t12 - t7;
    t5 = t11 - t6;
    t4 = t10 + t5;
    // Mirrored outputs are the sum and difference of one even and one odd term. The last pair has
    // its signs the other way round: output 4 is the sum and output 3 the difference.
    w[0] = t0 + t7;
    w[56] = t0 - t7;
    w[8] = t1 + t6;
    w[48] = t1 - t6;
    w[16] = t2 + t5;
    w[40] = t2 - t5;
    w[32] = t3 + t4;
    w[24] = t3 - t4;
  }
  for (int row = 0; row < 8; ++row) {
    const float* w = work + 8 * row;
    uint8_t* o = output + row * stride;
    float t10 = w[0] + w[4], t11 = w[0] - w[4], t13 = w[2] + w[6], t12 = (w[2] - w[6]) * 1.414213562f - t13;
    float t0 = t10 + t13, t3 = t10 - t13, t1 = t11 + t12, t2 = t11 - t12;
    float z13 = w[5] + w[3], z10 = w[5] - w[3], z11 = w[1] + w[7], z12 = w[1] - w[7];
    float t7 = z11 + z13;
    t11 = (z11 - z13) * 1.414213562f;
    float z5 = (z10 + z12) * 1.847759065f;
    t10 = 1.082392200f * z12 - z5;
    t12 = -2.613125930f * z10 + z5;
    float t6 = t12 - t7, t5 = t11 - t6, t4 = t10 + t5;
    // The two passes leave the result eight times too large, so adding 4 and shifting by 3 divides
    // with rounding; 128 moves the signed range to 0..255. The vector version truncates to integer
    // in the same way.
    o[0] = clampSample(((int(t0 + t7) + 4) >> 3) + 128);
    o[7] = clampSample(((int(t0 - t7) + 4) >> 3) + 128);
    o[1] = clampSample(((int(t1 + t6) + 4) >> 3) + 128);
    o[6] = clampSample(((int(t1 - t6) + 4) >> 3) + 128);
    o[2] = clampSample(((int(t2 + t5) + 4) >> 3) + 128);
    o[5] = clampSample(((int(t2 - t5) + 4) >> 3) + 128);
    o[4] = clampSample(((int(t3 + t4) + 4) >> 3) + 128);
    o[3] = clampSample(((int(t3 - t4) + 4) >> 3) + 128);
  }
}

#if defined(__SSE2__)
// One pass of the factorisation over eight vectors of four lanes each: lane i of
// in[k] is input k of the i-th line; out[k] the same for the outputs.
inline void aanPass(const __m128* in, __m128* out) {
  // The same steps as idctScalar, without the shortcut for constant columns. A change to the
  // arithmetic in one must be made in the other as well.
  const __m128 r2 = _mm_set1_ps(1.414213562f), c2 = _mm_set1_ps(1.847759065f);
  const __m128 c6 = _mm_set1_ps(1.082392200f), c26 = _mm_set1_ps(-2.613125930f);
  __m128 t10 = _mm_add_ps(in[0], in[4]), t11 = _mm_sub_ps(in[0], in[4]);
  __m128 t13 = _mm_add_ps(in[2], in[6]);
  __m128 t12 = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(in[2], in[6]), r2), t13);
  __m128 t0 = _mm_add_ps(t10, t13), t3 = _mm_sub_ps(t10, t13);
  __m128 t1 = _mm_add_ps(t11, t12), t2 = _mm_sub_ps(t11, t12);
  __m128 z13 = _mm_add_ps(in[5], in[3]), z10 = _mm_sub_ps(in[5], in[3]);
  __m128 z11 = _mm_add_ps(in[1], in[7]), z12 = _mm_sub_ps(in[1], in[7]);
  __m128 t7 = _mm_add_ps(z11, z13);
  __m128 u11 = _mm_mul_ps(_mm_sub_ps(z11, z13), r2);
  __m128 z5 = _mm_mul_ps(_mm_add_ps(z10, z12), c2);
  __m128 u10 = _mm_sub_ps(_mm_mul_ps(c6, z12), z5);
  __m128 u12 = _mm_add_ps(_mm_mul_ps(c26, z10), z5);
  __m128 t6 = _mm_sub_ps(u12, t7), t5 = _mm_sub_ps(u11, t6), t4 = _mm_add_ps(u10, t5);
  out[0] = _mm_add_ps(t0, t7);
  out[7] = _mm_sub_ps(t0, t7);
  out[1] = _mm_add_ps(t1, t6);
  out[6] = _mm_sub_ps(t1, t6);
  out[2] = _mm_add_ps(t2, t5);
  out[5] = _mm_sub_ps(t2, t5);
  out[4] = _mm_add_ps(t3, t4);
  out[3] = _mm_sub_ps(t3, t4);
}

inline void transpose4(__m128& a, __m128& b, __m128& c, __m128& d) { _MM_TRANSPOSE4_PS(a, b, c, d); }
#endif

}  // namespace

// Columns first, then rows, each as the same pass over four lines at a time.
void picJpegIdctFloat(picJpegComponent* component, uint8_t* output, int stride) {
#if defined(__SSE2__)
  const int16_t* in = component->coefficients;
  const float* q = component->quant;
  // Columns: vector k holds row k of four columns.
  __m128 colIn[2][8], colOut[2][8];
  for (int k = 0; k < 8; ++k) {
    __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * k));
    // The shift gives 0 or -1 for each value; interleaved as the upper half it extends 16-bit
    // numbers to 32 bits with their sign.
    __m128i sign = _mm_srai_epi16(row, 15);
    __m128 lo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(row, sign));
    __m128 hi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(row, sign));
    colIn[0][k] = _mm_mul_ps(lo, _mm_loadu_ps(q + 8 * k));
    colIn[1][k] = _mm_mul_ps(hi, _mm_loadu_ps(q + 8 * k + 4));
  }
  // Each call transforms four columns, so two cover the block.
  aanPass(colIn[0], colOut[0]);
  aanPass(colIn[1], colOut[1]);
  // colOut[h][r] = work row r, columns 4h..4h+3. Rows: vector k must hold column k of
  // four rows, so transpose the four 4 x 4 quarters.
  __m128 rowIn[2][8], rowOut[2][8];
  for (int half = 0; half < 2; ++half) {      // rows 4*half .. 4*half+3
    for (int h = 0; h < 2; ++h) {             // columns 4h .. 4h+3
      __m128 a = colOut[h][4 * half], b = colOut[h][4 * half + 1], c = colOut[h][4 * half + 2],
             d = colOut[h][4 * half + 3];
      // Swaps rows and columns in place, so that the same pass can now work along the rows.
      transpose4(a, b, c, d);
      rowIn[half][4 * h] = a;
      rowIn[half][4 * h + 1] = b;
      rowIn[half][4 * h + 2] = c;
      rowIn[half][4 * h + 3] = d;
    }
    aanPass(rowIn[half], rowOut[half]);
  }
  // rowOut[half][j] = output column j of rows 4*half..+3: sample = ((trunc(v) + 4) >> 3) + 128.
  const __m128i four = _mm_set1_epi32(4), bias = _mm_set1_epi32(128);
  for (int half = 0; half < 2; ++half) {
    __m128i v[8];
    for (int j = 0; j < 8; ++j)
      v[j] = _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_cvttps_epi32(rowOut[half][j]), four), 3), bias);
    for (int g = 0; g < 2; ++g) {
      __m128 a = _mm_castsi128_ps(v[4 * g]), b = _mm_castsi128_ps(v[4 * g + 1]), c = _mm_castsi128_ps(v[4 * g + 2]),
             d = _mm_castsi128_ps(v[4 * g + 3]);
      // The lanes still run down the rows here; this second transpose collects the pixels of one
      // row together. The casts only reinterpret the bits, because the macro works on float
      // vectors.
      transpose4(a, b, c, d);
      v[4 * g] = _mm_castps_si128(a);
      v[4 * g + 1] = _mm_castps_si128(b);
      v[4 * g + 2] = _mm_castps_si128(c);
      v[4 * g + 3] = _mm_castps_si128(d);
    }
    // v[r] = row r's columns 0-3, v[4 + r] its columns 4-7; saturating packs clamp to 0..255.
    for (int r = 0; r < 4; ++r) {
      __m128i words = _mm_packs_epi32(v[r], v[4 + r]);
      __m128i bytes = _mm_packus_epi16(words, words);
      // Stores exactly eight bytes, so blocks lying side by side in a 16-wide luminance buffer do
      // not overwrite each other.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(output + (4 * half + r) * stride), bytes);
    }
  }
#else
  idctScalar(component, output, stride);
#endif
}

// Expects a decoder filled with zeros, because the defined flags, defaultTablesBuilt and
// restartInterval are used without being set first. The decoder keeps pointers into data, which
// must stay in place until picJpegDecode has finished.
int picJpegParseHeader(picJpegDecoder* decoder, const uint8_t* data, uint32_t size) {
  if (!decoder || !data || size < 2 || data[0] != 0xFF || data[1] != 0xD8) return -1;
  decoder->dataStart = data + 2;
  decoder->dataLength = size - 2;
  decoder->dataEnd = data + size;
  decoder->position = decoder->dataStart;
  return picJpegParseMarkers(decoder);
}

// Either output may be null. With a null decoder neither is written, so callers should initialise
// them.
void picJpegGetSize(const picJpegDecoder* decoder, uint32_t* width, uint32_t* height) {
  if (!decoder) return;
  if (width) *width = decoder->width;
  if (height) *height = decoder->height;
}

// Needs a successful picJpegParseHeader first. Works MCU by MCU: decode the blocks into the small
// sample buffers, convert the visible part into destination, then handle a restart if one is due.
// After a failure the destination may be partly written. Format 4 selects four bytes per pixel,
// any other value three.
int picJpegDecode(picJpegDecoder* d, int format, uint8_t* destination, uint64_t capacity) {
  if (!d || !destination || !d->position || d->width == 0 || d->height == 0) return -1;
  const unsigned bpp = format == 4 ? 4 : 3;
  const uint32_t w = d->width, h = d->height;
  // Both sides come from 16-bit fields, so the product in 64 bits cannot overflow.
  if (uint64_t(w) * h * bpp > capacity) return -1;
  d->destinations[0] = destination;

  // MCU shape from the luminance sampling factors.
  int H = d->components[0].h, V = d->components[0].v;
  int lumaBlocks, mcuW, mcuH, stride;
  // Where each luminance block starts in the sample buffer. For 2 × 2 the stride is 16, so the
  // lower blocks begin eight rows down, at 8 × 16 = 128 and 136.
  int offsets[4] = {0, 0, 0, 0};
  // The factors are 1 or 2 at this point, so this holds only when both are 1.
  if ((H | V) == 1) {
    lumaBlocks = 1, mcuW = 8, mcuH = 8, stride = 8;
  } else if (H == 1) {
    lumaBlocks = 2, mcuW = 8, mcuH = 16, stride = 8, offsets[1] = 64;
  } else if (V == 2) {
    lumaBlocks = 4, mcuW = 16, mcuH = 16, stride = 16, offsets[1] = 8, offsets[2] = 128, offsets[3] = 136;
  } else {
    lumaBlocks = 2, mcuW = 16, mcuH = 8, stride = 16, offsets[1] = 8;
  }
  const int chromaShiftX = mcuW == 16 ? 1 : 0, chromaShiftY = mcuH == 16 ? 1 : 0;

  BitReader r{d->position, d->dataEnd, 0, 0, 0};
  d->nextRestart = 0;
  picJpegResync(d, r);
  picJpegComponent* Y = &d->components[0];
  picJpegComponent* Cb = &d->components[1];
  picJpegComponent* Cr = &d->components[2];
  // Rounded up so that a partial MCU at the edge is decoded too: 17 pixels at 16 per MCU need two.
  const uint32_t mcuRows = (h + mcuH - 1) / mcuH, mcuCols = (w + mcuW - 1) / mcuW;

  for (uint32_t my = 0; my < mcuRows; ++my) {
    for (uint32_t mx = 0; mx < mcuCols; ++mx) {
      // The stream holds all luminance blocks of an MCU first, then Cb, then Cr, and the decoding
      // must follow that order.
      for (int b = 0; b < lumaBlocks; ++b) {
        int last = picJpegDecodeBlock(r, Y);
        if (last < 0) return -1;
        if (last == 0) fillDc(Y, d->luminance + offsets[b], stride);
        else picJpegIdctFloat(Y, d->luminance + offsets[b], stride);
      }
      int last = picJpegDecodeBlock(r, Cb);
      if (last < 0) return -1;
      if (last == 0) fillDc(Cb, d->cb, 8);
      else picJpegIdctFloat(Cb, d->cb, 8);
      last = picJpegDecodeBlock(r, Cr);
      if (last < 0) return -1;
      if (last == 0) fillDc(Cr, d->cr, 8);
      else picJpegIdctFloat(Cr, d->cr, 8);
      // Padding always sits behind the real bits, so holding fewer bits than were padded means
      // some padding was consumed: with 16 supplied and 10 left, 6 were used.
      if (r.count < r.padBits) return -1;  // the MCU needed bits the data does not have

      // Colour conversion of the part of the MCU inside the picture.
      uint32_t x0 = mx * mcuW, y0 = my * mcuH;
      // MCUs at the right and bottom edges reach past the picture. With a width of 17 the second
      // MCU starts at 16 and contributes one column.
      int cols = int(w - x0 < uint32_t(mcuW) ? w - x0 : uint32_t(mcuW));
      int rows = int(h - y0 < uint32_t(mcuH) ? h - y0 : uint32_t(mcuH));
      for (int y = 0; y < rows; ++y) {
        uint8_t* o = destination + ((size_t(y0) + size_t(y)) * w + x0) * bpp;
        // With halved vertical chroma, sample rows 0 and 1 both use chroma row 0, rows 2 and 3 use
        // row 1, and so on.
        convertRow(o, d->luminance + y * stride, d->cb + (y >> chromaShiftY) * 8, d->cr + (y >> chromaShiftY) * 8,
                   cols, chromaShiftX, bpp);
      }

      // No restart marker is required after the last MCU, even when the interval ends exactly
      // there.
      bool more = my + 1 < mcuRows || mx + 1 < mcuCols;
      if (d->mcusToGo > 0 && --d->mcusToGo == 0 && more) {
        // The order matters: backUp uses the bit counts to find the marker's place, picJpegResync
        // then clears them, and the search starts from the corrected position.
        backUp(r, d->position);
        picJpegResync(d, r);
        if (picJpegNextRestartMarker(d, r) != 0) return -1;
      }
    }
  }
  // One past the last pixel written; entry 0 holds the start.
  d->destinations[1] = destination + size_t(w) * h * bpp;
  return 0;
}

// Reads the file into picSharedBuffer, decodes into picWorkBuffer and then swaps, since the
// compressed data has to stay intact while pixels are written. Returns 1 on success and 0 on
// failure, and fills in the picture only on success.
int picJpegRead(kwFileHandle file, picPicture* picture, int size, int reserved) {
  (void)reserved;
  if (!file || !picture || size < 0 || !picSharedBuffer || !picWorkBuffer) return 0;
  // The whole file must fit into the buffer it is read into.
  if (uint32_t(size) > picBufferSize) return 0;
  if (kwFileRead(picSharedBuffer, uint32_t(size), 1, file) != uint32_t(size) || size == 0) return 0;
  // The decoder state is large (tables and samples); keep it off the stack.
  static picJpegDecoder decoder;
  // The decoder is static and still holds the tables of the previous picture, which must not count
  // as defined for this one. Because it is shared, calls must not overlap.
  std::memset(&decoder, 0, sizeof decoder);
  if (picJpegParseHeader(&decoder, picSharedBuffer, uint32_t(size)) != 0) return 0;
  uint32_t w = 0, h = 0;
  picJpegGetSize(&decoder, &w, &h);
  // The size is checked before any decoding; the 4 is the bytes per pixel asked for below.
  if (!picCheckSize("picJpegRead", w, h, 4)) return 0;
  if (picJpegDecode(&decoder, 4, picWorkBuffer, picBufferSize) != 0) return 0;
  picSwapBuffers(picSharedBuffer, picWorkBuffer, w * h * 4);
  picture->width = int32_t(w);
  picture->height = int32_t(h);
  picture->depth = 1;
  picture->bytesPerPixel = 4;
  picture->format = picFormatArgb32;
  picture->palette = nullptr;
  // Read after the swap, so the order of these steps matters. The pixels stay in the shared
  // buffer, which the next call uses for its file data, so they must be used or copied before
  // then.
  picture->pixels = picSharedBuffer;
  return 1;
}

int picJpegLoad(const char* name, picPicture* picture, int reserved) {
  (void)reserved;
  if (!name) return 0;
  kwFileHandle file = kwFileOpen(name);
  if (!file) return 0;
  uint32_t size = kwFileGetLength(file);
  // picJpegRead takes the size as an int, so larger files are refused before the cast could turn
  // the size negative.
  int result = size <= 0x7FFFFFFFu ? picJpegRead(file, picture, int(size), 0) : 0;
  // Reached whether the decoding worked or not, so an opened file is closed on both outcomes.
  kwFileClose(file);
  return result;
}
