// Zlib and deflate decoding. Codes are first laid out as the bit-by-bit tree whose
// shape decides which code sets are refused and what unused codes decode to; the
// tree is then flattened into lookup tables (a primary table and small subtables) so
// that a symbol costs one or two lookups. A 64-bit bit buffer is refilled eight bytes
// at a time while the input lasts; near the end of the input or of the output room a
// careful path checks every read.
#include "engine/picture/inflate.h"

#include <cstdlib>
#include <cstring>

namespace {

// ---- Byte array --------------------------------------------------------------------

int growTo(picPngByteArray* a, size_t capacity) {
  void* p = std::realloc(a->data, capacity ? capacity : 1);
  if (!p) return 0;
  a->data = static_cast<unsigned char*>(p);
  a->capacity = capacity;
  return 1;
}

// Room for at least `needed` bytes by the array's growth rule.
int ensureCapacity(picPngByteArray* a, size_t needed) {
  if (needed <= a->capacity) return 1;
  size_t capacity = needed;
  if (needed / 2 <= a->capacity && needed <= SIZE_MAX / 3 * 2) capacity = needed + needed / 2;
  return growTo(a, capacity);
}

// ---- Tables of the format ------------------------------------------------------------

const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

const unsigned kLitLenSymbols = 288, kDistSymbols = 32, kCodeLengthSymbols = 19;

// ---- Huffman trees -------------------------------------------------------------------

// Tree of n symbols: 2 × n entries, two per node; an entry below n is a symbol, n or
// more points to node (entry − n). Builds the canonical codes of the lengths and walks
// each from its most significant bit. 0, or 55 when the code set does not fit: a node
// number past the tree's room, or a code that runs into one placed before it.
int picHuffmanBuildTree(uint16_t* tree, const uint8_t* lengths, unsigned n) {
  unsigned count[16] = {0}, next[16] = {0};
  for (unsigned s = 0; s < n; ++s) ++count[lengths[s]];
  count[0] = 0;
  unsigned code = 0;
  for (unsigned bits = 1; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  const uint16_t unfilled = 0xFFFF;
  for (unsigned i = 0; i < 2 * n; ++i) tree[i] = unfilled;
  unsigned lastNode = 0;
  for (unsigned s = 0; s < n; ++s) {
    unsigned len = lengths[s];
    if (!len) continue;
    unsigned c = next[len]++;
    unsigned node = 0;
    for (unsigned i = 0; i < len; ++i) {
      if (node + 2 > n) return picZlibErrorTreeOverfull;
      uint16_t& e = tree[2 * node + ((c >> (len - 1 - i)) & 1)];
      if (i + 1 == len) {
        if (e != unfilled) return picZlibErrorTreeOverfull;
        e = static_cast<uint16_t>(s);
      } else if (e == unfilled) {
        e = static_cast<uint16_t>(n + ++lastNode);
        node = lastNode;
      } else if (e < n) {
        return picZlibErrorTreeOverfull;
      } else {
        node = e - n;
      }
    }
  }
  // Codes nobody owns decode as symbol 0.
  for (unsigned i = 0; i < 2 * n; ++i)
    if (tree[i] == unfilled) tree[i] = 0;
  return 0;
}

// Lookup entries (32 bits): code length in bits 0-4, extra-bit count (or subtable
// bits) in 8-11, flags in 12-15, value (literal, base, subtable offset) in 16-31.
enum : uint32_t {
  kLit = 0x1000,
  kSub = 0x2000,
  kEnd = 0x4000,
  kBad = 0x8000,
};
enum TableKind { kLitLenTable, kDistTable, kCodeLengthTable };

uint32_t symbolEntry(TableKind kind, unsigned sym, unsigned len) {
  switch (kind) {
    case kLitLenTable:
      if (sym < 256) return kLit | (sym << 16) | len;
      if (sym == 256) return kEnd | len;
      if (sym > 285) return kBad | len;
      return (uint32_t(kLengthBase[sym - 257]) << 16) | (uint32_t(kLengthExtra[sym - 257]) << 8) | len;
    case kDistTable:
      if (sym > 29) return kBad | len;
      return (uint32_t(kDistBase[sym]) << 16) | (uint32_t(kDistExtra[sym]) << 8) | len;
    case kCodeLengthTable:
      break;
  }
  return (sym << 16) | len;
}

const unsigned kLitLenBits = 11, kDistBits = 8, kCodeLengthBits = 7;
const unsigned kLitLenTableSize = (1u << kLitLenBits) + kLitLenSymbols * 16;
const unsigned kDistTableSize = (1u << kDistBits) + kDistSymbols * 128;

struct TableBuilder {
  const uint16_t* tree;
  unsigned n;
  TableKind kind;
  uint32_t* table;
  unsigned used;

  unsigned depth(unsigned node) const {
    unsigned best = 0;
    for (unsigned b = 0; b < 2; ++b) {
      unsigned e = tree[2 * node + b];
      unsigned d = e < n ? 1 : 1 + depth(e - n);
      if (d > best) best = d;
    }
    return best;
  }

  // Fills the table of `bits` bits at base for the subtree at node, whose codes have
  // already used `above` bits.
  void fill(unsigned node, unsigned level, unsigned prefix, unsigned base, unsigned bits, unsigned above) {
    for (unsigned b = 0; b < 2; ++b) {
      unsigned e = tree[2 * node + b];
      unsigned d = level + 1, p = prefix | (b << level);
      if (e < n) {
        uint32_t entry = symbolEntry(kind, e, above + d);
        for (unsigned i = p; i < (1u << bits); i += 1u << d) table[base + i] = entry;
      } else if (d < bits) {
        fill(e - n, d, p, base, bits, above);
      } else {
        unsigned subBits = depth(e - n);
        unsigned offset = used;
        used += 1u << subBits;
        table[base + p] = kSub | (offset << 16) | (subBits << 8);
        fill(e - n, 0, 0, offset, subBits, above + d);
      }
    }
  }
};

// Builds the tree of the lengths, then its lookup table: 0 or 55.
int picHuffmanFromLengths(uint32_t* table, unsigned bits, const uint8_t* lengths, unsigned n, TableKind kind) {
  uint16_t tree[2 * kLitLenSymbols];
  int error = picHuffmanBuildTree(tree, lengths, n);
  if (error) return error;
  TableBuilder builder{tree, n, kind, table, 1u << bits};
  builder.fill(0, 0, 0, 0, bits, 0);
  return 0;
}

struct FixedTables {
  uint32_t litLen[kLitLenTableSize];
  uint32_t dist[kDistTableSize];
  FixedTables() {
    uint8_t lengths[kLitLenSymbols];
    for (unsigned i = 0; i < kLitLenSymbols; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    picHuffmanFromLengths(litLen, kLitLenBits, lengths, kLitLenSymbols, kLitLenTable);
    for (unsigned i = 0; i < kDistSymbols; ++i) lengths[i] = 5;
    picHuffmanFromLengths(dist, kDistBits, lengths, kDistSymbols, kDistTable);
  }
};

const FixedTables& fixedTables() {
  static const FixedTables tables;
  return tables;
}

// The fixed codes' lookup tables, built once.
const uint32_t* picHuffmanFixedLitLen() { return fixedTables().litLen; }
const uint32_t* picHuffmanFixedDist() { return fixedTables().dist; }

// ---- Bit input -----------------------------------------------------------------------

// Least significant bit of each byte first. Past the end of the input the buffer is
// filled with zero bytes, counted in `pad`, so that the position stays exact.
struct BitReader {
  const unsigned char* in;
  const unsigned char* end;
  const unsigned char* p;
  uint64_t buf;
  unsigned cnt;
  uint64_t pad;
  uint64_t totalBits;

  uint64_t position() const { return (uint64_t(p - in) + pad) * 8 - cnt; }
  bool has(unsigned bits) const { return position() + bits <= totalBits; }

  void refillFast() {
    uint64_t word;
    std::memcpy(&word, p, 8);
    buf |= word << cnt;
    p += (63 - cnt) >> 3;
    cnt |= 56;
  }
  void refill() {
    if (end - p >= 8) {
      refillFast();
      return;
    }
    while (cnt <= 56) {
      uint64_t byte = 0;
      if (p < end) byte = *p++; else ++pad;
      buf |= byte << cnt;
      cnt += 8;
    }
  }
  unsigned peek(unsigned bits) const { return unsigned(buf & ((uint64_t(1) << bits) - 1)); }
  void drop(unsigned bits) {
    buf >>= bits;
    cnt -= bits;
  }
  unsigned read(unsigned bits) {
    if (cnt < bits) refill();
    unsigned v = peek(bits);
    drop(bits);
    return v;
  }
  void seekByte(size_t offset) {
    p = in + offset;
    buf = 0;
    cnt = 0;
    pad = 0;
  }
};

// Reads n bits (up to 25), least significant bit first.
unsigned picReadBitsLsb(BitReader& br, unsigned n) { return br.read(n); }

uint32_t lookup(const uint32_t* table, unsigned bits, uint64_t buf) {
  uint32_t e = table[buf & ((1u << bits) - 1)];
  if (e & kSub) e = table[(e >> 16) + ((buf >> bits) & ((1u << ((e >> 8) & 15)) - 1))];
  return e;
}

// Decodes one symbol with the careful checks: the entry, or 0 when its code would need
// bits past the end of the input (the tree walk then stops at the end, never past it).
uint32_t picHuffmanDecodeSymbol(BitReader& br, const uint32_t* table, unsigned bits) {
  if (br.cnt < 15) br.refill();
  uint32_t e = lookup(table, bits, br.buf);
  unsigned len = e & 31;
  if (!br.has(len)) return 0;
  br.drop(len);
  return e;
}

// ---- Blocks --------------------------------------------------------------------------

struct Inflater {
  BitReader br;
  picPngByteArray* out;
  size_t maxOutput;
  uint32_t litLen[kLitLenTableSize];
  uint32_t dist[kDistTableSize];

  // Room for count more bytes: 0, 100 or 83.
  int reserve(size_t count) {
    if (count > maxOutput || out->size > maxOutput - count) return picZlibErrorOutputLimit;
    return ensureCapacity(out, out->size + count) ? 0 : picZlibErrorMemory;
  }

  int picInflateStored() {
    br.drop(br.cnt & 7);
    size_t at = size_t(br.position() / 8);
    size_t size = size_t(br.end - br.in);
    if (size - at < 5) return picZlibErrorNoData;
    const unsigned char* q = br.in + at;
    unsigned len = q[0] | (q[1] << 8), nlen = q[2] | (q[3] << 8);
    if (len + nlen != 65535) return picZlibErrorStoredLength;
    if (int error = reserve(len)) return error;
    if (size - at - 4 < len) return picZlibErrorStoredPastEnd;
    if (len) std::memcpy(out->data + out->size, q + 4, len);
    out->size += len;
    br.seekByte(at + 4 + len);
    return 0;
  }

  int picInflateDynamicTrees() {
    if (br.cnt < 14) br.refill();
    if (!br.has(14)) return picZlibErrorTreeHeader;
    unsigned hlit = picReadBitsLsb(br, 5) + 257, hdist = picReadBitsLsb(br, 5) + 1, hclen = picReadBitsLsb(br, 4) + 4;
    if (!br.has(hclen * 3)) return picZlibErrorTreeBits;
    uint8_t clLengths[kCodeLengthSymbols] = {0};
    for (unsigned i = 0; i < hclen; ++i) clLengths[kCodeLengthOrder[i]] = uint8_t(picReadBitsLsb(br, 3));
    uint32_t clTable[1u << kCodeLengthBits];
    if (int error = picHuffmanFromLengths(clTable, kCodeLengthBits, clLengths, kCodeLengthSymbols, kCodeLengthTable))
      return error;

    uint8_t lengths[kLitLenSymbols + kDistSymbols] = {0};
    unsigned total = hlit + hdist, i = 0;
    while (i < total) {
      uint32_t e = picHuffmanDecodeSymbol(br, clTable, kCodeLengthBits);
      if (!e) return picZlibErrorBadCode;
      unsigned sym = e >> 16;
      if (sym < 16) {
        lengths[i++] = uint8_t(sym);
        continue;
      }
      unsigned value = 0, repeat;
      if (sym == 16) {
        if (i == 0) return picZlibErrorNoPrevious;
        if (!br.has(2)) return picZlibErrorTreeBits;
        repeat = 3 + picReadBitsLsb(br, 2);
        if (repeat > total - i) return picZlibErrorRepeatTooLong;
        value = lengths[i - 1];
      } else if (sym == 17) {
        if (!br.has(3)) return picZlibErrorTreeBits;
        repeat = 3 + picReadBitsLsb(br, 3);
        if (repeat > total - i) return picZlibErrorZerosTooLong17;
      } else if (sym == 18) {
        if (!br.has(7)) return picZlibErrorTreeBits;
        repeat = 11 + picReadBitsLsb(br, 7);
        if (repeat > total - i) return picZlibErrorZerosTooLong18;
      } else {
        return picZlibErrorBadLengthSymbol;
      }
      std::memset(lengths + i, int(value), repeat);
      i += repeat;
    }
    if (lengths[256] == 0) return picZlibErrorNoEndOfBlock;
    uint8_t litLengths[kLitLenSymbols] = {0}, distLengths[kDistSymbols] = {0};
    std::memcpy(litLengths, lengths, hlit);
    std::memcpy(distLengths, lengths + hlit, hdist);
    if (int error = picHuffmanFromLengths(litLen, kLitLenBits, litLengths, kLitLenSymbols, kLitLenTable))
      return error;
    return picHuffmanFromLengths(dist, kDistBits, distLengths, kDistSymbols, kDistTable);
  }

  int picInflateHuffman(bool fixed) {
    if (!fixed) {
      if (int error = picInflateDynamicTrees()) return error;
    }
    const uint32_t* lt = fixed ? picHuffmanFixedLitLen() : litLen;
    const uint32_t* dt = fixed ? picHuffmanFixedDist() : dist;
    for (;;) {
      int fast = fastPath(lt, dt);
      if (fast >= 0) return fast;
      // One symbol with every check.
      uint32_t e = picHuffmanDecodeSymbol(br, lt, kLitLenBits);
      if (!e || (e & kBad)) return picZlibErrorBadCode;
      if (e & kLit) {
        if (int error = reserve(1)) return error;
        out->data[out->size++] = static_cast<unsigned char>(e >> 16);
        continue;
      }
      if (e & kEnd) return 0;
      unsigned extra = (e >> 8) & 15;
      if (!br.has(extra)) return picZlibErrorExtraBits;
      unsigned length = (e >> 16) + picReadBitsLsb(br, extra);
      uint32_t d = picHuffmanDecodeSymbol(br, dt, kDistBits);
      if (!d || (d & kBad)) return picZlibErrorBadDistance;
      extra = (d >> 8) & 15;
      if (!br.has(extra)) return picZlibErrorExtraBits;
      unsigned distance = (d >> 16) + picReadBitsLsb(br, extra);
      if (distance > out->size) return picZlibErrorNoData;
      if (int error = reserve(length)) return error;
      unsigned char* o = out->data + out->size;
      const unsigned char* src = o - distance;
      for (unsigned k = 0; k < length; ++k) o[k] = src[k];
      out->size += length;
    }
  }

  int fastPath(const uint32_t* lt, const uint32_t* dt);

  int run() {
    for (;;) {
      if (br.cnt < 3) br.refill();
      if (!br.has(3)) return picZlibErrorNoData;
      unsigned final = picReadBitsLsb(br, 1), type = picReadBitsLsb(br, 2);
      int error;
      if (type == 3) return picZlibErrorBlockType;
      if (type == 0) error = picInflateStored();
      else error = picInflateHuffman(type == 1);
      if (error) return error;
      if (final) return 0;
    }
  }
};

// Copies a match of length bytes from distance back; may write up to 7 bytes past the
// match, inside the array's capacity.
inline unsigned char* copyMatch(unsigned char* o, unsigned distance, unsigned length) {
  const unsigned char* src = o - distance;
  unsigned char* stop = o + length;
  if (distance >= 8) {
    do {
      uint64_t w;
      std::memcpy(&w, src, 8);
      std::memcpy(o, &w, 8);
      o += 8;
      src += 8;
    } while (o < stop);
  } else if (distance == 1) {
    std::memset(o, *src, length);
  } else {
    // A pattern of period d also repeats every multiple of d: once one multiple of at
    // least 8 lies behind, copy eight bytes at a time from there.
    unsigned period = distance * ((8 + distance - 1) / distance);
    unsigned head = period - distance < length ? period - distance : length;
    for (unsigned i = 0; i < head; ++i) o[i] = src[i];
    o += head;
    src = o - period;
    while (o < stop) {
      uint64_t w;
      std::memcpy(&w, src, 8);
      std::memcpy(o, &w, 8);
      o += 8;
      src += 8;
    }
  }
  return stop;
}

// Decodes while at least 8 input bytes and room for a longest match (and the copy's
// overrun) remain, so every bit is real input and no write needs a check. -1 when it
// leaves for the careful path, 0 at the end of the block, or an error.
int Inflater::fastPath(const uint32_t* lt, const uint32_t* dt) {
  unsigned char* const base = out->data;
  unsigned char* o = base + out->size;
  const size_t room = out->capacity < maxOutput ? out->capacity : maxOutput;
  const size_t margin = 258 + 8;
  if (room < margin) return -1;
  unsigned char* const safeEnd = base + (room - margin);
  // The bit buffer in locals: the output writes may alias any member.
  const unsigned char* p = br.p;
  const unsigned char* const inEnd = br.end;
  uint64_t buf = br.buf;
  unsigned cnt = br.cnt;
  auto refill = [&]() {
    uint64_t word;
    std::memcpy(&word, p, 8);
    buf |= word << cnt;
    p += (63 - cnt) >> 3;
    cnt |= 56;
  };
  auto drop = [&](unsigned n) {
    buf >>= n;
    cnt -= n;
  };
  int result = -1;
  while (o < safeEnd && inEnd - p >= 8) {
    refill();
    uint32_t e = lookup(lt, kLitLenBits, buf);
    if (e & kLit) {
      drop(e & 31);
      *o++ = static_cast<unsigned char>(e >> 16);
      e = lookup(lt, kLitLenBits, buf);
      if (e & kLit) {
        drop(e & 31);
        *o++ = static_cast<unsigned char>(e >> 16);
        continue;
      }
      // The first literal used at most 15 bits: 41 are left for this symbol, its extra
      // bits and a distance with its extra bits, which would need 48; refill first.
      if (inEnd - p < 8) break;
      refill();
    }
    drop(e & 31);
    if (e & (kEnd | kBad)) {
      result = (e & kEnd) ? 0 : picZlibErrorBadCode;
      break;
    }
    unsigned extra = (e >> 8) & 15;
    unsigned length = (e >> 16) + unsigned(buf & ((uint64_t(1) << extra) - 1));
    drop(extra);
    uint32_t d = lookup(dt, kDistBits, buf);
    drop(d & 31);
    if (d & kBad) {
      result = picZlibErrorBadDistance;
      break;
    }
    extra = (d >> 8) & 15;
    unsigned distance = (d >> 16) + unsigned(buf & ((uint64_t(1) << extra) - 1));
    drop(extra);
    if (distance > size_t(o - base)) {
      result = picZlibErrorNoData;
      break;
    }
    o = copyMatch(o, distance, length);
  }
  br.p = p;
  br.buf = buf;
  br.cnt = cnt;
  out->size = size_t(o - base);
  return result;
}

}  // namespace

// ---- Public --------------------------------------------------------------------------

picZlibSettings picZlibDefaultSettings() {
  picZlibSettings s;
  s.checkAdler32 = 1;
  s.maxOutput = size_t(256) << 20;
  s.customZlib = nullptr;
  s.customInflate = nullptr;
  s.customContext = nullptr;
  return s;
}

void picByteArrayInit(picPngByteArray* a) {
  a->data = nullptr;
  a->size = 0;
  a->capacity = 0;
}

int picByteArrayResize(picPngByteArray* a, size_t size) {
  if (!ensureCapacity(a, size)) return 0;
  a->size = size;
  return 1;
}

int picByteArrayReserve(picPngByteArray* a, size_t capacity) {
  if (capacity <= a->capacity) return 1;
  return growTo(a, capacity);
}

void picByteArrayFree(picPngByteArray* a) {
  std::free(a->data);
  picByteArrayInit(a);
}

int picInflate(picPngByteArray* out, const unsigned char* in, size_t size, size_t maxOutput) {
  Inflater* inflater = static_cast<Inflater*>(std::malloc(sizeof(Inflater)));
  if (!inflater) return picZlibErrorMemory;
  inflater->br = BitReader{in, in + size, in, 0, 0, 0, uint64_t(size) * 8};
  inflater->out = out;
  inflater->maxOutput = maxOutput;
  int error = inflater->run();
  std::free(inflater);
  return error;
}

int picZlibDecompress(picPngByteArray* out, const unsigned char* in, size_t size, const picZlibSettings* settings) {
  picZlibSettings defaults = picZlibDefaultSettings();
  if (!settings) settings = &defaults;
  if (settings->customZlib) return settings->customZlib(out, in, size, settings);
  if (size < 2) return picZlibErrorTooShort;
  if ((in[0] * 256u + in[1]) % 31 != 0) return picZlibErrorHeaderCheck;
  if ((in[0] & 15) != 8 || (in[0] >> 4) > 7) return picZlibErrorMethod;
  if ((in[1] >> 5) & 1) return picZlibErrorDictionary;
  int error = settings->customInflate ? settings->customInflate(out, in + 2, size - 2, settings)
                                      : picInflate(out, in + 2, size - 2, settings->maxOutput);
  if (error) return error;
  if (settings->checkAdler32) {
    if (size < 6) return picZlibErrorAdler;
    const unsigned char* t = in + size - 4;
    uint32_t stored = (uint32_t(t[0]) << 24) | (uint32_t(t[1]) << 16) | (uint32_t(t[2]) << 8) | t[3];
    if (picAdler32(1, out->data, out->size) != stored) return picZlibErrorAdler;
  }
  return 0;
}

uint32_t picAdler32(uint32_t start, const unsigned char* data, size_t length) {
  uint32_t s1 = start & 0xFFFF, s2 = start >> 16;
  while (length > 0) {
    size_t block = length < 5550 ? length : 5550;
    length -= block;
    while (block >= 8) {
      s1 += data[0]; s2 += s1;
      s1 += data[1]; s2 += s1;
      s1 += data[2]; s2 += s1;
      s1 += data[3]; s2 += s1;
      s1 += data[4]; s2 += s1;
      s1 += data[5]; s2 += s1;
      s1 += data[6]; s2 += s1;
      s1 += data[7]; s2 += s1;
      data += 8;
      block -= 8;
    }
    while (block--) {
      s1 += *data++;
      s2 += s1;
    }
    s1 %= 65521;
    s2 %= 65521;
  }
  return (s2 << 16) | s1;
}
