// The game's four fonts drawn by the text item in a real window (640 x 960, Xvfb
// and Mesa) through a viewport that shows the window 1:1 ("Ratio" 1): a line with
// accents and the euro sign in each font. Each glyph sits at the sum of the
// advances before it (the frame widths of the font's ".tex" plus "InterChar"; a
// blank half the widest frame plus "InterChar"), and every pixel of the line is
// the atlas texel there over the clear colour. The "street" line is flipped in y
// as the screens show it: its glyphs, stored upside down, read upright.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/framework/param_file.h"
#include "tests/picture/test_picture_fixture.h"
#include "tests/scene/scene_window_fixture.h"
#include "tests/tools/game_data_fixture.h"

// The GL driver keeps allocations until exit; its leaks are not ours to report.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

// A font as its files hold it, read without the engine's font code.
struct AtlasFont {
  struct Glyph {
    uint32_t page;
    int x, y, w, h;
  };
  struct Page {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
  };
  std::vector<uint8_t> map;
  std::vector<Glyph> glyphs;
  std::vector<Page> pages;
  int widest = 0;

  const Glyph& For(uint8_t c) const {
    for (size_t i = 0; i < map.size() && i < glyphs.size(); ++i)
      if (map[i] == c) return glyphs[i];
    return glyphs[0];
  }
  uint32_t Texel(const Glyph& g, int x, int y) const {
    const Page& p = pages[g.page];
    return p.argb[(size_t)(g.y + y) * p.width + g.x + x];
  }
};

core_cParamNode* Child(core_cParamNode* node, const std::string& name) {
  core_cParamNode* child = node->GetChild();
  while (child && name != child->GetName()) child = child->GetNext();
  return child;
}

// The font of that label: its map from "Fontes.bin", its frames and pages from its ".tex".
void ReadFont(const std::string& label, AtlasFont* font) {
  core_cParamFile table(core_cString("Fontes.bin"), false);
  ASSERT_TRUE(table.IsValid());
  core_cParamNode* entry = table.GetTree()->GetChild();
  while (entry && label != entry->GetString("Label", "NULL")) entry = entry->GetNext();
  ASSERT_NE(nullptr, entry) << label;
  ASSERT_NE(nullptr, entry->GetChild());
  font->map.assign(entry->GetChild()->GetData(), entry->GetChild()->GetData() + entry->GetChild()->GetDataSize());

  core_cParamFile tex(core_cString(entry->GetString("TexFile", "NULL")), false);
  ASSERT_TRUE(tex.IsValid()) << label;
  core_cParamNode* root = tex.GetTree();
  core_cParamNode* sprite = Child(root, "Sprite");
  ASSERT_NE(nullptr, sprite);
  const int frames = root->GetInt("NbSprites", 0);
  ASSERT_EQ(24u * frames, sprite->GetDataSize());
  for (int n = 0; n < frames; ++n) {
    const uint8_t* r = sprite->GetData() + 24 * n;
    const AtlasFont::Glyph g{word32(r) & 0xFFFF, (int)word32(r + 4), (int)word32(r + 8), (int)word16(r + 12),
                             (int)word16(r + 14)};
    font->glyphs.push_back(g);
    font->widest = std::max(font->widest, g.w);
  }
  core_cParamNode* gfx = Child(root, "GfxFile");
  for (int i = 0; i < root->GetInt("NbGfxFile", 1); ++i, gfx = gfx->GetNext()) {
    ASSERT_NE(nullptr, gfx);
    picPicture p{};
    ASSERT_EQ(1, picLoad(gfx->GetString("GfxFile", "NULL"), &p, picTargetArgb32, 0));
    AtlasFont::Page page;
    page.width = p.width, page.height = p.height;
    for (int t = 0; t < p.width * p.height; ++t) page.argb.push_back(word32(p.pixels + 4 * t));
    font->pages.push_back(page);
  }
}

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

    // Where each glyph must be: the advances of the characters before it.
    struct Placed {
      const AtlasFont::Glyph* glyph;
      int x;
    };
    std::vector<Placed> placed;
    int x = 0;
    for (char ch : line) {
      if (ch == ' ') {
        x += interChar + font.widest / 2;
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
  const int top = cases[3].y - t.h;
  std::vector<int> widths;
  for (int row = 0; row < t.h; ++row) {
    int ink = 0;
    for (int col = 0; col < t.w; ++col) ink += !Close(At(rgb, left + col, top + row), bg, 60);
    if (ink) widths.push_back(ink);
  }
  ASSERT_GT(widths.size(), 20u);
  const size_t n = widths.size();
  EXPECT_GT(widths[n / 8], 2 * widths[n - 1 - n / 8]) << "the bar above the stem";
}

}  // namespace
