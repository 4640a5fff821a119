// The start-up's language rule: a saved code the game has texts for stands;
// anything else counts as not chosen and the system language decides.
#include <gtest/gtest.h>

#include "cardgame/game_main.h"
#include "engine/framework/framework.h"

namespace {

TEST(GameLanguage, SavedCodeAndSystemLanguageGiveTheDictionaryIndex) {
  struct Row {
    int saved, system, index;
  } rows[] = {
      {0, kwLangJapanese, 1}, {0, kwLangEnglish, 1}, {0, kwLangFrench, 0},  {0, kwLangGerman, 5},
      {0, kwLangItalian, 2},  {0, kwLangSpanish, 3}, {0, kwLangDutch, 9},   {0, kwLangChinese, 1},
      {0, kwLangKorean, 1},   {0, kwLangOther, 1},   {0, -3, 1},            {6, kwLangFrench, 5},
      {1, kwLangGerman, 0},   {2, kwLangFrench, 1},  {3, kwLangEnglish, 2}, {4, kwLangEnglish, 3},
      {10, kwLangEnglish, 9}, {5, kwLangFrench, 0},  {7, kwLangGerman, 5},  {8, kwLangDutch, 9},
      {9, kwLangItalian, 2},  {-1, kwLangFrench, 0}, {11, kwLangSpanish, 3}, {1 << 30, kwLangEnglish, 1},
  };
  for (const Row& r : rows)
    EXPECT_EQ(r.index, GameLanguageIndex(r.saved, r.system)) << "saved " << r.saved << ", system " << r.system;
}

}  // namespace
