// State setters: GL calls made and engine indices recorded in the state words.
#include <cmath>

#include "tests/render/recording_gl.h"

namespace {

using fake::Count;
using fake::Texts;

uint32_t Mode() { return kwRenderStateGlobal.modeWord; }

// Formats through a stream as the expected log texts need: 1.0 becomes "1" and a GL constant a
// plain integer. The stream keeps six significant digits, enough for the constants used here.
std::string Num(double v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

class RenderState : public RenderTest {};

TEST_F(RenderState, BlendFuncMapsIndicesAndPacksBothIntoTheModeWord) {
  const uint32_t before = Mode();
  kwRenderSetBlendFunc(4, 5);
  EXPECT_EQ(1, Count("BlendFunc(" + Num(GL_SRC_ALPHA) + "," + Num(GL_ONE_MINUS_SRC_ALPHA) + ")"));
  // The source index is in bits 9 to 12 and the destination in bits 13 to 16, so 4 and 5 read back
  // as 0x54.
  EXPECT_EQ(0x54u, (Mode() >> 9) & 0xFFu);
  // 0x1FE00 is those eight bits in place; everything outside them must be unchanged.
  EXPECT_EQ(before & ~0x1FE00u, Mode() & ~0x1FE00u);

  // Index 0 is GL_ONE, and 8 the last factor offered.
  fake::Log().clear();
  kwRenderSetBlendFunc(0, 8);
  EXPECT_EQ(1, Count("BlendFunc(" + Num(GL_ONE) + "," + Num(GL_SRC_ALPHA_SATURATE) + ")"));
  EXPECT_EQ(0x80u, (Mode() >> 9) & 0xFFu);

  // An index past the table gets no value from the next table.
  fake::Log().clear();
  kwRenderSetBlendFunc(12, 3);
  // The source index 12 falls back to GL_ONE, while the valid destination index 3 is still mapped.
  EXPECT_EQ(1, Count("BlendFunc(" + Num(GL_ONE) + "," + Num(GL_ONE_MINUS_DST_COLOR) + ")"));
}

TEST_F(RenderState, DepthFuncAndShadeModelTouchOnlyTheirFields) {
  // Gives the neighbouring blend field a non-zero value, so that a depth write reaching past bit 8
  // would be noticed.
  kwRenderSetBlendFunc(4, 5);
  const uint32_t before = Mode();
  kwRenderSetDepthFunc(7);
  EXPECT_EQ(7u, (Mode() >> 6) & 7u);
  EXPECT_EQ(before & ~0x1C0u, Mode() & ~0x1C0u);
  EXPECT_EQ(1, Count("DepthFunc(" + Num(GL_ALWAYS) + ")"));

  // Going from 7 down to 3 needs the old bits cleared first; merely adding bits would leave the
  // field at 7.
  kwRenderSetDepthFunc(3);
  EXPECT_EQ(3u, (Mode() >> 6) & 7u);
  EXPECT_EQ(1, Count("DepthFunc(" + Num(GL_LEQUAL) + ")"));

  kwRenderSetShadeModel(1);
  // The shade bit sits directly above the blend field, which ends at bit 16.
  EXPECT_EQ(1u, (Mode() >> 17) & 1u);
  kwRenderSetShadeModel(0);
  EXPECT_EQ(0u, (Mode() >> 17) & 1u);
  EXPECT_EQ((std::vector<std::string>{"ShadeModel(" + Num(GL_SMOOTH) + ")", "ShadeModel(" + Num(GL_FLAT) + ")"}),
            Texts({"ShadeModel"}));
  EXPECT_EQ(12u, Mode() & 0x1Fu);  // orientation and mesh path untouched
}

TEST_F(RenderState, ClearColourKeepsFloatsAndPackedValueAndClearsWithAlphaZero) {
  kwRenderSetClearColor(1.0f, 0.5f, 0.25f, 0.0f);
  // The first argument is alpha and goes in the top byte. Channels are multiplied by 255 and cut,
  // not rounded: 0.5 gives 127.5 and so 0x7F, 0.25 gives 63.75 and so 0x3F.
  EXPECT_EQ(0xFF7F3F00u, kwRenderStateGlobal.clearColourPacked);
  // GL takes red first, so the arguments move up one place and the alpha passed is 0, not the 1.0
  // that is kept.
  EXPECT_EQ((std::vector<std::string>{"ClearColor(0.5,0.25,0,0)"}), Texts({"ClearColor"}));
  EXPECT_FLOAT_EQ(1.0f, kwRenderStateGlobal.clearColour[0]);
  EXPECT_FLOAT_EQ(0.25f, kwRenderStateGlobal.clearColour[2]);

  // Out-of-range channels clamp instead of spilling into their neighbours.
  kwRenderSetClearColor(2.0f, -1.0f, 0.5f, 1.5f);
  // 2.0 and 1.5 become 0xFF and -1.0 becomes 0, each within its own byte.
  EXPECT_EQ(0xFF007FFFu, kwRenderStateGlobal.clearColourPacked);
}

TEST_F(RenderState, PackedClearColourGivesUnitFloats) {
  kwRenderSetClearColorRGBA(0x80FF0000u);
  const float* c = kwRenderStateGlobal.clearColour;
  // The top byte 0x80 is 128 / 255.
  EXPECT_NEAR(0.5019608f, c[0], 1e-6f);
  EXPECT_NEAR(1.0f, c[1], 1e-6f);
  EXPECT_EQ(0.0f, c[2]);
  EXPECT_EQ(0.0f, c[3]);
  EXPECT_EQ(0x80FF0000u, kwRenderStateGlobal.clearColourPacked);
  ASSERT_EQ(1, fake::CountName("ClearColor"));
  // Taking the last log entry works only if ClearColor is the final GL call made by the setter.
  const fake::Call& call = fake::Log().back();
  EXPECT_NEAR(1.0, call.args[0], 1e-6);
  EXPECT_EQ(0.0, call.args[3]);  // alpha always 0

  kwRenderSetClearDepth(0.75f);
  EXPECT_EQ(0.75f, kwRenderStateGlobal.clearDepth);
  EXPECT_EQ(1, Count("ClearDepth(0.75)"));
}

TEST_F(RenderState, TexCombineOnPlainGLSetsTheActiveUnitOnly) {
  kwRenderStateGlobal.renderPath = kwPathGL11;
  // A marker in the record of stage 1, which this path must leave alone.
  kwBlock.stageCombineMode[1] = 5;
  // Mode 3 would scale by 4 on a multitexture path. Here it comes down to plain modulation, with
  // no unit selected for stage 1.
  kwRenderSetTexCombine(1, 3);
  EXPECT_EQ((std::vector<std::string>{"TexEnvf(" + Num(GL_TEXTURE_ENV) + "," + Num(GL_TEXTURE_ENV_MODE) + "," +
                                      Num(GL_MODULATE) + ")"}),
            Texts());
  EXPECT_EQ(5u, kwBlock.stageCombineMode[1]);
}

struct CombineCase {
  int mode;
  GLenum envMode;   // GL_TEXTURE_ENV_MODE
  GLenum function;  // GL_COMBINE_RGB, 0 when not combining
  float scale;
};

TEST_F(RenderState, TexCombineModesOnMultitexturePaths) {
  // The setter calls ActiveTextureARB on this path, so the entry points must be installed before
  // the first case.
  fake::InstallMultitexture();
  kwRenderStateGlobal.renderPath = kwPathGL12;
  const CombineCase cases[] = {
      {0, GL_REPLACE, 0, 1.0f},          {1, GL_MODULATE, 0, 1.0f},         {4, GL_ADD, 0, 1.0f},
      {2, GL_COMBINE, GL_MODULATE, 2.0f}, {3, GL_COMBINE, GL_MODULATE, 4.0f}, {5, GL_COMBINE, GL_ADD, 2.0f},
      {6, GL_COMBINE, GL_ADD, 4.0f},      {7, GL_COMBINE, GL_INTERPOLATE, 1.0f},
  };
  for (const CombineCase& c : cases) {
    SCOPED_TRACE(c.mode);
    fake::Log().clear();
    kwRenderSetTexCombine(1, c.mode);
    EXPECT_EQ(static_cast<uint32_t>(c.mode), kwBlock.stageCombineMode[1]);
    const std::string env = "TexEnvf(" + Num(GL_TEXTURE_ENV) + ",";
    std::vector<std::string> want = {"ActiveTextureARB(" + Num(GL_TEXTURE1_ARB) + ")",
                                     env + Num(GL_TEXTURE_ENV_MODE) + "," + Num(c.envMode) + ")"};
    // The function must be in place with its three sources and operands; modes that don't combine
    // send none of these.
    if (c.function) {
      want.push_back(env + Num(GL_COMBINE_RGB) + "," + Num(c.function) + ")");
      want.push_back(env + Num(GL_SOURCE0_RGB) + "," + Num(GL_PREVIOUS) + ")");
      want.push_back(env + Num(GL_OPERAND0_RGB) + "," + Num(GL_SRC_COLOR) + ")");
      want.push_back(env + Num(GL_SOURCE1_RGB) + "," + Num(GL_TEXTURE) + ")");
      want.push_back(env + Num(GL_OPERAND1_RGB) + "," + Num(GL_SRC_COLOR) + ")");
      want.push_back(env + Num(GL_SOURCE2_RGB) + "," + Num(GL_TEXTURE) + ")");
      // Source 2 matters only to interpolation, where the texture's alpha weights the previous
      // colour against the texture. It is sent for modulation and addition as well.
      want.push_back(env + Num(GL_OPERAND2_RGB) + "," + Num(GL_SRC_ALPHA) + ")");
    }
    // The scale is sent in every mode, so the 4 from mode 6 can't carry over into mode 7, which
    // also combines but needs 1.
    want.push_back(env + Num(GL_RGB_SCALE) + "," + Num(c.scale) + ")");
    EXPECT_EQ(want, Texts());
  }

  // Above 7 only the record and the unit selection happen; a stage past the
  // configured ones is not recorded anywhere.
  fake::Log().clear();
  kwRenderSetTexCombine(0, 9);
  EXPECT_EQ(9u, kwBlock.stageCombineMode[0]);
  EXPECT_EQ((std::vector<std::string>{"ActiveTextureARB(" + Num(GL_TEXTURE0_ARB) + ")"}), Texts());
  // Copies the whole memory block behind the tables, so a write for stage 5 landing anywhere in it
  // would show.
  const std::vector<uint8_t> before = block;
  kwRenderSetTexCombine(5, 1);
  EXPECT_EQ(before, block);
}

TEST_F(RenderState, FinishFlushesOnlyOnTheBufferObjectPath) {
  const struct {
    int path;
    const char* call;
  } cases[] = {{kwPathGL11, "Finish"}, {kwPathGL12, "Finish"}, {kwPathVertexRange, "Finish"},
               {kwPathBufferObjects, "Flush"}};
  for (const auto& c : cases) {
    fake::Log().clear();
    // Set anew for each case, since the path alone chooses the call. A flush returns without
    // waiting for the drawing to complete, a finish waits.
    kwRenderStateGlobal.renderPath = c.path;
    kwRenderFinish();
    EXPECT_EQ((std::vector<std::string>{std::string(c.call) + "()"}), Texts()) << c.path;
    // The frame's wait for its drawing finishes on every path.
    fake::Log().clear();
    kwRenderWaitForDrawing();
    EXPECT_EQ((std::vector<std::string>{"Finish()"}), Texts()) << c.path;
  }
}

TEST_F(RenderState, AccumReadsTheBackBufferFirst) {
  kwRenderAccum(4, 1.0f);
  kwRenderAccum(0, 0.25f);
  // The read buffer is selected again before each operation. Index 4 maps to GL_RETURN and 0 to
  // GL_ACCUM.
  EXPECT_EQ((std::vector<std::string>{"ReadBuffer(" + Num(GL_BACK) + ")", "Accum(" + Num(GL_RETURN) + ",1)",
                                      "ReadBuffer(" + Num(GL_BACK) + ")", "Accum(" + Num(GL_ACCUM) + ",0.25)"}),
            Texts());
}

TEST(RenderNumbers, ByteToUnit) {
  // Values from 0 up use their low byte as a signed number over 127: 0xFF is -1 / 127, 0x80 is
  // -128 / 127, and 0x17F counts as 127. Negative values are divided by 128 instead, so -128 gives
  // exactly -1.
  const struct {
    int value;
    float unit;
  } cases[] = {{127, 1.0f}, {0, 0.0f}, {0xFF, -0.007874016f}, {0x80, -1.007874f}, {-128, -1.0f}, {-1, -0.0078125f},
               {0x17F, 1.0f}};
  for (const auto& c : cases) EXPECT_NEAR(c.unit, kwByteToUnit(c.value), 1e-6f) << c.value;
}

// Where the cosine is 0 the function returns the largest finite float instead of dividing. The
// half in 3072.5 aims at the middle of that table entry, so rounding can't slip to the one before.
TEST(RenderNumbers, TanFromTable) {
  kwMathInit();
  EXPECT_EQ(0.0f, kwTanFromTable(0.0f));
  // One table step is 1 / 651.8986, about 0.0015 radians. The tangent's slope at 45 degrees is 2,
  // so a step is worth about 0.003.
  EXPECT_NEAR(1.0f, kwTanFromTable(0.7853982f), 0.003f);
  EXPECT_NEAR(-1.0f, kwTanFromTable(-0.7853982f), 0.003f);
  // Table index 3072 has a cosine of exactly +0.
  EXPECT_EQ(3.4028235e38f, kwTanFromTable(3072.5f / 651.8986f));
}

}  // namespace
