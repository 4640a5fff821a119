// The renderer's private globals shared by its source files: the display
// record, the block layout, the quad state, and the hooks into the texture,
// mesh, draw-path and frame-effect code that come later.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/render/renderer.h"

// The current display (rewritten by every successful kwRenderOpen).
struct kwDisplayRecord {
  uint16_t width;        // logical size after the orientation rules
  uint16_t height;
  uint8_t colourBits;
  uint8_t refresh;
  uint16_t rowBytes;
  uint16_t flags;        // bit 3 window; bits 4-5 the orientation at opening
  int32_t windowWidth;   // of the opened window, to centre the drawing area
  float aspectBase;
  float aspect;          // kwRenderGetAspect
  int32_t viewportWidth;
  int32_t viewportHeight;
  uint32_t tileColumns;  // 256-pixel tiles covering the viewport, rounded up
  uint32_t tileRows;
  uint32_t eighthColumns;  // the same for an eighth of the viewport
  uint32_t eighthRows;
};

enum : uint16_t { kwDisplayWindowFlag = 0x8 };

extern kwDisplayRecord kwDisplay;

// Regions of the renderer block laid out by kwRenderInit (all null without a block).
struct kwRenderBlock {
  uint8_t* base;
  uint32_t size;
  uint32_t textureCount;     // n
  uint32_t stageCount;       // u
  uint32_t meshCount3D;      // d
  uint32_t meshCount2D;      // m
  uint32_t cacheVerticeSize;
  uint8_t* textureTable;     // 1180 × n
  uint32_t* displayListNames;  // d words
  uint8_t* meshTable3D;      // 16 × d
  uint32_t* meshWords2D;     // m words
  uint8_t* meshTable2D;      // 16 × m
  uint32_t* stageBoundRecord;  // u words each
  uint32_t* stageBoundSlot;
  uint32_t* stageBindMode;
  uint32_t* stageCombineMode;
  float* textureMatrices;    // 16 floats per stage, 16-byte aligned
  uint8_t* backup;           // texture backup area
  uint32_t backupCapacity;   // 0 when under 64 KiB
  int32_t meshesInUse3D;
  int32_t meshesInUse2D;
  int32_t lastMesh3D;
  int32_t lastMesh2D;
};

extern kwRenderBlock kwBlock;

// Bytes the tables take: 1180n + 20d + 20m + 80u + 16, in 64 bits.
uint64_t kwRenderTablesBytes(uint64_t n, uint64_t u, uint64_t d, uint64_t m);
// Lays the regions out over [base, base + size); clears kwBlock first.
// Returns 0 when the tables do not fit the block (regions stay null then).
int kwRenderLayoutBlock(uint8_t* base, uint32_t size, uint32_t n, uint32_t u, uint32_t d, uint32_t m);

// Quad state of kwRenderQuad.
struct kwQuadState {
  float colour[4][4];   // per corner: alpha, red, green, blue
  float normal[4][3];   // never set: stays 0
  float rect[2][4];     // per stage: s0, t0, s1, t1
  int corner;           // cursor of kwRenderSetQuadColor
  int stageCount;       // one more than the last stage given a rectangle
};

extern kwQuadState kwQuad;

// Frame effect mode of kwRenderBeginFrame.
extern int kwFrameEffectMode;

// Which recorded setters have run (kwRenderState::stateSetMask), so a reopen
// sends only state that was chosen.
enum : uint32_t {
  kwSetShade = 0x1,
  kwSetDepthFunc = 0x2,
  kwSetBlend = 0x4,
  kwSetClearColour = 0x8,
  kwSetClearDepth = 0x10,
};

// Sends every recorded state word to a fresh context (after a reopen).
void kwRenderResendState();
// Forgets which stages had a combine mode set (kwRenderInit).
void kwRenderForgetCombineModes();
// The software-rasteriser test of the probe.
int kwGLIsSoftwareRenderer(const char* rendererText);
// 1 when name is a whole word of the blank-separated list.
int kwGLExtensionListed(const char* list, const char* name);
// The slot of a fetched extension entry point by its GL name; null when the
// name is not one the loaders fetch (tests and debugging).
void** kwGLExtensionSlot(const char* name);
// Builds the probe's description text into out (size bytes, always ended).
void kwGLFormatDescription(char* out, size_t size, int renderPath, const char* vendor,
                           const char* renderer, uint32_t glVersion);
// Linux name of the GL library that kwRenderInit loads.
extern const char* const kwGLLibraryName;
// The handle kwGLLoadLibrary keeps (null when the load failed).
extern void* kwGLLibraryHandle;

// ---------------------------------------------------------------------------
// Hooks into later work (textures, meshes, draw paths, frame effects, gamma).
// They do nothing yet; each keeps the name of the operation it stands for.

void kwTextureReloadAll();        // re-create textures that have a backup copy
void kwMeshUploadAll();           // store the static meshes again
void kwVertexBuffersDelete();     // delete the 3D meshes' buffer objects
void kwRenderSelectDrawPaths();   // fill the draw-function table
void kwDisplayListCompile();      // compile the 3D meshes in use into display lists
void kwDisplayListDelete();       // delete the compiled display lists
void kwRenderInitVertexRange();   // set up the vertex-range memory
void kwRenderFreeVertexRange();   // release it
int kwGLHasVertexArrayRange();    // 1 when the driver offers the vertex-array range
void kwGLProbeTextureFormats(kwGLInfo* info);  // texture-format bits
void kwVertexStrideInit();        // vertex-size tables
void kwTextureInitTable();        // clear the texture table and stage words
void kwMeshTablesClear();         // clear both mesh tables
void kwRenderInitTileTables();    // screen-grab tile tables to -1
void kwRenderInitGlowParams();    // glow tints and weights
void kwRenderGrabScreen();        // grab at frame begin
void kwRenderApplyGlow();         // glow at frame end
void kwRenderSetStageTexMatrix(int stage, const float* m);  // per-stage texture matrix
void kwGammaGet(float* ramp);     // read the display's ramp (768 floats)
void kwGammaSet(float gamma);     // write a linear ramp
// Outside a primitive the vertex calls record into the current mesh.
void kwMeshRecordColor(float a, float r, float g, float b);
void kwMeshRecordNormal(float x, float y, float z);
void kwMeshRecordTexCoord(int stage, float s, float t);
void kwMeshRecordVertex(float x, float y, float z);
