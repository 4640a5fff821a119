// The online context: everything one client of online play holds. The program
// has one (OnlineProgram); a test may make several, one per simulated client.
// The plain functions of the online layer act on the calling thread's current
// context (OnlineCurrent), which is the program's unless the thread made
// another current. Fields the front end reads: OnlineMode, ServerVersionValue,
// NewVersionAvailable, the four links (never empty), TodayText and BannerText.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "cardgame/online/fenzo_chat.h"
#include "cardgame/online/online_config.h"
#include "cardgame/online/online_settings.h"

struct OnlineContext {
  OnlineSettings settings;
  char identifier[ONLINE_IDENTIFIER_MAX + 1];  // the player's identifier (kwSysPlatformName)

  // Database connection. A statement and the reading of its answer, a connect
  // and a close run under dbLock; the fields below it are the lock's.
  std::mutex dbLock;
  void* DbHandle = nullptr;      // the client library's connection; null when closed
  int DbConnected = 0;           // 1 while the connection is open
  int DbLastResult = 0;          // result of the last statement (0 = success)
  unsigned DbLastError = 0;      // the client library's error number of the last failure (0: none)

  // The chat connection (its own lock); its server is the settings' chat_host
  // and chat_port.
  FenzoChat chat;

  // 1 once the database was reached at start; every lobby, game and ranking
  // operation does nothing while it is 0.
  std::atomic<int> OnlineMode{0};

  // Clock: the program's follows the frame clock (glfwGetTime); a test's runs
  // at its own offset over the (fake) platform clock.
  bool ownClock = false;
  double clockOffset = 0.0;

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

  OnlineContext();
  OnlineContext(const OnlineContext&) = delete;
  OnlineContext& operator=(const OnlineContext&) = delete;
};

// The program's context (never null).
OnlineContext* OnlineProgram();
// The calling thread's current context (never null: the program's by default).
OnlineContext* OnlineCurrent();
// Makes context current for the calling thread; null: the program's again.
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

// The context's clock, in seconds, and its setting.
double OnlineClockNow(const OnlineContext* context);
void OnlineClockSet(OnlineContext* context, double seconds);

// Links: a text from the server replaces a link only when it is a plain http://
// or https:// address; otherwise the link keeps its value. -> 1 when replaced.
int OnlineSetLink(char* link, const char* text);
