// The texture table: records created from pixels or shared by file name,
// released by use count, the backup area that keeps their texels for a new
// context, and the binding of records to texture stages.
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/picture/picture.h"
#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"

// Stage of the last kwRenderBindTexture call that named an existing stage, unbinds included.
int kwCurrentStage = 0;

namespace {

// Set when a freed record still holds a copy: only then is compaction worth a scan.
bool gBackupHasGaps = false;

bool InUse(const kwTextureRec* rec) { return (rec->flags & kwTexInUse) != 0; }

// No range check: callers keep slot below kwTextureSlots(), while kwTextureGetRec is the checked
// way in.
kwTextureRec* Rec(uint32_t slot) { return reinterpret_cast<kwTextureRec*>(kwBlock.textureTable) + slot; }

struct FormatInfo {
  int pictureFormat;
  int sourceType;
  uint64_t unitTimesTwo;  // bytes a texel, doubled (4-bit formats take half a byte)
};

// Maps a table format to the picture library's format and source type. Doubling the unit keeps
// half bytes whole: a 64 x 64 DXT1 picture is 4096 * 1 / 2 = 2048 bytes. On false, out is left
// unset.
bool FormatOf(int format, FormatInfo* out) {
  switch (format) {
    case kwTexFormatPal4:
    case kwTexFormatPal4b: *out = {picFormatPal4, picSourceTGA, 1}; return true;
    case kwTexFormatPal8: *out = {picFormatPal8, picSourceTGA, 2}; return true;
    case kwTexFormatGrey8:
    case kwTexFormatGrey8b: *out = {picFormatGrey8, picSourceTGA, 2}; return true;
    case kwTexFormat555: *out = {picFormat555, picSourceTGA, 4}; return true;
    case kwTexFormat565: *out = {picFormat565, picSourceTGA, 4}; return true;
    case kwTexFormatArgb32:
    case kwTexFormatArgb32b: *out = {picFormatArgb32, picSourceTGA, 8}; return true;
    case kwTexFormatDxt1: *out = {picFormatDxt1, picSourceDDS, 1}; return true;
    case kwTexFormatDxt3: *out = {picFormatDxt3, picSourceDDS, 2}; return true;
    case kwTexFormatDxt5: *out = {picFormatDxt5, picSourceDDS, 2}; return true;
    case kwTexFormatPvrtc2: *out = {picFormatPvrtc2, picSourcePVR, 2}; return true;
    case kwTexFormatPvrtc4: *out = {picFormatPvrtc4, picSourcePVR, 2}; return true;
    case kwTexFormatEtc1: *out = {picFormatEtc1, picSourceKTX, 2}; return true;
    case kwTexFormatPal8Volume: *out = {picFormatPal8, picSourceSP3, 2}; return true;
    default: return false;
  }
}

// The slot is sign-extended, so -1 is stored as 0xFFFFFFFF and kwStageSlot reads it back as -1.
// The record word 0 means that nothing is bound.
void StageUnbindState(int stage, int slot) {
  kwBlock.stageBoundRecord[stage] = 0;
  kwBlock.stageBoundSlot[stage] = static_cast<uint32_t>(static_cast<int16_t>(slot));
  kwBlock.stageBindMode[stage] = 0;
}

void DisableTexturing() {
  kwGL.Disable(GL_TEXTURE_CUBE_MAP);
  kwGL.Disable(GL_TEXTURE_2D);
  kwGL.Disable(GL_TEXTURE_3D);
}

// On the GL 1.1 path, or without the entry point, no unit is selected and the calls that follow
// act on the current one.
void ActiveUnit(int stage) {
  if (kwRenderStateGlobal.renderPath > kwPathGL11 && kwGL.ActiveTextureARB)
    kwGL.ActiveTextureARB(GL_TEXTURE0_ARB + stage);
}

}  // namespace

// ---------------------------------------------------------------------------
// Stage state

kwTextureRec* kwStageRecord(int stage) {
  if (stage < 0 || static_cast<uint32_t>(stage) >= kwStageSlots()) return nullptr;
  const uint32_t word = kwBlock.stageBoundRecord[stage];  // slot + 1, 0 for none
  // The word is one above the slot, so a word equal to kwTextureSlots() still names the last
  // record.
  return word != 0 && word <= kwTextureSlots() ? Rec(word - 1) : nullptr;
}

// A stage out of range gives -1, the same answer as a stage freshly reset by kwTextureInitTable.
int kwStageSlot(int stage) {
  if (stage < 0 || static_cast<uint32_t>(stage) >= kwStageSlots()) return -1;
  return static_cast<int16_t>(kwBlock.stageBoundSlot[stage] & 0xFFFFu);
}

int kwStageBindMode(int stage) {
  if (stage < 0 || static_cast<uint32_t>(stage) >= kwStageSlots()) return 0;
  return static_cast<int>(kwBlock.stageBindMode[stage]);
}

int kwStageCombineMode(int stage) {
  if (stage < 0 || static_cast<uint32_t>(stage) >= kwStageSlots()) return 0;
  return static_cast<int>(kwBlock.stageCombineMode[stage]);
}

// Null is how the texture-generation functions and kwRenderSetStageTexMatrix recognise a stage
// that does not exist.
float* kwStageMatrix(int stage) {
  if (stage < 0 || static_cast<uint32_t>(stage) >= kwStageSlots()) return nullptr;
  return kwBlock.textureMatrices + 16 * stage;
}

void kwRenderSetStageTexMatrix(int stage, const float* m) {
  float* matrix = kwStageMatrix(stage);
  if (!m || !matrix) return;
  std::memcpy(matrix, m, 16 * sizeof(float));
  matrix[15] = 1.0f;
}

// ---------------------------------------------------------------------------
// Records

kwTextureRec* kwTextureGetRec(int slot) {
  if (slot < 0 || static_cast<uint32_t>(slot) >= kwTextureSlots()) return nullptr;
  return Rec(static_cast<uint32_t>(slot));
}

// Any nonzero argument sets its bit. kwTexInUse and kwTexLocked are not among them, as they are
// record state and not a request of the creator.
int kwTextureMakeFlags(int alpha, int halves, int cube, int depthCopy, int keep4, int keep5) {
  return (alpha ? kwTexFlagAlpha : 0) | (halves ? kwTexFlagHalves : 0) | (cube ? kwTexFlagCube : 0) |
         (depthCopy ? kwTexFlagDepthCopy : 0) | (keep4 ? kwTexFlagKeep4 : 0) | (keep5 ? kwTexFlagKeep5 : 0);
}

// Makes no GL call: the records are wiped together with their GL names, so textures to be deleted
// from a living context must be released before. With the used size at 0 the next copy goes to the
// start of the backup area.
void kwTextureInitTable() {
  if (kwBlock.textureTable) std::memset(kwBlock.textureTable, 0, sizeof(kwTextureRec) * kwBlock.textureCount);
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (uint32_t stage = 0; stage < kwStageSlots(); ++stage) {
    StageUnbindState(static_cast<int>(stage), -1);
    std::memcpy(kwStageMatrix(static_cast<int>(stage)), kIdentity, sizeof kIdentity);
  }
  kwCurrentStage = 0;
  gBackupHasGaps = false;
  kwGLInfoGlobal.textureCount = 0;
  kwGLInfoGlobal.textureMemory = 0;
  kwGLInfoGlobal.textureBackupUsed = 0;
}

int kwTextureFindByName(const char* name, int addUse) {
  if (!name) return -1;
  // Stored names are cut at 94 characters; a longer name matches its cut form.
  const size_t keep = sizeof(kwTextureRec::name) - 1;
  for (uint32_t slot = 0; slot < kwTextureSlots(); ++slot) {
    kwTextureRec* rec = Rec(slot);
    // A released record keeps its name until the slot is reused, so the in-use test is needed to
    // avoid handing out a deleted texture.
    if (!InUse(rec) || std::strncmp(rec->name, name, keep) != 0) continue;
    if (std::strlen(name) < keep && rec->name[std::strlen(name)] != '\0') continue;
    // The count stops at 32767; wrapping to a negative value would make the next release free a
    // texture still in use.
    if (addUse && rec->useCount < INT16_MAX) ++rec->useCount;
    return static_cast<int>(slot);
  }
  return -1;
}

// Compaction has to come before a slot is handed out: kwTextureCreate wipes the record, and with
// it the backup pointer and size by which the gap of a freed copy is found.
int kwTextureFindFree() {
  if (gBackupHasGaps) kwTextureBackupCompact();
  for (uint32_t slot = 0; slot < kwTextureSlots(); ++slot) {
    if (!InUse(Rec(slot))) return static_cast<int>(slot);
  }
  return -1;
}

// Returns the slot, or -1 with the slot still free. Each success adds one use, to be given back
// with kwTextureRelease. The pixels pass through the shared picture buffer, so its former contents
// are lost unless they are the pixels passed in.
int kwTextureCreate(const void* pixels, int width, int height, int format, const char* name, int minFilter,
                    int magFilter, int wrapS, int wrapT, int flags, int depth, const uint8_t* palette,
                    int keepCopy) {
  if (!name || width < 1 || height < 1) return -1;
  if (depth < 1) depth = 1;
  if (depth > 1 && format < 21) return -1;
  const char* fileName = kwPathGetFileName(name);
  const int shared = kwTextureFindByName(fileName, 0);
  // A name already in the table wins over all other arguments: pixels, size, format and filters
  // are ignored, and even a format that would be refused below returns the shared slot.
  if (shared >= 0) {
    kwTextureRec* rec = Rec(static_cast<uint32_t>(shared));
    if (rec->useCount < INT16_MAX) ++rec->useCount;
    return shared;
  }
  FormatInfo info;
  const bool known = FormatOf(format, &info);
  // info is filled only for a known format, so this return must stay ahead of its first use. Of
  // the formats from 21 up, just kwTexFormatPal8Volume may have more than one layer.
  if (!known || (depth > 1 && format != kwTexFormatPal8Volume)) {
    core_DebugPrint("\n(kwTextureCreate) %s: texture format %d refused", fileName, format);
    return -1;
  }
  const int slot = kwTextureFindFree();
  if (slot < 0) return -1;
  if (!kwGLProbed) kwGLProbeDriver();

  kwTextureRec* rec = Rec(static_cast<uint32_t>(slot));
  // Clears what the slot's last texture left, the name and flags included. This function does not
  // set kwTexInUse itself, so the returns before the upload leave the slot free.
  std::memset(rec, 0, sizeof *rec);
  rec->minFilter = minFilter;
  rec->magFilter = magFilter;
  rec->wrapS = wrapS;
  rec->wrapT = wrapT;
  rec->slot = static_cast<uint16_t>(slot);

  picPicture pic = {};
  pic.format = info.pictureFormat;
  pic.sourceType = info.sourceType;
  pic.width = width;
  pic.height = height;
  pic.depth = depth;
  // Half-byte formats are rounded up to 1 here; the exact size is worked out apart in bytes.
  // ARGB32 has unit 8 and gives 4.
  pic.bytesPerPixel = info.unitTimesTwo < 2 ? 1 : static_cast<int32_t>(info.unitTimesTwo / 2);
  // A depth-copy texture has no texels to pass on, so the buffer, its size limit and the palette
  // are left out.
  if ((flags & kwTexFlagDepthCopy) == 0) {
    // Widened to 64 bits before multiplying, since large sides would overflow an int. A 256 x 256
    // ARGB32 picture gives 65536 * 8 / 2 = 262144 bytes.
    const uint64_t bytes =
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * static_cast<uint64_t>(depth) *
        info.unitTimesTwo / 2;
    // The pixels go through the picture library's shared buffer and must fit it.
    if (!picSharedBuffer || bytes > picBufferSize || !picUseSharedBuffers(&pic)) {
      core_DebugPrint("\n(kwTextureCreate) %s: %d x %d x %d does not fit the picture buffer", fileName, width,
                      height, depth);
      return -1;
    }
    pic.depth = depth;
    // Null pixels give a texture filled with 0xFF, which is opaque white in ARGB32. memmove is
    // used because the caller's pixels may lie inside the shared buffer.
    if (!pixels)
      std::memset(picSharedBuffer, 0xFF, static_cast<size_t>(bytes));
    else if (pixels != picSharedBuffer)
      std::memmove(picSharedBuffer, pixels, static_cast<size_t>(bytes));
    // 768 bytes are 256 entries of three bytes, so a palette passed in must be that long, even for
    // a 4-bit format.
    if (palette && palette != picSharedPalette) std::memmove(picSharedPalette, palette, 768);
  }
  if (!kwTextureUpload(rec, &pic, flags, keepCopy)) {
    // The upload may have set flags before failing; clearing them gives the slot back.
    rec->flags = 0;
    return -1;
  }
  core_StrCopy(rec->name, sizeof rec->name, fileName);
  rec->useCount = 1;
  kwRenderNoteChange();
  ++kwGLInfoGlobal.textureCount;
  return slot;
}

// Only the last use deletes the GL textures. The size, format and backup pointer stay in the
// record, because the compaction needs them to find the copy. A slot out of range or already free
// is ignored.
void kwTextureRelease(int slot) {
  kwTextureRec* rec = kwTextureGetRec(slot);
  if (!rec || !InUse(rec)) return;
  if (--rec->useCount > 0) return;
  rec->flags &= static_cast<uint16_t>(~kwTexInUse);
  kwRenderNoteChange();
  kwGL.DeleteTextures(1, &rec->glName);
  if (rec->glName2) kwGL.DeleteTextures(1, &rec->glName2);
  rec->glName2 = 0;
  if (rec->backup) gBackupHasGaps = true;
  if (kwGLInfoGlobal.textureCount > 0) --kwGLInfoGlobal.textureCount;
  const uint32_t bytes = kwTextureMemoryBytes(rec);
  // Subtracts at most what is counted, so the unsigned total ends at 0 instead of wrapping.
  kwGLInfoGlobal.textureMemory -= bytes < kwGLInfoGlobal.textureMemory ? bytes : kwGLInfoGlobal.textureMemory;
}

// The palette is copied, but backup and name point into the backup area and the record: a
// compaction or a reuse of the slot makes them stale. The flags are copied after the lock bit is
// set, so the caller sees it.
int kwTextureLock(int slot, kwTextureInfo* out) {
  kwTextureRec* rec = kwTextureGetRec(slot);
  if (!rec || !out) return 0;
  rec->flags |= kwTexLocked;
  std::memcpy(out->palette, rec->palette, sizeof out->palette);
  out->storedFormat = rec->storedFormat;
  out->bitsPerTexel = rec->bitsPerTexel;
  out->width = rec->width;
  out->height = rec->height;
  out->depth = rec->depth;
  out->backup = rec->backup;
  out->flags = rec->flags;
  out->name = rec->name;
  out->glName = rec->glName;
  return 1;
}

// The lock is one bit and not a count, so a single unlock ends any number of locks.
void kwTextureUnlock(int slot) {
  if (kwTextureRec* rec = kwTextureGetRec(slot)) rec->flags &= static_cast<uint16_t>(~kwTexLocked);
}

// ---------------------------------------------------------------------------
// Backup area

uint64_t kwTextureBackupBytes(const kwTextureRec* rec) {
  // Depth 0 counts as one layer. The size comes from the record's fields alone, so those must not
  // change while a copy exists: the compaction computes it again to find where the copy ends.
  const uint64_t layers = rec->depth ? rec->depth : 1;
  const uint64_t texels = static_cast<uint64_t>(rec->width) * rec->height * layers;
  // Compressed 2D pictures keep whole blocks, as many as their upload sends.
  if (rec->storedFormat >= kwStoredDxt1 && rec->storedFormat <= kwStoredDxt5 && !(rec->flags & kwTexCube))
    return static_cast<uint64_t>(picBlockBytes(rec->width, rec->height, rec->storedFormat == kwStoredDxt1 ? 8 : 16)) * layers;
  switch (rec->bitsPerTexel) {
    case 2: return texels / 4;
    case 4: return texels / 2;
    case 8: return texels;
    default: return texels * 4;
  }
}

// Appends the texels at the end of the used area and returns the copy, or null when none is kept.
// The record is not changed: the caller must store the pointer in it, or the compaction cannot
// find the copy.
uint8_t* kwTextureBackupKeep(kwTextureRec* rec, const picPicture* pic) {
  if (!rec || !pic || !pic->pixels || !kwBlock.backup) return nullptr;
  const uint64_t size = kwTextureBackupBytes(rec);
  uint64_t used = kwGLInfoGlobal.textureBackupUsed;
  // The area is never filled to its last byte: with a capacity of 1000 and 600 used, 399 bytes fit
  // and 400 are refused.
  if (used + size >= kwBlock.backupCapacity) return nullptr;
  // The texels come from the picture buffer: never read past it.
  if (pic->pixels == picSharedBuffer && size > picBufferSize) return nullptr;
  uint8_t* copy = kwBlock.backup + used;
  std::memcpy(copy, pic->pixels, static_cast<size_t>(size));
  used += size;
  kwGLInfoGlobal.textureBackupUsed = static_cast<uint32_t>(used);
  return copy;
}

// Closes the gaps left by freed records, from the highest slot down. Say slots 0 to 3 have copies
// at 0, 100, 150 and 200, the used size is 300, and 1 and 2 are free. They form one run, start 100
// and from 200; the last 100 bytes move down to 100, the used size becomes 200 and slot 3 now
// points to 100.
void kwTextureBackupCompact() {
  gBackupHasGaps = false;
  if (kwBlock.backupCapacity == 0 || !kwBlock.backup) return;
  const int count = static_cast<int>(kwTextureSlots());
  uint8_t* const area = kwBlock.backup;
  for (int i = count - 1; i >= 0;) {
    kwTextureRec* last = Rec(static_cast<uint32_t>(i));
    if (InUse(last) || !last->backup) {
      --i;
      continue;
    }
    int first = i;
    // Extends the run downwards while the lower slot is free too and its copy ends exactly where
    // the next begins, so that one move closes several gaps.
    while (first > 0) {
      const kwTextureRec* below = Rec(static_cast<uint32_t>(first - 1));
      const kwTextureRec* above = Rec(static_cast<uint32_t>(first));
      if (InUse(below) || !below->backup || below->backup + kwTextureBackupBytes(below) != above->backup) break;
      --first;
    }
    uint8_t* const start = Rec(static_cast<uint32_t>(first))->backup;
    uint8_t* const from = last->backup + kwTextureBackupBytes(last);
    uint8_t* const end = area + kwGLInfoGlobal.textureBackupUsed;
    // The pointers must be in order before the move, since a wrong one would turn end - from into
    // a huge length.
    if (start < area || from < start || from > end) {
      core_DebugPrint("\n(kwTextureBackupCompact) copies out of order; area left as it is");
      return;
    }
    std::memmove(start, from, static_cast<size_t>(end - from));
    const uint64_t moved = static_cast<uint64_t>(from - start);
    kwGLInfoGlobal.textureBackupUsed -= static_cast<uint32_t>(moved);
    // The run loses its pointers before the others are shifted, so a second compaction does not
    // remove the same bytes again.
    for (int k = first; k <= i; ++k) {
      kwTextureRec* rec = Rec(static_cast<uint32_t>(k));
      rec->flags &= static_cast<uint16_t>(~kwTexInUse);
      rec->backup = nullptr;
    }
    // Freed records not yet reached are shifted as well, because later passes use their pointers.
    for (int k = 0; k < count; ++k) {
      kwTextureRec* rec = Rec(static_cast<uint32_t>(k));
      if (rec->backup && rec->backup > start) rec->backup -= moved;
    }
    i = first - 1;
  }
}

// ---------------------------------------------------------------------------
// Binding

void kwTextureApplyParams(uint32_t target, const kwTextureRec* rec, bool clampWrap) {
  // The parameters go to whatever texture is bound to target, so the record's own texture must be
  // bound first.
  const GLint wrapS = clampWrap ? GL_CLAMP : static_cast<GLint>(kwGLEnumLookup(kwGLEnums.wrap, rec->wrapS));
  const GLint wrapT = clampWrap ? GL_CLAMP : static_cast<GLint>(kwGLEnumLookup(kwGLEnums.wrap, rec->wrapT));
  kwGL.TexParameteri(target, GL_TEXTURE_WRAP_S, wrapS);
  kwGL.TexParameteri(target, GL_TEXTURE_WRAP_T, wrapT);
  kwGL.TexParameteri(target, GL_TEXTURE_MIN_FILTER,
                     static_cast<GLint>(kwGLEnumLookup(kwGLEnums.filter, rec->minFilter)));
  kwGL.TexParameteri(target, GL_TEXTURE_MAG_FILTER,
                     static_cast<GLint>(kwGLEnumLookup(kwGLEnums.filter, rec->magFilter)));
}

// Binds a record to a stage, or unbinds when slot names no record. Stage 0 must be bound first and
// the higher stages after it, as binding stage 0 switches texturing off on all stages.
void kwRenderBindTexture(int stage, int slot, int mode) {
  // GL accepts no texture binding inside an open primitive, so it is ended first.
  if (kwRenderStateGlobal.primitiveOpen) {
    kwRenderEnd();
    kwRenderEndTexGen(0);
  }
  const bool plain = kwRenderStateGlobal.renderPath == kwPathGL11;
  // On the GL 1.1 path stage 0 is accepted even when the unit count is 0.
  const bool unitExists = stage >= 0 && (static_cast<uint32_t>(stage) < kwTextureUnits() || (plain && stage == 0));
  if (!unitExists || static_cast<uint32_t>(stage) >= kwStageSlots()) return;
  const int stages = static_cast<int>(kwStageSlots());

  kwTextureRec* rec = kwTextureGetRec(slot);
  if (rec) {
    uint32_t* stats = kwGLInfoGlobal.frameStats;
    ++stats[kwStatBinds];
    // Stored as a count: binding stage 2 raises it to 3.
    if (stats[kwStatHighestStage] < static_cast<uint32_t>(stage + 1)) stats[kwStatHighestStage] = stage + 1;
    kwCurrentStage = stage;
    if (!plain) {
      if (stage == 0) {
        kwGL.Disable(GL_FRAGMENT_PROGRAM_ARB);
        for (int i = 0; i < stages; ++i) {
          ActiveUnit(i);
          DisableTexturing();
          // Reads the modes of the previous binds, which is why the new mode is stored only at the
          // end.
          kwRenderEndTexGen(i);
        }
      }
      // The loop above leaves the last stage's unit active, so the wanted one is selected again.
      ActiveUnit(stage);
      // When several targets are enabled GL samples the cube map before 3D and 3D before 2D. The
      // cube target can thus stay on beside 2D here, but has to be disabled for the other modes.
      if (mode == 3) {
        kwGL.Enable(GL_TEXTURE_CUBE_MAP);
        kwGL.Enable(GL_TEXTURE_2D);
        kwGL.BindTexture(GL_TEXTURE_CUBE_MAP, rec->glName);
      } else {
        kwGL.Disable(GL_TEXTURE_CUBE_MAP);
        if (rec->storedFormat >= 21) {
          kwGL.Disable(GL_TEXTURE_2D);
          kwGL.Enable(GL_TEXTURE_3D);
          kwGL.BindTexture(GL_TEXTURE_3D, rec->glName);
        } else {
          kwGL.Disable(GL_TEXTURE_3D);
          kwGL.Enable(GL_TEXTURE_2D);
          kwGL.BindTexture(GL_TEXTURE_2D, rec->glName);
        }
      }
    } else {
      kwGL.Enable(GL_TEXTURE_2D);
      kwGL.BindTexture(GL_TEXTURE_2D, rec->glName);
    }
    kwBlock.stageBoundRecord[stage] = static_cast<uint32_t>(slot) + 1;
    kwBlock.stageBoundSlot[stage] = static_cast<uint32_t>(slot);
    kwBlock.stageBindMode[stage] = static_cast<uint32_t>(mode);
    return;
  }

  // An unbind: repeating the stage's last value changes nothing in GL.
  if (kwStageSlot(stage) == static_cast<int16_t>(slot)) {
    kwCurrentStage = stage;
    return;
  }
  if (stage == 0) kwGL.Disable(GL_FRAGMENT_PROGRAM_ARB);
  // An unbind reaches upwards: unbinding stage 1 clears it and the stages above, and leaves stage
  // 0 bound. Generation is ended before StageUnbindState resets the mode it depends on.
  for (int i = stage; i < stages; ++i) {
    ActiveUnit(i);
    kwRenderEndTexGen(i);
    DisableTexturing();
    StageUnbindState(i, slot);
  }
  kwCurrentStage = stage;
}

// Copies into storage the texture already has, so the rectangle must fit its size or GL refuses
// the copy. x and y count from the lower left corner of the framebuffer.
void kwTextureCopyFromScreen(int slot, int x, int y, int width, int height) {
  kwTextureRec* rec = kwTextureGetRec(slot);
  if (!rec) return;
  if (kwStageSlots() > 0) {
    kwBlock.stageBoundRecord[0] = static_cast<uint32_t>(slot) + 1;
    kwBlock.stageBoundSlot[0] = static_cast<uint32_t>(slot);
  }
  kwGL.BindTexture(GL_TEXTURE_2D, rec->glName);
  kwTextureApplyParams(GL_TEXTURE_2D, rec, false);
  kwGL.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
}

// Adds to the bits caps2 already holds: a missing extension clears nothing. Bit 15 ends up clear
// and bit 16 set whatever the driver reports.
void kwGLProbeTextureFormats(kwGLInfo* info) {
  if (!info) return;
  uint32_t& caps = info->caps2;
  if (kwGLIsExtensionSupported("GL_EXT_paletted_texture")) caps |= (1u << 10) | (1u << 11);
  if (kwGLIsExtensionSupported("GL_OES_compressed_paletted_texture")) caps |= (1u << 12) | (1u << 13);
  if (kwGLIsExtensionSupported("GL_UNSIGNED_SHORT_5_5_5_1_EXT")) caps |= 1u << 14;
  caps &= ~(1u << 15);
  caps |= 1u << 16;
  // Either name is enough for bit 17, as the s3tc extension includes DXT1.
  if (kwGLIsExtensionSupported("GL_EXT_texture_compression_dxt1") ||
      kwGLIsExtensionSupported("GL_EXT_texture_compression_s3tc"))
    caps |= 1u << 17;
}
