// Engine heap and the engine mutex.
#include "engine/framework/heap.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "engine/framework/config.h"
#include "engine/framework/debug.h"

// AddressSanitizer cannot see inside the heap's one big range: under it a free
// block (header and payload) and every header of a block in use are poisoned,
// and a block handed out is opened for exactly its payload (sizes and payloads
// are 32-byte multiples, whole shadow granules). The functions that read and
// link headers are the heap's own and go unchecked (KW_HEAP_OWN). Elsewhere all
// of it compiles to nothing.
#if defined(__SANITIZE_ADDRESS__)
#define KW_HEAP_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KW_HEAP_POISONING 1
#endif
#endif
#ifdef KW_HEAP_POISONING
#include <sanitizer/asan_interface.h>
#define KW_HEAP_OWN __attribute__((no_sanitize_address))
#define KW_HEAP_CLOSE(at, bytes) ASAN_POISON_MEMORY_REGION(at, bytes)
#define KW_HEAP_OPEN(at, bytes) ASAN_UNPOISON_MEMORY_REGION(at, bytes)
#else
#define KW_HEAP_POISONING 0
#define KW_HEAP_OWN
#define KW_HEAP_CLOSE(at, bytes) ((void)(at), (void)(bytes))
#define KW_HEAP_OPEN(at, bytes) ((void)(at), (void)(bytes))
#endif

namespace {

std::recursive_mutex& EngineMutex() {
  static std::recursive_mutex mutex;  // built on first use, before any static user
  return mutex;
}

struct HeapState {
  kwBlockChain chain = {nullptr, nullptr, nullptr};  // base null while no heap exists
  uint8_t direction = 0;                             // 0 first-fit upward, 1 top-down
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
const uint32_t kMarkerMask = 0x00FFFFFFu;

KW_HEAP_OWN inline bool InUse(const kwHeapBlock* b) { return (b->tag & KW_HEAP_IN_USE) != 0; }
KW_HEAP_OWN inline char* Payload(kwHeapBlock* b) { return reinterpret_cast<char*>(b) + kHeader; }
KW_HEAP_OWN inline bool HasMarker(const kwHeapBlock* b) { return (b->tag & kMarkerMask) == KW_HEAP_MARKER; }

void RetireSystemBlock() {
  if (g_systemBlock) RetiredBlocks().push_back(g_systemBlock);
  g_systemBlock = nullptr;
}

// The rover moves to the first block after b that is not in use, or to the
// block just before the sentinel.
KW_HEAP_OWN void AdvanceRover(kwBlockChain* chain, kwHeapBlock* b) {
  kwHeapBlock* n = b->next;
  while (n != chain->last && InUse(n)) n = n->next;
  chain->rover = n == chain->last ? chain->last->previous : n;
}

// Links a new block of the given size right after b.
KW_HEAP_OWN kwHeapBlock* LinkAfter(kwHeapBlock* b, char* at, uint32_t size) {
  kwHeapBlock* fresh = reinterpret_cast<kwHeapBlock*>(at);
  fresh->tag = KW_HEAP_MARKER;
  fresh->size = size;
  fresh->previous = b;
  fresh->next = b->next;
  b->next->previous = fresh;
  b->next = fresh;
  return fresh;
}

// a takes in its next block b (a's payload then runs over b's header).
KW_HEAP_OWN void Absorb(kwHeapBlock* a, kwHeapBlock* b) {
  a->size += b->size + kHeader;
  a->next = b->next;
  a->next->previous = a;
}

// No caller checks for null: report, then stop before a bad block is used.
[[noreturn]] void Exhausted(uint64_t n) {
  int bytes = (int)(n > 0x7FFFFFFF ? 0x7FFFFFFF : n);
  core_Assert(false, "Memory error, impossible d'allouer %d bytes\n", bytes);
  fprintf(stderr, "fatal: engine heap exhausted: Memory error, impossible d'allouer %d bytes\n", bytes);
  fflush(stderr);
  abort();
}

// Heap for callers that allocate before start-up has set one up (tests, tools).
void EnsureHeap() {
  if (!g_heap.chain.base) core_MemInitSystem(KW_HEAP_DEFAULT_BYTES);
  if (!g_heap.chain.base) {
    fprintf(stderr, "fatal: no engine heap could be set up\n");
    abort();
  }
}

void* Alloc(size_t size) {
  core_cEngineLock lock;
  EnsureHeap();
  uint32_t n = kwBlockRound(size);
  if (n == 0) Exhausted(size);
  void* p = g_heap.direction == 0 ? kwBlockChainTakeUpward(&g_heap.chain, n)
                                  : kwBlockChainTakeTopDown(&g_heap.chain, n);
  if (!p) Exhausted(n);
  return p;
}

}  // namespace

uint32_t kwBlockRound(size_t size) {
  if (size > 0xFFFFFFFFu - kAlign) return 0;
  // A zero-byte block would have its payload on the next header.
  return size == 0 ? kAlign : (uint32_t)((size + kAlign - 1) & ~(size_t)(kAlign - 1));
}

KW_HEAP_OWN int kwBlockChainFormat(kwBlockChain* chain, void* start, void* end) {
  if (!chain) return 0;
  *chain = kwBlockChain{nullptr, nullptr, nullptr};
  uintptr_t first = (reinterpret_cast<uintptr_t>(start) + kAlign - 1) & ~(uintptr_t)(kAlign - 1);
  uintptr_t stop = reinterpret_cast<uintptr_t>(end) & ~(uintptr_t)(kAlign - 1);
  if (!start || !end || stop < first || stop - first < 3 * kHeader) return 0;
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
  chain->base = chain->rover = b;
  chain->last = e;
  KW_HEAP_CLOSE(b, stop - first);
  return 1;
}

KW_HEAP_OWN void* kwBlockChainTakeUpward(kwBlockChain* chain, uint32_t n) {
  if (!chain || !chain->base) return nullptr;
  kwHeapBlock* b = chain->rover;
  while (b != chain->last && (InUse(b) || b->size < n)) b = b->next;
  if (b == chain->last) return nullptr;
  b->tag |= KW_HEAP_IN_USE;
  if ((uint64_t)b->size > (uint64_t)n + kHeader) {
    LinkAfter(b, Payload(b) + n, b->size - n - kHeader);
    b->size = n;
  }
  if (b == chain->rover) AdvanceRover(chain, b);
  KW_HEAP_OPEN(Payload(b), b->size);
  return Payload(b);
}

KW_HEAP_OWN void* kwBlockChainTakeTopDown(kwBlockChain* chain, uint32_t n) {
  if (!chain || !chain->base) return nullptr;
  kwHeapBlock* b = chain->last->previous;
  while (b && (InUse(b) || b->size < n)) b = b->previous;
  if (!b) return nullptr;
  kwHeapBlock* given = b;
  if ((uint64_t)b->size > (uint64_t)n + kHeader) {
    // The top of the payload: the new block's payload ends where b's did.
    given = LinkAfter(b, reinterpret_cast<char*>(b) + b->size - n, n);
    b->size -= n + kHeader;
  }
  if (given == chain->rover) AdvanceRover(chain, given);
  given->tag |= KW_HEAP_IN_USE;
  KW_HEAP_OPEN(Payload(given), given->size);
  return Payload(given);
}

kwHeapBlock* kwBlockChainFind(const kwBlockChain* chain, const void* pointer) {
  if (!pointer || !chain || !chain->base) return nullptr;
  uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
  uintptr_t lo = reinterpret_cast<uintptr_t>(chain->base) + kHeader;
  uintptr_t hi = reinterpret_cast<uintptr_t>(chain->last);
  if (p < lo || p >= hi || (p & (kAlign - 1)) != 0) return nullptr;
  return reinterpret_cast<kwHeapBlock*>(p - kHeader);
}

KW_HEAP_OWN kwHeapBlock kwBlockHeader(const kwHeapBlock* block) {
  core_cEngineLock lock;
  kwHeapBlock copy = {};
  if (!block) return copy;
  // Field by field: a memcpy would be checked by the sanitizer's own copy.
  copy.tag = block->tag;
  copy.size = block->size;
  copy.previous = block->previous;
  copy.next = block->next;
  return copy;
}

KW_HEAP_OWN void kwBlockChainGive(kwBlockChain* chain, kwHeapBlock* h) {
  if (!chain || !h) return;
  h->tag &= ~KW_HEAP_IN_USE;
  KW_HEAP_CLOSE(Payload(h), h->size);  // merged headers below were closed already
  if (h < chain->rover) chain->rover = h;
  kwHeapBlock* next = h->next;
  if (next != chain->last && !InUse(next)) Absorb(h, next);
  kwHeapBlock* prev = h->previous;
  if (h != chain->base && !InUse(prev)) {
    Absorb(prev, h);
    if (prev < chain->rover) chain->rover = prev;
  }
}

KW_HEAP_OWN void kwBlockChainGetStats(const kwBlockChain* chain, kwHeapStats* stats) {
  if (!stats) return;
  *stats = kwHeapStats();
  if (!chain) return;
  for (kwHeapBlock* b = chain->base; b && b != chain->last; b = b->next) {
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

KW_HEAP_OWN int kwBlockChainCheck(const kwBlockChain* chain) {
  if (!chain || !chain->base || !chain->last) return 0;
  bool roverSeen = false;
  kwHeapBlock* prev = nullptr;
  for (kwHeapBlock* b = chain->base; b; prev = b, b = b->next) {
    if (b->previous != prev) return 0;
    if (b == chain->rover) roverSeen = true;
    if (b == chain->last) return b->next == nullptr && b->size == 0 && !InUse(b) && roverSeen;
    if (!HasMarker(b)) return 0;
    if (((b->tag & KW_HEAP_FIRST) != 0) != (b == chain->base)) return 0;
    if (Payload(b) + b->size != reinterpret_cast<char*>(b->next)) return 0;
    if (!InUse(b) && !roverSeen) return 0;  // free block below the rover
    if (!InUse(b) && b->next != chain->last && !InUse(b->next)) return 0;
  }
  return 0;
}

void kwEngineLock() { EngineMutex().lock(); }
void kwEngineUnlock() { EngineMutex().unlock(); }

int core_MemInit(void* start, void* end) {
  core_cEngineLock lock;
  RetireSystemBlock();
  g_heap = HeapState();
  if (!kwBlockChainFormat(&g_heap.chain, start, end)) {
    core_Assert(false, "Memory error, heap range too small\n");
    return 0;
  }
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
  // The range goes back to whoever gave it (a static area may serve again).
  const kwBlockChain& c = g_heap.chain;
  if (c.base) KW_HEAP_OPEN(c.base, reinterpret_cast<char*>(c.last + 1) - reinterpret_cast<char*>(c.base));
  RetireSystemBlock();
  for (void* block : RetiredBlocks()) free(block);
  RetiredBlocks().clear();
  g_heap = HeapState();
}

int core_MemHasHeap() {
  core_cEngineLock lock;
  return g_heap.chain.base != nullptr;
}

void* core_MemAlloc(size_t size) { return Alloc(size); }
void* core_MemNew(size_t size) { return Alloc(size); }

KW_HEAP_OWN void core_MemFree(void* pointer) {
  core_cEngineLock lock;
  kwHeapBlock* h = kwBlockChainFind(&g_heap.chain, pointer);
  if (!h) return;
  if (!HasMarker(h) || !InUse(h)) {
    // Freeing it again would merge a free block twice and break the chain.
    core_Assert(false, "Memory error, block %p is not in use\n", pointer);
    return;
  }
  kwBlockChainGive(&g_heap.chain, h);
}

KW_HEAP_OWN unsigned core_MemSize(const void* pointer) {
  core_cEngineLock lock;
  kwHeapBlock* h = kwBlockChainFind(&g_heap.chain, pointer);
  return h && HasMarker(h) ? h->size : 0;
}

void core_MemSetTopDown(int flag) {
  core_cEngineLock lock;
  g_heap.direction = flag ? 1 : 0;
}

int core_MemPoisons() { return KW_HEAP_POISONING; }

int core_MemOwns(const void* pointer) {
  core_cEngineLock lock;
  const kwBlockChain& c = g_heap.chain;
  if (!pointer || !c.base) return 0;
  return pointer >= static_cast<const void*>(c.base) && pointer < static_cast<const void*>(c.last + 1);
}

void core_MemGetStats(kwHeapStats* stats) {
  core_cEngineLock lock;
  kwBlockChainGetStats(&g_heap.chain, stats);
}

int core_MemCheck() {
  core_cEngineLock lock;
  return kwBlockChainCheck(&g_heap.chain);
}

const kwHeapBlock* core_MemFirstBlock() { return g_heap.chain.base; }
const kwHeapBlock* core_MemRover() { return g_heap.chain.rover; }
const kwHeapBlock* core_MemEndBlock() { return g_heap.chain.last; }
