// MD2 model meshes ("IDP2", version 8): read whole from disk, every count,
// offset and index checked against the file, then turned to the engine's axes
// (the file's z becomes y, its y becomes -z) with the winding reversed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/render/mesh_data.h"

// The format's 162 unit normals, x, y, z each, indexed by a vertex's normal index.
extern const float g_pumMd2Normals[162][3];

class pum_cMD2Mesh : public pum_cMeshData {
 public:
  // Reads the file named by the resource's path; an unreadable or refused file
  // leaves the mesh empty.
  pum_cMD2Mesh(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params);

  // Reads an MD2 file from disk (not through the packs). True when it loaded;
  // false (mesh empty, a debug line says why) when missing or refused.
  bool Read(const char* path);
  // The same over bytes in memory.
  bool Parse(const uint8_t* data, size_t size);
};
