// The connection screen's stand-in: the game starts offline.
#include "cardgame/front_end.h"
#include "cardgame/online/online_context.h"

bool MenuConnect::Init(bool force) {
  Menu::Init(force);
  OnlineResetStartTexts(OnlineProgram());
  SendToParent(kwMsgSwitchMode, reinterpret_cast<intptr_t>("MenuPrincipal"), 0, 0);
  return true;
}
