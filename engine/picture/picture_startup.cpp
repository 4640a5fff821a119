// The picture library's part in start-up: its limits from the target profile
// and its buffers from the memory banks that carry its flag.
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/picture/picture.h"

namespace {

picConfig g_picConfig;  // kept for the whole run: picInit keeps the pointer

}  // namespace

const kwModuleHooks kwPictureModule = {kwPictureLibPlanMemory, kwPictureLibSetup,
                                       "\nfatal error: failed PictureLib initialisation!\n", nullptr, nullptr};

void kwPictureLibPlanMemory() {
  memset(&g_picConfig, 0, sizeof g_picConfig);
  g_picConfig.maxWidth = core_gProfile.maxTextureSize;
  g_picConfig.maxHeight = core_gProfile.maxTextureSize;
  g_picConfig.maxBytesPerPixel = core_gProfile.maxTextureBpp;
  picMemSize(&g_picConfig);
}

int kwPictureLibSetup() {
  void* block = nullptr;
  if (!kwTakeModuleMemory(kwCONTAINER_PICTURELIB, g_picConfig.memSize, &block)) return 0;
  g_picConfig.memBase = block;
  return picInit(&g_picConfig);
}
