// Memory banks over blocks of the system heap, in the engine heap's block format.
#include "engine/framework/memory_bank.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/framework/config.h"

namespace {

const uint32_t kAlign = KW_HEAP_ALIGN;
const uint32_t kHeader = sizeof(kwHeapBlock);

kwBank gBanks[kwBANK_MAX];
void* gBlocks[kwBANK_MAX] = {nullptr, nullptr};
uint32_t gCount = 0;
int gHeapHost = -1;

// A block the engine heap was put over stays reachable until shutdown: objects of that
// heap may outlive a second kwBanksInit.
std::vector<void*>& RetiredBlocks() {
  static std::vector<void*>* blocks = new std::vector<void*>;
  return *blocks;
}

bool ValidIndex(int i) { return i >= 0 && i < kwBANK_MAX; }
bool IsSet(int i) { return ValidIndex(i) && gBanks[i].base != nullptr; }
inline bool InUse(const kwHeapBlock* b) { return (b->tag & KW_HEAP_IN_USE) != 0; }
inline char* Payload(kwHeapBlock* b) { return reinterpret_cast<char*>(b) + kHeader; }

void Problem(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// The rover moves to the first block after b that is not in use, or to the block just
// before the end sentinel.
void AdvanceRover(kwBank& bank, kwHeapBlock* b) {
  kwHeapBlock* n = b->next;
  while (n != bank.last && InUse(n)) n = n->next;
  bank.rover = n == bank.last ? bank.last->previous : n;
}

uint32_t RoundRequest(size_t size) {
  return size == 0 ? kAlign : (uint32_t)((size + kAlign - 1) & ~(size_t)(kAlign - 1));
}

void ReleaseBlocks() {
  for (int i = 0; i < kwBANK_MAX; ++i) {
    if (gBlocks[i]) {
      if (i == gHeapHost)
        RetiredBlocks().push_back(gBlocks[i]);
      else
        std::free(gBlocks[i]);
    }
    gBlocks[i] = nullptr;
    gBanks[i] = kwBank();
  }
  gHeapHost = -1;
  gCount = 0;
}

// The heap's own allocator serves the bank it lives in; a full heap gives null here
// instead of ending the program.
void* HeapHostAlloc(size_t size, bool report) {
  core_cEngineLock lock;
  kwHeapStats stats;
  core_MemGetStats(&stats);
  if (size > 0xFFFFFFFFu - kAlign || stats.largestFree < RoundRequest(size)) {
    if (report) Problem("\nkwAllocHead no suitable block");
    return nullptr;
  }
  return core_MemAlloc(size);
}

}  // namespace

int kwBankIsSet(const kwBankConfig* config) { return config != nullptr; }

int kwBanksInit(const kwBankConfig* config) {
  if (!config || config->count > (uint32_t)kwBANK_MAX) return 0;
  core_cEngineLock lock;
  ReleaseBlocks();
  gCount = config->count;
  for (uint32_t i = 0; i < gCount; ++i) {
    size_t size = config->size[i];
    void* block = size ? std::malloc(size) : nullptr;
    if (!block) return 0;
    gBlocks[i] = block;
    kwBankFormat((int)i, block, static_cast<char*>(block) + size);
    if (!gBanks[i].base) return 0;
  }
  return 1;
}

void kwBanksShutdown() {
  core_cEngineLock lock;
  ReleaseBlocks();
  for (void* block : RetiredBlocks()) std::free(block);
  RetiredBlocks().clear();
}

void* kwBankBase(int i) { return ValidIndex(i) ? gBlocks[i] : nullptr; }

size_t kwBankSize(int i) { return IsSet(i) ? gBanks[i].size : 0; }

void kwBankFormat(int i, void* start, void* end) {
  if (!ValidIndex(i)) return;
  core_cEngineLock lock;
  kwBank& bank = gBanks[i];
  bank = kwBank();
  uintptr_t first = (reinterpret_cast<uintptr_t>(start) + kAlign - 1) & ~(uintptr_t)(kAlign - 1);
  uintptr_t stop = reinterpret_cast<uintptr_t>(end) & ~(uintptr_t)(kAlign - 1);
  if (!start || !end || stop < first || stop - first < 3 * kHeader) return;
  // Sizes are 32-bit words: a larger range is used up to what they can describe.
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
  bank.base = bank.rover = b;
  bank.last = e;
  bank.size = stop - first;
  bank.mode = 0;
}

const kwBank* kwBankGet(int i) { return ValidIndex(i) ? &gBanks[i] : nullptr; }

void kwBankSetMode(int i, uint32_t mode) {
  if (ValidIndex(i)) gBanks[i].mode = mode;
}

void kwBankSetHeapHost(int i) { gHeapHost = ValidIndex(i) ? i : -1; }
int kwBankGetHeapHost() { return gHeapHost; }

void* kwAllocHead(int i, size_t size) {
  if (!IsSet(i)) {
    Problem("\nkwAlloc problem");
    return nullptr;
  }
  if (i == gHeapHost) return HeapHostAlloc(size, true);
  core_cEngineLock lock;
  kwBank& bank = gBanks[i];
  if (size > 0xFFFFFFFFu - kAlign) {
    Problem("\nkwAllocHead no suitable block");
    return nullptr;
  }
  uint32_t n = RoundRequest(size);
  kwHeapBlock* b = bank.rover;
  while (b != bank.last && (InUse(b) || b->size < n)) b = b->next;
  if (b == bank.last) {
    Problem("\nkwAllocHead no suitable block");
    return nullptr;
  }
  b->tag |= KW_HEAP_IN_USE;
  if (b->size > n + kHeader) {
    kwHeapBlock* rest = reinterpret_cast<kwHeapBlock*>(Payload(b) + n);
    rest->tag = KW_HEAP_MARKER;
    rest->size = b->size - n - kHeader;
    rest->previous = b;
    rest->next = b->next;
    b->next->previous = rest;
    b->next = rest;
    b->size = n;
  }
  if (b == bank.rover) AdvanceRover(bank, b);
  return Payload(b);
}

void* kwAllocTail(int i, size_t size) {
  if (!IsSet(i)) return nullptr;
  if (i == gHeapHost) return HeapHostAlloc(size, false);
  core_cEngineLock lock;
  kwBank& bank = gBanks[i];
  if (size > 0xFFFFFFFFu - kAlign) return nullptr;
  uint32_t n = RoundRequest(size);
  kwHeapBlock* b = bank.last->previous;
  while (b && (InUse(b) || b->size < n)) b = b->previous;
  if (!b) return nullptr;
  kwHeapBlock* given = b;
  if (b->size > n + kHeader) {
    given = reinterpret_cast<kwHeapBlock*>(reinterpret_cast<char*>(b) + b->size - n);
    given->tag = KW_HEAP_MARKER;
    given->size = n;
    given->previous = b;
    given->next = b->next;
    b->next->previous = given;
    b->next = given;
    b->size -= n + kHeader;
  }
  if (given == bank.rover) AdvanceRover(bank, given);
  given->tag |= KW_HEAP_IN_USE;
  return Payload(given);
}

void* kwAlloc(int i, size_t size) {
  if (!IsSet(i)) {
    Problem("\nkwAlloc problem");
    return nullptr;
  }
  return gBanks[i].mode == 0 ? kwAllocHead(i, size) : kwAllocTail(i, size);
}

void kwFree(int i, void* pointer) {
  if (!pointer || !IsSet(i)) return;
  if (i == gHeapHost) {
    core_MemFree(pointer);
    return;
  }
  core_cEngineLock lock;
  kwBank& bank = gBanks[i];
  uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
  uintptr_t lo = reinterpret_cast<uintptr_t>(bank.base) + kHeader;
  uintptr_t hi = reinterpret_cast<uintptr_t>(bank.last);
  if (p < lo || p >= hi || (p & (kAlign - 1)) != 0) return;
  kwHeapBlock* h = reinterpret_cast<kwHeapBlock*>(p - kHeader);
  if (!InUse(h)) return;
  h->tag &= ~KW_HEAP_IN_USE;
  if (h < bank.rover) bank.rover = h;
  kwHeapBlock* next = h->next;
  if (next != bank.last && !InUse(next)) {
    h->size += next->size + kHeader;
    h->next = next->next;
    h->next->previous = h;
  }
  kwHeapBlock* prev = h->previous;
  if (h != bank.base && prev && !InUse(prev)) {
    prev->size += h->size + kHeader;
    prev->next = h->next;
    prev->next->previous = prev;
    if (prev < bank.rover) bank.rover = prev;
  }
}
