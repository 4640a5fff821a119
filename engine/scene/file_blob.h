// The whole-file blob: a data file read into memory once and shared by name
// through the display system's file-blob cache (the standard animator reads
// its ".ani" files so).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/framework/framework.h"

class core_cParamList;

class pum_cFileBlob : public pum_cResource {
 public:
  // Reads the file of that name whole; a missing, empty, unopenable or
  // short-read file gives no data.
  pum_cFileBlob(pum_cNamedRegistry* cache, const char* name);
  ~pum_cFileBlob() override { Unload(); }

  void Unload() override;
  // The bytes; null without data.
  const uint8_t* GetData() const { return data_.empty() ? nullptr : data_.data(); }
  uint32_t GetSize() const { return static_cast<uint32_t>(data_.size()); }

 private:
  std::vector<uint8_t> data_;
};

// Builds the blobs of the display system's file-blob cache.
pum_cResource* pum_MakeFileBlob(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params);
