// The 3D mesh table: compiled GL display lists for the display-list mesh
// path and buffer-object copies for the buffer-object path. Nothing in the
// game records 3D meshes, so the table normally stays empty.
#include <cstdlib>
#include <cstring>

#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"

namespace {

// Offsets in a 3D vertex of 20 + 8n bytes.
constexpr size_t kColourAt = 12, kNormalAt = 16, kCoordsAt = 20;
// The buffer-object vertex: position, normal, colour, two coordinate pairs.
constexpr size_t kStoredBytes = 44;

bool Holds(const kwMeshRec* m) { return m->vertices && (m->flags & kwMeshInUse); }
uint32_t RecordedPath(const kwMeshRec* m) { return (m->flags & kwMeshPathMask) >> kwMeshPathShift; }

void RecordCurrentPath(kwMeshRec* m) {
  m->flags = static_cast<uint16_t>((m->flags & ~kwMeshPathMask) | ((kwMeshPath() << kwMeshPathShift) & kwMeshPathMask));
}

}  // namespace

int kwDisplayListCompile() {
  for (uint32_t slot = 0; slot < kwMeshSlots3D(); ++slot) {
    kwMeshRec* m = kwMeshRec3D(static_cast<int>(slot));
    if (!Holds(m)) continue;
    uint32_t& name = kwBlock.displayListNames[slot];
    const uint32_t old = name;
    name = 0;
    if (RecordedPath(m) == 1 && old) kwGL.DeleteLists(old, m->vertexCount);
    RecordCurrentPath(m);
    // Stored in a full word: list names above 16 bits stay intact.
    name = kwGL.GenLists(m->vertexCount);
    kwGL.NewList(name, GL_COMPILE);
    const uint32_t stride = kwVertexStride3D[kwMeshStageCount(m)];
    for (uint32_t i = 0; i < m->vertexCount; ++i) {
      const uint8_t* v = m->vertices + static_cast<size_t>(i) * stride;
      float xyz[3], st[2];
      int8_t normal[3];
      std::memcpy(xyz, v, sizeof xyz);
      std::memcpy(normal, v + kNormalAt, sizeof normal);
      kwGL.Color4ub(v[kColourAt], v[kColourAt + 1], v[kColourAt + 2], v[kColourAt + 3]);
      kwGL.Normal3b(normal[0], normal[1], normal[2]);
      if ((m->flags & kwMeshTexCoords) && kwMeshStageCount(m) > 0) {
        std::memcpy(st, v + kCoordsAt, sizeof st);
        kwGL.TexCoord2f(st[0], st[1]);
      }
      kwGL.Vertex3f(xyz[0], xyz[1], xyz[2]);
    }
    kwGL.EndList();
  }
  return 1;
}

void kwDisplayListDelete() {
  for (uint32_t slot = 0; slot < kwMeshSlots3D(); ++slot) {
    kwMeshRec* m = kwMeshRec3D(static_cast<int>(slot));
    if (!Holds(m) || RecordedPath(m) != 1) continue;
    uint32_t& name = kwBlock.displayListNames[slot];
    if (name) kwGL.DeleteLists(name, m->vertexCount);
    name = 0;
    RecordCurrentPath(m);
  }
}

void kwVertexBuffersDelete() {
  if (kwRenderStateGlobal.renderPath != kwPathBufferObjects || !kwGL.DeleteBuffersARB) return;
  for (uint32_t slot = 0; slot < kwMeshSlots3D(); ++slot) {
    kwMeshRec* m = kwMeshRec3D(static_cast<int>(slot));
    if (!Holds(m) || m->storedCopy == 0) continue;
    const GLuint name = m->storedCopy;
    kwGL.DeleteBuffersARB(1, &name);
    m->storedCopy = 0;
    m->flags &= static_cast<uint16_t>(~kwMeshStored);
  }
}

void kwMeshAllocVertices(int slot, void* vertices, void* indices) {
  kwMeshRec* m = kwMeshRec3D(slot);
  if (!m) return;
  m->vertices = static_cast<uint8_t*>(vertices);
  kwRenderNoteChange();
  // A 16-byte record has no room for an index pointer beside a 64-bit vertex
  // pointer; only the indexed mark is kept (no route draws indexed meshes).
  if (indices) m->flags |= kwMeshIndexed;
  if ((m->flags & kwMeshStored) || !(m->flags & kwMeshStatic) || !vertices) return;
  if (kwRenderStateGlobal.renderPath != kwPathBufferObjects) return;
  const int stages = kwMeshStageCount(m);
  if (stages > 2 || !kwGL.GenBuffersARB || !kwGL.BindBufferARB || !kwGL.BufferDataARB) return;
  const size_t bytes = static_cast<size_t>(m->vertexCount) * kStoredBytes;
  uint8_t* block = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
  if (!block) return;
  const uint32_t stride = kwVertexStride3D[stages];
  for (uint32_t i = 0; i < m->vertexCount; ++i) {
    const uint8_t* v = m->vertices + static_cast<size_t>(i) * stride;
    uint8_t* out = block + static_cast<size_t>(i) * kStoredBytes;
    float normal[3], st[4] = {0, 0, 0, 0};
    for (int k = 0; k < 3; ++k) normal[k] = kwByteToUnit(v[kNormalAt + k]);
    std::memcpy(st, v + kCoordsAt, 8u * static_cast<size_t>(stages));
    std::memcpy(out, v, 12);
    std::memcpy(out + 12, normal, 12);
    std::memcpy(out + 24, v + kColourAt, 4);
    std::memcpy(out + 28, st, 16);
  }
  GLuint name = 0;
  kwGL.GenBuffersARB(1, &name);
  if (name != 0) {
    m->flags |= kwMeshStored;
    kwGL.BindBufferARB(GL_ARRAY_BUFFER_ARB, name);
    m->storedCopy = name;
    kwGL.BufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(bytes), block, GL_STATIC_DRAW_ARB);
  }
  std::free(block);
}
