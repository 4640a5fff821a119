// The GL display system: opens the program window, creates the GL-side caches
// and turns the scene's requests into renderer calls. Each camera slot of a
// view is drawn as one BeginFrame/EndFrame bracket (clear, centred y-down
// projection, background, screen fade at the end); DrawLayer draws frame-set
// quads, cluster-map layers, tile worlds and lines and ignores every other
// record kind.
#pragma once

#include <cstdint>

#include "engine/render/display_system.h"

class pum_cFrameSetFace;
class pum_cGL2DLayerEx;
class pum_c2DWorldFace;
class pum_cGLWindow;
class pum_cLineFace;
struct pum_sDigestModel;

// Written by the game's screens between frames, read at each bracket's end.
extern float g_pumFadeAlpha;          // 0: no overlay
extern float g_pumFadeColour[3];      // red, green, blue
extern uint8_t g_pumFadeEnabled;      // 0 until the first screen starts
extern int32_t g_pumBackgroundTexture;  // renderer texture slot; -1 none

class pum_cGLDisplaySystem : public pum_cDisplaySystem {
 public:
  // Identity matrices, no current view, GL state not yet set.
  pum_cGLDisplaySystem();
  ~pum_cGLDisplaySystem() override;

  // Opens the window at the profile's display size, creates the texture, mesh,
  // block-map, layer-cluster and layer-graphics caches, then the scene's. -> the
  // window (never null, whether or not the display opened).
  pum_cViewTarget* Init(const char* name) override;
  // A new window opened and added at the end of the targets (made current);
  // sets the first-window GL state once. Never null.
  pum_cViewTarget* OpenWindow(const char* name, int left, int top, int right, int bottom,
                              bool fullscreen) override;
  // Removes the window from the targets: 1, or 0 when it was not there.
  int RemoveWindow(pum_cViewTarget* target) override;
  void SetModelView(const float* matrix) override;
  void SetTransform2D(const float* transform) override;
  // The kept projection with elements 3, 7, 11 as 0 and 15 as 1.
  void GetProjection(float* out) override;
  void LoadProjection(const float* matrix) override;
  // Kinds 5 and 18; anything else (and null) draws nothing.
  void DrawLayer(const pum_sRenderRecord* record) override;
  // Sets viewport and scissor to the display when the view changed or is dirty.
  void RefreshViewport(pum_cView* view) override;
  void BeginFrame(int mode) override;
  void EndFrame() override;
  // The drawing state kept across the digest pass: view, matrices, bracket.
  void BeginDigest() override;
  void EndDigest() override;
  void KeepDrawnState() override;
  void BeginDrawingInPart(const int* area, int pass) override;
  void EndDrawingInPart() override;
  bool EndsAsItStarted() const override;

  // The first-window state: smooth shading, white clear, culling on, depth,
  // blending, fog, scissor and lighting off, depth always, timing stats 0.
  void InitGLState();
  // Clear colour (alpha 1, rgb) then colour and depth (first slot) or depth only.
  void ClearView(const float* rgb, bool firstSlot);
  // One textured quad of the frame set's current frame round (ox, oy).
  void DrawFrameSet(const pum_cFrameSetFace* frameSet, float ox, float oy, float alpha, float z, int pass);
  // The layer's clusters that meet its visible rectangle, as meshes.
  void DrawClusterLayer(const pum_cGL2DLayerEx* layer, int pass);
  // The world's cells, layer over layer, each tile a 16-unit quad of its atlas
  // frame, at the alpha; bright passes draw nothing of it.
  void DrawWorld(const pum_c2DWorldFace* world, float alpha, int pass);
  // Each step of the path a band of the line's width in its colour at the
  // alpha, untextured; nothing with fewer than two points or in a bright pass.
  void DrawLine(const pum_cLineFace* line, float alpha, int pass);

  pum_cView* GetCurrentView() const { return currentView_; }
  const float* GetModelView() const { return modelView_; }
  const float* GetDrawMatrix() const { return drawMatrix_; }
  bool IsGLStateSet() const { return glStateSet_ != 0; }

 private:
  void SetCentredOrtho();
  void DrawBackground(pum_cView* view);
  // The view, matrices and bracket as the frame started.
  void RestoreKept();

  struct KeptState {
    pum_cView* view;
    float modelView[16];
    float drawMatrix[16];
    uint8_t frameBegun;
    int32_t frameMode;
  };
  KeptState kept_{};
  // The drawing state at the end of the last frame digested [0] and drawn [1].
  pum_sDigestModel* models_ = nullptr;
  uint8_t glStateSet_ = 0;
  pum_cView* currentView_ = nullptr;
  bool viewportStale_ = false;  // GL's viewport may be another view's
  float modelView_[16];
  float drawMatrix_[16];
};
