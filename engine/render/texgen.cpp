// Per-stage texture-coordinate generation: before a stage's coordinates are
// used its generation mode and texture matrix go to GL; afterwards the
// generation is switched off again.
#include <cstring>

#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"

namespace {

// The sources of the planar (1) and reflection (3) modes; nothing in the
// game sets them, so they start as identities.
float gProjection[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
float gCameraRotation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

const GLenum kCoords[4] = {GL_S, GL_T, GL_R, GL_Q};
const GLenum kGenerate[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};

// Covers the first coords entries of S, T, R, Q: 3 sets S, T and R and leaves Q as it was.
void GenerationMode(int coords, GLint mode) {
  for (int i = 0; i < coords; ++i) kwGL.TexGeni(kCoords[i], GL_TEXTURE_GEN_MODE, mode);
}

void Generation(int coords, bool on) {
  for (int i = 0; i < coords; ++i) {
    if (on)
      kwGL.Enable(kGenerate[i]);
    else
      kwGL.Disable(kGenerate[i]);
  }
}

// Leaves GL_TEXTURE as the current matrix mode, so code that loads another matrix afterwards must
// switch the mode itself.
void LoadTextureMatrix(const float* m) {
  kwGL.MatrixMode(GL_TEXTURE);
  kwGL.LoadMatrixf(m);
}

// Takes the first three floats of rows 0 and 1 (the second starts at index 4), brings them to unit
// length and halves and negates them. With the identity source, s becomes -0.5 * s - 0.5 and t
// becomes -0.5 * t - 0.3, while r becomes 0.
void PlanarMatrix(float* m) {
  float rows[2][3];
  for (int r = 0; r < 2; ++r) {
    std::memcpy(rows[r], gProjection + 4 * r, sizeof rows[r]);
    kwVecNormalize(rows[r]);
  }
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = -0.5f * rows[0][0];
  m[1] = -0.5f * rows[0][1];
  m[4] = -0.5f * rows[1][0];
  m[5] = -0.5f * rows[1][1];
  m[12] = -0.5f;
  m[13] = -0.3f;
  m[15] = 1.0f;
}

void ReflectionMatrix(float* m) {
  static const float kMirror[3] = {-1.0f, 1.0f, 1.0f};
  std::memcpy(m, gCameraRotation, 16 * sizeof(float));
  kwVecScale3(m, m, kMirror);
  // Reflection vectors are directions, so translation and perspective parts are cleared and only
  // the 3x3 part acts.
  m[3] = m[7] = m[11] = 0.0f;
  m[12] = m[13] = m[14] = 0.0f;
  m[15] = 1.0f;
}

}  // namespace

// A null argument keeps the source set before.
void kwRenderSetTexGenSources(const float* projection3x4, const float* cameraRotation) {
  if (projection3x4) std::memcpy(gProjection, projection3x4, sizeof gProjection);
  if (cameraRotation) std::memcpy(gCameraRotation, cameraRotation, sizeof gCameraRotation);
}

// Works from the mode stored for the stage, so the bind must come first. A stage out of range has
// no matrix and is ignored.
void kwRenderSetTexGen(int stage) {
  const float* own = kwStageMatrix(stage);
  if (!own) return;
  const int mode = kwStageBindMode(stage);
  if (kwRenderStateGlobal.renderPath == kwPathGL11) {
    if (mode != 0) return;
    GenerationMode(4, GL_EYE_LINEAR);
    Generation(4, false);
    LoadTextureMatrix(own);
    return;
  }
  if (kwGL.ActiveTextureARB) kwGL.ActiveTextureARB(GL_TEXTURE0_ARB + stage);
  float m[16];
  switch (mode) {
    case 0:
      Generation(4, false);
      LoadTextureMatrix(own);
      break;
    case 1:
      Generation(4, false);
      PlanarMatrix(m);
      LoadTextureMatrix(m);
      break;
    case 3:
      GenerationMode(3, GL_REFLECTION_MAP);
      Generation(3, true);
      ReflectionMatrix(m);
      LoadTextureMatrix(m);
      break;
    // An unlisted mode leaves generation and matrix as they are; only the active unit has changed.
    default:
      break;
  }
}

// Picks what to switch off by the stored bind mode, so it has to run before that mode is
// overwritten, as kwRenderBindTexture does. The texture matrix keeps its contents.
void kwRenderEndTexGen(int stage) {
  if (!kwStageMatrix(stage)) return;
  const int mode = kwStageBindMode(stage);
  if (kwRenderStateGlobal.renderPath == kwPathGL11) {
    if (mode == 1) {
      GenerationMode(2, GL_EYE_LINEAR);
      Generation(2, false);
    }
    return;
  }
  if (kwGL.ActiveTextureARB) kwGL.ActiveTextureARB(GL_TEXTURE0_ARB + stage);
  kwGL.MatrixMode(GL_TEXTURE);
  if (mode == 1 || mode == 3) {
    GenerationMode(3, GL_EYE_LINEAR);
    Generation(3, false);
  }
}
