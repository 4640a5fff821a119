// The front-end screens built on the screen base: the main menu and the
// options screen (the connection screen is with the online screens,
// cardgame/online_screens.h).
#pragma once

#include "cardgame/menu.h"

// The main menu: play, create a table, options, the saved game, the row of
// web links, the credits and the blinking update notice. Escape ends the
// program (through the main loop's end, which joins the workers).
class MenuPrincipal : public Menu {
 public:
  MenuPrincipal(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : Menu(factory, name, params) {}
  ~MenuPrincipal() override {}

  // The shared keyboard hidden, Menu::Init, the overlay on; on a first load the
  // platform services on and every item built. True.
  bool Init(bool force) override;
  // Escape, the blink of the update notice, "Saved" shown only with a saved
  // game, the bottom row placed.
  void Update() override;
  // The four main buttons switch screens; the link buttons beep and open
  // their pages. -> 1.
  int OnCommand(pum_cTask* child) override;

  // The page a link button opens ("Home" ... "Wiki"); null for other names.
  // systemLanguage (kwLang*) picks the iOS storefront.
  static const char* LinkFor(const char* item, int systemLanguage);

  pum_cTask* background = nullptr;
  pum_cTask* logo = nullptr;
  pum_cTask* join = nullptr;
  pum_cTask* create = nullptr;
  pum_cTask* options = nullptr;
  pum_cTask* saved = nullptr;
  pum_cTask* home = nullptr;
  pum_cTask* forum = nullptr;
  pum_cTask* donate = nullptr;
  pum_cTask* android = nullptr;
  pum_cTask* ios = nullptr;
  pum_cTask* thumb = nullptr;
  pum_cTask* wiki = nullptr;
  pum_cTask* news = nullptr;
  pum_cTask* credits = nullptr;
  pum_cTask* versionText = nullptr;
  int32_t blink = 0;
  int32_t blinkCounter = 16;
};

// The options screen: the five theme tiles, the nickname, language and
// ranking buttons, cancel; the rule-variant, card-set and "Parameters"
// buttons exist hidden. A tile sets the theme (not saved) and rebuilds the
// screen.
class MenuOptions : public Menu {
 public:
  MenuOptions(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : Menu(factory, name, params) {}
  ~MenuOptions() override {}

  // The themed frame (with the theme's fade colour), then the items; the
  // Escape latch cleared. True.
  bool Init(bool force) override;
  // Escape (once per screen) back to the main menu; title and cancel placed.
  void Update() override;
  // Buttons switch as their table says; a tile sets its theme and reopens
  // this screen. -> 1.
  int OnCommand(pum_cTask* child) override;
  // Switches to the screen, the save written first when the theme is no
  // longer the one this screen was built with.
  void Leave(const char* next);

  pum_cTask* background = nullptr;
  pum_cTask* pseudo = nullptr;
  pum_cTask* ranking = nullptr;
  pum_cTask* rules = nullptr;
  pum_cTask* language = nullptr;
  pum_cTask* deck = nullptr;
  pum_cTask* parameters = nullptr;
  pum_cTask* tiles[SCREEN_THEMES] = {};
  pum_cTask* title = nullptr;
  pum_cTask* cancel = nullptr;
  int themeAtInit = 0;
};

// The options screen's Escape latch: set by the first Escape that leaves it.
extern uint8_t g_optionsEscapeLatch;
