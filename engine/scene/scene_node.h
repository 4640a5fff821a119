// The scene node task ("2DNode"): a task that places something in the 2D
// scene. Its first load creates its transform node under the parent task's
// node (or the current display list's default root) and every load applies
// the node keys of its parameter list, in list order. The base of the sprite
// item, the input zone, the text item and the game's screens.
#pragma once

#include "engine/framework/framework.h"

class pum_cBoundedNode;

class pum_c2DNode : public pum_cTask {
 public:
  pum_c2DNode(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_cTask(factory, name, params) {}
  ~pum_c2DNode() override {}

  void Update() override {}
  // The task's Init is the node's Load.
  bool Init(bool reload) override { return Load(reload); }
  // InitDefault; on the first load the node ("UseCoeff" non-zero: a
  // coefficient node); then ApplyParams. True.
  virtual bool Load(bool reload);

  // The parent task's node, else the current display list's default root;
  // null when there is neither.
  pum_cTransformNode* FindParentNode() const;
  // A child node of FindParentNode becomes the task's node; nothing when there
  // is no parent node or it belongs to no display list.
  void CreateTransform(bool coef);
  // Enabled byte 1, then each node key of the parameter list in list order.
  void ApplyParams(bool reload);
  // The task's node as a scene node; null before the first load (or without one).
  pum_cBoundedNode* GetNode() const;
};

// Node keys of the parameter lists, by their numbers.
enum pum_eNodeKey {
  kwNodeKeyX = 0,
  kwNodeKeyY,
  kwNodeKeyPrio,
  kwNodeKeyHud,
  kwNodeKeyFlipX,
  kwNodeKeyFlipY,
  kwNodeKeyScale,
  kwNodeKeyScaleX,
  kwNodeKeyScaleY,
  kwNodeKeyActiveVisible,
  kwNodeKeyAlpha,
  kwNodeKeyRotate,
  kwNodeKeyCoefX,
  kwNodeKeyCoefY,
  kwNodeKeyBright
};
// The number of a node key ("x" and "PosX" are 0 ...); -1 for any other name.
int pum_FindNodeKey(const char* name);
