// Helpers for the file-layer tests: a reference pack writer (its own CRC-32, LZO through
// liblzo2), a temporary folder, and an error handler that records what it is given.
#pragma once

#include <lzo/lzo1x.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/framework/debug.h"
#include "engine/framework/pack.h"

namespace packtest {

// CRC-32, polynomial 0x04c11db7, most significant bit first, start 0, no final inversion.
inline uint32_t ReferenceCrc(const uint8_t* p, size_t n) {
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= (uint32_t)p[i] << 24;
    for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
  }
  return crc;
}

inline uint32_t NameCrc(const std::string& name) {
  uint8_t field[95] = {0};
  std::memcpy(field, name.data(), name.size() < 95 ? name.size() : 95);
  return ReferenceCrc(field, 95);
}

struct File {
  std::string name;
  std::vector<uint8_t> bytes;
};

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(v >> (8 * i)));
}
inline void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = (uint8_t)(v >> (8 * i));
}
inline uint32_t Get32(const std::vector<uint8_t>& in, size_t at) {
  return (uint32_t)in[at] | (uint32_t)in[at + 1] << 8 | (uint32_t)in[at + 2] << 16 | (uint32_t)in[at + 3] << 24;
}

// A pack of version 258 (plain) or 259 (32 KB chunks, LZO when it is shorter).
inline std::vector<uint8_t> BuildPack(const std::vector<File>& files, uint32_t version = 259) {
  lzo_init();
  std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
  std::vector<uint8_t> out;
  Put32(out, 0xcfcfdfdfu);
  Put32(out, 0x7a7abfbfu);
  Put32(out, version);
  Put32(out, (uint32_t)files.size());
  size_t table = out.size();
  out.resize(table + 12 * files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const File& f = files[i];
    Set32(out, table + 12 * i, NameCrc(f.name));
    Set32(out, table + 12 * i + 4, (uint32_t)f.bytes.size());
    Set32(out, table + 12 * i + 8, (uint32_t)out.size());
    if (version == 258) {
      out.insert(out.end(), f.bytes.begin(), f.bytes.end());
      continue;
    }
    for (size_t at = 0; at < f.bytes.size(); at += 32768) {
      size_t n = std::min<size_t>(32768, f.bytes.size() - at);
      std::vector<uint8_t> packed(n + n / 16 + 64 + 3);
      lzo_uint len = 0;
      lzo1x_1_compress(f.bytes.data() + at, n, packed.data(), &len, work.data());
      if (len < n) {
        Put32(out, (uint32_t)len);
        Put32(out, (uint32_t)n);
        out.insert(out.end(), packed.begin(), packed.begin() + len);
      } else {
        Put32(out, (uint32_t)n);
        Put32(out, (uint32_t)n);
        out.insert(out.end(), f.bytes.begin() + at, f.bytes.begin() + at + n);
      }
    }
  }
  return out;
}

// Offset of the first chunk header of file i of a pack built above.
inline size_t EntryOffset(const std::vector<uint8_t>& pack, size_t i) { return Get32(pack, 16 + 12 * i + 8); }

// Bytes that LZO packs well (text-like) or not at all (noise), from a fixed seed.
inline std::vector<uint8_t> Pattern(size_t n, bool noise, uint32_t seed = 12345) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    v[i] = noise ? (uint8_t)(x >> 24) : (uint8_t)("fenzo pack "[i % 11] + ((i / 4096) & 3));
  }
  return v;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/fenzo_files_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    path_ = mkdtemp(buf.data()) ? buf.data() : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string p = path_ + "/" + name;
    FILE* f = std::fopen(p.c_str(), "wb");
    if (f) {
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return p;
  }

 private:
  std::string path_;
};

// Records every report the error handler receives.
inline std::vector<std::string>& Reports() {
  static std::vector<std::string> reports;
  return reports;
}
inline void RecordReport(const char* text) { Reports().push_back(text ? text : "(null)"); }

inline bool AnyReportContains(const std::string& part) {
  for (const auto& r : Reports())
    if (r.find(part) != std::string::npos) return true;
  return false;
}

// Memory for the layer, as start-up gives it (140 KB).
alignas(16) inline uint8_t gFileSysMemory[143360];

inline bool StartFileSys(uint32_t packs = 2, uint32_t entries0 = 300, uint32_t entries1 = 2048) {
  kwFileSysConfig config = {};
  config.maxFiles = 2048;
  config.packCount = packs;
  config.packEntries[0] = entries0;
  config.packEntries[1] = entries1;
  config.maxNameLength = 40;
  if (!kwFileSysMemSize(&config)) return false;
  config.memory = gFileSysMemory;
  return kwFileSysInit(&config) == 1;
}

// Reads the whole innermost file in pieces of the given sizes (cycled).
inline std::vector<uint8_t> ReadAll(kwFileHandle h, uint32_t size, const std::vector<uint32_t>& pieces) {
  std::vector<uint8_t> out(size);
  uint32_t at = 0;
  size_t k = 0;
  while (at < size) {
    uint32_t n = std::min<uint32_t>(pieces[k++ % pieces.size()], size - at);
    if (kwFileRead(out.data() + at, n, 1, h) != n) break;
    at += n;
  }
  out.resize(at);
  return out;
}

}  // namespace packtest
