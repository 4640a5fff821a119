// Drawing recorded 2D meshes: the draw-function table chosen from the render
// path, and its routes (immediate calls, client arrays, buffer objects) with
// one blended extra pass per texture stage the hardware cannot take at once.
#include <cstdint>
#include <cstring>

#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"

// Draws a range of a recorded mesh through a table of five functions. kwRenderSelectDrawPaths
// fills the table from the render path and the texture unit count; kwRenderDrawMesh clamps the
// range, picks an entry by kwMeshPath() and calls it between a matrix push and pop. Until the
// table is filled its entries are null and nothing is drawn. The routes send a first pass each in
// their own way, then leave remaining texture stages to ExtraPasses, which reads the vertices from
// client memory and puts the blend, depth and stage 0 texture state back.
kwDrawMeshFunction kwDrawMeshTable[5];

namespace {

constexpr int kVertexBytes = sizeof(kwMeshVertex2D);

void DrawNothing(int, int, int, int) {}

// Copied out with memcpy because the base is a plain byte pointer, so its alignment need not suit
// kwMeshVertex2D.
kwMeshVertex2D VertexAt(const uint8_t* base, int i) {
  kwMeshVertex2D v;
  std::memcpy(&v, base + static_cast<size_t>(i) * kVertexBytes, sizeof v);
  return v;
}

GLenum Primitive(int kind) { return kwGLEnumLookup(kwGLEnums.primitive, kind); }

const GLvoid* Offset(uintptr_t bytes) { return reinterpret_cast<const GLvoid*>(bytes); }

// Loads into whichever texture unit is active, so the unit must be selected first. A stage without
// a matrix leaves the unit's matrix as it was; a load leaves GL_TEXTURE as the matrix mode.
void LoadStageMatrix(int stage) {
  if (const float* m = kwStageMatrix(stage)) {
    kwGL.MatrixMode(GL_TEXTURE);
    kwGL.LoadMatrixf(m);
  }
}

// One untextured-unit pass per stage from..to-1 on unit 0, blended over the
// first pass at equal depth. Alpha comes from each stage's texture (128, or 0
// for an alpha texture) unless fixed.
void ExtraPasses(const uint8_t* v, int kind, int count, int from, int to, bool alphaByTexture, bool loadMatrix) {
  // The arrays below hold two stages, so a range reaching past stage 1 draws nothing at all: from
  // 1 and to 3 returns here.
  if (from >= to || from < 0 || to > 2) return;
  const uint32_t bits = kwRenderGetFlags();
  const uint32_t mode = kwRenderStateGlobal.modeWord;
  const int depthFunc = static_cast<int>((mode & kwModeDepthFuncMask) >> kwModeDepthFuncShift);
  const int blendSrc = static_cast<int>((mode & kwModeBlendSrcMask) >> kwModeBlendSrcShift);
  const int blendDst = static_cast<int>((mode & kwModeBlendDstMask) >> kwModeBlendDstShift);
  const int slot0 = kwStageSlot(0), bindMode0 = kwStageBindMode(0), combine0 = kwStageCombineMode(0);
  // The stages' state before binding on stage 0 rewrites any of it.
  int slots[2], combines[2];
  const kwTextureRec* records[2];
  for (int s = from; s < to; ++s) {
    slots[s] = kwStageSlot(s);
    combines[s] = kwStageCombineMode(s);
    records[s] = kwStageRecord(s);
  }

  kwRenderEnable(kwSwitchBlend);
  kwRenderSetBlendFunc(4, 5);
  kwRenderDisable(kwSwitchDepthWrite);
  kwRenderSetDepthFunc(2);
  // With alphaByTexture, a stage without a texture record keeps the alpha already in hand, which
  // is 255 if no earlier stage set one.
  uint8_t alpha = alphaByTexture ? 255 : 128;
  for (int s = from; s < to; ++s) {
    if (alphaByTexture && records[s]) alpha = (records[s]->flags & kwTexAlpha) ? 0 : 128;
    kwRenderSetTexCombine(0, combines[s]);
    kwRenderBindTexture(0, slots[s], 0);
    if (loadMatrix) LoadStageMatrix(s);
    kwRenderSetTexGen(s);
    kwGL.Begin(Primitive(kind));
    for (int i = 0; i < count; ++i) {
      const kwMeshVertex2D p = VertexAt(v, i);
      kwGL.Color4ub(p.red, p.green, p.blue, alpha);
      kwGL.TexCoord2f(p.st[s][0], p.st[s][1]);
      kwGL.Vertex2i(p.x, p.y);
    }
    kwGL.End();
    kwRenderEndTexGen(s);
  }
  // Blending goes off only if it was off before the passes, and depth writes come back only if
  // they were on.
  if (!(bits & kwFlagBlend)) kwRenderDisable(kwSwitchBlend);
  if (bits & kwFlagDepthWrite) kwRenderEnable(kwSwitchDepthWrite);
  kwRenderSetDepthFunc(depthFunc);
  kwRenderSetBlendFunc(blendSrc, blendDst);
  kwRenderSetTexCombine(0, combine0);
  kwRenderBindTexture(0, slot0, bindMode0);
}

// Vertex, colour and coordinate arrays at base (an address, or a buffer
// offset from 0); the number of coordinate stages set up.
int SetUpArrays(const kwMeshRec* mesh, uintptr_t base) {
  // GL ties each array pointer to the buffer bound at the time of the call, so callers must settle
  // the buffer binding before they come here.
  kwGL.VertexPointer(2, GL_SHORT, kVertexBytes, Offset(base));
  kwGL.EnableClientState(GL_VERTEX_ARRAY);
  if (mesh->flags & kwMeshColours) {
    kwGL.ColorPointer(4, GL_UNSIGNED_BYTE, kVertexBytes, Offset(base + offsetof(kwMeshVertex2D, red)));
    kwGL.EnableClientState(GL_COLOR_ARRAY);
  }
  if (!(mesh->flags & kwMeshTexCoords)) return 0;
  const int units = static_cast<int>(kwTextureUnits());
  // Two stages on one unit give 1 here, and ArrayExtraPasses draws the other stage afterwards.
  const int stages = kwMeshStageCount(mesh) < units ? kwMeshStageCount(mesh) : units;
  for (int s = 0; s < stages && s < 2; ++s) {
    kwGL.MatrixMode(GL_TEXTURE);
    if (kwGL.ActiveTextureARB) kwGL.ActiveTextureARB(GL_TEXTURE0_ARB + s);
    kwRenderSetTexGen(s);
    LoadStageMatrix(s);
    if (kwGL.ClientActiveTextureARB) kwGL.ClientActiveTextureARB(GL_TEXTURE0_ARB + s);
    kwGL.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    // A coordinate pair is two floats, 8 bytes, so stage 1 starts 8 bytes after stage 0 and keeps
    // the same stride.
    kwGL.TexCoordPointer(2, GL_FLOAT, kVertexBytes, Offset(base + offsetof(kwMeshVertex2D, st) + 8 * s));
  }
  return stages < 2 ? stages : 2;
}

// Takes the count SetUpArrays returned, so the units switched off are the ones it switched on. A
// coordinate array left enabled would be read by the next array draw through an old pointer.
void TearDownArrays(const kwMeshRec* mesh, int stages) {
  kwGL.DisableClientState(GL_VERTEX_ARRAY);
  if (mesh->flags & kwMeshColours) kwGL.DisableClientState(GL_COLOR_ARRAY);
  for (int s = 0; s < stages; ++s) {
    if (kwGL.ClientActiveTextureARB) kwGL.ClientActiveTextureARB(GL_TEXTURE0_ARB + s);
    kwGL.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    kwRenderEndTexGen(s);
  }
}

// The stages past the units, drawn with stage 1 unbound meanwhile.
void ArrayExtraPasses(const kwMeshRec* mesh, const uint8_t* v, int kind, int count) {
  const int units = static_cast<int>(kwTextureUnits());
  const int stages = kwMeshStageCount(mesh);
  // One unit and two stages go on to a single pass for stage 1; two units and two stages return
  // here.
  if (!(mesh->flags & kwMeshTexCoords) || stages <= units) return;
  const int slot1 = kwStageSlot(1), mode1 = kwStageBindMode(1);
  kwRenderBindTexture(1, -1, 0);
  ExtraPasses(v, kind, count, units, stages, false, false);
  kwRenderBindTexture(1, slot1, mode1);
}

}  // namespace

// Sends the vertices one by one from client memory. The first pass carries stage 0 alone, however
// many units there are.
void kwDrawMeshImmediate(int slot, int kind, int first, int count) {
  const kwMeshRec* mesh = kwMeshRec2D(slot);
  if (!mesh || !mesh->vertices) return;
  const uint8_t* v = mesh->vertices + static_cast<size_t>(first) * kVertexBytes;
  // Texturing left on in the higher units would colour this pass too. Unit 0 is made active again
  // because the matrix load below acts on the active unit.
  if (kwRenderStateGlobal.renderPath > kwPathGL11 && kwGL.ActiveTextureARB) {
    for (uint32_t unit = 1; unit < kwStageSlots(); ++unit) {
      kwGL.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
      kwGL.Disable(GL_TEXTURE_CUBE_MAP);
      kwGL.Disable(GL_TEXTURE_2D);
      kwGL.Disable(GL_TEXTURE_3D);
    }
    kwGL.ActiveTextureARB(GL_TEXTURE0_ARB);
  }
  LoadStageMatrix(0);
  const int stages = (mesh->flags & kwMeshTexCoords) ? kwMeshStageCount(mesh) : 0;
  if (stages) kwRenderSetTexGen(0);
  kwGL.Begin(Primitive(kind));
  for (int i = 0; i < count; ++i) {
    const kwMeshVertex2D p = VertexAt(v, i);
    if (mesh->flags & kwMeshColours) kwGL.Color4ub(p.red, p.green, p.blue, p.alpha);
    if (stages) kwGL.TexCoord2f(p.st[0][0], p.st[0][1]);
    kwGL.Vertex2i(p.x, p.y);
  }
  kwGL.End();
  if (stages) kwRenderEndTexGen(0);
  // A mesh with two stages gets its extra pass only when kwCurrentStage is at least 1. Alpha
  // follows the texture here, where the array routes use a fixed 128.
  if (stages > 1 && stages <= kwCurrentStage + 1) ExtraPasses(v, kind, count, 1, stages, true, true);
}

void kwDrawMeshArrays(int slot, int kind, int first, int count) {
  const kwMeshRec* mesh = kwMeshRec2D(slot);
  if (!mesh || !mesh->vertices) return;
  // kwDrawMeshBuffers leaves its buffer bound. Without this unbinding, the client address passed
  // below would be taken as an offset into that buffer.
  if (kwRenderStateGlobal.renderPath == kwPathBufferObjects && kwGL.BindBufferARB)
    kwGL.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  const uint8_t* v = mesh->vertices + static_cast<size_t>(first) * kVertexBytes;
  // The base already points at vertex `first`, so the lock and the draw both count from 0.
  const int stages = SetUpArrays(mesh, reinterpret_cast<uintptr_t>(v));
  if (kwGL.LockArraysEXT) kwGL.LockArraysEXT(0, count);
  kwGL.DrawArrays(Primitive(kind), 0, count);
  if (kwGL.UnlockArraysEXT) kwGL.UnlockArraysEXT();
  TearDownArrays(mesh, stages);
  ArrayExtraPasses(mesh, v, kind, count);
}

// No operation stores vertex-range copies here, so every mesh takes the
// route a mesh without a copy takes.
void kwDrawMeshVertexRange(int slot, int kind, int first, int count) { kwDrawMeshImmediate(slot, kind, first, count); }

void kwDrawMeshBuffers(int slot, int kind, int first, int count) {
  const kwMeshRec* mesh = kwMeshRec2D(slot);
  // Client vertices are required even for a stored mesh, since the fallback and the extra passes
  // read them.
  if (!mesh || !mesh->vertices) return;
  if (!(mesh->flags & kwMeshStored) || !kwGL.BindBufferARB) {
    kwDrawMeshImmediate(slot, kind, first, count);
    return;
  }
  kwGL.BindBufferARB(GL_ARRAY_BUFFER_ARB, mesh->storedCopy);
  const int stages = SetUpArrays(mesh, 0);
  // The arrays start at offset 0 of the buffer, so `first` is applied here instead of in the base.
  kwGL.DrawArrays(Primitive(kind), first, count);
  TearDownArrays(mesh, stages);
  ArrayExtraPasses(mesh, mesh->vertices + static_cast<size_t>(first) * kVertexBytes, kind, count);
}

void kwRenderSelectDrawPaths() {
  const int32_t path = kwRenderStateGlobal.renderPath;
  const bool multi = path == kwPathBufferObjects || path == kwPathVertexRange || kwTextureUnits() >= 2;
  // The GL 1.1 path stays plain even with two units; a path not named above needs two units to use
  // arrays.
  const bool plain = path == kwPathGL11 || !multi;
  kwDrawMeshTable[0] = kwDrawMeshImmediate;
  kwDrawMeshTable[1] = kwDrawMeshImmediate;
  kwDrawMeshTable[2] = plain ? kwDrawMeshImmediate : kwDrawMeshArrays;
  if (plain)
    kwDrawMeshTable[3] = kwDrawMeshImmediate;
  else if (path == kwPathVertexRange)
    kwDrawMeshTable[3] = kwDrawMeshVertexRange;
  else if (path == kwPathBufferObjects)
    kwDrawMeshTable[3] = kwDrawMeshBuffers;
  else
    kwDrawMeshTable[3] = kwDrawMeshArrays;
  // Unlike a null entry, which makes kwRenderDrawMesh return early, this one is called and draws
  // nothing.
  kwDrawMeshTable[4] = DrawNothing;
}

void kwRenderDrawMesh(int mesh, int first, int count, int kind, const float* matrix) {
  const kwMeshRec* m = kwMeshRec2D(mesh);
  if (!m || !(m->flags & kwMeshInUse)) return;
  // Only vertices the mesh holds are drawn.
  if (first < 0) {
    count += first;
    first = 0;
  }
  // With 6 vertices, first -2 and count 10, the count became 8 from vertex 0 above and is now cut
  // to 6. A first past the end makes this negative, and the call returns.
  const int available = static_cast<int>(m->vertexCount) - first;
  if (count > available) count = available;
  if (count <= 0) return;
  const uint32_t path = kwMeshPath();
  kwDrawMeshFunction draw = path < 5 ? kwDrawMeshTable[path] : nullptr;
  if (!draw) return;
  kwGL.MatrixMode(GL_MODELVIEW);
  kwGL.PushMatrix();
  if (matrix) kwGL.MultMatrixf(matrix);
  // The table's functions take the kind before the range, unlike this function's own parameters.
  draw(mesh, kind, first, count);
  // A route can leave GL_TEXTURE as the matrix mode, and the pop must reach the stack that was
  // pushed.
  kwGL.MatrixMode(GL_MODELVIEW);
  kwGL.PopMatrix();
}
