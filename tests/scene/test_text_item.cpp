// Text items and the font table over small fonts of fake atlases: reading
// "Fontes.bin", font sets shared by label, and the layout (escapes, wrap,
// justification, gaps), with the faults a relayout must not have, and the four
// effects (lenses, ticker, reveal).
#include <cmath>
#include <string>
#include <vector>

#include "tests/scene/scene_fixture.h"

namespace {

using paramtest::Data;
using paramtest::N;
using scenetest::SceneTest;
using scenetest::Sprite;

// Glyph frames: ' ' 4 wide, 'A' 'B' 'C' '\\' 'x' 'y' 10, 'z' 1, 'W' 20 by 24,
// 0x80 10; 20 tall but 'W'.
const char kMap[] = {' ', 'A', 'B', 'C', '\\', 'x', 'y', 'z', 'W', '\x80'};

// A font atlas with known glyph sizes and a table of three fonts are written first, then a root
// task is made under which each text is created as a child. Texts find their fonts by label
// through the global font table, so the table has to be set before any text is made. The tests lay
// out a string with Rebuild and compare glyph positions, visibility, attachments or node counts
// with numbers worked out from the glyph sizes. The effects fixture further down builds on this
// one and steps a text frame by frame with Update.
class TextItem : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    kwRegisterBuiltinTaskClasses();
    kwRegisterSceneTaskClasses();
    WritePicture("glyphs.tga", 64, 64);
    std::vector<Sprite> sprites;
    for (int i = 0; i < 10; ++i) {
      // Index 7 is 'z', 1 wide, which gives odd line widths; index 8 is 'W', the widest and
      // tallest, which sets the font's line height of 24 and its default blank of 10.
      const uint16_t w = i == 0 ? 4 : i == 7 ? 1 : i == 8 ? 20 : 10;
      sprites.push_back({0, 0, 0, w, static_cast<uint16_t>(i == 8 ? 24 : 20), 3, 0});
    }
    WriteSimpleAtlas("font.tex", "glyphs.tga", sprites);
    // Dropping the last two frames leaves eight glyphs, without 'W' and 0x80. That puts "small"
    // below the nine glyphs at which glyph 0 takes over the metrics of glyph 8.
    sprites.resize(8);
    WriteSimpleAtlas("small.tex", "glyphs.tga", sprites);
    // "short" has a two-character map over the ten-frame atlas, so 'B' is glyph 0 and 'A' is glyph
    // 1, and other characters have no entry.
    WriteAtlas("Fontes.bin", N("Root", {{"NbFonte", "5"}},  // two more than there are
                               {N("F", {{"Label", "main"}, {"TexFile", "font.tex"}}, {Data("Map", std::string(kMap, 10))}),
                                N("F", {{"Label", "small"}, {"TexFile", "small.tex"}}, {Data("Map", std::string(kMap, 8))}),
                                N("F", {{"Label", "short"}, {"TexFile", "font.tex"}}, {Data("Map", "BA")})}));
    // The table is made global before the root task exists, so it is in place when the first text
    // looks up its font.
    table = new pum_cFontTable("Fontes.bin");
    kwSetFontTable(table);
    core_cParamList none;
    root = kwCreateTask("Root", "2DNode", &none);
    kwSetRootTask(root);
    root->Init(false);
  }
  void TearDown() override {
    // Teardown runs in reverse: the root is withdrawn and destroyed with its texts first, while
    // the font table is still there, then the table is withdrawn before it is deleted. The base
    // fixture goes last.
    kwSetRootTask(nullptr);
    root->Destroy();
    delete root;
    kwSetFontTable(nullptr);
    delete table;
    SceneTest::TearDown();
  }
  pum_c2DText* Text(const std::string& params) {
    core_cParamList list(params.c_str());
    // The parameters are one string of key=value pairs separated by blanks. The root owns the new
    // text, so tests need not destroy it themselves.
    return static_cast<pum_c2DText*>(root->CreateChild("t", "2DText", 1, &list, true, 0));
  }
  // (x, y) of each glyph in use.
  static std::vector<std::pair<int, int>> PlacesOf(pum_c2DText* t) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < t->GetGlyphCount(); ++i)
      out.push_back({static_cast<int>(t->GetGlyph(i)->x), static_cast<int>(t->GetGlyph(i)->y)});
    return out;
  }

  pum_cFontTable* table = nullptr;
  pum_cTask* root = nullptr;
};

using Places = std::vector<std::pair<int, int>>;

// The declared count of 5 is cut to the three font nodes found.
TEST_F(TextItem, TableReadsTheFontsPresent) {
  EXPECT_EQ(3, table->GetFontCount());
  EXPECT_STREQ("small.tex", table->GetEntry(1)->atlas.GetText());
  pum_cFontSet* a = kwGetFont("main", nullptr);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(a, kwGetFont("main", nullptr)) << "shared by label";
  // Each kwGetFont call adds a reference to the shared set, so two calls need the two Release
  // calls below.
  EXPECT_EQ(2, a->GetRefCount());
  EXPECT_EQ(10, a->GetGlyphCount());
  // Both maxima come from 'W', 20 by 24; the other glyphs are at most 10 wide and 20 tall.
  EXPECT_EQ(20, a->GetMaxWidth());
  EXPECT_EQ(24, a->GetHeight());
  EXPECT_EQ(nullptr, kwGetFont("nope", nullptr));
  a->Release();
  a->Release();
  pum_cFontTable empty("missing.bin");
  EXPECT_EQ(0, empty.GetFontCount());
  EXPECT_EQ(nullptr, empty.GetFontSet("main", nullptr));
}

TEST_F(TextItem, GlyphMetricsAndTheMap) {
  pum_cFontSet* f = kwGetFont("main", nullptr);
  // Frame 0 itself is only 4 wide. The 20 shows that the metrics of glyph 8, 'W', are used
  // instead, and every missing character inherits that width in the layout cases.
  EXPECT_EQ(20, f->GetFontFor(0)->GetFrameWidth()) << "glyph 0 takes glyph 8's metrics";
  EXPECT_EQ(f->GetFontFor('q'), f->GetFontFor(' ')) << "a missing character is glyph 0";
  // The atlas gives each glyph a hot spot of 3 in x, so the 0 seen here is the font set's doing
  // and not the file's.
  EXPECT_EQ(0, f->GetFontFor('A')->GetHotSpotX()) << "UseOffsetX 1";
  EXPECT_EQ(10, f->GetFontFor('\x80')->GetFrameWidth());
  pum_cFontSet* s = kwGetFont("small", nullptr);
  EXPECT_EQ(4, s->GetFontFor(0)->GetFrameWidth()) << "under 9 glyphs glyph 0 keeps its own";
  pum_cFontSet* m = kwGetFont("short", nullptr);
  // In the map "BA" the letter 'A' stands second, so it takes frame 1, not the frame that holds
  // 'A' in the full map.
  EXPECT_EQ(1, m->GetFontFor('A')->GetFrameIndex());
  EXPECT_EQ(m->GetFontFor(' '), m->GetFontFor('W')) << "beyond a short map: glyph 0";
  for (pum_cFontSet* x : {f, s, m}) x->Release();
}

TEST_F(TextItem, LayoutCases) {
  struct Case {
    const char* what;
    const char* params;
    const char* text;
    Places places;
    int wrapWidth;
  } cases[] = {
      {"left", "", "AB", {{0, 0}, {10, 0}}, 20},
      {"centre", "JustifyX=2", "AB", {{-10, 0}, {0, 0}}, 20},
      {"right", "JustifyX=1", "AB", {{-20, 0}, {-10, 0}}, 20},
      {"a word wider than the zone overflows on its own line", "TextZoneWidth=15 TextZoneHeight=100", "WW",
       {{0, 0}, {20, 0}}, 40},
      {"wraps before the word that does not fit", "TextZoneWidth=30 TextZoneHeight=100", "AB AB",
       {{0, 0}, {10, 0}, {0, 24}, {10, 24}}, 30},
      {"zone width 0 wraps only at an empty word", "TextZoneHeight=100", "AB  AB",
       {{0, 0}, {10, 0}, {10, 24}, {20, 24}}, 30},
      {"zone height 0 lays out one line", "TextZoneWidth=30", "AB AB", {{0, 0}, {10, 0}}, 30},
      {"\\n breaks and is not shown", "TextZoneHeight=100", "A\\nB", {{0, 0}, {0, 24}}, 10},
      {"a line-feed breaks too", "TextZoneHeight=100", "A\nB", {{0, 0}, {0, 24}}, 10},
      {"\\\\ shows one backslash", "", "A\\\\B", {{0, 0}, {10, 0}, {20, 0}}, 30},
      {"an underscore is a blank that never breaks", "TextZoneWidth=15 TextZoneHeight=100", "A_B",
       {{0, 0}, {20, 0}}, 30},
      {"a missing character shows glyph 0", "", "qA", {{0, 0}, {20, 0}}, 30},
      {"inter-char gap", "InterChar=2", "AB", {{0, 0}, {12, 0}}, 24},
      {"inter-line gap and middle placement", "TextZoneHeight=100 InterLine=6 JustifyY=2", "A\\nB",
       {{0, -18}, {0, 12}}, 10},
      {"bottom placement", "TextZoneHeight=100 JustifyY=0", "A\\nB", {{0, -24}, {0, 0}}, 10},
      {"a backslash before a digit naming no font shows it", "", "A\\3A", {{0, 0}, {10, 0}, {30, 0}}, 40},
  };
  // In the "A\\3A" case the backslash is dropped and the digit stays. As '3' is not in the map it
  // shows as glyph 0, 20 wide, so the places are 0, 10 and 30 and the width is 40.
  for (const Case& c : cases) {
    pum_c2DText* t = Text(std::string("Fnt=main ") + c.params);
    ASSERT_NE(nullptr, t);
    // Only the layout keys come with creation. The string goes in through Rebuild, so blanks and
    // line feeds reach the layout as they are.
    t->Rebuild(c.text, true, true);
    EXPECT_EQ(c.places, PlacesOf(t)) << c.what;
    EXPECT_EQ(c.wrapWidth, t->GetWrapWidth()) << c.what;
    t->Destroy();
  }
  // Ten letters of 10 and a 'z' of 1 make an odd width of 101, whose half is not whole.
  pum_c2DText* odd = Text("Fnt=main JustifyX=2 Text=AAAAAAAAAAz");
  ASSERT_EQ(11, odd->GetGlyphCount());
  EXPECT_EQ(101, odd->GetWrapWidth());
  // The cast cuts toward zero and would turn -50.5 into -50, so -51 can only appear if the layout
  // itself has already rounded down.
  EXPECT_EQ(-51, static_cast<int>(odd->GetGlyph(0)->x)) << "half of -101 rounded down";
}

TEST_F(TextItem, AFontsSpaceWidthSpacesItsWords) {
  // kMap has no terminating zero, so the length must be given.
  const std::string map(kMap, 10);
  // A null space leaves the key out altogether, which differs from a key whose value is refused,
  // although both end up at half the widest glyph.
  auto font = [&](const char* label, const char* space) {
    std::vector<std::pair<std::string, std::string>> keys = {{"Label", label}, {"TexFile", "font.tex"}};
    if (space) keys.push_back({"SpaceWidth", space});
    return N("F", keys, {Data("Map", map)});
  };
  WriteAtlas("Spaced.bin", N("Root", {{"NbFonte", "5"}},
                             {font("spaced", "6"), font("none", nullptr), font("negative", "-3"),
                              font("huge", "5000"), font("text", "wide")}));
  pum_cFontTable spaced("Spaced.bin");
  // The local table replaces the fixture's for this test, so labels such as "spaced" resolve here.
  kwSetFontTable(&spaced);
  struct Case {
    const char* font;
    int interChar;
    // For "spaced" with a gap of 2: 'A' at 0, 'B' at 12, the word ends at 24, then the blank adds
    // 6 + 2, which gives 32. For "none" the blank is 10 + 2, which gives 36.
    int secondWord;  // x of the second word's first glyph in "AB AB"
  } cases[] = {
      {"spaced", 0, 26},  {"spaced", 2, 32},   // the table's width plus the gap
      {"none", 0, 30},    {"none", 2, 36},     // half the widest glyph (20) plus the gap
      {"negative", 0, 30}, {"huge", 0, 30}, {"text", 0, 30},  // refused: half the widest
  };
  for (const Case& c : cases) {
    pum_c2DText* t = Text(std::string("Fnt=") + c.font + " InterChar=" + std::to_string(c.interChar));
    ASSERT_NE(nullptr, t);
    t->Rebuild("AB AB", true, true);
    // Blanks take up room but get no glyph, so "AB AB" has four glyphs and index 2 is the second
    // 'A'.
    ASSERT_EQ(4, t->GetGlyphCount()) << c.font;
    EXPECT_EQ(c.secondWord, static_cast<int>(t->GetGlyph(2)->x)) << c.font << " gap " << c.interChar;
    // The second word adds two letters, each with its gap: 32 + 2 * 12 = 56 for "spaced" with a
    // gap of 2.
    EXPECT_EQ(c.secondWord + 2 * (10 + c.interChar), t->GetWrapWidth()) << c.font;
    t->Destroy();
  }
  // The fixture's table must be put back before the local one leaves scope, or the global pointer
  // would outlive its object.
  kwSetFontTable(table);
}

TEST_F(TextItem, GlyphsComeFromTheCurrentFont) {
  pum_c2DText* t = Text("Fnt=main");
  // With true the font goes into a further slot beside "main"; with false, as used in the relayout
  // test, it replaces the one in place.
  t->SetFont(true, "small");
  EXPECT_EQ(2, t->GetFontCount());
  // The digits in the text count from 1 while GetFont counts from 0: "\2" selects GetFont(1) and
  // "\1" returns to GetFont(0). The switches themselves take no glyph, so three letters remain.
  t->Rebuild("A\\2A\\1A", true, true);
  ASSERT_EQ(3, t->GetGlyphCount());
  EXPECT_EQ(t->GetFont(0)->GetFontFor('A'), t->GetGlyph(0)->GetAttachment());
  EXPECT_EQ(t->GetFont(1)->GetFontFor('A'), t->GetGlyph(1)->GetAttachment());
  EXPECT_EQ(t->GetFont(0)->GetFontFor('A'), t->GetGlyph(2)->GetAttachment());
}

// One text is laid out again and again, because these rules concern what a layout leaves behind:
// stale visibility, leftover nodes and extra font references.
TEST_F(TextItem, RelayoutFaults) {
  pum_c2DText* t = Text("Fnt=main Text=AB");
  ASSERT_EQ(2, t->GetGlyphCount());
  // Laid out while hidden, shown afterwards: the glyphs are enabled.
  t->transformNode->visible = 0;
  t->Rebuild("BA", true, true);
  t->transformNode->visible = 1;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(1, t->GetGlyph(i)->visible);
  // A longer text replaces the nodes; the count of nodes stays put after.
  const int before = list->GetNodeCount();
  t->Rebuild("ABCABC", true, true);
  // The two old glyph nodes go and six new ones come, so the list grows by four. Without removal
  // of the old ones it would grow by six.
  EXPECT_EQ(before - 2 + 6, list->GetNodeCount());
  t->Rebuild("ABCABC", true, true);
  t->Rebuild("A", true, true);
  // Neither the same length nor a shorter text changes the nodes: six stay allocated and only the
  // number in use drops to one.
  EXPECT_EQ(before - 2 + 6, list->GetNodeCount());
  EXPECT_EQ(1, t->GetGlyphCount());
  // The loop runs to the capacity, not to the glyph count, since the spare nodes are still in the
  // list and would be drawn if left visible.
  for (int i = 1; i < t->GetGlyphCapacity(); ++i) EXPECT_EQ(0, t->GetGlyph(i)->visible) << "no ghost " << i;
  // SetFont twice fills one slot and keeps one reference.
  pum_cFontSet* main = t->GetFont(0);
  t->SetFont(false, "main");
  EXPECT_EQ(1, t->GetFontCount());
  // Setting the same label again must give back the reference it took. A count of 2 here would
  // keep the font set alive after the text is gone.
  EXPECT_EQ(1, main->GetRefCount());
  // An unknown label changes nothing.
  t->SetFont(false, "nope");
  EXPECT_EQ(main, t->GetFont(0));
  EXPECT_EQ(1, t->GetGlyphCount());
  // A reload hides the glyphs until the next layout and reuses them.
  const int capacity = t->GetGlyphCapacity();
  t->Init(true);
  EXPECT_EQ(capacity, t->GetGlyphCapacity());
}

// The string is kept although nothing can be laid out, so a font set later has a text to work on.
TEST_F(TextItem, TextWithoutAFontLaysOutNothing) {
  pum_c2DText* t = Text("Text=AB");
  EXPECT_EQ(0, t->GetGlyphCount());
  EXPECT_EQ(0, t->GetGlyphCapacity());
  EXPECT_STREQ("AB", t->GetText());
  EXPECT_EQ(0, t->GetFontCount());
}

// Five glyphs 'A', 10 wide and 20 tall, laid out at x = 0, 10, ... 40.
class TextEffects : public TextItem {
 protected:
  void SetUp() override {
    TextItem::SetUp();
    t = Text("Fnt=main Text=AAAAA");
    // The effect tests index glyphs 0 to 4 directly, so setup stops here if the layout gave
    // another number.
    ASSERT_EQ(5, t->GetGlyphCount());
  }
  std::vector<float> Scales() const {
    std::vector<float> out;
    for (int i = 0; i < t->GetGlyphCount(); ++i) out.push_back(t->GetGlyph(i)->scaleX);
    return out;
  }
  std::vector<int> Depths() const {
    std::vector<int> out;
    // The text node's own depth is subtracted, so the result is what the effect adds to each
    // glyph, wherever the text sits.
    for (int i = 0; i < t->GetGlyphCount(); ++i) out.push_back(t->GetGlyph(i)->GetComposedDepth() - t->GetNode()->GetComposedDepth());
    return out;
  }
  std::vector<int> Shown() const {
    std::vector<int> out;
    for (int i = 0; i < t->GetGlyphCount(); ++i) out.push_back(t->GetGlyph(i)->visible);
    return out;
  }
  // Glyph indices in the order of the text node's children.
  std::vector<int> ChildOrder() const {
    std::vector<int> out;
    // The walk covers the spare glyph nodes as well, up to the capacity, and skips children that
    // are not glyphs.
    for (pum_cTransformNode* c = t->GetNode()->GetFirstChild(); c; c = c->GetNextSibling())
      for (int i = 0; i < t->GetGlyphCapacity(); ++i)
        if (t->GetGlyph(i) == c) out.push_back(i);
    return out;
  }
  void ExpectScales(const std::vector<float>& expected, const char* what) const {
    const std::vector<float> seen = Scales();
    // The sizes are compared first because the loop reads both vectors by the same index.
    ASSERT_EQ(expected.size(), seen.size()) << what;
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(expected[i], seen[i], 1e-4) << what << ", glyph " << i;
  }

  pum_c2DText* t = nullptr;
};

TEST_F(TextEffects, LensesScaleTheGlyphsNearTheirCentre) {
  pum_sTextEffect lens;
  // Closeness is 1 - distance / radius. The glyph with its middle at 15 is 10 away from 25, so it
  // gets 1 - 10 / 20 = 0.5, and the one at 5 is exactly 20 away and gets 0.
  lens.centreX = 25, lens.centreY = 10, lens.radius = 20, lens.amplitude = 1;
  // Middles at x 5 to 45: closeness 0, 0.5, 1, 0.5, 0.
  const float half = 1.0f + std::sin(0.5f * 1.5707963f);
  const std::vector<float> scales = {1, half, 2, half, 1};
  const Places laidOut = {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}};
  // The child order is noted before any effect, to check at the end that the circular lens's
  // sorting has been undone.
  const std::vector<int> made = ChildOrder();

  t->SetEffect(pum_c2DText::kEffectLens, lens);
  EXPECT_EQ(pum_c2DText::kEffectLens, t->GetEffect());
  t->Update();
  ExpectScales(scales, "horizontal lens");
  // The added depth is the closeness times 100, so larger glyphs are set apart from their
  // neighbours.
  EXPECT_EQ((std::vector<int>{0, 50, 100, 50, 0}), Depths());
  EXPECT_EQ(laidOut, PlacesOf(t)) << "scaled where they stand";

  t->SetEffect(pum_c2DText::kEffectCircularLens, lens);
  t->Update();
  ExpectScales(scales, "circular lens");
  // The places move by half a glyph, (5, 10) for one of 10 by 20, because the circular lens
  // anchors glyphs at their middle.
  EXPECT_EQ((Places{{5, 10}, {15, 10}, {25, 10}, {35, 10}, {45, 10}}), PlacesOf(t)) << "placed by their middle";
  EXPECT_EQ((std::vector<int>{4, 0, 3, 1, 2}), ChildOrder()) << "the nearest drawn last";
  // The vertical distance from 10 to 30 equals the radius, so closeness is 0 even for the glyph
  // straight below the centre in x.
  lens.centreY = 30;  // 20 below the middles: out of reach
  t->SetEffect(pum_c2DText::kEffectCircularLens, lens);
  t->Update();
  ExpectScales({1, 1, 1, 1, 1}, "out of reach in y");

  t->SetEffect(pum_c2DText::kEffectNone, lens);
  EXPECT_EQ(pum_c2DText::kEffectNone, t->GetEffect());
  // No Update comes in between: ending the effect restores scale, place, depth and order inside
  // SetEffect.
  ExpectScales({1, 1, 1, 1, 1}, "ended");
  EXPECT_EQ(laidOut, PlacesOf(t));
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0}), Depths());
  EXPECT_EQ(made, ChildOrder()) << "back in the order they were made";
}

TEST_F(TextEffects, TickerScrollsWrapsHidesAndStops) {
  pum_sTextEffect ticker;
  // The row moves 10 to the left per frame between 0 and 50, after two still frames. The stop mark
  // of -15 lies between the first glyph's second and third positions, -10 and -20, so it is
  // passed, never met exactly.
  ticker.velocityX = -10, ticker.left = 0, ticker.right = 50, ticker.delay = 2, ticker.stopX = -15;
  t->SetEffect(pum_c2DText::kEffectTicker, ticker);
  t->Update();
  t->Update();
  EXPECT_EQ((Places{{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}}), PlacesOf(t)) << "still during the delay";
  t->Update();
  EXPECT_EQ((Places{{-10, 0}, {0, 0}, {10, 0}, {20, 0}, {30, 0}}), PlacesOf(t));
  // The first glyph now covers -10 to 0. A glyph is hidden as soon as part of it leaves the
  // bounds; it is not clipped.
  EXPECT_EQ((std::vector<int>{0, 1, 1, 1, 1}), Shown()) << "partly out of bounds: hidden";
  EXPECT_EQ(pum_c2DText::kEffectTicker, t->GetEffect());
  t->Update();  // the first glyph passes -15, leaves the left bound and comes in at the right
  // The first glyph would be at -20, wholly beyond the left bound, and reappears at 40, so that
  // its right edge lies on the bound at 50.
  EXPECT_EQ((Places{{40, 0}, {-10, 0}, {0, 0}, {10, 0}, {20, 0}}), PlacesOf(t));
  EXPECT_EQ((std::vector<int>{1, 0, 1, 1, 1}), Shown());
  // The step that passes the mark is still carried out in full, wrap included, before the effect
  // ends.
  EXPECT_EQ(pum_c2DText::kEffectNone, t->GetEffect()) << "stopped";
  t->Update();
  // A ticker that stops by itself leaves the glyphs where they are, unlike a lens ended through
  // SetEffect, which puts them back.
  EXPECT_EQ((Places{{40, 0}, {-10, 0}, {0, 0}, {10, 0}, {20, 0}}), PlacesOf(t)) << "the glyphs stay put";
}

TEST_F(TextEffects, RevealShowsOneGlyphAtATimeGrowingToFullSize) {
  // A shorter text keeps the five nodes and uses three, so the reveal has to go by the glyphs in
  // use.
  t->Rebuild("AAA", true, true);
  pum_sTextEffect reveal;
  // With an interval of 2 a glyph appears every second frame, and a step of 0.5 takes it to full
  // size in exactly those two frames.
  reveal.interval = 2, reveal.scaleStep = 0.5f;
  t->SetEffect(pum_c2DText::kEffectReveal, reveal);
  EXPECT_EQ((std::vector<int>{0, 0, 0}), Shown()) << "hidden from the start";
  // Each row is the state after one Update. Glyphs not yet shown report scale 1; the small scale
  // is set only when a glyph appears.
  const struct {
    std::vector<int> shown;
    std::vector<float> scales;
  } frames[] = {
      {{1, 0, 0}, {0.5f, 1, 1}}, {{1, 0, 0}, {1, 1, 1}},    {{1, 1, 0}, {1, 0.5f, 1}},
      {{1, 1, 0}, {1, 1, 1}},    {{1, 1, 1}, {1, 1, 0.5f}}, {{1, 1, 1}, {1, 1, 1}},
  };
  for (size_t f = 0; f < sizeof frames / sizeof frames[0]; ++f) {
    // Checked before each Update, so the effect must still be running when the sixth and last step
    // begins.
    EXPECT_EQ(pum_c2DText::kEffectReveal, t->GetEffect()) << "frame " << f;
    t->Update();
    EXPECT_EQ(frames[f].shown, Shown()) << "frame " << f;
    ExpectScales(frames[f].scales, ("frame " + std::to_string(f)).c_str());
  }
  EXPECT_EQ(pum_c2DText::kEffectNone, t->GetEffect()) << "ended when the last glyph reached 1";
}

TEST_F(TextEffects, ALayoutRestartsTheEffectAndALoadEndsIt) {
  pum_sTextEffect reveal;
  // After two updates the first glyph has grown beyond one step. Seeing exactly 0.25 after the
  // relayout and a single Update therefore shows a restart and not a continuation.
  reveal.scaleStep = 0.25f;
  t->SetEffect(pum_c2DText::kEffectReveal, reveal);
  t->Update();
  t->Update();
  t->Rebuild("AAAAAAA", true, true);  // longer: new glyph nodes
  t->Update();
  EXPECT_EQ((std::vector<int>{1, 0, 0, 0, 0, 0, 0}), Shown()) << "revealed again from the first glyph";
  ExpectScales({0.25f, 1, 1, 1, 1, 1, 1}, "the new layout's glyphs");

  // An unknown mode is not ignored: it ends the running effect just as kEffectNone does, and the
  // hidden glyphs become visible again.
  t->SetEffect(9, reveal);
  EXPECT_EQ(pum_c2DText::kEffectNone, t->GetEffect()) << "no such mode";
  EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 1, 1, 1}), Shown()) << "the last effect ended";

  pum_sTextEffect lens;
  // The first glyph's middle is at x 5, right on the centre, so it is the one that would stay
  // enlarged if the load did not reset it.
  lens.centreX = 5, lens.radius = 10, lens.amplitude = 1;
  t->SetEffect(pum_c2DText::kEffectLens, lens);
  t->Update();
  t->Init(true);
  EXPECT_EQ(pum_c2DText::kEffectNone, t->GetEffect());
  EXPECT_FLOAT_EQ(1.0f, t->GetGlyph(0)->scaleX) << "a load gives the glyphs back";
}

}  // namespace
