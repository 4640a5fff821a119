// scene_demo under Xvfb over a two-layer world that world_builder makes from a
// tile picture (tiles coloured by their number, a white mark in the corner
// their flips move): a back layer at half the camera's speed under a front
// layer with empty cells, whose columns use three bands of graphics. Scrolled
// right and back with --scroll, the trace's "L" lines show clusters and page
// slots recycled and a short way back unpacking nothing, and the last frame's
// pixels are the tiles the camera position predicts. Runs the real programs.
#include <fstream>
#include <sstream>

#include "tests/scene/demo_run.h"
#include "tests/scene/scene_fixture.h"
#include "tests/tools/test_tools_helpers.h"
#include "tools/lib/tool_lib.h"

namespace {

constexpr int kW = 320, kH = 240;
constexpr int kBackWide = 80, kFrontWide = 120, kHigh = 24;  // in tiles

// Tiles 1 and 2 (graphics cluster 0) make the back layer; the front layer's
// columns use tiles 3-4, 5-6, 7-8 (graphics clusters 1, 2, 3) in bands of 40,
// wider than the view: two bands of the front are never seen at once.
int TileOf(int layer, int x, int y) { return layer == 0 ? 1 + (x + y) % 2 : 3 + 2 * std::min(x / 40, 2) + (x + y) % 2; }
int FlipsOf(int layer, int x, int y) { return (x * 3 + y + layer) % 4; }
bool FrontHas(int x, int y) { return (x / 4 + y / 4) % 2 == 0; }  // clusters of 4 x 4 tiles

uint32_t Colour(int tile) { return 0xFF000000u | (uint32_t)(tile * 53 % 200 + 40) << 16 | (uint32_t)(tile * 97 % 200 + 40) << 8 | 0x30; }

using scenetest::DemoRun;

// The "L" counters (acquired, released, unpacked, uploaded) of a layer at each frame.
std::vector<std::vector<unsigned>> Counters(const DemoRun& run, const std::string& name) {
  std::vector<std::vector<unsigned>> out;
  for (const auto& w : run.lines)
    if (w.size() == 7 && w[0] == "L" && w[2] == name)
      out.push_back({(unsigned)std::stoul(w[3]), (unsigned)std::stoul(w[4]), (unsigned)std::stoul(w[5]),
                     (unsigned)std::stoul(w[6])});
  return out;
}

class WorldDemo : public scenetest::DemoTest {
 protected:
  WorldDemo() : DemoTest("world_demo", kW, kH) {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DemoTest::SetUp());
    if (IsSkipped()) return;
    // Eight 16 x 16 tiles in a row, a 3 x 3 white mark top left.
    tools::Image tiles(128, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 128; ++x) tiles.At(x, y) = x % 16 < 3 && y < 3 ? 0xFFFFFFFFu : Colour(x / 16 + 1);
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(tools::EncodePng(tiles, png, error)) << error;
    ASSERT_TRUE(tools::WriteFileAtomic(dir + "/tiles.png", png, error)) << error;
    std::ostringstream src;
    src << "tiles tiles.png\ncluster 4\ngraphics 32 16\npool 120\nvram 3\n";
    for (int layer = 0; layer < 2; ++layer) {
      src << "layer " << layer << (layer ? " Label=Front" : " Label=Back CoefX=0.5 CoefY=0.5") << " {\n";
      for (int y = 0; y < kHigh; ++y) {
        for (int x = 0; x < (layer ? kFrontWide : kBackWide); ++x) {
          if (layer && !FrontHas(x, y)) {
            src << " 0";
            continue;
          }
          const int f = FlipsOf(layer, x, y);
          src << " " << TileOf(layer, x, y) << (f == 1 ? "h" : f == 2 ? "v" : f == 3 ? "hv" : "");
        }
        src << "\n";
      }
      src << "}\n";
    }
    std::ofstream(dir + "/world.txt") << src.str();
    const toolstest::Run built = toolstest::RunTool(FENZO_WORLD_BUILDER, {dir + "/world.txt", dir + "/world"});
    ASSERT_EQ(0, built.status) << built.output;
  }
  DemoRun Run(int frames, const std::vector<std::string>& scrolls) const {
    std::vector<std::string> options;
    for (const std::string& scroll : scrolls) options.insert(options.end(), {"--scroll", scroll});
    return RunDemo(frames, options, {"2DLayerEx:World", "Lay=world", "MaxVRamClusters=3"});
  }

  // The camera's top-left at (cx, cy): the front tile where its cell has one,
  // else the back one, which moves half as far about the view's centre.
  static Pixel Expected(int x, int y, int cx, int cy) {
    for (int layer = 1; layer >= 0; --layer) {
      const int lx = layer ? x + cx : x - kW / 2 + (cx + kW / 2) / 2;
      const int ly = layer ? y + cy : y - kH / 2 + (cy + kH / 2) / 2;
      const int wide = layer ? kFrontWide : kBackWide;
      if (lx < 0 || ly < 0 || lx >= wide * 16 || ly >= kHigh * 16) continue;
      const int tx = lx / 16, ty = ly / 16;
      if (layer && !FrontHas(tx, ty)) continue;
      const int f = FlipsOf(layer, tx, ty);
      const int px = f & 1 ? 15 - lx % 16 : lx % 16, py = f & 2 ? 15 - ly % 16 : ly % 16;
      if (px < 3 && py < 3) return Pixel{255, 255, 255};
      const uint32_t c = Colour(TileOf(layer, tx, ty));
      return Pixel{(int)(c >> 16 & 0xFF), (int)(c >> 8 & 0xFF), (int)(c & 0xFF)};
    }
    return Pixel{0, 0, 0};
  }
};

TEST_F(WorldDemo, ScrolledRightAndBack) {
  // 180 frames 8 to the right (1440 pixels: through all three bands), then 8
  // frames back (one cluster).
  const DemoRun d = Run(188, {"8,0,180", "-8,0,8"});
  ASSERT_EQ(0, d.status) << d.output;
  const auto front = Counters(d, "Front"), back = Counters(d, "Back");
  ASSERT_EQ(188u, front.size());
  ASSERT_EQ(188u, back.size());
  // One cluster set for both layers: their counters agree.
  EXPECT_EQ(front.back(), back.back());
  const auto& end = front.back();
  EXPECT_GT(end[1], 0u) << "clusters released";
  EXPECT_EQ(4u, end[2]) << "cells of the same words share one cluster, unpacked once";
  EXPECT_GT(end[3], 3u) << "more graphics clusters written than page slots: slots reused";
  EXPECT_EQ(front[179][2], end[2]) << "the way back is still pooled: nothing unpacked";
  // The last frame: the camera's top-left at (1376, 0).
  int wrong = 0;
  for (int y = 1; y < kH; y += 13)
    for (int x = 1; x < kW; x += 11) {
      const Pixel want = Expected(x, y, 1376, 0), got = d.At(x, y);
      if (!(want == got) && ++wrong <= 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << got << " not " << want;
    }
  EXPECT_EQ(0, wrong);
}

}  // namespace
