// Loading by file type: the extension search and its order, explicit types, the two
// loaders' differences, the prepared record, the recorded name, the conversion step and
// the file left open or closed. Files are written to a temporary folder on the disk.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/framework/framework.h"
#include "tests/picture/test_picture_fixture.h"

namespace {

namespace fs = std::filesystem;

// A 2 x 1 24-bit top-down TGA: pixels (1, 2, 3) and (4, 5, 6) as stored B, G, R.
const std::vector<uint8_t> kTga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0x20, 3, 2, 1, 6, 5, 4};

// Gives a test its own folder on the disk. The process id in the folder's name keeps test binaries
// running side by side apart, and removing the folder after the test keeps one test's files from
// reaching the next.
class Load : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    dir = fs::temp_directory_path() / ("fenzo_picture_load_" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    PictureTest::TearDown();
  }
  // Returns the full path of the new file. The name may hold folders, such as "data/gfx/card.tga",
  // because missing parents are created first. The stream is a temporary that closes at the end of
  // its statement, so the bytes are written out before a loader opens the path.
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes = kTga) {
    const fs::path path = dir / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
    return path.string();
  }
  fs::path dir;
};

}  // namespace

// Every file here holds the same TGA bytes, so a result of 1 means the TGA loader was picked and 0
// means another one was, or none. "sky.tga.png" counts as TGA because the text is looked for
// anywhere in the name, and "card.Tga" matches neither the lower-case nor the upper-case text.
TEST_F(Load, TypeFromTheNameByTheFirstTextFound) {
  const struct {
    const char* name;
    int result, sourceType;
  } cases[] = {
      {"card.tga", 1, picSourceTGA},    {"CARD.TGA", 1, picSourceTGA}, {"card.Tga", 0, 99},
      {"sky.tga.png", 1, picSourceTGA}, {"a.tgax", 1, picSourceTGA},   {"font.sp3", 0, picSourceSP3},
      {"FONT.SP3", 0, picSourceSP3},    {"box.xbx", 0, picSourceXPR},  {"box.xpr", 0, 99},
      {"pic.gif", 0, picSourceGIF},     {"pic.bmp", 0, picSourceBMP},  {"pic.pcx", 0, picSourcePCX},
      {"pic.dds", 0, picSourceDDS},     {"pic.pvr", 0, picSourcePVR},  {"pic.ktx", 0, picSourceKTX},
      {"noextension", 0, 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write(c.name);
    picPicture p{};
    // 99 is a mark: it survives only if the search found no type and left the field alone.
    p.sourceType = 99;
    EXPECT_EQ(picLoad(path.c_str(), &p, picTargetKeep, 0), c.result);
    EXPECT_EQ(p.sourceType, c.sourceType);
    // picLoad opens the file itself, so it has to close it on the failing cases as well.
    EXPECT_EQ(kwFileOpenCount(), 0);
  }
}

// The type comes from the name passed in, not from the file's own name, which is "any.bin"
// throughout. Compared with picLoad, ".xpr" and ".xbx" change places.
TEST_F(Load, FromAHandleTheXboxTextIsXpr) {
  const struct {
    const char* name;
    int sourceType;
  } cases[] = {{"box.xpr", picSourceXPR}, {"box.xbx", 99}, {"card.Tga", 99}, {"font.sp3", picSourceSP3}};
  const std::string path = write("any.bin");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kwFileHandle file = kwFileOpen(path.c_str());
    ASSERT_NE(file, nullptr);
    picPicture p{};
    p.sourceType = 99;
    // All four calls return 0, since the bytes are TGA and no case selects that loader, so
    // sourceType is what tells them apart.
    EXPECT_EQ(picLoadFromHandle(c.name, file, (int)kwFileGetLength(file), &p, picTargetKeep, 0), 0);
    EXPECT_EQ(p.sourceType, c.sourceType);
    EXPECT_EQ(kwFileClose(file), 0);
  }
}

// A type other than 0 is taken as given. It is recorded in sourceType even when the load then
// fails, and this holds for 12 and -1 too.
TEST_F(Load, ExplicitTypesSkipTheSearch) {
  const std::string path = write("picture.bin");
  const struct {
    int type, result, sourceType;
  } cases[] = {{picSourceTGA, 1, picSourceTGA}, {picSourceSP3, 0, picSourceSP3}, {12, 0, 12},
               {-1, 0, -1},                     {picSourceGIF, 0, picSourceGIF}};
  for (const auto& c : cases) {
    picPicture p{};
    EXPECT_EQ(picLoad(path.c_str(), &p, picTargetKeep, c.type), c.result) << "type " << c.type;
    EXPECT_EQ(p.sourceType, c.sourceType) << "type " << c.type;
  }
  // A TGA type for a file named otherwise still reads it as TGA.
  picPicture p{};
  ASSERT_EQ(picLoad(write("image.png").c_str(), &p, picTargetKeep, picSourceTGA), 1);
  EXPECT_EQ(p.format, picFormatRgb24);
}

TEST_F(Load, LoadPreparesTheRecordAndKeepsTheFileNamePart) {
  picPicture p{};
  // These fields start with values the load must replace, so a field it forgot to prepare would
  // show up below.
  p.palette = picSharedPalette;
  p.depth = 4;
  p.flag = 1;
  p.pixels = nullptr;
  ASSERT_EQ(picLoad(write("data/gfx/card.tga").c_str(), &p, picTargetKeep, 0), 1);
  EXPECT_EQ(std::string(p.name), "card.tga");
  EXPECT_EQ(p.pixels, picSharedBuffer);
  EXPECT_EQ(p.palette, nullptr);
  EXPECT_EQ(p.depth, 1);
  EXPECT_EQ(p.flag, 0);
  EXPECT_EQ(p.width, 2);
  EXPECT_EQ(pixelBytes(p, 6), std::vector<uint8_t>({1, 2, 3, 4, 5, 6}));
  // A file-name part longer than the field keeps its first 95 characters.
  const std::string longName = std::string(120, 'n') + ".tga";
  // The name is 124 characters long, so the kept 95 no longer include ".tga". The load still
  // succeeds, so the type does not depend on the shortened field.
  ASSERT_EQ(picLoad(write(longName).c_str(), &p, picTargetKeep, 0), 1);
  EXPECT_EQ(std::string(p.name), longName.substr(0, 95));
}

TEST_F(Load, TargetConvertsAfterReadingAndFailuresAreReported) {
  picPicture p{};
  ASSERT_EQ(picLoad(write("card.tga").c_str(), &p, picTargetArgb32, 0), 1);
  EXPECT_EQ(p.format, picFormatArgb32);
  // The first pixel (1, 2, 3) becomes one word: the added opaque alpha FF on top, then 01, 02 and
  // 03.
  EXPECT_EQ(word32(p.pixels), 0xFF010203u);

  // A target that cannot be reached: picLoad says so on the debug output; the name
  // field is not written.
  picPicture q{};
  std::strcpy(q.name, "old");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(picLoad(write("again.tga").c_str(), &q, 9, 0), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("\n (picLoad) Image conversion failed!"),
            std::string::npos);
  EXPECT_STREQ(q.name, "old");

  const std::string path = write("handle.tga");
  kwFileHandle file = kwFileOpen(path.c_str());
  ASSERT_NE(file, nullptr);
  ::testing::internal::CaptureStderr();
  // The handle version fails on the same target, but without picLoad's message.
  EXPECT_EQ(picLoadFromHandle("handle.tga", file, (int)kwFileGetLength(file), &q, 9, 0), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find("(picLoad)"), std::string::npos);
  kwFileClose(file);
}

TEST_F(Load, FromAHandleReadsAndLeavesTheFileOpen) {
  const std::string path = write("dir/from_handle.tga");
  kwFileHandle file = kwFileOpen(path.c_str());
  ASSERT_NE(file, nullptr);
  picPicture p{};
  ASSERT_EQ(picLoadFromHandle("from_handle.tga", file, (int)kwFileGetLength(file), &p, picTargetRgb24, 0), 1);
  // The handle belongs to the caller: it is still open after a successful load, and the close
  // below has to succeed.
  EXPECT_EQ(kwFileOpenCount(), 1);
  EXPECT_EQ(std::string(p.name), "from_handle.tga");
  EXPECT_EQ(pixelBytes(p, 6), std::vector<uint8_t>({1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(kwFileClose(file), 0);
}

TEST_F(Load, MissingArgumentsAndFiles) {
  picPicture p{};
  EXPECT_EQ(picLoad(nullptr, &p, 0, 0), 0);
  EXPECT_EQ(picLoad("card.tga", nullptr, 0, 0), 0);
  EXPECT_EQ(picLoad((dir / "absent.tga").c_str(), &p, 0, 0), 0);
  EXPECT_EQ(picTgaLoad((dir / "absent.tga").c_str(), &p, 0), 0);
  // A length of 10 does not make up for the null handle.
  EXPECT_EQ(picLoadFromHandle("card.tga", nullptr, 10, &p, 0, 0), 0);
  // A refused file is closed again.
  EXPECT_EQ(picLoad(write("bad.tga", {0, 0, 2}).c_str(), &p, 0, 0), 0);
  EXPECT_EQ(kwFileOpenCount(), 0);
}

TEST_F(Load, ASecondLoadReplacesTheFirstPicturesPixels) {
  std::vector<uint8_t> other = kTga;
  // The TGA header takes 18 bytes, so byte 18 is the blue of the first pixel. After loading as R,
  // G, B it is found at pixels[2].
  other[18] = 0x30;
  picPicture first{}, second{};
  ASSERT_EQ(picLoad(write("first.tga").c_str(), &first, picTargetKeep, 0), 1);
  ASSERT_EQ(picLoad(write("second.tga", other).c_str(), &second, picTargetKeep, 0), 1);
  // Both records point into the one shared buffer, so a caller who needs the first picture must
  // copy it out before loading the second.
  EXPECT_EQ(first.pixels, second.pixels);
  EXPECT_EQ(first.pixels[2], 0x30);
}
