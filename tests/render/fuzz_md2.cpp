// Any bytes as an MD2 file: a refused file leaves the mesh empty, an accepted
// one has every triangle index inside its arrays.
#include <cstdint>
#include <cstdlib>

#include "engine/render/md2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pum_cMD2Mesh mesh(nullptr, "", nullptr);
  if (!mesh.Parse(data, size)) {
    if (mesh.GetPositions() || mesh.GetFrameCount() != 0) std::abort();
    return 0;
  }
  const uint16_t* t = mesh.GetTriangles();
  for (int32_t i = 0; i < mesh.GetTriangleCount() * 6; ++i)
    if (t[i] >= (i % 6 < 3 ? mesh.GetVertexCount() : mesh.GetTexCoordCount())) std::abort();
  return 0;
}
