// Sound memory pools. Block links are byte offsets from the pool's first block
// so a header stays 16 bytes on a 64-bit machine.
#include "engine/sound/pool.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/sound/mikwin_local.h"

namespace {

constexpr uint32_t kMagic = 0xAAAAAA;
constexpr uint32_t kMagicMask = 0xFFFFFF;
constexpr uint32_t kInUse = 1u << 24;
constexpr uint32_t kFirst = 1u << 25;
constexpr uint32_t kSentinel = 1u << 26;
constexpr uint32_t kNoLink = 0xFFFFFFFFu;
// Blocks hold records with pointers and 64-bit fields: 8-byte granules keep
// every block aligned for them.
constexpr uintptr_t kGranule = 8;

struct BlockHeader {
  uint32_t flags;
  uint32_t size;
  uint32_t prev;
  uint32_t next;
};
static_assert(sizeof(BlockHeader) == kMikwinBlockHeaderBytes, "block header is 16 bytes");

struct Pool {
  uint8_t* areaStart;
  uint8_t* areaEnd;
  uint8_t* first;  // null: not set up
  uint32_t usable;
  BlockHeader* sentinel;
};

Pool g_pools[kMikwinPoolCount];
int g_currentPool = kMikwinPoolMusic;
alignas(16) uint8_t g_staticArea[kMikwinStaticPoolBytes];

bool validPool(int pool) { return pool >= 0 && pool < kMikwinPoolCount; }

BlockHeader* at(const Pool& p, uint32_t offset) {
  return offset == kNoLink ? nullptr : reinterpret_cast<BlockHeader*>(p.first + offset);
}

uint32_t offsetOf(const Pool& p, const BlockHeader* h) {
  return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(h) - p.first);
}

bool inUse(const BlockHeader* h) { return (h->flags & kInUse) != 0; }
bool isSentinel(const BlockHeader* h) { return (h->flags & kSentinel) != 0; }

// Merges `next` into `h`; both free, `next` directly after `h`.
void absorb(const Pool& p, BlockHeader* h, BlockHeader* next) {
  h->size += next->size + kMikwinBlockHeaderBytes;
  h->next = next->next;
  BlockHeader* after = at(p, next->next);
  if (after) after->prev = offsetOf(p, h);
}

// The header of a data address of this pool, null when it cannot be one.
BlockHeader* headerOf(const Pool& p, const void* data) {
  const uint8_t* d = static_cast<const uint8_t*>(data);
  if (d < p.first + kMikwinBlockHeaderBytes || d > reinterpret_cast<const uint8_t*>(p.sentinel)) return nullptr;
  if ((d - p.first) % kGranule != 0) return nullptr;
  BlockHeader* h = reinterpret_cast<BlockHeader*>(const_cast<uint8_t*>(d) - kMikwinBlockHeaderBytes);
  if ((h->flags & kMagicMask) != kMagic || isSentinel(h)) return nullptr;
  return h;
}

}  // namespace

int Mikwin_PoolInit(int pool, void* start, void* end) {
  if (!validPool(pool) || !start || !end) return 0;
  uintptr_t s = reinterpret_cast<uintptr_t>(start);
  uintptr_t e = reinterpret_cast<uintptr_t>(end);
  uintptr_t first = (s + kGranule - 1) & ~(kGranule - 1);
  uintptr_t last = e & ~(kGranule - 1);
  if (last <= first || last - first < 2 * kMikwinBlockHeaderBytes) return 0;
  if (last - first > 0xFFFFFFF0u) return 0;
  Pool& p = g_pools[pool];
  p.areaStart = static_cast<uint8_t*>(start);
  p.areaEnd = static_cast<uint8_t*>(end);
  p.first = reinterpret_cast<uint8_t*>(first);
  p.usable = static_cast<uint32_t>(last - first);
  BlockHeader* head = reinterpret_cast<BlockHeader*>(p.first);
  p.sentinel = reinterpret_cast<BlockHeader*>(p.first + p.usable - kMikwinBlockHeaderBytes);
  head->flags = kMagic | kFirst;
  head->size = p.usable - 2 * kMikwinBlockHeaderBytes;
  head->prev = kNoLink;
  head->next = offsetOf(p, p.sentinel);
  p.sentinel->flags = kMagic | kSentinel;
  p.sentinel->size = 0;
  p.sentinel->prev = 0;
  p.sentinel->next = kNoLink;
  return 1;
}

void Mikwin_PoolReset(int pool) {
  if (validPool(pool)) g_pools[pool] = Pool{};
}

int Mikwin_PoolIsSetUp(int pool) { return validPool(pool) && g_pools[pool].first ? 1 : 0; }

void* Mikwin_PoolAlloc(int pool, size_t bytes) {
  if (!Mikwin_PoolIsSetUp(pool)) return nullptr;
  const Pool& p = g_pools[pool];
  if (bytes > p.usable) return nullptr;
  uint32_t n = static_cast<uint32_t>((bytes + kGranule - 1) & ~(kGranule - 1));
  for (BlockHeader* h = at(p, 0); h && !isSentinel(h); h = at(p, h->next)) {
    if (inUse(h) || h->size < n) continue;
    h->flags |= kInUse;
    if (h->size > n + kMikwinBlockHeaderBytes) {
      uint8_t* data = reinterpret_cast<uint8_t*>(h) + kMikwinBlockHeaderBytes;
      BlockHeader* rest = reinterpret_cast<BlockHeader*>(data + n);
      rest->flags = kMagic;
      rest->size = h->size - n - kMikwinBlockHeaderBytes;
      rest->prev = offsetOf(p, h);
      rest->next = h->next;
      at(p, h->next)->prev = offsetOf(p, rest);
      h->next = offsetOf(p, rest);
      h->size = n;
    }
    return reinterpret_cast<uint8_t*>(h) + kMikwinBlockHeaderBytes;
  }
  return nullptr;
}

void* Mikwin_PoolCalloc(int pool, size_t bytes) {
  void* data = Mikwin_PoolAlloc(pool, bytes);
  if (data) std::memset(data, 0, Mikwin_PoolBlockSize(data));
  return data;
}

void Mikwin_PoolFree(int pool, void* data) {
  if (!data || !validPool(pool)) return;
  if (!g_pools[pool].first) {
    std::free(data);
    return;
  }
  const Pool& p = g_pools[pool];
  BlockHeader* h = headerOf(p, data);
  if (!h || !inUse(h)) return;
  h->flags &= ~kInUse;
  BlockHeader* next = at(p, h->next);
  if (next && !inUse(next) && !isSentinel(next)) absorb(p, h, next);
  if (!(h->flags & kFirst)) {
    BlockHeader* prev = at(p, h->prev);
    if (prev && !inUse(prev)) absorb(p, prev, h);
  }
}

int Mikwin_PoolOwnerOf(const void* data) {
  const uint8_t* d = static_cast<const uint8_t*>(data);
  for (int i = 0; i < kMikwinPoolCount; ++i)
    if (g_pools[i].first && d >= g_pools[i].first && d < g_pools[i].first + g_pools[i].usable) return i;
  return -1;
}

uint32_t Mikwin_PoolBlockSize(const void* data) {
  if (!data) return 0;
  return reinterpret_cast<const BlockHeader*>(static_cast<const uint8_t*>(data) - kMikwinBlockHeaderBytes)->size;
}

uint32_t Mikwin_PoolLargestFree(int pool) {
  if (!Mikwin_PoolIsSetUp(pool)) return 0;
  const Pool& p = g_pools[pool];
  uint32_t best = 0;
  for (BlockHeader* h = at(p, 0); h && !isSentinel(h); h = at(p, h->next))
    if (!inUse(h) && h->size > best) best = h->size;
  return best;
}

uint32_t Mikwin_PoolUsedBytes(int pool) {
  if (!Mikwin_PoolIsSetUp(pool)) return 0;
  const Pool& p = g_pools[pool];
  uint32_t bytes = 0;
  for (BlockHeader* h = at(p, 0); h && !isSentinel(h); h = at(p, h->next))
    if (inUse(h)) bytes += h->size;
  return bytes;
}

int Mikwin_PoolBlockCount(int pool) {
  if (!Mikwin_PoolIsSetUp(pool)) return -1;
  const Pool& p = g_pools[pool];
  int count = 0;
  for (BlockHeader* h = at(p, 0); h && !isSentinel(h); h = at(p, h->next)) ++count;
  return count;
}

int Mikwin_PoolGetCurrent() { return g_currentPool; }

void Mikwin_PoolSetCurrent(int pool) {
  if (validPool(pool)) g_currentPool = pool;
}

void* Mikwin_StaticPoolArea() { return g_staticArea; }

namespace {

void* mikmodBlock(size_t bytes) {
  void* data = Mikwin_PoolCalloc(g_currentPool, bytes ? bytes : 1);
  if (!data) Mikwin_SetError(MMERR_OUT_OF_MEMORY, true);
  return data;
}

// The header of a block in use in whichever pool holds it; null otherwise.
BlockHeader* blockInUse(const void* data) {
  const int pool = Mikwin_PoolOwnerOf(data);
  BlockHeader* h = pool >= 0 ? headerOf(g_pools[pool], data) : nullptr;
  return h && inUse(h) ? h : nullptr;
}

}  // namespace

// libmikmod's allocator. These are every external symbol of the library's own
// allocator member: with all of them here the static link never takes that
// member (a part of them would leave the rest to it, and duplicates).
extern "C" {

void* MikMod_malloc(size_t bytes) { return mikmodBlock(bytes); }

void* MikMod_calloc(size_t count, size_t bytes) {
  if (bytes && count > SIZE_MAX / bytes) {
    Mikwin_SetError(MMERR_OUT_OF_MEMORY, true);
    return nullptr;
  }
  return mikmodBlock(count * bytes);
}

// A new block with the old one's bytes, the old one freed; the old one stays
// as it was when there is no room, or when it is not a block of the pools.
void* MikMod_realloc(void* data, size_t bytes) {
  if (!data) return mikmodBlock(bytes);
  const BlockHeader* old = blockInUse(data);
  if (!old) {
    Mikwin_SetError(MMERR_OUT_OF_MEMORY, true);
    return nullptr;
  }
  void* moved = mikmodBlock(bytes);
  if (!moved) return nullptr;
  std::memcpy(moved, data, old->size < bytes ? old->size : bytes);
  MikMod_free(data);
  return moved;
}

CHAR* MikMod_strdup(const CHAR* text) {
  if (!text) return nullptr;
  const size_t length = std::strlen(text);
  CHAR* copy = static_cast<CHAR*>(mikmodBlock(length + 1));
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

// An address no pool holds never came from here: it is left alone.
void MikMod_free(void* data) {
  if (data) Mikwin_PoolFree(Mikwin_PoolOwnerOf(data), data);
}

}  // extern "C"
