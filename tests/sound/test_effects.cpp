// Sound-effect layer: start-up settings, the effect table, plays and voices, and
// the per-frame fades.
#include <gtest/gtest.h>

#include "engine/sound/mikwin_local.h"
#include "engine/sound/tix_format.h"
#include "tests/sound/sound_layer_fixture.h"

using namespace soundtest;

namespace {

class EffectsTest : public SoundLayerTest {
 protected:
  // Loads one long WAV effect (2 s at 44100 Hz) into slot 0 and leaves slot 1 missing.
  void LoadTwo() {
    // Slot 1's file is never written, so one load out of two names is the expected count. Two
    // seconds outlast every fade here: an update mixes 732 frames, and even 25 of them use 18300
    // of the 88200.
    names_ = {WriteEffect("long.wav", Wav16(Tone(88200), 44100)), dir_.Dir() + "/missing"};
    const char* names[] = {names_[0].c_str(), names_[1].c_str()};
    ASSERT_EQ(1, kwLoadSounds(names, 2));
  }
  std::vector<std::string> names_;
};

TEST_F(EffectsTest, InitClampsVoicesAndDefaultsTheRate) {
  ASSERT_EQ(1, Mikwin_Init(0, 0, 1, 0, 0, 100, 16));
  EXPECT_EQ(22050, md_mixfreq);
  EXPECT_EQ(DMODE_SOFT_SNDFX | DMODE_SOFT_MUSIC | DMODE_16BITS, md_mode);
  EXPECT_EQ(64, Mikwin_MixerVoiceCount());
  // Without this stop the next start would keep the first settings, as the last check of this test
  // shows.
  Mikwin_Exit();
  ASSERT_EQ(1, Mikwin_Init(44100, 1, 0, 1, 0, 16, 16));
  EXPECT_EQ(DMODE_SOFT_SNDFX | DMODE_SOFT_MUSIC | DMODE_STEREO | DMODE_INTERP, md_mode);
  EXPECT_EQ(1, Mikwin_Init(44100, 0, 1, 0, 0, 16, 16)) << "a second start keeps the first";
}

TEST_F(EffectsTest, PlaysByIndexReturnAVoiceOrMinusOne) {
  StartLayer();
  LoadTwo();
  // The first index past the effect table, where the two below are valid slots with nothing in
  // them.
  EXPECT_EQ(-1, kwPlaySound(kwSoundEffectSlots, 0, 128, 255, 0));
  EXPECT_EQ(-1, kwPlaySound(1, 0, 128, 255, 0)) << "the missing file";
  EXPECT_EQ(-1, kwPlaySound(2, 0, 128, 255, 0)) << "never loaded";
  EXPECT_EQ(nullptr, kwGetSound(-1));
  const int16_t v = kwPlaySound(0, 0, 128, 255, 0);
  ASSERT_EQ(0, v);
  EXPECT_TRUE(kwSoundPlaying(v));
  EXPECT_EQ(255, VC1_VoiceGetVolume(v));
  EXPECT_EQ(128u, VC1_VoiceGetPanning(v));
  // A rate of 0 plays at the sample's own rate; the 11025 given further down replaces it.
  EXPECT_EQ(44100u, VC1_VoiceGetFrequency(v));
  EXPECT_FALSE(kwSoundPlaying(-1));
  EXPECT_FALSE(kwSoundPlaying(16)) << "beyond the effect voices";
  const int16_t w = kwPlaySound(0, 0, 30, 100, 11025);
  EXPECT_EQ(11025u, VC1_VoiceGetFrequency(w));
  EXPECT_EQ(30u, VC1_VoiceGetPanning(w));
}

TEST_F(EffectsTest, SeventeenPlaysInOneFrameLeaveTheSixteenPlaying) {
  StartLayer();
  LoadTwo();
  for (int i = 0; i < 16; ++i) ASSERT_EQ(i, kwPlaySound(0, 0, 128, 255, 0)) << i;
  // With all sixteen voices busy a further play is turned away instead of cutting off an older
  // one.
  EXPECT_EQ(-1, kwPlaySound(0, 0, 128, 255, 0));
  kwSoundUpdate();
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(kwSoundPlaying(static_cast<int16_t>(i))) << i;
  Mikwin_StopVoice(3);
  EXPECT_FALSE(kwSoundPlaying(3));
  EXPECT_EQ(3, kwPlaySound(0, 0, 128, 255, 0)) << "the stopped voice is taken next";
}

TEST_F(EffectsTest, EffectVoicesFollowTheMusicVoices) {
  StartLayer(44100, 2, 4);
  LoadTwo();
  // Voices 0 and 1 belong to the music, so the first effect gets voice 2.
  EXPECT_EQ(2, kwPlaySound(0, 0, 128, 255, 0));
}

TEST_F(EffectsTest, FadeOutStepsTheVolumeDownAndStopsAtItsEnd) {
  StartLayer();
  LoadTwo();
  const int16_t v = kwPlaySound(0, 0, 128, 255, 0);
  kwFadeOutSounds(4);
  // 255 over four frames: three quarters, a half and a quarter of it, rounded down. The fourth
  // update reaches 0 and stops the voice.
  for (int expected : {191, 127, 63}) {
    kwSoundUpdate();
    EXPECT_EQ(expected, VC1_VoiceGetVolume(v));
    EXPECT_TRUE(kwSoundPlaying(v));
  }
  kwSoundUpdate();
  EXPECT_EQ(0, VC1_VoiceGetVolume(v));
  EXPECT_FALSE(kwSoundPlaying(v));
}

TEST_F(EffectsTest, FadeOfZeroFramesSilencesAndStopsInOneStep) {
  StartLayer();
  LoadTwo();
  const int16_t a = kwPlaySound(0, 0, 128, 255, 0);
  // A looping play at another volume, so the fade must also end a voice that would not end by
  // itself.
  const int16_t b = kwPlaySound(0, 1, 128, 200, 0);
  kwFadeOutSounds(0);
  kwSoundUpdate();
  EXPECT_EQ(0, VC1_VoiceGetVolume(a));
  EXPECT_EQ(0, VC1_VoiceGetVolume(b));
  EXPECT_FALSE(kwSoundPlaying(a));
  EXPECT_FALSE(kwSoundPlaying(b));
}

TEST_F(EffectsTest, LoadingDuringAFadeKeepsTheVoicesAtItsEnd) {
  StartLayer();
  LoadTwo();
  // Looped, so the voice cannot run out by itself and the last check depends on the fade alone.
  const int16_t v = kwPlaySound(0, 1, 128, 255, 0);
  kwFadeOutSounds(2);
  // Reloading the table in mid-fade lets the volume still reach 0 but takes away the stop at the
  // end.
  LoadTwo();
  kwSoundUpdate();
  kwSoundUpdate();
  EXPECT_EQ(0, VC1_VoiceGetVolume(v));
  EXPECT_TRUE(kwSoundPlaying(v));
}

TEST_F(EffectsTest, MusicFadeWithoutAMusicVoiceChangesNothing) {
  StartLayer();
  LoadTwo();
  const int16_t v = kwPlaySound(0, 0, 128, 255, 0);
  kwFadeOutMusic(20);
  // Runs past the 20 frames of the fade, so a change at its end would show too. The layer was
  // started with no music voices.
  for (int i = 0; i < 25; ++i) kwSoundUpdate();
  EXPECT_EQ(255, VC1_VoiceGetVolume(v));
  EXPECT_TRUE(kwSoundPlaying(v));
}

TEST_F(EffectsTest, EffectsEndOnTheirOwnAsTheOutputRuns) {
  StartLayer();
  const std::string name = WriteEffect("short.wav", Wav16(Tone(1000), 44100));
  const char* names[] = {name.c_str()};
  ASSERT_EQ(1, kwLoadSounds(names, 1));
  const int16_t v = kwPlaySound(0, 0, 128, 255, 0);
  kwSoundUpdate();  // 4 x 183 frames
  EXPECT_TRUE(kwSoundPlaying(v));
  // Now 1464 frames have been mixed, more than the 1000 of the sample; after the first update it
  // was 732.
  kwSoundUpdate();
  EXPECT_FALSE(kwSoundPlaying(v));
}

TEST_F(EffectsTest, TixIsPreferredOverWavAndNamesMayCarryAnExtension) {
  StartLayer();
  const std::vector<int16_t> pcm = Tone(700);
  WriteEffect("both.wav", Wav16(Tone(300), 22050));
  // The lengths differ, 700 here against 300 in the WAV, so the length in slot 0 tells which file
  // was loaded.
  dir_.Write("both.tix", tixEncodeFile(pcm.data(), 700, 44100, false, 0, 0));
  WriteEffect("onlywav.wav", Wav16(Tone(300), 22050));
  // No ".ogg" file exists: the extension is dropped before the known ones are tried.
  const std::string both = dir_.Dir() + "/both.ogg";
  const std::string wav = dir_.Dir() + "/onlywav";
  const char* names[] = {both.c_str(), wav.c_str()};
  ASSERT_EQ(2, kwLoadSounds(names, 2));
  EXPECT_EQ(700u, kwGetSound(0)->length);
  EXPECT_EQ(0x4045, kwGetSound(0)->flags);
  EXPECT_EQ(300u, kwGetSound(1)->length);
  EXPECT_EQ(0, kwFileOpenCount()) << "every file closed";
}

TEST_F(EffectsTest, LongNamesAndNullsLeaveTheirSlotEmpty) {
  StartLayer();
  const std::string ok = WriteEffect("ok.wav", Wav16(Tone(100), 8000));
  const std::string tooLong(1100, 'a');
  const char* names[] = {tooLong.c_str(), nullptr, ok.c_str()};
  // The count covers only what loaded, while slots follow the position in the array: the good file
  // lands in slot 2, not slot 0.
  EXPECT_EQ(1, kwLoadSounds(names, 3));
  EXPECT_EQ(nullptr, kwGetSound(0));
  EXPECT_EQ(nullptr, kwGetSound(1));
  EXPECT_NE(nullptr, kwGetSound(2));
  EXPECT_EQ(0, kwLoadSounds(nullptr, 5));
}

TEST_F(EffectsTest, PlayFlagsRewriteTheSampleForLaterPlays) {
  StartLayer();
  const std::string name = WriteEffect("fx.wav", Wav16(Tone(1000), 44100));
  const char* names[] = {name.c_str()};
  ASSERT_EQ(1, kwLoadSounds(names, 1));
  SAMPLE* s = kwGetSound(0);
  const int16_t looped = kwPlaySound(0, 1, 128, 255, 0);
  EXPECT_TRUE(s->flags & SF_LOOP);
  // Ten updates mix 7320 frames, over seven times the sample's length, so only a loop can still be
  // playing.
  for (int i = 0; i < 10; ++i) kwSoundUpdate();
  EXPECT_TRUE(kwSoundPlaying(looped)) << "a looping effect plays on";
  EXPECT_TRUE(s->flags & SF_LOOP) << "a later play with its own flags loops too";
  // Flags given here replace the loop flags stored in the sample, so the loop set by the earlier
  // play is gone afterwards.
  const int16_t reversed = Mikwin_PlaySample(s, SF_REVERSE, 128, 255, 0);
  // Has to hold before the voice number is used to look up the mixer voice.
  ASSERT_GE(reversed, 0);
  EXPECT_EQ(static_cast<int>(SF_REVERSE), s->flags & (SF_LOOP | SF_BIDI | SF_REVERSE));
  EXPECT_EQ(s->loopend, Mikwin_MixerVoice(reversed)->start) << "reverse play starts at the loop end";
  EXPECT_EQ(-1, Mikwin_PlaySample(nullptr, -1, 128, 255, 0));
}

TEST(EffectsNotStarted, EverythingIsHarmlessBeforeOrWithoutAStart) {
  ASSERT_TRUE(StartPools());
  // Ends any layer an earlier test left running; with none running, this also covers a stop
  // without a start.
  Mikwin_Exit();
  EXPECT_EQ(0, Mikwin_IsStarted());
  EXPECT_EQ(-1, kwPlaySound(0, 0, 128, 255, 0));
  EXPECT_FALSE(kwSoundPlaying(0));
  kwFadeOutSounds(0);
  kwFadeOutMusic(3);
  kwSoundUpdate();
  Mikwin_StopAll();
  Mikwin_StopVoice(2);
  const char* names[] = {"/nonexistent/fx"};
  // The file layer runs while the sound layer does not, so the load can look for the file and
  // report 0. With no fixture here, it is shut down by hand.
  ASSERT_TRUE(StartFileSys());
  EXPECT_EQ(0, kwLoadSounds(names, 1));
  kwFileSysShutdown();
}

}  // namespace
