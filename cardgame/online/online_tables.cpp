// Statements of the players, stats, date, version and one-cell tables.
#include "cardgame/online/online_tables.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cardgame/online/online_context.h"
#include "cardgame/online/online_db.h"

namespace {

// Each counter or player statement is one insert or update whose outcome becomes 1 or 0; for the
// updates, 1 needs at least one changed row. The start texts take two steps: OnlineReadStartTexts
// fills a struct from the current context and then from the server, and OnlinePublishStartTexts
// copies it back into the context. A lost connection thus leaves the earlier links and versions
// standing. Day texts are written as DD-MM-YYYY.
void Seconds(double seconds, char* out, size_t size) { std::snprintf(out, size, "%f", seconds); }

int ChangedOne(int ran, long long affected) { return ran && affected > 0 ? 1 : 0; }

const unsigned kDuplicateKey = 1062;  // the server's error number

}  // namespace

// A plain insert, not INSERT IGNORE: IGNORE would also turn a value too long
// for its column into a cut one instead of a refusal.
int RegisterPlayer(const char* identifier, const char* nickname, const char* address, int* added) {
  long long rows = 0;
  int ran = DbInsert("players",
                     {DbSet("id", identifier), DbSet("name", nickname), DbSet("extra2", "1"), DbSet("extra3", "1"),
                      DbSet("extra4", "1"), DbSet("score", "1"), DbSet("level", "0"), DbSet("played", "0"),
                      DbSet("time", "0"), DbSet("mac", address)},
                     &rows);
  if (added) *added = ChangedOne(ran, rows);
  // A row refused as a duplicate counts as registered: the result is 1, with *added 0.
  return ran || DbLastError() == kDuplicateKey ? 1 : 0;
}

int StatsCount(const char* column) {
  long long rows = 0;
  // The empty condition list means the update is not limited to one row by a key.
  int ran = DbUpdate("stats", {DbAdd(column, "1")}, {}, &rows);
  return ChangedOne(ran, rows);
}

int StatsAddGameTime(double seconds) {
  char sample[64];
  Seconds(seconds, sample, sizeof sample);
  long long rows = 0;
  int ran = DbUpdate("stats", {DbMean("avtime", "played", sample)}, {}, &rows);
  return ChangedOne(ran, rows);
}

// Only raises an existing row: without one for that day nothing changes and the result is 0.
int DayCount(const char* column, const char* day) {
  long long rows = 0;
  int ran = DbUpdate("date", {DbAdd(column, "1")}, {DbWhere("today", day)}, &rows);
  return ChangedOne(ran, rows);
}

// The first mark in table order that occurs anywhere in the identifier wins, and case matters.
// Without a mark, or for null, there is no column.
const char* DayPlatformColumn(const char* identifier) {
  if (!identifier) return nullptr;
  static const char* const kMarks[][2] = {
      {"WIN", "win"}, {"LINUX", "linux"}, {"AND", "android"}, {"IOS", "ios"}, {"OSX", "mac"}};
  for (const auto& mark : kMarks)
    if (std::strstr(identifier, mark[0])) return mark[1];
  return nullptr;
}

int PlayerAddGame(const char* identifier, double seconds) {
  char amount[64];
  Seconds(seconds, amount, sizeof amount);
  long long rows = 0;
  int ran = DbUpdate("players", {DbAdd("played", "1"), DbAdd("time", amount)}, {DbWhere("id", identifier)}, &rows);
  return ChangedOne(ran, rows);
}

int DayTextFromServerDate(const char* text, char* out, size_t size) {
  if (!text || !out || size < 11) return 0;
  for (int i = 0; i < 10; ++i) {
    bool dash = i == 4 || i == 7;
    // A short text ends here, since its NUL is neither digit nor dash; text[10] is read only after
    // ten characters have passed.
    if (dash ? text[i] != '-' : !std::isdigit((unsigned char)text[i])) return 0;
  }
  if (text[10] != 0) return 0;
  // "2024-03-09" becomes "09-03-2024": ten characters and the NUL, hence the size of at least 11.
  std::snprintf(out, size, "%.2s-%.2s-%.4s", text + 8, text + 5, text);
  return 1;
}

void DayTextFromDate(int day, int month, int year, char* out, size_t size) {
  std::snprintf(out, size, "%02d-%02d-%04d", day, month, year);
}

int OnlineReadStartTexts(OnlineStartTexts* t) {
  const OnlineContext* c = OnlineCurrent();
  // The context's values go in first, so a select that fails below leaves them in t.
  std::memcpy(t->website, c->WebsiteLink, sizeof t->website);
  std::memcpy(t->android, c->AndroidStoreLink, sizeof t->android);
  std::memcpy(t->ios, c->IosStoreLink, sizeof t->ios);
  std::memcpy(t->donation, c->DonationLink, sizeof t->donation);
  t->serverVersion = c->ServerVersionValue;
  t->newVersion = c->NewVersionAvailable;
  char text[ONLINE_LINK_SIZE];
  struct {
    const char* table;
    char* link;
  } links[] = {{"website", t->website}, {"androidsite", t->android}, {"itunessite", t->ios}, {"paypal", t->donation}};
  for (const auto& l : links)
    if (DbSelectFirst(l.table, text, sizeof text)) OnlineSetLink(l.link, text);
  // Without a usable server date, the context's start date gives the day in the same form.
  if (!DbSelectFirst("Today", text, sizeof text) || !DayTextFromServerDate(text, t->today, sizeof t->today))
    DayTextFromDate(c->startDay, c->startMonth, c->startYear, t->today, sizeof t->today);
  // The links and the day are already filled when this returns 0, so t can be published either
  // way.
  if (!DbGetCell("version", text, sizeof text, 0, 0)) return 0;
  t->newVersion = std::atoi(text) > ONLINE_PROGRAM_VERSION ? 1 : 0;
  if (DbGetCell("version", text, sizeof text, 1, 0)) t->serverVersion = std::atoi(text);
  return 1;
}

void OnlinePublishStartTexts(const OnlineStartTexts& t) {
  OnlineContext* c = OnlineCurrent();
  std::memcpy(c->WebsiteLink, t.website, sizeof t.website);
  std::memcpy(c->AndroidStoreLink, t.android, sizeof t.android);
  std::memcpy(c->IosStoreLink, t.ios, sizeof t.ios);
  std::memcpy(c->DonationLink, t.donation, sizeof t.donation);
  std::memcpy(c->TodayText, t.today, sizeof t.today);
  c->ServerVersionValue = t.serverVersion;
  c->NewVersionAvailable = t.newVersion;
}

// The reading, with its waits on the server, ends before the context is changed. The result tells
// only whether the version was read; the texts are published in both cases.
int OnlineFetchStartTexts() {
  OnlineStartTexts texts;
  const int version = OnlineReadStartTexts(&texts);
  OnlinePublishStartTexts(texts);
  return version;
}
