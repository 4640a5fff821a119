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
constexpr float kNoTarget = 1e30f;  // above any bound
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

// The search's inner loops run over float lanes, one lane a table or a candidate colour:
// every value that decides is a whole number below 2^24, so exact. They are built for the
// portable instruction set and, on x86-64, for AVX2, picked by the processor; both give
// the same numbers.
constexpr int kLanes = 8;

// kClamped[e][table * 4 + selector]: one channel of a selector colour for the expanded
// base e; kClampedLanes[e][selector][table] the same in lanes.
uint8_t kClamped[256][32];
float kClampedLanes[256][4][kLanes];

void buildClamped() {
  for (int e = 0; e < 256; ++e)
    for (int k = 0; k < 32; ++k) {
      kClamped[e][k] = (uint8_t)clampInt(e + picEtc1Modifiers[k >> 2][k & 3], 0, 255);
      kClampedLanes[e][k & 3][k >> 2] = kClamped[e][k];
    }
}

#if defined(__x86_64__)
#define FENZO_WIDE_LANES __attribute__((target("avx2")))
bool haveWideLanes() { return __builtin_cpu_supports("avx2"); }
#else
#define FENZO_WIDE_LANES
bool haveWideLanes() { return false; }
#endif

bool gWideLanesAllowed = true;
bool gWideLanes;  // set by picEtc1EncoderInit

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
  void prepare(const uint8_t* rgba) {
    float total[3] = {0, 0, 0};
    for (int i = 0; i < 8; ++i) {
      for (int c = 0; c < 3; ++c) {
        pixels[i][c] = rgba[i * 4 + c], lanes[c][i] = rgba[i * 4 + c];
        total[c] += (float)rgba[i * 4 + c];
      }
      for (int c = 0; c < 3; ++c) chroma[c][i] = lanes[c][i] - lanes[(c + 1) % 3][i];
      doubledLumas[i] = 2.0f * (lanes[0][i] + lanes[1][i] + lanes[2][i]);
    }
    for (int c = 0; c < 3; ++c) {
      average[c] = total[c] * 0.125f;
      minimum[c] = *std::min_element(lanes[c], lanes[c] + 8), maximum[c] = *std::max_element(lanes[c], lanes[c] + 8);
      chromaSum[c] = 0;
      for (int i = 0; i < 8; ++i) chromaSum[c] += chroma[c][i];
    }
    chromaSquares = 0;
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 8; ++i) chromaSquares += chroma[c][i] * chroma[c][i];
  }

  int pixels[8][3];
  float average[3];
  // By channel: R, G, B; R - G, G - B, B - R; twice R + G + B.
  float lanes[3][8], chroma[3][8], doubledLumas[8];
  float minimum[3], maximum[3], chromaSum[3], chromaSquares;
};

// Base colours of a search in the order they are tried, as their expanded channels in
// lanes (each expansion gives back its colour), and their bounds.
struct Candidates {
  static constexpr int kMost = 64;

  void add(const Colour& e) {
    expanded[0][count] = (float)e.r, expanded[1][count] = (float)e.g, expanded[2][count++] = (float)e.b;
  }

  // Fills the last group of lanes.
  void pad() {
    for (int k = count; k % kLanes; ++k)
      for (int c = 0; c < 3; ++c) expanded[c][k] = 0;
  }

  float expanded[3][kMost];
  float bounds[kMost];
  int count = 0;
};

// Float vectors: 4 lanes in SSE registers (portable), 8 in AVX registers. The kernels are
// inlined into one function per instruction set, so no vector crosses a call.
typedef float Lanes4 __attribute__((vector_size(16)));
typedef float Lanes8 __attribute__((vector_size(32)));
#define FENZO_LANES_INLINE inline __attribute__((always_inline))

// Each pixel's distance (times 3) to the nearest of the line and the boxes asked for.
template <typename V, bool Below, bool Above>
FENZO_LANES_INLINE void pixelBounds(const Subblock& sub, const V* line, const V* below, const V* above, V* total) {
  const V zero = {};
  *total = zero;
  for (int i = 0; i < 8; ++i) {
    V toLine = zero, toBelow = zero, toAbove = zero;
    for (int c = 0; c < 3; ++c) {
      const float p = sub.lanes[c][i];
      const V d = sub.chroma[c][i] - line[c];
      toLine += d * d;
      if (Below) {
        V out = p - below[c];
        out = out > zero ? out : zero, toBelow += out * out;
      }
      if (Above) {
        V out = above[c] - p;
        out = out > zero ? out : zero, toAbove += out * out;
      }
    }
    const V toBox = 3.0f * (!Below ? toAbove : !Above ? toBelow : toBelow < toAbove ? toBelow : toAbove);
    *total += toBox < toLine ? toBox : toLine;
  }
}

// True when every lane of a comparison holds.
template <typename Mask>
FENZO_LANES_INLINE bool everyLane(const Mask& mask) {
  uint64_t words[sizeof mask / sizeof(uint64_t)];
  std::memcpy(words, &mask, sizeof mask);
  uint64_t every = ~(uint64_t)0;
  for (uint64_t w : words) every &= w;
  return every == ~(uint64_t)0;
}

// Each candidate's lower bound on three times its error under any table. A colour that
// stays inside the cube lies on the grey line through the expanded base e; one clamped at 0
// lies below e - min(e) in every channel, one clamped at 255 above e + 255 - max(e). So a
// pixel is at least as far from its colour as from the nearest of the line and those two
// boxes; a box no colour reaches is left out (moved out of reach). Done for the eight
// candidates from `group` on, when the search reaches them, with the target then: when no
// pixel is nearer to a box than the target (the subblock's corner is not), a pixel that takes
// one reaches the target alone, so the line alone (from sums) refuses as the bound would,
// at this target and every lower one.
template <typename V>
FENZO_LANES_INLINE uint32_t boundKernel(const Subblock& sub, Candidates& candidates, int group, float target) {
  constexpr int width = sizeof(V) / sizeof(float);
  const V zero = {}, far = zero + 1e6f;
  const float down = (float)-picEtc1Modifiers[7][0], up = (float)picEtc1Modifiers[7][3];
  for (int part = group; part < group + kLanes; part += width) {
    V e[3], line[3], below[3], above[3];
    for (int c = 0; c < 3; ++c) std::memcpy(&e[c], &candidates.expanded[c][part], sizeof e[c]);
    V least = e[0] < e[1] ? e[0] : e[1], most = e[0] > e[1] ? e[0] : e[1];
    least = e[2] < least ? e[2] : least, most = e[2] > most ? e[2] : most;
    V nearBelow = zero, nearAbove = zero, lineSum = zero + sub.chromaSquares;
    for (int c = 0; c < 3; ++c) {
      line[c] = e[c] - e[(c + 1) % 3];
      below[c] = least < down ? e[c] - least : -far;
      above[c] = most + up > 255.0f ? e[c] + 255.0f - most : far;
      V out = sub.minimum[c] - below[c];
      out = out > zero ? out : zero, nearBelow += out * out;
      out = above[c] - sub.maximum[c];
      out = out > zero ? out : zero, nearAbove += out * out;
      lineSum += line[c] * (8.0f * line[c] - 2.0f * sub.chromaSum[c]);
    }
    // A box no nearer than the target in every lane is left out, as one no colour reaches.
    const bool belowDistant = everyLane(3.0f * nearBelow >= target), aboveDistant = everyLane(3.0f * nearAbove >= target);
    V total = lineSum;
    if (!belowDistant && !aboveDistant) pixelBounds<V, true, true>(sub, line, below, above, &total);
    else if (!belowDistant) pixelBounds<V, true, false>(sub, line, below, above, &total);
    else if (!aboveDistant) pixelBounds<V, false, true>(sub, line, below, above, &total);
    std::memcpy(&candidates.bounds[part], &total, sizeof total);
  }
  uint32_t below = 0;
  for (int k = 0; k < kLanes; ++k) below |= (uint32_t)(candidates.bounds[group + k] < target) << k;
  return below;
}

uint32_t boundsPortable(const Subblock& sub, Candidates& candidates, int group, float target) {
  return boundKernel<Lanes4>(sub, candidates, group, target);
}
FENZO_WIDE_LANES uint32_t boundsWide(const Subblock& sub, Candidates& candidates, int group,
                                                    float target) {
  return boundKernel<Lanes8>(sub, candidates, group, target);
}

// The bounds of the eight candidates from `group` on; bit k set when candidate group + k
// can still beat the target.
uint32_t bounds(const Subblock& sub, Candidates& candidates, int group, float target) {
  return gWideLanes ? boundsWide(sub, candidates, group, target) : boundsPortable(sub, candidates, group, target);
}

// Each table's error for the expanded base e, with the thresholds of its selectors:
// selector s takes the pixels whose doubled luma reaches s of the sums of neighbouring
// selector colours' lumas (l[j] + l[j + 1]).
template <typename V>
FENZO_LANES_INLINE void scoreKernel(const Subblock& sub, const Colour& e, float* errors, float (*thresholds)[kLanes]) {
  constexpr int width = sizeof(V) / sizeof(float);
  const float* rows[3] = {kClampedLanes[e.r][0], kClampedLanes[e.g][0], kClampedLanes[e.b][0]};
  for (int part = 0; part < kLanes; part += width) {
    V colours[3][4], threshold[3];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c)
#pragma GCC unroll 4
      for (int s = 0; s < 4; ++s) std::memcpy(&colours[c][s], rows[c] + s * kLanes + part, sizeof colours[c][s]);
    V luma[4];
    for (int s = 0; s < 4; ++s) luma[s] = colours[0][s] + colours[1][s] + colours[2][s];
    for (int j = 0; j < 3; ++j) {
      threshold[j] = luma[j] + luma[j + 1];
      std::memcpy(&thresholds[j][part], &threshold[j], sizeof threshold[j]);
    }
    V total = {};
    for (int i = 0; i < 8; ++i) {
      const float doubled = sub.doubledLumas[i];
      const auto first = doubled >= threshold[0], second = doubled >= threshold[1], third = doubled >= threshold[2];
      for (int c = 0; c < 3; ++c) {
        const V* v = colours[c];
        const V d = sub.lanes[c][i] - (third ? v[3] : second ? v[2] : first ? v[1] : v[0]);
        total += d * d;
      }
    }
    std::memcpy(&errors[part], &total, sizeof total);
  }
}

// Selector of each pixel for one table's thresholds, as in scoreKernel.
template <typename V>
FENZO_LANES_INLINE void selectorKernel(const Subblock& sub, const float* thresholds, uint8_t* selectors) {
  constexpr int width = sizeof(V) / sizeof(float);
  typedef decltype(V{} < V{}) Mask;
  for (int part = 0; part < 8; part += width) {
    V doubled;
    std::memcpy(&doubled, &sub.doubledLumas[part], sizeof doubled);
    const Mask count = -((doubled >= thresholds[0]) + (doubled >= thresholds[1]) + (doubled >= thresholds[2]));
    for (int k = 0; k < width; ++k) selectors[part + k] = (uint8_t)count[k];
  }
}

void scorePortable(const Subblock& sub, const Colour& e, float* errors, float (*thresholds)[kLanes]) {
  scoreKernel<Lanes4>(sub, e, errors, thresholds);
}
FENZO_WIDE_LANES void scoreWide(const Subblock& sub, const Colour& e, float* errors,
                                               float (*thresholds)[kLanes]) {
  scoreKernel<Lanes8>(sub, e, errors, thresholds);
}
void selectorsPortable(const Subblock& sub, const float* thresholds, uint8_t* selectors) {
  selectorKernel<Lanes4>(sub, thresholds, selectors);
}
FENZO_WIDE_LANES void selectorsWide(const Subblock& sub, const float* thresholds, uint8_t* selectors) {
  selectorKernel<Lanes8>(sub, thresholds, selectors);
}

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
    target_ = kNoTarget;
    search_ = (uint16_t)newSearchNumber();
  }

  void setOffsets(const int* offsets, int count) {
    params_.offsets = offsets;
    params_.offsetCount = count;
  }

  bool compute() {
    // The grid of offsets in blue, green, red order; each channel's values once.
    Axis red, green, blue;
    axis(0, &red), axis(1, &green), axis(2, &blue);
    Candidates candidates;
    for (int zi = 0; zi < blue.count; ++zi)
      for (int yi = 0; yi < green.count; ++yi) {
        if (candidates.count + red.count > Candidates::kMost) search(candidates);
        float* r = candidates.expanded[0] + candidates.count;
        float* g = candidates.expanded[1] + candidates.count;
        float* b = candidates.expanded[2] + candidates.count;
        for (int xi = 0; xi < red.count; ++xi) r[xi] = red.expanded[xi], g[xi] = green.expanded[yi], b[xi] = blue.expanded[zi];
        candidates.count += red.count;
      }
    search(candidates);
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
  struct Axis {
    float expanded[9];
    int count;
  };

  // A channel's values start + offset that are in range and allowed, in offset order.
  void axis(int channel, Axis* out) const {
    const int start = channel == 0 ? start_.r : channel == 1 ? start_.g : start_.b;
    const int base = channel == 0 ? params_.base.r : channel == 1 ? params_.base.g : params_.base.b;
    out->count = 0;
    for (int i = 0; i < params_.offsetCount; ++i) {
      const int v = start + params_.offsets[i];
      if (v < 0 || v > limit_ || (params_.constrained && (v - base < -4 || v - base > 3))) continue;
      out->expanded[out->count++] = (float)expand(v, !params_.individual);
    }
  }

  int scaled(float v) const {
    const float f = (float)limit_ * v * (1.0f / 255.0f) + 0.5f;
    return clampInt((int)f, 0, limit_);
  }

  // Evaluates the candidates in their order, refining from each that improves.
  void search(Candidates& candidates) {
    // At low quality a search tries a few colours: the bound would cost more than it saves.
    const bool bounded = params_.quality >= 1;
    candidates.pad();
    for (int group = 0; group < candidates.count; group += kLanes) {
      uint32_t open = (1u << std::min(kLanes, candidates.count - group)) - 1;
      // With no solution yet the first candidate is tried before its group is bounded,
      // against the target it leaves.
      if (best_.error == kNoError) candidates.bounds[group] = 0, attempt(candidates, group), open &= ~1u;
      if (bounded) open &= bounds(*sub_, candidates, group, target_);
      else std::fill(candidates.bounds + group, candidates.bounds + group + kLanes, 0.0f);
      for (; open; open &= open - 1) attempt(candidates, group + __builtin_ctz(open));
    }
    candidates.count = 0;
  }

  void attempt(const Candidates& candidates, int k) {
    const int shift = params_.individual ? 4 : 3;
    const Colour candidate = {(int)candidates.expanded[0][k] >> shift, (int)candidates.expanded[1][k] >> shift,
                              (int)candidates.expanded[2][k] >> shift};
    if (!evaluate(candidate, candidates.bounds[k])) return;
    refine(candidate, params_.quality == 0 ? 2 : same(candidate, start_) ? 4 : 2);
  }

  // Neither test changes the outcome, so their order does not either: the cheaper first.
  bool evaluate(const Colour& c, float bound) {
    if (cannotBeat(bound) || !firstVisit(c, search_)) return false;
    return params_.quality >= 2 ? evaluateFull(c) : evaluateFast(c);
  }

  // A colour whose bound is no better than the best solution can change nothing.
  bool cannotBeat(float bound) const { return bound >= target_; }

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
      if (same(next, candidate) || same(next, best_.colour) || same(next, start_) || !allowed(next)) return;
      Candidates one;
      one.add(expanded(next));
      one.pad();
      one.bounds[0] = 0;
      if (params_.quality >= 1 && !(bounds(*sub_, one, 0, target_) & 1)) return;
      if (!evaluate(next, one.bounds[0])) return;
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
      target_ = (float)(3 * best_.error);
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

  // From table 7 down the first smallest error wins, as with a pass over the pixels.
  bool evaluateFast(const Colour& c) {
    trial_.valid = false;
    const Colour base = expanded(c);
    float errors[kLanes], thresholds[3][kLanes];
    if (gWideLanes) scoreWide(*sub_, base, errors, thresholds);
    else scorePortable(*sub_, base, errors, thresholds);
    float bound = best_.error == kNoError ? kNoTarget : (float)best_.error;
    int chosen = -1;
    for (int table = 7; table >= 0; --table) {
      if (errors[table] < bound) bound = errors[table], chosen = table;
    }
    if (chosen < 0) return false;
    const float chosenThresholds[3] = {thresholds[0][chosen], thresholds[1][chosen], thresholds[2][chosen]};
    if (gWideLanes) selectorsWide(*sub_, chosenThresholds, trial_.selectors);
    else selectorsPortable(*sub_, chosenThresholds, trial_.selectors);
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
  float target_;  // three times the best error, which a bound must reach to refuse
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
  gWideLanes = gWideLanesAllowed && haveWideLanes();
  static bool configsBuilt = false;
  if (!configsBuilt) buildExactConfigs(), buildClamped(), configsBuilt = true;
}

int picEtc1UseWideLanes(int allow) {
  gWideLanesAllowed = allow != 0;
  gWideLanes = gWideLanesAllowed && haveWideLanes();
  return gWideLanes ? 1 : 0;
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
        if (!prepared[sub]) subblocks[sub].prepare(sub8), prepared[sub] = true;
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
