// OpenAL output through OpenAL Soft's wave writer (a real device playing in real
// time): the driver's format and blocks, the game's sound path written sample for
// sample as our mixer mixes it, an underrun and a stop.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/sound/openal_api.h"
#include "engine/sound/tix_format.h"
#include "tests/sound/output_reference.h"
#include "tests/sound/sound_layer_fixture.h"

using namespace soundtest;

namespace {

class OpenALOutputTest : public SoundLayerTest {
 protected:
  void SetUp() override {
    SoundLayerTest::SetUp();
    wav_ = UseOpenALSoftConfig();
    Mikwin_SetOpenALLibrary("libopenal.so.1");
  }

  // One run of the game's sound path into the wave file; "" when the file holds the
  // offline stream sample for sample, else what differs.
  std::string PlayAndCompare() {
    Mikwin_Exit();
    if (!StartPools()) return "no pools";
    if (Mikwin_Init(44100, 0, 1, 0, 0, 16, 16) != 1 || std::string(md_driver->Name) != "OpenAL")
      return "OpenAL did not start";
    const std::vector<ReferencePlay> plays = LoadAndPlayEffects(
        dir_, Wav16(Tone(22050, 21), 44100), tixEncodeFile(Tone(6000, 22).data(), 6000, 22050, false, 0, 0), 180);
    // Feed the source often enough that it never runs dry (200 ms are queued).
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    while (std::chrono::steady_clock::now() < end) {
      kwSoundUpdate();
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    Mikwin_Exit();

    const ParsedWav out = ParseWav(ReadFile(wav_));
    if (!out.ok || out.channels != 1 || out.rate != 44100 || out.bits != 16) return "not a mono 16-bit 44100 Hz file";
    // Four silent blocks are queued at the start; the effects begin with the fifth.
    const uint32_t frames = 8800 + 22050 + 4410;
    const std::vector<int16_t> expected = ReferenceStream(plays, 8800, 2200, frames);
    const int64_t startOut = FirstNonZero(out.samples);
    const int64_t startRef = FirstNonZero(expected);
    if (startOut < 0 || startRef != 8800) return "no sound in the file or the reference";
    if (static_cast<int64_t>(out.samples.size()) - startOut < frames - startRef) return "the file is too short";
    for (int64_t i = startRef; i < frames; ++i)
      if (expected[i] != out.samples[startOut + i - startRef])
        return "frame " + std::to_string(i) + ": " + std::to_string(out.samples[startOut + i - startRef]) +
               " for " + std::to_string(expected[i]);
    return "";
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
  // The wave backend plays in real time on its own thread: on a loaded machine a
  // stall of that thread or of this one longer than the queue leaves a gap in the
  // file. A run passes only on an exact match; a gap is not a fault of the driver, so
  // the run is repeated (test_output_openal_loopback proves the same on a driven clock).
  std::string difference;
  for (int attempt = 0; attempt < 3; ++attempt) {
    difference = PlayAndCompare();
    if (difference.empty()) break;
  }
  EXPECT_EQ("", difference);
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
