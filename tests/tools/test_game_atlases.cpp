// The game's texture atlases as the program finds them in its packs: each ".tex"
// holds its sprite's frames at their size, on pages the engine's picture loader
// decodes, power-of-two sided up to 1024, every frame inside its page and apart
// from the others.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/framework/framework.h"
#include "engine/picture/picture.h"
#include "tests/picture/test_picture_fixture.h"
#include "tests/tools/game_data_fixture.h"
#include "tests/tools/game_sprites.h"

namespace {

struct Record {
  uint32_t page;
  int32_t x, y;
  uint16_t w, h;
  int16_t hotX, hotY;
};

Record ReadRecord(const uint8_t* p) {
  auto u32 = [&](int at) { return (uint32_t)p[at] | p[at + 1] << 8 | p[at + 2] << 16 | (uint32_t)p[at + 3] << 24; };
  auto u16 = [&](int at) { return (uint16_t)(p[at] | p[at + 1] << 8); };
  return {u32(0) & 0xFFFF, (int32_t)u32(4), (int32_t)u32(8), u16(12), u16(14), (int16_t)u16(16), (int16_t)u16(18)};
}

// The first child of the node with this name, as the atlas reader looks its nodes up.
core_cParamNode* Child(core_cParamNode* node, const std::string& name) {
  core_cParamNode* child = node->GetChild();
  while (child && name != child->GetName()) child = child->GetNext();
  return child;
}

bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

class GameAtlases : public GameData {
 protected:
  void SetUp() override {
    GameData::SetUp();
    startPictureLibrary(1024, 1024, 4);
  }
};

TEST_F(GameAtlases, EveryAtlasCutsItsPagesIntoItsFrames) {
  for (const SpriteCase& c : kSprites) {
    const std::string tex = std::string(c.name) + ".tex";
    SCOPED_TRACE(tex);
    core_cParamFile file;
    ASSERT_TRUE(file.Load(tex.c_str(), false));
    core_cParamNode* root = file.GetTree();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(c.frames, root->GetInt("NbSprites", 0));
    EXPECT_EQ(1, root->GetInt("Filter", 0));
    const int pages = root->GetInt("NbGfxFile", 1);
    ASSERT_GE(pages, 1);
    ASSERT_LE(pages, 16);

    // Pages: the "GfxFile" node and the siblings after it, as the atlas reader walks them.
    std::vector<std::pair<int, int>> sizes;
    core_cParamNode* node = Child(root, "GfxFile");
    for (int i = 0; i < pages; ++i, node = node ? node->GetNext() : nullptr) {
      ASSERT_NE(nullptr, node) << "page " << i;
      const std::string page = node->GetString("GfxFile", "NULL");
      picPicture p{};
      ASSERT_EQ(1, picLoad(page.c_str(), &p, picTargetArgb32, 0)) << page;
      EXPECT_TRUE(IsPowerOfTwo(p.width) && p.width <= 1024) << page << " " << p.width;
      EXPECT_TRUE(IsPowerOfTwo(p.height) && p.height <= 1024) << page << " " << p.height;
      sizes.push_back({p.width, p.height});
    }

    core_cParamNode* sprite = Child(root, "Sprite");
    ASSERT_NE(nullptr, sprite);
    ASSERT_EQ(24u * c.frames, sprite->GetDataSize());
    std::vector<Record> records;
    for (int n = 0; n < c.frames; ++n) records.push_back(ReadRecord(sprite->GetData() + 24 * n));
    for (int n = 0; n < c.frames; ++n) {
      const Record& r = records[n];
      SCOPED_TRACE("frame " + std::to_string(n));
      ASSERT_LT(r.page, sizes.size());
      EXPECT_EQ(c.width, r.w);
      EXPECT_EQ(c.height, r.h);
      EXPECT_EQ(c.width / 2, r.hotX);
      EXPECT_EQ(c.height / 2, r.hotY);
      EXPECT_GE(r.x, 0);
      EXPECT_GE(r.y, 0);
      EXPECT_LE(r.x + r.w, sizes[r.page].first);
      EXPECT_LE(r.y + r.h, sizes[r.page].second);
      for (int m = 0; m < n; ++m) {
        const Record& o = records[m];
        const bool apart = o.page != r.page || r.x + r.w <= o.x || o.x + o.w <= r.x || r.y + r.h <= o.y ||
                           o.y + o.h <= r.y;
        EXPECT_TRUE(apart) << "overlaps frame " << m;
      }
    }
  }
  EXPECT_EQ(0, kwFileMissCount());
}

}  // namespace
