// The frame bracket: a known texture and matrix state at frame begin, and at
// frame end the screen effect and the scene's enable bits and matrices back.
#include <cstring>

#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"

void kwRenderBeginFrame(int mode) {
  kwFrameEffectMode = mode;
  if (mode != 0) kwRenderGrabScreen();
  std::memset(kwGLInfoGlobal.frameStats, 0, sizeof kwGLInfoGlobal.frameStats);
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const uint32_t units = (kwGLInfoGlobal.caps1 & kwCaps1UnitsMask) >> kwCaps1UnitsShift;
  for (uint32_t i = 0; i < units; ++i) {
    kwRenderSetStageTexMatrix(static_cast<int>(i), kIdentity);
    if (kwRenderStateGlobal.renderPath > kwPathGL11 && kwGL.ClientActiveTextureARB)
      kwGL.ClientActiveTextureARB(GL_TEXTURE0_ARB + i);
    kwRenderBindTexture(0, -255, 0);
    kwGL.MatrixMode(GL_TEXTURE);
    kwGL.LoadIdentity();
  }
  kwRenderBindTexture(0, -128, 0);
  kwGL.MatrixMode(GL_MODELVIEW);
  kwGL.LoadIdentity();
  kwGL.MatrixMode(GL_PROJECTION);
  kwGL.LoadIdentity();
}

void kwRenderRestoreState() {
  if (kwFrameEffectMode != 0) kwRenderResetState();
}

void kwRenderResetState() {
  float projection[16];
  float modelView[16];
  std::memcpy(projection, kwRenderStateGlobal.projection, sizeof projection);
  std::memcpy(modelView, kwRenderStateGlobal.modelView, sizeof modelView);
  const uint32_t bits = kwRenderGetFlags();
  if (kwFrameEffectMode == 3) kwRenderApplyGlow();
  kwRenderSetFlags(bits);
  kwRenderLoadProjection(projection);
  kwRenderLoadModelView(modelView);
}
