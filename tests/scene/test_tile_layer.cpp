// Cluster-map layers over the recording GL: block-map names, the window's
// cluster cells as it moves, tiles by position, the cluster pool's LRU, raw
// and packed clusters, page slots and texture coordinates, and files that
// break a rule.
#include <functional>
#include <string>
#include <vector>

#include "engine/framework/framework.h"
#include "engine/render/render_internal.h"
#include "tests/scene/tile_fixture.h"

namespace {

using tiletest::TileTest;
using tiletest::World;

class TileLayer : public TileTest {
 protected:
  void SetUp() override {
    TileTest::SetUp();
    savedTexture = core_gProfile.maxTextureSize;
    core_gProfile.maxTextureSize = 64;  // pages of 2 x 4 graphics clusters
  }
  void TearDown() override {
    core_gProfile.maxTextureSize = savedTexture;
    TileTest::TearDown();
  }

  // Writes the world "b": its own graphics (texture coordinates inset by half a
  // texel, where "a"'s are not) over the cluster file of "a", or no graphics file.
  void WriteSecondWorld(const World& w, bool graphics) {
    auto set = [](paramtest::Node& n, const std::string& key, const std::string& value) {
      for (auto& p : n.params)
        if (p.first == key) p.second = value;
    };
    paramtest::Node boo = w.Boo("b");
    set(boo, "ClusterFile", "a.lcf");
    if (!graphics) set(boo, "GfxFile", "NULL");
    paramtest::Node gcf = w.Gcf("b.pix");
    set(gcf, "UVOffset", "0.5");
    const std::string pixels = w.Pixels();
    WriteFile("b.boo", paramtest::File(boo));
    WriteFile("b.gcf", paramtest::File(gcf));
    WriteFile("b.pix", std::vector<uint8_t>(pixels.begin(), pixels.end()));
  }

  // The texture coordinate of the first vertex of the mesh of the cluster at
  // cell (cx, 0), once the window holds that cell.
  std::pair<float, float> FirstUV(pum_cClusterLayer* layer, int cx) {
    if (!Fill(layer, 64.0f * cx, 0, 64.0f * cx + 64, 64)) return {-1, -1};
    const pum_sLayerCluster* cluster = layer->GetClusterAt(cx, 0);
    if (!cluster || cluster->meshCount < 1) return {-1, -1};
    const kwMeshRec* mesh = kwMeshRec2D(cluster->meshes[0].meshSlot);
    if (!mesh || !mesh->vertices) return {-1, -1};
    const kwMeshVertex2D* v = reinterpret_cast<const kwMeshVertex2D*>(mesh->vertices);
    return {v->st[0][0], v->st[0][1]};
  }

  // What the layer's own graphics give the first tile of the cluster at cell (cx, 0).
  static std::pair<float, float> OwnUV(pum_cClusterLayer* layer, const World& w, int cx) {
    const float* uv = layer->GetGfxSet()->GetTileUV(w.clusters[cx][0]);
    return uv ? std::pair<float, float>{uv[0], uv[1]} : std::pair<float, float>{-2, -2};
  }
  int savedTexture = 0;
};

TEST_F(TileLayer, BlockMapsAreNamedInOrder) {
  World w;
  w.Grid(2, 2, 4);
  Write("t", w);
  pum_cClusterLayer* a = LayerOf(Start("t"));
  pum_cClusterLayer* b = LayerOf(Start("t"));
  ASSERT_TRUE(a && b);
  EXPECT_STREQ("Map00000000", a->GetMapName().GetText());
  EXPECT_STREQ("Map00000001", b->GetMapName().GetText());
  EXPECT_EQ(8, a->GetMapWidth());
  EXPECT_EQ(4, a->clusterSize);
  const pum_sRect& bounds = a->GetBounds();
  EXPECT_EQ(128.0f, bounds.x1);
  EXPECT_EQ(128.0f, bounds.y1);
}

TEST_F(TileLayer, TheWindowAcquiresWhatEntersAndReleasesWhatLeaves) {
  World w;
  w.nbLayerClusters = 12;
  w.Grid(6, 3, 18);  // every cell its own cluster; cells of 64 x 64 pixels
  Write("t", w);
  pum_cClusterLayer* layer = LayerOf(Start("t", "MaxLayerClusters=12"));
  ASSERT_NE(nullptr, layer);
  pum_cLayerClusterSet* set = layer->GetClusters();
  ASSERT_NE(nullptr, set);
  ASSERT_TRUE(Fill(layer, 0, 0, 128, 128));      // cells (0..1, 0..1)
  EXPECT_EQ(4u, set->acquired);
  EXPECT_EQ(0u, set->released);
  EXPECT_EQ(4u, set->unpacked);
  ASSERT_TRUE(Fill(layer, 0, 0, 128, 128));  // unmoved: nothing
  EXPECT_EQ(4u, set->acquired);
  EXPECT_EQ(0u, set->released);
  ASSERT_TRUE(Fill(layer, 64, 0, 192, 128));  // one cell right: column 2 in, column 0 out
  EXPECT_EQ(6u, set->acquired);
  EXPECT_EQ(2u, set->released);
  EXPECT_NE(nullptr, layer->GetClusterAt(2, 1));
  EXPECT_EQ(nullptr, layer->GetClusterAt(0, 3));  // outside the map
  // Back again: the released column is still pooled and is not unpacked again.
  ASSERT_TRUE(Fill(layer, 0, 0, 128, 128));
  EXPECT_EQ(8u, set->acquired);
  EXPECT_EQ(4u, set->released);
  EXPECT_EQ(6u, set->unpacked);
  EXPECT_EQ(0.0f, layer->visible[0]);
  EXPECT_EQ(128.0f, layer->visible[2]);
  // Far outside the map: the ranges are clamped, nothing beyond it is read.
  ASSERT_TRUE(Fill(layer, 5000, 5000, 9000, 9000));
  EXPECT_EQ(8u, set->released);
}

TEST_F(TileLayer, WindowEndsAreScaledTheSameWay) {
  World w;
  w.Grid(8, 2, 4);
  Write("t", w);
  pum_cClusterLayer* layer = LayerOf(Start("t"));
  ASSERT_TRUE(Fill(layer, 100, 0, 300, 10, 1000, 1000, 2.0f, 100.0f));
  EXPECT_EQ(0.0f, layer->visible[0]);
  EXPECT_EQ(100.0f, layer->visible[2]);
  // No parallax view (the layer is not on a coefficient node): nothing at all.
  pum_sRenderRecord record;
  record.localRect.Set(0, 0, 10, 10);
  const uint32_t before = layer->GetClusters()->acquired;
  EXPECT_FALSE(layer->FillRenderRecord(&record));
  EXPECT_EQ(before, layer->GetClusters()->acquired);
  EXPECT_NE(kwRecordClusterLayer, record.kind);
}

// The display list keeps one record for every node: a layer on a plain node
// drawn after one on a coefficient node must not see that node's parallax view.
TEST_F(TileLayer, ALayerOnAPlainNodeAfterACoefficientNodeFillsNothing) {
  World w;
  w.Grid(2, 2, 4);
  Write("t", w);
  pum_c2DLayerEx* task = Start("t");  // its layer on a coefficient node, depth 0
  ASSERT_NE(nullptr, LayerOf(task));
  pum_cBoundedNode* plain = list->CreateNode(0, 0, 0, 1.0f, 1.0f);
  list->GetDefaultRoot()->LinkChild(plain);
  // The same world's layer, so the camera sees it.
  pum_c2DLayer* resource = kwCreateLayerResource(list, "plain", &task->params);
  ASSERT_NE(nullptr, resource);
  ASSERT_EQ(128.0f, resource->GetBounds().x1);
  plain->SetAttachment(resource);
  plain->SetDepth(5);  // drawn after the layer task's node
  for (int frame = 0; frame < 2; ++frame) {
    display->Clear();
    DrawFrame();
    int layers = 0;
    for (const scenetest::Drawn& d : display->drawn) layers += d.kind == kwRecordClusterLayer;
    EXPECT_EQ(1, layers) << "frame " << frame << ": only the coefficient node's layer draws";
  }
}

// Two worlds naming one cluster file over graphics files of their own: each
// layer's meshes carry its own graphics' texture coordinates, before and after
// the first world goes.
TEST_F(TileLayer, WorldsSharingAClusterFileKeepTheirOwnGraphics) {
  World w;
  w.Grid(2, 1, 2);
  Write("a", w);
  WriteSecondWorld(w, true);
  pum_c2DLayerEx* first = Start("a");
  pum_cClusterLayer* a = LayerOf(first);
  pum_cClusterLayer* b = LayerOf(Start("b"));
  ASSERT_TRUE(a && b);
  ASSERT_NE(OwnUV(a, w, 0), OwnUV(b, w, 0)) << "the two graphics differ";
  EXPECT_EQ(OwnUV(a, w, 0), FirstUV(a, 0));
  EXPECT_EQ(OwnUV(b, w, 0), FirstUV(b, 0));
  first->Destroy();
  // A cluster entering the second world's view now builds its meshes.
  EXPECT_EQ(OwnUV(b, w, 1), FirstUV(b, 1));
  EXPECT_EQ(OwnUV(b, w, 0), FirstUV(b, 0));
}

// Without a graphics file each layer has graphics of its own that no cache
// shares: the set the two layers share keeps the graphics it builds from.
TEST_F(TileLayer, ASharedClusterSetOutlivesTheFirstLayersGraphics) {
  World w;
  w.Grid(2, 1, 2);
  Write("a", w);
  paramtest::Node boo = w.Boo("a");
  for (auto& p : boo.params)
    if (p.first == "GfxFile") p.second = "NULL";
  WriteFile("a.boo", paramtest::File(boo));
  WriteSecondWorld(w, false);
  pum_c2DLayerEx* first = Start("a");
  pum_cClusterLayer* a = LayerOf(first);
  pum_cClusterLayer* b = LayerOf(Start("b"));
  ASSERT_TRUE(a && b);
  ASSERT_NE(a->GetGfxSet(), b->GetGfxSet());
  ASSERT_TRUE(Fill(a, 0, 0, 64, 64));
  first->Destroy();
  pum_cLayerClusterSet* set = b->GetClusters();
  ASSERT_NE(nullptr, set);
  const uint32_t unpacked = set->unpacked;
  ASSERT_TRUE(Fill(b, 0, 0, 128, 64));
  EXPECT_EQ(unpacked + 1, set->unpacked) << "cluster 1 unpacked, and its meshes built";
  ASSERT_NE(nullptr, b->GetClusterAt(1, 0));
  EXPECT_EQ(0, b->GetClusterAt(1, 0)->meshCount) << "graphics without pages: nothing to draw";
}

// World a: ClusterFile "p|q.lcf" over GfxFile "r.gcf"; world b: ClusterFile "p"
// (read as "plcf") over GfxFile "q.lcf|r.gcf". Both pairs join into the same
// text with a '|': each world still gets its own clusters.
TEST_F(TileLayer, PairsOfNamesThatJoinAlikeKeepTheirOwnClusters) {
  struct Side {
    const char* base;
    const char* clusterFile;  // as the ".boo" names it
    const char* readAs;       // the file read for it
    const char* gfxFile;
    uint16_t word;  // every tile of its clusters
  } sides[] = {{"a", "p|q.lcf", "p|q.lcf", "r.gcf", 1 << 2}, {"b", "p", "plcf", "q.lcf|r.gcf", 6 << 2}};
  for (const Side& side : sides) {
    World w;
    w.Grid(2, 1, 2);
    for (auto& cluster : w.clusters) cluster.assign(cluster.size(), side.word);
    paramtest::Node boo = w.Boo(side.base);
    for (auto& p : boo.params) {
      if (p.first == "ClusterFile") p.second = side.clusterFile;
      if (p.first == "GfxFile") p.second = side.gfxFile;
    }
    const std::string pixels = w.Pixels();
    WriteFile(std::string(side.base) + ".boo", paramtest::File(boo));
    WriteFile(side.readAs, paramtest::File(w.Lcf()));
    WriteFile(side.gfxFile, paramtest::File(w.Gcf(std::string(side.base) + ".pix")));
    WriteFile(std::string(side.base) + ".pix", std::vector<uint8_t>(pixels.begin(), pixels.end()));
  }
  pum_cClusterLayer* a = LayerOf(Start("a"));
  pum_cClusterLayer* b = LayerOf(Start("b"));
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->GetClusters() && b->GetClusters());
  EXPECT_NE(a->GetClusters(), b->GetClusters());
  EXPECT_STRNE(a->GetClusters()->GetName().GetText(), b->GetClusters()->GetName().GetText());
  for (int i = 0; i < 2; ++i) {
    const uint16_t* word = (i == 0 ? a : b)->GetTileAt(1, 1);
    ASSERT_NE(nullptr, word) << sides[i].base;
    EXPECT_EQ(sides[i].word, *word) << "world " << sides[i].base << " draws its own clusters";
  }
  // The same two names again share the set.
  pum_cClusterLayer* again = LayerOf(Start("b"));
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(b->GetClusters(), again->GetClusters());
}

TEST_F(TileLayer, GetTileAtReadsTheCellsCluster) {
  World w;
  w.clusterSize = 16;
  w.Grid(3, 1, 3);
  w.clusters[2][2 * 16 + 3] = (uint16_t)((7 << 2) | 1);  // cell (2, 0), tile (3, 2)
  w.clusters[2][0] = 3;  // below 4: empty
  w.clusters[2][1] = 0xFFFF;  // 16383 << 2: empty
  Write("t", w);
  pum_cClusterLayer* layer = LayerOf(Start("t"));
  ASSERT_NE(nullptr, layer);
  const uint16_t* word = layer->GetTileAt(35, 2);
  ASSERT_NE(nullptr, word);
  EXPECT_EQ((7 << 2) | 1, *word);
  EXPECT_EQ(nullptr, layer->GetTileAt(32, 0));
  EXPECT_EQ(nullptr, layer->GetTileAt(33, 0));
  EXPECT_EQ(nullptr, layer->GetTileAt(48, 0));
  EXPECT_EQ(nullptr, layer->GetTileAt(-1, 0));
  ASSERT_NE(nullptr, layer->GetTileAt(17, 1));
  EXPECT_EQ(4 << 2, *layer->GetTileAt(17, 1));  // a packed cluster read without a slot
}

TEST_F(TileLayer, TwoSlotsAreReusedLeastRecentlyReleasedFirst) {
  World w;
  w.nbLayerClusters = 2;
  w.Grid(4, 1, 4);
  Write("t", w);
  pum_cLayerClusterSet* set = LayerOf(Start("t"))->GetClusters();
  ASSERT_EQ(2, set->GetPoolSize());
  set->Acquire(1);
  set->Acquire(2);
  const int slotOf1 = set->GetRecord(1)->slot;
  set->Release(1);
  set->Acquire(3);
  EXPECT_EQ(slotOf1, set->GetRecord(3)->slot);
  EXPECT_EQ(65535, set->GetRecord(1)->slot);
  EXPECT_EQ(3u, set->unpacked);
  set->Release(2);
  set->Acquire(2);  // released and taken back before its slot was reused
  EXPECT_EQ(3u, set->unpacked);
  set->Acquire(1);  // no slot free: refused, still readable
  EXPECT_EQ(65535, set->GetRecord(1)->slot);
  EXPECT_NE(nullptr, set->GetTile(1, 0, 0));
  ASSERT_FALSE(Reports().empty());
  EXPECT_EQ("Plus de cluster layer disponible...\n", Reports().back());
  set->Release(3);
  set->Release(1);  // held no slot: goes nowhere
  set->Acquire(1);
  EXPECT_EQ(slotOf1, set->GetRecord(1)->slot);
  EXPECT_EQ(4u, set->unpacked);
}

TEST_F(TileLayer, RawPackedAndBrokenClusters) {
  World w;
  w.Grid(4, 1, 4);
  w.packed = {false, true, false, true};
  // Cluster 2: exactly size² x 2 bytes is raw; cluster 3 packed but one word short.
  Write("t", w);
  {
    // Cut the last packed cluster short by one word.
    World cut = w;
    cut.clusters[3].pop_back();
    WriteFile("t.lcf", paramtest::File(cut.Lcf()));
  }
  pum_cLayerClusterSet* set = LayerOf(Start("t"))->GetClusters();
  ASSERT_EQ(4, set->GetClusterCount());
  EXPECT_EQ(32u, set->GetRecord(0)->size);
  for (int c : {0, 1, 2}) {
    SCOPED_TRACE(c);
    for (int i = 0; i < 16; ++i) {
      const uint16_t* word = set->GetTile(c, i % 4, i / 4);
      ASSERT_NE(nullptr, word);
      EXPECT_EQ(w.clusters[c][i], *word);
    }
  }
  for (int i = 0; i < 16; ++i) EXPECT_EQ(nullptr, set->GetTile(3, i % 4, i / 4));  // decoded short: empty
  EXPECT_EQ(nullptr, set->GetTile(4, 0, 0));
  EXPECT_EQ(nullptr, set->GetTile(0, 4, 0));
}

TEST_F(TileLayer, PagesSlotsAndTextureCoordinates) {
  World w;
  w.graphicsClusters = 4;
  w.nbVram = 4;
  w.Grid(2, 1, 2);
  Write("t", w);
  // "MaxVRamClusters" 0: every slot is filled at load.
  pum_cClusterLayer* layer = LayerOf(Start("t"));
  ASSERT_NE(nullptr, layer);
  const pum_cLayerGfxSet* gfx = static_cast<const pum_cLayerGfxSet*>(layer->GetGfx());
  ASSERT_NE(nullptr, gfx);
  EXPECT_EQ(4, gfx->GetSlotCount());
  EXPECT_EQ(4u, gfx->uploaded);
  EXPECT_EQ(1, gfx->GetPageCount());
  ASSERT_NE(nullptr, gfx->GetClusterSlot(0));
  EXPECT_GE(gfx->GetClusterSlot(0)->colour, 0);
  EXPECT_EQ(-1, gfx->GetClusterSlot(0)->alpha);
  EXPECT_EQ(nullptr, gfx->GetClusterSlot(1));
  EXPECT_EQ(0, gfx->GetPageOfTile(1));
  EXPECT_EQ(-1, gfx->GetPageOfTile(99));
  // Tile word 5: tile 1 flipped in x; slot 0 at (0, 0) of a 64 x 64 page.
  const float* uv = gfx->GetTileUV(5);
  ASSERT_NE(nullptr, uv);
  EXPECT_FLOAT_EQ(16.0f / 64, uv[0]);
  EXPECT_FLOAT_EQ(0.0f, uv[1]);
  EXPECT_FLOAT_EQ(0.0f, uv[2]);
  EXPECT_FLOAT_EQ(16.0f / 64, uv[3]);
  // Tile 4 (second of cluster 1): slot 1 at (32, 0), both flips.
  uv = gfx->GetTileUV((4 << 2) | 3);
  ASSERT_NE(nullptr, uv);
  EXPECT_FLOAT_EQ(64.0f / 64, uv[0]);
  EXPECT_FLOAT_EQ(16.0f / 64, uv[1]);
  EXPECT_FLOAT_EQ(48.0f / 64, uv[2]);
  EXPECT_FLOAT_EQ(0.0f, uv[3]);
  // The meshes of a pooled cluster: one page, six vertices a tile.
  ASSERT_TRUE(Fill(layer, 0, 0, 64, 64));
  const pum_sLayerCluster* cluster = layer->GetClusterAt(0, 0);
  ASSERT_NE(nullptr, cluster);
  ASSERT_EQ(1, cluster->meshCount);
  EXPECT_EQ(16 * 6, cluster->meshes[0].vertexCount);
  EXPECT_EQ(0, cluster->meshes[0].gfxSlot);
  EXPECT_GE(cluster->meshes[0].meshSlot, 0);
}

TEST_F(TileLayer, PageSlotsOnDemand) {
  World w;
  w.graphicsClusters = 4;
  w.Grid(4, 1, 4);  // cluster c uses graphics cluster c
  Write("t", w);
  pum_cClusterLayer* layer = LayerOf(Start("t", "MaxVRamClusters=3 MaxLayerClusters=4"));
  const pum_cLayerGfxSet* gfx = static_cast<const pum_cLayerGfxSet*>(layer->GetGfx());
  ASSERT_EQ(3, gfx->GetSlotCount());
  EXPECT_EQ(0u, gfx->uploaded);
  ASSERT_TRUE(Fill(layer, 0, 0, 128, 64));  // graphics clusters 0, 1
  EXPECT_EQ(2u, gfx->uploaded);
  ASSERT_TRUE(Fill(layer, 64, 0, 192, 64));  // 1 stays, 2 in, 0 out
  EXPECT_EQ(3u, gfx->uploaded);
  ASSERT_TRUE(Fill(layer, 0, 0, 128, 64));  // 0 again: still in its slot
  EXPECT_EQ(3u, gfx->uploaded);
  ASSERT_TRUE(Fill(layer, 128, 0, 256, 64));  // 3 takes the slot released first
  EXPECT_EQ(4u, gfx->uploaded);
}

// Textures of one name share a slot: the pages and the cache's empty textures
// take their "Tex%03d" names from one counter.
TEST_F(TileLayer, PagesAndCacheTexturesNeverShareAGeneratedName) {
  g_pumTextureNameCounter = 0;
  core_cParamList empty("Create=1 Width=64 Height=64");
  auto* cached = static_cast<pum_cGLTexture*>(display->CreateTexture("empty", &empty));
  ASSERT_NE(nullptr, cached);
  ASSERT_GE(cached->GetSlot(), 0);
  EXPECT_STREQ("Tex000", kwTextureGetRec(cached->GetSlot())->name);

  World w;
  w.Grid(2, 1, 2);
  Write("t", w);
  pum_cClusterLayer* layer = LayerOf(Start("t"));
  ASSERT_NE(nullptr, layer);
  const auto* gfx = static_cast<const pum_cLayerGfxSet*>(layer->GetGfx());
  ASSERT_EQ(1, gfx->GetPageCount());
  const int page = gfx->GetClusterSlot(0)->colour;
  ASSERT_GE(page, 0);
  EXPECT_NE(cached->GetSlot(), page);
  EXPECT_STREQ("Tex001", kwTextureGetRec(page)->name);
  EXPECT_EQ(1, kwTextureGetRec(cached->GetSlot())->useCount);
  EXPECT_EQ(1, kwTextureGetRec(page)->useCount);

  // The page took two names (colour and alpha): the next empty texture is past both.
  auto* next = static_cast<pum_cGLTexture*>(display->CreateTexture("next", &empty));
  ASSERT_NE(nullptr, next);
  EXPECT_STREQ("Tex003", kwTextureGetRec(next->GetSlot())->name);
  EXPECT_NE(page, next->GetSlot());
  next->Release();
  cached->Release();
}

// A tile whose graphics cluster was never given a page slot: the meshes leave it
// out, and the reason is reported once for the tile.
TEST_F(TileLayer, ATileWithoutItsGraphicsClusterIsReported) {
  World w;
  w.graphicsClusters = 4;
  w.Grid(2, 1, 2);
  w.gfxLists[0] = {1};  // cluster 0 draws graphics cluster 0 but lists 1
  Write("t", w);
  pum_cClusterLayer* layer = LayerOf(Start("t", "MaxVRamClusters=4"));
  ASSERT_NE(nullptr, layer);
  const auto* gfx = static_cast<const pum_cLayerGfxSet*>(layer->GetGfx());
  auto invalid = [&] {
    int n = 0;
    for (const std::string& r : Reports()) n += r == "Cluster GFX non valide...";
    return n;
  };
  ASSERT_TRUE(Fill(layer, 64, 0, 128, 64));  // cluster 1: its own graphics cluster, uploaded
  EXPECT_EQ(0, invalid());
  ASSERT_TRUE(Fill(layer, 0, 0, 64, 64));  // cluster 0: sixteen tiles of graphics cluster 0
  EXPECT_EQ(16, invalid());
  const pum_sLayerCluster* cluster = layer->GetClusterAt(0, 0);
  ASSERT_NE(nullptr, cluster);
  EXPECT_EQ(0, cluster->meshCount);
  EXPECT_EQ(-1, gfx->GetPageOfTile(1));
  EXPECT_EQ(-1, gfx->GetPageOfTile(99));  // not a tile of the index
  EXPECT_EQ(18, invalid());
  EXPECT_EQ(0, gfx->GetPageOfTile(3));  // graphics cluster 1 has its page
  EXPECT_EQ(18, invalid());
}

TEST_F(TileLayer, TileWorldWithoutMapDataAnswersZero) {
  core_cParamList none;
  auto* world = static_cast<pum_cGL2DWorld*>(list->CreateResource("world", "2DWorld", &none));
  ASSERT_NE(nullptr, world);
  ASSERT_TRUE(world->Load(&none));
  ASSERT_FALSE(Reports().empty());
  EXPECT_EQ("To do..", Reports().back());
  for (int layer : {0, 3, 9}) EXPECT_EQ(0, world->GetTile(layer, 41, 3));
  EXPECT_EQ(0, world->GetCellByte(1, 1));
  EXPECT_EQ(0u, world->GetCellBits(5, 5));
  EXPECT_EQ(0, world->GetBitGridCellSize());
  world->SetCellBits(7, 0, 0);
  EXPECT_EQ(0.0f, world->GetBounds().x1);
  world->SetGrid(40, 30, 1, 2, 0, false);
  EXPECT_EQ(640.0f, world->GetBounds().x1);
  EXPECT_EQ(480.0f, world->GetBounds().y1);
  world->SetGrid(40, 30, 1, 2, 0, true);  // a wrapping world is as large as it can be
  EXPECT_EQ(524272.0f, world->GetBounds().x1);
  EXPECT_EQ(524272.0f, world->GetBounds().y1);
  pum_sRenderRecord record;
  record.targetNumber = 0;
  EXPECT_TRUE(world->FillRenderRecord(&record));
  EXPECT_EQ(8, record.kind);
  world->viewMask = 2;
  record.kind = 0;
  EXPECT_FALSE(world->FillRenderRecord(&record));  // target 0 is not in the mask
  record.targetNumber = 1;
  EXPECT_TRUE(world->FillRenderRecord(&record));
}

// A world the display list makes over a map of the BigFile: its tiles, the
// atlas frames they show, and the cells a record hands the display system.
TEST_F(TileLayer, TheDisplayListMakesAWorldThatFillsItsCellsInView) {
  std::vector<kwBigFileEntry> entries;
  const std::string archive = dir + "/worlds.big";
  // Layer 0 of 4 x 2 tiles; layer 1 of 2 x 1 over its top left.
  ASSERT_TRUE(tiletest::UseWorldArchive(archive, "Hills", {{{1, 2, 0, 3}, {4, 0, 1, 2}}, {{0, 3}}}, entries));
  WritePicture("p.tga", 64, 16);
  WriteSimpleAtlas("tiles.tex", "p.tga",
                   {{0, 0, 0, 16, 16, 0, 0}, {0, 16, 0, 16, 16, 0, 0}, {0, 32, 0, 16, 16, 0, 0}, {0, 48, 0, 16, 16, 0, 0}});
  core_cParamList params("Map=Hills FrameSet=tiles.tex");
  pum_c2DWorld* made = list->Create2DWorld("hills", &params);
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(made, pum_cRasteriser::FindFactory("2DWorld")->Find("hills"));
  auto* world = static_cast<pum_cGL2DWorld*>(made);
  ASSERT_NE(nullptr, world->GetAtlas());
  ASSERT_EQ(2, world->GetLayerCount());
  EXPECT_EQ(4, world->widthTiles);
  EXPECT_EQ(2, world->heightTiles);
  EXPECT_EQ(64.0f, world->GetBounds().x1);
  EXPECT_EQ(2, world->GetTile(0, 1, 0));
  EXPECT_EQ(2, world->GetCellTile(0, 3, 1));
  EXPECT_EQ(3, world->GetCellTile(1, 1, 0));
  EXPECT_EQ(0, world->GetCellTile(1, 3, 0)) << "a world that does not wrap shows a layer once";
  EXPECT_EQ(0, world->GetCellTile(0, 4, 0));
  EXPECT_EQ(0, world->GetCellTile(2, 0, 0));
  EXPECT_EQ(world->GetAtlas()->GetFrame(3), world->GetTileFrame(4));
  EXPECT_EQ(nullptr, world->GetTileFrame(0));
  EXPECT_EQ(nullptr, world->GetTileFrame(5));

  struct Case {
    const char* what;
    bool parallax;
    float view[4];
    float scale;
    int32_t cells[4];
  } cases[] = {
      {"no parallax view: the whole world", false, {0, 0, 0, 0}, 1.0f, {0, 0, 3, 1}},
      {"a view over columns 1 and 2", true, {20, 0, 40, 10}, 1.0f, {1, 0, 2, 0}},
      {"a view past the world", true, {100, 100, 200, 200}, 1.0f, {0, 0, -1, -1}},
      {"a world drawn twice as large", true, {0, 0, 64, 32}, 2.0f, {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pum_sRenderRecord record;
    if (c.parallax) record.parallaxRect.Set(c.view[0], c.view[1], c.view[2], c.view[3]);
    record.localRect.Set(0, 0, 64 * c.scale, 32 * c.scale);
    record.worldScaleX = record.worldScaleY = c.scale;
    ASSERT_TRUE(world->FillRenderRecord(&record));
    EXPECT_EQ(kwRecordWorld, record.kind);
    EXPECT_EQ(world, record.world);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.cells[i], world->cells[i]) << i;
  }
  // Wrapping: the layers repeat, and the cells stop at 512 a side.
  world->SetGrid(4, 2, 1, 0, 0, true);
  EXPECT_EQ(3, world->GetCellTile(1, 3, 0));
  EXPECT_EQ(3, world->GetCellTile(1, 1, 7));
  pum_sRenderRecord record;
  ASSERT_TRUE(world->FillRenderRecord(&record));
  EXPECT_EQ(511, world->cells[2]);
  EXPECT_EQ(511, world->cells[3]);
  world->SetGrid(4, 2, 1, 0, 0, false);

  // Carried by a node, it reaches the display system.
  pum_cBoundedNode* node = list->CreateNode(0, 0, 0, 1.0f, 1.0f);
  list->GetDefaultRoot()->LinkChild(node);
  node->SetAttachment(world);
  display->Clear();
  DrawFrame();
  ASSERT_EQ(1u, display->drawn.size());
  EXPECT_EQ(kwRecordWorld, display->drawn[0].kind);
  EXPECT_EQ(world, display->drawn[0].world);
  // A world without a map or an atlas still fills its record, with nothing in it.
  core_cParamList none;
  pum_c2DWorld* bare = list->Create2DWorld("bare", &none);
  ASSERT_NE(nullptr, bare);
  EXPECT_EQ(0, static_cast<pum_cGL2DWorld*>(bare)->GetLayerCount());
  EXPECT_EQ(nullptr, static_cast<pum_cGL2DWorld*>(bare)->GetTileAtlas());
  bare->GetFactory()->DestroyResource(bare);
  node->DestroySelf();
  kwBigFileSetDirectory(nullptr, nullptr, 0);
}

// Files each breaking one rule: refused or bounded, never read out of bounds.
TEST_F(TileLayer, HostileFiles) {
  using paramtest::Data;
  using paramtest::N;
  struct Case {
    const char* what;
    std::function<void(World&, paramtest::Node& lcf, paramtest::Node& gcf)> spoil;
    bool clusters;  // the cluster set still loads
  };
  auto find = [](paramtest::Node& n, const std::string& name) -> paramtest::Node& {
    for (auto& c : n.children)
      if (c.name == name) return c;
    return n;
  };
  auto set = [](paramtest::Node& n, const std::string& key, const std::string& value) {
    for (auto& p : n.params)
      if (p.first == key) p.second = value;
  };
  const std::vector<Case> cases = {
      {"offset table not a multiple of 12", [&](World&, auto& l, auto&) { find(l, "ClusterOffsets").data.pop_back(); }, false},
      {"offset table of one record", [&](World&, auto& l, auto&) { find(l, "ClusterOffsets").data.resize(12); }, false},
      {"offset past the clusters", [&](World&, auto& l, auto&) { find(l, "ClusterOffsets").data[13] = 0x7F; }, false},
      {"descending offsets", [&](World&, auto& l, auto&) { find(l, "ClusterOffsets").data[24] = 0; find(l, "ClusterOffsets").data[12] = 64; }, false},
      {"list past the ids", [&](World&, auto& l, auto&) { find(l, "ClusterOffsets").data[4 + 12 * 4] = 99; }, false},
      {"cluster size 0", [&](World&, auto& l, auto&) { set(l, "SzCluster", "0"); }, false},
      {"cluster size 105", [&](World&, auto& l, auto&) { set(l, "SzCluster", "105"); }, false},
      {"no pool", [&](World&, auto& l, auto&) { set(l, "NbLayerClusters", "0"); }, false},
      {"no clusters chunk", [&](World&, auto& l, auto&) { find(l, "Clusters").name = "Other"; }, false},
      {"graphics tile beyond the index", [&](World& w, auto&, auto&) { w.clusters[0][0] = 400 << 2; }, true},
      {"graphics cluster beyond its table", [&](World& w, auto&, auto&) { w.gfxLists[0][0] = 300; }, true},
      {"pixels past the picture data", [&](World&, auto&, auto& g) { find(g, "ClustIndex").data[16 * 3 + 2] = 0x7F; }, true},
      {"cluster wider than a page", [&](World&, auto&, auto& g) { set(g, "ClusterWidth", "128"); }, true},
      {"tile wider than a cluster", [&](World&, auto&, auto& g) { set(g, "ClusterWidth", "8"); }, true},
      {"more slots than clusters", [&](World&, auto&, auto& g) { set(g, "NbVramClusters", "100000"); }, true},
      {"cells short of the map", [&](World& w, auto&, auto&) { w.cells.resize(2); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    w.Grid(4, 1, 4);
    paramtest::Node lcf = w.Lcf(), gcf = w.Gcf("t.pix");
    c.spoil(w, lcf, gcf);
    Write("t", w);
    if (std::string(c.what).find("graphics") == std::string::npos) WriteFile("t.lcf", paramtest::File(lcf));
    WriteFile("t.gcf", paramtest::File(gcf));
    pum_c2DLayerEx* task = Start("t");
    pum_cClusterLayer* layer = LayerOf(task);
    ASSERT_NE(nullptr, layer);
    for (int step = 0; step < 4; ++step) Fill(layer, 64.0f * step, 0, 64.0f * step + 128, 64);
    for (int x = -1; x < 20; ++x) layer->GetTileAt(x, 1);
    for (int x = 0; x < 5; ++x) layer->GetClusterAt(x, 0);
    if (!c.clusters) {
      ASSERT_NE(nullptr, layer->GetClusters());
      EXPECT_EQ(0, layer->GetClusters()->GetClusterCount());
    }
    task->Destroy();
  }
}

}  // namespace
