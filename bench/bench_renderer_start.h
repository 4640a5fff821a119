// The start the window benchmarks share: rounding toward zero, the window
// library (a display is needed), the math tables, the picture library for
// pictures up to side x side and the renderer with `textures` texture slots.
// Include in one source of a benchmark. -> false when one of them fails.
#pragma once

#include <cfenv>
#include <cstdlib>
#include <vector>

#include "engine/framework/framework.h"
#include "engine/picture/picture.h"
#include "engine/render/render.h"
#include "platform/platform.h"

namespace {

bool StartBenchRenderer(int side, int textures) {
  std::fesetround(FE_TOWARDZERO);
  if (!std::getenv("DISPLAY") || glfwInit() != 1) return false;
  kwMathInit();
  static picConfig pictures = {};
  pictures = picConfig{side, side, 4, 0, nullptr};
  static std::vector<uint8_t> pictureBlock;
  picMemSize(&pictures);
  pictureBlock.assign(pictures.memSize, 0);
  pictures.memBase = pictureBlock.data();
  if (!picInit(&pictures)) return false;
  static kwRenderConfig config = {};
  static std::vector<uint8_t> block;
  config.MaxTextureHandles = textures;
  config.MaxUvChannels = 2;
  config.MaxDisplayList2D = 4;
  kwRenderMemSize(&config);
  config.MemSize += 1u << 20;
  block.assign(config.MemSize, 0);
  config.Base = block.data();
  return kwRenderInit(&config) != 0;
}

}  // namespace
