// The program's entry: the process's argv is turned back into the command-line
// text that the Windows entry point receives, which WinMain splits at blanks as
// it always has before handing the game's hooks table to the framework and
// running the program.
#include <cstring>
#include <string>
#include <vector>

#include "cardgame/game_main.h"
#include "engine/framework/framework.h"
#include "platform/platform.h"

int WinMain(void* instance, void* previousInstance, char* commandLine, int showMode) {
  static std::string programPath;
  static char* table[KW_MAX_COMMAND_ARGS + 2];
  programPath = kwPlatformProgramPath();
  int argc = kwPlatformSplitCommandLine(commandLine, programPath.c_str(), table);
  kwFrameworkSetHooks(GameFrameworkHooks());
  kwMain(argc, table);
  return 0;
}

int main(int argc, char** argv) {
  size_t size = 1;
  for (int i = 1; i < argc; i++) size += strlen(argv[i]) + 1;
  static std::vector<char> commandLine;
  commandLine.assign(size, '\0');
  if (kwPlatformCommandLine(argc, argv, commandLine.data(), commandLine.size()) < 0) commandLine[0] = '\0';
  return WinMain(nullptr, nullptr, commandLine.data(), 1);
}
