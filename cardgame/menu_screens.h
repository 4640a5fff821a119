// The small screens of the front end: nickname and avatar, rule variant, card
// set, language, the update notice and the four information screens (other
// platforms, other games, donation, ad-blocker notice). Each is a task the
// screen manager creates on a switch; they talk to the rest only through
// SaveData, the links of the online context and screen switches.
#pragma once

#include <cstdint>

#include "cardgame/menu.h"
#include "cardgame/save_record.h"

// ---------------------------------------------------------------------------
// Nickname editing, without the screen: the rules the nickname screen applies.

// The text a fresh record's nickname edits as (13 characters).
#define NICKNAME_DEFAULT "NEWBIE_______"
// Typing stops at this edit position; the edited text never grows past it.
#define NICKNAME_EDIT_MAX 14

struct NicknameEdit {
  char text[NICKNAME_EDIT_MAX + 2];  // what the nickname item shows
  int position = 0;                  // characters typed so far, 0..14
  int fresh = 1;                     // the next letter replaces the whole text
};

// From the stored nickname: the default for an empty record, the position at
// the first '_' (else the length).
void NicknameEditStart(NicknameEdit* edit, const char* stored);
// A character (any code); letters and digits are taken, upper-cased, below
// position 14. -> 1 when the text changed.
int NicknameEditType(NicknameEdit* edit, unsigned character);
// Backspace or Delete: one position back, that character becomes '_'. -> 1
// when the text changed.
int NicknameEditErase(NicknameEdit* edit);
// Copies the text into a nickname field, bounded and terminated.
void NicknameStore(char (&field)[SAVEDATA_NAME_SIZE], const char* text);

// ---------------------------------------------------------------------------
// The nickname worker: one at a time, started through the thread registry.

// The database part of one run: the player's row brought up to date with the
// nickname; -> 1 and *level set when the row's level was read. The default
// connects with the settings and uses the players table; tests replace it.
typedef int (*NicknameDbFn)(const char* identifier, const char* nickname, int32_t* level);
void NicknameWorkerSetDb(NicknameDbFn fn);  // null: the default
int NicknameDbDefault(const char* identifier, const char* nickname, int32_t* level);

// Starts the worker for the calling client's SaveData nickname (it runs with
// that client's context current), or marks the running one to run once more
// with the newest. -> 1 when a worker runs or is marked; 0 when no thread
// could start (nothing runs then).
int NicknameWorkerRequest();
// The worker's runs so far (tests) and whether one is under way.
int NicknameWorkerRuns();
bool NicknameWorkerBusy();

// ---------------------------------------------------------------------------
// The screens

// The screen's latch: set by the first Escape (or Enter) it acts on.
extern uint8_t g_rulesEscapeLatch, g_deckEscapeLatch, g_languageEscapeLatch, g_versionEscapeLatch;

class MenuPseudo : public Menu {
 public:
  MenuPseudo(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : Menu(factory, name, params) {}
  ~MenuPseudo() override {}
  // The themed frame with its colour, the ten avatars, title, nickname,
  // label and the shared keyboard shown. True.
  bool Init(bool force) override;
  // One character a frame, Enter, Backspace; the label under the avatar.
  void Update() override;
  // The keyboard hidden again, then the base's exit.
  void Exit() override;
  // An avatar: beep and choose it (saved with the nickname). -> 1.
  int OnCommand(pum_cTask* child) override;

  // The body of the worker thread (its argument is ignored).
  static void SaveName(void* arg);

  pum_cTask* background = nullptr;
  pum_cTask* title = nullptr;
  pum_cTask* nickname = nullptr;
  pum_cTask* avatars[SAVEDATA_AVATARS] = {};
  pum_cTask* label = nullptr;
  NicknameEdit edit;
};

// The nickname screen's state outside the screen: the Enter latch and the
// label places under each avatar.
extern int32_t g_pseudoSaveLatch;
extern int32_t g_avatarLabelX[SAVEDATA_AVATARS], g_avatarLabelY[SAVEDATA_AVATARS];

class MenuRules : public Menu {
 public:
  MenuRules(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : Menu(factory, name, params) {}
  ~MenuRules() override {}
  bool Init(bool force) override;
  // Escape saves and leaves (once).
  void Update() override;
  // A box selects its variant (saved on leaving); quit saves and leaves.
  int OnCommand(pum_cTask* child) override;

  pum_cTask* background = nullptr;
  pum_cTask* title = nullptr;
  pum_cTask* names[SAVEDATA_RULE_VARIANTS] = {};
  pum_cTask* ticks[SAVEDATA_RULE_VARIANTS] = {};
  pum_cTask* quit = nullptr;

 private:
  void Refresh();
};

class MenuDeck : public Menu {
 public:
  MenuDeck(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : Menu(factory, name, params) {}
  ~MenuDeck() override {}
  bool Init(bool force) override;
  // Escape leaves unchanged (once).
  void Update() override;
  // A set is stored and saved; cancel leaves unchanged.
  int OnCommand(pum_cTask* child) override;

  pum_cTask* background = nullptr;
  pum_cTask* title = nullptr;
  pum_cTask* sets[SAVEDATA_CARD_SETS] = {};
  pum_cTask* cancel = nullptr;
};

class MenuLanguage : public Menu {
 public:
  MenuLanguage(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : Menu(factory, name, params) {}
  ~MenuLanguage() override {}
  bool Init(bool force) override;
  // Escape leaves unchanged (once); title and quit placed.
  void Update() override;
  // A language is stored, its dictionary loaded, the file saved.
  int OnCommand(pum_cTask* child) override;

  // The six buttons' codes, top to bottom (French, English, German, Italian,
  // Spanish, Dutch).
  static const int kCodes[6];

  pum_cTask* background = nullptr;
  pum_cTask* buttons[6] = {};
  pum_cTask* title = nullptr;
  pum_cTask* quit = nullptr;
};

class MenuVersion : public Menu {
 public:
  MenuVersion(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : Menu(factory, name, params) {}
  ~MenuVersion() override {}
  bool Init(bool force) override;
  // Escape acts as Ok (once).
  void Update() override;
  int OnCommand(pum_cTask* child) override;

  pum_cTask* background = nullptr;
  pum_cTask* ok = nullptr;
  pum_cTask* message = nullptr;
  int32_t error = 0;

 private:
  void Confirm();
};

// The three screens of links and the ad-blocker notice: a text, an Ok or
// continue button to the main menu, icons that open their pages. No key.
class MenuFriends : public Menu {
 public:
  MenuFriends(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : Menu(factory, name, params) {}
  ~MenuFriends() override {}
  bool Init(bool force) override;
  int OnCommand(pum_cTask* child) override;
  // The page an icon opens; null for another child.
  const char* LinkOf(pum_cTask* child) const;

  pum_cTask* background = nullptr;
  pum_cTask* ok = nullptr;
  pum_cTask* text = nullptr;
  pum_cTask* icons[5] = {};
};

class MenuOthers : public Menu {
 public:
  MenuOthers(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : Menu(factory, name, params) {}
  ~MenuOthers() override {}
  bool Init(bool force) override;
  int OnCommand(pum_cTask* child) override;

  pum_cTask* background = nullptr;
  pum_cTask* ok = nullptr;
  pum_cTask* text = nullptr;
  pum_cTask* icons[5] = {};
};

class MenuDonate : public Menu {
 public:
  MenuDonate(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : Menu(factory, name, params) {}
  ~MenuDonate() override {}
  bool Init(bool force) override;
  int OnCommand(pum_cTask* child) override;

  pum_cTask* background = nullptr;
  pum_cTask* ok = nullptr;
  pum_cTask* text = nullptr;
  pum_cTask* donate = nullptr;
};

class MenuAdblocker : public Menu {
 public:
  MenuAdblocker(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : Menu(factory, name, params) {}
  ~MenuAdblocker() override {}
  // The wood background whatever the theme; the notice flipped in y (its
  // lines are stored last first).
  bool Init(bool force) override;
  int OnCommand(pum_cTask* child) override;

  // The notice as stored: last line first.
  static const char kNotice[];

  pum_cTask* background = nullptr;
  pum_cTask* ok = nullptr;
  pum_cTask* text = nullptr;
};

// 1 when the name is one of the screens above ("MenuPseudo" ... "MenuAdblocker").
int IsSmallScreen(const char* type);
