// The game's fonts in the pack built into the program: the font table names the four
// fonts the screens ask for, each with its atlas, pages and a full character map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/framework/framework.h"
#include "tests/framework/test_pack_helpers.h"

namespace {

class GameFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(packtest::StartFileSys());
    kwPackSetEmbedded(kwEmbeddedPackData, kwEmbeddedPackSize);
    ASSERT_EQ(1, kwPackMountEmbedded());
  }
  void TearDown() override { kwFileSysShutdown(); }
};

TEST_F(GameFonts, TheBuiltInPackHoldsTheFourFontsWithTheirAtlases) {
  ASSERT_EQ(1, kwFileExists("Fontes.bin"));
  core_cParamFile table(core_cString("Fontes.bin"), false);
  ASSERT_TRUE(table.IsValid());
  core_cParamNode* root = table.GetTree();
  ASSERT_NE(nullptr, root);
  ASSERT_EQ(4, root->GetInt("NbFonte", 0));
  const char* labels[] = {"fira", "firaBold", "firaBlack", "street"};
  core_cParamNode* font = root->GetChild();
  for (const char* label : labels) {
    SCOPED_TRACE(label);
    ASSERT_NE(nullptr, font);
    EXPECT_STREQ(label, font->GetString("Label", "NULL"));
    const std::string texFile = font->GetString("TexFile", "NULL");
    ASSERT_NE(nullptr, font->GetChild());
    const uint32_t mapSize = font->GetChild()->GetDataSize();
    EXPECT_EQ(218u, mapSize);  // the blank and every defined code from 33 to 255 but 127

    core_cParamFile tex(core_cString(texFile.c_str()), false);
    ASSERT_TRUE(tex.IsValid()) << texFile;
    core_cParamNode* atlas = tex.GetTree();
    EXPECT_EQ((int)mapSize, atlas->GetInt("NbSprites", 0));
    const int pages = atlas->GetInt("NbGfxFile", 0);
    EXPECT_GE(pages, 1);
    core_cParamNode* gfx = atlas->GetChild()->Find("GfxFile", false);
    for (int p = 0; p < pages; ++p, gfx = gfx->GetNext()) {
      ASSERT_NE(nullptr, gfx);
      EXPECT_EQ(1, kwFileExists(gfx->GetString("GfxFile", "NULL"))) << gfx->GetString("GfxFile", "NULL");
    }
    // Every glyph is a line of 96 texels high.
    core_cParamNode* sprite = atlas->GetChild()->Find("Sprite", false);
    ASSERT_NE(nullptr, sprite);
    ASSERT_EQ(24u * mapSize, sprite->GetDataSize());
    for (uint32_t i = 0; i < mapSize; ++i) EXPECT_EQ(96, sprite->GetData()[24 * i + 14] | sprite->GetData()[24 * i + 15] << 8);
    font = font->GetNext();
  }
}

}  // namespace
