#include "cardgame/table_menus.h"

#include <cstdio>
#include <cstdlib>

#include "cardgame/online/online.h"
#include "cardgame/screen_manager.h"
#include "cardgame/table_descriptor.h"
#include "cardgame/widgets.h"
#include "engine/framework/framework.h"

namespace {

const int kEscapeKey = 257;
const float kGameKeyboardPos[2] = {1536.0f, 3616.0f};

void HideKeyboard(const float pos[2]) {
  pum_cTask* keyboard = GetGameKeyboard();
  if (!keyboard) return;
  MenuShow(keyboard, false);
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
  TableChatBoxInit(&chat_, GameChat());
  const SaveData* save = GetSaveData();
  const int avatars[2] = {save->avatar, static_cast<int>(kwRandom() * 10.0f) % 10};
  core_cString session = GetParam("SessionID", "");
  core_cString player = GetParam("Player", "0");
  opened_ = static_cast<uint8_t>(GameSyncOpenTableLater(context_, session.GetText(), atoi(player.GetText())));
  TableScreenBuild(this, save->theme, avatars, &items_);
  // A saved game that cannot be resumed: back to the main menu, nothing
  // played.
  if (!opened_) Leave("MenuPrincipal");
  return true;
}

void MenuGame::Update() {
  if (left_) return;
  TableFrame(context_, kwKeyIsReleased(kEscapeKey));
  // The player's leave goes first: a table left while it waited for its row
  // goes to the main menu, whatever its opening then found.
  if (table_.leave == TABLE_LEAVE_MAIN_MENU) return Leave("MenuPrincipal");
  if (table_.leave == TABLE_LEAVE_ERROR) return Leave("MenuError");
  // An online game whose row cannot be read: the error screen.
  if (GameSyncOpenFailed()) return Leave("MenuError");
  const TableContext shown = TableSnapshot(context_, &shownGame_, &shownSession_);
  TableScreenDraw(shown, items_);
  TableScreenChat(shown, &chat_, items_);
}

int MenuGame::OnCommand(pum_cTask* child) {
  int index = 0;
  TableItem item = TableScreenItemOf(items_, child, &index);
  if (item == kTableOtherItem) return Menu::OnCommand(child);
  if (left_) return 1;
  if (item == kTableTextBox) return TableScreenChatButton(context_, &chat_);
  return TableCommand(context_, item, index);
}

void MenuGame::Exit() {
  if (context_.table) GameSyncCloseTable(context_);
  // The error screen that follows a lost game would show it still open.
  HideKeyboard(kGameKeyboardPos);
  Menu::Exit();
}

void MenuGame::Leave(const char* screen) {
  if (left_) return;
  left_ = 1;
  core_cParamList none;
  Switch(this, screen, &none);
}
