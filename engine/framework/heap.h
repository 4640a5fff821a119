// Engine heap: one contiguous range cut into 32-byte-aligned blocks with
// 32-byte headers in address order, served first-fit upward from a rover or
// first-fit from the top down. Also the one engine mutex, which every heap call
// takes so that worker threads may allocate too.
#pragma once

#include <cstddef>
#include <cstdint>

// Tag word of a block header: low 24 bits the marker, then the flags.
#define KW_HEAP_MARKER 0x00AAAAAAu
#define KW_HEAP_IN_USE 0x01000000u
#define KW_HEAP_FIRST 0x02000000u
#define KW_HEAP_END 0x04000000u

// Header directly before each payload; shared with the memory banks.
struct kwHeapBlock {
  uint32_t tag;           // marker and flags above
  uint32_t size;          // payload bytes, a multiple of 32
  kwHeapBlock* previous;  // null for the first block
  kwHeapBlock* next;      // null for the end sentinel
  uint8_t pad[32 - 8 - 2 * sizeof(void*)];  // keeps payloads 32-byte aligned
};
static_assert(sizeof(kwHeapBlock) == 32, "heap block header must be 32 bytes");

// A chain of blocks in this format over one range, with its own rover: the
// engine heap is one, each memory bank another. The kwBlockChain functions take
// no lock: callers hold the engine mutex.
struct kwBlockChain {
  kwHeapBlock* base;   // first block; null while the chain has no range
  kwHeapBlock* rover;  // block where the upward search starts
  kwHeapBlock* last;   // end sentinel
};

// A request rounded up to whole 32-byte units (32 for 0); 0 when the rounded
// size would not fit the 32-bit size word.
uint32_t kwBlockRound(size_t size);
// Lays one free first block and the end sentinel over [start, end), cut inward
// to 32-byte bounds. 1; 0 (chain left without range) when null or too small.
int kwBlockChainFormat(kwBlockChain* chain, void* start, void* end);
// Takes a free block for n bytes (n from kwBlockRound): first fit upward from
// the rover, or first fit from the top down. The payload; null when none fits.
void* kwBlockChainTakeUpward(kwBlockChain* chain, uint32_t n);
void* kwBlockChainTakeTopDown(kwBlockChain* chain, uint32_t n);
// Header of a payload pointer on a block boundary inside the chain's range;
// null otherwise (the tag is not examined).
kwHeapBlock* kwBlockChainFind(const kwBlockChain* chain, const void* pointer);
// A copy of a block's header, read under the engine mutex. Only the block
// functions touch headers in place: under AddressSanitizer every header and
// every free block is poisoned, so any other read of them reports.
kwHeapBlock kwBlockHeader(const kwHeapBlock* block);
// Gives a block in use back, merging it with free neighbours; the rover moves
// down to the merged block when it lay above.
void kwBlockChainGive(kwBlockChain* chain, kwHeapBlock* block);

// The one engine mutex (recursive). Guards the heap, the random generators and
// the parameter pool; any thread may take it.
void kwEngineLock();
void kwEngineUnlock();

// Holds the engine mutex for its scope.
class core_cEngineLock {
 public:
  core_cEngineLock() { kwEngineLock(); }
  ~core_cEngineLock() { kwEngineUnlock(); }
  core_cEngineLock(const core_cEngineLock&) = delete;
  core_cEngineLock& operator=(const core_cEngineLock&) = delete;
};

// Puts a new, empty heap over [start, end); a previous heap is forgotten (its
// blocks are not touched). 1 on success; 0 (no heap, reported through
// core_Assert) when the range cannot hold one block.
int core_MemInit(void* start, void* end);

// Puts a new heap over a block of the system heap of the given size, which the
// heap keeps and frees when it is replaced or shut down. 1, or 0 when the block
// cannot be had.
int core_MemInitSystem(size_t bytes);

// Forgets the current heap (no heap afterwards) and gives back a system block
// taken by core_MemInitSystem. Pointers of the old heap must not be used again.
void core_MemShutdown();

// 1 while a heap exists.
int core_MemHasHeap();

// A block of at least size bytes (rounded up to 32) in the current direction.
// With no heap yet, a heap of KW_HEAP_DEFAULT_BYTES is first taken from the
// system. Exhaustion is reported through core_Assert and ends the process: the
// result is never null.
void* core_MemAlloc(size_t size);

// The engine's operator new: the same as core_MemAlloc.
void* core_MemNew(size_t size);

// Gives a block back, merging it with free neighbours. Null, a pointer outside
// the current heap and a block not in use are ignored (the last is reported).
void core_MemFree(void* pointer);

// Payload size of the pointer's block (request rounded up plus any slack); 0 for
// null or a pointer that is not a block of the current heap.
unsigned core_MemSize(const void* pointer);

// 1: following allocations come from the top down; 0: first fit upward (the
// default). Stays until set again.
void core_MemSetTopDown(int flag);

// 1 when the pointer lies inside the current heap's range.
int core_MemOwns(const void* pointer);

// 1 in an AddressSanitizer build: a block freed stays poisoned until it is
// handed out again, headers always, so a use after free reports at once. 0
// elsewhere (the poisoning compiles to nothing).
int core_MemPoisons();

// Walk of a chain for tests and diagnostics (the end sentinel is not counted).
// All zero for a chain without range.
struct kwHeapStats {
  int blocks;        // blocks before the end sentinel
  int usedBlocks;
  int freeBlocks;
  size_t usedBytes;  // payload bytes in use
  size_t freeBytes;  // payload bytes free
  size_t largestFree;
};
void kwBlockChainGetStats(const kwBlockChain* chain, kwHeapStats* stats);
// 1 when the chain keeps its invariants (no gaps, no two free neighbours,
// nothing free below the rover, sentinel last); 0 otherwise or without range.
int kwBlockChainCheck(const kwBlockChain* chain);

// The same for the current heap (under the engine mutex).
void core_MemGetStats(kwHeapStats* stats);
int core_MemCheck();

// Heap internals for tests: first block, rover and end sentinel; null with no heap.
const kwHeapBlock* core_MemFirstBlock();
const kwHeapBlock* core_MemRover();
const kwHeapBlock* core_MemEndBlock();

// Base of engine classes: their new and delete go through the engine heap.
struct core_cHeapObject {
  static void* operator new(size_t size) { return core_MemNew(size); }
  static void* operator new[](size_t size) { return core_MemNew(size); }
  static void operator delete(void* pointer) { core_MemFree(pointer); }
  static void operator delete[](void* pointer) { core_MemFree(pointer); }
  // Placement forms stay usable on engine classes.
  static void* operator new(size_t, void* where) { return where; }
  static void* operator new[](size_t, void* where) { return where; }
  static void operator delete(void*, void*) {}
  static void operator delete[](void*, void*) {}
};
