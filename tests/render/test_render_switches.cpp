// Numbered switches, the flags restore and the orientation and mesh-path
// switches, checked on the recording fake.
#include "tests/render/recording_gl.h"

namespace {

using fake::Count;
using fake::Texts;

// Prints with the stream's default six significant digits, so whole numbers below a million come
// out as plain decimals: GL_BLEND (0x0BE2) gives 3042. Larger values would turn to exponent form.
std::string N(double v) {
  std::ostringstream o;
  o << v;
  return o.str();
}
std::string En(GLenum cap) { return "Enable(" + N(cap) + ")"; }
std::string Dis(GLenum cap) { return "Disable(" + N(cap) + ")"; }

// Name filter for the recorded calls. Anything else a switch sends to GL is left out of the
// comparisons that use it, so they check just capability and depth-mask traffic, in order.
const std::set<std::string> kCapCalls = {"Enable", "Disable", "DepthMask"};

class RenderSwitches : public RenderTest {};

struct SwitchCase {
  int which;
  uint32_t mask;
  GLenum cap;  // 0: engine flag only
};

// Switches 4 and 12 are absent because they do not fit this pattern: 4 goes through DepthMask, and
// 12 drives two capabilities and depends on the render path. Each has its own test below.
const SwitchCase kSwitchCases[] = {
    {1, 0x10, GL_SCISSOR_TEST}, {2, 0x4, GL_CULL_FACE},  {3, 0x20, GL_DEPTH_TEST}, {5, 0x2, GL_BLEND},
    {6, 0x8, GL_FOG},           {7, 0x80, GL_ALPHA_TEST}, {8, 0x100, 0},           {9, 0x200, 0},
    {10, 0x2000, 0},            {11, 0x4000, 0},          {13, 0x800, 0},
};

TEST_F(RenderSwitches, EachSwitchOwnsItsBitAndCapability) {
  for (const SwitchCase& c : kSwitchCases) {
    SCOPED_TRACE(c.which);
    // All cases run inside one fixture, so the bits and the log are reset by hand. A bit left over
    // from the previous case would break the exact comparison with c.mask.
    kwRenderStateGlobal.enableBits = 0;
    fake::Log().clear();
    EXPECT_EQ(1, kwRenderEnable(c.which));
    EXPECT_EQ(c.mask, kwRenderGetFlags());
    // The repeated enable and the repeated disable show whether a switch trusts its stored bit.
    // Switch 5 must log Enable(3042), Disable(3042) once each, while switch 1 logs both calls
    // twice.
    EXPECT_EQ(1, kwRenderEnable(c.which));
    EXPECT_EQ(1, kwRenderDisable(c.which));
    EXPECT_EQ(0u, kwRenderGetFlags());
    EXPECT_EQ(1, kwRenderDisable(c.which));
    std::vector<std::string> want;
    // With cap 0 the wanted list stays empty, so the comparison at the end also proves that
    // engine-only switches send no capability call.
    if (c.cap) {
      // Scissor and culling call GL every time; the others trust their bit.
      const bool always = c.which == 1 || c.which == 2;
      want.push_back(En(c.cap));
      if (always) want.push_back(En(c.cap));
      want.push_back(Dis(c.cap));
      if (always) want.push_back(Dis(c.cap));
    }
    EXPECT_EQ(want, Texts(kCapCalls));
  }
}

TEST_F(RenderSwitches, DepthWritesGoThroughTheDepthMask) {
  kwRenderEnable(4);
  kwRenderEnable(4);
  // The bit is 0x40. The second enable and the second disable find it already in the wanted state,
  // which is why the log below holds one DepthMask call for each direction and not two.
  EXPECT_EQ(0x40u, kwRenderGetFlags());
  kwRenderDisable(4);
  kwRenderDisable(4);
  EXPECT_EQ((std::vector<std::string>{"DepthMask(1)", "DepthMask(0)"}), Texts(kCapCalls));
}

TEST_F(RenderSwitches, LightingNeedsMultitextureToTurnOnButAlwaysTurnsOff) {
  // On this path enabling is refused without an error: the bit stays clear and GL is not called.
  kwRenderStateGlobal.renderPath = kwPathGL11;
  kwRenderEnable(12);
  EXPECT_EQ(0u, kwRenderGetFlags());
  EXPECT_TRUE(Texts(kCapCalls).empty());

  // The bit is already clear here, yet both Disable calls are expected. Turning lighting off does
  // not consult the bit, so it also clears a GL state the engine did not set itself.
  kwRenderDisable(12);
  EXPECT_EQ((std::vector<std::string>{Dis(GL_LIGHTING), Dis(GL_COLOR_MATERIAL)}), Texts(kCapCalls));

  fake::Log().clear();
  kwRenderStateGlobal.renderPath = kwPathGL12;
  kwRenderEnable(12);
  // Enabling does not trust the bit either, so the pair of calls appears twice. Light and colour
  // material go on together, in that order.
  kwRenderEnable(12);
  EXPECT_EQ(0x400u, kwRenderGetFlags());
  EXPECT_EQ((std::vector<std::string>{En(GL_LIGHTING), En(GL_COLOR_MATERIAL), En(GL_LIGHTING),
                                      En(GL_COLOR_MATERIAL)}),
            Texts(kCapCalls));
}

TEST_F(RenderSwitches, UnknownNumbersDoNothing) {
  for (int which : {-1, 23, 100}) {
    EXPECT_EQ(1, kwRenderEnable(which));
    EXPECT_EQ(1, kwRenderDisable(which));
  }
  // The numbers 14 to 22 select an orientation or a mesh path when enabled and have no off state.
  // They are only disabled here, since enabling them would change modeWord.
  for (int which = 14; which <= 22; ++which) EXPECT_EQ(1, kwRenderDisable(which));
  EXPECT_TRUE(Texts().empty());
  EXPECT_EQ(0u, kwRenderGetFlags());
  // 12 is 3 << 2: mesh path 3 in bits 2-4 and orientation 0 in the low two bits, the same values
  // as before the calls.
  EXPECT_EQ(12u, kwRenderStateGlobal.modeWord);
}

TEST_F(RenderSwitches, SetFlagsOrderAndWhatItSkips) {
  // Lighting turns on only with multitexture, so without this path bit 0x400 and the last two
  // calls below would be missing.
  kwRenderStateGlobal.renderPath = kwPathGL12;
  kwRenderSetFlags(0xFFFFFFFFu);
  EXPECT_EQ((std::vector<std::string>{En(GL_SCISSOR_TEST), En(GL_CULL_FACE), En(GL_BLEND), "DepthMask(1)",
                                      En(GL_DEPTH_TEST), En(GL_ALPHA_TEST), En(GL_FOG), En(GL_LIGHTING),
                                      En(GL_COLOR_MATERIAL)}),
            Texts(kCapCalls));
  // Bit 0x800 (face normals) and unused bits are never taken from the argument.
  EXPECT_EQ(0x67FEu, kwRenderGetFlags());

  // The same bits again: only scissor, culling and lighting call GL.
  fake::Log().clear();
  kwRenderSetFlags(kwRenderGetFlags());
  EXPECT_EQ((std::vector<std::string>{En(GL_SCISSOR_TEST), En(GL_CULL_FACE), En(GL_LIGHTING),
                                      En(GL_COLOR_MATERIAL)}),
            Texts(kCapCalls));

  fake::Log().clear();
  kwRenderSetFlags(0);
  // The first call logs nine entries, one for each capability plus the depth mask. The second adds
  // just the four that ignore their bit: scissor, culling, lighting and colour material.
  kwRenderSetFlags(0);
  EXPECT_EQ((std::vector<std::string>{Dis(GL_SCISSOR_TEST), Dis(GL_CULL_FACE), Dis(GL_BLEND), "DepthMask(0)",
                                      Dis(GL_DEPTH_TEST), Dis(GL_ALPHA_TEST), Dis(GL_FOG), Dis(GL_LIGHTING),
                                      Dis(GL_COLOR_MATERIAL), Dis(GL_SCISSOR_TEST), Dis(GL_CULL_FACE),
                                      Dis(GL_LIGHTING), Dis(GL_COLOR_MATERIAL)}),
            Texts(kCapCalls));
  EXPECT_EQ(0u, kwRenderGetFlags());
}

TEST_F(RenderSwitches, SwitchZeroTurnsEverythingOffThroughBothStates) {
  kwRenderStateGlobal.renderPath = kwPathGL12;
  kwRenderEnable(13);
  // Blending is on before switch 0 runs, yet one Enable for it is expected afterwards. The old bit
  // must therefore not suppress the call during the pass that turns everything on.
  kwRenderEnable(5);
  fake::Log().clear();
  kwRenderEnable(0);
  EXPECT_EQ(0u, kwRenderGetFlags());  // 0x800 too, though SetFlags never touches it
  // Every switch went on and then off in GL.
  for (GLenum cap : {GL_SCISSOR_TEST, GL_CULL_FACE, GL_BLEND, GL_DEPTH_TEST, GL_ALPHA_TEST, GL_FOG, GL_LIGHTING}) {
    EXPECT_EQ(1, Count(En(cap))) << cap;
    EXPECT_EQ(1, Count(Dis(cap))) << cap;
  }
}

TEST_F(RenderSwitches, SavedFlagsRestoreAroundAChange) {
  kwRenderStateGlobal.renderPath = kwPathGL12;
  kwRenderEnable(5);
  kwRenderEnable(3);
  // Switches 5 and 3 give 0x2 | 0x20 = 0x22. The changes that follow drop 0x2 and add 0x400, so
  // restoring has to work in both directions.
  const uint32_t saved = kwRenderGetFlags();
  kwRenderDisable(5);
  kwRenderEnable(12);
  kwRenderDisable(2);
  fake::Log().clear();
  kwRenderSetFlags(saved);
  EXPECT_EQ(saved, kwRenderGetFlags());
  EXPECT_EQ(1, Count(En(GL_BLEND)));
  EXPECT_EQ(1, Count(Dis(GL_LIGHTING)));
}

// Orientation switches reopen the window; the open goes through the fake.
class RenderOrientation : public RenderTest {
 protected:
  std::vector<std::string> Opens() { return Texts({"OpenWindow"}); }
  // After the size come 8 bits for each of red, green and blue, no alpha, 32 depth bits and no
  // stencil, in the argument order of GLFW's open call.
  static std::string OpenCall(int w, int h) {
    return "OpenWindow(" + N(w) + "," + N(h) + ",8,8,8,0,32,0," + N(GLFW_WINDOW) + ")";
  }
  // Bits 21-22 of caps2 mirror the low two bits of modeWord. Both have to be checked, since a
  // switch writes them separately.
  uint32_t CapsOrientation() { return (kwGLInfoGlobal.caps2 >> 21) & 3u; }
};

TEST_F(RenderOrientation, SwitchesReopenFromTheCurrentDisplay) {
  Open(640, 960);
  kwRenderEnable(16);  // 0 -> 2: W x H, exchanged by the open
  EXPECT_EQ((std::vector<std::string>{OpenCall(960, 640)}), Opens());
  EXPECT_EQ(2u, kwRenderStateGlobal.modeWord & 3u);
  EXPECT_EQ(2u, CapsOrientation());

  fake::Log().clear();
  kwRenderEnable(16);  // already there: no reopen, capability bits still written
  EXPECT_TRUE(Opens().empty());
  EXPECT_EQ(2u, CapsOrientation());

  kwRenderEnable(15);  // 2 -> 1: H x W
  EXPECT_EQ((std::vector<std::string>{OpenCall(640, 960)}), Opens());
  EXPECT_EQ(1u, CapsOrientation());
  kwDisplayInfo info;
  kwRenderGetDisplayInfo(&info);
  // The reported width is not the window's 640: 960 * 3 / 4 gives 720 in this orientation.
  EXPECT_EQ(720, info.width);
  EXPECT_EQ(960, info.height);

  fake::Log().clear();
  kwRenderEnable(14);  // 1 -> 0: H x 4/3 by H
  EXPECT_EQ((std::vector<std::string>{OpenCall(1280, 960)}), Opens());
  EXPECT_EQ(0u, CapsOrientation());
  EXPECT_EQ(0u, kwRenderStateGlobal.modeWord & 3u);
}

TEST_F(RenderOrientation, OrientationThreeStaysAndAFailedReopenStillSwitches) {
  Open(640, 960);
  // Orientation 3 is set by hand, as a state that the switches must leave alone.
  kwRenderStateGlobal.modeWord |= 3u;
  kwRenderEnable(14);
  kwRenderEnable(15);
  EXPECT_TRUE(Opens().empty());
  EXPECT_EQ(3u, kwRenderStateGlobal.modeWord & 3u);

  kwRenderStateGlobal.modeWord &= ~3u;
  // Makes the window open fail. The switch still returns 1 and both orientation fields move to 2,
  // so callers cannot learn of the failure from the return value.
  fake::D().openResult = 0;
  EXPECT_EQ(1, kwRenderEnable(16));
  EXPECT_EQ(2u, kwRenderStateGlobal.modeWord & 3u);
  EXPECT_EQ(2u, CapsOrientation());
}

TEST_F(RenderSwitches, MeshPathSwitches) {
  auto meshPath = [] { return (kwRenderStateGlobal.modeWord >> 2) & 7u; };
  auto capsPath = [] { return (kwGLInfoGlobal.caps2 >> 18) & 7u; };
  EXPECT_EQ(3u, meshPath());
  EXPECT_EQ(3u, capsPath());
  // Switch numbers do not map to paths in order: 19 gives 0 and 22 gives 4. The list ends on path
  // 3 so that the later move to 4 through switch 21 is a visible change.
  const struct {
    int which;
    uint32_t path;
  } steps[] = {{17, 1}, {18, 2}, {19, 0}, {22, 4}, {20, 3}};
  for (const auto& s : steps) {
    kwRenderEnable(s.which);
    EXPECT_EQ(s.path, meshPath()) << s.which;
    EXPECT_EQ(s.path, capsPath()) << s.which;
  }
  // No vertex-array range on this driver: the render path stays.
  EXPECT_EQ(kwPathGL11, kwRenderStateGlobal.renderPath);

  // 21 without buffer objects: mesh path 4.
  kwRenderEnable(21);
  EXPECT_EQ(4u, meshPath());

  // With buffer objects: mesh path 3 and the buffer-object render path.
  kwGL.BindBufferARB = &fake::RecBindBufferARB;
  // The entry points are filled in after start-up. Switch 21 gave path 4 before and must give 3
  // now, so its choice has to be made at the time of the call.
  kwGL.GenBuffersARB = &fake::RecGenBuffersARB;
  kwGL.BufferDataARB = &fake::RecBufferDataARB;
  kwGL.DeleteBuffersARB = &fake::RecDeleteBuffersARB;
  kwRenderEnable(21);
  EXPECT_EQ(3u, meshPath());
  EXPECT_EQ(3u, capsPath());
  EXPECT_EQ(kwPathBufferObjects, kwRenderStateGlobal.renderPath);
  // The low five bits hold orientation and mesh path together; 12 means that the path is 3 and
  // that the orientation bits were not disturbed.
  EXPECT_EQ(12u, kwRenderStateGlobal.modeWord & 0x1Fu);
}

}  // namespace
