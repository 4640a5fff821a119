// The online context: everything one client of online play holds. The program
// has one (OnlineProgram); a test may make several, one per simulated client.
// The plain functions of the online layer act on the calling thread's current
// context (OnlineCurrent), which is the program's unless the thread made
// another current. Fields the front end reads: OnlineMode, ServerVersionValue,
// NewVersionAvailable, the four links (never empty), TodayText and BannerText.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>

#include "cardgame/game_records.h"
#include "cardgame/game_threads.h"
#include "cardgame/online/fenzo_chat.h"
#include "cardgame/online/online_config.h"
#include "cardgame/online/online_db.h"
#include "cardgame/online/online_settings.h"

#define LOBBY_ERROR_SIZE 8          // "ERR_" and two digits
#define LOBBY_STATUS_SIZE 512
#define LOBBY_DESCRIPTOR_SIZE 1024  // a table descriptor (1023 characters) and its NUL
#define LOBBY_LIST_SIZE 3           // table buttons of a page

// Where the lobby asks its screen to go (OnlineLobby::go); the screen switches
// once and clears it.
enum LobbyGo {
  kLobbyStay,
  kLobbyGoGame,      // "MenuGame" with "SessionID" goSession and "Player" goPlayer
  kLobbyGoError,     // "MenuError", with "Messy" = goMessy when goWithCode, else an empty list
  kLobbyGoMainMenu,  // "MenuPrincipal"
};

// One client's lobby (its main thread; the lobby's jobs work on copies). Its seat names are the records'
// (LobbySeatNames, cardgame/table_descriptor.h).
struct OnlineLobby {
  int LobbyMode = 0;                 // 0 join or play alone; 1..4 create "M4", "M10", "P500", "P1000"
  int LobbyState = 0;                // guest: 0 browsing, 1 seated, 2 ready written, 3 error; creator: 0 or error
  char LobbyErrorCode[LOBBY_ERROR_SIZE] = "";  // the first code raised since the set-up
  int LobbyOwnReady = 0;             // the player ticked ready
  int LobbySeatReady[2] = {0, 0};    // seats 1 and 2 as the creator's ready check read them
  int ReadyWritten = -1;             // the ready value this guest last wrote, -1 none
  char LobbySeatIds[2][1023] = {};
  char LobbyStatusText[LOBBY_STATUS_SIZE] = "";
  double LobbyPollTime = -100000.0;  // clock of the last poll
  int LobbySeatCount = 1;            // creator: taken seats at the last poll
  uint8_t LobbyStartSignalled = 0;   // the start signal was given for this ready state
  uint8_t JouerShown = 0;            // creator: the start button is offered
  uint8_t AddShown = 0;              // creator: seat 2 empty, a robot may be seated
  uint8_t FeedbackPulse = 0;         // creator: a seat or the ready state changed (the screen pulses the pointer device)
  uint8_t soundsDue = 0;             // the effects the last poll asks for, a bit per effect number (played on the main thread)
  int LobbyPage = 0;                 // first entry of the page: 0, 3, 6 ...
  // The listed tables of the page: descriptor and long summary; solo: the
  // page's solo entry (entry 0).
  int LobbyListedCount = 0;
  char LobbyListed[LOBBY_LIST_SIZE][LOBBY_DESCRIPTOR_SIZE] = {};
  char LobbyListedSummary[LOBBY_LIST_SIZE][LOBBY_STATUS_SIZE] = {};
  uint8_t LobbyListedSolo = 0;
  // The chat's renewal and channel join at the set-up and the join (tests of
  // the rows alone turn it off).
  bool chatEnabled = true;
  uint8_t errorShown = 0;            // the error screen was asked for
  int go = kLobbyStay;
  char goSession[LOBBY_DESCRIPTOR_SIZE] = "";
  int goPlayer = 0;
  bool goWithCode = false;
  char goMessy[LOBBY_ERROR_SIZE] = "";
};

// The lobby's count of connected players (cardgame/online/lobby.h): read by
// the lobby's poll on its worker, shown by the lobby screen.
#define ONLINE_PLAYERS_TEXT_SIZE 16
struct OnlinePlayerCount {
  std::mutex lock;
  char text[ONLINE_PLAYERS_TEXT_SIZE] = "";  // the number as shown, "" none read yet (the lock's)
};

// The lobby's database and chat work (cardgame/online/lobby.h): jobs run one
// at a time, in the order given, on a worker of the game's thread registry,
// so that no frame waits on the network; they share one connection, which
// stays open from one run of the worker to the next while the lobby is shown.
// Whoever uses the chat or the lobby rows outside the lobby waits for them to
// end (LobbyLeaveWait), on a worker.
struct LobbyJob;
struct OnlineLobbyWork {
  std::mutex lock;
  std::condition_variable idle;          // notified when the queue empties and nothing runs
  std::deque<LobbyJob*> queue;           // jobs not started yet (the lock's)
  LobbyJob* running = nullptr;           // the job under way (the lock's)
  bool draining = false;                 // a worker takes the queue's jobs (the lock's)
  std::atomic<int> run{1};               // cleared at the program's end: the jobs left are dropped
  GameWorker worker;                     // the main thread's
  DbLink link;                           // the jobs' connection (the worker's run's)
  // The lobby screen's (main thread): the job whose result it waits for, the
  // command that waits for that job, and when the job started (platform ms).
  LobbyJob* screenJob = nullptr;
  LobbyJob* pendingJob = nullptr;
  unsigned long long screenJobStart = 0;
  bool unanswered = false;  // the screen's last job ended without the server's answer
};

// One run of a client's synchronisation thread: the table that started it
// stops it (run), and never waits for it; the next run's thread joins it.
struct OnlineSyncRun {
  std::atomic<int> run{1};         // cleared to stop it: it ends at its next step, writing nothing more
  std::atomic<int> alive{1};       // it has not ended yet
  std::atomic<int> openFailed{0};  // the table's opening on the thread found no game row
};

// One client's synchronisation thread. Its fields below are its thread's
// (one run at a time: a run's thread starts with joining the run before it);
// the sequence number and the read time are also the record lock's
// (GameRecords::lock).
struct OnlineSync {
  int thread = -1;                      // the registry id of the last run's thread; -1 none
  std::shared_ptr<OnlineSyncRun> current;  // the last run (the main thread's)
  long long seq = -1;             // seq of the record as last sent or accepted; -1 none yet
  double lastReadTime = -1.0e9;   // the clock of the last read (one per 0.4 s)
  double waitSeconds = 0.4;       // the pause between two cycles
  long long lastSentSeq = -1;     // seq of the last record this client wrote
  int droppedChanges = 0;         // changes dropped because the row had moved on
  FILE* trace = nullptr;          // FENZO_SYNC_TRACE's file while the thread runs
};

struct OnlineContext {
  const unsigned long long serial;  // this context's number, never reused in a run (its threads' connections)
  OnlineSettings settings;
  std::mutex settingsLock;          // the database's host and port (the connection worker may switch them)
  char identifier[ONLINE_IDENTIFIER_MAX + 1];  // the player's identifier (kwSysPlatformName)

  // The chat connection (its own lock); its server is the settings' chat_host
  // and chat_port.
  FenzoChat chat;

  // 1 once the database was reached at start; every lobby, game and ranking
  // operation does nothing while it is 0.
  std::atomic<int> OnlineMode{0};

  // Clock: the program's follows the frame clock (glfwGetTime); a test's runs
  // at its own offset over the (fake) platform clock.
  bool ownClock = false;
  std::atomic<double> clockOffset{0.0};  // read by the lobby's worker while the frame sets it

  // Texts the connection worker fills at start and the front end reads.
  int ServerVersionValue = 0;
  uint8_t NewVersionAvailable = 0;
  char WebsiteLink[ONLINE_LINK_SIZE];
  char AndroidStoreLink[ONLINE_LINK_SIZE];
  char IosStoreLink[ONLINE_LINK_SIZE];
  char DonationLink[ONLINE_LINK_SIZE];
  char TodayText[ONLINE_DAY_SIZE];
  char BannerText[ONLINE_BANNER_SIZE];

  // The local date when the client started (day, month, year).
  uint8_t startDay = 0, startMonth = 0;
  uint16_t startYear = 0;

  // The client's game, save record and session: the program's own for the
  // program's context, else the context's.
  GameRecords ownRecords;
  GameRecords* records = &ownRecords;
  OnlineLobby lobby;
  OnlineLobbyWork lobbyWork;
  OnlineSync sync;
  OnlinePlayerCount players;

  // The end-of-game statistics worker (cardgame/online/online_stats.h), the
  // main thread's.
  GameWorker stats;

  OnlineContext();
  ~OnlineContext();
  OnlineContext(const OnlineContext&) = delete;
  OnlineContext& operator=(const OnlineContext&) = delete;
};

// The program's context (never null).
OnlineContext* OnlineProgram();
// The calling thread's current context (never null: the program's by default).
OnlineContext* OnlineCurrent();
// Makes context (and its game records) current for the calling thread; null:
// the program's again.
void OnlineMakeCurrent(OnlineContext* context);
// The current context's chat: the one chat connection the screens use.
FenzoChat* GameChat();

// Sets a client up: settings from OnlineSettingsLoad (refusals reported to the
// debug output), identifier (null: kwSysPlatformName; cut to 94 characters),
// the start date from the system information, the start texts reset. own_clock:
// a test's client with its own clock starting at 0. -> OnlineSettingsLoad's result.
int OnlineContextInit(OnlineContext* context, const char* identifier, bool own_clock);

// The start's reset of what the connection worker fills: links back to the
// settings' (never empty), TodayText empty, OnlineMode 0, the banner "TR109",
// no version known.
void OnlineResetStartTexts(OnlineContext* context);

// The context's clock, in seconds, and its setting. The program's is the
// frame clock's timer: set with kwClockSetTime and reset with kwClockReset,
// so that the frame clock's reference times move with it.
double OnlineClockNow(const OnlineContext* context);
void OnlineClockSet(OnlineContext* context, double seconds);
void OnlineClockReset(OnlineContext* context);
// A worker's own view of its context's clock (the lobby's jobs): once set or
// reset on that thread, reads there follow the view, and the context's clock
// is left alone until the main thread applies the view (OnlineClockViewApply).
struct OnlineClockView {
  bool set = false;    // a setting was made on the view
  bool reset = false;  // ... by a reset: the frame clock's reference times go too
  double shift = 0.0;  // the view's time less the context's
};
// The calling thread's view (null: none; the context's clock is used).
void OnlineClockViewUse(OnlineClockView* view);
// The context's clock moved as the view was, now (main thread).
void OnlineClockViewApply(OnlineContext* context, const OnlineClockView& view);
// A clock time another client wrote into a row (a heartbeat, a table's time):
// its leading number, 0 (a time not written yet) for a text that holds none or
// one that is not finite or lies beyond 1e9 s either way, so that whole
// seconds and their differences stay integers.
double OnlineRowSeconds(const char* text);

// Links: a text from the server replaces a link only when it is a plain http://
// or https:// address; otherwise the link keeps its value. -> 1 when replaced.
int OnlineSetLink(char* link, const char* text);
