// Every text of the screens, in the six languages, laid out by the real text
// item in the game's fonts and placed as its screen places it: a caption at the
// scale and offset its button's caption rule gives, inside the button's zone; a
// free text at its position and scale, inside the 3072 x 4096 screen. What is
// measured is the ink (the glyph texels that show), and every character must be
// laid out (none cut off by the text zone's height). A text that overflows is
// mended in the texts or the fonts, not here; screens add their rows when they
// are built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/framework/framework.h"
#include "tests/scene/headless_scene.h"
#include "tests/tools/game_data_fixture.h"
#include "tests/tools/game_font_files.h"

namespace {

const int kLanguages[] = {0, 1, 2, 3, 5, 9};  // FR EN IT SP GE NL

// How a text is placed. Captions follow their button's rule; free texts are
// given their scale and position.
enum Kind { kFree, kRedButton, kBlueButton, kGameButton, kLobbyButton };

struct Site {
  const char* where;
  Kind kind;
  std::vector<const char*> keys;  // joined by `join` (one "%s" per key) after translation
  const char* join;
  const char* font;  // free texts
  float x, y, scale;
  int zoneWidth, zoneHeight, justifyX, interLine;
};

// A seat name as long as the nickname screen lets one be.
const char* const kName = "Bartholomew";

std::vector<Site> Sites() {
  std::vector<Site> sites;
  auto caption = [&](const char* where, Kind kind, const char* key) {
    sites.push_back({where, kind, {key}, "%s", nullptr, 0, 0, 1, 0, 0, 2, 0});
  };
  auto free = [&](const char* where, std::vector<const char*> keys, const char* join, float x, float y, float scale,
                  int zoneWidth, int zoneHeight, int justifyX = 2, int interLine = 0) {
    sites.push_back({where, kFree, keys, join, "fira", x, y, scale, zoneWidth, zoneHeight, justifyX, interLine});
  };
  // Red menu buttons of every screen.
  for (const char* key : {"TR003", "TR004", "TR005", "TR006", "TR017", "TR044", "TR045", "TR046", "TR047", "TR052",
                          "TR055", "TR066", "TR068", "TR069", "TR070", "TR071", "TR072", "TR073", "TR074", "TR075",
                          "TR108", "TR119", "TR120", "TR142", "TR150"})
    caption("menu button", kRedButton, key);
  caption("table: robot takeover", kBlueButton, "TR113");
  caption("lobby: play", kBlueButton, "TR005");
  caption("table and ranking: Ok", kGameButton, "TR017");
  caption("lobby: solo table", kLobbyButton, "TR002");

  free("main menu: credits", {"TR107"}, "%s", 1536, 3796, 2.8f, 2800, 1500);
  free("nickname: title", {"TR004"}, "%s", 1526, 130, 4, 0, 0);
  // The longest nickname the screen lets one type, large, and under the last
  // avatar where the screen keeps it off the right edge (625 wide at 1.6).
  free("nickname: the nickname", {"NEWBIABCDEFGHI"}, "%s", 1536, 709, 4, 0, 0);
  free("nickname: under an avatar", {"NEWBIABCDEFGHI"}, "%s", 3072 - 625 * 1.6f / 2 - 24, 3581, 1.6f, 0, 0);
  free("variants: title", {"TR052"}, "%s", 1516, 180, 3.6f, 0, 0);
  for (int r = 0; r < 7; ++r) {
    static const char* const names[] = {"TR066", "TR065", "TR064", "TR063", "TR062", "TR061", "TR060"};
    free("variants: a variant", {names[r]}, "%s", 520, 590 + 400.0f * r, 2.4f, 0, 0, 0);
  }
  free("card set: title", {"TR055"}, "%s", 1516, 180, 4, 0, 0);
  free("friends", {"TR157", "TR175"}, "%s\n%s", 1536, 1248, 2, 1200, 2000);
  free("other games", {"TR162", "TR163", "TR164", "TR165", "TR166", "TR167", "TR168"},
       "%s\n\n%s\n\n%s\n\n%s\n\n%s\n\n%s\n\n\n%s", 1536, 1200, 1.2f, 1800, 2000);
  free("donation", {"TR149"}, "%s", 1536, 1248, 1.6f, 1650, 2000);
  free("connection: connecting", {"TR141"}, "%s", 1536, 1848, 2.8f, 2000, 1000);
  free("connection: hint", {"TR143"}, "%s", 1536, 2048, 2.4f, 2000, 1000);
  free("ranking: title", {"TR120"}, "%s", 1516, 180, 3.6f, 0, 0);
  free("ranking: connecting", {"TR141"}, "%s", 1536, 2048, 2.4f, 2000, 1000);
  free("ranking: wait", {"TR028"}, "%s", 1536, 1748, 2, 2000, 1000);
  free("ranking: hint", {"TR143"}, "%s", 1536, 2248, 2, 2000, 1000);
  for (const char* level : {"TR131", "TR132", "TR133", "TR134", "TR135"})
    free("ranking: level", {"TR130", level}, "%s : %s", 1536, 1508, 2.4f, 0, 0);
  free("ranking: left heading", {"TR128"}, "%s", 160, 768, 2, 0, 0, 0);
  free("ranking: right heading", {"TR129"}, "%s", 2752, 768, 2, 0, 0, 1);
  free("error 1", {"TR139", "TR125"}, "%s\n%s", 1536, 1248, 2.8f, 2000, 1000);
  free("error 2", {"TR140"}, "%s", 1536, 1248, 2.8f, 2000, 1000);
  free("error 3", {"TR102"}, "%s", 1536, 1248, 2.8f, 2000, 1000);
  free("error", {"TR031"}, "%s", 1536, 1248, 3.6f, 2000, 1000);
  free("update notice", {"TR101"}, "%s", 1536, 2048, 2, 1500, 2000);
  free("update notice", {"TR102"}, "%s", 1536, 2048, 2, 1500, 2000);
  free("lobby: status while browsing", {"TR001"}, "%s", 1536, 100, 2.4f, 2000, 1000, 2, 40);
  // The table screen: turn text (wrapped at 1040 units), the result's title in
  // its place, and the message text.
  for (const char* key : {"TR030", "TR028", "TR032"})
    free("table: turn text", {key}, "%s", 1336, 72, 1.6f, 1040, 1000, 0, -50);
  free("table: turn text", {"TR009", kName}, "%s %s", 1336, 72, 1.6f, 1040, 1000, 0, -50);
  free("table: result title", {"TR027"}, "%s", 1136, 0, 1.6f, 1040, 1000, 0, -50);
  for (const char* key : {"TR029", "TR037", "TR038", "TR152", "TR117"})
    free("table: message", {key}, "%s", 1536, 3876, 2, 2000, 1000);
  free("table: slow seat", {kName, "TR115"}, "%s %s", 1536, 3876, 2, 2000, 1000);
  free("table: idle warning", {"TR116"}, "%s 00:59", 1536, 3876, 2, 2000, 1000);
  // The hand result's longest lines: a seat's sweeps, a category, a seat's totals.
  static const std::string result = std::string("\n\n\n") + kName + " :10%s = 10 %s.\n\n\n%s %s (" + kName +
                                    ").\n\n\n%s 1: " + kName + "\n%s: 12 Pts\n%s: 120 Pts";
  free("table: hand result", {"TR148", "TR014", "TR039", "TR147", "TR018", "TR056", "TR057"}, result.c_str(), 20,
       1608, 1.6f, 2000, 2000, 0, -20);
  return sites;
}

struct Box {
  float left, top, right, bottom;
};

class GameTextFit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static headless::Setup scene("/tmp/fenzo_text_fit_XXXXXX", 1024);
    kwSetDisplay(scene.list);
    kwRegisterBuiltinTaskClasses();
    kwRegisterSceneTaskClasses();
  }
  void SetUp() override {
    MountGamePacks();
    for (const char* label : {"fira", "firaBold"}) ReadFont(label, &fonts[label]);
    kwSetFontTable(new pum_cFontTable("Fontes.bin"));
    core_cParamList none;
    root = kwCreateTask("Fit", "2DNode", &none);
    kwSetRootTask(root);
    root->Init(false);
  }
  void TearDown() override {
    kwSetRootTask(nullptr);
    root->Destroy();
    delete root;
    delete kwGetFontTable();
    kwSetFontTable(nullptr);
    kwDictionaryReset();
    ExpectNoMiss();
    kwFileSysShutdown();
  }

  // The site's text in the current language.
  static std::string TextOf(const Site& site) {
    std::vector<std::string> parts;
    for (const char* key : site.keys) {
      const char* t = kwTranslate(key);
      parts.push_back(t ? t : key);
    }
    char text[4096];
    std::snprintf(text, sizeof text, site.join, parts.size() > 0 ? parts[0].c_str() : "",
                  parts.size() > 1 ? parts[1].c_str() : "", parts.size() > 2 ? parts[2].c_str() : "",
                  parts.size() > 3 ? parts[3].c_str() : "", parts.size() > 4 ? parts[4].c_str() : "",
                  parts.size() > 5 ? parts[5].c_str() : "", parts.size() > 6 ? parts[6].c_str() : "");
    return text;
  }

  // Lays the text out as the site does; `ink` gets its ink on the screen and
  // `box` where it must stay. False when some character was not laid out.
  bool Place(const Site& site, const std::string& text, Box* ink, Box* box, std::string* how) {
    const bool caption = site.kind != kFree;
    const char* font = caption ? (site.kind == kLobbyButton ? "fira" : "firaBold") : site.font;
    core_cParamList params;
    params.Set("Fnt", font);
    params.SetInt("InterChar", 6);
    params.SetInt("JustifyX", caption ? 2 : site.justifyX);
    params.SetInt("JustifyY", 2);
    int zoneWidth = site.zoneWidth, zoneHeight = site.zoneHeight, interLine = site.interLine;
    if (site.kind == kRedButton || site.kind == kBlueButton) zoneWidth = 500, zoneHeight = 400;
    if (site.kind == kGameButton) zoneWidth = 4500, zoneHeight = 400;
    if (site.kind == kLobbyButton) zoneWidth = 2500, zoneHeight = 800, interLine = -20;
    params.SetInt("TextZoneWidth", zoneWidth);
    params.SetInt("TextZoneHeight", zoneHeight);
    params.SetInt("InterLine", interLine);
    auto* item = static_cast<pum_c2DText*>(root->CreateChild("fit", "2DText", 1, &params, true, 0));
    item->Rebuild(text.c_str(), true, true);

    // The rules of the button widgets: scale and offset of the caption, and the
    // button's zone around it.
    float sx = site.scale, sy = site.scale, dx = 0, dy = 0;
    *box = {0, 0, 3072, 4096};
    const int wrap = item->GetWrapWidth();
    if (site.kind == kRedButton || site.kind == kBlueButton) {
      const bool large = wrap <= 400 + 96;
      sx = large ? 4.0f : site.kind == kRedButton ? 2.4f : 2.8f;
      sy = large ? 4.0f : 2.4f;
      dy = large ? -190.0f : -95.0f;
      *box = {-920, -200, 920, 200};
    } else if (site.kind == kGameButton) {
      const bool large = wrap <= 368 * 17 / 10;
      sx = sy = large ? 2.0f : 1.4f;
      dy = large ? -80.0f : -40.0f;
      *box = {-736, -110, 736, 110};
    } else if (site.kind == kLobbyButton) {
      sx = sy = 1.8f;
      dy = -100;
      *box = {-1288, 32 - 332, 1288, 32 + 332};  // its sprite, 368 x 133 at (7, 5)
    } else {
      dx = site.x, dy = site.y;
    }
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "scale %.1f x %.1f, widest line %d", sx, sy, wrap);
    *how = buffer;

    const AtlasFont& atlas = fonts[font];
    *ink = {1e9f, 1e9f, -1e9f, -1e9f};
    for (int i = 0; i < item->GetGlyphCount(); ++i) {
      pum_cBoundedNode* g = item->GetGlyph(i);
      const auto* frames = static_cast<const pum_cFrameSetEx*>(g->GetAttachment());
      const AtlasFont::Glyph& glyph = atlas.glyphs[(size_t)frames->GetFrameIndex()];
      int l, t, r, b;
      if (!atlas.Ink(glyph, &l, &t, &r, &b)) continue;
      ink->left = std::min(ink->left, dx + sx * (g->x + l));
      ink->right = std::max(ink->right, dx + sx * (g->x + r));
      ink->top = std::min(ink->top, dy + sy * (g->y + t));
      ink->bottom = std::max(ink->bottom, dy + sy * (g->y + b));
    }
    int shown = 0;
    for (char c : text) shown += c != ' ' && c != '\n';
    const bool whole = item->GetGlyphCount() == shown;
    item->Destroy();
    return whole;
  }

  pum_cTask* root = nullptr;
  std::map<std::string, AtlasFont> fonts;
};

TEST_F(GameTextFit, EveryTextStaysInsideItsButtonOrTheScreen) {
  const std::vector<Site> sites = Sites();
  int placed = 0;
  for (int language : kLanguages) {
    kwDictionaryReset();
    kwLoadDictionary("Dico", language);
    for (const Site& site : sites) {
      const std::string text = TextOf(site);
      Box ink, box;
      std::string how;
      const bool whole = Place(site, text, &ink, &box, &how);
      const std::string what = std::string(kwDicoLanguageCode(language)) + " " + site.where + " " + site.keys[0] +
                               " \"" + text + "\" (" + how + ")";
      EXPECT_TRUE(whole) << what << ": cut off by the text zone";
      if (ink.right < ink.left) continue;  // nothing shows
      ++placed;
      EXPECT_TRUE(ink.left >= box.left && ink.right <= box.right && ink.top >= box.top && ink.bottom <= box.bottom)
          << what << ": ink (" << ink.left << ", " << ink.top << ")-(" << ink.right << ", " << ink.bottom
          << ") outside (" << box.left << ", " << box.top << ")-(" << box.right << ", " << box.bottom << ")";
    }
  }
  EXPECT_GT(placed, 6 * 70) << "the texts were laid out";
}

}  // namespace
