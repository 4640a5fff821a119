// scene_demo: shows scene tasks in a real window, for looking at the scene's
// data and reading it back in tests. Not part of the game.
//
//   scene_demo [--size WxH] [--frames N] [--scroll DX,DY[,K]]... [--line X,Y,X,Y[,X,Y]...[:RRGGBBAA[:W]]]...
//              [--shot OUT.tga] [--trace] DATA_DIR TYPE[:NAME] [KEY=VALUE...] [+ TYPE[:NAME] [KEY=VALUE...]]...
//
// DATA_DIR is the data directory. One window (default 640x480) and one view; the
// scene camera puts logical (0, 0) at the top-left, one unit a pixel, y down, over a
// black clear. The tasks are made in order under a root task, each given "RootTask"
// (the root's address) besides its own keys; NAME defaults to TYPE. N frames (default
// 1) of exactly 1/60 s on a fake clock follow, each: the camera moved by the current
// scroll segment (each --scroll lasts K frames, default 1, the last one to the end),
// the task tree's update, the draw. Each --line is a "Line" graphic through its points
// (logical units) on a node of its own at the origin, in the colour (default ff00ffff)
// and width (default 1) after its colons. --shot writes the last frame's back buffer as a
// top-down 24-bit TGA. --trace prints after each frame, for each task with a node,
//   F frame name type worldX worldY visible flipX frameIndex
// (frameIndex -1 for a task without frame set), for each member of a doll
//   P frame item member worldX worldY angle scaleX scaleY flipX flipY alpha visible frameIndex
// for each cluster-map layer, its cluster set's Acquire and Release calls, the
// clusters unpacked into a slot and the graphics clusters written into pages, since start
//   L frame name acquired released unpacked uploaded
// and for each message 45 that reaches the root
//   M frame 45 value
// Resources that are missing or refused still give exit status 0; a wrong command
// line gives 2, a window that does not open or a TGA that cannot be written 1.
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/framework/framework.h"
#include "engine/picture/picture.h"
#include "engine/render/gl_table.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "platform/platform.h"
#include "tools/lib/tool_lib.h"

namespace {

struct Scroll {
  float dx = 0, dy = 0;
  int frames = 1;
};

struct TaskSpec {
  std::string type, name;
  std::vector<std::string> keys;
};

struct LineSpec {
  std::vector<float> points;  // x, y pairs
  uint8_t colour[4] = {255, 0, 255, 255};
  float width = 1.0f;
};

struct Options {
  int width = 640, height = 480, frames = 1;
  std::vector<Scroll> scrolls;
  std::vector<LineSpec> lines;
  std::string shot, dataDir;
  bool trace = false;
  std::vector<TaskSpec> tasks;
};

bool g_trace = false;
int g_frame = 0;

// The root: prints the frames external animators hand up.
class DemoRoot : public pum_c2DNode {
 public:
  using pum_c2DNode::pum_c2DNode;
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override {
    if (message == kwMsgAnimationEnded) {
      if (g_trace) std::printf("M %d 45 %ld\n", g_frame, static_cast<long>(a));
      return 1;
    }
    return pum_c2DNode::HandleMessage(message, a, b, c);
  }
};

int Usage(const char* why) {
  std::fprintf(stderr, "scene_demo: %s\n", why);
  std::fprintf(stderr,
               "usage: scene_demo [--size WxH] [--frames N] [--scroll DX,DY[,K]]...\n"
               "                  [--line X,Y,X,Y[,X,Y]...[:RRGGBBAA[:W]]]... [--shot OUT.tga] [--trace]\n"
               "                  DATA_DIR TYPE[:NAME] [KEY=VALUE...] [+ TYPE[:NAME] [KEY=VALUE...]]...\n");
  return 2;
}

bool ParseInt(const std::string& text, int min, int max, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || v < min || v > max) return false;
  out = static_cast<int>(v);
  return true;
}

bool ParseScroll(const std::string& text, Scroll& s) {
  float dx = 0, dy = 0;
  int k = 1, used = 0;
  const int n = std::sscanf(text.c_str(), "%f,%f%n,%d%n", &dx, &dy, &used, &k, &used);
  if (n < 2 || static_cast<size_t>(used) != text.size() || k < 1) return false;
  s = {dx, dy, k};
  return true;
}

// X,Y,X,Y[,X,Y]... with at least two points, then optionally :RRGGBBAA and :W (W > 0).
bool ParseLine(const std::string& text, LineSpec& line) {
  const size_t colon = text.find(':');
  std::istringstream points(text.substr(0, colon));
  std::string number;
  while (std::getline(points, number, ',')) {
    char* end = nullptr;
    const float v = std::strtof(number.c_str(), &end);
    if (number.empty() || *end || !std::isfinite(v)) return false;
    line.points.push_back(v);
  }
  if (line.points.size() < 4 || line.points.size() % 2 || line.points.size() / 2 > pum_cLine::kMaxPoints) return false;
  if (colon == std::string::npos) return true;
  const std::string rest = text.substr(colon + 1);
  const size_t second = rest.find(':');
  const std::string colour = rest.substr(0, second);
  if (colour.size() != 8 || colour.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  const unsigned long rgba = std::strtoul(colour.c_str(), nullptr, 16);
  for (int i = 0; i < 4; ++i) line.colour[i] = static_cast<uint8_t>(rgba >> (24 - 8 * i));
  if (second == std::string::npos) return true;
  char* end = nullptr;
  const std::string width = rest.substr(second + 1);
  line.width = std::strtof(width.c_str(), &end);
  return !width.empty() && !*end && line.width > 0.0f && std::isfinite(line.width);
}

// 0 when the command line is sound, else Usage's status.
int Parse(int argc, char** argv, Options& o) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    const std::string opt = argv[i];
    const bool hasValue = i + 1 < argc;
    if (opt == "--trace") {
      o.trace = true;
    } else if (opt == "--size" && hasValue) {
      const std::string v = argv[++i];
      const size_t x = v.find('x');
      if (x == std::string::npos || !ParseInt(v.substr(0, x), 16, 4096, o.width) ||
          !ParseInt(v.substr(x + 1), 16, 4096, o.height))
        return Usage("--size takes WxH, 16 to 4096 each");
    } else if (opt == "--frames" && hasValue) {
      if (!ParseInt(argv[++i], 1, 100000, o.frames)) return Usage("--frames takes 1 to 100000");
    } else if (opt == "--scroll" && hasValue) {
      Scroll s;
      if (!ParseScroll(argv[++i], s)) return Usage("--scroll takes DX,DY or DX,DY,K with K at least 1");
      o.scrolls.push_back(s);
    } else if (opt == "--line" && hasValue) {
      LineSpec line;
      if (!ParseLine(argv[++i], line))
        return Usage("--line takes two points or more, X,Y,X,Y..., then :RRGGBBAA and :W if given");
      o.lines.push_back(line);
    } else if (opt == "--shot" && hasValue) {
      o.shot = argv[++i];
    } else {
      return Usage(("unknown option or missing value: " + opt).c_str());
    }
  }
  if (i >= argc) return Usage("no data directory");
  o.dataDir = argv[i++];
  bool expectType = true;
  for (; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "+") {
      if (expectType) return Usage("\"+\" without a task before it");
      expectType = true;
    } else if (expectType) {
      const size_t colon = word.find(':');
      TaskSpec spec;
      spec.type = word.substr(0, colon);
      spec.name = colon == std::string::npos ? spec.type : word.substr(colon + 1);
      if (spec.type.empty() || spec.name.empty()) return Usage("a task is TYPE or TYPE:NAME");
      o.tasks.push_back(spec);
      expectType = false;
    } else {
      if (word.find('=') == std::string::npos || word[0] == '=') return Usage("a key is KEY=VALUE");
      o.tasks.back().keys.push_back(word);
    }
  }
  if (o.tasks.empty() || expectType) return Usage("no task after the data directory or after \"+\"");
  return 0;
}

// The scroll segment of frame n (0-based): each lasts its K frames, the last to the end.
const Scroll* SegmentOf(const std::vector<Scroll>& scrolls, int n) {
  for (const Scroll& s : scrolls) {
    if (n < s.frames) return &s;
    n -= s.frames;
  }
  return scrolls.empty() ? nullptr : &scrolls.back();
}

void TraceDoll(const char* item, const pum_c2DDoll* doll) {
  for (const pum_sBuiltMember& m : doll->GetMembers()) {
    pum_cBoundedNode* node = m.node;
    std::printf("P %d %s %s %g %g %d %g %g %g %g %g %d %d\n", g_frame, item, m.member->node->GetString("node", "NONE"),
                node->GetWorldX(), node->GetWorldY(), node->angle, node->scaleX, node->scaleY, node->flipX,
                node->flipY, m.frames ? m.frames->GetAlphaFactor() : 1.0f, node->visible,
                m.frames ? m.frames->GetFrameIndex() : -1);
  }
}

void Trace(pum_cTask* task) {
  for (pum_cTask* t = task->firstChild; t; t = t->nextSibling) {
    if (pum_c2DTransform* node = static_cast<pum_c2DTransform*>(t->transformNode)) {
      pum_c2DItemEx* item = dynamic_cast<pum_c2DItemEx*>(t);
      const float worldX = node->GetWorldX(), worldY = node->GetWorldY();
      std::printf("F %d %s %s %g %g %d %g %d\n", g_frame, t->name.GetText(), t->GetTypeName(), worldX, worldY,
                  node->visible != 0 && t->active != 0 ? 1 : 0, node->worldFlipX, item ? item->GetFrame() : -1);
      if (pum_c2DAnimatorEx* doll = item ? dynamic_cast<pum_c2DAnimatorEx*>(item->GetAnimator()) : nullptr)
        if (doll->GetDoll()) TraceDoll(t->name.GetText(), doll->GetDoll());
      pum_cBoundedNode* bounded = dynamic_cast<pum_cBoundedNode*>(node);
      if (auto* layer = bounded ? dynamic_cast<pum_cClusterLayer*>(bounded->GetAttachment()) : nullptr) {
        const pum_cLayerClusterSet* set = layer->GetClusters();
        const auto* gfx = static_cast<const pum_cLayerGfxSet*>(layer->GetGfx());
        std::printf("L %d %s %u %u %u %u\n", g_frame, t->name.GetText(), set ? set->acquired : 0u,
                    set ? set->released : 0u, set ? set->unpacked : 0u, gfx ? gfx->uploaded : 0u);
      }
    }
    Trace(t);
  }
}

// The back buffer, top row first, as a 24-bit TGA.
bool WriteShot(const std::string& path, int width, int height, std::string& error) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  kwGL.PixelStorei(GL_PACK_ALIGNMENT, 1);
  kwGL.ReadBuffer(GL_BACK);
  kwGL.ReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;
  out[12] = static_cast<uint8_t>(width), out[13] = static_cast<uint8_t>(width >> 8);
  out[14] = static_cast<uint8_t>(height), out[15] = static_cast<uint8_t>(height >> 8);
  out[16] = 24;
  out[17] = 0x20;  // top-down
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      out.push_back(p[2]), out.push_back(p[1]), out.push_back(p[0]);
    }
  return tools::WriteFileAtomic(path, out, error);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (const int status = Parse(argc, argv, o)) return status;
  g_trace = o.trace;

  std::fesetround(FE_TOWARDZERO);
  kwPlatformClockUseFake(true);
  kwGLUseDriver();
  kwMathInit();
  core_ParamPoolInit(20000, true);
  kwDataFileSetDir((o.dataDir + "/").c_str());
  picConfig pictures{2048, 2048, 4, 0, nullptr};
  std::vector<uint8_t> pictureBlock;
  if (picMemSize(&pictures) != 1) return 1;
  pictureBlock.assign(pictures.memSize, 0);
  pictures.memBase = pictureBlock.data();
  kwRenderConfig config = kwRenderConfig();
  config.MaxTextureHandles = 256;
  config.MaxUvChannels = 2;
  config.MaxDisplayList2D = 1024;  // a mesh for every pooled cluster of the tile layers
  std::vector<uint8_t> block;
  if (picInit(&pictures) != 1 || kwRenderMemSize(&config) != 1) return 1;
  config.MemSize += 1u << 20;
  block.assign(config.MemSize, 0);
  config.Base = block.data();
  if (kwRenderInit(&config) != 1 || glfwInit() != 1) return Usage("the renderer or the window library does not start") - 1;
  core_gProfile.displayWidth = o.width;
  core_gProfile.displayHeight = o.height;
  g_pumFadeAlpha = 0.0f;
  g_pumFadeEnabled = 0;
  g_pumBackgroundTexture = -1;

  pum_cGLRasteriserMgr* manager = new pum_cGLRasteriserMgr;
  pum_cViewTarget* window = pum_cRasteriser::SelectTarget("scene_demo");
  if (!window) {
    std::fprintf(stderr, "scene_demo: the window does not open\n");
    return 1;
  }
  pum_cDisplayList2D* list = static_cast<pum_cDisplayList2D*>(pum_cRasteriser::CreateDisplayList(1));
  kwSetDisplay(list);
  pum_c2DCamera* camera = list->CreateCamera(false);
  pum_sRect rect;
  rect.Set(0, 0, static_cast<float>(o.width), static_cast<float>(o.height));
  camera->SetRect(rect);
  float cameraX = o.width * 0.5f, cameraY = o.height * 0.5f;
  camera->SetPos(cameraX, cameraY);
  pum_cView* view = window->AddView(nullptr, 0, 0.0f, 0.0f, 1.0f, 1.0f, true);
  view->SetCamera(camera, 0);
  view->SetClearColour(0, 0, 0);
  view->SetClear(true);

  kwRegisterBuiltinTaskClasses();
  kwRegisterSceneTaskClasses();
  kwRegisterTaskClass(new pum_cTaskFactoryOf<DemoRoot>("DemoRoot"));
  core_cParamList none;
  pum_cTask* root = kwCreateTask("Root", "DemoRoot", &none);
  kwSetRootTask(root);
  root->Init(false);
  const std::string rootText = std::to_string(reinterpret_cast<intptr_t>(root));
  for (const TaskSpec& spec : o.tasks) {
    core_cParamList params;
    for (const std::string& kv : spec.keys) {
      const size_t eq = kv.find('=');
      params.Set(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str());
    }
    params.Set("RootTask", rootText.c_str());
    if (!root->CreateChild(spec.name.c_str(), spec.type.c_str(), 1, &params, true, 0))
      std::fprintf(stderr, "scene_demo: no task class %s\n", spec.type.c_str());
  }

  for (const LineSpec& spec : o.lines) {
    pum_cLine* line = list->CreateLine("line", &none);
    if (!line) continue;
    line->SetPoints(spec.points.data(), static_cast<int>(spec.points.size() / 2));
    line->SetColour(spec.colour[0], spec.colour[1], spec.colour[2], spec.colour[3]);
    line->SetWidth(spec.width);
    pum_cBoundedNode* node = list->CreateNode(0.0f, 0.0f, 0, 1.0f, 1.0f);
    list->GetDefaultRoot()->LinkChild(node);
    node->SetAttachment(line);
  }

  int status = 0;
  if (g_trace) std::printf("\n");  // the renderer's start-up line ends without one
  for (g_frame = 1; g_frame <= o.frames; ++g_frame) {
    kwPlatformClockAdvance(1.0 / 60.0);
    if (const Scroll* s = SegmentOf(o.scrolls, g_frame - 1)) {
      cameraX += s->dx, cameraY += s->dy;
      camera->SetPos(cameraX, cameraY);
    }
    root->UpdateTree();
    pum_cRasteriser::UpdateDisplayLists();
    pum_cRasteriser::Render();
    if (g_trace) Trace(root);
    if (g_frame == o.frames && !o.shot.empty()) {
      std::string error;
      if (!WriteShot(o.shot, o.width, o.height, error)) {
        std::fprintf(stderr, "scene_demo: %s\n", error.c_str());
        status = 1;
      }
    }
    glfwSwapBuffers();
  }
  std::fflush(stdout);

  kwTaskRegistryShutdown();  // the root task and its tree with it
  window->DestroyViews();
  pum_cRasteriser::DestroyDisplayList(list);
  kwSetDisplay(nullptr);
  delete manager;
  delete g_pumDisplaySystem;
  g_pumDisplaySystem = nullptr;
  glfwCloseWindow();
  glfwTerminate();
  core_ParamPoolShutdown();
  return status;
}
