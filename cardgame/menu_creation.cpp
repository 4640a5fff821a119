// The table creation screen: a length for the new table, then the lobby.
#include <cstring>

#include "cardgame/table_menus.h"
#include "engine/framework/framework.h"

namespace {

const int kEscapeKey = 257;

// The buttons in order; "Create" is the lobby's mode (1 "M4", 2 "M10", 3
// "P500", 4 "P1000"): the button named for ten rounds asks for four and the
// one named for four asks for ten, as their captions say.
struct CreationButton {
  const char* name;
  const char* text;
  float y;
  const char* create;  // null: back to the main menu
};
const CreationButton kCreationButtons[MenuCreation::kButtons] = {{"Manche10", "TR044", 548.0f, "1"},
                                                                 {"Manche4", "TR045", 1148.0f, "2"},
                                                                 {"Points500", "TR046", 1748.0f, "3"},
                                                                 {"Points1000", "TR047", 2348.0f, "4"},
                                                                 {"Quitter", "TR006", 3496.0f, nullptr}};
const float kButtonX = 1536.0f;

}  // namespace

bool MenuCreation::Init(bool force) {
  InitThemedFrame(force, false);
  if (!force) {
    core_DebugPrint("\nMenu Creation");
    for (int i = 0; i < kButtons; ++i) {
      core_cParamList params;
      params.Set("Text", kCreationButtons[i].text);
      buttons_[i] = AddItem(kCreationButtons[i].name, "FenzoMainButton", &params, kButtonX, kCreationButtons[i].y);
    }
  }
  escapeLatch_ = 0;
  return true;
}

void MenuCreation::Update() {
  if (kwKeyIsReleased(kEscapeKey) && !escapeLatch_) {
    escapeLatch_ = 1;
    core_cParamList none;
    SendToParent(kwMsgSwitchMode, reinterpret_cast<intptr_t>("MenuPrincipal"), reinterpret_cast<intptr_t>(&none), 0);
  }
  for (int i = 0; i < kButtons; ++i)
    if (pum_c2DTransform* node = MenuItemNode(buttons_[i])) node->SetPos(kButtonX, kCreationButtons[i].y);
}

int MenuCreation::OnCommand(pum_cTask* child) {
  for (int i = 0; child && i < kButtons; ++i) {
    if (child != buttons_[i]) continue;
    core_cParamList next;
    const char* type = "MenuPrincipal";
    if (kCreationButtons[i].create) {
      type = "MenuLobby";
      next.Set("Create", kCreationButtons[i].create);
    }
    SendToParent(kwMsgSwitchMode, reinterpret_cast<intptr_t>(type), reinterpret_cast<intptr_t>(&next), 0);
    return 1;
  }
  return Menu::OnCommand(child);
}
