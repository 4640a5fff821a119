/*
 * Checks core_cString and the free text functions beside it, with an engine heap set up anew for
 * each test. String buffers come from that heap, so TearDown can tell whether a test left blocks
 * behind or damaged the heap. Most tests walk a table of inputs and expected results, and a few
 * compare buffer addresses to see when a string keeps its block and when it takes another. The cut
 * lengths of the class are checked too: 65535 for a string, 511 for Format and 1023 for
 * SetKeyValue.
 */
#include "engine/framework/engine_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/framework/debug.h"
#include "engine/framework/heap.h"

namespace {

std::vector<std::string> g_reports;
void RecordReport(const char* text) { g_reports.push_back(text ? text : "(null)"); }

class EngineString : public ::testing::Test {
 protected:
  // One static megabyte serves all tests in turn; SetUp hands it to the heap and TearDown shuts
  // that heap down.
  alignas(32) static unsigned char area_[1 << 20];
  void SetUp() override {
    g_reports.clear();
    kwSetErrorHandler(RecordReport);
    ASSERT_EQ(1, core_MemInit(area_, area_ + sizeof area_));
  }
  // Strings local to a test body are already destroyed here, so a used block is either a leak or a
  // block the test took itself and did not free. The counts must be read before core_MemShutdown.
  void TearDown() override {
    kwHeapStats s;
    core_MemGetStats(&s);
    EXPECT_EQ(0, s.usedBlocks) << "strings left blocks behind";
    EXPECT_EQ(1, core_MemCheck());
    core_MemShutdown();
    kwSetErrorHandler(nullptr);
  }
};
alignas(32) unsigned char EngineString::area_[1 << 20];

TEST_F(EngineString, EmptyStringsEqualEmptyAndNullTexts) {
  core_cString s;
  EXPECT_TRUE(s == "");
  EXPECT_TRUE(s == nullptr);
  EXPECT_FALSE(s != "");
  EXPECT_EQ(0, s.ToInt());
  EXPECT_EQ(0.0, s.ToFloat());
  EXPECT_STREQ("", s.GetText());
  core_cString fromNull(static_cast<const char*>(nullptr));
  EXPECT_TRUE(fromNull == s);
  EXPECT_TRUE(core_StrEqual(nullptr, ""));
  EXPECT_FALSE(core_StrEqual("a", nullptr));
  EXPECT_EQ(0, core_StrLen(nullptr));
  EXPECT_EQ(3, core_StrLen("abc"));
}

TEST_F(EngineString, BoundedCopiesIntoFixedFields) {
  // size is the room in the field, terminator included, and length caps the characters taken;
  // SIZE_MAX sets no cap. "abcdef" into 4 bytes gives "abc" and the terminator, while a length of
  // 2 gives "ab" although 16 bytes are free.
  struct {
    const char* text;
    size_t size, length;
    const char* result;
  } cases[] = {{"abcdef", 4, SIZE_MAX, "abc"}, {"abc", 4, SIZE_MAX, "abc"}, {"abcdef", 16, 2, "ab"},
               {"ab", 16, 10, "ab"},         {nullptr, 4, SIZE_MAX, ""},  {"abc", 1, SIZE_MAX, ""}};
  for (auto c : cases) {
    char field[32];
    // The filler shows a write beyond the given size: field[c.size] must still be '#'. The largest
    // size is 16, so that index stays inside the 32 bytes.
    memset(field, '#', sizeof field);
    size_t n = core_StrCopyN(field, c.size, c.text, c.length);
    EXPECT_STREQ(c.result, field) << (c.text ? c.text : "null");
    EXPECT_EQ(strlen(c.result), n);
    EXPECT_EQ('#', field[c.size]) << "wrote past the field";
  }
  char one[4] = "xyz";
  EXPECT_EQ(0u, core_StrCopy(one, 0, "abc"));
  EXPECT_STREQ("xyz", one) << "a field of no bytes is left alone";
  EXPECT_EQ(0u, core_StrCopy(nullptr, 4, "abc"));
  EXPECT_EQ(2u, core_StrCopy(one, sizeof one, "ab"));
  EXPECT_STREQ("ab", one);
}

TEST_F(EngineString, IntegerTexts) {
  struct {
    int value;
    const char* text;
  } cases[] = {{-45, "-45"}, {0, "0"}, {7, "7"}, {1000000000, "1000000000"}, {INT_MAX, "2147483647"},
               {INT_MIN, "-2147483648"}, {10, "10"}};
  for (auto c : cases) {
    core_cString s(c.value);
    EXPECT_STREQ(c.text, s.GetText()) << c.value;
    EXPECT_EQ(c.value, s.ToInt());
    // Twelve bytes just hold the longest int text, "-2147483648": 11 characters and the
    // terminator.
    char buffer[12];
    EXPECT_STREQ(c.text, core_IntToText(c.value, buffer));
  }
  core_cString s("n=");
  s.AppendInt(-12);  // no room made first: the buffer grows
  s.AppendInt(345);
  EXPECT_STREQ("n=-12345", s.GetText());
  EXPECT_EQ(8, s.GetLength());
}

TEST_F(EngineString, NumberReading) {
  // Each text is read both ways. ToInt stops at the first character that is not a digit, so
  // "2.5e2" gives 2 where ToFloat gives 250, and a value too large for int gives INT_MAX. Text
  // after the number is ignored: "1e3e4" reads as 1000, since the second exponent does not belong
  // to it.
  struct {
    const char* text;
    int i;
    double f;
  } cases[] = {{"  42", 42, 42},   {"-7x", -7, -7},      {"+3", 3, 3},         {"12abc", 12, 12}, {"abc", 0, 0},
               {"2.5e2", 2, 250},  {" -0.125", 0, -0.125}, {"99999999999", INT_MAX, 99999999999.0},
               {".5", 0, 0.5},     {"-.25x", 0, -0.25},  {"1e3e4", 1, 1000},
               // Decimal text only: no hexadecimal, infinity or NaN spellings.
               {"0x10", 0, 0},     {"-0X1p4", 0, 0},     {"inf", 0, 0},        {"-Infinity", 0, 0},
               {"nan", 0, 0},      {".", 0, 0},          {"+", 0, 0}};
  for (auto c : cases) {
    core_cString s(c.text);
    EXPECT_EQ(c.i, s.ToInt()) << c.text;
    EXPECT_DOUBLE_EQ(c.f, s.ToFloat()) << c.text;
  }
}

TEST_F(EngineString, CaseInsensitivePrefixComparison) {
  // Only the length of the shorter text is compared, so "abc" equals "ABCDEF" and the reverse
  // holds too. It follows that an empty or null text equals everything.
  struct {
    const char* s;
    const char* text;
    int equal;
  } cases[] = {{"abc", "ABCDEF", 1}, {"abd", "ABC", 0}, {"", "anything", 1}, {"ABCDEF", "abc", 1},
               {"Tga", "tGA", 1},    {"x", "", 1},      {"x", nullptr, 1}};
  for (auto c : cases) EXPECT_EQ(c.equal, core_cString(c.s).EqualsNoCase(c.text)) << c.s << " / " << c.text;
}

TEST_F(EngineString, TailsAndLastThree) {
  core_cString file("file.tga");
  // SetTail overwrites the last three characters and keeps the length; a text shorter than three,
  // like "ab" below, is left as it is.
  file.SetTail("xyz");
  EXPECT_STREQ("file.xyz", file.GetText());
  core_cString shortOne("ab");
  shortOne.SetTail("xyz");
  EXPECT_STREQ("ab", shortOne.GetText());
  EXPECT_STREQ("ab", core_cString("ab").Last3().GetText());
  EXPECT_STREQ("jpg", core_cString("pic.jpg").Last3().GetText());
  EXPECT_STREQ("", core_cString().Last3().GetText());
}

TEST_F(EngineString, AppendingAndConcatenation) {
  core_cString a("abc");
  core_cString b = a + "def";
  EXPECT_STREQ("abc", a.GetText());
  EXPECT_STREQ("abcdef", b.GetText());
  a += "12";
  a += core_cString("34");
  // Source and destination are the same buffer, which may have to grow during the append; the 7
  // characters must still be read correctly to give 14.
  a += a;  // itself
  EXPECT_STREQ("abc1234abc1234", a.GetText());
  core_cString c("x");
  // Unlike operator+, Concat changes the string it is called on and also returns the result. With
  // n = 2 only "yz" of "yzzz" is added.
  core_cString copy = c.Concat("yzzz", 2);
  EXPECT_STREQ("xyz", c.GetText());
  EXPECT_STREQ("xyz", copy.GetText());
  c.Concat("q", 50);  // n beyond the text: only the text is taken
  EXPECT_STREQ("xyzq", c.GetText());
  core_cString none;
  none += static_cast<const char*>(nullptr);
  EXPECT_STREQ("", none.GetText());
}

TEST_F(EngineString, BuffersComeFromTheTopAndAreReused) {
  // This block marks the low end of the heap: the string's buffer must lie above it, and the next
  // plain block below that buffer.
  void* low = core_MemAlloc(32);
  core_cString s;
  s.Alloc(32);
  EXPECT_GT(static_cast<const void*>(s.GetText()), low) << "string buffers are taken top-down";
  void* next = core_MemAlloc(32);
  EXPECT_LT(next, static_cast<const void*>(s.GetText())) << "and the heap allocates upward again after";
  const char* buffer = s.GetText();
  s.Set("short");
  s.Set("another short one");
  EXPECT_EQ(buffer, s.GetText());
  // 100 characters and the terminator need 101 bytes, more than the 32 asked for, so the string
  // must move to another buffer.
  s.Set(std::string(100, 'a').c_str());
  EXPECT_NE(buffer, s.GetText());
  EXPECT_EQ(100, s.GetLength());
  s.Alloc(8);  // a second Alloc keeps the text and frees the old buffer
  EXPECT_EQ(std::string(100, 'a'), s.GetText());
  // Blocks taken directly are freed by hand, or TearDown would count them as left behind.
  core_MemFree(low);
  core_MemFree(next);
}

TEST_F(EngineString, ReserveKeepsOrReplaces) {
  core_cString s("hello");
  const char* before = s.GetText();
  s.Reserve(10);  // a 32-byte block holds it
  EXPECT_EQ(before, s.GetText());
  EXPECT_STREQ("hello", s.GetText());
  // 40 does not fit the 32-byte block, so the buffer is replaced and the text is lost. Alloc, in
  // the test above, keeps it.
  s.Reserve(40);
  EXPECT_EQ(0, s.GetLength());
  EXPECT_STREQ("", s.GetText());
}

TEST_F(EngineString, LengthStopsAt65535) {
  std::string big(70000, 'z');
  core_cString s(big.c_str());
  EXPECT_EQ(65535, s.GetLength());
  EXPECT_EQ(65535u, std::string(s.GetText()).size());
  // Appending to a full string leaves its length at 65535; it neither wraps round nor grows.
  s += "more";
  EXPECT_EQ(65535, s.GetLength());
}

TEST_F(EngineString, FormatCutsAt511) {
  core_cString s;
  s.Format("%s-%d", "abc", 5);
  EXPECT_STREQ("abc-5", s.GetText());
  s.Format("%s", std::string(1000, 'k').c_str());
  EXPECT_EQ(511, s.GetLength());
}

TEST_F(EngineString, LineBreaks) {
  // The characters are a, backslash, n, a real line feed, b, backslash. Kind 2 is the
  // two-character form and is given at its backslash (index 1), not at its n; kind 1 is the real
  // line feed (index 3). A lone backslash at the end and any index outside the text give 0.
  core_cString s("a\\n\nb\\");
  struct {
    int i, kind;
  } cases[] = {{0, 0}, {1, 2}, {2, 0}, {3, 1}, {4, 0}, {5, 0}, {6, 0}, {-1, 0}, {100, 0}};
  for (auto c : cases) EXPECT_EQ(c.kind, s.IsLineBreak(c.i)) << c.i;
  core_cString three("a\\n");
  EXPECT_EQ(2, three.IsLineBreak(1));
  EXPECT_EQ(0, three.IsLineBreak(2));
}

TEST_F(EngineString, TokenReader) {
  // Blanks and equals signs both separate, and a run of them counts as one, so "== =" holds no
  // token. A tab is an ordinary character.
  struct {
    const char* text;
    std::vector<std::string> tokens;
  } cases[] = {{"  a==b  ", {"a", "b"}},
               {"Name=Value  Other = 3", {"Name", "Value", "Other", "3"}},
               {"", {}},
               {"== =", {}},
               {"x\ty", {"x\ty"}}};
  for (auto& c : cases) {
    core_cString s(c.text);
    // When there is no token to read, NextToken returns false and must leave its argument alone.
    core_cString token("untouched");
    std::vector<std::string> got;
    while (s.NextToken(token)) got.push_back(token.GetText());
    EXPECT_EQ(c.tokens, got) << c.text;
    if (c.tokens.empty()) {
      EXPECT_STREQ("untouched", token.GetText());
    }
  }
}

TEST_F(EngineString, KeyValueReading) {
  // A key counts only as a whole word with '=' right after it: "Nam" does not match "Name", "abc"
  // is a value, and "A   B=1" has no value for A. The value runs to the next blank, so "A=x=y"
  // gives "x=y" and "A= B=1" gives an empty text rather than the default. Case matters.
  struct {
    const char* text;
    const char* key;
    const char* value;
  } cases[] = {{"Type=2 Name=abc", "Name", "abc"},  {"Type=2 Name=abc", "Nam", "def"},
               {"Type=2 Name=abc", "abc", "def"},   {"Type=2 Name=abc", "Type", "2"},
               {"A= B=1", "A", ""},                 {"A=x=y", "A", "x=y"},
               {"A   B=1", "A", "def"},             {"A", "A", "def"},
               {"", "A", "def"},                    {"A=1", "", "def"},
               {"a=1 A=2", "A", "2"},               {"  _Version_=2.0  _Pad=32 ", "_Pad", "32"}};
  for (auto c : cases) {
    core_cString s(c.text);
    EXPECT_STREQ(c.value, s.GetKeyValue(c.key, "def").GetText()) << c.text << " / " << c.key;
  }
  core_cString header("_Version_=2.0 _Pad=32 _NbNode=16");
  EXPECT_EQ(32, header.GetKeyValueInt("_Pad", 4));
  EXPECT_EQ(4, header.GetKeyValueInt("_Padding", 4));
  EXPECT_EQ(-9, header.GetKeyValueInt("missing", -9));
}

TEST_F(EngineString, KeyValueWriting) {
  // An existing value is replaced in place, and blanks around its '=' are dropped: "B = 2" becomes
  // "B=5". A missing key is added at the end after a blank. In "A=B C=1" the B is a value, so the
  // key B is still added.
  struct {
    const char* text;
    const char* key;
    const char* value;
    const char* result;
  } cases[] = {{"A=1 B=2 C=3", "B", "5", "A=1 B=5 C=3"}, {"A=1 B = 2 C=3", "B", "5", "A=1 B=5 C=3"},
               {"A=1", "B", "5", "A=1 B=5"},          {"", "B", "5", "B=5"},
               {"A=1 B=2", "A", "", "A= B=2"},        {"B", "B", "5", "B=5"},
               {"A=B C=1", "B", "5", "A=B C=1 B=5"}};
  for (auto c : cases) {
    core_cString s(c.text);
    s.SetKeyValue(c.key, c.value);
    EXPECT_STREQ(c.result, s.GetText()) << c.text;
    EXPECT_EQ(0, s.GetCursor());
  }
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(EngineString, KeyValueWritingStopsAtItsBuffer) {
  std::string longValue(2000, 'v');
  core_cString s("A=1");
  s.SetKeyValue("B", longValue.c_str());
  // "A=1 B=" takes 6 of the 1023 characters, which leaves 1017 for the value; the cut is reported
  // once.
  EXPECT_EQ(1023, s.GetLength());
  EXPECT_EQ(0, std::string(s.GetText()).find("A=1 B=vvv"));
  EXPECT_EQ(1u, g_reports.size());
}

}  // namespace
