// The screen base `Menu`: every game screen is a scene node that the screen
// manager creates as its one child, placed so that the screen lays its items
// out from (0, 0) at the top left to (3072, 4096) at the bottom right of the
// book viewport. It routes its widgets' clicks (a "Task" names the screen to
// switch to, else the widget's "Id" goes up in message 58), keeps widgets from
// staying under a pointer that left the window, and offers a wait that paces
// on the engine clock instead of blocking the frame loop. Also here: the
// screen themes and the themed frame every front-end screen builds first, the
// game's sound effects, and the ratio-to-logical-position helpers.
#pragma once

#include <cstdint>

#include "engine/scene/scene.h"

// The logical portrait screen the screens lay out on.
#define MENU_LOGICAL_WIDTH 3072
#define MENU_LOGICAL_HEIGHT 4096

// The game's sound effects, in the order the screen manager loads them.
enum SfxId {
  SFX_Bataille = 0,
  SFX_Bip = 1,
  SFX_Lobby = 2,
  SFX_Message = 3,
  SFX_Start = 4,
  SFX_Touch = 5,
  SFX_Valid = 6,
  SFX_Wrong = 7,
  SFX_COUNT = 8
};
// The effect's name ("SFX_Bip" ...); null outside 0..7.
const char* SfxName(int id);
// Plays the effect once, centred, at full volume, at its own frequency.
void GamePlaySound(SfxId id);

// A screen theme: the background sprite, the options screen's tile sprite and
// the fade colour (whole numbers over 255).
struct ScreenTheme {
  const char* background;
  const char* tile;
  uint8_t colour[3];
};
#define SCREEN_THEMES 5
// Theme 0..4; null for any other index.
const ScreenTheme* GetScreenTheme(int index);
// The theme's fade colour into the display system's overlay colour; nothing
// for an index outside 0..4 (the colour is kept).
void SetFadeColourFromTheme(int index);

// fx x 3072 and fy x 4096, truncated toward zero; nothing unless both outputs
// are given.
void VirtualPosFromRatio(int* x, int* y, float fx, float fy);
void VirtualPosFromRatioF(float* x, float* y, float fx, float fy);

// The task's 2D node (position, scale, visibility); null for none or null.
pum_c2DTransform* MenuItemNode(pum_cTask* task);

// Shows a task (its active byte and its node's visible byte set, enabled) or
// hides it (both cleared, disabled). Nothing for null.
void MenuShow(pum_cTask* task, bool shown);
// The dictionary's text for the key, else the key itself.
const char* MenuTranslated(const char* key);
// Saves the game's record under its lock, so that a worker's write is never
// packed half done.
void MenuSaveRecord();
// Puts the task's node at (x, y), or scales it; nothing for null.
void MenuPlace(pum_cTask* task, float x, float y);
void MenuScale(pum_cTask* task, float sx, float sy);
// A text item's text laid out anew (escapes: a line feed breaks the line;
// off for text from outside, shown as it is); nothing for another task.
void MenuSetPlainText(pum_cTask* task, const char* text, bool escapes = false);

// The book viewport every screen is built under; null before the application
// start (or once it is gone).
pum_c2DViewport* GetBookViewport();

class Menu : public pum_c2DNode {
 public:
  Menu(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_c2DNode(factory, name, params) {}
  ~Menu() override {}

  void Update() override {}
  // The book camera 0 at (0, 0) with zoom (1, 1), the node loaded and put at
  // (-1536, -2048), no content node. True.
  bool Init(bool force) override;
  // Destroys the content node (none in this game), then stops the task.
  void Exit() override;
  // A pointer outside the window is moved to (-1000, -1000) in input record 0,
  // so that no widget stays under it. -> 0 (the children get the message).
  int OnPointerHeld(int x, int y) override;
  // Message 40: OnCommand with the clicked child. -> 1.
  int OnClick(intptr_t a) override;
  // Message 52 is answered 1 (a screen is here); the rest to the task base.
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override;

  // A child was clicked. Screens compare it with their items and fall back on
  // OnChildClicked for the rest. -> 1.
  virtual int OnCommand(pum_cTask* child);
  // A button child with a target screen (its "Task") switches to that screen
  // with the child's parameters; any other child sends message 58 with its
  // "Id" (default 0) to the parent.
  virtual void OnChildClicked(pum_cTask* child);
  // Message 60 to the parent.
  virtual void NotifyParent();

  // The themed frame every front-end screen builds first: the fade overlay on,
  // Menu::Init, the book view's camera slot 0 layer flag 0, then the
  // background "Logo" of the saved theme at (1536, 2048), scale 4 (no sprite
  // for a theme outside 0..4). withColour: the theme's fade colour too.
  // sprite: this background whatever the theme. -> the background item (null
  // when it could not be made).
  pum_cTask* InitThemedFrame(bool force, bool withColour, const char* sprite = nullptr);

  // Creates an active child at (x, y) in screen units; -> the child, null for
  // a type no factory serves.
  pum_cTask* AddItem(const char* name, const char* type, const core_cParamList* params, float x, float y);
  // A "2DText" in the font, character spacing interChar (below 0: the
  // font's own), justification (justifyX, 2), the text zone when both sizes
  // are above 0, at (x, y) with the scale; key: a dictionary key the item
  // translates itself (null: no text yet).
  pum_cTask* AddFontText(const char* name, const char* font, int interChar, int justifyX, int zoneWidth,
                         int zoneHeight, const char* key, float scale, float x, float y);
  // AddFontText in "fira" with spacing 6.
  pum_cTask* AddText(const char* name, const char* key, int justifyX, int zoneWidth, int zoneHeight, float scale,
                     float x, float y);
  // A "2DItemEx" showing the sprite at (x, y) with the scale.
  pum_cTask* AddSprite(const char* name, const char* sprite, float x, float y, float scale);
  // Asks the screen manager for the next screen (message 0; params null: an
  // empty list).
  void SwitchScreen(const char* type, const core_cParamList* params = nullptr);

  // A pause that keeps the frames running: WaitOver answers false until
  // `seconds` have passed on the engine clock since StartWait, then true (and
  // true when no wait was started). Screens test it in their Update.
  void StartWait(double seconds);
  bool WaitOver();
  bool IsWaiting() const { return waitDeadline_ >= 0.0; }

  pum_cTask* content = nullptr;  // never set by this game's screens

 private:
  double waitDeadline_ = -1.0;  // -1: no wait
};
