// Any bytes as a layer-graphics file ("gcf") over a fixed picture file, with
// the renderer over the recording GL table: every tile word's texture
// coordinates and page are read, every graphics cluster acquired (its pixels
// written into its page) and released; coordinates come from the table or not
// at all and no pixel is read outside the picture data.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/render/render.h"
#include "tests/render/recording_gl.h"
#include "tests/scene/fuzz_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzscene::Scene setup("gcf");
  static bool written = (setup.WriteLayerGraphics("g"), true);
  static std::vector<uint8_t> renderBlock;
  static bool renderer = [] {
    fake::Reset();
    fake::Install();
    kwRenderConfig config = kwRenderConfig();
    config.MaxTextureHandles = 64;
    config.MaxUvChannels = 2;
    config.MaxDisplayList2D = 64;
    if (kwRenderMemSize(&config) != 1) std::abort();
    config.MemSize += 1u << 20;
    renderBlock.assign(config.MemSize, 0);
    config.Base = renderBlock.data();
    if (kwRenderInit(&config) != 1) std::abort();
    kwGLProbed = 1;
    return true;
  }();
  (void)written, (void)renderer;
  fake::Log().clear();
  if (size < 1 || size > (1u << 16)) return 0;
  setup.Write("f.gcf", data + 1, size - 1);
  core_cParamList params("TextureWidth=64 TextureHeight=64");
  params.SetInt("MaxVRamClusters", data[0] % 6);
  pum_cLayerGfxSet* gfx = new pum_cLayerGfxSet(nullptr, "f.gcf", &params);
  gfx->Load();
  for (int word = 0; word < 65536; ++word) {
    const float* uv = gfx->GetTileUV((uint16_t)word);
    if (uv && !(std::isfinite(uv[0]) && std::isfinite(uv[1]) && std::isfinite(uv[2]) && std::isfinite(uv[3])))
      std::abort();
    const int page = gfx->GetPageOfTile(word >> 2);
    if (page >= gfx->GetPageCount()) std::abort();
  }
  uint16_t all[64];
  for (int i = 0; i < 64; ++i) all[i] = (uint16_t)i;
  gfx->AcquireVRamClusters(all, 64);
  gfx->ReleaseVRamClusters(all, 64);
  gfx->AcquireVRamClusters(all + 32, 32);
  delete gfx;
  return 0;
}
