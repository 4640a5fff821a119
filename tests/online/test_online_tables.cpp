// The shared tables' statements against a real server: registration, the
// counters, the start-up texts (links, version, the server's date), and the
// ranking order of whole-table reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cardgame/online/online_db.h"
#include "cardgame/online/online_tables.h"
#include "tests/online/online_fixture.h"

namespace {

using onlinetest::OwnServerTest;

std::string Today(onlinetest::Servers& s) { return s.Sql("SELECT DATE_FORMAT(CURDATE(), '%d-%m-%Y')").substr(0, 10); }

TEST(OnlineTables, DayTexts) {
  struct Case {
    const char* server;
    int result;
    const char* day;
  } cases[] = {
      {"2014-03-09", 1, "09-03-2014"}, {"1999-12-31", 1, "31-12-1999"}, {"2014-3-09", 0, "kept"},
      {"2014-03-09x", 0, "kept"},       {"2014/03/09", 0, "kept"},       {"", 0, "kept"},
      {"abcd-ef-gh", 0, "kept"},
  };
  for (const Case& c : cases) {
    char out[16] = "kept";
    EXPECT_EQ(DayTextFromServerDate(c.server, out, sizeof out), c.result) << c.server;
    EXPECT_STREQ(out, c.day) << c.server;
  }
  char out[16];
  DayTextFromDate(9, 3, 2014, out, sizeof out);
  EXPECT_STREQ(out, "09-03-2014");
}

TEST(OnlineTables, PlatformColumns) {
  struct Case {
    const char* identifier;
    const char* column;
  } cases[] = {
      {"WIN3200:11:22:33:44:55", "win"}, {"LINUXbox", "linux"}, {"ANDROID", "android"}, {"IOS7", "ios"},
      {"OSX10", "mac"},                  {"xANDxIOSx", "android"},  // the first in the list's order
      {"IOSWIN", "win"},                 {"win32", nullptr},        {"", nullptr},
  };
  for (const Case& c : cases) {
    const char* column = DayPlatformColumn(c.identifier);
    if (c.column)
      EXPECT_STREQ(column, c.column) << c.identifier;
    else
      EXPECT_EQ(column, nullptr) << c.identifier;
  }
  EXPECT_EQ(DayPlatformColumn(nullptr), nullptr);
}

TEST_F(OwnServerTest, RegistrationWritesTheTenColumnsOnce) {
  ASSERT_EQ(DbConnectWithSettings(), 1);
  int added = -1;
  EXPECT_EQ(RegisterPlayer("WIN32aa:bb", "Lucia", "aa:bb:cc:dd:ee:ff", &added), 1);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(Sql("SELECT * FROM players"), "WIN32aa:bb\tLucia\t1\t1\t1\t1\t0\t0\t0\taa:bb:cc:dd:ee:ff\n");
  // A second registration of the same identifier leaves the row.
  EXPECT_EQ(RegisterPlayer("WIN32aa:bb", "Other", "00:00:00:00:00:00", &added), 1);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(Sql("SELECT name FROM players"), "Lucia\n");
  char name[16];
  EXPECT_EQ(DbSelect("players", "name", name, sizeof name, {DbWhere("id", "WIN32aa:bb")}), 1);
  EXPECT_STREQ(name, "Lucia");
  // The nickname screen's rename.
  EXPECT_EQ(DbUpdate("players", {DbSet("name", "Lucia2")}, {DbWhere("id", "WIN32aa:bb")}), 1);
  EXPECT_EQ(Sql("SELECT name FROM players"), "Lucia2\n");
  // A nickname over 14 characters is refused whole.
  EXPECT_EQ(RegisterPlayer("WIN32cc", "Fifteen-letters", "x", &added), 0);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM players"), "1\n");
}

TEST_F(OwnServerTest, CountersChangeInOneStatement) {
  const std::string today = Today(servers_);
  ASSERT_EQ(DbConnectWithSettings(), 1);
  EXPECT_EQ(StatsCount("started"), 1);
  EXPECT_EQ(StatsCount("started"), 1);
  EXPECT_EQ(StatsCount("played"), 1);
  EXPECT_EQ(Sql("SELECT started, played FROM stats"), "2\t1\n");
  for (const char* column : {"solostarted", "reseaustarted", "soloplayed", "reseauplayed", "win", "linux",
                             "android", "ios", "mac", "Adblock"})
    EXPECT_EQ(DayCount(column, today.c_str()), 1) << column;
  EXPECT_EQ(DayCount("win", today.c_str()), 1);
  EXPECT_EQ(Sql("SELECT * FROM date WHERE today = '" + today + "'"), today + "\t1\t1\t1\t1\t2\t1\t1\t1\t1\t1\n");
  // No row for the day: nothing is written and no row is made.
  EXPECT_EQ(DayCount("win", "01-01-1990"), 0);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM date WHERE today = '01-01-1990'"), "0\n");
  EXPECT_EQ(DayCount("started", today.c_str()), 0);  // not a column of date
  // The running mean: played 3, mean 200, a game of 400 s gives 250.
  Sql("UPDATE stats SET played = 3, avtime = 200");
  EXPECT_EQ(StatsAddGameTime(400.0), 1);
  EXPECT_EQ(Sql("SELECT avtime FROM stats"), "250\n");
  EXPECT_EQ(Sql("SELECT played FROM stats"), "3\n");  // the mean leaves the count alone
  // The player's own row.
  ASSERT_EQ(RegisterPlayer("WIN32me", "Me", "m"), 1);
  EXPECT_EQ(PlayerAddGame("WIN32me", 12.25), 1);
  EXPECT_EQ(PlayerAddGame("WIN32me", 0.5), 1);
  EXPECT_EQ(Sql("SELECT played, time FROM players WHERE id = 'WIN32me'"), "2\t12.75\n");
  EXPECT_EQ(PlayerAddGame("WIN32nobody", 1.0), 0);
}

TEST_F(OwnServerTest, StartTextsFromTheServer) {
  ASSERT_EQ(DbConnectWithSettings(), 1);
  // Empty tables: the built-in links stay, the day comes from the server's date.
  EXPECT_EQ(OnlineFetchStartTexts(), 1);
  EXPECT_STREQ(client_.WebsiteLink, ONLINE_LINK_WEBSITE);
  EXPECT_STREQ(client_.AndroidStoreLink, ONLINE_LINK_ANDROID);
  EXPECT_STREQ(client_.IosStoreLink, ONLINE_LINK_IOS);
  EXPECT_STREQ(client_.DonationLink, ONLINE_LINK_DONATION);
  EXPECT_EQ(std::string(client_.TodayText), Today(servers_));
  EXPECT_EQ(client_.NewVersionAvailable, 0);
  EXPECT_EQ(client_.ServerVersionValue, 262);
  char connected[1023];
  EXPECT_EQ(DbSelectFirst("connexions", connected, sizeof connected), 1);
  EXPECT_STREQ(connected, "0");

  Sql("INSERT INTO website VALUES ('https://web.example.org/');"
      "INSERT INTO androidsite VALUES ('javascript:alert(1)');"
      "INSERT INTO paypal VALUES ('');"
      "UPDATE version SET latest = 263, server = 270;"
      "CREATE OR REPLACE VIEW Today AS SELECT '2014-03-09' AS today;");
  EXPECT_EQ(OnlineFetchStartTexts(), 1);
  EXPECT_STREQ(client_.WebsiteLink, "https://web.example.org/");
  EXPECT_STREQ(client_.AndroidStoreLink, ONLINE_LINK_ANDROID);  // not a web address
  EXPECT_STREQ(client_.DonationLink, ONLINE_LINK_DONATION);     // empty
  EXPECT_STREQ(client_.TodayText, "09-03-2014");
  EXPECT_EQ(client_.NewVersionAvailable, 1);
  EXPECT_EQ(client_.ServerVersionValue, 270);

  // A day the server gives in another form: the client's own start date.
  Sql("CREATE OR REPLACE VIEW Today AS SELECT 'tomorrow' AS today");
  client_.startDay = 5;
  client_.startMonth = 11;
  client_.startYear = 2031;
  OnlineFetchStartTexts();
  EXPECT_STREQ(client_.TodayText, "05-11-2031");
}

// Whole-table reads of players are the ranking: best score first, ties by identifier.
TEST_F(OwnServerTest, RankOrderFollowsTheScores) {
  ASSERT_EQ(DbConnectWithSettings(), 1);
  for (const char* id : {"WIN32a", "WIN32b", "WIN32c", "WIN32d"}) ASSERT_EQ(RegisterPlayer(id, id + 5, "m"), 1);
  auto order = [] {
    std::string ids;
    char cell[100];
    for (int row = 0; DbGetCell("players", cell, sizeof cell, 0, row); ++row) ids += std::string(cell) + " ";
    return ids;
  };
  EXPECT_EQ(order(), "WIN32a WIN32b WIN32c WIN32d ");
  struct Step {
    const char* id;
    const char* score;
    const char* ranking;
    int rank_of_c;
  } steps[] = {
      {"WIN32c", "50", "WIN32c WIN32a WIN32b WIN32d ", 0},
      {"WIN32d", "70", "WIN32d WIN32c WIN32a WIN32b ", 1},
      {"WIN32a", "50", "WIN32d WIN32a WIN32c WIN32b ", 2},
      {"WIN32c", "0", "WIN32d WIN32a WIN32b WIN32c ", 3},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(DbUpdate("players", {DbSet("score", s.score)}, {DbWhere("id", s.id)}), 1);
    EXPECT_EQ(order(), s.ranking);
    EXPECT_EQ(DbFindRow("players", 0, "WIN32c"), s.rank_of_c);
    char score[16];
    EXPECT_EQ(DbGetCell("players", score, sizeof score, 5, 0), 1);  // score at position 5
  }
}

}  // namespace
