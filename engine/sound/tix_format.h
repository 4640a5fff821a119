// The engine's sample file ".tix" and its IMA-ADPCM data block: nibbles (sample i
// in byte i / 2, low nibble first) for length + 20 samples, then one checkpoint of
// the decoder state for every started block of 64 samples. Header-only so the
// data tools can encode without the sound library.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

constexpr uint32_t kTixHeaderBytes = 36;
constexpr uint32_t kTixMagic = 0x01010101;    // the bytes 01 01 01 01
constexpr uint32_t kTixTailSamples = 20;      // tail the nibble area holds after the sample
constexpr uint32_t kTixCheckpointSpacing = 64;
constexpr uint32_t kTixCheckpointBytes = 4;   // u8 step index, u8 unused, i16 predictor
constexpr int kAdpcmMaxStepIndex = 88;
// Rates of ".tix" samples stay below this: a kept-ADPCM voice decodes one player tick
// (1/50 s) of its samples into the mixer's 1024-sample scratch.
constexpr uint32_t kTixRateLimit = 1024 * 50;

struct TixHeader {  // all fields little-endian u32 in the file
  uint32_t magic;
  uint32_t reserved;     // not read by the engine
  uint32_t dataSize;     // bytes of the data block after the header
  uint32_t length;       // samples
  uint32_t looped;       // non-zero: the sample loops
  uint32_t rateNumerator;
  uint32_t rateDenominator;
  uint32_t loopStart;
  uint32_t loopEnd;
};

struct AdpcmState {
  int32_t predictor;
  int32_t index;
};

inline const int16_t* adpcmStepTable() {
  static const int16_t steps[89] = {
      7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
      25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
      88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
      307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
      1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
      3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
      12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
  return steps;
}

inline int adpcmIndexStep(int nibble) {
  static const int8_t table[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
  return table[nibble & 7];
}

// Decodes one nibble, updating the state; returns the new sample.
inline int16_t adpcmDecodeNibble(AdpcmState& s, int nibble) {
  int step = adpcmStepTable()[s.index];
  s.index += adpcmIndexStep(nibble);
  if (s.index < 0) s.index = 0;
  if (s.index > kAdpcmMaxStepIndex) s.index = kAdpcmMaxStepIndex;
  int diff = step >> 3;
  if (nibble & 4) diff += step;
  if (nibble & 2) diff += step >> 1;
  if (nibble & 1) diff += step >> 2;
  int p = (nibble & 8) ? s.predictor - diff : s.predictor + diff;
  if (p < -32768) p = -32768;
  if (p > 32767) p = 32767;
  s.predictor = p;
  return static_cast<int16_t>(p);
}

// The nibble that brings the decoder closest to `sample` (the standard IMA
// quantiser); the state is advanced as the decoder will advance it.
inline int adpcmEncodeSample(AdpcmState& s, int sample) {
  int step = adpcmStepTable()[s.index];
  int diff = sample - s.predictor;
  int nibble = 0;
  if (diff < 0) {
    nibble = 8;
    diff = -diff;
  }
  if (diff >= step) {
    nibble |= 4;
    diff -= step;
  }
  if (diff >= step >> 1) {
    nibble |= 2;
    diff -= step >> 1;
  }
  if (diff >= step >> 2) nibble |= 1;
  adpcmDecodeNibble(s, nibble);
  return nibble;
}

inline uint64_t tixNibbleBytes(uint64_t length) { return (length + kTixTailSamples) / 2; }
inline uint64_t tixCheckpointCount(uint64_t length) { return length / kTixCheckpointSpacing + 1; }
// Smallest data block a sample of `length` samples needs.
inline uint64_t tixDataBytes(uint64_t length) {
  return tixNibbleBytes(length) + tixCheckpointCount(length) * kTixCheckpointBytes;
}

// Encodes 16-bit PCM into a data block: the sample, then 20 silent tail samples,
// then the checkpoint table.
inline std::vector<uint8_t> tixEncodeData(const int16_t* pcm, uint32_t length) {
  std::vector<uint8_t> data(tixDataBytes(length), 0);
  uint8_t* table = data.data() + tixNibbleBytes(length);
  AdpcmState s{0, 0};
  uint64_t total = static_cast<uint64_t>(length) + kTixTailSamples;
  for (uint64_t i = 0; i < total; ++i) {
    if (i % kTixCheckpointSpacing == 0 && i / kTixCheckpointSpacing < tixCheckpointCount(length)) {
      uint8_t* c = table + (i / kTixCheckpointSpacing) * kTixCheckpointBytes;
      uint16_t p = static_cast<uint16_t>(static_cast<int16_t>(s.predictor));
      c[0] = static_cast<uint8_t>(s.index);
      c[1] = 0;
      c[2] = static_cast<uint8_t>(p & 0xFF);
      c[3] = static_cast<uint8_t>(p >> 8);
    }
    int nibble = adpcmEncodeSample(s, i < length ? pcm[i] : 0);
    if (i / 2 < tixNibbleBytes(length))
      data[i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? nibble : nibble << 4);
  }
  return data;
}

inline void tixPutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// A whole ".tix" file: header then the encoded data block.
inline std::vector<uint8_t> tixEncodeFile(const int16_t* pcm, uint32_t length, uint32_t rate, bool looped,
                                          uint32_t loopStart, uint32_t loopEnd) {
  std::vector<uint8_t> data = tixEncodeData(pcm, length);
  std::vector<uint8_t> file(kTixHeaderBytes + data.size());
  const uint32_t fields[9] = {kTixMagic, 0, static_cast<uint32_t>(data.size()), length, looped ? 1u : 0u,
                              rate, 1, loopStart, loopEnd};
  for (int i = 0; i < 9; ++i) tixPutU32(file.data() + 4 * i, fields[i]);
  std::memcpy(file.data() + kTixHeaderBytes, data.data(), data.size());
  return file;
}
