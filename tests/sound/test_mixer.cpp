// Software mixer: output levels and formats, sample ends, loops, reverse and
// ping-pong play, click ramps, kept-ADPCM voices against a reference decoder, and
// the limits of the handle table.
#include <gtest/gtest.h>

#include "engine/sound/mikwin_local.h"
#include "engine/sound/tix_format.h"
#include "tests/sound/sound_test_util.h"

using namespace soundtest;

namespace {

// Without DMODE_STEREO and DMODE_INTERP this gives one 16-bit word a frame and the nearest-sample
// mix, so an expected output can be computed from a single input sample.
constexpr uint16_t kMono16 = DMODE_SOFT_SNDFX | DMODE_SOFT_MUSIC | DMODE_16BITS;

// Fixture for tests that drive the mixer directly. A test calls Start, loads samples through one
// of the Load helpers, starts voices with Play and then compares the mixed output with values
// worked out by hand or by a reference decoder.
class MixerTest : public ::testing::Test {
 protected:
  // The assertion leaves only this helper, not the calling test. The error code is cleared so that
  // a later check sees just what the test itself caused.
  void Start(uint16_t mode = kMono16, uint16_t rate = 44100, int voices = 4) {
    ASSERT_TRUE(StartMixer(mode, rate, voices));
    MikMod_errno = 0;
  }
  // Tests that restart the mixer call VC1_Exit themselves, so this can be a second exit in a row.
  void TearDown() override { VC1_Exit(); }

  // Loads PCM (16-bit signed) as a sample with the given playback flags and loop.
  SWORD LoadPcm(const std::vector<int16_t>& pcm, UWORD flags = 0, ULONG loopStart = 0, ULONG loopEnd = 0,
                ULONG speed = 44100) {
    bytes_.push_back(Pcm16Bytes(pcm));
    return Load(bytes_.back(), SF_16BITS | SF_SIGNED | flags, static_cast<ULONG>(pcm.size()), loopStart, loopEnd,
                speed, 0);
  }
  // The length counts samples while the data size counts encoded bytes; the mixer needs both for
  // kept ADPCM. PCM loads pass 0 as the data size.
  SWORD LoadAdpcm(const std::vector<int16_t>& pcm, ULONG speed) {
    bytes_.push_back(tixEncodeData(pcm.data(), static_cast<uint32_t>(pcm.size())));
    return Load(bytes_.back(), 0x4045, static_cast<ULONG>(pcm.size()), 0, 0, speed,
                static_cast<ULONG>(bytes_.back().size()));
  }
  // Fills a SAMPLE record and hands it to the mixer with a reader over the data. The load may
  // correct the record (a loop end past the data is clamped, an empty loop loses SF_LOOP), so Play
  // takes its values from the stored record, not from the arguments given here. Returns -1 when
  // the mixer refuses the sample.
  SWORD Load(const std::vector<uint8_t>& data, UWORD flags, ULONG length, ULONG loopStart, ULONG loopEnd, ULONG speed,
             ULONG dataSize) {
    samples_.emplace_back();
    SAMPLE& s = samples_.back();
    s.flags = s.inflags = flags;
    s.length = length;
    s.loopstart = loopStart;
    s.loopend = loopEnd;
    s.speed = speed;
    // The encoded byte count travels to the loader in the susend field.
    s.susend = dataSize;
    MemReader r = MakeReader(data);
    Mikwin_SampleLoad load{&s, &r.core};
    s.handle = VC1_SampleLoad(&load, MD_SNDFX);
    return s.handle;
  }
  // Starts a voice and then sets its frequency and volume. Nothing sounds until the next mix, so a
  // test can still change panning or volume after this call.
  void Play(UBYTE voice, SWORD handle, ULONG hz, UWORD volume = 256, ULONG start = 0) {
    const SAMPLE& s = SampleOf(handle);
    VC1_VoicePlay(voice, handle, start, s.length, s.loopstart, s.loopend, s.flags);
    VC1_VoiceSetFrequency(voice, hz);
    VC1_VoiceSetVolume(voice, volume);
  }
  // The first record with the handle wins, and an unknown handle gives the first record. A
  // restarted mixer hands out handles from 0 again while the old records stay, so a test that
  // restarts must load samples of the same length, loop and flags under the same handle.
  const SAMPLE& SampleOf(SWORD handle) {
    for (const SAMPLE& s : samples_)
      if (s.handle == handle) return s;
    return samples_.front();
  }
  // Turns output levels back into sample indices; with Ramp data at volume 256 the scale is 16.
  std::vector<int16_t> Indices(const std::vector<int16_t>& out, int scale) {
    std::vector<int16_t> idx;
    for (int16_t o : out) idx.push_back(static_cast<int16_t>(o / scale));
    return idx;
  }

  std::vector<std::vector<uint8_t>> bytes_;
  // Growth can move the records, so look one up by its handle rather than keep a reference across
  // loads.
  std::vector<SAMPLE> samples_;
};

// Each sample's value is its index times 32, so an output of 16 * i (volume 256,
// >> 9) names the sample index i that was read.
std::vector<int16_t> Ramp(uint32_t length) {
  std::vector<int16_t> pcm(length);
  for (uint32_t i = 0; i < length; ++i) pcm[i] = static_cast<int16_t>(i * 32);
  return pcm;
}

struct LevelCase {
  uint16_t mode;
  int expectedFirst;  // first output value (unsigned byte for 8-bit)
  int frameBytes;
};

TEST_F(MixerTest, FullScaleAtVolume255GivesTheOutputLevelOfEachFormat) {
  // 32767 * 255 is 8355585. Shifted by 9 it gives 16319 for a 16-bit word; shifted by 17 it gives
  // 63, and the unsigned byte's centre of 128 makes it 191.
  const LevelCase cases[] = {
      {kMono16, 32767 * 255 >> 9, 2},
      {DMODE_SOFT_SNDFX | DMODE_SOFT_MUSIC, (32767 * 255 >> 17) + 128, 1},
  };
  for (const LevelCase& c : cases) {
    Start(c.mode);
    SWORD h = LoadPcm(std::vector<int16_t>(100, 32767));
    ASSERT_GE(h, 0);
    Play(0, h, 44100, 255);
    ASSERT_EQ(c.frameBytes, Mikwin_MixerFrameBytes());
    std::vector<uint8_t> out(10 * c.frameBytes);
    EXPECT_EQ(out.size(), VC1_WriteBytes(reinterpret_cast<SBYTE*>(out.data()), out.size()));
    // 16-bit output is read as low byte first.
    const int first = c.frameBytes == 2 ? static_cast<int16_t>(out[0] | (out[1] << 8)) : out[0];
    EXPECT_EQ(c.expectedFirst, first) << "mode " << c.mode;
    VC1_Exit();
  }
}

TEST_F(MixerTest, LoudMixesClampAtTheOutputLimitsInsteadOfWrapping) {
  // Four full-scale voices at volume 256 sum to twice what a sample word holds.
  const struct {
    uint16_t mode;
    int16_t sample;
    int expected;  // unsigned byte for 8-bit
  } cases[] = {{kMono16, 32767, 32767},
               {kMono16, -32768, -32768},
               {DMODE_SOFT_SNDFX | DMODE_SOFT_MUSIC, 32767, 255},
               {DMODE_SOFT_SNDFX | DMODE_SOFT_MUSIC, -32768, 0}};
  for (const auto& c : cases) {
    Start(c.mode);
    SWORD h = LoadPcm(std::vector<int16_t>(100, c.sample));
    for (UBYTE v = 0; v < 4; ++v) Play(v, h, 44100);
    std::vector<uint8_t> out(4 * Mikwin_MixerFrameBytes());
    VC1_WriteBytes(reinterpret_cast<SBYTE*>(out.data()), static_cast<ULONG>(out.size()));
    const int first = Mikwin_MixerFrameBytes() == 2 ? static_cast<int16_t>(out[0] | (out[1] << 8)) : out[0];
    EXPECT_EQ(c.expected, first) << "mode " << c.mode << ", sample " << c.sample;
    VC1_Exit();
  }
}

TEST_F(MixerTest, HalfRateSampleAdvancesHalfASampleAFrameAndStopsAtItsEnd) {
  Start();
  SWORD h = LoadPcm(Ramp(1000));
  Play(0, h, 22050);
  // An increment of 2048 is one whole sample, so 1024 reads each sample twice. Frames 0 to 1998
  // end with the first read of sample 999, which leaves one more frame before the voice runs out.
  std::vector<int16_t> out = Mix16(1999);
  EXPECT_EQ(1024, Mikwin_MixerVoice(0)->increment);
  for (uint32_t j = 0; j < out.size(); ++j) ASSERT_EQ(16 * (j / 2), out[j]) << j;
  EXPECT_FALSE(VC1_VoiceStopped(0));
  std::vector<int16_t> more = Mix16(2);
  EXPECT_EQ(16 * 999, more[0]);
  EXPECT_EQ(0, more[1]);
  EXPECT_TRUE(VC1_VoiceStopped(0));
}

TEST_F(MixerTest, LoopTailsRepeatOrMirrorTheLoopAndSilenceEndsAPlainSample) {
  Start();
  const std::vector<int16_t> pcm = Ramp(1000);
  SWORD plain = LoadPcm(pcm);
  SWORD loop = LoadPcm(pcm, SF_LOOP, 100, 900);
  // A ping-pong loop turns round at its end, so its tail mirrors the last loop samples: position
  // 900 holds sample 899, position 901 holds 898. A plain loop's tail repeats the loop from sample
  // 100 instead.
  SWORD bidi = LoadPcm(pcm, SF_LOOP | SF_BIDI, 100, 900);
  SWORD clamped = LoadPcm(pcm, SF_LOOP, 100, 5000);
  const int16_t* p = static_cast<const int16_t*>(Mikwin_MixerSampleData(plain));
  const int16_t* l = static_cast<const int16_t*>(Mikwin_MixerSampleData(loop));
  const int16_t* b = static_cast<const int16_t*>(Mikwin_MixerSampleData(bidi));
  for (int i = 0; i < kMixerTailSamples; ++i) {
    EXPECT_EQ(0, p[1000 + i]);
    EXPECT_EQ(pcm[100 + i], l[900 + i]);
    EXPECT_EQ(pcm[899 - i], b[900 + i]);
  }
  // The clamp is written back to the caller's record, where the loop end of 5000 becomes the
  // sample length.
  EXPECT_EQ(1000u, SampleOf(clamped).loopend);
  // A loop of no samples could never advance, so the sample is loaded as a plain one.
  SWORD empty = LoadPcm(pcm, SF_LOOP, 500, 500);
  EXPECT_FALSE(SampleOf(empty).flags & SF_LOOP);
}

TEST_F(MixerTest, LoopingSampleKeepsPlayingThroughItsLoop) {
  Start();
  SWORD h = LoadPcm(Ramp(1000), SF_LOOP, 100, 900);
  Play(0, h, 44100);
  std::vector<int16_t> out = Mix16(3000);
  EXPECT_FALSE(VC1_VoiceStopped(0));
  for (uint32_t j = 0; j < out.size(); ++j) {
    // The loop end is exclusive: frame 899 reads sample 899, frame 900 goes back to sample 100,
    // and the 800-sample loop comes round again at frame 1700.
    const uint32_t idx = j < 900 ? j : 100 + (j - 900) % 800;
    ASSERT_EQ(16 * static_cast<int>(idx), out[j]) << j;
  }
}

TEST_F(MixerTest, ReversePlayStartsAtTheEndAndStopsAtTheFirstSample) {
  Start();
  SWORD h = LoadPcm(Ramp(50), SF_REVERSE);
  // The start of 50 is one past the last sample, so the first frame reads the tail and frame 1
  // reads sample 49.
  Play(0, h, 44100, 256, 50);
  std::vector<int16_t> out = Mix16(60);
  EXPECT_EQ(0, out[0]);  // the silent tail after the end
  for (int k = 1; k <= 50; ++k) EXPECT_EQ(16 * (50 - k), out[k]) << k;
  EXPECT_TRUE(VC1_VoiceStopped(0));
}

TEST_F(MixerTest, PingPongBouncesBetweenTheLoopEnds) {
  Start();
  SWORD h = LoadPcm(Ramp(20), SF_LOOP | SF_BIDI, 4, 8);
  Play(0, h, 44100);
  // Each turn reads the end sample twice, 7 then 7 and 4 then 4, because the loop covers samples 4
  // to 7 and the mirrored pass begins on the sample just played.
  const std::vector<int16_t> expected = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 4, 5, 6, 7, 7, 6, 5, 4, 4, 5};
  EXPECT_EQ(expected, Indices(Mix16(static_cast<uint32_t>(expected.size())), 16));
}

TEST_F(MixerTest, VolumeJumpRampsInTheInterpolatingMixOnly) {
  Start(kMono16 | DMODE_INTERP);
  SWORD h = LoadPcm(std::vector<int16_t>(200, 16384));
  Play(0, h, 44100, 0);
  VC1_VoiceSetVolume(0, 32);
  EXPECT_EQ(0, Mikwin_MixerVoice(0)->ramp) << "a change of 32 is not a jump";
  // Back to silence by another small step, so the jump that follows covers the full range from 0
  // to 256.
  VC1_VoiceSetVolume(0, 0);
  VC1_VoiceSetVolume(0, 256);
  EXPECT_EQ(64, Mikwin_MixerVoice(0)->ramp);
  std::vector<int16_t> out = Mix16(80);
  // The ramp adds 256 / 64 = 4 to the volume each frame, and 16384 * 4 >> 9 is 128. The first
  // frame is still silent; frame 64 reaches the full level of 8192.
  for (int j = 0; j < 64; ++j) ASSERT_EQ(128 * j, out[j]) << j;
  for (int j = 64; j < 80; ++j) ASSERT_EQ(8192, out[j]) << j;
  EXPECT_EQ(0, Mikwin_MixerVoice(0)->ramp);
  VC1_Exit();

  Start(kMono16);
  h = LoadPcm(std::vector<int16_t>(200, 16384));
  Play(0, h, 44100, 0);
  VC1_VoiceSetVolume(0, 256);
  EXPECT_EQ(8192, Mix16(1)[0]) << "the nearest-sample mix jumps at once";
}

TEST_F(MixerTest, StereoPanningAndSurroundSplitTheVolume) {
  Start(kMono16 | DMODE_STEREO | DMODE_SURROUND);
  SWORD h = LoadPcm(std::vector<int16_t>(100, 16384));
  // The left side is weighted by 255 - pan and the right by pan, so the centre value 128 is not
  // quite even: 4064 on the left, 4096 on the right. Surround puts half the volume on both sides
  // with the right one inverted.
  struct Case {
    ULONG pan;
    int left, right;
  } cases[] = {{0, (256 * 255 >> 8) * 16384 >> 9, 0},
               {255, 0, (256 * 255 >> 8) * 16384 >> 9},
               {128, (256 * 127 >> 8) * 16384 >> 9, (256 * 128 >> 8) * 16384 >> 9},
               {PAN_SURROUND, 128 * 16384 >> 9, -(128 * 16384 >> 9)}};
  for (const Case& c : cases) {
    Play(0, h, 44100);
    VC1_VoiceSetPanning(0, c.pan);
    std::vector<int16_t> out(4);
    // Eight bytes are two stereo frames; the first two words are the left and right of the first.
    VC1_WriteBytes(reinterpret_cast<SBYTE*>(out.data()), 8);
    EXPECT_EQ(c.left, out[0]) << c.pan;
    EXPECT_EQ(c.right, out[1]) << c.pan;
  }
}

TEST_F(MixerTest, KeptAdpcmMixesLikeItsDecodedSamples) {
  const std::vector<int16_t> pcm = Tone(5000, 7);
  const std::vector<uint8_t> data = tixEncodeData(pcm.data(), 5000);
  const std::vector<int16_t> decoded = ReferenceDecode(data, 5000);
  // Rates whose ticks end on whole samples (882 frames at 44100 Hz).
  for (ULONG hz : {44100u, 22050u, 88200u}) {
    Start();
    SWORD h = LoadAdpcm(pcm, hz);
    ASSERT_GE(h, 0);
    Play(0, h, hz);
    const int64_t inc = (static_cast<int64_t>(hz) << 11) / 44100;
    std::vector<int16_t> out = Mix16(3000);
    for (uint32_t j = 0; j < out.size(); ++j) {
      const int64_t idx = (j * inc) >> 11;
      // At 88200 Hz the voice moves two samples a frame and passes sample 4999 after frame 2499,
      // so the rest of that mix must be silent.
      const int expected = idx < 5000 ? decoded[idx] * 256 >> 9 : 0;
      ASSERT_EQ(expected, out[j]) << hz << " Hz, frame " << j;
    }
    VC1_Exit();
  }
}

TEST_F(MixerTest, KeptAdpcmReadsTheLastSampleOfEveryPortion) {
  // 30000 Hz: each 882-frame tick ends inside a sample, past what the truncated
  // span of the portion would have decoded.
  Start();
  const std::vector<int16_t> pcm = Tone(4000, 3);
  const std::vector<int16_t> decoded = ReferenceDecode(tixEncodeData(pcm.data(), 4000), 4000);
  SWORD h = LoadAdpcm(pcm, 30000);
  Play(0, h, 30000);
  // The increment is 1393, so a tick covers 882 * 1393 = 1228626, or 599.9 samples. Its last frame
  // reads sample 599, which means 600 samples have to be decoded, not 599.
  const int64_t inc = (30000ll << 11) / 44100;
  std::vector<int16_t> out = Mix16(882 * 3);
  int64_t position = 0;
  for (uint32_t portion = 0; portion < 3; ++portion) {
    // Each portion starts at its whole sample: the fraction is not carried.
    const int64_t first = position >> 11;
    for (uint32_t j = 0; j < 882; ++j)
      ASSERT_EQ(decoded[first + ((j * inc) >> 11)] * 256 >> 9, out[portion * 882 + j]) << portion << "/" << j;
    // The running position does keep its fraction, so the second portion starts at sample 599 and
    // the third at 1199.
    position += 882 * inc;
  }
}

// An ADPCM sample depends on those decoded before it, so matching a decode of the whole sample
// shows that the decoder state was rebuilt correctly for position 130.
TEST_F(MixerTest, KeptAdpcmStartsMidSampleFromTheNearestCheckpoint) {
  Start();
  const std::vector<int16_t> pcm = Tone(1000, 5);
  const std::vector<int16_t> decoded = ReferenceDecode(tixEncodeData(pcm.data(), 1000), 1000);
  SWORD h = LoadAdpcm(pcm, 44100);
  Play(0, h, 44100, 256, 130);
  std::vector<int16_t> out = Mix16(10);
  for (int j = 0; j < 10; ++j) EXPECT_EQ(decoded[130 + j] * 256 >> 9, out[j]) << j;
}

TEST_F(MixerTest, KeptAdpcmAtAPitchBeyondTheScratchIsSplitNotOverrun) {
  Start();
  const std::vector<int16_t> pcm = Tone(60000, 9);
  const std::vector<int16_t> decoded = ReferenceDecode(tixEncodeData(pcm.data(), 60000), 60000);
  SWORD h = LoadAdpcm(pcm, 44100);
  Play(0, h, 44100 * 4);  // 4 samples a frame: 3528 per tick
  std::vector<int16_t> out = Mix16(882);
  // Ten frames spread over the tick are enough: a part that was lost or decoded from the wrong
  // place would shift the frames after it.
  for (int j = 0; j < 882; j += 97) EXPECT_EQ(decoded[4 * j] * 256 >> 9, out[j]) << j;
}

TEST_F(MixerTest, BadKeptAdpcmDataIsRefused) {
  Start();
  std::vector<uint8_t> data = tixEncodeData(Tone(200).data(), 200);
  // The data size must agree with the sample count; one byte less is refused.
  EXPECT_EQ(-1, Load(data, 0x4045, 200, 0, 0, 44100, static_cast<ULONG>(data.size() - 1)));
  EXPECT_EQ(MMERR_UNKNOWN_WAVE_TYPE, MikMod_errno);
  data[tixNibbleBytes(200) + 4] = 89;  // step index of checkpoint 1
  // Cleared so that the next check cannot pass on the code left by the first refusal.
  MikMod_errno = 0;
  EXPECT_EQ(-1, Load(data, 0x4045, 200, 0, 0, 44100, static_cast<ULONG>(data.size())));
  EXPECT_EQ(MMERR_UNKNOWN_WAVE_TYPE, MikMod_errno);
  // Here the declared size is right but the reader runs out after 50 bytes; only the failure is
  // checked, not its error code.
  std::vector<uint8_t> shortData(data.begin(), data.begin() + 50);
  EXPECT_EQ(-1, Load(shortData, 0x4045, 200, 0, 0, 44100, static_cast<ULONG>(data.size())));
}

TEST_F(MixerTest, HandleTableHolds384SamplesAndUnloadFreesOne) {
  Start();
  const std::vector<int16_t> pcm(4, 1);
  // Handles are given out in order from 0, and a freed one is taken again by the next load.
  for (int i = 0; i < kMixerSampleHandles; ++i) ASSERT_EQ(i, LoadPcm(pcm)) << i;
  EXPECT_EQ(-1, LoadPcm(pcm));
  EXPECT_EQ(MMERR_OUT_OF_HANDLES, MikMod_errno);
  VC1_SampleUnload(17);
  EXPECT_EQ(nullptr, Mikwin_MixerSampleData(17));
  EXPECT_EQ(17, LoadPcm(pcm));
  // These handles lie just outside the table on either side; the calls have to return without
  // harm.
  VC1_SampleUnload(-1);
  VC1_SampleUnload(kMixerSampleHandles);
}

TEST_F(MixerTest, SampleTooLargeForThePoolFailsWithError4) {
  Start();
  EXPECT_EQ(-1, LoadPcm(std::vector<int16_t>(1024 * 1024, 0)));
  EXPECT_EQ(MMERR_SAMPLE_TOO_BIG, MikMod_errno);
}

TEST_F(MixerTest, VoicesBusyFromTheirKickAndFreeAfterStop) {
  Start();
  SWORD h = LoadPcm(Ramp(100));
  EXPECT_TRUE(VC1_VoiceStopped(0));
  Play(0, h, 44100);
  EXPECT_FALSE(VC1_VoiceStopped(0)) << "kicked but not yet mixed";
  VC1_VoiceStop(0);
  EXPECT_TRUE(VC1_VoiceStopped(0));
  // Sample 0 of the ramp is silent in any case, so the second frame is looked at: it would be 16
  // if the voice had played.
  EXPECT_EQ(0, Mix16(4)[1]) << "a stop cancels a pending start";
  // The zero frequency takes effect in the mix, which is why one is run before the voice is
  // checked.
  Play(1, h, 0);
  Mix16(4);
  EXPECT_TRUE(VC1_VoiceStopped(1)) << "frequency 0 ends a voice";
  EXPECT_TRUE(VC1_VoiceStopped(200)) << "no such voice";
}

TEST_F(MixerTest, VoiceReadBacksAndRealVolume) {
  Start();
  std::vector<int16_t> pcm(300, 0);
  // The real volume is the span between the highest and lowest recent samples: 1000 - (-2000) =
  // 3000. Mixing 200 frames carries the voice past both peaks.
  pcm[150] = 1000;
  pcm[160] = -2000;
  SWORD h = LoadPcm(pcm);
  Play(2, h, 44100);
  VC1_VoiceSetPanning(2, 77);
  EXPECT_EQ(256, VC1_VoiceGetVolume(2));
  EXPECT_EQ(44100u, VC1_VoiceGetFrequency(2));
  EXPECT_EQ(77u, VC1_VoiceGetPanning(2));
  EXPECT_EQ(0u, VC1_VoiceRealVolume(2)) << "not started";
  Mix16(200);
  EXPECT_EQ(200, VC1_VoiceGetPosition(2));
  EXPECT_EQ(3000u, VC1_VoiceRealVolume(2));
  VC1_VoiceSetVolume(2, 60000);
  EXPECT_EQ(256, VC1_VoiceGetVolume(2)) << "volumes above 256 are clamped";
  // Voices that were never played show the start values; panning differs between voices 0 and 3.
  const Mikwin_Voice* fresh = Mikwin_MixerVoice(3);
  EXPECT_EQ(10000u, fresh->frequency);
  EXPECT_EQ(0, fresh->panning);
  EXPECT_EQ(255, Mikwin_MixerVoice(0)->panning);
}

TEST_F(MixerTest, SilenceAndWritesCoverWholeFramesOnly) {
  Start(DMODE_SOFT_SNDFX | DMODE_STEREO);
  uint8_t buf[8];
  std::memset(buf, 1, sizeof(buf));
  // A frame here is two bytes, so the seventh byte is left alone. Silence in unsigned 8-bit output
  // is 0x80, not 0.
  EXPECT_EQ(6u, VC1_SilenceBytes(reinterpret_cast<SBYTE*>(buf), 7));
  EXPECT_EQ(0x80, buf[5]);
  EXPECT_EQ(1, buf[6]);
  VC1_Exit();
  Start(kMono16 | DMODE_STEREO, 44100, 2);
  // A 16-bit stereo frame is four bytes, so only one fits into seven.
  EXPECT_EQ(4u, VC1_WriteBytes(reinterpret_cast<SBYTE*>(buf), 7));
  VC1_Exit();
  Start(kMono16, 44100, 2);
  ASSERT_EQ(0, Mikwin_MixerSetVoiceCount(0));
  std::memset(buf, 1, sizeof(buf));
  EXPECT_EQ(8u, VC1_WriteBytes(reinterpret_cast<SBYTE*>(buf), 8));
  EXPECT_EQ(0, buf[7]) << "without voices the output is silence";
}

TEST_F(MixerTest, InitFailsWithError17WithoutPool2AndSampleLengthCountsBytes) {
  // The mixer is not started in this test; emptying the static pool first makes its initialisation
  // fail.
  Mikwin_PoolReset(kMikwinPoolStatic);
  MikMod_errno = 0;
  EXPECT_EQ(1, VC1_Init());
  EXPECT_EQ(MMERR_INITIALIZING_MIXER, MikMod_errno);
  SAMPLE s{};
  s.length = 100;
  s.flags = SF_16BITS;
  // 100 samples of two bytes plus 16 bytes; the 8-bit case below adds the same 16 to 100.
  EXPECT_EQ(216u, VC1_SampleLength(MD_SNDFX, &s));
  s.flags = 0;
  EXPECT_EQ(116u, VC1_SampleLength(MD_SNDFX, &s));
  EXPECT_EQ(0u, VC1_SampleSpace(MD_SNDFX));
  Mikwin_SampleLoad load{&s, nullptr};
  EXPECT_EQ(-1, VC1_SampleLoad(&load, MD_HARDWARE));
}

}  // namespace
