// The program with a probe screen, for the click test: the game's own hooks
// (its window from SelectTarget, GameStart's "ViewPortBook", its frame), the
// window size taken from FENZO_PROBE_WIDTH and FENZO_PROBE_HEIGHT, and once
// started a screen in place of the start mode: its node at (-1536, -2048) with
// a "Button" "Scene" at (1536, 3496), zone (-920, -200, 920, 200), and on the
// book viewport's HUD, after "Liner", a node holding a "Button" "Hud" at
// (2200, 3496), zone (-300, -200, 300, 200), over the scene button's right end.
// Standard output, one line each: "ready", then "press F", "release F" and
// "click NAME F" (F the frame) as the screen and the HUD node see them.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cardgame/game_main.h"
#include "engine/framework/framework.h"
#include "engine/scene/scene.h"

namespace {

long gFrame = 0;

void Say(const std::string& line) { kwTracePrint("%s", line.c_str()); }

// Logs the clicks that reach it (and takes them).
class ClickLog : public pum_c2DNode {
 public:
  ClickLog(pum_cTaskFactory* f, const char* n, const core_cParamList* p) : pum_c2DNode(f, n, p) {}
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override {
    if (message == kwMsgClick) {
      Say("click " + std::string(reinterpret_cast<pum_cTask*>(a)->name.GetText()) + " " + std::to_string(gFrame));
      return 1;
    }
    return pum_c2DNode::HandleMessage(message, a, b, c);
  }

  pum_cTask* Button(const char* name, int x, int y, int halfWidth) {
    core_cParamList params;
    params.SetInt("x", x);
    params.SetInt("y", y);
    params.SetInt("TLX", -halfWidth);
    params.SetInt("TLY", -200);
    params.SetInt("BRX", halfWidth);
    params.SetInt("BRY", 200);
    return CreateChild(name, "Button", 1, &params, true, 0);
  }
};

class ClickScreen : public ClickLog {
 public:
  ClickScreen(pum_cTaskFactory* f, const char* n, const core_cParamList* p) : ClickLog(f, n, p) {}
  bool Load(bool reload) override {
    pum_c2DNode::Load(reload);
    if (reload) return true;
    Button("Scene", 1536, 3496, 920);
    pum_cTask* book = kwGetRootTask() ? kwGetRootTask()->FindByName("ViewPortBook") : nullptr;
    core_cParamList none;
    auto* hud = book ? static_cast<ClickLog*>(book->CreateChild("HudProbe", "ClickHud", 1, &none, true, 0)) : nullptr;
    if (hud) hud->Button("Hud", 2200, 3496, 300);
    Say(hud ? "ready" : "no book viewport");
    return true;
  }
  void Update() override { ++gFrame; }
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override {
    if (message == kwMsgPointerPressed) Say("press " + std::to_string(gFrame));
    if (message == kwMsgPointerReleased) Say("release " + std::to_string(gFrame));
    return ClickLog::HandleMessage(message, a, b, c);
  }
};

int Size(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

void ProbeInit() {
  core_gProfile.displayWidth = Size("FENZO_PROBE_WIDTH", 640);
  core_gProfile.displayHeight = Size("FENZO_PROBE_HEIGHT", 960);
  GameInit();
  kwRegisterTaskClass(new pum_cTaskFactoryOf<ClickScreen>("ClickScreen"));
  kwRegisterTaskClass(new pum_cTaskFactoryOf<ClickLog>("ClickHud"));
}

// The screen asked for once the root has started (its start asks for its own mode).
void ProbeFrame() {
  static bool asked = false;
  pum_cTask* root = kwGetRootTask();
  if (!asked && root && root->initialised) {
    core_cParamList screen("x=-1536 y=-2048");
    root->HandleMessage(kwMsgSwitchMode, reinterpret_cast<intptr_t>("ClickScreen"), reinterpret_cast<intptr_t>(&screen), 0);
    asked = true;
  }
  GameFrame();
}

}  // namespace

int main(int argc, char** argv) {
  static kwFrameworkHooks hooks = *GameFrameworkHooks();
  hooks.init = ProbeInit;
  hooks.frame = ProbeFrame;
  kwFrameworkSetHooks(&hooks);
  kwMain(argc, argv);
  return 0;
}
