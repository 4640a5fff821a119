// The game's atlases through the engine's own atlas reader, from the packs as the
// program mounts them: each ".tex" gives its frame count, every frame its size
// and a texture made from its page.
#include <string>

#include "engine/scene/scene.h"
#include "tests/scene/scene_fixture.h"
#include "tests/tools/game_data_fixture.h"
#include "tests/tools/game_sprites.h"

namespace {

class GameAtlasLoader : public scenetest::SceneTest {
 protected:
  GameAtlasLoader() { textureSlots = 64; }
  void SetUp() override {
    SceneTest::SetUp();
    // Pictures up to the target's largest texture, as start-up sizes the library.
    SetPictureSide(1024);
    MountGamePacks();
  }
  void TearDown() override {
    ExpectNoMiss();
    SceneTest::TearDown();
    kwFileSysShutdown();
  }
};

TEST_F(GameAtlasLoader, EveryAtlasLoadsWithItsFramesAndTextures) {
  for (const SpriteCase& c : kSprites) {
    const std::string tex = std::string(c.name) + ".tex";
    SCOPED_TRACE(tex);
    core_cParamList params("");
    auto* atlas = static_cast<pum_cTextureAtlas*>(display->CreateTextureAtlas(tex.c_str(), &params));
    ASSERT_NE(nullptr, atlas);
    EXPECT_EQ(c.frames, atlas->GetFrameCount());
    for (int n = 0; n < atlas->GetFrameCount(); ++n) {
      const pum_sFrameRecord* f = atlas->GetFrame(n);
      ASSERT_NE(nullptr, f) << n;
      EXPECT_EQ(c.width, f->width) << n;
      EXPECT_EQ(c.height, f->height) << n;
      ASSERT_NE(kwFRAME_NO_TEXTURE, f->textureCode) << "frame " << n << " has no texture";
      const pum_sTexturePair* pair = atlas->GetTexturePair(f->textureCode >> 2);
      ASSERT_NE(nullptr, pair) << n;
      ASSERT_NE(nullptr, pair->colour) << n;
      EXPECT_GE(pair->colour->GetSlot(), 0) << n;
      EXPECT_GT(f->uMax, f->uMin);
      EXPECT_GT(f->vMax, f->vMin);
    }
    atlas->Release();
  }
}

}  // namespace
