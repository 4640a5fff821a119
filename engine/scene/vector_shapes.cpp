// The 2D shapes.
#include "engine/scene/vector_shapes.h"

#include <cstring>

#include "engine/framework/framework.h"
#include "engine/render/render.h"
#include "engine/scene/texture_atlas.h"

namespace {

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

void pum_cTriangle::Load(const core_cParamList* params) {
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
  if (atlas_ && atlas_->GetMeshBound(0, corners)) {
    bounds_.Set(corners[0], corners[1], corners[2], corners[3]);
    frameIndex_ = 0;
  }
  frameCount_ = atlas_ ? atlas_->GetFrameCount() : 0;
}

bool pum_cFrameSetDisplayList::FillRenderRecord(pum_sRenderRecord* record) {
  record->kind = kwRecordFrameSetDisplayList;
  record->frameSetDisplayList = this;
  record->alpha *= alphaFactor_;
  return true;
}
