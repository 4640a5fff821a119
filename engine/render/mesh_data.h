// The display side's mesh resource: key-framed positions and normals, texture
// coordinates and indexed triangles, shared by name through the mesh cache.
// The scene's model interpolates and draws them.
#pragma once

#include <cstdint>

#include "engine/framework/framework.h"

class core_cParamList;
struct pum_sRenderRecord;

class pum_cMeshData : public pum_cResource {
 public:
  // Empty: no skin name, counts 0, no arrays.
  pum_cMeshData(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params);
  ~pum_cMeshData() override;

  // Stores the counts and allocates the four arrays (previous ones freed).
  // False, with the mesh left empty, for a negative count, sizes past 2^31 bytes
  // or memory that cannot be had.
  bool Alloc(int32_t frames, int32_t vertices, int32_t triangles, int32_t texCoords);
  // Frees the arrays; the counts stay.
  void Free();
  void Unload() override { Free(); }
  // Texture coordinates, triangles and the triangle count (16 bits) into the
  // record. True (false for null).
  bool FillRenderRecord(pum_sRenderRecord* record) const;

  const core_cString& GetSkinName() const { return skinName_; }
  // Element (frame, vertex) at 3 x (frame x vertices + vertex); null when absent.
  float* GetPositions() const { return positions_; }
  float* GetNormals() const { return normals_; }
  float* GetTexCoords() const { return texCoords_; }  // u, v pairs
  uint16_t* GetTriangles() const { return triangles_; }  // three vertex, then three texture indices
  int32_t GetFrameCount() const { return frames_; }
  int32_t GetVertexCount() const { return vertices_; }
  int32_t GetTriangleCount() const { return triangleCount_; }
  int32_t GetTexCoordCount() const { return texCoordCount_; }

 protected:
  // Frees the arrays and zeroes the counts (a refused file).
  void MakeEmpty();

  core_cString skinName_;
  float* positions_ = nullptr;
  float* normals_ = nullptr;
  float* texCoords_ = nullptr;
  uint16_t* triangles_ = nullptr;
  int32_t frames_ = 0;
  int32_t vertices_ = 0;
  int32_t triangleCount_ = 0;
  int32_t texCoordCount_ = 0;
};
