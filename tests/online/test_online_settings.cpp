// The settings reader: the file's lines, its refusals (lengths, ports, links,
// a file others can read or another user owns), the environment's overrides,
// and that no value ever reaches a report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "cardgame/online/online_context.h"
#include "cardgame/online/online_settings.h"

namespace {

// Checks how online settings are built up from defaults, a configuration file and environment
// variables, and how an online context takes them over. The tests that load settings point
// FENZO_ONLINE_CONFIG or XDG_CONFIG_HOME at a temporary directory, then read the result from the
// fixture's record and report buffer. The environment belongs to the whole process, so the
// variables listed here are cleared before and after each test; one left out could leak in from
// the shell or from an earlier test.
const char* kVariables[] = {"FENZO_ONLINE_CONFIG", "XDG_CONFIG_HOME", "FENZO_DB_HOST", "FENZO_DB_PORT",
                            "FENZO_DB_ALT_HOST", "FENZO_DB_ALT_PORT", "FENZO_DB_USER", "FENZO_DB_PASSWORD",
                            "FENZO_DB_NAME", "FENZO_CHAT_HOST", "FENZO_CHAT_PORT", "FENZO_LINK_WEBSITE",
                            "FENZO_LINK_ANDROID", "FENZO_LINK_IOS", "FENZO_LINK_DONATION"};

class OnlineSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kVariables) unsetenv(v);
    // mkdtemp overwrites the X characters in place, so this has to be a writable array, and dir_
    // can take its value only after the call.
    char pattern[] = "/tmp/fenzo-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/online.conf";
  }
  void TearDown() override {
    for (const char* v : kVariables) unsetenv(v);
    // rmdir removes only empty directories, so files go first and the inner directory before the
    // outer. Calls for paths a test never created simply fail. A test that writes a file under
    // another name must remove it itself.
    std::remove(path_.c_str());
    std::remove((dir_ + "/fenzo/online.conf").c_str());
    rmdir((dir_ + "/fenzo").c_str());
    rmdir(dir_.c_str());
  }
  void Write(const std::string& path, const std::string& text, mode_t mode) {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before chmod and any load. Binary mode keeps a "\r\n" as given.
    std::ofstream(path, std::ios::binary) << text;
    // Sets the exact mode whatever the umask left at creation, as the permission tests depend on
    // single bits.
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  int Load() {
    // Emptied first so that text from an earlier load cannot satisfy a later search of the report.
    why_[0] = 0;
    return OnlineSettingsLoad(&s_, why_, sizeof why_);
  }
  std::string dir_, path_;
  OnlineSettings s_;
  char why_[512];
};

TEST_F(OnlineSettingsTest, DefaultsWithoutAFile) {
  // Sends the default path to an empty directory, so a real configuration of the user running the
  // tests is not read. A missing default file still counts as success, unlike a missing file named
  // by FENZO_ONLINE_CONFIG.
  setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  EXPECT_EQ(Load(), 1) << why_;
  EXPECT_STREQ(s_.dbHost, "127.0.0.1");
  EXPECT_STREQ(s_.dbAltHost, "127.0.0.1");
  EXPECT_EQ(s_.dbPort, 443);
  EXPECT_EQ(s_.dbAltPort, 3306);
  EXPECT_STREQ(s_.dbUser, "fenzo");
  EXPECT_STREQ(s_.dbName, "fenzo");
  EXPECT_STREQ(s_.dbPassword, "");
  EXPECT_STREQ(s_.chatHost, "127.0.0.1");
  EXPECT_EQ(s_.chatPort, 6665);
  for (const char* link : {s_.linkWebsite, s_.linkAndroid, s_.linkIos, s_.linkDonation})
    EXPECT_EQ(std::strncmp(link, "https://", 8), 0) << link;
}

TEST_F(OnlineSettingsTest, DefaultPathUnderTheConfigHome) {
  setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  char path[512];
  ASSERT_EQ(OnlineSettingsPath(path, sizeof path), 1);
  EXPECT_EQ(std::string(path), dir_ + "/fenzo/online.conf");
  // An ofstream does not create directories, so this one must exist before the write.
  mkdir((dir_ + "/fenzo").c_str(), 0700);
  Write(path, "db_port = 3307\n", 0600);
  EXPECT_EQ(Load(), 1) << why_;
  EXPECT_EQ(s_.dbPort, 3307);
}

TEST_F(OnlineSettingsTest, EveryKeyOfTheFile) {
  // The lines vary in form on purpose: no spaces around the sign, a leading tab, trailing blanks
  // before a carriage return, an empty line, and a last line without a newline. The password shows
  // that an inner space and a '#' inside a value are kept.
  Write(path_,
        "# local servers\n"
        "db_host = db.example.org\n"
        "db_port=3307\n"
        "\tdb_alt_host =  alt.example.org  \r\n"
        "db_alt_port = 3308\n"
        "\n"
        "db_user = player\n"
        "db_password = pa ss#word\n"
        "db_name = cards\n"
        "chat_host = chat.example.org\n"
        "chat_port = 6667\n"
        "link_website = https://w.example.org/\n"
        "link_android = https://a.example.org/\n"
        "link_ios = http://i.example.org/\n"
        "link_donation = https://d.example.org/give",
        0600);
  setenv("FENZO_ONLINE_CONFIG", path_.c_str(), 1);
  ASSERT_EQ(Load(), 1) << why_;
  EXPECT_STREQ(s_.dbHost, "db.example.org");
  EXPECT_EQ(s_.dbPort, 3307);
  EXPECT_STREQ(s_.dbAltHost, "alt.example.org");
  EXPECT_EQ(s_.dbAltPort, 3308);
  EXPECT_STREQ(s_.dbUser, "player");
  EXPECT_STREQ(s_.dbPassword, "pa ss#word");
  EXPECT_STREQ(s_.dbName, "cards");
  EXPECT_STREQ(s_.chatHost, "chat.example.org");
  EXPECT_EQ(s_.chatPort, 6667);
  EXPECT_STREQ(s_.linkWebsite, "https://w.example.org/");
  EXPECT_STREQ(s_.linkAndroid, "https://a.example.org/");
  EXPECT_STREQ(s_.linkIos, "http://i.example.org/");
  EXPECT_STREQ(s_.linkDonation, "https://d.example.org/give");
}

// Each refused line keeps the value before it; the report names the key, never the value.
TEST_F(OnlineSettingsTest, RefusedLinesKeepTheirSetting) {
  struct Case {
    const char* line;
    const char* key_in_report;
  } cases[] = {
      {"db_password = abcdefghijklmnopqrstuvwxyz0123456", "db_password"},  // 32 characters
      {"db_host = abcdefghijklmnopqrstuvwxyz01234567", "db_host"},
      {"db_host =", "db_host"},
      {"db_host = two words", "db_host"},
      {"db_port = 0", "db_port"},
      {"db_port = 65536", "db_port"},
      {"db_port = 33o7", "db_port"},
      {"chat_port = -1", "chat_port"},
      {"link_website = javascript:alert(1)", "link_website"},
      {"link_donation = https:// spaced", "link_donation"},
      {"link_ios = https://", "link_ios"},
      {"db_colour = blue", "db_colour"},
      {"just some words", "line 1"},
  };
  for (const Case& c : cases) {
    OnlineSettingsDefaults(&s_);
    // Comparing the whole record also catches a refused line that changes some field other than
    // its own.
    OnlineSettings before = s_;
    char why[256] = "";
    // Here 1 goes with a refused line and 0 with an accepted one, whereas 1 from
    // OnlineSettingsLoad means success.
    EXPECT_EQ(OnlineSettingsParse(&s_, c.line, std::strlen(c.line), "test.conf", why, sizeof why), 1) << c.line;
    EXPECT_EQ(std::memcmp(&s_, &before, sizeof s_), 0) << c.line;
    EXPECT_NE(std::strstr(why, c.key_in_report), nullptr) << why;
    const char* value = std::strchr(c.line, '=');
    if (value && std::strlen(value) > 3 && std::strcmp(value + 2, "https://") != 0) {
      EXPECT_EQ(std::strstr(why, value + 2), nullptr) << why;
    }
  }
}

TEST_F(OnlineSettingsTest, ThirtyOneCharactersFit) {
  const std::string text = "db_password = abcdefghijklmnopqrstuvwxyz01234";  // 31
  // Also shows that a null report buffer of size 0 is accepted.
  EXPECT_EQ(OnlineSettingsParse(&s_, text.data(), text.size(), "t", nullptr, 0), 0);
  EXPECT_STREQ(s_.dbPassword, "abcdefghijklmnopqrstuvwxyz01234");
}

TEST_F(OnlineSettingsTest, AFileOthersCanReadIsRefusedWhole) {
  // Each mode adds group or other bits to 0600: 0640 and 0604 a read bit, 0620 and 0602 a write
  // bit alone, so being writable by others is enough for refusal.
  for (mode_t mode : {0644, 0640, 0604, 0620, 0602}) {
    Write(path_, "db_password = hunter2\ndb_port = 3307\n", mode);
    setenv("FENZO_ONLINE_CONFIG", path_.c_str(), 1);
    EXPECT_EQ(Load(), 0) << std::oct << mode;
    // The port line is valid in itself, yet the default stays: nothing is taken from a refused
    // file.
    EXPECT_EQ(s_.dbPort, 443);
    EXPECT_STREQ(s_.dbPassword, "");
    EXPECT_NE(std::strstr(why_, path_.c_str()), nullptr) << why_;
    EXPECT_EQ(std::strstr(why_, "hunter2"), nullptr) << why_;
  }
}

TEST_F(OnlineSettingsTest, AFileOfAnotherUserIsRefused) {
  // Changing a file's owner takes root. The mode stays 0600, so ownership is the only reason left
  // for the refusal.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
  Write(path_, "db_port = 3307\n", 0600);
  ASSERT_EQ(chown(path_.c_str(), 65534, 65534), 0);
  setenv("FENZO_ONLINE_CONFIG", path_.c_str(), 1);
  EXPECT_EQ(Load(), 0);
  EXPECT_EQ(s_.dbPort, 443);
  EXPECT_NE(std::strstr(why_, "another user"), nullptr) << why_;
}

TEST_F(OnlineSettingsTest, ANamedFileThatIsMissingIsReported) {
  setenv("FENZO_ONLINE_CONFIG", (dir_ + "/absent.conf").c_str(), 1);
  EXPECT_EQ(Load(), 0);
  EXPECT_NE(std::strstr(why_, "absent.conf"), nullptr) << why_;
  EXPECT_EQ(s_.dbPort, 443);
}

TEST_F(OnlineSettingsTest, TheEnvironmentReplacesTheFile) {
  // db_port comes from the file alone, db_host and chat_port from both sources, and the password
  // and iOS link from the environment alone.
  Write(path_, "db_host = file.example.org\ndb_port = 3307\nchat_port = 7000\n", 0600);
  setenv("FENZO_ONLINE_CONFIG", path_.c_str(), 1);
  setenv("FENZO_DB_HOST", "env.example.org", 1);
  setenv("FENZO_CHAT_PORT", "7001", 1);
  setenv("FENZO_DB_PASSWORD", "from-env", 1);
  setenv("FENZO_LINK_IOS", "https://env.example.org/ios", 1);
  ASSERT_EQ(Load(), 1) << why_;
  EXPECT_STREQ(s_.dbHost, "env.example.org");
  EXPECT_EQ(s_.dbPort, 3307);
  EXPECT_EQ(s_.chatPort, 7001);
  EXPECT_STREQ(s_.dbPassword, "from-env");
  EXPECT_STREQ(s_.linkIos, "https://env.example.org/ios");
  // A refused variable falls back to the layer beneath it: 70000 exceeds 65535, so the port
  // returns to the file's 3307, while the overlong user name returns to the default because the
  // file has none. The load reports 0 but still fills the record.
  setenv("FENZO_DB_PORT", "70000", 1);
  setenv("FENZO_DB_USER", "a-user-name-that-is-far-too-long-for-it", 1);
  EXPECT_EQ(Load(), 0);
  EXPECT_EQ(s_.dbPort, 3307);
  EXPECT_STREQ(s_.dbUser, "fenzo");
  EXPECT_NE(std::strstr(why_, "FENZO_DB_PORT"), nullptr) << why_;
}

TEST_F(OnlineSettingsTest, TheContextTakesTheSettingsAndKeepsLinksFilled) {
  Write(path_, "link_website = https://w.example.org/\n", 0600);
  setenv("FENZO_ONLINE_CONFIG", path_.c_str(), 1);
  OnlineContext context;
  ASSERT_EQ(OnlineContextInit(&context, "WIN32test", true), 1);
  EXPECT_STREQ(context.identifier, "WIN32test");
  EXPECT_STREQ(context.WebsiteLink, "https://w.example.org/");
  EXPECT_STREQ(context.BannerText, "TR109");
  EXPECT_EQ(context.OnlineMode.load(), 0);
  // A server text replaces a link only when it is a plain web address.
  EXPECT_EQ(OnlineSetLink(context.DonationLink, ""), 0);
  EXPECT_EQ(OnlineSetLink(context.DonationLink, "file:///etc/passwd"), 0);
  EXPECT_EQ(OnlineSetLink(context.DonationLink, "https://give.example.org/"), 1);
  EXPECT_STREQ(context.DonationLink, "https://give.example.org/");
  // The file sets no link_donation, so the reset is expected to bring back the built-in link.
  OnlineResetStartTexts(&context);
  EXPECT_STREQ(context.DonationLink, ONLINE_LINK_DONATION);
}

TEST_F(OnlineSettingsTest, ThreadsHaveTheirOwnCurrentContext) {
  OnlineContext mine;
  EXPECT_EQ(OnlineCurrent(), OnlineProgram());
  OnlineMakeCurrent(&mine);
  EXPECT_EQ(OnlineCurrent(), &mine);
  OnlineContext* seen = nullptr;
  // Joining before seen is read makes the other thread's write visible and keeps the captured
  // reference valid.
  std::thread([&] { seen = OnlineCurrent(); }).join();
  EXPECT_EQ(seen, OnlineProgram());
  // Passing null returns this thread to the program's context; without it, the thread would keep a
  // pointer to a local that ends with this test.
  OnlineMakeCurrent(nullptr);
  EXPECT_EQ(OnlineCurrent(), OnlineProgram());
}

}  // namespace
