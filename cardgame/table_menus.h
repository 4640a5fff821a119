// The table screen "MenuGame" (a game played, saved and resumed) and the lobby
// "MenuLobby" as far as offline play takes it: the solo table and the way
// back. Both are screens on the screen base; the game itself is the table
// logic's (cardgame/table_play.h), its items and drawing cardgame/table_screen.h.
#pragma once

#include "cardgame/menu.h"
#include "cardgame/table_screen.h"

// Launch parameters: "SessionID" ("savedGame", "0xffffffff" for the lobby's
// solo game, else an online game's row) and "Player" (the own seat, default 0).
class MenuGame : public Menu {
 public:
  MenuGame(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : Menu(factory, name, params) {}
  ~MenuGame() override {}

  // The shared keyboard hidden, Menu::Init, the session opened (a saved game
  // that cannot be resumed leaves for the main menu), the items built. True.
  bool Init(bool force) override;
  // One frame of the table, then its drawing; the switch once the table leaves.
  void Update() override;
  // A click on an item of the table goes to the table's command. -> 1.
  int OnCommand(pum_cTask* child) override;
  // The platform services back on, the session's screen and sync flags cleared.
  void Exit() override;

  const TableScreenItems& Items() const { return items_; }
  const TableState& Table() const { return table_; }

 private:
  void Leave(const char* screen);

  TableScreenItems items_ = {};
  TableState table_ = {};
  TableHooks hooks_ = {};
  TableContext context_ = {};
  uint8_t opened_ = 0;
  uint8_t left_ = 0;
};

// The lobby offline: the theme's background, the status line (a table
// without seats), the solo table "Joindre" and "Quitter"; Escape leaves too.
class MenuLobby : public Menu {
 public:
  MenuLobby(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : Menu(factory, name, params) {}
  ~MenuLobby() override {}

  bool Init(bool force) override;
  void Update() override;
  // The solo table starts a solo game ("MenuGame", "SessionID" "0xffffffff",
  // "Player" "0"); "Quitter" goes back to the main menu. -> 1.
  int OnCommand(pum_cTask* child) override;

  pum_cTask* SoloButton() const { return solo_; }
  pum_cTask* QuitButton() const { return quit_; }

 private:
  void Leave(const char* screen, const core_cParamList* params);

  pum_cTask* status_ = nullptr;
  pum_cTask* solo_ = nullptr;
  pum_cTask* quit_ = nullptr;
  uint8_t left_ = 0;
};
