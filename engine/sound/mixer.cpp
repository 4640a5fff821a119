// Software mixer (see mixer.h).
#include "engine/sound/mixer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/sound/mikwin_local.h"
#include "engine/sound/pool.h"
#include "engine/sound/tix_format.h"

namespace {

// Mixes software voices into a 32-bit accumulator and turns the sums into 8- or 16-bit output.
// VC1_Init must come first, then a voice count, samples and voice settings; the voice setters only
// store values in the voice records. VC1_WriteSamples cuts the output at player ticks, mixPortions
// cuts it again to fit the accumulator, and every portion runs prepareVoice and addVoice over the
// voices before convert writes it out. Kept-ADPCM voices go through decodeSpan and one shared
// scratch buffer on the way. The state sits in file-level variables without locking, so calls must
// not overlap.
constexpr int kAccumulatorWords = 8192 + 32;
constexpr uint32_t kPortionMono = 8192;
// Half the mono count because a stereo frame takes two accumulator words: 4096 x 2 and 8192 x 1
// both come to 8192 words.
constexpr uint32_t kPortionStereo = 4096;
// Also keeps the accumulator inside int32: 255 voices at volume 256 on sample -32768 sum to a
// magnitude of 2139095040, below 2147483647.
constexpr int kMaxVoices = 255;
constexpr int32_t kMaxVolume = 256;

// The values index the rows of the table in routineFor, so the two must keep the same order.
enum Layout { kMono, kStereo, kSurround };

// Facts about a loaded buffer, stored under the same index as its pointer in g_mixer.handles and
// meaningful only while that pointer is set.
struct HandleInfo {
  uint32_t length;    // samples of the sample itself
  uint32_t readable;  // samples the buffer holds (tail included)
  bool adpcm;
};

// Zeroed as a whole by freeTables. While `ready` is false, mode() falls back to MikMod's md_mode
// and the output routines do not mix.
struct Mixer {
  bool ready;
  uint16_t mode;
  uint32_t rate;
  void** handles;
  int32_t* accumulator;
  Mikwin_Voice* voices;
  int voiceCount;
  // Output frames until the next player tick; it carries over between VC1_WriteSamples calls, so
  // tick timing does not depend on the caller's buffer size.
  uint32_t tickLeft;
  uint32_t portion;
};

Mixer g_mixer;
HandleInfo g_info[kMixerSampleHandles];
// Shared by the kept-ADPCM voices: mixAdpcm mixes each run out of it before the next run is
// decoded over it.
int16_t g_scratch[kMixerScratchSamples];

// MikMod's mode until the mixer has copied it.
uint16_t mode() { return g_mixer.ready ? g_mixer.mode : md_mode; }
bool stereo() { return (mode() & DMODE_STEREO) != 0; }
bool sixteenBit() { return (mode() & DMODE_16BITS) != 0; }
int channels() { return stereo() ? 2 : 1; }

// Null before the voices exist or past the voice count, which is how the voice calls come to
// ignore unknown voices.
Mikwin_Voice* voiceAt(UBYTE voice) {
  return g_mixer.voices && voice < g_mixer.voiceCount ? &g_mixer.voices[voice] : nullptr;
}

// Checks the range and that the table exists, not that the slot is filled; code that reads the
// buffer must also test the pointer.
bool validHandle(int handle) { return handle >= 0 && handle < kMixerSampleHandles && g_mixer.handles; }

// ---- sample loading -------------------------------------------------------------

bool readPcm(MREADER* reader, int16_t* out, uint32_t length, UWORD inflags) {
  // Input is converted in blocks of 4096 bytes, which is 2048 samples when they are 16-bit.
  // Everything ends up signed 16-bit, the one PCM form the mixing routines read.
  uint8_t chunk[4096];
  const bool wide = (inflags & SF_16BITS) != 0;
  const bool isSigned = (inflags & SF_SIGNED) != 0;
  const uint32_t perChunk = wide ? sizeof(chunk) / 2 : sizeof(chunk);
  for (uint32_t done = 0; done < length;) {
    uint32_t n = std::min(perChunk, length - done);
    if (!reader->Read(reader, chunk, wide ? n * 2 : n)) return false;
    for (uint32_t i = 0; i < n; ++i) {
      int v;
      if (wide) {
        // The bytes are joined low byte first, whatever the host's byte order.
        v = chunk[2 * i] | (chunk[2 * i + 1] << 8);
        v = isSigned ? static_cast<int16_t>(v) : v - 32768;
      } else {
        // Widens 8-bit samples to the full range: unsigned 200 becomes (200 - 128) * 256 = 18432.
        v = isSigned ? static_cast<int8_t>(chunk[i]) * 256 : (chunk[i] - 128) * 256;
      }
      out[done + i] = static_cast<int16_t>(v);
    }
    done += n;
  }
  return true;
}

// The 16 samples after the end or the loop, so mixing past it does not click.
void writeTail(int16_t* data, const SAMPLE* s) {
  const bool looping = (s->flags & SF_LOOP) != 0;
  for (int i = 0; i < kMixerTailSamples; ++i) {
    if (!looping) {
      data[s->length + i] = 0;
    } else if (s->flags & SF_BIDI) {
      // Mirrors the loop's end, as the voice turns round there: with loopend 100 the tail repeats
      // samples 99, 98, 97 and so on. The clamp to 0 covers loops near the start of the data.
      int64_t from = static_cast<int64_t>(s->loopend) - 1 - i;
      data[s->loopend + i] = data[std::max<int64_t>(from, 0)];
    } else {
      // Ascending order matters for loops shorter than the tail: with a 3-sample loop, i = 3 reads
      // the entry just written for i = 0, so the loop keeps repeating.
      data[s->loopend + i] = data[s->loopstart + i];
    }
  }
}

// Rejects step indexes above the maximum at load time, because decodeSpan puts them into the
// decoder state unchecked. The data must already be known to hold the whole checkpoint table.
bool checkpointsValid(const uint8_t* data, uint32_t length) {
  const uint8_t* table = data + tixNibbleBytes(length);
  for (uint64_t k = 0; k < tixCheckpointCount(length); ++k)
    if (table[k * kTixCheckpointBytes] > kAdpcmMaxStepIndex) return false;
  return true;
}

// ---- kept-ADPCM decoding --------------------------------------------------------

// Samples [first, first + count) of a kept-ADPCM sample into out; outside the
// buffer reads as 0.
void decodeSpan(int handle, int64_t first, int count, int16_t* out) {
  const HandleInfo& info = g_info[handle];
  const uint8_t* data = static_cast<const uint8_t*>(g_mixer.handles[handle]);
  const int64_t lo = std::max<int64_t>(first, 0);
  // Decoding can start only at a checkpoint. For first = 130 with a spacing of 64, k is 2,
  // decoding starts at sample 128, and two samples are decoded and dropped.
  const int64_t k = std::min<int64_t>(lo / kTixCheckpointSpacing, tixCheckpointCount(info.length) - 1);
  const uint8_t* cp = data + tixNibbleBytes(info.length) + k * kTixCheckpointBytes;
  AdpcmState state{static_cast<int16_t>(cp[2] | (cp[3] << 8)), cp[0]};
  const int64_t end = std::min<int64_t>(first + count, info.readable);
  int64_t i = k * kTixCheckpointSpacing;
  // The skipped samples must still be decoded, since each nibble changes the state the next one
  // needs. Even samples sit in the low nibble, odd ones in the high nibble.
  for (; i < lo; ++i) adpcmDecodeNibble(state, (data[i >> 1] >> ((i & 1) * 4)) & 15);
  int16_t* o = out;
  for (int64_t before = first; before < lo; ++before) *o++ = 0;
  for (; i < end; ++i) *o++ = adpcmDecodeNibble(state, (data[i >> 1] >> ((i & 1) * 4)) & 15);
  while (o < out + count) *o++ = 0;
}

// ---- mixing routines ------------------------------------------------------------

inline int32_t rampedVolume(int32_t volume, int32_t previous, int32_t ramp, int32_t s) {
  return static_cast<int32_t>(((static_cast<int64_t>(volume) << 6) + static_cast<int64_t>(previous - volume) * ramp) * s >> 6);
}

// Position 3072 is sample 1 plus 1024/2048, so interpolation returns the midpoint of samples 1 and
// 2. It reads one sample past the position, which the tail or the extra decoded sample must
// provide.
inline int32_t sampleAt(const int16_t* data, int64_t p, bool interp) {
  const int64_t i = p >> kMixerFracBits;
  const int32_t a = data[i];
  return interp ? a + (((data[i + 1] - a) * static_cast<int32_t>(p & 2047)) >> kMixerFracBits) : a;
}

// Adds one frame of sample s with the given channel volumes.
template <int kLayout>
inline void addFrame(int32_t* acc, int32_t left, int32_t right, int32_t s) {
  if (kLayout == kMono) {
    acc[0] += left * s;
  } else if (kLayout == kStereo) {
    acc[0] += left * s;
    acc[1] += right * s;
  } else if (left >= right) {
    acc[0] += left * s;
    acc[1] -= left * s;
  } else {
    acc[0] -= right * s;
    acc[1] += right * s;
  }
}

// Mixes n frames of `data` indexed by p >> 11; returns the position after them.
// The interpolating routines first ramp from the previous volumes.
template <int kLayout, bool kInterp>
int64_t mixRun(Mikwin_Voice& v, const int16_t* data, int64_t p, int64_t inc, int32_t* acc, int32_t n) {
  // Surround puts the louder side's signal in its own channel and the same signal inverted in the
  // other.
  constexpr int kChannels = kLayout == kMono ? 1 : 2;
  const int32_t lv = v.leftVolume, rv = v.rightVolume;
  int32_t j = 0;
  if (kInterp) {
    const int32_t plv = v.prevLeftVolume, prv = v.prevRightVolume;
    int32_t ramp = v.ramp;
    for (; j < n && ramp > 0; ++j, --ramp, p += inc) {
      const int32_t s = sampleAt(data, p, true);
      int32_t* a = acc + j * kChannels;
      if (kLayout == kMono) {
        a[0] += rampedVolume(lv, plv, ramp, s);
      } else if (kLayout == kStereo) {
        a[0] += rampedVolume(lv, plv, ramp, s);
        a[1] += rampedVolume(rv, prv, ramp, s);
      } else {
        const bool leftLeads = lv >= rv;
        const int32_t m = leftLeads ? rampedVolume(lv, plv, ramp, s) : rampedVolume(rv, prv, ramp, s);
        a[0] += leftLeads ? m : -m;
        a[1] += leftLeads ? -m : m;
      }
    }
    // What is left of the ramp is stored, so a ramp cut by a loop edge goes on in the next run.
    // The non-interpolating routines leave it untouched.
    v.ramp = ramp;
  }
  for (; j < n; ++j, p += inc) addFrame<kLayout>(acc + j * kChannels, lv, rv, sampleAt(data, p, kInterp));
  return p;
}

typedef int64_t (*MixRoutine)(Mikwin_Voice&, const int16_t*, int64_t, int64_t, int32_t*, int32_t);

MixRoutine routineFor(const Mikwin_Voice& v) {
  const bool interp = (mode() & DMODE_INTERP) != 0;
  int layout = kMono;
  // A surround voice without DMODE_SURROUND is mixed as plain stereo, using the equal half volumes
  // prepareVoice gave it.
  if (stereo()) layout = (v.panning == PAN_SURROUND && (mode() & DMODE_SURROUND)) ? kSurround : kStereo;
  static const MixRoutine table[3][2] = {{mixRun<kMono, false>, mixRun<kMono, true>},
                                         {mixRun<kStereo, false>, mixRun<kStereo, true>},
                                         {mixRun<kSurround, false>, mixRun<kSurround, true>}};
  return table[layout][interp ? 1 : 0];
}

// Kept-ADPCM voice: decode what the frames read into the scratch, then mix from it.
// The scratch offset restarts at the whole sample of each run. A run that would not
// fit the scratch (very high pitch) is split.
int64_t mixAdpcm(Mikwin_Voice& v, MixRoutine routine, int64_t pos, int64_t inc, int32_t* acc, int32_t n) {
  const int extra = (mode() & DMODE_INTERP) ? 1 : 0;
  const int64_t reach = static_cast<int64_t>(kMixerScratchSamples - 2) << kMixerFracBits;
  const int64_t step = inc < 0 ? -inc : inc;
  // The most frames whose span still fits the scratch; step must not be 0, which addVoice ensures.
  // At normal speed (step 2048) that is 1 + 2093055 / 2048 = 1022 frames. Backwards with
  // interpolation the span can reach from -1022 to 1, exactly 1024 samples.
  const int64_t perRun = 1 + (reach - 1) / step;
  while (n > 0) {
    const int32_t run = static_cast<int32_t>(std::min<int64_t>(n, perRun));
    const int64_t p0 = pos >> kMixerFracBits;
    const int64_t last = (static_cast<int64_t>(run - 1) * inc) >> kMixerFracBits;
    const int64_t lo = std::min<int64_t>(0, last);
    const int64_t hi = std::max<int64_t>(0, last) + extra;
    decodeSpan(v.handle, p0 + lo, static_cast<int>(hi - lo + 1), g_scratch);
    // lo is zero or negative, so the shifted pointer makes index 0 the sample at p0 and lets
    // reverse play read below it.
    routine(v, g_scratch - lo, 0, inc, acc, run);
    pos += run * inc;
    acc += run * channels();
    n -= run;
  }
  return pos;
}

// Adds a voice to `frames` frames of the accumulator, following loops, ping-pong
// and reverse play, and ends it at the end of its sample.
void addVoice(Mikwin_Voice& v, int32_t* acc, int32_t frames) {
  // A sample may be unloaded while a voice still refers to it; a voice that finds its slot empty
  // ends here.
  if (!validHandle(v.handle) || !g_mixer.handles[v.handle]) {
    v.active = 0;
    v.position = 0;
    return;
  }
  const int16_t* data = static_cast<const int16_t*>(g_mixer.handles[v.handle]);
  const bool adpcm = g_info[v.handle].adpcm;
  const MixRoutine routine = routineFor(v);
  // The last position inside the sample: size 100 gives 204800 - 1 = 204799, whose whole part is
  // sample 99.
  const int64_t endSample = v.size ? (static_cast<int64_t>(v.size) << kMixerFracBits) - 1 : 0;
  const int64_t endLoop = v.loopEnd ? (static_cast<int64_t>(v.loopEnd) << kMixerFracBits) - 1 : 0;
  const int64_t startLoop = static_cast<int64_t>(v.loopStart) << kMixerFracBits;
  while (frames > 0) {
    const bool looping = (v.flags & SF_LOOP) != 0;
    // A loop shorter than one step can leave a wrapped position outside the loop:
    // it is brought back to the loop's edge.
    if (v.flags & SF_REVERSE) {
      if (looping && v.position < startLoop) {
        if (v.flags & SF_BIDI) {
          // Reflects the overshoot off the loop start instead of dropping it. The direction is
          // kept in the flags because prepareVoice rebuilds the increment from the frequency and
          // takes its sign from SF_REVERSE.
          v.position = std::min(startLoop + (startLoop - v.position), endLoop);
          v.flags &= ~SF_REVERSE;
          v.increment = -v.increment;
        } else {
          v.position = endLoop - (startLoop - v.position);
          if (v.position < startLoop) v.position = endLoop;
        }
      } else if (!looping && v.position < 0) {
        v.active = 0;
        v.position = 0;
        return;
      }
    } else {
      if (looping && v.position >= endLoop) {
        if (v.flags & SF_BIDI) {
          v.flags |= SF_REVERSE;
          v.increment = -v.increment;
          v.position = std::max(endLoop - (v.position - endLoop), startLoop);
        } else {
          // Carries the overshoot into the next pass: with loop start 0 and endLoop 20479,
          // position 21000 becomes 521.
          v.position = startLoop + (v.position - endLoop);
          if (v.position >= endLoop) v.position = startLoop;
        }
      } else if (!looping && v.position >= endSample) {
        v.active = 0;
        v.position = 0;
        return;
      }
    }
    const int64_t end = (v.flags & SF_REVERSE) ? (looping ? startLoop : 0) : (looping ? endLoop : endSample);
    // An increment of 0 would divide by zero below. It arises when the frequency is under 1/2048
    // of the mixing rate: 21 Hz at 44100 gives 43008 / 44100 = 0.
    if (end == v.position || v.increment == 0) {
      v.active = 0;
      return;
    }
    // Frames up to the last one not past the end. From sample 98 of 100 at normal speed: (204799 -
    // 200704) / 2048 + 1 = 2, samples 98 and 99. The next turn of the loop then handles the edge.
    const int64_t done = std::min<int64_t>((end - v.position) / v.increment + 1, frames);
    if (done <= 0) {
      v.active = 0;
      return;
    }
    const int32_t n = static_cast<int32_t>(done);
    // A silent voice still moves on, so it is at the right place when its volume comes back.
    if (v.volume == 0)
      v.position += done * v.increment;
    else if (adpcm)
      v.position = mixAdpcm(v, routine, v.position, v.increment, acc, n);
    else
      v.position = routine(v, data, v.position, v.increment, acc, n);
    frames -= n;
    acc += n * channels();
  }
}

// Runs for each voice at the start of every portion, so this is where a requested start and
// changed volume, panning or frequency take effect.
void prepareVoice(Mikwin_Voice& v) {
  if (v.kick) {
    v.position = static_cast<int64_t>(v.start) << kMixerFracBits;
    v.kick = 0;
    v.active = 1;
  }
  if (v.frequency == 0) v.active = 0;
  if (!v.active) return;
  v.increment = (static_cast<int64_t>(v.frequency) << kMixerFracBits) / g_mixer.rate;
  if (v.flags & SF_REVERSE) v.increment = -v.increment;
  // Saved before the new volumes are worked out; mixRun ramps from these to the new ones.
  v.prevLeftVolume = v.leftVolume;
  v.prevRightVolume = v.rightVolume;
  if (!stereo()) {
    v.leftVolume = v.volume;
  } else if (v.panning != PAN_SURROUND) {
    // At volume 256, panning 0 gives left 255 and right 0, and panning 128 gives left 127 and
    // right 128.
    v.leftVolume = (v.volume * (255 - v.panning)) >> 8;
    v.rightVolume = (v.volume * v.panning) >> 8;
  } else {
    v.leftVolume = v.rightVolume = v.volume / 2;
  }
}

void convert(SBYTE* out, const int32_t* acc, uint32_t words) {
  if (sixteenBit()) {
    for (uint32_t i = 0; i < words; ++i) {
      // One voice at full volume comes out at half scale, leaving headroom: 20000 * 256 >> 9 =
      // 10000. Louder sums are clamped, not wrapped. The copy through memcpy needs no alignment of
      // the output.
      int16_t s = static_cast<int16_t>(std::clamp(acc[i] >> 9, -32768, 32767));
      std::memcpy(out + 2 * i, &s, 2);
    }
  } else {
    // The same sum of 5120000 gives 39 here, written as 167, because 8-bit output is unsigned with
    // silence at 128.
    for (uint32_t i = 0; i < words; ++i)
      out[i] = static_cast<SBYTE>(static_cast<uint8_t>(std::clamp(acc[i] >> 17, -128, 127) + 128));
  }
}

void mixPortions(SBYTE* out, uint32_t frames) {
  const int ch = channels();
  const int frameBytes = Mikwin_MixerFrameBytes();
  while (frames > 0) {
    const uint32_t portion = std::min(frames, g_mixer.portion);
    std::fill(g_mixer.accumulator, g_mixer.accumulator + portion * ch, 0);
    for (int i = 0; i < g_mixer.voiceCount; ++i) {
      Mikwin_Voice& v = g_mixer.voices[i];
      prepareVoice(v);
      if (v.active) addVoice(v, g_mixer.accumulator, static_cast<int32_t>(portion));
    }
    convert(out, g_mixer.accumulator, portion * ch);
    out += portion * frameBytes;
    frames -= portion;
  }
}

// Sample buffers are not freed here, but their handles are forgotten, so they can no longer be
// unloaded through the mixer.
void freeTables() {
  Mikwin_PoolFree(kMikwinPoolStatic, g_mixer.accumulator);
  Mikwin_PoolFree(kMikwinPoolStatic, g_mixer.voices);
  Mikwin_PoolFree(kMikwinPoolStatic, g_mixer.handles);
  g_mixer = Mixer{};
  std::fill(std::begin(g_info), std::end(g_info), HandleInfo{});
}

}  // namespace

int VC1_Init() {
  // A repeated call starts over, dropping the voices and the sample handles.
  if (g_mixer.ready) freeTables();
  g_mixer.handles = static_cast<void**>(Mikwin_PoolCalloc(kMikwinPoolStatic, kMixerSampleHandles * sizeof(void*)));
  g_mixer.accumulator = static_cast<int32_t*>(Mikwin_PoolCalloc(kMikwinPoolStatic, kAccumulatorWords * sizeof(int32_t)));
  if (!g_mixer.handles || !g_mixer.accumulator || md_mixfreq == 0) {
    freeTables();
    Mikwin_SetError(MMERR_INITIALIZING_MIXER);
    return 1;
  }
  g_mixer.mode = md_mode;
  g_mixer.rate = md_mixfreq;
  g_mixer.portion = stereo() ? kPortionStereo : kPortionMono;
  g_mixer.ready = true;
  return 0;
}

void VC1_Exit() {
  if (g_mixer.ready) freeTables();
}

int VC1_SetNumVoices() { return Mikwin_MixerSetVoiceCount(md_softchn); }

int Mikwin_MixerSetVoiceCount(int count) {
  if (!g_mixer.ready || count < 0 || count > kMaxVoices) return 1;
  g_mixer.voiceCount = count;
  // With a count of 0 the old records stay allocated but cannot be reached, as voiceAt checks the
  // count.
  if (count == 0) return 0;
  Mikwin_PoolFree(kMikwinPoolStatic, g_mixer.voices);
  g_mixer.voices = static_cast<Mikwin_Voice*>(Mikwin_PoolCalloc(kMikwinPoolStatic, count * sizeof(Mikwin_Voice)));
  if (!g_mixer.voices) {
    // The count must drop to 0 along with the null pointer, since mixPortions goes by the count
    // alone.
    g_mixer.voiceCount = 0;
    Mikwin_SetError(MMERR_OUT_OF_MEMORY, true);
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    g_mixer.voices[i].frequency = 10000;
    g_mixer.voices[i].panning = (i & 1) ? PAN_LEFT : PAN_RIGHT;
  }
  return 0;
}

int VC1_PlayStart() {
  g_mixer.portion = stereo() ? kPortionStereo : kPortionMono;
  // Makes the next VC1_WriteSamples run the player tick before it mixes its first frame.
  g_mixer.tickLeft = 0;
  return 0;
}

void VC1_PlayStop() {}

ULONG VC1_SampleSpace(int) { return 0; }

ULONG VC1_SampleLength(int, SAMPLE* s) {
  if (!s) return 0;
  return s->length * ((s->flags & SF_16BITS) ? 2 : 1) + 16;
}

SWORD VC1_SampleLoad(Mikwin_SampleLoad* load, int type) {
  if (type == MD_HARDWARE || !load || !load->sample || !load->reader || !g_mixer.ready) return -1;
  int handle = 0;
  while (handle < kMixerSampleHandles && g_mixer.handles[handle]) ++handle;
  if (handle == kMixerSampleHandles) {
    Mikwin_SetError(MMERR_OUT_OF_HANDLES);
    return -1;
  }
  SAMPLE* s = load->sample;
  if (s->loopend > s->length) s->loopend = s->length;
  // Runs after the end is clamped: with length 1000, a loop from 1200 to 1500 becomes 1200 to 1000
  // and loses its loop flag. This changes the caller's record.
  if (s->loopstart >= s->loopend) s->flags &= ~SF_LOOP;
  const int pool = Mikwin_PoolGetCurrent();
  HandleInfo info{s->length, 0, (s->inflags & kMikwinSampleStoredAdpcm) != 0};
  void* buffer = nullptr;
  if (info.adpcm) {
    const uint32_t dataSize = s->susend;
    // Guarantees that the nibbles and the checkpoint table lie inside the buffer before
    // checkpointsValid reads them.
    if (dataSize < tixDataBytes(s->length)) {
      Mikwin_SetError(MMERR_UNKNOWN_WAVE_TYPE);
      return -1;
    }
    buffer = Mikwin_PoolAlloc(pool, static_cast<uint64_t>(dataSize) + 32);
    if (!buffer) {
      Mikwin_SetError(MMERR_SAMPLE_TOO_BIG);
      return -1;
    }
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    // The read size is rounded down to even and the rest is zeroed: 101 bytes read 100 and clear
    // 33.
    const uint32_t stored = dataSize / 2 * 2;
    std::memset(bytes + stored, 0, dataSize - stored + 32);
    const bool read = load->reader->Read(load->reader, bytes, stored) != 0;
    if (!read || !checkpointsValid(bytes, s->length)) {
      if (read) Mikwin_SetError(MMERR_UNKNOWN_WAVE_TYPE);
      Mikwin_PoolFree(pool, buffer);
      return -1;
    }
    info.readable = static_cast<uint32_t>(tixNibbleBytes(s->length) * 2);
    s->flags |= kMikwinSampleAdpcm;
  } else {
    // The sum is 64-bit so that a length near the 32-bit limit cannot wrap to a small buffer. A
    // length of 1000 needs 1020 samples, or 2040 bytes.
    const uint64_t samples = static_cast<uint64_t>(s->length) + kMixerTailSamples + kMixerSpareSamples;
    buffer = Mikwin_PoolCalloc(pool, samples * 2);
    if (!buffer) {
      Mikwin_SetError(MMERR_SAMPLE_TOO_BIG);
      return -1;
    }
    int16_t* data = static_cast<int16_t*>(buffer);
    if (!readPcm(load->reader, data, s->length, s->inflags)) {
      Mikwin_PoolFree(pool, buffer);
      return -1;
    }
    // Must follow the read, as the tail of a looped sample is copied from the loaded data.
    writeTail(data, s);
    info.readable = static_cast<uint32_t>(samples);
    s->flags &= ~kMikwinSampleAdpcm;
  }
  // The slot is taken only once loading has succeeded, so the failure paths have just the buffer
  // to free.
  g_mixer.handles[handle] = buffer;
  g_info[handle] = info;
  return static_cast<SWORD>(handle);
}

void VC1_SampleUnload(SWORD handle) {
  if (!validHandle(handle) || !g_mixer.handles[handle]) return;
  // Freed to the pool that holds it: samples are loaded while pool 1 is current.
  Mikwin_PoolFree(Mikwin_PoolOwnerOf(g_mixer.handles[handle]), g_mixer.handles[handle]);
  g_mixer.handles[handle] = nullptr;
  g_info[handle] = HandleInfo{};
}

void VC1_VoicePlay(UBYTE voice, SWORD handle, ULONG start, ULONG size, ULONG loopStart, ULONG loopEnd,
                   UWORD flags) {
  Mikwin_Voice* v = voiceAt(voice);
  if (!v) return;
  // Bounds come from the buffer actually loaded, not from the caller.
  const uint32_t length = validHandle(handle) ? g_info[handle].length : 0;
  // The size is limited first because the loop end and the start are limited by it: for a
  // 3000-sample buffer, size 5000 and loop end 4000 both become 3000. An empty or bad handle gives
  // length 0.
  size = std::min<ULONG>(size, length);
  loopEnd = std::min<ULONG>(loopEnd, size);
  if (loopStart >= loopEnd) flags &= ~SF_LOOP;
  flags &= ~kMikwinSampleAdpcm;
  if (validHandle(handle) && g_info[handle].adpcm) flags |= kMikwinSampleAdpcm;
  v->flags = flags;
  v->handle = handle;
  v->start = std::min<ULONG>(start, size);
  v->size = size;
  v->loopStart = loopStart;
  v->loopEnd = loopEnd;
  // Only asks for the start; the position moves when prepareVoice next sees the voice.
  v->kick = 1;
}

void VC1_VoiceStop(UBYTE voice) {
  if (Mikwin_Voice* v = voiceAt(voice)) {
    v->active = 0;
    // Clearing this too cancels a start that has not been mixed yet.
    v->kick = 0;
  }
}

BOOL VC1_VoiceStopped(UBYTE voice) {
  const Mikwin_Voice* v = voiceAt(voice);
  return !v || (!v->active && !v->kick);
}

void VC1_VoiceSetVolume(UBYTE voice, UWORD volume) {
  Mikwin_Voice* v = voiceAt(voice);
  if (!v) return;
  const int32_t vol = std::min<int32_t>(volume, kMaxVolume);
  // Larger jumps are spread over 64 frames by the interpolating routines: 100 to 133 ramps, 100 to
  // 132 does not.
  if (std::abs(vol - v->volume) > 32) v->ramp = 64;
  v->volume = vol;
}

UWORD VC1_VoiceGetVolume(UBYTE voice) {
  const Mikwin_Voice* v = voiceAt(voice);
  return v ? static_cast<UWORD>(v->volume) : 0;
}

void VC1_VoiceSetFrequency(UBYTE voice, ULONG frequency) {
  if (Mikwin_Voice* v = voiceAt(voice)) v->frequency = frequency;
}

ULONG VC1_VoiceGetFrequency(UBYTE voice) {
  const Mikwin_Voice* v = voiceAt(voice);
  return v ? v->frequency : 0;
}

void VC1_VoiceSetPanning(UBYTE voice, ULONG panning) {
  Mikwin_Voice* v = voiceAt(voice);
  if (!v) return;
  const int32_t pan = panning == PAN_SURROUND ? PAN_SURROUND : static_cast<int32_t>(std::min<ULONG>(panning, 255));
  // The surround value lies far outside 0..255, so switching to or from it always starts a ramp.
  if (std::abs(pan - v->panning) > 48) v->ramp = 64;
  v->panning = pan;
}

ULONG VC1_VoiceGetPanning(UBYTE voice) {
  const Mikwin_Voice* v = voiceAt(voice);
  return v ? static_cast<ULONG>(v->panning) : 0;
}

SLONG VC1_VoiceGetPosition(UBYTE voice) {
  const Mikwin_Voice* v = voiceAt(voice);
  return v ? static_cast<SLONG>(v->position >> kMixerFracBits) : 0;
}

ULONG VC1_VoiceRealVolume(UBYTE voice) {
  const Mikwin_Voice* v = voiceAt(voice);
  if (!v || !v->active || !validHandle(v->handle) || !g_mixer.handles[v->handle] || g_info[v->handle].adpcm) return 0;
  const int16_t* data = static_cast<const int16_t*>(g_mixer.handles[v->handle]);
  const int64_t size = std::min<int64_t>(v->size, g_info[v->handle].length);
  const int64_t count = std::min<int64_t>(64, size) & ~static_cast<int64_t>(1);
  int64_t t = (v->position >> kMixerFracBits) - 64;
  // Keeps the window inside the sample: position 1000 reads samples 936 to 999, position 10 reads
  // 0 to 63.
  t = std::clamp<int64_t>(t, 0, size - count);
  // Both start at 0, so the result measures from the zero line too: samples between 500 and 700
  // give 700, not 200.
  int32_t high = 0, low = 0;
  for (int64_t i = 0; i < count; ++i) {
    high = std::max<int32_t>(high, data[t + i]);
    low = std::min<int32_t>(low, data[t + i]);
  }
  return static_cast<ULONG>(high - low);
}

ULONG VC1_SilenceBytes(SBYTE* buffer, ULONG bytes) {
  const int frameBytes = Mikwin_MixerFrameBytes();
  const ULONG n = bytes / frameBytes * frameBytes;
  std::memset(buffer, sixteenBit() ? 0 : 0x80, n);
  return n;
}

ULONG VC1_WriteBytes(SBYTE* buffer, ULONG bytes) {
  // With no voices the player tick does not run either.
  if (!g_mixer.ready || g_mixer.voiceCount == 0) return VC1_SilenceBytes(buffer, bytes);
  const int frameBytes = Mikwin_MixerFrameBytes();
  const ULONG frames = bytes / frameBytes;
  VC1_WriteSamples(buffer, frames);
  return frames * frameBytes;
}

void VC1_WriteSamples(SBYTE* buffer, ULONG frames) {
  if (!g_mixer.ready) return;
  const int frameBytes = Mikwin_MixerFrameBytes();
  while (frames > 0) {
    if (g_mixer.tickLeft == 0) {
      // The tick runs before the tempo is read and before mixing, so a tempo or voice change it
      // makes applies from this very frame.
      if ((mode() & DMODE_SOFT_MUSIC) && md_player) md_player();
      const uint32_t tempo = md_bpm ? md_bpm : 125;
      // At 44100 Hz and tempo 125 a tick lasts 5512500 / 6250 = 882 frames, or 20 ms; tempo 250
      // halves it. The minimum of 1 keeps the loop moving, since a countdown of 0 would mix
      // nothing for ever.
      g_mixer.tickLeft = std::max<uint32_t>(1, g_mixer.rate * 125 / (tempo * 50));
    }
    const uint32_t n = std::min<uint32_t>(g_mixer.tickLeft, frames);
    g_mixer.tickLeft -= n;
    frames -= n;
    mixPortions(buffer, n);
    buffer += n * frameBytes;
  }
}

const Mikwin_Voice* Mikwin_MixerVoice(int voice) {
  // The range is checked before the cast, because 256 would otherwise wrap to voice 0.
  return voice >= 0 && voice < 256 ? voiceAt(static_cast<UBYTE>(voice)) : nullptr;
}

const void* Mikwin_MixerSampleData(int handle) { return validHandle(handle) ? g_mixer.handles[handle] : nullptr; }

int Mikwin_MixerVoiceCount() { return g_mixer.voiceCount; }

int Mikwin_MixerFrameBytes() { return channels() * (sixteenBit() ? 2 : 1); }
