// DXT compressor (DXT1, DXT3 and DXT5 blocks from 3- or 4-byte pixels) and the DXT1
// texel fetch. The compressor searches endpoints by weighted luminance, refines them once
// and picks the four- or three-colour form; alpha blocks compare three candidates.
// Blocks are ceil(w / 4) x ceil(h / 4); an edge block encodes its covered pixels only.
#include <cstring>

#include "engine/picture/picture_local.h"

namespace {

struct Rgb {
  int r, g, b;
};

// Drops the low 3, 2 and 3 bits, so reds 8 to 15 all give the same value. Channels must lie in
// 0..255, as the fields are not masked.
int value565(const Rgb& c) { return (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3; }
int iabs(int v) { return v < 0 ? -v : v; }
int clampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// A block's 16 slots as channel arrays: every pass is a loop over 16 lanes without
// branches, which the compiler vectorises. Slots outside the covered bw x bh count for
// nothing (covered 0).
struct Lanes {
  int16_t r[16], g[16], b[16];
  float fr[16], fg[16], fb[16];  // the same channels, for the distances
  // Each is 0 or 1, so it can multiply an error or an index where a branch would otherwise stand.
  int16_t covered[16], opaque[16];
};

Lanes lanesOf(const uint8_t* slots, int bw, int bh) {
  Lanes s;
  for (int i = 0; i < 16; ++i) {
    s.r[i] = slots[i * 4], s.g[i] = slots[i * 4 + 1], s.b[i] = slots[i * 4 + 2];
    s.fr[i] = s.r[i], s.fg[i] = s.g[i], s.fb[i] = s.b[i];
    s.covered[i] = (int16_t)((i & 3) < bw && (i >> 2) < bh);
    s.opaque[i] = (int16_t)(slots[i * 4 + 3] > 127);
  }
  return s;
}

// Weighted squared distances of the slots to c. In float lanes, which multiply without
// SSE4.1; whole numbers below 2^24, so exact.
void distances(const Lanes& s, const Rgb& c, int out[16]) {
  const float r = (float)c.r, g = (float)c.g, b = (float)c.b;
  for (int i = 0; i < 16; ++i) {
    // The factors 2, 4 and 1 square to 4, 16 and 1, the weights that picDxtEncodeColorBlock uses
    // for luminance. The largest result is 21 * 255 * 255 = 1365525.
    const float dr = 2 * (s.fr[i] - r), dg = 4 * (s.fg[i] - g), db = s.fb[i] - b;
    out[i] = (int)(dr * dr + dg * dg + db * db);
  }
}

// Index of the entry of four nearest to each slot (the lowest on a tie) and its distance.
void nearest(const Lanes& s, const Rgb* palette, int index[16], int best[16]) {
  int d[4][16];
  for (int k = 0; k < 4; ++k) distances(s, palette[k], d[k]);
  for (int i = 0; i < 16; ++i) {
    int m = d[0][i], k = 0;
    k = d[1][i] < m ? 1 : k, m = d[1][i] < m ? d[1][i] : m;
    k = d[2][i] < m ? 2 : k, m = d[2][i] < m ? d[2][i] : m;
    k = d[3][i] < m ? 3 : k, m = d[3][i] < m ? d[3][i] : m;
    index[i] = k, best[i] = m;
  }
}

int sum(const int v[16]) {
  int total = 0;
  for (int i = 0; i < 16; ++i) total += v[i];
  return total;
}

// Slot 0 takes the lowest two bits, the order picDxt1Texel reads. An index above 3 would spill
// into the next slot.
uint32_t packIndices(const int index[16]) {
  uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= (uint32_t)index[i] << (2 * i);
  return bits;
}

// Assigns each slot to the nearest of four trial colours, then moves each endpoint by the mean
// error of its slots, weighted by the endpoint's share in their colour. The results are not
// quantised and may have swapped their 565 order, so writeColourBlock sorts them again.
void refineEndpoints(Rgb a, Rgb b, const Lanes& s, Rgb* e0, Rgb* e1) {
  if (value565(a) < value565(b)) *e0 = a, *e1 = b;
  else *e0 = b, *e1 = a;
  const Rgb palette[4] = {*e0, *e1,
                          {(2 * e0->r + e1->r) / 3, (2 * e0->g + e1->g) / 3, (2 * e0->b + e1->b) / 3},
                          {(e0->r + 2 * e1->r) / 3, (e0->g + 2 * e1->g) / 3, (e0->b + 2 * e1->b) / 3}};
  int index[16], best[16];
  nearest(s, palette, index, best);
  // Entry k weighs 3, 0, 2, 1 towards e0 and the rest of 3 towards e1.
  int weight0[16], residual[3][16];
  for (int i = 0; i < 16; ++i) {
    const int k = index[i];
    const Rgb p = k == 0 ? palette[0] : k == 1 ? palette[1] : k == 2 ? palette[2] : palette[3];
    weight0[i] = s.covered[i] * (k == 0 ? 3 : k == 1 ? 0 : k == 2 ? 2 : 1);
    residual[0][i] = s.covered[i] * (s.r[i] - p.r);
    residual[1][i] = s.covered[i] * (s.g[i] - p.g);
    residual[2][i] = s.covered[i] * (s.b[i] - p.b);
  }
  int acc0[3] = {0, 0, 0}, acc1[3] = {0, 0, 0}, w0 = 0, w1 = 0;
  for (int i = 0; i < 16; ++i) {
    w0 += weight0[i], w1 += 3 * s.covered[i] - weight0[i];
    for (int ch = 0; ch < 3; ++ch) {
      // A slot on palette[2] whose red is 6 too high adds 2 * 6 here and 1 * 6 to the sum of e1.
      acc0[ch] += weight0[i] * residual[ch][i];
      acc1[ch] += (3 * s.covered[i] - weight0[i]) * residual[ch][i];
    }
  }
  // With no weight on an endpoint its sums are 0 as well, so a divisor of 1 leaves it in place.
  if (w0 == 0) w0 = 1;
  if (w1 == 0) w1 = 1;
  e0->r = clampByte(e0->r + acc0[0] / w0), e0->g = clampByte(e0->g + acc0[1] / w0), e0->b = clampByte(e0->b + acc0[2] / w0);
  e1->r = clampByte(e1->r + acc1[0] / w1), e1->g = clampByte(e1->g + acc1[1] / w1), e1->b = clampByte(e1->b + acc1[2] / w1);

  // Endpoints too close to survive quantisation are pushed apart.
  const int dr = iabs(e0->r - e1->r), dg = iabs(e0->g - e1->g), db = iabs(e0->b - e1->b);
  if (dr < 8 && dg < 4 && db < 8) {
    int m = dr;
    if (2 * dg > m) m = 2 * dg;
    if (db > m) m = db;
    // Identical endpoints describe a single colour and stay as they are.
    if (m > 0) {
      // The smaller the gap, the larger the factor. A red gap of 2 alone gives k = 4 and raises
      // the larger red by 8; the gap of 10 then outlasts the loss of the low 3 bits. Green counts
      // double because it loses only 2 bits.
      const int k = m <= 2 ? 4 : m <= 4 ? 3 : 2;
      // Each channel raises its own larger side, so red may change e0 while green changes e1.
      auto push = [](int* x, int* y, int amount) {
        int* larger = *x > *y ? x : y;
        *larger = *larger + amount > 255 ? 255 : *larger + amount;
      };
      push(&e0->r, &e1->r, k * dr);
      push(&e0->g, &e1->g, k * 2 * dg);
      push(&e0->b, &e1->b, k * db);
    }
  }
}

void putLe16(uint8_t* p, uint32_t v) { p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8); }
void putLe32(uint8_t* p, uint32_t v) { putLe16(p, v), putLe16(p + 2, v >> 16); }

void writeColourBlock(uint8_t* out, Rgb e0, Rgb e1, const Lanes& s, int mode, bool transparent) {
  // Cut to the stored precision before the palettes are built, so that errors are measured against
  // the endpoints the block will hold. blockPalette leaves these low bits 0 too.
  e0.r &= 0xF8, e0.g &= 0xFC, e0.b &= 0xF8;
  e1.r &= 0xF8, e1.g &= 0xFC, e1.b &= 0xF8;
  const Rgb mx = value565(e0) > value565(e1) ? e0 : e1;
  const Rgb mn = value565(e0) > value565(e1) ? e1 : e0;
  const Rgb four[4] = {mx, mn, {(2 * mx.r + mn.r) / 3, (2 * mx.g + mn.g) / 3, (2 * mx.b + mn.b) / 3},
                       {(mx.r + 2 * mn.r) / 3, (mx.g + 2 * mn.g) / 3, (mx.b + 2 * mn.b) / 3}};
  int index4[16], best4[16];
  // Ties must go to the lowest index: when both endpoints quantise alike, every slot gets index 0.
  // Equal endpoints are decoded as the three-colour form, where index 3 would turn transparent.
  nearest(s, four, index4, best4);
  for (int i = 0; i < 16; ++i) index4[i] *= s.covered[i], best4[i] *= s.covered[i];
  const uint32_t e4 = (uint32_t)sum(best4);
  if (mode == 1) {
    // The three-colour form: max, min, their midpoint; a transparent slot takes index 3.
    const Rgb mid = {(mx.r + mn.r) >> 1, (mx.g + mn.g) >> 1, (mx.b + mn.b) >> 1};
    int dMax[16], dMin[16], dMid[16], index3[16], best3[16];
    distances(s, mx, dMax);
    distances(s, mn, dMin);
    distances(s, mid, dMid);
    for (int i = 0; i < 16; ++i) {
      // The indices follow the stored order of this form, which puts the minimum first: 0 is mn, 1
      // is mx, 2 the midpoint.
      int k = 1, m = dMax[i];
      k = dMin[i] < m ? 0 : k, m = dMin[i] < m ? dMin[i] : m;
      k = dMid[i] < m ? 2 : k, m = dMid[i] < m ? dMid[i] : m;
      index3[i] = s.covered[i] * (s.opaque[i] ? k : 3);
      best3[i] = s.covered[i] * s.opaque[i] * m;
    }
    const uint32_t e3 = (uint32_t)sum(best3);
    // The order of the stored endpoints selects the form: a first value above the second means
    // four colours, otherwise three. So mn goes first here and mx first below. Transparency forces
    // this form, as only it has a transparent index; otherwise a tie keeps four colours.
    if (e4 > e3 || transparent) {
      putLe16(out, (uint32_t)value565(mn));
      putLe16(out + 2, (uint32_t)value565(mx));
      putLe32(out + 4, packIndices(index3));
      return;
    }
  }
  putLe16(out, (uint32_t)value565(mx));
  putLe16(out + 2, (uint32_t)value565(mn));
  putLe32(out + 4, packIndices(index4));
}

// Six-value alpha candidate between lo and hi: index and squared error of one alpha.
// Thresholds t(k) = ((9 - 2k) lo + (1 + 2k) hi) / 10; values of 2..5 between lo and hi.
struct SixValues {
  int lo, hi, t[5], value[8];
  SixValues(int l, int h) : lo(l), hi(h) {
    // The thresholds lie midway between neighbouring values. For lo = 10 and hi = 110 they are 20,
    // 40, 60, 80, 100 and the inner values 30, 50, 70, 90, so alpha 35 gets index 2 with error 25.
    for (int k = 0; k < 5; ++k) t[k] = ((9 - 2 * k) * lo + (1 + 2 * k) * hi) / 10;
    value[0] = lo, value[1] = hi, value[6] = 0, value[7] = 255;
    for (int j = 2; j <= 5; ++j) value[j] = ((6 - j) * lo + (j - 1) * hi) / 5;
  }
  int index(int a) const {
    // 0 and 255 have exact entries, so they are taken out before the thresholds can round them to
    // lo or hi.
    if (a == 0) return 6;
    if (a == 255) return 7;
    if (a <= t[0]) return 0;
    for (int k = 1; k < 5; ++k) {
      if (a <= t[k]) return k + 1;
    }
    return 1;
  }
};

}  // namespace

void picDxtGatherBlock(uint8_t* slots, const uint8_t* source, int width, int bw, int bh, int bytesPerPixel) {
  // Slots outside bw x bh stay 0, alpha included, so edge blocks never depend on what an earlier
  // block left in the buffer.
  std::memset(slots, 0, 64);
  for (int y = 0; y < bh; ++y) {
    for (int x = 0; x < bw; ++x) {
      const uint8_t* p = source + ((size_t)y * width + x) * bytesPerPixel;
      uint8_t* s = slots + (y * 4 + x) * 4;
      s[0] = p[0], s[1] = p[1], s[2] = p[2];
      s[3] = bytesPerPixel == 4 ? p[3] : 255;
    }
  }
}

void picDxtEncodeColorBlock(uint8_t* destination, int bw, int bh, int mode, const uint8_t* slots) {
  const Lanes s = lanesOf(slots, bw, bh);
  // Endpoints: the first slot of the least and the first of the greatest weighted
  // luminance, over slot 0 and the covered slots (opaque ones only in DXT1).
  int lumLow[16], lumHigh[16];
  bool transparent = false;
  for (int i = 0; i < 16; ++i) {
    // Slot 0 always counts, even when transparent, so the search has a result in a block without
    // opaque pixels.
    const bool counted = i == 0 || (s.covered[i] && (mode != 1 || s.opaque[i]));
    transparent |= mode == 1 && s.covered[i] && !s.opaque[i];
    const int lum = 4 * s.r[i] * s.r[i] + 16 * s.g[i] * s.g[i] + s.b[i] * s.b[i];
    lumLow[i] = counted ? lum : 0x7FFFFFFF;
    lumHigh[i] = counted ? lum : -1;
  }
  int low = lumLow[0], high = lumHigh[0];
  for (int i = 1; i < 16; ++i) low = lumLow[i] < low ? lumLow[i] : low, high = lumHigh[i] > high ? lumHigh[i] : high;
  int lowSlot = 0, highSlot = 0;
  while (lumLow[lowSlot] != low) ++lowSlot;
  while (lumHigh[highSlot] != high) ++highSlot;
  const Rgb minimum = {s.r[lowSlot], s.g[lowSlot], s.b[lowSlot]}, maximum = {s.r[highSlot], s.g[highSlot], s.b[highSlot]};
  Rgb e0, e1;
  refineEndpoints(minimum, maximum, s, &e0, &e1);
  writeColourBlock(destination, e0, e1, s, mode, transparent);
}

// Packs sixteen 3-bit indices into 48 bits, lowest byte first. The order of a0 and a1 carries
// meaning: a0 > a1 selects eight interpolated values, otherwise six plus the fixed 0 and 255.
void picDxtPackAlphaBlock(uint8_t* destination, int a0, int a1, const uint8_t* indices) {
  destination[0] = (uint8_t)a0;
  destination[1] = (uint8_t)a1;
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= (uint64_t)(indices[i] & 7) << (3 * i);
  for (int k = 0; k < 6; ++k) destination[2 + k] = (uint8_t)(bits >> (8 * k));
}

void picDxtEncodeAlphaBlock(uint8_t* destination, const uint8_t* slots, int bw, int bh) {
  int alphas[16], count = 0;
  for (int y = 0; y < bh; ++y) {
    for (int x = 0; x < bw; ++x) alphas[count++] = slots[(y * 4 + x) * 4 + 3];
  }
  // Alphas are numbered over covered pixels only, slots over rows of 4: with bw = 3, alpha 4
  // belongs to slot 5.
  auto slotOf = [bw](int i) { return (i / bw) * 4 + i % bw; };
  // The range leaves out 0 and 255, which the six-value form represents exactly without spending
  // an endpoint on them.
  int mn = 255, mx = 0;
  bool has0 = false, has255 = false, other = false;
  for (int i = 0; i < count; ++i) {
    const int a = alphas[i];
    if (a == 0) has0 = true;
    else if (a == 255) has255 = true;
    else {
      other = true;
      if (a < mn) mn = a;
      if (a > mx) mx = a;
    }
  }
  // All alphas are 0 or all are 255: equal endpoints with every index 0 reproduce them exactly.
  if (!other && !(has0 && has255)) {
    std::memset(destination, 0, 8);
    destination[0] = destination[1] = slots[3];
    return;
  }

  // Eight values between A0 and A1.
  uint8_t idx8[16] = {0}, idx6[16] = {0}, idx6r[16] = {0};
  // This form has no fixed 0 or 255, so its endpoints must reach them when they occur.
  const int A0 = has255 ? 255 : mx, A1 = has0 ? 0 : mn;
  int t8[7], value8[8];
  for (int k = 0; k < 7; ++k) t8[k] = ((13 - 2 * k) * A0 + (1 + 2 * k) * A1) / 14;
  value8[0] = A0, value8[1] = A1;
  for (int j = 2; j <= 7; ++j) value8[j] = ((8 - j) * A0 + (j - 1) * A1) / 7;
  uint32_t e8 = 0;
  // With A0 = 150 and A1 = 10 the thresholds fall from 140 to 20 in steps of 20. Alpha 125 first
  // exceeds t8[1] = 120, so it gets index 2, value 130 and error 25.
  for (int i = 0; i < count; ++i) {
    const int a = alphas[i];
    int index = 1;
    if (a > t8[0]) index = 0;
    else {
      for (int k = 1; k < 7; ++k) {
        if (a > t8[k]) {
          index = k + 1;
          break;
        }
      }
    }
    idx8[slotOf(i)] = (uint8_t)index;
    const int d = a - value8[index];
    e8 += (uint32_t)(d * d);
  }

  // The largest value marks a candidate that was not tried, so the final comparison cannot choose
  // it.
  uint32_t e6 = 0xFFFFFFFFu, e6r = 0xFFFFFFFFu;
  int refinedLo = 0, refinedHi = 0;
  // A small eight-value error ends the search. A block of only 0 and 255 also stops here with e8 =
  // 0, while mn and mx still hold their starting values.
  if (e8 >= 32) {
    const SixValues six(mn, mx);
    e6 = 0;
    for (int i = 0; i < count; ++i) {
      const int index = six.index(alphas[i]);
      idx6[slotOf(i)] = (uint8_t)index;
      const int d = alphas[i] - six.value[index];
      e6 += (uint32_t)(d * d);
    }
  }
  // The third candidate is tried only if both others exceed 96. It leaves alphas within r of 0 or
  // 255 to the fixed entries and fits lo and hi to the rest: a range of 4..228 gives r = 8, so 4
  // no longer sets lo.
  if (e6 != 0xFFFFFFFFu && e6 > 96 && e8 > 96) {
    const int r = (mx - mn) / 28;
    int hi = 0, lo = 255;
    bool foundHi = false, foundLo = false;
    for (int i = 0; i < count; ++i) {
      const int a = alphas[i];
      if (a < 255 - r && (!foundHi || a > hi)) hi = a, foundHi = true;
      if (a > r && (!foundLo || a < lo)) lo = a, foundLo = true;
    }
    // Also reached when no alpha qualified, as hi is then 0 or lo 255.
    if (hi <= lo) lo = 1, hi = 254;
    {
      const SixValues six(lo, hi);
      int16_t accLo = 0, accHi = 0, countLo = 0, countHi = 0;
      for (int i = 0; i < count; ++i) {
        const int a = alphas[i];
        // Alphas nearer to the fixed 0 or 255 than to lo or hi must not pull the endpoints. The
        // final pass below splits at the same midpoints.
        if (!(lo / 2 < a && a <= (hi + 255) / 2)) continue;
        if (a <= six.t[0]) {
          accLo = (int16_t)(accLo + a - lo), ++countLo;
        } else if (a <= six.t[4]) {
          // An inner value depends on both ends, so its error counts in full for each.
          const int index = six.index(a);
          const int d = a - six.value[index];
          accLo = (int16_t)(accLo + d), accHi = (int16_t)(accHi + d), ++countLo, ++countHi;
        } else {
          accHi = (int16_t)(accHi + a - hi), ++countHi;
        }
      }
      if (countLo == 0) countLo = 1;
      if (countHi == 0) countHi = 1;
      lo += accLo / countLo;
      hi += accHi / countHi;
      if (lo < 0) lo = 0;
      if (hi > 255) hi = 255;
    }
    const SixValues six(lo, hi);
    e6r = 0;
    for (int i = 0; i < count; ++i) {
      const int a = alphas[i];
      int index, d;
      if (a <= lo / 2) index = 6, d = a;
      else if (a > (hi + 255) / 2) index = 7, d = a - 255;
      else index = six.index(a), d = a - six.value[index];
      idx6r[slotOf(i)] = (uint8_t)index;
      e6r += (uint32_t)(d * d);
    }
    refinedLo = lo, refinedHi = hi;
  }

  // On equal errors the earlier candidate wins. The six-value candidates pass their lower end
  // first, which selects that form.
  if (e8 <= e6 && e8 <= e6r) picDxtPackAlphaBlock(destination, A0, A1, idx8);
  else if (e6 <= e6r) picDxtPackAlphaBlock(destination, mn, mx, idx6);
  else picDxtPackAlphaBlock(destination, refinedLo, refinedHi, idx6r);
}

// Writes blocks row by row, 8 bytes each in mode 1 and 16 in modes 2 and 3, where alpha precedes
// colour. Invalid arguments return without writing anything.
void picDxt1Compress(int bytesPerPixel, int width, int height, const uint8_t* source, int mode, uint8_t* destination) {
  if (mode < 1 || mode > 3 || !source || !destination || width < 1 || height < 1) return;
  if (bytesPerPixel != 3 && bytesPerPixel != 4) return;
  uint8_t slots[64];
  uint8_t* out = destination;
  for (int y0 = 0; y0 < height; y0 += 4) {
    const int bh = height - y0 < 4 ? height - y0 : 4;
    for (int x0 = 0; x0 < width; x0 += 4) {
      const int bw = width - x0 < 4 ? width - x0 : 4;
      picDxtGatherBlock(slots, source + ((size_t)y0 * width + x0) * bytesPerPixel, width, bw, bh, bytesPerPixel);
      if (mode == 2) {
        // Alpha is cut to 4 bits, the even slot in the low half of the byte: alphas 0x7F and 0xC3
        // give 0xC7.
        for (int k = 0; k < 8; ++k) out[k] = (uint8_t)((slots[(2 * k + 1) * 4 + 3] & 0xF0) | slots[2 * k * 4 + 3] >> 4);
        out += 8;
      } else if (mode == 3) {
        picDxtEncodeAlphaBlock(out, slots, bw, bh);
        out += 8;
      }
      picDxtEncodeColorBlock(out, bw, bh, mode, slots);
      out += 8;
    }
  }
}

namespace {

// The four colours of a DXT1 block as texel words: 5/6-bit interpolation in single
// precision under truncation, channels moved to the top of their byte.
void blockPalette(const uint8_t* block, uint32_t palette[4]) {
  const uint32_t c0 = picLe16(block), c1 = picLe16(block + 2);
  const int ch0[3] = {(int)(c0 >> 11), (int)(c0 >> 5) & 63, (int)c0 & 31};
  const int ch1[3] = {(int)(c1 >> 11), (int)(c1 >> 5) & 63, (int)c1 & 31};
  int p2[3], p3[3];
  for (int k = 0; k < 3; ++k) {
    if (c0 > c1) {
      // Endpoint channels 31 and 0 give 20 here and 10 below, which the shift by 3 turns into 160
      // and 80.
      p2[k] = (int)(0.6666667f * (float)ch0[k] + 0.33333334f * (float)ch1[k]);
      p3[k] = (int)(0.33333334f * (float)ch0[k] + 0.6666667f * (float)ch1[k]);
    } else {
      p2[k] = (ch0[k] >> 1) + (ch1[k] >> 1);
      p3[k] = 0;
    }
  }
  auto word = [](const int* c) { return 0xFF000000u | (uint32_t)c[0] << 19 | (uint32_t)c[1] << 10 | (uint32_t)c[2] << 3; };
  palette[0] = word(ch0);
  palette[1] = word(ch1);
  palette[2] = word(p2);
  // In the three-colour form index 3 is a word of 0, transparent black; equal endpoints land here
  // too.
  palette[3] = c0 > c1 ? word(p3) : 0;
}

}  // namespace

// Returns 0 for unusable arguments, the same word a transparent texel gives, so callers cannot
// tell the two apart.
uint32_t picDxt1Texel(int x, int y, const picPicture* picture) {
  if (!picture || picture->format != picFormatDxt1 || !picture->pixels || x < 0 || y < 0) return 0;
  const int64_t blocksPerRow = ((int64_t)picture->width + 3) / 4;
  const uint8_t* block = picture->pixels + (blocksPerRow * (y >> 2) + (x >> 2)) * 8;
  uint32_t palette[4];
  blockPalette(block, palette);
  // Texel (6, 1) lies in the second block of its row at column 2, row 1, so its index is found 2 *
  // 6 = 12 bits up.
  return palette[(picLe32(block + 4) >> (2 * ((x & 3) + 4 * (y & 3)))) & 3];
}

// Builds each palette once per block, where picDxt1Texel does so per texel. The output is packed
// at width words a row; edge blocks are consumed whole, but only their covered texels are written.
void picDxt1DecodeBlocks(const uint8_t* blocks, int width, int height, uint32_t* out) {
  for (int by = 0; by < height; by += 4) {
    for (int bx = 0; bx < width; bx += 4, blocks += 8) {
      uint32_t palette[4];
      blockPalette(blocks, palette);
      const uint32_t indices = picLe32(blocks + 4);
      for (int y = 0; y < 4 && by + y < height; ++y) {
        for (int x = 0; x < 4 && bx + x < width; ++x) {
          out[(size_t)(by + y) * width + bx + x] = palette[(indices >> (2 * (x + 4 * y))) & 3];
        }
      }
    }
  }
}
