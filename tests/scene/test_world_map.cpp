// Packed world maps: an archive sprite_builder writes read back through the
// world-map cache (stored and packed entries), the layers' queries and their
// wrap, the bit grid's cells, and hostile blocks refused whole (every query 0,
// the block freed).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/framework/framework.h"
#include "engine/render/render.h"
#include "engine/scene/world_map.h"
#include "tests/framework/test_pack_helpers.h"
#include "tests/tools/test_tools_helpers.h"

using namespace packtest;

namespace {

// Tile number of (x, y) in layer l of the test maps: every cell its own.
uint16_t TileOf(int l, int x, int y) { return static_cast<uint16_t>(l * 10000 + y * 100 + x); }

// Each number carries its own leading space, so the result can follow a keyword directly: "cells"
// + Numbers(3, f) gives "cells 0 7 14" for the bit grid's formula.
std::string Numbers(int count, int (*value)(int)) {
  std::string text;
  for (int i = 0; i < count; ++i) text += " " + std::to_string(value(i));
  return text;
}

// Two layers of 40 x 30 and 64 x 8, attribute entries of 3 bytes (3 in the
// first layer), a 5-bit grid of 7 x 3 cells of 16 pixels.
std::string MapSource(const std::string& entry, const char* storage) {
  std::string text = "map " + entry + " " + storage + "\nmapdata \"Hills Data\"\nentry 3\ngridvalue 513\ntable 9 8 7\n";
  const int sizes[2][2] = {{40, 30}, {64, 8}};
  for (int l = 0; l < 2; ++l) {
    text += "layer " + std::to_string(sizes[l][0]) + " " + std::to_string(sizes[l][1]) + "\n";
    for (int y = 0; y < sizes[l][1]; ++y) {
      text += "row";
      // Numbers stay distinct because x stays below 100: layer 0 ends at 2939, layer 1 runs from
      // 10000 to 10763, all within 16 bits. A read from the wrong cell or layer therefore shows up
      // as a wrong value.
      for (int x = 0; x < sizes[l][0]; ++x) text += " " + std::to_string(TileOf(l, x, y));
      text += "\n";
    }
  }
  // The first layer's attributes follow its layer line: 9 bytes, 3 entries.
  const size_t firstRows = text.find("layer 64");
  // Only the second layer's line matches "layer 64", so the text lands after the first layer's
  // rows and still belongs to that layer. Changing that layer's width means changing the search
  // string too.
  text.insert(firstRows, "attributes 11 12 13 14 15 16 17 18 19\n");
  text += "attributes 21 22 23\n";
  // 21 values for 7 x 3 cells, row by row. 7 shares no factor with 32, so all 21 differ and each
  // fits 5 bits; a cell read from the wrong position cannot match by chance.
  text += "bitgrid 7 3 5 16\ncells" + Numbers(21, [](int i) { return (i * 7) % 32; }) + "\n";
  return text;
}

// SetUp starts the file system and snapshots the heap. Archive tests go through WriteArchive and
// load maps by name; block tests take the bytes from SoundBlock, alter them if needed and hand
// them over with AttachCopy.
class WorldMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartFileSys());
    kwSetErrorHandler(RecordReport);
    Reports().clear();
    // Taken last, so that blocks allocated by starting the file system are not counted against the
    // test.
    core_MemGetStats(&heapBefore_);
  }
  void TearDown() override {
    // The engine keeps pointers to archive_ and entries_, so it must let go of them here, before
    // the fixture's members are destroyed.
    kwBigFileSetDirectory(nullptr, nullptr, 0);
    kwFileSysShutdown();
    kwSetErrorHandler(nullptr);
  }

  static std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, which callers notice by its size.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Writes the source and runs sprite_builder on it into `dir`: the archive's
  // path, its directory's entries in `entries`.
  static std::string Build(const TempDir& dir, const std::string& source, std::vector<kwBigFileEntry>& entries) {
    const std::string sourcePath = dir.Write("maps.txt", std::vector<uint8_t>(source.begin(), source.end()));
    const std::string archive = dir.Path() + "/maps.big";
    const toolstest::Run run = toolstest::RunTool(FENZO_SPRITE_BUILDER, {"map", sourcePath, archive});
    EXPECT_EQ(0, run.status) << run.output;
    const std::vector<uint8_t> directory = ReadAll(dir.Path() + "/maps.dir");
    EXPECT_EQ(0u, directory.size() % sizeof(kwBigFileEntry));
    entries.resize(directory.size() / sizeof(kwBigFileEntry));
    // The file's bytes are taken directly as kwBigFileEntry records, so the tool's output and the
    // engine's struct must share one layout. The guard keeps null pointers away from memcpy.
    if (!directory.empty()) std::memcpy(entries.data(), directory.data(), directory.size());
    return archive;
  }

  // Builds the archive and points the BigFile at it.
  void WriteArchive(const std::string& source) {
    archive_ = Build(dir_, source, entries_);
    // Points at fixture members rather than locals because the engine goes on reading them after
    // this returns.
    kwBigFileSetDirectory(archive_.c_str(), entries_.data(), static_cast<int>(entries_.size()));
  }

  // The block of the test map, as sprite_builder stores it in its archive.
  static std::vector<uint8_t> SoundBlock() {
    TempDir dir;
    std::vector<kwBigFileEntry> entries;
    const std::vector<uint8_t> archive = ReadAll(Build(dir, MapSource("Hills", "stored"), entries));
    // Widening the size to 64 bits keeps the sum from wrapping. A stored entry has a zero top
    // byte, so the whole word serves as the offset without masking.
    if (entries.size() != 1 || entries[0].offsetAndFlag + uint64_t(entries[0].size) > archive.size()) {
      // ADD_FAILURE is used because the ASSERT macros return void and cannot appear in a function
      // with a result. The empty block then makes the caller's own checks fail.
      ADD_FAILURE() << "no stored map in the archive";
      return {};
    }
    return std::vector<uint8_t>(archive.begin() + entries[0].offsetAndFlag,
                                archive.begin() + entries[0].offsetAndFlag + entries[0].size);
  }

  // A map holding a copy of the bytes.
  static bool AttachCopy(pum_cWorldMap& map, const std::vector<uint8_t>& bytes) {
    // The block comes from the engine's heap because the map takes it over and frees it, even when
    // Attach refuses it; nothing here releases it. At least one byte is requested so that the
    // empty case still has a real block to free.
    void* block = core_MemAlloc(bytes.size() ? bytes.size() : 1);
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    return map.Attach(block, static_cast<uint32_t>(bytes.size()));
  }

  static void ExpectEmpty(pum_cWorldMap& map) {
    EXPECT_FALSE(map.IsLoaded());
    EXPECT_EQ(0, map.GetLayerCount());
    EXPECT_EQ(nullptr, map.GetLayer(0));
    EXPECT_EQ(0, map.GetTile(0, 1, 1));
    EXPECT_EQ(0, map.GetAttribute(0, 1, 1));
    EXPECT_EQ(0u, map.GetCellBits(17, 17));
    // Takes cell indices, while GetCellBits takes pixels. Without a grid the call must simply do
    // nothing.
    map.SetCellBits(3, 1, 1);
    EXPECT_EQ(nullptr, map.GetBitGrid());
    EXPECT_EQ(0, map.GetBitGridCellSize());
    EXPECT_EQ(0, map.GetMaxWidth() + map.GetMaxHeight() + map.GetGridValue());
    EXPECT_EQ(nullptr, map.GetGridTable());
  }

  // Compares the number of used blocks with SetUp's snapshot. Call it only once every map of the
  // test is destroyed, since a live map may still hold its block.
  void ExpectHeapBack() {
    kwHeapStats now;
    core_MemGetStats(&now);
    EXPECT_EQ(heapBefore_.usedBlocks, now.usedBlocks);
  }

  TempDir dir_;
  std::string archive_;
  std::vector<kwBigFileEntry> entries_;
  kwHeapStats heapBefore_;
};

TEST_F(WorldMapTest, ArchiveEntriesReadBackStoredAndPackedThroughTheCache) {
  // Each "map" line starts a new entry, so the sources can be joined. Sea has no rows: the 7 after
  // its size fills all 300 x 200 cells, and with no storage word it is packed.
  WriteArchive(MapSource("Hills", "stored") + MapSource("Dales", "packed") + "map Sea\nlayer 300 200 7\n");
  ASSERT_EQ(3u, entries_.size());
  // The top byte of offsetAndFlag tells how the entry is stored; the low 24 bits are its offset.
  EXPECT_EQ(0u, entries_[0].offsetAndFlag >> 24);
  EXPECT_EQ(kwBIGFILE_LZSS, entries_[1].offsetAndFlag >> 24);
  EXPECT_LT(entries_[2].packedSize * 8, entries_[2].size);  // near the best LZSS can do

  pum_cWorldMapMgr cache;
  // The maker is static, shared by all caches, so it is cleared again at the end of the test.
  pum_cWorldMapMgr::SetMaker(pum_MakeWorldMap);
  // The entry was written as "Dales": asking for "DALES" shows that lookup ignores case. Both maps
  // have the same content, so one set of checks covers stored and packed.
  for (const char* name : {"Hills", "DALES"}) {
    SCOPED_TRACE(name);
    pum_cWorldMap* map = static_cast<pum_cWorldMap*>(cache.Create(name, nullptr));
    ASSERT_NE(nullptr, map);
    ASSERT_TRUE(map->IsLoaded());
    EXPECT_EQ(map, cache.Create(name, nullptr));  // shared by name
    EXPECT_EQ(2, map->GetLayerCount());
    // The two maxima come from different layers: width 64 from the second, height 30 from the
    // first.
    EXPECT_EQ(64, map->GetMaxWidth());
    EXPECT_EQ(30, map->GetMaxHeight());
    EXPECT_EQ(513, map->GetGridValue());
    EXPECT_STREQ("Hills Data", map->GetMapDataName().GetText());
    ASSERT_NE(nullptr, map->GetGridTable());
    EXPECT_EQ(9, map->GetGridTable()[0]);
    EXPECT_EQ(7, map->GetGridTable()[2]);
    EXPECT_EQ(TileOf(0, 1, 3), map->GetTile(0, 41, 3));
    EXPECT_EQ(TileOf(1, 63, 7), map->GetTile(1, 63, 7));
    EXPECT_EQ(5, map->GetBitsPerCell());
    // Pixel (16, 16) lies in cell (1, 1), index 1 * 7 + 1 = 8, which holds 56 % 32 = 24.
    EXPECT_EQ(uint32_t((8 * 7) % 32), map->GetCellBits(16, 16));
  }
  pum_cWorldMap* sea = static_cast<pum_cWorldMap*>(cache.Create("Sea", nullptr));
  ASSERT_NE(nullptr, sea);
  EXPECT_EQ(7, sea->GetTile(0, 299, 199));
  EXPECT_EQ(300, sea->GetMaxWidth());
  EXPECT_EQ(nullptr, sea->GetBitGrid());
  pum_cWorldMapMgr::SetMaker(nullptr);
}

TEST_F(WorldMapTest, MissingEntryGivesAnEmptyMap) {
  WriteArchive(MapSource("Hills", "packed"));
  {
    pum_cWorldMap map(nullptr, "Elsewhere", nullptr);
    ExpectEmpty(map);
    EXPECT_FALSE(map.Load());
  }
  // The inner scope has destroyed the map by now, so a block kept by the failed loads would show.
  ExpectHeapBack();
}

TEST_F(WorldMapTest, TilesWrapBothWaysAndAttributesFollowTheirEntries) {
  pum_cWorldMap map("direct");
  ASSERT_TRUE(AttachCopy(map, SoundBlock()));
  struct Case {
    // tileX and tileY are where x and y must land after wrapping. Negatives count back from the
    // far edge: -41 in a width of 40 gives 39. INT32_MIN leaves remainder -8 for both 40 and 30,
    // hence column 32 and row 22.
    int layer, x, y, tileX, tileY;
  } cases[] = {
      {0, 41, 3, 1, 3},    {0, 0, 0, 0, 0},      {0, -1, -1, 39, 29}, {0, -41, 30, 39, 0},
      {1, 64, 8, 0, 0},    {1, -65, -9, 63, 7},  {1, 2000000001, 5, 2000000001 % 64, 5},
      {0, INT32_MIN, INT32_MIN, 40 + INT32_MIN % 40, 30 + INT32_MIN % 30},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TileOf(c.layer, c.tileX, c.tileY), map.GetTile(c.layer, c.x, c.y))
        << c.layer << " " << c.x << " " << c.y;
  EXPECT_EQ(0, map.GetTile(2, 0, 0));
  EXPECT_EQ(0, map.GetTile(-1, 0, 0));

  // Three entries of 3 bytes: 9 bytes padded to 10, so the second layer's
  // count sits 12 bytes after the first's.
  const pum_sWorldLayer* first = map.GetLayer(0);
  const pum_sWorldLayer* second = map.GetLayer(1);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(3, first->attributeCount);
  EXPECT_EQ(1, second->attributeCount);
  // 9 attribute bytes, 1 of padding and the 2 bytes of the second layer's count.
  EXPECT_EQ(12, second->attributes - first->attributes);
  // The attribute is the byte at the tile number's position among the entries.
  EXPECT_EQ(11, map.GetAttribute(0, 0, 0));   // tile 0
  EXPECT_EQ(19, map.GetAttribute(0, 8, 0));   // tile 8, the last byte
  EXPECT_EQ(0, map.GetAttribute(0, 9, 0));    // tile 9: past the entries
  EXPECT_EQ(21, second->attributes[0]);
  EXPECT_EQ(0, map.GetAttribute(1, 0, 0));    // tile 10000: past its one entry
}

TEST_F(WorldMapTest, BitGridCellsReadAndWriteAcrossByteBoundaries) {
  pum_cWorldMap map("direct");
  ASSERT_TRUE(AttachCopy(map, SoundBlock()));
  ASSERT_NE(nullptr, map.GetBitGrid());
  EXPECT_EQ(7, map.GetBitGridWidth());
  EXPECT_EQ(3, map.GetBitGridHeight());
  EXPECT_EQ(16, map.GetBitGridCellSize());
  // Reads the last pixel column of each cell, so dividing by the cell size must round down: x = 15
  // is still cell 0.
  for (int cy = 0; cy < 3; ++cy)
    for (int cx = 0; cx < 7; ++cx)
      EXPECT_EQ(uint32_t(((cy * 7 + cx) * 7) % 32), map.GetCellBits(cx * 16 + 15, cy * 16)) << cx << " " << cy;
  EXPECT_EQ(0u, map.GetCellBits(7 * 16, 0));  // one column past
  EXPECT_EQ(0u, map.GetCellBits(0, 3 * 16));
  EXPECT_EQ(0u, map.GetCellBits(-1, 0));      // not cell 0 by truncation

  // 21 cells of 5 bits take 105 bits, which round up to 14 bytes. The header is included so that a
  // write landing before the cells is noticed as well.
  std::vector<uint8_t> before(map.GetBitGrid(), map.GetBitGrid() + kwBITGRID_HEADER_SIZE + 14);
  // Cell (7, 0) would have index 7, the same as cell (0, 1), so checking the index alone is not
  // enough; each coordinate needs its own check.
  const int outside[][2] = {{7, 0}, {0, 3}, {-1, 0}, {0, -1}};
  for (const auto& at : outside) map.SetCellBits(31, at[0], at[1]);
  EXPECT_EQ(before, std::vector<uint8_t>(map.GetBitGrid(), map.GetBitGrid() + before.size()));

  map.SetCellBits(0xFFFFFFE6u, 3, 1);  // only the low 5 bits: 6
  EXPECT_EQ(6u, map.GetCellBits(3 * 16, 16));
  // Cells 9, 10 and 11 all have bits in byte 6 (bits 48 to 55), so a write to cell 10 must merge
  // into that byte instead of replacing it.
  EXPECT_EQ(uint32_t((9 * 7) % 32), map.GetCellBits(2 * 16, 16));  // neighbours kept
  EXPECT_EQ(uint32_t((11 * 7) % 32), map.GetCellBits(4 * 16, 16));
}

TEST_F(WorldMapTest, HostileBlocksAreRefusedWhole) {
  const std::vector<uint8_t> sound = SoundBlock();
  // The offsets below are read from the header, so the block has to be longer than that.
  ASSERT_GT(sound.size(), kwWORLDMAP_HEADER_SIZE);
  const uint32_t size = static_cast<uint32_t>(sound.size());
  const uint32_t tiles = Get32(sound, kwWORLDMAP_TILES), attributes = Get32(sound, kwWORLDMAP_ATTRIBUTES);
  const uint32_t grid = Get32(sound, kwWORLDMAP_BIT_GRID);
  struct Case {
    const char* what;
    size_t at;
    int width;  // 1, 2 or 4 bytes; 0 cuts the block to `value` bytes
    uint32_t value;
  } cases[] = {
      {"five layers", kwWORLDMAP_LAYER_COUNT, 2, 5},
      {"tile stream past the block", kwWORLDMAP_TILES, 4, size},
      {"attribute stream past the block", kwWORLDMAP_ATTRIBUTES, 4, size - 1},
      {"first offset past the block", kwWORLDMAP_OFFSET_A, 4, size + 1},
      {"second offset past the block", kwWORLDMAP_OFFSET_B, 4, 0xFFFFFFFFu},
      {"grid table past the block", kwWORLDMAP_GRID_TABLE, 4, size + 100},
      {"bit grid past the block", kwWORLDMAP_BIT_GRID, 4, size - 4},
      {"tiles of a layer past the block", tiles, 2, 0xFFFF},
      {"attribute count past the block", attributes, 2, 0xFFFF},
      {"entry size past the block", kwWORLDMAP_ENTRY_SIZE, 4, 0x80000000u},
      {"cell size 0", grid + 5, 1, 0},
      {"no bits per cell", grid + 4, 1, 0},
      {"33 bits per cell", grid + 4, 1, 33},
      {"cells past the block", grid, 2, 0xFFFF},
      {"name not ended in 76 bytes", 0, 0, 0},
      {"shorter than the header", 0, 0, kwWORLDMAP_HEADER_SIZE - 1},
      {"last byte of the cells cut", 0, 0, size - 1},
      {"empty", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = sound;
    // This row is recognised by its text, because its zero width and value would otherwise cut the
    // block to nothing. Reword it in both places.
    if (std::strcmp(c.what, "name not ended in 76 bytes") == 0)
      std::memset(bytes.data(), 'A', kwWORLDMAP_NAME_SIZE);
    else if (c.width == 0)
      bytes.resize(c.value);
    // Writes the value low byte first, so 5 in two bytes becomes 05 00. A width of 0 writes
    // nothing.
    for (int i = 0; i < c.width; ++i) bytes[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
    pum_cWorldMap map("hostile");
    EXPECT_FALSE(AttachCopy(map, bytes));
    ExpectEmpty(map);
  }
  ExpectHeapBack();
}

TEST_F(WorldMapTest, BlocksWithoutLayersOrGridAreSound) {
  std::vector<uint8_t> bytes = SoundBlock();
  // A bit grid offset of 0 means that the map has no grid.
  Set32(bytes, kwWORLDMAP_BIT_GRID, 0);
  // The count is two bytes and was 2, so clearing the low byte makes it 0.
  bytes[kwWORLDMAP_LAYER_COUNT] = 0;
  pum_cWorldMap map("bare");
  ASSERT_TRUE(AttachCopy(map, bytes));
  EXPECT_EQ(0, map.GetLayerCount());
  EXPECT_EQ(0, map.GetMaxWidth());
  EXPECT_EQ(nullptr, map.GetBitGrid());
  EXPECT_EQ(0u, map.GetCellBits(0, 0));
  EXPECT_EQ(513, map.GetGridValue());

  // A layer of width 0 answers 0 without dividing by it.
  std::vector<uint8_t> flat = SoundBlock();
  const uint32_t tiles = Get32(flat, kwWORLDMAP_TILES);
  // The tile stream opens with the first layer's width in two bytes.
  flat[tiles] = flat[tiles + 1] = 0;
  pum_cWorldMap narrow("narrow");
  ASSERT_TRUE(AttachCopy(narrow, flat));
  EXPECT_EQ(0, narrow.GetTile(0, 5, 5));
  // Tile 0 has attribute 11 in this layer, so the lookup must refuse the empty layer itself and
  // not go on with the 0 that GetTile answers.
  EXPECT_EQ(0, narrow.GetAttribute(0, 5, 5));
}

}  // namespace
