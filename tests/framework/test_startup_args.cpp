// Which command-line entries start-up takes as the data path and the profile name.
#include <gtest/gtest.h>

#include <vector>

#include "engine/framework/framework.h"

namespace {

// The results are indexes into argv: 0 is the program's own path, which serves as the data path
// when no word gives one, and -1 means that nothing was taken. A colon matters only when there is
// a single word.
TEST(StartupArgs, TableByArgumentCount) {
  struct Row {
    std::vector<const char*> argv;
    int dataArg, profileArg;
    const char* why;
  } rows[] = {
      {{"/opt/fenzo/fenzo"}, 0, -1, "no words: the program's path, no profile"},
      {{"/opt/fenzo/fenzo", "myprofile"}, 0, 1, "one word: the profile name"},
      {{"/opt/fenzo/fenzo", "D:\\data"}, 1, -1, "one word with a colon: a data path"},
      {{"/opt/fenzo/fenzo", ":"}, 1, -1, "a colon alone"},
      {{"/opt/fenzo/fenzo", ""}, 0, -1, "an empty word names no profile"},
      {{"/opt/fenzo/fenzo", "a\tb"}, 0, 1, "a tab is part of the word"},
      {{"/opt/fenzo/fenzo", "a", "b"}, 2, 1, "two words: profile, then data path"},
      {{"/opt/fenzo/fenzo", "C:\\x", "D:\\y"}, 2, 1, "two words, colons or not"},
      {{"/opt/fenzo/fenzo", "", "b"}, 2, -1, "two words, the first empty"},
      {{"/opt/fenzo/fenzo", "a", "b", "c"}, 1, -1, "three words: data path, no profile"},
      {{"/opt/fenzo/fenzo", "a", "b", "c", "d"}, 1, -1, "four words"},
      {{"/opt/fenzo/fenzo", "a", "b", "c", "d", "e"}, -1, -1, "five words: nothing taken"},
      {{}, -1, -1, "no entries at all"},
  };
  for (const Row& row : rows) {
    std::vector<char*> argv;
    for (const char* a : row.argv) argv.push_back(const_cast<char*>(a));
    // As in main, the table ends with a null that the count leaves out. The row without entries
    // therefore tests a count of 0 with a valid table.
    argv.push_back(nullptr);
    kwStartupArgs picked = kwFrameworkPickArgs(static_cast<int>(row.argv.size()), argv.data());
    EXPECT_EQ(picked.dataArg, row.dataArg) << row.why;
    EXPECT_EQ(picked.profileArg, row.profileArg) << row.why;
  }
}

TEST(StartupArgs, NullTablesAndEntriesTakeNothing) {
  kwStartupArgs picked = kwFrameworkPickArgs(2, nullptr);
  EXPECT_EQ(picked.dataArg, -1);
  EXPECT_EQ(picked.profileArg, -1);
  char prog[] = "fenzo";
  // The count promises a word, but its entry is null. Then nothing is taken, not even the
  // program's path that an empty word would leave as the data path.
  char* argv[] = {prog, nullptr, nullptr};
  picked = kwFrameworkPickArgs(2, argv);
  EXPECT_EQ(picked.dataArg, -1);
  EXPECT_EQ(picked.profileArg, -1);
}

}  // namespace
