// Immediate mode and the quad helper on the recording fake.
#include "tests/render/recording_gl.h"

namespace {

using fake::Texts;

// Formats a number as a stream does by default, so 0.25 stays "0.25" and a whole number has no
// decimal point. The expected strings must match the log's text exactly.
std::string N(double v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

// Filter for the calls made per vertex. It keeps matrix and Begin/End calls out of the
// comparisons.
const std::set<std::string> kVertexCalls = {"Color4f", "Normal3f", "TexCoord2f", "MultiTexCoord2fARB", "Vertex3f"};

class RenderImmediate : public RenderTest {};

TEST_F(RenderImmediate, BeginAndEndBracketTheModelview) {
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
  // The identity is loaded before the multiply, so the given matrix replaces the current modelview
  // instead of adding to it. The push beforehand is what lets End bring the old one back.
  kwRenderBegin(3, m);
  EXPECT_EQ(1, kwRenderStateGlobal.primitiveOpen);
  kwRenderEnd();
  EXPECT_EQ(0, kwRenderStateGlobal.primitiveOpen);
  const std::string mode = "MatrixMode(";
  EXPECT_EQ((std::vector<std::string>{mode + N(GL_TEXTURE) + ")", "LoadIdentity()", mode + N(GL_MODELVIEW) + ")",
                                      "PushMatrix()", "LoadMatrixf(1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1)",
                                      "MultMatrixf(1,0,0,0,0,1,0,0,0,0,1,0,7,8,9,1)",
                                      "Begin(" + N(GL_TRIANGLE_STRIP) + ")", "End()", mode + N(GL_MODELVIEW) + ")",
                                      "PopMatrix()"}),
            Texts());

  // Without a matrix the modelview is only pushed; End with nothing open does nothing.
  fake::Log().clear();
  kwRenderBegin(6, nullptr);
  EXPECT_EQ(0, fake::CountName("LoadMatrixf"));
  EXPECT_EQ(1, fake::Count("Begin(" + N(GL_QUADS) + ")"));
  kwRenderEnd();
  fake::Log().clear();
  // A second End must not reach PopMatrix, which would take a matrix that no Begin had pushed.
  kwRenderEnd();
  EXPECT_TRUE(Texts().empty());
}

TEST_F(RenderImmediate, ABeginInsideAnOpenPrimitiveClosesItFirst) {
  kwRenderBegin(3, nullptr);
  kwRenderBegin(4, nullptr);
  kwRenderEnd();
  // The implied close has to pop as well as end. Otherwise each nested Begin would leave one more
  // matrix on GL's limited stack.
  EXPECT_EQ(fake::CountName("PushMatrix"), fake::CountName("PopMatrix"));
  EXPECT_EQ((std::vector<std::string>{"Begin(" + N(GL_TRIANGLE_STRIP) + ")", "End()",
                                      "Begin(" + N(GL_TRIANGLE_FAN) + ")", "End()"}),
            Texts({"Begin", "End"}));
}

TEST_F(RenderImmediate, TexCoordsGoToTheOnlyUnitOnPlainGL) {
  kwRenderStateGlobal.renderPath = kwPathGL11;
  kwRenderBegin(2, nullptr);
  // Plain GL has no call that names a unit, so the index 1 is dropped on this path. On the GL 1.2
  // path below the same call goes to unit 1.
  kwRenderTexCoord(1, 0.25f, 0.5f);
  kwRenderEnd();
  fake::InstallMultitexture();
  kwRenderStateGlobal.renderPath = kwPathGL12;
  kwRenderBegin(2, nullptr);
  kwRenderTexCoord(1, 0.25f, 0.5f);
  // Alpha is the first argument here but the last in GL, so (0.5, 1, 0.25, 0) is logged as
  // Color4f(1,0.25,0,0.5).
  kwRenderColor(0.5f, 1.0f, 0.25f, 0.0f);
  kwRenderEnd();
  EXPECT_EQ((std::vector<std::string>{"TexCoord2f(0.25,0.5)", "MultiTexCoord2fARB(" + N(GL_TEXTURE1_ARB) + ",0.25,0.5)",
                                      "Color4f(1,0.25,0,0.5)"}),
            Texts(kVertexCalls));
}

TEST_F(RenderImmediate, VertexCallsOutsideAPrimitiveDrawNothing) {
  // GL itself accepts colours, normals and coordinates outside Begin and End. These wrappers drop
  // them, so a colour set here does not carry over to the next primitive.
  kwRenderColor(1, 1, 1, 1);
  kwRenderNormal(0, 0, 1);
  kwRenderTexCoord(0, 0, 0);
  kwRenderVertex(1, 2, 3);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(RenderImmediate, QuadCornersColoursAndDepths) {
  kwRenderBegin(3, nullptr);
  // The call takes no corner number: each one fills the next corner in turn, so the order of the
  // four calls decides which corner gets which colour.
  kwRenderSetQuadColor(1, 0.1f, 0, 0);
  kwRenderSetQuadColor(1, 0.2f, 0, 0);
  kwRenderSetQuadColor(1, 0.3f, 0, 0);
  kwRenderSetQuadColor(1, 0.4f, 0, 0);
  // The depths are given as A, B, C, D but used as A, C, B, D. The second vertex, (100, 10),
  // therefore gets -3 and the third, (0, 200), gets -2.
  kwRenderQuad(0, 10, 100, 200, -1, -2, -3, -4);
  kwRenderEnd();
  // Corners run along the rows; the depths down the columns (A, C, B, D).
  EXPECT_EQ((std::vector<std::string>{"Color4f(0.1,0,0,1)", "Normal3f(0,0,0)", "Vertex3f(0,10,-1)",
                                      "Color4f(0.2,0,0,1)", "Normal3f(0,0,0)", "Vertex3f(100,10,-3)",
                                      "Color4f(0.3,0,0,1)", "Normal3f(0,0,0)", "Vertex3f(0,200,-2)",
                                      "Color4f(0.4,0,0,1)", "Normal3f(0,0,0)", "Vertex3f(100,200,-4)"}),
            Texts(kVertexCalls));
}

TEST_F(RenderImmediate, EachQuadTakesItsOwnColoursAndStageRectangles) {
  fake::InstallMultitexture();
  kwRenderStateGlobal.renderPath = kwPathGL12;
  // Red is base + k, so every logged colour tells both its quad and its corner.
  auto quad = [](float base, bool textured) {
    kwRenderBegin(3, nullptr);
    for (int k = 0; k < 4; ++k) kwRenderSetQuadColor(1, base + k, 0, 0);
    if (textured) kwRenderSetQuadTexCoords(0, 0.0f, 0.5f, 1.0f, 0.75f);
    kwRenderQuad(0, 0, 1, 1, 0, 0, 0, 0);
    kwRenderEnd();
  };
  quad(10, true);
  const std::vector<std::string> first = Texts({"Color4f", "MultiTexCoord2fARB"});
  const std::string tc = "MultiTexCoord2fARB(" + N(GL_TEXTURE0_ARB) + ",";
  EXPECT_EQ((std::vector<std::string>{"Color4f(10,0,0,1)", tc + "0,0.5)", "Color4f(11,0,0,1)", tc + "1,0.5)",
                                      "Color4f(12,0,0,1)", tc + "0,0.75)", "Color4f(13,0,0,1)", tc + "1,0.75)"}),
            first);

  // The next quad has no rectangle set: no coordinates, and its own colours.
  fake::Log().clear();
  // Drawing the first quad must have cleared the stage count, or its rectangle would be sent again
  // here.
  quad(20, false);
  EXPECT_EQ(0, fake::CountName("MultiTexCoord2fARB"));
  EXPECT_EQ((std::vector<std::string>{"Color4f(20,0,0,1)", "Color4f(21,0,0,1)", "Color4f(22,0,0,1)",
                                      "Color4f(23,0,0,1)"}),
            Texts({"Color4f"}));

  // A stage 1 rectangle alone gives both stages; stage 0 keeps its last rectangle.
  fake::Log().clear();
  kwRenderBegin(3, nullptr);
  // Two stages at four corners make eight calls, with stage 0 before stage 1 at each corner. Stage
  // 0 starts at (0, 0.5), left from the first quad, although the quad in between sent no
  // coordinates.
  kwRenderSetQuadTexCoords(1, 0.5f, 0.5f, 0.25f, 0.25f);
  kwRenderQuad(0, 0, 1, 1, 0, 0, 0, 0);
  kwRenderEnd();
  const std::vector<std::string> both = Texts({"MultiTexCoord2fARB"});
  ASSERT_EQ(8u, both.size());
  EXPECT_EQ(tc + "0,0.5)", both[0]);
  EXPECT_EQ("MultiTexCoord2fARB(" + N(GL_TEXTURE1_ARB) + ",0.5,0.5)", both[1]);
}

TEST_F(RenderImmediate, OutOfRangeQuadInputsStayInsideTheQuadState) {
  // A fifth colour wraps to the first corner; stages past 1 are refused.
  for (int k = 0; k < 5; ++k) kwRenderSetQuadColor(1, static_cast<float>(k), 0, 0);
  kwRenderSetQuadTexCoords(2, 9, 9, 9, 9);
  kwRenderSetQuadTexCoords(-1, 9, 9, 9, 9);
  // A refused stage must leave the count at 0, or the quad would send coordinates for a rectangle
  // that was never stored.
  EXPECT_EQ(0, kwQuad.stageCount);
  kwRenderBegin(3, nullptr);
  kwRenderQuad(0, 0, 1, 1, 0, 0, 0, 0);
  kwRenderEnd();
  EXPECT_EQ("Color4f(1,0,0,1)", Texts({"Color4f"})[1]);
}

}  // namespace
