// The offline mixer stream that the output tests compare real output with: the
// same effects loaded into a fresh mixer, silence while the driver's prefill is
// mixed, then the plays, mixed in the driver's block size. Also the OpenAL Soft
// settings those tests run under.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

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

// Points OpenAL Soft at start-up's output settings (mono, 16-bit, 44100 Hz, no dither,
// no limiter) with its wave backend writing the file whose path is returned. OpenAL
// Soft reads them once per process: one folder serves every test of the process.
inline std::string UseOpenALSoftConfig() {
  static TempDir dir;
  static const std::string wav = dir.Path("openal.wav");
  static const std::string path = [] {
    const std::string conf =
        "[general]\ndrivers = wave\nchannels = mono\nsample-type = int16\nfrequency = 44100\n"
        "output-limiter = false\ndither = false\n[wave]\nfile = " +
        wav + "\n";
    return dir.Write("alsoft.conf", std::vector<uint8_t>(conf.begin(), conf.end()));
  }();
  setenv("ALSOFT_CONF", path.c_str(), 1);
  unsetenv("ALSOFT_DRIVERS");
  return wav;
}

// The game's path for two effects: a ".wav" and a ".tix" written to `dir`, loaded by
// name into slots 0 and 1 and played centred, the first at full volume. The plays as
// ReferenceStream takes them.
inline std::vector<ReferencePlay> LoadAndPlayEffects(TempDir& dir, const std::vector<uint8_t>& wavFile,
                                                     const std::vector<uint8_t>& tixFile, UWORD tixVolume) {
  dir.Write("a.wav", wavFile);
  dir.Write("b.tix", tixFile);
  const std::string a = dir.Dir() + "/a", b = dir.Dir() + "/b";
  const char* names[] = {a.c_str(), b.c_str()};
  EXPECT_EQ(2, kwLoadSounds(names, 2));
  EXPECT_EQ(0, kwPlaySound(0, 0, 128, 255, 0));
  EXPECT_EQ(1, kwPlaySound(1, 0, 128, tixVolume, 0));
  return {{wavFile, 255, 128}, {tixFile, tixVolume, 128}};
}

inline int64_t FirstNonZero(const std::vector<int16_t>& s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] != 0) return static_cast<int64_t>(i);
  return -1;
}

}  // namespace soundtest
