// From a picture in the picture library's shared buffer to a GL texture:
// power-of-two sizing within the driver's limits, the five upload variants
// (2D, alpha, halves, cube, 3D) with their colour keys and driver formats,
// and the record's stored format and backup copy for a later reload.
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/picture/picture.h"
#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"

namespace {

// Turns a picture into a GL texture and fills in the texture's record. kwTextureUpload rounds the
// size to powers of two within the driver's limits, resizes the picture unless a depth copy is
// wanted, makes a name and calls one of five variants, chosen by flags, render path and depth. A
// variant keys or converts the pixels in place, sends them, and notes stored format and bits. The
// backup is taken afterwards from the changed picture, so a reload can send it without keying
// again. When a step fails after a name was made, the name is given back and 0 returned.
constexpr uint32_t kCapsIndex4 = 1u << 10;
constexpr uint32_t kCapsIndex8 = 1u << 11;
constexpr uint32_t kCapsDxt = 1u << 17;

bool HasDxt() { return (kwGLInfoGlobal.caps2 & kCapsDxt) != 0; }

// A limit below 1 counts as no limit: Cap(4096, 2048) gives 2048, Cap(4096, 0) leaves 4096.
int Cap(int size, int limit) { return limit >= 1 && size > limit ? limit : size; }

uint64_t Texels(const picPicture* pic) {
  return static_cast<uint64_t>(pic->width) * static_cast<uint64_t>(pic->height) *
         static_cast<uint64_t>(pic->depth < 1 ? 1 : pic->depth);
}

bool IsMagenta(const uint8_t* p) { return p[0] == 255 && p[1] == 0 && p[2] == 255; }
bool IsBlack(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }

// Resizes only when the size changes (compressed pictures cannot be resized).
bool ResizeTo(picPicture* pic, int w, int h, int d) {
  if (pic->width == w && pic->height == h && pic->depth == d) return true;
  return picResize(pic, w, h, d) == 1;
}

bool To32(picPicture* pic) { return pic->format == picFormatArgb32 || picConvert(pic, picTargetArgb32) == 1; }

void SetStored(kwTextureRec* rec, int stored, int bits) {
  rec->storedFormat = stored;
  rec->bitsPerTexel = static_cast<uint8_t>(bits);
}

// 15-bit and 16-bit pictures keyed for their RGB5_A1 upload: magenta becomes
// transparent black, black transparent, everything else opaque.
void KeyMagentaAndBlack(picPicture* pic) {
  uint8_t* p = pic->pixels;
  for (uint64_t i = 0, n = Texels(pic); i < n; ++i, p += 4) {
    if (IsMagenta(p))
      std::memset(p, 0, 4);
    else
      p[3] = IsBlack(p) ? 0 : 255;
  }
}

// Cube faces: black transparent, everything else opaque (no magenta key).
void KeyBlack(picPicture* pic) {
  uint8_t* p = pic->pixels;
  for (uint64_t i = 0, n = Texels(pic); i < n; ++i, p += 4) p[3] = IsBlack(p) ? 0 : 255;
}

// 3D textures: only a texel of four zero bytes stays transparent.
void KeyZero(picPicture* pic) {
  uint8_t* p = pic->pixels;
  for (uint64_t i = 0, n = Texels(pic); i < n; ++i, p += 4) {
    if (p[0] | p[1] | p[2] | p[3]) p[3] = 255;
  }
}

// Magenta becomes transparent black; true when the picture then has any alpha.
bool KeyMagenta(picPicture* pic) {
  // A picture without magenta whose alpha bytes are all zero gives false, so kwTextureUpload2D
  // sends it as opaque RGB rather than as an invisible texture.
  bool alpha = false;
  uint8_t* p = pic->pixels;
  for (uint64_t i = 0, n = Texels(pic); i < n; ++i, p += 4) {
    if (IsMagenta(p)) {
      std::memset(p, 0, 4);
      alpha = true;
    } else if (p[3] != 0) {
      alpha = true;
    }
  }
  return alpha;
}

void ColourTable(GLenum target, int entries, const uint8_t* palette) {
  if (kwGL.ColorTableEXT && palette) kwGL.ColorTableEXT(target, GL_RGB, entries, GL_RGB, GL_UNSIGNED_BYTE, palette);
}

void Image2D(GLenum target, GLint internal, int w, int h, GLenum format, const void* pixels) {
  kwGL.TexImage2D(target, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
}

// A 5-bit field widened to 8 bits.
uint32_t Widen5(uint32_t v) { return v << 3 | v >> 2; }

}  // namespace

// ---------------------------------------------------------------------------
// Sizes

namespace {
constexpr int kMinSide = 32;
constexpr int kMaxSide = 8192;

// Nearer of the bracketing powers of two from `smallest` up; halfway goes up.
int NearestFrom(int n, int smallest) {
  if (n > kMaxSide) return kMaxSide;
  // Also catches zero and negative sizes, so the doubling starts with n above p.
  if (n <= smallest) return smallest;
  int p = smallest;
  while (2 * p < n) p *= 2;
  // For 48, p is 32 and n - p is 16, equal to p / 2, so the result is 64; 47 goes down to 32. An
  // exact power such as 64 arrives with p at 32 and comes out unchanged.
  return n - p >= p / 2 ? 2 * p : p;
}
}  // namespace

int kwTexNearestPow2(int n) { return NearestFrom(n, kMinSide); }

// Used for depth copies, where rounding up would ask for more of the framebuffer than the
// picture's size. 100 gives 64 and 32 stays 32; anything below 32 gives 1.
int kwTexFloorPow2(int n) {
  if (n > kMaxSide) return kMaxSide;
  if (n < kMinSide) return 1;
  int p = kMinSide;
  while (2 * p <= n) p *= 2;
  return p;
}

// Starts from 1 rather than 32, so a flat picture keeps depth 1 and stays off the 3D route; 3
// gives 4.
int kwTexDepthPow2(int n) { return NearestFrom(n, 1); }

// ---------------------------------------------------------------------------
// Variants

int kwTextureUpload2D(kwTextureRec* rec, picPicture* pic, int flags) {
  // Expects the texture to be bound and the record's sizes to be set. A failed conversion returns
  // 0; a format the switch does not know returns 1 and leaves the stored format alone.
  const bool depthCopy = (flags & kwTexFlagDepthCopy) != 0;
  const int w = rec->width, h = rec->height;
  const uint32_t caps = kwGLInfoGlobal.caps2;
  switch (pic->format) {
    case picFormatPal4:
      if (kwGL.ColorTableEXT && (caps & kCapsIndex4) && !depthCopy) {
        // GL reads the indices as bytes, so packed 4-bit values are widened first. That is why the
        // record says 8 bits although the internal format is a 4-bit one.
        if (!picConvert(pic, picTargetPal8)) return 0;
        SetStored(rec, kwStoredIndex4, 8);
        kwGL.Disable(GL_SHARED_TEXTURE_PALETTE_EXT);
        ColourTable(GL_TEXTURE_2D, 16, pic->palette);
        Image2D(GL_TEXTURE_2D, GL_COLOR_INDEX4_EXT, w, h, GL_COLOR_INDEX, pic->pixels);
        return 1;
      }
      // Without the extension or its caps bit, and for depth copies, palette pictures leave the
      // switch and take the 32-bit route below.
      break;
    case picFormatPal8:
      if (kwGL.ColorTableEXT && (caps & kCapsIndex8) && !depthCopy) {
        SetStored(rec, kwStoredIndex8, 8);
        kwGL.Disable(GL_SHARED_TEXTURE_PALETTE_EXT);
        ColourTable(GL_TEXTURE_2D, 256, pic->palette);
        Image2D(GL_TEXTURE_2D, GL_COLOR_INDEX8_EXT, w, h, GL_COLOR_INDEX, pic->pixels);
        return 1;
      }
      break;
    case picFormatGrey8:
      SetStored(rec, kwStoredLuminance, 8);
      Image2D(GL_TEXTURE_2D, GL_LUMINANCE8, w, h, GL_LUMINANCE, pic->pixels);
      return 1;
    case picFormat555:
    case picFormat565:
      // For a depth copy this stored format later tells kwTextureReload2D to make a 16-bit depth
      // texture; kwStoredRgba stands for 24 bits.
      SetStored(rec, kwStoredRgb5A1, 16);
      if (depthCopy) {
        kwGL.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, 0, 0, w, h, 0);
        return 1;
      }
      if (!To32(pic)) return 0;
      KeyMagentaAndBlack(pic);
      Image2D(GL_TEXTURE_2D, GL_RGB5_A1, w, h, GL_BGRA, pic->pixels);
      return 1;
    case picFormatRgb24:
    case picFormatPvrtc2:
    case picFormatPvrtc4:
    case picFormatEtc1:
    case picFormatArgb32:
      break;
    case picFormatDxt1:
    case picFormatDxt3:
    case picFormatDxt5: {
      if (depthCopy) return 1;
      static const GLenum kInternal[3] = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
                                          GL_COMPRESSED_RGBA_S3TC_DXT5_EXT};
      const int k = pic->format - picFormatDxt1;
      // Relies on the DXT values being consecutive in both enumerations. A DXT1 block spends 8
      // bytes on 16 texels, hence 4 bits; the other two spend 16 bytes, hence 8.
      SetStored(rec, kwStoredDxt1 + k, k == 0 ? 4 : 8);
      rec->flags |= kwTexCompressed;
      const int blockBytes = k == 0 ? 8 : 16;
      if (kwGL.CompressedTexImage2DARB)
        kwGL.CompressedTexImage2DARB(GL_TEXTURE_2D, 0, kInternal[k], w, h, 0,
                                     static_cast<GLsizei>(picBlockBytes(w, h, blockBytes)), pic->pixels);
      return 1;
    }
    default:
      return 1;
  }
  // Everything else goes as 32-bit colour.
  SetStored(rec, kwStoredRgba, 32);
  if (depthCopy) {
    kwGL.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 0, 0, w, h, 0);
    return 1;
  }
  if (!To32(pic)) return 0;
  // A picture without alpha goes as opaque RGB on every driver.
  if (!KeyMagenta(pic)) {
    // Remembered because both branches share the stored format kwStoredRgba; kwTextureReload2D
    // reads this field to choose the same internal format again.
    rec->storedUncompressed = 0;
    if (HasDxt()) {
      rec->flags |= kwTexCompressed;
      Image2D(GL_TEXTURE_2D, GL_COMPRESSED_RGB_ARB, w, h, GL_BGRA, pic->pixels);
    } else {
      Image2D(GL_TEXTURE_2D, GL_RGB, w, h, GL_BGRA, pic->pixels);
    }
  } else {
    rec->storedUncompressed = 1;
    Image2D(GL_TEXTURE_2D, GL_RGBA, w, h, GL_BGRA, pic->pixels);
  }
  return 1;
}

int kwTextureUploadFlagged(kwTextureRec* rec, picPicture* pic) {
  const int w = rec->width, h = rec->height;
  const uint64_t n = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  uint8_t* p = pic->pixels;
  if (!p) return 1;
  switch (pic->format) {
    case picFormatPal4: {
      // The alpha bytes go behind the packed values, in the same buffer.
      if (p != picSharedBuffer || 2 * n > picBufferSize) {
        core_DebugPrint("\n(kwTextureUploadFlagged) %d x %d alpha does not fit the picture buffer", w, h);
        return 1;
      }
      // The packed values fill the first n / 2 bytes, so writing from n on leaves them whole for
      // the backup. At 64 x 64 they take 2048 bytes and the output runs from 4096 to 8192, hence
      // the check against 2 * n.
      uint8_t* out = p + n;
      for (uint64_t i = 0; i < n; ++i) {
        const uint8_t v = (i & 1) ? p[i >> 1] & 15 : p[i >> 1] >> 4;
        out[i] = v ? static_cast<uint8_t>(v * 16 + 15) : 0;
      }
      SetStored(rec, kwStoredAlpha4, 4);
      Image2D(GL_TEXTURE_2D, GL_ALPHA, w, h, GL_ALPHA, out);
      return 1;
    }
    case picFormatPal8:
      // The first byte of each 3-byte palette entry serves as alpha; without a palette the index
      // itself does.
      for (uint64_t i = 0; i < n; ++i) p[i] = pic->palette ? pic->palette[3 * p[i]] : p[i];
      break;
    case picFormatGrey8:
      break;
    case picFormat565:
      if (!picConvert(pic, picTarget555)) return 0;
      p = pic->pixels;
      [[fallthrough]];
    case picFormat555:
      // Shrinks in place: byte i is written after bytes 2 * i and 2 * i + 1 have been read, so
      // unread texels survive.
      for (uint64_t i = 0; i < n; ++i) {
        const uint32_t word = p[2 * i] | p[2 * i + 1] << 8;
        // Averages the three colour fields after widening each to 8 bits, 31 becoming 255. A texel
        // with one full field and two empty ones gives 85.
        p[i] = static_cast<uint8_t>((Widen5(word >> 10 & 31) + Widen5(word >> 5 & 31) + Widen5(word & 31)) / 3);
      }
      break;
    case picFormatRgb24:
      if (!To32(pic)) return 0;
      p = pic->pixels;
      [[fallthrough]];
    case picFormatArgb32:
      for (uint64_t i = 0; i < n; ++i) {
        const uint8_t* t = p + 4 * i;
        // Plain average of the colour bytes, ignoring the fourth: 30, 60, 90 gives 60. The write
        // position does not pass the read position, so the loop can overwrite its own source.
        p[i] = static_cast<uint8_t>((t[0] + t[1] + t[2]) / 3);
      }
      break;
    default:
      return 1;
  }
  SetStored(rec, kwStoredAlpha8, 8);
  Image2D(GL_TEXTURE_2D, GL_ALPHA, w, h, GL_ALPHA, p);
  return 1;
}

int kwTextureUploadHalves(kwTextureRec* rec, picPicture* pic) {
  const int w = rec->width, h = rec->height, half = h / 2;
  if (!pic->pixels) return 1;
  GLint internal;
  // A range test, so it depends on the order of the picture format values. Formats outside both
  // tests return 1 with nothing sent.
  if (pic->format >= picFormatPal4 && pic->format <= picFormat565) {
    if (!To32(pic)) return 0;
    SetStored(rec, kwStoredRgb5A1, 16);
    internal = GL_RGB5_A1;
  } else if (pic->format == picFormatRgb24 || pic->format == picFormatArgb32) {
    if (!To32(pic)) return 0;
    SetStored(rec, kwStoredRgba, 32);
    internal = GL_RGBA;
  } else {
    return 1;
  }
  uint32_t* texels = reinterpret_cast<uint32_t*>(pic->pixels);
  // Clears alpha and keeps colour. The circles then set alpha to 255 without touching colour, so
  // what lies outside them is transparent.
  picFill(0x00FFFFFFu, texels, w, h, picModeAnd);
  // The disc must stay inside its half, square or not.
  const int radius = (w < half ? w : half) / 2 - 1;
  if (radius >= 0) {
    for (int k = 0; k < 2; ++k)
      picDrawCircle(w / 2, half / 2, radius, 0xFF000000u, texels + static_cast<uint64_t>(k) * w * half, w, w,
                    picModeOr);
  }
  Image2D(GL_TEXTURE_2D, internal, w, half, GL_BGRA, pic->pixels);
  kwGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GLuint second = 0;
  kwGL.GenTextures(1, &second);
  kwGL.BindTexture(GL_TEXTURE_2D, second);
  kwTextureApplyParams(GL_TEXTURE_2D, rec, true);
  Image2D(GL_TEXTURE_2D, internal, w, half, GL_BGRA, pic->pixels + static_cast<uint64_t>(w) * half * 4);
  rec->glName2 = second;
  return 1;
}

// Entry f receives face f of the picture strip. kwTextureReloadCube walks the same table, so a new
// order here would also move the faces of backups already kept.
const uint32_t kwCubeFaces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                               GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                               GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_X};

// The picture must already be a strip of six square faces, s wide and 6 * s high, so the data of
// face f begins at f * faceBytes. The switch settles the formats and the face size before the loop
// sends them.
int kwTextureUploadCube(kwTextureRec* rec, picPicture* pic) {
  const int s = rec->width;
  const uint64_t texels = static_cast<uint64_t>(s) * s;
  if (!pic->pixels) return 1;
  GLint internal;
  GLenum format = GL_BGRA;
  uint64_t faceBytes = texels * 4;
  switch (pic->format) {
    case picFormatPal4:
    case picFormatPal8:
      if (kwGL.ColorTableEXT) {
        const bool four = pic->format == picFormatPal4;
        if (four && !picConvert(pic, picTargetPal8)) return 0;
        if (!four) kwGL.Disable(GL_SHARED_TEXTURE_PALETTE_EXT);
        SetStored(rec, four ? kwStoredIndex4 : kwStoredIndex8, 8);
        ColourTable(GL_TEXTURE_2D, four ? 16 : 256, pic->palette);
        internal = four ? GL_COLOR_INDEX4_EXT : GL_COLOR_INDEX8_EXT;
        format = GL_COLOR_INDEX;
        faceBytes = texels;
        break;
      }
      [[fallthrough]];
    case picFormat555:
    case picFormat565:
      if (!To32(pic)) return 0;
      KeyBlack(pic);
      SetStored(rec, kwStoredRgb5A1, 16);
      internal = GL_RGB5_A1;
      break;
    case picFormatGrey8:
      SetStored(rec, kwStoredLuminance, 8);
      internal = GL_LUMINANCE8;
      format = GL_LUMINANCE;
      faceBytes = texels;
      break;
    case picFormatRgb24:
    case picFormatArgb32:
      if (!To32(pic)) return 0;
      KeyBlack(pic);
      SetStored(rec, kwStoredRgba, 32);
      internal = GL_RGBA;
      break;
    case picFormatDxt1: {
      SetStored(rec, kwStoredDxt1, 4);
      rec->flags |= kwTexCompressed;
      const int bytes = (s / 4) * (s / 4) * 8;
      for (int f = 0; f < 6 && kwGL.CompressedTexImage2DARB; ++f)
        kwGL.CompressedTexImage2DARB(kwCubeFaces[f], 0, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, s, s, 0, bytes,
                                     pic->pixels + static_cast<uint64_t>(f) * bytes);
      return 1;
    }
    default:
      return 1;
  }
  for (int f = 0; f < 6; ++f) Image2D(kwCubeFaces[f], internal, s, s, format, pic->pixels + f * faceBytes);
  return 1;
}

int kwTextureUpload3D(kwTextureRec* rec, picPicture* pic) {
  const int w = rec->width, h = rec->height, d = rec->depth;
  if (!pic->pixels || !kwGL.TexImage3D) return 1;
  // Indexed volumes go up as they are, without KeyZero. Lacking the extension, the same picture is
  // converted to 32 bits below.
  if (pic->format == picFormatPal8 && kwGL.ColorTableEXT) {
    SetStored(rec, kwStored3DIndex8, 8);
    kwGL.Disable(GL_SHARED_TEXTURE_PALETTE_EXT);
    ColourTable(GL_TEXTURE_3D, 256, pic->palette);
    kwGL.TexImage3D(GL_TEXTURE_3D, 0, GL_COLOR_INDEX8_EXT, w, h, d, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE,
                    pic->pixels);
    return 1;
  }
  GLint internal;
  switch (pic->format) {
    case picFormat555:
    case picFormat565:
      if (!To32(pic)) return 0;
      SetStored(rec, kwStored3DRgb5A1, 16);
      internal = GL_RGB5_A1;
      break;
    case picFormatPal8:
    case picFormatRgb24:
    case picFormatArgb32:
      if (!To32(pic)) return 0;
      SetStored(rec, kwStored3DRgba, 32);
      internal = GL_RGBA;
      break;
    default:
      return 1;
  }
  // Runs on the 32-bit data before the upload, so the picture the backup is taken from has the
  // keyed alpha too.
  KeyZero(pic);
  kwGL.TexImage3D(GL_TEXTURE_3D, 0, internal, w, h, d, 0, GL_BGRA, GL_UNSIGNED_BYTE, pic->pixels);
  return 1;
}

// ---------------------------------------------------------------------------
// The upload

namespace {

// Sizes must fit 16 bits. The largest comes from a cube strip: 6 * 8192 = 49152.
void TakeSizes(kwTextureRec* rec, int w, int h, int d) {
  rec->width = static_cast<uint16_t>(w);
  rec->height = static_cast<uint16_t>(h);
  rec->depth = static_cast<uint16_t>(d);
}

// Target 0 leaves the name unbound, for when the choice between 2D and 3D comes later. A GL name
// takes its kind from its first binding.
GLuint NewName(GLenum target) {
  kwGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GLuint name = 0;
  kwGL.GenTextures(1, &name);
  if (target) kwGL.BindTexture(target, name);
  return name;
}

}  // namespace

int kwTextureUpload(kwTextureRec* rec, picPicture* pic, int flags, int keepCopy) {
  if (!rec || !pic) return 0;
  if (pic->format >= picFormatPvrtc2 && pic->format <= picFormatEtc1 && !HasDxt()) {
    if (!picConvert(pic, picTargetArgb32)) return 0;
  }
  const kwGLInfo& info = kwGLInfoGlobal;
  rec->backup = nullptr;
  rec->glName2 = 0;
  GLuint name = 0;
  int ok = 1;
  // Stays true for plain 2D and 3D uploads, and for all uploads on the GL 1.1 path, where cube and
  // halves flags do not choose a variant and alpha is picked at the end.
  bool general = true;
  if (kwRenderStateGlobal.renderPath > kwPathGL11) {
    if (flags & kwTexFlagCube) {
      general = false;
      kwGL.Enable(GL_TEXTURE_CUBE_MAP);
      name = NewName(GL_TEXTURE_CUBE_MAP);
      // Faces are square: the smaller of the two sides wins.
      const int w = Cap(kwTexNearestPow2(pic->width), info.maxTextureWidth);
      const int f = Cap(kwTexNearestPow2(pic->height / 6), info.maxTextureHeight);
      // A 256 x 768 picture has faces 128 high, so s is 128 and the strip is resized to 128 x 768.
      const int s = w < f ? w : f;
      ok = ResizeTo(pic, s, 6 * s, 1);
      if (ok) {
        TakeSizes(rec, pic->width, pic->height, pic->depth);
        kwTextureApplyParams(GL_TEXTURE_CUBE_MAP, rec, true);
        ok = kwTextureUploadCube(rec, pic);
      }
    } else {
      kwGL.Disable(GL_TEXTURE_CUBE_MAP);
      name = NewName(0);
      if (flags & (kwTexFlagHalves | kwTexFlagAlpha)) {
        general = false;
        const bool halves = (flags & kwTexFlagHalves) != 0;
        kwGL.BindTexture(GL_TEXTURE_2D, name);
        const int w = Cap(kwTexNearestPow2(pic->width), info.maxTextureWidth);
        // Each half is rounded and capped by itself, then doubled: height 200 gives halves of 100,
        // rounded to 128, and a total of 256.
        const int h = halves ? 2 * Cap(kwTexNearestPow2(pic->height / 2), info.maxTextureHeight)
                             : Cap(kwTexNearestPow2(pic->height), info.maxTextureHeight);
        ok = ResizeTo(pic, w, h, 1);
        if (ok) {
          TakeSizes(rec, pic->width, pic->height, pic->depth);
          kwTextureApplyParams(GL_TEXTURE_2D, rec, halves);
          ok = halves ? kwTextureUploadHalves(rec, pic) : kwTextureUploadFlagged(rec, pic);
        }
      }
    }
  }
  if (general) {
    if (kwRenderStateGlobal.renderPath == kwPathGL11) name = NewName(0);
    if (flags & kwTexFlagDepthCopy) {
      TakeSizes(rec, Cap(kwTexFloorPow2(pic->width), info.maxTextureWidth),
                Cap(kwTexFloorPow2(pic->height), info.maxTextureHeight),
                Cap(kwTexDepthPow2(pic->depth), info.max3DDepth));
    } else {
      ok = ResizeTo(pic, Cap(kwTexNearestPow2(pic->width), info.maxTextureWidth),
                    Cap(kwTexNearestPow2(pic->height), info.maxTextureHeight),
                    Cap(kwTexDepthPow2(pic->depth), info.max3DDepth));
      if (ok) TakeSizes(rec, pic->width, pic->height, pic->depth);
    }
    // Tested after rounding and capping, so a driver depth limit of 1 turns a volume into a 2D
    // upload.
    if (ok && rec->depth > 1) {
      if (!kwGL.TexImage3D) {
        ok = 0;
      } else {
        kwGL.BindTexture(GL_TEXTURE_3D, name);
        kwGL.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, kwGLEnumLookup(kwGLEnums.wrap, rec->wrapS));
        kwGL.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, kwGLEnumLookup(kwGLEnums.wrap, rec->wrapT));
        kwGL.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP);
        kwGL.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, kwGLEnumLookup(kwGLEnums.filter, rec->minFilter));
        kwGL.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, kwGLEnumLookup(kwGLEnums.filter, rec->magFilter));
        ok = kwTextureUpload3D(rec, pic);
      }
    } else if (ok) {
      kwGL.BindTexture(GL_TEXTURE_2D, name);
      kwTextureApplyParams(GL_TEXTURE_2D, rec, false);
      ok = (flags & kwTexFlagAlpha) ? kwTextureUploadFlagged(rec, pic) : kwTextureUpload2D(rec, pic, flags);
    }
  }
  if (!ok) {
    // The names made so far are not recorded: give them back.
    kwGL.DeleteTextures(1, &name);
    if (rec->glName2) kwGL.DeleteTextures(1, &rec->glName2);
    rec->glName2 = 0;
    return 0;
  }

  if ((flags & kwTexFlagDepthCopy) == 0) {
    // Copies 256 entries of 3 bytes even for a 16-colour texture, so the picture's palette must be
    // that long.
    if (rec->bitsPerTexel <= 8 && pic->palette) std::memcpy(rec->palette, pic->palette, 768);
    // Nothing uploaded (bits 0) leaves nothing worth keeping.
    rec->backup = keepCopy && rec->bitsPerTexel ? kwTextureBackupKeep(rec, pic) : nullptr;
    rec->flags &= static_cast<uint16_t>(~kwTexLocked);
  } else {
    rec->flags |= kwTexLocked;
  }
  // Clears the kind flags before setting them from this call, so a reused record keeps none from
  // its last texture. kwTexCompressed is left alone, because a variant above may just have set it.
  uint16_t f = rec->flags & static_cast<uint16_t>(~(kwTexAlpha | kwTexHalves | kwTexCube | kwTexDepthCopy | kwTexKeep4));
  if (flags & kwTexFlagAlpha) f |= kwTexAlpha;
  if (flags & kwTexFlagHalves) f |= kwTexHalves;
  if (flags & kwTexFlagCube) f |= kwTexCube;
  if (flags & kwTexFlagDepthCopy) f |= kwTexDepthCopy;
  if (flags & kwTexFlagKeep4) f |= kwTexKeep4;
  f |= kwTexInUse | kwTexUploaded;
  if (flags & kwTexFlagKeep5) f |= kwTexCompressed;
  rec->flags = f;
  rec->glName = name;
  // The amount is worked out from the record, so it is added once sizes, bits and flags are final.
  kwGLInfoGlobal.textureMemory += kwTextureMemoryBytes(rec);
  return 1;
}
