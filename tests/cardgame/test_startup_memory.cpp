// Memory at start-up: which bank hosts the engine heap, and where each module's
// memory is taken, from profiles made up in the test.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "cardgame/game_main.h"
#include "engine/framework/framework.h"
#include "engine/picture/picture.h"
#include "engine/render/render.h"
#include "engine/sound/sound.h"

namespace {

// Each test writes made-up memory records into the global profile, runs the start-up code that
// turns them into banks, and checks which bank a block of memory ended up in. The profile must be
// written before the banks are set up, and the banks must exist before a module set-up asks for
// memory. Profile, banks and engine heap are process-wide, so they are shut down after each table
// row as well as after each test. Expected banks are given as bank numbers, which skip video
// records, and an address is matched to one by comparing it with the bank's range.
struct Ram {
  uint32_t type;
  uint32_t size;
  uint8_t containers;
};

const uint32_t kMB = 1024 * 1024;
const uint8_t kAll = kwCONTAINER_PICTURELIB | kwCONTAINER_RASTERISER | kwCONTAINER_MIKWIN;

// Rewrites only the record list and the two texture limits. Other profile fields, such as the
// sound, music and extra texture sizes, keep their last value, so a test that sets them must not
// count on this to reset them.
void SetProfile(std::initializer_list<Ram> records, int textureSize = 256) {
  core_gProfile.ramCount = 0;
  for (const Ram& r : records) {
    kwRamBank& bank = core_gProfile.ram[core_gProfile.ramCount++];
    // The slots are reused from row to row, so this clears whatever the previous profile left in
    // the fields not set below.
    memset(&bank, 0, sizeof bank);
    strcpy(bank.name, "Test");
    bank.type = r.type;
    bank.size = r.size;
    bank.containers = r.containers;
  }
  core_gProfile.maxTextureSize = textureSize;
  core_gProfile.maxTextureBpp = 4;
}

// The bank argument is a bank number, not a record index. A bank with no base gives false, and so
// does a null pointer, being below the base. The upper limit allows 64 bytes past the bank's size,
// so this is not an exact bounds check.
bool Inside(const void* p, int bank) {
  const char* base = static_cast<const char*>(kwBankBase(bank));
  const char* c = static_cast<const char*>(p);
  return base && c >= base && c < base + kwBankSize(bank) + 64;
}

class StartupMemory : public ::testing::Test {
 protected:
  void SetUp() override { kwFrameworkSetHooks(GameFrameworkHooks()); }
  void TearDown() override {
    // The heap goes first because it lies in the memory of one of the banks released next.
    core_MemShutdown();
    kwBanksShutdown();
  }

  struct Printed {
    std::string out, err;
  };
  // Banks from the profile, then the module set-ups; what the set-ups printed.
  static Printed BanksThenModules() {
    // Error output is captured from before the bank set-up, standard output only after it. So err
    // also holds what the bank set-up reports, while out holds the module set-ups' text alone.
    testing::internal::CaptureStderr();
    kwMemoryBanksInit();
    testing::internal::CaptureStdout();
    TARGET_configure();
    Printed printed;
    printed.out = testing::internal::GetCapturedStdout();
    printed.err = testing::internal::GetCapturedStderr();
    return printed;
  }
};

TEST_F(StartupMemory, HeapBankIsTheLargestNonVideoRecordFirstOfEquals) {
  struct Row {
    std::initializer_list<Ram> records;
    // Counted over non-video records: with video memory first and 2 MB of normal memory second,
    // the normal record is bank 0. -1 means that no bank hosts the heap.
    int heapBank;
    unsigned heapSize;
    const char* why;
  } rows[] = {
      {{{kwRAM_NORMAL, 2 * kMB, kAll}, {kwRAM_VRAM, 8 * kMB, 0}}, 0, 2 * kMB, "video memory is no bank"},
      {{{kwRAM_VRAM, 8 * kMB, 0}, {kwRAM_NORMAL, 2 * kMB, kAll}}, 0, 2 * kMB, "banks count non-video records"},
      {{{kwRAM_NORMAL, 2 * kMB, kAll}, {kwRAM_FAST, 2 * kMB, 0}}, 0, 2 * kMB, "equal sizes: the first"},
      {{{kwRAM_NORMAL, 1 * kMB, 0}, {kwRAM_FAST, 3 * kMB, kAll}}, 1, 3 * kMB, "the larger"},
      {{{kwRAM_VRAM, 8 * kMB, kAll}}, -1, 0, "only video memory"},
      {{}, -1, 0, "no record (no profile)"},
  };
  for (const Row& row : rows) {
    SetProfile(row.records);
    testing::internal::CaptureStderr();
    kwMemoryBanksInit();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(kwHeapBank, row.heapBank) << row.why;
    EXPECT_EQ(kwHeapBankSize, row.heapSize) << row.why;
    // Without a heap bank there is no range to compare with, so such rows check the number and
    // size only.
    if (row.heapBank >= 0) {
      void* block = core_MemAlloc(100);
      EXPECT_TRUE(Inside(block, row.heapBank)) << row.why << ": the engine heap covers the heap bank";
    }
    // TearDown runs once, after the last row, so each row must release its own heap and banks
    // before the next profile is loaded.
    core_MemShutdown();
    kwBanksShutdown();
  }
}

TEST_F(StartupMemory, PictureLibraryMemoryComesFromTheBanksThatCarryItsFlag) {
  // The picture library needs 2 x 256 x 256 x 4 + 64 bytes, about 512 KB.
  struct Row {
    std::initializer_list<Ram> records;
    // What the picture library's set-up returns: 1 when it got its memory, 0 when it was refused.
    int result;
    int bank;  // where its memory lies; -1 when it got none
    const char* why;
  } rows[] = {
      {{{kwRAM_NORMAL, 4 * kMB, kAll}}, 1, 0, "the heap bank, through the engine heap"},
      {{{kwRAM_NORMAL, 4 * kMB, 0}, {kwRAM_NORMAL, 2 * kMB, kwCONTAINER_PICTURELIB}}, 1, 1, "the other bank"},
      {{{kwRAM_NORMAL, 2 * kMB, kwCONTAINER_PICTURELIB}, {kwRAM_NORMAL, 1 * kMB, kwCONTAINER_PICTURELIB}},
       1, 1, "both banks: the last block is kept"},
      {{{kwRAM_NORMAL, 4 * kMB, kwCONTAINER_MIKWIN}}, 0, -1, "no bank carries the flag"},
      {{{kwRAM_NORMAL, 4 * kMB, 0}, {kwRAM_NORMAL, 256 * 1024, kwCONTAINER_PICTURELIB}}, 0, -1,
       "a bank too small"},
      {{{kwRAM_NORMAL, 256 * 1024, kwCONTAINER_PICTURELIB}}, 0, -1, "a heap bank too small: refused, not ended"},
      {{{kwRAM_VRAM, 8 * kMB, 0}, {kwRAM_NORMAL, 4 * kMB, kwCONTAINER_PICTURELIB}}, 1, 0,
       "the flags of the bank's own record, not of the video record before it"},
      {{{kwRAM_VRAM, 8 * kMB, kwCONTAINER_PICTURELIB}, {kwRAM_NORMAL, 4 * kMB, 0}}, 0, -1,
       "flags on video memory give nothing"},
  };
  for (const Row& row : rows) {
    SetProfile(row.records);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    kwMemoryBanksInit();
    // Called directly instead of through TARGET_configure, so its result can be read and no other
    // module's set-up runs before it here.
    int result = kwPictureLibSetup();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, row.result) << row.why;
    if (row.bank >= 0) {
      // Leaves the test at once on failure, before the pointer is used. Both captures have already
      // ended, and TearDown still releases the heap and banks.
      ASSERT_NE(picGetConfig(), nullptr) << row.why;
      EXPECT_TRUE(Inside(picGetConfig()->memBase, row.bank)) << row.why;
    }
    core_MemShutdown();
    kwBanksShutdown();
  }
}

TEST_F(StartupMemory, OneBankWithEveryFlagServesAllModulesFromTheHeapInOrder) {
  SetProfile({{kwRAM_NORMAL, 32 * kMB, kAll}, {kwRAM_VRAM, 8 * kMB, 0}});
  core_gProfile.soundMemorySize = 2 * kMB;
  core_gProfile.musicMemorySize = 512 * 1024;
  const Printed printed = BanksThenModules();
  const std::string& out = printed.out;
  const std::string& err = printed.err;
  EXPECT_EQ(out.find("fatal error"), std::string::npos) << out;
  EXPECT_NE(err.find("TARGET_configure END"), std::string::npos) << err;
  ASSERT_NE(picGetConfig(), nullptr);
  const void* picture = picGetConfig()->memBase;
  const void* renderer = kwGLInfoGlobal.base;
  EXPECT_TRUE(core_MemOwns(picture));
  EXPECT_TRUE(core_MemOwns(renderer));
  EXPECT_LT(renderer, picture);  // first fit upward: the renderer's block came first
  kwHeapStats stats;
  core_MemGetStats(&stats);
  // A lower bound: the picture library's size plus the 2 MB given as sound memory above. The heap
  // may hold more, such as the renderer's block.
  EXPECT_GE(stats.usedBytes, picGetConfig()->memSize + 2u * kMB);
  Mikwin_Exit();  // its output thread must not outlive the test
}

TEST_F(StartupMemory, FailedRendererSetUpSkipsTheOtherModules) {
  // The renderer's memory (with its extra texture memory) cannot fit the bank.
  SetProfile({{kwRAM_NORMAL, 4 * kMB, kAll}});
  // 8 MB of extra textures against a single 4 MB bank, so the request fails whatever else the
  // renderer needs.
  core_gProfile.extraTextureMemory = 8 * kMB;
  const Printed printed = BanksThenModules();
  const std::string& out = printed.out;
  const std::string& err = printed.err;
  EXPECT_NE(out.find("\nfatal error: failed Kwrender initialisation!\n"), std::string::npos) << out;
  // The later modules are shown to be skipped by the absence of their names from the output, and
  // the closing trace must be missing as well.
  EXPECT_EQ(out.find("PictureLib"), std::string::npos) << out;
  EXPECT_EQ(out.find("Mikwin"), std::string::npos) << out;
  EXPECT_EQ(err.find("TARGET_configure END"), std::string::npos) << err;
  // SetProfile leaves this field alone, so without the reset a later test in the same process
  // would inherit the 8 MB.
  core_gProfile.extraTextureMemory = 0;
}

}  // namespace
