// Parameter trees and parameter files: both header forms, the walk, copies, damaged files.
#include <gtest/gtest.h>
#include <pthread.h>

#include "engine/framework/param_file.h"
#include "tests/framework/test_pack_helpers.h"
#include "tests/framework/test_param_file_helpers.h"

using paramtest::Data;
using paramtest::File;
using paramtest::N;

namespace {

// Sends the engine's error reports to packtest::Reports, one list for the whole program, so a test
// can check both that damaged input is reported and that good input is not.
class ParamFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list outlives each test; without this a report from an earlier test could satisfy
    // AnyReportContains or break a check that nothing was reported.
    packtest::Reports().clear();
    kwSetErrorHandler(packtest::RecordReport);
  }
  void TearDown() override { kwSetErrorHandler(nullptr); }
};

// Root
//   A (k=v, n=12)      B (_Size 0)       C data "xyz"
//   Memory: Ram(Size=1) Other Ram(Size=2 with a child Ram)
paramtest::Node Sample() {
  return N("Root", {{"Name", "sample"}},
           {N("A", {{"k", "v"}, {"n", "12"}, {"f", "2.5"}}), N("B"), Data("C", "xyz"),
            N("Memory", {}, {N("Ram", {{"Size", "1"}}), N("Other"), N("Ram", {{"Size", "2"}}, {N("Ram")})})});
}

// Checks Root and its four children by walking GetChild and GetNext, so it serves a loaded tree
// and a deep copy alike; the nodes under Memory are left to the Find and Count tests. A failed
// ASSERT returns from this function only, and the calling test goes on.
void ExpectSampleTree(core_cParamNode* root) {
  ASSERT_NE(nullptr, root);
  EXPECT_STREQ("Root", root->GetName());
  EXPECT_STREQ("sample", root->GetString("Name", "?"));
  core_cParamNode* a = root->GetChild();
  ASSERT_NE(nullptr, a);
  EXPECT_STREQ("A", a->GetName());
  EXPECT_STREQ("v", a->GetString("k", "?"));
  EXPECT_EQ(12, a->GetInt("n", 0));
  EXPECT_FLOAT_EQ(2.5f, a->GetFloat("f", 0));
  EXPECT_EQ(7, a->GetInt("absent", 7));
  core_cParamNode* b = a->GetNext();
  ASSERT_NE(nullptr, b);
  EXPECT_STREQ("B", b->GetName());
  EXPECT_EQ(nullptr, b->GetChild());  // "_Size" 0: the next node is its sibling
  core_cParamNode* c = b->GetNext();
  ASSERT_NE(nullptr, c);
  ASSERT_EQ(3u, c->GetDataSize());
  EXPECT_EQ(0, std::memcmp("xyz", c->GetData(), 3));
  EXPECT_EQ(nullptr, a->GetData());
  ASSERT_NE(nullptr, c->GetNext());
  EXPECT_STREQ("Memory", c->GetNext()->GetName());
  EXPECT_EQ(nullptr, c->GetNext()->GetNext());
}

TEST_F(ParamFileTest, ReadsBothHeaderFormsAndPads) {
  struct Case {
    const char* label;
    size_t pad;
    bool binary;
    std::string header;
    const char* version;
  };
  // An empty header lets File write the usual one for that form. The last two cases carry no
  // _Version_ and are still expected to give "1.0"; the last has no _Pad either, so the reader has
  // to fall back to a pad that suits nodes written with 4.
  const Case cases[] = {
      {"binary pad 4", 4, true, "", "2.0"},
      {"binary pad 32", 32, true, "", "2.0"},
      {"text", 4, false, "", "1.0"},
      {"text without _Version_", 4, false, "_Pad=4 _NbNode=10", "1.0"},
      {"text without any header item", 4, false, "x=1", "1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<uint8_t> bytes = File(Sample(), c.pad, c.binary, c.header);
    core_cParamFile file;
    ASSERT_TRUE(file.LoadFromMemory(bytes.data(), bytes.size(), false));
    EXPECT_TRUE(file.IsValid());
    core_cString version;
    file.GetVersion(version);
    EXPECT_STREQ(c.version, version.GetText());
    ExpectSampleTree(file.GetTree());
  }
  EXPECT_TRUE(packtest::Reports().empty());
}

TEST_F(ParamFileTest, FindAndCountWalkInPreOrder) {
  const std::vector<uint8_t> bytes = File(Sample());
  core_cParamFile file;
  ASSERT_TRUE(file.LoadFromMemory(bytes.data(), bytes.size(), false));
  core_cParamNode* root = file.GetTree();
  // A search without depth covers the start node and the siblings after it, so it starts at A, the
  // first child, to reach Memory.
  core_cParamNode* memory = root->GetChild()->Find("Memory", false);
  ASSERT_NE(nullptr, memory);
  core_cParamNode* ram = memory->GetChild()->Find("Ram", false);
  ASSERT_NE(nullptr, ram);
  EXPECT_EQ(1, ram->GetInt("Size", 0));
  EXPECT_EQ(2, ram->GetNext()->GetNext()->GetInt("Size", 0));
  EXPECT_EQ(nullptr, root->Find("Ram", false));  // nothing deeper than the root's siblings
  // Pre-order meets the Ram with Size=1 first, before its sibling with Size=2 and the one nested
  // in that.
  EXPECT_EQ(ram, root->Find("Ram", true));
  EXPECT_EQ(root, root->Find("Root", true));
  EXPECT_EQ(nullptr, root->Find("ram", true));  // case counts
  // Three with depth: Size=1, Size=2 and the child of the latter. The next check gives two,
  // because it stays among the siblings and skips the nested one.
  EXPECT_EQ(3, root->Count("Ram", true));
  EXPECT_EQ(2, ram->Count("Ram", false));
  EXPECT_EQ(0, root->Count("Ram", false));
}

TEST_F(ParamFileTest, CopiesOwnTheirDataAndOutliveTheFile) {
  core_cParamNode* deep = nullptr;
  core_cParamNode* shallowData = nullptr;
  {
    // Both bytes and file are destroyed at the closing brace, so the checks after it hold only if
    // the copies keep nothing that points into either.
    const std::vector<uint8_t> bytes = File(Sample());
    core_cParamFile file;
    ASSERT_TRUE(file.LoadFromMemory(bytes.data(), bytes.size(), false));
    core_cParamNode* c = file.GetTree()->Find("C", true);
    shallowData = new core_cParamNode(*c, false);  // data is copied even without deep
    EXPECT_NE(c->GetData(), shallowData->GetData());
    deep = new core_cParamNode(*file.GetTree(), true);
    EXPECT_EQ(nullptr, deep->GetNext());
    // Without deep the children are left out, although this root has four.
    EXPECT_EQ(nullptr, core_cParamNode(*file.GetTree(), false).GetChild());
  }
  ExpectSampleTree(deep);
  EXPECT_EQ(3, deep->Count("Ram", true));
  ASSERT_EQ(3u, shallowData->GetDataSize());
  EXPECT_EQ(0, std::memcmp("xyz", shallowData->GetData(), 3));
  delete deep;
  delete shallowData;
}

TEST_F(ParamFileTest, BorrowedListsAreSharedByCopies) {
  const std::vector<uint8_t> bytes = File(Sample());
  core_cParamFile file;
  // The last argument asks for borrowed lists: the parameters are read inside bytes, which must
  // therefore outlive file and copy. It is declared first and so destroyed last.
  ASSERT_TRUE(file.LoadFromMemory(bytes.data(), bytes.size(), true));
  core_cParamNode* a = file.GetTree()->GetChild();
  core_cParamNode copy(*a, false);
  EXPECT_TRUE(copy.GetParams().IsBorrowed());
  EXPECT_EQ(a->GetParams().GetHead(), copy.GetParams().GetHead());
  core_cParamFile owned;
  // The same bytes loaded without borrowing: now a copy gets records of its own, so the two heads
  // differ.
  ASSERT_TRUE(owned.LoadFromMemory(bytes.data(), bytes.size(), false));
  core_cParamNode ownCopy(*owned.GetTree()->GetChild(), false);
  EXPECT_FALSE(ownCopy.GetParams().IsBorrowed());
  EXPECT_NE(owned.GetTree()->GetChild()->GetParams().GetHead(), ownCopy.GetParams().GetHead());
  EXPECT_STREQ("v", ownCopy.GetString("k", "?"));
}

TEST_F(ParamFileTest, AddChildPutsFirstOrLastAndParentsOwnChildren) {
  core_cParamNode* parent = new core_cParamNode();
  core_cParamNode* a = new core_cParamNode();
  core_cParamNode* b = new core_cParamNode();
  core_cParamNode* c = new core_cParamNode();
  // true appends and false puts in front, so the order grows as a, then a b, then c a b.
  parent->AddChild(a, true);
  parent->AddChild(b, true);
  parent->AddChild(c, false);
  EXPECT_EQ(c, parent->GetFirstChild());
  EXPECT_EQ(a, c->GetNextNode());
  EXPECT_EQ(b, a->GetNextNode());
  EXPECT_EQ(a, b->GetPrevious());
  EXPECT_EQ(nullptr, c->GetPrevious());
  EXPECT_EQ(parent, b->GetParent());
  delete parent;  // takes its first child and that child's siblings with it
}

TEST_F(ParamFileTest, LoadsThroughTheDataFileLayer) {
  // The layer must be running before the constructor below, which loads by path at once.
  ASSERT_TRUE(packtest::StartFileSys());
  packtest::TempDir dir;
  const std::string path = dir.Write("tree.bin", File(Sample()));
  core_cParamFile file(core_cString(path.c_str()), false);
  EXPECT_TRUE(file.IsValid());
  ExpectSampleTree(file.GetTree());
  EXPECT_TRUE(core_cParamFile().IsValid());  // valid until a load says otherwise

  // The object still holds the tree of the good load, so this also shows that a failed load drops
  // it.
  EXPECT_FALSE(file.Load((dir.Path() + "/absent.bin").c_str(), false));
  EXPECT_EQ(nullptr, file.GetTree());
  EXPECT_TRUE(packtest::AnyReportContains("File missing: " + dir.Path() + "/absent.bin"));
  dir.Write("empty.bin", {});
  EXPECT_FALSE(file.Load((dir.Path() + "/empty.bin").c_str(), false));
  kwFileSysShutdown();
}

// A size the heap cannot hold is refused, never fatal: in a pack the mount already
// refuses the entry; a file that large on disk (sparse) reaches the loader itself.
TEST_F(ParamFileTest, APackEntryTooLargeForTheHeapIsRefused) {
  ASSERT_TRUE(packtest::StartFileSys());
  packtest::TempDir dir;
  const std::vector<uint8_t> tree = File(Sample());
  // Read as signed 32-bit numbers, the first size is negative (-256) and the second is the largest
  // positive one, so both sides of the sign bit are tried.
  for (uint32_t claimed : {0xFFFFFF00u, 0x7FFFFFFFu}) {
    SCOPED_TRACE(claimed);
    packtest::Reports().clear();
    std::vector<uint8_t> pack = packtest::BuildPack({{"tree.bin", tree}});  // chunked: the open cannot see the size is wrong
    // The pack starts with four 32-bit words, 16 bytes, followed by 12 bytes per entry: name CRC,
    // size, offset. 16 + 4 is thus the size field of entry 0.
    packtest::Set32(pack, 16 + 4, claimed);
    EXPECT_EQ(0, kwPackMountMemory(pack.data(), pack.size()));
    EXPECT_TRUE(packtest::AnyReportContains("entry 0 (name CRC"));

    // Write opens with "wb" and so cuts the file back to the small tree, which undoes the growth
    // of the previous pass.
    const std::string path = dir.Write("tree.bin", tree);
    std::filesystem::resize_file(path, claimed);
    core_cParamFile file;
    EXPECT_FALSE(file.Load(path.c_str(), false));
    EXPECT_EQ(nullptr, file.GetTree());
    // The refusal comes after the file was opened, so the loader has to close its handle on this
    // path too.
    EXPECT_EQ(0, kwFileOpenCount());
    EXPECT_TRUE(packtest::AnyReportContains("do not fit the engine heap"));
    kwPackUnmountAll();
  }
  kwFileSysShutdown();
}

TEST_F(ParamFileTest, DamagedFilesAreRefused) {
  using Bytes = std::vector<uint8_t>;
  auto set32 = [](Bytes& b, size_t at, uint32_t v) { packtest::Set32(b, at, v); };
  const Bytes good = File(N("Root", {}, {N("A", {{"k", "v"}})}));  // header 32 bytes, root header from 32
  struct Case {
    const char* label;
    Bytes bytes;
  };
  // A text-form file whose root header is the given text.
  auto textFile = [](const std::string& node) {
    std::string header = "_Pad=4";
    Bytes b(header.begin(), header.end());
    b.push_back(0);
    b.insert(b.end(), node.begin(), node.end());
    b.resize(b.size() + 4, 0);
    return b;
  };
  std::vector<Case> cases;
  cases.push_back({"header text never ends", Bytes(40, 'x')});
  // The file header is whole, but no root node follows it.
  cases.push_back({"header only", Bytes(good.begin(), good.begin() + 32)});
  // The nodes are still written with pad 4; only the header text lies about it. A pad of 0 cannot
  // be rounded to, as that would divide by zero.
  cases.push_back({"_Pad 0", File(N("Root"), 4, true, "_Version_=2.0 _Pad=0")});
  cases.push_back({"_Pad huge", File(N("Root"), 4, true, "_Version_=2.0 _Pad=100000")});
  Bytes cut = good;
  // Takes the 4-byte end record of A and the last two bytes of its k=v record, the 'v' and its
  // NUL. Root still claims 48 bytes of content while 42 are left.
  cut.resize(cut.size() - 6);
  cases.push_back({"content cut short", cut});
  // The node claims 5000 bytes of content, far more than the few zeros after its text.
  cases.push_back({"size past the file", textFile("_Size=5000 _Type=0 _Name=Root")});
  cases.push_back({"negative size", textFile("_Size=-5 _Type=0 _Name=Root")});
  cases.push_back({"text header never ends", Bytes({'_', 'P', 'a', 'd', '=', '4', 0, 'a', '=', '1'})});
  Bytes badOffset = good;
  set32(badOffset, 32, 0x7FFFFFF0);  // first record's offset points far past the file
  cases.push_back({"record offset past the file", badOffset});
  Bytes tinyOffset = good;
  // An offset counts from the start of its own record, so 2 would place the next record inside
  // this 4-byte offset.
  set32(tinyOffset, 32, 2);
  cases.push_back({"record offset too small", tinyOffset});
  Bytes unterminated = good;
  // Filling starts at 36 to keep the first record's offset, at 32 to 35, intact: the record has
  // valid bounds, but no NUL ends its name or value.
  for (size_t i = 36; i < unterminated.size(); ++i) unterminated[i] = 'z';
  cases.push_back({"record texts not ended", unterminated});
  // A chain of nodes nested deeper than the reader allows.
  paramtest::Node deepest = N("Leaf", {}, {N("x")});
  // Leaf and its child make two levels and the loop adds kwPARAM_MAX_DEPTH + 2 more, so the chain
  // is kwPARAM_MAX_DEPTH + 4 deep.
  for (int i = 0; i < kwPARAM_MAX_DEPTH + 2; ++i) deepest = N("Level", {}, {deepest});
  cases.push_back({"nested too deep", File(deepest)});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Emptied for each case, so that the last check below needs a report from this very load.
    packtest::Reports().clear();
    core_cParamFile file;
    EXPECT_FALSE(file.LoadFromMemory(c.bytes.data(), c.bytes.size(), false));
    // A new object counts as valid, so false here can only come from the failed load.
    EXPECT_FALSE(file.IsValid());
    EXPECT_EQ(nullptr, file.GetTree());
    EXPECT_FALSE(packtest::Reports().empty());
  }
}

// Long sibling chains are read, walked and destroyed without one call level per node:
// the work runs on a thread with a small stack.
TEST_F(ParamFileTest, LongSiblingChainsNeedNoDeepStack) {
  paramtest::Node root = N("Root");
  for (int i = 0; i < 10000; ++i) root.children.push_back(N("s"));
  // Carries the input to the thread and the results back. The checks are made on the test's own
  // thread once the worker has ended.
  struct Work {
    std::vector<uint8_t> bytes;
    bool loaded = false;
    int count = 0;
  } work;
  work.bytes = File(root);
  // It captures nothing, which lets it convert to the plain function pointer that pthread_create
  // takes; all it needs comes through arg.
  auto run = [](void* arg) -> void* {
    Work* w = static_cast<Work*>(arg);
    core_cParamFile* file = new core_cParamFile();
    w->loaded = file->LoadFromMemory(w->bytes.data(), w->bytes.size(), true);
    if (w->loaded) w->count = file->GetTree()->GetChild()->Count("s", false);
    // Deleted on this thread, so that destroying the chain has to fit the small stack as well.
    delete file;
    return nullptr;
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 256 KB shared by 10000 siblings is about 26 bytes each, too little for a call frame per node,
  // so recursion along the chain would overflow.
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(0, pthread_create(&thread, &attr, run, &work));
  // work lives on this function's stack, so the thread must end before the results are read and
  // before the function returns.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(work.loaded);
  EXPECT_EQ(10000, work.count);
}

}  // namespace
