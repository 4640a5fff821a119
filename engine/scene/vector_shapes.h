// The 2D shapes display lists create by type name: grid, circle, curve, wave,
// triangles and line, and the frame-set variant whose bounds come from its
// atlas's batch storage. Each fills a render record of its own kind; of these
// the display system draws the line, the others are filled, not drawn.
#pragma once

#include <cstdint>

#include "engine/scene/frame_set.h"
#include "engine/scene/graphic_resource.h"

class pum_cTextureAtlas;
struct pum_sFrameRecord;

// Render-record kinds of the shapes.
enum {
  kwRecordCurve = 11,
  kwRecordCircle = 12,
  kwRecordGrid = 13,
  kwRecordTriangle = 14,
  kwRecordWave = 15,
  kwRecordFrameSetDisplayList = 17,
};

class pum_cGrid : public pum_c2DMovable {
 public:
  pum_cGrid(const char* name, pum_cDisplayListBase* owner) : pum_c2DMovable(name, owner) {}
  // Kind 13. True.
  bool FillRenderRecord(pum_sRenderRecord* record) override;
  float GetWidth() const { return width_; }
  float GetHeight() const { return height_; }

 private:
  float width_ = 640.0f;
  float height_ = 480.0f;
};

class pum_c2DCircle : public pum_c2DMovable {
 public:
  pum_c2DCircle(const char* name, pum_cDisplayListBase* owner) : pum_c2DMovable(name, owner) {}
  // Kind 12. True.
  bool FillRenderRecord(pum_sRenderRecord* record) override;
  float GetRadius() const { return radius_; }
  int32_t GetSegments() const { return segments_; }

 private:
  uint32_t word_ = 0;
  float radius_ = 1.0f;
  int32_t segments_ = 64;
};

class pum_c2DCurve : public pum_c2DMovable {
 public:
  pum_c2DCurve(const char* name, pum_cDisplayListBase* owner) : pum_c2DMovable(name, owner) {}
  // Kind 11; false while either array is missing.
  bool FillRenderRecord(pum_sRenderRecord* record) override;
  void SetArrays(const void* first, const void* second) { arrays_[0] = first, arrays_[1] = second; }

 private:
  uint32_t word_ = 0;
  const void* arrays_[2] = {nullptr, nullptr};
};

// One point of a wave: seven values.
struct pum_sWavePoint {
  float x = 0, y = 0, scale = 1.0f, r = 0.3f, g = 0.3f, b = 0.3f, phase = 0;
};

class pum_c2DOnde : public pum_c2DMovable {
 public:
  enum { kMaxPoints = 128 };
  pum_c2DOnde(const char* name, pum_cDisplayListBase* owner) : pum_c2DMovable(name, owner) {}
  // Kind 15. True.
  bool FillRenderRecord(pum_sRenderRecord* record) override;
  // Every point back to its first values, no points in use.
  void ResetPoints();
  const pum_sWavePoint& GetPoint(int i) const { return points_[i]; }
  int32_t GetPointCount() const { return pointCount_; }

 private:
  pum_sWavePoint points_[kMaxPoints];
  int32_t pointCount_ = 0;
};

// One triangle: three positions, three texture pairs, three colours.
struct pum_sShapeTriangle {
  float positions[3][2];
  float uvs[3][2];
  float colours[3][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
};

class pum_cTriangle : public pum_c2DMovable {
 public:
  enum { kMaxTriangles = 50 };
  pum_cTriangle(const char* name, pum_cDisplayListBase* owner) : pum_c2DMovable(name, owner) {}
  ~pum_cTriangle() override { Unload(); }
  // No triangles, bounds (1e6, 1e7)-(-1e6, -1e6) valid; the atlas of
  // "FrameSet" unless it is "NULL", its normed-UV byte from "NormedUV"
  // (default 1) being exactly 1.
  void Load(const core_cParamList* params);
  // Releases the atlas.
  void Unload() override;
  // Kind 14. True.
  bool FillRenderRecord(pum_sRenderRecord* record) override;
  pum_cTextureAtlas* GetAtlas() const { return atlas_; }
  int32_t GetTriangleCount() const { return triangleCount_; }
  // 0xFF until an atlas sets it.
  uint8_t GetNormedUV() const { return normedUV_; }

 private:
  pum_cTextureAtlas* atlas_ = nullptr;
  const pum_sFrameRecord* frames_ = nullptr;
  pum_sShapeTriangle triangles_[kMaxTriangles];
  int32_t triangleCount_ = 0;
  uint8_t normedUV_ = 0xFF;
  uint8_t second_ = 0;
};

class pum_cFrameSetDisplayList : public pum_cFrameSetEx {
 public:
  pum_cFrameSetDisplayList(const char* name, pum_cDisplayListBase* owner) : pum_cFrameSetEx(name, owner) {}
  // The atlas of "FrameSet" (default "NULL"); with batch storage the bounds
  // of its first mesh record and frame index 0; the atlas's frame count.
  void Load(const core_cParamList* params, int value);
  // Kind 17; alpha times the alpha factor. True.
  bool FillRenderRecord(pum_sRenderRecord* record) override;
};

// A path through its points (kind 9), drawn by the display system in its
// colour (SetColour's bytes: red, green, blue, alpha) and width (1 at
// creation), in the units of the node that carries it. Its bounds hold the
// points and half the width round them; (0, 0)-(0, 0) without points. A node
// takes new bounds when it is next marked dirty: set the points before the
// line is carried, or mark its node after.
class pum_cLine : public pum_c2DMovable, public pum_cLineFace {
 public:
  enum { kKind = kwRecordLine, kMaxPoints = 4096 };
  pum_cLine(const char* name, pum_cDisplayListBase* owner) : pum_c2DMovable(name, owner) {}
  ~pum_cLine() override { Unload(); }
  // Frees the points.
  void Unload() override;
  // Kind 9, the record's line := this. True.
  bool FillRenderRecord(pum_sRenderRecord* record) override;
  void SetColour(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { colour_[0] = a, colour_[1] = b, colour_[2] = c, colour_[3] = d; }
  // Appends a point; false, nothing added, at kMaxPoints.
  bool AddPoint(float x, float y);
  // The points become `count` pairs of x, y; false, no points left, for a
  // count below 0 or above kMaxPoints (or points missing).
  bool SetPoints(const float* xy, int count);
  void ClearPoints();
  // Widths below 0 are taken as 0 (nothing drawn).
  void SetWidth(float width);

 private:
  bool Reserve(int count);
  void FitBounds();

  int32_t capacity_ = 0;
};

using pum_cGridFactory = pum_cResourceMgrOf<pum_cGrid>;
using pum_c2DCircleFactory = pum_cResourceMgrOf<pum_c2DCircle>;
using pum_c2DCurveFactory = pum_cResourceMgrOf<pum_c2DCurve>;
using pum_c2DOndeFactory = pum_cResourceMgrOf<pum_c2DOnde>;
using pum_cTriangleFactory = pum_cResourceMgrOf<pum_cTriangle>;
using pum_cFrameSetDisplayListFactory = pum_cResourceMgrOf<pum_cFrameSetDisplayList>;
using pum_cLineFactory = pum_cResourceMgrOf<pum_cLine>;
