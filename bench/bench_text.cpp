// Relayout of texts as the table screen does it: four lines of 128 characters in
// the game's "fira" font (from the pack built into the program) laid out again
// every frame, wrapped in a zone, alternating between two texts so that every
// glyph changes. Processor time per frame against a budget of 0.1 ms; no window
// (the text item's cost is its layout, the draw is the sprites'). Prints
// "ratio text_relayout/512 OURS/REFERENCE = R".
#include <benchmark/benchmark.h>

#include <time.h>

#include <cfenv>
#include <cstdio>
#include <string>

#include "engine/framework/framework.h"
#include "tests/framework/test_pack_helpers.h"
#include "tests/scene/headless_scene.h"

namespace {

const double kBudgetSeconds = 0.1e-3;
constexpr int kLines = 4, kLength = 128;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// 128 characters of words from 2 to 9 letters, accents among them.
std::string Line(int seed) {
  const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGH\xE9\xE8\xE0\xFC\xF1\xE7";
  std::string text;
  uint32_t r = 2654435761u * static_cast<uint32_t>(seed + 1);
  while (text.size() < kLength) {
    r = r * 1103515245u + 12345u;
    const int word = 2 + static_cast<int>(r >> 16) % 8;
    for (int i = 0; i < word && text.size() < kLength; ++i) {
      r = r * 1103515245u + 12345u;
      text += letters[(r >> 16) % (sizeof letters - 1)];
    }
    if (text.size() < kLength) text += ' ';
  }
  return text;
}

pum_c2DText* gTexts[kLines];
std::string gLines[2][kLines];
double gSeconds = 0;

void BM_Relayout(benchmark::State& state) {
  uint64_t frames = 0;
  const double start = ThreadSeconds();
  for (auto _ : state) {
    const std::string* texts = gLines[frames & 1];
    for (int i = 0; i < kLines; ++i) gTexts[i]->SetText(texts[i].c_str(), true);
    ++frames;
  }
  if (frames) gSeconds = (ThreadSeconds() - start) / static_cast<double>(frames);
}

bool SetUp() {
  std::fesetround(FE_TOWARDZERO);
  static headless::Setup scene("/tmp/fenzo_bench_text_XXXXXX", 1024);
  kwSetDisplay(scene.list);
  if (!packtest::StartFileSys()) return false;
  kwPackSetEmbedded(kwEmbeddedPackData, kwEmbeddedPackSize);
  if (kwPackMountEmbedded() != 1) return false;
  kwSetFontTable(new pum_cFontTable("Fontes.bin"));
  kwRegisterBuiltinTaskClasses();
  kwRegisterSceneTaskClasses();
  core_cParamList none;
  pum_cTask* root = kwCreateTask("Bench", "2DNode", &none);
  kwSetRootTask(root);
  root->Init(false);
  for (int i = 0; i < kLines; ++i) {
    core_cParamList params("Fnt=fira TextZoneWidth=2800 TextZoneHeight=400 JustifyX=2 JustifyY=2 InterChar=2");
    gTexts[i] = static_cast<pum_c2DText*>(root->CreateChild("text", "2DText", 1, &params, true, 0));
    gLines[0][i] = Line(i);
    gLines[1][i] = Line(i + kLines);
    gTexts[i]->SetText(gLines[0][i].c_str(), true);
    if (gTexts[i]->GetGlyphCount() < kLength * 3 / 4) return false;  // the font must be there
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!SetUp()) {
    std::fprintf(stderr, "bench_text: the game's fonts did not load\n");
    return 1;
  }
  benchmark::RegisterBenchmark("text_relayout/512", BM_Relayout)->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks();
  if (gSeconds > 0) std::printf("ratio text_relayout/512 OURS/REFERENCE = %.2f\n", gSeconds / kBudgetSeconds);
  return 0;
}
