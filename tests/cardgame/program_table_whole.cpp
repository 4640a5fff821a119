// A whole solo game through the real program, on an X server of the test's
// own (so it takes no turn at the shared display): from the lobby's solo
// table, unshuffled, every hand played and confirmed to the end of the game.
// At the player's first deal of each hand the game is saved from the table and
// the save file holds the driver's record, so the last result the window shows
// is the driver's; the end leaves nothing to resume and returns to the main menu.
#include "tests/cardgame/table_program_driver.h"

#include "cardgame/rules.h"

namespace {

using namespace table_program;

class OwnDisplayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    x_ = std::make_unique<fenzo_test::OwnDisplay>();
    ASSERT_TRUE(x_->Start()) << "Xvfb did not start";
    setenv("DISPLAY", x_->Name().c_str(), 1);
  }
  void TearDown() override { x_.reset(); }

 private:
  std::unique_ptr<fenzo_test::OwnDisplay> x_;
};

::testing::Environment* const kOwnDisplay = ::testing::AddGlobalTestEnvironment(new OwnDisplayEnvironment);

class WholeGame : public TableGames {
 protected:
  // Saves from the table and waits (5 s at most) until the save file holds
  // the follower's record.
  bool SaveHoldsTheGame(Follower& f) {
    program_->Click(kDisk);
    f.Command({kTableDisk, 0});
    for (int i = 0; i < 100; ++i) {
      SaveData saved = ReadSave();
      if (SaveGameExists(&saved) && memcmp(&saved.savedGame, &f.game, sizeof f.game) == 0) return true;
      Sleep(0.05);
    }
    return false;
  }
};

TEST_F(WholeGame, FromTheLobbyToItsEnd) {
  FreshSave(0);
  WriteSave(*GetSaveData());
  StartToMainMenu();
  ASSERT_TRUE(ClickToScreen(kJoindre, "Lobby")) << program_->Output();
  ASSERT_TRUE(ClickToScreen(kSoloButton, "InGame")) << program_->Output();
  Follower f;
  f.NewGame();
  int moves = 0, savedHand = -1, saves = 0;
  onDecision_ = [&](const Follower&, Follower::Need need) {
    // A few moments of the first hands kept for the review.
    if (need == Follower::kMove && f.confirms < 2 && ++moves % 7 == 1)
      program_->Screenshot("whole_hand" + std::to_string(f.confirms + 1) + "_move" + std::to_string(moves));
    if (need == Follower::kDeal && f.confirms != savedHand) {
      savedHand = f.confirms;
      EXPECT_TRUE(SaveHoldsTheGame(f)) << "hand " << f.confirms + 1 << ": the saved record is not the driver's";
      ++saves;
    }
    if (need == Follower::kConfirm && IsGameOver(f.game)) program_->Screenshot("whole_last_result");
  };
  Play(f);
  printf("%d hands, %d captures, %d lays, %d saves, %.0f s of the game's clock; totals %d to %d\n", f.confirms,
         f.captures, f.lays, saves, g_now, f.game.totals[0], f.game.totals[1]);
  EXPECT_GT(f.confirms, 1) << "more than one hand, each confirmed";
  EXPECT_GT(f.captures, 0);
  EXPECT_GT(f.lays, 0);
  EXPECT_GT(saves, 0) << "no deal of the player's";
  EXPECT_NE(0, IsGameOver(f.game)) << "the last hand ends the game";
  ExpectFinished(f);
}

}  // namespace
