// world_builder: a described world read back through the layer task, tile by
// tile with its flips, clusters stored once and packed when that is shorter,
// and sources it refuses with their line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/framework/framework.h"
#include "tests/scene/scene_fixture.h"
#include "tests/tools/test_tools_helpers.h"
#include "tools/lib/tool_lib.h"

using toolstest::RunTool;

namespace {

// Writes a small world description, runs the world builder program on it and checks what comes
// out. SetUp puts the tile picture in the temporary directory, where the sources name it, and
// Build writes the source and runs the tool there. Two tests then load the result by name through
// a 2DLayerEx task and look up tile words in its cluster layer; the third reads the tool's
// messages. A build's status has to be checked before its output is opened, since a refused source
// leaves nothing to load.
class WorldBuilder : public scenetest::SceneTreeTest {
 protected:
  void SetUp() override {
    SceneTreeTest::SetUp();
    savedTexture = core_gProfile.maxTextureSize;
    // The profile is shared by the whole test program, so the old value is kept for TearDown to
    // put back.
    core_gProfile.maxTextureSize = 64;
    // A 64 x 32 picture: eight 16 x 16 tiles of their own colour.
    tools::Image image(64, 32);
    // The tile's number times 20 goes into the lowest byte: pixel (50, 20) lies in tile 1 * 4 + 3
    // + 1 = 8 and gets 160, so the largest value still fits the byte.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) image.At(x, y) = 0xFF000000u | (uint32_t)((y / 16) * 4 + x / 16 + 1) * 20;
    std::vector<uint8_t> png;
    std::string error;
    // A fatal failure here skips the test body but still runs TearDown, which is why the texture
    // size was saved first.
    ASSERT_TRUE(tools::EncodePng(image, png, error)) << error;
    ASSERT_TRUE(tools::WriteFileAtomic(dir + "/tiles.png", png, error)) << error;
  }
  void TearDown() override {
    core_gProfile.maxTextureSize = savedTexture;
    SceneTreeTest::TearDown();
  }
  toolstest::Run Build(const std::string& source) {
    // The unnamed stream closes at the end of this statement, so the whole text is on disk before
    // the tool starts.
    std::ofstream(dir + "/w.txt") << source;
    return RunTool(FENZO_WORLD_BUILDER, {dir + "/w.txt", dir + "/w"});
  }
  int savedTexture = 0;
};

TEST_F(WorldBuilder, TheWorldReadsBackTileByTile) {
  // A word is a tile number counted from 1 with its flips; 0 leaves the place empty.
  const std::vector<std::vector<std::string>> rows = {
      {"1", "2h", "3", "4", "1", "2h"}, {"5v", "6hv", "0", "8", "5v", "6hv"}, {"1", "2h", "3", "4", "1", "2h"}};
  std::string source = "tiles tiles.png\ncluster 2\ngraphics 32 16\npool 8\nvram 4\nlayer 0 Label=Ground CoefX=0.5 {\n";
  for (const auto& r : rows) {
    for (const auto& w : r) source += " " + w;
    source += "\n";
  }
  source += "}\nlayer 1 {\n 0 0\n 0 7\n}\n";
  auto run = Build(source);
  ASSERT_EQ(0, run.status) << run.output;
  core_cParamList params("Lay=w");
  pum_c2DLayerEx* ground = dynamic_cast<pum_c2DLayerEx*>(root->CreateChild("W", "2DLayerEx", 1, &params, true, 0));
  ASSERT_NE(nullptr, ground);
  EXPECT_STREQ("Ground", ground->name.GetText());
  EXPECT_EQ(0.5f, ground->GetGroundCoefX());
  auto* layer = dynamic_cast<pum_cClusterLayer*>(ground->GetNode()->GetAttachment());
  ASSERT_NE(nullptr, layer);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) {
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
      const std::string& w = rows[y][x];
      const int tile = std::atoi(w.c_str());
      const uint16_t* word = layer->GetTileAt(x, y);
      // atoi stops at the flip letters, so "6hv" gives 6. An empty place must come back as a null
      // pointer, not as a zero word.
      if (!tile) {
        EXPECT_EQ(nullptr, word);
        continue;
      }
      ASSERT_NE(nullptr, word);
      // The tile number sits above two flip bits, horizontal in bit 0 and vertical in bit 1: "6hv"
      // is 6 * 4 + 3 = 27.
      EXPECT_EQ(tile, *word >> 2);
      EXPECT_EQ(w.find('h') != std::string::npos, (*word & 1) != 0);
      EXPECT_EQ(w.find('v') != std::string::npos, (*word & 2) != 0);
    }
  // Cells (0, 0) and (2, 0) hold the same words: one cluster; layer 1 adds one.
  pum_cLayerClusterSet* clusters = layer->GetClusters();
  // Layer 0 has 3 x 2 cells of side 2, the lower ones half filled. The upper row gives two
  // different clusters, the lower row two more, and layer 1 the fifth.
  EXPECT_EQ(5, clusters->GetClusterCount());
  const auto* gfx = static_cast<const pum_cLayerGfxSet*>(layer->GetGfx());
  EXPECT_EQ(4, gfx->GetSlotCount());
  pum_c2DLayerEx* second = ground->nextLayer;
  ASSERT_NE(nullptr, second);
  auto* secondLayer = dynamic_cast<pum_cClusterLayer*>(second->GetNode()->GetAttachment());
  ASSERT_NE(nullptr, secondLayer->GetTileAt(1, 1));
  EXPECT_EQ(7 << 2, *secondLayer->GetTileAt(1, 1));
}

TEST_F(WorldBuilder, RepeatedClustersArePacked) {
  std::string source = "tiles tiles.png\ncluster 8\nlayer 0 {\n";
  for (int y = 0; y < 8; ++y) source += " 1 2 1 2 1 2 1 2\n";
  source += "}\n";
  ASSERT_EQ(0, Build(source).status);
  core_cParamFile lcf(core_cString((dir + "/w.lcf").c_str()), false);
  ASSERT_TRUE(lcf.IsValid());
  core_cParamNode* data = lcf.GetTree()->Find("Clusters", true);
  ASSERT_NE(nullptr, data);
  // Unpacked, the one cluster would take 64 words of two bytes, 128 in all.
  EXPECT_LT(data->GetDataSize(), 8u * 8 * 2);
  core_cParamList params("Lay=w");
  pum_c2DLayerEx* task = dynamic_cast<pum_c2DLayerEx*>(root->CreateChild("W", "2DLayerEx", 1, &params, true, 0));
  auto* layer = dynamic_cast<pum_cClusterLayer*>(task->GetNode()->GetAttachment());
  ASSERT_NE(nullptr, layer->GetTileAt(7, 7));
  // The last word of the cluster, so unpacking has to reach its end.
  EXPECT_EQ(2 << 2, *layer->GetTileAt(7, 7));
}

TEST_F(WorldBuilder, RefusesBadSources) {
  struct Case {
    const char* source;
    const char* message;
  } cases[] = {
      {"tiles tiles.png\nlayer 0 {\n 1 2x\n}\n", ":3: flips are h, v or hv"},
      {"tiles tiles.png\nlayer 0 {\n 9\n}\n", "tile 9 past the 8 of the picture"},
      {"tiles tiles.png\nlayer 0 {\n 1 2\n 1\n}\n", ":4: rows of one layer differ in length"},
      {"tiles tiles.png\nlayer 0 {\n 1\n", "layer not closed"},
      {"tiles tiles.png\n", "no layer"},
      {"layer 0 {\n 1\n}\n", "no tile picture"},
      {"tiles tiles.png\nfog 3\n", ":2: unknown line: fog"},
      {"tiles tiles.png\ncluster 105\nlayer 0 {\n 1\n}\n", ":2: cluster side"},
      {"tiles tiles.png\ngraphics 8 8\nlayer 0 {\n 1\n}\n", "a graphics cluster holds no tile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto run = Build(c.source);
    // RunTool reports -1 for a program that was killed, so a crash does not pass for a refusal.
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.output.find(c.message)) << run.output;
  }
}

}  // namespace
