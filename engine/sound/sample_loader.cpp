// Sample loader (see sample_loader.h).
#include "engine/sound/sample_loader.h"

#include <climits>
#include <cstring>

#include "engine/sound/mikwin_local.h"
#include "engine/sound/mixer.h"
#include "engine/sound/pool.h"
#include "engine/sound/sound.h"
#include "engine/sound/tix_format.h"

namespace {

// Turns an open file into a MikMod sample by recognising its first bytes, building a record from
// its header and handing record and reader to the mixer. The parsers run forward without rewinding
// and leave the reader at the first byte of sample data, where VC1_SampleLoad takes over.
// Mikwin_LoadWav then returns to the starting position and walks the chunks a second time for loop
// points. File access goes through MREADER callbacks over the engine's file layer, and records
// come from whichever pool is current.
constexpr uint32_t kRawTag = 0x004000D6;
constexpr uint32_t kRawRate = 8192;
static_assert(kTixRateLimit == kMixerScratchSamples * 50, "a tick of a kept-ADPCM voice fits the scratch");

// Built byte by byte, so neither host byte order nor buffer alignment matters; the top byte is
// widened first so that its shift cannot reach a sign bit.
uint32_t le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool readBytes(MREADER* r, void* out, size_t n) { return r->Read(r, out, n) != 0; }

bool readU32(MREADER* r, uint32_t* v) {
  uint8_t b[4];
  if (!readBytes(r, b, 4)) return false;
  *v = le32(b);
  return true;
}

// Also fails when the file ends right after the header, so a chunk with nothing behind it is not
// accepted.
bool readChunkHeader(MREADER* r, char id[4], uint32_t* size) {
  return readBytes(r, id, 4) && readU32(r, size) && !r->Eof(r);
}

SAMPLE* refuse() {
  Mikwin_SetError(MMERR_UNKNOWN_WAVE_TYPE);
  return nullptr;
}

// The pool block comes zero-filled, so loop points and other fields not set here start at 0. The
// handle stays -1 until the mixer has accepted the data.
SAMPLE* newSample(ULONG speed, UWORD flags, ULONG length) {
  SAMPLE* s = static_cast<SAMPLE*>(Mikwin_PoolCalloc(Mikwin_PoolGetCurrent(), sizeof(SAMPLE)));
  if (!s) {
    Mikwin_SetError(MMERR_OUT_OF_MEMORY, true);
    return nullptr;
  }
  s->speed = speed;
  s->volume = 64;
  s->flags = s->inflags = flags;
  s->length = length;
  s->handle = -1;
  return s;
}

// Expects the magic to be consumed already and reads the eight words after it. The rate is a
// fraction cut to whole Hz, so 88200 / 4 gives 22050; a zero denominator is refused before the
// division.
SAMPLE* readTix(MREADER* r) {
  uint32_t h[8];
  for (uint32_t& v : h)
    if (!readU32(r, &v)) return refuse();
  const uint32_t dataSize = h[1], length = h[2], looped = h[3], numerator = h[4], denominator = h[5];
  if (denominator == 0) return refuse();
  if (dataSize < tixDataBytes(length) || numerator / denominator >= kTixRateLimit) return refuse();
  // The two flag values differ only in 0x100, the loop bit.
  SAMPLE* s = newSample(numerator / denominator, looped ? 0x4145 : 0x4045, length);
  if (!s) return nullptr;
  s->loopstart = h[6];
  s->loopend = h[7];
  // Carries the stored byte count, not a sustain point; length alone does not give it, as the data
  // may be larger than tixDataBytes requires.
  s->susend = dataSize;
  return s;
}

bool isId(const char id[4], const char* name) { return std::memcmp(id, name, 4) == 0; }

// Walks the chunks to "data"; null when it is not there (error 6 for a bad layout,
// none when the file ends first).
SAMPLE* readWave(MREADER* r) {
  char id[4];
  uint32_t size = 0;
  if (!readChunkHeader(r, id, &size)) return refuse();
  bool haveFormat = false;
  uint16_t blockAlign = 0;
  uint32_t rate = 0;
  for (;;) {
    // Position of the chunk's body, taken before any of it is read, so the skip below is right
    // however much was consumed: a "fmt " body at 20 with size 18 leads to 38, though 16 bytes
    // were read.
    const long noted = r->Tell(r);
    if (isId(id, "fmt ")) {
      uint8_t f[16];
      if (haveFormat || !readBytes(r, f, sizeof(f))) return refuse();
      // Mono only, which is what lets a block align of 2 stand for 16-bit samples further down.
      if (le16(f + 2) != 1) return refuse();
      rate = le32(f + 4);
      blockAlign = le16(f + 12);
      haveFormat = true;
    } else if (isId(id, "data")) {
      break;
    }
    // Running off the end in the middle of the scan is not a format error.
    const long next = noted + static_cast<long>(size);
    if (noted < 0 || next > INT_MAX || r->Seek(r, next, SEEK_SET) != 0 || r->Eof(r)) return nullptr;
    if (!readChunkHeader(r, id, &size)) return nullptr;
  }
  if (!haveFormat) return refuse();
  const bool wide = blockAlign == 2;
  // Length counts samples, not bytes: 1000 bytes of 16-bit data make 500. The 8-bit case stays
  // unsigned.
  return newSample(rate, wide ? SF_16BITS | SF_SIGNED : 0, wide ? size / 2 : size);
}

long readerSeek(MREADER* m, long offset, int whence) {
  // The cast relies on reader being the first member of Mikwin_FileReader.
  Mikwin_FileReader* r = reinterpret_cast<Mikwin_FileReader*>(m);
  // The file layer is given a 32-bit offset, so a wider long is refused here and not truncated.
  if (offset < INT_MIN || offset > INT_MAX) return -1;
  return kwFileSeek(&r->handle, static_cast<int32_t>(offset), whence) == 0 ? 0 : -1;
}

int seekThunk(MREADER* m, long offset, int whence) { return static_cast<int>(readerSeek(m, offset, whence)); }

long tellThunk(MREADER* m) { return kwFileTell(reinterpret_cast<Mikwin_FileReader*>(m)->handle); }

// Splits large requests into parts the file layer is asked for one at a time. One short part fails
// the whole read, and the buffer may then be partly filled.
BOOL readThunk(MREADER* m, void* buffer, size_t n) {
  Mikwin_FileReader* r = reinterpret_cast<Mikwin_FileReader*>(m);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    const uint32_t part = n > kwFILE_CHUNK_SIZE ? kwFILE_CHUNK_SIZE : static_cast<uint32_t>(n);
    if (kwFileRead(out, 1, part, r->handle) != part) return 0;
    out += part;
    n -= part;
  }
  return 1;
}

int getThunk(MREADER* m) { return kwFileGetc(reinterpret_cast<Mikwin_FileReader*>(m)->handle); }

BOOL eofThunk(MREADER* m) { return !kwFileHasData(reinterpret_cast<Mikwin_FileReader*>(m)->handle); }

}  // namespace

void Mikwin_FileReaderInit(Mikwin_FileReader* r, kwFileHandle handle) {
  std::memset(r, 0, sizeof(*r));
  r->reader.Seek = seekThunk;
  r->reader.Tell = tellThunk;
  r->reader.Read = readThunk;
  r->reader.Get = getThunk;
  r->reader.Eof = eofThunk;
  r->handle = handle;
}

SAMPLE* Mikwin_LoadSampleInternal(MREADER* reader) {
  if (!reader) return nullptr;
  uint8_t head[4];
  if (!readBytes(reader, head, 4)) return refuse();
  SAMPLE* s = nullptr;
  if (le32(head) == kTixMagic) {
    s = readTix(reader);
  } else {
    uint32_t tag = 0;
    if (!readU32(reader, &tag)) return refuse();
    if (tag == kRawTag) {
      // In the raw layout the first word is the sample count and the tag comes second, so the
      // bytes already in head supply the length.
      s = newSample(kRawRate, SF_SIGNED, le32(head));
      if (s) s->loopend = s->length;
    } else {
      char wave[4];
      if (!readBytes(reader, wave, 4) || reader->Eof(reader) || std::memcmp(head, "RIFF", 4) != 0 ||
          std::memcmp(wave, "WAVE", 4) != 0)
        return refuse();
      s = readWave(reader);
    }
  }
  if (!s) return nullptr;
  Mikwin_SampleLoad load{s, reader};
  const SWORD handle = VC1_SampleLoad(&load, MD_SNDFX);
  if (handle < 0) {
    // The record goes back to the pool that holds its address, which need not be the current one.
    // The mixer's error is left in place.
    Mikwin_PoolFree(Mikwin_PoolOwnerOf(s), s);
    return nullptr;
  }
  s->handle = handle;
  return s;
}

void Mikwin_ApplyWavLoop(SAMPLE* s, MREADER* r) {
  if (!s || !r || s->loopstart != 0) return;
  // From here the loop spans the whole sample, even when the file turns out to be no WAVE or has
  // no "smpl" chunk; the flags are left as they were.
  s->loopstart = 0;
  s->loopend = s->length;
  uint8_t riff[12];
  if (!readBytes(r, riff, sizeof(riff)) || std::memcmp(riff, "RIF", 3) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return;
  char id[4];
  uint32_t size = 0;
  while (readBytes(r, id, 4) && readU32(r, &size) && !r->Eof(r)) {
    if (isId(id, "smpl")) {
      // Nine words of "smpl" header, then the six of the first loop, which puts its type, start
      // and end at 10, 11 and 12.
      uint32_t f[15];
      for (uint32_t& v : f)
        if (!readU32(r, &v)) return;
      const uint32_t type = f[10];
      uint32_t start = f[11], end = f[12];
      // The three loop flags are replaced as a set, so one the loader put there earlier does not
      // survive a different type.
      if (type == 0 && end > 0) s->flags |= SF_LOOP; else s->flags &= ~SF_LOOP;
      if (type == 1) s->flags |= SF_BIDI; else s->flags &= ~SF_BIDI;
      if (type == 2) s->flags |= SF_REVERSE; else s->flags &= ~SF_REVERSE;
      // With length 1000, a loop from 1200 to 1500 becomes 0 to 1000.
      if (start > s->length) start = 0;
      if (end > s->length) end = s->length;
      s->loopstart = start;
      s->loopend = end;
      return;
    }
    const long next = r->Tell(r) + static_cast<long>(size);
    if (next > INT_MAX || r->Seek(r, next, SEEK_SET) != 0) return;
  }
}

SAMPLE* Mikwin_LoadWav(kwFileHandle handle) {
  if (!handle || !Mikwin_IsStarted()) return nullptr;
  // Makes the samples pool current for both passes; the destructor restores the previous pool on
  // every return below.
  Mikwin_PoolScope samples(kMikwinPoolSamples);
  Mikwin_FileReader r;
  Mikwin_FileReaderInit(&r, handle);
  const long position = r.reader.Tell(&r.reader);
  if (position < 0) return nullptr;
  MikMod_Lock();
  SAMPLE* s = Mikwin_LoadSampleInternal(&r.reader);
  MikMod_Unlock();
  if (!s) return nullptr;
  // If the seek back fails, the sample is still returned, with the loop its header gave it.
  if (r.reader.Seek(&r.reader, position, SEEK_SET) == 0) Mikwin_ApplyWavLoop(s, &r.reader);
  return s;
}
