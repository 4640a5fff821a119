// The error screen.
#include <cstdio>

#include "cardgame/online/online.h"
#include "cardgame/online_screens.h"
#include "engine/framework/framework.h"

namespace {

// Shows one error message with an Ok button and, while the game is offline, a retry button leading
// to the connection screen. The "Error" parameter picks the text in Init and later decides what Ok
// does.
const float kRetryX = 1536, kRetryY = 2336;

}  // namespace

// A null key, given for code 1 alone, makes Init compose the text itself.
ErrorMessage ErrorMessageFor(int code) {
  switch (code) {
    case 1: return {nullptr, 2.8f};
    case 2: return {"TR140", 2.8f};
    case 3: return {"TR102", 2.8f};
    default: return {"TR031", 3.6f};
  }
}

bool MenuError::Init(bool force) {
  core_DebugPrint("\nMenu Error");
  fflush(stdout);
  background = InitThemedFrame(force, false);
  // A forced call stops here, so the items are not added twice.
  if (force) return true;
  // Without the parameter the code is 0: TR031 at scale 3.6, and Ok leads to the main menu.
  error = params.GetInt("Error", 0);
  core_cParamList okParams;
  okParams.Set("Text", "TR017");
  ok = AddItem("Ok", "FenzoMainButton", &okParams, 1536, 2848);
  core_cParamList retryParams;
  retryParams.Set("Text", "TR142");
  retry = AddItem("Connect", "FenzoMainButton", &retryParams, 1536, 3196);
  ErrorMessage shown = ErrorMessageFor(error);
  message = AddText("Error", shown.key, 2, 2000, 1000, shown.scale, 1536, 1248);
  if (!shown.key) {
    char text[2048];
    std::snprintf(text, sizeof text, "%s\n%s", MenuTranslated("TR139"), MenuTranslated("TR125"));
    // Two dictionary texts: their line feed breaks the line.
    MenuSetPlainText(message, text, true);
  }
  LobbyLeaveStart();
  return true;
}

void MenuError::Update() {
  MenuPlace(retry, kRetryX, kRetryY);
  // Read anew each frame, so the button follows the mode; OnCommand tests it again before
  // switching.
  MenuShow(retry, OnlineProgram()->OnlineMode.load() == 0);
}

int MenuError::OnCommand(pum_cTask* child) {
  if (!child) return 1;
  if (child == ok) {
    // The one way out: the frame ends, the workers are joined, the chat closed, exit 0.
    if (error == 2)
      kwRequestExit();
    else
      SwitchScreen("MenuPrincipal");
  } else if (child == retry && OnlineProgram()->OnlineMode.load() == 0) {
    SwitchScreen("MenuConnect");
  }
  return 1;
}
