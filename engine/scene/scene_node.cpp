// The scene node task.
#include "engine/scene/scene_node.h"

#include "engine/framework/framework.h"
#include "engine/scene/bounded_node.h"
#include "engine/scene/display_list.h"

namespace {

// Exact names: "X" and "Y" are not keys.
const core_sNameValuePair kNodeKeys[] = {
    {"x", kwNodeKeyX},           {"PosX", kwNodeKeyX},        {"y", kwNodeKeyY},
    {"PosY", kwNodeKeyY},        {"Prio", kwNodeKeyPrio},     {"Hud", kwNodeKeyHud},
    {"FlipX", kwNodeKeyFlipX},   {"FlipY", kwNodeKeyFlipY},   {"Scale", kwNodeKeyScale},
    {"ScaleX", kwNodeKeyScaleX}, {"ScaleY", kwNodeKeyScaleY}, {"ActiveVisible", kwNodeKeyActiveVisible},
    {"Alpha", kwNodeKeyAlpha},   {"Rotate", kwNodeKeyRotate}, {"CoefX", kwNodeKeyCoefX},
    {"CoefY", kwNodeKeyCoefY},   {"Bright", kwNodeKeyBright},
};
// The size is counted from the array, so a new row needs no other change here. The 17 names share
// 15 numbers, because x and PosX, and y and PosY, mean the same key.
const core_cNameValueTable kNodeKeyTable(kNodeKeys, sizeof kNodeKeys / sizeof kNodeKeys[0]);

}  // namespace

int pum_FindNodeKey(const char* name) { return kNodeKeyTable.Find(name); }

bool pum_c2DNode::Load(bool reload) {
  InitDefault(reload);
  // The node must exist before ApplyParams, which does nothing without one. A reload keeps the
  // node it has, so its children and its place in the display list stay.
  if (!reload && !transformNode) CreateTransform(params.GetInt("UseCoeff", 0) != 0);
  ApplyParams(reload);
  return true;
}

pum_cTransformNode* pum_c2DNode::FindParentNode() const {
  // Only the direct parent is asked; a parent without a node leads straight to the display root,
  // not to a grandparent.
  if (parent && parent->transformNode) return parent->transformNode;
  return pum_GetDisplayRoot(kwGetDisplay());
}

void pum_c2DNode::CreateTransform(bool coef) {
  pum_cTransformNode* parentNode = FindParentNode();
  // The new node comes from the list that owns the parent node, so parent and child belong to the
  // same display list.
  pum_cDisplayList2D* list = parentNode ? static_cast<pum_cDisplayList2D*>(parentNode->GetOwner()) : nullptr;
  if (!list) return;
  pum_cBoundedNode* node = coef ? list->CreateCoefNode(0, 0, 0, 1.0f, 1.0f, 1.0f, 1.0f)
                                : list->CreateNode(0, 0, 0, 1.0f, 1.0f);
  parentNode->LinkChild(node);
  transformNode = node;
}

// The cast is unchecked: transformNode must be null or a pum_cBoundedNode, as CreateTransform
// makes it.
pum_cBoundedNode* pum_c2DNode::GetNode() const { return static_cast<pum_cBoundedNode*>(transformNode); }

void pum_c2DNode::ApplyParams(bool reload) {
  pum_cBoundedNode* node = GetNode();
  if (!node) return;
  // A node hidden by an earlier load shows again unless the list holds ActiveVisible=0. Other
  // properties without a key keep the value they had.
  node->visible = 1;
  // Later entries win: Scale=2 then ScaleX=3 gives 3 by 2, while ScaleX=3 then Scale=2 gives 2 by
  // 2.
  for (const core_cParamEntry* e = params.GetHead(); e && e != params.GetChainEnd(); e = e->GetNext()) {
    const int key = pum_FindNodeKey(e->GetName());
    if (key < 0) continue;
    const core_cString value(e->GetValue());
    switch (key) {
      case kwNodeKeyX: node->SetX(static_cast<float>(value.ToInt())); break;
      case kwNodeKeyY: node->SetY(static_cast<float>(value.ToInt())); break;
      case kwNodeKeyPrio: node->SetDepth(value.ToInt()); break;
      // Known as a key, but it changes nothing on the node.
      case kwNodeKeyHud: break;
      case kwNodeKeyFlipX: node->SetFlipX(value.ToInt() != 0); break;
      case kwNodeKeyFlipY: node->SetFlipY(value.ToInt() != 0); break;
      case kwNodeKeyScale: {
        const float scale = static_cast<float>(value.ToFloat());
        node->SetScale(scale, scale);
        break;
      }
      case kwNodeKeyScaleX: node->SetScale(static_cast<float>(value.ToFloat()), node->scaleY); break;
      case kwNodeKeyScaleY: node->SetScale(node->scaleX, static_cast<float>(value.ToFloat())); break;
      case kwNodeKeyActiveVisible:
        // One value sets both the task's active flag and the node's visibility, which is written
        // directly, so the node is marked dirty by hand.
        active = value.ToInt() != 0 ? 1 : 0;
        node->visible = active;
        node->MarkDirty(false);
        break;
      case kwNodeKeyAlpha: node->SetAlpha(static_cast<float>(value.ToFloat())); break;
      case kwNodeKeyRotate: node->SetAngle(value.ToInt()); break;
      // SetCoef takes both coefficients, so the one without a key here is read back and passed on
      // unchanged.
      case kwNodeKeyCoefX: node->SetCoef(static_cast<float>(value.ToFloat()), node->GetCoef()[1]); break;
      case kwNodeKeyCoefY: node->SetCoef(node->GetCoef()[0], static_cast<float>(value.ToFloat())); break;
      case kwNodeKeyBright: node->SetBright(value.ToInt() != 0); break;
    }
  }
}
