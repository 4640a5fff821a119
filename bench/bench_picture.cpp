// Picture library speed beside stb_image on the same files, in megapixels per second:
// TGA reading (plain and run-length, 24 and 32 bits), reading a 24-bit file into 32-bit
// pixels, and the 24 -> 32 conversion alone (stb_image's share: its 4-channel load less
// its 3-channel load). Prints `ratio CASE OURS/REFERENCE = R` per case, R being our time
// over the reference's (below 1: ours is faster).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#include "stb/stb_image.h"

#include <benchmark/benchmark.h>

#include <cfenv>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/picture/picture.h"

namespace {

constexpr int kSize = 1024;

// A kSize x kSize TGA of the type and depth; art-like content (runs of equal pixels).
std::vector<uint8_t> makeTga(int imageType, int depth) {
  const int bytes = depth / 8;
  std::vector<uint8_t> out = {0, 0, (uint8_t)imageType, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              (uint8_t)kSize, (uint8_t)(kSize >> 8), (uint8_t)kSize, (uint8_t)(kSize >> 8),
                              (uint8_t)depth, 0x00};
  std::mt19937 rng(7);
  std::vector<uint8_t> pixel(bytes);
  int left = kSize * kSize;
  while (left > 0) {
    for (auto& b : pixel) b = (uint8_t)rng();
    int count = 1 + (int)(rng() % 16);
    if (count > left) count = left;
    if (imageType == 10) {
      if (count > 1) {
        out.push_back((uint8_t)(0x80 | (count - 1)));
        out.insert(out.end(), pixel.begin(), pixel.end());
      } else {
        out.push_back(0);
        out.insert(out.end(), pixel.begin(), pixel.end());
      }
    } else {
      for (int i = 0; i < count; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
    }
    left -= count;
  }
  return out;
}

struct Files {
  std::map<std::string, std::vector<uint8_t>> tga = {
      {"tga24", makeTga(2, 24)}, {"tga32", makeTga(2, 32)}, {"rle24", makeTga(10, 24)}, {"rle32", makeTga(10, 32)}};
};

Files& files() {
  static Files f;
  return f;
}

void startLibrary() {
  static picConfig config{kSize, kSize, 4, 0, nullptr};
  static std::unique_ptr<uint8_t[]> block;
  if (block) return;
  std::fesetround(FE_TOWARDZERO);
  picMemSize(&config);
  block.reset(new uint8_t[config.memSize]);
  config.memBase = block.get();
  picInit(&config);
}

void setRate(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter((double)kSize * kSize / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void OursRead(benchmark::State& state, const std::string& name) {
  startLibrary();
  const std::vector<uint8_t>& bytes = files().tga[name];
  for (auto _ : state) {
    picPicture p{};
    if (!picTgaReadMemory(bytes.data(), (uint32_t)bytes.size(), &p)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(p.pixels[0]);
  }
  setRate(state);
}

void ReferenceRead(benchmark::State& state, const std::string& name) {
  const std::vector<uint8_t>& bytes = files().tga[name];
  for (auto _ : state) {
    int w, h, c;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), (int)bytes.size(), &w, &h, &c, 0);
    if (!pixels) state.SkipWithError("stb failed");
    benchmark::DoNotOptimize(pixels[0]);
    stbi_image_free(pixels);
  }
  setRate(state);
}

// The conversion alone: the read is timed out of the loop.
void OursConvert(benchmark::State& state) {
  startLibrary();
  const std::vector<uint8_t>& bytes = files().tga["tga24"];
  for (auto _ : state) {
    state.PauseTiming();
    picPicture p{};
    picTgaReadMemory(bytes.data(), (uint32_t)bytes.size(), &p);
    state.ResumeTiming();
    if (!picRgb24ToArgb(&p)) state.SkipWithError("convert failed");
    benchmark::DoNotOptimize(p.pixels[0]);
  }
  setRate(state);
}

// Read and convert to 32 bits: ours reads then converts; stb_image loads the same file
// asked for 4 channels.
void OursReadTo32(benchmark::State& state) {
  startLibrary();
  const std::vector<uint8_t>& bytes = files().tga["tga24"];
  for (auto _ : state) {
    picPicture p{};
    if (!picTgaReadMemory(bytes.data(), (uint32_t)bytes.size(), &p) || !picRgb24ToArgb(&p)) {
      state.SkipWithError("read or convert failed");
    }
    benchmark::DoNotOptimize(p.pixels[0]);
  }
  setRate(state);
}

void ReferenceReadTo32(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = files().tga["tga24"];
  for (auto _ : state) {
    int w, h, c;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), (int)bytes.size(), &w, &h, &c, 4);
    if (!pixels) state.SkipWithError("stb failed");
    benchmark::DoNotOptimize(pixels[0]);
    stbi_image_free(pixels);
  }
  setRate(state);
}

// Collects each case's real time per iteration to print the ratios after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  const char* reads[] = {"tga24", "tga32", "rle24", "rle32"};
  for (const char* name : reads) {
    benchmark::RegisterBenchmark((std::string("ours/read_") + name).c_str(), OursRead, std::string(name));
    benchmark::RegisterBenchmark((std::string("stb/read_") + name).c_str(), ReferenceRead, std::string(name));
  }
  benchmark::RegisterBenchmark("ours/convert_24_to_32", OursConvert);
  benchmark::RegisterBenchmark("ours/read_tga24_to_32", OursReadTo32);
  benchmark::RegisterBenchmark("stb/read_tga24_to_32", ReferenceReadTo32);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char* cases[] = {"read_tga24", "read_tga32", "read_rle24", "read_rle32", "read_tga24_to_32"};
  for (const char* c : cases) {
    auto ours = reporter.times.find(std::string("ours/") + c);
    auto reference = reporter.times.find(std::string("stb/") + c);
    if (ours == reporter.times.end() || reference == reporter.times.end() || reference->second <= 0) continue;
    std::printf("ratio %s OURS/REFERENCE = %.3f\n", c, ours->second / reference->second);
  }
  // stb_image's conversion step is its 4-channel load less its 3-channel load.
  auto convert = reporter.times.find("ours/convert_24_to_32");
  auto load4 = reporter.times.find("stb/read_tga24_to_32");
  auto load3 = reporter.times.find("stb/read_tga24");
  if (convert != reporter.times.end() && load4 != reporter.times.end() && load3 != reporter.times.end() &&
      load4->second > load3->second) {
    std::printf("ratio convert_24_to_32 OURS/REFERENCE = %.3f\n", convert->second / (load4->second - load3->second));
  }
  return 0;
}
