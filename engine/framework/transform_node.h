// Transform nodes: the tree every drawn thing of the scene sits on. A node
// keeps local values (position, scale, flips, angle, alpha, depth, bright) and
// composes them lazily with its parent's into world values and a 2x3 matrix.
// A change marks the node dirty and queues it in its ancestors' pending lists,
// so the once-per-frame update visits only the changed paths. The task base
// moves, hides, links and destroys the nodes of scene tasks through this face;
// the scene derives its bounded nodes (resources, bounds, drawing) from it.
#pragma once

#include <cstdint>

#include "engine/framework/list.h"

class pum_cDisplayListBase;
class pum_c2DCamera;
class pum_cEventTable;
struct pum_sRenderRecord;
struct pum_sRect;

// The drawing words of a node.
class pum_cEventNode : public pum_cListNode {
 public:
  pum_cEventNode() : pum_cListNode(nullptr) {}
  ~pum_cEventNode() override {}

  // Local depth, bits 1 to 31 of the draw word.
  int32_t GetLocalDepth() const { return static_cast<int32_t>(drawWord) >> 1; }
  bool IsDrawable() const { return (drawWord & 1) != 0; }
  void SetDrawable(bool on) { drawWord = (drawWord & ~1u) | (on ? 1u : 0u); }
  // Composed depth: the signed low 18 bits of the composed-depth word.
  int32_t GetComposedDepthBits() const { return static_cast<int32_t>(depthWord << 14) >> 14; }
  // Sum of the two signed 7-bit fields (bits 18 to 24 and 25 to 31): the sort
  // key of render bucket 2.
  int32_t GetSortFieldSum() const {
    return (static_cast<int32_t>(depthWord << 7) >> 25) + (static_cast<int32_t>(depthWord) >> 25);
  }

  uint32_t drawWord = 1;   // bit 0 drawable, bits 1..31 local depth
  uint32_t depthWord = 0;  // bits 0..17 composed depth, then two 7-bit sort fields
  uint8_t visible = 1;     // the enabled byte: 0 skips the node and its subtree in drawing
  const float* cameraMatrix = nullptr;  // of the camera that last queued the node

  // What a display list's queue asks of anything it draws (nodes and batches).
  // Fills the render record; false when there is nothing to draw.
  virtual bool FillRenderRecord(pum_sRenderRecord* record) { return false; }
  // The node's world matrix (2x3 {a, b, c, d, tx, ty} in 2D, 4x4 column-major
  // in 3D); null for nodes without one.
  virtual const float* GetMatrix() { return nullptr; }
  // Composes the world values when they are stale; the base has none.
  virtual void ComposeIfDirty() {}
};

class pum_cTransformNode : public pum_cEventNode {
 public:
  pum_cTransformNode();
  // Does not touch parent or children (DestroySubtree does).
  ~pum_cTransformNode() override;

  // The per-frame update; the base updates every child with force.
  virtual void Update(bool force);
  virtual bool Test(int kind, intptr_t a, intptr_t b, intptr_t c) { return true; }
  // Marks the node for composition and queues it in its parent (see Queue).
  virtual void MarkDirty(bool keep);
  // Puts a changed child in the pending list (never twice) and queues this
  // node in its own parent, stopping at an already queued ancestor unless
  // keep. Nothing while this node is subtree-dirty (it updates every child).
  virtual void Queue(pum_cTransformNode* child, bool keep);
  // Queues the drawable nodes of the subtree that the camera sees; the base
  // draws nothing.
  virtual void DrawPass(pum_c2DCamera* camera, pum_cEventTable* queue, const float* matrix) {}
  // Adds (pair[0], pair[1]) to the local position; nodes without one ignore it.
  virtual void Move(const float* pair) {}
  // The world bounds of the subtree; null for nodes that keep none.
  virtual const pum_sRect* GetWorldBounds() const { return nullptr; }

  // Links cleared, owner set, dirty bytes cleared but the matrix's, MarkDirty.
  void Reset(pum_cDisplayListBase* owner);
  // Makes the child this node's first child (queued byte cleared, marked dirty).
  void LinkChild(pum_cTransformNode* child);
  // Links the child under this node, right after the sibling when the sibling
  // is one of this node's children, else as the first child. Nothing for null
  // or for this node itself.
  void InsertChildAfter(pum_cTransformNode* child, pum_cTransformNode* sibling);
  // The scene's name for the same operation: despite the name, it inserts
  // after the sibling.
  void InsertChildBefore(pum_cTransformNode* child, pum_cTransformNode* sibling) { InsertChildAfter(child, sibling); }
  // Unlinks a child of this node (from the pending lists too) and clears its
  // parent and sibling links; nothing when the node is not a child of this one.
  void Detach(pum_cTransformNode* child);
  // Destroys the children first (recursively), detaches this node from its
  // parent, then DestroySelf. The node must not be used afterwards.
  void DestroySubtree();
  // Deletes the node; a scene node has its owner display list destroy it.
  virtual void DestroySelf() { delete this; }
  // Update(force) on each child.
  void ForEachChild(bool force);
  // When Test holds, Visit on every child.
  void Visit(int kind, intptr_t a, intptr_t b, intptr_t c);
  // (x, y) := (cos x - sin y, sin x + cos y) with the engine's 12-bit tables.
  static void Rotate(float* vector, int angle);

  pum_cTransformNode* GetParent() const { return parent; }
  pum_cTransformNode* GetFirstChild() const { return firstChild; }
  pum_cTransformNode* GetNextSibling() const { return nextSibling; }
  pum_cDisplayListBase* GetOwner() const { return owner; }
  bool IsQueued() const { return queued != 0; }
  bool IsSubtreeDirty() const { return subtreeDirty != 0; }
  pum_cTransformNode* GetPendingHead() const { return pendingHead; }

  pum_cTransformNode* parent = nullptr;
  pum_cTransformNode* nextSibling = nullptr;
  pum_cTransformNode* firstChild = nullptr;
  pum_cTransformNode* pendingHead = nullptr;  // children that changed
  pum_cTransformNode* nextPending = nullptr;  // in the parent's pending list
  pum_cDisplayListBase* owner = nullptr;
  pum_cTransformNode* listPrevious = nullptr;  // in the owner's node list (next is the list link)
  uint8_t changed = 1;  // compose-dirty: set by every change, cleared by composition
  uint8_t subtreeDirty = 0;
  uint8_t queued = 0;  // in the parent's pending list
  uint8_t matrixDirty = 1;

 protected:
  // Takes the child out of the pending list; true when it was there.
  bool RemovePending(pum_cTransformNode* child);
  // Empties the pending list (the children keep their queued byte: a
  // subtree-dirty node updates them all).
  void ClearPending();
};

// A node with 2D local and world values.
class pum_c2DTransform : public pum_cTransformNode {
 public:
  // At (x, y), scale 1, angle 0, alpha 1, no owner.
  pum_c2DTransform(float x = 0.0f, float y = 0.0f);
  ~pum_c2DTransform() override {}

  // Reset(owner), the values, flips (1, 1), every inheritance byte 1.
  void Init(pum_cDisplayListBase* owner, float x, float y, int angle, float scaleX, float scaleY, float alpha,
            bool bright);

  const float* GetMatrix() override;
  void Update(bool force) override;
  void ComposeIfDirty() override {
    if (changed) Compose();
  }
  void Move(const float* pair) override;

  // Setters store, then MarkDirty(false).
  void SetX(float value);
  void SetY(float value);
  void SetPos(float px, float py);
  void SetPosPair(const float* pair);
  void SetScale(float sx, float sy);
  void SetScalePair(const float* pair);
  void SetFlipX(bool on);
  void SetFlipY(bool on);
  void SetAngle(int value);  // masked to 12 bits
  void SetAlpha(float value);
  void SetDepth(int32_t depth);
  void SetBright(bool on);
  // Nodes without their own coefficient pair ignore these.
  virtual void SetCoef(float cx, float cy) {}
  virtual void SetCoefPair(const float* pair) {}
  // The coefficient pair: (1, 1) shared by every node without its own.
  virtual const float* GetCoef() const;

  // World values, composed first when stale.
  bool IsBright();
  float GetWorldX();
  float GetWorldY();
  float GetWorldScaleX();
  float GetWorldScaleY();
  int GetWorldAngle();
  float GetWorldAlpha();
  int32_t GetComposedDepth();

  float x, y;
  float scaleX = 1.0f, scaleY = 1.0f;
  float flipX = 1.0f, flipY = 1.0f;
  int32_t angle = 0;
  float alpha = 1.0f;
  uint32_t flags = 0;  // bit 0 bright
  uint8_t inheritPosScale = 1, inheritAngle = 1, inheritAlpha = 1, inheritBright = 1;
  float worldX = 0, worldY = 0, worldScaleX = 1, worldScaleY = 1, worldFlipX = 1, worldFlipY = 1;
  int32_t worldAngle = 0;
  float worldAlpha = 1.0f;
  uint32_t worldFlags = 0;
  float matrix[6] = {1, 0, 0, 1, 0, 0};  // a, b, c, d, tx, ty

 protected:
  void Compose();
};

// The default coefficient pair (1, 1) of nodes without their own.
extern const float kwDefaultCoef[2];

class pum_cDisplayList2D;
// Root node of a display list: the parent of the nodes of tasks whose parent
// task has none. Answered by the query the scene installs; null for null and
// without a query.
pum_cTransformNode* pum_GetDisplayRoot(pum_cDisplayList2D* list);
// Installs the scene's answer to pum_GetDisplayRoot (null: none).
typedef pum_cTransformNode* (*pum_DisplayRootQuery)(pum_cDisplayList2D* list);
void pum_SetDisplayRootQuery(pum_DisplayRootQuery query);
