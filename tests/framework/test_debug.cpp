/*
 * Checks the assertion, debug print and trace print functions, and the handler that error reports
 * go through. The fixture installs RecordReport before each test, so reports land in g_reports,
 * where a test can count and compare them. What goes to stderr or stdout is captured and compared
 * as whole text. Tests that need another handler replace it in their own body, and TearDown resets
 * it in either case.
 */
#include "engine/framework/debug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_reports;
// A std::string cannot be built from a null pointer, so null is stored as the text "(null)", which
// also lets a test see that null arrived.
void RecordReport(const char* text) { g_reports.push_back(text ? text : "(null)"); }

class DebugReports : public ::testing::Test {
 protected:
  void SetUp() override {
    g_reports.clear();
    kwSetErrorHandler(RecordReport);
  }
  // Null selects kwDefaultErrorHandler again, so no later test reports into this list.
  void TearDown() override { kwSetErrorHandler(nullptr); }
};

TEST_F(DebugReports, FailedConditionReachesTheHandlerOnceFormatted) {
  core_Assert(true, "never %s", "shown");
  EXPECT_TRUE(g_reports.empty());
  core_Assert(false, "File missing: %s", "cards.tex");
  ASSERT_EQ(1u, g_reports.size());
  EXPECT_EQ("File missing: cards.tex", g_reports[0]);
}

TEST_F(DebugReports, LongReportsAreCutAt511Characters) {
  std::string longText(2000, 'x');
  core_Assert(false, "%s", longText.c_str());
  ASSERT_EQ(1u, g_reports.size());
  EXPECT_EQ(std::string(511, 'x'), g_reports[0]);

  testing::internal::CaptureStderr();
  core_DebugPrint("%s", longText.c_str());
  // The line end is added after the cut: 511 characters and then "\n", 512 in all.
  EXPECT_EQ(std::string(511, 'x') + "\n", testing::internal::GetCapturedStderr());
}

// Each message ends its line, so that the next one (or another writer's line)
// never sticks to it: the engine's traces start with a line end and have none
// of their own. The debug output is stderr, the trace output stdout.
TEST_F(DebugReports, EveryMessageEndsItsLine) {
  // Every row is printed with the argument 5, which only "%d\n" uses. An empty text writes
  // nothing, not even a line end.
  const struct {
    const char* text;
    const char* written;
  } rows[] = {
      {"\nMenu Principal", "\nMenu Principal\n"},
      {"%d\n", "5\n"},
      {"a", "a\n"},
      {"two\nlines", "two\nlines\n"},
      {"\nfirst frame presented\n", "\nfirst frame presented\n"},
      {"", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    testing::internal::CaptureStderr();
    core_DebugPrint(r.text, 5);
    EXPECT_EQ(r.written, testing::internal::GetCapturedStderr());
    testing::internal::CaptureStdout();
    kwTracePrint(r.text, 5);
    EXPECT_EQ(r.written, testing::internal::GetCapturedStdout());
  }
  // Both calls share one capture, to show that the second message starts on its own line although
  // the first has no line end.
  testing::internal::CaptureStderr();
  core_DebugPrint("\nMenu Principal");
  core_DebugPrint("main loop: %d frames\n", 3);
  EXPECT_EQ("\nMenu Principal\nmain loop: 3 frames\n", testing::internal::GetCapturedStderr());
}

TEST_F(DebugReports, FatalHandlerPassesNullThrough) {
  kwFatalHandler(nullptr);
  kwFatalHandler("plain");
  ASSERT_EQ(2u, g_reports.size());
  EXPECT_EQ("(null)", g_reports[0]);
  EXPECT_EQ("plain", g_reports[1]);
}

TEST_F(DebugReports, DefaultHandlerShowsBoxThenDebugLineAndIgnoresNull) {
  kwSetErrorHandler(nullptr);
  EXPECT_EQ(&kwDefaultErrorHandler, kwGetErrorHandler());
  testing::internal::CaptureStderr();
  kwFatalHandler(nullptr);
  EXPECT_EQ("", testing::internal::GetCapturedStderr());

  testing::internal::CaptureStderr();
  kwFatalHandler("100% done %s");  // a percent sign is not a format here
  EXPECT_EQ("error: 100% done %s\n100% done %s\n", testing::internal::GetCapturedStderr());
}

TEST_F(DebugReports, NopHandlerSilencesReports) {
  kwSetErrorHandler(core_Nop);
  testing::internal::CaptureStderr();
  core_Assert(false, "File missing: %s", "x");
  kwFatalHandler(nullptr);
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_TRUE(g_reports.empty());
}

}  // namespace
