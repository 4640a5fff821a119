// The frame bracket: a known state at frame begin, the scene's state back at the end.
#include "tests/render/recording_gl.h"

namespace {

using fake::Texts;

class RenderFrame : public RenderTest {};

TEST_F(RenderFrame, BeginLoadsIdentitiesWithoutTouchingTheKeptMatrices) {
  fake::InstallMultitexture();
  kwRenderStateGlobal.renderPath = kwPathGL12;
  kwGLInfoGlobal.caps1 |= 2u << kwCaps1UnitsShift;
  const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
  kwRenderLoadModelView(m);
  kwGLInfoGlobal.frameStats[0] = 9;
  fake::Log().clear();
  kwRenderBeginFrame(0);
  EXPECT_EQ(0u, kwGLInfoGlobal.frameStats[0]);
  EXPECT_EQ(0, std::memcmp(m, kwRenderStateGlobal.modelView, sizeof m));
  EXPECT_EQ(2, fake::CountName("ClientActiveTextureARB"));
  const std::vector<std::string> modes = Texts({"MatrixMode", "LoadIdentity"});
  ASSERT_GE(modes.size(), 4u);
  EXPECT_EQ((std::vector<std::string>{"MatrixMode(" + std::to_string(GL_MODELVIEW) + ")", "LoadIdentity()",
                                      "MatrixMode(" + std::to_string(GL_PROJECTION) + ")", "LoadIdentity()"}),
            std::vector<std::string>(modes.end() - 4, modes.end()));
  EXPECT_EQ(0, fake::CountName("LoadMatrixf"));
}

TEST_F(RenderFrame, RestoreDoesNothingInModeZeroAndReappliesOtherwise) {
  kwRenderEnable(5);
  const float p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  kwRenderLoadProjection(p);
  kwRenderBeginFrame(0);
  fake::Log().clear();
  kwRenderRestoreState();
  EXPECT_TRUE(Texts().empty());

  // Mode 2 draws nothing but re-applies the bits the scene has at the end.
  kwRenderBeginFrame(2);
  kwRenderEnable(1);
  fake::Log().clear();
  kwRenderRestoreState();
  EXPECT_EQ(kwFlagBlend | kwFlagScissor, kwRenderGetFlags());
  EXPECT_EQ(1, fake::Count("Enable(" + std::to_string(GL_SCISSOR_TEST) + ")"));
  EXPECT_EQ(1, fake::Count("Disable(" + std::to_string(GL_CULL_FACE) + ")"));
  // Projection first, then the modelview, each from its kept copy.
  EXPECT_EQ((std::vector<std::string>{"MatrixMode(" + std::to_string(GL_PROJECTION) + ")",
                                      "MatrixMode(" + std::to_string(GL_MODELVIEW) + ")"}),
            Texts({"MatrixMode"}));
  EXPECT_EQ(2, fake::CountName("LoadMatrixf"));
}

}  // namespace
