// The scene drawn in the window SelectTarget opens (640 x 960, Xvfb and Mesa):
// sprite items over a two-page atlas that atlas_builder makes from a PNG and a
// TGA (tests/scene/data), seen through a 1:1 camera and view, read back pixel
// by pixel: a frame of each page at its hot spot, a rotated and scaled parent,
// a flipped child, overlapping depths and half alpha; a tile world the display
// list makes, its tiles frames of that atlas.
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

class SceneWindow : public SceneWindowTest {
 protected:
  void PrepareData() override {
    char pattern[] = "/tmp/fenzo_scene_window_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir = pattern;
    kwDataFileSetDir((dir + "/").c_str());
    BuildAtlas();
  }
  void ReleaseData() override {
    kwDataFileSetDir(nullptr);
    std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
  }

  // data/cards.atlas cut from red_green.png (64 x 64: red left half, green
  // right half) and blue.tga (32 x 32: blue, a white 8 x 4 block at its top
  // left), on pages of 64 at most: frames 0 to 2 on page 0, frame 3 on page 1.
  //   0: red 32 x 32, hot spot at its centre   1: blue 24 x 28, hot spot (0, 0)
  //   2: the white block, hot spot (0, 0)      3: red | green 32 x 32, centred
  void BuildAtlas() {
    const std::string command = std::string("'") + FENZO_ATLAS_BUILDER + "' --max-page 64 -o '" + dir +
                                "/cards.tex' '" + FENZO_SCENE_DATA + "/cards.atlas'";
    ASSERT_EQ(0, std::system(command.c_str())) << command;
  }

  pum_cTask* Item(pum_cTask* parent, const char* params) {
    core_cParamList list(params);
    list.Set("Spr", "cards");
    return parent->CreateChild("item", "2DItemEx", 1, &list, true, 0);
  }

  // The pixel under the logical point (camera at 0, 0, y down).
  Pixel At(int x, int y) { return ReadPixel(kWidth / 2 + x, kHeight - 1 - (kHeight / 2 + y)); }

  std::string dir;
};

const Pixel kBlack{0, 0, 0};
const Pixel kRedPixel{255, 0, 0};
const Pixel kGreenPixel{0, 255, 0};
const Pixel kBluePixel{0, 0, 255};
const Pixel kWhitePixel{255, 255, 255};

TEST_F(SceneWindow, SpriteItemsThroughAOneToOneCamera) {
  EXPECT_EQ(kWidth, window->GetWidth());
  EXPECT_EQ(kHeight, window->GetHeight());
  EXPECT_EQ(window, pum_cRasteriser::SelectTarget("Fenzo")) << "the window opens once";
  EXPECT_EQ(1, pum_ListCount(g_pumDisplaySystem->GetTargets()));
  core_cParamList atlasParams;
  auto* atlas = static_cast<pum_cTextureAtlas*>(g_pumDisplaySystem->CreateTextureAtlas("cards.tex", &atlasParams));
  ASSERT_EQ(4, atlas->GetFrameCount());
  ASSERT_EQ(2, atlas->GetFileCount()) << "two pages";
  EXPECT_EQ(1u, atlas->GetFrame(3)->textureCode >> 2);
  atlas->Release();
  Item(root, "Frame=0 x=-200 y=-300");                   // a frame of page 0 round its hot spot
  Item(root, "Frame=1 x=100 y=-300");                    // a frame of page 1 from its top left
  pum_cTask* turned = root->CreateChild("turned", "2DNode", 1, nullptr, true, 0);
  core_cParamList turn("x=0 y=100 Rotate=1024 Scale=2");
  turned->params = turn;
  turned->Init(true);
  Item(turned, "Frame=2 x=20");                         // rotated by 1024, scaled 2
  Item(root, "Frame=3 x=200 y=0");                      // red | green, page 1
  Item(root, "Frame=3 x=200 y=100 FlipX=1");            // green | red
  Item(root, "Frame=1 x=-200 y=200 Prio=2");            // blue over ...
  Item(root, "Frame=0 x=-200 y=200 Prio=1");            // ... red, whatever the order
  Item(root, "Frame=0 x=100 y=300");                    // red under ...
  Item(root, "Frame=1 x=100 y=300 Prio=1 Alpha=0.5");   // ... half blue
  Frame();

  struct Probe {
    const char* what;
    int x, y;
    Pixel expected;
  } probes[] = {
      {"frame 0 centre", -200, -300, kRedPixel},
      {"frame 0 top-left texel", -216, -316, kRedPixel},
      {"frame 0 bottom-right texel", -185, -285, kRedPixel},
      {"left of frame 0", -217, -300, kBlack},
      {"right of frame 0", -184, -300, kBlack},
      {"above frame 0", -200, -317, kBlack},
      {"frame 1 top-left texel", 100, -300, kBluePixel},
      {"frame 1 last texel", 123, -273, kBluePixel},
      {"left of frame 1", 99, -300, kBlack},
      {"below frame 1", 100, -272, kBlack},
      // (x, y) -> (-2y, 2x) + (0, 140): the 8 x 4 block covers x -8..0, y 140..156.
      {"rotated block", -4, 148, kWhitePixel},
      {"rotated block, first row", -1, 140, kWhitePixel},
      {"right of the rotated block", 1, 148, kBlack},
      {"below the rotated block", -4, 157, kBlack},
      {"left of the rotated block", -9, 148, kBlack},
      {"unflipped left", 192, 0, kRedPixel},
      {"unflipped right", 208, 0, kGreenPixel},
      {"flipped left", 192, 100, kGreenPixel},
      {"flipped right", 208, 100, kRedPixel},
      {"higher depth on top", -190, 210, kBluePixel},
      {"lower depth beside it", -210, 190, kRedPixel},
      {"background", 0, -400, kBlack},
  };
  for (const Probe& p : probes) EXPECT_EQ(p.expected, At(p.x, p.y)) << p.what;

  const Pixel blend = At(110, 310);
  EXPECT_NEAR(128, blend.r, 2) << "half blue over red";
  EXPECT_EQ(0, blend.g);
  EXPECT_NEAR(127, blend.b, 2);
}

TEST_F(SceneWindow, AWorldTheDisplayListMakesDrawsItsTilesLayerOverLayer) {
  // Layer 0 of 4 x 2 cells, layer 1 of 2 x 1 over its top left; tile n shows frame n - 1.
  const std::string archive = dir + "/worlds.big";
  std::vector<kwBigFileEntry> entries;
  ASSERT_TRUE(tiletest::UseWorldArchive(archive, "Hills", {{{1, 2, 0, 2}, {0, 0, 4, 0}}, {{0, 3}}}, entries));
  core_cParamList params("Map=Hills FrameSet=cards.tex");
  pum_c2DWorld* world = list->Create2DWorld("hills", &params);
  ASSERT_NE(nullptr, world);
  pum_cBoundedNode* node = list->CreateNode(-32, -16, 0, 1.0f, 1.0f);
  list->GetDefaultRoot()->LinkChild(node);
  node->SetAttachment(world);
  Draw("world");

  struct Probe {
    const char* what;
    int x, y;  // from the world's top left
    Pixel expected;
  } probes[] = {
      {"tile 1: red", 8, 8, kRedPixel},
      {"first texel of the world", 0, 0, kRedPixel},
      {"tile 3 of layer 1 over the blue of layer 0", 24, 8, kWhitePixel},
      {"no tile", 40, 8, kBlack},
      {"tile 2, where layer 1 does not repeat", 56, 8, kBluePixel},
      {"last texel of the world's top row", 63, 15, kBluePixel},
      {"right of the world", 64, 8, kBlack},
      {"tile 4, left half", 34, 24, kRedPixel},
      {"tile 4, right half", 46, 24, kGreenPixel},
      {"below the world", 40, 32, kBlack},
      {"no tile in row 1", 8, 24, kBlack},
  };
  for (const Probe& p : probes) EXPECT_EQ(p.expected, At(p.x - 32, p.y - 16)) << p.what;
  node->DestroySelf();
  kwBigFileSetDirectory(nullptr, nullptr, 0);
}

TEST_F(SceneWindow, MovingTheCameraMovesTheScene) {
  Item(root, "Frame=0 x=0 y=0");
  camera->SetPos(100, 50);
  Frame();
  EXPECT_EQ(kRedPixel, At(-100, -50));
  EXPECT_EQ(kBlack, At(0, 0));
  camera->SetOffset(2, 2);
  Frame();
  EXPECT_EQ(kRedPixel, At(-200 + 30, -100 + 30)) << "zoomed twice: 64 pixels wide";
  EXPECT_EQ(kRedPixel, At(-200 - 31, -100 - 31));
  EXPECT_EQ(kBlack, At(-200 - 33, -100));
}

}  // namespace
