// The game's part in start-up and in every frame.
#include "cardgame/game_main.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cardgame/front_end.h"
#include "cardgame/game_threads.h"
#include "cardgame/menu_screens.h"
#include "cardgame/online/online.h"
#include "cardgame/online_screens.h"
#include "cardgame/save_record.h"
#include "cardgame/screen_manager.h"
#include "cardgame/table_menus.h"
#include "cardgame/widgets.h"
#include "engine/framework/framework.h"
#include "engine/picture/picture.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/sound/sound.h"
#include "platform/platform.h"

namespace {

alignas(KW_HEAP_ALIGN) unsigned char g_staticHeap[KW_STATIC_HEAP_BYTES];
kwSysInfo g_sysInfo;  // the application's copy, taken at its start
ScreenFade g_fade;

// With FENZO_FRAME_REPORT naming a file, a line there every minute of the
// run: frames, frames presented more than 1/60 s + 4 ms after the one before
// (a frame whose picture had not changed is not presented, and cannot be
// late), the engine heap in use, the resident memory, then the frames
// presented and those skipped; and a line a second after each screen is
// shown. The first presented frame is traced on the debug output.
struct FrameReport {
  FILE* file = nullptr;
  bool checked = false;
  bool presentedOnce = false;
  long frames = 0, missed = 0, presented = 0, skipped = 0;
  double start = 0.0, last = 0.0;
  int minute = 0;
  char screen[48] = {};
  int screenFramesLeft = 0;
};
const int kScreenSettleFrames = 60;
FrameReport g_report;

// GameFrame runs right after the previous frame was presented (or its
// present skipped). The report's time is the monotonic clock's: the game sets
// its own (a table's start, a lobby's reset, a guest's join).
void CountFrame() {
  FrameReport& r = g_report;
  double now = kwPlatformMonotonicSeconds();
  const bool presented = r.frames > 0 && kwClockPresented();
  if (presented && !r.presentedOnce) {
    r.presentedOnce = true;
    core_DebugPrint("\nfirst frame presented\n");
  }
  if (!r.checked) {
    r.checked = true;
    const char* path = getenv("FENZO_FRAME_REPORT");
    if (path && *path) r.file = fopen(path, "a");
    r.start = now;
  }
  if (presented) {
    if (r.frames > 1 && now - r.last > 1.0 / 60.0 + 0.004) r.missed++;
    r.presented++;
  } else if (r.frames > 0) {
    r.skipped++;
  }
  r.frames++;
  r.last = now;
  if (r.file && r.screenFramesLeft > 0 && --r.screenFramesLeft == 0) {
    fprintf(r.file, "screen %s frames %ld missed %ld presented %ld skipped %ld\n", r.screen, r.frames, r.missed,
            r.presented, r.skipped);
    fflush(r.file);
  }
  if (!r.file || now - r.start < 60.0 * (r.minute + 1)) return;
  r.minute++;
  kwHeapStats heap{};
  core_MemGetStats(&heap);
  fprintf(r.file, "minute %d frames %ld missed %ld heap %zu rss_kb %ld presented %ld skipped %ld\n", r.minute,
          r.frames, r.missed, heap.usedBytes, kwProbeResidentKb(), r.presented, r.skipped);
  fflush(r.file);
}

const int kPortraitWidth = 3072, kPortraitHeight = 4096;

void CreateRasteriser() { new pum_cGLRasteriserMgr; }

int32_t* DisplayStats() {
  pum_cDisplaySystem* display = pum_cRasteriser::GetDisplaySystem();
  return display ? display->m_stats : nullptr;
}

int DisplayFrameDrawn() {
  pum_cDisplaySystem* display = pum_cRasteriser::GetDisplaySystem();
  return !display || display->IsFrameDrawn();
}

// The display draws a frame only when it would differ from the last one
// drawn; FENZO_ALWAYS_DRAW=1 has it draw every frame, for comparison.
void ChooseDrawing() {
  pum_cDisplaySystem* display = pum_cRasteriser::GetDisplaySystem();
  const char* always = getenv("FENZO_ALWAYS_DRAW");
  if (display) display->SetDrawChangesOnly(!(always && strcmp(always, "1") == 0));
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
  hooks.exit = GameExit;
  hooks.getDisplayInfo = kwRenderGetDisplayInfo;
  hooks.frameStats = DisplayStats;
  hooks.frameDrawn = DisplayFrameDrawn;
  hooks.finishDrawing = kwRenderWaitForDrawing;
  hooks.drawLoadBars = kwRenderDrawLoadBars;
  hooks.registerTaskClasses = kwRegisterSceneTaskClasses;
  OnlineFillHooks(&hooks);
  return hooks;
}

// The book viewport every screen is built under: the logical portrait screen
// of 3072 x 4096 seen on a view of the virtual size (per axis the larger of
// the display's and the logical one), its camera looking at (0, 0).
void CreateBookViewport(int logicalWidth, int logicalHeight) {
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

// The save store's read: binds the record to "tolmiro.bin" and reads it. The
// player's own save names the player, unless FENZO_PLAYER_ID does.
int ReadSaveStore(void* record, size_t size) {
  int version = 0;
  if (core_cParamNode* game = core_gProfile.GetGameNode()) version = game->GetInt("SaveVersion", 0);
  kwOpenSaveData(SAVEDATA_FILE_NAME, record, static_cast<int>(size), core_gProfile.name.GetText(), version);
  return kwMemCardReadOwn() && !kwSysInfoPlayerIdSet() ? 1 : 0;
}

// The player's identity is chosen once and kept beside the save: the one the
// save was made under, else the one the machine gives at this first start.
// The online rows and the lobby read it from here on.
void KeepPlayersIdentity(const SaveData* save, int loaded) {
  if (kwSysInfoPlayerIdSet()) return;
  if (loaded == SAVEDATA_OWN_NAME)
    core_DebugPrint("Save %s: made as %s, who this player is from now on\n", kwMemCardPath(), save->platformId);
  kwSysKeepPlatformName(save->platformId);
  kwSysInfoGet(&g_sysInfo);
}

// The save record read and checked. A save in someone else's file that this
// machine made under a name it no longer gives (its name once followed the
// network interface that was up) is kept under the name it gives now, and
// written back at once.
void LoadSaveRecord() {
  static char former[kwSYS_FORMER_NAMES_MAX][kwSYS_PLATFORM_NAME_SIZE];
  const char* names[kwSYS_FORMER_NAMES_MAX];
  const int count = kwSysPlatformFormerNames(former, kwSYS_FORMER_NAMES_MAX);
  for (int i = 0; i < count; i++) names[i] = former[i];
  SaveData* save = GetSaveData();
  const char* platform = kwSysPlatformName();
  const int loaded = SaveDataLoad(save, platform, ReadSaveStore, names, count);
  KeepPlayersIdentity(save, loaded);
  if (loaded != SAVEDATA_ADOPTED) return;
  core_DebugPrint("Save %s: made under an earlier name of this machine, kept as %s\n", kwMemCardPath(), platform);
  std::lock_guard<std::recursive_mutex> hold(kwSaveDataLock());
  kwSaveData(save);
}

// The logical screen: portrait unless the save says otherwise.
void SetUpLogicalScreen(int* width, int* height) {
  *width = kPortraitWidth;
  *height = kPortraitHeight;
  if (GetSaveData()->screenFormat != 0) {
    *width = kPortraitHeight;
    *height = kPortraitWidth;
    kwRenderEnable(kwSwitchOrientation2);
    int32_t w = core_gProfile.displayWidth;
    core_gProfile.displayWidth = core_gProfile.displayHeight;
    core_gProfile.displayHeight = w;
  }
}

void ChooseLanguage() {
  SaveData* save = GetSaveData();
  int index = GameLanguageIndex(save->language, g_sysInfo.language);
  save->language = index + 1;  // reaches the file with the next save
  kwLoadDictionary("Dico", index);
}

void MountResources() {
  char path[kwPATH_MAX + 16];
  snprintf(path, sizeof path, "%sresource.dat", kwGetDataDir());
  if (!kwPackMount(path)) core_DebugPrint("\nBigFile missing...");
}

// Nothing on this platform reads the services' keys: none are handed over.
void SetUpPlatformServices() {
  kwSysServiceDisable(0x1 | 0x2 | 0x4 | 0x8 | 0x40 | 0x1000 | 0x4000 | 0x40000 | 0x80000);
  for (int service : {4, 0x4000, 0x80000, 0x40000, 2, 0x1000, 0x40}) kwSysServiceSetKeys(service, "", "");
  kwSysServiceSetParamA(2, 1);
  kwSysServiceSetParamB(2, 2);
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
  // Too few entries leave every screen without its tasks (the window would
  // stay empty); too many are refused by the pool, which keeps the first 400.
  // The start-up stops there, as for memory the banks cannot serve.
  if (params < KW_PARAM_POOL_LEAST || !core_ParamPoolInit(params, true)) {
    std::fprintf(stderr, "fatal error: profile %s gives NbCoreParams = %d, the game's screens need at least %d\n",
                 core_gProfile.name.GetText(), params, KW_PARAM_POOL_LEAST);
    kwExit(1);
  }
  kwFrameworkReconfigure();
  pum_cRasteriser::SelectTarget(core_gProfile.name.GetText());
  ChooseDrawing();
  // Without a window every task created would end the process as a normal
  // close (exit 0); leave the failure to the main loop, which exits non-zero.
  if (!kwSysGetWindowParam(GLFW_OPENED)) return;
  GameStart("MgrProject", "");
}

int GameStart(const char* type, const char* params) {
  kwRegisterBuiltinTaskClasses();
  RegisterGameClasses();
  core_cParamList start;
  start.Set("StartTaskName", "Fenzo");
  start.Set("StartTaskType", type ? type : "");
  start.Set("StartTaskParams", params ? params : "");
  kwSetRootTask(kwCreateTask("Root", "ModeMgr", &start));
  kwSysInfoGet(&g_sysInfo);
  LoadSaveRecord();
  // The game's one 2D display list, current from here on: scene tasks whose
  // parent has no node hang under its default root.
  kwSetDisplay(static_cast<pum_cDisplayList2D*>(pum_cRasteriser::CreateDisplayList(1)));
  int logicalWidth = 0, logicalHeight = 0;
  SetUpLogicalScreen(&logicalWidth, &logicalHeight);
  CreateBookViewport(logicalWidth, logicalHeight);
  ChooseLanguage();
  // The program's one font table; an unreadable "Fontes.bin" leaves it empty.
  kwSetFontTable(new pum_cFontTable("Fontes.bin"));
  kwSetErrorHandler(core_Nop);
  MountResources();
  SetUpPlatformServices();
  return 1;
}

namespace {

template <class T>
void Register(const char* typeName) {
  kwRegisterTaskClass(new pum_cTaskFactoryOf<T>(typeName));
}

}  // namespace

// The game's classes in their order; each screen's issue adds its line at its
// place: MgrProject, the widgets, MenuError, MenuConnect, MenuVersion,
// MenuPrincipal, MenuCreation, MenuLobby, MenuGame, MenuPseudo,
// MenuClassement, MenuRules, MenuLanguage, MenuAdblocker, MenuDonate,
// MenuDeck, MenuOptions, FenzoTickButton, MenuFriends, MenuOthers.
void RegisterGameClasses() {
  Register<MgrProject>("MgrProject");
  RegisterWidgetClasses();  // "FenzoTickButton" among them: no name is shared, so only the order differs
  Register<MenuError>("MenuError");
  Register<MenuConnect>("MenuConnect");
  Register<MenuVersion>("MenuVersion");
  Register<MenuPrincipal>("MenuPrincipal");
  Register<MenuCreation>("MenuCreation");
  Register<MenuLobby>("MenuLobby");
  Register<MenuGame>("MenuGame");
  Register<MenuPseudo>("MenuPseudo");
  Register<MenuClassement>("MenuClassement");
  Register<MenuRules>("MenuRules");
  Register<MenuLanguage>("MenuLanguage");
  Register<MenuAdblocker>("MenuAdblocker");
  Register<MenuDonate>("MenuDonate");
  Register<MenuDeck>("MenuDeck");
  Register<MenuOptions>("MenuOptions");
  Register<MenuFriends>("MenuFriends");
  Register<MenuOthers>("MenuOthers");
}

namespace {

// With FENZO_FILE_MISSES naming a file, the names of the files the run asked
// for and found nowhere are written there at the end, one a line.
void WriteFileMisses() {
  const char* path = getenv("FENZO_FILE_MISSES");
  if (!path || !*path) return;
  FILE* file = fopen(path, "w");
  if (!file) return;
  for (int i = 0; i < kwFileMissCount(); i++) fprintf(file, "%s\n", kwFileMissName(i));
  fclose(file);
}

}  // namespace

void GameExit() {
  OnlineEnd(OnlineProgram());
  if (GameThreadsStopAllWithin(ONLINE_END_SECONDS) > 0) {
    // A silent server holds them: the program ends all the same, and the
    // system closes their links.
    core_DebugPrint("\nworkers still waiting on the network at the end: not waited for");
    kwExitLeavingThreads();
  } else {
    // The workers are gone: the chat link is closed on the program's way out.
    OnlineProgram()->chat.Disconnect();
  }
  WriteFileMisses();
  GameFontTableShutdown();
}

void GameFontTableShutdown() {
  delete kwGetFontTable();
  kwSetFontTable(nullptr);
}

void GameFrame() {
  CountFrame();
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

void GameTick() {
  if (g_fade.step != 0.0f) {
    g_fade.alpha += g_fade.step;
    g_fade.framesLeft--;
    // Truncation can leave the sum short of the target: the count ends it.
    bool reached = g_fade.step > 0.0f ? g_fade.alpha >= g_fade.target : g_fade.alpha <= g_fade.target;
    if (reached || g_fade.framesLeft <= 0) {
      g_fade.alpha = g_fade.target;
      g_fade.step = 0.0f;
      g_fade.framesLeft = 0;
    }
  } else if (g_fade.hold > 0) {
    g_fade.hold--;
  }
  g_pumFadeAlpha = g_fade.alpha;
  kwTick();
}

void GameReportScreenShown(const char* name) {
  snprintf(g_report.screen, sizeof g_report.screen, "%s", name ? name : "");
  g_report.screenFramesLeft = kScreenSettleFrames;
}

const kwSysInfo* GameSysInfo() { return &g_sysInfo; }

int GameLanguageIndex(int savedCode, int systemLanguage) {
  switch (savedCode) {
    case 1: case 2: case 3: case 4: case 6: case 10: return savedCode - 1;
    default: break;
  }
  switch (systemLanguage) {
    case kwLangFrench: return 0;
    case kwLangGerman: return 5;
    case kwLangItalian: return 2;
    case kwLangSpanish: return 3;
    case kwLangDutch: return 9;
    default: return 1;  // English and every language the game has no texts for
  }
}

void StartScreenFade(float target, float frames, const float* colour) {
  g_fade.hold = 3;
  g_fade.target = target;
  if (colour) memcpy(g_fade.colour, colour, sizeof g_fade.colour);
  long count = frames >= 1.0f ? lroundf(frames) : 1;
  g_fade.step = (target - g_fade.alpha) / (frames >= 1.0f ? frames : 1.0f);
  g_fade.framesLeft = g_fade.step != 0.0f ? static_cast<int32_t>(count) : 0;
  if (g_fade.step == 0.0f) g_fade.alpha = target;
}

const ScreenFade* GetScreenFade() { return &g_fade; }
bool ScreenFadeRunning() { return g_fade.step != 0.0f; }
int ScreenFadeHold() { return g_fade.hold; }
void ScreenFadeReset() { g_fade = ScreenFade(); }
