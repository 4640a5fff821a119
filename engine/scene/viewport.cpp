// The viewport and its input delivery.
#include "engine/scene/viewport.h"

#include "engine/framework/framework.h"
#include "engine/render/render.h"
#include "engine/scene/bounded_node.h"
#include "engine/scene/camera_2d.h"
#include "engine/scene/display_list.h"
#include "engine/scene/input_zone.h"
#include "engine/scene/rasteriser.h"
#include "engine/scene/vector_shapes.h"

namespace {

// Clears a flag when the delivery ends, however it ends.
struct FlagScope {
  // Holds a reference, so the flag must outlive the scope. The destructor writes 0 rather than the
  // former value, so scopes on one flag must not nest; HandleMessage returns early while the flag
  // is set.
  explicit FlagScope(uint8_t& f) : flag(f) { flag = 1; }
  ~FlagScope() { flag = 0; }
  uint8_t& flag;
};

}  // namespace

bool pum_c2DViewport::Load(bool reload) {
  InitDefault(reload);
  // A reload keeps an existing view with its cameras; it goes on only when no view was made
  // before.
  if (reload && view_) return true;
  const float topX = params.GetFloat("TopX", 0.0f), topY = params.GetFloat("TopY", 0.0f);
  const float width = params.GetFloat("Width", 1.0f), height = params.GetFloat("Height", 1.0f);
  pum_cViewTarget* target =
      static_cast<pum_cViewTarget*>(params.GetPointer("RenderTarget", pum_cRasteriser::GetCurrentTarget()));
  const bool fractional = params.GetInt("Ratio", 1) != 0;
  view_ = target ? target->AddView(nullptr, 0, topX, topY, width, height, fractional) : nullptr;
  // Without a target there are no cameras and no input registration, yet the load still succeeds;
  // GetCamera then answers null and pointer conversion fails.
  if (!view_) return true;
  view_->SetClearColour(0.0f, 0.0f, 0.0f);

  // A size of 0 counts as absent and falls back to the view's pixels. With 640 by 480 and "Center"
  // set, both cameras see (0, 0)-(640, 480) and those made here stand at (320, 240).
  const float targetW = static_cast<float>(params.GetInt("WidthTarget", 0) ? params.GetInt("WidthTarget", 0)
                                                                             : view_->GetWidth());
  const float targetH = static_cast<float>(params.GetInt("HeightTarget", 0) ? params.GetInt("HeightTarget", 0)
                                                                              : view_->GetHeight());
  const bool centre = params.GetInt("Center", 0) != 0;
  const float cx = centre ? targetW / 2 : 0.0f, cy = centre ? targetH / 2 : 0.0f;
  pum_sRect rect;
  rect.Set(0.0f, 0.0f, targetW, targetH);

  pum_cDisplayList2D* list = kwGetDisplay();
  pum_c2DCamera* scene = static_cast<pum_c2DCamera*>(params.GetPointer("Camera", nullptr));
  // A camera passed in keeps its position, though its rectangle and target flag are still set
  // below. With "NoCamera" slot 0 stays empty, and the parent gets no pointer or key messages from
  // here.
  if (!scene && params.GetInt("NoCamera", 0) == 0 && list) {
    scene = list->CreateCamera(false);
    scene->SetPos(cx, cy);
  }
  if (scene) {
    if (params.GetInt("MotionBlur", 0) == 1) scene->SetMotionBlur(true);
    scene->SetTargetFlag(false);
    scene->SetRect(rect);
  }
  view_->SetCamera(scene, 0);

  if (params.GetInt("Input", 0) != 0) kwAddInputReceiver(this);

  if (params.GetInt("HasHud", 0) != 0 && list) {
    pum_c2DCamera* hud = list->CreateCamera(true);
    hud->SetTargetFlag(false);
    hud->SetRect(rect);
    hud->SetPos(cx, cy);
    view_->SetCamera(hud, 1);
    pum_c2DTransform* root = static_cast<pum_c2DTransform*>(hud->GetRoot());
    root->SetDepth(2);
    transformNode = root;
    core_cParamList at;
    at.Set("X", "0");
    at.Set("Y", "0");
    pum_cTask* liner = CreateChild("Liner", "2DNode", 1, &at, true, 0);
    // The cast relies on the child being made as a "2DNode". If the child, its node or the line is
    // missing, lines_ stays null and the rest of the HUD still works.
    pum_cBoundedNode* node = liner ? static_cast<pum_c2DNode*>(liner)->GetNode() : nullptr;
    const core_cParamList none;
    lines_ = node ? static_cast<pum_cLine*>(list->CreateResource("Lines", "Line", &none)) : nullptr;
    if (lines_) {
      // The line is attached while empty, so points added later reach the node's bounds only once
      // the node is marked dirty.
      node->SetAttachment(lines_);
      lines_->SetColour(255, 0, 255, 255);
    }
  }
  view_->SetClear(params.GetInt("Clear", 1) != 0, 0);
  return true;
}

// Drops the pointers into the HUD before stopping, and asks for the receiver's removal whether or
// not "Input" had registered it.
void pum_c2DViewport::Exit() {
  transformNode = nullptr;
  lines_ = nullptr;
  kwRemoveInputReceiver(this);
  Stop();
}

pum_c2DCamera* pum_c2DViewport::GetCamera(int slot) const {
  return view_ ? static_cast<pum_c2DCamera*>(view_->GetCameraSlot(slot)) : nullptr;
}

// With a 640 by 480 view drawn at (240, 0) in 1440 by 1080, pointer (960, 540) gives (320, 240).
// Results are not clamped, so a pointer in the bands can land outside the view. On false the
// outputs are not written.
bool pum_c2DViewport::WindowToView(int px, int py, int* vx, int* vy) const {
  if (!view_ || view_->GetWidth() <= 0 || view_->GetHeight() <= 0) return false;
  // GL's viewport is the window's drawing area (the display, or a resized
  // window's picture between its bands), whatever the view's pixel size: the
  // pointer is scaled from the one to the other.
  int area[4] = {0, 0, 0, 0};
  kwRenderGetDrawingArea(area);
  int64_t ax = area[0], ay = area[1], dw = area[2], dh = area[3];
  const pum_cViewTarget* target = view_->GetViewTarget();
  if ((dw <= 0 || dh <= 0) && target) ax = ay = 0, dw = target->GetWidth(), dh = target->GetHeight();
  // The view's size was checked above, so after this last fallback the divisors are above 0.
  if (dw <= 0 || dh <= 0) ax = ay = 0, dw = view_->GetWidth(), dh = view_->GetHeight();
  *vx = static_cast<int>((px - ax) * view_->GetWidth() / dw);
  *vy = static_cast<int>((py - ay) * view_->GetHeight() / dh);
  return true;
}

bool pum_c2DViewport::Convert(int slot, int px, int py, int* x, int* y) const {
  pum_c2DCamera* camera = GetCamera(slot);
  int vx = 0, vy = 0;
  if (!camera || !WindowToView(px, py, &vx, &vy)) return false;
  camera->PixelToScene(vx, vy, x, y);
  return true;
}

// One window position is converted twice: through the HUD camera for the children and through the
// scene camera for the parent. Either delivery is skipped alone if its conversion fails, and the
// message counts as taken regardless.
int pum_c2DViewport::DeliverPointer(int message, intptr_t a, intptr_t b, intptr_t c) {
  const int px = static_cast<int>(a), py = static_cast<int>(b);
  const bool release = message == kwMsgPointerReleased;
  // Opened before and closed after both deliveries, so one gathering covers the HUD and the scene;
  // the flag set before each tells them apart.
  if (release) pum_BeginClickGathering();
  int hx = 0, hy = 0;
  const bool hud = GetCamera(1) != nullptr;
  // Children of a viewport without a HUD camera are scene nodes.
  if (firstChild && Convert(hud ? 1 : 0, px, py, &hx, &hy)) {
    pum_SetClickGatheringHud(hud);
    BroadcastToChildren(message, hx, hy, c);
  }
  int sx = 0, sy = 0;
  if (Convert(0, px, py, &sx, &sy)) {
    pum_SetClickGatheringHud(false);
    SendToParent(message, sx, sy, c);
  }
  if (release) pum_EndClickGathering();
  return 1;
}

// Keys carry no position, so the arguments pass unchanged; only the parent's share depends on a
// scene camera.
int pum_c2DViewport::DeliverKeys(int message, intptr_t a, intptr_t b, intptr_t c) {
  BroadcastToChildren(message, a, b, c);
  if (GetCamera(0)) SendToParent(message, a, b, c);
  return 1;
}

int pum_c2DViewport::HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) {
  // The range tests need the pointer and key message constants to stay contiguous, from pressed to
  // held.
  const bool pointer = message >= kwMsgPointerPressed && message <= kwMsgPointerHeld;
  const bool keys = message >= kwMsgKeysPressed && message <= kwMsgKeysHeld;
  if (!pointer && !keys) return pum_cTask::HandleMessage(message, a, b, c);
  // Our own delivery coming back down the tree: taken, so that it does not
  // reach our children a second time.
  if (delivering_) return 1;
  FlagScope scope(delivering_);
  return pointer ? DeliverPointer(message, a, b, c) : DeliverKeys(message, a, b, c);
}
