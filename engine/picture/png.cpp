// PNG decoding. The file is walked once: the header is checked and the size limits
// applied before anything else is allocated, the chunks are checked and the image data
// gathered, then it is inflated into one buffer of exactly the size the header implies,
// unfiltered in place and converted row by row into the output.
#include "engine/picture/png.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/framework/framework.h"
#include "engine/picture/picture.h"

namespace {

// Builds the value byte by byte, so it works at any alignment and on any host. PNG stores lengths,
// sizes and CRCs high byte first: 00 00 01 2C gives 300.
uint32_t be32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
unsigned be16(const unsigned char* p) { return (unsigned(p[0]) << 8) | p[1]; }

// ---- CRC-32 of the PNG chunks (reflected 0xEDB88320, slice by 8) -------------------

struct CrcTables {
  // t[0] steps the CRC by one byte. t[s][i] is the effect of byte i once s more zero bytes have
  // passed through, which lets eight bytes be folded in with eight independent lookups.
  uint32_t t[8][256];
  CrcTables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    // Each table is derived from the one before it, so t[0] must be complete and s must count
    // upwards.
    for (int s = 1; s < 8; ++s)
      for (uint32_t i = 0; i < 256; ++i) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  }
};

// Takes whole groups of eight through the sliced tables and the rest one byte at a time: 17 bytes
// are two groups and one single step. For n of 0 the two inversions cancel and the result is 0.
uint32_t pngCrc(const unsigned char* p, size_t n) {
  // Built on the first call and reused by later ones.
  static const CrcTables tables;
  const auto& t = tables.t;
  uint32_t c = 0xFFFFFFFFu;
  while (n >= 8) {
    // The running CRC is mixed into the first four bytes, read low byte first because this CRC is
    // reflected. p[0] has seven bytes after it in the group and so uses t[7]; p[7] has none and
    // uses t[0].
    uint32_t lo = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
        t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    p += 8;
    n -= 8;
  }
  while (n--) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// 1 when the CRC after the chunk's data differs from the one over its type and data.
bool picPngChunkCrcBad(const unsigned char* chunk, uint32_t length) {
  // The length field is not covered, hence the start at chunk + 4 and the 4 extra bytes for the
  // type. The caller must already have checked that length + 12 bytes exist from chunk on.
  return pngCrc(chunk + 4, size_t(length) + 4) != be32(chunk + 8 + length);
}

// ---- Decoder object -------------------------------------------------------------------

const size_t kTextBudget = size_t(1) << 20;  // decompressed text kept per file

struct picPngText {
  std::string key, text;
};
struct picPngIText {
  std::string key, language, translatedKey, text;
};

// What one file says about itself. inspect fills in the header's part and readChunk the rest; the
// converter then reads colour as its input mode, so the palette and the transparent key have to be
// complete before conversion starts.
struct picPngInfo {
  int compression = 0, filter = 0, interlace = 0;
  // The palette stays null until a PLTE chunk makes ensurePalette allocate it.
  picPngColourMode colour = {0, 0, nullptr, 0, 0, 0, 0, 0};
  int backgroundDefined = 0;
  unsigned backgroundRed = 0, backgroundGreen = 0, backgroundBlue = 0;
  std::vector<picPngText> texts;
  std::vector<picPngIText> itexts;
  int timeDefined = 0;
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int physDefined = 0;
  uint32_t physX = 0, physY = 0;
  unsigned physUnit = 0;
  // Shared by all compressed texts of the file and drawn down by inflateText. Uncompressed text is
  // not charged, as it cannot be longer than its own chunk.
  size_t textLeft = kTextBudget;
};

class picPngDecoderBase {
 public:
  virtual ~picPngDecoderBase() {}
  // Fixed choices of this program.
  int checkCrc = 1, checkAdler = 1, convert = 1, readText = 1, keepUnknown = 0;
  // picPngDecodeRaw replaces the type and depth of this default. A decode to the library's 32-bit
  // words does not consult it.
  picPngColourMode requested = {picPngRgba, 8, nullptr, 0, 0, 0, 0, 0};
  picPngInfo info;
  int error = 0;
};

class picPngDecoder : public picPngDecoderBase {
 public:
  // Both palettes are released with std::free, so they must come from malloc or calloc and belong
  // to this object alone. Since decoders here live on the stack, the palette is also released when
  // a decode fails or throws.
  ~picPngDecoder() override {
    std::free(requested.palette);
    std::free(info.colour.palette);
  }
};

// ---- Colour modes ---------------------------------------------------------------------

unsigned channelsOf(int colourType) {
  // An unknown type falls through to 0, which makes picPngBitsPerPixel return 0 and producible
  // refuse the mode.
  switch (colourType) {
    case picPngGrey:
    case picPngPalette: return 1;
    case picPngGreyAlpha: return 2;
    case picPngRgb: return 3;
    case picPngRgba: return 4;
  }
  return 0;
}

// Modes are equal when the same bytes mean the same pixels in both: type, depth, transparent key
// and every palette entry with its alpha. kindFor takes equality as leave to copy the file's
// pixels unconverted.
bool sameMode(const picPngColourMode& a, const picPngColourMode& b) {
  if (a.colourType != b.colourType || a.bitDepth != b.bitDepth || a.keyDefined != b.keyDefined) return false;
  if (a.keyDefined && (a.keyRed != b.keyRed || a.keyGreen != b.keyGreen || a.keyBlue != b.keyBlue)) return false;
  if (a.paletteSize != b.paletteSize) return false;
  // The size test comes first so that memcmp is not handed null palettes.
  return a.paletteSize == 0 || std::memcmp(a.palette, b.palette, size_t(a.paletteSize) * 4) == 0;
}

// ---- Header and chunks -----------------------------------------------------------------

int inspect(picPngInfo& info, unsigned& width, unsigned& height, const unsigned char* data, size_t size) {
  // Looks at the first 33 bytes alone, so it serves both picPngInspect and the full decode, which
  // carries on at offset 33. The width and height are set once every check has passed, while some
  // info fields may already be filled when an error returns.
  if (size == 0 || !data) return picPngErrorNoInput;
  // 8 bytes of signature, then the header chunk: 4 of length, 4 of type, 13 of data and 4 of CRC.
  if (size < 33) return picPngErrorTooSmall;
  static const unsigned char signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (std::memcmp(data, signature, 8) != 0) return picPngErrorSignature;
  if (std::memcmp(data + 12, "IHDR", 4) != 0) return picPngErrorNoHeader;
  unsigned w = be32(data + 16), h = be32(data + 20);
  int depth = data[24], type = data[25];
  info.compression = data[26];
  info.filter = data[27];
  info.interlace = data[28];
  if (w == 0 || h == 0) return picPngErrorZeroSize;
  // The type and 13 data bytes make 17, and the stored CRC follows at 12 + 17 = 29. This
  // comparison is made whatever checkCrc says.
  if (pngCrc(data + 12, 17) != be32(data + 29)) return picPngErrorCrc;
  if (info.compression != 0) return picPngErrorCompression;
  if (info.filter != 0) return picPngErrorFilterMethod;
  if (info.interlace > 1) return picPngErrorInterlace;
  if (int e = picPngCheckColour(type, depth)) return e;
  info.colour.colourType = type;
  info.colour.bitDepth = depth;
  width = w;
  height = h;
  return 0;
}

int ensurePalette(picPngColourMode& mode) {
  // An existing palette is kept, so a second PLTE chunk overwrites entries in place. Room for 256
  // entries of R, G, B, A is taken however few the chunk has.
  if (mode.palette) return 0;
  mode.palette = static_cast<unsigned char*>(std::calloc(256, 4));
  return mode.palette ? 0 : picPngErrorMemory;
}

// Length of the keyword: up to the first 0 byte or the end.
uint32_t keywordLength(const unsigned char* d, uint32_t length) {
  uint32_t k = 0;
  while (k < length && d[k]) ++k;
  return k;
}

// A text field from at up to its 0 byte (or the end); at moves past the 0 byte.
std::string field(const unsigned char* d, uint32_t length, uint32_t& at) {
  // at may already lie past the end: in a chunk of 10 bytes, a field without a 0 byte leaves it at
  // 11. Clamping start then gives an empty string for the next field instead of a read outside the
  // chunk.
  uint32_t start = at < length ? at : length, end = start;
  while (end < length && d[end]) ++end;
  at = end + 1;
  return std::string(reinterpret_cast<const char*>(d + start), end - start);
}

// Inflates compressed text within what is left of the file's text budget; text past
// the budget is dropped, since the decoder keeps text but never uses it.
int inflateText(picPngInfo& info, std::string& text, const unsigned char* z, size_t n) {
  picPngByteArray out;
  picByteArrayInit(&out);
  picZlibSettings settings = picZlibDefaultSettings();
  // The limit is what earlier texts of the same file left over, not a fresh budget for each chunk.
  settings.maxOutput = info.textLeft;
  int e = picZlibDecompress(&out, z, n, &settings);
  if (e == picZlibErrorOutputLimit) e = 0;
  if (!e) {
    text.assign(reinterpret_cast<const char*>(out.data), out.size);
    info.textLeft -= out.size;
  }
  picByteArrayFree(&out);
  return e;
}

int picPngReadTEXt(picPngInfo& info, const unsigned char* d, uint32_t length) {
  uint32_t k = keywordLength(d, length);
  if (k == 0 || k > 79) return picPngErrorKeywordLength;
  // Without a 0 byte k equals length, and the clamp makes the text empty: a chunk of 5 letters
  // gives k = 5, at = 5 and no text.
  uint32_t at = k + 1 < length ? k + 1 : length;
  info.texts.push_back({std::string(reinterpret_cast<const char*>(d), k),
                        std::string(reinterpret_cast<const char*>(d + at), length - at)});
  return 0;
}

int picPngReadZTXt(picPngInfo& info, const unsigned char* d, uint32_t length) {
  uint32_t k = keywordLength(d, length);
  // After the keyword come its 0 byte, a method byte and at least one byte of compressed data, so
  // a 4-letter keyword needs 7 bytes or more. The test must precede the read of d[k + 1], and the
  // 64-bit sum cannot wrap.
  if (uint64_t(k) + 2 >= length) return picPngErrorTextKeyword;
  if (k == 0 || k > 79) return picPngErrorKeywordLength;
  if (d[k + 1] != 0) return picPngErrorTextMethod;
  picPngText t;
  t.key.assign(reinterpret_cast<const char*>(d), k);
  if (int e = inflateText(info, t.text, d + k + 2, length - k - 2)) return e;
  info.texts.push_back(std::move(t));
  return 0;
}

int picPngReadITXt(picPngInfo& info, const unsigned char* d, uint32_t length) {
  if (length < 5) return picPngErrorChunkEnd;
  uint32_t k = keywordLength(d, length);
  // The keyword is followed by its 0 byte, a compression flag and a method byte. Requiring k + 3
  // to lie inside the chunk makes the reads of d[k + 1] and d[k + 2] below valid.
  if (uint64_t(k) + 3 >= length) return picPngErrorTextKeyword;
  if (k == 0 || k > 79) return picPngErrorKeywordLength;
  int compressed = d[k + 1];
  if (d[k + 2] != 0) return picPngErrorTextMethod;
  picPngIText t;
  t.key.assign(reinterpret_cast<const char*>(d), k);
  uint32_t at = k + 3;
  // The two calls must stay in this order, since each moves at on to the next field; whatever
  // follows the second one is the text.
  t.language = field(d, length, at);
  t.translatedKey = field(d, length, at);
  uint32_t start = at < length ? at : length;
  if (compressed) {
    if (int e = inflateText(info, t.text, d + start, length - start)) return e;
  } else {
    t.text.assign(reinterpret_cast<const char*>(d + start), length - start);
  }
  info.itexts.push_back(std::move(t));
  return 0;
}

// One chunk's content; skipped is set for an ancillary chunk that is not read.
int readChunk(picPngInfo& info, const unsigned char* type, const unsigned char* d, uint32_t length,
              std::vector<std::pair<const unsigned char*, uint32_t>>& idat, bool& end, bool& skipped) {
  // d must hold length bytes, which the caller has checked. The content is read before the chunk's
  // CRC is compared, so each branch checks the lengths and counts it depends on; a later error
  // abandons everything gathered here.
  picPngColourMode& c = info.colour;
  auto is = [type](const char* name) { return std::memcmp(type, name, 4) == 0; };
  if (is("IDAT")) {
    // Only the place and length are noted, so the file's bytes must stay where they are until the
    // image data has been inflated.
    if (length) idat.push_back({d, length});
  } else if (is("IEND")) {
    end = true;
  } else if (is("PLTE")) {
    // A remainder is dropped: 10 bytes give 3 entries. Each entry starts opaque and a tRNS chunk
    // after it lowers the alpha, so a PLTE chunk coming later would make its entries opaque again.
    uint32_t entries = length / 3;
    if (entries > 256) return picPngErrorPaletteSize;
    if (int e = ensurePalette(c)) return e;
    for (uint32_t i = 0; i < entries; ++i) {
      c.palette[4 * i] = d[3 * i];
      c.palette[4 * i + 1] = d[3 * i + 1];
      c.palette[4 * i + 2] = d[3 * i + 2];
      c.palette[4 * i + 3] = 255;
    }
    c.paletteSize = entries;
  } else if (is("tRNS")) {
    if (c.colourType == picPngPalette) {
      // Before any PLTE chunk paletteSize is 0, so a tRNS chunk with data fails here rather than
      // writing through a null palette. Fewer alphas than entries are accepted, and the remaining
      // entries stay opaque.
      if (length > c.paletteSize) return picPngErrorPaletteSize;
      for (uint32_t i = 0; i < length; ++i) c.palette[4 * i + 3] = d[i];
    } else if (c.colourType == picPngGrey) {
      if (length != 2) return picPngErrorChunkEnd;
      c.keyDefined = 1;
      // The key is kept in the file's own sample range, 0 to 15 for 4-bit grey. The converter
      // therefore compares it with samples before they are scaled to 8 bits.
      c.keyRed = c.keyGreen = c.keyBlue = be16(d);
    } else if (c.colourType == picPngRgb) {
      if (length != 6) return picPngErrorKeyRgb;
      c.keyDefined = 1;
      c.keyRed = be16(d);
      c.keyGreen = be16(d + 2);
      c.keyBlue = be16(d + 4);
    } else {
      return picPngErrorKeyType;
    }
  } else if (is("bKGD")) {
    if (c.colourType == picPngPalette) {
      if (length != 1) return picPngErrorBackgroundPalette;
      // For a palette image this is an index into the palette, not a colour.
      info.backgroundRed = info.backgroundGreen = info.backgroundBlue = d[0];
    } else if (c.colourType == picPngGrey || c.colourType == picPngGreyAlpha) {
      if (length != 2) return picPngErrorBackgroundGrey;
      info.backgroundRed = info.backgroundGreen = info.backgroundBlue = be16(d);
    } else {
      if (length != 6) return picPngErrorBackgroundRgb;
      info.backgroundRed = be16(d);
      info.backgroundGreen = be16(d + 2);
      info.backgroundBlue = be16(d + 4);
    }
    info.backgroundDefined = 1;
  } else if (is("tEXt")) {
    return picPngReadTEXt(info, d, length);
  } else if (is("zTXt")) {
    return picPngReadZTXt(info, d, length);
  } else if (is("iTXt")) {
    return picPngReadITXt(info, d, length);
  } else if (is("tIME")) {
    if (length != 7) return picPngErrorTimeSize;
    info.timeDefined = 1;
    info.year = be16(d);
    info.month = d[2];
    info.day = d[3];
    info.hour = d[4];
    info.minute = d[5];
    info.second = d[6];
  } else if (is("pHYs")) {
    if (length != 9) return picPngErrorPhysSize;
    info.physDefined = 1;
    info.physX = be32(d);
    info.physY = be32(d + 4);
    info.physUnit = d[8];
  } else {
    // Bit 32 is set in lowercase letters, and a lowercase first letter marks a chunk that a
    // decoder may ignore. The g of gAMA is 0x67, so that chunk is passed over, while an unknown
    // type with a capital first letter stops the decode.
    if (!(type[0] & 32)) return picPngErrorCriticalChunk;
    // Tells the caller to leave out the CRC check too, so damage in a chunk nobody reads does not
    // reject the picture.
    skipped = true;
  }
  return 0;
}

// ---- Scanlines ---------------------------------------------------------------------------

const unsigned kAdam7X[7] = {0, 4, 0, 2, 0, 1, 0}, kAdam7Y[7] = {0, 0, 4, 0, 2, 0, 1};
// With the starts above, these steps place each pass in the picture: pixel x of a row in pass p
// belongs in column kAdam7X[p] + x * kAdam7Dx[p], so pixel 2 of pass 1 goes to column 4 + 2 * 8 =
// 20. layoutPasses and writeImage must use the same tables.
const unsigned kAdam7Dx[7] = {8, 8, 4, 4, 2, 2, 1}, kAdam7Dy[7] = {8, 8, 8, 4, 4, 2, 2};

// One sub-image inside the inflated data. Row y begins with its filter byte at offset + y * (1 +
// rowBytes), and the pixels follow that byte.
struct Pass {
  unsigned width, height;
  size_t rowBytes;  // without the filter byte
  size_t offset;    // of the pass's first filter byte in the image data
};

// The passes of the image (one for a plain image); returns the data size they need.
uint64_t layoutPasses(Pass* passes, unsigned& count, unsigned w, unsigned h, int interlace, unsigned bpp) {
  // passes must have room for seven entries, since an interlaced image fills them all, empty ones
  // included.
  uint64_t total = 0;
  count = interlace ? 7 : 1;
  for (unsigned p = 0; p < count; ++p) {
    Pass& s = passes[p];
    if (interlace) {
      // Counts the columns from the pass's start on, rounding up: for w = 9 pass 0 has (9 + 7) / 8
      // = 2, columns 0 and 8. For w = 4 pass 1 would start at column 4 and is empty; the
      // comparison catches this before the unsigned subtraction could wrap.
      s.width = w > kAdam7X[p] ? (w - kAdam7X[p] + kAdam7Dx[p] - 1) / kAdam7Dx[p] : 0;
      s.height = h > kAdam7Y[p] ? (h - kAdam7Y[p] + kAdam7Dy[p] - 1) / kAdam7Dy[p] : 0;
    } else {
      s.width = w;
      s.height = h;
    }
    // Each row ends on a whole byte: 9 pixels of 2 bits are 18 bits, so 3 bytes.
    s.rowBytes = size_t((uint64_t(s.width) * bpp + 7) / 8);
    s.offset = size_t(total);
    // A pass without columns or rows has no filter bytes in the data either. Counting them would
    // shift the offsets of all later passes.
    if (s.width && s.height) total += uint64_t(s.height) * (1 + s.rowBytes);
  }
  return total;
}

// Picks whichever of left (a), above (b) and upper left (c) lies nearest to a + b - c, with ties
// going to a, then b. For a = 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2 and 6,
// and b is returned.
inline unsigned paeth(int a, int b, int c) {
  int pa = b - c, pb = a - c, pc = pa + pb;
  if (pa < 0) pa = -pa;
  if (pb < 0) pb = -pb;
  if (pc < 0) pc = -pc;
  if (pa <= pb && pa <= pc) return unsigned(a);
  return unsigned(pb <= pc ? b : c);
}

// Unfilters one row in place; prev is the unfiltered row above or null.
int unfilterRow(unsigned char* row, const unsigned char* prev, int type, size_t n, size_t bpp) {
  // n counts the row's bytes without the filter byte, and bpp is the distance to the byte on the
  // left. The loops run from left to right because filters 1, 3 and 4 build on bytes already
  // restored. A missing neighbour counts as 0, and the casts make sums wrap at 256 as the filters
  // require.
  switch (type) {
    case 0: break;
    case 1:
      for (size_t i = bpp; i < n; ++i) row[i] = static_cast<unsigned char>(row[i] + row[i - bpp]);
      break;
    case 2:
      if (prev)
        for (size_t i = 0; i < n; ++i) row[i] = static_cast<unsigned char>(row[i] + prev[i]);
      break;
    case 3:
      if (prev) {
        // The first pixel has no left neighbour, so the average of 0 and the byte above is half
        // that byte.
        for (size_t i = 0; i < bpp && i < n; ++i) row[i] = static_cast<unsigned char>(row[i] + (prev[i] >> 1));
        // The sum is formed as int before it is halved, so 200 and 100 average to 150 without
        // wrapping.
        for (size_t i = bpp; i < n; ++i)
          row[i] = static_cast<unsigned char>(row[i] + ((row[i - bpp] + prev[i]) >> 1));
      } else {
        for (size_t i = bpp; i < n; ++i) row[i] = static_cast<unsigned char>(row[i] + (row[i - bpp] >> 1));
      }
      break;
    case 4:
      if (prev) {
        // With left and upper left both 0 the predictor comes out as the byte above, so adding
        // that byte is enough.
        for (size_t i = 0; i < bpp && i < n; ++i) row[i] = static_cast<unsigned char>(row[i] + prev[i]);
        if (bpp == 4) {
          // Four channels at a time, each with its own left and upper-left byte.
          unsigned a0 = row[0], a1 = row[1], a2 = row[2], a3 = row[3];
          unsigned c0 = prev[0], c1 = prev[1], c2 = prev[2], c3 = prev[3];
          for (size_t i = 4; i + 3 < n; i += 4) {
            unsigned b0 = prev[i], b1 = prev[i + 1], b2 = prev[i + 2], b3 = prev[i + 3];
            a0 = (row[i] + paeth(int(a0), int(b0), int(c0))) & 0xFF;
            a1 = (row[i + 1] + paeth(int(a1), int(b1), int(c1))) & 0xFF;
            a2 = (row[i + 2] + paeth(int(a2), int(b2), int(c2))) & 0xFF;
            a3 = (row[i + 3] + paeth(int(a3), int(b3), int(c3))) & 0xFF;
            row[i] = static_cast<unsigned char>(a0);
            row[i + 1] = static_cast<unsigned char>(a1);
            row[i + 2] = static_cast<unsigned char>(a2);
            row[i + 3] = static_cast<unsigned char>(a3);
            // The bytes above this pixel are the upper-left ones of the next.
            c0 = b0, c1 = b1, c2 = b2, c3 = b3;
          }
        } else {
          for (size_t i = bpp; i < n; ++i)
            row[i] = static_cast<unsigned char>(row[i] + paeth(row[i - bpp], prev[i], prev[i - bpp]));
        }
      } else {
        // With no row above, the predictor reduces to the left byte, which is the same work as
        // filter 1.
        for (size_t i = bpp; i < n; ++i) row[i] = static_cast<unsigned char>(row[i] + row[i - bpp]);
      }
      break;
    default: return picPngErrorFilterType;
  }
  return 0;
}

int unfilterPass(unsigned char* data, const Pass& p, unsigned bpp) {
  // The filters work on bytes, not pixels: 48-bit pixels look back 6 bytes, while 1-, 2- and 4-bit
  // pixels look back one whole byte.
  size_t step = bpp >= 8 ? bpp / 8 : 1;
  // Starts at null for each pass, because the first row of a pass is filtered without a row above;
  // the last row of the pass before it must not be used.
  const unsigned char* prev = nullptr;
  for (unsigned y = 0; y < p.height; ++y) {
    unsigned char* line = data + p.offset + size_t(y) * (1 + p.rowBytes);
    if (int e = unfilterRow(line + 1, prev, line[0], p.rowBytes, step)) return e;
    prev = line + 1;
  }
  return 0;
}

// ---- Conversion --------------------------------------------------------------------------

inline void store32(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The first sample of a byte sits in its highest bits. Index 5 at depth 2 is bit 10, so byte 1 is
// shifted right by 8 - 2 - 2 = 4 and masked with 3. It works for depths up to 8.
unsigned sampleBits(const unsigned char* row, size_t index, unsigned depth) {
  size_t bit = index * depth;
  return (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1u << depth) - 1);
}

// The share of the output each kind of target writes.
enum OutputKind {
  kArgb,     // 32-bit words of the picture library (bytes B, G, R, A)
  kRgba8,    // bytes R, G, B, A
  kRgb8,     // bytes R, G, B
  kGeneric,  // any other requested mode, pixel by pixel
  kRaw,      // the file's own mode, padding bits removed
};

// Turns rows of the file's mode into the output's. in, out, kind and outBpp must be set before
// setup is called, because the byte order of the table depends on kind; after that, row may be
// called for each row and changes nothing in the object.
struct Converter {
  const picPngColourMode* in;
  const picPngColourMode* out;
  OutputKind kind;
  unsigned outBpp;           // bits per output pixel
  uint32_t table[256];       // palette and grey lookups for the 8-bit kinds, as R,G,B,A bytes

  void setup() {
    const picPngColourMode& m = *in;
    if (m.colourType == picPngPalette) {
      // Indices past the end of the palette become opaque black, so a lookup is defined for every
      // byte the image data can hold.
      for (unsigned i = 0; i < 256; ++i)
        table[i] = i < m.paletteSize ? rgbaWord(m.palette[4 * i], m.palette[4 * i + 1], m.palette[4 * i + 2],
                                                m.palette[4 * i + 3])
                                     : rgbaWord(0, 0, 0, 255);
    } else if (m.colourType == picPngGrey && m.bitDepth <= 8) {
      unsigned max = (1u << m.bitDepth) - 1;
      for (unsigned v = 0; v <= max; ++v) {
        // Stretches the sample to the full range: 2-bit values 0, 1, 2, 3 become 0, 85, 170, 255.
        // The key below is compared with v itself, not with the stretched value.
        unsigned g = v * 255 / max;
        table[v] = rgbaWord(g, g, g, m.keyDefined && v == m.keyRed ? 0 : 255);
      }
    }
  }
  uint32_t rgbaWord(unsigned r, unsigned g, unsigned b, unsigned a) const {
    // For r = 1, g = 2, b = 3, a = 255 this gives 0xFF010203, and the line below gives 0xFF030201.
    // On a little-endian host they are stored as B, G, R, A and R, G, B, A.
    if (kind == kArgb) return (a << 24) | (r << 16) | (g << 8) | b;
    return (a << 24) | (b << 16) | (g << 8) | r;
  }

  // Red, green, blue, alpha of pixel i as 8-bit values.
  void fetch8(const unsigned char* row, size_t i, unsigned* c) const {
    // 16-bit samples are cut to their high byte, so 0x1234 becomes 0x12. Samples of 8 bits or
    // fewer in grey and palette images come from the table, which setup must have filled.
    const picPngColourMode& m = *in;
    unsigned d = unsigned(m.bitDepth);
    switch (m.colourType) {
      case picPngGrey:
      case picPngPalette: {
        unsigned v = d == 16 ? be16(row + 2 * i) : d == 8 ? row[i] : sampleBits(row, i, d);
        if (d == 16) {
          c[0] = c[1] = c[2] = v >> 8;
          c[3] = m.keyDefined && v == m.keyRed ? 0 : 255;
        } else {
          uint32_t w = table[v];
          // For kArgb the table's words have red and blue the other way round, so they are swapped
          // back before c is taken apart.
          if (kind == kArgb) w = (w & 0xFF00FF00u) | ((w >> 16) & 0xFF) | ((w & 0xFF) << 16);
          c[0] = w & 0xFF, c[1] = (w >> 8) & 0xFF, c[2] = (w >> 16) & 0xFF, c[3] = w >> 24;
        }
        return;
      }
      case picPngRgb:
        if (d == 8) {
          const unsigned char* p = row + 3 * i;
          c[0] = p[0], c[1] = p[1], c[2] = p[2];
          c[3] = m.keyDefined && p[0] == m.keyRed && p[1] == m.keyGreen && p[2] == m.keyBlue ? 0 : 255;
        } else {
          const unsigned char* p = row + 6 * i;
          unsigned r = be16(p), g = be16(p + 2), b = be16(p + 4);
          c[0] = r >> 8, c[1] = g >> 8, c[2] = b >> 8;
          // The key is compared at all 16 bits. After the cut to 8 bits, 0x1200 and 0x12FF would
          // look alike and both turn transparent.
          c[3] = m.keyDefined && r == m.keyRed && g == m.keyGreen && b == m.keyBlue ? 0 : 255;
        }
        return;
      case picPngGreyAlpha:
        if (d == 8) c[0] = c[1] = c[2] = row[2 * i], c[3] = row[2 * i + 1];
        else c[0] = c[1] = c[2] = row[4 * i], c[3] = row[4 * i + 2];
        return;
      default:
        if (d == 8) c[0] = row[4 * i], c[1] = row[4 * i + 1], c[2] = row[4 * i + 2], c[3] = row[4 * i + 3];
        else c[0] = row[8 * i], c[1] = row[8 * i + 2], c[2] = row[8 * i + 4], c[3] = row[8 * i + 6];
        return;
    }
  }

  // The same at 16 bits, for 16-bit input.
  void fetch16(const unsigned char* row, size_t i, unsigned* c) const {
    // row calls this when both input and output have 16 bits. Palette images have no case here, as
    // picPngCheckColour allows them at most 8 bits.
    const picPngColourMode& m = *in;
    switch (m.colourType) {
      case picPngGrey: {
        unsigned v = be16(row + 2 * i);
        c[0] = c[1] = c[2] = v;
        c[3] = m.keyDefined && v == m.keyRed ? 0 : 65535;
        return;
      }
      case picPngRgb: {
        const unsigned char* p = row + 6 * i;
        c[0] = be16(p), c[1] = be16(p + 2), c[2] = be16(p + 4);
        c[3] = m.keyDefined && c[0] == m.keyRed && c[1] == m.keyGreen && c[2] == m.keyBlue ? 0 : 65535;
        return;
      }
      case picPngGreyAlpha:
        c[0] = c[1] = c[2] = be16(row + 4 * i), c[3] = be16(row + 4 * i + 2);
        return;
      default:
        for (int k = 0; k < 4; ++k) c[k] = be16(row + 8 * i + 2 * k);
        return;
    }
  }

  // Converts n pixels of a row; dst holds n output pixels (whole bytes).
  int row(unsigned char* dst, const unsigned char* src, size_t n) const {
    const picPngColourMode& m = *in;
    // The common inputs get loops of their own. What is left for fetch8 is 16-bit input, 8-bit
    // grey with alpha and 8-bit RGB with a transparent key.
    if (kind == kArgb || kind == kRgba8) {
      if (m.bitDepth == 8 && m.colourType == picPngRgba) {
        if (kind == kRgba8) {
          std::memcpy(dst, src, n * 4);
        } else {
          for (size_t i = 0; i < n; ++i) {
            uint32_t w;
            std::memcpy(&w, src + 4 * i, 4);
            // Swaps the lowest byte with the third and leaves green and alpha in place: 0xFF030201
            // becomes 0xFF010203.
            store32(dst + 4 * i, (w & 0xFF00FF00u) | ((w >> 16) & 0xFF) | ((w & 0xFF) << 16));
          }
        }
        return 0;
      }
      if (m.bitDepth == 8 && m.colourType == picPngRgb && !m.keyDefined) {
        for (size_t i = 0; i < n; ++i) store32(dst + 4 * i, rgbaWord(src[3 * i], src[3 * i + 1], src[3 * i + 2], 255));
        return 0;
      }
      if (m.bitDepth == 8 && (m.colourType == picPngPalette || m.colourType == picPngGrey)) {
        for (size_t i = 0; i < n; ++i) store32(dst + 4 * i, table[src[i]]);
        return 0;
      }
      if (m.bitDepth < 8) {
        for (size_t i = 0; i < n; ++i) store32(dst + 4 * i, table[sampleBits(src, i, unsigned(m.bitDepth))]);
        return 0;
      }
      unsigned c[4];
      for (size_t i = 0; i < n; ++i) {
        fetch8(src, i, c);
        store32(dst + 4 * i, rgbaWord(c[0], c[1], c[2], c[3]));
      }
      return 0;
    }
    if (kind == kRgb8) {
      unsigned c[4];
      for (size_t i = 0; i < n; ++i) {
        fetch8(src, i, c);
        dst[3 * i] = static_cast<unsigned char>(c[0]);
        dst[3 * i + 1] = static_cast<unsigned char>(c[1]);
        dst[3 * i + 2] = static_cast<unsigned char>(c[2]);
      }
      return 0;
    }
    // Any other output, pixel by pixel.
    const picPngColourMode& r = *out;
    // A whole number of bytes, since picPngDecodeToMode lets a kGeneric conversion through only
    // for modes that producible accepts.
    unsigned bytes = outBpp / 8;
    bool wide = r.bitDepth == 16, wideIn = m.bitDepth == 16;
    for (size_t i = 0; i < n; ++i) {
      unsigned c[4];
      if (wide && wideIn) {
        fetch16(src, i, c);
      } else {
        fetch8(src, i, c);
        // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 128 becomes
        // 0x8080, and the full range is reached.
        if (wide)
          for (int k = 0; k < 4; ++k) c[k] *= 257;
      }
      unsigned char* p = dst + i * bytes;
      unsigned ch[4] = {c[0], c[1], c[2], c[3]}, count = 0;
      switch (r.colourType) {
        case picPngGrey: count = 1; break;
        case picPngGreyAlpha: ch[1] = c[3]; count = 2; break;
        case picPngRgb: count = 3; break;
        case picPngRgba: count = 4; break;
        case picPngPalette: {
          // The first entry equal in all four values, alpha included, gives the index. A colour
          // missing from the palette fails the conversion instead of taking a near match. The
          // continue skips the channel loop, as the one index byte is already written.
          unsigned k = 0;
          while (k < r.paletteSize && !(r.palette[4 * k] == c[0] && r.palette[4 * k + 1] == c[1] &&
                                         r.palette[4 * k + 2] == c[2] && r.palette[4 * k + 3] == c[3]))
            ++k;
          if (k == r.paletteSize) return picPngErrorNotInPalette;
          p[0] = static_cast<unsigned char>(k);
          continue;
        }
      }
      for (unsigned k = 0; k < count; ++k) {
        if (wide) {
          // 16-bit output is high byte first, the order PNG itself uses, so converted pixels and
          // pixels copied as kRaw agree.
          p[2 * k] = static_cast<unsigned char>(ch[k] >> 8);
          p[2 * k + 1] = static_cast<unsigned char>(ch[k]);
        } else {
          p[k] = static_cast<unsigned char>(ch[k]);
        }
      }
    }
    return 0;
  }
};

// Copies single bits, counting from the top bit of each byte. Zero bits are cleared as well as
// ones set, and the neighbouring bits of the same output byte are left alone.
void copyBits(unsigned char* dst, uint64_t dstBit, const unsigned char* src, uint64_t srcBit, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t s = srcBit + i, d = dstBit + i;
    unsigned bit = (src[s >> 3] >> (7 - (s & 7))) & 1;
    unsigned char mask = static_cast<unsigned char>(0x80 >> (d & 7));
    if (bit) dst[d >> 3] |= mask;
    else dst[d >> 3] &= static_cast<unsigned char>(~mask);
  }
}

// Writes the unfiltered passes into dst as the converter's output.
int writeImage(unsigned char* dst, const unsigned char* data, const Pass* passes, unsigned passCount, unsigned w,
               const Converter& cv) {
  unsigned inBpp = picPngBitsPerPixel(cv.in->colourType, cv.in->bitDepth);
  // Raw pixels of less than a byte are packed without a gap between rows, so rows may begin inside
  // a byte and have to be copied by bits.
  if (cv.kind == kRaw && cv.outBpp % 8) {
    for (unsigned p = 0; p < passCount; ++p) {
      const Pass& s = passes[p];
      for (unsigned y = 0; y < s.height; ++y) {
        const unsigned char* src = data + s.offset + size_t(y) * (1 + s.rowBytes) + 1;
        for (unsigned x = 0; x < s.width; ++x) {
          uint64_t ox = passCount == 1 ? x : kAdam7X[p] + uint64_t(x) * kAdam7Dx[p];
          uint64_t oy = passCount == 1 ? y : kAdam7Y[p] + uint64_t(y) * kAdam7Dy[p];
          // The target is the pixel's running number times its size: in a 1-bit picture 5 wide,
          // the pixel at column 2 of row 1 goes to bit 1 * 5 + 2 = 7.
          copyBits(dst, (oy * w + ox) * inBpp, src, uint64_t(x) * inBpp, inBpp);
        }
      }
    }
    return 0;
  }
  size_t outBytes = cv.outBpp / 8, outRow = size_t(w) * outBytes;
  if (passCount == 1) {
    const Pass& s = passes[0];
    for (unsigned y = 0; y < s.height; ++y) {
      const unsigned char* src = data + s.offset + size_t(y) * (1 + s.rowBytes) + 1;
      unsigned char* o = dst + size_t(y) * outRow;
      // Pixels are whole bytes here, so a raw row has no padding bits and outRow equals the pass's
      // rowBytes.
      if (cv.kind == kRaw) std::memcpy(o, src, outRow);
      else if (int e = cv.row(o, src, w)) return e;
    }
    return 0;
  }
  // Holds one converted row of a pass, its pixels side by side. No pass is wider than the picture,
  // so w pixels are enough.
  std::vector<unsigned char> line;
  try {
    line.resize(size_t(w) * outBytes);
  } catch (const std::bad_alloc&) {
    return picPngErrorMemory;
  }
  for (unsigned p = 0; p < passCount; ++p) {
    const Pass& s = passes[p];
    for (unsigned y = 0; y < s.height; ++y) {
      const unsigned char* src = data + s.offset + size_t(y) * (1 + s.rowBytes) + 1;
      if (cv.kind == kRaw) std::memcpy(line.data(), src, s.width * outBytes);
      else if (int e = cv.row(line.data(), src, s.width)) return e;
      // Address of the row's first pixel in the picture. Row 1 of pass 3 lands on picture row 0 +
      // 1 * 4 = 4 from column 2 on, and the loop below then goes four columns further for each
      // pixel.
      unsigned char* o = dst + size_t(kAdam7Y[p] + size_t(y) * kAdam7Dy[p]) * outRow + kAdam7X[p] * outBytes;
      size_t step = kAdam7Dx[p] * outBytes;
      if (outBytes == 4) {
        for (unsigned x = 0; x < s.width; ++x) std::memcpy(o + x * step, line.data() + 4 * x, 4);
      } else {
        for (unsigned x = 0; x < s.width; ++x) std::memcpy(o + x * step, line.data() + x * outBytes, outBytes);
      }
    }
  }
  return 0;
}

// ---- Decoding -------------------------------------------------------------------------------

// Everything up to the unfiltered image data: header, limits, chunks, inflate, unfilter.
// maxPixelBytes bounds width × height × outBytesPerPixel (92 past it).
int picPngDecodeGeneric(picPngDecoderBase& d, unsigned& w, unsigned& h, picPngByteArray& image, Pass* passes,
                        unsigned& passCount, const unsigned char* data, size_t size, uint64_t outBitsPerPixel,
                        uint64_t maxOutputBytes) {
  picPngInfo& info = d.info;
  if (int e = inspect(info, w, h, data, size)) return e;
  uint64_t pixels = uint64_t(w) * h;
  // Keeps the products that follow far from the 64-bit limit: fewer than 2^28 pixels of 64 bits
  // make less than 2^34 bits.
  if (pixels > 268435455u) return picPngErrorTooLarge;
  // Measures the picture in the output mode rather than the file's, rounded up to whole bytes; a
  // size equal to the limit passes. It comes before any buffer is taken, so a huge claimed size
  // costs nothing.
  if ((pixels * outBitsPerPixel + 7) / 8 > maxOutputBytes) return picPngErrorTooLarge;

  std::vector<std::pair<const unsigned char*, uint32_t>> idat;
  // The first chunk after the 33 bytes that inspect has checked.
  size_t pos = 33;
  bool end = false;
  while (!end) {
    // The smallest chunk has 12 bytes: length, type and CRC. pos stays at or below size because
    // each advance is checked first, so the subtraction cannot wrap. A file that stops without an
    // IEND chunk ends here with this error.
    if (size - pos < 12) return picPngErrorChunkEnd;
    const unsigned char* chunk = data + pos;
    uint32_t length = be32(chunk);
    if (length > 2147483647u) return picPngErrorChunkLength;
    if (uint64_t(length) + 12 > size - pos) return picPngErrorChunkPastEnd;
    bool skipped = false;
    if (int e = readChunk(info, chunk + 4, chunk + 8, length, idat, end, skipped)) return e;
    // Comes after readChunk because that call decides whether the chunk was skipped.
    if (!skipped && d.checkCrc && picPngChunkCrcBad(chunk, length)) return picPngErrorCrc;
    pos += size_t(length) + 12;
  }

  const picPngColourMode& mode = info.colour;
  unsigned bpp = picPngBitsPerPixel(mode.colourType, mode.bitDepth);
  uint64_t expected = layoutPasses(passes, passCount, w, h, info.interlace, bpp);

  // The image data as one block: the chunk itself when there is only one.
  const unsigned char* z = nullptr;
  size_t zSize = 0;
  unsigned char* joined = nullptr;
  if (idat.size() == 1) {
    z = idat[0].first;
    zSize = idat[0].second;
  } else if (idat.size() > 1) {
    // The IDAT chunks hold consecutive pieces of one compressed stream and may be cut at any byte,
    // so they are joined in file order before inflating.
    for (auto& c : idat) zSize += c.second;
    joined = static_cast<unsigned char*>(std::malloc(zSize));
    if (!joined) return picPngErrorMemory;
    size_t at = 0;
    for (auto& c : idat) {
      std::memcpy(joined + at, c.first, c.second);
      at += c.second;
    }
    z = joined;
  }
  // Deflate gives at most 1032 bytes a byte of input: reserve no more than the data
  // can fill, so that a short file claiming a large picture allocates little.
  uint64_t reachable = uint64_t(zSize) * 1032 + 1024;
  // The smaller of the two bounds is reserved: with 100 bytes of image data that is at most
  // 104,224, whatever size the header claims.
  if (!picByteArrayReserve(&image, size_t(expected < reachable ? expected : reachable))) {
    std::free(joined);
    return picPngErrorMemory;
  }
  picZlibSettings settings = picZlibDefaultSettings();
  settings.checkAdler32 = d.checkAdler;
  // Data beyond what the header implies stops the inflater, and that is reported as a wrong data
  // size; too little data is caught by the comparison of image.size.
  settings.maxOutput = size_t(expected);
  static const unsigned char none[1] = {0};
  // Without any image data z is null, and the one-byte array gives the inflater a valid address to
  // go with a size of 0.
  int e = picZlibDecompress(&image, z ? z : none, zSize, &settings);
  // Freed before the result is examined, so none of the returns below has to do it. It is null and
  // harmless to free when there was at most one chunk.
  std::free(joined);
  if (e == picZlibErrorOutputLimit) return picPngErrorDataSize;
  if (e) return e;
  // unfilterPass and writeImage compute their addresses from the pass layout without further
  // bounds checks, so the size must match exactly before they run.
  if (image.size != expected) return picPngErrorDataSize;
  for (unsigned p = 0; p < passCount; ++p)
    if (passes[p].width && passes[p].height)
      if (int f = unfilterPass(image.data, passes[p], bpp)) return f;
  return 0;
}

OutputKind kindFor(const picPngColourMode& in, const picPngColourMode& out) {
  // Tested first, so a file already in the requested mode is copied as it stands. An 8-bit RGB
  // file with a transparent key differs from a request without one and goes through kRgb8.
  if (sameMode(in, out)) return kRaw;
  if (out.bitDepth == 8 && out.colourType == picPngRgba) return kRgba8;
  if (out.bitDepth == 8 && out.colourType == picPngRgb) return kRgb8;
  return kGeneric;
}

// The requested modes the converter can write: RGB and RGBA at 8 or 16 bits, the
// others at 8 bits.
bool producible(const picPngColourMode& m) {
  // Asked for kGeneric targets only. A request for 1-bit grey therefore still succeeds when the
  // file has exactly that mode, because kRaw does not need this.
  if (m.colourType == picPngRgb || m.colourType == picPngRgba) return m.bitDepth == 8 || m.bitDepth == 16;
  return channelsOf(m.colourType) != 0 && m.bitDepth == 8;
}

// Decodes into the decoder's requested mode (or the library's 32-bit words when argb is
// set), into dst when out is null, else into out (resized to the output size).
int picPngDecodeToMode(picPngDecoderBase& d, unsigned& w, unsigned& h, const unsigned char* data, size_t size,
                       bool argb, unsigned char* dst, uint64_t maxOutputBytes, picPngByteArray* out) {
  picPngByteArray image;
  picByteArrayInit(&image);
  Pass passes[7];
  unsigned passCount = 0;
  const picPngColourMode& req = d.requested;
  // The size limit is applied to this pixel size, 4 bytes for argb whatever the file holds.
  uint64_t outBpp = argb ? 32 : picPngBitsPerPixel(req.colourType, req.bitDepth);
  int e = picPngDecodeGeneric(d, w, h, image, passes, passCount, data, size, outBpp, maxOutputBytes);
  if (!e) {
    Converter cv;
    cv.in = &d.info.colour;
    cv.out = &req;
    cv.kind = argb ? kArgb : kindFor(d.info.colour, req);
    if (cv.kind == kRaw) outBpp = picPngBitsPerPixel(d.info.colour.colourType, d.info.colour.bitDepth);
    cv.outBpp = unsigned(outBpp);
    if (cv.kind == kGeneric && !producible(req)) e = picPngErrorConversion;
    if (!e) {
      // kind must be set by now, since the table's words depend on it.
      cv.setup();
      size_t bytes = size_t((uint64_t(w) * h * outBpp + 7) / 8);
      // The output is sized after the file has decoded correctly, and dst is taken after the
      // resize, when the array's storage is settled.
      if (out) {
        if (!picByteArrayResize(out, bytes)) e = picPngErrorMemory;
        else dst = out->data;
      }
      if (!e) {
        // copyBits does not touch the bits after the last pixel, so they are cleared beforehand: a
        // 5 x 3 picture of 1 bit fills 15 of its 16 bits.
        if (cv.kind == kRaw && outBpp % 8) std::memset(dst, 0, bytes);
        e = writeImage(dst, image.data, passes, passCount, w, cv);
      }
    }
  }
  // Also reached when the decode failed, as image may hold data by then.
  picByteArrayFree(&image);
  return e;
}

}  // namespace

// ---- Public ----------------------------------------------------------------------------------

int picPngCheckColour(int colourType, int bitDepth) {
  switch (colourType) {
    case picPngGrey:
      return (bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16) ? 0
                                                                                                  : picPngErrorBitDepth;
    case picPngRgb:
    case picPngGreyAlpha:
    case picPngRgba: return (bitDepth == 8 || bitDepth == 16) ? 0 : picPngErrorBitDepth;
    case picPngPalette:
      // There is no 16-bit case, as a palette has at most 256 entries and 8 bits already reach
      // them all.
      return (bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8) ? 0 : picPngErrorBitDepth;
  }
  return picPngErrorColourType;
}

unsigned picPngBitsPerPixel(int colourType, int bitDepth) { return channelsOf(colourType) * unsigned(bitDepth); }

int picPngInspect(unsigned* width, unsigned* height, picPngColourMode* mode, const unsigned char* data,
                  size_t size) {
  // Only the header is looked at, so the mode reported has no palette and no transparent key even
  // if the file goes on to define them. inspect allocates nothing, so info needs no cleaning up.
  picPngInfo info;
  unsigned w = 0, h = 0;
  int e = inspect(info, w, h, data, size);
  if (e) return e;
  if (width) *width = w;
  if (height) *height = h;
  if (mode) {
    *mode = picPngColourMode{info.colour.colourType, info.colour.bitDepth, nullptr, 0, 0, 0, 0, 0};
  }
  return 0;
}

namespace {

// Decodes into raw, a buffer of its own on the process heap: 0 or an error number.
int picPngDecodeRaw(picPngByteArray& raw, unsigned& w, unsigned& h, const unsigned char* data, size_t size,
                    int colourType, int bitDepth, uint64_t maxOutputBytes) {
  // The strings and vectors used while reading chunks throw when memory runs out; here that
  // becomes an error number, after the decoder's destructor has freed the palette.
  try {
    picPngDecoder d;
    d.requested.colourType = colourType;
    d.requested.bitDepth = bitDepth;
    return picPngDecodeToMode(d, w, h, data, size, false, nullptr, maxOutputBytes, &raw);
  } catch (const std::bad_alloc&) {
    return picPngErrorMemory;
  }
}

}  // namespace

int picPngDecode(picPngByteArray* out, unsigned* width, unsigned* height, const unsigned char* data, size_t size,
                 int colourType, int bitDepth, uint64_t maxOutputBytes) {
  if (!out) return picPngErrorNoInput;
  picPngByteArray raw;
  picByteArrayInit(&raw);
  unsigned w = 0, h = 0;
  int e = picPngDecodeRaw(raw, w, h, data, size, colourType, bitDepth, maxOutputBytes);
  if (!e) {
    // The pixels are appended to what out already holds. Decoding into raw first means that a bad
    // file leaves out as it was.
    size_t old = out->size;
    if (!picByteArrayResize(out, old + raw.size)) {
      e = picPngErrorMemory;
    } else {
      if (raw.size) std::memcpy(out->data + old, raw.data, raw.size);
      if (width) *width = w;
      if (height) *height = h;
    }
  }
  picByteArrayFree(&raw);
  return e;
}

int picPngDecodeArgb(unsigned char* dst, size_t dstCapacity, unsigned* width, unsigned* height,
                     const unsigned char* data, size_t size) {
  unsigned w = 0, h = 0;
  int e;
  // dst may be the same memory as data, as it is for picPngRead: the file is fully inflated into a
  // separate buffer before the first pixel is written. A picture larger than dstCapacity is
  // refused before any write, and on an error dst keeps its contents.
  try {
    picPngDecoder d;
    e = picPngDecodeToMode(d, w, h, data, size, true, dst, dstCapacity, nullptr);
  } catch (const std::bad_alloc&) {
    e = picPngErrorMemory;
  }
  if (!e) {
    if (width) *width = w;
    if (height) *height = h;
  }
  return e;
}

// ---- Picture reader --------------------------------------------------------------------------

int picPngRead(kwFileHandle file, picPicture* picture, int size, int reserved) {
  (void)reserved;
  if (!file || !picture || size < 0 || !picSharedBuffer || !picWorkBuffer) return 0;
  // picInit places the work buffer behind the shared one, so the two serve as a single area and
  // the file may be larger than one buffer. Whatever the work buffer held is lost.
  unsigned char* const areaEnd = picWorkBuffer + picBufferSize;
  if (uint64_t(size) > uint64_t(areaEnd - picSharedBuffer)) {
    core_DebugPrint("\n(picPngRead) file of %d bytes larger than the picture buffers", size);
    return 0;
  }
  std::memset(picSharedBuffer + size, 0, size_t(areaEnd - (picSharedBuffer + size)));
  if (size && kwFileRead(picSharedBuffer, uint32_t(size), 1, file) != uint32_t(size)) return 0;
  unsigned w = 0, h = 0;
  // The header is read on its own first, so that the configured width, height and pixel limits are
  // applied before the full decode. The 4 passed to picCheckSize is the output's bytes per pixel,
  // not the file's.
  int e = picPngInspect(&w, &h, nullptr, picSharedBuffer, size_t(size));
  if (e) {
    core_DebugPrint("\n(picPngRead) PNG error %d", e);
    return 0;
  }
  if (!picCheckSize("picPngRead", w, h, 4)) return 0;
  // Source and target are the same buffer, so the decoded picture replaces the file's bytes. The
  // capacity given is one buffer, although the file itself may have reached into the second.
  e = picPngDecodeArgb(picSharedBuffer, picBufferSize, &w, &h, picSharedBuffer, size_t(size));
  if (e) {
    core_DebugPrint("\n(picPngRead) PNG error %d", e);
    return 0;
  }
  // The record is filled in after the decode has succeeded; on failure its fields stay as the
  // caller left them, but the shared buffer may already be overwritten.
  picture->width = int32_t(w);
  picture->height = int32_t(h);
  picture->depth = 1;
  picture->bytesPerPixel = 4;
  picture->format = picFormatArgb32;
  picture->pixels = picSharedBuffer;
  return 1;
}

int picPngLoad(const char* name, picPicture* picture, int reserved) {
  (void)reserved;
  if (!name) return 0;
  uint32_t size = kwFileSize(name);
  kwFileHandle file = kwFileOpen(name);
  if (!file) return 0;
  // picPngRead takes the size as an int, so a file whose size would turn negative in the cast is
  // not read at all. The file is closed below either way.
  int result = size <= 0x7FFFFFFFu ? picPngRead(file, picture, int(size), 0) : 0;
  kwFileClose(file);
  return result;
}
