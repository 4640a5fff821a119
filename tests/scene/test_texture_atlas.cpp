// Texture atlases and frame sets: ".tex" files read through the data-file
// layer with their pictures loaded as real textures, atlases made from
// parameters, sharing through the atlas cache, frame selection and bounds,
// and hostile files that must load what is sound and never crash.
#include <sys/mman.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/scene/scene_fixture.h"

namespace {

using scenetest::AtlasTree;
using scenetest::SceneTest;
using scenetest::Sprite;
using scenetest::SpriteBytes;

// Each test writes pictures and ".tex" trees, has the display turn them into an atlas, and
// compares frame records and texture pairs with values worked out by hand. Frame sets are then
// made over atlases by name, and they reach the same atlas through the display's cache. Reference
// counts decide when atlases and textures leave their caches, so Load notes each atlas it returns
// and TearDown gives those references back before the display goes. Atlases that a test creates
// directly must be added to that list or released by the test.
class Atlas : public SceneTest {
 protected:
  pum_cTextureAtlas* Load(const char* name, const char* params = "") {
    core_cParamList list(params);
    auto* atlas = static_cast<pum_cTextureAtlas*>(display->CreateTextureAtlas(name, &list));
    // One entry is kept per call, even when the cache returns an atlas already listed, because
    // each call took its own reference.
    if (atlas) atlases.push_back(atlas);
    return atlas;
  }
  void TearDown() override {
    // This must come before the base TearDown, while the display and its texture manager still
    // exist.
    for (pum_cTextureAtlas* a : atlases) a->Release();
    SceneTest::TearDown();
  }
  std::vector<pum_cTextureAtlas*> atlases;
};

TEST_F(Atlas, TextureRectanglesFromTheFileAndFromParameters) {
  WritePicture("wide.tga", 256, 64);
  // A sprite is listed as file, x, y, width, height, hot spot x, hot spot y. The second one starts
  // at (32, 8), so its origin shows up in the coordinates.
  WriteSimpleAtlas("a.tex", "wide.tga", {{0, 0, 0, 32, 16, 0, 0}, {0, 32, 8, 16, 16, 0, 0}});
  pum_cTextureAtlas* atlas = Load("a.tex");
  ASSERT_EQ(2, atlas->GetFrameCount());
  const pum_sFrameRecord* f = atlas->GetFrame(0);
  // Coordinates from a file are pulled in by half a texel on each side: 0 + 0.5 and 32 - 0.5 over
  // 256 in u, 0 + 0.5 and 16 - 0.5 over 64 in v.
  EXPECT_FLOAT_EQ(0.5f / 256, f->uMin) << "half a texel in";
  EXPECT_FLOAT_EQ(31.5f / 256, f->uMax);
  EXPECT_FLOAT_EQ(0.5f / 64, f->vMin);
  EXPECT_FLOAT_EQ(15.5f / 64, f->vMax);
  EXPECT_EQ(0u, f->textureCode);
  EXPECT_FLOAT_EQ(32.5f / 256, atlas->GetFrame(1)->uMin);
  EXPECT_FLOAT_EQ(8.5f / 64, atlas->GetFrame(1)->vMin);
  ASSERT_NE(nullptr, atlas->GetTexturePair(0));
  // A slot of 0 or more means that the picture was really loaded; the pair alone does not show
  // that.
  EXPECT_GE(atlas->GetTexturePair(0)->colour->GetSlot(), 0);
  EXPECT_EQ(nullptr, atlas->GetTexturePair(0)->alpha);
  EXPECT_EQ(nullptr, atlas->GetTexturePair(1));

  // The same record in an atlas made from parameters: no inset.
  const std::string records = SpriteBytes({{0, 0, 0, 32, 16, 0, 0}});
  core_cParamList params("Create=1 Width=256 Height=64 NbSprites=1");
  // Only the address goes into the parameters, so records has to stay alive until the atlas has
  // been created.
  params.SetPointer("FrameInfos", records.data());
  auto* made = static_cast<pum_cTextureAtlas*>(display->CreateTextureAtlas("made", &params));
  atlases.push_back(made);
  ASSERT_EQ(1, made->GetFrameCount());
  EXPECT_FLOAT_EQ(0.0f, made->GetFrame(0)->uMin);
  // Without the inset the right edge is the full 32 / 256, against 31.5 / 256 for the same record
  // read from a file.
  EXPECT_FLOAT_EQ(32.0f / 256, made->GetFrame(0)->uMax);
  EXPECT_NE(nullptr, display->GetTextureMgr()->Find("madeGfx")) << "its texture is \"<name>Gfx\"";
}

TEST_F(Atlas, FrameRecordsAtAnAddressAboveFourGigabytes) {
  // Addresses travel as pointer-sized text: one past 32 bits must survive.
  void* want = reinterpret_cast<void*>(uintptr_t{0x7f1234560000});
  // The address is only a hint, as MAP_FIXED is not given, and the system may place the page
  // elsewhere. The check that follows makes sure that it still lies beyond 32 bits, without which
  // the test would prove nothing.
  void* page = mmap(want, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(MAP_FAILED, page);
  ASSERT_GT(reinterpret_cast<uintptr_t>(page), uintptr_t{0xFFFFFFFF});
  const std::string records = SpriteBytes({{0, 4, 0, 8, 8, 1, 2}, {0, 0, 0, 4, 4, 0, 0}});
  std::memcpy(page, records.data(), records.size());
  core_cParamList params("Create=1 Width=64 Height=64 NbSprites=2");
  params.SetPointer("FrameInfos", page);
  auto* made = static_cast<pum_cTextureAtlas*>(display->CreateTextureAtlas("high", &params));
  ASSERT_EQ(2, made->GetFrameCount());
  // The first record's own values come back, which can only happen if the whole address survived
  // its trip through text.
  EXPECT_EQ(8, made->GetFrame(0)->width);
  EXPECT_EQ(2, made->GetFrame(0)->hotSpotY);
  EXPECT_FLOAT_EQ(4.0f / 64, made->GetFrame(0)->uMin);
  // This atlas was not put on the fixture's list, so it is released here, before the page with its
  // source records is unmapped.
  made->Release();
  munmap(page, 4096);

  // Without "FrameInfos" there are no frames, whatever "NbSprites" says.
  EXPECT_EQ(0, Load("none", "Create=1 Width=64 Height=64 NbSprites=5")->GetFrameCount());
}

TEST_F(Atlas, CompanionAlphaPictures) {
  WritePicture("cards.tga", 16, 16);
  // One byte is no valid picture, so loading it fails, but its presence is enough to give the pair
  // an alpha texture.
  WriteFile("cards.bmp", {0});  // exists: that is all the look-up asks
  // This file is here to tempt the lookup: it shares its base name with "back.png", which must
  // still get no companion.
  WritePicture("back.tga", 16, 16);
  WriteAtlas("pair.tex", AtlasTree({{"NbGfxFile", "2"}, {"NbSprites", "0"}}, {"cards.pcx", "back.png"}, ""));
  pum_cTextureAtlas* atlas = Load("pair.tex");
  ASSERT_EQ(2, atlas->GetFileCount());
  // "cards.pcx" itself is never written. A missing picture leaves a texture object without a
  // loaded image, not a null pointer.
  EXPECT_NE(nullptr, atlas->GetTexturePair(0)->colour) << "a texture that failed to load is still one";
  EXPECT_NE(nullptr, atlas->GetTexturePair(0)->alpha) << "pcx takes the bmp beside it";
  EXPECT_NE(nullptr, display->GetTextureMgr()->Find("cards.bmp"));
  EXPECT_EQ(nullptr, atlas->GetTexturePair(1)->alpha) << "png takes none, even with a tga beside it";
}

TEST_F(Atlas, SharedThroughTheCacheAndUnloadedWithTheLastFrameSet) {
  WritePicture("p.tga", 32, 32);
  WriteSimpleAtlas("s.tex", "p.tga", {{0, 0, 0, 8, 8, 0, 0}});
  core_cParamList params("FrameSet=s.tex");
  pum_cFrameSetEx* one = list->CreateFrameSetEx("one", &params, false);
  pum_cFrameSetEx* two = list->CreateFrameSetEx("two", &params, false);
  EXPECT_EQ(one->GetAtlas(), two->GetAtlas());
  // Each frame set holds one reference to the shared atlas.
  EXPECT_EQ(2, one->GetAtlas()->GetRefCount());
  pum_cNamedRegistry* cache = display->GetCache(kwCacheTextureAtlases);
  pum_cNamedRegistry* textures = display->GetTextureMgr();
  EXPECT_EQ(1, textures->Count());
  // The AddRef and Release pair brings the frame set's count up and back down, which destroys it
  // and gives back its hold on the atlas.
  one->AddRef(list->GetDefaultRoot());
  one->Release();
  // The atlas stays cached because the second frame set still uses it; the same pair of calls on
  // that one empties the cache.
  EXPECT_EQ(1, cache->Count());
  two->AddRef(list->GetDefaultRoot());
  two->Release();
  EXPECT_EQ(0, cache->Count());
  EXPECT_EQ(0, textures->Count()) << "the atlas released its texture";

  // Shared finds the frame set of the name; otherwise each call makes one.
  pum_cFrameSetEx* first = list->CreateFrameSetEx("same", &params, true);
  EXPECT_EQ(first, list->CreateFrameSetEx("same", &params, true));
  pum_cFrameSetEx* other = list->CreateFrameSetEx("same", &params, false);
  EXPECT_NE(first, other);
  // The shared call returned first twice, but it is one object, so only two frame sets are
  // disposed of here.
  for (pum_cFrameSetEx* f : {first, other}) f->AddRef(list->GetDefaultRoot()), f->Release();
}

TEST_F(Atlas, SelectingFramesAndTheirBounds) {
  WritePicture("p.tga", 64, 64);
  std::vector<Sprite> sprites(5, Sprite{0, 0, 0, 10, 10, 0, 0});
  sprites[0] = {0, 0, 0, 32, 48, 16, 40};
  // A negative hot spot lies outside the picture, up and to the left, so the bounds start at
  // positive coordinates.
  sprites[3] = {0, 10, 10, 20, 6, -4, -3};
  WriteSimpleAtlas("f.tex", "p.tga", sprites);
  core_cParamList params("FrameSet=f.tex");
  pum_cFrameSetEx* frames = list->CreateFrameSetEx("f", &params, false);
  ASSERT_EQ(5, frames->GetFrameCount());
  // The bounds are the frame placed with its hot spot at the origin: x0 = -hotX, y0 = -hotY, then
  // width and height are added. For 32 by 48 with hot spot (16, 40) that gives -16, -40, 16, 8.
  struct Case {
    int select;
    int index, width, height, hotX, hotY;
    float x0, y0, x1, y1;
  } cases[] = {
      {0, 0, 32, 48, 16, 40, -16, -40, 16, 8},
      {3, 3, 20, 6, -4, -3, 4, 3, 24, 9},
      {7, 7, 32, 48, 16, 40, -16, -40, 16, 8},  // past the end: frame 0 shown, 7 kept
  };
  for (const Case& c : cases) {
    frames->SelectFrame(c.select);
    // The index asked for is kept even past the end, so GetFrameIndex may return a number that has
    // no frame; only the size and bounds fall back to frame 0.
    EXPECT_EQ(c.index, frames->GetFrameIndex());
    EXPECT_EQ(c.width, frames->GetFrameWidth());
    EXPECT_EQ(c.height, frames->GetFrameHeight());
    EXPECT_EQ(c.hotX, frames->GetHotSpotX());
    EXPECT_EQ(c.hotY, frames->GetHotSpotY());
    const pum_sRect& b = frames->GetBounds();
    EXPECT_TRUE(b.valid);
    EXPECT_EQ(c.x0, b.x0);
    EXPECT_EQ(c.y0, b.y0);
    EXPECT_EQ(c.x1, b.x1);
    EXPECT_EQ(c.y1, b.y1);
    // The corners are stored flat as x, y pairs, so entries 2 and 3 are the second corner, (x0,
    // y1).
    EXPECT_EQ(c.x0, b.corners[2]) << "corners (x0, y0), (x0, y1), (x1, y1), (x1, y0)";
    EXPECT_EQ(c.y1, b.corners[3]);
  }
  frames->AddRef(list->GetDefaultRoot());
  frames->Release();
}

// Files the reader must survive: what each leaves of the atlas.
TEST_F(Atlas, HostileFiles) {
  WritePicture("p.tga", 64, 64);
  WritePicture("q.tga", 32, 32);
  // Two good records serve most of the files, so where a count is wrong the expected number of
  // frames is what the data holds, here 2.
  const std::string two = SpriteBytes({{0, 0, 0, 8, 8, 0, 0}, {0, 8, 0, 8, 8, 0, 0}});
  const std::string sixteen = SpriteBytes(std::vector<Sprite>(16, Sprite{0, 0, 0, 4, 4, 0, 0}));
  std::vector<std::string> many(20, "p.tga");
  WriteFile("garbage.tex", {'n', 'o', 't', ' ', 'a', ' ', 't', 'r', 'e', 'e'});
  // Ten sprites are declared over data for two. The data wins, otherwise the reader would run past
  // its end.
  WriteAtlas("more_sprites_than_data.tex", AtlasTree({{"NbSprites", "10"}}, {"p.tga"}, two));
  WriteAtlas("negative_counts.tex", AtlasTree({{"NbSprites", "-3"}, {"NbGfxFile", "-1"}}, {"p.tga"}, two));
  // 99999999999 does not fit in 32 bits. The sixteen records still come through, since the data
  // sets the limit, and the two files counted are the nodes present rather than 70000.
  WriteAtlas("huge_counts.tex", AtlasTree({{"NbSprites", "99999999999"}, {"NbGfxFile", "70000"}}, {"p.tga"}, sixteen));
  WriteAtlas("no_sprite_node.tex", AtlasTree({{"NbSprites", "2"}}, {"p.tga"}, "", false));
  // Ten stray bytes are too few for a third record, so they are dropped although the count says 3.
  WriteAtlas("ragged_data.tex", AtlasTree({{"NbSprites", "3"}}, {"p.tga"}, two + std::string(10, 'x')));
  // Twenty picture nodes are both declared and present, yet 16 are kept: here an upper limit on
  // files applies and not the contents.
  WriteAtlas("seventeen_files.tex", AtlasTree({{"NbGfxFile", "20"}, {"NbSprites", "2"}}, many, two));
  WriteAtlas("fewer_files_than_said.tex", AtlasTree({{"NbGfxFile", "3"}, {"NbSprites", "2"}}, {"p.tga"}, two));
  WriteAtlas("no_files.tex", AtlasTree({{"NbGfxFile", "0"}, {"NbSprites", "2"}}, {"p.tga"}, two));
  // Without "NbGfxFile" a single file is read, even though a second picture node follows.
  WriteAtlas("no_count_one_file.tex", AtlasTree({{"NbSprites", "2"}}, {"p.tga", "q.tga"}, two));
  WriteAtlas("missing_picture.tex", AtlasTree({{"NbSprites", "2"}}, {"absent.tga"}, two));
  // One index is past the only file, the other has a bit set above the low 16. They are told apart
  // after the loop.
  WriteAtlas("bad_file_index.tex",
             AtlasTree({{"NbSprites", "2"}}, {"p.tga"}, SpriteBytes({{5, 0, 0, 8, 8, 0, 0}, {0x10000, 8, 0, 8, 8, 0, 0}})));
  // The origin sits at both ends of the 32-bit range and the size is at its 16-bit maximum, so
  // edge sums done in 32-bit integers would overflow. The coordinates must still come out finite.
  WriteAtlas("extreme_rectangle.tex",
             AtlasTree({{"NbSprites", "1"}}, {"p.tga"}, SpriteBytes({{0, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0xFFFF, 0xFFFF, -32768, 32767}})));
  struct Case {
    const char* file;
    int frames, files;
    bool firstFrameTextured;
  } cases[] = {
      {"absent.tex", 0, 0, false},
      {"garbage.tex", 0, 0, false},
      {"more_sprites_than_data.tex", 2, 1, true},
      {"negative_counts.tex", 0, 0, false},
      {"huge_counts.tex", 16, 2, true},
      {"no_sprite_node.tex", 0, 1, false},
      {"ragged_data.tex", 2, 1, true},
      {"seventeen_files.tex", 2, 16, true},
      {"fewer_files_than_said.tex", 2, 2, true},  // the nodes after "GfxFile" count, whatever their names
      {"no_files.tex", 2, 0, false},
      {"no_count_one_file.tex", 2, 1, true},
      {"missing_picture.tex", 2, 1, false},
      {"bad_file_index.tex", 2, 1, false},
      {"extreme_rectangle.tex", 1, 1, true},
  };
  for (const Case& c : cases) {
    pum_cTextureAtlas* atlas = Load(c.file);
    // Even an absent or unreadable file gives an atlas object, empty but usable.
    ASSERT_NE(nullptr, atlas) << c.file;
    EXPECT_EQ(c.frames, atlas->GetFrameCount()) << c.file;
    EXPECT_EQ(c.files, atlas->GetFileCount()) << c.file;
    for (int i = 0; i < atlas->GetFrameCount(); ++i) {
      const pum_sFrameRecord* f = atlas->GetFrame(i);
      // The file index is held above the low two bits of textureCode. An index without a pair
      // gives null, which the next line treats as untextured.
      const pum_sTexturePair* pair = atlas->GetTexturePair(static_cast<int>(f->textureCode >> 2));
      const bool textured = pair && pair->colour && pair->colour->GetSlot() >= 0;
      if (i == 0) {
        EXPECT_EQ(c.firstFrameTextured, textured) << c.file;
      }
      EXPECT_TRUE(std::isfinite(f->uMin) && std::isfinite(f->uMax) && std::isfinite(f->vMin) && std::isfinite(f->vMax));
      if (!textured) {
        EXPECT_EQ(0.0f, f->uMax) << c.file << " frame " << i << ": no texture, UVs 0";
      }
    }
    // A frame set over it: frame 0 when there is one, else no current frame.
    core_cParamList params;
    params.Set("FrameSet", c.file);
    pum_cFrameSetEx* frames = list->CreateFrameSetEx(c.file, &params, false);
    // Index 3 is past the end in every file here with one or two frames, and valid only in
    // "huge_counts.tex" with its 16, so this mostly exercises the fallback.
    frames->SelectFrame(3);
    EXPECT_EQ(3, frames->GetFrameIndex()) << c.file;
    EXPECT_EQ(c.frames > 0, frames->GetFrameRecord() != nullptr) << c.file;
    EXPECT_EQ(c.frames > 0, frames->GetBounds().valid != 0) << c.file;
    if (c.frames == 0) {
      // Without a current frame the getters return 0 rather than reading a record.
      EXPECT_EQ(0, frames->GetFrameWidth());
      EXPECT_EQ(0, frames->GetHotSpotX());
    }
    frames->AddRef(list->GetDefaultRoot());
    frames->Release();
  }
  pum_cTextureAtlas* badIndex = Load("bad_file_index.tex");
  EXPECT_EQ(kwFRAME_NO_TEXTURE, badIndex->GetFrame(0)->textureCode) << "file 5 of a one-file atlas";
  // 0x10000 & 0xFFFF is 0, so this frame is textured from the first file while frame 0 beside it
  // has no texture.
  EXPECT_EQ(0u, badIndex->GetFrame(1)->textureCode) << "0x10000: the low 16 bits name file 0";
}

TEST_F(Atlas, BatchStorageFromTheCreatingParameters) {
  WritePicture("p.tga", 16, 16);
  WriteSimpleAtlas("b.tex", "p.tga", {});
  EXPECT_EQ(0u, Load("b.tex")->GetVertexCount());
  // The atlas must leave the cache first. Otherwise the next Load would return the one already
  // made, and its new parameters would have no effect.
  display->GetCache(kwCacheTextureAtlases)->RemoveByName("b.tex");
  // The list is emptied so that TearDown does not release an atlas that has been removed by name.
  atlases.clear();
  pum_cTextureAtlas* batched = Load("b.tex", "NbVertex=100 NbMesh=4");
  EXPECT_EQ(100u, batched->GetVertexCount());
  EXPECT_EQ(4u, batched->GetMeshCount());
  display->GetCache(kwCacheTextureAtlases)->RemoveByName("b.tex");
  atlases.clear();
  // A vertex count too large for 32 bits gives no storage at all, neither a truncated count nor a
  // clamped one. This last atlas stays on the list and is released by TearDown.
  EXPECT_EQ(0u, Load("b.tex", "NbVertex=99999999999 NbMesh=4")->GetVertexCount()) << "refused";
}

}  // namespace
