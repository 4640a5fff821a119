// The world/layer loader task and its path curves.
#include "engine/scene/layer_task.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/scene/bounded_node.h"
#include "engine/scene/display_list.h"
#include "engine/scene/script.h"
#include "engine/scene/tile_layer.h"

namespace {

bool NamedAs(const core_cParamNode* node, const char* name) { return std::strcmp(node->GetName(), name) == 0; }

// Pre-order below `node`, not entering nested layers; `seen` tells when `after` has passed.
core_cParamNode* FindBelow(core_cParamNode* node, const char* name, core_cParamNode* after, bool* seen) {
  // The name is tested before the node can be marked as passed, so `after` itself is not returned,
  // only a later match. A nested layer can be the match, but its contents are not searched.
  for (core_cParamNode* c = node->GetChild(); c; c = c->GetNext()) {
    if (NamedAs(c, name) && *seen) return c;
    if (c == after) *seen = true;
    if (NamedAs(c, "Layer")) continue;
    if (core_cParamNode* found = FindBelow(c, name, after, seen)) return found;
  }
  return nullptr;
}

}  // namespace

// A null `after` finds the first match; passing each result back in walks them all in file order.
// An `after` that is not below the layer finds nothing. Each call searches again from the start.
core_cParamNode* kwFindInLayer(core_cParamNode* layerNode, const char* name, core_cParamNode* after) {
  if (!layerNode) return nullptr;
  bool seen = after == nullptr;
  return FindBelow(layerNode, name, after, &seen);
}

// ---------------------------------------------------------------------------
// Curves

bool pum_cCurve::Evaluate(float x, int* y, int* angle) const {
  *y = 0, *angle = 0;
  if (count < 2) return false;
  // The segment whose first anchor is the last one not right of x.
  int lo = 0, hi = count - 1;
  // Needs anchors in ascending x. Rounding mid up makes lo = mid advance even when two are left.
  // With anchors at 0, 100 and 200 and x = 150, mid 1 sets lo to 1, then mid 2 sets hi to 1, and
  // the segment from 100 to 200 is found.
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (AnchorX(mid) <= x)
      lo = mid;
    else
      hi = mid - 1;
  }
  // At or beyond the last anchor the search ends on a point with no successor, so the last segment
  // is used.
  if (lo > count - 2) lo = count - 2;
  const float* a = points + 6 * lo;
  const float* b = points + 6 * (lo + 1);
  // A point is six floats: incoming handle, anchor, outgoing handle, each as x and y. The segment
  // is a cubic from the anchor of a through a's outgoing and b's incoming handle to the anchor of
  // b.
  const float px[4] = {a[2], a[4], b[0], b[2]}, py[4] = {a[3], a[5], b[1], b[3]};
  float prevX = px[0], prevY = py[0], lastX = px[0], lastY = py[0];
  for (int k = 0; k <= 31; ++k) {
    // De Casteljau's steps keep a level curve exactly level.
    const float t = (float)k / 31.0f;
    float qx[4] = {px[0], px[1], px[2], px[3]}, qy[4] = {py[0], py[1], py[2], py[3]};
    for (int level = 3; level > 0; --level)
      for (int i = 0; i < level; ++i) {
        qx[i] += (qx[i + 1] - qx[i]) * t;
        qy[i] += (qy[i + 1] - qy[i]) * t;
      }
    prevX = lastX, prevY = lastY;
    lastX = qx[0], lastY = qy[0];
    // Stops at the first of the 32 samples beyond x, so the previous and last samples enclose x.
    if (lastX > x) break;
  }
  // At the last anchor no sample passes x: the last step of the curve serves.
  const float dx = lastX - prevX, dy = lastY - prevY;
  float h = prevY;
  // Linear between the two samples: from 10,50 to 20,70, x = 15 gives 50 + 5 / 10 * 20 = 60. A
  // step without width keeps the previous height, which avoids dividing by zero.
  if (dx != 0.0f) h += std::max(x - prevX, 0.001f) / dx * dy;
  *y = (int)(h + originY);
  // The angle has 4096 units to a turn, with 0 for level to the right. The formula gives 1024
  // there, which the next line subtracts. With y growing downwards, a slope falling at 45 degrees
  // gives 1536 - 1024 = 512, a rising one -512, and level to the left 2048.
  const double radians = std::fabs(dy) < 0.000001f ? (dx < 0 ? -M_PI / 2 : M_PI / 2) : std::atan2(dx, -dy);
  *angle = (((int)(radians * 2048.0 / M_PI)) & 4095) - 1024;
  return true;
}

// Points and table come from the engine heap and the curve objects from new, so each is released
// its own way. The set is left empty and can be loaded again.
void pum_cCurveSet::Free() {
  for (int i = 0; i < count_; ++i) {
    core_MemFree(curves_[i]->points);
    delete curves_[i];
  }
  core_MemFree(curves_);
  curves_ = nullptr;
  count_ = 0;
}

void pum_cCurveSet::Load(core_cParamNode* layerNode) {
  Free();
  if (!layerNode) return;
  // The smaller of the declared and the found number is used: "Curves" 5 with three nodes loads
  // three, "Curves" 2 with three nodes loads two, and a missing "Curves" loads none. Curves of
  // nested layers are not counted.
  int wanted = layerNode->GetInt("Curves", 0);
  int present = 0;
  for (core_cParamNode* n = kwFindInLayer(layerNode, "Curve"); n && present < wanted; n = kwFindInLayer(layerNode, "Curve", n))
    ++present;
  if (present <= 0) return;
  curves_ = static_cast<pum_cCurve**>(core_MemAlloc(sizeof(pum_cCurve*) * (size_t)present));
  core_cParamNode* node = kwFindInLayer(layerNode, "Curve");
  for (int i = 0; i < present; ++i, node = kwFindInLayer(layerNode, "Curve", node)) {
    pum_cCurve* c = new pum_cCurve;
    const char* label = node->GetString("Label", "");
    if (*label) {
      c->label.Set(label);
    } else {
      char text[16];
      std::snprintf(text, sizeof text, "Curve%03d", i);
      c->label.Set(text);
    }
    c->originX = (float)node->GetInt("PosX", 0);
    c->originY = (float)node->GetInt("PosY", 0);
    c->type = node->GetInt("Type", 0);
    // A point takes 24 bytes, six 32-bit integers. The declared number is cut to what the data
    // holds: "NbPoints" 10 with 100 bytes of data gives 4 points, and a negative number gives
    // none.
    const int64_t fit = node->GetData() ? node->GetDataSize() / 24 : 0;
    int64_t n = node->GetInt("NbPoints", 0);
    if (n < 0) n = 0;
    if (n > fit) n = fit;
    c->count = (int32_t)n;
    if (n > 0) {
      c->points = static_cast<float*>(core_MemAlloc(sizeof(float) * 6 * (size_t)n));
      const uint8_t* d = node->GetData();
      for (int64_t k = 0; k < n * 6; ++k) {
        int32_t v;
        // Copied bytewise because the data need not be aligned for an integer.
        std::memcpy(&v, d + 4 * k, 4);
        c->points[k] = (float)v;
      }
    }
    curves_[i] = c;
    // Raised only after the entry is stored, so Free and Follow do not meet an unset pointer.
    count_ = i + 1;
  }
}

// Picks the curve whose height at x is nearest to y, above or below it.
int pum_cCurveSet::Follow(float x, float y, int* type, int* height, int* angle) const {
  int best = -1, bestY = -1, bestAngle = 0;
  int64_t bestDistance = 0;
  const int py = (int)y;
  for (int i = 0; i < count_; ++i) {
    const pum_cCurve* c = curves_[i];
    if (c->count < 2) continue;  // never followed
    // Evaluate takes x relative to the curve's origin but returns a height with the origin's y
    // already added, so only x is shifted here.
    const float rx = x - c->originX;
    if (rx < c->AnchorX(0) || rx > c->AnchorX(c->count - 1)) continue;
    int cy, ca;
    c->Evaluate((float)(int)rx, &cy, &ca);
    const int64_t distance = std::llabs((int64_t)cy - py);
    // A strict comparison, so of two curves equally near the earlier one wins.
    if (best < 0 || distance < bestDistance) best = i, bestY = cy, bestAngle = ca, bestDistance = distance;
  }
  if (best < 0) {
    *type = 0, *height = -1, *angle = 0;
    return -1;
  }
  *type = curves_[best]->type, *height = bestY, *angle = bestAngle;
  // Counts from the end: of four curves the first gives 4 and the last 1. The result is at least
  // 1, so it cannot be mistaken for the -1 of no curve.
  return count_ - best;
}

// ---------------------------------------------------------------------------
// Layer task

pum_c2DLayerEx::~pum_c2DLayerEx() {
  // Neighbours hold plain pointers to this layer, so it leaves the chain before it goes. After
  // Exit this does nothing more, as the links are already null.
  Unlink();
  delete boo_;
}

// Without a "Lay" name there is no world file to read, which counts as success. Otherwise the
// file's values go into the parameters, where Load and the layers made later find them.
bool pum_c2DLayerEx::ReadWorld() {
  const core_cString base = GetParam("Lay", "_NULL_");
  if (base == "_NULL_") return true;
  delete boo_;
  boo_ = new core_cParamFile;
  if (!boo_->Load((base + ".boo").GetText(), false) || !boo_->GetTree()) return false;
  core_cParamNode* root = boo_->GetTree();
  params.Set("GfxFile", root->GetString("GfxFile", "NULL"));
  params.Set("ClusterFile", root->GetString("ClusterFile", "NULL"));
  params.SetInt("TileWidth", root->GetInt("TileWidth", 16));
  params.SetInt("TileHeight", root->GetInt("TileHeight", 16));
  // Points into the tree owned by boo_, so the file object has to stay while layers are built from
  // it.
  params.SetPointer("FromBoo", root->GetChild());
  params.SetInt("LayerId", 0);
  const int texture = core_gProfile.maxTextureSize > 0 ? core_gProfile.maxTextureSize : 1024;
  params.SetInt("TextureWidth", texture);
  params.SetInt("TextureHeight", texture);
  // The name is used up, so neither this task nor a layer made from its parameters reads the world
  // file again.
  params.Set("Lay", "_NULL_");
  return true;
}

bool pum_c2DLayerEx::Load(bool reload) {
  params.Set("UseCoeff", "1");
  pum_c2DNode::Load(reload);
  // A reload ends with the node's part; links, layer resource, nested layers, curves and items are
  // built only once.
  if (reload) return true;
  if (!ReadWorld()) return false;

  // Taken after ReadWorld so that it holds the file's values. It serves the layer resource and the
  // layers made below, and changes to it do not reach the task's own parameters.
  core_cParamList copy(params);
  parentLayer = static_cast<pum_c2DLayerEx*>(copy.GetPointer("ParentLayer"));
  // A parent layer decides the links alone: the child goes to the end of its list, and "PrevLayer"
  // and "NextLayer" count only for a layer without a parent.
  if (parentLayer) {
    parentLayer->AddChildLayer(this);
  } else {
    nextLayer = static_cast<pum_c2DLayerEx*>(copy.GetPointer("NextLayer"));
    if (nextLayer) nextLayer->previousLayer = this;
    previousLayer = static_cast<pum_c2DLayerEx*>(copy.GetPointer("PrevLayer"));
    if (previousLayer) previousLayer->nextLayer = this;
    firstChildLayer = nullptr;
  }
  if (pum_c2DLayerEx* shape = static_cast<pum_c2DLayerEx*>(copy.GetPointer("WX2DLayerPtr"))) {
    pum_cBoundedNode* shapeNode = shape->GetNode();
    copy.SetPointer("ShapeLayerPtr", shapeNode ? shapeNode->GetAttachment() : nullptr);
  }
  pum_cBoundedNode* node = GetNode();
  // With "PrioFactor" 10, "LayerId" 3 and "Prio" 5 the depth is 35.
  if (node) node->SetDepth(copy.GetInt("PrioFactor", 1) * copy.GetInt("LayerId", 0) + copy.GetInt("Prio", 0));

  core_cParamNode* layerNode = static_cast<core_cParamNode*>(copy.GetPointer("FromBoo"));
  if (layerNode) {
    const char* label = layerNode->GetString("Label", "");
    // Done before the layer resource is created, which takes this name.
    if (*label) name.Set(label);
    if (node) {
      node->SetPos((float)layerNode->GetInt("X", 0), (float)layerNode->GetInt("Y", 0));
      node->SetCoef(layerNode->GetFloat("CoefX", 1.0f), layerNode->GetFloat("CoefY", 1.0f));
      node->SetAlpha(layerNode->GetFloat("Alpha", 1.0f));
    }
    // Written to both lists: the copy goes to the layer resource, and the task's own parameters
    // give offsetX and offsetY at the end.
    for (const char* key : {"OffsetX", "OffsetY"}) {
      params.Set(key, layerNode->GetString(key, "0"));
      copy.Set(key, layerNode->GetString(key, "0"));
    }
    params.Set("Alpha", layerNode->GetString("Alpha", "1.0"));
    copy.Set("Alpha", layerNode->GetString("Alpha", "1.0"));
  }

  if (node && node->GetOwner()) {
    pum_c2DLayer* layer = kwCreateLayerResource(node->GetOwner(), name.GetText(), &copy);
    if (layer) {
      node->SetAttachment(layer);
      node->visible = 1;
    }
  }

  if (layerNode) {
    // Only the first nested layer is made here. It has no previous layer, so its own Load makes
    // its siblings by the chain loop below.
    for (core_cParamNode* c = layerNode->GetChild(); c; c = c->GetNext())
      if (NamedAs(c, "Layer")) {
        CreateLayerTask(this, c, copy, this, nullptr);
        break;
      }
    // The first layer of a chain makes the chain, one after the other (a
    // recursion per layer would run out of stack on a long chain).
    if (!previousLayer) {
      pum_cTask* place = parent;
      pum_c2DLayerEx* before = this;
      for (core_cParamNode* n = layerNode->GetNext(); place && n && NamedAs(n, "Layer"); n = n->GetNext()) {
        pum_cTask* made = CreateLayerTask(place, n, copy, parentLayer, before);
        // A failed creation or a task of another type ends the chain, since the next layer would
        // have nothing to link to.
        pum_c2DLayerEx* layer = dynamic_cast<pum_c2DLayerEx*>(made);
        if (!layer) break;
        before = layer;
      }
    }
    curves_.Load(layerNode);
    // The whole child list is handed over, curves and layers included; CreateItem passes over what
    // is not an item.
    if (layerNode->GetChild()) CreateItem(this, layerNode->GetChild());
  }
  if (node) {
    const float* coef = node->GetCoef();
    // A coefficient of 0.25 gives 0.75, and a coefficient of 1 gives 0.
    oneMinusCoefX = 1.0f - coef[0];
    oneMinusCoefY = 1.0f - coef[1];
  }
  offsetX = params.GetFloat("OffsetX", 0.0f);
  offsetY = params.GetFloat("OffsetY", 0.0f);
  return true;
}

// The new layer starts from the base parameters, so tile sizes and graphics files carry over,
// while identity, links and tree node are replaced. Id 7 makes a task "Lay7" of this task's own
// type, so a derived loader makes layers of its kind.
pum_cTask* pum_c2DLayerEx::CreateLayerTask(pum_cTask* under, core_cParamNode* node, core_cParamList& base,
                                           pum_c2DLayerEx* parent, pum_c2DLayerEx* previous) {
  const int id = node->GetInt("Id", 0);
  char taskName[24];
  std::snprintf(taskName, sizeof taskName, "Lay%d", id);
  core_cParamList p(base);
  // These belong to one layer only and must not pass from the base to the next.
  for (const char* key : {"Label", "ShapeLayerPtr", "WX2DLayerPtr"}) p.Set(key, "", true);
  p.SetInt("LayerId", id);
  p.SetPointer("FromBoo", node);
  p.SetPointer("ParentLayer", parent);
  p.SetPointer("PrevLayer", previous);
  p.SetPointer("NextLayer", nullptr);
  p.Set("Lay", "_NULL_");
  p.SetInt("PrioFactor", params.GetInt("PrioFactor", 1));
  return under->CreateChild(taskName, GetTypeName(), 1, &p, true, 0);
}

// Null and the layer itself are ignored. The child's own list of children is reset, so it has to
// be added before it gets any, as Load does.
void pum_c2DLayerEx::AddChildLayer(pum_c2DLayerEx* child) {
  if (!child || child == this) return;
  child->parentLayer = this;
  child->nextLayer = nullptr;
  child->firstChildLayer = nullptr;
  pum_c2DLayerEx* last = firstChildLayer;
  while (last && last->nextLayer) last = last->nextLayer;
  child->previousLayer = last;
  if (last)
    last->nextLayer = child;
  else
    firstChildLayer = child;
}

// Closes the gap in the chain: with A, B and C, unlinking B joins A and C, and unlinking A makes B
// the parent's first child. Each neighbour is changed only if it still points here. Children lose
// their parent but stay linked to one another.
void pum_c2DLayerEx::Unlink() {
  if (previousLayer && previousLayer->nextLayer == this) previousLayer->nextLayer = nextLayer;
  if (nextLayer && nextLayer->previousLayer == this) nextLayer->previousLayer = previousLayer;
  if (parentLayer && parentLayer->firstChildLayer == this) parentLayer->firstChildLayer = nextLayer;
  for (pum_c2DLayerEx* c = firstChildLayer; c; c = c->nextLayer)
    if (c->parentLayer == this) c->parentLayer = nullptr;
  parentLayer = nextLayer = previousLayer = firstChildLayer = nullptr;
}

void pum_c2DLayerEx::Exit() {
  curves_.Free();
  delete boo_;
  boo_ = nullptr;
  // Comes before the node's exit, so other layers no longer reach this one while the node part
  // shuts down.
  Unlink();
  pum_c2DNode::Exit();
}

float pum_c2DLayerEx::GetGroundCoefX() {
  pum_cBoundedNode* node = GetNode();
  return node ? node->GetCoef()[0] : 1.0f;
}

// Recursion goes only as deep as items are nested. An item without a type, or one that could not
// be created, is skipped together with everything below it.
void pum_c2DLayerEx::CreateItem(pum_cTask* parent, core_cParamNode* node) {
  // Siblings in a loop: a recursion per sibling would run out of stack.
  for (; node; node = node->GetNext()) {
    if (!NamedAs(node, "Item")) continue;
    core_cString type(node->GetString("TaskType", ""));
    if (type.IsEmpty()) continue;
    // "Misc" with "Type" "Door" becomes "MiscDoor". A "Boss" takes its whole type from "Dol", and
    // a "Trigger" changes only directly under a "MultiLevelNode".
    if (type == "Misc" || type == "Obstacle")
      type += node->GetString("Type", "");
    else if (type == "Boss")
      type.Set(node->GetString("Dol", ""));
    else if (type == "Trigger" && std::strcmp(parent->GetTypeName(), "MultiLevelNode") == 0)
      type.Set("MultiTrigger");
    // Addresses never come from the file.
    core_cParamList itemParams(node->GetParams());
    kwDropAddressKeys(itemParams);
    // An unknown type is reported by the creation and makes nothing.
    pum_cTask* task = parent->CreateChild(node->GetString("TaskName", "NULL"), type.GetText(), 1, &itemParams, true, 0);
    // Sent to the task above `parent`, before the new item's own children exist.
    if (task) parent->SendToParent(kwMsgPassUp, (intptr_t)task, 0, 0);
    if (task && node->GetChild()) CreateItem(task, node->GetChild());
  }
}
