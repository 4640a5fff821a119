// The pack built into the program, handed over by the program itself: the
// framework never links the data library.
#include "engine/framework/pack.h"

namespace {

const void* g_embeddedData = nullptr;
uint32_t g_embeddedSize = 0;

}  // namespace

void kwPackSetEmbedded(const void* data, uint32_t size) {
  g_embeddedData = data;
  g_embeddedSize = data ? size : 0;
}

int kwPackMountEmbedded() { return g_embeddedData ? kwPackMountMemory(g_embeddedData, g_embeddedSize) : 0; }
