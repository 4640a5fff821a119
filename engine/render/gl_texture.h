// The texture resource of the texture cache: one slot of the renderer's
// texture registry, made from a picture file (a ".jpg" takes its alpha from
// the ".tga" of the same name) or empty with a size and format from the
// parameters. Its base reads the common texture keywords.
#pragma once

#include <cstdint>

#include "engine/framework/framework.h"

class core_cParamList;
struct pum_sRenderRecord;

// "Type", "Filter", "Pixel", "Intensity" and their values; keys and values are
// looked up in the one table (a text not in it gives -1).
extern const core_cNameValueTable g_pumTexParamTable;
// Number of the next generated texture name ("Tex%03d"); shared with the layer graphics.
extern int32_t g_pumTextureNameCounter;

class pum_cTexParams : public pum_cResource {
 public:
  // Reads the keywords of params (null: none); later pairs override earlier ones.
  pum_cTexParams(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params);
  ~pum_cTexParams() override {}

  int32_t GetType() const { return type_; }
  int32_t GetFilterKind() const { return filterKind_; }
  int32_t GetPixelKind() const { return pixelKind_; }
  int32_t GetIntensity() const { return intensity_; }

 protected:
  int32_t type_ = 0;        // "1D" 0, "2D" 1
  int32_t filterKind_ = 0;  // "NEAREST" 0, "LINEAR" 1
  int32_t pixelKind_ = 0;   // "RGB" 0, "RGBA" 1
  int32_t intensity_ = 0;   // "COLORMAP" 0, "ALPHA" 1
};

class pum_cGLTexture : public pum_cTexParams {
 public:
  // "Create" 0 (default): from the picture file named by the resource's path;
  // otherwise empty. A texture that cannot be made keeps slot -1 (reported).
  pum_cGLTexture(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params);
  // The parameters alone: no GL texture, slot -1.
  pum_cGLTexture(pum_cNamedRegistry* cache, const char* name, int ignored, const core_cParamList* params);
  // Gives the slot back to the registry.
  ~pum_cGLTexture() override;

  // Writes the slot into the record's texture word. True (false for null).
  bool FillRenderRecord(pum_sRenderRecord* record) const;

  int32_t GetSlot() const { return slot_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  int32_t GetStoredWidth() const { return storedWidth_; }
  int32_t GetStoredHeight() const { return storedHeight_; }
  int32_t GetFilter() const { return filter_; }

 private:
  void LoadFromFile(const core_cParamList* params);
  // The ".jpg" road: colour from the ".jpg", alpha from its ".tga". False when
  // the ".jpg" itself did not load (the caller tries it as any other file).
  bool LoadJpegWithAlpha(const char* path);
  void LoadPicture(const char* path, int flags);
  void CreateEmpty(const core_cParamList* params);
  void KeepSlot(int slot);

  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t storedWidth_ = 0;
  int32_t storedHeight_ = 0;
  int32_t slot_ = -1;
  int32_t filter_ = 0;
};

// An element of the layer graphics' cluster-slot array: a list link and three
// words, the second and third the colour and alpha texture slots (-1 none).
class pum_cVRamCluster : public pum_cListNode {
 public:
  pum_cVRamCluster() : pum_cListNode(nullptr) {}
  ~pum_cVRamCluster() override {}

  int32_t words[3] = {0, -1, -1};
};
