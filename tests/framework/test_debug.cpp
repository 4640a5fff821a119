#include "engine/framework/debug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_reports;
void RecordReport(const char* text) { g_reports.push_back(text ? text : "(null)"); }

class DebugReports : public ::testing::Test {
 protected:
  void SetUp() override {
    g_reports.clear();
    kwSetErrorHandler(RecordReport);
  }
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
  EXPECT_EQ(std::string(511, 'x'), testing::internal::GetCapturedStderr());
}

TEST_F(DebugReports, DebugPrintWritesTheTextWithoutAddingALineBreak) {
  testing::internal::CaptureStderr();
  core_DebugPrint("%d\n", 5);
  core_DebugPrint("a");
  EXPECT_EQ("5\na", testing::internal::GetCapturedStderr());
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
  EXPECT_EQ("error: 100% done %s\n100% done %s", testing::internal::GetCapturedStderr());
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
