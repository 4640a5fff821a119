// Input zones and buttons.
#include "engine/scene/input_zone.h"

#include <vector>

#include "engine/framework/framework.h"
#include "engine/scene/bounded_node.h"
#include "engine/sound/sound.h"

namespace {

// The zones one release hit, while a viewport delivers it.
struct Candidate {
  pum_c2DInput* zone;
  bool hud;
  int32_t depth;
  // Number of hits gathered before this one, so with equal depth the zone reached later has the
  // higher number and wins.
  int order;
};

// One release's state: whether hits are being collected, whether the zones reached now count as
// HUD, and the hits so far.
struct Gathering {
  bool on = false;
  bool hud = false;
  std::vector<Candidate> hits;
};

// One gathering serves every zone and viewport, so Begin and End pairs cannot nest: a second Begin
// drops the hits of the first.
Gathering& TheGathering() {
  static Gathering gathering;
  return gathering;
}

// Whether a candidate lies over another: HUD first, then depth, then later.
bool Above(const Candidate& a, const Candidate& b) {
  // A HUD zone of depth 1 beats a scene zone of depth 50, since depth is compared only when both
  // are on the same side.
  if (a.hud != b.hud) return a.hud;
  if (a.depth != b.depth) return a.depth > b.depth;
  return a.order > b.order;
}

// A negative number means no sound, which is what the buttons' sound fields start with.
void PlayEffect(int32_t sound) {
  if (sound >= 0) kwPlaySound(static_cast<uint16_t>(sound), 0, 128, 255, 0);
}

}  // namespace

void pum_BeginClickGathering() {
  Gathering& g = TheGathering();
  g.on = true;
  g.hud = false;
  g.hits.clear();
}

void pum_SetClickGatheringHud(bool hud) { TheGathering().hud = hud; }

// The gathering is switched off and emptied before the click goes out, so a handler that starts
// another gathering or releases another zone finds a clean state. The zone pointer is taken first
// because top points into the list being cleared. Gathered zones are held by plain pointer and
// must live until this call.
void pum_EndClickGathering() {
  Gathering& g = TheGathering();
  if (!g.on) return;
  g.on = false;
  const Candidate* top = nullptr;
  for (const Candidate& c : g.hits)
    if (!top || Above(c, *top)) top = &c;
  pum_c2DInput* zone = top ? top->zone : nullptr;
  g.hits.clear();
  if (zone) zone->SendClick();
}

bool pum_c2DInput::Load(bool reload) {
  pum_c2DNode::Load(reload);
  SetRect(params.GetInt("TLX", 0), params.GetInt("TLY", 0), params.GetInt("BRX", 0), params.GetInt("BRY", 0));
  // A reload also forgets a running press or hover, and no leave message is sent for it.
  inside_ = held_ = 0;
  return true;
}

void pum_c2DInput::SetRect(int left, int top, int right, int bottom) {
  rect_[0] = static_cast<float>(left), rect_[1] = static_cast<float>(top);
  rect_[2] = static_cast<float>(right), rect_[3] = static_cast<float>(bottom);
}

// Null keeps the zone as it was; otherwise four floats are read.
void pum_c2DInput::SetRectRecord(const float* rect) {
  if (!rect) return;
  for (int i = 0; i < 4; ++i) rect_[i] = rect[i];
}

// Only the node's world position is added, so its scale and angle do not change the zone. Without
// a node the rectangle is already in screen coordinates.
void pum_c2DInput::GetScreenRect(float* out) {
  pum_cBoundedNode* node = GetNode();
  const float wx = node ? node->GetWorldX() : 0.0f, wy = node ? node->GetWorldY() : 0.0f;
  out[0] = rect_[0] + wx, out[1] = rect_[1] + wy, out[2] = rect_[2] + wx, out[3] = rect_[3] + wy;
}

bool pum_c2DInput::Hit(int x, int y) {
  for (pum_cTransformNode* n = transformNode; n; n = n->GetParent())
    if (!n->visible) return false;
  float r[4];
  GetScreenRect(r);
  // The cast brings back negative coordinates that arrive as unsigned 16-bit values: 65530 becomes
  // -6.
  const float fx = static_cast<int16_t>(x), fy = static_cast<int16_t>(y);
  return r[0] <= fx && fx < r[2] && r[1] <= fy && fy < r[3];
}

// Messages go out only on a change. The state is stored after sending, so a parent asking IsInside
// from its handler still gets the old answer.
void pum_c2DInput::Track(bool now, int x, int y) {
  if (now && !inside_) {
    SendToParent(kwMsgPointerEnter, reinterpret_cast<intptr_t>(this), 0, 0);
  } else if (!now && inside_) {
    float r[4];
    GetScreenRect(r);
    const float fx = static_cast<int16_t>(x), fy = static_cast<int16_t>(y);
    // The side left is a sum of 1 left, 2 right, 4 above and 8 below. For a zone from 0,0 to
    // 100,50 the point 120,-5 gives 2 + 4 = 6. Hiding the zone under a resting pointer gives 0.
    int side = fx < r[0] ? 1 : (fx > r[2] ? 2 : 0);
    side += fy < r[1] ? 4 : (fy > r[3] ? 8 : 0);
    SendToParent(kwMsgPointerLeave, reinterpret_cast<intptr_t>(this), side, 0);
  }
  inside_ = now ? 1 : 0;
}

int pum_c2DInput::OnPointerPressed(int x, int y) {
  Track(Hit(x, y), x, y);
  // Taken after Track, so only a press that lands in the zone starts a drag.
  held_ = inside_;
  return 1;
}

int pum_c2DInput::OnPointerHeld(int x, int y) {
  // A drag goes on while the pointer is outside the zone, until the release. It is sent before a
  // leave caused by the same movement.
  if (held_) SendToParent(kwMsgDrag, reinterpret_cast<intptr_t>(this), x, y);
  Track(Hit(x, y), x, y);
  return 1;
}

int pum_c2DInput::OnPointerReleased(int x, int y) {
  held_ = 0;
  // Only the place of the release counts: a press that began elsewhere still clicks here. The
  // inside state is left alone.
  if (!Hit(x, y)) return 1;
  Gathering& g = TheGathering();
  if (!g.on) {
    SendClick();
    return 1;
  }
  pum_cBoundedNode* node = GetNode();
  g.hits.push_back({this, g.hud, node ? node->GetComposedDepth() : 0, static_cast<int>(g.hits.size())});
  return 1;
}

void pum_c2DInput::SendClick() {
  SendToParent(kwMsgReleasedInside, reinterpret_cast<intptr_t>(this), 0, 0);
  SendToParent(kwMsgClick, reinterpret_cast<intptr_t>(this), 0, 0);
}

bool pum_cButton::Load(bool reload) {
  pum_c2DItemEx::Load(reload);
  // The zone child is made once and kept over a reload, so changed corner parameters do not reach
  // it that way.
  if (!reload && !input_) {
    core_cParamList zone;
    zone.Set("TLX", core_cString(params.GetInt("TLX", 0)).GetText());
    zone.Set("TLY", core_cString(params.GetInt("TLY", 0)).GetText());
    zone.Set("BRX", core_cString(params.GetInt("BRX", 0)).GetText());
    zone.Set("BRY", core_cString(params.GetInt("BRY", 0)).GetText());
    input_ = static_cast<pum_c2DInput*>(CreateChild("Input", "2DInput", 1, &zone, true, 0));
    if (input_ && input_->GetNode()) input_->GetNode()->inheritAngle = 0;
  }
  lookName_.Set(params.GetString("ButType", ""));
  id = params.GetInt("Id", -1);
  return true;
}

// The zone child's messages end here. The reactions send their own with the button as first
// argument, so the parent sees the button and not the zone.
int pum_cButton::HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) {
  switch (message) {
    case kwMsgPointerEnter: OnEnter(); return 1;
    case kwMsgPointerLeave: OnLeave(); return 1;
    case kwMsgSelect: OnLookOn(); return 1;
    case kwMsgDeselect: OnLookOff(); return 1;
    case kwMsgClick: OnClick(); return 1;
    case kwMsgDrag: OnDrag(static_cast<int>(b), static_cast<int>(c)); return 1;
    case kwMsgReleasedInside: OnRelease(); return 1;
    case kwMsgSetInputRect: SetInputRect(reinterpret_cast<const float*>(a)); return 1;
    default: return pum_c2DItemEx::HandleMessage(message, a, b, c);
  }
}

void pum_cButton::SetNodeScale(const float* pair) {
  if (pum_cBoundedNode* node = GetNode()) node->SetScale(pair[0], pair[1]);
}

void pum_cButton::SetScales(const float* pressed, const float* lookOn) {
  // The node's scale at this moment becomes the resting scale, so call this while the button is
  // neither pressed nor highlighted.
  if (pum_cBoundedNode* node = GetNode()) normalScale_[0] = node->scaleX, normalScale_[1] = node->scaleY;
  for (int i = 0; i < 2; ++i) pressedScale_[i] = pressed[i], lookOnScale_[i] = lookOn[i];
}

void pum_cButton::SetLook(bool on) {
  // A look name "Play" runs "PlayOn" or "PlayOff"; an empty one leaves the animation alone.
  if (!lookName_.IsEmpty()) PlayAnimation((lookName_ + (on ? "On" : "Off")).GetText());
  if (on) {
    PlayEffect(lookOnSound_);
    SetNodeScale(lookOnScale_);
  } else {
    SetNodeScale(normalScale_);
  }
}

void pum_cButton::OnEnter() {
  // The flag stops the whole reaction, sound and scale included, not just the message. The leave
  // and look reactions work the same way.
  if (flags_ & kNoEnter) return;
  PlayEffect(enterSound_);
  SetNodeScale(pressedScale_);
  SendToParent(kwMsgPointerEnter, reinterpret_cast<intptr_t>(this), 0, 0);
}

void pum_cButton::OnLeave() {
  if (flags_ & kNoLeave) return;
  SetNodeScale(normalScale_);
  SendToParent(kwMsgPointerLeave, reinterpret_cast<intptr_t>(this), 0, 0);
}

void pum_cButton::OnLookOn() {
  if (flags_ & kNoLookOn) return;
  SetLook(true);
  SendToParent(kwMsgSelect, reinterpret_cast<intptr_t>(this), 0, 0);
}

void pum_cButton::OnLookOff() {
  if (flags_ & kNoLookOff) return;
  SetLook(false);
  SendToParent(kwMsgDeselect, reinterpret_cast<intptr_t>(this), 0, 0);
}

void pum_cButton::OnClick() {
  // This also puts back the normal scale that OnEnter replaced. SetLook is called directly, so no
  // deselect message goes up with the click.
  if (!(flags_ & kNoLookOff)) SetLook(false);
  if (!(flags_ & kNoClick)) SendToParent(kwMsgClick, reinterpret_cast<intptr_t>(this), 0, 0);
}

void pum_cButton::OnDrag(int x, int y) {
  // The node moves first, so a parent handling the drag message reads the new position.
  if ((drag_ & kDragFollows) && GetNode()) GetNode()->SetPos(static_cast<float>(x), static_cast<float>(y));
  if (flags_ & kSendDrag) SendToParent(kwMsgDrag, reinterpret_cast<intptr_t>(this), x, y);
}

void pum_cButton::OnRelease() {
  if (flags_ & kSendRelease) SendToParent(kwMsgReleasedInside, reinterpret_cast<intptr_t>(this), 0, 0);
}

void pum_cButton::SetInputRect(const float* rect) {
  if (input_) input_->SetRectRecord(rect);
}
