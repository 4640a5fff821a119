// The program's context and the per-thread current one.
#include "cardgame/online/online_context.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cardgame/game_threads.h"
#include "cardgame/online/game_sync.h"
#include "cardgame/online/lobby.h"
#include "engine/framework/framework.h"
#include "platform/platform.h"

namespace {

// Null stands for the program's context, so a thread that has set nothing still gets one from
// OnlineCurrent. Being per thread, a worker's switch leaves the main thread's choice alone.
thread_local OnlineContext* current_context = nullptr;
thread_local OnlineClockView* current_clock_view = nullptr;

// Cuts the text to size - 1 characters and always ends it; null gives an empty text.
void CopyText(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

// Goes through OnlineClockSet, so on a thread with a clock view it moves the view and not the
// context's clock.
void RestartOwnClock(void* context) { OnlineClockSet(static_cast<OnlineContext*>(context), 0.0); }

// The first number is 1; the atomic increment keeps numbers distinct when contexts are made on
// several threads.
unsigned long long NextSerial() {
  static std::atomic<unsigned long long> last{0};
  return ++last;
}

}  // namespace

OnlineContext::OnlineContext() : serial(NextSerial()) {
  OnlineSettingsDefaults(&settings);
  chat.SetServer(settings.chatHost, settings.chatPort);
  identifier[0] = 0;
  OnlineResetStartTexts(this);
}

OnlineContext::~OnlineContext() {
  LobbyWorkShutdown(this);  // first: its jobs wait for the others' work
  GameWorkerJoin(&stats);
  GameSyncJoin(this);
  DbForgetContext(serial);
}

OnlineContext* OnlineProgram() {
  // The initialiser runs once, even with several threads calling, so no caller sees the context
  // before its records are the program's.
  static OnlineContext* program = [] {
    static OnlineContext context;
    context.records = GameRecordsProgram();
    return &context;
  }();
  return program;
}

OnlineContext* OnlineCurrent() { return current_context ? current_context : OnlineProgram(); }

// The records follow the context, so a caller that wants other records, as a lobby job does, must
// set them after this call.
void OnlineMakeCurrent(OnlineContext* context) {
  current_context = context;
  GameRecordsMakeCurrent(context ? context->records : nullptr);
}

FenzoChat* GameChat() { return &OnlineCurrent()->chat; }

int OnlineContextInit(OnlineContext* context, const char* identifier, bool own_clock) {
  char why[512];
  int result = OnlineSettingsLoad(&context->settings, why, sizeof why);
  context->chat.SetServer(context->settings.chatHost, context->settings.chatPort);
  CopyText(context->identifier, sizeof context->identifier, identifier ? identifier : kwSysPlatformName());
  kwSysInfo info;
  kwSysInfoGet(&info);
  context->startDay = info.day;
  context->startMonth = info.month;
  context->startYear = info.year;
  // A client of its own (a test's) starts with a fresh save record of its identity.
  if (context->records == &context->ownRecords) SaveDataSetFresh(&context->ownRecords.save, context->identifier);
  context->ownClock = own_clock;
  // At platform time 120 the offset is -120, so the clock reads 0 now and 5 five seconds later.
  context->clockOffset = own_clock ? -kwPlatformTime() : 0.0;
  // A new game restarts this client's clock (InitGameData).
  context->records->clockUser = context;
  context->records->restartClock = own_clock ? RestartOwnClock : nullptr;
  OnlineResetStartTexts(context);
  return result;
}

void OnlineResetStartTexts(OnlineContext* c) {
  CopyText(c->WebsiteLink, sizeof c->WebsiteLink, c->settings.linkWebsite);
  CopyText(c->AndroidStoreLink, sizeof c->AndroidStoreLink, c->settings.linkAndroid);
  CopyText(c->IosStoreLink, sizeof c->IosStoreLink, c->settings.linkIos);
  CopyText(c->DonationLink, sizeof c->DonationLink, c->settings.linkDonation);
  c->TodayText[0] = 0;
  CopyText(c->BannerText, sizeof c->BannerText, ONLINE_BANNER_DEFAULT);
  c->OnlineMode = 0;
  c->ServerVersionValue = 0;
  c->NewVersionAvailable = 0;
}

namespace {

double ContextClock(const OnlineContext* c) { return c->ownClock ? kwPlatformTime() + c->clockOffset : glfwGetTime(); }

void SetContextClock(OnlineContext* c, double seconds) {
  if (c->ownClock)
    c->clockOffset = seconds - kwPlatformTime();
  else
    kwClockSetTime(seconds);
}

void ResetContextClock(OnlineContext* c) {
  if (c->ownClock)
    SetContextClock(c, 0.0);
  else
    kwClockReset();
}

}  // namespace

// The shift is added to the running clock, so a view's time goes on advancing.
double OnlineClockNow(const OnlineContext* c) {
  const OnlineClockView* view = current_clock_view;
  return ContextClock(c) + (view && view->set ? view->shift : 0.0);
}

void OnlineClockSet(OnlineContext* c, double seconds) {
  if (OnlineClockView* view = current_clock_view) {
    view->set = true;
    // A plain setting cancels a reset made earlier on the view.
    view->reset = false;
    // With the context's clock at 50, setting 0 gives a shift of -50; when that clock reaches 52,
    // the view reads 2.
    view->shift = seconds - ContextClock(c);
    return;
  }
  SetContextClock(c, seconds);
}

void OnlineClockReset(OnlineContext* c) {
  if (OnlineClockView* view = current_clock_view) {
    OnlineClockSet(c, 0.0);
    // Must follow OnlineClockSet, which clears the flag.
    view->reset = true;
    return;
  }
  ResetContextClock(c);
}

void OnlineClockViewUse(OnlineClockView* view) { current_clock_view = view; }

void OnlineClockViewApply(OnlineContext* c, const OnlineClockView& view) {
  if (!view.set) return;
  // Taken before the reset, which moves the clock the shift is measured from: clock 80 and shift
  // -50 give 30, but after a reset to 0 they would give -50.
  const double now = ContextClock(c) + view.shift;
  if (view.reset) ResetContextClock(c);
  SetContextClock(c, now);
}

double OnlineRowSeconds(const char* text) {
  const double seconds = text ? std::strtod(text, nullptr) : 0.0;
  // An overflowing number, which strtod returns as infinity, fails the range and gives 0 too.
  return seconds >= -1e9 && seconds <= 1e9 ? seconds : 0.0;  // NaN fails both
}

int OnlineSetLink(char* link, const char* text) {
  // The buffer holds 1023 bytes with the NUL, so 1022 characters is the longest link taken; a
  // longer one is refused, since a cut address would lead elsewhere.
  if (!link || !text || !kwSysUrlAllowed(text) || std::strlen(text) >= ONLINE_LINK_SIZE) return 0;
  CopyText(link, ONLINE_LINK_SIZE, text);
  return 1;
}
