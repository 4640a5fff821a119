// Input zones and buttons. A zone ("2DInput") turns the pointer messages the
// viewport hands down into enter, leave, drag, release and click messages to
// its parent; a button ("Button") is a sprite item with a zone child that
// reacts with its scales and looks and passes the messages on to its own
// parent (the screen) unless its flags hold them back.
#pragma once

#include <cstdint>

#include "engine/framework/framework.h"
#include "engine/scene/sprite_item.h"

class pum_c2DInput : public pum_c2DNode {
 public:
  pum_c2DInput(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_c2DNode(factory, name, params) {}
  ~pum_c2DInput() override {}

  // The node load; zone := "TLX", "TLY", "BRX", "BRY" (integers, default 0);
  // inside := held := 0.
  bool Load(bool reload) override;
  // inside := hit (36 on entering); held := inside.
  int OnPointerPressed(int x, int y) override;
  // A hit sends 42 then 40 to the parent (one click per release: while a
  // viewport gathers, only its top zone clicks); held := 0.
  int OnPointerReleased(int x, int y) override;
  // 41 while held; 36 on entering, 37 on leaving.
  int OnPointerHeld(int x, int y) override;

  void SetRect(int left, int top, int right, int bottom);
  // left, top, right, bottom.
  void SetRectRecord(const float* rect);
  // The zone moved by the node's world position.
  void GetScreenRect(float* out);
  // Whether the point is in the zone (x and y taken as 16-bit values; right and
  // bottom outside); never for a zone whose node or an ancestor's is hidden.
  bool Hit(int x, int y);
  // 42 then 40 to the parent with this zone.
  void SendClick();
  bool IsInside() const { return inside_ != 0; }
  bool IsHeld() const { return held_ != 0; }

 private:
  // 36 or 37 when the inside state changes.
  void Track(bool now, int x, int y);

  float rect_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t inside_ = 0;
  uint8_t held_ = 0;
};

// The zones a release hits are gathered while a viewport delivers it, so that
// only the top one clicks: HUD before scene, then higher composed depth, then
// the one reached later. Without a gathering a zone clicks at once.
void pum_BeginClickGathering();
// Whether the zones reached from now on are HUD zones.
void pum_SetClickGatheringHud(bool hud);
// Ends the gathering and clicks the top zone (if any).
void pum_EndClickGathering();

class pum_cButton : public pum_c2DItemEx {
 public:
  enum {
    kNoEnter = 1,
    kNoLeave = 2,
    kNoClick = 4,
    kNoLookOn = 8,
    kNoLookOff = 16,
    kSendDrag = 32,
    kSendRelease = 64
  };
  enum { kDragFollows = 2 };

  pum_cButton(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_c2DItemEx(factory, name, params) {}
  ~pum_cButton() override {}

  void Update() override {}
  // The item load; on the first load the zone child "Input" from the button's
  // "TLX", "TLY", "BRX", "BRY" (its node does not inherit the angle); look
  // name := "ButType"; id := "Id" (default -1). True.
  bool Load(bool reload) override;
  // 36 to 42 and 46 to the reactions below, taken; the rest to the item.
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override;

  using pum_c2DItemEx::OnClick;
  virtual void OnEnter();
  virtual void OnLeave();
  virtual void OnLookOn();
  virtual void OnLookOff();
  // Off look unless flag 16, 40 up unless flag 4. Game code calls it to reset
  // a button.
  virtual void OnClick();
  virtual void OnDrag(int x, int y);
  virtual void OnRelease();
  virtual void SetInputRect(const float* rect);

  // normal := the node's scale now; pressed and On-look scales := the pairs.
  void SetScales(const float* pressed, const float* lookOn);
  // The look name's "On" / "Off" animation, the On-look sound and scale, or
  // the normal scale.
  void SetLook(bool on);

  pum_c2DInput* GetInput() const { return input_; }
  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  void SetDrag(uint8_t drag) { drag_ = drag; }
  const core_cString& GetLookName() const { return lookName_; }
  void SetSounds(int32_t enter, int32_t lookOn) { enterSound_ = enter, lookOnSound_ = lookOn; }
  core_cString& GetTextField() { return text_; }

 private:
  void SetNodeScale(const float* pair);

  uint8_t drag_ = 0;
  uint32_t flags_ = 0;
  uint8_t byte_ = 0;
  pum_c2DInput* input_ = nullptr;
  uint32_t word_ = 0;
  core_cString lookName_;
  float normalScale_[2] = {1.0f, 1.0f};
  float pressedScale_[2] = {1.0f, 1.0f};
  float lookOnScale_[2] = {1.0f, 1.0f};
  int32_t enterSound_ = -1;
  int32_t lookOnSound_ = -1;
  core_cString text_;
};

using pum_c2DInputFactory = pum_cTaskFactoryOf<pum_c2DInput>;
using pum_cButtonFactory = pum_cTaskFactoryOf<pum_cButton>;
