// The game's part in start-up and in every frame.
#include "cardgame/game_main.h"

#include "cardgame/online/online.h"
#include "engine/framework/config.h"
#include "engine/framework/frame_clock.h"
#include "engine/framework/framework.h"
#include "engine/framework/heap.h"
#include "engine/framework/pack.h"
#include "engine/framework/platform_glue.h"
#include "engine/framework/param_list.h"
#include "engine/framework/profile.h"
#include "engine/framework/task_registry.h"
#include "engine/picture/picture.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene.h"
#include "engine/sound/sound.h"

namespace {

alignas(KW_HEAP_ALIGN) unsigned char g_staticHeap[KW_STATIC_HEAP_BYTES];

void CreateRasteriser() { new pum_cGLRasteriserMgr; }

int32_t* DisplayStats() {
  pum_cDisplaySystem* display = pum_cRasteriser::GetDisplaySystem();
  return display ? display->m_stats : nullptr;
}

kwFrameworkHooks MakeHooks() {
  kwFrameworkHooks hooks{};
  hooks.modules[hooks.moduleCount++] = kwRenderModule;
  hooks.modules[hooks.moduleCount++] = kwPictureModule;
  hooks.modules[hooks.moduleCount++] = kwSoundModule;
  hooks.embeddedPack = kwEmbeddedPackData;
  hooks.embeddedPackSize = kwEmbeddedPackSize;
  hooks.gameMemorySetup = GameMemorySetup;
  hooks.createRasteriser = CreateRasteriser;
  hooks.init = GameInit;
  hooks.frame = GameFrame;
  hooks.getDisplayInfo = kwRenderGetDisplayInfo;
  hooks.frameStats = DisplayStats;
  hooks.drawLoadBars = kwRenderDrawLoadBars;
  hooks.registerTaskClasses = kwRegisterSceneTaskClasses;
  OnlineFillHooks(&hooks);
  return hooks;
}

// The book viewport every screen is built under: the logical portrait screen
// of 3072 x 4096 seen on a view of the virtual size (per axis the larger of
// the display's and the logical one), its camera looking at (0, 0).
void CreateBookViewport() {
  const int logicalWidth = 3072, logicalHeight = 4096;
  kwDisplayInfo info{};
  kwRenderGetDisplayInfo(&info);
  const int virtualWidth = info.width > logicalWidth ? info.width : logicalWidth;
  const int virtualHeight = info.height > logicalHeight ? info.height : logicalHeight;
  core_cParamList book;
  book.Set("Width", core_cString(virtualWidth).GetText());
  book.Set("Height", core_cString(virtualHeight).GetText());
  book.Set("WidthTarget", core_cString(logicalWidth).GetText());
  book.Set("HeightTarget", core_cString(logicalHeight).GetText());
  for (const char* key : {"TopX", "TopY", "Ratio"}) book.Set(key, "0");
  for (const char* key : {"Center", "Clear", "Input", "HasHud"}) book.Set(key, "1");
  pum_cTask* root = kwGetRootTask();
  pum_cTask* task = root ? root->CreateChild("ViewPortBook", "2DViewport", 1, &book, true, 0) : nullptr;
  pum_c2DViewport* viewport = static_cast<pum_c2DViewport*>(task);
  if (!viewport || !viewport->GetView()) return;
  if (pum_c2DCamera* camera = viewport->GetCamera(0)) camera->SetPos(0.0f, 0.0f);
  viewport->GetView()->SetClearColour(0.0f, 0.0f, 0.0f);
  viewport->GetView()->SetLayerFlag(0, 1);
}

}  // namespace

const kwFrameworkHooks* GameFrameworkHooks() {
  static const kwFrameworkHooks hooks = MakeHooks();
  return &hooks;
}

void GameMemorySetup() {
  core_MemInit(g_staticHeap, g_staticHeap + sizeof g_staticHeap);
  core_ParamPoolInit(KW_PARAM_POOL_FIRST);
}

void GameInit() {
  int params = KW_PARAM_POOL_DEFAULT;
  if (core_cParamNode* game = core_gProfile.GetGameNode()) params = game->GetInt("NbCoreParams", KW_PARAM_POOL_DEFAULT);
  core_ParamPoolInit(params, true);
  kwFrameworkReconfigure();
  pum_cRasteriser::SelectTarget(core_gProfile.name.GetText());
  // Without a window every task created would end the process as a normal
  // close (exit 0); leave the failure to the main loop, which exits non-zero.
  if (!kwSysGetWindowParam(GLFW_OPENED)) return;
  GameStart();
}

// The application proper (its screens, save record, dictionary, fonts) comes
// with the game's screens; until then the root mode manager runs a bare mode.
void GameStart() {
  kwRegisterBuiltinTaskClasses();
  core_cParamList start;
  start.Set("StartTaskName", "Fenzo");
  start.Set("StartTaskType", "ModeMgr");
  start.Set("StartTaskParams", "");
  kwSetRootTask(kwCreateTask("Root", "ModeMgr", &start));
  // The game's one 2D display list, current from here on: scene tasks whose
  // parent has no node hang under its default root.
  kwSetDisplay(static_cast<pum_cDisplayList2D*>(pum_cRasteriser::CreateDisplayList(1)));
  CreateBookViewport();
  // The program's one font table; an unreadable "Fontes.bin" leaves it empty.
  kwSetFontTable(new pum_cFontTable("Fontes.bin"));
}

void GameFontTableShutdown() {
  delete kwGetFontTable();
  kwSetFontTable(nullptr);
}

void GameFrame() {
  double start = kwClockGetFrames();
  kwInputUpdate();
  GameTick();
  double updated = kwClockGetFrames();
  pum_cRasteriser::UpdateDisplayLists();
  pum_cRasteriser::Render();
  double rendered = kwClockGetFrames();
  if (pum_cDisplaySystem* display = pum_cRasteriser::GetDisplaySystem()) {
    int32_t* stats = display->m_stats;
    stats[kwStatUpdateTime] = kwClockSmoothLoad(stats[kwStatUpdateTime], updated - start);
    stats[kwStatRenderTime] = kwClockSmoothLoad(stats[kwStatRenderTime], rendered - updated);
  }
}

void GameTick() { kwTick(); }
