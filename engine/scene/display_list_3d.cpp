// The 3D display list, its nodes and its camera.
#include "engine/scene/display_list_3d.h"

#include <cstring>

#include "engine/render/render.h"
#include "engine/scene/batch.h"
#include "engine/scene/rasteriser.h"

namespace {

// m[col * 4 + row] of the rotation of a (w, x, y, z) quaternion.
void RotationMatrix(const float* q, float* m) {
  // Nothing here normalises the quaternion, so it must have unit length for the result to be a
  // pure rotation. A quarter turn about z, w = z = 0.7071, gives m[0] = 0 and m[1] = 1: the x axis
  // lands on y.
  const float w = q[0], x = q[1], y = q[2], z = q[3];
  m[0] = 1 - 2 * (y * y + z * z), m[1] = 2 * (x * y + w * z), m[2] = 2 * (x * z - w * y);
  m[4] = 2 * (x * y - w * z), m[5] = 1 - 2 * (x * x + z * z), m[6] = 2 * (y * z + w * x);
  m[8] = 2 * (x * z + w * y), m[9] = 2 * (y * z - w * x), m[10] = 1 - 2 * (x * x + y * y);
  m[3] = m[7] = m[11] = m[12] = m[13] = m[14] = 0;
  m[15] = 1;
}

// out := m x (v, 1), column-major.
void Transform(const float* m, const float* v, float* out) {
  // out takes four floats and must not overlap v or m, because each row is stored while later rows
  // still read the inputs.
  for (int r = 0; r < 4; ++r) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r];
}

void Multiply(const float* a, const float* b, float* out) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      out[c * 4 + r] = a[r] * b[c * 4] + a[4 + r] * b[c * 4 + 1] + a[8 + r] * b[c * 4 + 2] + a[12 + r] * b[c * 4 + 3];
}

}  // namespace

// ---------------------------------------------------------------------------
// 3D transform nodes

void pum_cTransformNode3D::MultiplyQuaternions(const float* a, const float* b, float* out) {
  // The results are held in locals until the end, so out may be the same array as a or b. As a
  // rotation the product turns by b first, then by a.
  const float w = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
  const float x = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
  const float y = a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1];
  const float z = a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0];
  out[0] = w, out[1] = x, out[2] = y, out[3] = z;
}

void pum_cTransformNode3D::RotateVector(const float* q, const float* v, float* out) {
  float m[16];
  RotationMatrix(q, m);
  float r[4];
  Transform(m, v, r);
  out[0] = r[0], out[1] = r[1], out[2] = r[2];
}

void pum_cTransformNode3D::SetPosition(float px, float py, float pz) {
  position[0] = px, position[1] = py, position[2] = pz;
  MarkDirty(false);
}

void pum_cTransformNode3D::SetRotation(float q0, float q1, float q2, float q3) {
  rotation[0] = q0, rotation[1] = q1, rotation[2] = q2, rotation[3] = q3;
  MarkDirty(false);
}

void pum_cTransformNode3D::SetScale(float sx, float sy, float sz) {
  scale[0] = sx, scale[1] = sy, scale[2] = sz;
  MarkDirty(false);
}

// The parent is brought up to date first, so changed ancestors compose from the top down. The
// position is scaled by the parent's world scale, turned by its world rotation, then offset: under
// a parent at (10, 0, 0) with scale 2 and a quarter turn about z, a child at (1, 0, 0) becomes (2,
// 0, 0), then (0, 2, 0), and ends at (10, 2, 0). A parent that is not a 3D node counts as none.
void pum_cTransformNode3D::Compose() {
  pum_cTransformNode3D* up = dynamic_cast<pum_cTransformNode3D*>(parent);
  if (!up) {
    std::memcpy(worldPosition, position, sizeof position);
    std::memcpy(worldRotation, rotation, sizeof rotation);
    std::memcpy(worldScale, scale, sizeof scale);
  } else {
    up->ComposeIfDirty();
    MultiplyQuaternions(up->worldRotation, rotation, worldRotation);
    float scaled[3];
    for (int a = 0; a < 3; ++a) {
      worldScale[a] = up->worldScale[a] * scale[a];
      scaled[a] = position[a] * up->worldScale[a];
    }
    float turned[3];
    RotateVector(up->worldRotation, scaled, turned);
    for (int a = 0; a < 3; ++a) worldPosition[a] = up->worldPosition[a] + turned[a];
  }
  changed = 0;
  matrixDirty = 1;
}

const float* pum_cTransformNode3D::GetMatrix() {
  ComposeIfDirty();
  if (matrixDirty) {
    RotationMatrix(worldRotation, matrix_);
    // Scaling the columns applies the scale along the node's own axes, before the rotation.
    // RotationMatrix has just rewritten all sixteen elements, so factors do not pile up.
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r) matrix_[c * 4 + r] *= worldScale[c];
    for (int a = 0; a < 3; ++a) matrix_[12 + a] = worldPosition[a];
    matrixDirty = 0;
  }
  return matrix_;
}

void pum_cTransformNode3D::Update(bool force) {
  queued = 0;
  // Read before Compose clears changed; otherwise the children would not be forced after a move.
  const bool compose = changed || force;
  if (compose) Compose();
  // A node that moved moves its whole subtree.
  for (pum_cTransformNode* child = firstChild; child; child = child->nextSibling) child->Update(compose);
  pendingHead = nullptr;
  subtreeDirty = 0;
}

void pum_cTransformNode3D::DrawPass3D(pum_c3DCamera* camera, pum_cEventTable* queue) {
  if (!visible) return;
  for (pum_cTransformNode* child = firstChild; child; child = child->nextSibling)
    if (pum_cTransformNode3D* node = dynamic_cast<pum_cTransformNode3D*>(child)) node->DrawPass3D(camera, queue);
}

// ---------------------------------------------------------------------------
// Bounded 3D nodes

pum_cBoundedNode3D::pum_cBoundedNode3D(pum_cDisplayListBase* list, float x, float y, float z, float q0, float q1,
                                       float q2, float q3, float sx, float sy, float sz) {
  Reset(list);
  position[0] = x, position[1] = y, position[2] = z;
  rotation[0] = q0, rotation[1] = q1, rotation[2] = q2, rotation[3] = q3;
  scale[0] = sx, scale[1] = sy, scale[2] = sz;
}

pum_cBoundedNode3D::~pum_cBoundedNode3D() { DropAttachment(); }

void pum_cBoundedNode3D::DestroySelf() {
  if (owner)
    owner->DestroyNode(this);
  else
    delete this;
}

void pum_cBoundedNode3D::SetAttachment(pum_c3DResource* resource) {
  if (resource_ == resource) return;
  DropAttachment();
  resource_ = resource;
  if (resource) resource->AddRef(this);
  MarkDirty(false);
}

void pum_cBoundedNode3D::DropAttachment() {
  pum_c3DResource* resource = resource_;
  // Cleared before Detach, so anything that call does with this node finds no resource on it.
  resource_ = nullptr;
  if (resource) resource->Detach(this);
}

void pum_cBoundedNode3D::Update(bool force) {
  // The base update reaches the children first, and bounded ones finish their boxes there, so
  // RecomputeBox can join them.
  pum_cTransformNode3D::Update(force);
  RecomputeBox();
}

void pum_cBoundedNode3D::RecomputeBox() {
  modelBox_ = pum_sBox3D();
  ownBox_ = pum_sBox3D();
  const pum_sBox3D* box = resource_ ? resource_->GetRenderData() : nullptr;
  if (box && box->valid) {
    modelBox_ = *box;
    const float* m = GetMatrix();
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    // All eight corners are needed because after a rotation any of them can be the extreme one: a
    // box from -1 to 1 turned 45 degrees about z spans about -1.41 to 1.41 in x and y. Corner 0
    // seeds low and high.
    for (int c = 0; c < 8; ++c) {
      float p[4];
      Transform(m, modelBox_.corners[c], p);
      const float w = p[3] != 0 ? p[3] : 1.0f;
      for (int a = 0; a < 3; ++a) {
        const float v = p[a] / w;
        if (c == 0 || v < low[a]) low[a] = v;
        if (c == 0 || v > high[a]) high[a] = v;
      }
    }
    ownBox_.Set(low, high);
  }
  worldBox_ = ownBox_;
  for (pum_cTransformNode* child = firstChild; child; child = child->nextSibling)
    if (const pum_cTransformNode3D* node = dynamic_cast<const pum_cTransformNode3D*>(child))
      if (const pum_sBox3D* childBox = node->GetWorldBox()) worldBox_.Join(*childBox);
}

bool pum_cBoundedNode3D::Test(int kind, intptr_t a, intptr_t b, intptr_t) {
  if (kind != 1) return true;
  pum_cLight* light = reinterpret_cast<pum_cLight*>(a);
  pum_cModel* model = dynamic_cast<pum_cModel*>(resource_);
  if (!light || !model || !ownBox_.Overlaps(light->GetBox())) return true;
  // The stamp marks the first light that reaches this node in a frame; that one passes the ambient
  // colour in b to the model, later ones pass null. A light whose box misses ownBox_ leaves the
  // stamp alone, so the first to overlap still does the reset.
  const uint32_t frame = owner ? owner->GetFrameCounter() : 0;
  const bool first = lightStamp_ != frame;
  lightStamp_ = frame;
  // The light in the model's space (the model's vertices are).
  const float* at = light->GetLocalPosition();
  const float offset[3] = {at[0] - worldPosition[0], at[1] - worldPosition[1], at[2] - worldPosition[2]};
  // Negating x, y and z inverts a unit quaternion. With the node at (5, 0, 0) turned a quarter
  // about z and the light at (5, 3, 0), the offset (0, 3, 0) becomes (3, 0, 0).
  const float inverse[4] = {worldRotation[0], -worldRotation[1], -worldRotation[2], -worldRotation[3]};
  float relative[3];
  RotateVector(inverse, offset, relative);
  light->SetWorldPosition(relative);
  model->Light(*light, first ? reinterpret_cast<const float*>(b) : nullptr);
  return true;
}

void pum_cBoundedNode3D::DrawPass3D(pum_c3DCamera* camera, pum_cEventTable* queue) {
  // Failing on the subtree box ends the walk here, children included. The node itself is queued on
  // its own box, so it can be left out while a child is still drawn.
  if (!visible || !camera->Sees(worldBox_)) return;
  if (resource_ && camera->Sees(ownBox_)) queue->Dispatch(this, 0);
  pum_cTransformNode3D::DrawPass3D(camera, queue);
}

bool pum_cBoundedNode3D::FillRenderRecord(pum_sRenderRecord* record) {
  if (!IsDrawable() || !resource_) return false;
  record->modelBox = modelBox_.valid ? modelBox_.min : nullptr;
  return resource_->FillRenderRecord(record);
}

// ---------------------------------------------------------------------------
// 3D camera

pum_c3DCamera::pum_c3DCamera(const char* name, pum_cDisplayListBase* list) : pum_cCamera(name, list) {
  SetupCamera(list, 0);
}

void pum_c3DCamera::SetProjection(const float* matrix) {
  if (matrix) std::memcpy(projection_, matrix, sizeof projection_);
}

void pum_c3DCamera::SetViewMatrix(const float* matrix) {
  if (matrix) std::memcpy(view_, matrix, sizeof view_);
}

bool pum_c3DCamera::Sees(const pum_sBox3D& box) const {
  if (!box.valid) return false;
  // Corners are compared with their own w, which avoids a divide. Axis a uses bits 2a and 2a + 1:
  // when all corners have x > w, each sets bit 1, the AND stays 2 and the box is rejected. A box
  // around the whole volume has corners outside opposite planes, so the AND falls to 0 and it is
  // seen.
  float clip[16];
  Multiply(projection_, view_, clip);
  // Bits of the planes each corner is outside of; seen unless one plane has all eight.
  unsigned outsideAll = 0x3F;
  for (int c = 0; c < 8; ++c) {
    float p[4];
    Transform(clip, box.corners[c], p);
    unsigned outside = 0;
    for (int a = 0; a < 3; ++a) {
      if (p[a] < -p[3]) outside |= 1u << (2 * a);
      if (p[a] > p[3]) outside |= 2u << (2 * a);
    }
    outsideAll &= outside;
  }
  return outsideAll == 0;
}

// ---------------------------------------------------------------------------
// 3D display list

pum_cDisplayList3D::pum_cDisplayList3D() { Reset(); }

// Release has to run here: the base destructor expects it done, and by then virtual calls no
// longer reach this class's override.
pum_cDisplayList3D::~pum_cDisplayList3D() { Release(); }

void pum_cDisplayList3D::Reset() {
  DestroyLights();
  root_ = CreateNode3D(0, 0, 0, 1.0f, 0, 0, 0, 1.0f, 1.0f, 1.0f);
}

void pum_cDisplayList3D::DestroyLights() {
  for (pum_cListNode* n = lightNodes_; n; n = n->next) {
    pum_cLight* light = static_cast<pum_cLight*>(static_cast<pum_cPoolNode*>(n)->payload);
    if (light->GetFactory())
      light->GetFactory()->DestroyResource(light);
    else
      delete light;
  }
  if (lightNodes_) pum_cRasteriser::GiveNode(static_cast<pum_cPoolNode*>(lightNodes_));
  lightNodes_ = nullptr;
}

void pum_cDisplayList3D::Release() {
  // The nodes let go of their lights before the lights go.
  pum_cDisplayListBase::Release();
  root_ = nullptr;
  DestroyLights();
}

void pum_cDisplayList3D::Update() {
  // The tree goes first because Collect tests the lights against the boxes this computes.
  if (root_) root_->Update(false);
  Collect();
  if (cameraNode_) {
    pum_cTransformNode3D* camera = static_cast<pum_cTransformNode3D*>(cameraNode_);
    camera->ComposeIfDirty();
    float r[16];
    RotationMatrix(camera->worldRotation, r);
    // The inverse of a rotation is its transpose.
    for (int c = 0; c < 3; ++c)
      for (int row = 0; row < 3; ++row) viewMatrix_[c * 4 + row] = r[row * 4 + c];
    // The translation is minus the transposed rotation times the position: an unturned camera at
    // (0, 0, 5) puts -5 in viewMatrix_[14]. The camera node's scale is not used.
    const float* p = camera->worldPosition;
    for (int row = 0; row < 3; ++row)
      viewMatrix_[12 + row] = -(viewMatrix_[row] * p[0] + viewMatrix_[4 + row] * p[1] + viewMatrix_[8 + row] * p[2]);
    viewMatrix_[3] = viewMatrix_[7] = viewMatrix_[11] = 0;
    viewMatrix_[15] = 1;
  }
}

void pum_cDisplayList3D::Collect() {
  // A new count makes the nodes' stamps from the last pass stale, so the next light to reach a
  // model starts it from ambient again.
  ++frameCounter_;
  for (pum_cListNode* n = lightNodes_; n; n = n->next) {
    pum_cLight* light = static_cast<pum_cLight*>(static_cast<pum_cPoolNode*>(n)->payload);
    light->Update();
    if (root_) root_->Visit(1, reinterpret_cast<intptr_t>(light), reinterpret_cast<intptr_t>(ambient_), 0);
    light->SetChanged(false);
  }
}

void pum_cDisplayList3D::CollectFor(pum_c3DCamera* camera) {
  if (root_ && camera && queue_) root_->DrawPass3D(camera, queue_);
}

void pum_cDisplayList3D::Draw(pum_cCamera* camera, pum_cView* view) {
  pum_c3DCamera* camera3D = dynamic_cast<pum_c3DCamera*>(camera);
  if (!root_ || !camera3D || !display_ || !queue_) return;
  SetView(view);
  ClearQueue();
  // Culling uses the camera's own copy of the view matrix, so this must come before CollectFor;
  // the matrix is the one held since the last Update.
  camera3D->SetViewMatrix(viewMatrix_);
  CollectFor(camera3D);
  QueueBatches();
  display_->BeginFrame(0);
  display_->LoadProjection(camera3D->GetProjection());
  display_->SetModelView(viewMatrix_);
  DrawQueue();
  display_->EndFrame();
}

void pum_cDisplayList3D::DrawNode(pum_cEventNode* node) {
  pum_sRenderRecord record;
  record.pass = record_.pass;
  record.frame = record_.frame;
  if (!node->FillRenderRecord(&record)) return;
  const float* m = node->GetMatrix();
  if (m) {
    // The upper 2 x 2 part and the x, y offset are kept and z is dropped: a node at (3, 4, 7)
    // sends 3 and 4 as its offset.
    const float transform[6] = {m[0], m[1], m[4], m[5], m[12], m[13]};
    display_->SetTransform2D(transform);
  }
  display_->DrawLayer(&record);
}

pum_cBoundedNode3D* pum_cDisplayList3D::CreateNode3D(float x, float y, float z, float q0, float q1, float q2, float q3,
                                                     float sx, float sy, float sz) {
  // The list owns the node, but Update and Draw walk from root_, so it takes no part in them until
  // it is linked into that tree.
  pum_cBoundedNode3D* node = new pum_cBoundedNode3D(this, x, y, z, q0, q1, q2, q3, sx, sy, sz);
  AdoptNode(node);
  return node;
}

pum_cLight* pum_cDisplayList3D::CreateLight() {
  pum_cLight* light = static_cast<pum_cLight*>(CreateResource("Light", "Light", nullptr));
  if (!light) return nullptr;
  light->Set(this, 0, 0, 0, 10.0f, 1.0f, 1.0f, 1.0f);
  if (pum_cPoolNode* node = pum_cRasteriser::TakeNode(light, nullptr)) node->Link(&lightNodes_, false);
  return light;
}

pum_cModel* pum_cDisplayList3D::CreateModel(const char* name, const core_cParamList* params) {
  return static_cast<pum_cModel*>(CreateResource(name, "Model", params));
}

pum_c3DCamera* pum_cDisplayList3D::CreateCamera() {
  pum_c3DCamera* camera = new pum_c3DCamera("Camera3D", this);
  camera->Link(&owned_, false);
  return camera;
}
