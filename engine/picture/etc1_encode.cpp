// ETC1 encoder. A block of one colour comes from exact-match tables; any other block
// tries the four layouts (flip x differential or individual colours), searching each
// subblock's base colour around its average against the eight intensity tables, with
// refinement steps and an effort set by the quality. Tables are built by
// picEtc1EncoderInit; the encoder holds no other state, but two encodings must not
// run at once.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/picture/picture_local.h"

uint16_t picEtc1InverseLookup[64][256];
uint16_t picEtc1ExactConfigs[256][33];
uint8_t picEtc1Quant5[272];

namespace {

constexpr uint64_t kNoError = ~(uint64_t)0;
// Pixel index of the block for each selector (selectors run from the most negative
// modifier up).
constexpr uint8_t kIndexOfSelector[4] = {3, 2, 0, 1};

int clampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
int expand(int value, bool differential) { return differential ? (value << 3 | value >> 2) : value * 17; }


void buildExactConfigs() {
  for (int v = 0; v < 256; ++v) {
    int n = 0;
    // In the order of the list: mode, then table, then p, then selector.
    for (int mode = 0; mode < 2; ++mode) {
      const int limit = mode ? 31 : 15;
      for (int table = 0; table < 8; ++table) {
        int smallest[4] = {-1, -1, -1, -1};
        for (int selector = 0; selector < 4; ++selector) {
          for (int p = 0; p <= limit && smallest[selector] < 0; ++p) {
            if (clampInt(expand(p, mode) + picEtc1Modifiers[table][selector], 0, 255) == v) smallest[selector] = p;
          }
        }
        for (int p = 0; p <= limit; ++p) {
          for (int selector = 0; selector < 4; ++selector) {
            if (smallest[selector] == p) picEtc1ExactConfigs[v][n++] = (uint16_t)(mode | table << 1 | selector << 4 | p << 8);
          }
        }
      }
    }
    picEtc1ExactConfigs[v][n] = 0xFFFF;
  }
}

// kClamped[e][table * 4 + selector]: one channel of a selector colour for the expanded
// base e.
uint8_t kClamped[256][32];

void buildClamped() {
  for (int e = 0; e < 256; ++e)
    for (int k = 0; k < 32; ++k) kClamped[e][k] = (uint8_t)clampInt(e + picEtc1Modifiers[k >> 2][k & 3], 0, 255);
}

struct Colour {
  int r, g, b;
};

// Colours a search has already evaluated, stamped with the search's number: evaluating
// one again cannot beat the best solution, which is at least as good as it was then.
uint16_t gSeenStamp[32 * 32 * 32];
uint16_t gSearchNumber;

int newSearchNumber() {
  if (++gSearchNumber == 0) {
    std::memset(gSeenStamp, 0, sizeof gSeenStamp);
    gSearchNumber = 1;
  }
  return gSearchNumber;
}

// True the first time a search asks about c.
bool firstVisit(const Colour& c, uint16_t search) {
  uint16_t& stamp = gSeenStamp[c.r << 10 | c.g << 5 | c.b];
  if (stamp == search) return false;
  stamp = search;
  return true;
}

struct Solution {
  Colour colour;
  int table;
  bool individual;
  uint8_t selectors[8];
  uint64_t error;
  bool valid;
};

struct SubblockResult {
  uint64_t error;
  Colour colour;
  int table;
  bool individual;
  uint8_t selectors[8];
  int count;
};

struct SearchParams {
  int quality;
  bool individual;
  const int* offsets;
  int offsetCount;
  bool constrained;
  Colour base;  // the first subblock's colour when constrained
};

const int kOffsetsLow[] = {0};
const int kOffsetsMedium[] = {-1, 0, 1};
const int kOffsetsMediumSecond[] = {-3, -2, 2, 3};
const int kOffsetsHigh[] = {-4, -3, -2, -1, 0, 1, 2, 3, 4};
const int kOffsetsHighSecondNear[] = {-5, 5};
const int kOffsetsHighSecondFar[] = {-8, -7, -6, -5, 5, 6, 7, 8};

// Squared distance of a pixel (R, G, B as ints) to a colour: at most 3 * 255^2.
int distance(const int* p, const Colour& c) {
  const int dr = p[0] - c.r, dg = p[1] - c.g, db = p[2] - c.b;
  return dr * dr + dg * dg + db * db;
}

// A subblock's pixels with what every search over them needs; both colour modes of a
// layout search the same subblock.
struct Subblock {
  void prepare(const uint8_t* rgba, int quality) {
    squares = 0;
    float total[3] = {0, 0, 0};
    for (int i = 0; i < 8; ++i) {
      for (int c = 0; c < 3; ++c) pixels[i][c] = rgba[i * 4 + c], total[c] += (float)rgba[i * 4 + c];
      squares += pixels[i][0] * pixels[i][0] + pixels[i][1] * pixels[i][1] + pixels[i][2] * pixels[i][2];
      lumas[i] = (uint16_t)(pixels[i][0] + pixels[i][1] + pixels[i][2]);
    }
    for (int c = 0; c < 3; ++c) average[c] = total[c] * 0.125f;
    if (quality >= 1) boundSums();
    if (quality <= 1) {
      // A stable insertion sort: equal lumas keep pixel order.
      for (int i = 0; i < 8; ++i) {
        int k = i;
        for (; k > 0 && sortedLumas[k - 1] > lumas[i]; --k) sorted[k] = sorted[k - 1], sortedLumas[k] = sortedLumas[k - 1];
        sorted[k] = (uint8_t)i, sortedLumas[k] = lumas[i];
      }
      // Selectors follow luma thresholds, so each selector takes a run of the sorted
      // pixels: prefix sums give a table's error without a pass over the pixels.
      for (int c = 0; c < 3; ++c) prefix[0][c] = 0;
      for (int k = 0; k < 8; ++k) {
        const int* p = pixels[sorted[k]];
        for (int c = 0; c < 3; ++c) prefix[k + 1][c] = prefix[k][c] + p[c];
      }
    }
  }

  // Sums of the bound on a base's error (Optimizer::cannotBeat).
  void boundSums() {
    lumaSum = 0, lumaSquares = 0;
    for (int c = 0; c < 3; ++c) sum[c] = 0, minimum[c] = 255, maximum[c] = 0;
    for (int i = 0; i < 8; ++i) {
      for (int c = 0; c < 3; ++c) {
        const int v = pixels[i][c];
        sum[c] += v;
        minimum[c] = std::min(minimum[c], v), maximum[c] = std::max(maximum[c], v);
      }
      lumaSum += lumas[i], lumaSquares += lumas[i] * lumas[i];
    }
    lineConstant = 3 * squares - lumaSquares, twiceLumaSum = 2 * lumaSum;
    for (int c = 0; c < 3; ++c) sixSum[c] = 6 * sum[c];
  }

  int pixels[8][3];
  float average[3];
  uint16_t lumas[8];
  uint8_t sorted[8];
  uint16_t sortedLumas[8];
  int prefix[9][3];
  int squares, sum[3], lumaSum, lumaSquares, minimum[3], maximum[3];
  int lineConstant, twiceLumaSum, sixSum[3];
};

class Optimizer {
 public:
  void init(const SearchParams& params, const Subblock& subblock, SubblockResult* result) {
    params_ = params;
    sub_ = &subblock;
    result_ = result;
    limit_ = params.individual ? 15 : 31;
    start_ = {scaled(sub_->average[0]), scaled(sub_->average[1]), scaled(sub_->average[2])};
    best_ = Solution{};
    best_.error = kNoError;
    search_ = (uint16_t)newSearchNumber();
  }

  void setOffsets(const int* offsets, int count) {
    params_.offsets = offsets;
    params_.offsetCount = count;
  }

  bool compute() {
    const int* offsets = params_.offsets;
    const int n = params_.offsetCount;
    for (int zi = 0; zi < n; ++zi) {
      const int b = start_.b + offsets[zi];
      if (b < 0) continue;
      if (b > limit_) break;
      for (int yi = 0; yi < n; ++yi) {
        const int g = start_.g + offsets[yi];
        if (g < 0) continue;
        if (g > limit_) break;
        for (int xi = 0; xi < n; ++xi) {
          const int r = start_.r + offsets[xi];
          if (r < 0) continue;
          if (r > limit_) break;
          const Colour candidate = {r, g, b};
          if (!evaluate(candidate)) continue;
          const bool centre = offsets[xi] == 0 && offsets[yi] == 0 && offsets[zi] == 0;
          refine(candidate, params_.quality == 0 ? 2 : centre ? 4 : 2);
        }
      }
    }
    if (!best_.valid) {
      result_->error = 0xFFFFFFFFu;
      return false;
    }
    result_->error = best_.error;
    result_->colour = best_.colour;
    result_->table = best_.table;
    result_->individual = best_.individual;
    std::memcpy(result_->selectors, best_.selectors, 8);
    result_->count = 8;
    return true;
  }

 private:
  int scaled(float v) const {
    const float f = (float)limit_ * v * (1.0f / 255.0f) + 0.5f;
    return clampInt((int)f, 0, limit_);
  }

  bool evaluate(const Colour& c) {
    // Cheapest and most often refused first. At low quality a search tries a few colours:
    // the bound would cost more than it saves. Neither test changes the outcome, so their
    // order does not either.
    if (!allowed(c) || (params_.quality >= 1 && cannotBeat(expanded(c))) || !firstVisit(c, search_)) return false;
    return params_.quality >= 2 ? evaluateFull(c) : evaluateFast(c);
  }

  // True when no table at the expanded base e can beat the best solution. A colour that
  // stays inside the cube lies on the grey line through e; one clamped at 0 lies below
  // e - min(e) in every channel, one clamped at 255 above e + 255 - max(e). So a pixel is
  // at least as far from its colour as from the nearest of the line and those two boxes.
  // The sums are three times the squared distances. A quick test first: the line over all
  // pixels, each box against the subblock's per-channel minimum or maximum (no pixel is
  // nearer to it); only when a box could be near is each pixel taken.
  bool cannotBeat(const Colour& e) const {
    if (best_.error == kNoError) return false;
    const int64_t target = 3 * (int64_t)best_.error;
    const int base[3] = {e.r, e.g, e.b};
    const int luma = e.r + e.g + e.b;
    // Below 2^31: 24 e^2, 6 e S, 2 L S and 8 L^2 are at most 1.6, 3.2, 9.4 and 4.7 million.
    int line = sub_->lineConstant + luma * (sub_->twiceLumaSum - 8 * luma);
    for (int c = 0; c < 3; ++c) line += base[c] * (24 * base[c] - sub_->sixSum[c]);
    if (line < target) return false;
    const int least = e.r <= e.g && e.r <= e.b ? 0 : e.g <= e.b ? 1 : 2;
    const int most = e.r >= e.g && e.r >= e.b ? 0 : e.g >= e.b ? 1 : 2;
    const int low = base[least], high = base[most];
    // A box no nearer than the target to every pixel changes nothing: a pixel at least that
    // far from its colour reaches the target alone.
    bool lowNear = false, highNear = false;
    if (low + picEtc1Modifiers[7][0] < 0) {
      int near = 0;
      for (int c = 0; c < 3; ++c) {
        const int out = sub_->minimum[c] - base[c] + low;
        near += out > 0 ? out * out : 0;
      }
      lowNear = 3 * near < target;
    }
    if (high + picEtc1Modifiers[7][3] > 255) {
      int near = 0;
      for (int c = 0; c < 3; ++c) {
        const int out = base[c] + 255 - high - sub_->maximum[c];
        near += out > 0 ? out * out : 0;
      }
      highNear = 3 * near < target;
    }
    if (!lowNear && !highNear) return true;
    const int64_t total = lowNear && highNear ? pixelBound<true, true>(base, low, high)
                          : lowNear             ? pixelBound<true, false>(base, low, high)
                                                : pixelBound<false, true>(base, low, high);
    return total >= target;
  }

  // Each pixel's distance (times 3) to the nearest of the grey line and the boxes asked for.
  template <bool Low, bool High>
  int64_t pixelBound(const int* base, int low, int high) const {
    int64_t total = 0;
    for (int i = 0; i < 8; ++i) {
      int squares = 0, sum = 0, below = 0, above = 0;
      for (int c = 0; c < 3; ++c) {
        const int d = sub_->pixels[i][c] - base[c], outLow = d + low, outHigh = 255 - high - d;
        squares += d * d, sum += d;
        if (Low) below += outLow > 0 ? outLow * outLow : 0;
        if (High) above += outHigh > 0 ? outHigh * outHigh : 0;
      }
      int nearest = 3 * squares - sum * sum;
      if (Low) nearest = std::min(nearest, 3 * below);
      if (High) nearest = std::min(nearest, 3 * above);
      total += nearest;
    }
    return total;
  }

  // Moves the best solution's base by the mean of the modifiers it applies.
  void refine(const Colour& candidate, int rounds) {
    for (int round = 0; round < rounds; ++round) {
      const Colour base = {expand(best_.colour.r, !best_.individual), expand(best_.colour.g, !best_.individual),
                           expand(best_.colour.b, !best_.individual)};
      int delta[3] = {0, 0, 0};
      const int row = best_.table * 4;
      for (int i = 0; i < 8; ++i) {
        const int k = row + best_.selectors[i];
        delta[0] += kClamped[base.r][k] - base.r;
        delta[1] += kClamped[base.g][k] - base.g;
        delta[2] += kClamped[base.b][k] - base.b;
      }
      if (delta[0] == 0 && delta[1] == 0 && delta[2] == 0) return;
      const Colour next = {scaled(sub_->average[0] - (float)delta[0] / 8.0f), scaled(sub_->average[1] - (float)delta[1] / 8.0f),
                           scaled(sub_->average[2] - (float)delta[2] / 8.0f)};
      if (same(next, candidate) || same(next, best_.colour) || same(next, start_)) return;
      if (!evaluate(next)) return;
    }
  }

  static bool same(const Colour& a, const Colour& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

  bool allowed(const Colour& c) const {
    if (!params_.constrained) return true;
    const int d[3] = {c.r - params_.base.r, c.g - params_.base.g, c.b - params_.base.b};
    for (int k : d) {
      if (k < -4 || k > 3) return false;
    }
    return true;
  }

  Colour expanded(const Colour& c) const {
    const bool diff = !params_.individual;
    return {expand(c.r, diff), expand(c.g, diff), expand(c.b, diff)};
  }

  static void selectorColours(const Colour& base, int table, Colour out[4]) {
    for (int s = 0; s < 4; ++s) out[s] = {kClamped[base.r][table * 4 + s], kClamped[base.g][table * 4 + s], kClamped[base.b][table * 4 + s]};
  }

  bool finish(const Colour& c) {
    trial_.colour = c;
    trial_.individual = params_.individual;
    if (trial_.valid && trial_.error < best_.error) {
      best_ = trial_;
      return true;
    }
    return false;
  }

  // Tables are bounded by the best solution so far: one that cannot beat it changes
  // nothing, so the chosen table is the same as with no bound.
  bool evaluateFull(const Colour& c) {
    trial_.valid = false;
    trial_.error = best_.error;
    const Colour base = expanded(c);
    for (int table = 0; table < 8; ++table) {
      Colour colours[4];
      selectorColours(base, table, colours);
      uint64_t total = 0;
      uint8_t selectors[8];
      for (int i = 0; i < 8 && total < trial_.error; ++i) {
        int best = distance(sub_->pixels[i], colours[0]);
        int chosen = 0;
        for (int s = 1; s < 4; ++s) {
          const int d = distance(sub_->pixels[i], colours[s]);
          if (d < best) best = d, chosen = s;
        }
        selectors[i] = (uint8_t)chosen;
        total += (uint64_t)best;
      }
      if (total < trial_.error) {
        trial_.error = total;
        trial_.table = table;
        std::memcpy(trial_.selectors, selectors, 8);
        trial_.valid = true;
      }
    }
    return finish(c);
  }

  // Selector s takes the sorted pixels from split[s] to split[s + 1] (split[j + 1] counts
  // the pixels whose doubled luma is below l[j] + l[j + 1]); each table's error is
  // sum |p|^2 - 2 colour . (sum of its pixels) + count |colour|^2 over the selectors. The
  // eight tables are scored together in flat loops the compiler vectorises; from table 7
  // down the first smallest error wins, as with a pass over the pixels.
  bool evaluateFast(const Colour& c) {
    trial_.valid = false;
    const Colour base = expanded(c);
    const uint8_t* red = kClamped[base.r];
    const uint8_t* green = kClamped[base.g];
    const uint8_t* blue = kClamped[base.b];
    int16_t luma[32];
    for (int k = 0; k < 32; ++k) luma[k] = (int16_t)(red[k] + green[k] + blue[k]);
    int16_t threshold[24];
    for (int t = 0; t < 8; ++t)
      for (int j = 0; j < 3; ++j) threshold[t * 3 + j] = (int16_t)(luma[t * 4 + j] + luma[t * 4 + j + 1]);
    int16_t below[24] = {};
    for (int k = 0; k < 8; ++k) {
      const int16_t doubled = (int16_t)(2 * sub_->sortedLumas[k]);
      for (int j = 0; j < 24; ++j) below[j] = (int16_t)(below[j] + (doubled < threshold[j]));
    }
    int bound = best_.error < (uint64_t)INT32_MAX ? (int)best_.error : INT32_MAX;
    int chosen = -1;
    for (int table = 7; table >= 0; --table) {
      const uint8_t *r = red + table * 4, *g = green + table * 4, *b = blue + table * 4;
      const int split[5] = {0, below[table * 3], below[table * 3 + 1], below[table * 3 + 2], 8};
      int total = sub_->squares;
      for (int s = 0; s < 4; ++s) {
        const int from = split[s], to = split[s + 1];
        if (from == to) continue;
        const int* high = sub_->prefix[to];
        const int* low = sub_->prefix[from];
        const int sr = high[0] - low[0], sg = high[1] - low[1], sb = high[2] - low[2];
        total += (to - from) * (r[s] * r[s] + g[s] * g[s] + b[s] * b[s]) - 2 * (r[s] * sr + g[s] * sg + b[s] * sb);
      }
      if (total < bound) bound = total, chosen = table;
    }
    if (chosen < 0) return false;
    const int split[5] = {0, below[chosen * 3], below[chosen * 3 + 1], below[chosen * 3 + 2], 8};
    for (int s = 0; s < 4; ++s)
      for (int k = split[s]; k < split[s + 1]; ++k) trial_.selectors[sub_->sorted[k]] = (uint8_t)s;
    trial_.error = (uint64_t)bound;
    trial_.table = chosen;
    trial_.valid = true;
    return finish(c);
  }

  SearchParams params_;
  const Subblock* sub_;
  SubblockResult* result_;
  int limit_;
  Colour start_;
  uint16_t search_;
  Solution best_, trial_;
};

constexpr int kNext[4] = {1, 2, 0, 1};

// Best exact configuration for a colour of one value in channel i and the nearest
// values in the other two. requiredMode < 0 takes either mode; base (differential only)
// bounds the three packed values to -4..3 around it.
struct UniformChoice {
  uint64_t error;
  int channel;
  uint16_t config;
  int p1, p2;
};

UniformChoice searchUniform(const uint8_t* colour, int requiredMode, const Colour* base) {
  UniformChoice best = {kNoError, 0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const int c1 = colour[kNext[i]], c2 = colour[kNext[i + 1]];
    for (int delta = -1; delta <= 1; ++delta) {
      const int v = clampInt(colour[i] + delta, 0, 255);
      for (const uint16_t* x = picEtc1ExactConfigs[v]; *x != 0xFFFF; ++x) {
        if (requiredMode >= 0 && (*x & 1) != requiredMode) continue;
        const uint16_t e1 = picEtc1InverseLookup[*x & 0xFF][c1], e2 = picEtc1InverseLookup[*x & 0xFF][c2];
        if (base) {
          const int b[3] = {base->r, base->g, base->b};
          const int p = *x >> 8;
          auto near = [](int value, int around) { return value - around >= -4 && value - around <= 3; };
          if (!near(p, b[i]) || !near(e1 & 0xFF, b[kNext[i]]) || !near(e2 & 0xFF, b[kNext[i + 1]])) continue;
        }
        const int d = v - colour[i];
        const uint64_t error = (uint64_t)(d * d + (e1 >> 8) * (e1 >> 8) + (e2 >> 8) * (e2 >> 8));
        if (error < best.error) {
          best = {error, i, *x, e1 & 0xFF, e2 & 0xFF};
          if (error == 0) return best;
        }
      }
    }
  }
  return best;
}

Colour colourOfChoice(const UniformChoice& u) {
  int packed[3];
  packed[u.channel] = u.config >> 8;
  packed[kNext[u.channel]] = u.p1;
  packed[kNext[u.channel + 1]] = u.p2;
  return {packed[0], packed[1], packed[2]};
}

void encodeUniformBlock(uint8_t* block, const uint8_t* colour) {
  const UniformChoice u = searchUniform(colour, -1, nullptr);
  const bool differential = u.config & 1;
  const int table = (u.config >> 1) & 7, selector = (u.config >> 4) & 3;
  const Colour c = colourOfChoice(u);
  const int packed[3] = {c.r, c.g, c.b};
  for (int k = 0; k < 3; ++k) block[k] = (uint8_t)(differential ? packed[k] << 3 : packed[k] * 17);
  block[3] = (uint8_t)(table << 5 | table << 2 | (differential ? 2 : 0));
  const int e = kIndexOfSelector[selector];
  block[4] = block[5] = e & 2 ? 0xFF : 0;
  block[6] = block[7] = e & 1 ? 0xFF : 0;
}

void encodeUniformSubblock(SubblockResult* result, int n, const uint8_t* colour, bool individual, const Colour* base) {
  const UniformChoice u = searchUniform(colour, individual ? 0 : 1, base);
  if (u.error == kNoError) return;
  result->table = (u.config >> 1) & 7;
  result->individual = individual;
  std::memset(result->selectors, (u.config >> 4) & 3, 8);
  result->count = n;
  result->colour = colourOfChoice(u);
  result->error = u.error * (uint64_t)n;
}

void ditherBlock(uint8_t* out, const uint8_t* pixels) {
  std::memset(out, 255, 64);
  for (int c = 0; c < 3; ++c) {
    int error[4][4] = {};
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        auto e = [&error](int xx, int yy) { return xx < 0 || xx > 3 || yy < 0 ? 0 : error[yy][xx]; };
        const int source = pixels[(y * 4 + x) * 4 + c];
        const int value = source + ((7 * e(x - 1, y) + 3 * e(x + 1, y - 1) + 5 * e(x, y - 1) + e(x - 1, y - 1)) >> 4);
        const int q = picEtc1Quant5[clampInt(value, -8, 263) + 8];
        out[(y * 4 + x) * 4 + c] = (uint8_t)q;
        error[y][x] = source - q;
      }
    }
  }
}

bool sameRgb(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

}  // namespace

void picEtc1EncoderInit() {
  for (int mode = 0; mode < 2; ++mode) {
    const int limit = mode ? 31 : 15;
    for (int table = 0; table < 8; ++table) {
      for (int selector = 0; selector < 4; ++selector) {
        uint16_t* row = picEtc1InverseLookup[mode + 2 * table + 16 * selector];
        for (int c = 0; c < 256; ++c) {
          int bestError = 256, bestP = 0;
          for (int p = 0; p <= limit; ++p) {
            const int colour = clampInt(expand(p, mode) + picEtc1Modifiers[table][selector], 0, 255);
            const int error = colour > c ? colour - c : c - colour;
            if (error < bestError) {
              bestError = error, bestP = p;
              if (error == 0) break;
            }
          }
          row[c] = (uint16_t)(bestError << 8 | bestP);
        }
      }
    }
  }
  for (int i = -8; i < 264; ++i) {
    const int v = clampInt(i, 0, 255);
    const int q = v * 31 + 128;
    const int q5 = ((q >> 8) + q) >> 8;
    picEtc1Quant5[i + 8] = (uint8_t)(q5 >> 2 | q5 << 3);
  }
  static bool configsBuilt = false;
  if (!configsBuilt) buildExactConfigs(), buildClamped(), configsBuilt = true;
}

void picEtc1EncodeBlock(uint8_t* block, const uint8_t* pixels, const picEtc1Params* params) {
  bool uniform = true;
  for (int i = 1; i < 16 && uniform; ++i) uniform = sameRgb(pixels, pixels + i * 4);
  if (uniform) {
    encodeUniformBlock(block, pixels);
    return;
  }
  uint8_t dithered[64];
  if (params->dithering) {
    ditherBlock(dithered, pixels);
    pixels = dithered;
  }
  const int quality = params->quality;
  const int* firstPass = quality == 0 ? kOffsetsLow : quality == 1 ? kOffsetsMedium : kOffsetsHigh;
  const int firstCount = quality == 0 ? 1 : quality == 1 ? 3 : 9;

  uint64_t bestError = kNoError;
  SubblockResult best[2] = {};
  int bestFlip = 0;
  bool bestIndividual = false;
  for (int flip = 0; flip < 2; ++flip) {
    // The two colour modes search the same two subblocks, each prepared once it is needed.
    uint8_t halves[2][32];
    Subblock subblocks[2];
    bool prepared[2] = {false, false};
    for (int sub = 0; sub < 2; ++sub) {
      for (int k = 0; k < 8; ++k) {
        const int x = flip ? k & 3 : 2 * sub + (k >> 2), y = flip ? 2 * sub + (k >> 2) : k & 3;
        std::memcpy(halves[sub] + k * 4, pixels + (y * 4 + x) * 4, 4);
      }
    }
    for (int individual = 0; individual < 2; ++individual) {
      SubblockResult results[2];
      uint64_t trial = 0;
      bool complete = true;
      for (int sub = 0; sub < 2 && complete; ++sub) {
        const uint8_t* sub8 = halves[sub];
        if (!prepared[sub]) subblocks[sub].prepare(sub8, quality), prepared[sub] = true;
        const bool constrained = sub == 1 && !individual;
        SubblockResult candidate = {};
        candidate.error = kNoError;
        if (quality >= 1 && (sub == 1 || individual)) {
          bool equal = true;
          for (int k = 1; k < 8 && equal; ++k) equal = sameRgb(sub8, sub8 + k * 4);
          if (equal) encodeUniformSubblock(&candidate, 8, sub8, individual, constrained ? &results[0].colour : nullptr);
        }
        SearchParams search = {quality, individual != 0, firstPass, firstCount, constrained,
                               constrained ? results[0].colour : Colour{0, 0, 0}};
        Optimizer optimizer;
        SubblockResult& result = results[sub];
        optimizer.init(search, subblocks[sub], &result);
        if (!optimizer.compute()) {
          complete = false;
          break;
        }
        if (quality >= 1 && result.error > 3000) {
          if (quality == 1) optimizer.setOffsets(kOffsetsMediumSecond, 4);
          else if (result.error <= 6000) optimizer.setOffsets(kOffsetsHighSecondNear, 2);
          else optimizer.setOffsets(kOffsetsHighSecondFar, 8);
          if (!optimizer.compute()) {
            complete = false;
            break;
          }
        }
        if (candidate.error < result.error) result = candidate;
        trial += result.error;
        if (trial >= bestError) complete = false;
      }
      if (!complete) continue;
      bestError = trial;
      best[0] = results[0], best[1] = results[1];
      bestFlip = flip;
      bestIndividual = individual != 0;
    }
  }

  const int r0[3] = {best[0].colour.r, best[0].colour.g, best[0].colour.b};
  const int r1[3] = {best[1].colour.r, best[1].colour.g, best[1].colour.b};
  for (int k = 0; k < 3; ++k) {
    block[k] = (uint8_t)(bestIndividual ? r0[k] << 4 | r1[k] : r0[k] << 3 | ((r1[k] - r0[k]) & 7));
  }
  block[3] = (uint8_t)(best[0].table << 5 | best[1].table << 2 | (bestIndividual ? 0 : 2) | bestFlip);
  uint32_t high = 0, low = 0;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const int sub = bestFlip ? y / 2 : x / 2;
      const int local = bestFlip ? (y % 2) * 4 + x : (x % 2) * 4 + y;
      const int e = kIndexOfSelector[best[sub].selectors[local]];
      high |= (uint32_t)(e >> 1) << (x * 4 + y);
      low |= (uint32_t)(e & 1) << (x * 4 + y);
    }
  }
  block[4] = (uint8_t)(high >> 8), block[5] = (uint8_t)high;
  block[6] = (uint8_t)(low >> 8), block[7] = (uint8_t)low;
}

int picEtc1Encode(picPicture* picture) {
  if (!picture || !picture->pixels || !picWorkBuffer) return 0;
  picEtc1Params params = {picture->etc1Quality == 1 ? 1 : picture->etc1Quality == 2 ? 2 : 0, 0};
  const int width = picture->width, height = picture->height;
  const int64_t bytes = picBlockBytes(width, height, 8);
  if (bytes <= 0 || bytes > (int64_t)picBufferSize) return 0;
  picEtc1EncoderInit();
  if (!picConvert(picture, picTargetArgb32)) return 0;
  const int64_t count = (int64_t)width * height;
  for (int64_t i = 0; i < count; ++i) {
    uint8_t* p = picture->pixels + i * 4;
    const uint8_t b = p[0];
    p[0] = p[2], p[2] = b, p[3] = 255;
  }
  uint8_t* out = picWorkBuffer;
  for (int by = 0; by < height; by += 4) {
    for (int bx = 0; bx < width; bx += 4, out += 8) {
      // Pictures of 1 or 2 pixels repeat their last column and row.
      uint8_t pixels[64];
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
          const int sx = std::min(bx + x, width - 1), sy = std::min(by + y, height - 1);
          std::memcpy(pixels + (y * 4 + x) * 4, picture->pixels + ((size_t)sy * width + sx) * 4, 4);
        }
      }
      picEtc1EncodeBlock(out, pixels, &params);
    }
  }
  std::memcpy(picture->pixels, picWorkBuffer, (size_t)bytes);
  picture->palette = nullptr;
  picture->format = picFormatEtc1;
  picture->bytesPerPixel = 1;
  picture->sourceType = picSourceKTX;
  picture->compressedSize = (int32_t)bytes;
  return 1;
}
