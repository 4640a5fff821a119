// Fill and disc drawing on 32-bit pixels with a combining mode (set, and, or, xor).
#include <cmath>

#include "engine/picture/picture_local.h"

namespace {

inline void combine(uint32_t* pixel, uint32_t value, int mode) {
  switch (mode) {
    case picModeSet: *pixel = value; break;
    case picModeAnd: *pixel &= value; break;
    case picModeOr: *pixel |= value; break;
    case picModeXor: *pixel ^= value; break;
    default: break;
  }
}

}  // namespace

void picFill(uint32_t value, uint32_t* pixels, int width, int height, int mode) {
  // Two negative sides would give a positive product: an area with a side below 1 is empty.
  if (width < 1 || height < 1 || !pixels) return;
  const int64_t count = (int64_t)width * height;
  if (mode < picModeSet || mode > picModeXor) return;
  for (int64_t i = 0; i < count; ++i) combine(pixels + i, value, mode);
}

void picDrawCircle(int cx, int cy, int radius, uint32_t value, uint32_t* pixels, int pitch, int size, int mode) {
  if (radius < 1 || !pixels) return;
  auto at = [&](int64_t x, int64_t y) { combine(pixels + y * pitch + x, value, mode); };
  const float step = 1.0f / (float)radius;
  float a = 0.0f;
  int j = 0;
  int x0 = radius - 1;
  do {
    // Eight-way symmetry; points on the axes and diagonals are combined once per
    // occurrence, so xor leaves them as they were when they occur an even number of times.
    for (int x = x0; x >= j; --x) {
      at((int64_t)cx + x, (int64_t)cy + j);
      at((int64_t)cx - x, (int64_t)cy + j);
      at((int64_t)cx + x, (int64_t)cy - j);
      at((int64_t)cx - x, (int64_t)cy - j);
      at((int64_t)cx + j, (int64_t)cy + x);
      at((int64_t)cx - j, (int64_t)cy + x);
      at((int64_t)cx + j, (int64_t)cy - x);
      at((int64_t)cx - j, (int64_t)cy - x);
    }
    a = a + step;
    ++j;
    // Accumulated steps can pass 1 by a rounding error; acos is undefined there.
    const float clamped = a > 1.0f ? 1.0f : a;
    x0 = (int)((float)radius * std::sin(std::acos(clamped)));
  } while (j <= x0);
}
