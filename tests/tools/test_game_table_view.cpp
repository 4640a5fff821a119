// The game's sprites drawn by the engine in a real window (640 x 960, Xvfb and
// Mesa) at the game's scale, 3072 x 4096 units: a table mock-up over the felt
// with the sixteen free places, a deck, cards on the table and a hand at scale 2,
// and a sheet of every sprite. Pixels read back show each piece where it lies;
// with FENZO_REVIEW_DIR set each window is also written there as a PPM picture
// for the developer to look at (scripts/review_data.sh).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/scene/scene_window_fixture.h"
#include "tests/tools/game_data_fixture.h"
#include "tests/tools/game_sprites.h"

// The GL driver keeps allocations until exit; its leaks are not ours to report.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

const float kUnitsWide = 3072, kUnitsHigh = 4096;

class GameTableView : public SceneWindowTest {
 protected:
  GameTableView() {
    pictureSide = 1024;    // the target's largest texture
    textureHandles = 128;  // every page of every sprite at once
    unitsWide = kUnitsWide;
    unitsHigh = kUnitsHigh;
  }
  void PrepareData() override { MountGamePacks(); }
  void ReleaseData() override {
    ExpectNoMiss();
    kwFileSysShutdown();
  }

  // A sprite item at (x, y) units from the screen's centre.
  void Item(const char* sprite, int frame, float x, float y, float scale, int prio) {
    char text[160];
    std::snprintf(text, sizeof text, "Frame=%d x=%g y=%g Scale=%g Prio=%d", frame, x, y, scale, prio);
    core_cParamList params(text);
    params.Set("Spr", sprite);
    ASSERT_NE(nullptr, root->CreateChild("item", "2DItemEx", 1, &params, true, 0));
  }

  // The pixel over the point (x, y) units from the screen's centre, y down.
  Pixel At(float x, float y) {
    const int px = (int)(kWidth / 2 + x * kWidth / kUnitsWide);
    const int py = (int)(kHeight / 2 + y * kHeight / kUnitsHigh);
    return ReadPixel(px, kHeight - 1 - py);
  }
};

bool Near(const Pixel& p, int r, int g, int b, int tolerance) {
  return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

TEST_F(GameTableView, ATableOfCardsOverTheFelt) {
  Item("tapis", 0, 0, 0, 4, 0);  // 768 x 1024 texels fill the screen
  // Sixteen places, four rows of four.
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) Item("ruvona", 41, -1050 + 700 * col, -1300 + 620 * row, 1, 1);
  Item("ruvona", 0, -1050, -1300, 1, 2);     // ace of coins
  Item("ruvona", 16, -350, -1300, 1, 2);     // seven of cups
  Item("ruvona", 29, 350, -1300, 1, 2);      // king of swords
  Item("ruvona", 37, 1050, -1300, 1, 2);     // knight of clubs
  Item("ruvona", 40, -1300, 1300, 1, 2);     // the deck
  for (int k = 0; k < 3; ++k) Item("ruvona", 4 + 11 * k, -700 + 700 * k, 1500, 2, 3);  // the hand, scale 2
  Draw("table");

  struct Probe {
    const char* what;
    float x, y;
    int r, g, b, tolerance;
  } probes[] = {
      {"felt between the places", -700, -1610, 8, 115, 57, 40},
      {"cream face of the ace", -1050, -1480, 248, 241, 220, 24},
      {"the ace's coin", -1050, -1300, 201, 143, 18, 60},
      {"red lattice of the deck", -1300 + 120, 1300 - 180, 142, 27, 36, 60},
      {"cream of a card in the hand", -700, 1500 - 420, 248, 241, 220, 24},
  };
  for (const Probe& p : probes) {
    const Pixel seen = At(p.x, p.y);
    EXPECT_TRUE(Near(seen, p.r, p.g, p.b, p.tolerance)) << p.what << ": " << seen;
  }
}

// Every sprite's first frame in a grid of cells, each fitted to its cell: each one
// draws something through the engine (but the dim keyboard backing).
TEST_F(GameTableView, EverySpriteOnOneSheet) {
  const int columns = 8, rows = 9;
  const float cellW = kUnitsWide / columns, cellH = kUnitsHigh / rows;
  const int count = (int)(sizeof kSprites / sizeof kSprites[0]);
  ASSERT_LE(count, columns * rows);
  for (int i = 0; i < count; ++i) {
    const SpriteCase& c = kSprites[i];
    const float scale = 0.9f * std::min(cellW / c.width, cellH / c.height);
    const float x = -kUnitsWide / 2 + cellW * (i % columns + 0.5f), y = -kUnitsHigh / 2 + cellH * (i / columns + 0.5f);
    Item(c.name, 0, x, y, scale, 1);
  }
  const std::vector<unsigned char> rgb = Draw("sprites");
  const int cellPxW = kWidth / columns, cellPxH = (int)(kHeight / rows);
  for (int i = 0; i < count; ++i) {
    if (std::string(kSprites[i].name) == "black") continue;
    int lit = 0;
    for (int y = 0; y < cellPxH; ++y)
      for (int x = 0; x < cellPxW; ++x) {
        const size_t at = 3 * ((size_t)((i / columns) * cellPxH + y) * kWidth + (i % columns) * cellPxW + x);
        lit += rgb[at] + rgb[at + 1] + rgb[at + 2] > 60;
      }
    EXPECT_GE(lit * 50, cellPxW * cellPxH) << kSprites[i].name << " draws almost nothing";
  }
}

}  // namespace
