// The front-end screens built on the screen base: the start-up's connection
// screen (a stand-in until online play brings its own), the main menu and the
// options screen.
#pragma once

#include "cardgame/menu.h"

// "MenuConnect" as it stands until the connection screen comes: offline, the
// links at their defaults, then on to the main menu at once.
class MenuConnect : public Menu {
 public:
  MenuConnect(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : Menu(factory, name, params) {}
  ~MenuConnect() override {}

  // Menu::Init; OnlineMode 0 and the start texts reset; a switch to
  // "MenuPrincipal". True.
  bool Init(bool force) override;
};
