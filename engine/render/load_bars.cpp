// The frame clock's load bars: two translucent columns over the frame, drawn
// in immediate mode with the renderer's state kept around them.
#include "engine/render/render_internal.h"

namespace {

void DrawBar(float x0, float x1, float load, bool left) {
  kwRenderBegin(3);
  kwRenderSetQuadColor(0.35f, 0.0f, 0.0f, 1.0f);
  kwRenderSetQuadColor(0.35f, 0.0f, 0.0f, 1.0f);
  if (left) {
    kwRenderSetQuadColor(0.35f, load, 0.0f, 1.0f - load);
    kwRenderSetQuadColor(0.35f, load, 0.0f, 1.0f - load);
  } else {
    kwRenderSetQuadColor(0.35f, 0.0f, load, 1.0f - load);
    kwRenderSetQuadColor(0.35f, 0.0f, load, 1.0f - load);
  }
  float ax = 0, ay = 0, bx = 0, by = 0;
  kwRenderScaleToScreen(&ax, &ay, x0, 1.0f);
  kwRenderScaleToScreen(&bx, &by, x1, 1.0f - 2.0f * load);
  kwRenderQuad(ax, ay, bx, by, -400.0f, -400.0f, -400.0f, -400.0f);
  kwRenderEnd();
}

}  // namespace

void kwRenderDrawLoadBars(float loadA, float loadB, const kwDisplayInfo* display) {
  uint32_t flags = kwRenderGetFlags();
  kwRenderBeginFrame(0);
  kwRenderDisable(kwSwitchLighting);
  kwRenderEnable(kwSwitchBlend);
  kwRenderSetBlendFunc(4, 5);
  kwRenderDisable(kwSwitchCull);
  kwRenderSetDepthFunc(7);
  float aspect = display && display->width != 0
                     ? static_cast<float>(display->height) / static_cast<float>(display->width)
                     : 1.0f;
  kwRenderSetCamera(0, 0, 0, 0, 100.0f, 10000.0f, 90.0f, aspect, nullptr, nullptr, 0, 0, 0, 0, 0);
  kwRenderBindTexture(0, -128, 0);
  DrawBar(-1.0f, -0.1f, loadA, true);
  DrawBar(1.0f, 0.1f, loadB, false);
  kwRenderRestoreState();
  kwRenderSetFlags(flags);
  // Drawn over the frame, outside what the display system knows of it: the
  // whole window is shown, and the next frame is drawn whole.
  kwRenderSetPresentAreas(nullptr, 0);
  kwRenderNoteChange();
}
