// Fuzz target of the settings reader: the input is a settings text. Whatever it
// holds, every text stays terminated within its limit and every port in range.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "cardgame/online/online_settings.h"
#include "engine/framework/framework.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckText(const char* text, size_t size, size_t max) {
  size_t n = strnlen(text, size);
  Check(n < size && n <= max);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (kwSetErrorHandler(core_Nop), true);
  (void)quiet;
  OnlineSettings s;
  OnlineSettingsDefaults(&s);
  char why[128];
  int refused = OnlineSettingsParse(&s, reinterpret_cast<const char*>(data), size, "fuzz", why, sizeof why);
  Check(refused >= 0);
  if (refused) CheckText(why, sizeof why, sizeof why - 1);
  for (const char* text : {s.dbHost, s.dbAltHost, s.dbUser, s.dbPassword, s.dbName, s.chatHost})
    CheckText(text, ONLINE_TEXT_MAX + 1, ONLINE_TEXT_MAX);
  for (const char* link : {s.linkWebsite, s.linkAndroid, s.linkIos, s.linkDonation}) {
    CheckText(link, ONLINE_LINK_SIZE, ONLINE_LINK_SIZE - 1);
    Check(std::strncmp(link, "http", 4) == 0);
  }
  for (int port : {s.dbPort, s.dbAltPort, s.chatPort}) Check(port >= 1 && port <= 65535);
  Check(s.dbHost[0] && s.dbUser[0] && s.dbName[0] && s.chatHost[0]);
  return 0;
}
