#include "cardgame/table_menus.h"

#include <cstdio>
#include <cstdlib>

#include "cardgame/online/online.h"
#include "cardgame/screen_manager.h"
#include "cardgame/table_descriptor.h"
#include "cardgame/widgets.h"
#include "engine/framework/debug.h"
#include "engine/framework/input.h"
#include "engine/framework/random_math.h"

namespace {

const int kEscapeKey = 257;
const float kGameKeyboardPos[2] = {1536.0f, 3616.0f};
const float kLobbyKeyboardPos[2] = {1536.0f, 2756.0f};
// The lobby's solo table and what it says of itself.
const char* const kSoloDescriptor = "P5001PROBOT________ID0xffffffff2Pnone__________IDfree";
// A table without seats: the status line of a lobby without the database.
const char* const kNoSeatsDescriptor = "P5001PnoneID0x00002PnoneID0x0000";
const float kStatusY = 2200.0f;
const int kStatusWrap = 1200;  // text units: wrapped inside the screen at scale 2.4

void HideKeyboard(const float pos[2]) {
  pum_cTask* keyboard = GetGameKeyboard();
  if (!keyboard) return;
  keyboard->SetVisible(false);
  if (pum_c2DTransform* node = MenuItemNode(keyboard)) node->SetPos(pos[0], pos[1]);
}

void Switch(pum_cTask* screen, const char* type, const core_cParamList* params) {
  screen->SendToParent(kwMsgSwitchMode, reinterpret_cast<intptr_t>(type), reinterpret_cast<intptr_t>(params), 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// MenuGame

bool MenuGame::Init(bool force) {
  HideKeyboard(kGameKeyboardPos);
  Menu::Init(force);
  if (force) return true;
  core_DebugPrint("\nMenu InGame");
  if (pum_c2DViewport* book = GetBookViewport()) {
    if (book->GetView()) book->GetView()->SetLayerFlag(0, 0);
  }
  hooks_ = *OnlineTableHooks();
  context_ = TableProgramContext(&table_, &hooks_);
  const SaveData* save = GetSaveData();
  const int avatars[2] = {save->avatar, static_cast<int>(kwRandom() * 10.0f) % 10};
  core_cString session = GetParam("SessionID", "");
  core_cString player = GetParam("Player", "0");
  opened_ = static_cast<uint8_t>(TableOpen(context_, session.GetText(), atoi(player.GetText())));
  TableScreenBuild(this, save->theme, avatars, &items_);
  // A saved game that cannot be resumed: back to the main menu, nothing played.
  if (!opened_) Leave("MenuPrincipal");
  return true;
}

void MenuGame::Update() {
  if (left_) return;
  TableFrame(context_, kwKeyIsReleased(kEscapeKey));
  if (table_.leave == TABLE_LEAVE_MAIN_MENU) return Leave("MenuPrincipal");
  if (table_.leave == TABLE_LEAVE_ERROR) return Leave("MenuError");
  TableScreenDraw(context_, items_);
}

int MenuGame::OnCommand(pum_cTask* child) {
  int index = 0;
  TableItem item = TableScreenItemOf(items_, child, &index);
  if (item == kTableOtherItem) return Menu::OnCommand(child);
  if (left_) return 1;
  return TableCommand(context_, item, index);
}

void MenuGame::Exit() {
  if (context_.table) TableClose(context_);
  Menu::Exit();
}

void MenuGame::Leave(const char* screen) {
  if (left_) return;
  left_ = 1;
  core_cParamList none;
  Switch(this, screen, &none);
}

// ---------------------------------------------------------------------------
// MenuLobby

bool MenuLobby::Init(bool force) {
  pum_cTask* background = InitThemedFrame(force, false);
  (void)background;
  HideKeyboard(kLobbyKeyboardPos);
  if (force) return true;
  left_ = 0;
  core_cParamList status;
  status.Set("Fnt", "fira");
  // Below the solo table and wrapped: the summary stays whole on screen.
  status_ = AddItem("PartText", "2DText", &status, 1536.0f, kStatusY);
  if (auto* text = dynamic_cast<pum_c2DText*>(status_)) {
    text->SetInterChar(6);
    text->SetJustify(2, 2);
    text->SetInterLine(40);
    text->SetTextZone(kStatusWrap, 1000);
    char summary[512];
    ParseTableSeatsShort(summary, sizeof summary, kNoSeatsDescriptor);
    text->SetText(summary, true);
    if (pum_c2DTransform* node = MenuItemNode(text)) node->SetScale(2.4f, 2.4f);
  }
  core_cParamList solo;
  solo.Set("Text", "TR002");
  solo_ = AddItem("Joindre", "FenzoLobbyButton", &solo, 1536.0f, 1100.0f);
  if (auto* button = dynamic_cast<FenzoLobbyButton*>(solo_)) {
    button->SetLabel(kSoloDescriptor);
    char text[256];
    snprintf(text, sizeof text, "%s %s %u %s.\n\n%s\n%s", "", TranslateOrKey("TR103"), 1u, TranslateOrKey("TR018"),
             "ROBOT", "...");
    button->SetText(text);
  }
  core_cParamList quit;
  quit.Set("Text", "TR006");
  quit_ = AddItem("Quitter", "FenzoMainButton", &quit, 1536.0f, 3496.0f);
  return true;
}

void MenuLobby::Update() {
  if (left_) return;
  if (kwKeyIsReleased(kEscapeKey) && quit_ && quit_->transformNode && quit_->transformNode->visible) {
    core_cParamList none;
    Leave("MenuPrincipal", &none);
  }
}

int MenuLobby::OnCommand(pum_cTask* child) {
  if (left_) return 1;
  if (child && child == solo_) {
    TablePrepareSoloGame(GetSaveData(), GetGameSession());
    core_cParamList game;
    game.Set("SessionID", GAMESESSION_SOLO_ID);
    game.Set("Player", "0");
    Leave("MenuGame", &game);
    return 1;
  }
  if (child && child == quit_) {
    core_cParamList none;
    Leave("MenuPrincipal", &none);
    return 1;
  }
  return Menu::OnCommand(child);
}

void MenuLobby::Leave(const char* screen, const core_cParamList* params) {
  left_ = 1;
  Switch(this, screen, params);
}
