// A two-layer tile world drawn in the window (640 x 960, Xvfb and Mesa): a
// back layer at half the camera's speed (CoefX and CoefY 0.5) behind a front
// layer that moves with the camera and leaves every other cell empty, and a
// sprite drawn after both. Tiles carry their number in their colour and a
// white mark in the corner their flips move. Scrolled right, down and back,
// every probed pixel is the tile the camera position predicts, the pools are
// recycled and scrolling back onto pooled clusters unpacks nothing.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/framework/framework.h"
#include "tests/scene/scene_window_fixture.h"
#include "tests/scene/tile_world.h"

// The GL driver keeps allocations until exit; its leaks are not ours to report.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

using paramtest::Data;
using paramtest::N;
using tiletest::World;

constexpr int kCellsWide = 24, kCellsHigh = 30;  // clusters of 4 x 4 tiles: 64 x 64 pixels
constexpr int kCell = 64;

// The tile word at tile (x, y) of a layer: tile numbers 1 to 8 in a pattern
// that differs between neighbours, flips from the position.
uint16_t WordAt(int layer, int x, int y) {
  const int tile = 1 + (x + 3 * y + 5 * layer) % 8;
  const int flips = (x / 4 + y / 4 + layer) % 4;
  return (uint16_t)(tile << 2 | flips);
}

bool FrontHas(int cx, int cy) { return (cx + cy) % 2 == 0; }

class TileWindow : public SceneWindowTest {
 protected:
  TileWindow() {
    textureHandles = 32;
    meshSlots2D = 400;  // a mesh for each pooled cluster
  }

  void PrepareData() override {
    char pattern[] = "/tmp/fenzo_tile_window_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir = pattern;
    kwDataFileSetDir((dir + "/").c_str());
    core_gProfile.maxTextureSize = 128;  // pages of 4 x 8 graphics clusters
    WriteWorld();
    // The sprite drawn over the world: frame 0 of data/cards.atlas, red 32 x 32 round its centre.
    const std::string command = std::string("'") + FENZO_ATLAS_BUILDER + "' --max-page 64 -o '" + dir +
                                "/cards.tex' '" + FENZO_SCENE_DATA + "/cards.atlas'";
    ASSERT_EQ(0, std::system(command.c_str())) << command;
  }
  void ReleaseData() override {
    kwDataFileSetDir(nullptr);
    std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
  }

  void Save(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  // One cluster per cell of each layer; the front layer's odd cells empty.
  void WriteWorld() {
    World w;
    w.graphicsClusters = 4;
    w.nbLayerClusters = 300;  // a little more than the 264 cells a screen shows of both layers
    w.nbVram = 4;
    for (int layer = 0; layer < 2; ++layer)
      for (int cy = 0; cy < kCellsHigh; ++cy)
        for (int cx = 0; cx < kCellsWide; ++cx) {
          std::vector<uint16_t> words;
          for (int ty = 0; ty < 4; ++ty)
            for (int tx = 0; tx < 4; ++tx) words.push_back(WordAt(layer, cx * 4 + tx, cy * 4 + ty));
          w.clusters.push_back(words);
          w.gfxLists.push_back({0, 1, 2, 3});
          w.packed.push_back((cx + cy) % 3 == 0);
        }
    std::vector<std::string> cells(2);
    for (int layer = 0; layer < 2; ++layer)
      for (int cy = 0; cy < kCellsHigh; ++cy)
        for (int cx = 0; cx < kCellsWide; ++cx) {
          const int n = layer * kCellsWide * kCellsHigh + cy * kCellsWide + cx + 1;
          tiletest::Put16(cells[layer], layer == 1 && !FrontHas(cx, cy) ? 0 : n);
        }
    const std::string size[2] = {std::to_string(kCellsWide * 4), std::to_string(kCellsHigh * 4)};
    auto layerNode = [&](int id, const char* coef) {
      return N("Layer", {{"Id", std::to_string(id)}, {"Label", id ? "Front" : "Back"}, {"Width", size[0]},
                         {"Height", size[1]}, {"CoefX", coef}, {"CoefY", coef}},
               {Data("BlkClust", cells[id])});
    };
    Save("world.boo", paramtest::File(N("Root", {{"GfxFile", "world.gcf"}, {"ClusterFile", "world.lcf"}},
                                          {layerNode(0, "0.5"), layerNode(1, "1.0")})));
    Save("world.lcf", paramtest::File(w.Lcf()));
    Save("world.gcf", paramtest::File(w.Gcf("world.pix")));
    std::string pixels = w.Pixels();
    // A white 3 x 3 mark in each tile picture's top-left corner.
    for (int g = 0; g < 4; ++g)
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 32; ++x)
          if (x % 16 < 3) std::memset(&pixels[((size_t)g * 32 * 16 + y * 32 + x) * 4], 0xFF, 4);
    Save("world.pix", std::vector<uint8_t>(pixels.begin(), pixels.end()));
  }

  // For review: the frame as FENZO_REVIEW_DIR/<name>.ppm.
  static void Review(const std::string& name) {
    const char* review = std::getenv("FENZO_REVIEW_DIR");
    if (!review) return;
    std::vector<unsigned char> rgb((size_t)kWidth * kHeight * 3);
    kwGL.ReadBuffer(GL_BACK);
    kwGL.ReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    FILE* f = std::fopen((std::string(review) + "/" + name + ".ppm").c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
    for (int y = kHeight - 1; y >= 0; --y) std::fwrite(&rgb[(size_t)y * kWidth * 3], 1, (size_t)kWidth * 3, f);
    std::fclose(f);
  }

  // Window pixel of the logical point (x, y) of the screen, (0, 0) its top left.
  Pixel Screen(int x, int y) { return ReadPixel(x, kHeight - 1 - y); }

  // What the camera at (cx, cy) shows at screen (x, y): the front layer's
  // tile where its cell has a cluster, else the back layer's at half the offset.
  static Pixel Expected(int x, int y, float cx, float cy) {
    for (int layer = 1; layer >= 0; --layer) {
      const float coef = layer ? 1.0f : 0.5f;
      const float lx = x - kWidth / 2 + cx * coef, ly = y - kHeight / 2 + cy * coef;
      if (lx < 0 || ly < 0 || lx >= kCellsWide * kCell || ly >= kCellsHigh * kCell) continue;
      const int tx = (int)lx / 16, ty = (int)ly / 16;
      if (layer == 1 && !FrontHas(tx / 4, ty / 4)) continue;
      const uint16_t word = WordAt(layer, tx, ty);
      int px = (int)lx % 16, py = (int)ly % 16;
      if (word & 1) px = 15 - px;
      if (word & 2) py = 15 - py;
      if (px < 3 && py < 3) return Pixel{255, 255, 255};
      const uint32_t c = tiletest::Colour(word >> 2);
      return Pixel{(int)(c >> 16 & 0xFF), (int)(c >> 8 & 0xFF), (int)(c & 0xFF)};
    }
    return Pixel{0, 0, 0};
  }

  std::string dir;
};

TEST_F(TileWindow, TwoLayersScrolledRightDownAndBack) {
  core_cParamList params("Lay=world MaxVRamClusters=4");
  pum_c2DLayerEx* back = dynamic_cast<pum_c2DLayerEx*>(root->CreateChild("World", "2DLayerEx", 1, &params, true, 0));
  ASSERT_NE(nullptr, back);
  pum_c2DLayerEx* front = back->nextLayer;
  ASSERT_NE(nullptr, front);
  auto* backLayer = dynamic_cast<pum_cClusterLayer*>(back->GetNode()->GetAttachment());
  auto* frontLayer = dynamic_cast<pum_cClusterLayer*>(front->GetNode()->GetAttachment());
  ASSERT_TRUE(backLayer && frontLayer);
  pum_cLayerClusterSet* clusters = backLayer->GetClusters();
  // After the layers in the tree, above them in depth: a red square that moves with the front layer.
  core_cParamList sprite("Spr=cards Frame=0 x=400 y=600 Prio=5");
  ASSERT_NE(nullptr, root->CreateChild("Sprite", "2DItemEx", 1, &sprite, true, 0));
  ASSERT_EQ(clusters, frontLayer->GetClusters()) << "one cluster file, one set";

  struct Step {
    float x, y;
    bool back;  // only clusters seen before: nothing is unpacked
  } steps[] = {{320, 480, false}, {500, 480, false}, {320, 480, true}, {900, 480, false},
               {900, 800, false}, {900, 1300, false}, {900, 800, false}};
  for (const Step& s : steps) {
    SCOPED_TRACE("camera " + std::to_string((int)s.x) + ", " + std::to_string((int)s.y));
    camera->SetPos(s.x, s.y);
    const uint32_t unpacked = clusters->unpacked;
    Frame();
    if (s.back) {
      EXPECT_EQ(unpacked, clusters->unpacked);
    }
    Review("tiles_" + std::to_string((int)s.x) + "_" + std::to_string((int)s.y));
    int wrong = 0;
    for (int y = 1; y < kHeight; y += 37)
      for (int x = 1; x < kWidth; x += 29) {
        const float sx = 400 - s.x + kWidth / 2, sy = 600 - s.y + kHeight / 2;
        const bool onSprite = x >= sx - 16 && x < sx + 16 && y >= sy - 16 && y < sy + 16;
        if (x >= sx - 17 && x <= sx + 16 && y >= sy - 17 && y <= sy + 16 && !onSprite) continue;  // its edge
        const Pixel want = onSprite ? Pixel{255, 0, 0} : Expected(x, y, s.x, s.y), got = Screen(x, y);
        if (!(want == got) && ++wrong <= 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << got << " not " << want;
      }
    EXPECT_EQ(0, wrong);
  }
  // Far enough to need more clusters than the pool holds: slots were reused.
  EXPECT_GT(clusters->released, 0u);
  EXPECT_GT(clusters->unpacked, (uint32_t)clusters->GetPoolSize());
  EXPECT_EQ(4u, static_cast<const pum_cLayerGfxSet*>(backLayer->GetGfx())->uploaded);
  // The sprite, centred on the screen at the start, is read back whole.
  camera->SetPos(400, 600);
  Frame();
  Review("tiles_sprite");
  EXPECT_EQ((Pixel{255, 0, 0}), Screen(kWidth / 2, kHeight / 2));
  EXPECT_EQ((Pixel{255, 0, 0}), Screen(kWidth / 2 - 15, kHeight / 2 + 15));
}

}  // namespace
