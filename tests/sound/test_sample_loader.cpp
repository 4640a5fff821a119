// Sample loader: the three layouts it recognises, the WAV loop pass, and the files
// it refuses.
#include <gtest/gtest.h>

#include "engine/sound/mikwin_local.h"
#include "engine/sound/tix_format.h"
#include "tests/sound/sound_layer_fixture.h"

using namespace soundtest;

namespace {

// Builds sample files in memory, loads them through the sound layer and checks the resulting
// SAMPLE, its PCM and the pools used. The helpers make the tix and raw layouts, and the WAV cases
// are put together from chunks so that a single field or chunk can be wrong. Two tables carry most
// cases, one for files that load and one for files that must give null with a given error number.
// Loading needs a started layer, which the fixture provides before each test. Both tables also
// check that the music pool is the current one afterwards.
std::vector<uint8_t> Tix(uint32_t length, uint32_t numerator, uint32_t denominator, uint32_t looped,
                         uint32_t loopStart, uint32_t loopEnd) {
  std::vector<int16_t> pcm = Tone(length);
  std::vector<uint8_t> file = tixEncodeFile(pcm.data(), length, numerator, looped != 0, loopStart, loopEnd);
  // The encoder is given only the numerator, so the denominator is written over the header word at
  // byte 24. This also lets a test put an invalid 0 there.
  tixPutU32(file.data() + 24, denominator);
  return file;
}

// The first four bytes are the sample length, low byte first: {44, 1, 0, 0} is 44 + 256 = 300. A
// second word and then the data bytes follow; these count up and wrap at 256. The length in `head`
// isn't tied to `length`, so a file can claim more than it holds.
std::vector<uint8_t> Raw(const std::vector<uint8_t>& head, uint32_t length) {
  std::vector<uint8_t> f = head;
  PutU32(f, 0x004000D6);
  for (uint32_t i = 0; i < length; ++i) f.push_back(static_cast<uint8_t>(i));
  return f;
}

class SampleLoaderTest : public SoundLayerTest {
 protected:
  void SetUp() override {
    SoundLayerTest::SetUp();
    StartLayer();
  }
};

// A file that must load, with what the loader has to make of it. In `flags`, 0x0001 is 16-bit and
// 0x0004 signed, while 0x0100, 0x0200 and 0x0400 stand for forward, ping-pong and reverse loops.
// They describe the source file; the mixer's own copy is 16-bit in every layout tested.
struct Accepted {
  const char* label;
  std::vector<uint8_t> file;
  ULONG speed;
  UWORD flags;
  ULONG length, loopStart, loopEnd;
};

TEST_F(SampleLoaderTest, AcceptedFilesGiveTheirRateFlagsLengthAndLoop) {
  const std::vector<int16_t> pcm500 = Tone(500);
  // Loop points are fitted to the sample: an end of 900 on 500 samples becomes 500, and a start of
  // 700 falls back to 0. A sample without a loop record gets 0 and its full length, but a record
  // that ends at 0 leaves the end at 0.
  const Accepted cases[] = {
      {"tix at 44100/2, not looped", Tix(5000, 44100, 2, 0, 0, 0), 22050, 0x4045, 5000, 0, 5000},
      {"tix looped from 0: the loop pass takes the whole sample", Tix(5000, 44100, 1, 1, 0, 1000), 44100, 0x4145,
       5000, 0, 5000},
      {"tix loop starting at 10 is kept", Tix(5000, 44100, 1, 1, 10, 1000), 44100, 0x4145, 5000, 10, 1000},
      {"raw, whatever its first four bytes", Raw({44, 1, 0, 0}, 300), 8192, 0x0004, 300, 0, 300},
      {"16-bit mono wav", Wav16(pcm500, 22050), 22050, 0x0005, 500, 0, 500},
      {"8-bit mono wav", Riff({FmtChunk(1, 11025, 1, 8), Chunk("data", std::vector<uint8_t>(77, 0x90))}), 11025, 0,
       77, 0, 77},
      {"unknown chunk before data", Wav16(pcm500, 8000, {Chunk("LIST", {1, 2, 3, 4, 5, 6})}), 8000, 0x0005, 500, 0,
       500},
      {"smpl loop 100..900 on 500 samples", Wav16(pcm500, 44100, {SmplChunk(0, 100, 900)}), 44100, 0x0105, 500, 100,
       500},
      {"smpl start past the end restarts at 0", Wav16(pcm500, 44100, {SmplChunk(0, 700, 300)}), 44100, 0x0105, 500, 0,
       300},
      {"smpl ping-pong clears the loop", Wav16(pcm500, 44100, {SmplChunk(1, 10, 20)}), 44100, 0x0205, 500, 10, 20},
      {"smpl reverse", Wav16(pcm500, 44100, {SmplChunk(2, 10, 20)}), 44100, 0x0405, 500, 10, 20},
      {"smpl type 0 with end 0 does not loop", Wav16(pcm500, 44100, {SmplChunk(0, 0, 0)}), 44100, 0x0005, 500, 0, 0},
  };
  // Nothing is released between cases, so the sample pool has to hold all of them together.
  for (const Accepted& c : cases) {
    SAMPLE* s = LoadFile(c.file);
    ASSERT_NE(nullptr, s) << c.label << ": error " << MikMod_errno;
    EXPECT_EQ(c.speed, s->speed) << c.label;
    EXPECT_EQ(c.flags, s->flags) << c.label;
    EXPECT_EQ(c.length, s->length) << c.label;
    EXPECT_EQ(c.loopStart, s->loopstart) << c.label;
    EXPECT_EQ(c.loopEnd, s->loopend) << c.label;
    EXPECT_EQ(64, s->volume) << c.label;
    EXPECT_GE(s->handle, 0) << c.label;
    // Both the SAMPLE record and its PCM must come from the sample pool, although the music pool
    // is the current one outside the loader.
    EXPECT_EQ(kMikwinPoolSamples, Mikwin_PoolOwnerOf(s)) << c.label;
    EXPECT_EQ(kMikwinPoolSamples, Mikwin_PoolOwnerOf(Mikwin_MixerSampleData(s->handle))) << c.label;
  }
  EXPECT_EQ(kMikwinPoolMusic, Mikwin_PoolGetCurrent());
}

TEST_F(SampleLoaderTest, PcmIsHeldAsSigned16Bit) {
  const std::vector<int16_t> pcm = Tone(300, 4);
  SAMPLE* wide = LoadFile(Wav16(pcm, 44100));
  ASSERT_NE(nullptr, wide);
  EXPECT_EQ(0, std::memcmp(pcm.data(), Mikwin_MixerSampleData(wide->handle), pcm.size() * 2));
  // WAV stores 8-bit sound unsigned around 0x80, so a byte b becomes (b - 128) * 256: 0x00 gives
  // -32768, and 0xFF gives 32512.
  SAMPLE* narrow = LoadFile(Riff({FmtChunk(1, 8000, 1, 8), Chunk("data", {0x00, 0x80, 0xFF})}));
  ASSERT_NE(nullptr, narrow);
  const int16_t* n = static_cast<const int16_t*>(Mikwin_MixerSampleData(narrow->handle));
  EXPECT_EQ(-32768, n[0]);
  EXPECT_EQ(0, n[1]);
  EXPECT_EQ(127 * 256, n[2]);
  // Raw bytes are already signed, so they are only scaled by 256. Taken as unsigned, the first
  // byte, 0, would come out as -32768.
  SAMPLE* raw = LoadFile(Raw({2, 0, 0, 0}, 2));
  ASSERT_NE(nullptr, raw);
  const int16_t* r = static_cast<const int16_t*>(Mikwin_MixerSampleData(raw->handle));
  EXPECT_EQ(0, r[0]);
  EXPECT_EQ(256, r[1]);
}

// A file that must not load. An `error` of 0 means the loader gives null without setting a number,
// as for files that end too early or have no data chunk.
struct Refused {
  const char* label;
  std::vector<uint8_t> file;
  int error;  // MikMod error number, 0 for none
};

TEST_F(SampleLoaderTest, RefusedFilesGiveNullAndTheirError) {
  const std::vector<int16_t> pcm = Tone(100);
  std::vector<uint8_t> noData = Riff({FmtChunk(1, 8000, 2, 16), Chunk("LIST", {1, 2})});
  std::vector<uint8_t> truncated = Wav16(pcm, 8000);
  truncated.resize(truncated.size() - 10);
  std::vector<uint8_t> shortTix = Tix(1000, 44100, 1, 0, 0, 0);
  // Only the size field at byte 8 is made one too small; the data itself is complete. The header's
  // contradiction is what gets the file refused.
  tixPutU32(shortTix.data() + 8, static_cast<uint32_t>(tixDataBytes(1000) - 1));
  std::vector<uint8_t> cutTix = Tix(1000, 44100, 1, 0, 0, 0);
  // Here the header is consistent and the last 100 bytes are gone, so the failure comes from
  // reading and sets no error.
  cutTix.resize(cutTix.size() - 100);
  // Claims 0x7FFFFFFF samples with 16 bytes behind it. The error expected is the one for size, so
  // the pool has to refuse before the missing data matters.
  std::vector<uint8_t> hugeRaw = Raw({0xFF, 0xFF, 0xFF, 0x7F}, 16);
  const Refused cases[] = {
      {"tix with denominator 0", Tix(100, 44100, 0, 0, 0, 0), MMERR_UNKNOWN_WAVE_TYPE},
      {"tix whose data is smaller than its length needs", shortTix, MMERR_UNKNOWN_WAVE_TYPE},
      {"tix faster than the mixer can decode", Tix(100, 60000, 1, 0, 0, 0), MMERR_UNKNOWN_WAVE_TYPE},
      {"tix cut short", cutTix, 0},
      {"stereo wav", Riff({FmtChunk(2, 8000, 4, 16), Chunk("data", Pcm16Bytes(pcm))}), MMERR_UNKNOWN_WAVE_TYPE},
      {"wav with 0 channels", Riff({FmtChunk(0, 8000, 2, 16), Chunk("data", Pcm16Bytes(pcm))}),
       MMERR_UNKNOWN_WAVE_TYPE},
      {"two fmt chunks", Riff({FmtChunk(1, 8000, 2, 16), FmtChunk(1, 8000, 2, 16), Chunk("data", Pcm16Bytes(pcm))}),
       MMERR_UNKNOWN_WAVE_TYPE},
      {"data before fmt", Riff({Chunk("data", Pcm16Bytes(pcm)), FmtChunk(1, 8000, 2, 16)}), MMERR_UNKNOWN_WAVE_TYPE},
      {"no data chunk", noData, 0},
      {"data cut short", truncated, 0},
      {"RIFF that is not WAVE", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, MMERR_UNKNOWN_WAVE_TYPE},
      {"three bytes", {'R', 'I', 'F'}, MMERR_UNKNOWN_WAVE_TYPE},
      {"empty", {}, MMERR_UNKNOWN_WAVE_TYPE},
      {"raw too large for the pool", hugeRaw, MMERR_SAMPLE_TOO_BIG},
  };
  for (const Refused& c : cases) {
    // Cleared for each case, or a case that expects 0 would see the number left by the one before.
    MikMod_errno = 0;
    EXPECT_EQ(nullptr, LoadFile(c.file)) << c.label;
    EXPECT_EQ(c.error, MikMod_errno) << c.label;
    // A refusal must restore the pool too; otherwise later music allocations would land in the
    // sample pool.
    EXPECT_EQ(kMikwinPoolMusic, Mikwin_PoolGetCurrent()) << c.label;
  }
}

TEST_F(SampleLoaderTest, ChunkSizesThatRunOffTheFileDoNotHang) {
  std::vector<uint8_t> f = Riff({FmtChunk(1, 8000, 2, 16)});
  PutId(f, "junk");
  // In 32-bit arithmetic, adding 0xFFFFFFF0 steps back 16 bytes, and a reader that followed it
  // could go over the same chunks for ever.
  PutU32(f, 0xFFFFFFF0u);
  EXPECT_EQ(nullptr, LoadFile(f));
  std::vector<uint8_t> smpl = Wav16(Tone(50), 8000);
  PutId(smpl, "smpl");
  PutU32(smpl, 12);  // a loop record cut short
  // Only 4 of the 12 bytes announced are there. The sound data before them is complete, so the
  // sample still loads and keeps its default loop end of 50, its length.
  PutU32(smpl, 0);
  SAMPLE* s = LoadFile(smpl);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(50u, s->loopend);
}

TEST_F(SampleLoaderTest, LoadingNeedsAStartedLayerAndAHandle) {
  EXPECT_EQ(nullptr, Mikwin_LoadWav(nullptr));
  Mikwin_Exit();
  // The same kind of file loads while the layer is running, so the null comes from the layer being
  // shut down.
  EXPECT_EQ(nullptr, LoadFile(Wav16(Tone(10), 8000)));
}

}  // namespace
