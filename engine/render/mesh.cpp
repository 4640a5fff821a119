// 2D mesh slots: recording through the immediate-mode vertex calls into the
// caller's buffer of 24-byte vertices, and the buffer-object copies of static
// meshes on the buffer-object path.
#include <cmath>
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"

// Keeps the table of 2D mesh slots and fills mesh vertices from immediate-mode calls. kwMeshBegin
// claims a slot and points gRec at the caller's buffer; colour and texture calls then write into
// the current vertex, and kwMeshRecordVertex completes it and moves on. kwMeshUpload can
// afterwards copy a static mesh into a GL buffer object, and kwMeshFree gives the slot back. Slot
// records live in kwBlock, while gRec is the single recording in progress, so beginning another
// mesh ends the previous one.
uint32_t kwVertexStride3D[8];
uint32_t kwVertexStrideRange[8];

namespace {

// The mesh being recorded: its slot (-1 for none), buffer start, write
// position and the vertices written so far.
struct Recording {
  int slot = -1;
  uint8_t* start = nullptr;
  uint8_t* write = nullptr;
  uint32_t written = 0;
};
Recording gRec;

constexpr size_t kVertexBytes = sizeof(kwMeshVertex2D);

// The current vertex, or null when nothing is recorded or the mesh is full.
uint8_t* CurrentVertex(kwMeshRec** mesh) {
  *mesh = kwMeshRec2D(gRec.slot);
  // Stops at the vertex count given to kwMeshBegin, so extra calls are dropped: in a 3-vertex mesh
  // a fourth vertex writes nothing.
  if (!*mesh || !gRec.write || gRec.written >= (*mesh)->vertexCount) return nullptr;
  return gRec.write;
}

// v x 255 truncated toward zero; only the low 8 bits are kept.
uint8_t ColourByte(float v) {
  const float p = v * 255.0f;
  // NaN and values that do not fit an int32 give 0, because converting them would be undefined.
  // Other values wrap instead of clamping: 0.5 gives 127, but 1.2 gives 306 and so 50.
  if (!(p == p) || std::fabs(p) >= 2147483520.0f) return 0;
  return static_cast<uint8_t>(static_cast<int32_t>(p) & 0xFF);
}

// The integer part through 16.16 fixed point, kept to 16 bits.
int16_t FixedToShort(float v) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(kwFixedIntegerPart(v)) & 0xFFFFu));
}

}  // namespace

kwMeshRec* kwMeshRec2D(int slot) {
  // With no table the slot count is 0, so every slot yields null.
  if (slot < 0 || static_cast<uint32_t>(slot) >= kwMeshSlots2D()) return nullptr;
  return reinterpret_cast<kwMeshRec*>(kwBlock.meshTable2D) + slot;
}

kwMeshRec* kwMeshRec3D(int slot) {
  if (slot < 0 || static_cast<uint32_t>(slot) >= kwMeshSlots3D()) return nullptr;
  return reinterpret_cast<kwMeshRec*>(kwBlock.meshTable3D) + slot;
}

void kwVertexStrideInit() {
  for (uint32_t n = 0; n < 8; ++n) {
    // Entry n is for n texture stages at 8 bytes each: two stages take 36 bytes here and 40 in the
    // range table.
    kwVertexStride3D[n] = 20 + 8 * n;
    kwVertexStrideRange[n] = 24 + 8 * n;
  }
}

void kwMeshTablesClear() {
  if (kwBlock.meshTable2D) std::memset(kwBlock.meshTable2D, 0, sizeof(kwMeshRec) * kwBlock.meshCount2D);
  if (kwBlock.meshWords2D) std::memset(kwBlock.meshWords2D, 0, 4ull * kwBlock.meshCount2D);
  if (kwBlock.meshTable3D) std::memset(kwBlock.meshTable3D, 0, sizeof(kwMeshRec) * kwBlock.meshCount3D);
  if (kwBlock.displayListNames) std::memset(kwBlock.displayListNames, 0, 4ull * kwBlock.meshCount3D);
  kwBlock.meshesInUse2D = kwBlock.meshesInUse3D = 0;
  // With -1 as the last slot, the next search starts at slot 0.
  kwBlock.lastMesh2D = kwBlock.lastMesh3D = -1;
  gRec = Recording();
}

// Tries the slot after the last one handed out, then the lowest free one: after slot 4 it takes 5
// if free, otherwise it scans from 0. The slot is counted but not marked, so the caller must set
// kwMeshInUse before another search.
int kwMeshFindFree() {
  const int count = static_cast<int>(kwMeshSlots2D());
  int slot = -1;
  const int next = kwBlock.lastMesh2D + 1;
  if (next >= 0 && next < count && !(kwMeshRec2D(next)->flags & kwMeshInUse)) {
    slot = next;
  } else {
    for (int i = 0; i < count && slot < 0; ++i) {
      if (!(kwMeshRec2D(i)->flags & kwMeshInUse)) slot = i;
    }
  }
  if (slot < 0) return -1;
  kwBlock.lastMesh2D = slot;
  ++kwBlock.meshesInUse2D;
  return slot;
}

int kwMeshBegin(void* vertices, int vertexCount, int isStatic) {
  // A refused begin records nothing, not even into the previous mesh.
  gRec = Recording();
  if (!vertices || kwRenderStateGlobal.primitiveOpen) return -1;
  if (vertexCount < 0 || vertexCount > 0xFFFF) {
    core_DebugPrint("\n(kwMeshBegin) %d vertices do not fit a mesh", vertexCount);
    return -1;
  }
  const int slot = kwMeshFindFree();
  if (slot < 0) return -1;
  kwMeshRec* mesh = kwMeshRec2D(slot);
  // Assigned, not merged, so colour, texture and stored bits of the slot's former mesh vanish.
  // Only the low bit of isStatic counts.
  mesh->flags = static_cast<uint16_t>(kwMeshInUse | kwMesh2D | ((isStatic & 1) ? kwMeshStatic : 0) |
                                      ((kwMeshPath() << kwMeshPathShift) & kwMeshPathMask));
  mesh->vertexCount = static_cast<uint16_t>(vertexCount);
  mesh->storedCopy = 0;
  // The buffer stays the caller's. It needs room for vertexCount x 24 bytes and must outlive its
  // use by the mesh, since later uploads read it again.
  mesh->vertices = static_cast<uint8_t*>(vertices);
  kwRenderNoteChange();
  gRec.slot = slot;
  gRec.start = gRec.write = static_cast<uint8_t*>(vertices);
  return slot;
}

void kwMeshRewind() {
  // Recording restarts at the first vertex; the mesh's flags and the data already in the buffer
  // stay.
  gRec.write = gRec.start;
  gRec.written = 0;
}

// Takes alpha first but stores red, green, blue, alpha. The colour goes to the current vertex only
// and is not carried to the next, so call it before each kwMeshRecordVertex.
void kwMeshRecordColor(float a, float r, float g, float b) {
  kwMeshRec* mesh;
  uint8_t* v = CurrentVertex(&mesh);
  if (!v) return;
  const uint8_t rgba[4] = {ColourByte(r), ColourByte(g), ColourByte(b), ColourByte(a)};
  std::memcpy(v + offsetof(kwMeshVertex2D, red), rgba, 4);
  mesh->flags |= kwMeshColours;
}

void kwMeshRecordNormal(float, float, float) {}

void kwMeshRecordTexCoord(int stage, float s, float t) {
  kwMeshRec* mesh;
  uint8_t* v = CurrentVertex(&mesh);
  // A 2D vertex holds two stages.
  if (!v || stage < 0 || stage > 1) return;
  const float st[2] = {s, t};
  std::memcpy(v + offsetof(kwMeshVertex2D, st) + 8 * stage, st, sizeof st);
  // The latest call sets the stage count to stage + 1, so stages should be given in ascending
  // order: 0 then 1 records two, 1 then 0 records one.
  mesh->flags = static_cast<uint16_t>((mesh->flags & ~kwMeshStageMask) | ((stage + 1) << kwMeshStageShift) |
                                      kwMeshTexCoords);
}

void kwMeshRecordVertex(float x, float y, float) {
  kwMeshRec* mesh;
  uint8_t* v = CurrentVertex(&mesh);
  if (!v) return;
  const int16_t xy[2] = {FixedToShort(x), FixedToShort(y)};
  std::memcpy(v, xy, sizeof xy);
  // Only this call advances, so it must come last for each vertex.
  gRec.write += kVertexBytes;
  ++gRec.written;
}

void kwMeshUpload(int slot, void* vertices) {
  kwMeshRec* mesh = kwMeshRec2D(slot);
  if (!mesh || !(mesh->flags & kwMeshInUse)) return;
  mesh->vertices = static_cast<uint8_t*>(vertices);
  kwRenderNoteChange();
  // The pointer is already replaced at this point, but a mesh with a stored copy is not sent
  // again; changed vertices do not reach GL this way.
  if ((mesh->flags & kwMeshStored) || !(mesh->flags & kwMeshStatic)) return;
  if (kwRenderStateGlobal.renderPath != kwPathBufferObjects) return;
  if (kwMeshStageCount(mesh) > 2 || !vertices || !kwGL.GenBuffersARB || !kwGL.BindBufferARB ||
      !kwGL.BufferDataARB)
    return;
  GLuint name = 0;
  kwGL.GenBuffersARB(1, &name);
  // Without a name the mesh stays unstored and keeps only the caller's pointer.
  if (name == 0) return;
  kwGL.BindBufferARB(GL_ARRAY_BUFFER_ARB, name);
  mesh->storedCopy = name;
  mesh->flags |= kwMeshStored;
  kwGL.BufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(mesh->vertexCount) * kVertexBytes, vertices,
                     GL_STATIC_DRAW_ARB);
}

void kwMeshFree(int slot) {
  kwMeshRec* mesh = kwMeshRec2D(slot);
  if (!mesh) return;
  kwBlock.meshWords2D[slot] = 0;
  // A second free of the same slot ends here, so the in-use count is not lowered twice.
  if (!(mesh->flags & kwMeshInUse)) return;
  mesh->flags &= static_cast<uint16_t>(~kwMeshInUse);
  kwRenderNoteChange();
  if (mesh->storedCopy && kwGL.DeleteBuffersARB) {
    const GLuint name = mesh->storedCopy;
    kwGL.DeleteBuffersARB(1, &name);
  }
  mesh->storedCopy = 0;
  mesh->flags &= static_cast<uint16_t>(~kwMeshStored);
  if (kwBlock.meshesInUse2D > 0) --kwBlock.meshesInUse2D;
  // The caller may release the buffer now: stop writing into it.
  if (gRec.slot == slot) gRec = Recording();
}

// Meant for a fresh GL context: stored names are forgotten without being deleted, so running it
// while the old context lives would strand its buffers. The stored bit must be cleared first, or
// kwMeshUpload would return before making a new copy.
void kwMeshUploadAll() {
  const int32_t path = kwRenderStateGlobal.renderPath;
  if (path != kwPathVertexRange && path != kwPathBufferObjects) return;
  for (uint32_t i = 0; i < kwMeshSlots3D(); ++i) {
    kwMeshRec* mesh = kwMeshRec3D(static_cast<int>(i));
    if (!mesh->vertices || !(mesh->flags & kwMeshInUse) || !(mesh->flags & kwMeshStatic)) continue;
    mesh->flags &= static_cast<uint16_t>(~kwMeshStored);
    mesh->storedCopy = 0;
    kwMeshAllocVertices(static_cast<int>(i), mesh->vertices, nullptr);
  }
  for (uint32_t i = 0; i < kwMeshSlots2D(); ++i) {
    kwMeshRec* mesh = kwMeshRec2D(static_cast<int>(i));
    if (!mesh->vertices || !(mesh->flags & kwMeshInUse) || !(mesh->flags & kwMeshStatic)) continue;
    // The old names died with their context.
    mesh->flags &= static_cast<uint16_t>(~kwMeshStored);
    mesh->storedCopy = 0;
    kwMeshUpload(static_cast<int>(i), mesh->vertices);
  }
}

void kwRenderInitVertexRange() {}
void kwRenderFreeVertexRange() {}
int kwGLHasVertexArrayRange() { return 0; }
