// Translation dictionary: lookups, one-file and per-language loading, damaged
// files, and the dictionary builder's output read back (both forms).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/framework/data_file.h"
#include "engine/framework/dictionary.h"
#include "engine/framework/heap.h"
#include "tests/framework/dictionary_file.h"
#include "tests/framework/test_pack_helpers.h"

using namespace packtest;

namespace {

constexpr auto Dico = dicotest::File;

class Dictionary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartFileSys());
    kwSetErrorHandler(RecordReport);
    Reports().clear();
    kwDataFileSetDir(dir_.Path().c_str());
    kwDictionaryReset();
  }
  void TearDown() override {
    kwDictionaryReset();
    kwDataFileSetDir(nullptr);
    kwFileSysShutdown();
    kwSetErrorHandler(nullptr);
  }
  // Three keys, the last one's text empty, in one language.
  void WriteLanguage(const char* code, const std::string& word) {
    dir_.Write(std::string("Dico") + code + ".bin",
               Dico({"TR001", "TR002", "TR003"}, {{word + " 1"}, {word + " 2"}, {""}}));
  }
  TempDir dir_;
};

TEST_F(Dictionary, LooksUpKeysExactly) {
  EXPECT_EQ(nullptr, kwTranslate("TR001"));  // nothing loaded yet
  dir_.Write("Dico.bin", Dico({"TR001", "TR002", "TR182"}, {{"Jouer", "Play"}, {"Regles", "Rules"}, {"", ""}}));
  kwLoadDictionary("Dico", 0);
  EXPECT_STREQ("Jouer", kwTranslate("TR001"));
  EXPECT_STREQ("Regles", kwTranslate("TR002"));
  const char* last = kwTranslate("TR182");
  ASSERT_NE(nullptr, last);  // an empty text is a text
  EXPECT_STREQ("", last);
  for (const char* missing : {"TR183", "tr001", "TR00", "TR0011", "TR001XYZ", ""}) EXPECT_EQ(nullptr, kwTranslate(missing)) << missing;
  EXPECT_EQ(nullptr, kwTranslate(nullptr));
}

TEST_F(Dictionary, OneFileDictionaryStartsOnLanguageZero) {
  dir_.Write("Dico.bin", Dico({"TR001", "TR002"}, {{"Jouer", "Play", "Gioca"}, {"", "Rules", ""}}));
  WriteLanguage("EN", "English");  // ignored while the one-file dictionary exists
  kwLoadDictionary("Dico", 1);
  EXPECT_STREQ("Jouer", kwTranslate("TR001"));
  EXPECT_EQ(0, kwGetLanguage());
  kwSetLanguage(1);
  EXPECT_STREQ("Play", kwTranslate("TR001"));
  EXPECT_STREQ("Rules", kwTranslate("TR002"));
  kwSetLanguage(2);
  EXPECT_STREQ("Gioca", kwTranslate("TR001"));
  EXPECT_STREQ("", kwTranslate("TR002"));
  // A language the file does not hold reads language 0, never another key's texts.
  kwSetLanguage(7);
  EXPECT_STREQ("Jouer", kwTranslate("TR001"));
  EXPECT_STREQ("", kwTranslate("TR002"));
  kwSetLanguage(12);  // no such language: nothing changes
  EXPECT_EQ(7, kwGetLanguage());
}

TEST_F(Dictionary, PerLanguageFilesShareOneBuffer) {
  WriteLanguage("FR", "Francais");
  WriteLanguage("EN", "English, a longer text");
  kwLoadDictionary("Dico", 1);
  EXPECT_STREQ("English, a longer text 1", kwTranslate("TR001"));
  EXPECT_STREQ("", kwTranslate("TR003"));
  kwSetLanguage(0);
  EXPECT_STREQ("Francais 2", kwTranslate("TR002"));
  // No file for Italian: the texts stay.
  kwSetLanguage(2);
  EXPECT_STREQ("Francais 2", kwTranslate("TR002"));
  // A file that appeared later and outgrows the buffer is refused, texts kept.
  WriteLanguage("NL", std::string(500, 'n'));
  kwSetLanguage(9);
  EXPECT_STREQ("Francais 2", kwTranslate("TR002"));
  // A language index of 10 or more loads nothing yet.
  kwDictionaryReset();
  kwLoadDictionary("Dico", 10);
  EXPECT_EQ(nullptr, kwTranslate("TR001"));
}

TEST_F(Dictionary, MissingDictionaryGivesNull) {
  kwLoadDictionary("Nothing", 1);
  EXPECT_EQ(nullptr, kwTranslate("TR001"));
  kwSetLanguage(1);
  EXPECT_EQ(nullptr, kwTranslate("TR001"));
}

TEST_F(Dictionary, DamagedFilesAreRefused) {
  const std::vector<uint8_t> good = Dico({"TR001", "TR002"}, {{"a", "b"}, {"c", "d"}});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"header cut short", {2, 0, 0, 0, 2, 0}});
  std::vector<uint8_t> b = good;
  Set32(b, 0, 0x10000000u);  // 16 x count overflows 32 bits, not 64
  cases.push_back({"key count beyond the file", b});
  b = good;
  Set32(b, 8 + 16 + 8, (uint32_t)good.size() + 40);
  cases.push_back({"offset past the end", b});
  b = good;
  Set32(b, 8 + 8, 4);
  cases.push_back({"offset into the header", b});
  b = good;
  b.back() = 'x';
  cases.push_back({"last text unterminated", b});
  b = good;
  Set32(b, 4, 0);
  cases.push_back({"no language", b});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kwDictionaryReset();
    dir_.Write("Bad.bin", c.bytes);
    core_cDico dico;
    EXPECT_FALSE(dico.Load("Bad.bin"));
    EXPECT_EQ(nullptr, dico.Find("TR001"));
    kwLoadDictionary("Bad", 0);
    EXPECT_EQ(nullptr, kwTranslate("TR001"));
  }
  // A file that is missing is reported by the data-file layer.
  core_cDico dico;
  EXPECT_FALSE(dico.Load("Absent.bin"));
  EXPECT_TRUE(AnyReportContains("File missing: Absent.bin"));
}

// A file whose size the engine heap cannot give (a damaged size, here a sparse
// file of 0xF0000000 bytes) is refused with its name; the program goes on, and a
// per-language dictionary keeps its other languages.
TEST_F(Dictionary, AFileLargerThanTheHeapIsRefusedByName) {
  const auto huge = [&](const std::string& name) {
    std::filesystem::resize_file(dir_.Write(name, {}), 0xF0000000u);  // nothing is written
  };
  huge("Huge.bin");
  testing::internal::CaptureStderr();
  kwLoadDictionary("Huge", 0);
  EXPECT_EQ(nullptr, kwTranslate("TR001"));
  core_cDico dico;
  EXPECT_FALSE(dico.Load("Huge.bin"));
  std::string err = testing::internal::GetCapturedStderr();
  const std::string refused = "Dictionary Huge.bin: 4026531840 bytes do not fit the engine heap\n";
  EXPECT_NE(std::string::npos, err.find(refused + refused)) << err;  // both loads

  huge("DicoFR.bin");  // an unused language's file
  WriteLanguage("EN", "English");
  WriteLanguage("IT", "Italiano");
  testing::internal::CaptureStderr();
  kwLoadDictionary("Dico", 1);
  err = testing::internal::GetCapturedStderr();
  EXPECT_STREQ("English 1", kwTranslate("TR001"));
  EXPECT_NE(std::string::npos, err.find("Dictionary DicoFR.bin: 4026531840 bytes do not fit the engine heap")) << err;
  kwSetLanguage(0);  // its language is refused, the texts stay
  EXPECT_STREQ("English 1", kwTranslate("TR001"));
  kwSetLanguage(2);
  EXPECT_STREQ("Italiano 2", kwTranslate("TR002"));
}

// Loading again gives the previous load's block back: the language screen loads the
// dictionary at every choice.
TEST_F(Dictionary, LoadingAgainTakesNoMoreHeap) {
  WriteLanguage("FR", "Francais");
  WriteLanguage("EN", "English, a longer text");
  dir_.Write("One.bin", Dico({"TR001"}, {{"Jouer", "Play"}}));
  struct Case {
    const char* name;
    int languages[2];
    const char* texts[2];
  } cases[] = {{"Dico", {0, 1}, {"Francais 1", "English, a longer text 1"}}, {"One", {0, 1}, {"Jouer", "Jouer"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kwLoadDictionary(c.name, c.languages[0]);
    kwHeapStats first, last;
    core_MemGetStats(&first);
    for (int i = 0; i < 200; ++i) {
      kwLoadDictionary(c.name, c.languages[i % 2]);
      ASSERT_STREQ(c.texts[i % 2], kwTranslate("TR001")) << "load " << i;
    }
    kwLoadDictionary(c.name, c.languages[0]);
    core_MemGetStats(&last);
    EXPECT_EQ(first.usedBytes, last.usedBytes);
    EXPECT_EQ(first.usedBlocks, last.usedBlocks);
  }
}

// A load that fails keeps the texts in use, and their block with them.
TEST_F(Dictionary, AFailedLoadKeepsTheTextsItDidNotReplace) {
  WriteLanguage("EN", "English");
  kwLoadDictionary("Dico", 1);
  const char* before = kwTranslate("TR001");
  ASSERT_STREQ("English 1", before);
  kwLoadDictionary("Dico", 2);  // no Italian file
  dir_.Write("Bad.bin", {1, 0, 0, 0, 1, 0});  // damaged one-file dictionary
  kwLoadDictionary("Bad", 0);
  // Blocks given back too early would be taken, and overwritten, here.
  std::vector<void*> blocks;
  for (int i = 0; i < 4; ++i) {
    blocks.push_back(core_MemAlloc(4096));
    std::memset(blocks.back(), 'x', 4096);
  }
  EXPECT_STREQ("English 1", kwTranslate("TR001"));
  EXPECT_EQ(before, kwTranslate("TR001"));
  for (void* b : blocks) core_MemFree(b);
}

// A text longer than any screen shows (65,000 bytes: each byte would be a scene
// node of the screen's) is reported by file and key, and shown empty; every
// other text, the next language's of the same key included, stays as it is.
TEST_F(Dictionary, ATextLongerThanAScreenShowsIsReportedAndShownEmpty) {
  const std::string longest(KW_DICO_TEXT_MAX, 'a'), tooLong(65000, 'b');
  dir_.Write("One.bin", Dico({"TR005", "TR006", "TR007"},
                             {{"Jouer", "Play"}, {"Annuler", tooLong}, {longest, "Players online:"}}));
  dir_.Write("DicoFR.bin", Dico({"TR005", "TR006"}, {{"Jouer"}, {tooLong}}));
  dir_.Write("DicoEN.bin", Dico({"TR005", "TR006"}, {{"Play"}, {"Cancel"}}));
  struct Case {
    const char* name;
    int language;
    const char* tr006;
    const char* tr005;
    const char* report;  // on the debug output
  } cases[] = {
      {"One", 0, "Annuler", "Jouer", "Dictionary One.bin: TR006 in EN is more than 4096 bytes"},
      {"One", 1, "", "Play", "Dictionary One.bin: TR006 in EN is more than 4096 bytes"},
      {"Dico", 0, "", "Jouer", "Dictionary DicoFR.bin: TR006 is more than 4096 bytes"},
      {"Dico", 1, "Cancel", "Play", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.language));
    testing::internal::CaptureStderr();
    kwLoadDictionary(c.name, c.language);
    if (std::strcmp(c.name, "One") == 0) kwSetLanguage(c.language);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(nullptr, kwTranslate("TR006"));
    EXPECT_STREQ(c.tr006, kwTranslate("TR006"));
    EXPECT_STREQ(c.tr005, kwTranslate("TR005"));
    if (c.report) {
      EXPECT_NE(std::string::npos, err.find(c.report)) << err;
    } else {
      EXPECT_EQ(std::string::npos, err.find("TR006")) << err;
    }
    EXPECT_EQ(std::string::npos, err.find("TR007")) << "a text of the longest length is kept: " << err;
  }
  kwLoadDictionary("One", 0);
  EXPECT_EQ(longest, kwTranslate("TR007"));
  kwSetLanguage(1);
  EXPECT_STREQ("Players online:", kwTranslate("TR007"));
}

TEST_F(Dictionary, CodePage) {
  EXPECT_EQ(0x41, kwCp1252FromUnicode('A'));
  EXPECT_EQ(0xE8, kwCp1252FromUnicode(0xE8));   // è
  EXPECT_EQ(0x80, kwCp1252FromUnicode(0x20AC)); // €
  EXPECT_EQ(0x9C, kwCp1252FromUnicode(0x0153)); // œ
  EXPECT_EQ(-1, kwCp1252FromUnicode(0x81));     // a control code the page leaves out
  EXPECT_EQ(-1, kwCp1252FromUnicode(0x2192));   // →
  EXPECT_EQ(-1, kwCp1252FromUnicode(0));
  EXPECT_STREQ("SP", kwDicoLanguageCode(3));
  EXPECT_EQ(9, kwDicoLanguageIndex("NL"));
  EXPECT_EQ(-1, kwDicoLanguageIndex("nl"));
  EXPECT_EQ(nullptr, kwDicoLanguageCode(10));
}

// The builder, run as the build runs it.
int Build(const std::string& args) {
  std::string command = std::string("'") + FENZO_DICO_BUILDER + "' " + args + " 2>/dev/null";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Dictionary, BuilderOutputRoundTrips) {
  const std::string out = dir_.Path() + "/";
  ASSERT_EQ(0, Build("-o '" + out + "TestDico.bin' '" FENZO_DICO_SOURCE "'"));
  ASSERT_EQ(0, Build("--split -o '" + out + "Split' '" FENZO_DICO_SOURCE "'"));

  kwLoadDictionary("TestDico", 0);
  EXPECT_EQ(6u, core_gDico.GetKeyCount());
  EXPECT_EQ(10u, core_gDico.GetLanguageCount());  // FR ... NL in the engine's order
  EXPECT_STREQ("R\xE8gles", kwTranslate("TR002"));  // CP1252
  EXPECT_STREQ(" points", kwTranslate("TR005"));    // quoted: blank kept
  EXPECT_STREQ("", kwTranslate("TR006"));
  struct Want {
    int language;
    const char* text;
  } wants[] = {{1, "Play"}, {2, "Gioca"}, {3, "Jugar"}, {5, "Spielen"}, {9, "Spelen"}, {4, "Jouer"}, {6, "Jouer"}};
  for (const Want& w : wants) {
    kwSetLanguage(w.language);
    EXPECT_STREQ(w.text, kwTranslate("TR001")) << "language " << w.language;
  }
  kwSetLanguage(2);
  EXPECT_STREQ("Spiacente, la chat \xE8 disattivata.", kwTranslate("TR003"));

  kwDictionaryReset();
  kwLoadDictionary("Split", 5);
  EXPECT_EQ(1u, core_gDico.GetLanguageCount());
  EXPECT_STREQ("Spielen", kwTranslate("TR001"));
  kwSetLanguage(4);  // no PO file: German stays
  EXPECT_STREQ("Spielen", kwTranslate("TR001"));
  kwSetLanguage(3);
  EXPECT_STREQ("Lo siento, el chat est\xE1 desactivado.", kwTranslate("TR003"));
  EXPECT_STREQ("", kwTranslate("TR006"));
}

TEST_F(Dictionary, BuilderRefusesBadSources) {
  const char* bad[] = {
      "@languages FR XX\nTR001 | a | b\n",                 // unknown language
      "@languages FR EN\nTR001 | a\n",                     // a text missing
      "@languages FR\nTR001 | a\nTR001 | b\n",             // key twice
      "@languages FR\nTR0001234 | a\n",                    // key too long
      "@languages FR\nTR 1 | a\n",                         // blank in a key
      "@languages FR\nTR001 | \xE2\x86\x92\n",             // no CP1252 code
      "@languages FR\nTR001 | \xC3\n",                     // UTF-8 cut off
      "@languages FR\nTR001 | \xC0\x80\n",                 // overlong UTF-8
      "TR001 | a\n@languages FR\n",                        // key before the languages
      "@languages FR\nTR001 | \"open\n",                   // unterminated quote
      "@languages FR\nTR001 | a\\q\n",                     // unknown escape
      "@languages FR FR\nTR001 | a | b\n",                 // language twice
  };
  for (const char* source : bad) {
    SCOPED_TRACE(source);
    std::string path = dir_.Write("bad.txt", std::vector<uint8_t>(source, source + std::strlen(source)));
    std::string out = dir_.Path() + "/Out.bin";
    std::remove(out.c_str());
    EXPECT_NE(0, Build("-o '" + out + "' '" + path + "'"));
    EXPECT_FALSE(kwDiskFileExists(out.c_str()));
  }
  // Escapes and quotes of a good source.
  const char* good = "# comment\n\n@languages EN\nK_1 | a \\| b \\\\ \\\"q\\\" \\n end  \nK2 | \"  x  \"\n";
  std::string path = dir_.Write("good.txt", std::vector<uint8_t>(good, good + std::strlen(good)));
  ASSERT_EQ(0, Build("-o '" + dir_.Path() + "/Good.bin' '" + path + "'"));
  kwLoadDictionary("Good", 1);
  EXPECT_STREQ("a | b \\ \"q\" \n end", kwTranslate("K_1"));
  EXPECT_STREQ("  x  ", kwTranslate("K2"));
}

}  // namespace
