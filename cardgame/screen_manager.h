// The screen manager "MgrProject": the game's top task, a mode manager whose
// one child is the current screen. It loads the sound effects, opens the first
// screen, creates the shared on-screen keyboard and carries out every screen
// switch behind a full-screen fade (the music faded out and the sound output
// off while the screens are exchanged). A switch to a type that no factory
// serves is refused and the current screen stays live. It also holds the pause
// key (key bit 0x4000) and the keys C, E and D that switch the shuffle off.
#pragma once

#include <cstdint>

#include "engine/framework/framework.h"

class MgrProject : public pum_cModeMgr {
 public:
  MgrProject(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_cModeMgr(factory, name, params) {}
  ~MgrProject() override;

  // RunSwitch, then the key state (kwKeyUpdate) and C + E + D held -> NoShuffle.
  void Update() override;
  // The mode manager's init, the effects, the database client, the start
  // texts reset, a request for "MenuConnect" ("World" = "0") and the shared
  // keyboard "GameKeyboard" (disabled and hidden) under the book viewport. True.
  bool Init(bool force) override;
  // Message 7 with key bit 0x4000 toggles the pause, then goes on like every
  // other message; 103 is answered 1; the rest to the mode manager.
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override;

  // One step of the switch; each waits for the screen fade to end and its hold
  // of three frames. 1: the unserved type refused, else fade music and overlay
  // out; 2: sound off, old screen destroyed, next created disabled and hidden;
  // 3: sound on, overlay back, new screen shown, input forwarded.
  void RunSwitch();
  // Between switches, with a screen: pauses (it stops updating) or resumes it.
  void ToggleBack();

  bool IsPaused() const { return paused_ != 0; }

 private:
  // The end of a switch (sound on and the overlay back when one was under
  // way), the current screen shown and forwarded input.
  void Publish();

  uint8_t paused_ = 0;
  uint8_t switching_ = 0;  // from an accepted request to its end
  int32_t publishedValue_ = 0;  // the mode value before the request
};

// The screen manager while it lives; null otherwise.
MgrProject* GetScreenManager();
// The shared on-screen keyboard; null until the screen manager made it (or
// when its class is not registered).
pum_cTask* GetGameKeyboard();
// With FENZO_SCENE_TEXTS naming a file, the screen's texts appended there
// (parent/item, a tab, the text as laid out in CP1252 with newline, tab and
// backslash escaped), so that tests of the real program can read back what
// it says: every screen shown, and a screen whose texts change on their own.
// Nothing without the setting.
void DumpScreenTexts(pum_cTask* screen);
