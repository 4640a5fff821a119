// The INI reader: sections, keys, words and quotes, line breaks, occurrences,
// files read through the data-file layer; the text buffer's cursor
// operations; the object array's chains and growth.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/framework/framework.h"
#include "engine/scene/scene.h"

namespace {

// Checks INI parsing, the text buffer and the object array with small inputs whose results can be
// counted by hand. Most INI tests parse a string in memory and ask for values by section and key;
// the on-disk fixture goes through Load() with a temporary data directory and a recording error
// handler. The buffer and array tests work on those classes directly, and the buffer's steps
// depend on each other, because each call starts from the cursor the previous one left. Lookup is
// one row of the table test: word counts the value's words from 0, and occurrence counts repeats
// of a key within its section.
struct Lookup {
  const char* section;
  const char* key;
  int word;
  int occurrence;
  const char* expected;  // null: not found (the default "-")
};

// The default "-" is the returned text when nothing is found, so the caller can check a miss
// twice: by the flag and by the text.
std::string Get(core_cIniFile& ini, const Lookup& l, bool* found) {
  core_cTextBuffer out;
  *found = ini.Get(l.section, l.key, "-", out, l.word, l.occurrence);
  return out.GetText();
}

TEST(IniFile, LookupTable) {
  // The odd lines each test one rule. "[]" and "[Task" open no section, so "Lost" still belongs to
  // "Other Part". The second "[Task]" makes a section of its own instead of adding to the first.
  const std::string text =
      "Early=before any section\n"
      "[Task]\n"
      "Name = Hero 1\n"
      "Title= \"Big Hero\" 2\n"
      "Odd=\"a\"b c\" d\n"
      "Open=\"never closed\n"
      "Key=\n"
      "=5\n"
      "no equals sign here\n"
      "Twice=first\n"
      "   ; Comment=1\n"
      "Twice=second\n"
      "   [  Other Part  ]  \n"
      "A = x = y\n"
      "[]\n"
      "[Task\n"
      "Lost=1\n"
      "[Task]\n"
      "Name=Shadowed\n"
      "Tab\t=\tv\t\n";
  core_cIniFile ini;
  ini.Parse(text.data(), (int)text.size());
  // Lookups stop at the first section with a matching name, so "Shadowed" and "Tab" in the second
  // "Task" are out of reach. In "A = x = y" only the first equals sign splits the line; the second
  // is word 1, which makes y word 2. An unclosed quote, an empty value and an empty key all count
  // as not found.
  const Lookup cases[] = {
      {"Task", "Name", 0, 0, "Hero"},
      {"Task", "Name", 1, 0, "1"},
      {"Task", "Name", 2, 0, nullptr},
      {"Task", "Name", -1, 0, nullptr},
      {"Task", "Title", 0, 0, "Big Hero"},
      {"Task", "Title", 1, 0, "2"},
      {"Task", "Odd", 0, 0, "a\"b c"},  // a quote before a letter belongs to the word
      {"Task", "Open", 0, 0, nullptr},
      {"Task", "Key", 0, 0, nullptr},
      {"Task", "", 0, 0, nullptr},
      {"Task", "Twice", 0, 0, "first"},
      {"Task", "Twice", 0, 1, "second"},
      {"Task", "Twice", 0, 2, nullptr},
      {"Task", "Early", 0, 0, nullptr},
      {"Task", "Comment", 0, 0, nullptr},
      {"Other Part", "A", 0, 0, "x"},
      {"Other Part", "A", 2, 0, "y"},
      {"Other Part", "Lost", 0, 0, "1"},  // "[Task" is no section line
      {"Task", "Tab", 0, 0, nullptr},     // only in the second "Task"
      {"task", "Name", 0, 0, nullptr},
      {"Missing", "Name", 0, 0, nullptr},
  };
  for (const Lookup& l : cases) {
    bool found = false;
    std::string got = Get(ini, l, &found);
    EXPECT_EQ(l.expected != nullptr, found) << l.section << "/" << l.key << " " << l.word;
    EXPECT_EQ(l.expected ? l.expected : "-", got) << l.section << "/" << l.key << " " << l.word;
  }
  // Both "Task" sections are kept, in file order.
  std::vector<std::string> names;
  core_cObjectArrayOf<core_cIniSection>& sections = ini.GetSections();
  // BeginIteration() must come before the first Next(), which returns an index and goes negative
  // at the end.
  sections.BeginIteration();
  for (int i = sections.Next(); i >= 0; i = sections.Next()) names.push_back(sections.At(i)->name.GetText());
  EXPECT_EQ((std::vector<std::string>{"Task", "Other Part", "Task"}), names);
}

TEST(IniFile, EveryLineBreakIsRead) {
  // The four texts use CR LF, LF, lone CR and a mixture. Two of them end without a line break, so
  // the last line must be read without one.
  for (const char* text : {"[S]\r\nA=1\r\n\r\nB=2\r\n", "[S]\nA=1\n\nB=2", "[S]\rA=1\r\rB=2\r", "\n\n[S]\n\rA=1\r\n\nB=2"}) {
    core_cIniFile ini;
    ini.Parse(text, (int)strlen(text));
    core_cString a, b;
    EXPECT_TRUE(ini.GetString("S", "A", "", a)) << text;
    EXPECT_TRUE(ini.GetString("S", "B", "", b)) << text;
    EXPECT_STREQ("1", a.GetText());
    EXPECT_STREQ("2", b.GetText());
  }
}

TEST(IniFile, KeysRememberTheirLines) {
  const char text[] = "\n[S]\r\n\r\nA=1\rB=2\n";
  core_cIniFile ini;
  ini.Parse(text, (int)sizeof text - 1);
  core_cIniSection* s = ini.GetSections().At(0);
  ASSERT_EQ(2, s->keys.GetUsedCount());
  EXPECT_EQ(4, s->keys.At(0)->line);
  EXPECT_EQ(4, s->keys.At(1)->line);  // a lone CR ends a line but is no line feed
}

// An overlong value is cut, not refused: the call still reports success, with 1027 of the 3000
// characters.
TEST(IniFile, GetStringCutsLongValues) {
  std::string text = "[S]\nLong=" + std::string(3000, 'x') + "\n";
  core_cIniFile ini;
  ini.Parse(text.data(), (int)text.size());
  core_cString out;
  EXPECT_TRUE(ini.GetString("S", "Long", "", out));
  EXPECT_EQ(1027, out.GetLength());
}

TEST(IniFile, ManySectionsAndKeysSurviveGrowth) {
  std::string text;
  for (int s = 0; s < 250; ++s) {
    // Each value is section * 1000 + key, and keys stay below 230, so no two pairs share a value:
    // S7/K229 holds 7229. Section 7 alone gets 230 keys, so that a key list grows as well as the
    // section list.
    text += "[S" + std::to_string(s) + "]\n";
    for (int k = 0; k < (s == 7 ? 230 : 2); ++k) text += "K" + std::to_string(k) + "=" + std::to_string(s * 1000 + k) + "\n";
  }
  core_cIniFile ini;
  ini.Parse(text.data(), (int)text.size());
  EXPECT_EQ(250, ini.GetSections().GetUsedCount());
  EXPECT_EQ(300, ini.GetSections().GetCapacity());
  for (auto [s, k] : {std::pair{0, 0}, {7, 229}, {7, 100}, {249, 1}, {120, 1}}) {
    core_cString out;
    ASSERT_TRUE(ini.GetString(("S" + std::to_string(s)).c_str(), ("K" + std::to_string(k)).c_str(), "", out));
    EXPECT_EQ(s * 1000 + k, out.ToInt());
  }
}

// The data directory and the error handler are global settings, so TearDown() resets both;
// otherwise later tests would use a deleted directory and this fixture's recorder.
class IniFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/fenzo_ini_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir = pattern;
    kwDataFileSetDir((dir + "/").c_str());
    kwSetErrorHandler(Record);
    reports().clear();
  }
  void TearDown() override {
    kwSetErrorHandler(nullptr);
    kwDataFileSetDir(nullptr);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  // Static because the error handler is a plain function with no fixture object to reach. The list
  // therefore outlives each test, and SetUp() has to clear it.
  static std::vector<std::string>& reports() {
    static std::vector<std::string> r;
    return r;
  }
  // A null text is stored as an empty string, since a std::string cannot be made from a null
  // pointer, and the report still counts.
  static void Record(const char* text) { reports().push_back(text ? text : ""); }
  std::string dir;
};

TEST_F(IniFileOnDisk, LoadReadsTheFileAndSaysSo) {
  FILE* f = fopen((dir + "/hero.ini").c_str(), "wb");
  fputs("[Task]\nName=Hero\nType=2DItemEx\n", f);
  // Closing flushes the buffered text; before that, Load() could find an empty file.
  fclose(f);
  core_cIniFile ini;
  EXPECT_EQ(1, ini.Load("hero"));
  EXPECT_STREQ("hero.ini", ini.GetFileName());
  core_cString type;
  EXPECT_TRUE(ini.GetString("Task", "Type", "", type));
  EXPECT_STREQ("2DItemEx", type.GetText());

  // A missing file: 0, reported, and nothing of the old file is left.
  EXPECT_EQ(0, ini.Load("nobody"));
  EXPECT_FALSE(ini.GetString("Task", "Type", "none", type));
  EXPECT_STREQ("none", type.GetText());
  ASSERT_FALSE(reports().empty());
  EXPECT_NE(std::string::npos, reports().back().find("nobody.ini"));
  EXPECT_EQ(0, ini.Load(std::string(400, 'n').c_str()));
}

TEST(TextBuffer, CursorOperations) {
  core_cTextBuffer b;
  EXPECT_EQ(0, b.GetChar());
  EXPECT_EQ(-1, b.Find('a'));
  EXPECT_FALSE(b.Seek(0, 0));
  EXPECT_EQ(-1, b.TrimmedLength(-1));
  b.Assign("  ab c\t ");
  // The text has 8 characters with "a" at index 2. SkipBlanks() returns how many are left, 8 - 2 =
  // 6, not the new cursor.
  EXPECT_EQ(6, b.SkipBlanks());
  EXPECT_EQ('a', b.GetChar());
  EXPECT_TRUE(b.Seek(1, -1));  // back onto the character just read
  EXPECT_EQ('a', b.GetChar());
  // Find() gives an index from the start of the text: the cursor is at 3 here, yet the answer is
  // 5.
  EXPECT_EQ(5, b.Find('c'));
  // Origin 2 counts from the last character, so offset 0 lands on 7. One step further would be 8,
  // past the text, and fails. A failed seek leaves the cursor where it was, and so does the
  // unknown origin 7, which nevertheless returns true.
  EXPECT_TRUE(b.Seek(2, 0));
  EXPECT_EQ(7, b.GetCursor());
  EXPECT_FALSE(b.Seek(1, 1));
  EXPECT_FALSE(b.Seek(0, -1));
  EXPECT_TRUE(b.Seek(7, 99));
  EXPECT_EQ(7, b.GetCursor());
  b.Seek(0, 0);
  // Leading blanks are skipped first, which moves the cursor from 0 to 2; the length then runs to
  // the last non-blank, from index 2 to 5.
  EXPECT_EQ(4, b.TrimmedLength(-1));  // "ab c"
  EXPECT_EQ(2, b.GetCursor());
  EXPECT_EQ(3, b.LastNonBlank(4));
  EXPECT_EQ(-1, b.LastNonBlank(8));  // past the text
  EXPECT_EQ(-1, b.LastNonBlank(-5));
  EXPECT_EQ(4, b.SkipWord());  // over "ab": " c\t " is left
  EXPECT_TRUE(b.Equals("  ab c\t "));
  EXPECT_FALSE(b.Equals("  ab c"));
  // The source lies inside the buffer being overwritten, so the bytes must survive the buffer's
  // own change.
  b.AssignBytes(b.GetText() + 2, 2);  // from its own text
  EXPECT_STREQ("ab", b.GetText());
  EXPECT_EQ(5, b.Alloc(5));
  EXPECT_EQ(5, b.GetLength());
  EXPECT_EQ(0, b.Alloc(-3));
  EXPECT_TRUE(b.IsEmpty());
}

TEST(ObjectArray, ChainsAndGrowth) {
  struct Item : core_cArrayEntry {
    Item() {}
    // Copying the base entry along with the value keeps an item's index, owner and chain links
    // when it is moved.
    Item(Item&& o) noexcept : core_cArrayEntry(o), value(o.value) {}
    int value = 0;
  };
  // The argument is the growth step. Nothing is allocated until the first Add(), so capacity is 0
  // and the free chain is empty, shown as -1.
  core_cObjectArrayOf<Item> array(3);
  EXPECT_EQ(0, array.GetCapacity());
  EXPECT_EQ(-1, array.GetFreeHead());
  for (int i = 0; i < 7; ++i) {
    Item* item = array.Add();
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(i, item->index);
    EXPECT_EQ(&array, item->owner);
    item->value = i * 10;
  }
  EXPECT_EQ(9, array.GetCapacity());  // grown by three at a time
  EXPECT_EQ(7, array.GetUsedCount());
  // Seven items at a step of three need 3, 6, then 9 slots. Slots 7 and 8 are left over and form
  // the free chain, with 7 at its head.
  EXPECT_EQ(7, array.GetFreeHead());
  EXPECT_EQ(-1, array.At(7)->previous);
  EXPECT_EQ(8, array.At(7)->next);
  // At() refuses indexes outside the capacity, not just unused ones: slot 8 can be read below, and
  // its clear low flag bit marks it as free.
  EXPECT_EQ(nullptr, array.At(9));
  EXPECT_EQ(nullptr, array.At(-1));
  std::vector<int> seen;
  array.BeginIteration();
  for (int i = array.Next(); i >= 0; i = array.Next()) {
    EXPECT_EQ(1u, array.At(i)->flags & 1u);
    seen.push_back(array.At(i)->value);
  }
  EXPECT_EQ((std::vector<int>{0, 10, 20, 30, 40, 50, 60}), seen);
  EXPECT_EQ(0u, array.At(8)->flags & 1u);
  array.Destroy();
  EXPECT_EQ(0, array.GetCapacity());
  EXPECT_EQ(0, array.GetUsedCount());
}

}  // namespace
