// Base64 text from a database row: decoding must stay inside its capacity, and
// whatever decodes must encode back to a text that decodes to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/framework/checksum.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int capacity = data[0] * 16;
  std::vector<char> text(data + 1, data + size);
  text.push_back(0);
  std::vector<uint8_t> bytes(capacity > 0 ? capacity : 1);
  int n = kwBase64Decode(bytes.data(), text.data(), capacity);
  if (n < 0 || n > capacity) abort();
  std::vector<char> again(kwBase64EncodedSize(n) + 1);
  kwBase64Encode(again.data(), bytes.data(), n);
  std::vector<uint8_t> back(n + 3);
  if (n > 0 && (kwBase64Decode(back.data(), again.data(), n) != n || memcmp(back.data(), bytes.data(), n) != 0))
    abort();
  kwCrc32(0, data, (int)size);
  kwCrc16((int)size, data);
  return 0;
}
