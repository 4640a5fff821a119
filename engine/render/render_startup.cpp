// The renderer's part in start-up: its memory plan from the target profile and
// its set-up over the memory banks that carry the rasteriser's flag.
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/render/renderer.h"

namespace {

// Plans the renderer's memory from the profile, then takes the block and starts the renderer over
// it. Both steps share this config, so kwRenderPlanMemory has to run before kwRasteriserSetup.
kwRenderConfig g_renderConfig;

// Without this a profile value of -1 would turn into 4294967295 entries.
uint32_t NonNegative(int32_t value) { return value > 0 ? static_cast<uint32_t>(value) : 0; }

}  // namespace

const kwModuleHooks kwRenderModule = {kwRenderPlanMemory, kwRasteriserSetup,
                                      "\nfatal error: failed Kwrender initialisation!\n", nullptr, nullptr};

void kwRenderPlanMemory() {
  memset(&g_renderConfig, 0, sizeof g_renderConfig);
  g_renderConfig.MaxTextureHandles = NonNegative(core_gProfile.maxTextureHandles);
  g_renderConfig.MaxUvChannels = NonNegative(core_gProfile.maxUvChannels);
  g_renderConfig.MaxCacheVerticeSize = NonNegative(core_gProfile.maxCacheVertexSize);
  g_renderConfig.MaxDisplayList = NonNegative(core_gProfile.maxDisplayLists);
  g_renderConfig.MaxDisplayList2D = NonNegative(core_gProfile.maxDisplayLists2D);
  kwRenderMemSize(&g_renderConfig);
}

// Adds the extra texture memory to MemSize in place, so each call needs a fresh plan.
// kwRenderLayoutBlock can turn those extra bytes into its backup area.
int kwRasteriserSetup() {
  uint64_t size = static_cast<uint64_t>(g_renderConfig.MemSize) + NonNegative(core_gProfile.extraTextureMemory);
  if (size > UINT32_MAX) return 0;
  g_renderConfig.MemSize = static_cast<uint32_t>(size);
  void* block = nullptr;
  if (!kwTakeModuleMemory(kwCONTAINER_RASTERISER, size, &block)) return 0;
  g_renderConfig.Base = static_cast<uint8_t*>(block);
  return kwRenderInit(&g_renderConfig);
}
