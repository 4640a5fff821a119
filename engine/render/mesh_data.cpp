// Mesh arrays come from the system heap with checked sizes, so a large or
// hostile file is refused instead of exhausting the engine heap.
#include "engine/render/mesh_data.h"

#include <cstdlib>

#include "engine/render/render_record.h"

namespace {
// Owns the four heap arrays behind a mesh and keeps them in step with the counts. Alloc replaces
// everything or leaves the mesh empty, while Free drops only the arrays.
const int64_t kMaxArrayBytes = INT64_C(1) << 31;

void* AllocArray(int64_t count, int64_t elementBytes) {
  const int64_t bytes = count * elementBytes;
  if (bytes > kMaxArrayBytes) return nullptr;
  // Zero-filled, and at least one byte long, so null means failure even for an empty mesh.
  return std::calloc(bytes > 0 ? static_cast<size_t>(bytes) : 1, 1);
}
}  // namespace

pum_cMeshData::pum_cMeshData(pum_cNamedRegistry* cache, const char* name, const core_cParamList*)
    : pum_cResource(cache, name) {}

pum_cMeshData::~pum_cMeshData() { Free(); }

bool pum_cMeshData::Alloc(int32_t frames, int32_t vertices, int32_t triangles, int32_t texCoords) {
  Free();
  if (frames < 0 || vertices < 0 || triangles < 0 || texCoords < 0) {
    MakeEmpty();
    return false;
  }
  frames_ = frames;
  vertices_ = vertices;
  triangleCount_ = triangles;
  texCoordCount_ = texCoords;
  // One element per vertex per frame, each of three floats (12 bytes): 10 frames of 100 vertices
  // take 12000 bytes per array.
  const int64_t elements = static_cast<int64_t>(frames) * vertices;
  positions_ = static_cast<float*>(AllocArray(elements, 12));
  normals_ = static_cast<float*>(AllocArray(elements, 12));
  texCoords_ = static_cast<float*>(AllocArray(texCoords, 8));
  triangles_ = static_cast<uint16_t*>(AllocArray(triangles, 12));
  // One failed array discards the others and the counts stored above.
  if (!positions_ || !normals_ || !texCoords_ || !triangles_) {
    MakeEmpty();
    return false;
  }
  return true;
}

void pum_cMeshData::Free() {
  std::free(positions_);
  std::free(normals_);
  std::free(texCoords_);
  std::free(triangles_);
  // Nulling the pointers lets the destructor run after Unload without freeing twice.
  positions_ = normals_ = texCoords_ = nullptr;
  triangles_ = nullptr;
}

void pum_cMeshData::MakeEmpty() {
  Free();
  frames_ = vertices_ = triangleCount_ = texCoordCount_ = 0;
}

bool pum_cMeshData::FillRenderRecord(pum_sRenderRecord* record) const {
  if (!record) return false;
  // The record borrows these pointers; they are valid only until the next Alloc, Free or Unload.
  record->texCoords = texCoords_;
  record->triangles = triangles_;
  record->triangleCount = static_cast<uint16_t>(triangleCount_);
  return true;
}
