// Memory banks: set-up, head-first and tail-first allocation, freeing, and the bank that
// hosts the engine heap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/framework/memory_bank.h"

namespace {

class BankTest : public ::testing::Test {
 protected:
  void TearDown() override { kwBanksShutdown(); }

  static std::string Out(void* (*call)(int, size_t), int bank, size_t size, void** result) {
    testing::internal::CaptureStdout();
    *result = call(bank, size);
    return testing::internal::GetCapturedStdout();
  }
};

const kwHeapBlock* HeaderOf(const void* p) { return reinterpret_cast<const kwHeapBlock*>(static_cast<const char*>(p) - 32); }

TEST_F(BankTest, ConfigurationsAndBadIndices) {
  EXPECT_EQ(0, kwBankIsSet(nullptr));
  EXPECT_EQ(0, kwBanksInit(nullptr));
  kwBankConfig three = {3, {1024, 1024}};
  EXPECT_EQ(0, kwBanksInit(&three));
  kwBankConfig none = {0, {0, 0}};
  EXPECT_EQ(1, kwBankIsSet(&none));
  EXPECT_EQ(1, kwBanksInit(&none));
  void* p = nullptr;
  EXPECT_EQ("\nkwAlloc problem\n", Out(kwAlloc, 0, 16, &p));
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ("\nkwAlloc problem\n", Out(kwAlloc, 7, 16, &p));
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ(nullptr, kwBankBase(-1));
  EXPECT_EQ(nullptr, kwBankBase(2));
  EXPECT_EQ(nullptr, kwBankGet(2));
  kwFree(5, &p);  // ignored
  kwFree(0, &p);
  kwBankConfig zero = {1, {0, 0}};
  EXPECT_EQ(0, kwBanksInit(&zero));  // a bank without memory
}

TEST_F(BankTest, FirstFitFromTheRover) {
  kwBankConfig config = {2, {1 << 20, 4096}};
  ASSERT_EQ(1, kwBanksInit(&config));
  ASSERT_NE(nullptr, kwBankBase(0));
  // A 32-byte-aligned megabyte holds one free block of 1 MB - 64 bytes.
  alignas(32) static uint8_t area[1 << 20];
  kwBankFormat(0, area, area + sizeof area);
  const kwBank* bank = kwBankGet(0);
  EXPECT_EQ((1u << 20) - 64, kwBlockHeader(bank->base).size);
  EXPECT_EQ(static_cast<void*>(area), bank->base);

  void* a = kwAlloc(0, 100);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(128u, kwBlockHeader(HeaderOf(a)).size);  // 100 bytes take 128 of payload
  void* b = kwAlloc(0, 1);
  EXPECT_EQ(static_cast<char*>(a) + 128 + 32, b);
  void* c = kwAlloc(0, 64);
  kwFree(0, b);
  kwFree(0, b);  // a second free changes nothing
  EXPECT_EQ(b, kwAlloc(0, 32));  // the freed hole is found again from the rover
  kwFree(0, a);
  kwFree(0, c);
  kwFree(0, b);
  EXPECT_EQ((1u << 20) - 64, kwBlockHeader(bank->base).size);  // all merged back
  EXPECT_EQ(bank->last, kwBlockHeader(bank->base).next);
}

TEST_F(BankTest, FullBanksSayWhy) {
  kwBankConfig config = {1, {4096, 0}};
  ASSERT_EQ(1, kwBanksInit(&config));
  size_t room = kwBlockHeader(kwBankGet(0)->base).size;
  void* p = nullptr;
  EXPECT_EQ("", Out(kwAlloc, 0, room, &p));  // the last block whole
  ASSERT_NE(nullptr, p);
  void* q = nullptr;
  EXPECT_EQ("\nkwAllocHead no suitable block\n", Out(kwAlloc, 0, 32, &q));
  EXPECT_EQ(nullptr, q);
  EXPECT_EQ("\nkwAllocHead no suitable block\n", Out(kwAlloc, 0, (size_t)1 << 40, &q));
  kwFree(0, p);
  kwBankSetMode(0, 1);  // tail first
  void* top = kwAlloc(0, 64);
  ASSERT_NE(nullptr, top);
  EXPECT_EQ(reinterpret_cast<const char*>(kwBankGet(0)->last), static_cast<char*>(top) + 64);
  EXPECT_EQ("", Out(kwAlloc, 0, 1 << 20, &q));  // tail-first says nothing when full
  EXPECT_EQ(nullptr, q);
  kwFree(0, top);
}

TEST_F(BankTest, PointersOutsideTheBankAreLeftAlone) {
  kwBankConfig config = {1, {4096, 0}};
  ASSERT_EQ(1, kwBanksInit(&config));
  void* p = kwAlloc(0, 64);
  alignas(32) uint8_t elsewhere[64] = {};
  kwFree(0, elsewhere + 32);
  kwFree(0, static_cast<char*>(p) + 8);  // not a block start
  EXPECT_NE(0u, kwBlockHeader(HeaderOf(p)).tag & KW_HEAP_IN_USE);
  kwFree(0, p);
  EXPECT_EQ(0u, kwBlockHeader(HeaderOf(p)).tag & KW_HEAP_IN_USE);
}

TEST_F(BankTest, TheHeapBankIsServedByTheHeap) {
  kwBankConfig config = {2, {1 << 16, 1 << 20}};
  ASSERT_EQ(1, kwBanksInit(&config));
  // What start-up does: the engine heap goes over the largest bank.
  char* base = static_cast<char*>(kwBankBase(1));
  struct Restore {
    ~Restore() { core_MemShutdown(); }
  } restore;
  ASSERT_EQ(1, core_MemInit(base, base + (1 << 20)));
  kwBankSetHeapHost(1);
  EXPECT_EQ(1, kwBankGetHeapHost());
  kwHeapStats before;
  core_MemGetStats(&before);
  void* p = kwAlloc(1, 1000);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(1, core_MemOwns(p));
  EXPECT_EQ(1024u, core_MemSize(p));
  void* q = core_MemAlloc(64);  // the heap and the bank keep one block list
  EXPECT_EQ(1, core_MemCheck());
  kwFree(1, p);
  core_MemFree(q);
  EXPECT_EQ(1, core_MemCheck());
  kwHeapStats after;
  core_MemGetStats(&after);
  EXPECT_EQ(before.freeBytes, after.freeBytes);
  EXPECT_EQ(before.blocks, after.blocks);
  void* none = nullptr;
  EXPECT_EQ("\nkwAllocHead no suitable block\n", Out(kwAlloc, 1, 2 << 20, &none));  // null, not the end of the program
  EXPECT_EQ(nullptr, none);
  // The other bank keeps its own list.
  void* r = kwAlloc(0, 64);
  EXPECT_EQ(0, core_MemOwns(r));
  kwFree(0, r);
}

// A bank is a block chain of the heap's kind: its invariants hold through any mix of
// head-first and tail-first allocations and frees, and all merges back at the end.
TEST_F(BankTest, MixedAllocationsKeepTheChainSound) {
  kwBankConfig config = {1, {1 << 16, 0}};
  ASSERT_EQ(1, kwBanksInit(&config));
  const kwBank* bank = kwBankGet(0);
  const uint32_t room = kwBlockHeader(bank->base).size;
  std::vector<void*> live;
  uint32_t seed = 20261218u;
  SCOPED_TRACE(seed);
  for (int step = 0; step < 400; ++step) {
    seed = seed * 1664525u + 1013904223u;
    kwBankSetMode(0, (seed >> 8) & 1);
    if (live.empty() || ((seed >> 12) & 3) != 0) {
      testing::internal::CaptureStdout();  // a full bank says so; that is fine here
      void* p = kwAlloc(0, (seed >> 16) % 700);
      testing::internal::GetCapturedStdout();
      if (p) {
        std::memset(p, 0xA5, kwBlockHeader(HeaderOf(p)).size);  // the whole payload is the caller's
        live.push_back(p);
      }
    } else {
      size_t at = (seed >> 16) % live.size();
      kwFree(0, live[at]);
      live.erase(live.begin() + (long)at);
    }
    ASSERT_EQ(1, kwBlockChainCheck(bank)) << "step " << step;
  }
  for (void* p : live) kwFree(0, p);
  EXPECT_EQ(1, kwBlockChainCheck(bank));
  EXPECT_EQ(room, kwBlockHeader(bank->base).size);
  EXPECT_EQ(bank->last, kwBlockHeader(bank->base).next);
}

// The try form is what start-up and file loading use where core_MemAlloc would end
// the program.
TEST_F(BankTest, HeapTryAllocGivesNullWhenNothingFits) {
  alignas(32) static uint8_t area[1 << 16];
  struct Restore {
    ~Restore() { core_MemShutdown(); }
  } restore;
  ASSERT_EQ(1, core_MemInit(area, area + sizeof area));
  kwHeapStats stats;
  core_MemGetStats(&stats);
  EXPECT_EQ(nullptr, kwHeapTryAlloc(stats.largestFree + 1));
  EXPECT_EQ(nullptr, kwHeapTryAlloc((size_t)1 << 40));
  void* whole = kwHeapTryAlloc(stats.largestFree);
  ASSERT_NE(nullptr, whole);
  EXPECT_EQ(nullptr, kwHeapTryAlloc(1));
  core_MemFree(whole);
  EXPECT_EQ(1, core_MemCheck());
}

}  // namespace
