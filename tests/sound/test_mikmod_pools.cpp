// libmikmod's own allocations in the sound pools: a module that MikMod's loader
// reads takes its blocks from the music pool and gives them all back; the
// driver and voice tables of the layer's start sit in the static pool; a pool
// too small for a module is reported as MikMod's "Out of memory", not a crash;
// and each block returns to the pool that holds it.
#include <mikmod.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/sound/pool.h"
#include "tests/sound/sound_layer_fixture.h"

namespace soundtest {
namespace {

// A four-channel ProTracker module ("M.K."): one pattern of notes of sample 1,
// an empty sample (the layer's mixer takes only its own loader's samples).
std::vector<uint8_t> SmallModule() {
  std::vector<uint8_t> mod(20 + 31 * 30 + 2 + 128 + 4, 0);
  std::memcpy(mod.data(), "pools", 5);
  uint8_t* sample = &mod[20];
  std::memcpy(sample, "tone", 4);
  sample[25] = 64;  // volume
  sample[29] = 1;   // loop length 1: no loop
  mod[20 + 31 * 30] = 1;  // song length
  mod[20 + 31 * 30 + 1] = 127;
  std::memcpy(&mod[1080], "M.K.", 4);
  std::vector<uint8_t> pattern(64 * 4 * 4, 0);
  for (int row = 0; row < 64; row += 4) {
    uint8_t* note = &pattern[static_cast<size_t>(row) * 16];
    note[0] = 0x01, note[1] = 0xAC;  // sample 1, period 428
    note[2] = 0x10;
  }
  mod.insert(mod.end(), pattern.begin(), pattern.end());
  return mod;
}

int g_reports = 0;
int g_errorAtFirstReport = 0;
void CountReport() {
  if (g_reports++ == 0) g_errorAtFirstReport = MikMod_errno;
}

class MikModPools : public SoundLayerTest {
 protected:
  void SetUp() override {
    SoundLayerTest::SetUp();
    g_reports = g_errorAtFirstReport = 0;
    previous_ = MikMod_RegisterErrorHandler(CountReport);
  }
  void TearDown() override {
    MikMod_RegisterErrorHandler(previous_);
    SoundLayerTest::TearDown();
  }
  MikMod_handler_t previous_ = nullptr;
};

TEST_F(MikModPools, AModuleLoadsIntoTheMusicPoolAndGivesItBack) {
  StartLayer();
  g_reports = 0;  // the drivers tried before the no-sound one report their absence
  // The layer's start put MikMod's driver and voice tables in the static pool.
  EXPECT_EQ(1, Mikwin_PoolBlockCount(kMikwinPoolMusic));
  EXPECT_GT(Mikwin_PoolBlockCount(kMikwinPoolStatic), 4);
  EXPECT_EQ(0u, Mikwin_PoolUsedBytes(kMikwinPoolSamples));

  const std::vector<uint8_t> mod = SmallModule();
  uint32_t kept = 0;
  for (int load = 0; load < 3; ++load) {
    SCOPED_TRACE(load);
    MODULE* module = Player_LoadMem(reinterpret_cast<const char*>(mod.data()), static_cast<int>(mod.size()), 4, 0);
    ASSERT_NE(nullptr, module) << MikMod_strerror(MikMod_errno);
    EXPECT_STREQ("pools", module->songname);
    for (const void* block : {static_cast<const void*>(module), static_cast<const void*>(module->samples),
                              static_cast<const void*>(module->songname), static_cast<const void*>(module->patterns)})
      EXPECT_EQ(kMikwinPoolMusic, Mikwin_PoolOwnerOf(block));
    EXPECT_GT(Mikwin_PoolUsedBytes(kMikwinPoolMusic), 4096u) << "a pattern, its tracks and the records";
    EXPECT_EQ(0u, Mikwin_PoolUsedBytes(kMikwinPoolSamples));
    Player_Free(module);
    // The player keeps a few small records of its own from the first module on.
    if (load == 0) kept = Mikwin_PoolUsedBytes(kMikwinPoolMusic);
    EXPECT_EQ(kept, Mikwin_PoolUsedBytes(kMikwinPoolMusic));
  }
  EXPECT_LT(kept, 512u);
  EXPECT_EQ(0, g_reports);
  Mikwin_Exit();
  EXPECT_EQ(0u, Mikwin_PoolUsedBytes(kMikwinPoolStatic)) << "the layer's exit gives its tables back";
}

TEST_F(MikModPools, AMusicPoolTooSmallIsReportedAsOutOfMemory) {
  // A music pool of 2 KB: the module's records do not fit.
  kwSoundMemConfig small{2048, sizeof(gSoundMemory) - 2048, sizeof(gSoundMemory), gSoundMemory};
  ASSERT_EQ(1, Mikwin_MemInit(&small));
  StartLayer();
  g_reports = 0;
  std::vector<uint8_t> mod = SmallModule();
  EXPECT_EQ(nullptr, Player_LoadMem(reinterpret_cast<const char*>(mod.data()), static_cast<int>(mod.size()), 4, 0));
  EXPECT_GT(g_reports, 0);
  EXPECT_EQ(MMERR_OUT_OF_MEMORY, g_errorAtFirstReport);
  EXPECT_EQ(1, Mikwin_PoolBlockCount(kMikwinPoolMusic)) << "what was taken before the failure went back";
  // The layer still plays effects from its own pool.
  g_reports = 0;
  SAMPLE* effect = LoadFile(Wav16(std::vector<int16_t>(400, 1000), 8000));
  ASSERT_NE(nullptr, effect);
  EXPECT_EQ(kMikwinPoolSamples, Mikwin_PoolOwnerOf(effect));
  EXPECT_EQ(0, g_reports);
}

TEST_F(MikModPools, BlocksComeFromTheCurrentPoolAndGoBackToTheirOwn) {
  uint8_t* music = static_cast<uint8_t*>(MikMod_malloc(100));
  ASSERT_NE(nullptr, music);
  EXPECT_EQ(kMikwinPoolMusic, Mikwin_PoolOwnerOf(music));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(0, music[i]) << "zero-filled";
  std::memset(music, 0x5A, 100);
  CHAR* text;
  {
    Mikwin_PoolScope samples(kMikwinPoolSamples);
    text = MikMod_strdup("mikwin");
  }
  ASSERT_NE(nullptr, text);
  EXPECT_STREQ("mikwin", text);
  EXPECT_EQ(kMikwinPoolSamples, Mikwin_PoolOwnerOf(text));
  EXPECT_EQ(kMikwinPoolMusic, Mikwin_PoolGetCurrent());
  MikMod_free(text);  // back to its own pool, though the current one is music
  EXPECT_EQ(1, Mikwin_PoolBlockCount(kMikwinPoolSamples));

  uint8_t* grown = static_cast<uint8_t*>(MikMod_realloc(music, 5000));
  ASSERT_NE(nullptr, grown);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(0x5A, grown[i]);
  for (int i = 100; i < 5000; ++i) ASSERT_EQ(0, grown[i]);
  EXPECT_EQ(3, Mikwin_PoolBlockCount(kMikwinPoolMusic)) << "the old block free before the new one";

  // No room: null and "Out of memory"; the old block stays as it was.
  EXPECT_EQ(nullptr, MikMod_realloc(grown, sizeof(gSoundMemory)));
  EXPECT_EQ(MMERR_OUT_OF_MEMORY, MikMod_errno);
  EXPECT_EQ(1, g_reports);
  EXPECT_EQ(0x5A, grown[99]);
  EXPECT_EQ(nullptr, MikMod_calloc(SIZE_MAX / 2, 4)) << "a product past the address space";
  EXPECT_EQ(nullptr, MikMod_malloc(sizeof(gSoundMemory)));
  EXPECT_EQ(3, g_reports);

  uint8_t stranger[32];
  MikMod_free(stranger);  // no pool holds it: left alone
  MikMod_free(nullptr);
  MikMod_free(grown);
  EXPECT_EQ(1, Mikwin_PoolBlockCount(kMikwinPoolMusic));
  EXPECT_EQ(nullptr, MikMod_strdup(nullptr));
}

}  // namespace
}  // namespace soundtest
