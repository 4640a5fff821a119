// atlas_builder: every frame of its sources is found texel for texel at its record,
// read back through the engine's parameter-file reader and picture library; the same
// inputs give the same bytes; every refusal names the source line and writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/framework/framework.h"
#include "engine/picture/picture.h"
#include "tests/framework/test_pack_helpers.h"
#include "tests/picture/test_picture_fixture.h"
#include "tests/tools/test_tools_helpers.h"
#include "tools/lib/tool_lib.h"

using toolstest::RunTool;

namespace {

// A texel that differs at every position and carries a changing alpha.
uint32_t PatternTexel(int x, int y, int seed) {
  // The remainder is 0 to 215, so alpha runs from 40 to 255 and is never zero: a pattern texel
  // can't be mistaken for an empty, fully transparent one.
  uint32_t a = (uint32_t)(40 + (x * 7 + y * 3 + seed) % 216);
  // Red follows the column and green the row. Both factors are odd, so neither repeats within 256
  // steps and a frame read one texel off is noticed. With x 3, y 4 and seed 1, alpha is 74, red
  // 16, green 37 and blue 7, giving 0x4A102507.
  return a << 24 | (uint32_t)((x * 5 + seed) & 255) << 16 | (uint32_t)((y * 9 + seed) & 255) << 8 |
         (uint32_t)((x ^ y) & 255);
}

// The seed shifts red and green, so two pictures built with different small seeds differ even at
// the same position, and a frame cut from the wrong picture fails the comparison.
tools::Image PatternImage(int w, int h, int seed) {
  tools::Image image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.At(x, y) = PatternTexel(x, y, seed);
  return image;
}

// An uncompressed 32-bit TGA, rows top down (descriptor 0x28).
std::vector<uint8_t> Tga(const tools::Image& image) {
  // The 18 header bytes start at zero, which already says no identification text, no colour map
  // and an origin of 0, 0. Only the fields that differ are set below.
  std::vector<uint8_t> out(18, 0);
  // Type 2 is uncompressed true colour.
  out[2] = 2;
  // Width and height are 16-bit, low byte first: 48 is stored as 48, 0. A side above 65535 would
  // lose its upper bits here.
  out[12] = (uint8_t)image.width;
  out[13] = (uint8_t)(image.width >> 8);
  out[14] = (uint8_t)image.height;
  out[15] = (uint8_t)(image.height >> 8);
  out[16] = 32;
  // Bit 5 puts the first row at the top and the low four bits announce 8 bits of alpha. Without
  // bit 5 a reader would take the rows bottom up and the picture would come out upside down.
  out[17] = 0x28;
  // Low byte first gives the blue, green, red, alpha order that TGA stores: 0x4A102507 becomes 07
  // 25 10 4A.
  for (uint32_t t : image.texels)
    for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(t >> (8 * i)));
  return out;
}

// A file that can't be opened gives an empty vector rather than an error, so a test that compares
// two files must first check that one of them isn't empty.
std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// Joins the bytes unsigned, then sign-extends: the two bytes FB FF make 0xFFFB, returned as -5. A
// caller that wants an unsigned 16-bit field has to cast the result back.
int32_t Le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= (uint32_t)p[i] << (8 * i);
  if (bytes == 2) return (int16_t)v;
  return (int32_t)v;
}

// One sprite record as stored in 24 bytes: file, x and y take four bytes each from offset 0, the
// sizes and the hot spot two bytes each from offset 12, and the tail four bytes at offset 20.
struct Record {
  int file, x, y, width, height, hotX, hotY;
  uint32_t tail;
};

// What the engine reads of a built atlas.
struct ReadAtlas {
  // Set only once the records and all pages have been read. Read returns early on trouble with the
  // other members partly filled, so they mean nothing while this is false.
  bool valid = false;
  int files = 0, sprites = 0, filter = -1;
  std::string intensity;
  std::vector<std::string> pageNames;
  std::vector<Record> records;
  std::vector<tools::Image> pages;
};

// Every test gets a folder of its own holding one PNG and one TGA, with the same pictures kept in
// memory as the reference. A test writes a source with Source, runs the tool with Build and takes
// the result back with Read.
class AtlasBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test goes on without the file
    // system that Read depends on.
    ASSERT_TRUE(packtest::StartFileSys());
    startPictureLibrary(1024, 1024, 4);
    // The sizes are picked up by the tests' numbers: 40x30 is no power of two, while 48x32 cuts
    // evenly into 3x2 cells of 16x16 but not into five columns.
    sheet_ = PatternImage(40, 30, 1);
    cells_ = PatternImage(48, 32, 2);
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(tools::EncodePng(sheet_, png, error)) << error;
    dir_.Write("sheet.png", png);
    dir_.Write("cells.tga", Tga(cells_));
  }
  void TearDown() override { kwFileSysShutdown(); }

  // The stream is a temporary, closed at the end of its statement, so the text is on disk before
  // the tool starts. A second call with the same name replaces the file. The refusal test relies
  // on the default name, since it looks for "atlas.txt" followed by the line number.
  std::string Source(const std::string& text, const std::string& name = "atlas.txt") {
    std::ofstream(dir_.Path() + "/" + name) << text;
    return dir_.Path() + "/" + name;
  }

  // The options are taken by value because the output and the source are appended to them, after
  // whatever the test gave.
  toolstest::Run Build(const std::string& source, const std::string& out, std::vector<std::string> options = {}) {
    options.insert(options.end(), {"-o", out, source});
    return RunTool(FENZO_ATLAS_BUILDER, options);
  }

  // Reads the ".tex" through the parameter-file reader and its pages through the
  // picture library.
  ReadAtlas Read(const std::string& texPath) {
    ReadAtlas atlas;
    core_cParamFile file(core_cString(texPath.c_str()), false);
    core_cParamNode* root = file.GetTree();
    if (!file.IsValid() || !root) return atlas;
    // The defaults are values that a good atlas doesn't hold, so a missing entry shows up as -1 or
    // "?" in the checks instead of passing for a real value.
    atlas.files = root->GetInt("NbGfxFile", -1);
    atlas.sprites = root->GetInt("NbSprites", -1);
    atlas.filter = root->GetInt("Filter", -1);
    atlas.intensity = root->GetString("Intensity", "?");
    // Finds the first page entry and then steps through its neighbours, so the page entries must
    // lie next to each other, in page order, for pageNames[n] to be page n.
    core_cParamNode* gfx = root->GetChild()->Find("GfxFile", false);
    for (int i = 0; gfx && i < atlas.files; ++i, gfx = gfx->GetNext())
      atlas.pageNames.push_back(gfx->GetString("GfxFile", "NULL"));
    core_cParamNode* sprite = root->GetChild()->Find("Sprite", false);
    // The data must be exactly 24 bytes for each sprite. A missing count also ends here: 24u times
    // -1 wraps to a huge number that no block of records matches.
    if (!sprite || sprite->GetDataSize() != 24u * atlas.sprites) return atlas;
    for (int i = 0; i < atlas.sprites; ++i) {
      const uint8_t* r = sprite->GetData() + 24 * i;
      // Width and height are cast back to unsigned, so a size above 32767 stays positive, while
      // the hot spot keeps its sign because it may lie outside the frame, as the -5 of the first
      // test does.
      atlas.records.push_back(Record{Le(r, 4), Le(r + 4, 4), Le(r + 8, 4), (uint16_t)Le(r + 12, 2),
                                     (uint16_t)Le(r + 14, 2), Le(r + 16, 2), Le(r + 18, 2), (uint32_t)Le(r + 20, 4)});
    }
    for (const std::string& name : atlas.pageNames) {
      picPicture picture = {};
      // Page names are stored without a folder, so they are looked up beside the atlas itself.
      const std::string path = tools::DirectoryOf(texPath) + name;
      if (!picLoad(path.c_str(), &picture, picTargetArgb32, picSourceByName)) return atlas;
      tools::Image page(picture.width, picture.height);
      // Copies the page in one piece, which takes the rows to be four bytes a texel with no gap
      // between them.
      std::memcpy(page.texels.data(), picture.pixels, page.texels.size() * 4);
      atlas.pages.push_back(std::move(page));
    }
    atlas.valid = true;
    return atlas;
  }

  tools::Image sheet_, cells_;
  packtest::TempDir dir_;
};

// One frame the atlas must hold: a rectangle of a source picture and the hot spot its record
// should carry. The image points at a member of the fixture, which outlives the table.
struct Expected {
  const tools::Image* image;
  int x, y, width, height, hotX, hotY;
};

// A power of two has a single bit set, which n - 1 clears: 64 & 63 is 0, while 48 & 47 is 32. The
// first test is needed because zero would pass the second.
bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Builds one source under several page layouts and checks each result in turn: the header, the
// page sizes, then each frame's record, texels, copied edges and distance from the frames before
// it.
TEST_F(AtlasBuilderTest, FramesAreFoundTexelForTexelAtTheirRecords) {
  const std::string source = Source(
      "# a PNG whole, a rectangle of it, and a TGA cut into cells\n"
      "Filter = 1\n"
      "Intensity = ALPHA\n"
      "frame sheet.png\n"
      "frame \"sheet.png\" 3 4 17 9 hot -5 70\n"
      "\n"
      "grid cells.tga 3 2 hot 2 3\n"
      "frame cells.tga 0 0 48 1   # a one-texel row\n"
      "grid cells.tga 2 1\n");
  // Frames in source order, grids row by row from the top left. A line without "hot" gets half its
  // size, rounded down: 40x30 gives 20, 15 and the 48x1 row gives 24, 0. The 3x2 grid makes cells
  // of 16x16, the 2x1 grid cells of 24x32.
  const std::vector<Expected> expected = {
      {&sheet_, 0, 0, 40, 30, 20, 15}, {&sheet_, 3, 4, 17, 9, -5, 70},  {&cells_, 0, 0, 16, 16, 2, 3},
      {&cells_, 16, 0, 16, 16, 2, 3},  {&cells_, 32, 0, 16, 16, 2, 3},  {&cells_, 0, 16, 16, 16, 2, 3},
      {&cells_, 16, 16, 16, 16, 2, 3}, {&cells_, 32, 16, 16, 16, 2, 3}, {&cells_, 0, 0, 48, 1, 24, 0},
      {&cells_, 0, 0, 24, 32, 12, 16}, {&cells_, 24, 0, 24, 32, 12, 16},
  };
  struct Layout {
    const char* label;
    std::vector<std::string> options;
    int padding;
    int maxPage;
    size_t minPages;
  };
  // The frames cover 1200 + 153 + 1536 + 48 + 1536 = 4473 texels, more than the 4096 of a 64x64
  // page, so the small layout needs at least two pages and the file number in the records is put
  // to use.
  const Layout layouts[] = {
      {"defaults", {}, 2, 1024, 1},
      {"small pages, no padding", {"--max-page", "64", "--padding", "0"}, 0, 64, 2},
      {"wide padding", {"--padding", "6"}, 6, 1024, 1},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.label);
    // All layouts write to the same path, each run replacing the atlas of the one before.
    const std::string out = dir_.Path() + "/out/cards.tex";
    std::filesystem::create_directories(dir_.Path() + "/out");
    auto run = Build(source, out, l.options);
    ASSERT_EQ(0, run.status) << run.output;
    ReadAtlas atlas = Read(out);
    ASSERT_TRUE(atlas.valid);
    EXPECT_EQ(1, atlas.filter);
    EXPECT_EQ("ALPHA", atlas.intensity);
    // Fatal, as are the next two, because the loops below index records, pageNames and pages by
    // these counts.
    ASSERT_EQ((int)expected.size(), atlas.sprites);
    ASSERT_GE(atlas.files, (int)l.minPages);
    ASSERT_EQ((size_t)atlas.files, atlas.pages.size());
    for (int n = 0; n < atlas.files; ++n) {
      EXPECT_EQ("cards_" + std::to_string(n) + ".png", atlas.pageNames[n]);
      EXPECT_TRUE(IsPowerOfTwo(atlas.pages[n].width) && atlas.pages[n].width <= l.maxPage);
      EXPECT_TRUE(IsPowerOfTwo(atlas.pages[n].height) && atlas.pages[n].height <= l.maxPage);
    }
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      const Expected& e = expected[i];
      const Record& r = atlas.records[i];
      ASSERT_LT(r.file, atlas.files);
      EXPECT_EQ(e.width, r.width);
      EXPECT_EQ(e.height, r.height);
      EXPECT_EQ(e.hotX, r.hotX);
      EXPECT_EQ(e.hotY, r.hotY);
      EXPECT_EQ(0u, r.tail);
      const tools::Image& page = atlas.pages[r.file];
      // The rectangle has to lie within its page before the loops read it, hence a fatal check.
      ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= page.width && r.y + r.height <= page.height);
      // Mismatches are counted and reported once. A misplaced 40x30 frame would otherwise print up
      // to 1200 failures.
      int wrong = 0;
      for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) wrong += page.At(r.x + x, r.y + y) != e.image->At(e.x + x, e.y + y);
      EXPECT_EQ(0, wrong);
      // Edge texels copied outward into half the padding (where the page goes on).
      const int spread = l.padding / 2;
      // Padding 2 gives one copied texel and padding 6 gives three; with padding 0 the loop
      // doesn't run. Two corners are sampled, the top left going left and up, the bottom right
      // going diagonally. A step that would leave the page is skipped, since a frame may touch the
      // page's edge.
      for (int d = 1; d <= spread; ++d) {
        if (r.x - d >= 0) {
          EXPECT_EQ(page.At(r.x, r.y), page.At(r.x - d, r.y));
        }
        if (r.y - d >= 0) {
          EXPECT_EQ(page.At(r.x, r.y), page.At(r.x, r.y - d));
        }
        const int right = r.x + r.width - 1, bottom = r.y + r.height - 1;
        if (right + d < page.width && bottom + d < page.height) {
          EXPECT_EQ(page.At(right, bottom), page.At(right + d, bottom + d));
        }
      }
      // Frames on one page stay the padding apart.
      for (size_t j = 0; j < i; ++j) {
        // Looking only at earlier frames meets each pair once.
        const Record& o = atlas.records[j];
        if (o.file != r.file) continue;
        // A gap along one axis is enough. With padding 2, a frame at x 0 that is 16 wide lets its
        // neighbour start at x 18 or later, whatever their rows.
        const bool apart = r.x >= o.x + o.width + l.padding || o.x >= r.x + r.width + l.padding ||
                           r.y >= o.y + o.height + l.padding || o.y >= r.y + r.height + l.padding;
        EXPECT_TRUE(apart) << "frames " << j << " and " << i;
      }
    }
  }
}

// Runs the tool twice on one source into two folders and compares the lists and the files byte for
// byte, then reads the dependency rule of the first run.
TEST_F(AtlasBuilderTest, SameInputsGiveTheSameBytes) {
  const std::string source =
      Source("frame sheet.png\ngrid cells.tga 3 2\nframe cells.tga\nframe sheet.png 1 1 5 5\n");
  std::filesystem::create_directories(dir_.Path() + "/a");
  std::filesystem::create_directories(dir_.Path() + "/b");
  std::vector<std::string> lists;
  for (const char* sub : {"a", "b"}) {
    const std::string out = dir_.Path() + "/" + sub + "/x.tex";
    // The output has the same file name in both folders, because the page names inside the atlas
    // are derived from it and would otherwise differ between the runs. Pages of 64 force more than
    // one: the frames cover 1200 + 1536 + 1536 + 25 = 4297 texels against 4096.
    auto run = Build(source, out, {"--max-page", "64", "--list", out + ".files", "--depfile", out + ".d"});
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<uint8_t> list = Bytes(out + ".files");
    lists.emplace_back(list.begin(), list.end());
  }
  // Pages first, the atlas last, every path listed relative to the list's folder, so that
  // the list reads the same wherever the build is.
  const std::string a = dir_.Path() + "/a/";
  EXPECT_EQ("x_0.png\nx_1.png\nx.tex\n", lists[0]);
  EXPECT_EQ(lists[0], lists[1]);
  for (const char* name : {"x.tex", "x_0.png", "x_1.png"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> first = Bytes(dir_.Path() + "/a/" + name);
    // Two missing files would both read as empty and compare equal, so the first must hold
    // something.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, Bytes(dir_.Path() + "/b/" + name));
  }
  EXPECT_FALSE(Exists(dir_.Path() + "/a/x_2.png"));
  // The dependency rule names the source and each picture once.
  const std::vector<uint8_t> dep = Bytes(dir_.Path() + "/a/x.tex.d");
  const std::string rule(dep.begin(), dep.end());
  // Position 0 means that the rule opens with the atlas path as its target, the colon following at
  // once.
  EXPECT_EQ(0u, rule.find(a + "x.tex:"));
  for (const std::string& input : {source, dir_.Path() + "/sheet.png", dir_.Path() + "/cells.tga"}) {
    // The second search starts one past the first hit and must find nothing. The source uses each
    // picture on two lines, so a rule with one name per line of the source would fail here.
    size_t at = rule.find(input);
    EXPECT_NE(std::string::npos, at) << input;
    EXPECT_EQ(std::string::npos, rule.find(input, at + 1)) << input;
  }
}

// Each bad source must end with status 1, name its line and leave no output, while a wrong command
// line must end with status 2.
TEST_F(AtlasBuilderTest, RefusesBadSourcesWithTheLine) {
  // Three bytes of text under a picture's name: the file exists, so the refusal has to come from
  // reading it.
  dir_.Write("text.png", {'n', 'o', 't'});
  std::string seventeen;
  for (int i = 0; i < 17; ++i) seventeen += "frame cells.tga 0 0 16 16\n";
  struct Case {
    const char* label;
    std::string text;
    std::vector<std::string> options;
    const char* message;
  };
  // Lines count from 1 and blank lines count too, as the case past the bottom shows. The
  // rectangles miss by one texel: 30 + 11 is 41 in a width of 40, and 25 + 6 is 31 in a height of
  // 30. In the case of the frame larger than a page, the grid before it takes frames 0 to 5, so
  // the sheet is frame 6.
  const Case cases[] = {
      {"missing picture", "frame sheet.png\nframe absent.png\n", {}, ":2: picture "},
      {"not a picture", "frame text.png\n", {}, ":1: picture "},
      {"rectangle past the right", "frame sheet.png 30 0 11 5\n", {}, ":1: rectangle 30 0 11 5 is outside"},
      {"rectangle past the bottom", "\nframe sheet.png 0 25 4 6\n", {}, ":2: rectangle 0 25 4 6 is outside"},
      {"empty rectangle", "frame sheet.png 0 0 0 5\n", {}, ":1: width \"0\""},
      {"negative corner", "frame sheet.png -1 0 5 5\n", {}, ":1: x \"-1\""},
      {"frame larger than a page", "grid cells.tga 3 2\nframe sheet.png\n", {"--max-page", "32"}, ":2: frame 6 (40x30) is larger"},
      {"17th page", seventeen, {"--max-page", "16", "--padding", "0"}, ":17: frame 16 needs a page past the 16th"},
      {"grid that does not cut", "grid cells.tga 5 2\n", {}, ":1: the picture (48x32) does not cut into 5x2"},
      {"bad hot spot", "frame sheet.png hot 1\n", {}, ":1: expected \"hot HX HY\""},
      {"hot spot past 16 bits", "frame sheet.png hot 40000 0\n", {}, ":1: hot spot x"},
      {"short rectangle", "frame sheet.png 1 2 3\n", {}, ":1: a rectangle is X Y W H"},
      {"unknown line", "frame sheet.png\nsprite x.png\n", {}, ":2: expected \"Filter =\""},
      {"filter twice", "Filter = 1\nFilter = 2\nframe sheet.png\n", {}, ":2: Filter given twice"},
      {"filter not a number", "Filter = soft\n", {}, ":1: Filter \"soft\""},
      {"unterminated quote", "frame \"sheet.png\n", {}, ":1: unterminated quoted text"},
      {"no frame", "# nothing\nFilter = 1\n", {}, ":2: the source lists no frame"},
  };
  const std::string out = dir_.Path() + "/bad.tex";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto run = Build(Source(c.text), out, c.options);
    EXPECT_EQ(1, run.status);
    // Each message begins with the colon, so this also proves that the line number directly
    // follows the source's name.
    EXPECT_NE(std::string::npos, run.output.find(std::string("atlas.txt") + c.message)) << run.output;
    // The cases share one output path that none of them may create, so a file left by any case
    // would fail this check in the cases after it as well.
    EXPECT_FALSE(Exists(out));
    EXPECT_FALSE(Exists(dir_.Path() + "/bad_0.png"));
  }
  const std::string source = Source("frame sheet.png\n");
  // In order: no output, no source, a page size that isn't a power of two, a padding below and one
  // above the accepted range, an unknown option, and two sources.
  const std::vector<std::vector<std::string>> usage = {
      {source},
      {"-o", out},
      {"--max-page", "1000", "-o", out, source},
      {"--padding", "-1", "-o", out, source},
      {"--padding", "65", "-o", out, source},
      {"-x", "-o", out, source},
      {"-o", out, source, source},
  };
  // Calls the tool directly, because Build would add the output and source that some of these
  // leave out.
  for (const auto& args : usage) EXPECT_EQ(2, RunTool(FENZO_ATLAS_BUILDER, args).status) << args[0];
  // A source that can't be found is a failure of the input, with status 1, not one of usage.
  EXPECT_EQ(1, Build(dir_.Path() + "/absent.txt", out).status);
  EXPECT_FALSE(Exists(out));
}

}  // namespace
