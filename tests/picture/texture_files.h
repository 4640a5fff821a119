// Shared by the texture tests: KTX, DDS, PVR and XPR files built around given blocks
// with this project's own headers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void putWord(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int k = 0; k < 4; ++k) b[at + k] = (uint8_t)(v >> (8 * k));
}

inline Bytes joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// KTX with the standard identifier, glInternalFormat ETC1, one level of imageSize bytes.
inline Bytes ktxFile(uint32_t width, uint32_t height, const Bytes& data, uint32_t keyValueBytes = 0,
                     int64_t imageSize = -1) {
  Bytes b = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
  putWord(b, 12, 0x04030201);
  putWord(b, 28, 0x8D64);
  putWord(b, 32, 0x1907);
  putWord(b, 36, width);
  putWord(b, 40, height);
  putWord(b, 52, 1);
  putWord(b, 56, 1);
  putWord(b, 60, keyValueBytes);
  b.resize(64 + keyValueBytes, 0x11);
  putWord(b, b.size(), imageSize < 0 ? (uint32_t)data.size() : (uint32_t)imageSize);
  return joined(b, data);
}

// DDS of the FourCC with the given mipmap count.
inline Bytes ddsFile(const char* fourCC, uint32_t width, uint32_t height, const Bytes& data, uint32_t mipmaps = 1) {
  Bytes b = {'D', 'D', 'S', ' '};
  putWord(b, 4, 124);
  putWord(b, 8, 0x81007);
  putWord(b, 12, height);
  putWord(b, 16, width);
  putWord(b, 28, mipmaps);
  putWord(b, 76, 32);
  putWord(b, 80, 4);
  b.resize(128, 0);
  std::memcpy(b.data() + 84, fourCC, 4);
  putWord(b, 108, 0x1000);
  return joined(b, data);
}

// Legacy PVR: pixel type in the low byte of the flags, tag "PVR" and a fourth byte.
inline Bytes pvrLegacyFile(uint32_t type, uint32_t width, uint32_t height, const Bytes& data, uint8_t fourth = '!') {
  Bytes b;
  putWord(b, 0, 52);
  putWord(b, 4, height);
  putWord(b, 8, width);
  putWord(b, 16, 0x8000 | type);
  putWord(b, 20, (uint32_t)data.size());
  b.resize(52, 0);
  b[44] = 'P', b[45] = 'V', b[46] = 'R', b[47] = fourth;
  putWord(b, 48, 1);
  return joined(b, data);
}

// Version-3 PVR with a 64-bit pixel format and metadata bytes after the header.
inline Bytes pvr3File(uint64_t format, uint32_t width, uint32_t height, const Bytes& data, uint32_t metadata = 0) {
  Bytes b = {'P', 'V', 'R', 3};
  putWord(b, 8, (uint32_t)format);
  putWord(b, 12, (uint32_t)(format >> 32));
  putWord(b, 24, height);
  putWord(b, 28, width);
  putWord(b, 32, 1);
  putWord(b, 36, 1);
  putWord(b, 40, 1);
  putWord(b, 44, 1);
  putWord(b, 48, metadata);
  b.resize(52 + metadata, 0x22);
  return joined(b, data);
}

// XPR0 with the given total and header sizes, format and size words.
inline Bytes xprFile(uint32_t total, uint32_t header, uint32_t format, uint32_t size, const Bytes& data) {
  Bytes b = {'X', 'P', 'R', '0'};
  putWord(b, 4, total);
  putWord(b, 8, header);
  putWord(b, 24, format);
  putWord(b, 28, size);
  b.resize(header > 32 ? header : 32, 0x33);
  return joined(b, data);
}

inline Bytes patterned(size_t n, uint8_t seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = (uint8_t)(seed + i * 37 + (i >> 8));
  return b;
}
