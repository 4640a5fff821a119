// The game's fonts as their files hold them, read without the engine's font
// code: the character map from "Fontes.bin", each glyph's frame from the font's
// ".tex", the pages decoded by the picture library (mounted packs, a started
// picture library).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/framework/framework.h"
#include "engine/picture/picture.h"
#include "tests/picture/test_picture_fixture.h"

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
  int spaceWidth = 0;  // the table's "SpaceWidth": what texts space words by

  const Glyph& For(uint8_t c) const {
    for (size_t i = 0; i < map.size() && i < glyphs.size(); ++i)
      if (map[i] == c) return glyphs[i];
    return glyphs[0];
  }
  uint32_t Texel(const Glyph& g, int x, int y) const {
    const Page& p = pages[g.page];
    return p.argb[(size_t)(g.y + y) * p.width + g.x + x];
  }
  // The texels of the glyph that show (alpha 16 or more) as a cell rectangle
  // [left, right) x [top, bottom); false for a blank glyph.
  bool Ink(const Glyph& g, int* left, int* top, int* right, int* bottom) const {
    *left = g.w, *top = g.h, *right = 0, *bottom = 0;
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x)
        if ((Texel(g, x, y) >> 24) >= 16)
          *left = std::min(*left, x), *right = std::max(*right, x + 1), *top = std::min(*top, y),
          *bottom = std::max(*bottom, y + 1);
    return *right > *left;
  }
};

inline core_cParamNode* FontFileChild(core_cParamNode* node, const std::string& name) {
  core_cParamNode* child = node->GetChild();
  while (child && name != child->GetName()) child = child->GetNext();
  return child;
}

// The font of that label: its map from "Fontes.bin", its frames and pages from its ".tex".
inline void ReadFont(const std::string& label, AtlasFont* font) {
  core_cParamFile table(core_cString("Fontes.bin"), false);
  ASSERT_TRUE(table.IsValid());
  core_cParamNode* entry = table.GetTree()->GetChild();
  while (entry && label != entry->GetString("Label", "NULL")) entry = entry->GetNext();
  ASSERT_NE(nullptr, entry) << label;
  ASSERT_NE(nullptr, entry->GetChild());
  font->map.assign(entry->GetChild()->GetData(), entry->GetChild()->GetData() + entry->GetChild()->GetDataSize());
  font->spaceWidth = entry->GetInt("SpaceWidth", 0);

  core_cParamFile tex(core_cString(entry->GetString("TexFile", "NULL")), false);
  ASSERT_TRUE(tex.IsValid()) << label;
  core_cParamNode* root = tex.GetTree();
  core_cParamNode* sprite = FontFileChild(root, "Sprite");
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
  core_cParamNode* gfx = FontFileChild(root, "GfxFile");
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

