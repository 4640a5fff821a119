// The least of the scene graph that the task base owns: the tree links, the
// visibility flag and the 2D local position, with the operations the task base
// uses to keep the node tree in step with the task tree. The scene derives its
// nodes from these; composition, bounds and drawing are the scene's.
#pragma once

#include <cstdint>

#include "engine/framework/list.h"

class pum_cDisplayList2D;

class pum_cTransformNode : public pum_cListNode {
 public:
  pum_cTransformNode();
  // Does not touch parent or children (DestroySubtree does).
  ~pum_cTransformNode() override;

  // Links the child under this node, right after the sibling when the sibling
  // is one of this node's children, else as the first child. Nothing for null
  // or for this node itself.
  void InsertChildAfter(pum_cTransformNode* child, pum_cTransformNode* sibling);
  // The scene's name for the same operation: despite the name, it inserts
  // after the sibling.
  void InsertChildBefore(pum_cTransformNode* child, pum_cTransformNode* sibling) { InsertChildAfter(child, sibling); }
  // Unlinks a child of this node and clears its parent and sibling links;
  // nothing when the node is not a child of this one.
  void Detach(pum_cTransformNode* child);
  // Destroys the children first (recursively), detaches this node from its
  // parent, then deletes it. The node must not be used afterwards.
  void DestroySubtree();
  // Marks the node changed.
  void MarkDirty(bool keep);

  pum_cTransformNode* GetParent() const { return parent; }
  pum_cTransformNode* GetFirstChild() const { return firstChild; }
  pum_cTransformNode* GetNextSibling() const { return nextSibling; }

  uint8_t visible;  // 0 hides the node and its subtree
  uint8_t changed;  // set by every change, cleared by the scene's update
  pum_cTransformNode* parent;
  pum_cTransformNode* nextSibling;
  pum_cTransformNode* firstChild;
};

// A node with a local 2D position.
class pum_c2DTransform : public pum_cTransformNode {
 public:
  pum_c2DTransform(float x = 0.0f, float y = 0.0f);
  // Adds the pair (x, y) to the local position and marks the node changed.
  void Move(const float* pair);

  float x, y;
};

// Root node of a display list: the parent of the nodes of tasks whose parent
// task has none. Answered by the query the scene installs; null for null and
// without a query.
pum_cTransformNode* pum_GetDisplayRoot(pum_cDisplayList2D* list);
// Installs the scene's answer to pum_GetDisplayRoot (null: none).
typedef pum_cTransformNode* (*pum_DisplayRootQuery)(pum_cDisplayList2D* list);
void pum_SetDisplayRootQuery(pum_DisplayRootQuery query);
