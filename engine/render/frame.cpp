// The frame bracket: a known texture and matrix state at frame begin, and at
// frame end the screen effect and the scene's enable bits and matrices back.
// The effects work on the frame buffer cut into 256 x 256 tiles: a grab that
// copies the frame into tile textures and clears it, and a glow that shrinks
// it to an eighth, blurs it back with weighted passes and adds it over the grab.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"

// Brackets a frame by an effect mode that kwRenderBeginFrame stores in kwFrameEffectMode and the
// later steps read. Modes 1 and 3 copy the buffer into the grab tiles and clear it before the
// scene draws. At the end kwRenderRestoreState does nothing in mode 0; otherwise it runs
// kwRenderResetState, which applies the glow in mode 3 and then puts flags and matrices back.
// kwRenderInitTileTables must mark the tile slots empty before kwRenderCreateTileTextures fills
// them. The glow uses the frame buffer as its scratch area, so each copy has to precede the clear
// or draw that overwrites it.
int kwTileTables[kwTileTableCount][kwTileRows][kwTileColumns];
kwGlowParams kwGlow;

namespace {

constexpr int kTile = 256;

struct TileCounts {
  int columns, rows;              // full-size tiles
  int eighthColumns, eighthRows;  // tiles of the eighth-size copy
};

// Compared unsigned before the cast, so a huge count becomes the limit: 0xFFFFFFFF with a limit of
// 8 gives 8, not -1.
int Bounded(uint32_t n, int limit) { return n > static_cast<uint32_t>(limit) ? limit : static_cast<int>(n); }

// Read afresh from kwDisplay at each call and bounded, so loops over these counts stay inside the
// tile tables.
TileCounts Counts() {
  const kwDisplayRecord& d = kwDisplay;
  return {Bounded(d.tileColumns, kwTileColumns), Bounded(d.tileRows, kwTileRows),
          Bounded(d.eighthColumns, kwTileColumns), Bounded(d.eighthRows, kwTileRows)};
}

// A record whose GL name is 0 counts as no texture, which makes kwRenderCreateTileTextures build
// that tile again.
bool TileHasTexture(int slot) {
  const kwTextureRec* rec = kwTextureGetRec(slot);
  return rec && (rec->flags & kwTexInUse) && rec->glName != 0;
}

void CopyTiles(int table, int columns, int rows) {
  // Row and column give the screen origin: row 1, column 2 is copied from x 512, y 256, with rows
  // counted from the bottom.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) kwTextureCopyFromScreen(kwTileTables[table][r][c], kTile * c, kTile * r, kTile, kTile);
}

void CopyFullTiles(int table) {
  const TileCounts n = Counts();
  CopyTiles(table, n.columns, n.rows);
}

// Byte 0 is the lowest: 0xFF0000 gives 0 for bytes 0 and 1, and 1.0 for byte 2.
float Channel(uint32_t packed, int byte) { return static_cast<float>((packed >> (8 * byte)) & 255u) / 255.0f; }

void QuadColours(float a, float r, float g, float b) {
  for (int k = 0; k < 4; ++k) kwRenderSetQuadColor(a, r, g, b);
}

// Loads the matrix instead of multiplying, so scales do not build up from one call to the next.
void ScaleModelView(float s) {
  const float m[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
  kwRenderLoadModelView(m);
}

// The kept clear colour, restored channel for channel.
struct ClearColour {
  float channels[4];
  uint32_t packed;
};

ClearColour KeepClearColour() {
  ClearColour c;
  std::memcpy(c.channels, kwRenderStateGlobal.clearColour, sizeof c.channels);
  c.packed = kwRenderStateGlobal.clearColourPacked;
  return c;
}

void RestoreClearColour(const ClearColour& c) {
  kwRenderSetClearColor(c.channels[0], c.channels[1], c.channels[2], c.channels[3]);
  // Written after the setter, so the packed word is exactly the kept one whatever the setter made
  // of the float channels.
  kwRenderStateGlobal.clearColourPacked = c.packed;
}

// The last two composites: stage 0 from `base`, stage 1 from A through a
// texture environment, over every full tile.
void Composite(int base, GLint environment, bool scale, float red) {
  const TileCounts n = Counts();
  const float w = static_cast<float>(kwDisplay.viewportWidth), h = static_cast<float>(kwDisplay.viewportHeight);
  kwRenderSetOrtho(0, w, 0, h, -1, 1, 0);
  for (int r = 0; r < n.rows; ++r) {
    for (int c = 0; c < n.columns; ++c) {
      kwRenderBindTexture(0, kwTileTables[base][r][c], 0);
      kwRenderSetTexCombine(0, 0);
      kwRenderBindTexture(1, kwTileTables[kwTileA][r][c], 0);
      // The environment calls act on the active unit, so unit 1 is selected once both textures are
      // bound.
      if (kwGL.ActiveTextureARB) kwGL.ActiveTextureARB(GL_TEXTURE1_ARB);
      kwGL.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, environment);
      if (scale) kwGL.TexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
      kwRenderBegin(3, nullptr);
      QuadColours(1.0f, red, red, red);
      kwRenderSetQuadTexCoords(0, 0, 0, 1, 1);
      kwRenderSetQuadTexCoords(1, 0, 0, 1, 1);
      const float x = static_cast<float>(kTile * c), y = static_cast<float>(kTile * r);
      kwRenderQuad(x, y, x + kTile, y + kTile, 0, 0, 0, 0);
      kwRenderEnd();
    }
  }
}

}  // namespace

void kwRenderInitTileTables() {
  // -1 marks a tile without a texture; the zeros a global array starts with would read as slot 0.
  for (auto& table : kwTileTables)
    for (auto& row : table)
      for (int& slot : row) slot = -1;
}

void kwRenderInitGlowParams() {
  kwGlow.effectColour = 0xFFFFFF;
  kwGlow.tileColour = 0xFF0000;
  for (float& w : kwGlow.weights) w = 0.125f;
  kwGlow.strength = 0.5f;
}

int kwRenderTilesReady() {
  const kwDisplayRecord& d = kwDisplay;
  // A viewport the tables cannot cover would be grabbed only in part.
  if (d.tileColumns == 0 || d.tileRows == 0 || d.tileColumns > kwTileColumns || d.tileRows > kwTileRows ||
      d.eighthColumns > kwTileColumns || d.eighthRows > kwTileRows)
    return 0;
  // All four sets must be complete, since the glow reads every one of them; a single missing tile
  // gives 0.
  const TileCounts n = Counts();
  for (int r = 0; r < n.rows; ++r)
    for (int c = 0; c < n.columns; ++c)
      for (int table : {kwTileGrab, kwTileA, kwTileB})
        if (!TileHasTexture(kwTileTables[table][r][c])) return 0;
  for (int r = 0; r < n.eighthRows; ++r)
    for (int c = 0; c < n.eighthColumns; ++c)
      if (!TileHasTexture(kwTileTables[kwTileEighth][r][c])) return 0;
  return 1;
}

int kwRenderCreateTileTextures() {
  const kwDisplayRecord& d = kwDisplay;
  // Zero columns or rows pass here and create nothing, yet the result is 1; kwRenderTilesReady
  // gives 0 for such a display.
  if (d.tileColumns > kwTileColumns || d.tileRows > kwTileRows) return 0;
  const TileCounts n = Counts();
  struct Need {
    int table, columns, rows;
  };
  const Need needs[4] = {{kwTileGrab, n.columns, n.rows},
                         {kwTileA, n.columns, n.rows},
                         {kwTileB, n.columns, n.rows},
                         {kwTileEighth, n.eighthColumns, n.eighthRows}};
  for (const Need& need : needs) {
    for (int r = 0; r < need.rows; ++r) {
      for (int c = 0; c < need.columns; ++c) {
        int& slot = kwTileTables[need.table][r][c];
        // Tiles that still have a texture are kept, so a call after a failure carries on with
        // those missing.
        if (TileHasTexture(slot)) continue;
        // A tile from a closed context has no texels to bring back: make it anew.
        kwTextureRelease(slot);
        char name[32];
        std::snprintf(name, sizeof name, "#tile%d_%d_%d", need.table, c, r);
        slot = kwTextureCreate(nullptr, kTile, kTile, kwTexFormatArgb32b, name, 1, 1, 1, 1, 0, 1, nullptr, 0);
        // Tiles made before the failure stay in the tables.
        if (slot < 0) return 0;
      }
    }
  }
  return 1;
}

void kwRenderBeginFrame(int mode) {
  // Without its tiles the glow would only clear the frame.
  if (mode == 3 && !kwRenderTilesReady()) mode = 2;
  // Stored before the grab because kwRenderGrabScreen decides by this variable, not by a
  // parameter.
  kwFrameEffectMode = mode;
  if (mode != 0) kwRenderGrabScreen();
  // Zeroed after the grab, so anything the grab counted is left out of the frame's figures.
  std::memset(kwGLInfoGlobal.frameStats, 0, sizeof kwGLInfoGlobal.frameStats);
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const uint32_t units = kwTextureUnits();
  for (uint32_t i = 0; i < units; ++i) {
    kwRenderSetStageTexMatrix(static_cast<int>(i), kIdentity);
    if (kwRenderStateGlobal.renderPath > kwPathGL11 && kwGL.ClientActiveTextureARB)
      kwGL.ClientActiveTextureARB(GL_TEXTURE0_ARB + i);
    kwRenderBindTexture(0, -255, 0);
    kwGL.MatrixMode(GL_TEXTURE);
    kwGL.LoadIdentity();
  }
  kwRenderBindTexture(0, -128, 0);
  kwGL.MatrixMode(GL_MODELVIEW);
  kwGL.LoadIdentity();
  // Comes last, so GL_PROJECTION is the matrix mode in force on return.
  kwGL.MatrixMode(GL_PROJECTION);
  kwGL.LoadIdentity();
}

void kwRenderRestoreState() {
  if (kwFrameEffectMode != 0) kwRenderResetState();
}

void kwRenderResetState() {
  float projection[16];
  float modelView[16];
  // Copied out before the glow, which loads a projection and model-view of its own; the enable
  // bits are kept for the same reason.
  std::memcpy(projection, kwRenderStateGlobal.projection, sizeof projection);
  std::memcpy(modelView, kwRenderStateGlobal.modelView, sizeof modelView);
  const uint32_t bits = kwRenderGetFlags();
  if (kwFrameEffectMode == 3) kwRenderApplyGlow();
  kwRenderSetFlags(bits);
  kwRenderLoadProjection(projection);
  kwRenderLoadModelView(modelView);
}

void kwRenderGrabScreen() {
  // Mode 2 passes through without a copy or a clear, though its state is still put back at frame
  // end.
  if (kwFrameEffectMode != 1 && kwFrameEffectMode != 3) return;
  CopyFullTiles(kwTileGrab);
  const ClearColour kept = KeepClearColour();
  // The clear needs a colour of 0, so the scene's own clear colour is set aside and given back
  // afterwards.
  kwRenderSetClearColorRGBA(0);
  kwRenderClear(1);
  RestoreClearColour(kept);
}

// Draws the eighth-size copy once over the window. The weight goes in as the quads' alpha; dx and
// dy shift the quads before scaling, so a shift of 1 moves the picture 8.25 pixels.
void kwRenderGlowPass(float weight, float dx, float dy, float du, float dv) {
  ScaleModelView(8.25f);
  const uint32_t tint = kwGlow.tileColour;
  const TileCounts n = Counts();
  // A sixteenth of the viewport is half the small copy, which centres it. For 1024 x 768 the copy
  // is 128 x 96 and starts at -64, -48; scaled by 8.25 it spans -528 to 528 across, a little past
  // the window's 512 on either side.
  const int x0 = -(kwDisplay.viewportWidth / 16), y0 = -(kwDisplay.viewportHeight / 16);
  for (int r = 0; r < n.eighthRows; ++r) {
    for (int c = 0; c < n.eighthColumns; ++c) {
      kwRenderBindTexture(0, kwTileTables[kwTileEighth][r][c], 0);
      kwRenderSetTexCombine(0, 1);
      kwRenderBegin(3, nullptr);
      QuadColours(weight, Channel(tint, 0), Channel(tint, 1), Channel(tint, 2));
      kwRenderSetQuadTexCoords(0, du, dv, du + 1.0f, dv + 1.0f);
      const float x = static_cast<float>(x0 + kTile * c) + dx, y = static_cast<float>(y0 + kTile * r) + dy;
      kwRenderQuad(x, y, x + kTile, y + kTile, 0, 0, 0, 0);
      kwRenderEnd();
    }
  }
}

// Leaves its own projection, model-view and blend switch behind, so it relies on
// kwRenderResetState to restore them.
void kwRenderApplyGlow() {
  // Tiles lost to a reopen since the frame began: nothing to glow with.
  if (!kwRenderTilesReady()) return;
  const ClearColour kept = KeepClearColour();
  const TileCounts n = Counts();
  const float w = static_cast<float>(kwDisplay.viewportWidth), h = static_cast<float>(kwDisplay.viewportHeight);
  CopyFullTiles(kwTileA);
  CopyFullTiles(kwTileB);
  // The shrunken picture must replace what lies under it, not mix with it.
  kwRenderDisable(kwSwitchBlend);
  kwRenderSetOrtho(0, w, 0, h, -1, 1, 0);
  ScaleModelView(0.125f);

  // Shrink: the frame, an eighth of its size, in the lower-left corner.
  const uint32_t tint = kwGlow.effectColour;
  for (int r = 0; r < n.rows; ++r) {
    for (int c = 0; c < n.columns; ++c) {
      kwRenderBindTexture(0, kwTileTables[kwTileA][r][c], 0);
      kwRenderSetTexCombine(0, 1);
      kwRenderBegin(3, nullptr);
      QuadColours(1.0f, Channel(tint, 0), Channel(tint, 1), Channel(tint, 2));
      kwRenderSetQuadTexCoords(0, 0, 0, 1, 1);
      const float x = static_cast<float>(kTile * c), y = static_cast<float>(kTile * r);
      kwRenderQuad(x, y, x + kTile, y + kTile, 0, 0, 0, 0);
      kwRenderEnd();
    }
  }
  // Taken before the clear below, which wipes the small picture from the corner. Blending then
  // comes on so that the blur passes build up on an empty buffer.
  CopyTiles(kwTileEighth, n.eighthColumns, n.eighthRows);
  kwRenderSetClearColorRGBA(0);
  kwRenderEnable(kwSwitchBlend);
  kwRenderClear(1);

  // Blur: the eighth-size copy enlarged about the centre, shifted per pass.
  kwRenderSetOrtho(-w / 2, w / 2, -h / 2, h / 2, -1, 1, 0);
  // Half a viewport pixel as a fraction: about 0.00049 for a width of 1024, which on a 256-texel
  // tile is an eighth of a texel.
  const float hu = 0.5f / w, hv = 0.5f / h;
  struct Pass {
    float dx, dy, ku, kv;  // unit shift and half-texel multiples
  };
  static const Pass kPasses[7][4] = {
      {{0, 0, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {{1, 0, 1, 1}, {0, 1, 1, 1}, {0, 0, 3, 1}, {0, 0, 1, 3}},
      {{1, 0, 1, 3}, {1, 1, 1, 1}, {0, 1, 3, 1}, {0, 0, 3, 3}},
      {{2, 0, 1, 1}, {0, 2, 1, 1}, {0, 0, 5, 1}, {0, 0, 1, 5}},
      {{2, 0, 1, 5}, {2, 2, 1, 1}, {0, 2, 5, 1}, {0, 0, 5, 5}},
      {{3, 0, 1, 1}, {0, 3, 1, 1}, {0, 0, 7, 1}, {0, 0, 1, 7}},
      {{4, 0, 1, 1}, {0, 4, 1, 1}, {0, 0, 9, 1}, {0, 0, 1, 9}},
  };
  for (int group = 0; group < 7; ++group) {
    // Group 0 is drawn whatever its weight; a later group whose weight is zero or less is skipped
    // with all its passes.
    if (group > 0 && !(kwGlow.weights[group] > 0.0f)) continue;
    // The starting values give 0.125 x 0.5 = 0.0625 a pass. One pass for group 0 and four for each
    // of the other six make 25 passes, 1.5625 in total.
    const float weight = kwGlow.weights[group] * kwGlow.strength;
    const int passes = group == 0 ? 1 : 4;
    for (int k = 0; k < passes; ++k) {
      const Pass& p = kPasses[group][k];
      kwRenderGlowPass(weight, p.dx, p.dy, p.ku * hu, p.kv * hv);
    }
  }
  // The blur now on screen goes into B, because the composite below draws over it. A still holds
  // the frame as the scene left it.
  CopyFullTiles(kwTileB);
  Composite(kwTileB, GL_BLEND, false, 1.0f);
  // A is overwritten with the first composite's result only now, after that composite has read the
  // scene from it. The last composite then adds this result to the grab taken at frame begin.
  CopyFullTiles(kwTileA);
  Composite(kwTileGrab, GL_ADD, true, 0.0f);
  RestoreClearColour(kept);
}
