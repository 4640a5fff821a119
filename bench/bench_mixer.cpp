// Our software mixer against libmikmod's own (VC_WriteBytes through its no-sound
// driver): the same voices over the same 16-bit samples into 44100 Hz mono 16-bit
// output. Prints one line per case, `ratio CASE OURS/REFERENCE = R`, R being our time
// over the reference's for the same output (below 1: ours is faster). A case whose
// mixer cannot be set up prints why instead, and the program exits 1.
//
// libmikmod's allocator is the sound layer's (its pools): the reference, too,
// takes its memory from pools laid out over the bench's area.
#include <benchmark/benchmark.h>
#include <mikmod.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/sound/mixer.h"
#include "engine/sound/pool.h"
#include "engine/sound/sample_loader.h"
#include "engine/sound/sound.h"
#include "engine/sound/tix_format.h"

namespace {

constexpr int kRate = 44100;
constexpr uint32_t kFrames = 4410;  // 0.1 s of output per mix call
// Five seconds of sound, 220500 samples, so even the 64th voice's staggered start (63 * 997 =
// 62811) lies well inside it.
constexpr uint32_t kSampleLength = 5 * kRate;

// Every set-up lays its pools over this one area, so only one Setup may be running at a time.
alignas(16) uint8_t g_soundMemory[8 * 1024 * 1024];
// Size given to whichever pool the engine under test hardly uses; the other pool gets the rest of
// the area.
constexpr uint32_t kSmallPool = 1024;

// The sound pools over the bench's area, `musicBytes` of it for pool 0 (where
// libmikmod's own allocations go) and the rest for the samples' pool 1.
bool layPools(uint32_t musicBytes) {
  // The two pool sizes must add up to the whole area; musicBytes above its size would wrap the
  // unsigned subtraction.
  kwSoundMemConfig c{musicBytes, sizeof(g_soundMemory) - musicBytes, sizeof(g_soundMemory), g_soundMemory};
  return Mikwin_MemInit(&c) != 0;
}

// Two sines whose peaks add up to at most 12000, so the cast to 16 bits cannot overflow.
std::vector<int16_t> testSound() {
  std::vector<int16_t> pcm(kSampleLength);
  for (uint32_t i = 0; i < kSampleLength; ++i)
    pcm[i] = static_cast<int16_t>(9000 * std::sin(i * 0.05) + 3000 * std::sin(i * 0.31));
  return pcm;
}

std::vector<uint8_t> wavFile(const std::vector<int16_t>& pcm) {
  std::vector<uint8_t> f;
  // Writes the low byte first whatever the host's byte order: 44100 (0xAC44) becomes 44 AC 00 00.
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i))); };
  auto u16 = [&](uint16_t v) { f.push_back(static_cast<uint8_t>(v)); f.push_back(static_cast<uint8_t>(v >> 8)); };
  const uint32_t data = static_cast<uint32_t>(pcm.size() * 2);
  f.insert(f.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8-byte header: 36 bytes of remaining headers plus the data,
  // 441036 for the 441000 bytes of the test sound.
  u32(36 + data);
  f.insert(f.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  // Format chunk of 16 bytes: PCM, one channel, the rate, 88200 bytes a second, 2 bytes a frame,
  // 16 bits a sample.
  u32(16); u16(1); u16(1); u32(kRate); u32(kRate * 2); u16(2); u16(16);
  f.insert(f.end(), {'d', 'a', 't', 'a'});
  u32(data);
  for (int16_t s : pcm) u16(static_cast<uint16_t>(s));
  return f;
}

struct MemReader {
  // Must stay the first member: the callbacks receive a pointer to it and cast that back to the
  // whole MemReader.
  MREADER core;
  const uint8_t* data;
  long size, pos;
};
int memSeek(MREADER* m, long o, int w) {
  MemReader* r = reinterpret_cast<MemReader*>(m);
  r->pos = (w == SEEK_SET ? 0 : w == SEEK_CUR ? r->pos : r->size) + o;
  return 0;
}
long memTell(MREADER* m) { return reinterpret_cast<MemReader*>(m)->pos; }
BOOL memRead(MREADER* m, void* out, size_t n) {
  MemReader* r = reinterpret_cast<MemReader*>(m);
  // All or nothing: a read past the end copies nothing and leaves the position where it was.
  if (r->pos + static_cast<long>(n) > r->size) return 0;
  std::memcpy(out, r->data + r->pos, n);
  r->pos += static_cast<long>(n);
  return 1;
}
int memGet(MREADER* m) {
  uint8_t b;
  // The byte is unsigned, so 0xFF comes back as 255 and stays distinct from the -1 of the end.
  return memRead(m, &b, 1) ? b : -1;
}
BOOL memEof(MREADER* m) {
  MemReader* r = reinterpret_cast<MemReader*>(m);
  return r->pos >= r->size;
}
// Borrows the bytes without copying them: the vector must outlive the reader and not be resized
// meanwhile.
MemReader reader(const std::vector<uint8_t>& bytes) {
  MemReader r{};
  r.core.Seek = memSeek;
  r.core.Tell = memTell;
  r.core.Read = memRead;
  r.core.Get = memGet;
  r.core.Eof = memEof;
  r.data = bytes.data();
  r.size = static_cast<long>(bytes.size());
  return r;
}

enum Engine { kOurs, kOursAdpcm, kMikMod };

// One mixer set up with `voices` voices playing the test sound, looping.
struct Setup {
  Setup(Engine e, int v, uint16_t m) : engine(e), voices(v), mode(m) {}
  Engine engine;
  int voices;
  uint16_t mode;
  std::vector<uint8_t> wav, tix;
  SAMPLE* mikmodSample = nullptr;

  bool start() {
    const std::vector<int16_t> pcm = testSound();
    wav = wavFile(pcm);
    tix = tixEncodeFile(pcm.data(), kSampleLength, kRate, true, 0, kSampleLength);
    // Globals that carry the mode and rate to the mixer, so they are set before either engine is
    // initialised.
    md_mode = mode;
    md_mixfreq = kRate;
    if (engine == kMikMod) {
      // The reference allocates from pool 0, which therefore gets nearly everything, and must
      // exist before MikMod_Init.
      if (!layPools(sizeof(g_soundMemory) - kSmallPool)) return false;
      MikMod_RegisterDriver(&drv_nos);
      if (MikMod_Init("") != 0 || MikMod_SetNumVoices(0, voices) != 0) return false;
      MikMod_EnableOutput();
      MemReader r = reader(wav);
      mikmodSample = Sample_LoadGeneric(&r.core);
      if (!mikmodSample) return false;
      mikmodSample->flags |= SF_LOOP;
      mikmodSample->loopstart = 0;
      mikmodSample->loopend = kSampleLength;
      for (int v = 0; v < voices; ++v) {
        // Starts are 997 samples apart so the voices don't read the same place; the library picks
        // the voice, hence the returned number is used below.
        SBYTE voice = Sample_Play(mikmodSample, static_cast<ULONG>(v * 997), 0);
        Voice_SetVolume(voice, 200);
        // Pitches rise in twelfths of the rate: voice 0 plays at 33075 Hz, voice 3 at 44100, voice
        // 15 at 88200, so nearly every voice is resampled.
        Voice_SetFrequency(voice, kRate * (v + 9) / 12);
      }
      return true;
    }
    if (!layPools(kSmallPool) || VC1_Init() != 0 || Mikwin_MixerSetVoiceCount(voices) != 0) return false;
    VC1_PlayStart();
    // The samples' pool is current only during the load; the music pool is put back before the
    // result is checked, so a failed load restores it too.
    Mikwin_PoolSetCurrent(kMikwinPoolSamples);
    MemReader r = reader(engine == kOursAdpcm ? tix : wav);
    SAMPLE* s = Mikwin_LoadSampleInternal(&r.core);
    Mikwin_PoolSetCurrent(kMikwinPoolMusic);
    if (!s) return false;
    for (int v = 0; v < voices; ++v) {
      // Same offsets, volume and pitches as the reference above, so both mix the same work; here
      // the voice is chosen by number and the loop is asked for per voice.
      VC1_VoicePlay(static_cast<UBYTE>(v), s->handle, static_cast<ULONG>(v * 997), s->length, 0, s->length,
                    s->flags | SF_LOOP);
      VC1_VoiceSetVolume(static_cast<UBYTE>(v), 200);
      VC1_VoiceSetFrequency(static_cast<UBYTE>(v), kRate * (v + 9) / 12);
    }
    return true;
  }
  // The length is in bytes, two per mono frame: out must hold kFrames 16-bit samples.
  void mix(SBYTE* out) {
    if (engine == kMikMod)
      VC_WriteBytes(out, kFrames * 2);
    else
      VC1_WriteBytes(out, kFrames * 2);
  }
  void stop() {
    if (engine == kMikMod)
      MikMod_Exit();
    else
      VC1_Exit();
  }
};

const char* engineName(Engine engine) {
  return engine == kMikMod ? "libmikmod" : engine == kOursAdpcm ? "ours (ADPCM)" : "ours";
}

// Seconds of wall time per second of output; 0 when the mixer cannot be set up
// (said on stderr).
double secondsPerOutputSecond(Engine engine, int voices, uint16_t mode) {
  Setup s(engine, voices, mode);
  if (!s.start()) {
    std::fprintf(stderr, "%s mixer set-up failed: %s\n", engineName(engine), MikMod_strerror(MikMod_errno));
    return 0;
  }
  std::vector<int16_t> out(kFrames);
  // Untimed calls first, so that cold caches don't weigh on the first round.
  for (int i = 0; i < 5; ++i) s.mix(reinterpret_cast<SBYTE*>(out.data()));
  const int calls = 100;
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) s.mix(reinterpret_cast<SBYTE*>(out.data()));
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The fastest round counts, since interruptions by the system can only lengthen one.
    best = std::min(best, t);
  }
  s.stop();
  // A round makes 100 * 4410 / 44100 = 10 s of output, so a best of 0.02 s gives 0.002.
  return best / (calls * static_cast<double>(kFrames) / kRate);
}

constexpr uint16_t kNearest = DMODE_SOFT_SNDFX | DMODE_SOFT_MUSIC | DMODE_16BITS;
constexpr uint16_t kInterp = kNearest | DMODE_INTERP;

void BM_Mix(benchmark::State& state, Engine engine, uint16_t mode) {
  const int voices = static_cast<int>(state.range(0));
  Setup s(engine, voices, mode);
  if (!s.start()) {
    state.SkipWithError("set-up failed");
    return;
  }
  std::vector<int16_t> out(kFrames);
  for (auto _ : state) {
    s.mix(reinterpret_cast<SBYTE*>(out.data()));
    benchmark::DoNotOptimize(out.data());
  }
  // Voice-seconds mixed per second of run time: 16 voices add 1.6 per iteration. The figure reads
  // as the number of voices that could be mixed in real time.
  state.counters["voices_per_output_second"] = benchmark::Counter(
      static_cast<double>(voices) * kFrames / kRate * state.iterations(), benchmark::Counter::kIsRate);
  s.stop();
}

BENCHMARK_CAPTURE(BM_Mix, ours_pcm_nearest, kOurs, kNearest)->Arg(16)->Arg(64);
BENCHMARK_CAPTURE(BM_Mix, ours_adpcm_nearest, kOursAdpcm, kNearest)->Arg(16)->Arg(64);
BENCHMARK_CAPTURE(BM_Mix, mikmod_pcm_nearest, kMikMod, kNearest)->Arg(16)->Arg(64);
BENCHMARK_CAPTURE(BM_Mix, ours_pcm_interp, kOurs, kInterp)->Arg(16);
BENCHMARK_CAPTURE(BM_Mix, mikmod_pcm_interp, kMikMod, kInterp)->Arg(16);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  struct Case {
    const char* name;
    Engine ours;
    int voices;
    uint16_t mode;
  } cases[] = {{"pcm_nearest_16", kOurs, 16, kNearest},
               {"pcm_nearest_64", kOurs, 64, kNearest},
               {"adpcm_nearest_16", kOursAdpcm, 16, kNearest},
               {"pcm_interp_16", kOurs, 16, kInterp}};
  int failed = 0;
  for (const Case& c : cases) {
    // Each call stops its mixer before the next lays the pools again. The reference plays 16-bit
    // PCM even against our ADPCM case.
    const double ours = secondsPerOutputSecond(c.ours, c.voices, c.mode);
    const double reference = secondsPerOutputSecond(kMikMod, c.voices, c.mode);
    if (ours > 0 && reference > 0) {
      std::printf("ratio %s OURS/REFERENCE = %.3f\n", c.name, ours / reference);
    } else {
      std::fprintf(stderr, "ratio %s: no ratio, a mixer did not run\n", c.name);
      // Remembered for the exit code; the remaining cases still run.
      failed = 1;
    }
  }
  return failed;
}
