// The 2D shapes.
#include "engine/scene/vector_shapes.h"

#include <algorithm>
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/render/render.h"
#include "engine/scene/texture_atlas.h"

namespace {

// The cast relies on the display system handing out atlases of this class. Without a display
// system the result is null, so both callers test it before use.
pum_cTextureAtlas* MakeAtlas(const char* name, const core_cParamList* params) {
  return g_pumDisplaySystem ? static_cast<pum_cTextureAtlas*>(g_pumDisplaySystem->CreateTextureAtlas(name, params))
                            : nullptr;
}

}  // namespace

bool pum_cGrid::FillRenderRecord(pum_sRenderRecord* record) {
  record->kind = kwRecordGrid;
  record->grid = this;
  return true;
}

bool pum_c2DCircle::FillRenderRecord(pum_sRenderRecord* record) {
  record->kind = kwRecordCircle;
  record->circle = this;
  return true;
}

// The kind and pointer are written even when the answer is false, so a caller must go by the
// result and not by the record's contents.
bool pum_c2DCurve::FillRenderRecord(pum_sRenderRecord* record) {
  record->kind = kwRecordCurve;
  record->curve = this;
  return arrays_[0] && arrays_[1];
}

void pum_c2DOnde::ResetPoints() {
  for (pum_sWavePoint& p : points_) p = pum_sWavePoint();
  pointCount_ = 0;
}

bool pum_c2DOnde::FillRenderRecord(pum_sRenderRecord* record) {
  record->kind = kwRecordWave;
  record->wave = this;
  return true;
}

// Capacity goes to 0 with the buffer, so the next AddPoint allocates afresh, and FitBounds finds
// no points and never reads the null array.
void pum_cLine::Unload() {
  core_MemFree(points_);
  points_ = nullptr;
  pointCount_ = capacity_ = 0;
  FitBounds();
}

bool pum_cLine::FillRenderRecord(pum_sRenderRecord* record) {
  record->kind = kwRecordLine;
  record->line = this;
  return true;
}

// Grows by doubling from 16, so points added one at a time seldom copy the array: with room for
// 16, a request for 17 gives 32 and one for 100 gives 128. A refusal above kMaxPoints leaves the
// old buffer and its points untouched.
bool pum_cLine::Reserve(int count) {
  if (count <= capacity_) return true;
  if (count > kMaxPoints) return false;
  int capacity = capacity_ ? capacity_ : 16;
  while (capacity < count) capacity *= 2;
  capacity = std::min<int>(capacity, kMaxPoints);
  float* grown = static_cast<float*>(core_MemAlloc(sizeof(float) * 2 * static_cast<size_t>(capacity)));
  if (pointCount_) std::memcpy(grown, points_, sizeof(float) * 2 * static_cast<size_t>(pointCount_));
  core_MemFree(points_);
  points_ = grown;
  capacity_ = capacity;
  return true;
}

// Must follow every change of points or width. Points (0, 0) and (10, 4) at width 2 give (-1,
// -1)-(11, 5). Each call scans the whole path, so SetPoints is cheaper than repeated AddPoint for
// a long one.
void pum_cLine::FitBounds() {
  if (!pointCount_) {
    bounds_.Set(0, 0, 0, 0);
    return;
  }
  float x0 = points_[0], y0 = points_[1], x1 = x0, y1 = y0;
  for (int i = 1; i < pointCount_; ++i) {
    x0 = std::min(x0, points_[2 * i]), x1 = std::max(x1, points_[2 * i]);
    y0 = std::min(y0, points_[2 * i + 1]), y1 = std::max(y1, points_[2 * i + 1]);
  }
  const float half = width_ * 0.5f;
  bounds_.Set(x0 - half, y0 - half, x1 + half, y1 + half);
}

bool pum_cLine::AddPoint(float x, float y) {
  if (!Reserve(pointCount_ + 1)) return false;
  points_[2 * pointCount_] = x;
  points_[2 * pointCount_ + 1] = y;
  ++pointCount_;
  FitBounds();
  return true;
}

bool pum_cLine::SetPoints(const float* xy, int count) {
  pointCount_ = 0;
  const bool fits = count >= 0 && (count == 0 || xy) && Reserve(count);
  if (fits && count) std::memcpy(points_, xy, sizeof(float) * 2 * static_cast<size_t>(count));
  pointCount_ = fits ? count : 0;
  FitBounds();
  return fits;
}

void pum_cLine::ClearPoints() {
  pointCount_ = 0;
  FitBounds();
}

void pum_cLine::SetWidth(float width) {
  // Written so that a NaN, which fails the comparison, also becomes 0.
  width_ = width > 0.0f ? width : 0.0f;
  FitBounds();
}

void pum_cTriangle::Load(const core_cParamList* params) {
  // Drops the atlas of an earlier load before another is taken, so a reload holds one reference at
  // most.
  Unload();
  triangleCount_ = 0;
  bounds_.Set(1000000.0f, 10000000.0f, -1000000.0f, -1000000.0f);
  const char* atlasName = params ? params->GetString("FrameSet", "NULL") : "NULL";
  if (std::strcmp(atlasName, "NULL") != 0) {
    atlas_ = MakeAtlas(atlasName, params);
    frames_ = atlas_ ? atlas_->GetFrame(0) : nullptr;
    normedUV_ = params->GetInt("NormedUV", 1) == 1 ? 1 : 0;
  }
  second_ = 0;
}

void pum_cTriangle::Unload() {
  if (atlas_) atlas_->Release();
  atlas_ = nullptr;
  frames_ = nullptr;
}

bool pum_cTriangle::FillRenderRecord(pum_sRenderRecord* record) {
  record->kind = kwRecordTriangle;
  record->triangle = this;
  return true;
}

void pum_cFrameSetDisplayList::Load(const core_cParamList* params, int) {
  const char* atlasName = params ? params->GetString("FrameSet", "NULL") : "NULL";
  unread_ = 0;
  atlas_ = MakeAtlas(atlasName, params);
  float corners[4];
  // Without an atlas or a mesh record the bounds and frame index keep their former values.
  if (atlas_ && atlas_->GetMeshBound(0, corners)) {
    bounds_.Set(corners[0], corners[1], corners[2], corners[3]);
    frameIndex_ = 0;
  }
  frameCount_ = atlas_ ? atlas_->GetFrameCount() : 0;
}

bool pum_cFrameSetDisplayList::FillRenderRecord(pum_sRenderRecord* record) {
  record->kind = kwRecordFrameSetDisplayList;
  record->frameSetDisplayList = this;
  // Scales what is already there, so the record's alpha must be set before this call: 0.5 with a
  // factor of 0.5 leaves 0.25.
  record->alpha *= alphaFactor_;
  return true;
}
