// The Windows command line: rebuilt from argv, split at blanks only, with the
// program's path in entry 0 and at most 254 arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/system.h"

namespace {

// Checks the splitting of a command line into a table, the joining of argv back into text, the
// program's location and the debug output. Split gives the splitter a writable, NUL-ended copy of
// the text and copies the words out before that buffer goes. Its table has room for the path, the
// arguments and a closing null, and starts filled with a non-null marker, so the null found after
// the last word must have been written by the call.
std::vector<std::string> Split(const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  std::vector<char*> table(KW_MAX_COMMAND_ARGS + 2, reinterpret_cast<char*>(1));
  int argc = kwPlatformSplitCommandLine(buffer.data(), "/opt/fenzo/fenzo", table.data());
  std::vector<std::string> words;
  for (int i = 0; i < argc; i++) words.push_back(table[i]);
  EXPECT_EQ(table[argc], nullptr);
  return words;
}

using Words = std::vector<std::string>;

TEST(CommandLineSplit, BlanksOnlySeparate) {
  struct Row {
    const char* text;
    Words want;  // after the program's path
  } rows[] = {
      {"", {}},
      {"    ", {}},
      {"  myprofile  ", {"myprofile"}},
      {"D:\\data", {"D:\\data"}},
      {"a b", {"a", "b"}},
      {"a b c", {"a", "b", "c"}},
      {"a\tb", {"a\tb"}},  // a tab does not split
      {"a   b\t\tc ", {"a", "b\t\tc"}},
      {"\"x y\"", {"\"x", "y\""}},  // nor does anything quote
      {"C:/Games/ profile", {"C:/Games/", "profile"}},
  };
  // Each row lists only the arguments; the path is put in front here because entry 0 holds it even
  // for empty or blank text.
  for (const Row& row : rows) {
    Words want{"/opt/fenzo/fenzo"};
    want.insert(want.end(), row.want.begin(), row.want.end());
    EXPECT_EQ(Split(row.text), want) << '"' << row.text << '"';
  }
}

TEST(CommandLineSplit, KeepsAtMost254Arguments) {
  std::string text;
  for (int i = 1; i <= 300; i++) text += "w" + std::to_string(i) + " ";
  Words words = Split(text);
  // The path plus 254 arguments; w255 to w300 are dropped without an error.
  ASSERT_EQ(words.size(), 255u);
  EXPECT_EQ(words[1], "w1");
  EXPECT_EQ(words[254], "w254");
  std::string exact;
  for (int i = 1; i <= 254; i++) exact += "w" + std::to_string(i) + " ";
  // Exactly 254 arguments still fit, so the limit is inclusive.
  EXPECT_EQ(Split(exact).size(), 255u);
}

TEST(CommandLineSplit, NullTextGivesThePathAlone) {
  char* table[KW_MAX_COMMAND_ARGS + 2];
  EXPECT_EQ(kwPlatformSplitCommandLine(nullptr, "/p", table), 1);
  EXPECT_STREQ(table[0], "/p");
  EXPECT_EQ(table[1], nullptr);
  // A null path becomes an empty string, so entry 0 can be read as text either way.
  EXPECT_EQ(kwPlatformSplitCommandLine(nullptr, nullptr, table), 1);
  EXPECT_STREQ(table[0], "");
}

TEST(CommandLineJoin, RebuildsTheTextWithoutTheProgramName) {
  char prog[] = "fenzo", a[] = "myprofile", b[] = "D:\\data", empty[] = "";
  char* argv[] = {prog, a, b, empty, nullptr};
  char buffer[64];
  // With the program name alone there is nothing to join: length 0, not a failure.
  EXPECT_EQ(kwPlatformCommandLine(1, argv, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  // 9 characters, a blank and 7 characters make 17; the NUL is not counted.
  EXPECT_EQ(kwPlatformCommandLine(3, argv, buffer, sizeof buffer), 17);
  EXPECT_STREQ(buffer, "myprofile D:\\data");
  // The empty argument adds only its separating blank, hence the 18th character.
  EXPECT_EQ(kwPlatformCommandLine(4, argv, buffer, sizeof buffer), 18);
  EXPECT_STREQ(buffer, "myprofile D:\\data ");
  // Too small by one (no room for the NUL), and a null argument: refused, empty.
  EXPECT_EQ(kwPlatformCommandLine(3, argv, buffer, 17), -1);
  EXPECT_STREQ(buffer, "");
  // 17 characters and the NUL fill 18 bytes exactly.
  EXPECT_EQ(kwPlatformCommandLine(3, argv, buffer, 18), 17);
  // A count of 5 reaches the null that ends argv.
  EXPECT_EQ(kwPlatformCommandLine(5, argv, buffer, sizeof buffer), -1);
  EXPECT_STREQ(buffer, "");
  // With no buffer, or one of size 0, not even the empty string can be stored, so only the -1
  // tells of the failure.
  EXPECT_EQ(kwPlatformCommandLine(3, argv, nullptr, 10), -1);
  EXPECT_EQ(kwPlatformCommandLine(3, argv, buffer, 0), -1);
}

TEST(CommandLineJoin, SplitOfTheJoinGivesTheWordsBack) {
  char prog[] = "fenzo", a[] = "a", b[] = "b";
  // This argv has no closing null, so the join must go by the count alone.
  char* argv[] = {prog, a, b};
  char buffer[16];
  ASSERT_GT(kwPlatformCommandLine(3, argv, buffer, sizeof buffer), 0);
  EXPECT_EQ(Split(buffer), (Words{"/opt/fenzo/fenzo", "a", "b"}));
}

TEST(ProgramLocation, PathAndDirectoryOfThisTest) {
  std::string path = kwPlatformProgramPath();
  std::string dir = kwPlatformProgramDir();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], '/');
  // Ties the test to its executable's name: renaming the build target means changing this string.
  EXPECT_NE(path.find("platform_test_command_line"), std::string::npos);
  EXPECT_EQ(path.substr(0, dir.size() + 1), dir + "/");
  // No slash after the directory's own: it is the direct parent of the program, given without a
  // trailing slash.
  EXPECT_EQ(path.find('/', dir.size() + 1), std::string::npos);
}

TEST(DebugOutput, GoesToStderrWithoutBlocking) {
  testing::internal::CaptureStderr();
  kwPlatformDebugOutput("line one\n");
  kwPlatformDebugOutput(nullptr);
  kwPlatformMessageBox("text", "error");
  kwPlatformMessageBox(nullptr, nullptr);
  // The box prints its second argument first, then the text. Null debug output prints nothing,
  // while null box strings count as empty and leave ": ".
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "line one\nerror: text\n: \n");
}

}  // namespace
