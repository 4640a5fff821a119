// Ring output device and the ring-buffer driver: ring sizes, the prefill, the
// refill against the play cursor, stop and restart, and the game's sound path
// written to the device's WAV file sample for sample.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/sound/tix_format.h"
#include "tests/sound/output_reference.h"
#include "tests/sound/sound_layer_fixture.h"

using namespace soundtest;

namespace {

// Runs the ring-buffer driver and its ring device on a clock that most tests move by hand, so
// cursor positions, refills and the WAV file come out exact. Settings for the file and the clock
// go in before Mikwin_Init, which picks the driver. After that, DSRAW_Update or kwSoundUpdate
// mixes ahead of the play cursor, while Mikwin_RingAdvance or Mikwin_RingSetPosition moves the
// cursor. Cursor and offsets count bytes, but Mikwin_RingAdvance counts frames, two bytes each in
// 16-bit mono. The RingDevice test drives the device without the driver.
class RingDriverTest : public SoundLayerTest {
 protected:
  void SetUp() override {
    SoundLayerTest::SetUp();
    wav_ = dir_.Path("ring.wav");
    Mikwin_RingSetOutputFile(wav_.c_str());
    Mikwin_RingSetManualClock(1);
  }
  void TearDown() override {
    SoundLayerTest::TearDown();
    // The clock and the file are settings of the whole process, so they are put back for tests
    // that follow, after the base class has finished with the driver.
    Mikwin_RingSetManualClock(0);
    Mikwin_RingSetOutputFile("");
  }
  void Start(uint16_t chunks = 16) {
    ASSERT_EQ(1, Mikwin_Init(44100, 0, 1, 0, 0, 16, chunks));
    ASSERT_STREQ("DirectSound Raw", md_driver->Name);
  }
  void SetCursor(uint32_t bytes) { ASSERT_EQ(1, Mikwin_RingSetPosition(DSRAW_Ring(), bytes)); }
  std::string wav_;
};

// Zero and negative counts give the default, and odd counts go up to the next even one, so half a
// ring is a whole number of chunks.
TEST(RingDriverSettings, BufferLengthDefaultsTo42AndRoundsOddCounts) {
  const int cases[][2] = {{0, 42}, {-3, 42}, {16, 16}, {15, 16}, {1, 2}};
  for (const auto& c : cases) {
    DSRAW_SetBufferLength(c[0]);
    EXPECT_EQ(c[1], DSRAW_GetBufferLength()) << c[0];
  }
}

TEST_F(RingDriverTest, StartPrefillsHalfTheRing) {
  Start();
  // A chunk is 882 frames of 2 bytes, 20 ms at 44100 Hz. Sixteen of them make the ring, and eight
  // make the prefill.
  EXPECT_EQ(1764u, DSRAW_ChunkBytes());
  EXPECT_EQ(28224u, DSRAW_RingBytes());
  EXPECT_EQ(14112u, DSRAW_WriteOffset());
}

TEST_F(RingDriverTest, RefillMixesOneChunkWhileTheLeadIsUnderHalfARingAndAChunk) {
  Start();
  // The limit is 15876, so this call mixes one chunk and brings the write offset right up to it.
  // The next call finds 15876 < 15876 false.
  DSRAW_Update();  // cursor 0, write 14112 < 0 + 14112 + 1764
  EXPECT_EQ(15876u, DSRAW_WriteOffset());
  DSRAW_Update();
  EXPECT_EQ(15876u, DSRAW_WriteOffset()) << "nothing more until the cursor moves";
  // Walk the cursor round until the write offset has wrapped to 1764.
  uint32_t cursor = 0;
  // Each step moves the cursor by one chunk and the refill follows with one. From 15876 the write
  // offset needs eight chunks to pass the end at 28224 and land on 1764, with the cursor then at
  // 14112.
  while (DSRAW_WriteOffset() != 1764) {
    cursor = (cursor + 1764) % 28224;
    SetCursor(cursor);
    DSRAW_Update();
    ASSERT_LT(cursor, 28224u);
  }
  // The write offset has wrapped, so the lead is 1764 + 28224 - 10000 = 19988, above the limit of
  // 15876. Without adding the ring's length it would look negative and set off a wrong refill.
  SetCursor(10000);
  DSRAW_Update();
  EXPECT_EQ(1764u, DSRAW_WriteOffset()) << "10000 is not past 1764 + 14112 - 1764";
  // Now the lead is 1764 + 28224 - 20000 = 9988. One chunk raises it to 11752, still under the
  // limit, yet a single call mixes no more than that one.
  SetCursor(20000);
  DSRAW_Update();
  EXPECT_EQ(3528u, DSRAW_WriteOffset());
}

TEST_F(RingDriverTest, StopSilencesTheRingAndRestartPlaysFromTheStart) {
  Start();
  // A constant level of 12000 has no zero samples, so any of it left in the ring after the stop
  // would show up.
  const std::string fx = WriteEffect("fx.wav", Wav16(std::vector<int16_t>(30000, 12000), 44100));
  const char* names[] = {fx.c_str()};
  ASSERT_EQ(1, kwLoadSounds(names, 1));
  kwPlaySound(0, 0, 128, 255, 0);
  Mikwin_RingAdvance(DSRAW_Ring(), 1000);
  kwSoundUpdate();
  MikMod_DisableOutput();
  // Starts at a value other than 0, so the check below proves the call wrote the cursor.
  uint32_t cursor = 99;
  ASSERT_EQ(1, Mikwin_RingGetPlayCursor(DSRAW_Ring(), &cursor));
  EXPECT_EQ(0u, cursor);
  void* memory = nullptr;
  uint32_t bytes = 0;
  // A lock of the whole ring from offset 0 doesn't wrap, so there is no second part to ask for.
  ASSERT_EQ(1, Mikwin_RingLock(DSRAW_Ring(), 0, DSRAW_RingBytes(), &memory, &bytes, nullptr, nullptr));
  const std::vector<uint8_t> ring(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + bytes);
  EXPECT_EQ(std::vector<uint8_t>(DSRAW_RingBytes(), 0), ring);
  EXPECT_EQ(0u, Mikwin_RingAdvance(DSRAW_Ring(), 100)) << "a stopped ring plays nothing";
  ASSERT_EQ(0, MikMod_EnableOutput());
  // The restart prefills half the ring again, as the first start did.
  EXPECT_EQ(14112u, DSRAW_WriteOffset());
  EXPECT_EQ(100u, Mikwin_RingAdvance(DSRAW_Ring(), 100));
}

TEST_F(RingDriverTest, GameSoundPathIsWrittenSampleForSample) {
  Start();
  const std::vector<ReferencePlay> plays = LoadAndPlayEffects(
      dir_, Wav16(Tone(20000, 11), 44100), tixEncodeFile(Tone(9000, 12).data(), 9000, 22050, false, 0, 0), 200);
  const uint32_t frames = 60;
  // A step plays 735 frames and the refill adds up to 882, so the driver keeps its lead although
  // it mixes one chunk a call.
  for (uint32_t f = 0; f < frames; ++f) {
    kwSoundUpdate();
    ASSERT_EQ(735u, Mikwin_RingAdvance(DSRAW_Ring(), 735));
  }
  Mikwin_Exit();

  const ParsedWav out = ParseWav(ReadFile(wav_));
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(1, out.channels);
  EXPECT_EQ(44100u, out.rate);
  EXPECT_EQ(16, out.bits);
  ASSERT_EQ(frames * 735, out.samples.size());
  // The prefill of 14112 bytes is 7056 silent frames. The effects were started before the first
  // refill, so they begin right behind it, mixed in chunks of 882 frames.
  const std::vector<int16_t> expected = ReferenceStream(plays, 7056, 882, frames * 735);
  ASSERT_EQ(expected.size(), out.samples.size());
  EXPECT_EQ(7056, FirstNonZero(out.samples));
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(expected[i], out.samples[i]) << "frame " << i;
}

TEST_F(RingDriverTest, RealClockDevicePlaysOnItsOwn) {
  // SetUp chose the manual clock; this has to be undone before Start creates the ring. Timing now
  // depends on the machine, so only progress and a readable file are checked, not samples.
  Mikwin_RingSetManualClock(0);
  Start();
  const uint64_t before = Mikwin_RingFramesPlayed(DSRAW_Ring());
  // 10 ms of sound; the deadline only bounds a device that never plays.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Mikwin_RingFramesPlayed(DSRAW_Ring()) < before + 441 && std::chrono::steady_clock::now() < deadline) {
    kwSoundUpdate();
    usleep(2000);
  }
  EXPECT_GE(Mikwin_RingFramesPlayed(DSRAW_Ring()), before + 441);
  Mikwin_Exit();
  EXPECT_TRUE(ParseWav(ReadFile(wav_)).ok);
}

TEST(RingDevice, AbsentWithoutAFileAndRefusesBadRings) {
  Mikwin_RingSetOutputFile("");
  EXPECT_EQ(0, Mikwin_RingDevicePresent());
  EXPECT_EQ(nullptr, Mikwin_RingCreate({1, 44100, 16}, 100));
  EXPECT_EQ(0, DSRAW_IsPresent());
  TempDir dir;
  const std::string path = dir.Path("r.wav");
  Mikwin_RingSetOutputFile(path.c_str());
  Mikwin_RingSetManualClock(1);
  EXPECT_EQ(1, Mikwin_RingDevicePresent());
  EXPECT_EQ(nullptr, Mikwin_RingCreate({1, 44100, 16}, 101)) << "not whole frames";
  // 120 bytes are 20 whole frames of three 16-bit channels, so the channel count alone is the
  // reason to refuse. The 12-bit case is refused for its sample size.
  EXPECT_EQ(nullptr, Mikwin_RingCreate({3, 44100, 16}, 120));
  EXPECT_EQ(nullptr, Mikwin_RingCreate({1, 44100, 12}, 120));
  // Eight frames of two bytes, small enough to follow each wrap by hand.
  MikwinRing* ring = Mikwin_RingCreate({2, 8000, 8}, 16);
  ASSERT_NE(nullptr, ring);
  EXPECT_EQ(nullptr, Mikwin_RingCreate({1, 8000, 8}, 16)) << "one ring at a time";
  void *p1, *p2;
  uint32_t n1, n2;
  // Bytes 12 to 19 of a 16-byte ring come back in two parts, 12 to 15 and 0 to 3.
  ASSERT_EQ(1, Mikwin_RingLock(ring, 12, 8, &p1, &n1, &p2, &n2));
  EXPECT_EQ(4u, n1);
  EXPECT_EQ(4u, n2);
  static_cast<uint8_t*>(p1)[0] = 7;
  EXPECT_EQ(0, Mikwin_RingLock(ring, 0, 17, &p1, &n1, &p2, &n2));
  Mikwin_RingSetPosition(ring, 13);
  uint32_t cursor = 0;
  Mikwin_RingGetPlayCursor(ring, &cursor);
  EXPECT_EQ(12u, cursor) << "rounded down to a frame";
  Mikwin_RingPlay(ring);
  // Three frames are 6 bytes: 12 to 15, then 0 and 1, which leaves the cursor at 2.
  EXPECT_EQ(3u, Mikwin_RingAdvance(ring, 3));
  Mikwin_RingGetPlayCursor(ring, &cursor);
  EXPECT_EQ(2u, cursor) << "wrapped";
  Mikwin_RingRelease(ring);
  const ParsedWav w = ParseWav(ReadFile(path));
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(2, w.channels);
  EXPECT_EQ(8, w.bits);
  // The file holds what was played, in play order: the 7 written at byte 12, then untouched bytes
  // at 0x80, the silence of unsigned 8-bit sound.
  const std::vector<uint8_t> played = {7, 0x80, 0x80, 0x80, 0x80, 0x80};
  EXPECT_EQ(played, w.bytes);
  Mikwin_RingRelease(nullptr);
  EXPECT_EQ(0, Mikwin_RingPlay(nullptr));
  Mikwin_RingSetManualClock(0);
  Mikwin_RingSetOutputFile("");
}

TEST_F(RingDriverTest, UnwritableFileFallsThroughToTheNextDriver) {
  Mikwin_RingSetOutputFile("/nonexistent-dir/ring.wav");
  // Mikwin_Init still reports success, so only md_driver tells a caller that it got the silent
  // driver.
  ASSERT_EQ(1, Mikwin_Init(44100, 0, 1, 0, 0, 16, 16));
  EXPECT_STREQ("No Sound", md_driver->Name);
}

}  // namespace
