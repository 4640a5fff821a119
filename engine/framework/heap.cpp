// Engine heap and the engine mutex.
#include "engine/framework/heap.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "engine/framework/config.h"
#include "engine/framework/debug.h"

namespace {

std::recursive_mutex& EngineMutex() {
  static std::recursive_mutex mutex;  // built on first use, before any static user
  return mutex;
}

struct HeapState {
  kwHeapBlock* base = nullptr;  // first block; null while no heap exists
  kwHeapBlock* rover = nullptr;
  kwHeapBlock* last = nullptr;  // end sentinel
  uint8_t direction = 0;        // 0 first-fit upward, 1 top-down
};
HeapState g_heap;

// System blocks under the current and earlier heaps. Objects of an earlier heap
// may outlive its replacement, so the blocks are freed only at shutdown.
void* g_systemBlock = nullptr;
std::vector<void*>& RetiredBlocks() {
  static std::vector<void*>* blocks = new std::vector<void*>;  // never destroyed: stays reachable at exit
  return *blocks;
}

const uint32_t kAlign = KW_HEAP_ALIGN;
const uint32_t kHeader = sizeof(kwHeapBlock);

inline bool InUse(const kwHeapBlock* b) { return (b->tag & KW_HEAP_IN_USE) != 0; }
inline bool IsEnd(const kwHeapBlock* b) { return b == g_heap.last; }
inline char* Payload(kwHeapBlock* b) { return reinterpret_cast<char*>(b) + kHeader; }

void RetireSystemBlock() {
  if (g_systemBlock) RetiredBlocks().push_back(g_systemBlock);
  g_systemBlock = nullptr;
}

// The rover moves to the first block after b that is not in use, or to the
// block just before the sentinel.
void AdvanceRover(kwHeapBlock* b) {
  kwHeapBlock* n = b->next;
  while (!IsEnd(n) && InUse(n)) n = n->next;
  g_heap.rover = IsEnd(n) ? g_heap.last->previous : n;
}

// No caller checks for null: report, then stop before a bad block is used.
[[noreturn]] void Exhausted(uint64_t n) {
  int bytes = (int)(n > 0x7FFFFFFF ? 0x7FFFFFFF : n);
  core_Assert(false, "Memory error, impossible d'allouer %d bytes\n", bytes);
  fprintf(stderr, "fatal: engine heap exhausted: Memory error, impossible d'allouer %d bytes\n", bytes);
  fflush(stderr);
  abort();
}

void* AllocUpward(uint32_t n) {
  kwHeapBlock* b = g_heap.rover;
  while (!IsEnd(b) && (InUse(b) || b->size < n)) b = b->next;
  if (IsEnd(b)) Exhausted(n);
  b->tag |= KW_HEAP_IN_USE;
  if ((uint64_t)b->size > (uint64_t)n + kHeader) {
    kwHeapBlock* rest = reinterpret_cast<kwHeapBlock*>(Payload(b) + n);
    rest->tag = KW_HEAP_MARKER;
    rest->size = b->size - n - kHeader;
    rest->previous = b;
    rest->next = b->next;
    b->next->previous = rest;
    b->next = rest;
    b->size = n;
  }
  if (b == g_heap.rover) AdvanceRover(b);
  return Payload(b);
}

void* AllocTopDown(uint32_t n) {
  kwHeapBlock* b = g_heap.last->previous;
  while (b && (InUse(b) || b->size < n)) b = b->previous;
  if (!b) Exhausted(n);
  kwHeapBlock* given = b;
  if ((uint64_t)b->size > (uint64_t)n + kHeader) {
    given = reinterpret_cast<kwHeapBlock*>(reinterpret_cast<char*>(b) + b->size - n);
    given->tag = KW_HEAP_MARKER;
    given->size = n;
    given->previous = b;
    given->next = b->next;
    b->next->previous = given;
    b->next = given;
    b->size -= n + kHeader;
  }
  if (given == g_heap.rover) AdvanceRover(given);
  given->tag |= KW_HEAP_IN_USE;
  return Payload(given);
}

// The header of a pointer the current heap handed out, or null.
kwHeapBlock* BlockOf(const void* pointer) {
  if (!pointer || !g_heap.base) return nullptr;
  uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
  uintptr_t lo = reinterpret_cast<uintptr_t>(g_heap.base) + kHeader;
  uintptr_t hi = reinterpret_cast<uintptr_t>(g_heap.last);
  if (p < lo || p >= hi || (p & (kAlign - 1)) != 0) return nullptr;
  return reinterpret_cast<kwHeapBlock*>(p - kHeader);
}

// Heap for callers that allocate before start-up has set one up (tests, tools).
void EnsureHeap() {
  if (!g_heap.base) core_MemInitSystem(KW_HEAP_DEFAULT_BYTES);
  if (!g_heap.base) {
    fprintf(stderr, "fatal: no engine heap could be set up\n");
    abort();
  }
}

void* Alloc(size_t size) {
  core_cEngineLock lock;
  EnsureHeap();
  if (size > 0xFFFFFFFFu - kAlign) Exhausted(size);
  // A zero-byte block would have its payload on the next header.
  uint32_t n = size == 0 ? kAlign : (uint32_t)((size + kAlign - 1) & ~(size_t)(kAlign - 1));
  return g_heap.direction == 0 ? AllocUpward(n) : AllocTopDown(n);
}

}  // namespace

void kwEngineLock() { EngineMutex().lock(); }
void kwEngineUnlock() { EngineMutex().unlock(); }

int core_MemInit(void* start, void* end) {
  core_cEngineLock lock;
  RetireSystemBlock();
  uintptr_t first = (reinterpret_cast<uintptr_t>(start) + kAlign - 1) & ~(uintptr_t)(kAlign - 1);
  uintptr_t stop = reinterpret_cast<uintptr_t>(end) & ~(uintptr_t)(kAlign - 1);
  if (!start || !end || stop < first || stop - first < 3 * kHeader) {
    g_heap = HeapState();
    core_Assert(false, "Memory error, heap range too small\n");
    return 0;
  }
  // The size word is 32 bits: a larger range is used up to what it can describe.
  if (stop - first > 0xFFFFFFE0u) stop = first + 0xFFFFFFE0u;
  kwHeapBlock* b = reinterpret_cast<kwHeapBlock*>(first);
  kwHeapBlock* e = reinterpret_cast<kwHeapBlock*>(stop - kHeader);
  b->tag = KW_HEAP_MARKER | KW_HEAP_FIRST;
  b->size = (uint32_t)(stop - first) - 2 * kHeader;
  b->previous = nullptr;
  b->next = e;
  e->tag = KW_HEAP_MARKER | KW_HEAP_END;
  e->size = 0;
  e->previous = b;
  e->next = nullptr;
  g_heap.base = g_heap.rover = b;
  g_heap.last = e;
  g_heap.direction = 0;
  return 1;
}

int core_MemInitSystem(size_t bytes) {
  core_cEngineLock lock;
  void* block = malloc(bytes);
  if (!block) return 0;
  char* start = static_cast<char*>(block);
  if (!core_MemInit(start, start + bytes)) {
    free(block);
    return 0;
  }
  g_systemBlock = block;
  return 1;
}

void core_MemShutdown() {
  core_cEngineLock lock;
  RetireSystemBlock();
  for (void* block : RetiredBlocks()) free(block);
  RetiredBlocks().clear();
  g_heap = HeapState();
}

int core_MemHasHeap() {
  core_cEngineLock lock;
  return g_heap.base != nullptr;
}

void* core_MemAlloc(size_t size) { return Alloc(size); }
void* core_MemNew(size_t size) { return Alloc(size); }

void core_MemFree(void* pointer) {
  core_cEngineLock lock;
  kwHeapBlock* h = BlockOf(pointer);
  if (!h) return;
  if ((h->tag & 0x00FFFFFFu) != KW_HEAP_MARKER || !InUse(h)) {
    // Freeing it again would merge a free block twice and break the chain.
    core_Assert(false, "Memory error, block %p is not in use\n", pointer);
    return;
  }
  h->tag &= ~KW_HEAP_IN_USE;
  if (h < g_heap.rover) g_heap.rover = h;
  kwHeapBlock* next = h->next;
  if (!IsEnd(next) && !InUse(next)) {
    h->size += next->size + kHeader;
    h->next = next->next;
    h->next->previous = h;
  }
  kwHeapBlock* prev = h->previous;
  if (h != g_heap.base && !InUse(prev)) {
    prev->size += h->size + kHeader;
    prev->next = h->next;
    prev->next->previous = prev;
    if (prev < g_heap.rover) g_heap.rover = prev;
  }
}

unsigned core_MemSize(const void* pointer) {
  core_cEngineLock lock;
  kwHeapBlock* h = BlockOf(pointer);
  return h && (h->tag & 0x00FFFFFFu) == KW_HEAP_MARKER ? h->size : 0;
}

void core_MemSetTopDown(int flag) {
  core_cEngineLock lock;
  g_heap.direction = flag ? 1 : 0;
}

int core_MemOwns(const void* pointer) {
  core_cEngineLock lock;
  if (!pointer || !g_heap.base) return 0;
  return pointer >= static_cast<const void*>(g_heap.base) && pointer < static_cast<const void*>(g_heap.last + 1);
}

void core_MemGetStats(kwHeapStats* stats) {
  if (!stats) return;
  core_cEngineLock lock;
  *stats = kwHeapStats();
  for (kwHeapBlock* b = g_heap.base; b && !IsEnd(b); b = b->next) {
    stats->blocks++;
    if (InUse(b)) {
      stats->usedBlocks++;
      stats->usedBytes += b->size;
    } else {
      stats->freeBlocks++;
      stats->freeBytes += b->size;
      if (b->size > stats->largestFree) stats->largestFree = b->size;
    }
  }
}

int core_MemCheck() {
  core_cEngineLock lock;
  if (!g_heap.base || !g_heap.last) return 0;
  bool roverSeen = false;
  kwHeapBlock* prev = nullptr;
  for (kwHeapBlock* b = g_heap.base; b; prev = b, b = b->next) {
    if (b->previous != prev) return 0;
    if (b == g_heap.rover) roverSeen = true;
    if (IsEnd(b)) return b->next == nullptr && b->size == 0 && !InUse(b) && roverSeen;
    if ((b->tag & 0x00FFFFFFu) != KW_HEAP_MARKER) return 0;
    if (((b->tag & KW_HEAP_FIRST) != 0) != (b == g_heap.base)) return 0;
    if (Payload(b) + b->size != reinterpret_cast<char*>(b->next)) return 0;
    if (!InUse(b) && !roverSeen) return 0;  // free block below the rover
    if (!InUse(b) && !IsEnd(b->next) && !InUse(b->next)) return 0;
  }
  return 0;
}

const kwHeapBlock* core_MemFirstBlock() { return g_heap.base; }
const kwHeapBlock* core_MemRover() { return g_heap.rover; }
const kwHeapBlock* core_MemEndBlock() { return g_heap.last; }
