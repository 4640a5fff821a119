// The tools' LZSS packer against the engine's decoder (whatever an earlier call
// left in the ring), the BigFile directory it writes, the world-map source's
// errors, and sprite_builder's world-map mode.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/framework/framework.h"
#include "engine/scene/scene.h"
#include "tests/framework/test_pack_helpers.h"
#include "tests/tools/test_tools_helpers.h"
#include "tools/lib/tool_lib.h"

namespace {

// Checks the packing and archive code of the tools from both sides. Packed bytes go back through
// the engine's own decoder, and directory bytes are copied into the engine's entry structure and
// compared field by field. The world-map tests write small text sources to a temporary directory,
// first for the parser and the archive writer called directly, then for sprite_builder run as a
// program. Refused sources must give the expected message and leave no output behind.
std::vector<uint8_t> Unpack(const std::vector<uint8_t>& packed, size_t size) {
  // One byte more than expected: a decoder that runs on too far returns a longer result, and the
  // comparison fails instead of hiding it.
  std::vector<uint8_t> out(size + 1, 0xCD);
  const int written = kwLzssDecode(packed.data(), static_cast<int>(packed.size()), out.data(), static_cast<int>(out.size()));
  // A negative count becomes an empty result, which cannot equal data that has bytes in it.
  out.resize(written < 0 ? 0 : static_cast<size_t>(written));
  return out;
}

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(LzssPack, RoundTripsThroughTheEngineDecoder) {
  std::mt19937 random(20261219);
  std::vector<uint8_t> noise(20000), tiles;
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  // Pairs of 0 and 9 with a pair of 3s in place of pair 7 of each 40, so the stream repeats after
  // 80 bytes: bytes 14 and 15 are 3, byte 16 is 0 again.
  for (int i = 0; i < 30000; ++i) tiles.push_back(static_cast<uint8_t>((i / 2) % 40 == 7 ? 3 : (i % 2) * 9));
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    // True asks for less than half the size. False asks nothing more than the growth limit that
    // holds for the other cases too.
    bool shrinks;
  } cases[] = {
      {"empty", {}, false},
      {"one byte", {42}, false},
      {"blanks the ring starts with", std::vector<uint8_t>(100, ' '), true},
      {"a run copied over itself", std::vector<uint8_t>(5000, 0), true},
      {"text", Text("the tide goes out, the tide comes in; the tide goes out again."), false},
      {"noise", noise, false},
      {"a tile stream longer than the ring", tiles, true},
      {"matches at the ring's whole distance", [] {
         // Appending the first 100 bytes after 4095 others puts the earlier copy of each of them
         // exactly 4095 bytes back.
         std::vector<uint8_t> v = packtest::Pattern(4095, true, 7);
         std::vector<uint8_t> again(v.begin(), v.begin() + 100);
         v.insert(v.end(), again.begin(), again.end());
         return v;
       }(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> packed = tools::LzssPack(c.data);
    // Ring bytes from an earlier call must not matter.
    const std::vector<uint8_t> junk(3000, 0x5A);
    const std::vector<uint8_t> junkPacked = tools::LzssPack(junk);
    // This decode has to come right before the one under test, so that a ring kept between calls
    // would hold 0x5A where the blanks case expects spaces.
    EXPECT_EQ(junk, Unpack(junkPacked, junk.size()));
    EXPECT_EQ(c.data, Unpack(packed, c.data.size()));
    if (c.shrinks) {
      EXPECT_LT(packed.size() * 2, c.data.size());
    }
    // No input grows by more than its flag bytes.
    EXPECT_LE(packed.size(), c.data.size() + (c.data.size() + 7) / 8);
  }
}

TEST(BigFileWriter, DirectoryEntriesGiveEachItemsPlaceAndStorage) {
  std::vector<tools::BigFileItem> items(3);
  items[0] = {"first.bin", std::vector<uint8_t>(300, 'x'), true};
  items[1] = {"second.bin", Text("stored bytes"), false};
  // The longest name allowed, with no data, though packing is asked for.
  items[2] = {std::string(40, 'n'), std::vector<uint8_t>(), true};
  std::vector<uint8_t> archive, directory;
  std::string error;
  ASSERT_TRUE(tools::BuildBigFile(items, archive, directory, error)) << error;
  ASSERT_EQ(3 * sizeof(kwBigFileEntry), directory.size());
  std::vector<kwBigFileEntry> entries(3);
  // Copied rather than cast, as a byte vector promises no alignment for the entries.
  std::memcpy(entries.data(), directory.data(), directory.size());
  // The top byte holds the storage flag and the rest the offset, which is 0 for the first item.
  EXPECT_EQ(kwBIGFILE_LZSS << 24, entries[0].offsetAndFlag);
  EXPECT_EQ(300u, entries[0].size);
  // A stored item has flag 0, so the field is its bare offset: right after the first item's packed
  // bytes, with no padding.
  EXPECT_EQ(entries[0].packedSize, entries[1].offsetAndFlag);
  EXPECT_EQ(12u, entries[1].size);
  EXPECT_EQ(12u, entries[1].packedSize);
  EXPECT_EQ(0, std::memcmp(archive.data() + entries[1].offsetAndFlag, "stored bytes", 12));
  EXPECT_EQ(0, std::memcmp(entries[2].name, std::string(40, 'n').data(), 40));  // 40 characters, no NUL
  // The two items with data account for the whole archive, so the empty third one adds no bytes.
  EXPECT_EQ(archive.size(), entries[0].packedSize + 12u);

  // One character too few and one too many for the allowed range.
  for (const std::string& bad : {std::string(), std::string(41, 'n')}) {
    std::vector<tools::BigFileItem> one = {{bad, {1}, false}};
    EXPECT_FALSE(tools::BuildBigFile(one, archive, directory, error));
    EXPECT_NE(std::string::npos, error.find("1 to 40 characters"));
  }
}

TEST(WorldMapSource, ErrorsNameTheLineAndWhatIsWrong) {
  packtest::TempDir dir;
  // Lines are counted from 1, and a message is matched as a part of the error. Limits are tried
  // just outside their range: 65536 for a 16-bit tile, 33 bits per cell, or 4 in a grid of 2-bit
  // cells.
  struct Case {
    const char* source;
    const char* message;
  } cases[] = {
      {"layer 2 2\n", "maps.txt:1: \"layer\" before the first map"},
      {"map A\nmap A\n", "maps.txt:2: map \"A\" named twice"},
      {"map A zipped\n", "\"packed\" or \"stored\", not zipped"},
      {"map A\nlayer 2 2\nrow 1 2 3\n", "maps.txt:3: a row holds 2 tiles"},
      {"map A\nlayer 2 1\nrow 1 2\nrow 1 2\n", "more rows than the layer's height"},
      {"map A\nlayer 1 1\nrow 65536\n", "tile \"65536\" is not a whole number from 0 to 65535"},
      {"map A\nlayer 1 1\nlayer 1 1\nlayer 1 1\nlayer 1 1\nlayer 1 1\n", "maps.txt:6: at most 4 layers"},
      {"map A\nbitgrid 2 2 33 8\n", "bits per cell from 1 to 32"},
      {"map A\nbitgrid 2 2 4 0\n", "cell size from 1 to 255"},
      {"map A\nbitgrid 2 1 2 8\ncells 1 2 3\n", "more cells than the grid holds"},
      {"map A\nbitgrid 2 1 2 8\ncells 4\n", "cell value \"4\" is not a whole number from 0 to 3"},
      {"map A\nentry 2\nlayer 1 1\nattributes 1 2 3\n", "map A: a layer's attributes are not a whole number"},
      {"map A\nmapdata \"" "0123456789012345678901234567890123456789012345678901234567890123456789012345" "\"\n",
       "at most 75 characters"},
      {"map A\nwidth 3\n", "unknown keyword \"width\""},
      {"# nothing\n", "no map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string path = dir.Write("maps.txt", Text(c.source));
    std::vector<tools::WorldMapSource> maps;
    std::string error;
    EXPECT_FALSE(tools::ParseWorldMaps(path, maps, error));
    EXPECT_NE(std::string::npos, error.find(c.message)) << error;
    // The archive writer must refuse the same source, not just the parser.
    EXPECT_FALSE(tools::WriteWorldMapArchive(path, dir.Path() + "/out.big", dir.Path() + "/out.dir", error));
  }
  std::vector<uint8_t> unused;
  EXPECT_FALSE(tools::ReadFile(dir.Path() + "/out.big", unused));  // nothing half-written
}

TEST(SpriteBuilderMaps, WritesTheArchiveAndItsDirectoryOrNothing) {
  packtest::TempDir dir;
  // Moor gives one of its two rows and Fen none; both must still be accepted.
  const std::string source = dir.Write("maps.txt", Text("map Moor\nlayer 3 2 4\nrow 1 2 3\nmap Fen stored\nlayer 1 1\n"));
  // The directory's name comes from the output's: its last extension becomes .dir, or .dir is
  // added when there is none.
  struct Case {
    std::string output, directory;
  } cases[] = {{dir.Path() + "/world.big", dir.Path() + "/world.dir"},
               {dir.Path() + "/plain", dir.Path() + "/plain.dir"},
               {dir.Path() + "/two.dots.big", dir.Path() + "/two.dots.dir"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const toolstest::Run run = toolstest::RunTool(FENZO_SPRITE_BUILDER, {"map", source, c.output});
    ASSERT_EQ(0, run.status) << run.output;
    std::vector<uint8_t> archive, directory;
    ASSERT_TRUE(tools::ReadFile(c.output, archive));
    ASSERT_TRUE(tools::ReadFile(c.directory, directory));
    ASSERT_EQ(2 * sizeof(kwBigFileEntry), directory.size());
    kwBigFileEntry entries[2];
    std::memcpy(entries, directory.data(), directory.size());
    EXPECT_STREQ("Moor", entries[0].name);
    EXPECT_EQ(kwBIGFILE_LZSS, entries[0].offsetAndFlag >> 24);
    EXPECT_STREQ("Fen", entries[1].name);
    EXPECT_EQ(0u, entries[1].offsetAndFlag >> 24);
    // The stored map is the block itself: its one layer of 1 x 1 at the tile stream.
    const uint32_t at = entries[1].offsetAndFlag & kwBIGFILE_OFFSET_MASK;
    // Added in 64 bits, so that a bad offset and size cannot wrap round and pass.
    ASSERT_LE(at + uint64_t(entries[1].size), archive.size());
    const uint8_t* block = archive.data() + at;
    // The block holds the offset of its tile stream at kwWORLDMAP_TILES; the layer's two sides are
    // read from bytes 0 and 2 of that stream.
    const uint32_t tiles = packtest::Get32(std::vector<uint8_t>(block, block + entries[1].size), kwWORLDMAP_TILES);
    EXPECT_EQ(1, block[tiles]);
    EXPECT_EQ(1, block[tiles + 2]);
  }

  const std::string bad = dir.Write("bad.txt", Text("map A\nlayer 2 2\nrow 1\n"));
  const toolstest::Run run = toolstest::RunTool(FENZO_SPRITE_BUILDER, {"map", bad, dir.Path() + "/bad.big"});
  EXPECT_EQ(1, run.status);
  EXPECT_NE(std::string::npos, run.output.find("bad.txt:3: a row holds 2 tiles")) << run.output;
  std::vector<uint8_t> unused;
  // A failed run must leave neither the archive nor its directory.
  EXPECT_FALSE(tools::ReadFile(dir.Path() + "/bad.big", unused));
  EXPECT_FALSE(tools::ReadFile(dir.Path() + "/bad.dir", unused));
}

}  // namespace
