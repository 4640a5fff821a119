// The renderer's private globals shared by its source files: the display
// record, the block layout, the quad state, the texture stages, the mesh
// records, the draw-function table and the frame-effect tables.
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
  int32_t windowWidth;   // the window now (as opened until it is resized)
  int32_t windowHeight;
  int32_t openedWidth;   // the window as opened: the picture's proportions
  int32_t openedHeight;
  int32_t openedAreaX;   // the drawing area in the window as opened
  int32_t openedAreaWidth;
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

// The GL side of switch 1 (the scissor test), under the drawing clip when one is set.
void kwRenderApplyScissorTest(bool on);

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

// One more change to what frames are drawn with (kwRenderChangeCount).
void kwRenderNoteChange();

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

// Engine index -> GL value; an index past the table reads its first entry.
template <size_t N>
uint32_t kwGLEnumLookup(const uint32_t (&table)[N], int index) {
  return (index >= 0 && static_cast<size_t>(index) < N) ? table[index] : table[0];
}

// The tables a block without a base address does not have count as empty.
inline uint32_t kwTextureSlots() { return kwBlock.textureTable ? kwBlock.textureCount : 0; }
inline uint32_t kwStageSlots() { return kwBlock.textureMatrices ? kwBlock.stageCount : 0; }
inline uint32_t kwMeshSlots2D() { return kwBlock.meshTable2D ? kwBlock.meshCount2D : 0; }
inline uint32_t kwMeshSlots3D() { return kwBlock.meshTable3D ? kwBlock.meshCount3D : 0; }
// The texture units of the last probe (0 on plain GL 1.1).
inline uint32_t kwTextureUnits() { return (kwGLInfoGlobal.caps1 & kwCaps1UnitsMask) >> kwCaps1UnitsShift; }
inline uint32_t kwMeshPath() {
  return (kwRenderStateGlobal.modeWord & kwModeMeshPathMask) >> kwModeMeshPathShift;
}

// ---------------------------------------------------------------------------
// Texture stages (arrays of the block's stage-words region)

// The record bound to a stage, or null.
kwTextureRec* kwStageRecord(int stage);
// The slot bound to a stage (the negative value of its last unbind otherwise).
int kwStageSlot(int stage);
int kwStageBindMode(int stage);
int kwStageCombineMode(int stage);
float* kwStageMatrix(int stage);  // 16 floats, null for a stage past the table
// The stage of the last kwRenderBindTexture.
extern int kwCurrentStage;

// ---------------------------------------------------------------------------
// Meshes (16-byte records in the block, 4-byte packed like the texture records)

#pragma pack(push, 4)
struct kwMeshRec {
  uint16_t flags;        // kwMesh* bits
  uint16_t vertexCount;
  uint32_t storedCopy;   // buffer-object name, 0 when none
  uint8_t* vertices;     // the caller's buffer
};
#pragma pack(pop)
static_assert(sizeof(kwMeshRec) == 16, "mesh records are 16 bytes of the renderer block");

kwMeshRec* kwMeshRec2D(int slot);  // null out of range
kwMeshRec* kwMeshRec3D(int slot);
inline int kwMeshStageCount(const kwMeshRec* m) { return (m->flags & kwMeshStageMask) >> kwMeshStageShift; }

// 3D vertex sizes for 0..7 stages: in memory and in vertex-range memory.
extern uint32_t kwVertexStride3D[8];
extern uint32_t kwVertexStrideRange[8];

// Draw-function table by mesh path.
typedef void (*kwDrawMeshFunction)(int mesh, int kind, int first, int count);
extern kwDrawMeshFunction kwDrawMeshTable[5];

// Outside a primitive the vertex calls record into the current mesh.
void kwMeshRecordColor(float a, float r, float g, float b);
void kwMeshRecordNormal(float x, float y, float z);
void kwMeshRecordTexCoord(int stage, float s, float t);
void kwMeshRecordVertex(float x, float y, float z);

// The vertex-array-range path (render path 3) is not offered here: GLX has no
// such extension, so these keep the switches' calls harmless.
void kwRenderInitVertexRange();
void kwRenderFreeVertexRange();
int kwGLHasVertexArrayRange();

// ---------------------------------------------------------------------------
// Textures

// Cube-map face targets in the order the faces lie in a picture, top down.
extern const uint32_t kwCubeFaces[6];
// Bytes of a record's backup copy (width x height x depth x unit of its bits).
uint64_t kwTextureBackupBytes(const kwTextureRec* rec);
// Bytes a record's texels take in GL, for the texture-memory counter.
inline uint32_t kwTextureMemoryBytes(const kwTextureRec* rec) {
  return static_cast<uint32_t>(static_cast<uint64_t>(rec->width) * rec->height * (rec->depth ? rec->depth : 1) *
                               rec->bitsPerTexel / 8);
}
// Wrap S and T and both filters of the bound target from the record's
// indices; clampWrap puts GL_CLAMP on S and T instead.
void kwTextureApplyParams(uint32_t target, const kwTextureRec* rec, bool clampWrap);

// ---------------------------------------------------------------------------
// Frame effects

enum { kwTileColumns = 16, kwTileRows = 8, kwTileTableCount = 9 };
enum { kwTileGrab = 0, kwTileA = 1, kwTileB = 2, kwTileEighth = 3 };
// tiles[table][row][column]: texture slots, -1 for none.
extern int kwTileTables[kwTileTableCount][kwTileRows][kwTileColumns];

struct kwGlowParams {
  uint32_t effectColour;  // red bits 0-7, green 8-15, blue 16-23
  uint32_t tileColour;
  float weights[7];
  float strength;
};
extern kwGlowParams kwGlow;
void kwRenderInitGlowParams();
// 1 when every tile the viewport needs has a texture with a GL name.
int kwRenderTilesReady();
