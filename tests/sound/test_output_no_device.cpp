// No OpenAL device and no ring device: the layer starts on the no-sound driver and
// the game's sound calls go on working.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/sound/sound_layer_fixture.h"

using namespace soundtest;

namespace {

class NoDeviceTest : public SoundLayerTest {
 protected:
  void SetUp() override {
    SoundLayerTest::SetUp();
    unsetenv("ALSOFT_CONF");
    setenv("ALSOFT_DRIVERS", "fenzo-no-such-backend", 1);
    Mikwin_SetOpenALLibrary("libopenal.so.1");
  }
};

TEST_F(NoDeviceTest, LayerFallsBackToNoSoundAndKeepsRunning) {
  EXPECT_EQ(1, kwLoadOpenAL());
  EXPECT_EQ(1, Mikwin_OpenALComplete());
  EXPECT_EQ(0, OAL_IsPresent());
  ASSERT_EQ(1, Mikwin_Init(44100, 0, 1, 0, 0, 16, 16));
  EXPECT_STREQ("No Sound", md_driver->Name);
  const std::string fx = WriteEffect("fx.wav", Wav16(Tone(2000), 44100));
  const char* names[] = {fx.c_str()};
  ASSERT_EQ(1, kwLoadSounds(names, 1));
  const int16_t v = kwPlaySound(0, 0, 128, 255, 0);
  ASSERT_GE(v, 0);
  kwSoundUpdate();
  EXPECT_TRUE(kwSoundPlaying(v));
  for (int i = 0; i < 5; ++i) kwSoundUpdate();
  EXPECT_FALSE(kwSoundPlaying(v));
  kwFadeOutSounds(0);
  kwSoundUpdate();
}

}  // namespace
