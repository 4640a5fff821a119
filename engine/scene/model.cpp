// Lights and models.
#include "engine/scene/model.h"

#include <cmath>
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/render/render.h"
#include "engine/scene/display_list_3d.h"
#include "engine/scene/rasteriser.h"

namespace {

// Fill calls a key frame lasts; the blend runs 0 to 31/31 over them.
const uint32_t kCallsPerFrame = 32;
// Shared by all models, so models whose meshes have the same number of frames show the same pose.
// Step and SetSharedCounter are what write it.
uint32_t g_animationCounter = 0;

const float kDefaultBoxLow[3] = {0, 0, 0};
const float kDefaultBoxHigh[3] = {5.0f, 5.0f, 5.0f};

}  // namespace

// ---------------------------------------------------------------------------
// Boxes

void pum_sBox3D::Set(const float* low, const float* high) {
  // Nothing checks that low lies below high on each axis; Overlaps and Join rely on the caller for
  // that.
  for (int a = 0; a < 3; ++a) min[a] = low[a], max[a] = high[a];
  ComputeCorners();
  valid = 1;
}

// The index bits pick the side: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 (binary 101) is
// max x, min y, max z. It must run again whenever min or max changes.
void pum_sBox3D::ComputeCorners() {
  for (int c = 0; c < 8; ++c) {
    corners[c][0] = (c & 1) ? max[0] : min[0];
    corners[c][1] = (c & 2) ? max[1] : min[1];
    corners[c][2] = (c & 4) ? max[2] : min[2];
  }
}

bool pum_sBox3D::Overlaps(const pum_sBox3D& other) const {
  if (!valid || !other.valid) return false;
  // One axis with a gap is enough to rule an overlap out, so the loop stops at the first.
  for (int a = 0; a < 3; ++a)
    if (max[a] < other.min[a] || other.max[a] < min[a]) return false;
  return true;
}

void pum_sBox3D::Join(const pum_sBox3D& other) {
  // An invalid box still holds zeros; joining it would stretch the union to the origin.
  if (!other.valid) return;
  if (!valid) {
    *this = other;
    return;
  }
  float low[3], high[3];
  for (int a = 0; a < 3; ++a) {
    low[a] = std::fmin(min[a], other.min[a]);
    high[a] = std::fmax(max[a], other.max[a]);
  }
  // Going through Set remakes the eight corners along with the new limits.
  Set(low, high);
}

const float* pum_c3DResource::GetTransform() const {
  return attachedNode_ ? attachedNode_->GetMatrix() : nullptr;
}

// ---------------------------------------------------------------------------
// Lights

pum_cLight::pum_cLight(const char* name, pum_cDisplayListBase* owner) : pum_c3DResource(name, owner) {
  // lastNode_ starts as zeros, so without the raised flag the first Update would take a node at
  // the origin for one that had not moved and would build no box.
  changed_ = 1;
}

void pum_cLight::Set(pum_cDisplayListBase* list, float x, float y, float z, float range, float r, float g, float b) {
  Init(list);
  local_[0] = x, local_[1] = y, local_[2] = z;
  range_ = range;
  // Kept beside the range so that Apply can reject far vertices without a square root; the two
  // must change together.
  rangeSquared_ = range * range;
  colour_[0] = r, colour_[1] = g, colour_[2] = b;
  // The low corner's offsets come first, then the high corner's. With range 10 and x position 2,
  // Update makes a box from -8 to 12 on x.
  for (int a = 0; a < 3; ++a) offsets_[a] = -range, offsets_[3 + a] = range;
  changed_ = 1;
}

void pum_cLight::SetWorldPosition(const float* v) {
  if (v) world_[0] = v[0], world_[1] = v[1], world_[2] = v[2];
}

// Without an attached 3D node the cast gives null, and the box is rebuilt on each call round the
// position given to Set. With one, the node's position replaces that position.
bool pum_cLight::Update() {
  const pum_cTransformNode3D* node = dynamic_cast<const pum_cTransformNode3D*>(attachedNode_);
  if (node) {
    const float* p = node->GetWorldPosition();
    // The comparison is bytewise, so the smallest change of position counts as a move. An early
    // return leaves the box as the last rebuild made it.
    if (!changed_ && std::memcmp(p, lastNode_, sizeof lastNode_) == 0) return false;
    std::memcpy(lastNode_, p, sizeof lastNode_);
    std::memcpy(local_, p, sizeof local_);
    changed_ = 1;
  }
  float low[3], high[3];
  for (int a = 0; a < 3; ++a) low[a] = local_[a] + offsets_[a], high[a] = local_[a] + offsets_[3 + a];
  box_.Set(low, high);
  return changed_ != 0;
}

// Measures from world_, which Set and Update do not write, so SetWorldPosition must come first, in
// the same space as the vertex position.
void pum_cLight::Apply(const float* position, const float* normal, float* colour) const {
  if (range_ <= 0) return;
  const float d[3] = {world_[0] - position[0], world_[1] - position[1], world_[2] - position[2]};
  const float squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (squared > rangeSquared_) return;
  // At the light itself there is no direction: the full colour.
  float k = 1.0f;
  if (squared > 0) {
    const float dist = std::sqrt(squared);
    // Dividing by dist turns d into a unit direction, so the second factor is the cosine of the
    // angle for a unit normal. Range 10, distance 5 and a normal 60 degrees off the light give 0.5
    // x 0.5 = 0.25.
    k = (1.0f - dist / range_) * ((normal[0] * d[0] + normal[1] * d[1] + normal[2] * d[2]) / dist);
  }
  for (int c = 0; c < 3; ++c) colour[c] += k * colour_[c];
}

// ---------------------------------------------------------------------------
// Models

uint32_t pum_cModel::GetSharedCounter() { return g_animationCounter; }
// The next Step adds one before it reads the counter: after setting 40, a mesh of three frames
// shows frame 1 with a blend of 9/31.
void pum_cModel::SetSharedCounter(uint32_t value) { g_animationCounter = value; }

pum_cModel::pum_cModel(const char* name, pum_cDisplayListBase* owner, const core_cParamList* params)
    : pum_c3DResource(name, owner) {
  core_Assert(false, "To do...");
  Init("", "", params);
}

pum_cModel::~pum_cModel() { Free(); }

void pum_cModel::Unload() { Free(); }

void pum_cModel::Free() {
  interpolatedPositions_.clear();
  interpolatedNormals_.clear();
  colours_.clear();
  // These point either into the model's own vectors or into the mesh, so they are dropped before
  // the mesh is released. Null here also makes FillRenderRecord refuse the model.
  positions_ = normals_ = nullptr;
  if (mesh_) mesh_->Release();
  if (texture_) texture_->Release();
  // Cleared so that a second Free, such as the destructor's after Unload, does not release the
  // same reference twice.
  mesh_ = nullptr;
  texture_ = nullptr;
}

int pum_cModel::GetVertexCount() const { return mesh_ ? mesh_->GetVertexCount() : 0; }

void pum_cModel::Init(const char* meshName, const char* textureName, const core_cParamList* params) {
  // The old resources go before the display system is looked up, so without one the model ends up
  // empty.
  Free();
  pum_cDisplaySystem* display = pum_cRasteriser::GetDisplaySystem();
  if (!display) return;
  mesh_ = static_cast<pum_cMeshData*>(display->CreateMesh(meshName ? meshName : "", params));
  ownBox_.Set(kDefaultBoxLow, kDefaultBoxHigh);
  if (!textureName || !*textureName) {
    core_cParamList textureParams;
    textureParams.Set("Type", "2D").Set("Filter", "NEAREST").Set("Pixel", "RGB");
    texture_ = static_cast<pum_cGLTexture*>(display->CreateTexture(core_MakePath(mesh_).GetText(), &textureParams));
  } else {
    texture_ = static_cast<pum_cGLTexture*>(display->CreateTexture(textureName, params));
  }
  currentFrame_ = 0;
  blend_ = 0;
  const int vertices = GetVertexCount();
  // Leaving here keeps positions_ null and colours_ empty, the state FillRenderRecord answers with
  // false. The texture stays held until Free.
  if (!mesh_ || vertices <= 0 || mesh_->GetFrameCount() <= 0 || !mesh_->GetPositions() || !mesh_->GetNormals()) return;
  colours_.assign(size_t(vertices) * 3, 0.0f);
  if (mesh_->GetFrameCount() > 1) {
    interpolatedPositions_.assign(size_t(vertices) * 3, 0.0f);
    interpolatedNormals_.assign(size_t(vertices) * 3, 0.0f);
    // The pointers stay good because the vectors are not resized again before the next Free.
    positions_ = interpolatedPositions_.data();
    normals_ = interpolatedNormals_.data();
    // A blend of 0 copies frame 0, so the arrays hold a real pose before the first Step.
    Interpolate(0, 1, 0.0f);
  } else {
    // Borrowed from the mesh, and valid while the model holds its reference to it.
    positions_ = mesh_->GetPositions();
    normals_ = mesh_->GetNormals();
  }
}

void pum_cModel::SetColour(const float* rgb) {
  if (!rgb) return;
  // Writing the bound as i + 2 < size avoids the unsigned wrap that size - 2 would give for an
  // empty array.
  for (size_t i = 0; i + 2 < colours_.size(); i += 3) colours_[i] = rgb[0], colours_[i + 1] = rgb[1], colours_[i + 2] = rgb[2];
}

// Light adds to the colours already there. To combine several lights, give rgb with the first and
// null with the others; giving it again would wipe what the earlier ones added.
void pum_cModel::Light(const pum_cLight& light, const float* rgb) {
  if (rgb) SetColour(rgb);
  if (!positions_ || !normals_) return;
  for (size_t i = 0; i + 2 < colours_.size(); i += 3) light.Apply(positions_ + i, normals_ + i, &colours_[i]);
}

void pum_cModel::Interpolate(int frameA, int frameB, float t) {
  if (interpolatedPositions_.empty() || !mesh_) return;
  const int frames = mesh_->GetFrameCount();
  if (frameA < 0 || frameB < 0 || frameA >= frames || frameB >= frames) return;
  // n counts floats, three per vertex, and the mesh stores its frames back to back: with 10
  // vertices n is 30 and frame 2 starts at float 60.
  const size_t n = interpolatedPositions_.size();
  const float* pa = mesh_->GetPositions() + size_t(frameA) * n;
  const float* pb = mesh_->GetPositions() + size_t(frameB) * n;
  const float* na = mesh_->GetNormals() + size_t(frameA) * n;
  const float* nb = mesh_->GetNormals() + size_t(frameB) * n;
  for (size_t i = 0; i < n; ++i) {
    interpolatedPositions_[i] = pa[i] + (pb[i] - pa[i]) * t;
    interpolatedNormals_[i] = na[i] + (nb[i] - na[i]) * t;
  }
}

// Needs a mesh; FillRenderRecord has made sure of one through positions_. With four frames,
// counter 47 gives frame 1 and blend 15/31.
void pum_cModel::Step() {
  const int frames = mesh_->GetFrameCount();
  ++g_animationCounter;
  uint32_t frame = g_animationCounter / kCallsPerFrame;
  // Past the last frame the shared counter itself restarts, for all models: a mesh of three frames
  // reaches 96 / 32 = 3 and goes back to 0.
  if (frame >= uint32_t(frames)) g_animationCounter = frame = 0;
  currentFrame_ = static_cast<int32_t>(frame);
  // The last call of a frame has blend 31/31, which is already the next frame's pose, so moving to
  // that frame at blend 0 causes no jump.
  blend_ = float(g_animationCounter % kCallsPerFrame) * (1.0f / 31.0f);
  // A one-frame mesh is drawn from its own arrays.
  if (frames > 1) Interpolate(currentFrame_, currentFrame_ + 1 < frames ? currentFrame_ + 1 : 0, blend_);
}

bool pum_cModel::FillRenderRecord(pum_sRenderRecord* record) {
  // Init sets positions_ only once it has a usable mesh, so passing this test also covers the
  // unguarded uses of mesh_ below.
  if (!positions_ || colours_.empty()) return false;
  record->kind = kwRecordModel;
  // The frame's later walks draw the step its first one took.
  if (stepped_.First(*record)) Step();
  // The record borrows these arrays; Init, Unload or deleting the model makes the pointers stale.
  record->positions = positions_;
  record->normals = normals_;
  record->colours = colours_.data();
  record->vertexCount = GetVertexCount();
  if (texture_) texture_->FillRenderRecord(record);
  mesh_->FillRenderRecord(record);
  return true;
}
