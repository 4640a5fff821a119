// Texture atlases: a ".tex" parameter file that names up to 16 picture files
// and cuts them into numbered frames (size, hot spot, texture rectangle), kept
// once per file name in the display system's atlas cache. An atlas can also be
// made from parameters ("Create"): one empty texture and frames from records
// in memory. Hostile files load what is sound and draw nothing of the rest.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/framework/framework.h"
#include "engine/render/render.h"

class core_cParamList;
class core_cParamNode;

// Bytes of one sprite record: file index (u32, low 16 bits read), x, y (i32),
// width, height (u16), hot spot x, y (i16), 4 bytes not read.
constexpr uint32_t kwSPRITE_RECORD_SIZE = 24;
// Picture files an atlas keeps textures for.
constexpr int kwATLAS_MAX_FILES = 16;
// Texture word of a frame that has no texture to draw with.
constexpr uint32_t kwFRAME_NO_TEXTURE = 0xFFFFFFFCu;

class pum_cTextureAtlas : public pum_cResource, public pum_cAtlasFace {
 public:
  // "Create" (integer, default 0) non-zero: SetDefaults(params); else the file
  // of that name (LoadFile).
  pum_cTextureAtlas(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params);
  ~pum_cTextureAtlas() override;

  // Frees the frames, releases every texture, frees the batch storage.
  void Unload() override;
  // Reads the ".tex" file named by the atlas: an unreadable file leaves the
  // atlas empty. Always true.
  bool LoadFile(const core_cParamList* params);
  // One empty texture "<name>Gfx" and "NbSprites" frames from the records at
  // the address "FrameInfos" (none without it), inset 0. True.
  bool SetDefaults(const core_cParamList* params);
  // Frames from `count` sprite records: texture rectangles inset by `inset`
  // texels. A frame whose file is not one of the atlas's, or whose colour
  // texture is missing or empty, gets UVs 0 and no texture.
  void BuildFrames(const uint8_t* records, uint32_t count, float inset);

  const pum_sTexturePair* GetTexturePair(int index) const override;
  uint16_t GetFrameCount() const { return frameCount_; }
  uint16_t GetFileCount() const { return fileCount_; }
  // Null outside 0 .. frame count - 1.
  const pum_sFrameRecord* GetFrame(int index) const;
  // The batch storage made for frame-set display lists (0 without).
  uint32_t GetVertexCount() const { return vertexCount_; }
  uint32_t GetMeshCount() const { return meshCount_; }
  // The two corner points (x0, y0, x1, y1) of mesh record i; false without one.
  bool GetMeshBound(uint32_t i, float* corners) const;

 private:
  void MakeTextures(const core_cParamNode* firstFile, const core_cParamList& textureParams);
  void MakeBatchStorage(const core_cParamList* params);

  std::vector<pum_sFrameRecord> frames_;
  uint16_t frameCount_ = 0;
  uint16_t fileCount_ = 0;
  pum_sTexturePair textures_[kwATLAS_MAX_FILES];
  std::vector<uint8_t> vertices_;
  std::vector<uint8_t> meshBounds_;
  std::vector<int32_t> meshSlots_;  // renderer mesh handles, -1 free
  uint32_t vertexCount_ = 0;
  uint32_t meshCount_ = 0;
};

// Builds the atlases of the display system's atlas cache.
pum_cResource* pum_MakeTextureAtlas(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params);
