// OpenGL renderer: window open, GL state kept in engine indices, switches,
// matrices and camera, immediate mode and quads, extension loading and the
// driver probe. Plain functions over the renderer's globals; main thread only,
// where the GL context is current. Results are 1 (done) and 0 (refused).
#pragma once

#include <cstdint>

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
// Probes the current GL context into kwGLInfoGlobal and prints the description.
// Without a context it only sets the initialised bit.
void kwGLProbeDriver();
// 1 when copying the screen into a texture is slow next to an accumulation
// pass, else 0. Needs a context; leaves 2D texturing on and a texture bound.
int kwGLProbeCopySpeed();

// ---------------------------------------------------------------------------
// Display and window

// The current display, seven words, filled by kwRenderGetDisplayInfo.
struct kwDisplayInfo {
  int32_t width;       // 0: display width in pixels
  int32_t height;      // 1: display height
  int32_t rowBytes;    // 2: colour bytes × window width
  int32_t colourBits;  // 3: 16, 24 or 32
  int32_t refresh;     // 4: hertz
  int32_t fullScreen;  // 5: 1 full screen, 0 window
  int32_t reserved;    // 6: always 0
};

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
// Reads GL_VIEWPORT into out[0..3] (x, y, width, height); nothing for null.
void kwRenderGetViewport(int* out);
// Presents the frame; noSync non-zero swaps without waiting for the blank.
void kwRenderSwapBuffers(int noSync);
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
// Turns one switch on / off by number (1-13; enable also 0, 14-16 orientation,
// 17-22 mesh path). Always 1; unknown numbers do nothing.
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
// Frame bracket

// Starts a frame: mode 0 plain, 1 grab, 2 re-apply state at the end, 3 grab
// and glow. Unbinds every stage and loads identity matrices (kept copies stay).
void kwRenderBeginFrame(int mode);
// Ends a frame: nothing in mode 0, else kwRenderResetState().
void kwRenderRestoreState();
// Runs the frame effect, re-applies the enable bits and the kept matrices.
void kwRenderResetState();

// Binds texture slot to a stage; a negative slot unbinds (-128: this stage,
// -255: the stage's record only).
void kwRenderBindTexture(int stage, int slot, int flag);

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
