// The world/layer loader task ("2DLayerEx"): reads a world description
// (".boo", a parameter file) and builds it: one task per layer, linked into a
// graph of parent, child, previous and next layers, each carrying a
// cluster-map layer resource; the item tasks placed on a layer; and the
// layer's path curves, the ground its movers walk on.
#pragma once

#include <cstdint>

#include "engine/framework/framework.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/scene_node.h"

class core_cParamFile;
class core_cParamNode;

// A path curve: anchors with incoming and outgoing control points, relative
// to its origin.
struct pum_cCurve : core_cHeapObject {
  core_cString label;
  float originX = 0, originY = 0;
  float* points = nullptr;  // per point: in x, y, anchor x, y, out x, y
  int32_t count = 0;
  int32_t type = 0;

  // The ground height (origin included) and angle (12-bit units, -1024 to
  // 3071) at x relative to the origin; false for a curve of fewer than 2 points.
  bool Evaluate(float x, int* y, int* angle) const;
  float AnchorX(int i) const { return points[6 * i + 2]; }
};

class pum_cCurveSet {
 public:
  pum_cCurveSet() {}
  ~pum_cCurveSet() { Free(); }
  pum_cCurveSet(const pum_cCurveSet&) = delete;
  pum_cCurveSet& operator=(const pum_cCurveSet&) = delete;

  // "Curves" curves from the "Curve" nodes of the layer node's subtree (not
  // those of nested "Layer" nodes); "NbPoints" bounded by the data.
  void Load(core_cParamNode* layerNode);
  void Free();
  // The nearest curve under the position: its height, angle and type, and
  // count - its index; -1 (height -1, angle 0, type 0) when none lies under x.
  int Follow(float x, float y, int* type, int* height, int* angle) const;

  int GetCount() const { return count_; }
  const pum_cCurve* Get(int i) const { return i >= 0 && i < count_ ? curves_[i] : nullptr; }

 private:
  pum_cCurve** curves_ = nullptr;
  int32_t count_ = 0;
};

class pum_c2DLayerEx : public pum_c2DNode, public pum_cGround {
 public:
  pum_c2DLayerEx(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_c2DNode(factory, name, params) {}
  ~pum_c2DLayerEx() override;

  // Reads "Lay" once, links the layer, carries its "2DLayerEx" resource and
  // builds its sub-layers, following layers, curves and items. False when a
  // named ".boo" file cannot be read. With reload only the node load runs.
  bool Load(bool reload) override;
  // Unlinks the layer (every link checked), frees the curves and the file.
  void Exit() override;

  // Item tasks from the node and its following siblings.
  virtual void CreateItem(pum_cTask* parent, core_cParamNode* node);
  // Links a layer as the last child of this one.
  void AddChildLayer(pum_c2DLayerEx* child);

  int Follow(float x, float y, int* type, int* height, int* angle) override {
    return curves_.Follow(x, y, type, height, angle);
  }
  float GetGroundCoefX() override;

  pum_c2DLayerEx* parentLayer = nullptr;
  pum_c2DLayerEx* nextLayer = nullptr;
  pum_c2DLayerEx* previousLayer = nullptr;
  pum_c2DLayerEx* firstChildLayer = nullptr;
  const pum_cCurveSet& GetCurves() const { return curves_; }
  float oneMinusCoefX = 0, oneMinusCoefY = 0;
  float offsetX = 0, offsetY = 0;

 private:
  bool ReadWorld();
  void Unlink();
  pum_cTask* CreateLayerTask(pum_cTask* under, core_cParamNode* node, core_cParamList& base, pum_c2DLayerEx* parent,
                             pum_c2DLayerEx* previous);
  pum_cCurveSet curves_;
  core_cParamFile* boo_ = nullptr;
};

using pum_c2DLayerExFactory = pum_cTaskFactoryOf<pum_c2DLayerEx>;

// The nodes named `name` of the layer node's subtree in pre-order, without
// entering nested "Layer" nodes: the first, or the next after `after`.
core_cParamNode* kwFindInLayer(core_cParamNode* layerNode, const char* name, core_cParamNode* after = nullptr);
