// CRC-32, CRC-16/XMODEM and Base64.
#include "engine/framework/checksum.h"

#include <array>
#include <cstring>
#include <mutex>

namespace {

uint32_t g_crc32Table[256];
std::once_flag g_crc32Once;

// Entry i is the remainder after shifting byte i through all eight bits, top bit first. Entry 1
// starts as 0x01000000, reaches 0x80000000 after seven shifts, and the eighth applies the
// polynomial, giving 0x04c11db7.
void BuildCrc32Table() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i << 24;
    for (int bit = 0; bit < 8; bit++) c = (c & 0x80000000u) ? (c << 1) ^ 0x04c11db7u : c << 1;
    g_crc32Table[i] = c;
  }
}

// Same construction at 16 bits, evaluated at compile time, so unlike the CRC-32 table it needs no
// once flag.
constexpr std::array<uint16_t, 256> MakeCrc16Table() {
  std::array<uint16_t, 256> table{};
  for (int i = 0; i < 256; i++) {
    uint16_t c = (uint16_t)(i << 8);
    for (int bit = 0; bit < 8; bit++) c = (c & 0x8000) ? (uint16_t)((c << 1) ^ 0x1021) : (uint16_t)(c << 1);
    table[i] = c;
  }
  return table;
}
constexpr std::array<uint16_t, 256> kCrc16Table = MakeCrc16Table();
static_assert(kCrc16Table[1] == 0x1021 && kCrc16Table[255] == 0x1ef0, "CRC-16/XMODEM table");

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 6-bit value of an alphabet character, -1 for anything else.
int SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Bytes of a group (0 to 3), or -1 for a misplaced or invalid "=".
int DecodeGroup(const char* text, uint8_t* bytes) {
  int count = 3;
  bool validSeen = false;
  uint32_t value = 0;
  // Walks from the last character back, so "=" is accepted only while no alphabet character has
  // been met: "QQ==" passes, "Q=Q=" fails. "QQ==" gives value 0x410000 and count 1, hence the
  // single byte 0x41.
  for (int i = 3; i >= 0; i--) {
    int v = SextetOf(text[i]);
    if (v < 0) {
      if (text[i] != '=' || validSeen) return -1;
      count--;
      v = 0;
    } else {
      validSeen = true;
    }
    value |= (uint32_t)v << (6 * (3 - i));
  }
  // Four "=" bring count to -1, which would read as an error; clamping makes the end mark an empty
  // group instead.
  if (count < 0) count = 0;
  for (int i = 0; i < count; i++) bytes[i] = (uint8_t)(value >> (16 - 8 * i));
  return count;
}

// Reads the text and then the end mark "====" that closes every text.
struct GroupReader {
  const char* text;
  // Never moves past the NUL, so it yields "=" without end and the decode loop can always fill its
  // last group.
  char Next() { return *text ? *text++ : '='; }
};

}  // namespace

void kwCrc32BuildTable() { std::call_once(g_crc32Once, BuildCrc32Table); }
void kwCrc32Init() { kwCrc32BuildTable(); }

uint32_t kwCrc32Update(uint32_t start, const void* buffer, int length) {
  if (length <= 0 || !buffer) return start;
  kwCrc32BuildTable();
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  uint32_t crc = start;
  // The register's top byte, mixed with the data byte, picks the table entry. Nothing is
  // finalised, so a result passed back as start continues the same CRC over the next block.
  for (int i = 0; i < length; i++) crc = (crc << 8) ^ g_crc32Table[((crc >> 24) ^ p[i]) & 0xFF];
  return crc;
}

uint32_t kwCrc32(uint32_t start, const void* buffer, int length) { return kwCrc32Update(start, buffer, length); }

uint16_t kwCrc16(int length, const void* buffer) {
  if (length <= 0 || !buffer) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  uint16_t crc = 0;
  for (int i = 0; i < length; i++) crc = (uint16_t)((crc << 8) ^ kCrc16Table[((crc >> 8) ^ p[i]) & 0xFF]);
  return crc;
}

int kwBase64EncodedSize(int n) {
  if (n <= 0) return 0;
  // Computed in 64 bits because both the rounding and the product can pass an int; the largest
  // length that fits is 1610612733.
  long long size = 4LL * ((n + 2LL) / 3);
  return size > 0x7FFFFFFFLL ? -1 : (int)size;
}

void kwBase64EncodeGroup(const uint8_t* bytes, char* text) {
  uint32_t value = (uint32_t)bytes[0] << 16 | (uint32_t)bytes[1] << 8 | bytes[2];
  for (int i = 0; i < 4; i++) text[i] = kAlphabet[(value >> (18 - 6 * i)) & 63];
}

int kwBase64Encode(char* text, const void* bytes, int length) {
  if (!text) return 0;
  int size = kwBase64EncodedSize(length);
  if (size <= 0 || !bytes) {
    text[0] = 0;
    return 0;
  }
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  char* out = text;
  int whole = length / 3 * 3;
  for (int i = 0; i < whole; i += 3, out += 4) kwBase64EncodeGroup(p + i, out);
  int rest = length - whole;
  if (rest > 0) {
    // Zeroed so the missing bytes contribute zero bits: a lone 0x41 encodes as "QQAA", and its
    // last two characters then become "=".
    uint8_t group[3] = {0, 0, 0};
    memcpy(group, p + whole, rest);
    kwBase64EncodeGroup(group, out);
    out[3] = '=';
    if (rest == 1) out[2] = '=';
    out += 4;
  }
  *out = 0;
  return (int)(out - text);
}

int kwBase64DecodeGroup(const char* text, uint8_t* bytes) {
  if (!text || !bytes) return 0;
  int count = DecodeGroup(text, bytes);
  return count < 0 ? 0 : count;
}

int kwBase64Decode(void* bytes, const char* text, int capacity) {
  if (!bytes || !text) return 0;
  uint8_t* out = static_cast<uint8_t*>(bytes);
  int written = 0;
  GroupReader reader{text};
  for (;;) {
    char group[4];
    int n = 0;
    while (n < 4) {
      char c = reader.Next();
      // Filtering happens before grouping, so line breaks inside a group do not shift it.
      if (c == '=' || SextetOf(c) >= 0) group[n++] = c;
    }
    // Decoded aside first, so the capacity check comes before anything reaches the output.
    uint8_t decoded[3];
    int count = DecodeGroup(group, decoded);
    if (count < 0) return 0;
    if (count > capacity - written) return 0;
    memcpy(out + written, decoded, count);
    written += count;
    // Full groups continue until the end mark supplies a short one. Missing padding is filled the
    // same way: "QUI" is read as "QUI=" and gives two bytes.
    if (count < 3) return written;
  }
}
