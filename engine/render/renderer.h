// OpenGL renderer: window open, GL state kept in engine indices, switches,
// matrices and camera, immediate mode and quads, extension loading and the
// driver probe; the texture table with its backup copies, 2D meshes and their
// draw paths, texture-coordinate generation, frame effects and the gamma
// ramp. Plain functions over the renderer's globals; main thread only, where
// the GL context is current. Results are 1 (done) and 0 (refused); a texture
// or mesh is a slot number, -1 for none.
#pragma once

#include <cstdint>

#include "engine/framework/framework.h"

struct picPicture;

// ---------------------------------------------------------------------------
// Configuration and set-up

// The renderer's configuration from the target profile, ten words in order.
struct kwRenderConfig {
  uint32_t MaxTextureHandles;    // 0: texture records (n)
  uint32_t MaxUvChannels;        // 1: texture stages (u)
  uint32_t Reserved2;            // 2: always 0
  uint32_t MaxCacheVerticeSize;  // 3: vertex memory for the vertex-range path
  uint32_t MaxDisplayList;       // 4: 3D mesh slots (d)
  uint32_t MaxDisplayList2D;     // 5: 2D mesh slots (m)
  uint32_t Reserved6;            // 6: always 0
  uint32_t Reserved7;            // 7: always 0
  uint32_t MemSize;              // 8: block bytes (kwRenderMemSize writes the tables' share)
  uint8_t* Base;                 // 9: start of the block; may be null (no tables then)
};

// Writes config->MemSize = 1180n + 20d + 20m + 80u + 16. 1; 0 for null.
int kwRenderMemSize(kwRenderConfig* config);
// Sets the renderer up over config's block (the caller owns the block and keeps
// it alive). Loads the GL library, resets every state word. 1; 0 for null.
int kwRenderInit(const kwRenderConfig* config);

// The renderer as start-up sees it (engine/framework/framework.h): the memory
// plan, then the set-up, with the fatal message of a failed set-up.
struct kwModuleHooks;
extern const kwModuleHooks kwRenderModule;
// The configuration from the target profile; kwRenderMemSize over it.
void kwRenderPlanMemory();
// The planned size plus the profile's extra texture memory, taken from the
// banks that carry kwCONTAINER_RASTERISER, then kwRenderInit. 1 on success, 0
// on failure (no memory or the renderer refused).
int kwRasteriserSetup();
// The frame clock's two load bars over the frame (loads as fractions of a
// frame), the renderer's flags and state kept.
void kwRenderDrawLoadBars(float loadA, float loadB, const kwDisplayInfo* display);
// Probes the current GL context into kwGLInfoGlobal and prints the description.
// Without a context it only sets the initialised bit.
void kwGLProbeDriver();
// 1 when copying the screen into a texture is slow next to an accumulation
// pass, else 0. Needs a context; leaves the unpack alignment, 2D texturing,
// the bound 2D texture and the accumulation clear colour as it found them and
// deletes the texture it copied into.
int kwGLProbeCopySpeed();

// ---------------------------------------------------------------------------
// Display and window

// kwDisplayInfo (the current display, seven words) is the frame clock's, in
// engine/framework/frame_clock.h.

// Opens (or reopens) the window with its GL context, picks the render path and
// puts GL into the starting state. 1 on success; 0 for a size below 1, a
// window asked before kwRenderInit, bad colour bits (old window kept then), or
// a window or full-screen mode that could not be opened (no window then).
int kwRenderOpen(int width, int height, int colourBits, int refresh, int fullScreen);
// Fills *out; nothing for null.
void kwRenderGetDisplayInfo(kwDisplayInfo* out);
// The display's reported aspect (height / width of the drawing area).
float kwRenderGetAspect();
// *outX = display width × x, *outY = display height × y; nothing unless both
// pointers are non-null.
void kwRenderScaleToScreen(float* outX, float* outY, float x, float y);
// glScissor and glViewport with one rectangle; keeps its size and tile counts.
void kwRenderSetViewport(int x, int y, int width, int height);
// The one place a new window size arrives (the window library's size callback,
// registered by kwRenderOpen): the picture keeps the proportions of the window
// as opened, scaled to fit whole and centred between black bands, and the
// pointer's inside test covers the new window. A resize is a change of what
// the window shows (kwRenderChangeCount). Sizes below 1 (an iconified window)
// and the size it has are ignored.
void kwRenderWindowResized(int width, int height);
// Where the picture is drawn in the window, in pixels from the window's top
// left: out[0..3] = x, y, width, height (the display's own size before a window
// opens). The pointer is converted from it; nothing for null.
void kwRenderGetDrawingArea(int* out);
// The GL viewport rectangle (x, y from the bottom, width, height) over the
// drawing area, or over the whole window (for clearing the bands too).
void kwRenderGetDrawingViewport(int* out);
void kwRenderGetWindowViewport(int* out);
// Reads GL_VIEWPORT into out[0..3] (x, y, width, height); nothing for null.
void kwRenderGetViewport(int* out);
// Presents the frame; noSync non-zero swaps without waiting for the blank.
// While the back buffer is kept (kwRenderKeepBackBuffer) on the software
// renderer, a window that can copies its back buffer out instead of swapping,
// only the present area when one is set; the area is forgotten at each present.
void kwRenderSwapBuffers(int noSync);
// On: presents keep the back buffer where the window can (see above). Off
// (the default): presents swap.
void kwRenderKeepBackBuffer(int on);
// 1 when the back buffer still holds the picture last presented: presents
// copy it out, or the last swap left a buffer of age 1. 0 when not known.
int kwRenderBackBufferKept();
// What the next present must show: `count` rectangles, four ints each (x, y
// from the bottom, width, height); none, or more than kwPresentAreasMost:
// the whole window.
enum { kwPresentAreasMost = 8 };
void kwRenderSetPresentAreas(const int* rects, int count);
// Until null, every scissor GL receives is cut to the rectangle (x, y from
// the bottom, width, height) and the scissor test stays on: nothing outside
// it is drawn or cleared. The engine's own scissor switch and rectangle are
// kept and given back to GL at null.
void kwRenderSetDrawingClip(const int* rect);
// Counts what changes the picture outside the drawing calls of a frame:
// textures made, updated, reloaded or released, meshes made, stored or freed,
// the window opened, exposed or resized. A frame drawn with the same calls as
// the last one looks the same only while this count stays.
uint32_t kwRenderChangeCount();
// Bit 0 colour, bit 1 depth, bit 2 accumulation: one glClear per bit, in order.
void kwRenderClear(int bits);
void kwRenderClearAccum(float r, float g, float b, float a);
// Every switch of kwRenderSetFlags on and then off, in GL and in the bits.
void kwRenderReapplyFlags();

// ---------------------------------------------------------------------------
// Render state (the renderer never reads state back from GL)

// Enable bits (kwRenderGetFlags / kwRenderSetFlags).
enum : uint32_t {
  kwFlagBlend = 0x2,
  kwFlagCull = 0x4,
  kwFlagFog = 0x8,
  kwFlagScissor = 0x10,
  kwFlagDepthTest = 0x20,
  kwFlagDepthWrite = 0x40,
  kwFlagAlphaTest = 0x80,
  kwFlagEngine8 = 0x100,   // switch 8, read by the draw paths
  kwFlagEngine9 = 0x200,   // switch 9
  kwFlagLighting = 0x400,  // with GL_COLOR_MATERIAL
  kwFlagNormals = 0x800,   // switch 13: draw face normals
  kwFlagEngine10 = 0x2000, // switch 10
  kwFlagEngine11 = 0x4000, // switch 11
};

// Mode word fields.
enum : uint32_t {
  kwModeOrientationMask = 0x3,         // bits 0-1
  kwModeMeshPathShift = 2,             // bits 2-4
  kwModeMeshPathMask = 0x7u << 2,
  kwModeDepthFuncShift = 6,            // bits 6-8
  kwModeDepthFuncMask = 0x7u << 6,
  kwModeBlendSrcShift = 9,             // bits 9-12
  kwModeBlendSrcMask = 0xFu << 9,
  kwModeBlendDstShift = 13,            // bits 13-16
  kwModeBlendDstMask = 0xFu << 13,
  kwModeShadeShift = 17,               // bit 17
  kwModeShadeMask = 0x1u << 17,
};

// Render paths.
enum : int32_t {
  kwPathGL11 = 0,         // plain OpenGL 1.1
  kwPathGL12 = 1,         // lock arrays and multitexture present
  kwPathVertexRange = 3,  // vertex-array range
  kwPathBufferObjects = 4 // ARB vertex buffer objects
};

struct kwRenderState {
  uint32_t enableBits;          // which switches are on; 0 at start
  uint32_t modeWord;            // packed indices (above); 12 at start
  int32_t renderPath;           // kwPath*
  float modelView[16];          // last modelview loaded, column order
  float projection[16];         // last projection loaded
  float clearColour[4];         // alpha, red, green, blue
  uint32_t clearColourPacked;   // a << 24 | r << 16 | g << 8 | b
  float clearDepth;
  int32_t shadeIndex;           // last index given to each setter, for the reopen
  int32_t depthFuncIndex;
  int32_t blendSrcIndex;
  int32_t blendDstIndex;
  uint32_t stateSetMask;        // which of the setters above have been called
  int32_t primitiveOpen;        // 1 between kwRenderBegin and kwRenderEnd
  float camHalfX;               // kwFovToTan's near × tan(fov / 2)
  float camHalfY;               // and that × aspect
};

// Engine index → GL value. Two entries change at run time: filter[1] and wrap[1].
struct kwGLEnumTables {
  uint32_t shadeModel[2];
  uint32_t blendFactor[9];
  uint32_t texEnv[8];
  uint32_t filter[2];
  uint32_t depthFunc[8];
  uint32_t primitive[7];
  uint32_t wrap[2];
  uint32_t accumOp[5];
};

// Driver information, cleared by kwRenderInit, filled by kwGLProbeDriver.
struct kwGLInfo {
  char description[256];
  uint32_t maxTextureHandles;   // configuration copy
  uint32_t maxCacheVerticeSize;
  uint32_t maxDisplayList;
  uint32_t maxDisplayList2D;
  uint32_t tablesBytes;         // T once laid out; the block size before
  uint8_t* base;
  uint32_t maxUvChannels;
  int32_t maxTextureWidth;      // 1024 before a probe
  int32_t maxTextureHeight;
  int32_t max3DWidth;           // 64 before a probe
  int32_t max3DHeight;
  int32_t max3DDepth;
  int32_t depthBits;
  uint32_t vertexRangeSize;
  uint32_t vertexArenaUsed;
  uint32_t caps1;               // bit 2 slow copy, 3 initialised, 4-6 lights, 11-13 units
  uint32_t caps2;               // 10-11 palette, 17 DXT1, 18-20 mesh path, 21-22 orientation
  uint32_t frameStats[8];       // per-frame counters, cleared by kwRenderBeginFrame
  uint32_t textureCount;
  uint32_t textureMemory;
  uint32_t textureBackupUsed;
};

enum : uint32_t {
  kwCaps1SlowCopy = 0x4,
  kwCaps1Initialised = 0x8,
  kwCaps1LightsShift = 4,
  kwCaps1LightsMask = 0x7u << 4,
  kwCaps1UnitsShift = 11,
  kwCaps1UnitsMask = 0x7u << 11,
  kwCaps2MeshPathShift = 18,
  kwCaps2MeshPathMask = 0x7u << 18,
  kwCaps2OrientationShift = 21,
  kwCaps2OrientationMask = 0x3u << 21,
};

extern kwRenderState kwRenderStateGlobal;
extern kwGLEnumTables kwGLEnums;
extern kwGLInfo kwGLInfoGlobal;
extern int kwGLSoftwareRenderer;  // 1 on a software rasteriser (read by kwRenderOpen)
extern int kwGLProbed;            // 1 once a probe has completed

// The enable bits.
uint32_t kwRenderGetFlags();
// Sets every switch from a saved copy of the enable bits.
void kwRenderSetFlags(uint32_t bits);
// The render switches by number.
enum kwRenderSwitch {
  kwSwitchAll = 0,  // enable only: every enable bit off, the flags applied again
  kwSwitchScissor = 1,
  kwSwitchCull = 2,
  kwSwitchDepthTest = 3,
  kwSwitchDepthWrite = 4,
  kwSwitchBlend = 5,
  kwSwitchFog = 6,
  kwSwitchAlphaTest = 7,
  kwSwitchEngine8 = 8,  // engine-only bits (kwFlagEngine8...), read by the draw paths
  kwSwitchEngine9 = 9,
  kwSwitchEngine10 = 10,
  kwSwitchEngine11 = 11,
  kwSwitchLighting = 12,  // with GL_COLOR_MATERIAL; enabled only above the GL 1.1 path
  kwSwitchNormals = 13,
  // Enable only: the display orientation 0, 1 or 2 (the window reopens).
  kwSwitchOrientation0 = 14,
  kwSwitchOrientation1 = 15,
  kwSwitchOrientation2 = 16,
  // Enable only: the mesh path.
  kwSwitchMeshDisplayLists = 17,    // path 1
  kwSwitchMeshArrays = 18,          // path 2
  kwSwitchMeshImmediate = 19,       // path 0
  kwSwitchMeshVertexRange = 20,     // path 3 over vertex-array range
  kwSwitchMeshBufferObjects = 21,   // path 3 over buffer objects, else path 4
  kwSwitchMeshNone = 22,            // path 4: meshes are not drawn
};
// Turns one switch on / off by number (kwRenderSwitch). Always 1; unknown
// numbers do nothing.
int kwRenderEnable(int which);
int kwRenderDisable(int which);

void kwRenderSetShadeModel(int index);                       // 0 flat, 1 smooth
void kwRenderSetClearColor(float a, float r, float g, float b);  // 0..1, clamped in the packed copy
void kwRenderSetClearColorRGBA(uint32_t packed);             // a << 24 | r << 16 | g << 8 | b
void kwRenderSetClearDepth(float depth);
void kwRenderSetDepthFunc(int index);                        // 0 never .. 7 always
void kwRenderSetBlendFunc(int source, int destination);     // 0 one, 4 src alpha, 5 1-src alpha ...
void kwRenderSetTexCombine(int stage, int mode);             // 0 replace, 1 modulate, 2/3 ×2/×4, 4 add, 5/6 ×2/×4, 7 blend
void kwRenderAccum(int operation, float value);              // 0 accum, 1 load, 2 add, 3 mult, 4 return
// glFlush on the buffer-object path, glFinish on the others.
void kwRenderFinish();
// glFinish: returns once everything sent has been drawn.
void kwRenderWaitForDrawing();
// The low byte as a signed byte over 127 (over 128 when value is negative).
float kwByteToUnit(int value);
// Tangent from the engine's sine table; the largest float where the cosine is 0.
float kwTanFromTable(float radians);

// ---------------------------------------------------------------------------
// Matrices (16 floats, OpenGL column order)

void kwRenderLoadModelView(const float* m);   // also kept; leaves GL_MODELVIEW selected
void kwRenderLoadProjection(const float* m);  // also kept; leaves GL_PROJECTION selected
// The kept projection; the address never changes.
float* kwRenderGetProjection();
void kwRenderMultFrustum(float left, float right, float bottom, float top, float nearZ, float farZ);
void kwRenderMultOrtho(float left, float right, float bottom, float top, float nearZ, float farZ);
// 2D projection with identity modelview; angle 0 means -90 (used only in the
// exchanged orientation at full screen). Returns kwRenderGetProjection().
float* kwRenderSetOrtho(float left, float right, float bottom, float top, float nearZ, float farZ,
                        float angle);
// The projection kwRenderSetOrtho would keep, into out; nothing is loaded.
void kwRenderOrthoProjection(float* out, float left, float right, float bottom, float top, float nearZ, float farZ,
                             float angle);
// Keeps the camera half-extents near × tan(fov / 2) and that × aspect.
void kwFovToTan(float fovDegrees, float nearZ, float aspect);
// Perspective camera with lens shift and a parallax focus plane (focus 0: none).
// The first four arguments are not read. Start matrices may be null
// (identity). Returns kwRenderGetProjection().
float* kwRenderSetCamera(float unused0, float unused1, float unused2, float unused3, float nearZ,
                         float farZ, float fovDegrees, float aspect, const float* modelViewStart,
                         const float* projectionStart, float shiftX, float shiftY, float cameraX,
                         float cameraY, float focus);

// ---------------------------------------------------------------------------
// Immediate mode and quads. Primitive kinds: 0 points, 1 lines, 2 triangles,
// 3 strip, 4 fan, 5 triangles, 6 quads. Outside a primitive the vertex calls
// record into the current mesh instead.

// Opens a primitive; matrix (may be null) is multiplied onto the kept modelview.
// A primitive still open is closed first.
void kwRenderBegin(int kind, const float* matrix = nullptr);
void kwRenderColor(float a, float r, float g, float b);  // alpha first
void kwRenderNormal(float x, float y, float z);
void kwRenderTexCoord(int stage, float s, float t);
void kwRenderVertex(float x, float y, float z);
// Closes the open primitive and pops its matrix; nothing when none is open.
void kwRenderEnd();
// Colour of the next corner (cursor moves on, four corners).
void kwRenderSetQuadColor(float a, float r, float g, float b);
// Texture rectangle of stage 0 or 1; others are refused.
void kwRenderSetQuadTexCoords(int stage, float s0, float t0, float s1, float t1);
// Emits (x0,y0) (x1,y0) (x0,y1) (x1,y1) as a strip; za, zb run down the first
// column, zc, zd the second. Resets the stage count and the corner cursor.
void kwRenderQuad(float x0, float y0, float x1, float y1, float za, float zb, float zc, float zd);

// ---------------------------------------------------------------------------
// Frame bracket, screen effects and gamma

// Starts a frame: mode 0 plain, 1 grab, 2 re-apply state at the end, 3 grab
// and glow (as mode 2 while the tile textures are missing). Unbinds every
// stage and loads identity matrices (kept copies stay).
void kwRenderBeginFrame(int mode);
// Ends a frame: nothing in mode 0, else kwRenderResetState().
void kwRenderRestoreState();
// Runs the frame effect, re-applies the enable bits and the kept matrices.
void kwRenderResetState();
// Copies the viewport's 256-pixel tiles into the grab tiles and clears the
// frame (modes 1 and 3 only).
void kwRenderGrabScreen();
// The glow: shrinks the frame to an eighth, blurs it back with weighted passes
// and adds it over the grab.
void kwRenderApplyGlow();
// One blur pass of the eighth-size copy, shifted by (dx, dy) units and by
// (du, dv) in texture space.
void kwRenderGlowPass(float weight, float dx, float dy, float du, float dv);
// Every tile-table entry to -1 (no texture).
void kwRenderInitTileTables();
// Creates the 256 x 256 tile textures the grab and glow need for the current
// viewport (after the window has opened, again after every reopen). 1 when
// every tile has a texture; 0 when the table or the picture buffer is too small.
int kwRenderCreateTileTextures();
// Reads the desktop's gamma ramp into ramp[768] (red, green, blue, 256 each,
// 0..65535); nothing for null or when the display has none.
void kwGammaGet(float* ramp);
// Writes a linear ramp i x gamma x 257 (clamped to 65535) to the display; the
// desktop's own ramp is saved before the first change.
void kwGammaSet(float gamma);
// Puts the saved desktop ramp back (also run at exit); nothing when none was saved.
void kwGammaRestore();

// ---------------------------------------------------------------------------
// Textures. A texture is a slot of the fixed table; -1 means none or failure.

// kwTextureCreate's format argument: what the caller's pixels are.
enum kwTextureFormat : int32_t {
  kwTexFormatPal4 = 0,      // 0, 1: 4-bit palette indices, two a byte
  kwTexFormatPal4b = 1,
  kwTexFormatPal8 = 2,      // 8-bit palette indices
  kwTexFormatGrey8 = 3,     // 3, 4: 8-bit grey
  kwTexFormatGrey8b = 4,
  kwTexFormat555 = 5,       // 15-bit colour
  kwTexFormat565 = 6,       // 16-bit colour
  kwTexFormatArgb32 = 7,    // 7, 8: 32-bit colour, bytes B, G, R, A
  kwTexFormatArgb32b = 8,
  kwTexFormatDxt1 = 15,
  kwTexFormatDxt3 = 16,
  kwTexFormatDxt5 = 17,
  kwTexFormatPvrtc2 = 18,
  kwTexFormatPvrtc4 = 19,
  kwTexFormatEtc1 = 20,
  kwTexFormatPal8Volume = 22,  // 8-bit indices; the only format allowed with a depth above 1
};

// How a record's texels went to GL (kwTextureRec::storedFormat).
enum kwTextureStoredFormat : int32_t {
  kwStoredIndex4 = 0,   // GL_COLOR_INDEX4_EXT, 16-entry table; 8 bits a texel kept
  kwStoredAlpha4 = 1,   // alpha from 4-bit values; 4 bits kept
  kwStoredIndex8 = 2,   // GL_COLOR_INDEX8_EXT, 256-entry table
  kwStoredLuminance = 3,
  kwStoredAlpha8 = 4,
  kwStoredRgb5A1 = 5,   // from 32-bit data (the copy keeps 32 bits)
  kwStoredRgba = 8,     // GL_RGBA, or opaque RGB (see storedUncompressed)
  kwStoredDxt1 = 15,
  kwStoredDxt3 = 16,
  kwStoredDxt5 = 17,
  kwStored3DIndex8 = 22,  // 21 and above: 3D textures
  kwStored3DRgb5A1 = 23,
  kwStored3DRgba = 24,
};

// kwTextureMakeFlags bits (the flags argument of kwTextureCreate).
enum : int32_t {
  kwTexFlagAlpha = 0x1,      // single-channel alpha texture
  kwTexFlagHalves = 0x2,     // two square halves, each its own GL texture
  kwTexFlagCube = 0x4,       // six square faces, +Z -Y -Z -X +Y +X from the top
  kwTexFlagDepthCopy = 0x8,  // texels copied from the frame buffer's depth
  kwTexFlagKeep4 = 0x10,     // kept in the record only
  kwTexFlagKeep5 = 0x20,     // kept; also marks the record compressed
};

// Record flag word bits.
enum : uint16_t {
  kwTexLocked = 0x1,
  kwTexCompressed = 0x2,
  kwTexInUse = 0x4,
  kwTexAlpha = 0x40,
  kwTexUploaded = 0x80,
  kwTexHalves = 0x100,
  kwTexCube = 0x200,
  kwTexDepthCopy = 0x400,
  kwTexKeep4 = 0x800,
};

// One texture record, 1180 bytes a slot in the renderer block (4-byte packed).
#pragma pack(push, 4)
struct kwTextureRec {
  uint8_t palette[1024];      // 256 RGB triples from the start, for stored formats of 8 bits or less
  int32_t storedFormat;       // kwTextureStoredFormat
  uint8_t bitsPerTexel;       // 4, 8, 16 or 32: sizes the backup copy
  uint16_t width;             // texels after power-of-two sizing
  uint16_t height;            // all six faces / both halves
  uint16_t depth;             // layers (3D only above 1)
  uint8_t* backup;            // copy in the backup area, or null
  uint16_t flags;             // kwTex* bits above
  int32_t wrapS, wrapT;       // wrap table indices
  int32_t minFilter, magFilter;  // filter table indices
  char name[95];              // file-name part of the creation name
  uint8_t storedUncompressed; // stored format 8: 1 went as GL_RGBA, 0 as opaque RGB
  uint32_t glName;
  uint16_t slot;
  int16_t useCount;
  uint32_t glName2;           // a halves texture's second half (0 otherwise)
  uint8_t reserved[8];
};
#pragma pack(pop)
static_assert(sizeof(kwTextureRec) == 1180, "a texture record is 1180 bytes of the renderer block");

// What kwTextureLock hands out: the record's leading fields, its name and GL name.
struct kwTextureInfo {
  uint8_t palette[1024];
  int32_t storedFormat;
  uint8_t bitsPerTexel;
  uint16_t width, height, depth;
  uint8_t* backup;
  uint16_t flags;
  const char* name;  // the record's own name (valid while the slot is in use)
  uint32_t glName;
};

// Frame statistics words of kwGLInfo.
enum { kwStatBinds = 0, kwStatHighestStage = 1 };

// Bit n set when argument n + 1 is non-zero.
int kwTextureMakeFlags(int alpha, int halves, int cube, int depthCopy, int keep4, int keep5);
// Creates a texture from pixels (null: bytes of 0xFF) of a kwTextureFormat,
// or shares the in-use one with the same file-name part (one more use).
// palette is 256 RGB triples or null; keepCopy keeps a backup for reopens.
// Slot, or -1 (null name, size below 1, refused format, 3D without format 22,
// pixels larger than the picture buffer, full table, failed upload).
int kwTextureCreate(const void* pixels, int width, int height, int format, const char* name, int minFilter,
                    int magFilter, int wrapS, int wrapT, int flags, int depth, const uint8_t* palette,
                    int keepCopy);
// Slot of the in-use record named name (exact), or -1; addUse adds a use.
int kwTextureFindByName(const char* name, int addUse);
// The lowest free slot, or -1; compacts the backup area first when needed.
int kwTextureFindFree();
// One use less; at 0 the record is freed and its GL texture deleted. Slots out
// of range and records not in use are ignored.
void kwTextureRelease(int slot);
// Fills *out and sets the locked mark: 1; 0 for a slot out of range or null out.
int kwTextureLock(int slot, kwTextureInfo* out);
void kwTextureUnlock(int slot);
// The record of a slot, or null out of range (valid for the whole run).
kwTextureRec* kwTextureGetRec(int slot);
// Binds a slot to a stage with a texgen mode (0 none, 3 cube reflection); a
// negative or out-of-range slot unbinds the stage and every stage above it.
// Stages at or past the driver's units are ignored (stage 0 on plain GL 1.1).
void kwRenderBindTexture(int stage, int slot, int mode);
// Copies m into the stage's texture matrix with element 15 = 1; nothing for null.
void kwRenderSetStageTexMatrix(int stage, const float* m);
// Replaces a texture's texels from the frame-buffer rectangle at (x, y).
// Negative or out-of-range slots do nothing.
void kwTextureCopyFromScreen(int slot, int x, int y, int width, int height);
// Clears the table, the backup area and the stage state.
void kwTextureInitTable();
// Copies the record's texels from pic into the backup area: the copy's
// address, or null when the area has no room (the record then has no copy).
uint8_t* kwTextureBackupKeep(kwTextureRec* rec, const picPicture* pic);
// Closes the gaps freed records left in the backup area.
void kwTextureBackupCompact();
// Sets the texture-format bits of info's second capability word.
void kwGLProbeTextureFormats(kwGLInfo* info);

// Upload (kwTextureCreate's second half). pic is converted and resized in
// place. 1, or 0 when a conversion, a resize or the 3D entry point fails.
int kwTextureUpload(kwTextureRec* rec, picPicture* pic, int flags, int keepCopy);
// Power-of-two sizes: nearest of 32..8192 (halfway up); largest of 32..8192
// not above n (1 below 32); nearest of 1..8192 for depths.
int kwTexNearestPow2(int n);
int kwTexFloorPow2(int n);
int kwTexDepthPow2(int n);
// The variants, each with the record's GL name bound and sizes final: 1, or 0
// when a conversion failed. A picture format a variant does not take uploads
// nothing and still gives 1.
int kwTextureUpload2D(kwTextureRec* rec, picPicture* pic, int flags);
int kwTextureUploadFlagged(kwTextureRec* rec, picPicture* pic);
int kwTextureUploadHalves(kwTextureRec* rec, picPicture* pic);
int kwTextureUploadCube(kwTextureRec* rec, picPicture* pic);
int kwTextureUpload3D(kwTextureRec* rec, picPicture* pic);

// Re-creates every kept texture in a new context (kwRenderOpen calls it);
// records without a copy get GL name 0.
void kwTextureReloadAll();
// One record from its backup copy; newName 0 rebinds the record's own name.
void kwTextureReload2D(kwTextureRec* rec, int newName);
void kwTextureReloadAlpha(kwTextureRec* rec);
void kwTextureReloadHalves(kwTextureRec* rec);
void kwTextureReloadCube(kwTextureRec* rec);
void kwTextureReload3D(kwTextureRec* rec);
// Data formats of kwTextureUpdate: 0 4-bit, 1 4-bit widened to bytes, 2 8-bit
// indices, 3 and 4 bytes, 5 16-bit, 7 24-bit B, G, R (magenta keyed), 8 32-bit,
// 15 DXT1 blocks.
// Replaces the rectangle (x, y, w, h) of a texture, clipped to it: first the
// backup copy (rows at the copy's stride), then GL. palette: 16 or 256 RGB
// triples or null. Nothing for a bad slot, null data, or data whose texel size
// does not fit the texture (a debug line says so). reserved is not read.
void kwTextureUpdate(int slot, int x, int y, int w, int h, const void* data, int dataFormat, int minFilter,
                     int magFilter, int wrapS, int wrapT, int reserved, const uint8_t* palette);
void kwTextureUpdateEntry(int slot, int x, int y, int w, int h, const void* data, int dataFormat, int minFilter,
                          int magFilter, int wrapS, int wrapT, int reserved, const uint8_t* palette);
// The GL side of an update: rows of w texels from data, by the record's stored
// format (the data format is not read).
void kwTextureSubImage(kwTextureRec* rec, int x, int y, int w, int h, const void* data, const uint8_t* palette,
                       int dataFormat);
void kwTextureSubImageAlpha(kwTextureRec* rec, int x, int y, int w, int h, const void* data, int dataFormat);

// ---------------------------------------------------------------------------
// Meshes. A 2D mesh is recorded once into the caller's buffer of 24-byte
// vertices through the vertex calls above (outside a primitive) and drawn
// with kwRenderDrawMesh. The caller keeps the buffer alive while the slot is in use.

// One 2D vertex as recorded.
struct kwMeshVertex2D {
  int16_t x, y;
  uint8_t red, green, blue, alpha;
  float st[2][2];  // s, t of stages 0 and 1
};
static_assert(sizeof(kwMeshVertex2D) == 24, "2D vertices are 24 bytes");

// Mesh record flag bits.
enum : uint16_t {
  kwMeshColours = 0x1,
  kwMeshNormals = 0x2,
  kwMeshTexCoords = 0x4,
  kwMeshStageShift = 3,          // bits 3-5: stage count
  kwMeshStageMask = 0x7u << 3,
  kwMeshIndexed = 0x40,
  kwMeshStored = 0x80,           // a buffer object holds a copy
  kwMeshInUse = 0x100,
  kwMeshStatic = 0x200,
  kwMeshPathShift = 10,          // bits 10-12: mesh path when begun
  kwMeshPathMask = 0x7u << 10,
  kwMesh2D = 0x2000,
};

// Starts recording vertexCount vertices into vertices (the caller's buffer of
// vertexCount x 24 bytes). Slot, or -1 (null buffer, a primitive open, no free
// slot). Recording stops at vertexCount vertices.
int kwMeshBegin(void* vertices, int vertexCount, int isStatic);
// The write position back to the start of the current mesh.
void kwMeshRewind();
// Sets the slot's vertices; a static mesh on the buffer-object path is also
// stored in a buffer object. Free or out-of-range slots are ignored.
void kwMeshUpload(int slot, void* vertices);
// Frees the slot and deletes its buffer object. Out of range: nothing.
void kwMeshFree(int slot);
// Stores every static mesh again (new context or render path).
void kwMeshUploadAll();
// The next free 2D slot (the one after the last handed out first), or -1.
int kwMeshFindFree();
// Zeroes both mesh tables.
void kwMeshTablesClear();
// Fills the 3D vertex-size tables (20 + 8n and 24 + 8n bytes, n = 0..7 stages).
void kwVertexStrideInit();
// 3D slot: sets vertices and indices (indexed flag) and stores a static mesh
// on the buffer-object path (44-byte vertices). Out of range: nothing.
void kwMeshAllocVertices(int slot, void* vertices, void* indices);

// Draws vertices first .. first + count - 1 (clipped to the mesh) of 2D mesh
// slot with primitive kind under matrix (multiplied onto the modelview; null:
// none), through the draw routine of the current mesh path. Free or
// out-of-range slots draw nothing.
void kwRenderDrawMesh(int mesh, int first, int count, int kind, const float* matrix);
// Fills the draw-function table from the render path and the unit count.
void kwRenderSelectDrawPaths();
// The routes, each (slot, kind, first, count) on a checked slot.
void kwDrawMeshImmediate(int mesh, int kind, int first, int count);
void kwDrawMeshArrays(int mesh, int kind, int first, int count);
void kwDrawMeshVertexRange(int mesh, int kind, int first, int count);
void kwDrawMeshBuffers(int mesh, int kind, int first, int count);

// ---------------------------------------------------------------------------
// Texture-coordinate generation and the 3D mesh table

// Puts a stage's generation mode (0 own matrix, 1 planar, 2 untouched, 3 cube
// reflection) and texture matrix into GL before its coordinates are used.
void kwRenderSetTexGen(int stage);
// Switches the stage's generation off again; leaves the texture matrix selected.
void kwRenderEndTexGen(int stage);
// The sources of modes 1 and 3: a 3 x 4 projection (rows of 4) and a camera
// rotation (16 floats). Null keeps the current one; both start as identities.
void kwRenderSetTexGenSources(const float* projection3x4, const float* cameraRotation);
// Compiles every 3D mesh in use into a display list. 1.
int kwDisplayListCompile();
// Deletes the compiled display lists.
void kwDisplayListDelete();
// On the buffer-object path, deletes the 3D meshes' buffer objects.
void kwVertexBuffersDelete();

// ---------------------------------------------------------------------------
// Vector and matrix helpers

// Packs a unit float into a signed byte (low 8 bits of the result), clamped.
int kwFloatToByte(float f);
// dst's three axis columns = src's × scale[0..2]; dst may be src.
void kwVecScale3(float* dst, const float* src, const float* scale);
// Normalises v[0..2] in place to the tables' 12-bit accuracy.
void kwVecNormalize(float* v);
// Inverts m in place; a singular matrix is left unchanged.
void kwMatrixInvert(float* m);
// out = a x b (column order); out may alias a or b.
void kwMatrixMultiply(float* out, const float* a, const float* b);

// ---------------------------------------------------------------------------
// GL extensions

enum { kwGLExtensionCount = 393, kwGLExtensionNameSize = 64 };

extern uint32_t kwGLVersion;  // 0x101, or 0x102 once the GL 1.2 entry points are in
extern char kwGLExtensionNames[kwGLExtensionCount][kwGLExtensionNameSize];

// Builds the catalogue, loads the GL library by file name, version word 0x101.
void kwGLLoadLibrary(const char* fileName);
void kwGLInitExtensionNames();
// 1 when the driver lists name as a whole word, else 0 (empty or blank: 0).
int kwGLIsExtensionSupported(const char* name);
// flags[i] = 1 when catalogue entry i is listed; nothing for null. 393 bytes.
void kwGLGetExtensionFlags(uint8_t* flags);
// Fetches the GL 1.2 entry points; kwGLVersion tells the outcome.
void kwGLLoadExtensions();
// Fetches program and buffer-object entry points; 1 when buffer objects are usable.
int kwGLLoadProgramExtensions();
