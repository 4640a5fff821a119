// ".tix" encoding: the checkpoint table against a fresh decode, the encoder's
// fidelity, and the tix_encoder tool from a WAV to a sample the loader plays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/sound/sample_loader.h"
#include "engine/sound/tix_format.h"
#include "tests/sound/sound_test_util.h"

using namespace soundtest;

namespace {

// Checks the tix encoder against a reference decoder from the test helpers, then runs the
// tix_encoder tool as a separate process and checks its files and exit codes. Encoded data is a
// run of nibbles followed by a table of decoder states, one for every 64 samples. The tool's
// output is compared with tixEncodeFile byte for byte, then loaded and mixed to show that it plays
// as decoded.
TEST(TixEncoding, EveryCheckpointIsTheStateOfAFreshDecode) {
  // 63, 64 and 65 lie around the first checkpoint boundary, and 0 covers an empty sample.
  for (uint32_t length : {0u, 1u, 63u, 64u, 65u, 1000u, 4097u}) {
    // Length 0 still gets a one-sample tone, so that the encoder receives a real pointer.
    const std::vector<int16_t> pcm = Tone(length ? length : 1, length + 1);
    const std::vector<uint8_t> data = tixEncodeData(pcm.data(), length);
    ASSERT_EQ(tixDataBytes(length), data.size());
    const uint8_t* table = data.data() + tixNibbleBytes(length);
    for (uint64_t k = 0; k < tixCheckpointCount(length); ++k) {
      const auto state = ReferenceStateAfter(data, static_cast<uint32_t>(64 * k));
      // An entry is 4 bytes: the first part of the state in byte 0, the second in bytes 2 and 3,
      // low byte first. Byte 1 isn't checked. Entry k is the state before sample 64 * k, so entry
      // 2 must match a decode of 128 samples.
      const uint8_t* c = table + 4 * k;
      EXPECT_EQ(state.first, c[0]) << length << " #" << k;
      EXPECT_EQ(state.second, static_cast<int16_t>(c[2] | (c[3] << 8))) << length << " #" << k;
    }
  }
}

TEST(TixEncoding, DecodedSoundFollowsTheInputAndTheTailFadesToSilence) {
  std::vector<int16_t> pcm(20000);
  for (uint32_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(12000 * std::sin(i * 0.031) + 6000 * std::sin(i * 0.173));
  const std::vector<uint8_t> data = tixEncodeData(pcm.data(), 20000);
  const std::vector<int16_t> out = ReferenceDecode(data, 20000 + kTixTailSamples);
  double signal = 0, noise = 0;
  for (uint32_t i = 0; i < 20000; ++i) {
    signal += double(pcm[i]) * pcm[i];
    noise += double(pcm[i] - out[i]) * (pcm[i] - out[i]);
  }
  // 20 dB means that the noise has less than a hundredth of the signal's power.
  EXPECT_GT(10 * std::log10(signal / noise), 20.0);
  EXPECT_LT(std::abs(out.back()), 2048) << "the tail heads for 0";
}

class TixEncoderTool : public ::testing::Test {
 protected:
  // Gives the tool's exit code, or -1 if the shell didn't end normally, so a crash can't pass for
  // a refusal. The tool's messages are dropped.
  int Run(const std::string& args) {
    const std::string cmd = std::string(TIX_ENCODER) + " " + args + " 2>/dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  TempDir dir_;
};

TEST_F(TixEncoderTool, EncodesAWavThatTheLoaderPlaysAsItsDecodedSamples) {
  const std::vector<int16_t> pcm = Tone(3000, 8);
  const std::string in = dir_.Write("in.wav", Wav16(pcm, 22050, {SmplChunk(0, 100, 2000)}));
  const std::string out = dir_.Path("out.tix");
  ASSERT_EQ(0, Run(in + " " + out));
  const std::vector<uint8_t> file = ReadFile(out);
  // The loop comes from the WAV's smpl chunk, as no loop arguments are given.
  const std::vector<uint8_t> expected = tixEncodeFile(pcm.data(), 3000, 22050, true, 100, 2000);
  EXPECT_EQ(expected, file);

  ASSERT_TRUE(StartMixer(DMODE_SOFT_SNDFX | DMODE_SOFT_MUSIC | DMODE_16BITS, 44100, 2));
  MemReader r = MakeReader(file);
  SAMPLE* s = Mikwin_LoadSampleInternal(&r.core);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(22050u, s->speed);
  EXPECT_EQ(0x4145, s->flags);
  EXPECT_EQ(100u, s->loopstart);
  EXPECT_EQ(2000u, s->loopend);
  // Without SF_LOOP the voice runs on to sample 3000. With it, playback would jump back at 2000
  // and no longer match the straight decode.
  VC1_VoicePlay(0, s->handle, 0, s->length, 0, 0, s->flags & ~SF_LOOP);
  // At the mixer's own rate each output frame takes one sample, so nothing is interpolated and the
  // values can be compared exactly. The sample's own 22050 would not allow that.
  VC1_VoiceSetFrequency(0, 44100);
  VC1_VoiceSetVolume(0, 256);
  const std::vector<int16_t> mixed = Mix16(3000);
  const std::vector<int16_t> decoded = ReferenceDecode(std::vector<uint8_t>(file.begin() + kTixHeaderBytes, file.end()), 3000);
  // Volume 256 halves the level here: a decoded 1000 is mixed as 500. The shift rounds down, so -3
  // gives -2.
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(decoded[i] >> 1, mixed[i]) << i;
  VC1_Exit();
}

TEST_F(TixEncoderTool, LoopArgumentsAnd8BitInput) {
  const std::string in = dir_.Write("in8.wav", Riff({FmtChunk(1, 8000, 1, 8), Chunk("data", std::vector<uint8_t>(500, 0xC0))}));
  const std::string out = dir_.Path("out8.tix");
  ASSERT_EQ(0, Run(in + " " + out + " 10 400"));
  const std::vector<uint8_t> file = ReadFile(out);
  // Checked first, as the loop below indexes into the header.
  ASSERT_GE(file.size(), kTixHeaderBytes);
  // The header as little-endian 32-bit words, among them the data size, the 500 samples, the rate
  // of 8000 over 1, and the loop points from the command line.
  const uint32_t fields[] = {kTixMagic, 0, static_cast<uint32_t>(tixDataBytes(500)), 500, 1, 8000, 1, 10, 400};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(fields[i], file[4 * i] | (file[4 * i + 1] << 8) | (file[4 * i + 2] << 16) |
                             (static_cast<uint32_t>(file[4 * i + 3]) << 24))
        << "field " << i;
}

// Exit code 1 stands for input or output that can't be used, 2 for a command line that is wrong in
// itself, such as loop points that aren't numbers or no output name.
TEST_F(TixEncoderTool, RefusesWhatItCannotEncode) {
  const std::vector<int16_t> pcm = Tone(100);
  const std::string stereo = dir_.Write("st.wav", Riff({FmtChunk(2, 8000, 4, 16), Chunk("data", Pcm16Bytes(pcm))}));
  const std::string mono = dir_.Write("mono.wav", Wav16(pcm, 8000));
  // The limit itself is already too fast; only rates below it are accepted.
  const std::string fast = dir_.Write("fast.wav", Wav16(pcm, kTixRateLimit));
  const std::string out = dir_.Path("x.tix");
  EXPECT_EQ(1, Run(stereo + " " + out));
  EXPECT_EQ(1, Run(fast + " " + out)) << "a rate the loader refuses";
  EXPECT_EQ(1, Run(dir_.Dir() + "/missing.wav " + out));
  EXPECT_EQ(1, Run(mono + " " + out + " 50 500")) << "loop past the end";
  EXPECT_EQ(2, Run(mono + " " + out + " a b"));
  EXPECT_EQ(2, Run(mono));
  // The refused runs that name an output share this path, so one check shows that none of them
  // left data behind.
  EXPECT_TRUE(ReadFile(out).empty());
  EXPECT_EQ(1, Run(mono + " /nonexistent-dir/x.tix"));
}

}  // namespace
