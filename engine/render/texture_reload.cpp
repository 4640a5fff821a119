// Bringing the kept textures back in a new GL context from their backup
// copies, and replacing rectangles of a texture (backup copy first, then GL).
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/picture/picture.h"
#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"

namespace {

// Rebuilds GL textures from the copies kept in their records, and writes new texels into existing
// textures. For a reload, kwTextureReloadAll picks a routine for each record in use from its flags
// and stored format; the routine binds a name, sets wrap and filters, then sends the backup with
// formats derived from the stored format. For an update, kwTextureUpdate checks the layouts, clips
// the rectangle, converts it where needed, writes the backup when its layout agrees, and passes
// rows to SubImage or SubImageAlpha. Both paths use the picture library's shared buffer as scratch
// space.
bool HasDxt() { return (kwGLInfoGlobal.caps2 & (1u << 17)) != 0; }

void ColourTable(GLenum target, int entries, const uint8_t* palette) {
  if (kwGL.ColorTableEXT && palette) kwGL.ColorTableEXT(target, GL_RGB, entries, GL_RGB, GL_UNSIGNED_BYTE, palette);
}

void Image2D(GLenum target, GLint internal, int w, int h, GLenum format, const void* pixels) {
  kwGL.TexImage2D(target, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
}

// Every reload starts so: alignment 1, a (new) name bound, wrap and filters.
void StartReload(kwTextureRec* rec, GLenum target, bool clamp, bool newName) {
  // The rows sent have no padding. GL's default alignment of 4 would skip bytes after a row of,
  // say, 30 one-byte texels.
  kwGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The old name is overwritten, not deleted, as it belonged to the lost context.
  if (newName) kwGL.GenTextures(1, &rec->glName);
  kwGL.BindTexture(target, rec->glName);
  kwTextureApplyParams(target, rec, clamp);
}

// The even texel sits in the high half: 0x3A gives 3 at index 0 and 10 at index 1.
uint8_t Nibble(const uint8_t* data, uint64_t index) {
  const uint8_t byte = data[index >> 1];
  return (index & 1) ? byte & 15 : byte >> 4;
}

// Keeps the other half, which belongs to a neighbouring texel: setting index 1 of 0x3A to 5 gives
// 0x35.
void SetNibble(uint8_t* data, uint64_t index, uint8_t v) {
  uint8_t& byte = data[index >> 1];
  byte = (index & 1) ? static_cast<uint8_t>((byte & 0xF0) | (v & 15)) : static_cast<uint8_t>((byte & 15) | v << 4);
}

// Zero stays transparent, 1 gives 31 and 15 reaches 255. kwTextureUploadFlagged uses the same
// formula, so a reload matches the first upload.
uint8_t AlphaOf4Bit(uint8_t v) { return v ? static_cast<uint8_t>(v * 16 + 15) : 0; }

// Widens rows of 4-bit values (row stride rowNibbles) into w x h alpha bytes
// in the picture library's shared buffer; null when they do not fit it.
const uint8_t* WidenToShared(const uint8_t* data, uint64_t rowNibbles, int w, int h) {
  const uint64_t n = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  if (!picSharedBuffer || n > picBufferSize) {
    core_DebugPrint("\n(kwTexture) %d x %d alpha does not fit the picture buffer", w, h);
    return nullptr;
  }
  uint8_t* out = picSharedBuffer;
  for (int r = 0; r < h; ++r) {
    // The source advances by rowNibbles a row and the output by w, so the result is packed. With
    // rowNibbles 64 and w 16, row 2 starts at nibble 128 and lands at byte 32.
    for (int i = 0; i < w; ++i) *out++ = AlphaOf4Bit(Nibble(data, r * rowNibbles + i));
  }
  return picSharedBuffer;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reload

void kwTextureReload2D(kwTextureRec* rec, int newName) {
  if (!rec) return;
  StartReload(rec, GL_TEXTURE_2D, false, newName != 0);
  const uint8_t* copy = rec->backup;
  const int w = rec->width, h = rec->height;
  const bool depthCopy = (rec->flags & kwTexDepthCopy) != 0;
  // Depth copies have no pixels in memory. The image is read again from the framebuffer's lower
  // left corner, so it shows what the depth buffer holds at this moment; the stored format just
  // tells 16-bit from 24-bit depth.
  if (depthCopy && (rec->storedFormat == kwStoredRgb5A1 || rec->storedFormat == kwStoredRgba)) {
    const GLenum internal = rec->storedFormat == kwStoredRgb5A1 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24;
    kwGL.CopyTexImage2D(GL_TEXTURE_2D, 0, internal, 0, 0, w, h, 0);
    return;
  }
  if (!copy) return;
  switch (rec->storedFormat) {
    case kwStoredIndex4:
    case kwStoredIndex8: {
      const bool four = rec->storedFormat == kwStoredIndex4;
      kwGL.Disable(GL_SHARED_TEXTURE_PALETTE_EXT);
      ColourTable(GL_TEXTURE_2D, four ? 16 : 256, rec->palette);
      // Both index formats have one byte per texel in the backup, because kwTextureUpload2D widens
      // 4-bit pictures first. They differ in table size and internal format.
      Image2D(GL_TEXTURE_2D, four ? GL_COLOR_INDEX4_EXT : GL_COLOR_INDEX8_EXT, w, h, GL_COLOR_INDEX, copy);
      break;
    }
    case kwStoredLuminance: Image2D(GL_TEXTURE_2D, GL_LUMINANCE8, w, h, GL_LUMINANCE, copy); break;
    case kwStoredRgb5A1: Image2D(GL_TEXTURE_2D, GL_RGB5_A1, w, h, GL_BGRA, copy); break;
    case kwStoredRgba:
      // Set at upload when KeyMagenta found alpha. Such a texture needs an internal format with an
      // alpha channel; the rest go as opaque RGB, compressed where HasDxt allows.
      if (rec->storedUncompressed)
        Image2D(GL_TEXTURE_2D, GL_RGBA, w, h, GL_BGRA, copy);
      else
        Image2D(GL_TEXTURE_2D, HasDxt() ? GL_COMPRESSED_RGB_ARB : GL_RGB, w, h, GL_BGRA, copy);
      break;
    case kwStoredDxt1:
    case kwStoredDxt3:
    case kwStoredDxt5: {
      static const GLenum kInternal[3] = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
                                          GL_COMPRESSED_RGBA_S3TC_DXT5_EXT};
      // Indexes kInternal, so the three DXT stored formats must be consecutive and in this order.
      // DXT1 takes 8 bytes per 4 x 4 block, the other two 16.
      const int k = rec->storedFormat - kwStoredDxt1;
      if (kwGL.CompressedTexImage2DARB)
        kwGL.CompressedTexImage2DARB(GL_TEXTURE_2D, 0, kInternal[k], w, h, 0,
                                     static_cast<GLsizei>(picBlockBytes(w, h, k ? 16 : 8)), copy);
      break;
    }
    default: break;
  }
}

void kwTextureReloadAlpha(kwTextureRec* rec) {
  if (!rec) return;
  StartReload(rec, GL_TEXTURE_2D, false, true);
  if (!rec->backup) return;
  const int w = rec->width, h = rec->height;
  if (rec->storedFormat == kwStoredAlpha4) {
    if (const uint8_t* alpha = WidenToShared(rec->backup, static_cast<uint64_t>(w), w, h))
      Image2D(GL_TEXTURE_2D, GL_ALPHA, w, h, GL_ALPHA, alpha);
  } else if (rec->storedFormat == kwStoredAlpha8) {
    Image2D(GL_TEXTURE_2D, GL_ALPHA, w, h, GL_ALPHA, rec->backup);
  }
}

void kwTextureReloadHalves(kwTextureRec* rec) {
  if (!rec) return;
  StartReload(rec, GL_TEXTURE_2D, true, true);
  // Cleared ahead of the early return, so a name from the old context cannot linger when there is
  // nothing to rebuild.
  rec->glName2 = 0;
  if (!rec->backup || (rec->storedFormat != kwStoredRgb5A1 && rec->storedFormat != kwStoredRgba)) return;
  const GLint internal = rec->storedFormat == kwStoredRgb5A1 ? GL_RGB5_A1 : GL_RGBA;
  const int w = rec->width, half = rec->height / 2;
  Image2D(GL_TEXTURE_2D, internal, w, half, GL_BGRA, rec->backup);
  // The record keeps the first half's name, as after the first upload.
  kwGL.GenTextures(1, &rec->glName2);
  kwGL.BindTexture(GL_TEXTURE_2D, rec->glName2);
  kwTextureApplyParams(GL_TEXTURE_2D, rec, true);
  // The second half starts after w * half texels of 4 bytes: for 64 x 128, half is 64 and the
  // offset is 16384.
  Image2D(GL_TEXTURE_2D, internal, w, half, GL_BGRA, rec->backup + static_cast<uint64_t>(w) * half * 4);
}

void kwTextureReloadCube(kwTextureRec* rec) {
  if (!rec) return;
  kwGL.Enable(GL_TEXTURE_CUBE_MAP);
  StartReload(rec, GL_TEXTURE_CUBE_MAP, true, true);
  if (!rec->backup) return;
  const int s = rec->width;
  const uint64_t texels = static_cast<uint64_t>(s) * s;
  GLint internal;
  GLenum format = GL_BGRA;
  // Four bytes a texel unless the index or luminance cases lower it to one. For s = 64 a face
  // takes 16384 or 4096 bytes.
  uint64_t faceBytes = texels * 4;
  switch (rec->storedFormat) {
    case kwStoredIndex4:
    case kwStoredIndex8: {
      const bool four = rec->storedFormat == kwStoredIndex4;
      if (!four) kwGL.Disable(GL_SHARED_TEXTURE_PALETTE_EXT);
      ColourTable(GL_TEXTURE_2D, four ? 16 : 256, rec->palette);
      internal = four ? GL_COLOR_INDEX4_EXT : GL_COLOR_INDEX8_EXT;
      format = GL_COLOR_INDEX;
      faceBytes = texels;
      break;
    }
    case kwStoredLuminance:
      internal = GL_LUMINANCE8;
      format = GL_LUMINANCE;
      faceBytes = texels;
      break;
    case kwStoredRgb5A1: internal = GL_RGB5_A1; break;
    case kwStoredRgba: internal = GL_RGBA; break;
    case kwStoredDxt1: {
      // Eight bytes per 4 x 4 block, so s = 64 gives 16 * 16 * 8 = 2048 bytes a face.
      const int bytes = (s / 4) * (s / 4) * 8;
      for (int f = 0; f < 6 && kwGL.CompressedTexImage2DARB; ++f)
        kwGL.CompressedTexImage2DARB(kwCubeFaces[f], 0, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, s, s, 0, bytes,
                                     rec->backup + static_cast<uint64_t>(f) * bytes);
      return;
    }
    // internal has no value here, so the face loop must not be reached.
    default: return;
  }
  for (int f = 0; f < 6; ++f) Image2D(kwCubeFaces[f], internal, s, s, format, rec->backup + f * faceBytes);
}

void kwTextureReload3D(kwTextureRec* rec) {
  if (!rec) return;
  StartReload(rec, GL_TEXTURE_3D, false, true);
  kwGL.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP);
  if (!rec->backup || !kwGL.TexImage3D) return;
  const int w = rec->width, h = rec->height, d = rec->depth;
  switch (rec->storedFormat) {
    case kwStored3DIndex8:
      kwGL.Disable(GL_SHARED_TEXTURE_PALETTE_EXT);
      ColourTable(GL_TEXTURE_3D, 256, rec->palette);
      kwGL.TexImage3D(GL_TEXTURE_3D, 0, GL_COLOR_INDEX8_EXT, w, h, d, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE,
                      rec->backup);
      break;
    case kwStored3DRgb5A1:
    case kwStored3DRgba:
      kwGL.TexImage3D(GL_TEXTURE_3D, 0, rec->storedFormat == kwStored3DRgba ? GL_RGBA : GL_RGB5_A1, w, h, d, 0,
                      GL_BGRA, GL_UNSIGNED_BYTE, rec->backup);
      break;
    default: break;
  }
}

void kwTextureReloadAll() {
  kwRenderNoteChange();
  const bool plain = kwRenderStateGlobal.renderPath == kwPathGL11;
  for (uint32_t slot = 0; slot < kwTextureSlots(); ++slot) {
    kwTextureRec* rec = kwTextureGetRec(static_cast<int>(slot));
    if ((rec->flags & kwTexInUse) == 0) continue;
    // Stored formats from 21 up are routed to kwTextureReload3D, so the 3D values must stay at or
    // above that number and the others below it.
    const bool volume = rec->storedFormat >= 21;
    if (rec->backup) {
      // The first match wins. Off the plain path the alpha, cube and halves flags outrank the
      // volume test. On it, cube and halves are ignored and volume comes ahead of alpha, just as
      // kwTextureUpload looks at depth there before it looks at the alpha flag.
      if (!plain && (rec->flags & kwTexAlpha))
        kwTextureReloadAlpha(rec);
      else if (!plain && (rec->flags & kwTexCube))
        kwTextureReloadCube(rec);
      else if (!plain && (rec->flags & kwTexHalves))
        kwTextureReloadHalves(rec);
      else if (volume)
        kwTextureReload3D(rec);
      else if (plain && (rec->flags & kwTexAlpha))
        kwTextureReloadAlpha(rec);
      else
        kwTextureReload2D(rec, 1);
    } else if ((rec->flags & kwTexDepthCopy) == 0) {
      // The old context's names mean nothing now; 0 at least names no other texture.
      rec->glName = 0;
      rec->glName2 = 0;
    }
    // kwTextureUpload keeps no backup for depth copies, so they pass both branches above untouched
    // and get their new name and image here.
    if (rec->flags & kwTexDepthCopy) kwTextureReload2D(rec, 1);
  }
}

// ---------------------------------------------------------------------------
// Update

namespace {

// How texels are laid out, for the caller's data, the backup copy and GL.
enum Layout { kNone, kNibble, kByte, kWord, kBgr, kArgb, kDxt1 };

Layout DataLayout(int dataFormat) {
  switch (dataFormat) {
    case 0:
    case 1: return kNibble;
    case 2:
    case 3:
    case 4: return kByte;
    case 5: return kWord;
    case 7: return kBgr;
    case 8: return kArgb;
    case 15: return kDxt1;
    default: return kNone;
  }
}

// The layout after the update's own widening (1) and conversion (7).
Layout EffectiveLayout(int dataFormat) {
  // Formats 1 and 7 are rewritten during the update, so the result is what must match: 4-bit data
  // arrives as bytes, 3-byte colour as 4-byte colour.
  if (dataFormat == 1) return kByte;
  if (dataFormat == 7) return kArgb;
  return DataLayout(dataFormat);
}

Layout BackupLayout(const kwTextureRec* rec) {
  switch (rec->bitsPerTexel) {
    case 4: return rec->storedFormat == kwStoredDxt1 ? kDxt1 : kNibble;
    case 8: return kByte;
    default: return kArgb;  // 16-bit records keep their 32-bit data
  }
}

// What the GL side reads for the record's stored format; kNone: it sends nothing.
Layout GLLayout(const kwTextureRec* rec) {
  switch (rec->storedFormat) {
    case kwStoredIndex4:
    case kwStoredIndex8:
    case kwStoredLuminance:
    case kwStoredAlpha8: return kByte;
    case kwStoredAlpha4: return kNibble;
    case kwStoredRgb5A1:
    case kwStoredRgba: return kArgb;
    case kwStoredDxt1: return kDxt1;
    default: return kNone;
  }
}

// Rows of texels: start address and the distance between rows in texels.
struct Rows {
  const uint8_t* data;
  uint64_t rowTexels;
};

// Needs a texture that already has an image. For indexed formats the palette goes up before the
// texels; other formats ignore it. A stored format outside the switch gets its parameters applied
// but no texels.
void SubImage(kwTextureRec* rec, int x, int y, int w, int h, Rows src, const uint8_t* palette) {
  kwGL.BindTexture(GL_TEXTURE_2D, rec->glName);
  kwTextureApplyParams(GL_TEXTURE_2D, rec, false);
  const bool strided = src.rowTexels != static_cast<uint64_t>(w);
  GLenum format;
  switch (rec->storedFormat) {
    case kwStoredIndex4:
    case kwStoredIndex8:
      kwGL.Disable(GL_SHARED_TEXTURE_PALETTE_EXT);
      ColourTable(GL_TEXTURE_2D, rec->storedFormat == kwStoredIndex4 ? 16 : 256, palette);
      format = GL_COLOR_INDEX;
      break;
    case kwStoredLuminance: format = GL_LUMINANCE; break;
    case kwStoredRgb5A1:
    case kwStoredRgba: format = GL_BGRA; break;
    case kwStoredDxt1:
      // Compressed rows are handed over whole (the caller repacks a clipped rectangle).
      if (kwGL.CompressedTexSubImage2DARB)
        kwGL.CompressedTexSubImage2DARB(GL_TEXTURE_2D, 0, x, y, w, h, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,
                                        static_cast<GLsizei>(picBlockBytes(w, h, 8)), src.data);
      return;
    default: return;
  }
  // Makes GL step a full source row while it reads w texels: 16 columns out of a 256 wide backup
  // need 256 here. This is context state, so it returns to 0 afterwards, or later uploads would
  // read with the wrong stride.
  if (strided) kwGL.PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(src.rowTexels));
  kwGL.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, format, GL_UNSIGNED_BYTE, src.data);
  if (strided) kwGL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void SubImageAlpha(kwTextureRec* rec, int x, int y, int w, int h, Rows src) {
  kwGL.BindTexture(GL_TEXTURE_2D, rec->glName);
  kwTextureApplyParams(GL_TEXTURE_2D, rec, false);
  if (rec->storedFormat == kwStoredAlpha8) {
    const bool strided = src.rowTexels != static_cast<uint64_t>(w);
    if (strided) kwGL.PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(src.rowTexels));
    kwGL.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_ALPHA, GL_UNSIGNED_BYTE, src.data);
    if (strided) kwGL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  } else if (rec->storedFormat == kwStoredAlpha4) {
    if (const uint8_t* alpha = WidenToShared(src.data, src.rowTexels, w, h))
      kwGL.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_ALPHA, GL_UNSIGNED_BYTE, alpha);
  }
}

// Room in the picture library's shared buffer for a converted rectangle.
uint8_t* SharedScratch(uint64_t bytes) {
  if (!picSharedBuffer || bytes > picBufferSize) {
    core_DebugPrint("\n(kwTextureUpdate) %llu bytes do not fit the picture buffer",
                    static_cast<unsigned long long>(bytes));
    return nullptr;
  }
  return picSharedBuffer;
}

}  // namespace

// Direct route to SubImage without clipping, conversion or a change to the backup. The data must
// already have the stored format's layout, packed at width w, and a reload brings back the old
// texels unless the backup is changed too.
void kwTextureSubImage(kwTextureRec* rec, int x, int y, int w, int h, const void* data, const uint8_t* palette,
                       int) {
  if (!rec || !data) return;
  kwRenderNoteChange();
  SubImage(rec, x, y, w, h, Rows{static_cast<const uint8_t*>(data), static_cast<uint64_t>(w < 0 ? 0 : w)},
           palette);
}

void kwTextureSubImageAlpha(kwTextureRec* rec, int x, int y, int w, int h, const void* data, int) {
  if (!rec || !data) return;
  kwRenderNoteChange();
  SubImageAlpha(rec, x, y, w, h, Rows{static_cast<const uint8_t*>(data), static_cast<uint64_t>(w < 0 ? 0 : w)});
}

void kwTextureUpdate(int slot, int x, int y, int w, int h, const void* data, int dataFormat, int minFilter,
                     int magFilter, int wrapS, int wrapT, int, const uint8_t* palette) {
  kwTextureRec* rec = kwTextureGetRec(slot);
  if (!rec || !data) return;
  kwRenderNoteChange();
  // Written ahead of the layout check, so the record takes the new filters and wrap modes even
  // when the rectangle is refused below.
  rec->minFilter = minFilter;
  rec->magFilter = magFilter;
  rec->wrapS = wrapS;
  rec->wrapT = wrapT;

  const Layout source = DataLayout(dataFormat);
  const Layout effective = EffectiveLayout(dataFormat);
  const Layout gl = GLLayout(rec);
  const bool glTakes = gl == effective;
  // Needs a backup whose layout matches the data after conversion. Without one, GL alone is
  // updated and converted texels go to the shared buffer.
  const bool backupTakes = rec->backup && BackupLayout(rec) == effective && dataFormat <= 15;
  // An even width makes nibble rows start on a byte. DXT1 blocks cannot be split, so position and
  // size must be multiples of 4; OR-ing them tests all four at once. With x = 8 and w = 6 the OR
  // has bit 1 set and is refused, while x = -4 passes.
  if (source == kNone || (gl != kNone && !glTakes) || (source == kNibble && (w & 1)) ||
      (source == kDxt1 && ((x | y | w | h) & 3))) {
    core_DebugPrint("\n(kwTextureUpdate) slot %d: data format %d (%d x %d at %d, %d) does not fit stored format %d",
                    slot, dataFormat, w, h, x, y, rec->storedFormat);
    return;
  }
  // Clipped to the texture, in 64 bits.
  const int64_t W = rec->width, H = rec->height;
  const int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  // The cast keeps x + w from overflowing an int. With x = -8, w = 32 and W = 256, x0 is 0, x1 is
  // 24 and cw is 24.
  const int64_t x1 = static_cast<int64_t>(x) + w < W ? static_cast<int64_t>(x) + w : W;
  const int64_t y1 = static_cast<int64_t>(y) + h < H ? static_cast<int64_t>(y) + h : H;
  if (w <= 0 || h <= 0 || x1 <= x0 || y1 <= y0) return;
  const int cw = static_cast<int>(x1 - x0), ch = static_cast<int>(y1 - y0);
  const uint8_t* in = static_cast<const uint8_t*>(data);
  // What was cut off at the left and top is skipped in the caller's data: x = -8 gives dx = 8.
  const int64_t dx = x0 - x, dy = y0 - y;

  // The rectangle GL gets, after step 3 has placed the texels.
  Rows rows = {nullptr, 0};
  switch (dataFormat) {
    case 0:
      if (backupTakes) {
        // 16 entries of 3 bytes. The record must follow, as a reload takes its colours from there.
        if (palette) std::memcpy(rec->palette, palette, 48);
        for (int64_t r = 0; r < ch; ++r)
          for (int64_t i = 0; i < cw; ++i)
            SetNibble(rec->backup, (y0 + r) * W + x0 + i, Nibble(in, (dy + r) * w + dx + i));
      }
      // Nibble rows address by texel: the start may fall inside a byte.
      rows = {in + ((dy * w + dx) >> 1), static_cast<uint64_t>(w)};
      if ((dy * w + dx) & 1) {
        uint8_t* scratch = SharedScratch(static_cast<uint64_t>(cw) * ch);
        if (!scratch) return;
        for (int64_t r = 0; r < ch; ++r)
          for (int64_t i = 0; i < cw; ++i) SetNibble(scratch, r * cw + i, Nibble(in, (dy + r) * w + dx + i));
        rows = {scratch, static_cast<uint64_t>(cw)};
      }
      break;
    case 1: {
      // Byte s gives texels s << 4 and s & 0xF0, in that order.
      uint8_t* out = backupTakes ? rec->backup + y0 * W + x0 : SharedScratch(static_cast<uint64_t>(cw) * ch);
      if (!out) return;
      // When the backup takes the data, the conversion writes straight into it and GL then reads
      // from there, so rows are W texels apart. In the shared buffer they are packed at cw.
      const int64_t stride = backupTakes ? W : cw;
      for (int64_t r = 0; r < ch; ++r) {
        for (int64_t i = 0; i < cw; ++i) {
          const int64_t j = dx + i;
          // Source rows take w / 2 bytes, exact because odd widths were refused. The low half
          // comes first, the reverse of Nibble: 0x3A gives 0xA0 for j = 0 and 0x30 for j = 1.
          const uint8_t s = in[(dy + r) * (w / 2) + j / 2];
          out[r * stride + i] = (j & 1) ? static_cast<uint8_t>(s & 0xF0) : static_cast<uint8_t>(s << 4);
        }
      }
      rows = {out, static_cast<uint64_t>(stride)};
      break;
    }
    case 2:
    case 3:
    case 4:
    case 8: {
      const int64_t bytes = source == kArgb ? 4 : 1;
      if (backupTakes) {
        if (dataFormat == 2 && palette) std::memcpy(rec->palette, palette, 768);
        for (int64_t r = 0; r < ch; ++r)
          std::memcpy(rec->backup + ((y0 + r) * W + x0) * bytes, in + ((dy + r) * w + dx) * bytes,
                      static_cast<size_t>(cw * bytes));
      }
      rows = {in + (dy * w + dx) * bytes, static_cast<uint64_t>(w)};
      break;
    }
    case 7: {
      uint8_t* out = backupTakes ? rec->backup + (y0 * W + x0) * 4 : SharedScratch(static_cast<uint64_t>(cw) * ch * 4);
      if (!out) return;
      const int64_t stride = backupTakes ? W : cw;
      for (int64_t r = 0; r < ch; ++r) {
        for (int64_t i = 0; i < cw; ++i) {
          const uint8_t* s = in + ((dy + r) * w + dx + i) * 3;
          uint8_t* t = out + (r * stride + i) * 4;
          t[0] = s[0];
          t[1] = s[1];
          t[2] = s[2];
          // Magenta gets alpha 0 but keeps its colour bytes, whereas KeyMagenta at upload zeroes
          // them. The key reads the same with red and blue swapped.
          t[3] = (s[0] == 255 && s[1] == 0 && s[2] == 255) ? 0 : 255;
        }
      }
      rows = {out, static_cast<uint64_t>(stride)};
      break;
    }
    case 15: {
      // A row of blocks covers four texel rows: 2 bytes a texel column.
      const int64_t blockRows = ch / 4, rowBytes = static_cast<int64_t>(cw) * 2;
      // Eight bytes per four columns make a block row of 2 * w bytes. With w = 64, dy = 8 and dx =
      // 4 the start is 2 * 128 + 8 = 264.
      const uint8_t* first = in + (dy / 4) * (2 * static_cast<int64_t>(w)) + dx * 2;
      if (backupTakes) {
        for (int64_t r = 0; r < blockRows; ++r)
          std::memcpy(rec->backup + (y0 / 4 + r) * 2 * W + x0 * 2, first + r * 2 * w, static_cast<size_t>(rowBytes));
      }
      rows = {first, static_cast<uint64_t>(w)};
      // The compressed call reads packed blocks and gets no row length, so a narrowed rectangle is
      // gathered first. Losing rows alone leaves the blocks packed and needs no copy.
      if (cw != w) {
        uint8_t* scratch = SharedScratch(static_cast<uint64_t>(blockRows * rowBytes));
        if (!scratch) return;
        for (int64_t r = 0; r < blockRows; ++r)
          std::memcpy(scratch + r * rowBytes, first + r * 2 * w, static_cast<size_t>(rowBytes));
        rows = {scratch, static_cast<uint64_t>(cw)};
      }
      break;
    }
    default:
      return;
  }
  if (!glTakes) return;
  if (rec->flags & kwTexAlpha)
    SubImageAlpha(rec, static_cast<int>(x0), static_cast<int>(y0), cw, ch, rows);
  else
    SubImage(rec, static_cast<int>(x0), static_cast<int>(y0), cw, ch, rows, palette);
}

void kwTextureUpdateEntry(int slot, int x, int y, int w, int h, const void* data, int dataFormat, int minFilter,
                          int magFilter, int wrapS, int wrapT, int reserved, const uint8_t* palette) {
  kwTextureUpdate(slot, x, y, w, h, data, dataFormat, minFilter, magFilter, wrapS, wrapT, reserved, palette);
}
