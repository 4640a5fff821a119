// GL display system: window, GL-side caches, per-slot frame brackets and the
// record kinds the 2D scene draws.
#include "engine/render/gl_display_system.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "engine/framework/framework.h"
#include "engine/render/gl_texture.h"
#include "engine/render/render_record.h"
#include "engine/render/render_internal.h"
#include "engine/render/renderer.h"
#include "engine/render/resource_cache.h"
#include "engine/render/view.h"
#include "engine/render/view_target.h"

float g_pumFadeAlpha = 0.0f;
float g_pumFadeColour[3] = {0.0f, 0.0f, 0.0f};
uint8_t g_pumFadeEnabled = 0;
int32_t g_pumBackgroundTexture = -1;

namespace {

// Blend factors, primitives and combine modes by engine index (the switches are
// renderer.h's kwRenderSwitch).
enum {
  kBlendSrcAlpha = 4,
  kBlendInvSrcAlpha = 5,
  kDepthAlways = 7,
  kTriangles = 2,
  kStrip = 3,
  kCombineReplace = 0,
  kCombineModulate = 1,
  kCombineAdd = 4,
  kUnbind = -128,
};

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
using Matrix = float[16];
const Matrix& kIdentityMatrix = kIdentity;

// Fallback window size when the profile gives none.
const int kDefaultWidth = 640;
const int kDefaultHeight = 960;

// The renderer calls a frame is drawn with. The digest's table draws nothing:
// it mixes each call and its arguments into the display system's digest, so
// that a frame can be told from the last one drawn before it is drawn.
struct DrawCalls {
  void (*bind)(int stage, int slot, int mode);
  void (*enable)(int which);
  void (*disable)(int which);
  void (*blendFunc)(int source, int destination);
  void (*depthFunc)(int function);
  void (*combine)(int stage, int mode);
  void (*begin)(int kind, const float* matrix);
  void (*colour)(float a, float r, float g, float b);
  void (*texCoord)(int stage, float s, float t);
  void (*vertex)(float x, float y, float z);
  void (*end)();
  void (*drawMesh)(int mesh, int first, int count, int kind, const float* matrix);
  void (*clearColour)(float a, float r, float g, float b);
  void (*clear)(int bits);
  void (*viewport)(int x, int y, int width, int height);
  void (*ortho)(float left, float right, float bottom, float top, float nearZ, float farZ, float angle);
  void (*modelView)(const float* m);
  void (*projection)(const float* m);
  void (*beginFrame)(int mode);
  void (*restoreState)();
};

const DrawCalls kRenderer = {
    kwRenderBindTexture,
    [](int which) { kwRenderEnable(which); },
    [](int which) { kwRenderDisable(which); },
    kwRenderSetBlendFunc,
    kwRenderSetDepthFunc,
    kwRenderSetTexCombine,
    kwRenderBegin,
    kwRenderColor,
    kwRenderTexCoord,
    kwRenderVertex,
    kwRenderEnd,
    kwRenderDrawMesh,
    kwRenderSetClearColor,
    kwRenderClear,
    kwRenderSetViewport,
    [](float l, float r, float b, float t, float n, float f, float a) { kwRenderSetOrtho(l, r, b, t, n, f, a); },
    kwRenderLoadModelView,
    kwRenderLoadProjection,
    kwRenderBeginFrame,
    kwRenderRestoreState,
};

// The digest the digest's calls mix into (set for the pass; main thread only).
pum_cFrameDigest* g_digest = nullptr;

enum DigestCall : uint32_t {
  kCallBind = 1, kCallEnable, kCallDisable, kCallBlendFunc, kCallDepthFunc, kCallCombine, kCallBegin,
  kCallColour, kCallTexCoord, kCallVertex, kCallEnd, kCallDrawMesh, kCallClearColour, kCallClear,
  kCallViewport, kCallOrtho, kCallModelView, kCallProjection, kCallBeginFrame, kCallRestoreState,
};

void Words(DigestCall call, std::initializer_list<int32_t> words) {
  g_digest->Mix(static_cast<uint32_t>(call));
  for (int32_t w : words) g_digest->Mix(w);
}

void Floats(DigestCall call, std::initializer_list<float> values) {
  g_digest->Mix(static_cast<uint32_t>(call));
  for (float v : values) g_digest->MixFloat(v);
}

// The renderer's state as the digest's calls leave it, as far as it decides
// how a primitive looks: each primitive's hash starts from it, so that one
// drawn with the same calls in another state still differs. It follows the
// renderer's own rules (texture stages above all), and is never coarser than
// the renderer's state. All words, so it is hashed word by word.
struct DrawingState {
  enum { kStages = 8 };
  uint32_t switches;  // the switches on, by number
  int32_t blend[2], depthFunc;
  int32_t combine[kStages];
  int32_t stageOn[kStages], stageSlot[kStages], stageMode[kStages];  // slot: the last one given, unbinds too
  float clearColour[4];
  int32_t viewport[4];  // the scissor's rectangle too
  float keptModelView[16], keptProjection[16];
  float modelView[16], projection[16];  // GL's
};

}  // namespace

struct pum_sDigestModel {
  DrawingState state;
  uint64_t hash;
  bool dirty;
};

namespace {

// The model the digest pass works on; the display system keeps it between frames.
pum_sDigestModel g_model;

template <typename T>
void Set(T& field, const T& value) {
  if (std::memcmp(&field, &value, sizeof field) == 0) return;
  std::memcpy(&field, &value, sizeof field);
  g_model.dirty = true;
}

// The hash of what of the state shows in a primitive's pixels: the switches,
// the blending and depth functions while they are on, each stage's texture
// and combine mode while it textures, the viewport. What only steers later
// calls (a stage's last unbind, the combine mode of a stage that is off) is
// left out: frames that differ only there draw alike.
uint64_t StateHash() {
  if (g_model.dirty) {
    const DrawingState& s = g_model.state;
    pum_cFrameDigest words;
    words.Mix(s.switches);
    if (s.switches & (1u << kwSwitchBlend)) words.Mix(s.blend[0]), words.Mix(s.blend[1]);
    if (s.switches & (1u << kwSwitchDepthTest)) words.Mix(s.depthFunc);
    for (int i = 0; i < DrawingState::kStages; ++i) {
      words.Mix(s.stageOn[i]);
      if (s.stageOn[i]) words.Mix(s.stageSlot[i]), words.Mix(s.stageMode[i]), words.Mix(s.combine[i]);
    }
    for (int32_t v : s.viewport) words.Mix(v);
    g_model.hash = words.Value();
    g_model.dirty = false;
  }
  return g_model.hash;
}

void ResetModel() {
  std::memset(&g_model, 0, sizeof g_model);
  g_model.dirty = true;
}

void BindInModel(int stage, int slot, int mode) {
  DrawingState& s = g_model.state;
  const bool plain = kwRenderStateGlobal.renderPath == kwPathGL11;
  const bool unitExists = stage >= 0 && (static_cast<uint32_t>(stage) < kwTextureUnits() || (plain && stage == 0));
  if (!unitExists || static_cast<uint32_t>(stage) >= kwStageSlots() || stage >= DrawingState::kStages) return;
  const int stages = std::min<int>(static_cast<int>(kwStageSlots()), DrawingState::kStages);
  if (kwTextureGetRec(slot)) {
    if (!plain && stage == 0)
      for (int i = 0; i < stages; ++i) Set(s.stageOn[i], 0);
    Set(s.stageOn[stage], 1);
    Set(s.stageSlot[stage], slot);
    Set(s.stageMode[stage], mode);
    return;
  }
  // Repeating a stage's last unbind changes nothing.
  const int32_t value = static_cast<int16_t>(slot);
  if (s.stageSlot[stage] == value && !s.stageOn[stage]) return;
  for (int i = stage; i < stages; ++i) {
    Set(s.stageOn[i], 0);
    Set(s.stageSlot[i], value);
    Set(s.stageMode[i], 0);
  }
}

void SwitchInModel(int which, bool on) {
  DrawingState& s = g_model.state;
  if (which == kwSwitchAll) {
    if (on) Set(s.switches, 0u);
    return;
  }
  if (which < 0 || which >= 32) return;
  const uint32_t bit = 1u << which;
  Set(s.switches, on ? s.switches | bit : s.switches & ~bit);
}

// The window rectangle a primitive stays in: the viewport (triangles are
// clipped to it), within the window.
void PrimitiveLimit(int* out) {
  int window[4];
  kwRenderGetWindowViewport(window);
  const int32_t* v = g_model.state.viewport;
  const int x0 = std::max(v[0], window[0]), y0 = std::max(v[1], window[1]);
  const int x1 = std::min(v[0] + v[2], window[0] + window[2]), y1 = std::min(v[1] + v[3], window[1] + window[3]);
  out[0] = x0, out[1] = y0, out[2] = std::max(x1 - x0, 0), out[3] = std::max(y1 - y0, 0);
}

// The primitive open in the digest: the matrix from its vertices to the clip space.
float g_toClip[16];
bool g_primitiveOpen = false;

// A primitive's matrix goes onto the kept modelview, a mesh's onto GL's.
void OpenPrimitive(const float* matrix, bool mesh) {
  if (!g_digest->KeepsPrimitives()) return;
  DrawingState& s = g_model.state;
  float modelView[16];
  if (matrix)
    kwMatrixMultiply(modelView, mesh ? s.modelView : s.keptModelView, matrix);
  else
    std::memcpy(modelView, s.modelView, sizeof modelView);
  kwMatrixMultiply(g_toClip, s.projection, modelView);
  g_digest->BeginPrimitive(StateHash());
  // Where the vertices land; lighting and fog also see the eye's space.
  for (float v : g_toClip) g_digest->MixPrimitiveFloat(v);
  if (s.switches & (1u << kwSwitchLighting | 1u << kwSwitchFog))
    for (float v : modelView) g_digest->MixPrimitiveFloat(v);
  g_primitiveOpen = true;
}

void ClosePrimitive() {
  if (!g_primitiveOpen) return;
  int limit[4];
  PrimitiveLimit(limit);
  g_digest->EndPrimitive(limit);
  g_primitiveOpen = false;
}

void VertexInModel(float x, float y, float z) {
  if (!g_primitiveOpen) return;
  g_digest->MixPrimitiveFloat(x), g_digest->MixPrimitiveFloat(y), g_digest->MixPrimitiveFloat(z);
  const float* m = g_toClip;
  const float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
  const float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
  const float cw = m[3] * x + m[7] * y + m[11] * z + m[15];
  if (!(cw > 0.0f)) {
    g_digest->CoverWindow();  // behind the eye: its clipped image is not bounded by the corners
    return;
  }
  const int32_t* v = g_model.state.viewport;
  g_digest->AddPoint(v[0] + (cx / cw + 1.0f) * 0.5f * v[2], v[1] + (cy / cw + 1.0f) * 0.5f * v[3]);
}

void MixInPrimitive(std::initializer_list<float> values) {
  if (!g_primitiveOpen) return;
  for (float v : values) g_digest->MixPrimitiveFloat(v);
}

const DrawCalls kDigest = {
    [](int stage, int slot, int mode) {
      Words(kCallBind, {stage, slot, mode});
      ClosePrimitive();  // a bind ends an open primitive
      BindInModel(stage, slot, mode);
    },
    [](int which) {
      Words(kCallEnable, {which});
      SwitchInModel(which, true);
    },
    [](int which) {
      Words(kCallDisable, {which});
      SwitchInModel(which, false);
    },
    [](int source, int destination) {
      Words(kCallBlendFunc, {source, destination});
      Set(g_model.state.blend[0], static_cast<int32_t>(source));
      Set(g_model.state.blend[1], static_cast<int32_t>(destination));
    },
    [](int function) {
      Words(kCallDepthFunc, {function});
      Set(g_model.state.depthFunc, static_cast<int32_t>(function & 7));
    },
    [](int stage, int mode) {
      Words(kCallCombine, {stage, mode});
      // The plain path has one texture environment.
      const int unit = kwRenderStateGlobal.renderPath == kwPathGL11 ? 0 : stage;
      if (unit >= 0 && unit < DrawingState::kStages) Set(g_model.state.combine[unit], static_cast<int32_t>(mode));
    },
    [](int kind, const float* matrix) {
      g_digest->NoteDrawing();
      Words(kCallBegin, {kind});
      g_digest->MixMatrix(matrix);
      ClosePrimitive();
      OpenPrimitive(matrix, false);
      g_digest->MixPrimitive(static_cast<uint32_t>(kind));
    },
    [](float a, float r, float g, float b) {
      Floats(kCallColour, {a, r, g, b});
      MixInPrimitive({a, r, g, b});
    },
    [](int stage, float s, float t) {
      Words(kCallTexCoord, {stage});
      g_digest->MixFloat(s), g_digest->MixFloat(t);
      MixInPrimitive({static_cast<float>(stage), s, t});
    },
    [](float x, float y, float z) {
      Floats(kCallVertex, {x, y, z});
      VertexInModel(x, y, z);
    },
    [] {
      Words(kCallEnd, {});
      ClosePrimitive();
    },
    [](int mesh, int first, int count, int kind, const float* matrix) {
      g_digest->NoteDrawing();
      Words(kCallDrawMesh, {mesh, first, count, kind});
      g_digest->MixMatrix(matrix);
      ClosePrimitive();
      // A mesh's vertices are not at hand: it may cover the whole window.
      OpenPrimitive(matrix, true);
      for (int32_t w : {mesh, first, count, kind}) g_digest->MixPrimitive(static_cast<uint32_t>(w));
      g_digest->CoverWindow();
      ClosePrimitive();
    },
    [](float a, float r, float g, float b) {
      Floats(kCallClearColour, {a, r, g, b});
      const float colour[4] = {a, r, g, b};
      Set(g_model.state.clearColour, colour);
    },
    [](int bits) {
      g_digest->NoteClear(bits);
      Words(kCallClear, {bits});
      ClosePrimitive();
      if (!g_digest->KeepsPrimitives()) return;
      // The scissor's rectangle, or the whole window.
      int window[4];
      kwRenderGetWindowViewport(window);
      const bool scissor = (g_model.state.switches & (1u << kwSwitchScissor)) != 0;
      int limit[4];
      if (scissor)
        PrimitiveLimit(limit);
      else
        std::memcpy(limit, window, sizeof limit);
      // A clear hangs on its colour and rectangle alone.
      g_digest->BeginPrimitive(0);
      g_digest->MixPrimitive(static_cast<uint32_t>(bits) | 0x80000000u);
      for (float c : g_model.state.clearColour) g_digest->MixPrimitiveFloat(c);
      for (int w : limit) g_digest->MixPrimitive(static_cast<uint32_t>(w));
      g_digest->AddPoint(static_cast<float>(limit[0]), static_cast<float>(limit[1]));
      g_digest->AddPoint(static_cast<float>(limit[0] + limit[2] - 1), static_cast<float>(limit[1] + limit[3] - 1));
      g_digest->EndPrimitive(limit);
    },
    [](int x, int y, int width, int height) {
      Words(kCallViewport, {x, y, width, height});
      const int32_t v[4] = {x, y, width, height};
      Set(g_model.state.viewport, v);
    },
    [](float l, float r, float b, float t, float n, float f, float a) {
      Floats(kCallOrtho, {l, r, b, t, n, f, a});
      DrawingState& s = g_model.state;
      float projection[16];
      kwRenderOrthoProjection(projection, l, r, b, t, n, f, a);
      Set(s.keptModelView, kIdentityMatrix);
      Set(s.modelView, kIdentityMatrix);
      Set(s.keptProjection, projection);
      Set(s.projection, projection);
    },
    [](const float* m) {
      Words(kCallModelView, {});
      g_digest->MixMatrix(m);
      float matrix[16];
      std::memcpy(matrix, m, sizeof matrix);
      Set(g_model.state.keptModelView, matrix);
      Set(g_model.state.modelView, matrix);
    },
    [](const float* m) {
      Words(kCallProjection, {});
      g_digest->MixMatrix(m);
      float matrix[16];
      std::memcpy(matrix, m, sizeof matrix);
      Set(g_model.state.keptProjection, matrix);
      Set(g_model.state.projection, matrix);
    },
    [](int mode) {
      Words(kCallBeginFrame, {mode});
      ClosePrimitive();
      // A frame effect reads the picture back: only a whole frame draws it.
      if (mode != 0) g_digest->RefusePartial();
      DrawingState& s = g_model.state;
      for (int i = 0; i < DrawingState::kStages; ++i) {
        Set(s.stageOn[i], 0);
        Set(s.stageSlot[i], -128);
        Set(s.stageMode[i], 0);
      }
      Set(s.modelView, kIdentityMatrix);
      Set(s.projection, kIdentityMatrix);
    },
    [] {
      Words(kCallRestoreState, {});
      ClosePrimitive();
    },
};

// A frame drawn in part: the primitives the digest found, in drawing order,
// and the damage; a primitive that misses the damage is not sent at all (the
// scissor would discard all of it), its state calls still are.
struct PartDraw {
  const std::vector<pum_cFrameDigest::Primitive>* primitives = nullptr;
  size_t next = 0;
  int area[4] = {0, 0, 0, 0};
  bool skipping = false;
};

PartDraw g_part;

// Counts the primitive the call starts, as the digest did: whether it reaches the damage.
bool ReachesDamage() {
  const size_t index = g_part.next++;
  if (!g_part.primitives || index >= g_part.primitives->size()) return true;
  const int32_t* b = (*g_part.primitives)[index].box;
  const int* a = g_part.area;
  return b[0] < a[0] + a[2] && b[2] > a[0] && b[1] < a[1] + a[3] && b[3] > a[1];
}

const DrawCalls kPartRenderer = {
    [](int stage, int slot, int mode) {
      g_part.skipping = false;  // a bind ends a primitive
      kwRenderBindTexture(stage, slot, mode);
    },
    kRenderer.enable,
    kRenderer.disable,
    kRenderer.blendFunc,
    kRenderer.depthFunc,
    kRenderer.combine,
    [](int kind, const float* matrix) {
      kwRenderEnd();  // the one open before, as a begin ends it
      g_part.skipping = !ReachesDamage();
      if (!g_part.skipping) kwRenderBegin(kind, matrix);
    },
    [](float a, float r, float g, float b) {
      if (!g_part.skipping) kwRenderColor(a, r, g, b);
    },
    [](int stage, float s, float t) {
      if (!g_part.skipping) kwRenderTexCoord(stage, s, t);
    },
    [](float x, float y, float z) {
      if (!g_part.skipping) kwRenderVertex(x, y, z);
    },
    [] {
      if (g_part.skipping)
        g_part.skipping = false;
      else
        kwRenderEnd();
    },
    [](int mesh, int first, int count, int kind, const float* matrix) {
      g_part.skipping = false;
      ReachesDamage();
      kwRenderDrawMesh(mesh, first, count, kind, matrix);
    },
    kRenderer.clearColour,
    [](int bits) {
      g_part.skipping = false;
      ReachesDamage();
      kwRenderClear(bits);
    },
    kRenderer.viewport,
    kRenderer.ortho,
    kRenderer.modelView,
    kRenderer.projection,
    [](int mode) {
      g_part.skipping = false;
      kwRenderBeginFrame(mode);
    },
    [] {
      g_part.skipping = false;
      kwRenderRestoreState();
    },
};

const DrawCalls& CallsOf(const pum_cDisplaySystem& display) {
  if (display.IsDigesting()) return kDigest;
  return display.IsDrawingInPart() ? kPartRenderer : kRenderer;
}

void Unbind(const DrawCalls& r, int stage) { r.bind(stage, kUnbind, 0); }

void DrawingViewport(const DrawCalls& r) {
  int v[4];
  kwRenderGetDrawingViewport(v);
  r.viewport(v[0], v[1], v[2], v[3]);
}

void WindowViewport(const DrawCalls& r) {
  int v[4];
  kwRenderGetWindowViewport(v);
  r.viewport(v[0], v[1], v[2], v[3]);
}

void BlendOn(const DrawCalls& r) {
  r.enable(kwSwitchBlend);
  r.blendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
}

// Six vertices of two triangles over (-x, -y)..(x, y), the first with
// texture coordinates when textured.
void DrawScreenRect(const DrawCalls& r, float x, float y, const float* colour, bool textured) {
  const float corners[6][4] = {{-x, -y, 0, 0},    {-x, y, 0, 1},    {x, y, 0.75f, 1},
                               {-x, -y, 0, 0},    {x, y, 0.75f, 1}, {x, -y, 0.75f, 0}};
  r.begin(kTriangles, nullptr);
  for (const float* c : corners) {
    r.colour(colour[0], colour[1], colour[2], colour[3]);
    if (textured) r.texCoord(0, c[2], c[3]);
    r.vertex(c[0], c[1], 0.0f);
  }
  r.end();
}

// Stages of a pass: pass 0 the slots up to the first missing one with the
// combine choice's modes, other passes the second slot alone, replaced.
int ChooseStages(int pass, int32_t first, int32_t second, int combine, int32_t slots[2], int modes[2]) {
  if (pass == 0) {
    modes[0] = combine ? kCombineAdd : kCombineModulate;
    modes[1] = kCombineModulate;
    if (first < 0) return 0;
    slots[0] = first;
    if (second < 0) return 1;
    slots[1] = second;
    return 2;
  }
  slots[0] = second;
  modes[0] = kCombineReplace;
  return 1;
}

// Stages above the count are unbound, so a texture of an earlier draw does not
// take part in this one.
void UnbindAbove(const DrawCalls& r, int count) {
  if (count < 2) Unbind(r, count);
}

}  // namespace

pum_cGLDisplaySystem::pum_cGLDisplaySystem() {
  std::memcpy(modelView_, kIdentity, sizeof modelView_);
  std::memcpy(drawMatrix_, kIdentity, sizeof drawMatrix_);
}

pum_cGLDisplaySystem::~pum_cGLDisplaySystem() {
  delete[] models_;
  while (targets_) {
    pum_cPoolNode* node = static_cast<pum_cPoolNode*>(targets_);
    targets_ = node->next;
    node->next = nullptr;
    pum_GetNodePool()->Give(node);
  }
  // The windows it opened are its own (the program never destroys them).
  for (pum_cGLWindow* w = static_cast<pum_cGLWindow*>(window_); w;) {
    pum_cGLWindow* next = w->nextOwned;
    if (g_pumCurrentTarget == w) g_pumCurrentTarget = nullptr;
    delete w;
    w = next;
  }
  window_ = nullptr;
}

pum_cViewTarget* pum_cGLDisplaySystem::Init(const char* name) {
  int width = core_gProfile.displayWidth > 0 ? core_gProfile.displayWidth : kDefaultWidth;
  int height = core_gProfile.displayHeight > 0 ? core_gProfile.displayHeight : kDefaultHeight;
  pum_cViewTarget* window = OpenWindow(name, 0, 0, width, height, false);
  if (!caches_[kwCacheTextures]) caches_[kwCacheTextures] = new pum_cGLTextureMgr;
  if (!caches_[kwCacheMeshes]) caches_[kwCacheMeshes] = new pum_cMeshMgr;
  if (!caches_[kwCacheBlockMaps]) caches_[kwCacheBlockMaps] = new pum_cBlockMapMgr;
  if (!caches_[kwCacheLayerClusters]) caches_[kwCacheLayerClusters] = new pum_cLayerClusterMgr;
  if (!caches_[kwCacheLayerGfx]) caches_[kwCacheLayerGfx] = new pum_cLayerGfxMgr;
  CreateManagers(name);
  return window;
}

pum_cViewTarget* pum_cGLDisplaySystem::OpenWindow(const char* name, int left, int top, int right, int bottom,
                                                   bool fullscreen) {
  pum_cGLWindow* window = new pum_cGLWindow;
  window->Open(name, left, top, right, bottom, fullscreen);
  // window_ is the first window opened; later ones chain behind it.
  if (!window_) {
    window_ = window;
  } else {
    pum_cGLWindow* last = static_cast<pum_cGLWindow*>(window_);
    while (last->nextOwned) last = last->nextOwned;
    last->nextOwned = window;
  }
  SetFlag(false);
  AddTarget(window, true);
  if (!glStateSet_) InitGLState();
  return window;
}

int pum_cGLDisplaySystem::RemoveWindow(pum_cViewTarget* target) { return RemoveTarget(target) ? 1 : 0; }

void pum_cGLDisplaySystem::InitGLState() {
  kwRenderSetShadeModel(1);
  kwRenderSetClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  kwRenderDisable(kwSwitchScissor);
  kwRenderDisable(kwSwitchLighting);
  kwRenderEnable(kwSwitchCull);
  kwRenderDisable(kwSwitchDepthTest);
  kwRenderDisable(kwSwitchDepthWrite);
  kwRenderDisable(kwSwitchFog);
  kwRenderDisable(kwSwitchBlend);
  kwRenderSetClearDepth(1.0f);
  kwRenderSetDepthFunc(kDepthAlways);
  glStateSet_ = 1;
  for (int i = kwStatLoad1; i <= kwStatRenderTime; ++i) m_stats[i] = 0;
}

void pum_cGLDisplaySystem::SetModelView(const float* matrix) {
  if (!matrix) return;
  const DrawCalls& r = CallsOf(*this);
  std::memcpy(modelView_, matrix, sizeof modelView_);
  modelView_[15] = 1.0f;
  r.modelView(modelView_);
}

void pum_cGLDisplaySystem::SetTransform2D(const float* t) {
  if (!t) return;
  const float m[16] = {t[0], t[1], 0, 0, t[2], t[3], 0, 0, 0, 0, 1, 0, t[4], t[5], 0, 1};
  std::memcpy(drawMatrix_, m, sizeof drawMatrix_);
}

void pum_cGLDisplaySystem::GetProjection(float* out) {
  if (!out) return;
  std::memcpy(out, kwRenderGetProjection(), 16 * sizeof(float));
  out[3] = out[7] = out[11] = 0.0f;
  out[15] = 1.0f;
}

void pum_cGLDisplaySystem::LoadProjection(const float* matrix) {
  if (!matrix) return;
  const DrawCalls& r = CallsOf(*this);
  float m[16];
  std::memcpy(m, matrix, sizeof m);
  m[15] = 1.0f;
  r.projection(m);
}

void pum_cGLDisplaySystem::RefreshViewport(pum_cView* view) {
  if (!view) return;
  // The digest takes the viewport of every frame: a frame's picture does not
  // hang on whether the frame before it set the viewport already.
  const bool digesting = IsDigesting();
  if (!digesting && !viewportStale_ && view == currentView_ && !view->IsDirty()) return;
  if (!digesting) viewportStale_ = false;
  currentView_ = view;
  DrawingViewport(CallsOf(*this));
  if (!digesting) view->ClearDirty();
}

void pum_cGLDisplaySystem::BeginDigest() {
  kept_ = {currentView_, {}, {}, frameBegun_, frameMode_};
  std::memcpy(kept_.modelView, modelView_, sizeof modelView_);
  std::memcpy(kept_.drawMatrix, drawMatrix_, sizeof drawMatrix_);
  g_digest = &Digest();
  // The frame starts in the state the last frame drawn left.
  if (!models_) {
    models_ = new pum_sDigestModel[2];
    ResetModel();
    models_[1] = g_model;
  }
  g_model = models_[1];
  g_primitiveOpen = false;
}

void pum_cGLDisplaySystem::EndDigest() {
  ClosePrimitive();
  models_[0] = g_model;
  g_digest = nullptr;
  RestoreKept();
}

void pum_cGLDisplaySystem::RestoreKept() {
  currentView_ = kept_.view;
  std::memcpy(modelView_, kept_.modelView, sizeof modelView_);
  std::memcpy(drawMatrix_, kept_.drawMatrix, sizeof drawMatrix_);
  frameBegun_ = kept_.frameBegun;
  frameMode_ = kept_.frameMode;
}

void pum_cGLDisplaySystem::BeginDrawingInPart(const int* area, int pass) {
  if (pass > 0) {
    RestoreKept();
    // GL's viewport is the last view's of the pass before: the first view sets its own again.
    viewportStale_ = true;
  }
  g_part = PartDraw();
  g_part.primitives = &Digest().Primitives();
  std::memcpy(g_part.area, area, sizeof g_part.area);
}

bool pum_cGLDisplaySystem::EndsAsItStarted() const {
  return models_ && std::memcmp(&models_[0].state, &models_[1].state, sizeof models_[0].state) == 0;
}

void pum_cGLDisplaySystem::EndDrawingInPart() { g_part = PartDraw(); }

void pum_cGLDisplaySystem::KeepDrawnState() {
  if (models_) models_[1] = models_[0];
}

void pum_cGLDisplaySystem::SetCentredOrtho() {
  if (!currentView_) return;
  const DrawCalls& r = CallsOf(*this);
  const float w = static_cast<float>(static_cast<int>(currentView_->GetWidth() * 0.5f));
  const float h = static_cast<float>(static_cast<int>(currentView_->GetHeight() * 0.5f));
  r.ortho(-w, w, h, -h, 0.0f, 1.0f, 0.0f);
}

void pum_cGLDisplaySystem::ClearView(const float* rgb, bool firstSlot) {
  const DrawCalls& r = CallsOf(*this);
  r.clearColour(1.0f, rgb[0], rgb[1], rgb[2]);
  r.clear(firstSlot ? 3 : 2);
}

void pum_cGLDisplaySystem::DrawBackground(pum_cView* view) {
  const DrawCalls& r = CallsOf(*this);
  const float w = static_cast<float>(view->GetWidth());
  const float h = static_cast<float>(view->GetHeight());
  Unbind(r, 0);
  r.disable(kwSwitchCull);
  r.disable(kwSwitchBlend);
  if (g_pumBackgroundTexture != -1) {
    r.bind(0, g_pumBackgroundTexture, 0);
    Unbind(r, 1);
    r.combine(0, kCombineReplace);
    const float white[4] = {1, 1, 1, 1};
    DrawScreenRect(r, w, h, white, true);
  } else {
    Unbind(r, 0);
    DrawScreenRect(r, w, h, view->GetSlotMatrix(), false);
  }
  Unbind(r, 0);
}

void pum_cGLDisplaySystem::BeginFrame(int mode) {
  const DrawCalls& r = CallsOf(*this);
  frameMode_ = mode;
  if (frameBegun_) {
    r.beginFrame(3);
    SetCentredOrtho();
    return;
  }
  frameBegun_ = 1;
  r.beginFrame(0);
  r.disable(kwSwitchDepthTest);
  r.disable(kwSwitchDepthWrite);
  r.depthFunc(kDepthAlways);
  pum_cView* view = currentView_;
  if (view && view->GetClear()) {
    // The whole window: the bands beside a resized window's picture too.
    r.enable(kwSwitchScissor);
    WindowViewport(r);
    ClearView(view->GetClearColour(), view->IsFirstSlot());
    r.disable(kwSwitchScissor);
  }
  DrawingViewport(r);
  if (mode == 0) {
    BlendOn(r);
    SetCentredOrtho();
  }
  if (view && view->GetSlotFlag()) DrawBackground(view);
}

void pum_cGLDisplaySystem::EndFrame() {
  const DrawCalls& r = CallsOf(*this);
  if (g_pumFadeAlpha != 0.0f && g_pumFadeEnabled) {
    Unbind(r, 0);
    r.disable(kwSwitchCull);
    BlendOn(r);
    const float colour[4] = {g_pumFadeAlpha, g_pumFadeColour[0], g_pumFadeColour[1], g_pumFadeColour[2]};
    DrawScreenRect(r, 6144.0f, 8192.0f, colour, false);
  }
  if (frameMode_ == 0) r.enable(kwSwitchDepthTest);
  r.restoreState();
  frameBegun_ = 0;
}

void pum_cGLDisplaySystem::DrawLayer(const pum_sRenderRecord* record) {
  if (!record) return;
  const DrawCalls& r = CallsOf(*this);
  if (record->kind == kwRecordClusterLayer) {
    Unbind(r, 1);
    DrawClusterLayer(record->layer, record->pass);
  } else if (record->kind == kwRecordWorld) {
    DrawWorld(record->world, record->alpha, record->pass);
  } else if (record->kind == kwRecordLine) {
    DrawLine(record->line, record->alpha, record->pass);
  } else if (record->kind == kwRecordFrameSet && record->frameSetEx) {
    float ox, oy;
    if (record->explicitOrigin) {
      ox = record->origin[0];
      oy = record->origin[1];
    } else {
      ox = static_cast<float>(record->frameSetEx->GetHotSpotX());
      oy = static_cast<float>(record->frameSetEx->GetHotSpotY());
    }
    DrawFrameSet(record->frameSetEx, ox, oy, record->alpha, 0.0f, record->pass);
  }
}

void pum_cGLDisplaySystem::DrawFrameSet(const pum_cFrameSetFace* frameSet, float ox, float oy, float alpha,
                                        float z, int pass) {
  if (!frameSet) return;
  const DrawCalls& r = CallsOf(*this);
  const pum_cAtlasFace* atlas = frameSet->GetAtlasFace();
  const pum_sFrameRecord* frame = frameSet->GetFrameRecord();
  if (!atlas || !frame) return;
  const pum_sTexturePair* pair = atlas->GetTexturePair(static_cast<int>(frame->textureCode >> 2));
  if (!pair) return;
  const int32_t colourSlot = pair->colour ? pair->colour->GetSlot() : -1;
  const int32_t alphaSlot = pair->alpha ? pair->alpha->GetSlot() : -1;
  // A picture that made no texture draws nothing (not a white quad), and
  // without an alpha texture a later pass has nothing to draw with.
  if (colourSlot < 0) return;
  if (pass != 0 && alphaSlot < 0) return;
  int32_t slots[2] = {-1, -1};
  int modes[2];
  const pum_s2DLook& look = frameSet->GetLook();
  const int stages = ChooseStages(pass, colourSlot, alphaSlot, look.combine, slots, modes);
  static const float kWhite[4][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  const float(*colours)[3] = pass == 0 ? look.cornerColours : kWhite;

  r.disable(kwSwitchCull);
  BlendOn(r);
  UnbindAbove(r, stages);
  for (int i = 0; i < stages; ++i) {
    r.bind(i, slots[i], 0);
    r.combine(i, modes[i]);
  }
  const float w = frame->width, h = frame->height;
  const float corners[4][4] = {{w - ox, -oy, frame->uMax, frame->vMin},
                               {-ox, -oy, frame->uMin, frame->vMin},
                               {w - ox, h - oy, frame->uMax, frame->vMax},
                               {-ox, h - oy, frame->uMin, frame->vMax}};
  r.begin(kStrip, drawMatrix_);
  for (int v = 0; v < 4; ++v) {
    r.colour(alpha, colours[v][0], colours[v][1], colours[v][2]);
    for (int i = 0; i < stages; ++i) r.texCoord(i, corners[v][2], corners[v][3]);
    r.vertex(corners[v][0], corners[v][1], z);
  }
  r.end();
  Unbind(r, 0);
  ++m_stats[kwStatQuads];
  m_stats[kwStatStateChanges] += pass == 0 ? 1 : 2;
}

void pum_cGLDisplaySystem::DrawWorld(const pum_c2DWorldFace* world, float alpha, int pass) {
  if (!world || pass != 0) return;
  const pum_cAtlasFace* atlas = world->GetTileAtlas();
  if (!atlas) return;
  const int32_t* cells = world->cells;
  const float size = static_cast<float>(pum_c2DWorldFace::kCellSize);
  const DrawCalls& r = CallsOf(*this);
  r.disable(kwSwitchCull);
  BlendOn(r);
  Unbind(r, 1);
  int32_t bound = -1;
  for (int layer = 0; layer < world->GetLayerCount(); ++layer)
    for (int32_t y = cells[1]; y <= cells[3]; ++y)
      for (int32_t x = cells[0]; x <= cells[2]; ++x) {
        const int tile = world->GetCellTile(layer, x, y);
        const pum_sFrameRecord* frame = tile > 0 ? world->GetTileFrame(tile) : nullptr;
        const pum_sTexturePair* pair = frame ? atlas->GetTexturePair(static_cast<int>(frame->textureCode >> 2)) : nullptr;
        const int32_t slot = pair && pair->colour ? pair->colour->GetSlot() : -1;
        if (slot < 0) continue;
        // One primitive per run of tiles of one texture.
        if (slot != bound) {
          if (bound >= 0) r.end();
          r.bind(0, slot, 0);
          r.combine(0, kCombineModulate);
          r.begin(kTriangles, drawMatrix_);
          bound = slot;
          ++m_stats[kwStatStateChanges];
        }
        const float x0 = x * size, y0 = y * size, x1 = x0 + size, y1 = y0 + size;
        const float corners[6][4] = {{x0, y0, frame->uMin, frame->vMin}, {x1, y0, frame->uMax, frame->vMin},
                                     {x1, y1, frame->uMax, frame->vMax}, {x0, y0, frame->uMin, frame->vMin},
                                     {x1, y1, frame->uMax, frame->vMax}, {x0, y1, frame->uMin, frame->vMax}};
        for (const float* c : corners) {
          r.colour(alpha, 1.0f, 1.0f, 1.0f);
          r.texCoord(0, c[2], c[3]);
          r.vertex(c[0], c[1], 0.0f);
        }
        ++m_stats[kwStatQuads];
      }
  if (bound >= 0) r.end();
  Unbind(r, 0);
}

void pum_cGLDisplaySystem::DrawLine(const pum_cLineFace* line, float alpha, int pass) {
  if (!line || pass != 0) return;
  const int32_t count = line->GetPointCount();
  const float* p = line->GetPoints();
  const float half = line->GetWidth() * 0.5f;
  if (count < 2 || !p || !(half > 0.0f)) return;
  const uint8_t* c = line->GetColour();
  const float a = alpha * c[3] / 255.0f, red = c[0] / 255.0f, green = c[1] / 255.0f, blue = c[2] / 255.0f;
  const DrawCalls& r = CallsOf(*this);
  Unbind(r, 0);
  Unbind(r, 1);
  r.disable(kwSwitchCull);
  BlendOn(r);
  r.begin(kTriangles, drawMatrix_);
  for (int32_t i = 0; i + 1 < count; ++i) {
    const float x0 = p[2 * i], y0 = p[2 * i + 1], x1 = p[2 * i + 2], y1 = p[2 * i + 3];
    const float length = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
    if (!(length > 0.0f)) continue;  // a point repeated has no direction
    // Half the width across the step, on either side.
    const float nx = -(y1 - y0) / length * half, ny = (x1 - x0) / length * half;
    const float corners[6][2] = {{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny},
                                 {x0 + nx, y0 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}};
    for (const float* v : corners) {
      r.colour(a, red, green, blue);
      r.vertex(v[0], v[1], 0.0f);
    }
    ++m_stats[kwStatQuads];
  }
  r.end();
  ++m_stats[kwStatStateChanges];
}

namespace {
// floor(value) through 16.16 fixed point, in 64 bits; values too large for it
// are held at its ends.
int64_t FixedFloor(double value) {
  const double fixed = value * 65536.0;
  if (!(fixed > -9.2e18)) return INT64_MIN >> 16;
  if (!(fixed < 9.2e18)) return INT64_MAX >> 16;
  return static_cast<int64_t>(fixed) >> 16;
}
}  // namespace

void pum_cGLDisplaySystem::DrawClusterLayer(const pum_cGL2DLayerEx* layer, int pass) {
  if (!layer) return;
  const DrawCalls& r = CallsOf(*this);
  const pum_c2DLayerGfxEx* gfx = layer->GetGfx();
  if (!gfx) return;
  const float cw = static_cast<float>(static_cast<int64_t>(layer->GetTileWidth()) * layer->clusterSize);
  const float ch = static_cast<float>(static_cast<int64_t>(layer->GetTileHeight()) * layer->clusterSize);
  if (!(cw > 0.0f) || !(ch > 0.0f)) return;
  const float left = layer->visible[0], top = layer->visible[1];
  const float right = layer->visible[2], bottom = layer->visible[3];
  const float tx = drawMatrix_[12], ty = drawMatrix_[13], tz = drawMatrix_[14];
  // Both the first cell number and its position use floor, so they agree
  // left of and above the origin too. Cells are counted, and each one's place
  // is worked out from its number: far from the origin, adding a cluster's
  // width to a float position no longer moves it. Only cell numbers an int
  // holds can name a cluster.
  const int64_t c0 = std::max<int64_t>(FixedFloor(static_cast<double>(left) / cw), INT32_MIN);
  const int64_t r0 = std::max<int64_t>(FixedFloor(static_cast<double>(top) / ch), INT32_MIN);
  for (int64_t row = r0; row <= INT32_MAX && static_cast<double>(row) * ch < bottom; ++row) {
    const float y = static_cast<float>(ty + static_cast<double>(row) * ch);
    for (int64_t column = c0; column <= INT32_MAX && static_cast<double>(column) * cw < right; ++column) {
      const float x = static_cast<float>(tx + static_cast<double>(column) * cw);
      const pum_sLayerCluster* cluster = layer->GetClusterAt(static_cast<int>(column), static_cast<int>(row));
      if (!cluster || !cluster->meshes) continue;
      drawMatrix_[12] = x;
      drawMatrix_[13] = y;
      drawMatrix_[14] = 0.0f;
      drawMatrix_[15] = 1.0f;
      for (int32_t e = 0; e < cluster->meshCount; ++e) {
        const pum_sClusterMesh& mesh = cluster->meshes[e];
        const pum_sClusterSlotTextures* textures = gfx->GetClusterSlot(mesh.gfxSlot);
        if (!textures) continue;  // a slot the set does not have: nothing to texture it with
        int32_t slots[2] = {-1, -1};
        int modes[2];
        const int stages = ChooseStages(pass, textures->colour, textures->alpha, layer->movable.combine, slots, modes);
        r.disable(kwSwitchCull);
        BlendOn(r);
        UnbindAbove(r, stages);
        for (int i = 0; i < stages; ++i) {
          r.combine(i, modes[i]);
          r.bind(i, slots[i], 0);
        }
        r.drawMesh(mesh.meshSlot, 0, mesh.vertexCount, kTriangles, drawMatrix_);
      }
    }
  }
  drawMatrix_[12] = tx;
  drawMatrix_[13] = ty;
  drawMatrix_[14] = tz;
  drawMatrix_[15] = 1.0f;
}
