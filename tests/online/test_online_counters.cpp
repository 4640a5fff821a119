// Eight clients on eight threads raise every shared counter at once through the
// statements the lobby and the end-of-game statistics use: not one count is
// lost. Each thread has its own context and connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cardgame/online/online_db.h"
#include "cardgame/online/online_tables.h"
#include "tests/online/online_fixture.h"

namespace {

const int kClients = 8;
const int kRounds = 200;
// The final check expects the date row to hold the day and then ten equal counts, so a column
// added here must also change that loop.
const char* const kDayCounters[] = {"solostarted", "reseaustarted", "soloplayed", "reseauplayed", "win",
                                    "linux",       "android",       "ios",        "mac",          "Adblock"};

using onlinetest::OwnServerTest;

TEST_F(OwnServerTest, EightClientsLoseNoCount) {
  // The format gives ten characters, and substr drops the newline that ends Sql's output. Reading
  // the day once keeps every thread on the same row, even past midnight.
  const std::string today = Sql("SELECT DATE_FORMAT(CURDATE(), '%d-%m-%Y')").substr(0, 10);
  ASSERT_EQ(DbConnectWithSettings(), 1);
  ASSERT_EQ(RegisterPlayer("WIN32shared", "Shared", "m"), 1);
  DbClose();

  std::vector<std::unique_ptr<OnlineContext>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back(new OnlineContext);
    onlinetest::InitClient(clients.back().get(), servers_, ("WIN32client" + std::to_string(i)).c_str());
  }
  // Sized before the threads start, and each thread writes only its own element, so no lock is
  // needed.
  std::vector<int> failures(kClients, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i)
    threads.emplace_back([&, i] {
      OnlineMakeCurrent(clients[i].get());
      if (!DbConnectWithSettings()) {
        // Without a nonzero mark, a client that never connected would pass the check for zero
        // failures.
        failures[i] = -1;
        return;
      }
      for (int round = 0; round < kRounds; ++round) {
        failures[i] += !StatsCount("started") + !StatsCount("played");
        for (const char* column : kDayCounters) failures[i] += !DayCount(column, today.c_str());
        // Adding 1.0 per game makes the summed time equal the number of games, so both columns can
        // be compared with n.
        failures[i] += !PlayerAddGame("WIN32shared", 1.0);
      }
      DbClose();
      OnlineMakeCurrent(nullptr);
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(failures[i], 0) << "client " << i;

  // 8 clients times 200 rounds gives 1600, and a single lost update would leave a counter below
  // it.
  const std::string n = std::to_string(kClients * kRounds);
  EXPECT_EQ(Sql("SELECT started, played FROM stats"), n + "\t" + n + "\n");
  std::string day = today;
  for (int i = 0; i < 10; ++i) day += "\t" + n;
  EXPECT_EQ(Sql("SELECT * FROM date WHERE today = '" + today + "'"), day + "\n");
  EXPECT_EQ(Sql("SELECT played, time FROM players WHERE id = 'WIN32shared'"), n + "\t" + n + "\n");
}

}  // namespace
