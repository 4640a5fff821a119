// Helpers shared by the sound tests: sound memory, the file layer, temporary files,
// WAV building and parsing, a MikMod reader over memory and an offline mixer.
#pragma once

#include <mikmod.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/framework/framework.h"
#include "engine/sound/mixer.h"
#include "engine/sound/pool.h"
#include "engine/sound/sound.h"

namespace soundtest {

// ---- sound memory and file layer ----------------------------------------------

alignas(16) inline uint8_t gSoundMemory[2 * 1024 * 1024];

// Lays the three pools out afresh: 512 KB music, the rest samples.
inline bool StartPools() {
  // The two sizes must add up to the whole array: 524288 for music plus 1572864 for samples makes
  // 2097152. Every call hands over the same static array, so a sample from before a call must not
  // be used after it.
  kwSoundMemConfig c{512 * 1024, sizeof(gSoundMemory) - 512 * 1024, sizeof(gSoundMemory), gSoundMemory};
  return Mikwin_MemInit(&c) == 1;
}

alignas(16) inline uint8_t gFileSysMemory[65536];

inline bool StartFileSys() {
  kwFileSysConfig config = {};
  config.maxFiles = 12;
  config.packCount = 0;
  // The long-name test in test_effects.cpp passes 1100 characters to be over this limit, so raise
  // the two together.
  config.maxNameLength = 1023;
  // The size is asked for once the limits above are set, and the start is refused when it exceeds
  // the static array.
  if (!kwFileSysMemSize(&config) || config.memSize > sizeof(gFileSysMemory)) return false;
  config.memory = gFileSysMemory;
  return kwFileSysInit(&config) == 1;
}

// ---- temporary files ------------------------------------------------------------

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/fenzo_sound_XXXXXX";
    // mkdtemp fills in the X's inside tmpl itself, so tmpl then holds the new directory's name.
    // When it fails, files go straight into /tmp.
    path_ = mkdtemp(tmpl) ? tmpl : "/tmp";
  }
  ~TempDir() {
    // The files go first because rmdir removes only an empty directory. A file put there without
    // Path or Write is not listed and keeps the directory alive.
    for (const std::string& f : files_) std::remove(f.c_str());
    rmdir(path_.c_str());
  }
  // Lists the name for deletion before anything exists there, so it also serves files that other
  // code will write.
  std::string Path(const std::string& name) {
    std::string p = path_ + "/" + name;
    files_.push_back(p);
    return p;
  }
  // Returns the path even when the file could not be opened; the caller notices on reading it. An
  // empty vector still creates an empty file.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string p = Path(name);
    FILE* f = std::fopen(p.c_str(), "wb");
    if (f) {
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return p;
  }
  const std::string& Dir() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// A file that cannot be opened gives the same empty result as an empty file.
inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return bytes;
}

// ---- WAV building ---------------------------------------------------------------

inline void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  // Lowest byte first, as RIFF stores numbers: 0x12345678 becomes 78 56 34 12.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutU16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Copies exactly four characters, so "fmt " needs its trailing space.
inline void PutId(std::vector<uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }

inline std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> c;
  PutId(c, id);
  // The size counts the body alone, without the eight bytes of id and size.
  PutU32(c, static_cast<uint32_t>(body.size()));
  c.insert(c.end(), body.begin(), body.end());
  return c;
}

inline std::vector<uint8_t> FmtChunk(uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits) {
  std::vector<uint8_t> f;
  PutU16(f, 1);
  PutU16(f, channels);
  PutU32(f, rate);
  // Bytes per second: 44100 Hz with a block of 2 bytes gives 88200.
  PutU32(f, rate * blockAlign);
  PutU16(f, blockAlign);
  PutU16(f, bits);
  return Chunk("fmt ", f);
}

inline std::vector<uint8_t> SmplChunk(uint32_t type, uint32_t start, uint32_t end) {
  std::vector<uint8_t> s;
  // Seven header words left at zero. With the loop count and sampler data they make 36 bytes, and
  // the single loop record adds 24. Type, start and end are written unchecked, so tests can give
  // loops that do not fit the sample.
  for (int i = 0; i < 7; ++i) PutU32(s, 0);
  PutU32(s, 1);  // loop count
  PutU32(s, 0);  // sampler data
  PutU32(s, 0);  // cue id
  PutU32(s, type);
  PutU32(s, start);
  PutU32(s, end);
  PutU32(s, 0);
  PutU32(s, 0);
  return Chunk("smpl", s);
}

// RIFF WAVE around the given chunks.
inline std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks) {
  std::vector<uint8_t> body;
  PutId(body, "WAVE");
  for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  std::vector<uint8_t> file;
  PutId(file, "RIFF");
  // Counts everything after this field, "WAVE" included. A Wav16 of 100 samples has 4 + 24 + 208 =
  // 236 here and is 244 bytes long.
  PutU32(file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

inline std::vector<uint8_t> Pcm16Bytes(const std::vector<int16_t>& pcm) {
  std::vector<uint8_t> b;
  for (int16_t s : pcm) PutU16(b, static_cast<uint16_t>(s));
  return b;
}

// A mono 16-bit WAV of the samples, with more chunks after "fmt " if given.
inline std::vector<uint8_t> Wav16(const std::vector<int16_t>& pcm, uint32_t rate,
                                  const std::vector<std::vector<uint8_t>>& extra = {}) {
  std::vector<std::vector<uint8_t>> chunks{FmtChunk(1, rate, 2, 16)};
  // The extra chunks land before "data", so a reader that stops at the data, as ParseWav does,
  // still passes them.
  chunks.insert(chunks.end(), extra.begin(), extra.end());
  chunks.push_back(Chunk("data", Pcm16Bytes(pcm)));
  return Riff(chunks);
}

// A test tone: a decaying mix of two sines, deterministic.
inline std::vector<int16_t> Tone(uint32_t length, uint32_t seed = 1) {
  std::vector<int16_t> pcm(length);
  uint32_t x = seed;
  for (uint32_t i = 0; i < length; ++i) {
    // A linear congruential step; unsigned wrap-around is defined, so a seed gives the same noise
    // everywhere. Seed 1 starts with noise -58 on a sawtooth at -24000, making the first sample
    // -24058.
    x = x * 1103515245u + 12345u;
    const int noise = static_cast<int>((x >> 16) & 0x3FF) - 512;
    const int saw = static_cast<int>((i * 173) % 4000) * 12 - 24000;
    // The sawtooth fades linearly to the end while the noise, -512 to 511, keeps its level; the
    // sum stays within 16 bits. The product must fit an int: 24000 times the length allows at most
    // 89478 samples, and the effect tests use 88200.
    pcm[i] = static_cast<int16_t>((saw * static_cast<int>(length - i)) / static_cast<int>(length) + noise);
  }
  return pcm;
}

// ---- WAV parsing (plain and extensible headers) ----------------------------------

struct ParsedWav {
  // Set only once a data chunk is found; a "fmt " chunk is not required for it.
  bool ok = false;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
  std::vector<int16_t> samples;  // 16-bit files only
  std::vector<uint8_t> bytes;    // the data chunk
};

inline ParsedWav ParseWav(const std::vector<uint8_t>& f) {
  ParsedWav w;
  // Neither reader checks bounds, so each use must first know that its bytes exist. The top byte
  // is widened to unsigned before the shift, which could otherwise reach the sign bit.
  auto u32 = [&](size_t o) { return f[o] | (f[o + 1] << 8) | (f[o + 2] << 16) | (uint32_t(f[o + 3]) << 24); };
  auto u16 = [&](size_t o) { return static_cast<uint16_t>(f[o] | (f[o + 1] << 8)); };
  if (f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) || std::memcmp(f.data() + 8, "WAVE", 4)) return w;
  size_t p = 12;
  while (p + 8 <= f.size()) {
    const uint32_t size = u32(p + 4);
    const size_t body = p + 8;
    // Plain and extensible headers share these first 16 bytes, so nothing beyond them is read.
    if (!std::memcmp(f.data() + p, "fmt ", 4) && body + 16 <= f.size()) {
      w.channels = u16(body + 2);
      w.rate = u32(body + 4);
      w.bits = u16(body + 14);
    } else if (!std::memcmp(f.data() + p, "data", 4)) {
      // A size larger than the file is cut at its end: a body at 44 claiming 1000 bytes in a
      // 244-byte file yields 200.
      const size_t end = std::min<size_t>(f.size(), body + size);
      w.bytes.assign(f.begin() + body, f.begin() + end);
      // Relies on "fmt " having come before "data"; otherwise bits is still 0 and samples stays
      // empty. An odd last byte is dropped.
      if (w.bits == 16)
        for (size_t i = 0; i + 1 < w.bytes.size(); i += 2)
          w.samples.push_back(static_cast<int16_t>(w.bytes[i] | (w.bytes[i + 1] << 8)));
      w.ok = true;
      return w;
    }
    // Chunks start at even offsets: a body of 5 bytes is followed by one padding byte.
    p = body + size + (size & 1);
  }
  return w;
}

// ---- a MikMod reader over memory -------------------------------------------------

struct MemReader {
  // Must stay the first member: the callbacks receive a pointer to it and cast that back to the
  // whole MemReader.
  MREADER core;
  // Borrowed from the vector given to MakeReader, which must outlive the reader and not be
  // resized.
  const uint8_t* data;
  long size;
  long pos;
  bool eof;
};

inline int MemSeek(MREADER* m, long offset, int whence) {
  MemReader* r = reinterpret_cast<MemReader*>(m);
  long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r->pos : r->size;
  long p = base + offset;
  // A negative target fails and leaves the position alone. A target past the end is accepted, and
  // the next read fails. Seeking does not clear eof, so a caller that rewinds resets it by hand,
  // as ReferenceStream does.
  if (p < 0) return -1;
  r->pos = p;
  return 0;
}
inline long MemTell(MREADER* m) { return reinterpret_cast<MemReader*>(m)->pos; }
inline BOOL MemRead(MREADER* m, void* out, size_t n) {
  MemReader* r = reinterpret_cast<MemReader*>(m);
  // All or nothing: 4 bytes asked at position 8 of 10 copy nothing and move nothing. Reaching the
  // end exactly does not set eof; only a read beyond it does.
  if (r->pos < 0 || r->pos + static_cast<long>(n) > r->size) {
    r->eof = true;
    return 0;
  }
  std::memcpy(out, r->data + r->pos, n);
  r->pos += static_cast<long>(n);
  return 1;
}
inline int MemGet(MREADER* m) {
  uint8_t b;
  return MemRead(m, &b, 1) ? b : -1;
}
inline BOOL MemEof(MREADER* m) { return reinterpret_cast<MemReader*>(m)->eof; }

inline MemReader MakeReader(const std::vector<uint8_t>& bytes) {
  MemReader r{};
  r.core.Seek = MemSeek;
  r.core.Tell = MemTell;
  r.core.Read = MemRead;
  r.core.Get = MemGet;
  r.core.Eof = MemEof;
  r.data = bytes.data();
  r.size = static_cast<long>(bytes.size());
  return r;
}

// ---- an independent IMA-ADPCM decoder for expectations ---------------------------

inline std::vector<int16_t> ReferenceDecode(const std::vector<uint8_t>& data, uint32_t count) {
  static const int steps[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,
                                23,    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,
                                73,    80,    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,
                                230,   253,   279,   307,   337,   371,   408,   449,   494,   544,   598,   658,
                                724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
                                2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,
                                7132,  7845,  8630,  9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350,
                                22385, 24623, 27086, 29794, 32767};
  static const int adjust[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
  std::vector<int16_t> out;
  // The data carries no header, so decoding starts from predictor 0 and step index 0. It must hold
  // at least count / 2 bytes, rounded up.
  int pred = 0, index = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // The low half of each byte comes first. Byte 0xA7 gives 7, then 10: step 7 adds 0 + 7 + 3 + 1
    // = 11 and the index rises to 8; step 16 then subtracts 2 + 8 = 10, leaving 1.
    const int n = (data[i / 2] >> (4 * (i % 2))) & 15;
    const int step = steps[index];
    // Each part is shifted down separately; one multiplication would round differently and drift
    // from the exact result.
    const int diff = (step >> 3) + ((n & 4) ? step : 0) + ((n & 2) ? step >> 1 : 0) + ((n & 1) ? step >> 2 : 0);
    pred += (n & 8) ? -diff : diff;
    pred = pred < -32768 ? -32768 : pred > 32767 ? 32767 : pred;
    index += adjust[n];
    index = index < 0 ? 0 : index > 88 ? 88 : index;
    out.push_back(static_cast<int16_t>(pred));
  }
  return out;
}

// The decoder state (step index, predictor) after the first `count` samples.
inline std::pair<int, int> ReferenceStateAfter(const std::vector<uint8_t>& data, uint32_t count) {
  // No sample exists yet, so back() below would have nothing to return.
  if (count == 0) return {0, 0};
  std::vector<int16_t> s = ReferenceDecode(data, count);
  static const int adjust[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
  int index = 0;
  // Repeats only the index steps, as ReferenceDecode returns just the samples. The result is the
  // index the next sample would use: {7, 1} after the two samples of byte 0xA7.
  for (uint32_t i = 0; i < count; ++i) {
    index += adjust[(data[i / 2] >> (4 * (i % 2))) & 15];
    index = index < 0 ? 0 : index > 88 ? 88 : index;
  }
  return {index, s.back()};
}

// ---- offline mixer ---------------------------------------------------------------

// Starts our mixer alone (no MikMod driver) over fresh pools.
inline bool StartMixer(uint16_t mode, uint16_t rate, int voices) {
  if (!StartPools()) return false;
  // Mode and rate are set before VC1_Init, so the mixer starts with them. The caller ends with
  // VC1_Exit, as ReferenceStream does.
  md_mode = mode;
  md_mixfreq = rate;
  if (VC1_Init() != 0) return false;
  if (Mikwin_MixerSetVoiceCount(voices) != 0) return false;
  return VC1_PlayStart() == 0;
}

// Mixes `frames` 16-bit mono frames.
inline std::vector<int16_t> Mix16(uint32_t frames) {
  std::vector<int16_t> out(frames);
  // Two bytes per frame holds only for a mixer started in 16-bit mono. Mixing advances the voices,
  // so successive calls give successive parts of one stream.
  VC1_WriteBytes(reinterpret_cast<SBYTE*>(out.data()), frames * 2);
  return out;
}

}  // namespace soundtest
