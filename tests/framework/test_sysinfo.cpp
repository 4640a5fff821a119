// System information: the record filled on this machine, the language and
// operating-system tables, the memory text, the processor model tables, the
// date, and the network address with its environment setting and fallback.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include "engine/framework/sysinfo.h"
#include "tests/platform/scoped_env.h"

namespace {

using fenzo_test::ScopedEnv;

// Accepts six pairs of lower-case hex digits with colons between them, 17 characters in all. The
// colons stand where i % 3 is 2, at 2, 5, 8, 11 and 14.
bool IsMacText(const char* text) {
  if (std::strlen(text) != 17) return false;
  for (int i = 0; i < 17; ++i) {
    char c = text[i];
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (i % 3 == 2 ? c != ':' : !hex) return false;
  }
  return true;
}

// What the module has worked out is kept between calls, so it is dropped before and after each
// test.
class SysInfo : public ::testing::Test {
 protected:
  void SetUp() override { kwSysInfoReset(); }
  void TearDown() override { kwSysInfoReset(); }
  // Removes the variable for the length of a test; a value set on the machine would otherwise take
  // the place of the network address.
  ScopedEnv player_{"FENZO_PLAYER_ID", nullptr};
};

TEST_F(SysInfo, FieldsAreFilledOnThisMachine) {
  kwSysInfo info;
  // The record starts out full of garbage, so a field that is not written cannot pass as the 0
  // expected for reserved and platformWord2.
  std::memset(&info, 0xCC, sizeof info);
  kwSysInfoGet(&info);
  EXPECT_GE(info.processorCount, 1u);
  EXPECT_EQ((uint32_t)sysconf(_SC_NPROCESSORS_ONLN), info.processorCount);
  EXPECT_GT(info.totalMemoryKb, 0u);
  EXPECT_LE(info.availableMemoryKb, info.totalMemoryKb);
  EXPECT_EQ(0u, info.reserved);
  EXPECT_EQ(2, info.platformWord);
  EXPECT_EQ(0, info.platformWord2);
#if defined(__x86_64__)
  // Only these two bits are compared; the other features depend on the processor.
  EXPECT_EQ(uint32_t(kwCpuFpu | kwCpuTsc), info.features & (kwCpuFpu | kwCpuTsc));
  EXPECT_GT(info.clockMhz, 0u);
  EXPECT_GE(info.processorFamily, 1u);
  // 1 is Intel, 2 is AMD and 3 an Intel clone, as the clone test below shows.
  EXPECT_LE(info.processorFamily, 3u);
#endif
  // Each name in the record has to be the table's text for the code stored beside it.
  EXPECT_STREQ(kwSysInfoClassName((int)info.processorClass), info.className);
  EXPECT_STREQ(kwSysInfoFamilyName((int)info.processorFamily), info.familyName);
  EXPECT_STREQ(kwSysInfoModelName((int)info.processorModel), info.modelName);
  EXPECT_STREQ(kwSysInfoOSName((int)info.osCode), info.osName);
  // 16 is plain Linux, also used for a distribution that is not recognised; 25 to 31 are the known
  // ones.
  EXPECT_TRUE(info.osCode == 16 || (info.osCode >= 25 && info.osCode <= 31)) << info.osCode;
  EXPECT_NE('\0', info.osName[0]);
  struct passwd* pw = getpwuid(geteuid());
  // A user id may have no password entry, and names longer than 30 characters are not compared.
  if (pw && std::strlen(pw->pw_name) <= 30) {
    EXPECT_STREQ(pw->pw_name, info.userName);
  }
  EXPECT_EQ(kwSysInfoLanguageFromLocale(kwSysInfoLocale()), info.language);
  time_t now = std::time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  EXPECT_EQ(local.tm_mday, info.day);
  // struct tm counts months from 0 and years from 1900, while the record holds calendar values.
  EXPECT_EQ(local.tm_mon + 1, info.month);
  EXPECT_EQ(local.tm_year + 1900, info.year);
  EXPECT_TRUE(IsMacText(info.macAddress)) << info.macAddress;

  // The address is stable: the same on the next call and after working everything out again.
  kwSysInfo again;
  kwSysInfoGet(&again);
  EXPECT_STREQ(info.macAddress, again.macAddress);
  kwSysInfoReset();
  kwSysInfoGet(&again);
  EXPECT_STREQ(info.macAddress, again.macAddress);
  kwSysInfoGet(nullptr);  // nothing happens
}

// There is no reset between the calls, so the variable has to be looked at on each call and not
// just the first time.
TEST_F(SysInfo, PlayerIdFromTheEnvironment) {
  kwSysInfo info;
  {
    ScopedEnv id("FENZO_PLAYER_ID", "client-2.test:7");
    kwSysInfoGet(&info);
    EXPECT_STREQ("client-2.test:7", info.macAddress);
  }
  // 32 characters is the longest identifier accepted.
  const std::string longest(32, 'a');
  {
    ScopedEnv id("FENZO_PLAYER_ID", longest.c_str());
    kwSysInfoGet(&info);
    EXPECT_EQ(longest, info.macAddress);
  }
  // A blank, an underscore and a semicolon are not allowed, and the last entry is longer than 32
  // characters. A refused identifier falls back to the network address.
  for (const char* bad : {"has blank", "under_score", "x;y", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}) {
    ScopedEnv id("FENZO_PLAYER_ID", bad);
    testing::internal::CaptureStderr();
    kwSysInfoGet(&info);
    // The text is dropped here; ending the capture keeps the warnings out of the test output. The
    // next test checks the wording.
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(IsMacText(info.macAddress)) << bad;
  }
}

// The identifier is read back from table rows with "WIN32" before it: one
// that would form a seat marker there ("1P" to "4P", "ID") is refused, with
// the rule in the message; address texts (lower-case hex) always pass.
TEST_F(SysInfo, APlayerIdFormingASeatMarkerIsRefused) {
  // "Paul" is refused although it has no digit, because "WIN32Paul" contains "2P". "5P" passes
  // since 5 is no seat number, and "1p", "Id" and "iD" pass because the match depends on case.
  const struct {
    const char* id;
    bool kept;
  } cases[] = {
      {"Paul", false},      {"P", false},          {"x1Py", false},  {"2P", false},   {"ab3P", false},
      {"4Pab", false},      {"ID", false},         {"DAVID", false}, {"aIDb", false}, {"1P2P", false},
      {"ana", true},        {"p4ul", true},        {"5P", true},     {"1p", true},    {"Id", true},
      {"iD", true},         {"02:00:00:00:00:2a", true}, {"ff:ee:dd:cc:bb:aa", true}, {"client-2.test:7", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Each case starts from nothing kept, so neither the address nor the message can come from the
    // case before.
    kwSysInfoReset();
    ScopedEnv id("FENZO_PLAYER_ID", c.id);
    testing::internal::CaptureStderr();
    kwSysInfo info;
    kwSysInfoGet(&info);
    const std::string told = testing::internal::GetCapturedStderr();
    if (c.kept) {
      EXPECT_STREQ(c.id, info.macAddress);
      EXPECT_EQ("", told);
    } else {
      EXPECT_TRUE(IsMacText(info.macAddress)) << info.macAddress;
      EXPECT_NE(std::string::npos, told.find("FENZO_PLAYER_ID ignored")) << told;
      EXPECT_NE(std::string::npos, told.find("\"1P\" to \"4P\"")) << told;
      EXPECT_NE(std::string::npos, told.find("\"ID\"")) << told;
    }
  }
}

// The first two letters decide, in either case, but only as a whole code: "english" counts as
// another language. "C", "POSIX", an empty text and null mean English, while a real language
// outside the table, such as "pt", gives kwLangOther.
TEST(SysInfoTables, Languages) {
  const struct {
    const char* locale;
    int code;
  } rows[] = {{"fr_FR.UTF-8", kwLangFrench}, {"en_GB", kwLangEnglish},     {"de_DE@euro", kwLangGerman},
              {"it", kwLangItalian},         {"es_ES.UTF-8", kwLangSpanish}, {"nl_BE", kwLangDutch},
              {"NL_nl", kwLangDutch},        {"ja_JP", kwLangJapanese},    {"zh_CN.GB2312", kwLangChinese},
              {"ko_KR", kwLangKorean},       {"pt_BR", kwLangOther},       {"pt", kwLangOther},
              {"eo", kwLangOther},           {"english", kwLangOther},     {"C", kwLangEnglish},
              {"C.UTF-8", kwLangEnglish},    {"POSIX", kwLangEnglish},     {"", kwLangEnglish},
              {nullptr, kwLangEnglish}};
  for (const auto& r : rows) EXPECT_EQ(r.code, kwSysInfoLanguageFromLocale(r.locale)) << (r.locale ? r.locale : "null");
}

TEST(SysInfoTables, LocaleVariablesInTheirOrder) {
  // LC_ALL comes first, then LC_MESSAGES, then LANG. An empty variable counts as unset, so the
  // empty LC_ALL lets LC_MESSAGES through.
  ScopedEnv all("LC_ALL", ""), messages("LC_MESSAGES", "nl_NL.UTF-8"), lang("LANG", "fr_FR.UTF-8");
  EXPECT_STREQ("nl_NL.UTF-8", kwSysInfoLocale());
  {
    ScopedEnv over("LC_ALL", "de_DE");
    EXPECT_STREQ("de_DE", kwSysInfoLocale());
  }
  {
    ScopedEnv none("LC_MESSAGES", nullptr);
    EXPECT_STREQ("fr_FR.UTF-8", kwSysInfoLocale());
    kwSysInfo info;
    kwSysInfoUser(&info);
    EXPECT_EQ(kwLangFrench, info.language);
  }
  // Now all three are empty or unset, and the result is null, which the language lookup takes as
  // English.
  ScopedEnv a("LC_MESSAGES", nullptr), b("LANG", nullptr);
  EXPECT_EQ(nullptr, kwSysInfoLocale());
}

// The ID line goes before ID_LIKE: Ubuntu gives 25 although it is like Debian, which is 31. An
// unknown ID such as linuxmint is placed by its ID_LIKE words, and if those do not help either,
// the result is 16. Quotes and a missing last newline do not matter.
TEST(SysInfoTables, OperatingSystems) {
  const struct {
    const char* text;
    int code;
  } rows[] = {{"NAME=\"Debian GNU/Linux\"\nID=debian\n", 31},
              {"ID=ubuntu\nID_LIKE=debian\n", 25},
              {"ID=linuxmint\nID_LIKE=\"ubuntu debian\"\n", 25},
              {"ID=\"opensuse-leap\"\nID_LIKE=\"suse opensuse\"\n", 29},
              {"ID=fedora\n", 30},
              {"ID=rhel\n", 30},
              {"ID=gentoo", 27},
              {"ID=knoppix\n", 26},
              {"ID=mandriva\n", 28},
              {"ID=arch\n", 16},
              {"", 16},
              {nullptr, 16}};
  for (const auto& r : rows) EXPECT_EQ(r.code, kwSysInfoOSFromRelease(r.text)) << (r.text ? r.text : "null");
  EXPECT_STREQ("Linux", kwSysInfoOSName(16));
  EXPECT_STREQ("Debian", kwSysInfoOSName(31));
  EXPECT_STREQ("Windows 7even", kwSysInfoOSName(14));
  EXPECT_STREQ("Unknown environment", kwSysInfoOSName(79));
  // Codes without a name give an empty text and not null, so the result can be used as a string
  // without a check.
  EXPECT_STREQ("", kwSysInfoOSName(9));
  EXPECT_STREQ("", kwSysInfoOSName(80));
}

TEST(SysInfoTables, Memory) {
  uint32_t total = 0, available = 0;
  EXPECT_EQ(1, kwSysInfoParseMemInfo("MemTotal:        8388608 kB\nMemFree:  1 kB\nMemAvailable:    4194304 kB\n",
                                     &total, &available));
  EXPECT_EQ(8388608u, total);  // 8 GiB
  EXPECT_EQ(4194304u, available);
  // The number is larger than 4294967295, the most 32 bits hold. It is held at that limit and the
  // call still succeeds; wrapping around would report a small, wrong amount.
  EXPECT_EQ(1, kwSysInfoParseMemInfo("MemTotal: 99999999999 kB\nMemAvailable: 5 kB\n", &total, &available));
  EXPECT_EQ(0xFFFFFFFFu, total);  // beyond 32 bits: the most the field holds
  // Both lines are required, so a total on its own counts as failure.
  EXPECT_EQ(0, kwSysInfoParseMemInfo("MemTotal: 10 kB\n", &total, &available));
  EXPECT_EQ(0, kwSysInfoParseMemInfo(nullptr, &total, &available));
}

// Leaf-1 EAX from its fields.
uint32_t Eax(int family, int model, int stepping, int extModel = 0, int extFamily = 0) {
  return (uint32_t)(stepping | model << 4 | family << 8 | extModel << 16 | extFamily << 20);
}

TEST(SysInfoTables, ProcessorModels) {
  EXPECT_EQ(15, kwSysInfoClassFromFamily(Eax(15, 0, 0)));
  EXPECT_STREQ("", kwSysInfoClassName(15));  // class 15 has no name
  EXPECT_EQ(6, kwSysInfoClassFromFamily(Eax(6, 5, 4, 5)));
  EXPECT_EQ(0, kwSysInfoClassFromFamily(Eax(3, 0, 0)));
  // The row depends on more than family and model: family 6, model 15 gives row 39 with extended
  // model 0 and row 48 with 1. Without the cpuid instruction the same value gives row 4, and a
  // class outside the table gives 210, the unknown model.
  const struct {
    int cls;
    uint32_t eax, ebx;
    bool cpuid;
    int row;
  } intel[] = {
      {6, Eax(6, 15, 0, 0), 0, true, 39},  {6, Eax(6, 15, 0, 1), 0, true, 48}, {3, 0, 0, true, 3},
      {4, Eax(4, 3, 0), 0, true, 8},       {4, Eax(4, 6, 0), 0, true, 4},      {5, Eax(5, 4, 0), 0, true, 19},
      {6, Eax(6, 5, 5, 2), 0, true, 55},   {6, Eax(6, 5, 4, 5), 0, true, 26},  {6, Eax(6, 6, 0), 3, true, 29},
      {6, Eax(6, 7, 7, 1), 0, true, 51},   {6, Eax(6, 10, 5, 2), 0, true, 61}, {6, Eax(6, 11, 0), 4, true, 33},
      {6, Eax(6, 12, 0), 0, true, 65},     {6, Eax(6, 14, 5, 1), 0, true, 55}, {7, 0, 0, true, 63},
      {15, Eax(15, 0, 0, 1), 0, true, 64}, {15, Eax(15, 2, 0), 9, true, 40},   {15, Eax(15, 3, 4), 0, true, 44},
      {15, Eax(15, 9, 0), 0, true, 35},    {6, Eax(6, 15, 0), 0, false, 4},    {9, 0, 0, true, 210},
  };
  for (const auto& c : intel)
    EXPECT_EQ(c.row, kwSysInfoIntelModel(c.cls, c.eax, c.ebx, c.cpuid)) << c.cls << " " << std::hex << c.eax;
  EXPECT_STREQ("Pentium 4 Willamette Xeon", kwSysInfoModelName(39));
  // Table texts are compared letter by letter, so the double blank belongs to the expected name.
  EXPECT_STREQ("Pentium MMX (P55C), 0.25  m", kwSysInfoModelName(21));
  EXPECT_STREQ("Unknown model", kwSysInfoModelName(210));

  const struct {
    uint32_t eax;
    // Both extended fields count: family 15 gives row 94 for model 7 with neither set, 97 for
    // model 3 with extended model 2, and 101 for model 2 with extended family 1.
    int row;
  } amd[] = {{Eax(6, 4, 0), 85},          {Eax(5, 13, 0), 80},          {Eax(5, 5, 0), 81},
             {Eax(4, 14, 0), 70},         {Eax(15, 3, 0, 2), 97},       {Eax(15, 2, 3, 0, 1), 101},
             {Eax(15, 4, 3, 0, 1), 100},  {Eax(15, 11, 0, 6), 93},      {Eax(15, 15, 0, 4, 1), 97},
             {Eax(15, 7, 0), 94},         {Eax(8, 0, 0), 105}};
  for (const auto& c : amd) EXPECT_EQ(c.row, kwSysInfoAmdModel(c.eax, true)) << std::hex << c.eax;
  // Without cpuid the AMD lookup gives row 4 as well, whatever the EAX value says.
  EXPECT_EQ(4, kwSysInfoAmdModel(Eax(6, 4, 0), false));
}

// The Intel table is asked first, then the AMD one, and a processor found in neither is called a
// clone. Each case starts from a cleared record so that no model or family is left over from the
// one before.
TEST(SysInfoTables, IntelCloneDetection) {
  // A level outside 3-6 keeps model 0 and is reported as Intel.
  kwSysInfo info = {};
  // Set to 3 beforehand, so the 1 expected below can only come from the call.
  info.processorFamily = 3;
  kwSysInfoCloneModel(&info, 7, Eax(7, 0, 0), 0);
  EXPECT_EQ(0u, info.processorModel);
  EXPECT_EQ(1u, info.processorFamily);
  // Level 6 with a model the Intel table knows: Intel.
  info = kwSysInfo();
  kwSysInfoCloneModel(&info, 6, Eax(6, 15, 0), 0);
  EXPECT_EQ(39u, info.processorModel);
  EXPECT_EQ(1u, info.processorFamily);
  // Level 5 with a model the Intel table does not know but the AMD one does: AMD.
  info = kwSysInfo();
  kwSysInfoCloneModel(&info, 5, Eax(5, 6, 0), 0);
  EXPECT_EQ(76u, info.processorModel);
  EXPECT_EQ(2u, info.processorFamily);
  // Neither table knows it: an Intel clone.
  info = kwSysInfo();
  kwSysInfoCloneModel(&info, 4, Eax(4, 6, 0), 0);
  // Row 4 is the Intel table's answer for this value, as in the list above. Here it goes with
  // family 3, so it does not count as a recognised model.
  EXPECT_EQ(4u, info.processorModel);
  EXPECT_EQ(3u, info.processorFamily);
  EXPECT_STREQ("Intel clone", kwSysInfoFamilyName(3));
}

TEST(SysInfoTables, Date) {
  kwSysInfo info = {};
  struct tm t = {};
  t.tm_year = 2014 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 12;
  // timegm reads the fields as UTC, but the date is worked out in local time. Midnight in place of
  // noon would give the 4th in zones west of Greenwich.
  time_t noonUtc = timegm(&t);  // the same local date in every time zone within 12 hours
  kwSysInfoDateFromTime(&info, noonUtc);
  EXPECT_EQ(5, info.day);
  EXPECT_EQ(3, info.month);
  EXPECT_EQ(2014, info.year);
}

TEST(SysInfoTables, NetworkAddressText) {
  const uint8_t mac[6] = {0x02, 0xfc, 0x00, 0x0a, 0xBE, 0xEF};
  // Six pairs and five colons make 17 characters, plus one for the terminator.
  char text[18];
  kwSysInfoFormatMac(mac, text);
  // Single digits keep their leading zero and the letters come out in lower case, the form that
  // IsMacText expects.
  EXPECT_STREQ("02:fc:00:0a:be:ef", text);
  uint8_t a[6], b[6];
  EXPECT_EQ(1, kwSysInfoMacFallback(a));
  EXPECT_EQ(1, kwSysInfoMacFallback(b));
  EXPECT_EQ(0, std::memcmp(a, b, 6));  // stable
  // In the first byte, bit 0 marks a multicast address and bit 1 a locally administered one, so
  // the two low bits must read 2.
  EXPECT_EQ(0x02, a[0] & 0x03);        // locally administered, unicast
  uint8_t adapters[6] = {};
  // A machine may have no usable adapter, so failure is accepted here. If the call succeeds, the
  // address may not be all zeros.
  if (kwSysInfoMacFromAdapters(adapters)) {
    uint8_t zero[6] = {};
    EXPECT_NE(0, std::memcmp(adapters, zero, 6));
  }
}

}  // namespace
