// The whole-file blob.
#include "engine/scene/file_blob.h"

#include "engine/framework/framework.h"

pum_cResource* pum_MakeFileBlob(pum_cNamedRegistry* cache, const char* name, const core_cParamList*) {
  return new pum_cFileBlob(cache, name);
}

pum_cFileBlob::pum_cFileBlob(pum_cNamedRegistry* cache, const char* name) : pum_cResource(cache, name) {
  const uint32_t size = kwDataFileSize(name);
  if (size == 0 || !kwDataFileOpen(name, 0)) return;
  data_.resize(size);
  // Only the whole file is data: a part of unknown length is worth nothing.
  const bool whole = kwDataFileRead(0, data_.data(), size) == size;
  kwDataFileClose(0);
  if (!whole) Unload();
}

void pum_cFileBlob::Unload() { std::vector<uint8_t>().swap(data_); }
