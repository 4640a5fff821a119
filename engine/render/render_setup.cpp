// Renderer set-up over its one memory block, and the driver probe that fills
// kwGLInfo once a context exists.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"

// Carves the renderer's tables out of one caller-supplied block, resets the global render state
// and reads the driver's limits. kwRenderMemSize and kwRenderInit take the table size from
// kwRenderTablesBytes, which has to agree byte for byte with the pointer walk in
// kwRenderLayoutBlock. kwRenderInit lays out the block, writes default limits and then runs
// kwGLProbeDriver, which replaces those defaults once a context answers. Results are shared
// through kwBlock, kwGLInfoGlobal and kwRenderStateGlobal.
kwGLInfo kwGLInfoGlobal;
kwRenderBlock kwBlock;
int kwGLSoftwareRenderer = 0;
int kwGLProbed = 0;
int kwFrameEffectMode = 0;

const char* const kwGLLibraryName = "libGL.so.1";

namespace {

// The first 16-byte boundary strictly after p.
uint8_t* AlignStrictlyAfter(uint8_t* p) {
  // An aligned address still moves on by a full 16 bytes: 0x1000 and 0x1009 both give 0x1010. The
  // step is therefore 1 to 16 bytes, which the 16 spare bytes in the table size cover.
  const uintptr_t address = reinterpret_cast<uintptr_t>(p);
  return p + (16 - (address & 15u));
}

void IdentityMatrix(float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Limits a count to 0 to 7 before it is shifted into caps1, so 8 lights are stored as 7.
int CapCount(GLint v) { return v < 0 ? 0 : v > 7 ? 7 : v; }

}  // namespace

// Each 3D or 2D mesh takes a 4-byte word and a 16-byte entry; each stage takes four 4-byte words
// and a 64-byte matrix. A changed step in kwRenderLayoutBlock has to be matched here. The 64-bit
// arguments keep the products from wrapping at 32 bits.
uint64_t kwRenderTablesBytes(uint64_t n, uint64_t u, uint64_t d, uint64_t m) {
  return 1180 * n + 20 * d + 20 * m + 80 * u + 16;
}

// A null base returns 1 with only the counts recorded; tables larger than size return 0 and leave
// b.base null.
int kwRenderLayoutBlock(uint8_t* base, uint32_t size, uint32_t n, uint32_t u, uint32_t d, uint32_t m) {
  kwRenderBlock& b = kwBlock;
  b = kwRenderBlock();
  b.base = base;
  b.size = size;
  b.textureCount = n;
  b.stageCount = u;
  b.meshCount3D = d;
  b.meshCount2D = m;
  b.lastMesh3D = -1;
  b.lastMesh2D = -1;
  const uint64_t tables = kwRenderTablesBytes(n, u, d, m);
  if (!base) return 1;
  if (tables > size) {
    b.base = nullptr;
    return 0;
  }
  uint8_t* p = base;
  b.textureTable = p;
  p += 1180ull * n;
  b.displayListNames = reinterpret_cast<uint32_t*>(p);
  p += 4ull * d;
  b.meshTable3D = p;
  p += 16ull * d;
  b.meshWords2D = reinterpret_cast<uint32_t*>(p);
  p += 4ull * m;
  b.meshTable2D = p;
  p += 16ull * m;
  b.stageBoundRecord = reinterpret_cast<uint32_t*>(p);
  p += 4ull * u;
  b.stageBoundSlot = reinterpret_cast<uint32_t*>(p);
  p += 4ull * u;
  b.stageBindMode = reinterpret_cast<uint32_t*>(p);
  p += 4ull * u;
  b.stageCombineMode = reinterpret_cast<uint32_t*>(p);
  p += 4ull * u;
  // The matrices region is 64u + 16 bytes: its 16 spare bytes absorb the alignment.
  b.textureMatrices = reinterpret_cast<float*>(AlignStrictlyAfter(p));
  uint8_t* const tablesEnd = p + 64ull * u + 16;
  // Clears the tables but not the backup area, and has to come before the loop below, which writes
  // the non-zero slots and the identity matrices.
  std::memset(base, 0, static_cast<size_t>(tables));
  const uint64_t backupOffset = static_cast<uint64_t>(AlignStrictlyAfter(tablesEnd) - base);
  // What the tables leave becomes backup space, or none when it is under 65536 bytes. With a
  // 16-byte aligned base, one texture, one stage and no meshes, the tables take 1276 bytes and the
  // backup starts at 1280; a block of 100000 leaves 98724, trimmed to 98720 by the end check.
  uint64_t capacity = size - tables;
  if (capacity < 65536) capacity = 0;
  // Never past the end of the block.
  if (capacity > 0 && backupOffset + capacity > size) capacity = size > backupOffset ? size - backupOffset : 0;
  b.backupCapacity = static_cast<uint32_t>(capacity);
  b.backup = capacity ? base + backupOffset : nullptr;
  for (uint32_t stage = 0; stage < u; ++stage) {
    b.stageBoundSlot[stage] = 0xFFFFFFFFu;  // -1 as a 16-bit slot
    IdentityMatrix(b.textureMatrices + 16ull * stage);
  }
  return 1;
}

// A total that does not fit 32 bits returns 0 and leaves MemSize untouched.
int kwRenderMemSize(kwRenderConfig* config) {
  if (!config) return 0;
  const uint64_t tables = kwRenderTablesBytes(config->MaxTextureHandles, config->MaxUvChannels,
                                              config->MaxDisplayList, config->MaxDisplayList2D);
  if (tables > 0xFFFFFFFFull) {
    core_DebugPrint("\nrenderer: tables of %llu bytes do not fit a 32-bit block size",
                    static_cast<unsigned long long>(tables));
    return 0;
  }
  config->MemSize = static_cast<uint32_t>(tables);
  return 1;
}

int kwRenderInit(const kwRenderConfig* config) {
  if (!config) return 0;
  const uint64_t tables = kwRenderTablesBytes(config->MaxTextureHandles, config->MaxUvChannels,
                                              config->MaxDisplayList, config->MaxDisplayList2D);
  if (config->Base && tables > config->MemSize) {
    core_DebugPrint("\nrenderer: block of %u bytes is smaller than its tables (%llu bytes)",
                    config->MemSize, static_cast<unsigned long long>(tables));
    return 0;
  }

  kwGLLoadLibrary(kwGLLibraryName);
  static float savedRamp[768];
  static float workingRamp[768];
  kwGammaGet(savedRamp);
  kwGammaGet(workingRamp);
  kwGammaSet(1.0f);

  kwGLInfo& info = kwGLInfoGlobal;
  info = kwGLInfo();
  info.maxTextureHandles = config->MaxTextureHandles;
  info.maxCacheVerticeSize = config->MaxCacheVerticeSize;
  info.maxDisplayList = config->MaxDisplayList;
  info.maxDisplayList2D = config->MaxDisplayList2D;
  info.tablesBytes = config->MemSize;
  info.base = config->Base;
  info.maxUvChannels = config->MaxUvChannels;

  // The result can go unread: the size check above has already ruled out the one failing case. The
  // call resets all of kwBlock, so cacheVerticeSize must be stored after it.
  kwRenderLayoutBlock(config->Base, config->MemSize, config->MaxTextureHandles, config->MaxUvChannels,
                      config->MaxDisplayList, config->MaxDisplayList2D);
  kwBlock.cacheVerticeSize = config->MaxCacheVerticeSize;
  // The layout has zeroed the recorded combine modes, so the mask of stages set must be emptied
  // too; otherwise kwRenderResendState would send mode 0 for them.
  kwRenderForgetCombineModes();

  kwDisplay = kwDisplayRecord();
  kwDisplay.width = 4096;
  kwDisplay.height = 2048;
  kwDisplay.aspect = 0.75f;
  kwDisplay.aspectBase = 0.75f;
  kwInputSetDisplaySize(kwDisplay.width, kwDisplay.height);
  kwRenderState& s = kwRenderStateGlobal;
  s = kwRenderState();
  s.modeWord = 12;
  for (int i = 0; i < 16; i += 5) s.modelView[i] = s.projection[i] = 1.0f;
  info.caps2 = (3u << kwCaps2MeshPathShift);
  kwQuad = kwQuadState();
  kwFrameEffectMode = 0;

  // Fallbacks for the probe, which seeds its size queries with them, so a query the driver rejects
  // leaves the value in place.
  info.maxTextureWidth = info.maxTextureHeight = 1024;
  info.max3DWidth = info.max3DHeight = info.max3DDepth = 64;

  if (config->Base) {
    kwVertexStrideInit();
    kwTextureInitTable();
    kwMeshTablesClear();
  }

  info.tablesBytes = static_cast<uint32_t>(tables);
  kwGLProbed = 0;
  kwGLProbeDriver();
  kwRenderInitGlowParams();
  kwRenderInitTileTables();
  return 1;
}

// Matches by substring and case, so "llvmpipe (LLVM)" gives 1; a null text gives 0.
int kwGLIsSoftwareRenderer(const char* rendererText) {
  if (!rendererText) return 0;
  static const char* const kSoftware[] = {"llvmpipe", "softpipe", "swrast", "Software"};
  for (const char* word : kSoftware) {
    if (std::strstr(rendererText, word)) return 1;
  }
  return 0;
}

// The version holds the major number in its second byte, so 0x0104 prints as 1.4. With kwPathGL12,
// vendor Mesa and renderer llvmpipe, the line reads REF GL 1.2: -Mesa- certified 1.4 Specs:
// none.(llvmpipe). A renderer text of 128 characters or more is left out.
void kwGLFormatDescription(char* out, size_t size, int renderPath, const char* vendor,
                           const char* renderer, uint32_t glVersion) {
  if (!out || size == 0) return;
  const char* prefix = "";
  switch (renderPath) {
    case kwPathGL11: prefix = "REF GL 1.1: -"; break;
    case kwPathGL12: prefix = "REF GL 1.2: -"; break;
    case 2: prefix = "REF GL 1.3: -"; break;
    case kwPathVertexRange:
    case kwPathBufferObjects: prefix = "T&L: -"; break;
    default: break;
  }
  bool nvidia = false;
  if (renderPath == kwPathVertexRange && vendor) {
    char lower[256];
    size_t i = 0;
    for (; vendor[i] && i + 1 < sizeof lower; ++i)
      lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(vendor[i])));
    lower[i] = 0;
    nvidia = std::strstr(lower, "nvidia") != nullptr;
  }
  const char* label = nvidia ? "NV Ext" : "none";
  const unsigned major = (glVersion >> 8) & 0xFFu;
  const unsigned minor = glVersion & 0xFFu;
  char tail[256];
  if (renderer && std::strlen(renderer) < 128)
    std::snprintf(tail, sizeof tail, "- certified %u.%u Specs: %s.(%s) ", major, minor, label, renderer);
  else
    std::snprintf(tail, sizeof tail, "- certified %u.%u Specs: %s.", major, minor, label);
  // A long vendor text is cut so the whole line fits the field.
  std::snprintf(out, size, "%s%s%s", prefix, vendor ? vendor : "", tail);
}

void kwGLProbeDriver() {
  // Set on the global before the copy is taken, so the bit stays even when missing strings end the
  // probe early.
  kwGLInfoGlobal.caps1 |= kwCaps1Initialised;
  kwGLInfo copy = kwGLInfoGlobal;
  const char* vendor = reinterpret_cast<const char*>(kwGL.GetString(GL_VENDOR));
  const char* renderer = reinterpret_cast<const char*>(kwGL.GetString(GL_RENDERER));
  if (!vendor || !renderer) return;

  kwGLSoftwareRenderer = kwGLIsSoftwareRenderer(renderer);

  GLint v = copy.maxTextureWidth;
  kwGL.GetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
  copy.maxTextureWidth = copy.maxTextureHeight = v;
  v = copy.max3DWidth;
  kwGL.GetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &v);
  copy.max3DWidth = copy.max3DHeight = v;
  copy.max3DDepth = v < 1 ? 1 : v;
  v = copy.depthBits;
  kwGL.GetIntegerv(GL_DEPTH_BITS, &v);
  copy.depthBits = v;
  // One variable for both counts: a rejected unit query keeps the light count.
  v = 0;
  kwGL.GetIntegerv(GL_MAX_LIGHTS, &v);
  copy.caps1 = (copy.caps1 & ~kwCaps1LightsMask) | (static_cast<uint32_t>(CapCount(v)) << kwCaps1LightsShift);
  kwGL.GetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &v);
  uint32_t units = static_cast<uint32_t>(CapCount(v));
  if (kwRenderStateGlobal.renderPath == kwPathGL11) units = 0;
  copy.caps1 = (copy.caps1 & ~kwCaps1UnitsMask) | (units << kwCaps1UnitsShift);

  kwGLProbeTextureFormats(&copy);
  if (kwGLProbeCopySpeed())
    copy.caps1 |= kwCaps1SlowCopy;
  else
    copy.caps1 &= ~kwCaps1SlowCopy;
  if (kwGLIsExtensionSupported("GL_EXT_texture_edge_clamp")) kwGLEnums.wrap[1] = GL_CLAMP_TO_EDGE;

  kwGLFormatDescription(copy.description, sizeof copy.description, kwRenderStateGlobal.renderPath, vendor,
                        renderer, kwGLVersion);
  kwTracePrint("\n%s", copy.description);
  // Replaces the whole global, so anything written to kwGLInfoGlobal itself since the copy was
  // taken is lost; new probe results belong in the copy.
  kwGLInfoGlobal = copy;
  kwGLProbed = 1;
}

// Times an accumulation pass (a) against a clear plus a texture copy (b), and returns 1 when the
// copy takes at least half as long. With a at 4 ms, a b of 2 ms gives 1 and 1.9 ms gives 0.
int kwGLProbeCopySpeed() {
  // What the probe changes is put back as it was found, and its texture goes:
  // the probe runs at every window open.
  GLint alignment = 4, bound = 0;
  GLfloat accumClear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  kwGL.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  kwGL.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  kwGL.GetFloatv(GL_ACCUM_CLEAR_VALUE, accumClear);
  const GLboolean textured = kwGL.IsEnabled(GL_TEXTURE_2D);

  kwGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GLuint texture = 0;
  kwGL.GenTextures(1, &texture);
  kwGL.BindTexture(GL_TEXTURE_2D, texture);
  kwGL.Enable(GL_TEXTURE_2D);
  // Allocates the 512 by 512 storage before the clock starts, so the timed CopyTexSubImage2D only
  // has to fill it.
  kwGL.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 512, 512, 0);

  const double t0 = kwGL.GetTime();
  kwRenderClearAccum(0.0f, 0.0f, 0.0f, 0.0f);
  kwRenderClear(4);
  kwRenderAccum(0, 0.25f);
  kwRenderAccum(4, 1.0f);
  const double t1 = kwGL.GetTime();
  kwRenderClear(1);
  kwGL.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 512, 512);
  const double t2 = kwGL.GetTime();

  kwGL.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  kwGL.DeleteTextures(1, &texture);
  if (!textured) kwGL.Disable(GL_TEXTURE_2D);
  kwGL.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  kwRenderClearAccum(accumClear[0], accumClear[1], accumClear[2], accumClear[3]);
  const double a = t1 - t0;
  const double b = t2 - t1;
  return a * 0.5 <= b ? 1 : 0;
}
