// The game's four fonts drawn by the text item in a real window (640 x 960, Xvfb
// and Mesa) through a viewport that shows the window 1:1 ("Ratio" 1): a line with
// accents and the euro sign in each font. Each glyph sits at the sum of the
// advances before it (the frame widths of the font's ".tex" plus "InterChar"; a
// blank half the widest frame plus "InterChar"), and every pixel of the line is
// the atlas texel there over the clear colour. The "street" line is flipped in y
// as the screens show it: its glyphs, stored upside down, read upright.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/scene/scene_window_fixture.h"
#include "tests/tools/game_data_fixture.h"
#include "tests/tools/game_font_files.h"

// The GL driver keeps allocations until exit; its leaks are not ours to report.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

class GameTextWindow : public SceneWindowTest {
 protected:
  GameTextWindow() {
    pictureSide = 1024;
    textureHandles = 64;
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

  // The window seen 1:1 by a viewport of its own: scene point (x, y) is pixel (x, y).
  void OneToOneViewport() {
    window->DestroyViews();
    core_cParamList params("Ratio=1 Center=1 Clear=1");
    auto* viewport = static_cast<pum_c2DViewport*>(root->CreateChild("ViewPortText", "2DViewport", 1, &params, true, 0));
    ASSERT_NE(nullptr, viewport);
    ASSERT_NE(nullptr, viewport->GetView());
    viewport->GetView()->SetClearColour(0.25f, 0.5f, 0.75f);
    kwSetFontTable(new pum_cFontTable("Fontes.bin"));
  }

  pum_c2DText* Text(const char* font, int x, int y, const char* text, const char* more) {
    core_cParamList params(more);
    params.Set("Fnt", font);
    params.Set("x", std::to_string(x).c_str());
    params.Set("y", std::to_string(y).c_str());
    params.Set("Text", text);
    return static_cast<pum_c2DText*>(root->CreateChild("text", "2DText", 1, &params, true, 0));
  }
};

struct Rgb {
  int r, g, b;
};

Rgb At(const std::vector<unsigned char>& rgb, int x, int y) {
  const size_t at = 3 * ((size_t)y * 640 + x);  // the window is 640 wide
  return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

// A texel drawn "over" the background.
Rgb Over(uint32_t argb, Rgb bg) {
  const int a = argb >> 24;
  auto mix = [a](int src, int dst) { return (src * a + dst * (255 - a) + 127) / 255; };
  return {mix(argb >> 16 & 255, bg.r), mix(argb >> 8 & 255, bg.g), mix(argb & 255, bg.b)};
}

bool Close(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

TEST_F(GameTextWindow, EachFontDrawsItsAtlasGlyphsAtTheirAdvances) {
  OneToOneViewport();
  const std::string line = "Th\xE9 \xC0 \x80 \xF1\xFC\xDF";  // "Thé À € ñüß" in CP1252
  const int interChar = 3, left = 40;
  struct Case {
    const char* font;
    int y;  // the node's y; a flipped line lies above it
    bool flipped;
  } cases[] = {{"fira", 40, false}, {"firaBold", 200, false}, {"firaBlack", 360, false}, {"street", 616, true}};
  std::vector<pum_c2DText*> items;
  for (const Case& c : cases) {
    items.push_back(Text(c.font, left, c.y, line.c_str(), c.flipped ? "InterChar=3 FlipY=1" : "InterChar=3"));
    ASSERT_NE(nullptr, items.back());
  }
  const std::vector<unsigned char> rgb = Draw("fonts");
  const Rgb bg = At(rgb, kWidth - 4, kHeight - 4);

  for (size_t k = 0; k < items.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.font);
    AtlasFont font;
    ReadFont(c.font, &font);
    if (HasFatalFailure()) return;

    // Words are spaced by the blank's own width, far less than half the widest glyph.
    ASSERT_EQ(font.glyphs[0].w, font.spaceWidth);
    EXPECT_LT(font.spaceWidth, font.widest / 2);
    // Where each glyph must be: the advances of the characters before it.
    struct Placed {
      const AtlasFont::Glyph* glyph;
      int x;
    };
    std::vector<Placed> placed;
    int x = 0;
    for (char ch : line) {
      if (ch == ' ') {
        x += interChar + font.spaceWidth;
        continue;
      }
      const AtlasFont::Glyph& g = font.For((uint8_t)ch);
      placed.push_back({&g, x});
      x += g.w + interChar;
    }
    pum_c2DText* item = items[k];
    ASSERT_EQ((int)placed.size(), item->GetGlyphCount());
    EXPECT_EQ(x, item->GetWrapWidth()) << "the line's width";
    ASSERT_LT(left + x, kWidth);
    for (size_t i = 0; i < placed.size(); ++i) {
      EXPECT_EQ(placed[i].x, item->GetGlyph((int)i)->x) << "glyph " << i;
      EXPECT_EQ(0, item->GetGlyph((int)i)->y) << "glyph " << i;
    }

    // Every pixel of the line's band: the glyph's texel there, or the background.
    const int height = font.glyphs[1].h, top = c.flipped ? c.y - height : c.y;
    int wrong = 0, inked = 0;
    std::string first;
    for (int row = 0; row < height; ++row)
      for (int col = 0; col < x + 8; ++col) {
        Rgb expected = bg;
        for (const Placed& p : placed)
          if (col >= p.x && col < p.x + p.glyph->w) {
            const int texelRow = c.flipped ? p.glyph->h - 1 - row : row;
            expected = Over(font.Texel(*p.glyph, col - p.x, texelRow), bg);
          }
        inked += !Close(expected, bg, 40);
        const Rgb seen = At(rgb, left + col, top + row);
        if (!Close(seen, expected, 3) && wrong++ == 0)
          first = "at (" + std::to_string(col) + ", " + std::to_string(row) + ")";
      }
    EXPECT_EQ(0, wrong) << "pixels unlike the atlas, first " << first;
    EXPECT_GT(inked, 20 * (int)placed.size()) << "the glyphs draw ink";
  }

  // Upright: the "T" of the flipped street line has its bar at the top.
  AtlasFont street;
  ReadFont("street", &street);
  const AtlasFont::Glyph& t = street.For('T');
  const int band = cases[3].y - t.h;
  std::vector<int> widths;
  for (int row = 0; row < t.h; ++row) {
    int ink = 0;
    for (int col = 0; col < t.w; ++col) ink += !Close(At(rgb, left + col, band + row), bg, 60);
    if (ink) widths.push_back(ink);
  }
  ASSERT_GT(widths.size(), 20u);
  // The widest row of the top quarter (the bar) against that of the bottom quarter (the stem).
  const size_t n = widths.size();
  const int top = *std::max_element(widths.begin(), widths.begin() + n / 4);
  const int bottom = *std::max_element(widths.end() - n / 4, widths.end());
  EXPECT_GT(2 * top, 3 * bottom) << "the bar above the stem";
}

}  // namespace
