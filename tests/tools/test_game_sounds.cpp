// The game's eight sound effects, loaded from the built packs by the engine's
// loader and mixed by its mixer: each one sounds, stays clear of clipping, starts
// and ends without a click and lasts about as long as it should.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/sound/drivers.h"
#include "engine/sound/mixer.h"
#include "engine/sound/ring_output.h"
#include "engine/sound/sound.h"
#include "tests/sound/sound_test_util.h"
#include "tests/tools/game_data_fixture.h"

namespace {

struct EffectCase {
  const char* name;
  double minSeconds, maxSeconds;
};
// In the game's loading order (the effect index is the position).
const EffectCase kEffects[] = {
    {"SFX_Bataille", 0.8, 2.0}, {"SFX_Bip", 0.05, 0.3},   {"SFX_Lobby", 0.4, 1.5},  {"SFX_Message", 0.04, 0.3},
    {"SFX_Start", 0.3, 1.2},    {"SFX_Touch", 0.02, 0.03}, {"SFX_Valid", 0.06, 0.3}, {"SFX_Wrong", 0.2, 0.8},
};
constexpr int kCount = sizeof kEffects / sizeof kEffects[0];

class GameSounds : public GameData {
 protected:
  void SetUp() override {
    GameData::SetUp();
    ASSERT_TRUE(soundtest::StartPools());
    Mikwin_SetOpenALLibrary("");
    Mikwin_RingSetOutputFile("");
    ASSERT_EQ(1, Mikwin_Init(22050, 0, 1, 0, 0, 16, 16));
  }
  void TearDown() override {
    Mikwin_Exit();
    GameData::TearDown();
  }
};

TEST_F(GameSounds, EveryEffectLoadsAndMixesCleanly) {
  const char* names[kCount];
  for (int i = 0; i < kCount; ++i) names[i] = kEffects[i].name;
  ASSERT_EQ(kCount, kwLoadSounds(names, kCount));
  for (int i = 0; i < kCount; ++i) {
    const EffectCase& c = kEffects[i];
    SCOPED_TRACE(c.name);
    SAMPLE* sample = kwGetSound(i);
    ASSERT_NE(nullptr, sample);
    EXPECT_EQ(22050u, sample->speed);
    const double seconds = sample->length / 22050.0;
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);

    // At volume 256 a mono mix is the sample halved: twice the output is the
    // decoded sample itself.
    const int16_t voice = kwPlaySound(static_cast<uint16_t>(i), 0, 128, 256, 0);
    ASSERT_GE(voice, 0);
    std::vector<int16_t> out(sample->length + 512);
    VC1_WriteBytes(reinterpret_cast<SBYTE*>(out.data()), static_cast<ULONG>(out.size() * 2));
    Mikwin_StopVoice(voice);
    int peak = 0;
    double energy = 0;
    for (int16_t s : out) {
      peak = std::max(peak, std::abs(2 * s));
      energy += 4.0 * s * s;
    }
    const double rms = std::sqrt(energy / sample->length);
    EXPECT_LE(peak, 23197) << "above -3 dBFS";
    EXPECT_GE(peak, 8000) << "too quiet";
    EXPECT_GE(rms, 300) << "nearly silent";
    // 5 ms fades: the ends are quiet (ADPCM lags a little on a fast fade-out), then
    // silence.
    EXPECT_LE(std::abs(2 * out[0]), peak / 20);
    EXPECT_LE(std::abs(2 * out[sample->length - 1]), peak / 10);
    for (size_t k = sample->length + 16; k < out.size(); ++k) ASSERT_EQ(0, out[k]) << "after the end, at " << k;
  }
}

TEST_F(GameSounds, TheLoudestPairStillFitsTheOutputRange) {
  // A button click over the drum roll at the game's volume (255): the mix keeps
  // its peaks inside 16 bits rather than clamping them.
  const char* names[kCount];
  for (int i = 0; i < kCount; ++i) names[i] = kEffects[i].name;
  ASSERT_EQ(kCount, kwLoadSounds(names, kCount));
  ASSERT_GE(kwPlaySound(0, 0, 128, 255, 0), 0);
  ASSERT_GE(kwPlaySound(6, 0, 128, 255, 0), 0);
  std::vector<int16_t> out(22050);
  VC1_WriteBytes(reinterpret_cast<SBYTE*>(out.data()), static_cast<ULONG>(out.size() * 2));
  int peak = 0;
  for (int16_t s : out) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_GT(peak, 1000);
  EXPECT_LT(peak, 32767);
}

}  // namespace
