// tix_encoder: turns a mono PCM ".wav" (8 or 16 bits) into the engine's ".tix"
// sound-effect file, IMA ADPCM with its checkpoint table.
//   tix_encoder input.wav output.tix [loopStart loopEnd]
// The loop comes from the arguments, else from a forward loop in the WAV's "smpl"
// chunk; without one the effect plays once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/sound/tix_format.h"
#include "tools/lib/tool_lib.h"

namespace {

// Filled by parseWave and passed on by main, which may replace the loop with command-line bounds.
// The bounds count samples, not bytes, and matter only while looped is set.
struct Wave {
  uint32_t rate = 0;
  std::vector<int16_t> pcm;
  bool looped = false;
  uint32_t loopStart = 0, loopEnd = 0;
};

// The top byte is cast before its shift because it would otherwise promote to int, where 0x80 or
// more shifted by 24 does not fit.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Parses a mono PCM WAV; the reason for a refusal in *error.
bool parseWave(const std::vector<uint8_t>& f, Wave* w, std::string* error) {
  if (f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) || std::memcmp(f.data() + 8, "WAVE", 4)) {
    *error = "not a RIFF WAVE file";
    return false;
  }
  uint16_t channels = 0, bits = 0, format = 0;
  bool haveFormat = false, haveData = false;
  size_t dataAt = 0, dataSize = 0;
  // Runs while a whole 8-byte chunk header is left, so a shorter tail is ignored. Checks on the
  // format wait until after the walk, so chunks may come in any order.
  for (size_t p = 12; p + 8 <= f.size();) {
    // Held in 64 bits so that adding body cannot wrap where size_t has 32 bits.
    const uint64_t size = le32(&f[p + 4]);
    const size_t body = p + 8;
    if (body + size > f.size()) {
      *error = "a chunk runs past the end of the file";
      return false;
    }
    if (!std::memcmp(&f[p], "fmt ", 4) && size >= 16) {
      format = le16(&f[body]);
      channels = le16(&f[body + 2]);
      w->rate = le32(&f[body + 4]);
      bits = le16(&f[body + 14]);
      haveFormat = true;
    } else if (!std::memcmp(&f[p], "data", 4)) {
      dataAt = body;
      dataSize = static_cast<size_t>(size);
      haveData = true;
    } else if (!std::memcmp(&f[p], "smpl", 4) && size >= 60 && le32(&f[body + 28]) > 0) {
      if (le32(&f[body + 40]) == 0) {
        w->looped = true;
        w->loopStart = le32(&f[body + 44]);
        w->loopEnd = le32(&f[body + 48]);
      }
    }
    // RIFF pads odd-sized chunks to an even length: a 5-byte chunk at 12 puts the next header at
    // 12 + 8 + 5 + 1 = 26.
    p = body + static_cast<size_t>(size) + (size & 1);
  }
  if (!haveFormat || !haveData) {
    *error = "no \"fmt \" or no \"data\" chunk";
    return false;
  }
  if (format != 1 || channels != 1 || (bits != 8 && bits != 16) || w->rate == 0) {
    *error = "only mono 8- or 16-bit PCM is encoded";
    return false;
  }
  if (w->rate >= kTixRateLimit) {
    *error = "the engine refuses effects of " + std::to_string(kTixRateLimit) + " Hz and more";
    return false;
  }
  const size_t count = bits == 16 ? dataSize / 2 : dataSize;
  // Leaves room for kTixTailSamples above the count in 32 bits, and makes main's cast of
  // pcm.size() lossless.
  if (count > 0xFFFFFFFFu - kTixTailSamples) {
    *error = "too many samples";
    return false;
  }
  w->pcm.resize(count);
  // 8-bit WAV samples are unsigned around 128, so 0 becomes -32768, 128 becomes 0 and 255 becomes
  // 32512.
  for (size_t i = 0; i < count; ++i)
    w->pcm[i] = bits == 16 ? static_cast<int16_t>(le16(&f[dataAt + 2 * i]))
                           : static_cast<int16_t>((f[dataAt + i] - 128) * 256);
  return true;
}

bool parseCount(const char* text, uint32_t* out) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  // Refuses empty text and trailing characters; strtoull answers its maximum on overflow, which
  // the range test catches. *out is then left unchanged.
  if (!text[0] || *end || v > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: %s input.wav output.tix [loopStart loopEnd]\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> input;
  if (!tools::ReadFile(argv[1], input)) {
    std::fprintf(stderr, "tix_encoder: cannot read %s\n", argv[1]);
    return 1;
  }
  Wave wave;
  std::string error;
  if (!parseWave(input, &wave, &error)) {
    std::fprintf(stderr, "tix_encoder: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (argc == 5) {
    if (!parseCount(argv[3], &wave.loopStart) || !parseCount(argv[4], &wave.loopEnd)) {
      std::fprintf(stderr, "tix_encoder: loop bounds must be sample counts\n");
      return 2;
    }
    wave.looped = true;
  }
  // Checks loops from either source. With 100 samples, 0..100 passes, while 0..101 and the empty
  // 50..50 are refused.
  if (wave.looped && (wave.loopStart >= wave.loopEnd || wave.loopEnd > wave.pcm.size())) {
    std::fprintf(stderr, "tix_encoder: loop %u..%u does not lie inside the %zu samples\n", wave.loopStart,
                 wave.loopEnd, wave.pcm.size());
    return 1;
  }
  const std::vector<uint8_t> tix = tixEncodeFile(wave.pcm.data(), static_cast<uint32_t>(wave.pcm.size()), wave.rate,
                                                 wave.looped, wave.loopStart, wave.loopEnd);
  if (!tools::WriteFileAtomic(argv[2], tix, error)) {
    std::fprintf(stderr, "tix_encoder: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
