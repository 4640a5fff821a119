// Texture atlases: the ".tex" reader and the atlas made from parameters.
#include "engine/scene/texture_atlas.h"

#include <cstring>

#include "engine/framework/framework.h"
#include "engine/render/render.h"

namespace {

// The batch storage an atlas takes at most (vertex buffer bytes).
const uint64_t kMaxBatchBytes = 64ull << 20;
// Taken when the parameters give "NbVertex" but no "NbMesh".
const int kDefaultMeshCount = 10;

// Little-endian reads byte by byte, so a record may start at any address. The top byte is made
// unsigned before the shift, since shifting a promoted int by 24 would reach its sign bit.
uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// A count clamped to 0 .. max.
uint32_t Clamp(int64_t value, uint32_t max) { return value < 0 ? 0 : value > max ? max : static_cast<uint32_t>(value); }

// Null without a display system. Callers keep the null in the pair, and BuildFrames turns it into
// frames without a texture.
pum_cGLTexture* MakeTexture(const char* name, const core_cParamList* params) {
  return g_pumDisplaySystem ? static_cast<pum_cGLTexture*>(g_pumDisplaySystem->CreateTexture(name, params)) : nullptr;
}

// The companion alpha picture of a "dds", "pvr" or "pcx" picture: the same
// name ending in "bmp", else "tga", when that file exists; empty otherwise.
core_cString CompanionAlpha(const char* name) {
  const size_t length = std::strlen(name);
  if (length < 3) return core_cString();
  // The last three characters are compared as they stand, case included and without looking for a
  // dot. For "hero.pcx" the names tried are "hero.bmp" and then "hero.tga".
  const char* ext = name + length - 3;
  if (std::strcmp(ext, "dds") != 0 && std::strcmp(ext, "pvr") != 0 && std::strcmp(ext, "pcx") != 0)
    return core_cString();
  for (const char* replacement : {"bmp", "tga"}) {
    core_cString candidate(name);
    candidate.SetTail(replacement);
    if (kwDataFileExists(candidate.GetText())) return candidate;
  }
  return core_cString();
}

}  // namespace

pum_cResource* pum_MakeTextureAtlas(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params) {
  return new pum_cTextureAtlas(cache, name, params);
}

pum_cTextureAtlas::pum_cTextureAtlas(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params)
    : pum_cResource(cache, name) {
  // The atlas is filled during construction, so it has its frames as soon as the cache's maker
  // returns it.
  if (params && params->GetInt("Create", 0) != 0)
    SetDefaults(params);
  else
    LoadFile(params);
}

pum_cTextureAtlas::~pum_cTextureAtlas() { Unload(); }

const pum_sTexturePair* pum_cTextureAtlas::GetTexturePair(int index) const {
  return index >= 0 && index < fileCount_ ? &textures_[index] : nullptr;
}

bool pum_cTextureAtlas::GetMeshBound(uint32_t i, float* corners) const {
  // A record is 24 bytes and its four corner floats lie at bytes 4 to 19. They are copied out with
  // memcpy because the storage is a plain byte array.
  if (i >= meshCount_ || meshBounds_.size() < (i + 1) * 24u) return false;
  std::memcpy(corners, meshBounds_.data() + i * 24u + 4, 4 * sizeof(float));
  return true;
}

const pum_sFrameRecord* pum_cTextureAtlas::GetFrame(int index) const {
  return index >= 0 && index < frameCount_ ? &frames_[static_cast<size_t>(index)] : nullptr;
}

void pum_cTextureAtlas::MakeTextures(const core_cParamNode* file, const core_cParamList& textureParams) {
  static const core_cParamList alphaParams("Type=2D Filter=NEAREST Pixel=RGBA Intensity=ALPHA");
  // Nodes and texture slots advance together, even past a picture that gives no texture. Slot i
  // therefore stays the picture that a sprite record calls file i.
  for (int i = 0; i < fileCount_ && file; ++i, file = file->GetNext()) {
    const char* picture = file->GetString("GfxFile", "NULL");
    textures_[i].colour = MakeTexture(picture, &textureParams);
    if (!textures_[i].colour) continue;
    const core_cString alpha = CompanionAlpha(picture);
    if (!alpha.IsEmpty()) textures_[i].alpha = MakeTexture(alpha.GetText(), &alphaParams);
  }
}

void pum_cTextureAtlas::MakeBatchStorage(const core_cParamList* params) {
  // Storage is made only on request: without a positive "NbVertex" all three arrays stay empty and
  // both counts stay 0.
  const int64_t vertices = params ? params->GetInt64("NbVertex", 0) : 0;
  if (vertices <= 0) return;
  const int64_t meshes = params->GetInt64("NbMesh", kDefaultMeshCount);
  const uint64_t vertexBytes = static_cast<uint64_t>(vertices) * 24u;
  // One handle per mesh and picture file, so fileCount_ must be set before this runs. With 10
  // meshes and 2 files that is 20 handles.
  const uint64_t slots = meshes > 0 ? static_cast<uint64_t>(meshes) * fileCount_ : 0;
  // The sizes are judged in 64 bits before they are narrowed to the 32-bit counts. A refusal
  // leaves the whole storage unmade rather than cut short, and the atlas still loads its frames.
  if (meshes <= 0 || vertexBytes > kMaxBatchBytes || static_cast<uint64_t>(meshes) * 24u > kMaxBatchBytes ||
      slots * 12u > kMaxBatchBytes) {
    core_DebugPrint("\natlas %s: batch storage of %lld vertices and %lld meshes refused", name_.GetText(),
                    static_cast<long long>(vertices), static_cast<long long>(meshes));
    return;
  }
  vertexCount_ = static_cast<uint32_t>(vertices);
  meshCount_ = static_cast<uint32_t>(meshes);
  meshBounds_.assign(static_cast<size_t>(meshes) * 24u, 0);
  meshSlots_.assign(static_cast<size_t>(slots), -1);
  vertices_.assign(static_cast<size_t>(vertexBytes), 0);
}

bool pum_cTextureAtlas::LoadFile(const core_cParamList* params) {
  core_cParamFile file;
  if (!file.Load(name_.GetText(), false) || !file.GetTree()) return true;
  core_cParamNode* root = file.GetTree();
  core_cParamNode* first = root->GetChild();

  core_cParamNode* gfx = first ? first->Find("GfxFile", false) : nullptr;
  uint32_t present = 0;
  // Nodes are counted only up to the size of textures_. The smaller of this count and "NbGfxFile"
  // is used, so each index below fileCount_ has both a slot and a node.
  for (core_cParamNode* n = gfx; n && present < static_cast<uint32_t>(kwATLAS_MAX_FILES); n = n->GetNext()) ++present;
  const uint32_t wanted = Clamp(root->GetParams().GetInt64("NbGfxFile", 1), kwATLAS_MAX_FILES);
  fileCount_ = static_cast<uint16_t>(wanted < present ? wanted : present);

  core_cParamList textureParams;
  textureParams.Set("Type", "2D");
  textureParams.SetInt("Filter", root->GetInt("Filter", 0));
  textureParams.Set("Pixel", "RGBA");
  textureParams.Set("Intensity", root->GetString("Intensity", "COLORMAP"));
  MakeTextures(gfx, textureParams);
  MakeBatchStorage(params);

  core_cParamNode* sprites = first ? first->Find("Sprite", false) : nullptr;
  const uint8_t* records = sprites ? sprites->GetData() : nullptr;
  // The stored data limits the frame count, whatever "NbSprites" claims: a chunk of 100 bytes
  // holds 4 whole records of 24, so at most 4 frames are built.
  const uint32_t stored = records ? sprites->GetDataSize() / kwSPRITE_RECORD_SIZE : 0;
  // 0xFFFF is the most that the 16-bit frameCount_ can hold.
  const uint32_t count = Clamp(root->GetParams().GetInt64("NbSprites", 0), 0xFFFF);
  BuildFrames(records, count < stored ? count : stored, 0.5f);
  return true;
}

bool pum_cTextureAtlas::SetDefaults(const core_cParamList* params) {
  const core_cString textureName = name_ + "Gfx";
  core_cParamList textureParams(params);
  textureParams.Set("Type", "2D");
  textureParams.Set("Filter", "0");
  textureParams.Set("Pixel", "RGBA");
  fileCount_ = 1;
  textures_[0].colour = MakeTexture(textureName.GetText(), &textureParams);
  // The address comes without a size, so the caller must provide "NbSprites" whole records there.
  // They are read only during this call.
  const uint8_t* records = static_cast<const uint8_t*>(params->GetPointer("FrameInfos", nullptr));
  const uint32_t count = records ? Clamp(params->GetInt64("NbSprites", 0), 0xFFFF) : 0;
  BuildFrames(records, count, 0.0f);
  return true;
}

void pum_cTextureAtlas::BuildFrames(const uint8_t* records, uint32_t count, float inset) {
  // The new frames start from their default values, and a null record pointer gives no frames
  // whatever the count.
  frames_.assign(records ? count : 0, pum_sFrameRecord());
  frameCount_ = static_cast<uint16_t>(frames_.size());
  for (uint32_t i = 0; i < frameCount_; ++i) {
    const uint8_t* r = records + static_cast<size_t>(i) * kwSPRITE_RECORD_SIZE;
    pum_sFrameRecord& frame = frames_[i];
    const uint32_t file = ReadU32(r) & 0xFFFFu;
    const int32_t x = static_cast<int32_t>(ReadU32(r + 4)), y = static_cast<int32_t>(ReadU32(r + 8));
    frame.width = ReadU16(r + 12);
    frame.height = ReadU16(r + 14);
    frame.hotSpotX = static_cast<int16_t>(ReadU16(r + 16));
    frame.hotSpotY = static_cast<int16_t>(ReadU16(r + 18));
    const pum_cGLTexture* colour = file < fileCount_ ? textures_[file].colour : nullptr;
    // Texture sizes are divisors below, so a frame without a usable texture stops here. It keeps
    // the size and hot spot already read.
    if (!colour || colour->GetWidth() <= 0 || colour->GetHeight() <= 0) {
      frame.textureCode = kwFRAME_NO_TEXTURE;
      continue;
    }
    // The file index sits above two low bits that stay 0: file 3 gives 12.
    frame.textureCode = file << 2;
    const float invW = 1.0f / static_cast<float>(static_cast<uint32_t>(colour->GetWidth()));
    const float invH = 1.0f / static_cast<float>(static_cast<uint32_t>(colour->GetHeight()));
    // The inset moves each edge inwards. With x 32, width 16, a texture 256 wide and inset 0.5, u
    // runs from 32.5/256 to 47.5/256. The far edge is summed in 64 bits because x may be any
    // 32-bit value.
    frame.uMin = (static_cast<float>(x) + inset) * invW;
    frame.vMin = (static_cast<float>(y) + inset) * invH;
    frame.uMax = (static_cast<float>(static_cast<int64_t>(x) + frame.width) - inset) * invW;
    frame.vMax = (static_cast<float>(static_cast<int64_t>(y) + frame.height) - inset) * invH;
  }
}

void pum_cTextureAtlas::Unload() {
  frames_.clear();
  frameCount_ = 0;
  for (pum_sTexturePair& pair : textures_) {
    if (pair.colour) pair.colour->Release();
    if (pair.alpha) pair.alpha->Release();
    // Cleared so that a second Unload, such as the destructor's after an explicit one, releases
    // nothing twice.
    pair.colour = pair.alpha = nullptr;
  }
  // Handles go back to the renderer before the array that holds them is emptied; -1 marks an entry
  // without a mesh.
  for (int32_t& slot : meshSlots_) {
    if (slot >= 0) kwMeshFree(slot);
    slot = -1;
  }
  meshSlots_.clear();
  vertices_.clear();
  meshBounds_.clear();
  vertexCount_ = meshCount_ = 0;
}
