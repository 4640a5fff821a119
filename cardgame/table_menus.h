// The table screen "MenuGame" (a game played, saved, resumed or played online),
// the lobby "MenuLobby" and the table creation screen "MenuCreation". All are
// screens on the screen base; the game itself is the table logic's
// (cardgame/table_play.h), its items and drawing cardgame/table_screen.h.
#pragma once

#include "cardgame/menu.h"
#include "cardgame/online/chat_line.h"
#include "cardgame/online/online_context.h"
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
  // One frame of the table, then its drawing from a snapshot of the records;
  // the switch once the table leaves.
  void Update() override;
  // A click on an item of the table goes to the table's command. -> 1.
  int OnCommand(pum_cTask* child) override;
  // The platform services back on, the session's screen and sync flags
  // cleared, the shared keyboard hidden (the table's chat may have shown it).
  void Exit() override;

  const TableScreenItems& Items() const { return items_; }
  const TableState& Table() const { return table_; }

 private:
  void Leave(const char* screen);

  TableScreenItems items_ = {};
  TableState table_ = {};
  TableHooks hooks_ = {};
  TableContext context_ = {};
  GameData shownGame_ = {};        // the records as the frame draws them
  GameSession shownSession_ = {};
  TableChatBox chat_ = {};
  uint8_t opened_ = 0;
  uint8_t left_ = 0;
};

// The lobby "MenuLobby" ("Create": 0 join a table or play alone, 1..4 create
// a table of 4 or 10 rounds, 500 or 1000 points). Browsing, it lists the open
// tables three a page behind the solo table; seated or creating, it shows the
// own table's seats with their platform ticks and the table's chat; the
// creator seats a robot, frees the second seat and starts the game. The rows
// and polls are the lobby's (cardgame/online/lobby.h), on the lobby's worker;
// this screen builds the items, takes the clicks and keys, shows each job's
// result once it has come (and that the server is silent while it does not),
// and follows where the lobby sends it.
class MenuLobby : public Menu {
 public:
  enum { kPlatforms = 5 };  // ticks: Android, iOS, Linux, Windows, macOS
  MenuLobby(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : Menu(factory, name, params) {}
  ~MenuLobby() override {}

  // The themed frame, the items, the lobby set up for "Create"; the list of
  // the solo table when browsing. True.
  bool Init(bool force) override;
  // Escape, the items placed, the state's frame and poll, the switch the
  // lobby asks for.
  void Update() override;
  // Table buttons (solo game or join), "Quitter", "Jouer", the arrows, the
  // robot's "Add" and "Sub", the own tick (ready). -> 1.
  int OnCommand(pum_cTask* child) override;
  // The shared keyboard hidden, whatever screen comes next.
  void Exit() override;

  // The solo table of page 0; null on other pages.
  pum_cTask* SoloButton() const { return soloShown_ ? tables_[0] : nullptr; }
  // Table button of slot 0..2; null for an empty slot.
  pum_cTask* TableButton(int slot) const { return slot >= 0 && slot < 3 ? tables_[slot] : nullptr; }
  pum_cTask* QuitButton() const { return quit_; }
  pum_cTask* PlayButton() const { return play_; }
  pum_cTask* UpButton() const { return up_; }
  pum_cTask* DownButton() const { return down_; }
  pum_cTask* AddButton() const { return add_; }
  pum_cTask* SubButton() const { return sub_; }
  pum_cTask* TextBox() const { return textBox_; }
  // The tick of seat 0..1 for platform 0..4 (kPlatforms order).
  pum_cTask* Tick(int seat, int platform) const;
  pum_c2DText* StatusText() const { return status_; }
  // The header's count of connected players ("Players online: 12").
  pum_c2DText* PlayersText() const { return players_; }
  pum_c2DText* ChatInput() const { return chatInput_; }
  pum_c2DText* ReadyHint() const { return readyHint_; }
  pum_c2DText* ChatText(int line) const { return line >= 0 && line < 4 ? chatTexts_[line] : nullptr; }

 private:
  void MakeItems();
  void ShowTableList();
  void DestroyTableButtons();
  void LayoutTables();
  void PlaceItems();
  void ShowTicks();
  void ChatFrame();
  void GuestFrame(bool polled);
  void CreatorFrame(bool polled);
  void ShowStatus(const char* text);
  void ShowStatusNow();
  void SetStatusText(bool silent);
  void ShowJoined(const char* status);
  void ShowPlayers();
  void Join(int slot);
  void Quit();
  void FollowLobby();
  void Leave(const char* screen, const core_cParamList* params);

  pum_cTask* textBox_ = nullptr;
  pum_cTask* play_ = nullptr;
  pum_cTask* quit_ = nullptr;
  pum_cTask* up_ = nullptr;
  pum_cTask* down_ = nullptr;
  pum_cTask* add_ = nullptr;
  pum_cTask* sub_ = nullptr;
  pum_cTask* ticks_[kPlatforms][2] = {};
  pum_cTask* tables_[3] = {};
  int tableEntry_[3] = {-1, -1, -1};  // listed index of the slot's table; -1 the solo table
  pum_c2DText* status_ = nullptr;
  pum_c2DText* players_ = nullptr;
  pum_c2DText* chatInput_ = nullptr;
  pum_c2DText* readyHint_ = nullptr;
  pum_c2DText* chatTexts_[4] = {};
  char statusText_[LOBBY_STATUS_SIZE] = "";  // what the status shows while the server answers; "" the welcome
  ChatLine line_ = {};
  uint8_t soloShown_ = 0;
  uint8_t quitting_ = 0;
  uint8_t escapeDone_ = 0;
  uint8_t pulsed_ = 0;  // the pointer's feedback byte was set last frame
  bool silentShown_ = false;  // the status says the server does not answer
  uint8_t left_ = 0;
};

// The table creation screen "MenuCreation": four lengths, each opening the
// lobby to create a table of it, and "Quitter"; Escape leaves once.
class MenuCreation : public Menu {
 public:
  MenuCreation(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : Menu(factory, name, params) {}
  ~MenuCreation() override {}

  // The themed frame, the five buttons, the Escape latch cleared. True.
  bool Init(bool force) override;
  // Escape once back to the main menu; the buttons kept at their places.
  void Update() override;
  // A length: "MenuLobby" with its "Create"; "Quitter": the main menu. -> 1.
  int OnCommand(pum_cTask* child) override;

  // Buttons "Manche10", "Manche4", "Points500", "Points1000", then "Quitter".
  enum { kButtons = 5 };
  pum_cTask* Button(int i) const { return i >= 0 && i < kButtons ? buttons_[i] : nullptr; }

 private:
  pum_cTask* buttons_[kButtons] = {};
  uint8_t escapeLatch_ = 0;
};
