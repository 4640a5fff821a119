// A client on a private server pair: for tests that read whole tables, check
// exact shared counters, or stop, kill or alter the server.
#pragma once

#include <chrono>

#include "cardgame/online/online_db.h"
#include "tests/online/online_test_support.h"

namespace onlinetest {

class OwnServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kwLoadMySQL(), 1);
    ASSERT_TRUE(StartOwnServers(&servers_)) << "the servers script failed";
    InitClient(&client_, servers_, "WIN32own-client");
    OnlineMakeCurrent(&client_);
    client_.OnlineMode = 1;
  }
  void TearDown() override {
    DbClose();
    OnlineMakeCurrent(nullptr);
    RemoveOwnServers(&servers_);
  }
  // Settings again after a restart (the script gives the account a new password).
  void ReloadSettings() {
    OnlineMakeCurrent(nullptr);
    InitClient(&client_, servers_, "WIN32own-client");
    OnlineMakeCurrent(&client_);
    client_.OnlineMode = 1;
  }
  std::string Sql(const std::string& statements) { return servers_.Sql(statements); }
  Servers servers_;
  OnlineContext client_;
};

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace onlinetest
