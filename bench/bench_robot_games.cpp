// Robot-against-robot games per second: whole games through the rules and the
// robot, no screen, one benchmark per rule variant.
#include <benchmark/benchmark.h>

#include <cstring>

#include "cardgame/robot.h"
#include "cardgame/save_record.h"
#include "cardgame/table_descriptor.h"

namespace {

// Stands in for the clock in the shuffle source: each read returns the next integer, so shuffles
// don't draw on the time of day.
uint32_t g_seconds = 1700000000u;
uint32_t NextSeconds() { return g_seconds++; }

void BM_RobotGame(benchmark::State& state) {
  static const ShuffleSource source = {&NextSeconds, nullptr, nullptr};
  SetShuffleSource(&source);
  GetSaveData()->ruleVariant = static_cast<int32_t>(state.range(0));
  int64_t hands = 0;
  for (auto _ : state) {
    GameData& g = *GetGameData();
    // Wiping the whole record keeps the last game's totals out of the next one. This setup and the
    // shuffle are inside the timed loop.
    memset(&g, 0, sizeof g);
    g.players = 2;
    g.target = TABLE_TARGET_POINTS;
    g.endMarker = GAMEDATA_END_MARKER;
    ShuffleDeck();
    int played = RobotPlayGame(1000, nullptr, nullptr);
    if (played < 0) {
      state.SkipWithError("a game did not end");
      break;
    }
    hands += played;
    benchmark::DoNotOptimize(g.totals[0]);
  }
  state.SetItemsProcessed(state.iterations());
  // Hands are averaged over finished iterations; the fallback to 1 avoids a division by zero.
  state.counters["hands_per_game"] =
      benchmark::Counter(static_cast<double>(hands) / static_cast<double>(state.iterations() ? state.iterations() : 1));
  SetShuffleSource(nullptr);
}

// Seven runs, variants 0 to 6, each read back through state.range(0).
BENCHMARK(BM_RobotGame)->DenseRange(0, 6)->ArgName("variant");

}  // namespace

BENCHMARK_MAIN();
