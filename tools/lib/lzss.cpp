// The LZSS packer of the data tools: the inverse of the engine's kwLzssDecode
// (4096-byte ring written from 4078, flag bytes read from their lowest bit,
// 1 = literal, 0 = 12-bit ring position and 4-bit length + 3). Matches refer
// only to bytes of the stream itself: the decoder keeps ring bytes 4078-4095
// from its previous call, so nothing before the stream's start can be relied on.
#include <algorithm>

#include "tools/lib/tool_lib.h"

namespace tools {

namespace {

const int kRingSize = 4096;
const int kRingStart = kRingSize - 18;
const int kMinMatch = 3;
const int kMaxMatch = 18;
// Farther back than this the ring has overwritten the byte.
const int kMaxDistance = kRingSize - 1;
// Candidates tried per position: plenty for the tools' data, bounded for any.
const int kMaxChain = 512;
const int kHashSize = 1 << 13;

int Hash(const uint8_t* p) { return ((p[0] << 8) ^ (p[1] << 4) ^ p[2]) & (kHashSize - 1); }

}  // namespace

std::vector<uint8_t> LzssPack(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  const int n = static_cast<int>(data.size());
  std::vector<int> head(kHashSize, -1), previous(data.size(), -1);
  auto insert = [&](int i) {
    if (i + kMinMatch > n) return;
    const int h = Hash(&data[i]);
    previous[i] = head[h];
    head[h] = i;
  };
  size_t flagAt = 0;
  int items = 8;  // a new flag byte before the first item
  int i = 0;
  while (i < n) {
    if (items == 8) {
      flagAt = out.size();
      out.push_back(0);
      items = 0;
    }
    int bestLength = 0, bestFrom = 0;
    if (i + kMinMatch <= n) {
      const int limit = std::min(kMaxMatch, n - i);
      int chain = 0;
      for (int from = head[Hash(&data[i])]; from >= 0 && i - from <= kMaxDistance && chain < kMaxChain;
           from = previous[from], ++chain) {
        int length = 0;
        // Overlapping copies are what the decoder does byte by byte.
        while (length < limit && data[from + length] == data[i + length]) ++length;
        if (length > bestLength) {
          bestLength = length, bestFrom = from;
          if (length == limit) break;
        }
      }
    }
    if (bestLength >= kMinMatch) {
      const int position = (kRingStart + bestFrom) & (kRingSize - 1);
      out.push_back(static_cast<uint8_t>(position));
      out.push_back(static_cast<uint8_t>(((position >> 4) & 0xF0) | (bestLength - kMinMatch)));
      for (int k = 0; k < bestLength; ++k) insert(i + k);
      i += bestLength;
    } else {
      out[flagAt] |= static_cast<uint8_t>(1u << items);
      out.push_back(data[i]);
      insert(i);
      ++i;
    }
    ++items;
  }
  return out;
}

}  // namespace tools
