// Hostile texts through every value a player controls (nickname, identifier,
// table descriptor, day text): each comes back byte for byte or is refused
// whole, the other tables stay as they were, and the server's general log
// holds exactly the statements the client made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardgame/online/online_db.h"
#include "cardgame/online/online_tables.h"
#include "tests/online/online_fixture.h"

namespace {

std::vector<std::string> Corpus() {
  std::vector<std::string> corpus = {
      "it's",       "\"quoted\"",   "back\\slash", "'; DROP TABLE players; --", "%s%n%x%p", "\x1a",
      "\xbf\x27",   "\xbf\x5c\x27", "\\'",         "'",                         "\\",       "-- ",
      "/* x */",    "a\r\nb\tc",    "x' OR '1'='1", "\xa9\x80\x9f\xff",          "",
  };
  std::string high;
  for (int c = 0x80; c <= 0xFF; ++c) high += (char)c;
  corpus.push_back(high);
  corpus.push_back(std::string(1000, 'A'));
  corpus.push_back(std::string(500, '\''));
  return corpus;
}

class Injection : public onlinetest::OwnServerTest {
 protected:
  void SetUp() override {
    OwnServerTest::SetUp();
    Sql("INSERT INTO game VALUES ('M4', 'keep', 'data', '0', '0', '0', '0');"
        "INSERT INTO website VALUES ('https://web.example.org/');");
    checksums_ = Checksums();
    Sql("SET GLOBAL log_output = 'TABLE'; SET GLOBAL general_log = 1;");
  }
  std::string Checksums() { return Sql("CHECKSUM TABLE stats, date, version, connexions, website, game, Today"); }
  long Logged() {
    return std::atol(Sql("SELECT COUNT(*) FROM mysql.general_log WHERE command_type = 'Query'"
                         " AND user_host LIKE 'fenzo[fenzo]%'")
                         .c_str());
  }
  std::string checksums_;
};

std::string Read(const char* table, const char* column, const char* key_column, const std::string& key, int* found) {
  char out[2048];
  *found = DbSelect(table, column, out, sizeof out, {DbWhere(key_column, key.c_str())});
  return *found ? std::string(out) : std::string();
}

TEST_F(Injection, EveryValueComesBackOrIsRefusedWhole) {
  ASSERT_EQ(DbConnectWithSettings(), 1);
  const std::vector<std::string> corpus = Corpus();
  long sent = 0;
  int n = 0;
  for (const std::string& text : corpus) {
    SCOPED_TRACE("case " + std::to_string(n) + " of " + std::to_string(text.size()) + " bytes");
    const std::string key = "WIN32case" + std::to_string(n++);
    int found = 0;

    // Nickname (14 characters at most).
    int stored = RegisterPlayer(key.c_str(), text.c_str(), "m");
    std::string back = Read("players", "name", "id", key, &found);
    sent += 2;
    if (stored) {
      EXPECT_EQ(found, 1);
      EXPECT_EQ(back, text);
    } else {
      EXPECT_GT(text.size(), 14u);
      EXPECT_EQ(found, 0);
    }

    // Identifier (94 characters at most).
    stored = RegisterPlayer(text.c_str(), "n", "m");
    back = Read("players", "id", "id", text, &found);
    sent += 2;
    if (stored) {
      EXPECT_EQ(found, 1);
      EXPECT_EQ(back, text);
      EXPECT_GE(DbFindRow("players", 0, text.c_str()), 0);
      ++sent;
    } else {
      EXPECT_GT(text.size(), 94u);
      EXPECT_EQ(found, 0);
    }

    // Table descriptor (1023 characters), inserted then rewritten.
    ASSERT_EQ(DbInsert("lobby", {DbSet("waiting", text.c_str()), DbSet("identifier0", key.c_str())}), 1);
    EXPECT_EQ(Read("lobby", "waiting", "identifier0", key, &found), text);
    std::string twice = text + text;
    stored = DbUpdate("lobby", {DbSet("waiting", twice.c_str())}, {DbWhere("identifier0", key.c_str())});
    back = Read("lobby", "waiting", "identifier0", key, &found);
    EXPECT_EQ(back, stored ? twice : text);
    EXPECT_EQ(stored, twice.size() <= 1023 ? 1 : 0);
    // A delete keyed by the text removes only a row of that very key.
    long long rows = -1;
    EXPECT_EQ(DbDelete("lobby", {DbWhere("identifier0", text.c_str())}, &rows), 1);
    EXPECT_EQ(rows, 0);
    sent += 5;

    // Day text: matches no day, so it counts nowhere.
    EXPECT_EQ(DayCount("win", text.c_str()), 0);
    ++sent;
  }
  EXPECT_EQ(Logged(), sent);
  EXPECT_EQ(Checksums(), checksums_);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM lobby"), std::to_string(corpus.size()) + "\n");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'fenzo'"), "12\n");
}

}  // namespace
