// Transform-node tree links and the 2D local position.
#include "engine/framework/transform_node.h"

pum_cTransformNode::pum_cTransformNode()
    : pum_cListNode(nullptr), visible(1), changed(1), parent(nullptr), nextSibling(nullptr), firstChild(nullptr) {}

pum_cTransformNode::~pum_cTransformNode() {}

void pum_cTransformNode::MarkDirty(bool) { changed = 1; }

void pum_cTransformNode::InsertChildAfter(pum_cTransformNode* child, pum_cTransformNode* sibling) {
  if (!child || child == this) return;
  child->parent = this;
  child->MarkDirty(false);
  if (sibling && sibling != child && sibling->parent == this) {
    child->nextSibling = sibling->nextSibling;
    sibling->nextSibling = child;
  } else {
    child->nextSibling = firstChild;
    firstChild = child;
  }
}

void pum_cTransformNode::Detach(pum_cTransformNode* child) {
  if (!child || child->parent != this) return;
  for (pum_cTransformNode** link = &firstChild; *link; link = &(*link)->nextSibling) {
    if (*link == child) {
      *link = child->nextSibling;
      break;
    }
  }
  child->parent = nullptr;
  child->nextSibling = nullptr;
  child->MarkDirty(false);
}

void pum_cTransformNode::DestroySubtree() {
  while (firstChild) firstChild->DestroySubtree();
  if (parent) parent->Detach(this);
  delete this;
}

pum_c2DTransform::pum_c2DTransform(float x, float y) : x(x), y(y) {}

void pum_c2DTransform::Move(const float* pair) {
  if (!pair) return;
  x += pair[0];
  y += pair[1];
  MarkDirty(false);
}

namespace {

pum_DisplayRootQuery g_displayRootQuery = nullptr;

}  // namespace

pum_cTransformNode* pum_GetDisplayRoot(pum_cDisplayList2D* list) {
  return list && g_displayRootQuery ? g_displayRootQuery(list) : nullptr;
}

void pum_SetDisplayRootQuery(pum_DisplayRootQuery query) { g_displayRootQuery = query; }
