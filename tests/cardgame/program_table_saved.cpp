// A saved game through the real program: a variant-4 game from a seeded late
// hand saved in the middle, quit, the window closed, restarted and resumed
// through "Saved" to the same bytes, then played to its end.
#include "tests/cardgame/table_program_driver.h"

namespace {

using namespace table_program;

// Variant 4 from the start of a seeded late hand: a save in the middle, a
// quit, the window closed, a restart and "Saved" give the same record; then
// on to the end.
TEST_F(TableGames, AVariantFourGameSavedQuitResumedAndFinished) {
  Follower f;
  ResumeSeededGame(4, 36, f);
  program_->Screenshot("v4_resumed");
  ASSERT_EQ(Follower::kDeal, Play(f, 2)) << "the hand's second deal";
  program_->Screenshot("v4_second_deal");
  program_->Click(kDisk);
  f.Command({kTableDisk, 0});
  Sleep(0.5);
  SaveData saved = ReadSave();
  ASSERT_EQ(1, SaveGameExists(&saved));
  EXPECT_EQ(0, memcmp(&saved.savedGame, &f.game, sizeof f.game)) << "the saved record is the driver's";

  program_->Key("Escape");
  Sleep(2.5);
  EXPECT_EQ(0, program_->Close()) << program_->Output();
  SaveData kept = ReadSave();
  EXPECT_EQ(0, memcmp(&kept.savedGame, &saved.savedGame, sizeof saved.savedGame)) << "a quit keeps the saved game";

  StartToMainMenu();
  ASSERT_TRUE(ClickToScreen(kSaved, "InGame")) << program_->Output();
  program_->Click(kDisk);
  Sleep(0.5);
  SaveData again = ReadSave();
  EXPECT_EQ(0, memcmp(&again.savedGame, &saved.savedGame, sizeof saved.savedGame))
      << "the resumed record saved again at once is the saved one";
  memcpy(GetSaveData(), &again, sizeof again);
  Follower g;
  g.Resume();
  g.deals = 1;
  Play(g);
  EXPECT_GT(g.aces + f.aces, 0) << "the variant-4 ace";
  EXPECT_GT(g.lays + f.lays, 0);
  ExpectFinished(g);
}

}  // namespace
