// The offline mixer stream that the output tests compare real output with: the
// same effects loaded into a fresh mixer, silence while the driver's prefill is
// mixed, then the plays, mixed in the driver's block size.
#pragma once

#include <gtest/gtest.h>

#include "engine/sound/sample_loader.h"
#include "tests/sound/sound_test_util.h"

namespace soundtest {

struct ReferencePlay {
  std::vector<uint8_t> file;  // ".wav" or ".tix" bytes
  UWORD volume;
  ULONG panning;
};

// 44100 Hz mono 16-bit, the settings start-up uses.
inline std::vector<int16_t> ReferenceStream(const std::vector<ReferencePlay>& plays, uint32_t prefillFrames,
                                            uint32_t blockFrames, uint32_t totalFrames) {
  std::vector<int16_t> out;
  if (!StartMixer(DMODE_SOFT_SNDFX | DMODE_SOFT_MUSIC | DMODE_16BITS, 44100, 16)) return out;
  std::vector<SAMPLE*> samples;
  for (const ReferencePlay& p : plays) {
    MemReader r = MakeReader(p.file);
    SAMPLE* s = Mikwin_LoadSampleInternal(&r.core);
    EXPECT_NE(nullptr, s);
    if (!s) return out;
    r.pos = 0;
    r.eof = false;
    Mikwin_ApplyWavLoop(s, &r.core);
    samples.push_back(s);
  }
  out = Mix16(prefillFrames);
  for (size_t i = 0; i < plays.size(); ++i) {
    SAMPLE* s = samples[i];
    const UBYTE v = static_cast<UBYTE>(i);
    VC1_VoicePlay(v, s->handle, 0, s->length, s->loopstart, s->loopend, s->flags);
    VC1_VoiceSetFrequency(v, s->speed);
    VC1_VoiceSetPanning(v, plays[i].panning);
    VC1_VoiceSetVolume(v, plays[i].volume);
  }
  while (out.size() < totalFrames) {
    std::vector<int16_t> block = Mix16(blockFrames);
    out.insert(out.end(), block.begin(), block.end());
  }
  out.resize(totalFrames);
  VC1_Exit();
  return out;
}

inline int64_t FirstNonZero(const std::vector<int16_t>& s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] != 0) return static_cast<int64_t>(i);
  return -1;
}

}  // namespace soundtest
