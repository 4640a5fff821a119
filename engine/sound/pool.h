// Sound memory pools: three fixed areas carved first fit into blocks with
// 16-byte headers, merged with free neighbours on release. Pool 0 music, pool 1
// samples, pool 2 the mixer's long-lived tables. libmikmod's allocator
// (MikMod_malloc, MikMod_calloc, MikMod_realloc, MikMod_strdup, MikMod_free) is
// defined here over them: its blocks come zero-filled from the current pool, a
// failure sets MikMod's "Out of memory" and calls its error handler, and a block
// goes back to the pool that holds it. The sound layer takes nothing from the
// system heap. Main thread only, no lock.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kMikwinPoolCount = 3;
constexpr int kMikwinPoolMusic = 0;
constexpr int kMikwinPoolSamples = 1;
constexpr int kMikwinPoolStatic = 2;
constexpr uint32_t kMikwinStaticPoolBytes = 64 * 1024;
constexpr uint32_t kMikwinBlockHeaderBytes = 16;

// Lays pool `pool` over [start, end), trimmed to 8-byte bounds: one free block and
// the end sentinel.
// 0 for a bad pool index or an area too small for the two headers or over 4 GB.
int Mikwin_PoolInit(int pool, void* start, void* end);

// Forgets a pool's layout (tests); its area is not touched.
void Mikwin_PoolReset(int pool);

// 1 when the pool has been laid out.
int Mikwin_PoolIsSetUp(int pool);

// First-fit block of at least `bytes` (rounded up to 8, so every block is 8-byte
// aligned); the data address, null when the pool is not set up or has no free
// block large enough. Not zeroed.
void* Mikwin_PoolAlloc(int pool, size_t bytes);

// Zero-filled Mikwin_PoolAlloc.
void* Mikwin_PoolCalloc(int pool, size_t bytes);

// Releases a block of this pool; null, a block not in use, or an address
// outside the pool is ignored. A pool not set up hands the address to free().
void Mikwin_PoolFree(int pool, void* data);

// The pool whose area holds `data`, -1 when none does.
int Mikwin_PoolOwnerOf(const void* data);

// Size field of a block (its rounded size); 0 for null.
uint32_t Mikwin_PoolBlockSize(const void* data);

// Bytes of the largest free block of a pool (0 when not set up).
uint32_t Mikwin_PoolLargestFree(int pool);

// Bytes of its blocks in use, without their headers (0 when not set up).
uint32_t Mikwin_PoolUsedBytes(int pool);

// Number of blocks, free and in use, without the sentinel (-1 when not set up).
int Mikwin_PoolBlockCount(int pool);

// The pool that ordinary allocations of the layer use (0 by default).
int Mikwin_PoolGetCurrent();
void Mikwin_PoolSetCurrent(int pool);

// The current pool for the scope; the previous one again at its end.
class Mikwin_PoolScope {
 public:
  explicit Mikwin_PoolScope(int pool) : previous_(Mikwin_PoolGetCurrent()) { Mikwin_PoolSetCurrent(pool); }
  ~Mikwin_PoolScope() { Mikwin_PoolSetCurrent(previous_); }
  Mikwin_PoolScope(const Mikwin_PoolScope&) = delete;
  Mikwin_PoolScope& operator=(const Mikwin_PoolScope&) = delete;

 private:
  int previous_;
};

// The fixed area of pool 2.
void* Mikwin_StaticPoolArea();
