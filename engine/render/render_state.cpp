// Render state words, the engine-to-GL tables and the state setters. Every
// setter makes its GL call and records the engine index, so callers can save
// and restore the state and a new context can be given it again.
#include <cmath>
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"

// Keeps the engine's own record of the GL state beside the calls that set it. Setters translate
// small engine indices through kwGLEnums, store them in kwRenderStateGlobal and mark a bit in
// stateSetMask; combine modes go to kwBlock with a mask of their own. After a context change
// kwRenderResendState replays only what those masks mark, so a new setter needs its bit and its
// replay there.
kwRenderState kwRenderStateGlobal;

kwGLEnumTables kwGLEnums = {
    {GL_FLAT, GL_SMOOTH},
    {GL_ONE, GL_SRC_COLOR, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
     GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE},
    {GL_REPLACE, GL_MODULATE, GL_MODULATE, GL_MODULATE, GL_ADD, GL_ADD, GL_ADD, GL_BLEND},
    {GL_NEAREST, GL_LINEAR},
    {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS},
    {GL_POINTS, GL_LINES, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_TRIANGLES, GL_QUADS},
    {GL_REPEAT, GL_CLAMP},
    {GL_ACCUM, GL_LOAD, GL_ADD, GL_MULT, GL_RETURN},
};

namespace {

// Truncates rather than rounds: 0.5 becomes 127.5 and then 127.
uint32_t UnitToByte(float v) {
  float p = v * 255.0f;
  if (!(p > 0.0f)) return 0;  // also NaN
  if (p >= 255.0f) return 255;
  return static_cast<uint32_t>(p);
}

void SetModeField(uint32_t mask, uint32_t shift, uint32_t value) {
  kwRenderState& s = kwRenderStateGlobal;
  s.modeWord = (s.modeWord & ~mask) | ((value << shift) & mask);
}

// Stages whose combine mode was set, so a reopen sends only those.
uint32_t gCombineSetMask = 0;

}  // namespace

uint32_t kwRenderGetFlags() { return kwRenderStateGlobal.enableBits; }

void kwRenderSetShadeModel(int index) {
  SetModeField(kwModeShadeMask, kwModeShadeShift, static_cast<uint32_t>(index) & 1u);
  kwRenderStateGlobal.shadeIndex = index & 1;
  kwRenderStateGlobal.stateSetMask |= kwSetShade;
  kwGL.ShadeModel(kwGLEnums.shadeModel[index & 1]);
}

// Arguments run alpha first and pack the same way: 1, 0.5, 0, 0 gives 0xFF7F0000. GL itself is
// always given alpha 0; the caller's alpha is only recorded.
void kwRenderSetClearColor(float a, float r, float g, float b) {
  kwRenderState& s = kwRenderStateGlobal;
  s.clearColour[0] = a;
  s.clearColour[1] = r;
  s.clearColour[2] = g;
  s.clearColour[3] = b;
  s.clearColourPacked = UnitToByte(a) << 24 | UnitToByte(r) << 16 | UnitToByte(g) << 8 | UnitToByte(b);
  s.stateSetMask |= kwSetClearColour;
  kwGL.ClearColor(r, g, b, 0.0f);
}

// The top byte is alpha, then red, green and blue: 0xFF800000 gives alpha 1 and red 128 / 255,
// about 0.502.
void kwRenderSetClearColorRGBA(uint32_t packed) {
  kwRenderState& s = kwRenderStateGlobal;
  const float k = 0.003921569f;
  s.clearColourPacked = packed;
  s.clearColour[0] = static_cast<float>(packed >> 24) * k;
  s.clearColour[1] = static_cast<float>((packed >> 16) & 255u) * k;
  s.clearColour[2] = static_cast<float>((packed >> 8) & 255u) * k;
  s.clearColour[3] = static_cast<float>(packed & 255u) * k;
  s.stateSetMask |= kwSetClearColour;
  kwGL.ClearColor(s.clearColour[1], s.clearColour[2], s.clearColour[3], 0.0f);
}

void kwRenderSetClearDepth(float depth) {
  kwRenderStateGlobal.clearDepth = depth;
  kwRenderStateGlobal.stateSetMask |= kwSetClearDepth;
  kwGL.ClearDepth(depth);
}

void kwRenderSetDepthFunc(int index) {
  SetModeField(kwModeDepthFuncMask, kwModeDepthFuncShift, static_cast<uint32_t>(index) & 7u);
  kwRenderStateGlobal.depthFuncIndex = index & 7;
  kwRenderStateGlobal.stateSetMask |= kwSetDepthFunc;
  kwGL.DepthFunc(kwGLEnums.depthFunc[index & 7]);
}

// The mode word keeps four bits of each index, while the full values are stored for
// kwRenderResendState to look up again.
void kwRenderSetBlendFunc(int source, int destination) {
  SetModeField(kwModeBlendSrcMask, kwModeBlendSrcShift, static_cast<uint32_t>(source) & 15u);
  SetModeField(kwModeBlendDstMask, kwModeBlendDstShift, static_cast<uint32_t>(destination) & 15u);
  kwRenderStateGlobal.blendSrcIndex = source;
  kwRenderStateGlobal.blendDstIndex = destination;
  kwRenderStateGlobal.stateSetMask |= kwSetBlend;
  kwGL.BlendFunc(kwGLEnumLookup(kwGLEnums.blendFactor, source), kwGLEnumLookup(kwGLEnums.blendFactor, destination));
}

// The GL 1.1 path ignores the stage and records nothing. On other paths the chosen texture unit
// stays active on return.
void kwRenderSetTexCombine(int stage, int mode) {
  if (kwRenderStateGlobal.renderPath == kwPathGL11) {
    kwGL.TexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE,
                 static_cast<GLfloat>(kwGLEnumLookup(kwGLEnums.texEnv, mode)));
    return;
  }
  if (stage >= 0 && static_cast<uint32_t>(stage) < kwBlock.stageCount && kwBlock.stageCombineMode) {
    kwBlock.stageCombineMode[stage] = static_cast<uint32_t>(mode);
    if (stage < 32) gCombineSetMask |= 1u << stage;
  }
  if (kwGL.ActiveTextureARB) kwGL.ActiveTextureARB(GL_TEXTURE0_ARB + stage);
  switch (mode) {
    case 0:
    case 1:
    case 4:
      kwGL.TexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfloat>(kwGLEnums.texEnv[mode]));
      // Puts the scale back to 1, so a 2 or 4 from an earlier combine mode does not stay on the
      // unit.
      kwGL.TexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
      break;
    case 2:
    case 3:
    case 5:
    case 6:
    case 7: {
      // Mode 7 blends previous and texture colour by the texture's alpha.
      const GLenum function = mode == 7 ? GL_INTERPOLATE : kwGLEnums.texEnv[mode];
      // Modes 2 and 3 modulate at double and fourfold scale, 5 and 6 add likewise. Mode 7 weights
      // the previous colour by the texture's alpha: at 0.25 it gives a quarter of the previous
      // colour and three quarters of the texture's.
      const float scale = (mode == 2 || mode == 5) ? 2.0f : (mode == 3 || mode == 6) ? 4.0f : 1.0f;
      kwGL.TexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfloat>(GL_COMBINE));
      kwGL.TexEnvf(GL_TEXTURE_ENV, GL_COMBINE_RGB, static_cast<GLfloat>(function));
      kwGL.TexEnvf(GL_TEXTURE_ENV, GL_SOURCE0_RGB, static_cast<GLfloat>(GL_PREVIOUS));
      kwGL.TexEnvf(GL_TEXTURE_ENV, GL_OPERAND0_RGB, static_cast<GLfloat>(GL_SRC_COLOR));
      kwGL.TexEnvf(GL_TEXTURE_ENV, GL_SOURCE1_RGB, static_cast<GLfloat>(GL_TEXTURE));
      kwGL.TexEnvf(GL_TEXTURE_ENV, GL_OPERAND1_RGB, static_cast<GLfloat>(GL_SRC_COLOR));
      kwGL.TexEnvf(GL_TEXTURE_ENV, GL_SOURCE2_RGB, static_cast<GLfloat>(GL_TEXTURE));
      kwGL.TexEnvf(GL_TEXTURE_ENV, GL_OPERAND2_RGB, static_cast<GLfloat>(GL_SRC_ALPHA));
      kwGL.TexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, scale);
      break;
    }
    default:
      break;
  }
}

// GL_ACCUM and GL_LOAD read from the current read buffer, hence the switch to the back buffer,
// which stays selected.
void kwRenderAccum(int operation, float value) {
  kwGL.ReadBuffer(GL_BACK);
  kwGL.Accum(kwGLEnumLookup(kwGLEnums.accumOp, operation), value);
}

// On the buffer-object path this only flushes and does not wait; kwRenderWaitForDrawing waits on
// every path.
void kwRenderFinish() {
  if (kwRenderStateGlobal.renderPath == kwPathBufferObjects)
    kwGL.Flush();
  else
    kwGL.Finish();
}

void kwRenderWaitForDrawing() {
  if (kwGL.Finish) kwGL.Finish();
}

void kwRenderResendState() {
  // Works from a copy because the setters write to the global while the replay runs.
  const kwRenderState s = kwRenderStateGlobal;
  if (s.stateSetMask & kwSetShade) kwRenderSetShadeModel(s.shadeIndex);
  if (s.stateSetMask & kwSetDepthFunc) kwRenderSetDepthFunc(s.depthFuncIndex);
  if (s.stateSetMask & kwSetBlend) kwRenderSetBlendFunc(s.blendSrcIndex, s.blendDstIndex);
  if (s.stateSetMask & kwSetClearColour) {
    kwGL.ClearColor(s.clearColour[1], s.clearColour[2], s.clearColour[3], 0.0f);
  }
  if (s.stateSetMask & kwSetClearDepth) kwRenderSetClearDepth(s.clearDepth);
  if (s.renderPath != kwPathGL11 && kwBlock.stageCombineMode) {
    // The unit count comes from caps1, so the new context has to be probed before this; a count of
    // 0 sends no combine modes.
    const uint32_t units = (kwGLInfoGlobal.caps1 & kwCaps1UnitsMask) >> kwCaps1UnitsShift;
    for (uint32_t stage = 0; stage < kwBlock.stageCount && stage < units && stage < 32; ++stage) {
      if (gCombineSetMask & (1u << stage))
        kwRenderSetTexCombine(static_cast<int>(stage), static_cast<int>(kwBlock.stageCombineMode[stage]));
    }
    if (kwGL.ActiveTextureARB) kwGL.ActiveTextureARB(GL_TEXTURE0_ARB);
  }
}

void kwRenderForgetCombineModes() { gCombineSetMask = 0; }

// Reads the low byte as signed, but picks the scale by the sign of the whole int: -128 gives -1,
// 127 gives 1, and 200 is read as -56 and gives about -0.441.
float kwByteToUnit(int value) {
  const int8_t s = static_cast<int8_t>(static_cast<uint32_t>(value) & 0xFFu);
  return value < 0 ? static_cast<float>(s) * 0.0078125f : static_cast<float>(s) * 0.007874016f;
}

float kwTanFromTable(float radians) {
  // Turns radians into 4096 steps a circle. Adding 1024, a quarter turn, reads the cosine from the
  // sine table, and the mask wraps negative angles too: step 512 divides entry 512 by entry 1536.
  // A cosine of positive zero returns the largest float instead of dividing.
  const int32_t i = kwFixedIntegerPart(radians * 651.8986f);
  const float c = kwSinTable[(i + 1024) & 4095];
  if (c == 0.0f && !std::signbit(c)) return 3.4028235e38f;
  return kwSinTable[i & 4095] / c;
}
