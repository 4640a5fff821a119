// Kept modelview and projection, orthographic and perspective set-ups and the
// off-axis camera. The kept copies are computed here, not read back from GL,
// and loaded whole; in the exchanged orientation at full screen the
// projections carry a turn so the picture stands upright.
#include <cmath>
#include <cstring>

#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"

namespace {

// Builds modelview and projection matrices as 16 floats, column after column, so element (row,
// column) sits at 4 * column + row. The set-ups compute into the kept copies in
// kwRenderStateGlobal and then load these into GL whole. kwRenderMultFrustum and kwRenderMultOrtho
// instead multiply GL's current matrix and leave the kept copies alone.
void Identity(float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void Multiply(float* out, const float* a, const float* b) { kwMatrixMultiply(out, a, b); }

// Opposite edges must differ, as must n and f, or a division by zero results. Edges may be given
// in reverse, which flips the axis; the turned camera relies on this. With n 100 and f 10000, z =
// -100 lands at depth -1.
void FrustumMatrix(float* m, float l, float r, float b, float t, float n, float f) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = 2.0f * n / (r - l);
  m[5] = 2.0f * n / (t - b);
  m[8] = (r + l) / (r - l);
  m[9] = (t + b) / (t - b);
  m[10] = -(f + n) / (f - n);
  m[11] = -1.0f;
  m[14] = -2.0f * f * n / (f - n);
}

// Maps l to -1 and r to 1: for 0 and 640, m[0] is 0.003125 and m[12] is -1, so x = 640 gives 1.
void OrthoMatrix(float* m, float l, float r, float b, float t, float n, float f) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = 2.0f / (r - l);
  m[5] = 2.0f / (t - b);
  m[10] = -2.0f / (f - n);
  m[12] = -(r + l) / (r - l);
  m[13] = -(t + b) / (t - b);
  m[14] = -(f + n) / (f - n);
  m[15] = 1.0f;
}

// Rotation by degrees about (0, 0, -1), exact at quarter turns.
void TurnMatrix(float* m, float degrees) {
  Identity(m);
  double c, s;
  const double quarters = degrees / 90.0;
  // Computed cosines of quarter turns leave tiny residues instead of zero, hence the tables.
  if (quarters == std::floor(quarters)) {
    static const double kCos[4] = {1, 0, -1, 0};
    static const double kSin[4] = {0, 1, 0, -1};
    // fmod keeps the sign, so 4 is added before the index is taken: -90 degrees gives -1, then 3,
    // and so sine -1.
    const long q = static_cast<long>(std::fmod(quarters, 4.0) + 4.0) % 4;
    c = kCos[q];
    s = kSin[q];
  } else {
    const double radians = degrees * 3.14159265358979323846 / 180.0;
    c = std::cos(radians);
    s = std::sin(radians);
  }
  // About -z: the turn about +z by -degrees.
  m[0] = static_cast<float>(c);
  m[1] = static_cast<float>(-s);
  m[4] = static_cast<float>(s);
  m[5] = static_cast<float>(c);
}

bool ExchangedFullScreen() {
  return (kwRenderStateGlobal.modeWord & kwModeOrientationMask) == 2 &&
         (kwDisplay.flags & kwDisplayWindowFlag) == 0;
}

void LoadKeptProjection() {
  kwGL.MatrixMode(GL_PROJECTION);
  kwGL.LoadMatrixf(kwRenderStateGlobal.projection);
}

void LoadKeptModelView() {
  kwGL.MatrixMode(GL_MODELVIEW);
  kwGL.LoadMatrixf(kwRenderStateGlobal.modelView);
}

}  // namespace

void kwRenderLoadModelView(const float* m) {
  std::memcpy(kwRenderStateGlobal.modelView, m, 16 * sizeof(float));
  LoadKeptModelView();
}

void kwRenderLoadProjection(const float* m) {
  std::memcpy(kwRenderStateGlobal.projection, m, 16 * sizeof(float));
  LoadKeptProjection();
}

// This is the live kept array; writing to it does not reach GL until it is loaded.
float* kwRenderGetProjection() { return kwRenderStateGlobal.projection; }

// Unlike kwRenderMultOrtho this does not select a matrix mode, so the caller must have done so.
void kwRenderMultFrustum(float left, float right, float bottom, float top, float nearZ, float farZ) {
  float m[16];
  FrustumMatrix(m, left, right, bottom, top, nearZ, farZ);
  kwGL.MultMatrixf(m);
  if (ExchangedFullScreen()) {
    TurnMatrix(m, 90.0f);
    kwGL.MultMatrixf(m);
  }
}

void kwRenderMultOrtho(float left, float right, float bottom, float top, float nearZ, float farZ) {
  float m[16];
  OrthoMatrix(m, left, right, bottom, top, nearZ, farZ);
  kwGL.MatrixMode(GL_PROJECTION);
  kwGL.MultMatrixf(m);
}

// Gives a times b, so b acts first on a vertex. The sum is built in r because callers pass the
// same array as out and a.
void kwMatrixMultiply(float* out, const float* a, const float* b) {
  float r[16];
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[4 * k + row] * b[4 * c + k];
      r[4 * c + row] = sum;
    }
  }
  std::memcpy(out, r, sizeof r);
}

void kwRenderOrthoProjection(float* out, float left, float right, float bottom, float top, float nearZ, float farZ,
                             float angle) {
  Identity(out);
  // The turn stands left of the ortho matrix and so acts on the projected picture. An angle of 0
  // means -90 here, and outside this orientation the angle is ignored.
  if (ExchangedFullScreen()) TurnMatrix(out, angle == 0.0f ? -90.0f : angle);
  float ortho[16];
  OrthoMatrix(ortho, left, right, bottom, top, nearZ, farZ);
  Multiply(out, out, ortho);
}

float* kwRenderSetOrtho(float left, float right, float bottom, float top, float nearZ, float farZ,
                        float angle) {
  kwRenderState& s = kwRenderStateGlobal;
  kwGL.DepthRange(0.0, 1.0);
  Identity(s.modelView);
  kwRenderOrthoProjection(s.projection, left, right, bottom, top, nearZ, farZ, angle);
  LoadKeptModelView();
  LoadKeptProjection();
  return s.projection;
}

void kwFovToTan(float fovDegrees, float nearZ, float aspect) {
  // The factors halve the angle and convert it to radians: 90 degrees gives a tangent of about 1,
  // so nearZ 100 and aspect 0.75 give half sizes of about 100 and 75.
  const float t = kwTanFromTable(fovDegrees * 1.5707964f * 0.0055555557f);
  kwRenderStateGlobal.camHalfX = nearZ * t;
  kwRenderStateGlobal.camHalfY = nearZ * aspect * t;
}

float* kwRenderSetCamera(float, float, float, float, float nearZ, float farZ, float fovDegrees,
                         float aspect, const float* modelViewStart, const float* projectionStart,
                         float shiftX, float shiftY, float cameraX, float cameraY, float focus) {
  kwRenderState& s = kwRenderStateGlobal;
  kwGL.DepthRange(0.0, 1.0);

  const float w = static_cast<float>(kwDisplay.width);
  const float h = static_cast<float>(kwDisplay.height);
  float sx, sy;
  // Zero focus leaves the camera position out of the window shift and avoids the division.
  // Otherwise the shift holds the plane at distance focus in place: nearZ 100, cameraX 10 and
  // focus 200 move the window by -5.
  if (focus == 0.0f) {
    sx = -shiftX;
    sy = -((w / h) * shiftY);
  } else {
    sx = -(shiftX + nearZ * cameraX / focus);
    sy = -((w / h) * shiftY + nearZ * cameraY / focus);
  }
  kwFovToTan(fovDegrees, nearZ, aspect);
  const float hx = s.camHalfX;
  const float hy = s.camHalfY;
  float l, r, b, t;
  const bool turned = ((kwGLInfoGlobal.caps2 & kwCaps2OrientationMask) >> kwCaps2OrientationShift) == 2 &&
                      (kwDisplay.flags & kwDisplayWindowFlag) == 0;
  // The half sizes change axes and the edges change sides: 100 and 75 without shift give l 75, r
  // -75, b 100, t -100.
  if (turned) {
    l = sx + hy;
    r = sx - hy;
    b = sy + hx;
    t = sy - hx;
  } else {
    l = sx - hx;
    r = sx + hx;
    b = sy - hy;
    t = sy + hy;
  }

  if (projectionStart)
    std::memcpy(s.projection, projectionStart, sizeof s.projection);
  else
    Identity(s.projection);
  float m[16];
  FrustumMatrix(m, l, r, b, t, nearZ, farZ);
  Multiply(s.projection, s.projection, m);
  // Multiplied on the right, the turn acts on eye coordinates before the frustum does.
  if (ExchangedFullScreen()) {
    TurnMatrix(m, 90.0f);
    Multiply(s.projection, s.projection, m);
  }

  if (modelViewStart)
    std::memcpy(s.modelView, modelViewStart, sizeof s.modelView);
  else
    Identity(s.modelView);
  Identity(m);
  // The camera offset is applied to vertices before modelViewStart.
  m[12] = -cameraX;
  m[13] = -cameraY;
  Multiply(s.modelView, s.modelView, m);

  // Loaded in this order, GL is left in modelview mode; kwRenderSetOrtho ends in projection mode.
  LoadKeptProjection();
  LoadKeptModelView();
  return s.projection;
}
