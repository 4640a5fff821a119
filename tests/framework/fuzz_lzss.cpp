// LZSS stream from a data file: the output never passes its capacity, a capacity of
// exactly the output gives the same bytes, and one byte less is refused after
// writing only what fits. Each input starts from a fresh ring, and a second call
// over the ring the first one left stays in bounds too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/framework/bigfile.h"

namespace {

// Every source byte gives at most 9 output bytes (a flag byte, then matches of 18
// bytes for 2); the room never limits the decoder.
int Decode(const uint8_t* data, int size, std::vector<uint8_t>& out, int capacity) {
  out.assign((size_t)capacity, 0);
  return kwLzssDecode(data, size, capacity ? out.data() : nullptr, capacity);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const int length = (int)size;
  std::vector<uint8_t> whole, exact, shorter;
  kwLzssReset();
  const int n = Decode(data, length, whole, 9 * length + 18);
  if (n < 0 || n > 9 * length) abort();
  if (n == 0) return 0;
  kwLzssReset();
  if (Decode(data, length, exact, n) != n || std::memcmp(exact.data(), whole.data(), (size_t)n) != 0) abort();
  kwLzssReset();
  if (Decode(data, length, shorter, n - 1) != -1) abort();
  if (n > 1 && std::memcmp(shorter.data(), whole.data(), (size_t)n - 1) != 0) abort();
  // The ring's tail carries over to the next call.
  const int again = Decode(data, length, whole, 9 * length + 18);
  if (again < 0 || again > 9 * length) abort();
  return 0;
}
