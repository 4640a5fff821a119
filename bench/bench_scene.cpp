// The 2D scene's frame: N blended 64 x 64 sprite items ("2DItemEx" over an
// atlas, at mixed depths) updated and drawn through the rasteriser and the GL
// display system, against the same quads from one buffer object in one draw
// (N = 1000, 10000); and the rasteriser's processor time per frame with all
// 1000 items moving and the GL table on no-op stubs, against a budget of
// 0.5 ms. Needs a display (Xvfb); prints one "ratio CASE OURS/REFERENCE = R"
// line per case.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <cfenv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_gl_stubs.h"
#include "bench/bench_renderer_start.h"
#include "engine/framework/framework.h"
#include "engine/picture/picture.h"
#include "engine/render/gl_table.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "platform/platform.h"

// The GL driver keeps allocations until exit; its leaks are not ours to report.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

constexpr int kWidth = 1024, kHeight = 768, kSide = 64;
const int kCounts[2] = {1000, 10000};
// Divisor of the raster_cpu ratio: a frame costing 0.25 ms prints 0.50, and anything above 1.00 is
// over budget.
const double kRasterBudgetSeconds = 0.5e-3;

// Item i's position in logical units (camera at the window centre), spread
// over the window with overlaps.
void Position(int i, float* x, float* y) {
  *x = static_cast<float>((i * 37) % (kWidth - kSide) - (kWidth - kSide) / 2);
  *y = static_cast<float>((i * 53) % (kHeight - kSide) - (kHeight - kSide) / 2);
}

struct Scene {
  std::string dir;
  pum_cDisplayList2D* list = nullptr;
  pum_cTask* root = nullptr;
  // Same order as kCounts, so groups[0] holds 1000 items and groups[1] holds 10000; Show and
  // BM_RasterCpu index it that way.
  std::vector<pum_cTask*> groups;  // one per count: its items
  GLuint reference = 0;
  int referenceTexture = -1;
};
Scene gScene;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen((gScene.dir + "/" + name).c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Appends the low bytes of v, least significant first: Put(out, 0x0102, 2) adds 02 then 01.
void Put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One parameter record of a binary tree: offset, name, NUL, value, NUL, padded to 4.
void Record(std::vector<uint8_t>& out, const std::string& name, const std::string& value) {
  // Whole record length, the 4-byte offset included, rounded up to a multiple of 4. For "_Name"
  // and "Root" it is 4 + 5 + 1 + 4 + 1 = 15, so 16.
  const size_t length = (4 + name.size() + 1 + value.size() + 1 + 3) / 4 * 4;
  Put(out, static_cast<uint32_t>(length), 4);
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
  out.insert(out.end(), value.begin(), value.end());
  // Adds the value's NUL and the padding in one step. In the "_Name", "Root" record 14 bytes are
  // already written, so two zeros bring it to 16.
  out.resize(out.size() + length - 4 - name.size() - value.size() - 1, 0);
}

// Serialises one tree node: its parameter records, a terminator, then the content. _Size counts
// the content alone, so the content must be complete before the call; a parent is made by passing
// its children's bytes, joined together, as content.
std::vector<uint8_t> Node(const std::string& name, const std::vector<std::pair<std::string, std::string>>& params,
                          const std::vector<uint8_t>& content, bool data) {
  std::vector<uint8_t> out;
  Record(out, "_Size", std::to_string(content.size()));
  Record(out, "_Type", data ? "1" : "0");
  Record(out, "_Name", name);
  for (const auto& p : params) Record(out, p.first, p.second);
  // A zero where the next record's offset would stand ends the parameter list.
  Put(out, 0, 4);
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// "sprites.tex": one 64 x 64 frame, hot spot at its centre, of a blended picture.
void WriteAtlas() {
  std::vector<uint8_t> tga(18, 0);
  // TGA header fields: uncompressed true colour, 32 bits a pixel. Only the low bytes of width and
  // height are set, which is enough while kSide stays below 256.
  tga[2] = 2, tga[12] = kSide, tga[14] = kSide, tga[16] = 32, tga[17] = 0x28;
  // The product wraps at 32 bits and the shift leaves 24, so the noise fills the colour bytes and
  // never touches the top byte: alpha is 0x80 in every texel.
  for (int i = 0; i < kSide * kSide; ++i) Put(tga, 0x80000000u | static_cast<uint32_t>(i * 2654435761u >> 8), 4);
  WriteFile("sprites.tga", tga);
  std::vector<uint8_t> record;
  // The sprite record is 24 bytes: three zero words, the size 64 x 64, the hot spot 32, 32 and a
  // last zero word. Field widths and order matter, since the node carries it as raw data.
  Put(record, 0, 4), Put(record, 0, 4), Put(record, 0, 4), Put(record, kSide, 2), Put(record, kSide, 2);
  Put(record, kSide / 2, 2), Put(record, kSide / 2, 2), Put(record, 0, 4);
  std::vector<uint8_t> children = Node("GfxFile", {{"GfxFile", "sprites.tga"}}, {}, false);
  const std::vector<uint8_t> sprite = Node("Sprite", {}, record, true);
  children.insert(children.end(), sprite.begin(), sprite.end());
  const std::vector<uint8_t> root = Node("Root", {{"NbGfxFile", "1"}, {"NbSprites", "1"}}, children, false);
  // _NbNode counts the nodes built above: Root, GfxFile and Sprite. It has to change if a node is
  // added.
  std::string header = "_Version_=2.0 _Pad=4 _NbNode=3";
  std::vector<uint8_t> file(header.begin(), header.end());
  // Pads the text with spaces so that, with its NUL, it ends on a multiple of 4. The 30 characters
  // here become 31, and the root node starts at byte 32.
  file.resize((file.size() + 1 + 3) / 4 * 4 - 1, ' ');
  file.push_back(0);
  file.insert(file.end(), root.begin(), root.end());
  WriteFile("sprites.tex", file);
}

pum_cTask* MakeItems(int count) {
  pum_cTask* group = gScene.root->CreateChild("group", "2DNode", 1, nullptr, true, 0);
  for (int i = 0; i < count; ++i) {
    float x, y;
    Position(i, &x, &y);
    core_cParamList params;
    params.Set("Spr", "sprites");
    params.SetInt("x", static_cast<int>(x));
    params.SetInt("y", static_cast<int>(y));
    // Priorities cycle through -4 to 8, so neighbouring items land at different depths and the
    // list isn't handed over already sorted.
    params.SetInt("Prio", i % 13 - 4);
    params.Set("Alpha", "0.5");
    group->CreateChild("item", "2DItemEx", 1, &params, true, 0);
  }
  // Groups start hidden; Show reveals the one a case measures, so the other group's items don't
  // count in its frame.
  group->SetVisible(false);
  return group;
}

void SceneFrame() {
  pum_cRasteriser::UpdateDisplayLists();
  pum_cRasteriser::Render();
  // Waits until GL has executed the frame, so the wall clock covers the drawing and not just the
  // issuing of calls. ReferenceFrame ends the same way.
  kwGL.Finish();
}

// The same quads, blended, from one buffer object in one draw.
void ReferenceFrame(int count) {
  kwRenderBeginFrame(0);
  kwRenderSetClearColorRGBA(0xFF000000u);
  kwRenderClear(1);
  kwRenderSetOrtho(0, kWidth, 0, kHeight, -1, 1, 0);
  kwRenderEnable(5);
  kwRenderSetBlendFunc(4, 5);
  kwRenderBindTexture(0, gScene.referenceTexture, 0);
  kwRenderSetTexCombine(0, 1);
  // While this buffer is bound, the pointer arguments below are byte offsets into it: position at
  // 0, colour at 4, texture coordinates at 8. They must follow the layout of kwMeshVertex2D.
  kwGL.BindBufferARB(GL_ARRAY_BUFFER_ARB, gScene.reference);
  if (kwGL.ClientActiveTextureARB) kwGL.ClientActiveTextureARB(GL_TEXTURE0_ARB);
  kwGL.VertexPointer(2, GL_SHORT, sizeof(kwMeshVertex2D), nullptr);
  kwGL.ColorPointer(4, GL_UNSIGNED_BYTE, sizeof(kwMeshVertex2D), reinterpret_cast<const GLvoid*>(4));
  kwGL.TexCoordPointer(2, GL_FLOAT, sizeof(kwMeshVertex2D), reinterpret_cast<const GLvoid*>(8));
  kwGL.EnableClientState(GL_VERTEX_ARRAY);
  kwGL.EnableClientState(GL_COLOR_ARRAY);
  kwGL.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  // The buffer holds the quads of the largest count; a smaller case draws a prefix, 6000 vertices
  // for 1000 quads.
  kwGL.DrawArrays(GL_TRIANGLES, 0, 6 * count);
  kwGL.DisableClientState(GL_VERTEX_ARRAY);
  kwGL.DisableClientState(GL_COLOR_ARRAY);
  kwGL.DisableClientState(GL_TEXTURE_COORD_ARRAY);
  // Unbinding makes later client array pointers mean memory addresses again.
  kwGL.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  kwRenderRestoreState();
  kwGL.Finish();
}

// Mean seconds per frame by case name. The library may call a case several times while it settles
// on an iteration count; each call overwrites the entry, so the last one stands.
std::map<std::string, double> gSeconds;

void Show(int k) {
  for (size_t g = 0; g < gScene.groups.size(); ++g) gScene.groups[g]->SetVisible(static_cast<int>(g) == k);
}

void BM_Sprites(benchmark::State& state, int k, bool reference) {
  // An index of -1 matches no group and hides them all.
  Show(reference ? -1 : k);
  // One untimed frame first, so first-use costs stay out of the mean.
  if (reference) ReferenceFrame(kCounts[k]); else SceneFrame();
  uint64_t frames = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (reference) ReferenceFrame(kCounts[k]); else SceneFrame();
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (frames) gSeconds[(reference ? "reference/" : "sprites/") + std::to_string(kCounts[k])] = seconds / frames;
}

// All 1000 items moving every frame; GL calls stubbed out.
void BM_RasterCpu(benchmark::State& state) {
  Show(0);
  UseStubs(true);
  pum_cTask* group = gScene.groups[0];
  const float step[2] = {1.0f, -1.0f}, back[2] = {-1.0f, 1.0f};
  uint64_t frames = 0;
  const double cpuStart = ThreadSeconds();
  for (auto _ : state) {
    // Even frames pass (1, -1) and odd frames (-1, 1): every item gets a non-zero move each frame,
    // while each pair of moves sums to zero and the layout doesn't drift.
    const float* move = frames & 1 ? back : step;
    for (pum_cTask* item = group->firstChild; item; item = item->nextSibling) item->transformNode->Move(move);
    pum_cRasteriser::UpdateDisplayLists();
    pum_cRasteriser::Render();
    ++frames;
  }
  // Processor time of this thread only, so waiting and work on other threads are left out, unlike
  // the wall clock used in BM_Sprites.
  const double cpu = ThreadSeconds() - cpuStart;
  UseStubs(false);
  if (frames) gSeconds["raster_cpu/1000"] = cpu / frames;
}

bool SetUp() {
  if (!StartBenchRenderer(256, 8)) return false;
  core_ParamPoolInit(30000, true);
  // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/fenzo_bench_scene_XXXXXX";
  if (!mkdtemp(pattern)) return false;
  gScene.dir = pattern;
  kwDataFileSetDir((gScene.dir + "/").c_str());
  // The atlas must be on disk before MakeItems creates items that name "sprites".
  WriteAtlas();

  core_gProfile.displayWidth = kWidth;
  core_gProfile.displayHeight = kHeight;
  new pum_cGLRasteriserMgr;
  pum_cViewTarget* window = pum_cRasteriser::SelectTarget("Bench");
  if (!window || !kwGL.BindBufferARB || !kwGL.GenBuffersARB) return false;
  // Copies the table once the renderer has filled it and the buffer-object entries are known to
  // exist.
  gDriver = kwGL;
  gScene.list = static_cast<pum_cDisplayList2D*>(pum_cRasteriser::CreateDisplayList(1));
  kwSetDisplay(gScene.list);
  pum_c2DCamera* camera = gScene.list->CreateCamera(false);
  pum_sRect rect;
  rect.Set(0, 0, kWidth, kHeight);
  camera->SetRect(rect);
  window->AddView(nullptr, 0, 0, 0, 1, 1, true)->SetCamera(camera, 0);
  kwRegisterBuiltinTaskClasses();
  kwRegisterSceneTaskClasses();
  gScene.root = kwCreateTask("Bench", "2DNode", nullptr);
  kwSetRootTask(gScene.root);
  gScene.root->Init(false);
  for (int count : kCounts) gScene.groups.push_back(MakeItems(count));

  // The reference's quads and texture.
  std::vector<uint8_t> texels(kSide * kSide * 4);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 7 + 64);
  gScene.referenceTexture = kwTextureCreate(texels.data(), kSide, kSide, 8, "reference", 1, 1, 0, 0, 0, 1, nullptr, 0);
  std::vector<kwMeshVertex2D> vertices;
  const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < kCounts[1]; ++i) {
    float x, y;
    Position(i, &x, &y);
    for (const auto& c : corners) {
      kwMeshVertex2D v{};
      // Item positions are hot spots relative to the window centre, while the reference projection
      // starts at a corner, so half the window is added and half a sprite taken off. Item 0 has x
      // = -480, and -480 + 512 - 32 = 0. The largest x is 959 + 64 = 1023, well within int16_t.
      v.x = static_cast<int16_t>(x + kWidth / 2 - kSide / 2 + c[0] * kSide);
      v.y = static_cast<int16_t>(y + kHeight / 2 - kSide / 2 + c[1] * kSide);
      // Alpha 128 of 255 matches the items' "Alpha" of 0.5, so both sides blend.
      v.red = v.green = v.blue = 255, v.alpha = 128;
      v.st[0][0] = c[0], v.st[0][1] = c[1];
      vertices.push_back(v);
    }
  }
  kwGL.GenBuffersARB(1, &gScene.reference);
  kwGL.BindBufferARB(GL_ARRAY_BUFFER_ARB, gScene.reference);
  // glBufferData copies the vertices, so the local vector may go out of scope afterwards.
  kwGL.BufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(vertices.size() * sizeof(kwMeshVertex2D)),
                     vertices.data(), GL_STATIC_DRAW_ARB);
  kwGL.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  return gScene.referenceTexture >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!SetUp()) {
    std::fprintf(stderr, "bench_scene: needs a display with OpenGL (run under Xvfb)\n");
    return 1;
  }
  for (int k = 0; k < 2; ++k)
    for (bool reference : {false, true})
      benchmark::RegisterBenchmark(
          ((reference ? "reference/" : "sprites/") + std::to_string(kCounts[k])).c_str(),
          [k, reference](benchmark::State& s) { BM_Sprites(s, k, reference); })
          ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("raster_cpu/1000", BM_RasterCpu)->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks();
  for (int count : kCounts) {
    const std::string n = std::to_string(count);
    // A case left out by a benchmark filter reads as 0 here, because operator[] inserts a zero,
    // and the check below then prints no ratio for that count.
    const double ours = gSeconds["sprites/" + n], reference = gSeconds["reference/" + n];
    if (ours > 0 && reference > 0) std::printf("ratio sprites/%s OURS/REFERENCE = %.2f\n", n.c_str(), ours / reference);
  }
  if (gSeconds["raster_cpu/1000"] > 0)
    std::printf("ratio raster_cpu/1000 OURS/REFERENCE = %.2f\n", gSeconds["raster_cpu/1000"] / kRasterBudgetSeconds);
  // Removes the temporary folder with the generated atlas, after the last benchmark has run.
  std::string command = "rm -rf '" + gScene.dir + "'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", gScene.dir.c_str());
  glfwTerminate();
  return 0;
}
