// The table's frame, on the fake clock over whole solo games with the robot in
// both seats. First the game logic alone, headless (TableFrame: pacing,
// capture displays, confirmations, and the texts a frame makes): "ratio
// table_logic_frame OURS/BUDGET = R". Then, with a display, the whole table
// screen's frame on the game's real data: the logic, the drawing of its items
// (cards, texts, buttons) and the rasteriser's update and render with the GL
// calls stubbed out (the window only starts the renderer), so the figure is the
// processor's share of a frame: "ratio table_frame OURS/BUDGET = R". Both
// against a 1-ms budget.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench/bench_gl_stubs.h"
#include "bench/bench_renderer_start.h"
#include "cardgame/table_descriptor.h"
#include "cardgame/table_play.h"
#include "cardgame/table_screen.h"
#include "cardgame/widgets.h"
#include "engine/framework/framework.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "platform/platform.h"

// The GL driver keeps allocations until exit; its leaks are not ours to report.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

const double kFrame = 1.0 / 60.0;
const double kBudgetSeconds = 0.001;
const int kGames = 20;
const int kScreenGames = 3;
const int kWidth = 640, kHeight = 960;

uint32_t g_seconds = 1700000000u;
uint32_t NextSeconds() { return g_seconds++; }
int NoSave(const SaveData*) { return 0; }

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

alignas(16) uint8_t g_fileSys[1 << 20];

bool MountData() {
  kwFileSysConfig config = {};
  config.maxFiles = 2048;
  config.packCount = 2;
  config.packEntries[0] = 300;
  config.packEntries[1] = 2048;
  config.maxNameLength = 40;
  if (!kwFileSysMemSize(&config) || config.memSize > sizeof g_fileSys) return false;
  config.memory = g_fileSys;
  if (kwFileSysInit(&config) != 1) return false;
  kwPackSetEmbedded(kwEmbeddedPackData, kwEmbeddedPackSize);
  return kwPackMountEmbedded() == 1 && kwPackMount(FENZO_RESOURCE_DAT) == 1;
}

// Renderer, picture library and rasteriser over a window of the game's size;
// a 1:1 camera on the logical screen.
pum_cDisplayList2D* StartScene() {
  if (!StartBenchRenderer(1024, 128) || !MountData()) return nullptr;
  core_ParamPoolInit(30000, true);
  core_gProfile.displayWidth = kWidth;
  core_gProfile.displayHeight = kHeight;
  new pum_cGLRasteriserMgr;
  pum_cViewTarget* window = pum_cRasteriser::SelectTarget("Bench");
  if (!window) return nullptr;
  gDriver = kwGL;
  auto* list = static_cast<pum_cDisplayList2D*>(pum_cRasteriser::CreateDisplayList(1));
  kwSetDisplay(list);
  kwSetFontTable(new pum_cFontTable("Fontes.bin"));
  pum_c2DCamera* camera = list->CreateCamera(false);
  pum_sRect rect;
  rect.Set(0, 0, 3072, 4096);
  camera->SetRect(rect);
  window->AddView(nullptr, 0, 0, 0, 1, 1, true)->SetCamera(camera, 0);
  return list;
}

// The screen's frames over kScreenGames games; -> processor seconds a frame,
// or -1 without a display.
double ScreenFrameSeconds() {
  if (!StartScene()) return -1.0;
  kwRegisterBuiltinTaskClasses();
  kwRegisterSceneTaskClasses();
  RegisterWidgetClasses();
  pum_cTask* screen = kwCreateTask("MenuGame", "2DNode", nullptr);
  kwSetRootTask(screen);
  screen->Init(false);
  const TableHooks hooks = {nullptr, nullptr, nullptr, &NoSave};
  TableState table;
  const TableContext c = TableProgramContext(&table, &hooks);
  TableScreenItems items;
  const int avatars[2] = {0, 1};
  TableScreenBuild(screen, 4, avatars, &items);
  UseStubs(true);
  long long frames = 0;
  double cpu = 0.0;
  for (int game = 0; game < kScreenGames; ++game) {
    TablePrepareSoloGame(GetSaveData(), GetGameSession());
    TableOpen(c, GAMESESSION_SOLO_ID, 0);
    GetGameSession()->OwnSeat = GAMESESSION_NO_SEAT;  // the hand drawn is seat 0's
    const double start = ThreadSeconds();
    while (table.leave == TABLE_LEAVE_NONE) {
      kwPlatformClockAdvance(kFrame);
      TableFrame(c, 0);
      TableScreenDraw(c, items);
      kwTick();
      pum_cRasteriser::UpdateDisplayLists();
      pum_cRasteriser::Render();
      ++frames;
    }
    cpu += ThreadSeconds() - start;
  }
  UseStubs(false);
  std::printf("table screen: %d games, %lld frames\n", kScreenGames, frames);
  return cpu / static_cast<double>(frames ? frames : 1);
}

}  // namespace

int main() {
  kwPlatformClockUseFake(true);
  static const ShuffleSource source = {&NextSeconds, nullptr, nullptr};
  SetShuffleSource(&source);
  SaveDataSetFresh(GetSaveData(), "WIN32bench");
  const TableHooks hooks = {nullptr, nullptr, nullptr, &NoSave};
  TableState table;
  const TableContext c = TableProgramContext(&table, &hooks);
  char text[2048];
  long long frames = 0;
  double seconds = 0.0;
  size_t made = 0;
  for (int game = 0; game < kGames; ++game) {
    TablePrepareSoloGame(GetSaveData(), GetGameSession());
    TableOpen(c, GAMESESSION_SOLO_ID, 0);
    // Nobody's seat: the robot plays both.
    GetGameSession()->OwnSeat = GAMESESSION_NO_SEAT;
    auto start = std::chrono::steady_clock::now();
    while (table.leave == TABLE_LEAVE_NONE) {
      kwPlatformClockAdvance(kFrame);
      TableFrame(c, 0);
      TableTurnTextFormat(c, text, sizeof text);
      made += strlen(text);
      TableMessageTextFormat(c, text, sizeof text);
      TableSeatTextFormat(*c.game, 0, text, sizeof text);
      TableSeatTextFormat(*c.game, 1, text, sizeof text);
      if (table.view.result) TableResultTextFormat(*c.game, text, sizeof text);
      made += strlen(text);
      ++frames;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  double perFrame = seconds / static_cast<double>(frames ? frames : 1);
  std::printf("table logic: %d games, %lld frames, %.3f us a frame (%zu text bytes)\n", kGames, frames,
              perFrame * 1e6, made);
  std::printf("ratio table_logic_frame OURS/BUDGET = %.4f\n", perFrame / kBudgetSeconds);
  const double screenFrame = ScreenFrameSeconds();
  if (screenFrame < 0) {
    std::fprintf(stderr, "bench_table_frame: the screen's frame needs a display with OpenGL (run under Xvfb)\n");
  } else {
    std::printf("table screen: %.1f us of processor time a frame\n", screenFrame * 1e6);
    std::printf("ratio table_frame OURS/BUDGET = %.3f\n", screenFrame / kBudgetSeconds);
  }
  SetShuffleSource(nullptr);
  return 0;
}
