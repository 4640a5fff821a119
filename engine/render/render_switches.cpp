// Numbered render switches over the enable bits: GL capabilities, engine-only
// flags, the display-orientation switches (which reopen the window) and the
// mesh-path switches.
#include <initializer_list>

#include "engine/framework/framework.h"
#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"

namespace {

// One row ties an enable bit to what GL is told for it; a row with cap 0 changes the bit alone,
// for the draw paths to read.
struct Switch {
  uint32_t mask;
  GLenum cap;  // 0: no GL capability; GL_DEPTH_WRITEMASK: glDepthMask
};

// Switches 1-13 by number (index 0 unused).
const Switch kSwitches[14] = {
    {0, 0},
    {kwFlagScissor, GL_SCISSOR_TEST},
    {kwFlagCull, GL_CULL_FACE},
    {kwFlagDepthTest, GL_DEPTH_TEST},
    {kwFlagDepthWrite, GL_DEPTH_WRITEMASK},
    {kwFlagBlend, GL_BLEND},
    {kwFlagFog, GL_FOG},
    {kwFlagAlphaTest, GL_ALPHA_TEST},
    {kwFlagEngine8, 0},
    {kwFlagEngine9, 0},
    {kwFlagEngine10, 0},
    {kwFlagEngine11, 0},
    {kwFlagLighting, GL_LIGHTING},
    {kwFlagNormals, 0},
};

uint32_t& Bits() { return kwRenderStateGlobal.enableBits; }

void SetCap(GLenum cap, bool on) {
  if (cap == 0) return;
  if (cap == GL_SCISSOR_TEST) {
    // Goes through the scissor helper because a drawing clip keeps GL's scissor test on even while
    // the engine's own switch is off.
    kwRenderApplyScissorTest(on);
  } else if (cap == GL_DEPTH_WRITEMASK) {
    kwGL.DepthMask(on ? GL_TRUE : GL_FALSE);
  } else if (on) {
    kwGL.Enable(cap);
  } else {
    kwGL.Disable(cap);
  }
}

void Lighting(bool on) {
  if (on) {
    Bits() |= kwFlagLighting;
    kwGL.Enable(GL_LIGHTING);
    kwGL.Enable(GL_COLOR_MATERIAL);
  } else {
    Bits() &= ~kwFlagLighting;
    kwGL.Disable(GL_LIGHTING);
    kwGL.Disable(GL_COLOR_MATERIAL);
  }
}

// Bit and capability follow `on` every time.
void Force(const Switch& s, bool on) {
  if (on)
    Bits() |= s.mask;
  else
    Bits() &= ~s.mask;
  SetCap(s.cap, on);
}

// Bit and capability change only where the bit differs.
void Change(const Switch& s, bool on) {
  // Trusts the bit to mirror GL: with blend already recorded as off, turning it off sends no GL
  // call.
  if (((Bits() & s.mask) != 0) == on) return;
  Force(s, on);
}

uint32_t Orientation() { return kwRenderStateGlobal.modeWord & kwModeOrientationMask; }

void SetOrientation(uint32_t o) {
  kwRenderStateGlobal.modeWord = (kwRenderStateGlobal.modeWord & ~kwModeOrientationMask) | (o & 3u);
}

void SetCapsOrientation(uint32_t o) {
  // Unlike the mode word's setter this does not mask o, so it must be 0 to 3; kwRenderEnable
  // supplies 0 to 2.
  kwGLInfoGlobal.caps2 = (kwGLInfoGlobal.caps2 & ~kwCaps2OrientationMask) | (o << kwCaps2OrientationShift);
}

uint32_t MeshPath() { return (kwRenderStateGlobal.modeWord & kwModeMeshPathMask) >> kwModeMeshPathShift; }

// Keeps the path in two words that must agree: path 3 is 0xC in the mode word and 0xC0000 in
// caps2.
void SetMeshPath(uint32_t path) {
  kwRenderStateGlobal.modeWord =
      (kwRenderStateGlobal.modeWord & ~kwModeMeshPathMask) | ((path << kwModeMeshPathShift) & kwModeMeshPathMask);
  kwGLInfoGlobal.caps2 =
      (kwGLInfoGlobal.caps2 & ~kwCaps2MeshPathMask) | ((path << kwCaps2MeshPathShift) & kwCaps2MeshPathMask);
}

void Reopen(int width, int height) {
  const kwDisplayRecord& d = kwDisplay;
  const int fullScreen = (d.flags & kwDisplayWindowFlag) ? 0 : 1;
  kwRenderOpen(width, height, d.colourBits, d.refresh, fullScreen);
}

// The integer part of h × 4/3 through 16.16 fixed point.
int FourThirds(int h) { return kwFixedIntegerPart(static_cast<float>(h) * 1.3333334f); }

bool BufferObjectsLoaded() {
  return kwGL.BindBufferARB && kwGL.GenBuffersARB && kwGL.BufferDataARB && kwGL.DeleteBuffersARB;
}

// The size for the reopen depends on the orientation being left. From 1 the width is rebuilt from
// the height, so 768 gives 1024 x 768; from 2 the sides are exchanged, 600 x 800 becoming 800 x
// 600, except when going to 0 in a window, which keeps its size.
void SwitchOrientation(uint32_t to) {
  const uint32_t from = Orientation();
  const int w = kwDisplay.width;
  const int h = kwDisplay.height;
  const bool fullScreen = (kwDisplay.flags & kwDisplayWindowFlag) == 0;
  if (from != to && from != 3) {
    // Set before the reopen, so kwRenderOpen already runs under the new orientation.
    SetOrientation(to);
    if (from == 1)
      Reopen(FourThirds(h), h);
    else if (from == 2 && to == 0 && fullScreen)
      Reopen(h, w);
    else if (from == 2 && to == 1)
      Reopen(h, w);
    else
      Reopen(w, h);
  }
  // Runs even when no reopen happened, including from value 3, where the mode word stays as it
  // was.
  SetCapsOrientation(to);
}

void SwitchMeshPath(int which) {
  const uint32_t path = MeshPath();
  switch (which) {
    case 17:
      if (path != 1) {
        SetMeshPath(1);
        kwDisplayListCompile();
      }
      break;
    case 18:
    case 19:
    case 22: {
      const uint32_t to = which == 18 ? 2 : which == 19 ? 0 : 4;
      if (path != to) {
        SetMeshPath(to);
        kwDisplayListDelete();
      }
      break;
    }
    case 20:
      if (path != 3) {
        SetMeshPath(3);
        kwDisplayListDelete();
        // Must come before renderPath changes, since buffer objects are deleted only while the
        // buffer-object path is current.
        kwVertexBuffersDelete();
        if (kwGLHasVertexArrayRange()) {
          kwRenderStateGlobal.renderPath = kwPathVertexRange;
          kwRenderSelectDrawPaths();
          kwRenderInitVertexRange();
          kwMeshUploadAll();
        }
      }
      break;
    case 21:
      // Path 3 serves both vertex range and buffer objects, so being on it already does not end
      // the switch here; the rest runs on every call.
      if (path != 3) SetMeshPath(3);
      if (BufferObjectsLoaded()) {
        kwRenderFreeVertexRange();
        kwVertexBuffersDelete();
        // The path and its draw functions are set before the upload, because static meshes go into
        // buffer objects only on this path.
        kwRenderStateGlobal.renderPath = kwPathBufferObjects;
        kwRenderSelectDrawPaths();
        kwMeshUploadAll();
        kwDisplayListDelete();
      } else {
        // Without the four entry points the mesh path falls to 4, where meshes are not drawn.
        SetMeshPath(4);
        kwDisplayListDelete();
      }
      break;
    default:
      break;
  }
}

}  // namespace

int kwRenderEnable(int which) {
  if (which == 0) {
    // Clearing the whole word also drops kwFlagNormals, which kwRenderSetFlags does not touch.
    Bits() = 0;
    kwRenderReapplyFlags();
  } else if (which == 1 || which == 2) {
    Force(kSwitches[which], true);
  } else if (which == 12) {
    // On the plain GL 1.1 path the request is ignored and the lighting bit stays as it was, yet
    // the result is still 1.
    if (kwRenderStateGlobal.renderPath > kwPathGL11) Lighting(true);
  } else if (which >= 3 && which <= 13) {
    Change(kSwitches[which], true);
  } else if (which >= 14 && which <= 16) {
    SwitchOrientation(static_cast<uint32_t>(which - 14));
  } else if (which >= 17 && which <= 22) {
    SwitchMeshPath(which);
  }
  return 1;
}

// Switch 0 and the orientation and mesh-path numbers have no off state and fall through to the
// return.
int kwRenderDisable(int which) {
  if (which == 1 || which == 2) {
    Force(kSwitches[which], false);
  } else if (which == 12) {
    Lighting(false);
  } else if (which >= 3 && which <= 13) {
    Change(kSwitches[which], false);
  }
  return 1;
}

// Scissor, cull and lighting off are sent to GL on every call; the others only where their bit
// differs. Lighting asked for on the GL 1.1 path leaves the current lighting state alone.
void kwRenderSetFlags(uint32_t bits) {
  Force(kSwitches[1], (bits & kwFlagScissor) != 0);
  Force(kSwitches[2], (bits & kwFlagCull) != 0);
  Change(kSwitches[5], (bits & kwFlagBlend) != 0);
  Change(kSwitches[4], (bits & kwFlagDepthWrite) != 0);
  Change(kSwitches[3], (bits & kwFlagDepthTest) != 0);
  Change(kSwitches[7], (bits & kwFlagAlphaTest) != 0);
  for (int engineOnly : {8, 9, 10, 11}) Change(kSwitches[engineOnly], (bits & kSwitches[engineOnly].mask) != 0);
  Change(kSwitches[6], (bits & kwFlagFog) != 0);
  if ((bits & kwFlagLighting) == 0)
    Lighting(false);
  else if (kwRenderStateGlobal.renderPath > kwPathGL11)
    Lighting(true);
}

void kwRenderReapplyFlags() {
  // Two opposite passes make each Change switch differ from its bit at least once, so GL gets a
  // call even where it had drifted from the bits. A set blend bit is skipped here and disabled by
  // the second pass. The switches end off, so a caller that wants its flags back must save them
  // first.
  kwRenderSetFlags(0xFFFFFFFFu);
  kwRenderSetFlags(0);
}
