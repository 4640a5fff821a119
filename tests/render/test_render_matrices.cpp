// Kept matrices, orthographic and perspective set-ups and the off-axis camera,
// computed in software and checked against hand-worked values.
#include <array>
#include <cmath>

#include "tests/render/recording_gl.h"

namespace {

using Mat = std::array<float, 16>;

// Copies the sixteen floats out, because the set-up calls return a pointer to the kept projection
// itself. A later call writes over that storage, so a result that must outlive the next call goes
// through here.
Mat Kept(const float* m) {
  Mat out;
  std::memcpy(out.data(), m, sizeof out);
  return out;
}

const Mat kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Elements are in GL's column order: 0 to 3 are the first column, 12 to 14 the translation. The
// camera cases pass a looser tolerance because their values go through a table tangent and a
// division.
void ExpectNear(const Mat& want, const float* got, float tolerance = 1e-6f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(want[i], got[i], tolerance) << "element " << i;
}

// Clip-space x / w and y / w of a world point through projection × modelview.
std::array<float, 2> Project(const float* p, const float* mv, const float x[3]) {
  float eye[4], clip[4];
  // The point's w is taken as 1, so the translation column is added unscaled.
  for (int r = 0; r < 4; ++r) eye[r] = mv[r] * x[0] + mv[4 + r] * x[1] + mv[8 + r] * x[2] + mv[12 + r];
  for (int r = 0; r < 4; ++r) clip[r] = p[r] * eye[0] + p[4 + r] * eye[1] + p[8 + r] * eye[2] + p[12 + r] * eye[3];
  // Needs a clip w other than 0. The perspective matrix has -1 in element 11, so w is the distance
  // in front of the eye: 500 for a point at z = -500.
  return {clip[0] / clip[3], clip[1] / clip[3]};
}

float* Camera(float nearZ, float farZ, float fov, float aspect, const float* mv, const float* proj, float shiftX,
              float shiftY, float camX, float camY, float focus) {
  return kwRenderSetCamera(0, 0, 0, 0, nearZ, farZ, fov, aspect, mv, proj, shiftX, shiftY, camX, camY, focus);
}

class RenderMatrices : public RenderTest {};

TEST_F(RenderMatrices, LoadsKeepTheirCopyAndLeaveTheirMatrixSelected) {
  // The scales and offsets all differ, so a transposed or partly copied matrix can't compare
  // equal.
  const Mat m = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
  kwRenderLoadModelView(m.data());
  EXPECT_EQ(m, Kept(kwRenderStateGlobal.modelView));
  kwRenderLoadProjection(m.data());
  EXPECT_EQ(m, Kept(kwRenderStateGlobal.projection));
  const std::vector<std::string> calls = fake::Texts({"MatrixMode"});
  EXPECT_EQ((std::vector<std::string>{"MatrixMode(" + std::to_string(GL_MODELVIEW) + ")",
                                      "MatrixMode(" + std::to_string(GL_PROJECTION) + ")"}),
            calls);
  EXPECT_EQ(kwRenderStateGlobal.projection, kwRenderGetProjection());
}

TEST_F(RenderMatrices, OrthoForTheScreen) {
  Open(640, 960);
  float* p = kwRenderSetOrtho(0, 640, 0, 960, -1, 1, 0);
  EXPECT_EQ(kwRenderGetProjection(), p);
  // Scales are 2 / 640 and 2 / 960. The offsets of -1 put the corner (0, 0) at clip (-1, -1).
  ExpectNear({1.0f / 320, 0, 0, 0, 0, 1.0f / 480, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1}, p);
  EXPECT_EQ(kIdentity, Kept(kwRenderStateGlobal.modelView));
  // GL gets exactly the kept copies, projection selected last.
  ASSERT_EQ(2, fake::CountName("LoadMatrixf"));
  const fake::Call& last = fake::Log().back();
  EXPECT_EQ("LoadMatrixf", last.name);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], static_cast<float>(last.args[i]));
  EXPECT_EQ(1, fake::Count("DepthRange(0,1)"));
}

TEST_F(RenderMatrices, OrthoTurnsOnlyInTheExchangedOrientationAtFullScreen) {
  // The low two bits are cleared before 2 is put in, so the field holds exactly 2 whatever the
  // fixture left there.
  kwRenderStateGlobal.modeWord = (kwRenderStateGlobal.modeWord & ~3u) | 2u;
  Open(640, 960, 24, 0, 0);
  const Mat plain = Kept(kwRenderSetOrtho(0, 640, 0, 960, -1, 1, 0));
  ExpectNear({1.0f / 320, 0, 0, 0, 0, 1.0f / 480, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1}, plain.data());

  // Only the last argument of Open differs from the run above, so the turn depends on it as well
  // as on the mode bits.
  Open(640, 960, 24, 0, 1);
  // Angle 0 means a quarter turn: x goes to y, y to -x.
  const float* turned = kwRenderSetOrtho(0, 640, 0, 960, -1, 1, 0);
  ExpectNear({0, 1.0f / 320, 0, 0, -1.0f / 480, 0, 0, 0, 0, 0, -1, 0, 1, -1, 0, 1}, turned);
  const Mat half = Kept(kwRenderSetOrtho(0, 640, 0, 960, -1, 1, 180));
  // The offsets turn with the axes: the corner (0, 0), at clip (-1, -1) when plain, lands at (1,
  // 1) after the half turn.
  ExpectNear({-1.0f / 320, 0, 0, 0, 0, -1.0f / 480, 0, 0, 0, 0, -1, 0, 1, 1, 0, 1}, half.data());
}

TEST_F(RenderMatrices, CameraFrustumFromTheFieldOfView) {
  Open(640, 960);
  float* before = kwRenderGetProjection();
  float* p = Camera(100, 10000, 90, 1.5f, nullptr, nullptr, 0, 0, 0, 0, 0);
  EXPECT_EQ(before, p);
  // Half-extents near x tan 45: 100 across, 150 up (the table's tangent, within its resolution).
  EXPECT_NEAR(100.0f, kwRenderStateGlobal.camHalfX, 0.3f);
  // The vertical extent is the horizontal one times the aspect, so its tolerance is 1.5 times as
  // wide too.
  EXPECT_NEAR(150.0f, kwRenderStateGlobal.camHalfY, 0.45f);
  const float n = 100, f = 10000;
  // The expected matrix is built from the recorded extents, not from 100 and 150, so the table's
  // tangent error is left out of the comparison.
  const float hx = kwRenderStateGlobal.camHalfX, hy = kwRenderStateGlobal.camHalfY;
  ExpectNear({n / hx, 0, 0, 0, 0, n / hy, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0}, p, 1e-4f);
  EXPECT_EQ(kIdentity, Kept(kwRenderStateGlobal.modelView));
  // The camera leaves the modelview selected, whereas the orthographic set-up ends on the
  // projection.
  EXPECT_EQ("MatrixMode(" + std::to_string(GL_MODELVIEW) + ")", fake::Texts({"MatrixMode"}).back());
}

TEST_F(RenderMatrices, CameraStartMatricesAndLensShift) {
  Open(640, 960);
  const Mat scale2 = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  const Mat plain = Kept(Camera(100, 1000, 90, 1.0f, nullptr, nullptr, 0, 0, 0, 0, 0));
  // Both start matrices multiply from the left. That is why projection element 14 doubles, and why
  // the camera offset (-3, -4) comes out as (-6, -8); with the order reversed it would stay (-3,
  // -4).
  const float* p = Camera(100, 1000, 90, 1.0f, scale2.data(), scale2.data(), 0, 0, 3, 4, 0);
  for (int i : {0, 5, 10, 14}) EXPECT_NEAR(plain[i] * 2, p[i], 1e-4f) << i;
  // Modelview: the start matrix, then the camera translation.
  ExpectNear({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, -6, -8, 0, 1}, kwRenderStateGlobal.modelView);

  // A lens shift moves the frustum centre: x by the shift, y by W/H of it.
  const float* shifted = Camera(100, 1000, 90, 1.0f, nullptr, nullptr, 10, 10, 0, 0, 0);
  const float w = 640, h = 960;
  const float hx = kwRenderStateGlobal.camHalfX;
  // Element 8 is (right + left) / (right - left). Moving the centre by -10 gives -20 / (2 hx),
  // about -0.1 here. Aspect 1 makes both extents equal, so hx also serves for y below.
  EXPECT_NEAR(-10.0f / hx, shifted[8], 1e-5f);
  EXPECT_NEAR(-(w / h) * 10.0f / hx, shifted[9], 1e-5f);
}

TEST_F(RenderMatrices, FocusPlaneStaysPutWhileTheCameraMoves) {
  Open(640, 960);
  const float d = 500;
  const float onPlane[3] = {0, 0, -d};
  const float behind[3] = {0, 0, -2 * d};
  // Zero is the control case; the other two move the camera to either side.
  for (float cam : {0.0f, 30.0f, -45.0f}) {
    SCOPED_TRACE(cam);
    const float* p = Camera(100, 10000, 60, 1.5f, nullptr, nullptr, 0, 0, cam, cam / 2, d);
    const auto a = Project(p, kwRenderStateGlobal.modelView, onPlane);
    // With the camera at x = 30 the point sits at -30 in eye space, which is -30 x 100 / 500 = -6
    // on the near plane. It projects to 0 only if the frustum centre moves to -6 as well.
    EXPECT_NEAR(0.0f, a[0], 1e-5f);
    EXPECT_NEAR(0.0f, a[1], 1e-5f);
    const auto b = Project(p, kwRenderStateGlobal.modelView, behind);
    // At twice the distance the same camera move is worth only -3 on the near plane, 3 away from
    // the shifted centre, so the point leaves the middle. With the camera at 0 nothing moves.
    if (cam != 0.0f) {
      EXPECT_GT(std::fabs(b[0]), 0.01f);
    }
  }
  // Without a focus the camera moves the whole scene.
  const float* p = Camera(100, 10000, 60, 1.5f, nullptr, nullptr, 0, 0, 30, 0, 0);
  // The frustum stays centred here, so the -6 remains: about -6 / 57.7, or -0.1.
  EXPECT_LT(Project(p, kwRenderStateGlobal.modelView, onPlane)[0], -0.01f);
}

TEST_F(RenderMatrices, ExchangedFullScreenCameraSwapsItsExtentsAndTurns) {
  kwRenderStateGlobal.modeWord = (kwRenderStateGlobal.modeWord & ~3u) | 2u;
  kwGLInfoGlobal.caps2 |= 2u << 21;
  Open(640, 960, 24, 0, 1);
  const float* p = Camera(100, 1000, 90, 2.0f, nullptr, nullptr, 0, 0, 0, 0, 0);
  // An aspect of 2 makes the extents differ, about 100 and 200, so a missed swap would show.
  const float hx = kwRenderStateGlobal.camHalfX, hy = kwRenderStateGlobal.camHalfY;
  // Frustum with left = hy, right = -hy, bottom = hx, top = -hx, then the quarter turn.
  const float e0 = 2 * 100 / (-2 * hy), e5 = 2 * 100 / (-2 * hx);
  EXPECT_NEAR(0.0f, p[0], 1e-6f);
  // The turn multiplies from the right, which moves the scales off the diagonal: element 1 takes
  // e5 and element 4 takes e0. With these extents that is about 1 and -0.5.
  EXPECT_NEAR(-e5, p[1], 1e-4f);
  EXPECT_NEAR(e0, p[4], 1e-4f);
  EXPECT_NEAR(0.0f, p[5], 1e-6f);
}

TEST_F(RenderMatrices, MultiplyingOntoTheSelectedMatrix) {
  kwRenderMultOrtho(0, 2, 0, 4, -1, 1);
  // The -0 in the text is the z offset, a negated zero from near -1 and far 1, which the log
  // prints with its sign.
  EXPECT_EQ((std::vector<std::string>{"MatrixMode(" + std::to_string(GL_PROJECTION) + ")",
                                      "MultMatrixf(1,0,0,0,0,0.5,0,0,0,0,-1,0,-1,-1,-0,1)"}),
            fake::Texts());
  fake::Log().clear();
  // No MatrixMode is logged this time: the frustum goes onto the matrix already selected, here the
  // projection left by the call above. Depth terms are -(3 + 1) / 2 = -2 and -2 x 3 x 1 / 2 = -3.
  kwRenderMultFrustum(-1, 1, -1, 1, 1, 3);
  EXPECT_EQ((std::vector<std::string>{"MultMatrixf(1,0,0,0,0,1,0,0,0,0,-2,-1,0,0,-3,0)"}), fake::Texts());
  // Neither changes the kept copies.
  EXPECT_EQ(kIdentity, Kept(kwRenderStateGlobal.projection));
}

}  // namespace
