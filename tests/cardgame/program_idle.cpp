// A screen left still is not drawn again, through the real program under the
// X display: the main menu left alone presents (almost) nothing for seconds
// while its loop runs on; a card played then is presented in every frame of
// its flight; and a screen reached after still frames is, pixel for pixel,
// the one a program drawing every frame (FENZO_ALWAYS_DRAW=1) shows. The
// frame trace, every frame written (FENZO_FRAME_TRACE_OVER=0), tells each
// frame presented or skipped.
#include "tests/cardgame/table_program_driver.h"

namespace {

using namespace table_program;

// One line of the frame trace.
struct TracedFrame {
  long number = 0;
  double at = 0.0;  // the game frame's start, seconds of the monotonic clock
  bool presented = false;
};

std::vector<TracedFrame> ReadTrace(const std::string& path) {
  std::vector<TracedFrame> frames;
  std::istringstream lines(fenzo_test::ReadFile(path));
  std::string line;
  while (std::getline(lines, line)) {
    TracedFrame f;
    if (sscanf(line.c_str(), "frame %ld at %lf ", &f.number, &f.at) != 2) continue;
    f.presented = line.find(" presented") != std::string::npos;
    if (!f.presented && line.find(" skipped") == std::string::npos) continue;  // cut short by a read mid-write
    frames.push_back(f);
  }
  return frames;
}

long LastFrame(const std::string& path) {
  std::vector<TracedFrame> frames = ReadTrace(path);
  return frames.empty() ? -1 : frames.back().number;
}

// The longest run of frames presented one after another after frame `after`,
// as the seconds from its first frame to its last.
double LongestPresentedRun(const std::vector<TracedFrame>& frames, long after, int* count) {
  double longest = 0.0;
  *count = 0;
  size_t start = 0;
  bool in = false;
  for (size_t i = 0; i < frames.size(); i++) {
    if (frames[i].number <= after) continue;
    const bool joins = frames[i].presented && in && frames[i].number == frames[i - 1].number + 1;
    if (frames[i].presented && !joins) start = i;
    in = frames[i].presented;
    if (!in) continue;
    const double span = frames[i].at - frames[start].at;
    if (span >= longest) {
      longest = span;
      *count = static_cast<int>(i - start + 1);
    }
  }
  return longest;
}

class IdleProgram : public TableGames {
 protected:
  // The program with its frame trace and screen texts; FENZO_ALWAYS_DRAW when asked.
  void UseProgram(const std::string& tag, bool alwaysDraw) {
    ProgramSetup setup;
    trace_ = dir_.string() + "/trace_" + tag;
    texts_ = dir_.string() + "/texts_" + tag;
    report_ = dir_.string() + "/report_" + tag;
    setup.env = {{"FENZO_FRAME_TRACE", trace_},
                 {"FENZO_FRAME_TRACE_OVER", "0"},
                 {"FENZO_SCENE_TEXTS", texts_},
                 {"FENZO_FRAME_REPORT", report_}};
    if (alwaysDraw) setup.env["FENZO_ALWAYS_DRAW"] = "1";
    const char* review = getenv("FENZO_REVIEW_DIR");
    program_ = std::make_unique<Program>(dir_.string(), review ? review : "", setup);
  }

  // The main menu left alone for three seconds: the frames that ran and those presented.
  void LeaveTheMenuStill(long* frames, long* presented) {
    ASSERT_TRUE(fenzo_test::WaitForStillPicture(program_->Window()));
    const long from = LastFrame(trace_);
    ASSERT_GE(from, 0) << "the trace writes every frame";
    Sleep(3.0);
    const long to = LastFrame(trace_);
    *frames = to - from;
    *presented = 0;
    for (const TracedFrame& f : ReadTrace(trace_))
      if (f.number > from && f.number <= to && f.presented) ++*presented;
  }

  // The window unmapped and mapped again: the X server keeps nothing of an
  // unmapped window, so the picture it shows is drawn anew for the expose.
  void HiddenAndShownAgain() {
    const fenzo_test::Image still = fenzo_test::Screenshot(program_->Window());
    const std::string window = std::to_string(program_->Window());
    fenzo_test::RunCommand(std::string(program_->Run().Env()) + "xdotool windowunmap --sync " + window);
    Sleep(0.3);
    fenzo_test::RunCommand(std::string(program_->Run().Env()) + "xdotool windowmap --sync " + window);
    ASSERT_TRUE(fenzo_test::WaitForStillPicture(program_->Window()));
    EXPECT_TRUE(fenzo_test::Screenshot(program_->Window()) == still) << "the menu drawn again once shown";
  }

  // Options, back with Escape: each screen once its picture holds still.
  void OptionsAndBack(fenzo_test::Image* options, fenzo_test::Image* menu) {
    const int before = fenzo_test::ScreenShowings(fenzo_test::ReadFile(texts_), "MenuOptions");
    const float optionsButton[2] = {1536, 2448};
    program_->Click(optionsButton);
    ASSERT_TRUE(fenzo_test::WaitForShowings(texts_, "MenuOptions", before + 1, 20.0)) << program_->Output();
    ASSERT_TRUE(fenzo_test::WaitForStillPicture(program_->Window()));
    *options = fenzo_test::Screenshot(program_->Window());
    const int menus = fenzo_test::ScreenShowings(fenzo_test::ReadFile(texts_), "MenuPrincipal");
    program_->Key("Escape");
    ASSERT_TRUE(fenzo_test::WaitForShowings(texts_, "MenuPrincipal", menus + 1, 20.0)) << program_->Output();
    ASSERT_TRUE(fenzo_test::WaitForStillPicture(program_->Window()));
    *menu = fenzo_test::Screenshot(program_->Window());
  }

  std::string trace_, texts_, report_;
};

// The menu left still presents fewer than 10 frames in 3 s while its loop
// runs on; the screens reached from it after still frames are the ones a
// program drawing every frame shows, pixel for pixel.
TEST_F(IdleProgram, AStillMenuIsNotDrawnAgainAndWhatFollowsIsWhatAlwaysDrawingShows) {
  FreshSave(0);
  WriteSave(*GetSaveData());
  const SaveData saved = *GetSaveData();
  fenzo_test::Image options[2], menu[2];
  for (int always = 0; always < 2; always++) {
    UseProgram(always ? "always" : "changes", always != 0);
    WriteSave(saved);
    ASSERT_NO_FATAL_FAILURE(StartToMainMenu());
    long frames = 0, presented = 0;
    ASSERT_NO_FATAL_FAILURE(LeaveTheMenuStill(&frames, &presented));
    if (always) {
      EXPECT_EQ(frames, presented) << "FENZO_ALWAYS_DRAW=1 presents every frame";
    } else {
      EXPECT_LT(presented, 10) << "of " << frames << " frames in 3 s";
      EXPECT_GT(frames, presented + 50) << "the loop runs on, its frames not presented";
      printf("the main menu left still for 3 s: %ld frames, %ld presented\n", frames, presented);
      ASSERT_NO_FATAL_FAILURE(HiddenAndShownAgain());
    }
    // The report's line a second after the menu showed: every frame after the
    // first one counted presented or skipped.
    long shown = 0, missed = 0, drawn = 0, skipped = 0;
    const std::string report = fenzo_test::ReadFile(report_);
    const size_t line = report.find("screen MenuPrincipal ");
    ASSERT_NE(std::string::npos, line) << report;
    ASSERT_EQ(4, sscanf(report.c_str() + line, "screen MenuPrincipal frames %ld missed %ld presented %ld skipped %ld",
                        &shown, &missed, &drawn, &skipped))
        << report;
    EXPECT_EQ(shown - 1, drawn + skipped) << report;
    EXPECT_GT(drawn, 0) << report;
    if (always) EXPECT_EQ(0, skipped) << report;
    ASSERT_NO_FATAL_FAILURE(OptionsAndBack(&options[always], &menu[always]));
    program_->Screenshot(always ? "menu_always_draw" : "menu_changes_only");
    CloseWithoutMisses();
  }
  ASSERT_GT(options[0].width, 0);
  EXPECT_TRUE(options[0] == options[1]) << "the options screen as drawing every frame shows it";
  EXPECT_TRUE(menu[0] == menu[1]) << "the main menu again, as drawing every frame shows it";
  EXPECT_FALSE(options[0] == menu[0]);
}

// A card captured from the table of a resumed game flies for 0.6 s to the
// player's pile: every frame of that flight is presented, one after another.
TEST_F(IdleProgram, ACapturedCardIsPresentedInEveryFrameOfItsFlight) {
  UseProgram("table", false);
  Follower f;
  ASSERT_NO_FATAL_FAILURE(ResumeSeededGame(0, 24, f));
  bool flown = false;
  for (int decision = 0; decision < 60 && !flown; decision++) {
    double seconds = 0.0;
    Follower::Need need = f.Run(&seconds);
    ASSERT_NE(Follower::kEnded, need) << "no capture before the game's end";
    Sleep(seconds + kSlack);
    CatchUp(f, need == Follower::kConfirm);
    if (need == Follower::kDeal) {
      ClickAndFollow(f, {kTableDeck, 0});
      continue;
    }
    if (need == Follower::kConfirm) {
      ClickAndFollow(f, {kTableOk, 0});
      continue;
    }
    const int captures = f.captures;
    std::vector<Click> clicks = f.Move();
    ASSERT_FALSE(clicks.empty());
    for (size_t k = 0; k + 1 < clicks.size(); k++) ClickAndFollow(f, clicks[k]);
    const long before = LastFrame(trace_);
    ClickAndFollow(f, clicks.back());
    if (f.captures == captures) continue;  // a lay: nothing flies
    flown = true;
    Sleep(1.5);  // the flight, and the trace written past it
    int count = 0;
    const double run = LongestPresentedRun(ReadTrace(trace_), before, &count);
    EXPECT_GE(run, TABLE_CAPTURE_SECONDS - 2 * kFrame)
        << "the flight's frames, presented one after another: " << count << " over " << run << " s";
    EXPECT_GE(count, 10);
    printf("the flight: %d frames presented one after another over %.3f s\n", count, run);
  }
  EXPECT_TRUE(flown) << "no capture";
  program_->Screenshot("after_the_flight");
}

}  // namespace
