// OpenAL output through OpenAL Soft's wave writer: the driver's format and blocks,
// and the game's sound path written sample for sample as our mixer mixes it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "engine/sound/openal_api.h"
#include "engine/sound/tix_format.h"
#include "tests/sound/output_reference.h"
#include "tests/sound/sound_layer_fixture.h"

using namespace soundtest;

namespace {

// OpenAL Soft reads its configuration once per process: one directory serves
// every test of the process.
TempDir& ConfigDir() {
  static TempDir dir;
  return dir;
}

class OpenALOutputTest : public SoundLayerTest {
 protected:
  void SetUp() override {
    SoundLayerTest::SetUp();
    static const std::string wav = ConfigDir().Path("openal.wav");
    wav_ = wav;
    static const std::string confPath = [] {
      const std::string conf =
          "[general]\ndrivers = wave\nchannels = mono\nsample-type = int16\nfrequency = 44100\n"
          "output-limiter = false\ndither = false\n[wave]\nfile = " +
          wav + "\n";
      return ConfigDir().Write("alsoft.conf", std::vector<uint8_t>(conf.begin(), conf.end()));
    }();
    setenv("ALSOFT_CONF", confPath.c_str(), 1);
    unsetenv("ALSOFT_DRIVERS");
    Mikwin_SetOpenALLibrary("libopenal.so.1");
  }
  std::string wav_;
};

TEST_F(OpenALOutputTest, GameSoundPathIsWrittenSampleForSample) {
  ASSERT_EQ(1, Mikwin_Init(44100, 0, 1, 0, 0, 16, 16));
  ASSERT_STREQ("OpenAL", md_driver->Name);
  EXPECT_EQ(Mikwin_OpenALEntryCount(), Mikwin_OpenALFoundCount());
  EXPECT_EQ(65, Mikwin_OpenALEntryCount());
  EXPECT_EQ(0x1101, OAL_Format());
  EXPECT_EQ(4400u, OAL_BlockBytes());

  const std::vector<uint8_t> wavFile = Wav16(Tone(22050, 21), 44100);
  const std::vector<uint8_t> tixFile = tixEncodeFile(Tone(6000, 22).data(), 6000, 22050, false, 0, 0);
  const std::string a = WriteEffect("a.wav", wavFile);
  dir_.Write("b.tix", tixFile);
  const std::string b = dir_.Dir() + "/b";
  const char* names[] = {a.c_str(), b.c_str()};
  ASSERT_EQ(2, kwLoadSounds(names, 2));
  ASSERT_EQ(0, kwPlaySound(0, 0, 128, 255, 0));
  ASSERT_EQ(1, kwPlaySound(1, 0, 128, 180, 0));
  // Feed the source often enough that it never runs dry (200 ms are queued).
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
  while (std::chrono::steady_clock::now() < end) {
    kwSoundUpdate();
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  Mikwin_Exit();

  const ParsedWav out = ParseWav(ReadFile(wav_));
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(1, out.channels);
  EXPECT_EQ(44100u, out.rate);
  EXPECT_EQ(16, out.bits);
  // Four silent blocks are queued at the start; the effects begin with the fifth.
  const uint32_t frames = 8800 + 22050 + 4410;
  const std::vector<int16_t> expected = ReferenceStream({{wavFile, 255, 128}, {tixFile, 180, 128}}, 8800, 2200, frames);
  const int64_t startOut = FirstNonZero(out.samples);
  const int64_t startRef = FirstNonZero(expected);
  ASSERT_GE(startOut, 0);
  ASSERT_EQ(8800, startRef);
  ASSERT_GE(static_cast<int64_t>(out.samples.size()) - startOut, frames - startRef) << "the file is too short";
  for (int64_t i = startRef; i < frames; ++i)
    ASSERT_EQ(expected[i], out.samples[startOut + i - startRef]) << "frame " << i;
}

TEST_F(OpenALOutputTest, UnderrunRestartsTheSourceAndStopClearsTheQueue) {
  ASSERT_EQ(1, Mikwin_Init(44100, 0, 1, 0, 0, 16, 16));
  ASSERT_STREQ("OpenAL", md_driver->Name);
  const Mikwin_OpenALApi& al = Mikwin_OpenAL();
  ALuint source = 0;
  // The driver's only source is the first one generated in the context.
  for (ALuint id = 1; id < 64 && !source; ++id)
    if (al.alIsSource(id)) source = id;
  ASSERT_NE(0u, source);
  ALint queued = 0;
  al.alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  EXPECT_EQ(4, queued);
  al.alSourceStop(source);  // as if it ran dry
  OAL_Update();
  ALint state = 0;
  al.alGetSourcei(source, AL_SOURCE_STATE, &state);
  EXPECT_EQ(AL_PLAYING, state);
  al.alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  EXPECT_EQ(4, queued) << "the finished buffers were refilled and queued again";
  MikMod_DisableOutput();
  al.alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  EXPECT_EQ(0, queued);
  ASSERT_EQ(0, MikMod_EnableOutput());
  al.alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  EXPECT_EQ(4, queued);
}

}  // namespace
