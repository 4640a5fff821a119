/*
 * Tests the parameter list: ordered name and value pairs kept in records from one shared pool, or
 * read in place from a block in the parameter file format. The fixture builds a heap and then a
 * pool for each test, and on the way out checks that the pool has its full number of free records
 * again, so a leak fails whichever test caused it. Most checks compare a list with the expected
 * pairs through PairsOf, which walks it with the program's single iteration cursor. Error reports
 * go to g_reports, whose size shows whether a fault was reported, and how often.
 */
#include "engine/framework/param_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/framework/debug.h"
#include "engine/framework/heap.h"

namespace {

typedef std::vector<std::pair<std::string, std::string>> Pairs;

std::vector<std::string> g_reports;
void RecordReport(const char* text) { g_reports.push_back(text ? text : "(null)"); }

// Lists the pairs in order. It moves the one cursor that all lists share, so calling it inside
// another iteration would lose that iteration's place.
Pairs PairsOf(const core_cParamList& list) {
  Pairs out;
  core_cString name, value;
  list.BeginIteration();
  while (list.Next(name, value)) out.emplace_back(name.GetText(), value.GetText());
  list.EndIteration();
  return out;
}

// A binary node header as parameter files hold it: records of offset, name,
// value, padded to pad, then the end record.
std::vector<uint8_t> BinaryHeader(const Pairs& pairs, uint32_t pad) {
  std::vector<uint8_t> out;
  for (const auto& p : pairs) {
    // The 4-byte offset, both texts and a NUL after each: "_Size" with "1400" needs 15 bytes,
    // which pad 4 makes 16.
    size_t size = 4 + p.first.size() + 1 + p.second.size() + 1;
    size = (size + pad - 1) / pad * pad;
    std::vector<uint8_t> record(size, 0);
    // Offsets are relative to their own record, so the record's size is also the way to the next
    // one.
    int32_t offset = (int32_t)size;
    memcpy(record.data(), &offset, 4);
    memcpy(record.data() + 4, p.first.c_str(), p.first.size());
    memcpy(record.data() + 5 + p.first.size(), p.second.c_str(), p.second.size());
    out.insert(out.end(), record.begin(), record.end());
  }
  // A zero offset ends the chain. The padding after it belongs to the header: two records of 32
  // bytes and this word make 68, rounded up to 96 for pad 32.
  out.insert(out.end(), 4, 0);
  while (out.size() % pad) out.push_back(0);
  return out;
}

// Gives each test a fresh 256 KB heap and a pool of kRecords records. A test that rebuilds the
// pool has to leave one of the same size behind, or the count in TearDown fails.
class ParamList : public ::testing::Test {
 protected:
  static constexpr int kRecords = 64;
  alignas(32) static unsigned char area_[1 << 18];

  void SetUp() override {
    g_reports.clear();
    kwSetErrorHandler(RecordReport);
    // The heap comes before the pool, and TearDown shuts them down in the reverse order.
    ASSERT_EQ(1, core_MemInit(area_, area_ + sizeof area_));
    ASSERT_EQ(1, core_ParamPoolInit(kRecords, true));
  }
  void TearDown() override {
    // Lists local to the test body are already destroyed here, so a lower count means records that
    // were never returned.
    EXPECT_EQ(kRecords, core_ParamPoolFreeCount()) << "records not given back";
    core_ParamPoolShutdown();
    core_MemShutdown();
    kwSetErrorHandler(nullptr);
  }
};
alignas(32) unsigned char ParamList::area_[1 << 18];

TEST_F(ParamList, ParsingTexts) {
  struct {
    const char* text;
    Pairs set, add;
  } cases[] = {
      {"a=1 b=2 a=3", {{"a", "3"}, {"b", "2"}}, {{"a", "1"}, {"b", "2"}}},
      {"x = 5", {{"x", "5"}}, {{"x", "5"}}},
      {"  k==v  ", {{"k", "v"}}, {{"k", "v"}}},
      {"", {}, {}},
      {"a=1 b", {{"a", "1"}, {"b", "1"}}, {{"a", "1"}, {"b", "1"}}},  // a last name takes the value before it
      {"b", {{"b", ""}}, {{"b", ""}}},
      {"Type=2D Filter=NEAREST Pixel=RGBA",
       {{"Type", "2D"}, {"Filter", "NEAREST"}, {"Pixel", "RGBA"}},
       {{"Type", "2D"}, {"Filter", "NEAREST"}, {"Pixel", "RGBA"}}},
  };
  for (auto& c : cases) {
    // The constructor replaces the value of a repeated name and keeps its place, so "a=1 b=2 a=3"
    // gives a=3, b=2. ParseAdd below keeps the first value instead.
    core_cParamList set(c.text);
    EXPECT_EQ(c.set, PairsOf(set)) << c.text;
    core_cParamList add;
    add.ParseAdd(c.text);
    EXPECT_EQ(c.add, PairsOf(add)) << c.text;
  }
  // The cast picks the text constructor, since a bare nullptr would also fit the one that takes a
  // list pointer.
  core_cParamList fromNull(static_cast<const char*>(nullptr));
  EXPECT_EQ(0, fromNull.Count());
  core_cParamList again("a=1 b=2");
  again.Parse("c=3");  // parsing clears first
  EXPECT_EQ((Pairs{{"c", "3"}}), PairsOf(again));
  // The argument points into the record that Parse is about to clear, so the text must survive the
  // clearing. It is "3", a lone name, and ends up with an empty value.
  again.Parse(again.GetString("c", ""));  // a text inside the list's own records
  EXPECT_EQ((Pairs{{"3", ""}}), PairsOf(again));
}

TEST_F(ParamList, ReadingValues) {
  core_cParamList list("i=12abc f=2.5 n=-3 s=hello _Size=1400 _Type=1 _Name=Profile");
  list.Set("e", "");  // the token reader cannot give an empty value
  EXPECT_EQ(12, list.GetInt("i", 0));
  EXPECT_EQ(-3, list.GetInt("n", 0));
  // The default is only for a missing name: a value that is present but not a number, or empty,
  // reads as 0.
  EXPECT_EQ(0, list.GetInt("s", 7));
  EXPECT_EQ(0, list.GetInt("e", 7));
  EXPECT_EQ(7, list.GetInt("missing", 7));
  EXPECT_EQ(7, list.GetInt("I", 7)) << "names are case-sensitive";
  EXPECT_FLOAT_EQ(2.5f, list.GetFloat("f", 0));
  EXPECT_FLOAT_EQ(1.5f, list.GetFloat("missing", 1.5f));
  EXPECT_STREQ("hello", list.GetString("s", "def"));
  EXPECT_STREQ("", list.GetString("e", "def"));
  EXPECT_STREQ("def", list.GetString("missing", "def"));
  EXPECT_EQ(nullptr, list.GetString("missing", nullptr));
  EXPECT_EQ(1400, list.GetSize());
  EXPECT_EQ(1, list.GetType());
  EXPECT_STREQ("Profile", list.GetName());
  core_cParamList bare;
  EXPECT_EQ(0, bare.GetSize());
  // A missing _Type gives -1, which keeps it apart from the stored type 0.
  EXPECT_EQ(-1, bare.GetType());
  EXPECT_STREQ("", bare.GetName());
}

TEST_F(ParamList, InsertPositions) {
  struct {
    int position;
    // Positions count from the front and anything past the end appends. -1 also appends, while -5
    // puts the pair in front.
    Pairs order;
  } cases[] = {{0, {{"n", "9"}, {"a", "1"}, {"b", "2"}}},  {1, {{"a", "1"}, {"n", "9"}, {"b", "2"}}},
               {2, {{"a", "1"}, {"b", "2"}, {"n", "9"}}},  {7, {{"a", "1"}, {"b", "2"}, {"n", "9"}}},
               {-1, {{"a", "1"}, {"b", "2"}, {"n", "9"}}}, {-5, {{"n", "9"}, {"a", "1"}, {"b", "2"}}}};
  for (auto& c : cases) {
    core_cParamList list("a=1 b=2");
    list.Set("n", "9", false, c.position);
    EXPECT_EQ(c.order, PairsOf(list)) << c.position;
  }
  core_cParamList empty;
  empty.Set("n", "9", false, 3);
  EXPECT_EQ((Pairs{{"n", "9"}}), PairsOf(empty));
}

TEST_F(ParamList, ReplacingInPlaceAndOnlyIfPresent) {
  core_cParamList list("a=1 b=2");
  const core_cParamEntry* b = list.Find("b");
  list.Set("b", "22", true);
  list.Set("c", "3", true);  // absent: nothing happens
  // The name exists, so position 0 has no effect; a is rewritten where it stands.
  list.Set("a", "11", false, 0);
  EXPECT_EQ((Pairs{{"a", "11"}, {"b", "22"}}), PairsOf(list));
  EXPECT_EQ(b, list.Find("b")) << "the record is rewritten, not replaced";
  // Source and target are records of the same list here, and two lines below even the same record,
  // so Set must cope with a value that overlaps what it writes.
  list.Set("a", list.GetString("b", ""));  // a value read from the list itself
  EXPECT_STREQ("22", list.GetString("a", ""));
  list.Set("b", list.GetString("b", ""));
  EXPECT_STREQ("22", list.GetString("b", ""));
  list.Set("", "x");
  list.Set(nullptr, "x");
  EXPECT_EQ(2, list.Count());
  // One report each for the empty and the null name; neither adds a pair. A null value, by
  // contrast, is stored as an empty text.
  EXPECT_EQ(2u, g_reports.size());
  list.Set("z", nullptr);
  EXPECT_STREQ("", list.GetString("z", "def"));
}

TEST_F(ParamList, NumbersAndAddressesAsText) {
  core_cParamList list;
  // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int. 1LL <<
  // 40 is 1099511627776, which would be lost in 32 bits.
  list.SetInt("w", 640).SetInt("neg", -2147483647 - 1).SetInt64("big", 1LL << 40);
  int target = 0;
  list.SetPointer("RootTask", &target);
  EXPECT_STREQ("640", list.GetString("w", ""));
  EXPECT_EQ(-2147483647 - 1, list.GetInt("neg", 0));
  EXPECT_EQ(1LL << 40, list.GetInt64("big", 0));
  EXPECT_EQ(&target, list.GetPointer("RootTask"));
  EXPECT_EQ(nullptr, list.GetPointer("missing"));
  list.SetInt("w", 480, true);
  EXPECT_EQ(480, list.GetInt("w", 0));
}

TEST_F(ParamList, CopiesOwnTheirRecords) {
  core_cParamList a("x=1 y=2");
  int before = core_ParamPoolFreeCount();
  core_cParamList b(a);
  // One record per pair: the copy of x and y takes two from the pool.
  EXPECT_EQ(before - 2, core_ParamPoolFreeCount());
  EXPECT_NE(a.GetHead(), b.GetHead());
  b.Set("x", "changed");
  EXPECT_STREQ("1", a.GetString("x", ""));
  core_cParamList c("old=1 pairs=2 here=3");
  // c had three records and needs two; TearDown's count shows whether the old ones went back.
  c = a;
  EXPECT_EQ(PairsOf(a), PairsOf(c));
  // Self-assignment must not clear the source before it is copied.
  c = c;
  EXPECT_EQ(2, c.Count());
  core_cParamList empty;
  c = empty;
  EXPECT_EQ(0, c.Count());
  core_cParamList viaPointer(&a);
  EXPECT_EQ(PairsOf(a), PairsOf(viaPointer));
  core_cParamList fromNull(static_cast<const core_cParamList*>(nullptr));
  EXPECT_EQ(0, fromNull.Count());
  auto* onHeap = new core_cParamList(a);
  EXPECT_TRUE(core_MemOwns(onHeap));
  // Has to happen before TearDown: it returns the two records, and the object itself lies in the
  // engine heap that is shut down there.
  delete onHeap;
}

TEST_F(ParamList, ClearedRecordsAreReusedLastFreedFirst) {
  core_cParamList a("p=1");
  const core_cParamEntry* record = a.GetHead();
  EXPECT_TRUE(a.Clear());
  EXPECT_TRUE(a.Clear()) << "an empty list clears too";
  core_cParamList b("q=2");
  // The free records work as a stack, so the one that a gave back is the next handed out.
  EXPECT_EQ(record, b.GetHead());
}

TEST_F(ParamList, BorrowedBlobIsSharedAndCopiedOnWrite) {
  std::vector<uint8_t> blob = BinaryHeader({{"_Size", "1400"}, {"_Type", "0"}, {"_Name", "Profile"}}, 4);
  const std::vector<uint8_t> original = blob;
  core_cParamList list;
  uint32_t headerSize = 0;
  ASSERT_EQ(1, list.FromBlob(blob.data(), blob.data() + blob.size(), &headerSize, 4, true, true));
  EXPECT_EQ(blob.size(), headerSize);
  // "_Size" takes 15 bytes padded to 16, "_Type" exactly 12, "_Name" 18 padded to 20, and the end
  // record 4: 52 in all.
  EXPECT_EQ(16u + 12 + 20 + 4, headerSize);
  EXPECT_EQ((Pairs{{"_Size", "1400"}, {"_Type", "0"}, {"_Name", "Profile"}}), PairsOf(list));
  EXPECT_TRUE(list.IsBorrowed());
  const char* value = list.GetString("_Name", "");
  EXPECT_TRUE(value >= (const char*)blob.data() && value < (const char*)blob.data() + blob.size()) << "read in place";

  int freeBefore = core_ParamPoolFreeCount();
  core_cParamList copy(list);
  EXPECT_EQ(list.GetHead(), copy.GetHead()) << "a borrowed chain is shared";
  EXPECT_EQ(freeBefore, core_ParamPoolFreeCount());
  // The first write moves the whole chain into the pool, not just the changed pair, which takes
  // three records and leaves list and the block as they were.
  copy.Set("_Name", "Changed");
  EXPECT_TRUE(core_ParamPoolOwns(copy.GetHead()));
  EXPECT_FALSE(copy.IsBorrowed());
  EXPECT_STREQ("Changed", copy.GetString("_Name", ""));
  EXPECT_EQ(3, copy.Count());
  EXPECT_STREQ("Profile", list.GetString("_Name", ""));
  EXPECT_EQ(original, blob) << "the block is never written";

  EXPECT_FALSE(list.Clear()) << "a foreign chain is only forgotten";
  // The three records still out belong to copy; forgetting the borrowed chain returns none to the
  // pool.
  EXPECT_EQ(freeBefore - 3, core_ParamPoolFreeCount());
}

TEST_F(ParamList, UnborrowedBlobIsCopiedByCopies) {
  std::vector<uint8_t> blob = BinaryHeader({{"a", "1"}, {"b", "2"}}, 32);
  core_cParamList list;
  uint32_t headerSize = 0;
  ASSERT_EQ(1, list.FromBlob(blob.data(), blob.data() + blob.size() + 0, &headerSize, 32, false, true));
  EXPECT_EQ(96u, headerSize);  // 32 + 32 + end record, rounded to 32
  core_cParamList copy(list);
  // Without borrowing a copy gets its own records, even though the source list still reads from
  // the block.
  EXPECT_NE(list.GetHead(), copy.GetHead());
  EXPECT_EQ(PairsOf(list), PairsOf(copy));
  list.AddIfMissing("c", "3");  // writes go to the pool, never to the block
  EXPECT_EQ((Pairs{{"a", "1"}, {"b", "2"}, {"c", "3"}}), PairsOf(list));
  EXPECT_EQ(blob, BinaryHeader({{"a", "1"}, {"b", "2"}}, 32));
}

TEST_F(ParamList, BlobHeaderForms) {
  // Off 4-byte boundaries the records cannot be read in place: they are copied.
  std::vector<uint8_t> bytes = BinaryHeader({{"k", "v"}, {"n", "5"}}, 4);
  // One extra byte in front puts every offset word off its 4-byte boundary.
  std::vector<uint8_t> shifted(bytes.size() + 1);
  memcpy(shifted.data() + 1, bytes.data(), bytes.size());
  core_cParamList list;
  uint32_t headerSize = 0;
  ASSERT_EQ(1, list.FromBlob(shifted.data() + 1, shifted.data() + shifted.size(), &headerSize, 4, true, true));
  EXPECT_EQ(bytes.size(), headerSize);
  EXPECT_TRUE(core_ParamPoolOwns(list.GetHead()));
  EXPECT_EQ((Pairs{{"k", "v"}, {"n", "5"}}), PairsOf(list));

  const char text[] = "a=1 b=2 a=3\0\0\0\0\0\0\0\0";
  ASSERT_EQ(1, list.FromBlob((const uint8_t*)text, (const uint8_t*)text + sizeof text, &headerSize, 4, true, false));
  // Eleven characters and the NUL make 12, already a multiple of 4; the further zeros in the array
  // are not counted.
  EXPECT_EQ(12u, headerSize);
  EXPECT_EQ((Pairs{{"a", "1"}, {"b", "2"}}), PairsOf(list)) << "the first pair of a name wins";
  EXPECT_EQ(text, list.GetSourceText());
  EXPECT_FALSE(list.IsBorrowed());

  std::vector<uint8_t> none = BinaryHeader({}, 4);
  ASSERT_EQ(1, list.FromBlob(none.data(), none.data() + none.size(), &headerSize, 4, true, true));
  // Without pairs the header is just the end record, and that is a valid, empty list.
  EXPECT_EQ(4u, headerSize);
  EXPECT_EQ(0, list.Count());
}

TEST_F(ParamList, DamagedBlobsAreRefused) {
  std::vector<uint8_t> good = BinaryHeader({{"_Size", "8"}, {"_Type", "1"}}, 4);
  struct Damage {
    const char* what;
    size_t at;
    int32_t word;
    // How much of the 28-byte header is passed on: 12 for each of the two records and 4 for the
    // end. 24 leaves out the end record, and 20 stops inside the second record.
    size_t length;
  } cases[] = {
      {"offset past the block", 0, 4000, good.size()},
      {"offset too small", 0, 4, good.size()},
      {"negative offset", 12, -12, good.size()},
      {"no end record", 0, 12, 12 + 12},
      {"header cut short", 0, 12, 20},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> blob = good;
    memcpy(blob.data() + c.at, &c.word, 4);
    // Starts with a pair, and headerSize with 99, so the checks show that a refused block still
    // clears the list and sets the size to 0.
    core_cParamList list("stale=1");
    uint32_t headerSize = 99;
    g_reports.clear();
    EXPECT_EQ(0, list.FromBlob(blob.data(), blob.data() + c.length, &headerSize, 4, true, true)) << c.what;
    EXPECT_EQ(0, list.Count()) << c.what;
    EXPECT_EQ(0u, headerSize) << c.what;
    EXPECT_EQ(1u, g_reports.size()) << c.what;
  }
  std::vector<uint8_t> unended = good;
  memset(unended.data() + 4, 'x', 12);  // the first record's texts lose their NULs
  core_cParamList list;
  EXPECT_EQ(0, list.FromBlob(unended.data(), unended.data() + unended.size(), nullptr, 4, true, true));
  const char text[] = {'a', '=', '1'};
  // Three bytes with no NUL: the text form needs its end inside the block as well. The null size
  // pointer is allowed.
  EXPECT_EQ(0, list.FromBlob((const uint8_t*)text, (const uint8_t*)text + 3, nullptr, 4, true, false));
  EXPECT_EQ(0, list.FromBlob(nullptr, nullptr, nullptr, 4, true, true));
}

TEST_F(ParamList, TextsLongerThanARecordAreCut) {
  core_cParamList neighbour("n=1");
  core_cParamList list;
  std::string longValue(200, 'v');
  list.Set("name", longValue.c_str());
  // Name, value and their two NULs share 128 bytes: "name" takes 4, so 128 - 4 - 2 leaves 122 for
  // the value.
  EXPECT_EQ(std::string(122, 'v'), list.GetString("name", ""));
  EXPECT_EQ(1u, g_reports.size());
  std::string longName(200, 'N');
  list.Set(longName.c_str(), "x");
  // The name alone fills the record: 126 characters and two NULs make 128, so the value "x" is cut
  // to nothing.
  EXPECT_STREQ("", list.GetString(std::string(126, 'N').c_str(), "def"));
  list.Set("name", std::string(300, 'w').c_str());  // in place too
  EXPECT_EQ(std::string(122, 'w'), list.GetString("name", ""));
  EXPECT_STREQ("1", neighbour.GetString("n", "")) << "the next record is untouched";
  EXPECT_EQ(3u, g_reports.size());
}

TEST_F(ParamList, PoolExhaustionIsReportedAndDropsThePair) {
  // Replaces the fixture's pool with three records, one for each of the lists below.
  ASSERT_EQ(1, core_ParamPoolInit(3, true));
  {
    core_cParamList a("a=1"), b("b=1"), c("c=1");
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(0, core_ParamPoolFreeCount());
    c.Set("more", "1");
    EXPECT_EQ(1, c.Count());
    ASSERT_EQ(1u, g_reports.size());
    EXPECT_EQ("Plus de structure core_cParamEntry disponible...", g_reports[0]);
    // Copying needs a record as well; with none left the copy stays empty and a second report
    // follows.
    core_cParamList copy(a);
    EXPECT_EQ(0, copy.Count());
    EXPECT_EQ(2u, g_reports.size());
  }
  EXPECT_EQ(3, core_ParamPoolFreeCount());
  // Restores the fixture's size for the count in TearDown. The braces above end the lists first,
  // so no records of the small pool are still in use.
  ASSERT_EQ(1, core_ParamPoolInit(kRecords, true));
}

TEST_F(ParamList, RebuiltPoolTurnsOldChainsForeign) {
  core_cParamList old("a=1 b=2");
  EXPECT_EQ(1, core_ParamPoolInit(10, false)) << "without force the pool stays";
  EXPECT_EQ(kRecords, core_ParamPoolCount());
  // With force the pool is rebuilt even at the same size, and the chain that old holds no longer
  // counts as the pool's own.
  ASSERT_EQ(1, core_ParamPoolInit(kRecords, true));
  EXPECT_FALSE(core_ParamPoolOwns(old.GetHead()));
  old.Set("b", "3");  // copied into the new pool first
  EXPECT_TRUE(core_ParamPoolOwns(old.GetHead()));
  EXPECT_EQ((Pairs{{"a", "1"}, {"b", "3"}}), PairsOf(old));
  old.Clear();
  // Both sizes are refused, none at all and far more than the 256 KB heap can hold, and the
  // present pool must survive, since TearDown still expects its records.
  EXPECT_EQ(0, core_ParamPoolInit(0, true));
  EXPECT_EQ(0, core_ParamPoolInit(100000000, true));
}

TEST_F(ParamList, OneIterationCursorForTheProgram) {
  core_cParamList a("a=1 b=2");
  core_cParamList b("z=9");
  core_cString name, value;
  a.BeginIteration();
  ASSERT_TRUE(b.Next(name, value)) << "Next reads the one cursor, whichever list";
  EXPECT_STREQ("a", name.GetText());
  EXPECT_STREQ("1", value.GetText());
  ASSERT_TRUE(a.Next(name, value));
  EXPECT_STREQ("b", name.GetText());
  // At the end Next returns false and leaves name as it was, which the next line relies on.
  EXPECT_FALSE(a.Next(name, value));
  EXPECT_STREQ("b", name.GetText());
  a.BeginIteration();
  a.EndIteration();
  // EndIteration drops the cursor, so a pair not yet read is no longer delivered.
  EXPECT_FALSE(a.Next(name, value));
  core_cParamList empty;
  empty.BeginIteration();
  EXPECT_FALSE(empty.Next(name, value));
}

TEST_F(ParamList, FourThreadsShareThePool) {
  auto worker = [](int id) {
    for (int i = 0; i < 500; i++) {
      // Each thread holds at most two lists of three pairs, so four threads need 24 of the 64
      // records and a report that the pool is empty would point to lost records.
      core_cParamList list("a=1 b=2");
      list.SetInt("id", id);
      core_cParamList copy(list);
      if (copy.GetInt("id", -1) != id) ADD_FAILURE() << "pairs mixed between threads";
      list.Clear();
    }
  };
  std::vector<std::thread> threads;
  for (int id = 0; id < 4; id++) threads.emplace_back(worker, id);
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(g_reports.empty());
}

// Uses TEST, not the fixture, because the fixture's SetUp would build the pool that this test
// needs to be absent.
TEST(ParamPoolWithoutSetUp, FirstUseBuildsADefaultPool) {
  // Removes a pool that may be left from earlier, so that the list below is really the first use.
  core_ParamPoolShutdown();
  EXPECT_EQ(0, core_ParamPoolCount());
  {
    core_cParamList list("a=1");
    EXPECT_STREQ("1", list.GetString("a", ""));
    EXPECT_EQ(KW_PARAM_POOL_DEFAULT, core_ParamPoolCount());
  }
  // The list has ended with its block, so its record is back and the whole default pool is free.
  EXPECT_EQ(KW_PARAM_POOL_DEFAULT, core_ParamPoolFreeCount());
  core_ParamPoolShutdown();
  core_MemShutdown();
}

}  // namespace
