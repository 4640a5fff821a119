// The viewport ("2DViewport"): builds a view of a render target with a scene
// camera and, with "HasHud", a HUD camera on a root of its own under which its
// child tasks live. As an input receiver it is where every pointer and key
// message enters the task tree: pointer points go from window pixels to the
// view's pixels, then through the HUD camera to its children and through the
// scene camera to the rest of the tree. Its "Liner" carries a "Line" graphic
// (vector_shapes.h).
#pragma once

#include <cstdint>

#include "engine/framework/framework.h"
#include "engine/scene/graphic_resource.h"

class pum_c2DCamera;
class pum_cLine;
class pum_cView;

class pum_c2DViewport : public pum_cTask {
 public:
  pum_c2DViewport(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_cTask(factory, name, params) {}
  ~pum_c2DViewport() override {}

  void Update() override {}
  bool Init(bool reload) override { return Load(reload); }
  // The view, its cameras, the HUD root and "Liner" from the keys. True.
  virtual bool Load(bool reload);
  // The node field cleared (the HUD root is the display list's), no longer an
  // input receiver, then Stop.
  void Exit() override;
  // 4 to 9 delivered as described above; others to the task base.
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override;

  pum_cView* GetView() const { return view_; }
  // The view's camera of the slot; null without one.
  pum_c2DCamera* GetCamera(int slot) const;
  pum_cLine* GetLines() const { return lines_; }

  // A window pixel to the view's pixels (scaled from the display size to the
  // view's size); false for a view of size 0.
  bool WindowToView(int px, int py, int* vx, int* vy) const;
  // A window pixel through the slot's camera; false without that camera or
  // for a view of size 0.
  bool Convert(int slot, int px, int py, int* x, int* y) const;

 private:
  int DeliverPointer(int message, intptr_t a, intptr_t b, intptr_t c);
  int DeliverKeys(int message, intptr_t a, intptr_t b, intptr_t c);

  pum_cView* view_ = nullptr;
  pum_cLine* lines_ = nullptr;
  uint8_t delivering_ = 0;  // a delivery coming back to us down the tree is not ours
};

using pum_c2DViewportFactory = pum_cTaskFactoryOf<pum_c2DViewport>;
