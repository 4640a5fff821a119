/*
 * Tests a heap that hands out 32-byte rounded blocks from one fixed area, each behind a 32-byte
 * header, with a sentinel header closing the chain. The fixture formats 4096 bytes of a static
 * array before each test; afterwards it walks the chain and drops the heap, so a test must leave a
 * sound heap in place. Allocation either searches upward or takes from the top, a release merges
 * free neighbours, and the rover follows both; the tests check exact addresses and sizes for each.
 * The rest covers block chains outside the heap, engine objects allocated in it, poisoned memory,
 * and set-up on first use.
 */
#include "engine/framework/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/framework/debug.h"
#include "engine/framework/engine_string.h"
#include "engine/framework/param_list.h"
#include "engine/framework/task.h"

namespace {

std::vector<std::string> g_reports;
// A null text is stored as "(null)", because building a std::string from a null pointer is
// undefined.
void RecordReport(const char* text) { g_reports.push_back(text ? text : "(null)"); }

// A heap over a 32-byte aligned area of the given size, forgotten afterwards.
class EngineHeap : public ::testing::Test {
 protected:
  static constexpr size_t kSize = 4096;
  // Sixteen times larger than kSize, so some tests can format the whole array as a bigger heap,
  // and an address past the small heap's end still lies inside a real object.
  alignas(32) static unsigned char area_[1 << 16];

  void SetUp() override {
    g_reports.clear();
    kwSetErrorHandler(RecordReport);
    ASSERT_EQ(1, core_MemInit(area_, area_ + kSize));
  }
  void TearDown() override {
    // The check has to come before the shutdown, which drops the chain it walks. A test that shuts
    // the heap down or has a range refused must therefore set one up again before it ends.
    EXPECT_EQ(1, core_MemCheck());
    core_MemShutdown();
    kwSetErrorHandler(nullptr);
  }
  static kwHeapStats Stats() {
    kwHeapStats s;
    core_MemGetStats(&s);
    return s;
  }
  // Steps back one header from a payload address; the result means something only for the exact
  // pointer an allocation returned.
  static const kwHeapBlock* Header(const void* p) { return static_cast<const kwHeapBlock*>(p) - 1; }
  // Headers are read through a copy: in place they are the heap's alone.
  static kwHeapBlock Head(const kwHeapBlock* b) { return kwBlockHeader(b); }
  unsigned char* End() { return area_ + kSize; }
};
alignas(32) unsigned char EngineHeap::area_[1 << 16];

// Of the 4096 bytes, one 32-byte header goes to the block and one to the sentinel: 4096 - 64 =
// 4032 free.
TEST_F(EngineHeap, FreshHeapIsOneFreeBlockBeforeTheSentinel) {
  kwHeapStats s = Stats();
  EXPECT_EQ(1, s.blocks);
  EXPECT_EQ(4032u, s.freeBytes);
  const kwHeapBlock* first = core_MemFirstBlock();
  EXPECT_EQ(static_cast<const void*>(area_), first);
  EXPECT_EQ(KW_HEAP_MARKER | KW_HEAP_FIRST, Head(first).tag);
  EXPECT_EQ(core_MemEndBlock(), Head(first).next);
  EXPECT_EQ(KW_HEAP_MARKER | KW_HEAP_END, Head(core_MemEndBlock()).tag);
  EXPECT_EQ(static_cast<const void*>(End() - 32), core_MemEndBlock());
  EXPECT_EQ(first, core_MemRover());
}

// The start rounds up from offset 5 to 32 and the end rounds down from 4101 to 4096. Between them
// lie 4064 bytes; less the two headers, 4000 are free.
TEST_F(EngineHeap, UnalignedRangeIsTrimmedToWholeBlocks) {
  ASSERT_EQ(1, core_MemInit(area_ + 5, area_ + 5 + 4096));
  EXPECT_EQ(static_cast<const void*>(area_ + 32), core_MemFirstBlock());
  EXPECT_EQ(static_cast<const void*>(area_ + 4096 - 32), core_MemEndBlock());
  EXPECT_EQ(4096u - 32 - 64, Stats().freeBytes);
}

TEST_F(EngineHeap, RangeTooSmallForABlockIsRefused) {
  // 64 bytes hold the block's header and the sentinel but no payload. The refusal also leaves the
  // heap made in SetUp gone, not still in use.
  EXPECT_EQ(0, core_MemInit(area_, area_ + 64));
  EXPECT_FALSE(core_MemHasHeap());
  ASSERT_EQ(1u, g_reports.size());
  // A range whose end lies below its start is refused too, not taken as a huge unsigned length.
  EXPECT_EQ(0, core_MemInit(area_ + 64, area_));
  ASSERT_EQ(1, core_MemInit(area_, area_ + kSize));  // TearDown checks this one
}

TEST_F(EngineHeap, RequestsAreRoundedToWholeBlocks) {
  struct Case {
    // A request for 0 still gets a real block of 32 bytes, so every allocation has an address of
    // its own to release.
    size_t asked;
    unsigned payload;
  } cases[] = {{1, 32}, {31, 32}, {32, 32}, {33, 64}, {100, 128}, {0, 32}};
  for (const Case& c : cases) {
    void* p = core_MemAlloc(c.asked);
    EXPECT_EQ(c.payload, core_MemSize(p)) << c.asked;
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 32) << c.asked;
    core_MemFree(p);
  }
  EXPECT_EQ(1, Stats().blocks);
}

TEST_F(EngineHeap, FreeBlockOfRequestPlusOneHeaderIsHandedOutWhole) {
  void* a = core_MemAlloc(64);
  // The second block keeps the first from merging with the free rest when it is released; without
  // it there would be no small hole to reuse.
  void* b = core_MemAlloc(64);
  core_MemFree(a);  // leaves a free block of 64 at the bottom
  void* c = core_MemAlloc(32);
  EXPECT_EQ(a, c);
  // Splitting would leave 64 - 32 = 32 bytes, just the new header with no payload behind it. The
  // caller gets all 64, and core_MemSize reports that larger size.
  EXPECT_EQ(64u, core_MemSize(c));  // 32 + 32: too small to split
  core_MemFree(b);
  core_MemFree(c);
}

TEST_F(EngineHeap, TopDownTakesTheTopAndFirstFitTheBottom) {
  core_MemSetTopDown(1);
  void* top = core_MemAlloc(64);
  core_MemSetTopDown(0);
  // The payload ends where the sentinel's header begins: offset 4096 - 32 - 64 = 4000.
  EXPECT_EQ(static_cast<void*>(End() - 32 - 64), top);
  void* bottom = core_MemAlloc(64);
  EXPECT_EQ(static_cast<void*>(area_ + 32), bottom);
  EXPECT_EQ(3, Stats().blocks);
  core_MemFree(top);
  core_MemFree(bottom);
  EXPECT_EQ(1, Stats().blocks);
  EXPECT_EQ(4032u, Stats().freeBytes);
}

TEST_F(EngineHeap, TopDownSkipsBlocksInUseAndTooSmall) {
  core_MemSetTopDown(1);
  void* a = core_MemAlloc(64);
  void* b = core_MemAlloc(64);
  core_MemFree(a);  // a small free block at the very top
  void* c = core_MemAlloc(128);
  core_MemSetTopDown(0);
  EXPECT_LT(c, b);
  // Block b's payload is at offset 3904. The hole of 64 above it cannot hold 128 and b is in use,
  // so the new block is cut from the free rest just below b's header: 3904 - 32 - 128 = 3744.
  EXPECT_EQ(static_cast<char*>(b) - 32 - 128, static_cast<char*>(c));
  core_MemFree(b);
  core_MemFree(c);
  EXPECT_EQ(1, Stats().blocks);
}

TEST_F(EngineHeap, ThreeNeighboursMergeInAnyOrderOfRelease) {
  int order[3] = {0, 1, 2};
  // next_permutation runs through all six orders only because the array starts sorted. Freeing the
  // guard at the end of each round merges everything back, so each round starts from one free
  // block.
  do {
    void* p[3];
    for (void*& q : p) q = core_MemAlloc(64);
    void* guard = core_MemAlloc(64);  // keeps the three apart from the free rest
    for (int i : order) core_MemFree(p[i]);
    const kwHeapBlock* first = core_MemFirstBlock();
    EXPECT_EQ(0u, Head(first).tag & KW_HEAP_IN_USE);
    // Each merge turns the upper block's header into payload: three payloads of 64 and two
    // swallowed headers make 256.
    EXPECT_EQ(3u * 64 + 2 * 32, Head(first).size) << order[0] << order[1] << order[2];
    EXPECT_EQ(Header(guard), Head(first).next);
    EXPECT_EQ(first, core_MemRover());
    EXPECT_EQ(1, core_MemCheck());
    core_MemFree(guard);
  } while (std::next_permutation(order, order + 3));
}

TEST_F(EngineHeap, FreeingTheBlockAboveTheFirstLeavesTheFirstAlone) {
  void* first = core_MemAlloc(64);
  void* second = core_MemAlloc(64);
  core_MemFree(second);
  EXPECT_EQ(KW_HEAP_MARKER | KW_HEAP_FIRST | KW_HEAP_IN_USE, Head(Header(first)).tag);
  EXPECT_EQ(64u, Head(Header(first)).size);
  // The second block merges with the free rest above it, giving 4032 - 96 = 3936, while the first
  // block, in use, must not be drawn in.
  EXPECT_EQ(4032u - 64 - 32, Head(Head(Header(first)).next).size);
  core_MemFree(first);
}

TEST_F(EngineHeap, RoverStopsBeforeTheSentinelWhenTheLastBlockGoes) {
  void* a = core_MemAlloc(64);
  void* rest = core_MemAlloc(4032 - 64 - 32);  // the remaining block, whole
  // With nothing free left, the rover rests on the last real block even though it is in use; it
  // must not land on the sentinel.
  EXPECT_EQ(Header(rest), core_MemRover());
  EXPECT_EQ(Head(core_MemEndBlock()).previous, core_MemRover());
  EXPECT_EQ(0u, Stats().freeBytes);
  core_MemFree(a);
  EXPECT_EQ(Header(a), core_MemRover());  // a release below the rover moves it down
  core_MemFree(rest);
}

TEST_F(EngineHeap, ExhaustionIsReportedAndEndsTheProcess) {
  // In this style the child process runs the test again from its start, so the two allocations
  // that fill the heap happen there as well.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  core_MemAlloc(64);
  core_MemAlloc(4032 - 64 - 32);
  auto exhaust = [] {
    // RecordReport only stores the text in memory, which is lost with the child. This handler
    // prints it, since a death test matches what reaches stderr.
    kwSetErrorHandler([](const char* text) { fprintf(stderr, "handler got: %s", text); });
    core_MemAlloc(1);
  };
  // The message gives the rounded size: a request for 1 byte is reported as 32.
  EXPECT_DEATH(exhaust(), "handler got: Memory error, impossible d'allouer 32 bytes");
  EXPECT_DEATH(core_MemAlloc(8192), "impossible d'allouer 8192 bytes");
  EXPECT_DEATH(core_MemAlloc((size_t)1 << 40), "exhausted");
  // The two blocks were never kept for release, so the heap is formatted afresh for TearDown.
  core_MemShutdown();
  ASSERT_EQ(1, core_MemInit(area_, area_ + kSize));
}

TEST_F(EngineHeap, PointersThatAreNotBlocksInUseAreIgnored) {
  void* a = core_MemAlloc(64);
  void* b = core_MemAlloc(64);
  int onStack = 0;
  core_MemFree(nullptr);
  core_MemFree(&onStack);
  core_MemFree(area_ + sizeof area_ - 64);  // past the heap's end
  core_MemFree(static_cast<char*>(a) + 8);  // not a block start
  EXPECT_TRUE(g_reports.empty());
  core_MemFree(a);
  // Block b stops the freed block from merging upward, so its header is still there to be found.
  // This release is therefore reported, whereas the foreign pointers above are ignored in silence.
  core_MemFree(a);  // second release
  EXPECT_EQ(1u, g_reports.size());
  EXPECT_EQ(1, core_MemCheck());
  EXPECT_EQ(64u, core_MemSize(b));
  EXPECT_EQ(0u, core_MemSize(nullptr));
  EXPECT_EQ(0u, core_MemSize(&onStack));
  core_MemFree(b);
  EXPECT_EQ(1, Stats().blocks);
}

TEST_F(EngineHeap, MixedTrafficKeepsBlocksDisjointAndTheChainSound) {
  ASSERT_EQ(1, core_MemInit(area_, area_ + sizeof area_));
  std::mt19937 rng(1234);  // fixed seed
  struct Live {
    unsigned char* p;
    size_t n;
    unsigned char fill;
  };
  std::vector<Live> live;
  for (int step = 0; step < 4000; step++) {
    // An empty list always grows, which also keeps the modulo by live.size() below from dividing
    // by zero.
    bool grow = live.empty() || (rng() % 100 < 55 && live.size() < 200);
    if (grow) {
      core_MemSetTopDown(rng() % 3 == 0);
      size_t n = 1 + rng() % 300;
      Live l{static_cast<unsigned char*>(core_MemAlloc(n)), n, (unsigned char)rng()};
      ASSERT_GE(core_MemSize(l.p), n);
      memset(l.p, l.fill, core_MemSize(l.p));  // the slack is the caller's too
      live.push_back(l);
    } else {
      size_t i = rng() % live.size();
      // Any other block or header written over this one would change the fill byte, so an overlap
      // shows up when the block is released.
      for (size_t k = 0; k < live[i].n; k++) ASSERT_EQ(live[i].fill, live[i].p[k]) << "overlap at step " << step;
      core_MemFree(live[i].p);
      live.erase(live.begin() + i);
    }
    ASSERT_EQ(1, core_MemCheck()) << "step " << step;
  }
  core_MemSetTopDown(0);
  for (const Live& l : live) core_MemFree(l.p);
  EXPECT_EQ(1, Stats().blocks);
}

TEST_F(EngineHeap, FourThreadsShareTheHeap) {
  ASSERT_EQ(1, core_MemInit(area_, area_ + sizeof area_));
  auto worker = [](int id) {
    std::vector<unsigned char*> mine;
    for (int i = 0; i < 3000; i++) {
      // Sixteen blocks for each of four threads, at 64 + 32 bytes each, come to at most 6144
      // bytes, far below the 64 KB heap, so running out cannot end the process.
      if (mine.size() < 16 && (i % 3 != 2)) {
        if (id == 0) core_MemSetTopDown(i & 1);  // direction flips must not break others
        unsigned char* p = static_cast<unsigned char*>(core_MemAlloc(48));
        memset(p, id + 1, 48);
        mine.push_back(p);
      } else if (!mine.empty()) {
        unsigned char* p = mine.back();
        mine.pop_back();
        for (int k = 0; k < 48; k++)
          if (p[k] != id + 1) ADD_FAILURE() << "block shared between threads";
        core_MemFree(p);
      }
    }
    for (unsigned char* p : mine) core_MemFree(p);
  };
  std::vector<std::thread> threads;
  for (int id = 0; id < 4; id++) threads.emplace_back(worker, id);
  for (std::thread& t : threads) t.join();
  core_MemSetTopDown(0);
  EXPECT_EQ(1, Stats().blocks);
}

TEST_F(EngineHeap, TopDownTakingTheRoverWholeMovesTheRoverOn) {
  void* low = core_MemAlloc(64);
  // This takes 3840 of the 3936 bytes left; the remaining 96 are a header and a free payload of
  // 64.
  void* rest = core_MemAlloc(4032 - 64 - 32 - 96);  // leaves a free block of 64 at the top
  void* top = core_MemAlloc(64);
  core_MemFree(low);  // the rover comes down to the free bottom block
  ASSERT_EQ(Header(low), core_MemRover());
  core_MemFree(top);
  core_MemSetTopDown(1);
  void* a = core_MemAlloc(64);  // the top block, whole
  void* b = core_MemAlloc(32);  // the rover's block: too small to split, handed out whole
  core_MemSetTopDown(0);
  EXPECT_EQ(top, a);
  EXPECT_EQ(low, b);
  EXPECT_EQ(64u, core_MemSize(b));
  // The rover stood on the low block just handed out. The blocks above it are in use too, so it
  // goes on to the last one.
  EXPECT_EQ(Header(a), core_MemRover()) << "the rover moves on, to the block before the sentinel";
  EXPECT_EQ(1, core_MemCheck());
  core_MemFree(a);
  core_MemFree(b);
  core_MemFree(rest);
  EXPECT_EQ(1, Stats().blocks);
}

// The block functions serve any range, not only the heap's: the memory banks
// keep their own chains.
TEST(BlockChain, ASecondChainIsIndependentOfTheHeap) {
  alignas(32) static unsigned char area[2048];
  kwBlockChain chain;
  EXPECT_EQ(0, kwBlockChainFormat(&chain, area, area + 64));
  // A refused range leaves the chain empty, with a null base, and taking from it then gives null.
  EXPECT_EQ(nullptr, chain.base);
  EXPECT_EQ(nullptr, kwBlockChainTakeUpward(&chain, 32));
  EXPECT_EQ(0, kwBlockChainFormat(nullptr, area, area + sizeof area));
  ASSERT_EQ(1, kwBlockChainFormat(&chain, area + 1, area + sizeof area));
  EXPECT_EQ(static_cast<void*>(area + 32), chain.base);
  // A size too large for a block rounds to 0, which cannot be confused with a real result because
  // a request for 0 rounds to 32.
  EXPECT_EQ(0u, kwBlockRound((size_t)1 << 33));
  EXPECT_EQ(32u, kwBlockRound(0));
  EXPECT_EQ(64u, kwBlockRound(33));

  void* up = kwBlockChainTakeUpward(&chain, 64);
  void* down = kwBlockChainTakeTopDown(&chain, 128);
  EXPECT_EQ(static_cast<void*>(area + 64), up);
  EXPECT_EQ(static_cast<void*>(area + sizeof area - 32 - 128), down);
  EXPECT_EQ(static_cast<const kwHeapBlock*>(up) - 1, kwBlockChainFind(&chain, up));
  EXPECT_EQ(nullptr, kwBlockChainFind(&chain, static_cast<char*>(up) + 4));
  EXPECT_EQ(nullptr, kwBlockChainFind(&chain, area + sizeof area));
  EXPECT_EQ(0, core_MemOwns(up)) << "not the heap's";
  EXPECT_EQ(nullptr, kwBlockChainTakeUpward(&chain, 4096)) << "no fit: null, no report";
  EXPECT_EQ(nullptr, kwBlockChainTakeTopDown(&chain, 4096));
  kwHeapStats s;
  kwBlockChainGetStats(&chain, &s);
  EXPECT_EQ(3, s.blocks);
  EXPECT_EQ(2, s.usedBlocks);
  EXPECT_EQ(1, kwBlockChainCheck(&chain));

  kwBlockChainGive(&chain, kwBlockChainFind(&chain, up));
  kwBlockChainGive(&chain, kwBlockChainFind(&chain, down));
  kwBlockChainGetStats(&chain, &s);
  EXPECT_EQ(1, s.blocks);
  // The trimmed start costs 32 bytes and the two headers 64, so 2048 - 96 = 1952 are free once
  // both blocks have merged back.
  EXPECT_EQ((size_t)(sizeof area - 32 - 64), s.freeBytes);
  EXPECT_EQ(chain.base, chain.rover);
  EXPECT_EQ(1, kwBlockChainCheck(&chain));
}

struct Probe : core_cHeapObject {
  int value = 7;
};

TEST_F(EngineHeap, EngineObjectsLiveInTheEngineHeap) {
  Probe* one = new Probe;
  Probe* many = new Probe[3];
  EXPECT_TRUE(core_MemOwns(one));
  EXPECT_TRUE(core_MemOwns(many));
  EXPECT_EQ(7, many[2].value);
  // The object, the array and the free rest.
  EXPECT_EQ(3, Stats().blocks);
  delete one;
  delete[] many;
  EXPECT_EQ(1, Stats().blocks);
  alignas(Probe) unsigned char place[sizeof(Probe)];
  // An operator new declared in a class hides the global placement form, so the base has to offer
  // one that returns the given address unchanged.
  Probe* placed = new (place) Probe;
  EXPECT_EQ(static_cast<void*>(place), placed);
}

// Gives Update and Init bodies so that a task can be created and deleted on its own.
struct Sketch : pum_cTask {
  Sketch() : pum_cTask(nullptr, "sketch", nullptr) {}
  void Update() override {}
  bool Init(bool) override { return true; }
};

// What the heap holds back (a block freed, a header) is poisoned for the
// sanitizer: each read below reports there and then, whatever the bytes left.
TEST_F(EngineHeap, AReadOfAFreedEngineObjectReportsAtOnce) {
  if (!core_MemPoisons()) GTEST_SKIP() << "a build without AddressSanitizer does not poison the heap";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    void (*read)();
  } cases[] = {
      {"a task", [] {
         // The volatile read keeps the compiler from dropping the access to the deleted task.
         Sketch* task = new Sketch;
         delete task;
         fprintf(stderr, "read %d\n", *static_cast<volatile uint8_t*>(&task->active));
       }},
      {"a parameter list", [] {
         core_cParamList* list = new core_cParamList;
         delete list;
         fprintf(stderr, "read %d\n", list->Count());
       }},
      {"a string's buffer", [] {
         const volatile char* gone = nullptr;
         {
           // The inner scope destroys the string and releases its buffer, while the raw pointer
           // outlives it.
           core_cString text("short");
           gone = text.GetText();
         }
         fprintf(stderr, "read %c\n", gone[0]);
       }},
      {"the header before a block in use", [] {
         volatile uint8_t* p = static_cast<uint8_t*>(core_MemAlloc(64));
         // The payload follows its 32-byte header directly, so index -32 is the header's first
         // byte.
         fprintf(stderr, "read %d\n", p[-32]);
       }},
      {"the header after a block in use", [] {
         volatile uint8_t* p = static_cast<uint8_t*>(core_MemAlloc(64));
         // Index 64 is the first byte past the payload, where the next block's header starts; here
         // a write must report as well.
         p[64] = 1;
       }},
  };
  for (const Case& c : cases) EXPECT_DEATH(c.read(), "AddressSanitizer: use-after-poison") << c.what;
  // Nothing was freed here, in this process.
  EXPECT_EQ(1, Stats().blocks);
}

// Uses no fixture, since the heap must be absent at the start. A release without a heap must not
// create one; only the allocation does.
TEST(HeapWithoutSetUp, FirstAllocationSetsUpADefaultHeap) {
  core_MemShutdown();
  int local = 0;
  core_MemFree(&local);  // no heap: nothing happens
  EXPECT_FALSE(core_MemHasHeap());
  void* p = core_MemAlloc(10);
  EXPECT_TRUE(core_MemHasHeap());
  EXPECT_TRUE(core_MemOwns(p));
  core_MemFree(p);
  EXPECT_EQ(1, core_MemCheck());
  core_MemShutdown();
}

}  // namespace
