// Sound memory pools: set-up, first-fit splits, merging on release, and the
// layout Mikwin_MemInit makes of the memory start-up gives it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/sound/pool.h"
#include "engine/sound/sound.h"

namespace {

// Checks the sound memory pools on a static test area: what a fresh pool holds, how blocks split
// and merge, and which releases or set-ups are refused. The fixture's tests work on pool 0 over
// the first 1024 bytes and leave the bytes above it as addresses the pool doesn't own. The
// PoolSetUp tests have no fixture and call Mikwin_PoolInit or Mikwin_MemInit themselves. The
// expected sizes follow from 16-byte headers and blocks rounded up to 8 bytes, so a change to
// either shifts the numbers throughout.
alignas(16) uint8_t gArea[4096];

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(1, Mikwin_PoolInit(0, gArea, gArea + 1024)); }
  void TearDown() override { Mikwin_PoolReset(0); }
};

TEST_F(PoolTest, FreshPoolIsOneFreeBlockLessTwoHeaders) {
  // 1024 bytes less two headers of 16 leave 992.
  EXPECT_EQ(992u, Mikwin_PoolLargestFree(0));
  EXPECT_EQ(1, Mikwin_PoolBlockCount(0));
}

// Splitting costs a header: 992 - 8 - 16 leaves 968 free after a request for 3 bytes. When a block
// isn't larger than the request plus 16, it is handed out whole, so the caller can get more than
// was asked for.
TEST_F(PoolTest, AllocationSplitsOnlyWhenTheRestHoldsAHeader) {
  struct Case {
    size_t bytes;
    uint32_t blockSize;
    uint32_t freeAfter;
    int blocks;
  } cases[] = {
      {3, 8, 968, 2},      // rounded to 8; the rest is one free block
      {976, 992, 0, 1},    // 992 is not above 976 + 16: the whole block goes
      {992, 992, 0, 1},
      {960, 960, 16, 2},   // 992 > 960 + 16: a free block of 16 stays
  };
  for (const Case& c : cases) {
    // Setting the pool up again drops the last case's allocation, so each case starts from a
    // single free block of 992.
    ASSERT_EQ(1, Mikwin_PoolInit(0, gArea, gArea + 1024));
    void* p = Mikwin_PoolAlloc(0, c.bytes);
    ASSERT_NE(nullptr, p) << c.bytes;
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 8);
    EXPECT_EQ(c.blockSize, Mikwin_PoolBlockSize(p)) << c.bytes;
    EXPECT_EQ(c.freeAfter, Mikwin_PoolLargestFree(0)) << c.bytes;
    EXPECT_EQ(c.blocks, Mikwin_PoolBlockCount(0)) << c.bytes;
  }
  // The pool still stands as the last case left it, with 960 bytes taken.
  EXPECT_EQ(nullptr, Mikwin_PoolAlloc(0, 20)) << "only the 16-byte block is left";
  // Rounding this size up to 8 would wrap to 0, so it must be refused and not served as a tiny
  // block.
  EXPECT_EQ(nullptr, Mikwin_PoolAlloc(0, ~static_cast<size_t>(0)));
}

// The three blocks take 104, 200 and 304 bytes, and 336 stay free behind them. Merging must give
// back the three headers as well: 104 + 200 + 304 + 336 + 3 * 16 = 992. The orders make a block
// merge with the one after it, the one before it, or both at once.
TEST_F(PoolTest, FreeingNeighboursInAnyOrderMergesBackToOneBlock) {
  const int orders[][3] = {{1, 0, 2}, {0, 1, 2}, {2, 1, 0}, {0, 2, 1}};
  for (const auto& order : orders) {
    ASSERT_EQ(1, Mikwin_PoolInit(0, gArea, gArea + 1024));
    void* p[3] = {Mikwin_PoolAlloc(0, 100), Mikwin_PoolAlloc(0, 200), Mikwin_PoolAlloc(0, 300)};
    for (void* q : p) ASSERT_NE(nullptr, q);
    for (int i : order) Mikwin_PoolFree(0, p[i]);
    EXPECT_EQ(992u, Mikwin_PoolLargestFree(0));
    EXPECT_EQ(1, Mikwin_PoolBlockCount(0));
  }
}

TEST_F(PoolTest, FirstFitReusesTheLowestHoleThatFits) {
  void* a = Mikwin_PoolAlloc(0, 64);
  void* b = Mikwin_PoolAlloc(0, 64);
  void* c = Mikwin_PoolAlloc(0, 64);
  Mikwin_PoolFree(0, a);
  void* d = Mikwin_PoolAlloc(0, 128);
  EXPECT_GT(d, c) << "the 64-byte hole is too small for 128";
  // 64 is not above 48 + 16, so the hole is handed out whole and at its old address.
  EXPECT_EQ(a, Mikwin_PoolAlloc(0, 48)) << "the lowest hole that fits";
  Mikwin_PoolFree(0, b);
  EXPECT_EQ(nullptr, Mikwin_PoolAlloc(0, 1000));
}

// The block b stays allocated between the freed a and the free tail. If one of the bad calls did
// release b, all three would merge, and both the largest free size and the block count would
// change.
TEST_F(PoolTest, BadReleasesChangeNothing) {
  void* a = Mikwin_PoolAlloc(0, 100);
  void* b = Mikwin_PoolAlloc(0, 100);
  Mikwin_PoolFree(0, a);
  const uint32_t largest = Mikwin_PoolLargestFree(0);
  const int blocks = Mikwin_PoolBlockCount(0);
  Mikwin_PoolFree(0, a);                               // twice
  Mikwin_PoolFree(0, nullptr);
  Mikwin_PoolFree(0, static_cast<uint8_t*>(b) + 4);    // not a block start
  Mikwin_PoolFree(0, gArea + 2048);                    // outside the pool
  Mikwin_PoolFree(7, b);                               // no such pool
  EXPECT_EQ(largest, Mikwin_PoolLargestFree(0));
  EXPECT_EQ(blocks, Mikwin_PoolBlockCount(0));
  EXPECT_EQ(0, Mikwin_PoolOwnerOf(b));
  EXPECT_EQ(reinterpret_cast<uint8_t*>(a) + 104 + 16, b) << "100 bytes take a 104-byte block";
  EXPECT_EQ(-1, Mikwin_PoolOwnerOf(gArea + 2048));
}

TEST_F(PoolTest, CallocZeroesAndUnsetPoolsRefuse) {
  uint8_t* a = static_cast<uint8_t*>(Mikwin_PoolAlloc(0, 64));
  // First fit gives the same block to the next request of this size, so the pattern would show
  // through if Mikwin_PoolCalloc didn't clear it.
  std::memset(a, 0xEE, 64);
  Mikwin_PoolFree(0, a);
  uint8_t* z = static_cast<uint8_t*>(Mikwin_PoolCalloc(0, 64));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(0, z[i]);
  Mikwin_PoolReset(1);
  EXPECT_EQ(nullptr, Mikwin_PoolAlloc(1, 4));
  EXPECT_EQ(-1, Mikwin_PoolBlockCount(1));
  void* heap = std::malloc(8);
  Mikwin_PoolFree(1, heap);  // a pool not set up hands the address to the heap
}

TEST(PoolSetUp, AreasTooSmallForTheHeadersAreRefused) {
  EXPECT_EQ(0, Mikwin_PoolInit(0, gArea, gArea + 31));
  // The start moves up to offset 8 and the end down to 32, which leaves no room for two headers.
  EXPECT_EQ(0, Mikwin_PoolInit(0, gArea + 1, gArea + 33)) << "32 bytes, but only 24 once aligned";
  EXPECT_EQ(0, Mikwin_PoolInit(0, gArea + 100, gArea));
  EXPECT_EQ(0, Mikwin_PoolInit(0, nullptr, gArea));
  EXPECT_EQ(0, Mikwin_PoolInit(3, gArea, gArea + 1024));
  // Offsets 8 to 40 are 32 bytes, just the two headers: the smallest area accepted, with nothing
  // to allocate.
  ASSERT_EQ(1, Mikwin_PoolInit(0, gArea + 1, gArea + 41));
  EXPECT_EQ(0u, Mikwin_PoolLargestFree(0)) << "first block aligned up, end aligned down";
  Mikwin_PoolReset(0);
}

TEST(PoolSetUp, MemInitLaysOutMusicSamplesAndTheStaticPool) {
  kwSoundMemConfig c{1024, 2048, 3072, gArea};
  ASSERT_EQ(1, Mikwin_MemInit(&c));
  EXPECT_EQ(992u, Mikwin_PoolLargestFree(kMikwinPoolMusic));
  EXPECT_EQ(2016u, Mikwin_PoolLargestFree(kMikwinPoolSamples));
  EXPECT_EQ(kMikwinStaticPoolBytes - 32, Mikwin_PoolLargestFree(kMikwinPoolStatic));
  EXPECT_EQ(kMikwinPoolMusic, Mikwin_PoolGetCurrent());
  // The sample pool follows the music pool directly, so it begins at offset 1024.
  EXPECT_EQ(kMikwinPoolSamples, Mikwin_PoolOwnerOf(gArea + 1100));

  const kwSoundMemConfig bad[] = {
      {1024, 2048, 3072, nullptr},
      {4096, 0, 3072, gArea},     // music larger than the whole
      {1024, 4096, 3072, gArea},  // samples run past the whole
      {16, 2048, 3072, gArea},    // music pool too small for its headers
  };
  for (const kwSoundMemConfig& b : bad) EXPECT_EQ(0, Mikwin_MemInit(&b)) << b.musicSize << "/" << b.sampleSize;
  EXPECT_EQ(0, Mikwin_MemInit(nullptr));
}

}  // namespace
