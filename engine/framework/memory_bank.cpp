// Memory banks over blocks of the system heap, in the engine heap's block format.
#include "engine/framework/memory_bank.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/framework/config.h"
#include "platform/platform.h"

namespace {

// Runs up to two memory banks, each a block chain laid over one system heap allocation.
// kwBanksInit allocates and formats them; kwAlloc then picks the head or tail search by the bank's
// mode, and kwFree looks the block up in the chain before giving it back. The bank marked as heap
// host bypasses its chain: its requests go to the engine heap's allocator. Chain changes are made
// under the engine lock.
const uint32_t kHeader = sizeof(kwHeapBlock);

kwBank gBanks[kwBANK_MAX];
// The addresses malloc returned, kept apart from gBanks because kwBankFormat may put a bank over
// another range, and free needs the original pointer.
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

void Problem(const char* text) { kwPlatformTraceOutput(text); }

// Called with the engine lock held. The host's block is retired instead of freed, and gHeapHost is
// reset only after the loop that compares against it.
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

// The heap's own allocator serves the bank it lives in; a full heap gives null here.
void* HeapHostAlloc(size_t size, bool report) {
  void* p = kwHeapTryAlloc(size);
  if (!p && report) Problem("\nkwAllocHead no suitable block");
  return p;
}

}  // namespace

void* kwHeapTryAlloc(size_t size) {
  core_cEngineLock lock;  // no other thread may take the block between the walk and the allocation
  // The same default heap core_MemAlloc would set up for an early caller.
  if (!core_MemHasHeap() && !core_MemInitSystem(KW_HEAP_DEFAULT_BYTES)) return nullptr;
  uint32_t n = kwBlockRound(size);
  kwHeapStats stats;
  core_MemGetStats(&stats);
  // Checked beforehand because core_MemAlloc does not return null when nothing fits; a rounded
  // size of 0 is refused too.
  if (n == 0 || stats.largestFree < n) return nullptr;
  return core_MemAlloc(size);
}

int kwBankIsSet(const kwBankConfig* config) { return config != nullptr; }

int kwBanksInit(const kwBankConfig* config) {
  // A refused configuration leaves the present banks untouched, while a count of 0 releases them
  // and succeeds.
  if (!config || config->count > (uint32_t)kwBANK_MAX) return 0;
  // kwBankFormat takes this lock again in the loop, so it has to be re-entrant.
  core_cEngineLock lock;
  ReleaseBlocks();
  gCount = config->count;
  for (uint32_t i = 0; i < gCount; ++i) {
    size_t size = config->size[i];
    void* block = size ? std::malloc(size) : nullptr;
    if (!block) return 0;
    // Stored before formatting, so a block whose format fails is still released later.
    gBlocks[i] = block;
    kwBankFormat((int)i, block, static_cast<char*>(block) + size);
    if (!gBanks[i].base) return 0;
  }
  return 1;
}

void kwBanksShutdown() {
  core_cEngineLock lock;
  // Goes first, as it may add the host's block to the retired list freed next. No object of the
  // engine heap may be used afterwards.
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
  // Clears the mode as well, so kwBankSetMode has to follow formatting; a failed format leaves the
  // bank not set up.
  bank = kwBank();
  if (!kwBlockChainFormat(&bank, start, end)) return;
  // Measured between the first and last headers, plus the last header itself: with last 4080 bytes
  // after base and a 16-byte header, 4096.
  bank.size = (size_t)(reinterpret_cast<char*>(bank.last) - reinterpret_cast<char*>(bank.base)) + kHeader;
}

const kwBank* kwBankGet(int i) { return ValidIndex(i) ? &gBanks[i] : nullptr; }

void kwBankSetMode(int i, uint32_t mode) {
  if (ValidIndex(i)) gBanks[i].mode = mode;
}

// To be called after kwBanksInit, which resets the host to none.
void kwBankSetHeapHost(int i) { gHeapHost = ValidIndex(i) ? i : -1; }
int kwBankGetHeapHost() { return gHeapHost; }

void* kwAllocHead(int i, size_t size) {
  if (!IsSet(i)) {
    Problem("\nkwAlloc problem");
    return nullptr;
  }
  // The host bank has one allocator, so head and tail requests are served alike there.
  if (i == gHeapHost) return HeapHostAlloc(size, true);
  core_cEngineLock lock;
  uint32_t n = kwBlockRound(size);
  void* p = n ? kwBlockChainTakeUpward(&gBanks[i], n) : nullptr;
  if (!p) Problem("\nkwAllocHead no suitable block");
  return p;
}

void* kwAllocTail(int i, size_t size) {
  if (!IsSet(i)) return nullptr;
  if (i == gHeapHost) return HeapHostAlloc(size, false);
  core_cEngineLock lock;
  uint32_t n = kwBlockRound(size);
  return n ? kwBlockChainTakeTopDown(&gBanks[i], n) : nullptr;
}

void* kwAlloc(int i, size_t size) {
  if (!IsSet(i)) {
    Problem("\nkwAlloc problem");
    return nullptr;
  }
  // A full bank reports a line in head mode but returns null silently in tail mode.
  return gBanks[i].mode == 0 ? kwAllocHead(i, size) : kwAllocTail(i, size);
}

void kwFree(int i, void* pointer) {
  if (!pointer || !IsSet(i)) return;
  if (i == gHeapHost) {
    core_MemFree(pointer);
    return;
  }
  core_cEngineLock lock;
  kwHeapBlock* h = kwBlockChainFind(&gBanks[i], pointer);
  // A block that is already free is skipped, so giving it back twice changes nothing.
  if (h && (kwBlockHeader(h).tag & KW_HEAP_IN_USE) != 0) kwBlockChainGive(&gBanks[i], h);
}
