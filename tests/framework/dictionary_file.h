// Dictionary files written by the tests: the keys, then per key its texts, one
// per language, in the loader's layout (dictionary.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dicotest {

// texts[key][language]; the language count is that of the first key's texts.
inline std::vector<uint8_t> File(const std::vector<std::string>& keys, const std::vector<std::vector<std::string>>& texts) {
  std::vector<uint8_t> out;
  auto put32 = [&out](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  out.resize(8 + 16 * keys.size(), 0);
  put32(0, static_cast<uint32_t>(keys.size()));
  put32(4, keys.empty() ? 1 : static_cast<uint32_t>(texts[0].size()));
  for (size_t i = 0; i < keys.size(); ++i) {
    std::memcpy(&out[8 + 16 * i], keys[i].data(), keys[i].size());
    put32(8 + 16 * i + 8, static_cast<uint32_t>(out.size()));
    for (const std::string& t : texts[i]) {
      out.insert(out.end(), t.begin(), t.end());
      out.push_back(0);
    }
  }
  return out;
}

}  // namespace dicotest
