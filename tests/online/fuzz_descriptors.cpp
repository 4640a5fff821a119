// Fuzz target of the table descriptor's readers and the lobby's composer: the
// input is a descriptor as another client may have written it into a row.
// Whatever it holds, every reader stays inside its buffers and terminates
// what it writes, and a game record set up from it passes its own checks.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cardgame/game_data.h"
#include "cardgame/online/lobby.h"
#include "cardgame/table_descriptor.h"
#include "engine/framework/framework.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckText(const char* text, size_t size) { Check(strnlen(text, size) < size); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (kwSetErrorHandler(core_Nop), true);
  (void)quiet;
  // A row's text ends at its first NUL.
  std::string descriptor(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  const char* d = descriptor.c_str();
  char prefix[8], summary[512], small[4];
  int number = -7;
  int points = ParseTableMode(prefix, sizeof prefix, &number, d);
  Check(points == 0 || points == 1);
  if (d[0] == 'M' || d[0] == 'P') CheckText(prefix, sizeof prefix);
  for (auto parse : {ParseTableSeats, ParseTableSeatsShort, ParseTableSeatsInvite}) {
    int taken = parse(summary, sizeof summary, d);
    Check(taken >= 0 && taken <= 2);
    CheckText(summary, sizeof summary);
    parse(small, sizeof small, d);
    CheckText(small, sizeof small);
    for (const char* name : LobbySeatNames) CheckText(name, LOBBY_SEAT_NAME_SIZE);
  }
  for (int seat = 0; seat < 4; ++seat) {
    char id[GAMEDATA_ID_SIZE], tiny[5];
    if (GetSeatId(id, sizeof id, d, seat)) CheckText(id, sizeof id);
    if (GetSeatId(tiny, sizeof tiny, d, seat)) CheckText(tiny, sizeof tiny);
  }
  char cut[16];
  CutSeatName(cut, sizeof cut, d);
  CheckText(cut, sizeof cut);
  char composed[LOBBY_DESCRIPTOR_SIZE], short_out[8];
  for (int seat = 0; seat < 2; ++seat) {
    size_t n = LobbyComposeSeat(composed, sizeof composed, d, seat, "2PBob___________ID:LINUXguest");
    Check(n < sizeof composed && strlen(composed) == n);
    LobbyComposeSeat(short_out, sizeof short_out, d, seat, "2PnoneID:0x0000");
    CheckText(short_out, sizeof short_out);
  }
  InitGameData(d);
  GameData* g = GetGameData();
  GameDataSeal(g);
  Check(GameDataCheck(g, GAMEDATA_SIZE, nullptr) == 1);
  return 0;
}
