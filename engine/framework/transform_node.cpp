// Transform nodes: tree links, dirty propagation through pending lists, and
// the lazy composition of 2D world values.
#include "engine/framework/transform_node.h"

#include "engine/framework/random_math.h"

// Keeps a tree of nodes whose world values are derived from their parents' only when needed. A
// change marks its node dirty and enters it in the pending list of its parent, which enters itself
// one level up, so a path of queued nodes leads from the root to the change. Update follows these
// paths downward, composing each stale node before its children because they read its world
// values. Getters may compose earlier; the subtree byte then still tells Update that the children
// are due. Linking, detaching and destroying keep child lists, pending lists and queued bytes in
// agreement.
const float kwDefaultCoef[2] = {1.0f, 1.0f};

pum_cTransformNode::pum_cTransformNode() {}

pum_cTransformNode::~pum_cTransformNode() {}

void pum_cTransformNode::Update(bool force) { ForEachChild(force); }

void pum_cTransformNode::ForEachChild(bool force) {
  for (pum_cTransformNode* child = firstChild; child; child = child->nextSibling) child->Update(force);
}

void pum_cTransformNode::Visit(int kind, intptr_t a, intptr_t b, intptr_t c) {
  if (!Test(kind, a, b, c)) return;
  // The sibling link is read after the child's Visit returns, so a Test must not unlink or destroy
  // the node it is called on.
  for (pum_cTransformNode* child = firstChild; child; child = child->nextSibling) child->Visit(kind, a, b, c);
}

void pum_cTransformNode::Rotate(float* vector, int angle) {
  const float c = core_Cos(angle), s = core_Sin(angle);
  // Both inputs are copied first because the vector is overwritten in place.
  const float x = vector[0], y = vector[1];
  vector[0] = c * x - s * y;
  vector[1] = s * x + c * y;
}

// Overwrites the links without telling the old parent or siblings, so the node must be detached
// beforehand. With parent already null, the closing MarkDirty marks this node and queues it
// nowhere.
void pum_cTransformNode::Reset(pum_cDisplayListBase* newOwner) {
  parent = nextSibling = firstChild = nullptr;
  pendingHead = nextPending = nullptr;
  owner = newOwner;
  changed = subtreeDirty = queued = 0;
  matrixDirty = 1;
  MarkDirty(false);
}

void pum_cTransformNode::ClearPending() { pendingHead = nullptr; }

bool pum_cTransformNode::RemovePending(pum_cTransformNode* child) {
  // Walking the address of each link lets the head and a middle entry be removed the same way. The
  // child's queued byte is left to the caller.
  for (pum_cTransformNode** link = &pendingHead; *link; link = &(*link)->nextPending) {
    if (*link != child) continue;
    *link = child->nextPending;
    child->nextPending = nullptr;
    return true;
  }
  return false;
}

void pum_cTransformNode::MarkDirty(bool keep) {
  changed = subtreeDirty = matrixDirty = 1;
  if (parent && (!queued || keep)) {
    parent->Queue(this, keep);
    // Set only after Queue, which reads the old value to decide whether the child still has to be
    // pushed.
    queued = 1;
  }
  ClearPending();
}

void pum_cTransformNode::Queue(pum_cTransformNode* child, bool keep) {
  if (subtreeDirty) return;
  // A child already pending stays where it is: pushing it again would make
  // the list a cycle.
  if (!child->queued) {
    child->nextPending = pendingHead;
    pendingHead = child;
  }
  // If A has queued itself for child B, a later change in child C is pushed on A's list and the
  // climb ends here, since A's ancestors already lead to it.
  if (parent && (!queued || keep)) {
    parent->Queue(this, keep);
    queued = 1;
  }
}

void pum_cTransformNode::LinkChild(pum_cTransformNode* child) { InsertChildAfter(child, nullptr); }

// The child must not be in any child list when it comes here: its sibling link is overwritten and
// no former parent is updated.
void pum_cTransformNode::InsertChildAfter(pum_cTransformNode* child, pum_cTransformNode* sibling) {
  if (!child || child == this) return;
  child->parent = this;
  // A leftover queued byte would make MarkDirty skip the new parent's pending list.
  child->queued = 0;
  if (sibling && sibling != child && sibling->parent == this) {
    child->nextSibling = sibling->nextSibling;
    sibling->nextSibling = child;
  } else {
    child->nextSibling = firstChild;
    firstChild = child;
  }
  child->MarkDirty(false);
}

void pum_cTransformNode::Detach(pum_cTransformNode* child) {
  if (!child || child->parent != this) return;
  if (RemovePending(child) && !pendingHead && !subtreeDirty) {
    // Nothing left to update here: leave the ancestors' pending lists too.
    for (pum_cTransformNode* node = this; node->parent && node->queued; node = node->parent) {
      pum_cTransformNode* up = node->parent;
      up->RemovePending(node);
      node->queued = 0;
      // An ancestor with other pending children, or one that is subtree-dirty, still needs its
      // visit, so it and those above stay queued.
      if (up->pendingHead || up->subtreeDirty) break;
    }
  }
  for (pum_cTransformNode** link = &firstChild; *link; link = &(*link)->nextSibling) {
    if (*link == child) {
      *link = child->nextSibling;
      break;
    }
  }
  child->parent = nullptr;
  child->queued = 0;
  // Runs after the parent is cleared, so the detached subtree is marked for recomposition without
  // entering the old parent's list again.
  child->MarkDirty(false);
  child->nextSibling = nullptr;
}

void pum_cTransformNode::DestroySubtree() {
  while (firstChild) firstChild->DestroySubtree();
  // Detaching advances the parent's firstChild, which is what ends the loop above in the parent's
  // own call.
  if (parent) parent->Detach(this);
  DestroySelf();
}

// ---------------------------------------------------------------------------

pum_c2DTransform::pum_c2DTransform(float px, float py) : x(px), y(py) {}

// Draw word, depth word and visible byte are not touched, so a reused node keeps its local depth
// and drawable bit.
void pum_c2DTransform::Init(pum_cDisplayListBase* newOwner, float px, float py, int a, float sx, float sy, float al,
                            bool bright) {
  Reset(newOwner);
  x = px, y = py;
  angle = a & 4095;
  scaleX = sx, scaleY = sy;
  alpha = al;
  flags = bright ? 1u : 0u;
  flipX = flipY = 1.0f;
  inheritPosScale = inheritAngle = inheritAlpha = inheritBright = 1;
}

void pum_c2DTransform::Compose() {
  // Every ancestor must be a 2D node too; the cast does not check.
  pum_c2DTransform* up = static_cast<pum_c2DTransform*>(parent);
  const int32_t localDepth = GetLocalDepth();
  int32_t depth = localDepth;
  if (!up) {
    worldX = x, worldY = y;
    worldFlipX = flipX, worldFlipY = flipY;
    worldScaleX = flipX * scaleX, worldScaleY = flipY * scaleY;
    worldAngle = angle;
    worldAlpha = alpha;
    worldFlags = flags & 1;
  } else {
    up->ComposeIfDirty();
    float position[2];
    if (inheritPosScale) {
      worldScaleX = scaleX * up->worldScaleX * flipX;
      worldScaleY = scaleY * up->worldScaleY * flipY;
      worldFlipX = flipX * up->worldFlipX;
      worldFlipY = flipY * up->worldFlipY;
      // The parent's world scale already carries its flips: with a parent scale of 2 mirrored to
      // -2, a local x of 5 becomes -10.
      position[0] = x * up->worldScaleX;
      position[1] = y * up->worldScaleY;
    } else {
      worldScaleX = flipX * scaleX;
      worldScaleY = flipY * scaleY;
      worldFlipX = flipX, worldFlipY = flipY;
      position[0] = x, position[1] = y;
    }
    // The sign of the flips: mirrored on one axis turns the other way.
    const int32_t sign = static_cast<int32_t>(worldFlipX * worldFlipY * 65536.0f) >> 16;
    // Mirrored on one axis with angle 100 under a parent at 50, the sum is -50, which the mask
    // wraps to 4046.
    worldAngle = (sign * angle + (inheritAngle ? up->worldAngle : 0)) & 4095;
    // The offset turns with the parent even when inheritAngle is off; that byte affects only the
    // node's own angle.
    if (up->worldAngle != 0) Rotate(position, up->worldAngle);
    worldX = position[0] + up->worldX;
    worldY = position[1] + up->worldY;
    depth = up->GetComposedDepthBits() + localDepth;
    worldAlpha = inheritAlpha ? up->worldAlpha * alpha : alpha;
    worldFlags = (inheritBright & 1) ? ((up->worldFlags | flags) & 1) : (flags & 1);
  }
  // Replaces the low 18 bits and keeps the two sort fields. A depth of -1 is stored as 0x3FFFF and
  // read back as -1 by sign extension.
  depthWord = (depthWord & ~0x3FFFFu) | (static_cast<uint32_t>(depth) & 0x3FFFFu);
  // subtreeDirty stays set, so after an early composition by a getter the next Update still
  // reaches the children.
  changed = 0;
  matrixDirty = 1;
}

const float* pum_c2DTransform::GetMatrix() {
  if (matrixDirty || changed) {
    ComposeIfDirty();
    const float c = core_Cos(worldAngle), s = core_Sin(worldAngle);
    matrix[0] = c * worldScaleX;
    matrix[1] = s * worldScaleX;
    matrix[2] = -s * worldScaleY;
    matrix[3] = c * worldScaleY;
    matrix[4] = worldX;
    matrix[5] = worldY;
    matrixDirty = 0;
  }
  return matrix;
}

void pum_c2DTransform::Update(bool force) {
  queued = 0;
  if (changed || force) Compose();
  if (!subtreeDirty && !force) {
    for (pum_cTransformNode* child = pendingHead; child;) {
      // The next link is saved first because the entry is cleared before the child updates,
      // leaving it free to be queued again.
      pum_cTransformNode* next = child->nextPending;
      child->nextPending = nullptr;
      child->Update(false);
      child = next;
    }
  } else {
    for (pum_cTransformNode* child = firstChild; child; child = child->nextSibling) child->Update(true);
  }
  pendingHead = nullptr;
  subtreeDirty = 0;
}

void pum_c2DTransform::Move(const float* pair) {
  if (!pair) return;
  x += pair[0];
  y += pair[1];
  MarkDirty(false);
}

// A value set again as it was changes nothing: the screens set their items
// every frame, and a node marked dirty recomposes its whole subtree.
void pum_c2DTransform::SetX(float value) { SetPos(value, y); }
void pum_c2DTransform::SetY(float value) { SetPos(x, value); }
void pum_c2DTransform::SetPos(float px, float py) {
  if (x == px && y == py) return;
  x = px, y = py, MarkDirty(false);
}
void pum_c2DTransform::SetPosPair(const float* pair) {
  if (pair) SetPos(pair[0], pair[1]);
}
void pum_c2DTransform::SetScale(float sx, float sy) {
  if (scaleX == sx && scaleY == sy) return;
  scaleX = sx, scaleY = sy, MarkDirty(false);
}
void pum_c2DTransform::SetScalePair(const float* pair) {
  if (pair) SetScale(pair[0], pair[1]);
}
void pum_c2DTransform::SetFlipX(bool on) { flipX = on ? -1.0f : 1.0f, MarkDirty(false); }
void pum_c2DTransform::SetFlipY(bool on) { flipY = on ? -1.0f : 1.0f, MarkDirty(false); }
void pum_c2DTransform::SetAngle(int value) {
  // Compares the masked value, so 4100 on a node at angle 4 changes nothing.
  if (angle == (value & 4095)) return;
  angle = value & 4095, MarkDirty(false);
}
void pum_c2DTransform::SetAlpha(float value) {
  if (alpha == value) return;
  alpha = value, MarkDirty(false);
}
void pum_c2DTransform::SetDepth(int32_t depth) {
  // Depth 5 on a drawable node gives 11: five shifted left once, plus the kept drawable bit.
  drawWord = (static_cast<uint32_t>(depth) << 1) | (drawWord & 1u);
  MarkDirty(false);
}
void pum_c2DTransform::SetBright(bool on) { flags = (flags & ~1u) | (on ? 1u : 0u), MarkDirty(false); }

const float* pum_c2DTransform::GetCoef() const { return kwDefaultCoef; }

bool pum_c2DTransform::IsBright() {
  ComposeIfDirty();
  return (worldFlags & 1) != 0;
}
float pum_c2DTransform::GetWorldX() { return ComposeIfDirty(), worldX; }
float pum_c2DTransform::GetWorldY() { return ComposeIfDirty(), worldY; }
float pum_c2DTransform::GetWorldScaleX() { return ComposeIfDirty(), worldScaleX; }
float pum_c2DTransform::GetWorldScaleY() { return ComposeIfDirty(), worldScaleY; }
int pum_c2DTransform::GetWorldAngle() { return ComposeIfDirty(), worldAngle; }
float pum_c2DTransform::GetWorldAlpha() { return ComposeIfDirty(), worldAlpha; }
int32_t pum_c2DTransform::GetComposedDepth() { return ComposeIfDirty(), GetComposedDepthBits(); }

namespace {

pum_DisplayRootQuery g_displayRootQuery = nullptr;

}  // namespace

pum_cTransformNode* pum_GetDisplayRoot(pum_cDisplayList2D* list) {
  return list && g_displayRootQuery ? g_displayRootQuery(list) : nullptr;
}

// One query serves all lists; installing another replaces it.
void pum_SetDisplayRootQuery(pum_DisplayRootQuery query) { g_displayRootQuery = query; }
