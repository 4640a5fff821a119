// Colour quantizer: Wu's greedy orthogonal bipartition of the colour space by variance,
// over cumulative moments of a 33 x 33 x 33 histogram kept in picWorkBuffer. The colour
// key (magenta) keeps palette entry 0 of its own; its pixels count as black.
#include <cstring>

#include "engine/picture/picture_local.h"

namespace {

// Reduces a picture in place to palette indices over at most colourCount colours. picQuantize adds
// every pixel to a histogram cell through PixelReader, accumulate turns the cells into running
// sums, and cutBox then splits the box of largest variance again and again, with maximize scoring
// the cuts. Each final box gives one palette colour, its mean, and stamps its number on its cells,
// so a pixel finds its index through its cell. The tables overwrite picWorkBuffer, and accumulate
// must run once, after the last pixel is counted and before the first cut.
constexpr int kSide = 33;
constexpr int kCells = kSide * kSide * kSide;
constexpr int kMaxBoxes = 256;

// A cell takes 5 * 4 + 1 = 21 bytes, 754677 in all. A change to kSide or to the tables must change
// picQuantizeTableBytes too, because that is the size tested and cleared.
static_assert((uint32_t)kCells * 21 == picQuantizeTableBytes, "five 4-byte tables and one byte table");

struct Tables {
  uint32_t* count;
  uint32_t* red;
  uint32_t* green;
  uint32_t* blue;
  float* squares;
  uint8_t* label;
};

// Lays the tables end to end without checking or clearing the buffer; picQuantize does both. The
// byte table comes last so that the 4-byte tables keep the alignment of the base.
Tables tablesInWorkBuffer() {
  Tables t;
  uint8_t* base = picWorkBuffer;
  t.count = (uint32_t*)base;
  t.red = t.count + kCells;
  t.green = t.red + kCells;
  t.blue = t.green + kCells;
  t.squares = (float*)(t.blue + kCells);
  t.label = (uint8_t*)(t.squares + kCells);
  return t;
}

// Blue runs fastest: cell(1, 2, 3) is (33 + 2) * 33 + 3 = 1158. Index 0 of each axis holds no
// colour and stays zero, so a box sum can subtract at a lower bound of 0.
inline int cell(int r, int g, int b) { return (r * kSide + g) * kSide + b; }

// Lower bounds are exclusive and upper bounds inclusive: r0 = 0, r1 = 32 covers red cells 1 to 32.
// Two boxes can therefore share a bound without sharing a cell.
struct Box {
  int r0, r1, g0, g1, b0, b1;
  int volume;
};

enum Axis { kRed, kGreen, kBlue };

void setVolume(Box* box) { box->volume = (box->r1 - box->r0) * (box->g1 - box->g0) * (box->b1 - box->b0); }

// Sum of a moment over a box: unsigned, so the differences of wrapped sums stay exact.
template <typename T>
T volumeOf(const Box& c, const T* m) {
  // Inclusion and exclusion over the eight corners. On one axis alone, the sum over cells 3 to 5
  // is m[5] - m[2], which is why the lower bounds are exclusive.
  return m[cell(c.r1, c.g1, c.b1)] - m[cell(c.r1, c.g1, c.b0)] - m[cell(c.r1, c.g0, c.b1)] +
         m[cell(c.r1, c.g0, c.b0)] - m[cell(c.r0, c.g1, c.b1)] + m[cell(c.r0, c.g1, c.b0)] +
         m[cell(c.r0, c.g0, c.b1)] - m[cell(c.r0, c.g0, c.b0)];
}

// The part of volumeOf that does not depend on the cut position along axis.
uint32_t bottom(const Box& c, Axis axis, const uint32_t* m) {
  switch (axis) {
    case kRed:
      return -m[cell(c.r0, c.g1, c.b1)] + m[cell(c.r0, c.g1, c.b0)] + m[cell(c.r0, c.g0, c.b1)] -
             m[cell(c.r0, c.g0, c.b0)];
    case kGreen:
      return -m[cell(c.r1, c.g0, c.b1)] + m[cell(c.r1, c.g0, c.b0)] + m[cell(c.r0, c.g0, c.b1)] -
             m[cell(c.r0, c.g0, c.b0)];
    default:
      return -m[cell(c.r1, c.g1, c.b0)] + m[cell(c.r1, c.g0, c.b0)] + m[cell(c.r0, c.g1, c.b0)] -
             m[cell(c.r0, c.g0, c.b0)];
  }
}

// The rest of volumeOf for the lower part ending at position.
uint32_t top(const Box& c, Axis axis, int position, const uint32_t* m) {
  // Added to bottom, this gives the sum of the box from its lower bound up to and including
  // position, so maximize looks up four corners a step instead of eight.
  switch (axis) {
    case kRed:
      return m[cell(position, c.g1, c.b1)] - m[cell(position, c.g1, c.b0)] - m[cell(position, c.g0, c.b1)] +
             m[cell(position, c.g0, c.b0)];
    case kGreen:
      return m[cell(c.r1, position, c.b1)] - m[cell(c.r1, position, c.b0)] - m[cell(c.r0, position, c.b1)] +
             m[cell(c.r0, position, c.b0)];
    default:
      return m[cell(c.r1, c.g1, position)] - m[cell(c.r1, c.g0, position)] - m[cell(c.r0, c.g1, position)] +
             m[cell(c.r0, c.g0, position)];
  }
}

float variance(const Box& c, const Tables& t) {
  const float dr = (float)volumeOf(c, t.red);
  const float dg = (float)volumeOf(c, t.green);
  const float db = (float)volumeOf(c, t.blue);
  const float xx = volumeOf(c, t.squares);
  // The sum of squared distances from the mean, not divided by the pixel count, so large boxes
  // weigh more. Two pixels of red 10 and 14 give 296 - 24 * 24 / 2 = 8.
  return xx - (dr * dr + dg * dg + db * db) / (float)volumeOf(c, t.count);
}

struct Sums {
  uint32_t r, g, b, w;
};

// Best cut of box along axis: the score of the strictly best position (0 when none),
// the position in *cut (-1 when no position leaves pixels on both sides).
float maximize(const Box& c, Axis axis, int first, int last, int* cut, const Sums& whole, const Tables& t) {
  const uint32_t baseR = bottom(c, axis, t.red), baseG = bottom(c, axis, t.green);
  const uint32_t baseB = bottom(c, axis, t.blue), baseW = bottom(c, axis, t.count);
  float best = 0.0f;
  *cut = -1;
  // Position last is left out because it would put the whole box in the lower part. A box one cell
  // thick along the axis gets no iteration and so no cut.
  for (int i = first; i < last; ++i) {
    uint32_t r = baseR + top(c, axis, i, t.red), g = baseG + top(c, axis, i, t.green);
    uint32_t b = baseB + top(c, axis, i, t.blue), w = baseW + top(c, axis, i, t.count);
    if (w == 0) continue;
    // The sum of squares is the same for every cut, so the largest score leaves the least variance
    // in the two parts. With reds 10, 20 and 50, cutting after 10 scores 100 + 4900 / 2 = 2550 and
    // after 20 it scores 900 / 2 + 2500 = 2950, which wins.
    float score = ((float)r * (float)r + (float)g * (float)g + (float)b * (float)b) / (float)w;
    r = whole.r - r, g = whole.g - g, b = whole.b - b, w = whole.w - w;
    // The lower part now holds every pixel of the box; going on would divide by zero.
    if (w == 0) continue;
    score += ((float)r * (float)r + (float)g * (float)g + (float)b * (float)b) / (float)w;
    if (score > best) {
      best = score;
      *cut = i;
    }
  }
  return best;
}

// Cuts box a in two, the upper part going to b. 0 when it cannot be cut.
int cutBox(Box* a, Box* b, const Tables& t) {
  const Sums whole = {volumeOf(*a, t.red), volumeOf(*a, t.green), volumeOf(*a, t.blue), volumeOf(*a, t.count)};
  int cutR, cutG, cutB;
  const float maxR = maximize(*a, kRed, a->r0 + 1, a->r1, &cutR, whole, t);
  const float maxG = maximize(*a, kGreen, a->g0 + 1, a->g1, &cutG, whole, t);
  const float maxB = maximize(*a, kBlue, a->b0 + 1, a->b1, &cutB, whole, t);
  Axis axis;
  // Ties go to red, then green. Only red needs the test for a missing cut: when no axis can be cut
  // all three scores are 0 and land here, while green or blue is chosen only with a score above 0.
  if (maxR >= maxG && maxR >= maxB) {
    axis = kRed;
    if (cutR < 0) return 0;
  } else if (maxG >= maxR && maxG >= maxB) {
    axis = kGreen;
  } else {
    axis = kBlue;
  }
  *b = *a;
  switch (axis) {
    // The plane at the cut stays in a, whose upper bound is inclusive, and b starts just above it.
    case kRed: b->r0 = a->r1 = cutR; break;
    case kGreen: b->g0 = a->g1 = cutG; break;
    case kBlue: b->b0 = a->b1 = cutB; break;
  }
  setVolume(a);
  setVolume(b);
  return 1;
}

// Turns the histogram into cumulative moments over every smaller-or-equal index.
void accumulate(const Tables& t) {
  for (int r = 1; r < kSide; ++r) {
    // area sums the current red plane over all smaller green and blue indices, so it starts afresh
    // for each r; the line sums start afresh for each g.
    uint32_t areaW[kSide] = {}, areaR[kSide] = {}, areaG[kSide] = {}, areaB[kSide] = {};
    float areaS[kSide] = {};
    for (int g = 1; g < kSide; ++g) {
      uint32_t lineW = 0, lineR = 0, lineG = 0, lineB = 0;
      float lineS = 0.0f;
      for (int b = 1; b < kSide; ++b) {
        const int here = cell(r, g, b), below = here - kSide * kSide;
        // The cell's own histogram value must be read before the cumulative sum overwrites it
        // further down. The plane below is already cumulative by then.
        lineW += t.count[here];
        lineR += t.red[here];
        lineG += t.green[here];
        lineB += t.blue[here];
        lineS += t.squares[here];
        areaW[b] += lineW;
        areaR[b] += lineR;
        areaG[b] += lineG;
        areaB[b] += lineB;
        areaS[b] += lineS;
        t.count[here] = t.count[below] + areaW[b];
        t.red[here] = t.red[below] + areaR[b];
        t.green[here] = t.green[below] + areaG[b];
        t.blue[here] = t.blue[below] + areaB[b];
        t.squares[here] = t.squares[below] + areaS[b];
      }
    }
  }
}

// How the pixels of one format are read: colour as 0x00RRGGBB and whether it is the key.
struct PixelReader {
  int format;
  // Read only for picFormatPal8; the other formats never touch it.
  const uint8_t* palette;

  uint32_t colour(const uint8_t* p) const {
    switch (format) {
      case picFormatPal8: {
        const uint8_t* e = palette + p[0] * 3;
        return (uint32_t)e[0] << 16 | (uint32_t)e[1] << 8 | e[2];
      }
      case picFormat555: {
        const uint32_t v = p[0] | p[1] << 8;
        return (((v >> 10) & 31) << 3) << 16 | (((v >> 5) & 31) << 3) << 8 | (v & 31) << 3;
      }
      case picFormat565: {
        const uint32_t v = p[0] | p[1] << 8;
        return ((v >> 11) << 3) << 16 | (((v >> 5) & 63) << 2) << 8 | (v & 31) << 3;
      }
      case picFormatRgb24: return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
      default: return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
    }
  }
  bool isKey(const uint8_t* p) const {
    switch (format) {
      // The top bit of a 15-bit pixel is ignored, so the key matches whether it is set or not. The
      // 32-bit test likewise ignores alpha.
      case picFormat555: return ((p[0] | p[1] << 8) & 0x7FFF) == 0x7C1F;
      case picFormat565: return (p[0] | p[1] << 8) == 0xF81F;
      case picFormatRgb24: return p[0] == 255 && p[1] == 0 && p[2] == 255;
      case picFormatArgb32: return p[2] == 255 && p[1] == 0 && p[0] == 255;
      default: return false;
    }
  }
};

inline int cellOf(uint32_t rgb) {
  // Keeps the top five bits of each channel and adds 1 to step over the zero plane: 200 becomes 25
  // + 1 = 26, and 255 becomes 32, the last index.
  return cell((int)((rgb >> 19) & 31) + 1, (int)((rgb >> 11) & 31) + 1, (int)((rgb >> 3) & 31) + 1);
}

// A failure after the key search leaves the key pixels black, as if they had been
// blackened when found.
int failWithKeysBlackened(uint8_t* pixels, uint64_t count, int bytesPerPixel, const PixelReader& reader) {
  for (uint64_t i = 0; i < count; ++i) {
    uint8_t* p = pixels + i * bytesPerPixel;
    if (reader.isKey(p)) std::memset(p, 0, bytesPerPixel);
  }
  return 0;
}

// Packs one index byte a pixel into two a byte, row by row (width / 2 bytes a row, the
// left pixel in the high nibble), in place.
void packNibbles(uint8_t* pixels, int64_t width, int64_t rows) {
  const int64_t rowBytes = width / 2;
  for (int64_t y = 0; y < rows; ++y) {
    const uint8_t* in = pixels + y * width;
    uint8_t* out = pixels + y * rowBytes;
    // Output never overtakes input, since y * rowBytes + x is at most y * width + 2 * x. The last
    // pixel of an odd row is dropped.
    for (int64_t x = 0; x < rowBytes; ++x) out[x] = (uint8_t)(in[2 * x] << 4 | (in[2 * x + 1] & 15));
  }
}

}  // namespace

int picQuantize(picPicture* picture, int colourCount) {
  if (!picture || !picture->pixels || colourCount < 2 || colourCount > kMaxBoxes) return 0;
  const int format = picture->format;
  int colours = colourCount;
  const int64_t width = picture->width, height = picture->height, depth = picture->depth;
  const int bytesPerPixel = format == picFormat555 || format == picFormat565 ? 2
                            : format == picFormatRgb24                       ? 3
                            : format == picFormatArgb32                      ? 4
                                                                             : 1;
  if (width < 1 || height < 1 || depth < 1 || picBytesWithinBuffer(width, height, depth, bytesPerPixel) < 0) {
    core_DebugPrint("\n(picQuantize) bad picture %d x %d x %d", picture->width, picture->height, picture->depth);
    return 0;
  }
  const uint64_t count = (uint64_t)(width * height * depth);
  uint8_t* pixels = picture->pixels;

  // Few enough colours already: nothing to do.
  if (format == picFormatPal4) return 1;
  if (format == picFormatPal8) {
    if (!picture->palette) return 0;
    int used = 0;
    for (int i = 0; i < 256; ++i) {
      const uint8_t* e = picture->palette + i * 3;
      // Counts the palette's entries that are not black, whether or not a pixel uses them.
      if (e[0] | e[1] | e[2]) ++used;
    }
    if (used <= colourCount) return 1;
  } else if (format < picFormat555 || format > picFormatArgb32) {
    return 0;
  }
  const PixelReader reader = {format, picture->palette};

  bool key = false;
  for (uint64_t i = 0; i < count && !key; ++i) key = reader.isKey(pixels + i * bytesPerPixel);
  // The key takes one of the entries asked for, leaving one box fewer for the other colours.
  if (key) --colours;

  if (!picWorkBuffer || picBufferSize < picQuantizeTableBytes) {
    core_DebugPrint("\n(picQuantize) work buffer of %u bytes is below %u", picBufferSize, picQuantizeTableBytes);
    return key ? failWithKeysBlackened(pixels, count, bytesPerPixel, reader) : 0;
  }
  const Tables t = tablesInWorkBuffer();
  std::memset(picWorkBuffer, 0, picQuantizeTableBytes);

  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* p = pixels + i * bytesPerPixel;
    // Key pixels weigh on the mean of the box that holds black, although they later get index 0
    // and not that box's index.
    const uint32_t rgb = reader.isKey(p) ? 0 : reader.colour(p);
    const uint32_t r = rgb >> 16, g = (rgb >> 8) & 255, b = rgb & 255;
    const int here = cellOf(rgb);
    t.count[here] += 1;
    t.red[here] += r;
    t.green[here] += g;
    t.blue[here] += b;
    t.squares[here] += (float)(r * r + g * g + b * b);
  }
  accumulate(t);

  Box boxes[kMaxBoxes];
  float variances[kMaxBoxes];
  boxes[0] = {0, kSide - 1, 0, kSide - 1, 0, kSide - 1, 0};
  setVolume(&boxes[0]);
  // Only a placeholder: the first pass cuts box 0 whatever its variance.
  variances[0] = 0.0f;
  int next = 0;
  int boxCount = colours;
  for (int i = 1; i < colours; ++i) {
    if (cutBox(&boxes[next], &boxes[i], t)) {
      // A box of a single cell cannot be cut, so 0 keeps it from being chosen again.
      variances[next] = boxes[next].volume > 1 ? variance(boxes[next], t) : 0.0f;
      variances[i] = boxes[i].volume > 1 ? variance(boxes[i], t) : 0.0f;
    } else {
      variances[next] = 0.0f;
      // The slot was not filled, so the next pass tries it again with another box. The failed box
      // now has variance 0 and is not picked twice, which ends the retries.
      --i;
    }
    next = 0;
    float largest = variances[0];
    for (int k = 1; k <= i; ++k) {
      if (variances[k] > largest) {
        largest = variances[k];
        next = k;
      }
    }
    // No box is worth cutting, so the palette ends up shorter than asked for.
    if (largest <= 0.0f) {
      boxCount = i + 1;
      break;
    }
  }

  uint8_t paletteR[kMaxBoxes], paletteG[kMaxBoxes], paletteB[kMaxBoxes];
  for (int k = 0; k < boxCount; ++k) {
    const Box& c = boxes[k];
    for (int r = c.r0 + 1; r <= c.r1; ++r)
      for (int g = c.g0 + 1; g <= c.g1; ++g)
        for (int b = c.b0 + 1; b <= c.b1; ++b) t.label[cell(r, g, b)] = (uint8_t)k;
    const uint32_t weight = volumeOf(c, t.count);
    if (weight == 0) {
      core_DebugPrint("\n(picQuantize) box %d holds no pixel", k);
      return key ? failWithKeysBlackened(pixels, count, bytesPerPixel, reader) : 0;
    }
    // The mean is truncated: reds 10, 20 and 50 give 80 / 3 = 26. The full 8-bit sums are used, so
    // the result is finer than the histogram's steps of 8.
    paletteR[k] = (uint8_t)(volumeOf(c, t.red) / weight);
    paletteG[k] = (uint8_t)(volumeOf(c, t.green) / weight);
    paletteB[k] = (uint8_t)(volumeOf(c, t.blue) / weight);
  }

  const int first = key ? 1 : 0;
  // One index byte a pixel, written over the pixel it came from (never ahead of it);
  // an 8-bit source is read through its palette before the palette is rewritten.
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* p = pixels + i * bytesPerPixel;
    uint8_t index;
    if (reader.isKey(p)) {
      index = 0;
    } else {
      // Must map through the same cellOf as the histogram did, or a pixel could land in a cell of
      // another box. Adding first moves the box numbers past the key's entry.
      index = (uint8_t)(t.label[cellOf(reader.colour(p))] + first);
    }
    pixels[i] = index;
  }
  // A picture without a palette gets the shared one, which other pictures may also point to.
  if (!picture->palette) picture->palette = picSharedPalette;
  uint8_t* palette = picture->palette;
  for (int k = 0; k < boxCount && first + k < 256; ++k) {
    uint8_t* e = palette + (first + k) * 3;
    e[0] = paletteR[k], e[1] = paletteG[k], e[2] = paletteB[k];
  }
  if (key) palette[0] = 255, palette[1] = 0, palette[2] = 255;

  picture->bytesPerPixel = 1;
  if (colours <= 16) {
    packNibbles(pixels, width, height * depth);
    picture->format = picFormatPal4;
  } else {
    picture->format = picFormatPal8;
  }
  return 1;
}
