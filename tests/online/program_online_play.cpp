// Online play as two people meet it: two real programs, each on an X display of
// its own (without a window manager two windows on one display overlap), on a
// database and chat server pair of the test's own. They are driven only by
// xdotool and watched only through the database, their output and their
// windows' pixels: the connection screen registers both, one creates a table
// from the main menu, the other joins it from the list, both tick ready and the
// creator starts; the driver decodes the game row with the game's own decoder
// and clicks each seat's deals, moves and confirmations until the game ends on
// both. A chat line typed in one window shows in the other's chat box and at an
// IRC client on the table channel. Without the database library the program
// goes offline, "Create" leads to the error screen and a solo game starts.
// Screenshots go to FENZO_REVIEW_DIR when it is set.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cardgame/game_data.h"
#include "cardgame/save_record.h"
#include "engine/framework/framework.h"
#include "tests/cardgame/table_program_driver.h"
#include "tests/online/chat_test_support.h"
#include "tests/online/online_test_support.h"
#include "tests/online/program_person.h"

namespace {

using namespace program_person;
using table_program::Click;
using table_program::Program;

const float kChatLine0Y = 1548;  // the table chat's newest line

// One person, whose program writes its sync trace too.
struct Person : program_person::Person {
  std::string Trace() const { return dir + "/sync.trace"; }
};

// The record's step, as the driver acts on it.
enum class Need { kNone, kDeal, kMove, kConfirm };

Need NeedOf(const GameData& g, int* seat) {
  if (g.step == 2) {
    *seat = static_cast<int>(g.actingSeat);
    return Need::kDeal;
  }
  if (g.step >= 3 && g.step <= 18 && g.step % 3 == 0) {
    *seat = static_cast<int>(g.turnSeat);
    return Need::kMove;
  }
  if (g.step == 24 || g.step == 25) {
    *seat = static_cast<int>(g.actingSeat);
    return Need::kConfirm;
  }
  return Need::kNone;
}

// p50 and p95 of the delays between a record's "sent" in one trace and its
// "accepted" in the other.
struct Latency {
  double p50 = 0, p95 = 0;
  int moves = 0;
};

// The trace's lines "what key=value t=seconds", in order: (value, seconds).
std::vector<std::pair<long long, double>> TraceLines(const std::string& path, const std::string& what,
                                                     const std::string& key) {
  std::vector<std::pair<long long, double>> lines;
  const std::string format = "%15s " + key + "=%lld t=%lf";
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    char kind[16];
    long long value;
    double t;
    if (sscanf(line.c_str(), format.c_str(), kind, &value, &t) == 3 && what == kind) lines.push_back({value, t});
  }
  return lines;
}

std::map<long long, double> TraceTimes(const std::string& path, const std::string& what) {
  std::map<long long, double> times;
  for (const auto& line : TraceLines(path, what, "seq")) times[line.first] = line.second;
  return times;
}

// The first time the trace set the seat as idle or lagging ("idle", "lagging"), or -1.
double TracedSeat(const std::string& path, const std::string& what, int seat) {
  for (const auto& line : TraceLines(path, what, "seat"))
    if (line.first == seat) return line.second;
  return -1;
}

// The steady clock is CLOCK_MONOTONIC, the trace's clock.
double Monotonic() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Latency MoveLatency(const std::string& trace_a, const std::string& trace_b) {
  std::vector<double> delays;
  for (auto pair : {std::make_pair(trace_a, trace_b), std::make_pair(trace_b, trace_a)}) {
    std::map<long long, double> sent = TraceTimes(pair.first, "sent");
    std::map<long long, double> accepted = TraceTimes(pair.second, "accepted");
    for (const auto& s : sent) {
      auto a = accepted.find(s.first);
      if (a != accepted.end()) delays.push_back(a->second - s.second);
    }
  }
  Latency l;
  l.moves = static_cast<int>(delays.size());
  if (delays.empty()) return l;
  std::sort(delays.begin(), delays.end());
  l.p50 = delays[delays.size() / 2];
  l.p95 = delays[std::min(delays.size() - 1, delays.size() * 95 / 100)];
  return l;
}

class OnlinePlay : public People<Person> {
 protected:
  OnlinePlay() : People("fenzo_online_") {}

  // The person's program on its own display, with the given settings.
  void Open(Person& p, const std::string& nick, const std::string& id, std::map<std::string, std::string> env) {
    ASSERT_NO_FATAL_FAILURE(Prepare(p, nick, id));
    env["FENZO_SYNC_TRACE"] = p.Trace();
    if (frameTrace_) {
      env["FENZO_FRAME_TRACE"] = p.FrameTrace();
      env["FENZO_FRAME_TRACE_OVER"] = "100";
    }
    ASSERT_NO_FATAL_FAILURE(Start(p, id, env));
  }

  void OpenOnline(Person& p, const std::string& nick, const std::string& id) {
    Open(p, nick, id, {{"FENZO_ONLINE_CONFIG", servers_.config}});
  }

  // The game row, decoded with the game's decoder. -> false without a row that decodes.
  bool ReadGame(GameData* g, long long* seq) {
    std::string row = servers_.Sql("SELECT seq, data FROM game");
    size_t tab = row.find('\t');
    if (tab == std::string::npos) return false;
    *seq = atoll(row.c_str());
    std::string data = row.substr(tab + 1);
    while (!data.empty() && (data.back() == '\n' || data.back() == '\r')) data.pop_back();
    return GameDataDecode(data.c_str(), g) == 1;
  }

  // A game runs to 21 points, five hands or more (two minutes each when two
  // people play): at the first hand's result the leader's total becomes 21 in
  // the row, behind both clients' backs, so the game ends with that hand. The
  // acting client's next write is refused over the moved row and it takes the
  // row's record.
  bool ShortenTheGame(GameData g, long long seq) {
    int leader = g.handPoints[1] > g.handPoints[0] ? 1 : 0;
    g.totals[leader] = 21;
    char text[GAMEDATA_BASE64_SIZE + 1];
    if (!GameDataEncode(&g, text, sizeof text)) return false;
    std::string done = servers_.Sql("UPDATE game SET data = '" + std::string(text) + "', seq = seq + 1 WHERE seq = " +
                                    std::to_string(seq) + "; SELECT ROW_COUNT()");
    return done == "1\n";
  }

  // Both programs from their start to the table: registered, A's table
  // created from the main menu, joined by B from the list, both ready, started.
  void BringBothToTable() {
    ASSERT_NO_FATAL_FAILURE(BringBothToMainMenus());
    ASSERT_NO_FATAL_FAILURE(TableFromMainMenus());
  }

  // Both programs from their start to the main menu, registered.
  void BringBothToMainMenus() {
    ASSERT_TRUE(onlinetest::StartOwnServers(&servers_)) << "the servers script failed";
    ASSERT_NO_FATAL_FAILURE(OpenOnline(a_, "ANA___________", "ana"));
    ASSERT_NO_FATAL_FAILURE(OpenOnline(b_, "BOB___________", "bob"));
    for (Person* p : {&a_, &b_}) ASSERT_TRUE(p->ToMainMenu(60)) << p->id << ": " << p->Out();
    // The connection screen registered both: the new player's row.
    EXPECT_EQ(servers_.Sql("SELECT id, name, extra2, extra3, extra4, score, level, played FROM players ORDER BY id"),
              "WIN32ana\tANA___________\t1\t1\t1\t1\t0\t0\nWIN32bob\tBOB___________\t1\t1\t1\t1\t0\t0\n");
  }

  // From both main menus to the table: A creates, B joins from the list, both ready, A starts.
  void TableFromMainMenus() {
    ASSERT_NO_FATAL_FAILURE(BothSeated(true));
    // The creator's "Jouer" (blue) takes the place of "Quitter" (red) at its next poll.
    ASSERT_TRUE(WaitUntil([&] { return a_.Blue(kLobbyBottomPaint); }, 25)) << "no \"Jouer\" for the creator";
    Shot(a_, "lobby_ready");
    a_.Click(kLobbyBottom);
    ASSERT_TRUE(a_.WaitScreen("InGame", 10)) << a_.Out();
    ASSERT_TRUE(b_.WaitScreen("InGame", 20)) << b_.Out();
  }

  // From both main menus to both seats of A's table, B's tick written
  // (creator_ready: A ticked too).
  void BothSeated(bool creator_ready) {
    a_.Click(kMainCreate);
    ASSERT_TRUE(a_.WaitScreen("Lobby", 10)) << a_.Out();
    ASSERT_TRUE(WaitUntil([&] { return servers_.Sql("SELECT identifier0 FROM lobby") == "WIN32ana\n"; }, 15))
        << servers_.Sql("SELECT * FROM lobby");
    float own_tick[2] = {kTickX, kTickY0};
    fenzo_test::Sleep(0.5);
    if (creator_ready) a_.Click(own_tick);  // the creator's readiness stays in its program

    b_.Click(kMainJoin);
    ASSERT_TRUE(b_.WaitScreen("Lobby", 10)) << b_.Out();
    // The list's first poll comes at the lobby's first frame.
    fenzo_test::Sleep(2.0);
    Shot(b_, "lobby_list");
    b_.Click(kLobbyTable1);
    ASSERT_TRUE(WaitUntil([&] { return servers_.Sql("SELECT identifier1 FROM lobby") == "WIN32bob\n"; }, 15))
        << servers_.Sql("SELECT * FROM lobby") << b_.Out();
    // Ready before the first seated poll (10 s after the join) writes it.
    fenzo_test::Sleep(1.0);
    float guest_tick[2] = {kTickX, kTickY0 + kTickDy};
    b_.Click(guest_tick);
    ASSERT_TRUE(WaitUntil([&] { return servers_.Sql("SELECT ready1 FROM lobby") == "1\n"; }, 20))
        << servers_.Sql("SELECT * FROM lobby");
    Shot(b_, "lobby_seated");
  }

  // What stops the driver before the game's end: the row's record, what it
  // needs, of which seat, and the actions clicked so far.
  using Stop = std::function<bool(const GameData&, Need, int seat, int actions)>;

  // Plays from the game row until both programs have left the table (or the
  // one left with a robot seat, robot_seat >= 0), or stop holds. -> the number
  // of actions clicked.
  int Play(double seconds, const Stop& stop = nullptr, int robot_seat = -1) {
    auto start = std::chrono::steady_clock::now();
    long long done_seq = -1;
    uint32_t done_step = 99;
    auto done_at = std::chrono::steady_clock::now();
    int actions = 0;
    Person* human = robot_seat == 1 ? &a_ : &b_;
    while (Since(start) < seconds) {
      bool left_a = a_.Screen() != "InGame", left_b = b_.Screen() != "InGame";
      if (robot_seat >= 0 ? (human->Screen() != "InGame") : (left_a && left_b)) break;
      GameData g;
      long long seq = 0;
      int seat = -1;
      Need need = ReadGame(&g, &seq) ? NeedOf(g, &seat) : Need::kNone;
      if (stop && need != Need::kNone && stop(g, need, seat, actions)) break;
      // A record acted on waits for its successor; a click lost on the way is given again.
      bool acted = seq == done_seq && g.step == done_step && Since(done_at) < 8.0;
      if (need == Need::kNone || acted || seat < 0 || seat > 1 || seat == robot_seat) {
        fenzo_test::Sleep(0.1);
        continue;
      }
      if (need == Need::kConfirm && g.step == 24 && !shortened_) {
        shortened_ = ShortenTheGame(g, seq);  // a row that moved meanwhile: the next read tries again
        continue;
      }
      Person& p = seat == 0 ? a_ : b_;
      std::string mismatch;
      if (!WaitUntil([&] { return table_program::ShowsRecord(*p.pixels, p.Window(), g, seat, need == Need::kConfirm,
                                                              &mismatch); },
                     10.0, 0.05)) {
        ++behind_;
        Shot(p, "behind_" + std::to_string(behind_));
        printf("step %u seq %lld: %s's window does not show %s as the row has it\n", g.step, seq, p.id.c_str(),
               mismatch.c_str());
      }
      std::vector<Click> clicks;
      if (need == Need::kDeal) clicks.push_back({kTableDeck, 0});
      if (need == Need::kConfirm) {
        if (confirms_++ == 0) {
          Shot(a_, "result");
          Shot(b_, "result");
        }
        clicks.push_back({kTableOk, 0});
      }
      if (need == Need::kMove) {
        bool capture = false, ace = false;
        clicks = table_program::MoveClicks(g, seat, &capture, &ace);
      }
      for (const Click& k : clicks) {
        float at[2];
        table_program::PlaceOf(k, at);
        p.Click(at);
      }
      ++actions;
      done_seq = seq;
      done_step = g.step;
      done_at = std::chrono::steady_clock::now();
    }
    return actions;
  }

  int behind_ = 0, confirms_ = 0;
  bool shortened_ = false;
  bool frameTrace_ = false;  // the programs write their frame traces (FENZO_FRAME_TRACE)
};

// ---------------------------------------------------------------------------

TEST_F(OnlinePlay, AWholeGameWithChatBetweenTwoPrograms) {
  ASSERT_NO_FATAL_FAILURE(BringBothToTable());
  // An IRC client of a person on the table's channel ("#" and the creator's name).
  chat_test::IiClient ii({"127.0.0.1", servers_.chatPort}, "watcher");
  ASSERT_TRUE(ii.Write("", "/j #ANA"));
  fenzo_test::Sleep(3.0);  // both seen: the table's running phase shows the chat box
  Shot(a_, "table");
  Shot(b_, "table");

  // A line typed in A's window: B's newest chat line changes, the IRC client reads it.
  const int band[4] = {0, Program::Py(kChatLine0Y - 90), table_program::kWindowW, Program::Py(kChatLine0Y + 90)};
  fenzo_test::Image before = fenzo_test::Screenshot(b_.Window(), b_.x.Name());
  const std::string xdotool = std::string(a_.program->Run().Env()) + "xdotool ";
  fenzo_test::RunCommand(xdotool + "windowfocus --sync " + std::to_string(a_.Window()) + " 2>/dev/null");
  // The game takes a character when a frame sees its key up after a frame saw
  // it down, one a frame: each key is held down for 200 ms, a few frames of a
  // loaded machine.
  fenzo_test::RunCommand(xdotool + "type --delay 400 'Hello Bob!'");
  fenzo_test::RunCommand(xdotool + "keydown Return sleep 0.2 keyup Return");
  auto band_changed = [&] {
    fenzo_test::Image now = fenzo_test::Screenshot(b_.Window(), b_.x.Name());
    if (now.width != before.width || now.height != before.height || now.width == 0) return false;
    long differ = 0;
    for (int y = band[1]; y < band[3]; ++y)
      for (int x = band[0]; x < band[2]; ++x)
        if (memcmp(now.At(x, y), before.At(x, y), 3) != 0) ++differ;
    return differ > 200;
  };
  EXPECT_TRUE(WaitUntil(band_changed, 10, 0.3)) << "B's chat box shows no new line";
  Shot(b_, "chat");
  auto ii_line = [&] {
    for (const char* channel : {"#ana", "#ANA"}) {
      std::istringstream lines(ii.Out(channel));
      std::string line;
      while (std::getline(lines, line)) {
        // The line as typed, lower case; the server drops its trailing blanks.
        if (line.size() > 12 && line.compare(line.size() - 12, 12, "> hello bob!") == 0) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(WaitUntil(ii_line, 10)) << ii.Out("#ana") << ii.Out("#ANA");

  int actions = Play(480);
  EXPECT_EQ(0, behind_) << "a window showed other cards than the row";
  ASSERT_TRUE(a_.WaitScreen("Principal", 20)) << a_.Out();
  ASSERT_TRUE(b_.WaitScreen("Principal", 20)) << b_.Out();
  fenzo_test::Sleep(1.5);
  Shot(a_, "end");
  Shot(b_, "end");
  EXPECT_GE(actions, 20);
  EXPECT_GE(confirms_, 2);
  // The counters of one game: the table's start and end once, each player's
  // own end of game once.
  EXPECT_EQ(servers_.Sql("SELECT started, played FROM stats"), "1\t1\n");
  EXPECT_EQ(servers_.Sql("SELECT id, played FROM players ORDER BY id"), "WIN32ana\t1\nWIN32bob\t1\n");
  EXPECT_EQ(servers_.Sql("SELECT SUM(reseaustarted), SUM(reseauplayed), SUM(solostarted), SUM(soloplayed) FROM date"),
            "1\t2\t0\t0\n");

  Latency l = MoveLatency(a_.Trace(), b_.Trace());
  printf("move seen by the other client: p50 = %.3f s, p95 = %.3f s, moves = %d\n", l.p50, l.p95, l.moves);
  EXPECT_GE(l.moves, actions / 2);
  for (Person* p : {&a_, &b_}) EXPECT_EQ(0, p->program->Close()) << p->id << ": " << p->program->Output();
}

// The message line of the table (its band's pixels), to tell its texts apart.
std::string MessageBand(Person& p) {
  fenzo_test::Image shot = fenzo_test::Screenshot(p.Window(), p.x.Name());
  if (shot.width == 0) return "";
  std::string band;
  bool ink = false;
  // Below the hand cards, to the window's foot (the line hangs under its place).
  for (int y = Program::Py(3830); y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const unsigned char* px = shot.At(x, y);
      bool light = px[0] > 200 && px[1] > 200 && px[2] > 200;
      ink = ink || light;
      band += light ? '1' : '0';
    }
  return ink ? band : "";
}

// The robot button's blue, over the table.
bool RobotButtonShown(Person& p) {
  const float at[2] = {896, 2520};
  return p.Blue(at);
}

TEST_F(OnlinePlay, TheGuestKilledOnItsTurnTheRobotFinishesTheGame) {
  ASSERT_NO_FATAL_FAILURE(BringBothToTable());
  Play(120, [](const GameData&, Need need, int seat, int actions) {
    return actions >= 3 && need == Need::kMove && seat == 1;
  });
  // The guest's turn has lasted a while when it goes: its turn is judged
  // slow (over a minute) before its last heartbeat is a minute old.
  fenzo_test::Sleep(25.0);
  ASSERT_EQ(b_.Screen(), "InGame");
  kill(b_.program->Run().Pid(), SIGKILL);
  EXPECT_EQ(128 + SIGKILL, b_.program->WaitExit(5));
  auto killed = std::chrono::steady_clock::now();
  // A's message line, each text kept with the time it was first seen.
  std::vector<std::pair<std::string, double>> texts;
  auto watch = [&] {
    std::string band = MessageBand(a_);
    double at = Monotonic();
    if (!band.empty() && (texts.empty() || band != texts.back().first)) {
      texts.push_back({band, at});
      Shot(a_, "absent_" + std::to_string(texts.size()) + "_" + std::to_string(static_cast<int>(Since(killed))) + "s");
    }
    fenzo_test::Sleep(1.0);
  };
  double offered = -1;
  while (Since(killed) < 130 && (offered < 0 || TracedSeat(a_.Trace(), "lagging", 1) < 0)) {
    watch();
    if (offered < 0 && RobotButtonShown(a_)) offered = Since(killed);
  }
  for (auto until = std::chrono::steady_clock::now(); Since(until) < 3.0;) watch();  // the last change drawn
  ASSERT_TRUE(RobotButtonShown(a_)) << "no robot button";
  printf("robot button %.1f s after the guest was killed; %zu message texts\n", offered, texts.size());
  EXPECT_GE(offered, 0.0);
  EXPECT_LE(offered, 100.0);
  // "is slow to respond" while only the turn lasts, then "is not responding"
  // once the heartbeat lags too: the line shows one text, then another.
  double slow = TracedSeat(a_.Trace(), "idle", 1), lagging = TracedSeat(a_.Trace(), "lagging", 1);
  ASSERT_GT(slow, 0) << "the guest was never judged slow";
  ASSERT_GT(lagging, slow) << "the guest lagged before it was judged slow";
  std::string slow_text;
  for (const auto& text : texts)
    if (text.second > slow && text.second < lagging) slow_text = text.first;
  EXPECT_FALSE(slow_text.empty()) << "no warning while the guest was slow";
  ASSERT_FALSE(texts.empty());
  EXPECT_GT(texts.back().second, lagging) << "the line did not change once the guest lagged";
  EXPECT_NE(slow_text, texts.back().first);
  Shot(a_, "robot_offer");
  const float robot[2] = {1536, 2560};
  a_.Click(robot);
  Play(480, nullptr, 1);
  ASSERT_TRUE(a_.WaitScreen("Principal", 20)) << a_.Out();
  fenzo_test::Sleep(1.5);  // the fade in
  Shot(a_, "robot_end");
  EXPECT_EQ(0, a_.program->Close()) << a_.program->Output();
}

TEST_F(OnlinePlay, TheCreatorKilledTheGuestGetsTheErrorScreen) {
  ASSERT_NO_FATAL_FAILURE(BringBothToTable());
  Play(120, [](const GameData&, Need, int, int actions) { return actions >= 3; });
  kill(a_.program->Run().Pid(), SIGKILL);
  EXPECT_EQ(128 + SIGKILL, a_.program->WaitExit(5));
  auto killed = std::chrono::steady_clock::now();
  ASSERT_TRUE(b_.WaitScreen("Error", 150)) << b_.Out();
  double seconds = Since(killed);
  printf("the guest's error screen %.1f s after the creator was killed\n", seconds);
  EXPECT_GE(seconds, 115.0) << "a guest waits out the lag: it gets no robot";
  fenzo_test::Sleep(1.0);
  Shot(b_, "creator_gone");
  b_.Click(kErrorOk);
  EXPECT_TRUE(b_.WaitScreen("Principal", 20)) << b_.Out();
  EXPECT_EQ(0, b_.program->Close()) << b_.program->Output();
}

// The longest time between two frames' starts among the frame trace's lines
// from byte `from` on, in ms (0 for none), and its line.
double LongestFrame(const std::string& path, std::uintmax_t from, std::string* longest) {
  std::ifstream in(path);
  in.seekg(static_cast<std::streamoff>(from));
  double worst = 0;
  std::string line;
  while (std::getline(in, line)) {
    long number;
    double at, interval;
    if (sscanf(line.c_str(), "frame %ld at %lf interval %lf", &number, &at, &interval) == 3 && interval > worst) {
      worst = interval;
      *longest = line;
    }
  }
  return worst;
}

// The shared keyboard's dark keys across a band of the window (logical y from
// top to bottom): at the table across the window's foot.
bool KeyboardShown(Person& p, float top = 3400, float bottom = 3800) {
  fenzo_test::Image shot = fenzo_test::Screenshot(p.Window(), p.x.Name());
  long keys = 0;
  for (int y = Program::Py(top); y < Program::Py(bottom) && y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const unsigned char* px = shot.At(x, y);
      int hi = std::max({px[0], px[1], px[2]}), lo = std::min({px[0], px[1], px[2]});
      if (hi < 100 && hi - lo < 20) ++keys;
    }
  return keys > 2000;
}

// The lobby's keyboard, around its place (1536, 2756).
bool LobbyKeyboardShown(Person& p) { return KeyboardShown(p, 2500, 3000); }

TEST_F(OnlinePlay, TheDatabaseStoppedThenKilledMidGame) {
  frameTrace_ = true;
  ASSERT_NO_FATAL_FAILURE(BringBothToTable());
  Play(120, [](const GameData&, Need, int, int actions) { return actions >= 3; });
  // A's chat keyboard is open when the database goes.
  const float text_box[2] = {1536, 3060};  // the chat's line, between two hand cards
  a_.Click(text_box);
  EXPECT_TRUE(WaitUntil([&] { return KeyboardShown(a_); }, 10)) << "the chat's keyboard did not open";
  Shot(a_, "keyboard_open");
  pid_t db = servers_.DbPid();
  ASSERT_GT(db, 0);
  const std::uintmax_t traced[2] = {SizeOf(a_.FrameTrace()), SizeOf(b_.FrameTrace())};
  ASSERT_EQ(0, kill(db, SIGSTOP));
  auto stopped = std::chrono::steady_clock::now();
  bool both = WaitUntil([&] { return a_.Screen() == "Error" && b_.Screen() == "Error"; }, 40, 0.2);
  double seconds = Since(stopped);
  printf("both error screens %.1f s after the database stopped\n", seconds);
  // The error screens stay up beside the stopped server for longer than a
  // connection attempt waits on it.
  fenzo_test::Sleep(4.0);
  kill(db, SIGCONT);
  ASSERT_TRUE(both) << a_.Out() << b_.Out();
  EXPECT_LE(seconds, 25.0);
  fenzo_test::Sleep(1.0);  // the fade in
  // No frame on the way waited on the server: each window kept drawing.
  for (int i = 0; i < 2; ++i) {
    Person& p = i == 0 ? a_ : b_;
    std::string line;
    double longest = LongestFrame(p.FrameTrace(), traced[i], &line);
    printf("%s: the longest frame from the stop to the error screen: %.0f ms\n  %s\n", p.id.c_str(), longest,
           line.c_str());
    EXPECT_LE(longest, 250.0) << p.id << ": " << line;
  }
  for (Person* p : {&a_, &b_}) {
    EXPECT_EQ(0, kill(p->program->Run().Pid(), 0)) << p->id << " is gone";
    Shot(*p, "db_stopped");
  }
  EXPECT_FALSE(KeyboardShown(a_)) << "the chat's keyboard stays over the error screen";
  // Resumed: "Ok" leads to the main menu, and a new table can be created.
  for (Person* p : {&a_, &b_}) {
    ASSERT_TRUE(WaitUntil([&] { return p->Red(kErrorOkRed); }, 15)) << p->id;
    p->Click(kErrorOk);
    ASSERT_TRUE(p->WaitScreen("Principal", 30)) << p->Out();
  }
  ASSERT_TRUE(WaitUntil([&] { return a_.Red(kMainJoinRed); }, 10));
  fenzo_test::Sleep(1.0);
  a_.Click(kMainCreate);
  ASSERT_TRUE(a_.WaitScreen("Lobby", 10)) << a_.Out();
  EXPECT_TRUE(WaitUntil([&] { return servers_.Sql("SELECT identifier0 FROM lobby") == "WIN32ana\n"; }, 20))
      << servers_.Sql("SELECT * FROM lobby") << a_.Out();

  // Killed mid-game: both see the error screen within two seconds.
  a_.Click(kLobbyBottom);  // "Quitter": the next table is made from the main menu again
  ASSERT_TRUE(a_.WaitScreen("Principal", 15)) << a_.Out();
  ASSERT_TRUE(WaitUntil([&] { return a_.Red(kMainJoinRed) && b_.Red(kMainJoinRed); }, 10));
  ASSERT_NO_FATAL_FAILURE(TableFromMainMenus());
  Play(120, [](const GameData&, Need, int, int actions) { return actions >= 3; });
  ASSERT_EQ(0, kill(db, SIGKILL));
  auto killed = std::chrono::steady_clock::now();
  bool shown = WaitUntil([&] { return a_.Screen() == "Error" && b_.Screen() == "Error"; }, 30, 0.1);
  double after_kill = Since(killed);
  printf("both error screens %.1f s after the database was killed\n", after_kill);
  EXPECT_TRUE(shown) << a_.Out() << b_.Out();
  EXPECT_LE(after_kill, 2.5);
  fenzo_test::Sleep(1.0);
  for (Person* p : {&a_, &b_}) {
    Shot(*p, "db_killed");
    EXPECT_EQ(0, p->program->Close()) << p->id << ": " << p->program->Output();
  }
}

// The lobby's chat keyboard goes with the lobby: a guest who ticked ready
// and whose creator then cancels gets the error screen without it, and its
// "Ok" takes the click.
TEST_F(OnlinePlay, TheCreatorCancelsAfterTheGuestTickedTheGuestsErrorScreenTakesItsOk) {
  ASSERT_NO_FATAL_FAILURE(BringBothToMainMenus());
  ASSERT_NO_FATAL_FAILURE(BothSeated(false));
  // The creator never ticked: "Quitter" still stands for it, and it cancels.
  ASSERT_TRUE(WaitUntil([&] { return a_.Red(kLobbyBottomPaint); }, 10)) << "no \"Quitter\" for the creator";
  a_.Click(kLobbyBottom);
  ASSERT_TRUE(a_.WaitScreen("Principal", 15)) << a_.Out();
  ASSERT_TRUE(b_.WaitScreen("Error", 25)) << b_.Out();
  EXPECT_TRUE(WaitUntil([&] { return b_.Red(kErrorOkRed); }, 15)) << "the error screen's Ok is covered";
  fenzo_test::Sleep(1.0);
  Shot(b_, "cancelled");
  EXPECT_FALSE(LobbyKeyboardShown(b_)) << "the lobby's keyboard stays over the error screen";
  b_.Click(kErrorOk);
  EXPECT_TRUE(b_.WaitScreen("Principal", 20)) << "the Ok took no click\n" << b_.Out();
  for (Person* p : {&a_, &b_}) EXPECT_EQ(0, p->program->Close()) << p->id << ": " << p->program->Output();
}

TEST_F(OnlinePlay, WithoutTheLibraryOfflineErrorScreenAndASoloGame) {
  auto start = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(Open(a_, "ANA___________", "ana", {{"FENZO_MYSQL_LIBRARY", "/nonexistent/libmariadb.so.3"}}));
  ASSERT_TRUE(WaitUntil([&] { return a_.Count("Connect") > 0 && a_.Screen() != "Connect"; }, 15)) << a_.Out();
  double offline = Since(start);
  EXPECT_LT(offline, 10.0) << "the connection screen took " << offline << " s to go offline";
  ASSERT_TRUE(a_.ToMainMenu(30)) << a_.Out();

  a_.Click(kMainCreate);
  ASSERT_TRUE(a_.WaitScreen("Error", 10)) << a_.Out();
  // Its fade in takes longer than a second on a loaded machine.
  EXPECT_TRUE(WaitUntil([&] { return a_.Red(kErrorOkRed); }, 15)) << "the error screen's Ok";
  Shot(a_, "offline_error");
  a_.Click(kErrorOk);
  ASSERT_TRUE(a_.WaitScreen("Principal", 10)) << a_.Out();
  ASSERT_TRUE(WaitUntil([&] { return a_.Red(kMainJoinRed); }, 10));

  a_.Click(kMainJoin);
  ASSERT_TRUE(a_.WaitScreen("Lobby", 10)) << a_.Out();
  fenzo_test::Sleep(1.0);
  a_.Click(kLobbySolo);
  ASSERT_TRUE(a_.WaitScreen("InGame", 10)) << a_.Out();
  // The solo game is dealt to the player: three hand cards once the deck is
  // clicked. A click before the table awaits the deal does nothing, and a
  // loaded machine takes its time over the screen's start: the deck is clicked
  // again until the hand shows.
  float deck[2];
  table_program::PlaceOf({kTableDeck, 0}, deck);
  auto hand_shown = [&] {
    float at[2];
    for (int h = 0; h < GAMEDATA_HAND_SLOTS; ++h) {
      TableHandCardPosition(h, 0, at);
      if (!table_program::ShowsCream(*a_.pixels, a_.Window(), at, 220, -340)) return false;
    }
    return true;
  };
  auto dealt = [&] {
    a_.Click(deck);
    return WaitUntil(hand_shown, 2);
  };
  EXPECT_TRUE(WaitUntil(dealt, 20)) << "no hand dealt";
  Shot(a_, "offline_solo");
  EXPECT_EQ(0, a_.program->Close()) << a_.program->Output();
}

}  // namespace
