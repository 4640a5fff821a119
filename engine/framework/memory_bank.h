// Memory banks: at most two blocks taken from the system heap at start-up, each managed
// with the engine heap's block format (heap.h) and its own rover. The bank that hosts
// the engine heap is served by the heap itself, so one block list has one allocator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/framework/heap.h"

class core_cProfile;

constexpr int kwBANK_MAX = 2;

struct kwBankConfig {
  uint32_t count;               // at most kwBANK_MAX
  uint32_t size[kwBANK_MAX];    // bytes per bank
};

// A bank is a block chain of the heap's kind (base null while not set up) with its
// managed length and allocation mode.
struct kwBank : kwBlockChain {
  size_t size = 0;     // managed length
  uint32_t mode = 0;   // 0 head-first (kwAllocHead), else tail-first (kwAllocTail)
  constexpr kwBank() : kwBlockChain{nullptr, nullptr, nullptr} {}
};

// 1 for a non-null configuration.
int kwBankIsSet(const kwBankConfig* config);
// Takes and formats each configured bank; 1, or 0 for null, more than two banks, or a
// bank whose memory cannot be had (banks after it stay without memory).
int kwBanksInit(const kwBankConfig* config);
// Gives every bank's memory back and forgets the banks and the heap host (tests).
void kwBanksShutdown();
// The block the system heap gave bank i; null when it has none.
void* kwBankBase(int i);
// Managed length of bank i; 0 when not set up.
size_t kwBankSize(int i);
// Puts an empty bank i (mode 0) over [start, end); nothing for a bad index or a range
// too small for one block.
void kwBankFormat(int i, void* start, void* end);
// Bank i's descriptor (null for a bad index), for tests and diagnostics.
const kwBank* kwBankGet(int i);
// Sets bank i's allocation mode (0 head-first, else tail-first).
void kwBankSetMode(int i, uint32_t mode);
// Marks bank i as the one the engine heap was put over (-1: none). kwAlloc and kwFree
// on it then go through core_MemAlloc and core_MemFree.
void kwBankSetHeapHost(int i);
int kwBankGetHeapHost();

// A block of at least size bytes in bank i; null (with a line on standard output) when
// the bank is not set up or full.
void* kwAlloc(int i, size_t size);
void* kwAllocHead(int i, size_t size);  // first fit upward from the rover
void* kwAllocTail(int i, size_t size);  // first fit from the top down; null without message
// Gives a block back to bank i. Null, a pointer outside the bank and a block not in
// use are left alone.
void kwFree(int i, void* pointer);

// A block of the engine heap of at least size bytes, or null when no free block is
// large enough (core_MemAlloc would end the program instead). Freed with core_MemFree.
void* kwHeapTryAlloc(size_t size);

// Checks the profile's RAM records against what the banks can serve: at least one and
// at most two records that are not VRam, and each of PictureLib, Rasteriser and Mikwin
// named by one of them. 1 when usable; 0 after reporting the fault on standard error.
int kwMemoryBanksCheck(const core_cProfile& profile);
