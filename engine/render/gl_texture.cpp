// GL texture resource: picture file or empty texture into one registry slot.
#include "engine/render/gl_texture.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/framework/framework.h"
#include "engine/picture/picture.h"
#include "engine/render/render_record.h"
#include "engine/render/renderer.h"

namespace {

// Turns a picture file, or just a size and format, into one slot of the renderer's texture
// registry. The base constructor reads the keywords first, since the load depends on intensity_;
// then "Create" picks CreateEmpty or LoadFromFile. A file load tries LoadJpegWithAlpha for ".jpg"
// paths and falls back on LoadPicture. Successful roads meet in KeepSlot, which records the slot
// that the destructor hands back; otherwise slot_ stays -1.
const core_sNameValuePair kTexParamPairs[] = {
    {"Type", 0},   {"Filter", 1}, {"Pixel", 2},   {"Intensity", 3}, {"1D", 0},       {"2D", 1},
    {"NEAREST", 0}, {"LINEAR", 1}, {"RGB", 0},    {"RGBA", 1},      {"COLORMAP", 0}, {"ALPHA", 1},
};

// Picture format -> registry texture format.
const int kTextureFormatOfPicture[14] = {0, 0, 2, 3, 5, 6, 8, 8, 18, 19, 15, 16, 17, 20};

const char kRegistryFull[] = "(pum_cGLTexture) Buffer de texture sature!\n";

// A medium error makes the load try again, a few times at most.
const int kMaxLoadAttempts = 3;

// Paths longer than this are refused.
const size_t kPathSize = kwPATH_MAX;

}  // namespace

const core_cNameValueTable g_pumTexParamTable(kTexParamPairs, sizeof kTexParamPairs / sizeof kTexParamPairs[0]);
int32_t g_pumTextureNameCounter = 0;

pum_cTexParams::pum_cTexParams(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params)
    : pum_cResource(cache, name) {
  if (!params) return;
  core_cString key, value;
  params->BeginIteration();
  while (params->Next(key, value)) {
    // Keys outside the table, such as "Width", give -1 and fall to the default case. "Filter" with
    // "LINEAR" gives field 1 and number 1, so filterKind_ becomes 1.
    const int field = g_pumTexParamTable.Find(key.GetText());
    const int number = g_pumTexParamTable.Find(value.GetText());
    switch (field) {
      case 0: type_ = number; break;
      case 1: filterKind_ = number; break;
      case 2: pixelKind_ = number; break;
      case 3: intensity_ = number; break;
      default: break;
    }
  }
  params->EndIteration();
}

pum_cGLTexture::pum_cGLTexture(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params)
    : pum_cTexParams(cache, name, params) {
  // CreateEmpty uses params unchecked, so a null list has to take the file road.
  if (params && params->GetInt("Create", 0) != 0)
    CreateEmpty(params);
  else
    LoadFromFile(params);
}

pum_cGLTexture::pum_cGLTexture(pum_cNamedRegistry* cache, const char* name, int, const core_cParamList* params)
    : pum_cTexParams(cache, name, params) {}

pum_cGLTexture::~pum_cGLTexture() { kwTextureRelease(slot_); }

// True says only that the record was written; a texture that was never made writes -1.
bool pum_cGLTexture::FillRenderRecord(pum_sRenderRecord* record) const {
  if (!record) return false;
  record->texture = slot_;
  return true;
}

// The registry's own size is read under the lock and may differ from width_ and height_. If the
// lock fails, the slot is still kept and the stored size stays as it was.
void pum_cGLTexture::KeepSlot(int slot) {
  slot_ = slot;
  kwTextureInfo info;
  if (kwTextureLock(slot, &info)) {
    storedWidth_ = info.width;
    storedHeight_ = info.height;
    kwTextureUnlock(slot);
  }
}

void pum_cGLTexture::LoadFromFile(const core_cParamList* params) {
  const core_cString relative = core_MakePath(this);
  char path[kPathSize];
  const char* full = kwDataFilePath(relative.GetText());
  // Using >= leaves room for the terminating zero that strcpy adds.
  if (!full || std::strlen(full) >= sizeof path) {
    core_Assert(false, "(pum_cGLTexture) path too long: %.64s...\n", relative.GetText());
    return;
  }
  std::strcpy(path, full);
  filter_ = params ? params->GetInt("Filter", 0) : 0;
  int flags = 0;
  // filter_ is cleared before either road uses it, while flags reach only LoadPicture.
  if (intensity_ != 0) {
    flags = kwTextureMakeFlags(1, 0, 0, 0, 0, 0);
    filter_ = 0;
  }
  // True means that the ".jpg" was read, not that a slot exists.
  if (std::strstr(path, ".jpg") && LoadJpegWithAlpha(path)) return;
  LoadPicture(path, flags);
  if (slot_ >= 0) return;
  if (kwFileGetError())
    kwFatalHandler(nullptr);
  else
    core_Assert(false, kRegistryFull);
}

bool pum_cGLTexture::LoadJpegWithAlpha(const char* path) {
  picPicture picture;
  std::memset(&picture, 0, sizeof picture);
  if (!picLoad(path, &picture, picTargetKeep, picSourceByName)) return false;
  // The merge below works on whole 32-bit words, so another format returns false and goes to
  // LoadPicture.
  if (picture.format != picFormatArgb32 || !picture.pixels || picture.width <= 0 || picture.height <= 0) return false;
  // The colour is held apart: loading the companion reuses the library's buffers.
  const int width = picture.width, height = picture.height;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint32_t> colour(count);
  std::memcpy(colour.data(), picture.pixels, count * 4);

  char alphaPath[kPathSize];
  std::strcpy(alphaPath, path);
  kwPathSetExtension(alphaPath, ".tga");
  std::memset(&picture, 0, sizeof picture);
  // An 8-bit target gives one byte per pixel, and that byte itself serves as the alpha.
  if (!picLoad(alphaPath, &picture, picTargetPal8, picSourceByName) || !picture.pixels) return true;
  // The merge uses one index for both pictures, so their sizes must be equal.
  if (picture.width != width || picture.height != height) {
    core_DebugPrint("(pum_cGLTexture) %s: alpha %dx%d does not match colour %dx%d\n", alphaPath, picture.width,
                    picture.height, width, height);
    return true;
  }
  // The top byte is replaced and the colour kept: 0xFF336699 with alpha 0x80 becomes 0x80336699.
  for (size_t i = 0; i < count; ++i)
    colour[i] = (colour[i] & 0x00FFFFFFu) | static_cast<uint32_t>(picture.pixels[i]) << 24;
  width_ = width;
  height_ = height;
  const int slot = kwTextureCreate(colour.data(), width, height, kwTexFormatArgb32b, path, filter_, filter_, 0, 0, 0,
                                   1, nullptr, 1);
  if (slot >= 0)
    KeepSlot(slot);
  else
    core_Assert(false, kRegistryFull);
  return true;
}

void pum_cGLTexture::LoadPicture(const char* path, int flags) {
  const char* fileName = kwPathGetFileName(path);
  for (int attempt = 0; attempt < kMaxLoadAttempts; ++attempt) {
    kwFileHandle file = kwFileOpen(path);
    if (file) {
      kwDataFileSetHandle(file);
      kwDataFileSetPos(0);
      kwDataFileCopyName(path);
      picPicture picture;
      std::memset(&picture, 0, sizeof picture);
      const uint32_t length = kwFileGetLength(file);
      // The length is checked before the cast, as a larger value would not fit an int.
      if (length <= INT32_MAX && picLoadFromHandle(fileName, file, static_cast<int>(length), &picture, picTargetKeep,
                                                   picSourceByName)) {
        // Set before the texture is made, so a nonzero width_ does not prove that there is a slot.
        width_ = picture.width;
        height_ = picture.height;
        // The format indexes a table of 14 entries, so it is checked first. 24-bit pictures are
        // widened to 32 bits, and the lookup then reads the format again from the converted
        // picture.
        bool ready = picture.format >= 0 && picture.format < 14;
        if (ready && picture.format == picFormatRgb24) ready = picConvert(&picture, picTargetArgb32) != 0;
        if (ready) {
          const int slot = kwTextureCreate(picture.pixels, picture.width, picture.height,
                                           kTextureFormatOfPicture[picture.format], fileName, filter_, filter_, 0, 0,
                                           flags, 1, picture.palette, 1);
          if (slot >= 0) KeepSlot(slot);
        }
      }
      kwFileClose(file);
    }
    // Without a medium error another try is pointless, so a missing file or a full registry ends
    // the loop here; LoadFromFile reports it.
    if (!kwDataFileCheckError()) break;
  }
}

void pum_cGLTexture::CreateEmpty(const core_cParamList* params) {
  kwDisplayInfo info;
  kwRenderGetDisplayInfo(&info);
  // Sizes below 2, negative ones included, become 1 before the unsigned cast could make them huge;
  // 640 becomes 1024.
  auto pow2 = [](int n) { return n < 2 ? 1 : static_cast<int>(core_NextPow2(static_cast<unsigned>(n))); };
  const int format = params->GetInt("BufferFormat", 8);
  width_ = pow2(params->GetInt("Width", info.width));
  // These go straight to the registry; filter_ stays 0 for an empty texture.
  const int minFilter = params->GetInt("FilterMin", 0);
  const int magFilter = params->GetInt("FilterMag", 0);
  const int wrapU = params->GetInt("TilingU", 0);
  const int wrapV = params->GetInt("TilingV", 0);
  height_ = pow2(params->GetInt("Height", info.height));
  char name[32];
  std::snprintf(name, sizeof name, "Tex%03d", g_pumTextureNameCounter);
  // Counted up before the creation, so a failed one also uses up its number.
  ++g_pumTextureNameCounter;
  const int slot = kwTextureCreate(nullptr, width_, height_, format, name, minFilter, magFilter, wrapU, wrapV, 0, 1,
                                   nullptr, 1);
  if (slot >= 0)
    KeepSlot(slot);
  else if (kwFileGetError())
    kwFatalHandler(nullptr);
  else
    core_Assert(false, kRegistryFull);
}
