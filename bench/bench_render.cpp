// Frame time and GL calls per frame for N textured, blended 64 x 64 quads
// (N = 100, 1000, 10000) drawn through the renderer: one immediate-mode quad
// each (the frame-set road of the display system), and one recorded mesh on
// the GL 1.2 arrays path and on the buffer-object path. The reference draws
// the same vertices from one buffer object with one glDrawArrays call.
// Needs a display (Xvfb); prints one "ratio CASE OURS/REFERENCE = R" line per case.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cfenv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_renderer_start.h"
#include "engine/framework/framework.h"
#include "engine/picture/picture.h"
#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"

// The GL driver keeps allocations until exit; its leaks are not ours to report.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

constexpr int kWidth = 1024, kHeight = 768, kSide = 64;

// Every GL call the renderer makes goes through kwGL: count them on the way.
uint64_t gCalls = 0;
kwGLTable gDriver;

#define BENCH_COUNTER(result, name, params, args) \
  result Count##name params {                     \
    ++gCalls;                                     \
    return gDriver.name args;                     \
  }
KW_GL_CORE_FUNCTIONS(BENCH_COUNTER)
KW_GL_EXT_FUNCTIONS(BENCH_COUNTER)
#undef BENCH_COUNTER

void InstallCounters() {
  gDriver = kwGL;
#define BENCH_INSTALL(result, name, params, args) \
  if (gDriver.name) kwGL.name = &Count##name;
  KW_GL_CORE_FUNCTIONS(BENCH_INSTALL)
  KW_GL_EXT_FUNCTIONS(BENCH_INSTALL)
#undef BENCH_INSTALL
}

struct Scene {
  int texture = -1;
  std::vector<kwMeshVertex2D> vertices;  // 6 a quad, the largest N
  int mesh[3] = {-1, -1, -1};            // per N
  GLuint reference = 0;                  // buffer object of the same vertices
};
Scene gScene;
const int kCounts[3] = {100, 1000, 10000};

// Quad i's lower-left corner, spread over the window with overlaps.
void Corner(int i, float* x, float* y) {
  *x = static_cast<float>((i * 37) % (kWidth - kSide));
  *y = static_cast<float>((i * 53) % (kHeight - kSide));
}

void RecordMesh(int k) {
  const int n = kCounts[k];
  kwMeshVertex2D* v = gScene.vertices.data();
  gScene.mesh[k] = kwMeshBegin(v, 6 * n, 1);
  const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < n; ++i) {
    float x, y;
    Corner(i, &x, &y);
    for (const auto& c : corners) {
      kwRenderColor(0.5f, 1, 1, 1);
      kwRenderTexCoord(0, c[0], c[1]);
      kwRenderVertex(x + c[0] * kSide, y + c[1] * kSide, 0);
    }
  }
  kwMeshUpload(gScene.mesh[k], v);
}

void StartFrame() {
  kwRenderBeginFrame(0);
  kwRenderSetClearColorRGBA(0xFF000000u);
  kwRenderClear(1);
  kwRenderSetOrtho(0, kWidth, 0, kHeight, -1, 1, 0);
  kwRenderEnable(kwSwitchBlend);
  kwRenderSetBlendFunc(4, 5);
  kwRenderBindTexture(0, gScene.texture, 0);
  kwRenderSetTexCombine(0, 1);
}

void EndFrame() {
  kwRenderRestoreState();
  kwGL.Finish();
}

void DrawQuads(int n) {
  for (int i = 0; i < n; ++i) {
    float x, y;
    Corner(i, &x, &y);
    kwRenderBegin(3, nullptr);
    for (int k = 0; k < 4; ++k) kwRenderSetQuadColor(0.5f, 1, 1, 1);
    kwRenderSetQuadTexCoords(0, 0, 0, 1, 1);
    kwRenderQuad(x, y, x + kSide, y + kSide, 0, 0, 0, 0);
    kwRenderEnd();
  }
}

void DrawReference(int n) {
  kwGL.BindBufferARB(GL_ARRAY_BUFFER_ARB, gScene.reference);
  if (kwGL.ClientActiveTextureARB) kwGL.ClientActiveTextureARB(GL_TEXTURE0_ARB);
  kwGL.VertexPointer(2, GL_SHORT, sizeof(kwMeshVertex2D), nullptr);
  kwGL.ColorPointer(4, GL_UNSIGNED_BYTE, sizeof(kwMeshVertex2D), reinterpret_cast<const GLvoid*>(4));
  kwGL.TexCoordPointer(2, GL_FLOAT, sizeof(kwMeshVertex2D), reinterpret_cast<const GLvoid*>(8));
  kwGL.EnableClientState(GL_VERTEX_ARRAY);
  kwGL.EnableClientState(GL_COLOR_ARRAY);
  kwGL.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  kwGL.DrawArrays(GL_TRIANGLES, 0, 6 * n);
  kwGL.DisableClientState(GL_VERTEX_ARRAY);
  kwGL.DisableClientState(GL_COLOR_ARRAY);
  kwGL.DisableClientState(GL_TEXTURE_COORD_ARRAY);
  kwGL.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

enum Kind { kQuads, kMeshArrays, kMeshBuffers, kReference };
const char* const kKindNames[4] = {"quads", "mesh_arrays", "mesh_buffers", "reference"};

// Mean frame time in seconds per case, filled by the runs: wall clock, and the
// main thread's processor time (the cost of issuing the calls; llvmpipe
// rasterises on threads of its own).
std::map<std::string, double> gFrameSeconds;
std::map<std::string, double> gFrameCpuSeconds;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void Frame(Kind kind, int k) {
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  StartFrame();
  switch (kind) {
    case kQuads: DrawQuads(kCounts[k]); break;
    case kMeshArrays:
    case kMeshBuffers: kwRenderDrawMesh(gScene.mesh[k], 0, 6 * kCounts[k], 2, identity); break;
    case kReference: DrawReference(kCounts[k]); break;
  }
  EndFrame();
}

void SelectPath(Kind kind) {
  kwRenderStateGlobal.renderPath = kind == kMeshBuffers ? kwPathBufferObjects : kwPathGL12;
  kwRenderSelectDrawPaths();
  kwMeshUploadAll();
}

void BM_Frame(benchmark::State& state, Kind kind, int k) {
  SelectPath(kind);
  Frame(kind, k);  // warm: buffers stored, caches filled
  gCalls = 0;
  uint64_t frames = 0;
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ThreadSeconds();
  for (auto _ : state) {
    Frame(kind, k);
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = ThreadSeconds() - cpuStart;
  state.counters["gl_calls_per_frame"] = frames ? static_cast<double>(gCalls) / frames : 0;
  state.counters["quads"] = kCounts[k];
  const std::string name = std::string(kKindNames[kind]) + "/" + std::to_string(kCounts[k]);
  if (frames) {
    gFrameSeconds[name] = seconds / frames;
    gFrameCpuSeconds[name] = cpu / frames;
  }
}

bool SetUpScene() {
  if (!StartBenchRenderer(256, 8) || !kwRenderOpen(kWidth, kHeight, 24, 0, 0)) return false;
  if (!kwGL.BindBufferARB || !kwGL.GenBuffersARB) return false;
  while (kwGL.GetError() != GL_NO_ERROR) {
  }
  std::vector<uint8_t> texels(kSide * kSide * 4);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 7 + 64);
  gScene.texture = kwTextureCreate(texels.data(), kSide, kSide, 8, "bench", 1, 1, 0, 0, 0, 1, nullptr, 0);
  gScene.vertices.resize(6 * 10000);
  // One recording at a time: the largest last, so its vertices stay in the buffer.
  std::vector<std::vector<kwMeshVertex2D>> copies(3);
  for (int k = 0; k < 3; ++k) {
    RecordMesh(k);
    copies[k].assign(gScene.vertices.begin(), gScene.vertices.begin() + 6 * kCounts[k]);
  }
  static std::vector<std::vector<kwMeshVertex2D>> kept;
  kept = copies;
  for (int k = 0; k < 3; ++k) kwMeshUpload(gScene.mesh[k], kept[k].data());
  kwGL.GenBuffersARB(1, &gScene.reference);
  kwGL.BindBufferARB(GL_ARRAY_BUFFER_ARB, gScene.reference);
  kwGL.BufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(kept[2].size() * sizeof(kwMeshVertex2D)),
                     kept[2].data(), GL_STATIC_DRAW_ARB);
  kwGL.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  InstallCounters();
  return gScene.texture >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!SetUpScene()) {
    std::fprintf(stderr, "bench_render: needs a display with OpenGL (run under Xvfb)\n");
    return 1;
  }
  for (int k = 0; k < 3; ++k)
    for (Kind kind : {kQuads, kMeshArrays, kMeshBuffers, kReference})
      benchmark::RegisterBenchmark((std::string("frame/") + kKindNames[kind] + "/" + std::to_string(kCounts[k])).c_str(),
                                   [kind, k](benchmark::State& s) { BM_Frame(s, kind, k); })
          ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  for (const auto* table : {&gFrameSeconds, &gFrameCpuSeconds}) {
    const char* suffix = table == &gFrameSeconds ? "" : "_cpu";
    for (int k = 0; k < 3; ++k) {
      const std::string n = std::to_string(kCounts[k]);
      const auto reference = table->find("reference/" + n);
      if (reference == table->end() || reference->second <= 0) continue;
      for (Kind kind : {kQuads, kMeshArrays, kMeshBuffers}) {
        const auto ours = table->find(std::string(kKindNames[kind]) + "/" + n);
        if (ours != table->end())
          std::printf("ratio %s/%s%s OURS/REFERENCE = %.2f\n", kKindNames[kind], n.c_str(), suffix,
                      ours->second / reference->second);
      }
    }
  }
  kwGammaRestore();
  glfwTerminate();
  return 0;
}
