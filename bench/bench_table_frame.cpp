// The table's game logic per frame, headless on the fake clock: whole solo
// games with the robot in both seats moved on by TableFrame alone (pacing,
// capture displays, confirmations), and the texts a frame makes. Prints
// "ratio table_logic_frame OURS/BUDGET = R" against a 1-ms frame budget; the
// screen's items and drawing add to this figure.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "cardgame/table_descriptor.h"
#include "cardgame/table_play.h"
#include "platform/clock.h"

namespace {

const double kFrame = 1.0 / 60.0;
const double kBudgetSeconds = 0.001;
const int kGames = 20;

uint32_t g_seconds = 1700000000u;
uint32_t NextSeconds() { return g_seconds++; }
int NoSave(const SaveData*) { return 0; }

}  // namespace

int main() {
  kwPlatformClockUseFake(true);
  static const ShuffleSource source = {&NextSeconds, nullptr, nullptr};
  SetShuffleSource(&source);
  SaveDataSetFresh(GetSaveData(), "WIN32bench");
  const TableHooks hooks = {nullptr, nullptr, nullptr, nullptr, nullptr, &NoSave};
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
  SetShuffleSource(nullptr);
  return 0;
}
