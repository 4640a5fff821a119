// font_builder: its font table and atlases read back through the engine's parameter-file
// reader and picture library; each glyph is FreeType's own drawing of the character the
// map names, placed as promised; the same inputs give the same bytes.
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <fstream>
#include <iterator>
#include <set>

#include "engine/framework/framework.h"
#include "engine/picture/picture.h"
#include "tests/framework/test_pack_helpers.h"
#include "tests/picture/test_picture_fixture.h"
#include "tests/tools/test_tools_helpers.h"
#include "tools/lib/tool_lib.h"

using toolstest::RunTool;

namespace {

// The faces come from the system's font folder, so the tests need these fonts installed; without
// them the tool's run fails and SetUp reports its output.
const std::string kFonts = "/usr/share/fonts/truetype/";
const std::string kLato = kFonts + "lato/Lato-Regular.ttf";
const std::string kLatoBold = kFonts + "lato/Lato-Bold.ttf";
// This face has no U+00AF, which makes it fit for two tests: with a fallback face the character is
// drawn from there, without one the font is refused.
const std::string kSketch = kFonts + "cabinsketch/CabinSketch-Bold.ttf";
const std::string kDejaVu = kFonts + "dejavu/DejaVuSans-Bold.ttf";
// The line height given in the font list and to Draw alike. The two must agree, since the drawings
// are compared row by row.
constexpr int kLine = 40;

// Every code CP1252 defines from 32 to 255, but 127.
std::vector<uint8_t> DefinedCodes() {
  // Six of the 224 codes from 32 to 255 are left out, so 218 remain.
  const std::set<int> unused = {127, 0x81, 0x8D, 0x8F, 0x90, 0x9D};
  std::vector<uint8_t> codes;
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
  for (int c = 32; c <= 255; ++c)
    if (!unused.count(c)) codes.push_back((uint8_t)c);
  return codes;
}

// Returns an empty vector when the file can't be opened, so callers check for that before
// comparing.
std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// FreeType drawing one character the way the builder promises: the face at the size whose
// ascent + descent (its horizontal header's) is the line (or `size`, that span then centred
// in the line), the baseline at the (baseline face's) share of ascent rounded, ink clipped
// to the advance and the line; coverage per texel.
struct Reference {
  // Stays -1 when the library, a face or the character fails to load. Callers compare it with the
  // frame's width or require it to be above zero, so a failed drawing can't pass as a match.
  int advance = -1;
  std::vector<uint8_t> coverage;
};

// The drawing and the baseline may come from different faces: a fallback character is scaled by
// its own face but stands on the baseline of the font's main face. A size of 0 means that the face
// fills the line.
Reference Draw(const std::string& path, uint32_t unicode, int line, const std::string& baselinePath, int size = 0) {
  const int span = size ? size : line;
  Reference ref;
  FT_Library library;
  if (FT_Init_FreeType(&library)) return ref;
  FT_Face face, baseFace;
  // The conditions are nested so that each failure releases just what was opened before it.
  if (FT_New_Face(library, path.c_str(), 0, &face) == 0) {
    if (FT_New_Face(library, baselinePath.c_str(), 0, &baseFace) == 0) {
      auto* baseHead = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(baseFace, FT_SFNT_HHEA));
      auto* ownHead = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
      // Descender is negative below the baseline, so subtracting it adds its depth: 800 and -200
      // make 1000 units.
      const long long units = (long long)baseHead->Ascender - baseHead->Descender;
      // Adding half the divisor rounds to the nearest texel in whole numbers. With Ascender 800
      // and Descender -200, a span of 40 gives 65000 / 2000 = 32. At size 30 in a line of 40, the
      // first term moves the glyph down 5 and the second gives 24, so the baseline is at row 29.
      const int baseline = (line - span) / 2 + (int)((2LL * span * baseHead->Ascender + units) / (2 * units));
      const long long own = (long long)ownHead->Ascender - ownHead->Descender;
      // FreeType is given the em size, not the ascent plus descent, so the span is scaled by their
      // ratio, in 64ths. An em of 1000 with a span of 1200 units gives 40 * 64 * 1000 / 1200 =
      // 2133, or about 33.3 texels. At 72 dots per inch a point is one texel, and the zero width
      // means the same as the height.
      FT_Set_Char_Size(face, 0, (FT_F26Dot6)(span * 64LL * face->units_per_EM / own), 72, 72);
      // A character that the face lacks doesn't fail here: FreeType loads glyph 0 in its place.
      // The caller must therefore name the face that really holds the character.
      if (FT_Load_Char(face, unicode, FT_LOAD_RENDER) == 0) {
        FT_GlyphSlot g = face->glyph;
        // The advance is in 64ths, and adding 32 before the shift rounds it to the nearest: 1000
        // becomes 1032 >> 6 = 16.
        ref.advance = (int)((g->advance.x + 32) >> 6);
        ref.coverage.assign((size_t)ref.advance * line, 0);
        for (int by = 0; by < (int)g->bitmap.rows; ++by)
          for (int bx = 0; bx < (int)g->bitmap.width; ++bx) {
            // bitmap_top counts upward from the baseline while rows count downward, hence the
            // subtraction. With the baseline at 32 and bitmap_top at 28, the bitmap's first row
            // lands on row 4 of the line.
            const int x = g->bitmap_left + bx, y = baseline - g->bitmap_top + by;
            // Ink may start left of the pen or run past the advance. It is dropped here, as it
            // would otherwise fall into a neighbouring row or outside the buffer.
            if (x >= 0 && x < ref.advance && y >= 0 && y < line)
              ref.coverage[(size_t)y * ref.advance + x] = g->bitmap.buffer[by * g->bitmap.pitch + bx];
          }
      }
      FT_Done_Face(baseFace);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return ref;
}

// One entry of the font table joined with the atlas it names. The map and the frames run in
// parallel: frames[i] shows the code map[i].
struct Font {
  std::string label, texFile;
  std::vector<uint8_t> map;
  int spaceWidth = -1;
  int sprites = 0, filter = -1;
  struct Frame {
    int page, x, y, width, height, hotX, hotY;
  };
  std::vector<Frame> frames;
  std::vector<tools::Image> pages;
};

// Two-byte values come back sign-extended, four-byte values as they are, so an unsigned 16-bit
// field needs masking by the caller.
int32_t Le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= (uint32_t)p[i] << (8 * i);
  return bytes == 2 ? (int32_t)(int16_t)v : (int32_t)v;
}

// The tool runs once for the whole suite, as drawing four fonts for each test would repeat the
// same work. The tests therefore share its output folder and only read it; those that need another
// run write to folders of their own.
class FontBuilderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new packtest::TempDir;
    // The whole chain is one statement, so the temporary stream is closed and the list is on disk
    // before the tool is run. The order of the lines matters: the tests reach the fonts as
    // fonts[0] to fonts[3].
    std::ofstream(dir_->Path() + "/fonts.txt")
        << "# four fonts of the test\n"
        << "font plain " << kLato << " " << kLine << "\n"
        << "\n"
        << "font framed " << kLatoBold << " " << kLine << " outline 3\n"
        << "font sketch " << kSketch << " " << kLine << " flip fallback " << kDejaVu << "\n"
        << "font small " << kLato << " " << kLine << " size 30\n";
    std::filesystem::create_directories(dir_->Path() + "/out");
    // The list is written beside the output folder, not in it, which is why its entries start with
    // "out/".
    run_ = new toolstest::Run(RunTool(FENZO_FONT_BUILDER, {"--list", dir_->Path() + "/out.files", "-o",
                                                            dir_->Path() + "/out", dir_->Path() + "/fonts.txt"}));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete dir_;
  }
  void SetUp() override {
    // Checked before each test, so a failed run stops every one of them with the tool's own output
    // as the reason.
    ASSERT_EQ(0, run_->status) << run_->output;
    ASSERT_TRUE(packtest::StartFileSys());
    startPictureLibrary(1024, 1024, 4);
  }
  void TearDown() override { kwFileSysShutdown(); }

  // An empty name gives the folder with its closing slash, the form ReadFonts needs because it
  // joins names by plain concatenation.
  static std::string Out(const std::string& name) { return dir_->Path() + "/out/" + name; }

  // The fonts of Fontes.bin with their atlases.
  std::vector<Font> ReadFonts(const std::string& dir) {
    std::vector<Font> fonts;
    core_cParamFile table(core_cString((dir + "Fontes.bin").c_str()), false);
    // Not a fatal check, because googletest allows those only in functions returning void. The
    // test for the tree below does the early return instead.
    EXPECT_TRUE(table.IsValid());
    if (!table.GetTree()) return fonts;
    const int count = table.GetTree()->GetInt("NbFonte", -1);
    core_cParamNode* node = table.GetTree()->GetChild();
    for (int i = 0; i < count && node; ++i, node = node->GetNext()) {
      Font font;
      font.label = node->GetString("Label", "NULL");
      font.texFile = node->GetString("TexFile", "NULL");
      font.spaceWidth = node->GetInt("SpaceWidth", -1);
      // The code map is the raw data of the entry's first child, one byte for each frame.
      if (node->GetChild() && node->GetChild()->GetData())
        font.map.assign(node->GetChild()->GetData(), node->GetChild()->GetData() + node->GetChild()->GetDataSize());
      core_cParamFile tex(core_cString((dir + font.texFile).c_str()), false);
      core_cParamNode* root = tex.GetTree();
      if (tex.IsValid() && root) {
        font.sprites = root->GetInt("NbSprites", -1);
        font.filter = root->GetInt("Filter", -1);
        core_cParamNode* sprite = root->GetChild()->Find("Sprite", false);
        // Stops at the last whole 24-byte record, so data too short for the stated count gives
        // fewer frames, which the comparison of map and frame counts then reveals.
        for (int f = 0; sprite && f < font.sprites && (uint32_t)(f + 1) * 24 <= sprite->GetDataSize(); ++f) {
          const uint8_t* r = sprite->GetData() + 24 * f;
          // The mask undoes the sign extension for the sizes: FF FF reads as -1 and becomes 65535.
          // The hot spot keeps its sign.
          font.frames.push_back(Font::Frame{Le(r, 4), Le(r + 4, 4), Le(r + 8, 4), Le(r + 12, 2) & 0xFFFF,
                                            Le(r + 14, 2) & 0xFFFF, Le(r + 16, 2), Le(r + 18, 2)});
        }
        core_cParamNode* gfx = root->GetChild()->Find("GfxFile", false);
        for (int p = 0; gfx && p < root->GetInt("NbGfxFile", 0); ++p, gfx = gfx->GetNext()) {
          picPicture picture = {};
          const std::string path = dir + gfx->GetString("GfxFile", "NULL");
          EXPECT_EQ(1, picLoad(path.c_str(), &picture, picTargetArgb32, picSourceByName)) << path;
          tools::Image page(picture.width, picture.height);
          std::memcpy(page.texels.data(), picture.pixels, page.texels.size() * 4);
          font.pages.push_back(std::move(page));
        }
      }
      fonts.push_back(std::move(font));
    }
    return fonts;
  }

  // Texel (x, y) of the frame showing code, as it lies in the atlas.
  static uint32_t Texel(const Font& font, uint8_t code, int x, int y) {
    // The position of the code in the map is the index of its frame. The code must be in the map:
    // for an absent one the search ends at the map's size, which is no frame.
    size_t i = std::find(font.map.begin(), font.map.end(), code) - font.map.begin();
    const Font::Frame& f = font.frames[i];
    return font.pages[f.page].At(f.x + x, f.y + y);
  }
  static const Font::Frame& FrameOf(const Font& font, uint8_t code) {
    return font.frames[std::find(font.map.begin(), font.map.end(), code) - font.map.begin()];
  }

  // Pointers, so that the folder is made when the suite starts and removed when it ends, not
  // during the program's static initialisation and exit.
  static packtest::TempDir* dir_;
  static toolstest::Run* run_;
};
packtest::TempDir* FontBuilderTest::dir_ = nullptr;
toolstest::Run* FontBuilderTest::run_ = nullptr;

// The frame index is found by searching the map, so each code must appear once and the map must be
// as long as the list of frames.
TEST_F(FontBuilderTest, MapsHoldEveryDefinedCodeOnceInFrameOrder) {
  const std::vector<Font> fonts = ReadFonts(Out(""));
  ASSERT_EQ(4u, fonts.size());
  const char* labels[] = {"plain", "framed", "sketch", "small"};
  for (size_t i = 0; i < fonts.size(); ++i) {
    const Font& font = fonts[i];
    SCOPED_TRACE(font.label);
    EXPECT_EQ(labels[i], font.label);
    EXPECT_EQ(font.label + ".tex", font.texFile);
    EXPECT_EQ(DefinedCodes(), font.map);  // 32 first, then code order: unique, non-zero, CP1252
    EXPECT_EQ(std::set<uint8_t>(font.map.begin(), font.map.end()).size(), font.map.size());
    EXPECT_EQ(0, std::count(font.map.begin(), font.map.end(), 0));
    EXPECT_EQ((int)font.map.size(), font.sprites);
    EXPECT_EQ(1, font.filter);
    ASSERT_EQ(font.map.size(), font.frames.size());
    for (const Font::Frame& f : font.frames) {
      // Every frame is as tall as the line, whatever the glyph, and has its hot spot at the top
      // left. The vertical place of a glyph is thus part of its picture.
      EXPECT_EQ(kLine, f.height);
      EXPECT_EQ(0, f.hotX);
      EXPECT_EQ(0, f.hotY);
    }
  }
}

// Compares chosen characters with a reference drawn here by FreeType, texel by texel, from plain
// letters to a flipped font, a fallback face and a reduced size.
TEST_F(FontBuilderTest, GlyphsAreFreeTypesOwnDrawingOfTheMappedCharacter) {
  const std::vector<Font> fonts = ReadFonts(Out(""));
  ASSERT_EQ(4u, fonts.size());
  struct Case {
    const char* label;
    size_t font;
    uint8_t code;
    std::string face;
    uint32_t unicode;
    bool flipped;
    // Differs from the face only for the fallback character, which must stand on the same baseline
    // as the rest of its font.
    std::string baselineFace;
    int size;  // of the face in the line; 0: the line's
  };
  // The code is the CP1252 byte and the number after the face is its Unicode value. They part
  // between 0x80 and 0x9F, as 0x80 and U+20AC do, and agree again at 0xE9, so a builder that used
  // the byte as the character would fail on the first kind.
  const Case cases[] = {
      {"A", 0, 'A', kLato, 'A', false, kLato, 0},
      {"g reaches below the baseline", 0, 'g', kLato, 'g', false, kLato, 0},
      {"0x80 is the euro sign", 0, 0x80, kLato, 0x20AC, false, kLato, 0},
      {"0x9C is oe", 0, 0x9C, kLato, 0x0153, false, kLato, 0},
      {"e acute", 0, 0xE9, kLato, 0xE9, false, kLato, 0},
      {"blank", 0, ' ', kLato, ' ', false, kLato, 0},
      {"flipped A", 2, 'A', kSketch, 'A', true, kSketch, 0},
      {"macron from the fallback face", 2, 0xAF, kDejaVu, 0xAF, true, kSketch, 0},
      {"a smaller face centred in the line", 3, 'g', kLato, 'g', false, kLato, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Font& font = fonts[c.font];
    const Reference ref = Draw(c.face, c.unicode, kLine, c.baselineFace, c.size);
    ASSERT_GT(ref.advance, 0);
    const Font::Frame& frame = FrameOf(font, c.code);
    // Fatal, because the loops read the frame by the reference's width.
    ASSERT_EQ(ref.advance, frame.width);
    int wrong = 0, ink = 0;
    for (int y = 0; y < kLine; ++y)
      for (int x = 0; x < ref.advance; ++x) {
        // A flipped font is stored bottom row first, so row 0 of the frame is compared with row 39
        // of the drawing.
        const uint32_t coverage = ref.coverage[(size_t)(c.flipped ? kLine - 1 - y : y) * ref.advance + x];
        ink += coverage > 0;
        // Coverage goes to alpha alone and the colour stays white: a coverage of 0x80 must be
        // 0x80FFFFFF, and an empty texel 0x00FFFFFF rather than zero.
        wrong += Texel(font, c.code, x, y) != (coverage << 24 | 0xFFFFFFu);
      }
    EXPECT_EQ(0, wrong);
    if (c.code != ' ') {
      // Two blank pictures would match as well, so a visible character must show some ink.
      EXPECT_GT(ink, 20);
    } else {
      EXPECT_EQ(0, ink);
      EXPECT_EQ(ref.advance, font.spaceWidth) << "the table gives the face's own space";
    }
  }
}

TEST_F(FontBuilderTest, OutlineIsADarkBorderUnderTheWhiteGlyph) {
  const std::vector<Font> fonts = ReadFonts(Out(""));
  ASSERT_EQ(4u, fonts.size());
  const Font& font = fonts[1];
  // Drawn without an outline, and the width must still match: the outline doesn't widen the
  // character's advance.
  const Reference ref = Draw(kLatoBold, 'A', kLine, kLatoBold);
  ASSERT_EQ(ref.advance, FrameOf(font, 'A').width);
  int border = 0, covered = 0, far = 0;
  for (int y = 0; y < kLine; ++y)
    for (int x = 0; x < ref.advance; ++x) {
      const uint32_t g = ref.coverage[(size_t)y * ref.advance + x];
      const uint32_t t = Texel(font, 'A', x, y), alpha = t >> 24, grey = t & 0xFF;
      // The border may add opacity but never take any from the glyph.
      EXPECT_GE(alpha, g);
      // Counts the fully covered texels that kept pure white, which a border drawn over the glyph
      // would have darkened.
      if (g == 255) covered += t == 0xFFFFFFFFu;
      if (g == 0 && alpha == 255 && grey == 0) ++border;
      // Four texels above the apex's row nothing is drawn.
      bool nearInk = false;
      // The outline is 3 wide, so a reach of 4 in each direction leaves one texel for its soft
      // edge. A texel with no ink in that 9x9 square must be fully transparent.
      for (int dy = -4; dy <= 4 && !nearInk; ++dy)
        for (int dx = -4; dx <= 4 && !nearInk; ++dx) {
          const int sx = x + dx, sy = y + dy;
          // The bounds come first, since the square reaches outside the drawing near its edges.
          nearInk = sx >= 0 && sy >= 0 && sx < ref.advance && sy < kLine && ref.coverage[(size_t)sy * ref.advance + sx];
        }
      if (!nearInk) far += alpha != 0;
    }
  EXPECT_GT(covered, 50);  // the glyph itself stays pure white
  EXPECT_GT(border, 50);   // a solid dark ring around it
  EXPECT_EQ(0, far);       // nothing beyond the outline
}

TEST_F(FontBuilderTest, SameInputsGiveTheSameBytes) {
  const std::vector<uint8_t> listed = Bytes(dir_->Path() + "/out.files");
  const std::string list(listed.begin(), listed.end());
  // Every font's atlas and pages, then the table last, relative to the list's folder.
  ASSERT_GT(list.size(), 15u);
  // The newline in front makes sure that a whole line is compared, not the end of a longer name.
  EXPECT_EQ("\nout/Fontes.bin\n", list.substr(list.size() - 16));
  for (const char* name : {"plain.tex", "framed.tex", "sketch.tex"})
    EXPECT_NE(std::string::npos, list.find("\nout/" + std::string(name) + "\n")) << name;
  EXPECT_EQ(0u, list.find("out/plain_0.png\n"));

  std::filesystem::create_directories(dir_->Path() + "/again");
  // Runs without a list this time, so the files to compare are taken from the first run's list.
  auto run = RunTool(FENZO_FONT_BUILDER, {"-o", dir_->Path() + "/again", dir_->Path() + "/fonts.txt"});
  ASSERT_EQ(0, run.status) << run.output;
  size_t files = 0;
  for (size_t at = 0; at < list.size();) {
    const size_t end = list.find('\n', at);
    const std::string path = dir_->Path() + "/" + list.substr(at, end - at);
    at = end + 1;
    SCOPED_TRACE(path);
    const std::vector<uint8_t> first = Bytes(path);
    ASSERT_FALSE(first.empty());
    // The listed path starts with "out/", so only its file name is used to find the twin in the
    // second folder.
    EXPECT_EQ(first, Bytes(dir_->Path() + "/again/" + tools::FileName(path)));
    ++files;
  }
  EXPECT_GE(files, 7u);
}

TEST_F(FontBuilderTest, RefusesBadSourcesWithTheLine) {
  struct Case {
    const char* label;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"missing face", "font a " + kLato + " 40\nfont b /absent.ttf 40\n", ":2: FreeType cannot read the face /absent.ttf"},
      {"not a face", "font a " + dir_->Path() + "/fonts.txt 40\n", ":1: FreeType cannot read the face"},
      {"character in no face", "font street " + kSketch + " 40\n", ":1: font street: U+00AF (code 0xAF) is in no face"},
      {"line height", "font a " + kLato + " 2\n", ":1: line height \"2\""},
      {"no line height", "font a " + kLato + "\n", ":1: expected \"font LABEL FACE"},
      {"outline without a width", "font a " + kLato + " 40 outline\n", ":1: unexpected \"outline\""},
      {"flip twice", "font a " + kLato + " 40 flip flip\n", ":1: unexpected \"flip\""},
      {"a face taller than the line", "font a " + kLato + " 40 size 41\n", ":1: size \"41\""},
      {"unknown word", "font a " + kLato + " 40 bold\n", ":1: unexpected \"bold\""},
      {"label twice", "font a " + kLato + " 40\nfont a " + kLato + " 40\n", ":2: label a given twice"},
      {"label with a path", "font ../a " + kLato + " 40\n", ":1: label ../a is not a file name"},
      {"not a font line", "glyph a\n", ":1: expected \"font\""},
      {"no font", "# nothing\n", ":1: the source lists no font"},
  };
  const std::string src = dir_->Path() + "/bad.txt";
  // A folder used by these cases alone, so that finding it empty proves that none of the runs
  // wrote to it.
  const std::string out = dir_->Path() + "/bad";
  std::filesystem::create_directories(out);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::ofstream(src) << c.text;
    auto run = RunTool(FENZO_FONT_BUILDER, {"-o", out, src});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.output.find("bad.txt" + std::string(c.message))) << run.output;
    EXPECT_TRUE(std::filesystem::is_empty(out));  // nothing written, not even the fonts before
  }
  // No output folder, no source and an unknown option are errors of usage, told apart from a bad
  // source by status 2.
  EXPECT_EQ(2, RunTool(FENZO_FONT_BUILDER, {src}).status);
  EXPECT_EQ(2, RunTool(FENZO_FONT_BUILDER, {"-o", out}).status);
  EXPECT_EQ(2, RunTool(FENZO_FONT_BUILDER, {"-x", "-o", out, src}).status);
}

}  // namespace
