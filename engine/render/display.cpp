// The window and its GL context (kwRenderOpen), the display record and the
// small display services read every frame: size, aspect, viewport, swap, clear.
#include <cstdio>
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"

kwDisplayRecord kwDisplay;

namespace {

uint32_t g_changes = 0;

// The scissor the engine last asked for (kwRenderSetViewport), and the
// drawing clip every scissor GL receives is cut to while it is set.
int g_scissor[4] = {0, 0, 0, 0};
bool g_clipping = false;
int g_clip[4] = {0, 0, 0, 0};

// Presents copy the back buffer to the window instead of swapping, where the
// window can; g_presentAreas is what the next one must show (all when none).
bool g_keepBackBuffer = false;
// Mesa's software window takes its new size only at a swap.
bool g_resizedSincePresent = false;
int g_presentCount = 0;
int g_presentAreas[kwPresentAreasMost][4] = {};

void Intersect(const int* a, const int* b, int* out) {
  const int x0 = a[0] > b[0] ? a[0] : b[0], y0 = a[1] > b[1] ? a[1] : b[1];
  const int x1 = a[0] + a[2] < b[0] + b[2] ? a[0] + a[2] : b[0] + b[2];
  const int y1 = a[1] + a[3] < b[1] + b[3] ? a[1] + a[3] : b[1] + b[3];
  out[0] = x0, out[1] = y0;
  out[2] = x1 > x0 ? x1 - x0 : 0;
  out[3] = y1 > y0 ? y1 - y0 : 0;
}

void ClippedScissor(bool asked) {
  int r[4];
  if (asked)
    Intersect(g_scissor, g_clip, r);
  else
    for (int i = 0; i < 4; ++i) r[i] = g_clip[i];
  kwGL.Scissor(r[0], r[1], r[2], r[3]);
}

// The present areas (the whole window for none) copied out of the back buffer; false when one fails.
bool CopyAreas(int count) {
  int window[4];
  kwRenderGetWindowViewport(window);
  if (count == 0) return kwGL.CopyPresent(window[0], window[1], window[2], window[3]) != 0;
  for (int i = 0; i < count; ++i) {
    const int* area = g_presentAreas[i];
    if (!kwGL.CopyPresent(area[0], area[1], area[2], area[3])) return false;
  }
  return true;
}

bool CopyPresents() { return g_keepBackBuffer && kwGLSoftwareRenderer && kwGL.CopyPresentSupported(); }

// An exposed or resized window shows nothing until it is drawn again.
void OnWindowDamaged() { kwRenderNoteChange(); }

uint32_t TilesFor(int32_t size, int32_t tile) {
  const int32_t q = size / tile;
  return static_cast<uint32_t>(q + (size % tile != 0 ? 1 : 0));
}


bool ColourBits(int colourBits, int* red, int* green, int* blue, int* alpha) {
  switch (colourBits) {
    case 16: *red = 5, *green = 6, *blue = 5, *alpha = 0; return true;
    case 24: *red = 8, *green = 8, *blue = 8, *alpha = 0; return true;
    case 32: *red = 8, *green = 8, *blue = 8, *alpha = 8; return true;
    default: return false;
  }
}

void SetFixedState() {
  const bool software = kwGLSoftwareRenderer != 0;
  if (kwGLIsExtensionSupported("GL_EXT_clip_volume_hint"))
    kwGL.Hint(GL_CLIP_VOLUME_CLIPPING_HINT_EXT, GL_DONT_CARE);
  const GLenum quality = software ? GL_FASTEST : GL_NICEST;
  kwGL.Hint(GL_FOG_HINT, quality);
  kwGL.Hint(GL_PERSPECTIVE_CORRECTION_HINT, quality);
  kwGLEnums.filter[1] = software ? GL_NEAREST : GL_LINEAR;
  kwGL.DrawBuffer(GL_BACK);
  kwGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  kwGL.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
  kwGL.LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
  kwGL.PolygonOffset(1.1f, 4.0f);
  kwGL.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  kwGL.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
}

}  // namespace

int kwRenderOpen(int width, int height, int colourBits, int refresh, int fullScreen) {
  if (width < 1 || height < 1) return 0;
  const uint32_t orientation = kwRenderStateGlobal.modeWord & kwModeOrientationMask;
  GLFWvidmode desktop = {};
  kwGL.GetDesktopMode(&desktop);
  if (!fullScreen) {
    if (desktop.Width > 0 && width > desktop.Width) width = desktop.Width;
    if (desktop.Height > 0 && height > desktop.Height) height = desktop.Height;
    if (orientation == 2) {
      const int t = width;
      width = height;
      height = t;
    }
    if ((kwGLInfoGlobal.caps1 & kwCaps1Initialised) == 0) return 0;
  }
  int red, green, blue, alpha;
  // Refused before the old window goes, so a bad request keeps the display.
  if (!ColourBits(colourBits, &red, &green, &blue, &alpha)) return 0;

  const uint32_t keptFlags = kwRenderGetFlags();
  kwRenderEnd();
  kwGL.CloseWindow();
  if (kwRenderStateGlobal.renderPath == kwPathBufferObjects) kwVertexBuffersDelete();

  const int mode = fullScreen ? GLFW_FULLSCREEN : GLFW_WINDOW;
  if (fullScreen) alpha = 8;
  if (!kwGL.OpenWindow(width, height, red, green, blue, alpha, 32, 0, mode)) return 0;
  kwGL.SetWindowRefreshCallback(OnWindowDamaged);
  kwRenderNoteChange();

  kwDisplayRecord& d = kwDisplay;
  d.colourBits = static_cast<uint8_t>(colourBits);
  int rate = refresh;
  if (rate == 0) rate = kwGL.GetWindowParam(GLFW_REFRESH_RATE);
  if (rate <= 0) rate = 60;
  d.refresh = static_cast<uint8_t>(rate > 255 ? 255 : rate);
  d.flags = static_cast<uint16_t>((orientation * 2 + (fullScreen ? 0 : 1)) * 8);
  d.rowBytes = static_cast<uint16_t>((colourBits / 8) * width);
  d.windowWidth = d.openedWidth = width;
  d.windowHeight = d.openedHeight = height;

  int drawingWidth = width;
  switch (orientation) {
    case 0:
      d.width = static_cast<uint16_t>(width);
      d.height = static_cast<uint16_t>(height);
      d.aspectBase = 1.0f / (static_cast<float>(width) / static_cast<float>(height));
      break;
    case 1:
      d.width = static_cast<uint16_t>(kwFixedIntegerPart(static_cast<float>(height) * 0.75f));
      d.height = static_cast<uint16_t>(height);
      drawingWidth = d.width;
      break;
    case 2:
      if (fullScreen) {
        d.width = static_cast<uint16_t>(height);
        d.height = static_cast<uint16_t>(width);
      } else {
        d.width = static_cast<uint16_t>(width);
        d.height = static_cast<uint16_t>(height);
      }
      d.aspectBase = 1.3333334f;
      break;
    default:
      break;
  }
  d.aspect = orientation == 1 ? 1.3333334f : d.aspectBase;
  d.openedAreaX = orientation == 1 ? (width - drawingWidth) / 2 : 0;
  d.openedAreaWidth = drawingWidth;
  kwInputSetDisplaySize(d.width, d.height);
  kwGL.SetWindowSizeCallback(kwRenderWindowResized);

  kwRenderStateGlobal.renderPath = kwPathGL11;
  kwGLLoadExtensions();
  if (kwGLVersion > 0x101) kwRenderStateGlobal.renderPath = kwPathGL12;
  kwGLProbeDriver();
  if (kwGLLoadProgramExtensions() && !kwGLSoftwareRenderer) {
    kwRenderStateGlobal.renderPath = kwPathBufferObjects;
    kwTracePrint("\nOPENGLARB");
  }
  kwRenderSelectDrawPaths();

  kwRenderEnable(kwSwitchAll);
  kwRenderSetFlags(keptFlags);
  kwRenderResendState();
  kwTextureReloadAll();
  if (kwRenderStateGlobal.renderPath >= kwPathVertexRange) kwMeshUploadAll();

  kwGL.MatrixMode(GL_PROJECTION);
  kwGL.LoadIdentity();
  kwRenderSetViewport(d.openedAreaX, 0, drawingWidth, height);
  SetFixedState();
  return 1;
}

void kwRenderWindowResized(int width, int height) {
  kwDisplayRecord& d = kwDisplay;
  // An iconified window reports 0 x 0: the picture waits for it.
  if (width < 1 || height < 1 || (width == d.windowWidth && height == d.windowHeight)) return;
  d.windowWidth = width;
  d.windowHeight = height;
  kwInputSetDisplaySize(width, height);
  kwRenderNoteChange();
  g_resizedSincePresent = true;
}

void kwRenderGetDrawingArea(int* out) {
  if (!out) return;
  const kwDisplayRecord& d = kwDisplay;
  const int64_t w = d.windowWidth, h = d.windowHeight, w0 = d.openedWidth, h0 = d.openedHeight;
  if (w < 1 || h < 1 || w0 < 1 || h0 < 1) {
    // No window opened: the display as it is recorded.
    out[0] = out[1] = 0;
    out[2] = d.width;
    out[3] = d.height;
    return;
  }
  // The window as opened, scaled to fit whole and centred.
  int64_t pw = w, ph = h;
  if (w * h0 <= h * w0)
    ph = w * h0 / w0;
  else
    pw = h * w0 / h0;
  const int64_t px = (w - pw) / 2, py = (h - ph) / 2;
  out[0] = static_cast<int>(px + d.openedAreaX * pw / w0);
  out[1] = static_cast<int>(py);
  out[2] = static_cast<int>(d.openedAreaWidth * pw / w0);
  out[3] = static_cast<int>(ph);
}

void kwRenderGetDrawingViewport(int* out) {
  if (!out) return;
  int area[4];
  kwRenderGetDrawingArea(area);
  // GL counts rows from the bottom.
  const int windowHeight = kwDisplay.windowHeight > 0 ? kwDisplay.windowHeight : area[3];
  out[0] = area[0];
  out[1] = windowHeight - area[1] - area[3];
  out[2] = area[2];
  out[3] = area[3];
}

void kwRenderGetWindowViewport(int* out) {
  if (!out) return;
  const kwDisplayRecord& d = kwDisplay;
  const bool opened = d.windowWidth > 0 && d.windowHeight > 0;
  out[0] = out[1] = 0;
  out[2] = opened ? d.windowWidth : d.width;
  out[3] = opened ? d.windowHeight : d.height;
}

void kwRenderGetDisplayInfo(kwDisplayInfo* out) {
  if (!out) return;
  const kwDisplayRecord& d = kwDisplay;
  out->width = d.width;
  out->height = d.height;
  out->rowBytes = d.rowBytes;
  out->colourBits = d.colourBits;
  out->refresh = d.refresh;
  out->fullScreen = (d.flags & kwDisplayWindowFlag) ? 0 : 1;
  out->reserved = 0;
}

float kwRenderGetAspect() { return kwDisplay.aspect; }

void kwRenderScaleToScreen(float* outX, float* outY, float x, float y) {
  if (!outX || !outY) return;
  *outX = static_cast<float>(kwDisplay.width) * x;
  *outY = static_cast<float>(kwDisplay.height) * y;
}

void kwRenderSetViewport(int x, int y, int width, int height) {
  g_scissor[0] = x, g_scissor[1] = y, g_scissor[2] = width, g_scissor[3] = height;
  if (g_clipping)
    ClippedScissor((kwRenderStateGlobal.enableBits & kwFlagScissor) != 0);
  else
    kwGL.Scissor(x, y, width, height);
  kwGL.Viewport(x, y, width, height);
  kwDisplayRecord& d = kwDisplay;
  d.viewportWidth = width;
  d.viewportHeight = height;
  d.tileColumns = TilesFor(width, 256);
  d.tileRows = TilesFor(height, 256);
  d.eighthColumns = TilesFor(width / 8, 256);
  d.eighthRows = TilesFor(height / 8, 256);
}

void kwRenderGetViewport(int* out) {
  if (!out) return;
  GLint v[4] = {0, 0, 0, 0};
  kwGL.GetIntegerv(GL_VIEWPORT, v);
  for (int i = 0; i < 4; ++i) out[i] = v[i];
}

void kwRenderNoteChange() { ++g_changes; }

uint32_t kwRenderChangeCount() { return g_changes; }

void kwRenderApplyScissorTest(bool on) {
  if (g_clipping) {
    // The test stays on: off, the clip alone bounds the drawing.
    ClippedScissor(on);
    kwGL.Enable(GL_SCISSOR_TEST);
  } else if (on) {
    kwGL.Enable(GL_SCISSOR_TEST);
  } else {
    kwGL.Disable(GL_SCISSOR_TEST);
  }
}

void kwRenderSetDrawingClip(const int* rect) {
  const bool asked = (kwRenderStateGlobal.enableBits & kwFlagScissor) != 0;
  g_clipping = rect != nullptr;
  if (rect) {
    for (int i = 0; i < 4; ++i) g_clip[i] = rect[i];
  } else {
    kwGL.Scissor(g_scissor[0], g_scissor[1], g_scissor[2], g_scissor[3]);
  }
  kwRenderApplyScissorTest(asked);
}

void kwRenderKeepBackBuffer(int on) {
  g_keepBackBuffer = on != 0;
  g_presentCount = 0;
}

int kwRenderBackBufferKept() { return CopyPresents() || kwGL.GetBackBufferAge() == 1 ? 1 : 0; }

void kwRenderSetPresentAreas(const int* rects, int count) {
  // More than it holds: the whole window.
  g_presentCount = rects && count > 0 && count <= kwPresentAreasMost ? count : 0;
  std::memcpy(g_presentAreas, rects ? rects : &g_presentAreas[0][0], sizeof(int) * 4 * g_presentCount);
}

void kwRenderSwapBuffers(int noSync) {
  kwGL.SwapInterval(noSync ? 0 : 1);
  const int count = g_presentCount;
  g_presentCount = 0;
  const bool resized = g_resizedSincePresent;
  g_resizedSincePresent = false;
  if (CopyPresents()) {
    // Copying out a back buffer of the old size to the resized window is
    // refused by the X server: the first present after a resize swaps.
    if (!resized && CopyAreas(count)) return;
    // The swap leaves the back buffer undefined: the next frame is drawn whole.
    kwRenderNoteChange();
  }
  kwGL.SwapBuffers();
}

void kwRenderClear(int bits) {
  if (bits & 1) kwGL.Clear(GL_COLOR_BUFFER_BIT);
  if (bits & 2) kwGL.Clear(GL_DEPTH_BUFFER_BIT);
  if (bits & 4) kwGL.Clear(GL_ACCUM_BUFFER_BIT);
}

void kwRenderClearAccum(float r, float g, float b, float a) { kwGL.ClearAccum(r, g, b, a); }
