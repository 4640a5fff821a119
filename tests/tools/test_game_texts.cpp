// The game's dictionaries as the program reads them: six languages of 182 keys,
// every text the game shows present in each, translated for real, and drawable
// by every font.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "engine/framework/framework.h"
#include "tests/tools/game_data_fixture.h"

namespace {

const int kLanguages[] = {0, 1, 2, 3, 5, 9};  // FR EN IT SP GE NL

// Keys the screens show.
const std::set<int> kUsed = {
    1,   2,   3,   4,   5,   6,   7,   9,   14,  17,  18,  27,  28,  29,  30,  31,  32,  33,  37,  38,
    39,  44,  45,  46,  47,  50,  51,  52,  55,  56,  57,  60,  61,  62,  63,  64,  65,  66,  68,
    69,  70,  71,  72,  73,  74,  75,  100, 101, 102, 103, 107, 108, 109, 110, 111, 112, 113, 115,
    116, 117, 118, 119, 120, 125, 128, 129, 130, 131, 132, 133, 134, 135, 139, 140, 141, 142, 143,
    144, 145, 146, 147, 148, 149, 150, 151, 152, 157, 162, 163, 164, 165, 166, 167, 175, 176};
// Names that read the same in every language: the languages' own names, the game's
// terms and the rule variants (but 60, which says what it is).
const std::set<int> kNames = {61, 62, 63, 64, 65, 66, 69, 70, 71, 72, 73, 74, 144, 145, 146, 147, 148};

std::string Key(int n) {
  char key[8];
  std::snprintf(key, sizeof key, "TR%03d", n);
  return key;
}

class GameTexts : public GameData {
 protected:
  void TearDown() override {
    kwDictionaryReset();
    GameData::TearDown();
  }
  // texts[language][key - 1], each language loaded as start-up loads it.
  std::vector<std::vector<std::string>> LoadAll() {
    std::vector<std::vector<std::string>> all;
    for (int language : kLanguages) {
      kwDictionaryReset();
      kwLoadDictionary("Dico", language);
      EXPECT_EQ(182u, core_gDico.GetKeyCount()) << kwDicoLanguageCode(language);
      std::vector<std::string> texts;
      for (int n = 1; n <= 182; ++n) {
        const char* text = kwTranslate(Key(n).c_str());
        EXPECT_NE(nullptr, text) << kwDicoLanguageCode(language) << " " << Key(n);
        texts.push_back(text ? text : "");
      }
      EXPECT_EQ(nullptr, kwTranslate("TR183"));
      all.push_back(texts);
    }
    return all;
  }
};

TEST_F(GameTexts, SixLanguagesHoldEveryKeyAndOnlyTheUsedOnesHaveText) {
  EXPECT_EQ(0, kwFileExists("Dico.bin"));  // it would select French for good
  const auto all = LoadAll();
  EXPECT_TRUE(packtest::Reports().empty()) << packtest::Reports().front();
  for (size_t l = 0; l < all.size(); ++l) {
    const char* code = kwDicoLanguageCode(kLanguages[l]);
    for (int n = 1; n <= 182; ++n) {
      const std::string& text = all[l][n - 1];
      if (kUsed.count(n))
        EXPECT_FALSE(text.empty()) << code << " " << Key(n);
      else
        EXPECT_TRUE(text.empty()) << code << " " << Key(n) << " is not shown but reads \"" << text << "\"";
      // The text items show "_" as a blank and read "\" as an escape.
      EXPECT_EQ(std::string::npos, text.find_first_of("_\\")) << code << " " << Key(n);
    }
    EXPECT_EQ("La fenzo d'Assi ", all[l][62 - 1]) << code;  // the trailing blank is kept
  }
}

TEST_F(GameTexts, NoTwoLanguagesShareMoreThanAFifthOfTheirTexts) {
  const auto all = LoadAll();
  int counted = 0;
  for (int n : kUsed) counted += kNames.count(n) ? 0 : 1;
  for (size_t a = 0; a < all.size(); ++a)
    for (size_t b = a + 1; b < all.size(); ++b) {
      int same = 0;
      for (int n : kUsed)
        if (!kNames.count(n) && all[a][n - 1] == all[b][n - 1]) ++same;
      EXPECT_LE(same * 5, counted) << kwDicoLanguageCode(kLanguages[a]) << " and "
                                   << kwDicoLanguageCode(kLanguages[b]) << " share " << same << " of " << counted;
    }
}

TEST_F(GameTexts, TextsTheGameFormatsReadAsExpected) {
  kwLoadDictionary("Dico", 1);
  struct Want {
    const char* key;
    const char* text;
  } wants[] = {{"TR005", "Play"},          {"TR006", "Cancel"},     {"TR030", "Your turn!"},
               {"TR028", "Please wait \x85"}, {"TR103", "Game is waiting for"}, {"TR100", "players"},
               {"TR168", ""},              {"TR148", "x tolmiro"}};
  for (const Want& w : wants) EXPECT_STREQ(w.text, kwTranslate(w.key)) << w.key;
  // The other games' paragraphs: a name, a line break, one line.
  for (int n = 163; n <= 167; ++n) {
    std::string text = kwTranslate(Key(n).c_str());
    size_t cut = text.find('\n');
    ASSERT_NE(std::string::npos, cut) << Key(n);
    EXPECT_EQ(std::string::npos, text.find('\n', cut + 1)) << Key(n);
  }
  kwSetLanguage(0);
  EXPECT_STREQ("Fran\xE7" "ais", kwTranslate("TR069"));  // CP1252
}

TEST_F(GameTexts, EveryCharacterIsInTheCharacterMapOfEveryFont) {
  // Any of the four fonts may show any text: each must hold every character used.
  core_cParamFile table(core_cString("Fontes.bin"), false);
  ASSERT_TRUE(table.IsValid());
  std::vector<std::pair<std::string, std::set<uint8_t>>> maps;
  for (core_cParamNode* font = table.GetTree()->GetChild(); font; font = font->GetNext()) {
    ASSERT_NE(nullptr, font->GetChild()) << font->GetString("Label", "NULL");
    const uint8_t* map = font->GetChild()->GetData();
    maps.push_back({font->GetString("Label", "NULL"), std::set<uint8_t>(map, map + font->GetChild()->GetDataSize())});
  }
  ASSERT_EQ(4u, maps.size());
  const auto all = LoadAll();
  for (size_t l = 0; l < all.size(); ++l)
    for (int n : kUsed)
      for (unsigned char c : all[l][n - 1]) {
        if (c == '\n') continue;
        for (const auto& map : maps)
          EXPECT_TRUE(map.second.count(c)) << map.first << " lacks 0x" << std::hex << (int)c << std::dec << " of "
                                           << kwDicoLanguageCode(kLanguages[l]) << " " << Key(n);
      }
}

}  // namespace
