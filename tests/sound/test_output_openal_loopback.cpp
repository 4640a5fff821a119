// OpenAL output on a driven clock: OpenAL Soft mixes into a loopback device only when
// the test renders, so the game's sound path through the OpenAL driver is compared
// sample for sample with our mixer's offline output, and the driver's refills (two
// blocks in one call, round robin) and its restart after an underrun are exact,
// however loaded the machine is.
#include <AL/alext.h>
#include <gtest/gtest.h>

#include "engine/sound/openal_api.h"
#include "engine/sound/tix_format.h"
#include "tests/sound/output_reference.h"
#include "tests/sound/sound_layer_fixture.h"

using namespace soundtest;

namespace {

constexpr uint32_t kBlock = 2200;  // frames of one driver block
constexpr uint32_t kFrame = 735;   // frames of one 60 Hz frame at 44100 Hz

class LoopbackOpenALTest : public SoundLayerTest {
 protected:
  void SetUp() override {
    SoundLayerTest::SetUp();
    // The loopback device takes its format from the driver's context; the settings
    // keep dither and the limiter off as on the real device.
    UseOpenALSoftConfig();
    Mikwin_SetOpenALLibrary(LOOPBACK_OPENAL_LIBRARY);
  }

  void Start() {
    ASSERT_EQ(1, Mikwin_Init(44100, 0, 1, 0, 0, 16, 16));
    ASSERT_STREQ("OpenAL", md_driver->Name);
    const Mikwin_OpenALApi& al = Mikwin_OpenAL();
    ALCdevice* device = al.alcGetContextsDevice(al.alcGetCurrentContext());
    ASSERT_NE(nullptr, device);
    device_ = device;
    render_ = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(al.alcGetProcAddress(device, "alcRenderSamplesSOFT"));
    ASSERT_NE(nullptr, render_);
    // The driver's only source is the first one generated in the context.
    for (ALuint id = 1; id < 64 && !source_; ++id)
      if (al.alIsSource(id)) source_ = id;
    ASSERT_NE(0u, source_);
  }

  // The two effects of the game's path, played at once.
  std::vector<ReferencePlay> LoadAndPlay() {
    return LoadAndPlayEffects(dir_, Wav16(Tone(22050, 21), 44100),
                              tixEncodeFile(Tone(6000, 22).data(), 6000, 22050, false, 0, 0), 180);
  }

  // Renders `frames` frames of the device's output onto out_.
  void Render(uint32_t frames) {
    const size_t at = out_.size();
    out_.resize(at + frames);
    render_(device_, out_.data() + at, static_cast<ALCsizei>(frames));
  }
  // Renders with a sound-layer step after every frame's worth, as the frame loop runs.
  void Run(uint32_t frames) {
    for (uint32_t done = 0; done < frames; done += kFrame) {
      Render(std::min(kFrame, frames - done));
      kwSoundUpdate();
    }
  }
  ALint Source(ALenum what) {
    ALint value = -1;
    Mikwin_OpenAL().alGetSourcei(source_, what, &value);
    return value;
  }

  ALCdevice* device_ = nullptr;
  LPALCRENDERSAMPLESSOFT render_ = nullptr;
  ALuint source_ = 0;
  std::vector<int16_t> out_;
};

TEST_F(LoopbackOpenALTest, GameSoundPathIsRenderedSampleForSample) {
  Start();
  EXPECT_EQ(4, Source(AL_BUFFERS_QUEUED));
  const std::vector<ReferencePlay> plays = LoadAndPlay();
  // Four silent blocks are queued at the start; the effects begin with the fifth.
  const uint32_t frames = 4 * kBlock + 22050 + 4410;
  Run(frames);
  EXPECT_EQ(AL_PLAYING, Source(AL_SOURCE_STATE));
  Mikwin_Exit();
  const std::vector<int16_t> expected = ReferenceStream(plays, 4 * kBlock, kBlock, frames);
  ASSERT_EQ(4 * kBlock, FirstNonZero(expected));
  ASSERT_EQ(expected.size(), out_.size());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(expected[i], out_[i]) << "frame " << i;
}

TEST_F(LoopbackOpenALTest, RefillsEveryFinishedBlockAndRestartsAfterAnUnderrun) {
  Start();
  const std::vector<ReferencePlay> plays = LoadAndPlay();
  // Two blocks finished between refills: one call refills both, in round robin.
  Render(2 * kBlock);
  EXPECT_EQ(2, Source(AL_BUFFERS_PROCESSED));
  OAL_Update();
  EXPECT_EQ(0, Source(AL_BUFFERS_PROCESSED));
  EXPECT_EQ(4, Source(AL_BUFFERS_QUEUED));
  // No refill for longer than the queue: the source runs dry and stops, then the next
  // refill queues four fresh blocks and restarts it where the stream left off.
  const uint32_t gap = 1000;
  Render(4 * kBlock + gap);
  EXPECT_EQ(AL_STOPPED, Source(AL_SOURCE_STATE));
  OAL_Update();
  EXPECT_EQ(AL_PLAYING, Source(AL_SOURCE_STATE));
  EXPECT_EQ(4, Source(AL_BUFFERS_QUEUED));
  Run(6 * kBlock);
  Mikwin_Exit();

  const uint32_t before = 6 * kBlock;
  const std::vector<int16_t> stream = ReferenceStream(plays, 4 * kBlock, kBlock, before + 6 * kBlock);
  std::vector<int16_t> expected(stream.begin(), stream.begin() + before);
  expected.insert(expected.end(), gap, 0);
  expected.insert(expected.end(), stream.begin() + before, stream.end());
  ASSERT_EQ(expected.size(), out_.size());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(expected[i], out_[i]) << "frame " << i;
}

}  // namespace
