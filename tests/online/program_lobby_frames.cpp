// The lobby's frames through the real program when its database is far away
// or silent: each program reaches a private MariaDB through the tests' delaying
// proxy (60 ms each way) with a settings file of its own, writes every frame
// to its frame trace and its screens' texts to a dump, and is driven with
// xdotool on an X display of its own. Cases: a lobby browsed for a minute; a
// creator's and a guest's lobbies through a join, both ready and the start,
// to both tables; Quitter while a poll waits on a database that stopped
// answering (the proxy paused, or the server under SIGSTOP); and a solo game
// started at once from the error screen a stopped database led to. Each case
// prints its frames: the lobby's entering frame, the longest after it, and
// every frame over 50 ms with the step it came in.
//
// FENZO_LOBBY_PROGRAM names another build of the program to run (the Release
// build of play.sh, for its figures); screenshots go to FENZO_REVIEW_DIR.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cardgame/save_record.h"
#include "engine/framework/framework.h"
#include "tests/online/delay_proxy.h"
#include "tests/online/online_test_support.h"

namespace {
// The program the cases run: FENZO_LOBBY_PROGRAM's, else the one built beside the test.
const char* ProgramPath() {
  const char* named = getenv("FENZO_LOBBY_PROGRAM");
  return named && *named ? named : FENZO_BUILT_PROGRAM;
}
}  // namespace
#define FENZO_PROGRAM ProgramPath()
#include "tests/cardgame/table_program_driver.h"
#include "tests/online/program_person.h"

namespace {

using namespace program_person;
using Clock = std::chrono::steady_clock;

// The proxy's delay each way to the database: a round trip of 120 ms.
const double kDbDelay = 0.06;
// The bounds, for this build on a loaded machine (the sanitizers' build
// beside every other test), below the waits on the database: through the
// proxy a creator's set-up takes 700 ms, its poll a second, a join 400 ms, a
// start 850 ms, a silent server 3 s an attempt. The lobby's screen is made
// in 100 to 150 ms here, the main menu's in 150 ms; the table's screen takes
// 300 to 400 ms to set up here, on its own.
const double kEnteringMaxMs = 600, kFrameMaxMs = 400, kTableOpeningMaxMs = 2000;
// A minute of browsing holds six polls, each two statements (240 ms through
// the proxy): a busy machine may stall a frame or two past this, not one in
// every ten seconds.
const double kStallMs = 200;
const int kStallsMax = 2;
const double kReportOverMs = 50;
// Quitter to the main menu's first line: a frame to take the click, the
// lobby's fade out (30 frames), the menu's set-up.
const double kQuitMaxSeconds = 2.0;
// The error screen's Ok to the solo table, its fades and the driver's waits
// for each button's paint: some 6 s here.
const double kSoloWayMaxSeconds = 12;

// A closed window beside a silent server: it leaves the screen within this,
// and the process ends within the program's end's wait (2 s) and a little.
const double kHiddenMaxSeconds = 0.5, kEndMaxSeconds = 3.0;
// The same steps beside a stopped database may take this much longer a frame
// than with it answering (the figure asked of the Release build is 50 ms).
const double kStoppedSlackMs = 150;
const float kTableHome[2] = {160, 140};

const char kNotAnswering[] = "/PartText\tThe server is not answering.";

// How often the cases look at what they wait for, in seconds.
const double kPoll = 0.05;

// A frame of the trace: its interval since the frame before (ms; -1 for the
// first), the spans of its line, and the step of the case it was written in.
struct Frame {
  long number = 0;
  double interval = 0, game = -1, present = -1, finish = -1;
  std::string step;
};

// A span of the line (" game 1.23"), -1 when it has none.
double Span(const std::string& line, const char* name) {
  size_t at = line.find(std::string(" ") + name + " ");
  return at == std::string::npos ? -1 : atof(line.c_str() + at + strlen(name) + 2);
}

// A step of the case, from the trace's size when it began.
struct Step {
  std::uintmax_t from;
  std::string name;
};

std::vector<Frame> ReadFrames(const std::string& path, const std::vector<Step>& steps) {
  std::vector<Frame> frames;
  std::ifstream in(path);
  std::string line;
  std::uintmax_t at = 0;
  while (std::getline(in, line)) {
    const std::uintmax_t start = at;
    at += line.size() + 1;
    Frame f;
    double when = 0;
    char interval[32];
    if (sscanf(line.c_str(), "frame %ld at %lf interval %31s", &f.number, &when, interval) != 3) continue;
    f.interval = interval[0] == '-' ? -1 : atof(interval);
    f.game = Span(line, "game");
    f.present = Span(line, "present");
    f.finish = Span(line, "finish");
    for (const Step& s : steps)
      if (s.from <= start) f.step = s.name;
    frames.push_back(f);
  }
  return frames;
}

// One program, with its frame trace read as the case's steps.
struct Person : program_person::Person {
  std::vector<Step> steps;

  Person() { poll = kPoll; }

  std::vector<Frame> Frames() const { return ReadFrames(FrameTrace(), steps); }

  // The frames from now on belong to this step.
  void Mark(const std::string& name) { steps.push_back({SizeOf(FrameTrace()), name}); }

  // Clicks, and takes the frames that follow as the step.
  void ClickAs(const float at[2], const std::string& step) {
    Mark(step);
    Click(at);
  }

  // Seconds from now until the window leaves the screen (unmapped or gone);
  // -1 when it is still shown after `limit` seconds.
  double SecondsUntilHidden(double limit) const {
    auto start = Clock::now();
    const std::string command = "DISPLAY=" + x.Name() + " xwininfo -id " + std::to_string(Window()) + " 2>&1";
    while (Since(start) < limit) {
      const std::string info = fenzo_test::RunCommand(command);
      if (info.find("IsViewable") == std::string::npos) return Since(start);
      fenzo_test::Sleep(0.01);
    }
    return -1;
  }

  // From the main menu into the lobby (browsing or creating): the frames of
  // its entering until a second and a half after it showed.
  bool EnterLobby(const float button[2], const std::string& next_step) {
    ClickAs(button, "entering");
    if (!WaitScreen("Lobby", 15)) return false;
    fenzo_test::Sleep(1.5);
    Mark(next_step);
    return true;
  }
};

// A frame and where its time went: mostly into the frame before it (its
// game frame, its drawing), which its interval follows, and its own present.
std::string Said(const std::vector<Frame>& frames, const Frame& f) {
  char text[512];
  const Frame* before = nullptr;
  for (const Frame& fr : frames)
    if (fr.number == f.number - 1) before = &fr;
  snprintf(text, sizeof text, "[%s] frame %ld: %.0f ms since the one before", f.step.c_str(), f.number, f.interval);
  std::string said = text;
  if (before) {
    snprintf(text, sizeof text, ", whose game frame took %.0f ms and its drawing %.0f ms; its present %.0f ms",
             before->game, before->finish, f.present);
    said += text;
  }
  return said;
}

// What a case's frames came to in one program.
struct Figures {
  double entering = 0, after = 0;
  std::string enteringLine, afterLine;
  std::vector<std::string> over;
};

// The lobby's entering frame: the longest of the step "entering"; after it:
// every other frame from that step's on up to (not with) the step `until`.
Figures FiguresOf(const std::vector<Frame>& frames, const std::string& until = "") {
  Figures f;
  bool in = false;
  long entering = -1;
  for (const Frame& fr : frames)
    if (fr.step == "entering" && fr.interval > f.entering) {
      f.entering = fr.interval;
      f.enteringLine = Said(frames, fr);
      entering = fr.number;
    }
  for (const Frame& fr : frames) {
    if (fr.step == "entering") in = true;
    if (!until.empty() && fr.step == until) in = false;
    if (!in) continue;
    if (fr.number != entering && fr.interval > f.after) {
      f.after = fr.interval;
      f.afterLine = Said(frames, fr);
    }
    if (fr.interval > kReportOverMs) f.over.push_back(Said(frames, fr));
  }
  return f;
}

void Report(const std::string& what, const Figures& f) {
  printf("%s: the lobby's entering frame %.0f ms, the longest after it %.0f ms, %zu frames over %.0f ms\n",
         what.c_str(), f.entering, f.after, f.over.size(), kReportOverMs);
  for (const std::string& line : f.over) printf("  %s\n", line.c_str());
}

// The longest frame among those of the steps named.
double Longest(const std::vector<Frame>& frames, const std::vector<std::string>& steps, std::string* line) {
  double worst = 0;
  for (const Frame& fr : frames)
    if (std::find(steps.begin(), steps.end(), fr.step) != steps.end() && fr.interval > worst) {
      worst = fr.interval;
      *line = Said(frames, fr);
    }
  return worst;
}

class LobbyFrames : public People<Person> {
 protected:
  LobbyFrames() : People("fenzo_lobby_frames_") {}

  void SetUp() override {
    People::SetUp();
    printf("the program: %s\n", ProgramPath());
    ASSERT_TRUE(onlinetest::StartOwnServers(&servers_)) << "the servers script failed";
    proxy_ = std::make_unique<onlinetest::DelayProxy>(onlinetest::Setting(servers_.config, "db_host"),
                                                      servers_.dbPort, kDbDelay);
    ASSERT_TRUE(proxy_->Start()) << proxy_->why();
  }
  void TearDown() override {
    for (Person* p : {&a_, &b_}) p->program.reset();
    if (stopped_) kill(servers_.DbPid(), SIGCONT);
    if (proxy_) proxy_->Stop();
    People::TearDown();
  }

  // The servers' settings with the database through the proxy: the person's
  // own file, made its owner's alone (it holds the password; the game reads
  // no other).
  std::string WriteSettings(const Person& p) {
    std::ifstream in(servers_.config);
    std::ostringstream out;
    std::string line;
    const std::string port = std::to_string(proxy_->port());
    while (std::getline(in, line)) {
      if (line.rfind("db_port = ", 0) == 0) line = "db_port = " + port;
      if (line.rfind("db_alt_port = ", 0) == 0) line = "db_alt_port = " + port;
      out << line << "\n";
    }
    const std::string path = p.dir + "/online.conf", text = out.str();
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0) << path << ": " << strerror(errno);
    if (fd >= 0) {
      EXPECT_EQ(static_cast<ssize_t>(text.size()), write(fd, text.data(), text.size()));
      close(fd);
    }
    return path;
  }

  void Open(Person& p, const std::string& nick, const std::string& id) {
    ASSERT_NO_FATAL_FAILURE(Prepare(p, nick, id));
    std::map<std::string, std::string> env = {{"FENZO_ONLINE_CONFIG", WriteSettings(p)},
                                              {"FENZO_FRAME_TRACE", p.FrameTrace()},
                                              {"FENZO_FRAME_TRACE_OVER", "0"},
                                              {"FENZO_SCENE_TEXTS", p.TextsFile()},
                                              {"LANG", "en_US.UTF-8"},
                                              {"LC_ALL", ""},
                                              {"LC_MESSAGES", ""}};
    ASSERT_NO_FATAL_FAILURE(Start(p, "lobby_" + id, env));
  }

  // One or two programs started together, each to its main menu.
  void ToMainMenus(std::vector<Person*> people) {
    const char* nicks[] = {"ANA___________", "BOB___________"};
    const char* ids[] = {"ana", "bob"};
    for (size_t i = 0; i < people.size(); ++i) ASSERT_NO_FATAL_FAILURE(Open(*people[i], nicks[i], ids[i]));
    for (Person* p : people) ASSERT_TRUE(p->ToMainMenu(90)) << p->id << ": " << p->Out();
    EXPECT_GE(proxy_->Accepted(), static_cast<int>(people.size())) << "the connection screens went past the proxy";
  }

  // The database stops answering: the proxy holds everything, or the server
  // itself is stopped behind it. And starts again.
  enum class Silence { kProxyPaused, kServerStopped };
  void Silent(Silence how) {
    if (how == Silence::kProxyPaused) {
      proxy_->Pause();
    } else {
      ASSERT_GT(servers_.DbPid(), 0);
      ASSERT_EQ(0, kill(servers_.DbPid(), SIGSTOP));
      stopped_ = true;
    }
  }
  void Answering(Silence how) {
    if (how == Silence::kProxyPaused) {
      proxy_->Resume();
    } else if (stopped_) {
      kill(servers_.DbPid(), SIGCONT);
      stopped_ = false;
    }
  }

  // A browsing lobby whose database stops answering: a poll's period after
  // the first statement went to the silent server, the next poll is under
  // way, and Quitter leaves at once all the same.
  void QuitterUnderASilentServer(Silence how);

  // The creator's (a_) table from the main menu, its own tick ready, and the
  // guest (b_) seated at it from its list.
  void GuestSeated() {
    ASSERT_NO_FATAL_FAILURE(ToMainMenus({&a_, &b_}));
    ASSERT_TRUE(a_.EnterLobby(kMainCreate, "creator")) << a_.Out();
    ASSERT_TRUE(
        WaitUntil([&] { return servers_.Sql("SELECT identifier0 FROM lobby") == "WIN32ana\n"; }, 15, kPoll))
        << servers_.Sql("SELECT * FROM lobby");
    const float own_tick[2] = {kTickX, kTickY0};
    a_.Click(own_tick);
    ASSERT_TRUE(b_.EnterLobby(kMainJoin, "browsing")) << b_.Out();
    fenzo_test::Sleep(2.0);  // the list's first poll, through the proxy
    Shot(b_, "list");
    b_.ClickAs(kLobbyTable1, "seated");
    ASSERT_TRUE(
        WaitUntil([&] { return servers_.Sql("SELECT identifier1 FROM lobby") == "WIN32bob\n"; }, 15, kPoll))
        << servers_.Sql("SELECT * FROM lobby") << b_.Out();
    fenzo_test::Sleep(1.0);
  }

  // The seated guest ticks ready; the creator, offered "Jouer", starts.
  void GuestReadyAndStarted() {
    const float guest_tick[2] = {kTickX, kTickY0 + kTickDy};
    b_.Click(guest_tick);
    ASSERT_TRUE(WaitUntil([&] { return servers_.Sql("SELECT ready1 FROM lobby") == "1\n"; }, 25, kPoll))
        << servers_.Sql("SELECT * FROM lobby");
    // The creator's blue "Jouer" in place of the red "Quitter", at its next poll.
    ASSERT_TRUE(WaitUntil([&] { return a_.Blue(kLobbyBottomPaint); }, 25, kPoll)) << "no \"Jouer\" for the creator";
    b_.Mark("starting");
    a_.ClickAs(kLobbyBottom, "starting");
  }

  // From the lobby (browsing) the solo table, then its home button at once,
  // to the main menu: the longest frame of those steps (their names end with
  // tag).
  double SoloThereAndBack(const std::string& tag) {
    a_.ClickAs(kLobbySolo, "solo" + tag);
    EXPECT_TRUE(WaitUntil([&] { return a_.Screen() == "InGame"; }, 30, 0.02)) << a_.Out();
    fenzo_test::Sleep(1.0);  // the table's fade in
    a_.ClickAs(kTableHome, "home" + tag);
    EXPECT_TRUE(a_.WaitScreen("Principal", 20)) << a_.Out();
    fenzo_test::Sleep(1.0);
    a_.Mark("menu" + tag);
    std::string line;
    const double longest = Longest(a_.Frames(), {"solo" + tag, "home" + tag}, &line);
    printf("the solo table and back%s: the longest frame %.0f ms\n  %s\n", tag.c_str(), longest, line.c_str());
    return longest;
  }

  std::unique_ptr<onlinetest::DelayProxy> proxy_;
  bool stopped_ = false;
};

// The lobby browsed for a minute: six polls of the list through the proxy.
TEST_F(LobbyFrames, ALobbyBrowsedForAMinute) {
  ASSERT_NO_FATAL_FAILURE(ToMainMenus({&a_}));
  ASSERT_TRUE(a_.EnterLobby(kMainJoin, "browsing")) << a_.Out();
  const uint64_t sent = proxy_->FromClients();
  fenzo_test::Sleep(60.0);
  a_.Mark("after");
  Shot(a_, "browsed");
  EXPECT_EQ("Lobby", a_.Screen());
  EXPECT_GT(proxy_->FromClients(), sent) << "the polls did not go through the proxy";
  const std::vector<Frame> frames = a_.Frames();
  Figures f = FiguresOf(frames, "after");
  Report("browsing for 60 s", f);
  int stalls = 0;
  for (const Frame& fr : frames) stalls += fr.step == "browsing" && fr.interval > kStallMs;
  printf("  %d frames over %.0f ms in the minute\n", stalls, kStallMs);
  EXPECT_LT(f.entering, kEnteringMaxMs) << f.enteringLine;
  EXPECT_LT(f.after, kFrameMaxMs) << f.afterLine;
  EXPECT_LE(stalls, kStallsMax) << "frames held past " << kStallMs << " ms, one at each poll";
  EXPECT_EQ(0, a_.program->Close()) << a_.Out();
}

// The creator's table from the main menu, joined by the guest from its list,
// both ticked ready, started by the creator: both programs reach the table.
TEST_F(LobbyFrames, ACreatorAndAGuestThroughAJoinAndAStart) {
  ASSERT_NO_FATAL_FAILURE(GuestSeated());
  ASSERT_NO_FATAL_FAILURE(GuestReadyAndStarted());
  // Each table's screen from its first debug line on: its set-up's frames.
  bool opened[2] = {false, false};
  ASSERT_TRUE(WaitUntil([&] {
    for (int i = 0; i < 2; ++i) {
      Person& p = i == 0 ? a_ : b_;
      if (!opened[i] && p.Screen() == "InGame") {
        p.Mark("table");
        opened[i] = true;
      }
    }
    return opened[0] && opened[1];
  }, 30, 0.02)) << a_.Out() << b_.Out();
  fenzo_test::Sleep(3.0);  // the tables' opening: the game row read through the proxy
  for (Person* p : {&a_, &b_}) {
    p->Mark("playing");
    Shot(*p, "table");
  }
  for (Person* p : {&a_, &b_}) {
    const std::vector<Frame> frames = p->Frames();
    Figures f = FiguresOf(frames, "table");
    Report(p == &a_ ? "the creator" : "the guest", f);
    std::string line;
    const double opening = Longest(frames, {"table"}, &line);
    printf("  the table's opening: the longest frame %.0f ms\n", opening);
    EXPECT_LT(f.entering, kEnteringMaxMs) << p->id << ": " << f.enteringLine;
    EXPECT_LT(f.after, kFrameMaxMs) << p->id << ": " << f.afterLine;
    EXPECT_LT(opening, kTableOpeningMaxMs) << p->id << ": " << line;
  }
  for (Person* p : {&a_, &b_}) EXPECT_EQ(0, p->program->Close()) << p->id << ": " << p->Out();
}

void LobbyFrames::QuitterUnderASilentServer(Silence how) {
  ASSERT_NO_FATAL_FAILURE(ToMainMenus({&a_}));
  ASSERT_TRUE(a_.EnterLobby(kMainJoin, "browsing")) << a_.Out();
  fenzo_test::Sleep(3.0);
  const uint64_t before = proxy_->FromClients();
  const std::uintmax_t texts = SizeOf(a_.TextsFile());
  a_.Mark("silent");
  ASSERT_NO_FATAL_FAILURE(Silent(how));
  // The next poll's statement reaches the proxy, and the silent server (a
  // browsing lobby sends nothing between its polls).
  ASSERT_TRUE(WaitUntil([&] { return proxy_->FromClients() > before; }, 15, kPoll)) << "no poll after the silence";
  auto asked = Clock::now();
  // A poll's period later the poll after it is under way: a lobby that polls
  // inside its frames holds the frame for it now, for 3 s.
  fenzo_test::Sleep(10.4);
  Shot(a_, "silent");
  a_.Mark("quitting");
  Clock::time_point released;
  a_.program->PressAndRelease(kLobbyBottom, &released);
  const bool left = a_.WaitScreen("Principal", 20);
  const double seconds = Since(released);
  a_.Mark("menu");
  fenzo_test::Sleep(1.0);
  a_.Mark("after");
  Shot(a_, "menu");
  printf("the first statement to the silent server %.1f s before Quitter; Quitter to the main menu: %.2f s\n",
         Since(asked) - seconds, seconds);
  const std::vector<Frame> frames = a_.Frames();
  Figures f = FiguresOf(frames, "after");
  Report(how == Silence::kProxyPaused ? "the proxy paused" : "the server stopped", f);
  std::string line;
  const double quitting = Longest(frames, {"quitting"}, &line);
  const long count = std::count_if(frames.begin(), frames.end(), [](const Frame& fr) { return fr.step == "quitting"; });
  printf("  Quitter to the main menu: %ld frames (the fade's 30 among them), the longest %.0f ms\n", count, quitting);
  // A browsing poll gives up after one attempt (3 s): none waits a poll's
  // period, so the status need not say anything here (the creator's does).
  const bool said = a_.Texts().find(kNotAnswering, texts) != std::string::npos;
  printf("  the status said the server is not answering: %s\n", said ? "yes" : "no");
  EXPECT_TRUE(left) << "Quitter did not leave\n" << a_.Out();
  EXPECT_LT(seconds, kQuitMaxSeconds) << "the main menu came late";
  EXPECT_LT(quitting, kFrameMaxMs) << line;
  EXPECT_LT(f.after, kFrameMaxMs) << f.afterLine;
  Answering(how);
  EXPECT_EQ(0, a_.program->Close()) << a_.Out();
}

TEST_F(LobbyFrames, QuitterLeavesAtOnceWhileTheProxyHoldsEverything) {
  QuitterUnderASilentServer(Silence::kProxyPaused);
}

TEST_F(LobbyFrames, QuitterLeavesAtOnceWhileTheServerIsStopped) {
  QuitterUnderASilentServer(Silence::kServerStopped);
}

// A creator's lobby whose database stops goes to the error screen; its Ok,
// then "Jouer" and the solo table at once: the leave still waiting on the
// stopped server holds no frame.
TEST_F(LobbyFrames, ASoloGameAtOnceFromTheErrorScreenAfterAStoppedDatabase) {
  ASSERT_NO_FATAL_FAILURE(ToMainMenus({&a_}));
  ASSERT_TRUE(a_.EnterLobby(kMainCreate, "creator")) << a_.Out();
  ASSERT_TRUE(
      WaitUntil([&] { return servers_.Sql("SELECT identifier0 FROM lobby") == "WIN32ana\n"; }, 15, kPoll))
      << servers_.Sql("SELECT * FROM lobby");
  const std::uintmax_t texts = SizeOf(a_.TextsFile());
  a_.Mark("silent");
  ASSERT_NO_FATAL_FAILURE(Silent(Silence::kServerStopped));
  auto stopped = Clock::now();
  ASSERT_TRUE(a_.WaitScreen("Error", 60)) << a_.Out();
  printf("the error screen %.1f s after the database stopped\n", Since(stopped));
  // The creator's poll waits on the stopped server for three attempts of its
  // heartbeat and more before the error codes: past a poll's period of it,
  // the lobby's status says so (in the texts written since the stop).
  const std::string shown = a_.Texts().substr(texts);
  EXPECT_NE(std::string::npos, shown.find(kNotAnswering)) << "the status never said the server is not answering\n"
                                                          << shown;
  ASSERT_TRUE(WaitUntil([&] { return a_.Red(kErrorOkRed); }, 15, kPoll)) << "the error screen's Ok";
  Shot(a_, "error");
  auto ok = Clock::now();
  a_.ClickAs(kErrorOk, "solo");
  ASSERT_TRUE(a_.WaitScreen("Principal", 20)) << a_.Out();
  ASSERT_TRUE(WaitUntil([&] { return a_.Red(kMainJoinRed); }, 20, kPoll)) << "the main menu's Jouer";
  a_.Click(kMainJoin);
  ASSERT_TRUE(a_.WaitScreen("Lobby", 20)) << a_.Out();
  fenzo_test::Sleep(0.5);
  a_.Click(kLobbySolo);
  ASSERT_TRUE(WaitUntil([&] { return a_.Screen() == "InGame"; }, 30, 0.02)) << a_.Out();
  const double to_table = Since(ok);
  a_.Mark("table");
  fenzo_test::Sleep(2.0);
  a_.Mark("playing");
  Shot(a_, "solo");
  const std::vector<Frame> frames = a_.Frames();
  for (const Frame& fr : frames)
    if (fr.interval > kReportOverMs && (fr.step == "silent" || fr.step == "solo" || fr.step == "table"))
      printf("  %s\n", Said(frames, fr).c_str());
  std::string silent_line, line, opening_line;
  const double silent = Longest(frames, {"silent"}, &silent_line);
  const double longest = Longest(frames, {"solo"}, &line);
  const double opening = Longest(frames, {"table"}, &opening_line);
  printf("the stopped database to the error screen: the longest frame %.0f ms\n", silent);
  printf("the error screen's Ok to the solo table: %.1f s, the longest frame %.0f ms; the table's opening %.0f ms\n",
         to_table, longest, opening);
  EXPECT_LT(silent, kFrameMaxMs) << silent_line;
  EXPECT_LT(longest, kFrameMaxMs) << line;
  EXPECT_LT(opening, kTableOpeningMaxMs) << opening_line;
  // A wait spread over many frames shows in no one of them: the whole way's
  // time tells it.
  EXPECT_LT(to_table, kSoloWayMaxSeconds) << "the way from the error screen to the solo table";
  Answering(Silence::kServerStopped);
  EXPECT_EQ(0, a_.program->Close()) << a_.Out();
}

// The solo table left at once while its start's count waits on the stopped
// database: its frames are those of the same steps with the database answering.
TEST_F(LobbyFrames, ASoloTableLeftAtOnceWhileItsCountWaitsOnAStoppedDatabase) {
  ASSERT_NO_FATAL_FAILURE(ToMainMenus({&a_}));
  ASSERT_TRUE(a_.EnterLobby(kMainJoin, "browsing")) << a_.Out();
  fenzo_test::Sleep(2.0);  // the list's first poll
  const double answering = SoloThereAndBack("");
  ASSERT_TRUE(a_.Red(kMainJoinRed));
  ASSERT_TRUE(a_.EnterLobby(kMainJoin, "browsing again")) << a_.Out();
  fenzo_test::Sleep(2.0);
  ASSERT_NO_FATAL_FAILURE(Silent(Silence::kServerStopped));
  const double stopped = SoloThereAndBack(" (the database stopped)");
  Shot(a_, "menu");
  printf("the solo table and back: the longest frame %.0f ms answering, %.0f ms stopped\n", answering, stopped);
  // The table's own set-up is the longest frame either way.
  EXPECT_LT(stopped, answering + kStoppedSlackMs) << "a frame waited on the stopped database";
  Answering(Silence::kServerStopped);
  EXPECT_EQ(0, a_.program->Close()) << a_.Out();
}

// The guest's table opens as the database stops, and waits for its game row:
// Quitter goes to the main menu at once, never to the error screen.
TEST_F(LobbyFrames, QuitterOnATableWaitingForItsRowGoesToTheMainMenu) {
  ASSERT_NO_FATAL_FAILURE(GuestSeated());
  ASSERT_NO_FATAL_FAILURE(GuestReadyAndStarted());
  // The guest's next poll finds the game row; its table then reads the row.
  ASSERT_TRUE(WaitUntil([&] { return b_.Screen() == "InGame"; }, 30, 0.01)) << b_.Out();
  ASSERT_NO_FATAL_FAILURE(Silent(Silence::kServerStopped));
  b_.Mark("table");
  fenzo_test::Sleep(1.0);  // the table's fade in, its opening waiting on the server
  const int errors = b_.Count("Error");
  Clock::time_point released;
  b_.Mark("quitting");
  b_.program->PressAndRelease(kLobbyBottom, &released);
  const bool left = b_.WaitScreen("Principal", 20);
  const double seconds = Since(released);
  fenzo_test::Sleep(4.0);  // the opening's attempts end meanwhile
  Shot(b_, "menu");
  std::string line;
  const double quitting = Longest(b_.Frames(), {"quitting"}, &line);
  printf("Quitter on the waiting table to the main menu: %.2f s; the longest frame %.0f ms\n  %s\n", seconds, quitting,
         line.c_str());
  EXPECT_TRUE(left) << b_.Out();
  EXPECT_LT(seconds, kQuitMaxSeconds);
  EXPECT_EQ(errors, b_.Count("Error")) << "the left table went to the error screen";
  EXPECT_EQ("Principal", b_.Screen());
  EXPECT_LT(quitting, kFrameMaxMs) << line;
  Answering(Silence::kServerStopped);
  for (Person* p : {&a_, &b_}) EXPECT_EQ(0, p->program->Close()) << p->id << ": " << p->Out();
}

// A seated guest's Quitter while the database is stopped, then its window
// closed: the window leaves the screen at once and the program ends soon
// after, the seat's write given one short attempt.
TEST_F(LobbyFrames, AClosedWindowGoesAtOnceAndTheProgramEndsBesideAStoppedDatabase) {
  ASSERT_NO_FATAL_FAILURE(GuestSeated());
  ASSERT_NO_FATAL_FAILURE(Silent(Silence::kServerStopped));
  b_.ClickAs(kLobbyBottom, "quitting");
  ASSERT_TRUE(b_.WaitScreen("Principal", 20)) << b_.Out();
  fenzo_test::Sleep(1.0);
  auto closed = Clock::now();
  ASSERT_TRUE(fenzo_test::SendCloseRequest(b_.Window(), b_.x.Name().c_str()));
  const double hidden = b_.SecondsUntilHidden(10.0);
  const int code = b_.program->WaitExit(20.0);
  const double ended = Since(closed);
  printf("the window closed beside the stopped database: gone after %.2f s, the process ended after %.2f s\n", hidden,
         ended);
  EXPECT_GE(hidden, 0.0) << "the window stayed on the screen";
  EXPECT_LT(hidden, kHiddenMaxSeconds);
  EXPECT_EQ(0, code) << b_.Out();
  EXPECT_LT(ended, kEndMaxSeconds);
  Answering(Silence::kServerStopped);
  EXPECT_EQ(0, a_.program->Close()) << a_.Out();
}

}  // namespace
