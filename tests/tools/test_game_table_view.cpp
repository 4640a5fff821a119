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
  void ReleaseScene() override {
    delete kwGetFontTable();
    kwSetFontTable(nullptr);
  }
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

  // A text item at (x, y) units from the screen's centre; the font table is
  // made on first use.
  pum_c2DText* Text(const char* font, const std::string& text, float x, float y, float scale, const char* more = "") {
    if (!kwGetFontTable()) kwSetFontTable(new pum_cFontTable("Fontes.bin"));
    core_cParamList params(more);
    params.Set("Fnt", font);
    params.Set("x", std::to_string(x).c_str());
    params.Set("y", std::to_string(y).c_str());
    params.Set("Scale", std::to_string(scale).c_str());
    params.Set("Prio", "5");
    params.Set("Text", text.c_str());
    return static_cast<pum_c2DText*>(root->CreateChild("text", "2DText", 1, &params, true, 0));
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

// Every sprite's first frame in a grid of cells, each fitted to its cell and
// labelled with its name: each one draws something through the engine (but the
// dim keyboard backing).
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
    Text("fira", c.name, x, y + cellH / 2 - 70, 0.9f, "JustifyX=2 JustifyY=2 InterChar=2");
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

// Each font with every character it holds, one sheet a font (a frame draws 512
// records at most); then the button captions as the widgets place them: a red
// and a blue menu button (caption at scale 4 moved up 190), a shrunk caption,
// the green button's flipped "street" caption and the table screen's Ok button.
TEST_F(GameTableView, FontsAndCaptions) {
  Item("tapis", 0, 0, 0, 4, 0);
  // Every character but the escapes, 24 to a line, one text item a line (a
  // flipped block would read its lines from the bottom up).
  std::vector<std::string> lines(1);
  for (int c = 33; c < 256; ++c) {
    if (c == 127 || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D || c == '\\' || c == '_') continue;
    if (lines.back().size() == 24) lines.emplace_back();
    lines.back() += static_cast<char>(c);
  }
  for (const char* font : {"fira", "firaBold", "firaBlack", "street"}) {
    const bool street = std::string(font) == "street";
    std::vector<pum_c2DText*> texts{Text(font, font, 0, -1800, 2.4f, street ? "JustifyX=2 FlipY=1" : "JustifyX=2")};
    for (int l = 0; l < (int)lines.size(); ++l)
      texts.push_back(Text(font, lines[(size_t)l], -1400, -1300 + 320 * l + (street ? 96 * 2 : 0), 2.0f,
                           street ? "InterChar=4 FlipY=1" : "InterChar=4"));
    const std::vector<unsigned char> rgb = Draw((std::string("font_") + font).c_str());
    for (int l = 0; l < (int)lines.size(); ++l) {
      const int top = (int)((2048 - 1300 + 320 * l) * kHeight / kUnitsHigh);
      long white = 0;
      for (int y = top; y < top + 40; ++y)
        for (int x = 0; x < kWidth; ++x) white += rgb[3 * ((size_t)y * kWidth + x)] > 230;
      EXPECT_GT(white, 200) << font << " line " << l << " draws no glyphs";
    }
    for (pum_c2DText* t : texts) t->Destroy();
  }

  struct Button {
    const char* sprite;
    int frame;
    float x, y, sx, sy;
    const char* font;
    const char* caption;
    float spriteY, scale, dy;
    const char* more;
  } buttons[] = {
      {"bouton_rouge", 1, 0, 250, 5, 3, "firaBold", "Options", 32, 4, -190, ""},
      {"bouton_bleu", 1, 0, 750, 5, 3, "firaBold", "Jouer", 32, 4, -190, ""},
      {"bouton_rouge", 1, 0, 1250, 5, 3, "firaBold", "Gespeichertes", 32, 2.4f, -95, ""},
      {"bouton_vert", 1, -700, 1750, 4.4f, 2.4f, "street", "Oui", 64, 2.4f, 210, "FlipY=1"},
      {"bouton_rouge", 1, 400, 1750, 3.8f, 1.7f, "firaBold", "Ok", 32, 2, -80, ""},
  };
  for (const Button& b : buttons) {
    Item(b.sprite, b.frame, b.x, b.y + b.spriteY, b.sx, 1);
    const std::string more = std::string("JustifyX=2 JustifyY=2 InterChar=6 TextZoneWidth=500 TextZoneHeight=400 ") + b.more;
    ASSERT_NE(nullptr, Text(b.font, b.caption, b.x, b.y + b.dy, b.scale, more.c_str()));
  }
  // The sprites' own y scale.
  for (pum_cTask* t = root->firstChild; t; t = t->nextSibling)
    if (std::string(t->GetTypeName()) == "2DItemEx" && t->transformNode) {
      auto* node = static_cast<pum_c2DTransform*>(t->transformNode);
      for (const Button& b : buttons)
        if (node->x == b.x && node->scaleX == b.sx) node->SetScale(b.sx, b.sy);
    }
  const std::vector<unsigned char> rgb = Draw("captions");
  // Each caption draws white ink over its button, centred on its sprite within 8 pixels.
  for (const Button& b : buttons) {
    const int px = (int)(kWidth / 2 + b.x * kWidth / kUnitsWide);
    const int py = (int)(kHeight / 2 + (b.y + b.spriteY) * kHeight / kUnitsHigh);
    const int halfW = (int)(b.sx * 368 / 2 * kWidth / kUnitsWide) - 4, halfH = (int)(b.sy * 133 / 2 * kHeight / kUnitsHigh);
    long rows = 0, count = 0;
    for (int y = py - halfH; y <= py + halfH; ++y)
      for (int x = px - halfW; x <= px + halfW; ++x) {
        const size_t at = 3 * ((size_t)y * kWidth + x);
        if (rgb[at] > 230 && rgb[at + 1] > 230 && rgb[at + 2] > 230) rows += y, ++count;
      }
    ASSERT_GT(count, 20) << b.caption << " draws no white ink";
    EXPECT_NEAR(py, rows / count, 8) << b.caption << ": the ink's middle row";
  }
}

}  // namespace
