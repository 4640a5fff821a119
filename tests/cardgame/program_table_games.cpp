// Solo games through the real program: a variant-6 game from a seeded late
// deal to its end, and a new game from the lobby's solo table with the robot's
// reply timed on the window's pixels.
#include "tests/cardgame/table_program_driver.h"

namespace {

using namespace table_program;

// A variant-6 game (captures by 15) from a seeded late deal to its end.
TEST_F(TableGames, AVariantSixGameToItsEnd) {
  Follower f;
  ResumeSeededGame(6, 12, f);
  Play(f);
  EXPECT_GT(f.captures, 0);
  ExpectFinished(f);
}

// A new game from the lobby's solo table, unshuffled: the driver knows the
// deal. After the player lays a card the robot's reply (a lay) shows in its
// slot 0.6 s and at most 0.2 s and three frames later.
TEST_F(TableGames, ANewGameFromTheLobbyAndTheRobotsReplyInTime) {
  FreshSave(0);
  WriteSave(*GetSaveData());
  StartToMainMenu();
  ASSERT_TRUE(ClickToScreen(kJoindre, "Lobby")) << program_->Output();
  program_->Screenshot("lobby");
  ASSERT_TRUE(ClickToScreen(kSoloButton, "InGame")) << program_->Output();
  Follower f;
  f.NewGame();
  PixelReader& pixels = pixels_;
  bool timed = false;
  for (int moves = 0; moves < 40 && !timed; ++moves) {
    double seconds = 0.0;
    Follower::Need need = f.Run(&seconds);
    Sleep(seconds + kSlack);
    CatchUp(f, false);
    if (need == Follower::kDeal) {
      ClickAndFollow(f, {kTableDeck, 0});
      if (moves == 0) {
        Sleep(0.3);
        program_->Screenshot("first_deal");
      }
      continue;
    }
    ASSERT_EQ(Follower::kMove, need);
    std::vector<Click> clicks = f.Move();
    // Does the robot lay too, and where?
    Follower next = f;
    next.c = TableContext{&next.game, &next.session, &next.table, GetSaveData(), f.c.hooks, nullptr};
    for (const Click& k : clicks) next.Command(k);
    double at = g_now;
    uint8_t before[GAMEDATA_TABLE_SLOTS];
    for (int i = 0; i < 120 && next.game.turnSeat == 0; ++i) {
      TableFrame(next.c, 0);
      g_now += kFrame;
    }
    memcpy(before, next.game.table, sizeof before);
    while (next.game.step % 3 == 0 && next.game.turnSeat == 1 && g_now - at < 5) {
      TableFrame(next.c, 0);
      g_now += kFrame;
    }
    g_now = at;
    int robotSlot = -1;
    bool lays = clicks.size() == 2 && clicks[0].item == kTableHand && next.game.cardsTaken == 0;
    for (int s = 0; s < GAMEDATA_TABLE_SLOTS; ++s) {
      if (before[s] == 0 && next.game.table[s] != 0) robotSlot = s;
    }
    if (!(lays && robotSlot >= 0)) {
      for (const Click& k : clicks) ClickAndFollow(f, k);
      continue;
    }
    float slot[2];
    TableSlotPosition(robotSlot, 0, slot);
    const int px = Program::Px(slot[0]), py = Program::Py(slot[1]);
    long empty = pixels.Read(program_->Window(), px, py);
    ClickAndFollow(f, clicks[0]);
    float lay[2];
    PlaceOf(clicks[1], lay);
    // The release falls between these two moments.
    std::chrono::steady_clock::time_point returned;
    auto start = program_->PressAndRelease(lay, &returned);
    f.Command(clicks[1]);
    double latest = -1.0, earliest = -1.0;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
      long now = pixels.Read(program_->Window(), px, py);
      if (now != empty && now >= 0) {
        auto seen = std::chrono::steady_clock::now();
        latest = std::chrono::duration<double>(seen - start).count();
        earliest = std::chrono::duration<double>(seen - returned).count();
        break;
      }
    }
    program_->Screenshot("robot_reply");
    printf("the robot's reply showed %.3f to %.3f s after the player's lay\n", earliest, latest);
    ASSERT_GE(latest, 0.0) << "no reply seen";
    EXPECT_GE(latest, 0.6) << "the player's card is shown 0.6 s first";
    // Three frames of a loaded (sanitizer) build may take 1/30 s each.
    EXPECT_LE(earliest, 0.6 + 0.2 + 3.0 / 30.0) << "the robot's reply late";
    timed = true;
  }
  EXPECT_TRUE(timed) << "no lay answered by a lay in 40 moves";
  program_->Key("Escape");
  Sleep(2.5);
  ASSERT_TRUE(Alive()) << program_->Output();
  SaveData after = ReadSave();
  EXPECT_EQ(0, SaveGameExists(&after)) << "a quit without a save leaves none";
  CloseWithoutMisses();
}

}  // namespace
