// File layer: mounting, lookup, chunked reads, seeking, the file stack and damaged packs.
#include <gtest/gtest.h>

#include "engine/framework/data_file.h"
#include "engine/framework/pack.h"
#include "tests/framework/test_pack_helpers.h"

using namespace packtest;

namespace {

class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartFileSys());
    Reports().clear();
    kwSetErrorHandler(RecordReport);
  }
  void TearDown() override {
    kwFileSysShutdown();
    kwSetErrorHandler(nullptr);
  }

  // Mounts a pack from disk or from memory (kept alive by the fixture).
  int Mount(const std::vector<uint8_t>& pack, bool memory, const std::string& name = "p.pack") {
    if (memory) {
      kept_.push_back(pack);
      return kwPackMountMemory(kept_.back().data(), kept_.back().size());
    }
    return kwPackMount(dir_.Write(name, pack).c_str());
  }

  TempDir dir_;
  std::vector<std::vector<uint8_t>> kept_;
};

// How the files of a test are stored.
enum Kind { DISK_LZO, DISK_PLAIN, MEMORY_LZO, MEMORY_PLAIN, LOOSE_FILES };

struct KindCase {
  Kind kind;
  const char* label;
};

class PackKindTest : public PackTest, public ::testing::WithParamInterface<KindCase> {
 protected:
  // Stores the files as the case says; the path to open a file by is dir + name for
  // loose files, the bare name otherwise.
  void Store(const std::vector<File>& files) {
    Kind k = GetParam().kind;
    if (k == LOOSE_FILES) {
      for (const File& f : files) dir_.Write(f.name, f.bytes);
      prefix_ = dir_.Path() + "/";
      return;
    }
    uint32_t version = (k == DISK_PLAIN || k == MEMORY_PLAIN) ? 258 : 259;
    ASSERT_EQ(1, Mount(BuildPack(files, version), k == MEMORY_LZO || k == MEMORY_PLAIN));
  }
  std::string PathOf(const std::string& name) const { return prefix_ + name; }
  std::string prefix_;
};

const std::vector<File> kFiles = {
    {"noise.bin", Pattern(100000, true)},  // LZO cannot shorten it: stored chunks
    {"text.txt", Pattern(70000, false)},   // packed chunks
    {"tiny.txt", {'f', 'e', 'n', 'z', 'o'}},
    {"empty.txt", {}},
};

TEST_P(PackKindTest, ReadsAcrossChunkBoundaries) {
  Store(kFiles);
  // Pieces that straddle the 32 KB boundaries in every way, one-byte reads included.
  const std::vector<std::vector<uint32_t>> pieceSets = {{1000, 32767, 5, 40000, 1}, {32768}, {70001}, {1, 3, 7}};
  for (const File& f : kFiles) {
    for (const auto& pieces : pieceSets) {
      if (pieces.size() == 3 && f.bytes.size() > 5000) continue;  // byte-sized reads only on small files
      kwFileHandle h = kwFileOpen(PathOf(f.name).c_str());
      ASSERT_NE(nullptr, h) << f.name;
      EXPECT_EQ(f.bytes.size(), kwFileGetLength(h));
      EXPECT_EQ(f.bytes, ReadAll(h, (uint32_t)f.bytes.size(), pieces)) << f.name;
      EXPECT_EQ((int32_t)f.bytes.size(), kwFileTell(h));
      EXPECT_EQ(1, kwFileIsGood(h));
      kwFileClose(h);
    }
  }
  EXPECT_EQ(0, kwFileOpenCount());
  EXPECT_TRUE(Reports().empty());
}

TEST_P(PackKindTest, SeeksFromStartHereAndEnd) {
  const std::vector<uint8_t> data = Pattern(80000, false, 7);
  Store({{"seek.bin", data}});
  kwFileHandle h = kwFileOpen(PathOf("seek.bin").c_str());
  ASSERT_NE(nullptr, h);
  struct Step {
    int whence;
    int32_t offset;
    int result;
    int32_t position;  // read position after the step (-1: unchanged)
  };
  const Step steps[] = {
      {0, 50000, 0, 50000}, {0, 100, 0, 100},       // forward, then back into another chunk
      {0, 110, 0, 110},     {1, 40000, 0, 40110},   // a few bytes ahead; forward from here
      {2, 16, 0, 79984},    {2, 0, 0, 80000},       // back from the end
      {2, 80001, 1, -1},    {0, 80001, 1, -1},      // beyond either end
      {3, 0, 1, -1},        {1, -1, 1, -1},          // no such whence; backwards from here
      {0, 0, 0, 0},
  };
  for (const Step& s : steps) {
    int32_t before = kwFileTell(h);
    EXPECT_EQ(s.result, kwFileSeek(&h, s.offset, s.whence)) << s.whence << "/" << s.offset;
    ASSERT_NE(nullptr, h);
    int32_t expect = s.position < 0 ? before : s.position;
    EXPECT_EQ(expect, kwFileTell(h)) << s.whence << "/" << s.offset;
    if (expect < 80000 && s.result == 0) {
      uint8_t b[3];
      ASSERT_EQ(3u, kwFileRead(b, 3, 1, h));
      EXPECT_EQ(0, std::memcmp(b, &data[expect], 3)) << s.whence << "/" << s.offset;
      ASSERT_EQ(0, kwFileSeek(&h, expect, 0));
    }
  }
  kwFileClose(h);
  EXPECT_EQ(0, kwFileOpenCount());
}

TEST_P(PackKindTest, ReadPastTheEndFailsAndKeepsTheFileOpen) {
  Store({{"short.bin", {1, 2, 3, 4, 5, 6, 0xF0}}});
  kwFileHandle h = kwFileOpen(PathOf("short.bin").c_str());
  ASSERT_NE(nullptr, h);
  uint8_t b[16];
  ASSERT_EQ(3u, kwFileRead(b, 1, 3, h));
  EXPECT_EQ(0u, kwFileRead(b, 10, 1, h));  // 4 remain
  EXPECT_EQ(0, kwFileIsGood(h));
  EXPECT_EQ(1, kwFileOpenCount());
  ASSERT_EQ(0, kwFileSeek(&h, 6, 0));
  EXPECT_EQ(-16, kwFileGetc(h));  // bytes above 127 come back negative
  EXPECT_EQ(-1, kwFileGetc(h));
  kwFileClose(h);
}

TEST_P(PackKindTest, EmptyReadKeepsTheChunk) {
  const std::vector<uint8_t> data = Pattern(40000, false);
  Store({{"z.bin", data}});
  kwFileHandle h = kwFileOpen(PathOf("z.bin").c_str());
  ASSERT_NE(nullptr, h);
  uint8_t b[4];
  EXPECT_EQ(0u, kwFileRead(b, 0, 1, h));
  ASSERT_EQ(4u, kwFileRead(b, 4, 1, h));
  EXPECT_EQ(0, std::memcmp(b, data.data(), 4));
  kwFileClose(h);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PackKindTest,
                         ::testing::Values(KindCase{DISK_LZO, "DiskLzo"}, KindCase{DISK_PLAIN, "DiskPlain"},
                                           KindCase{MEMORY_LZO, "MemoryLzo"},
                                           KindCase{MEMORY_PLAIN, "MemoryPlain"},
                                           KindCase{LOOSE_FILES, "LooseFiles"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PackTest, FirstMountedPackWins) {
  ASSERT_EQ(1, Mount(BuildPack({{"same.txt", {'o', 'n', 'e'}}}), false, "first.pack"));
  ASSERT_EQ(1, Mount(BuildPack({{"same.txt", {'t', 'w', 'o', '!'}}, {"other.txt", {'x'}}}), true));
  EXPECT_EQ(3u, kwFileSize("same.txt"));
  kwFileHandle h = kwFileOpen("same.txt");
  ASSERT_NE(nullptr, h);
  char b[3];
  ASSERT_EQ(3u, kwFileRead(b, 3, 1, h));
  EXPECT_EQ(0, std::memcmp(b, "one", 3));
  kwFileClose(h);
  EXPECT_EQ(1, kwFileExists("other.txt"));  // the second pack still answers for its own files
  // Both slots are taken: a third pack is refused.
  EXPECT_EQ(0, Mount(BuildPack({{"c.txt", {'c'}}}), true));
}

TEST_F(PackTest, LooksUpTheCrcOfTheFileNamePart) {
  const std::string long95(95, 'n');
  ASSERT_EQ(1, Mount(BuildPack({{"a.txt", {'A'}}, {long95, {'L'}}}), false));
  for (const char* path : {"a.txt", "some/dir/a.txt", "c:\\data\\a.txt", "x\\y/a.txt"})
    EXPECT_EQ(1u, kwFileSize(path)) << path;
  EXPECT_EQ(0, kwFileExists("A.txt"));  // case counts
  EXPECT_EQ(0, kwFileExists("a.txt/"));
  EXPECT_EQ(1, kwFileExists(long95.c_str()));  // 95 characters: no terminating zero hashed
  EXPECT_EQ(0, kwFileExists((long95 + "n").c_str()));
  uint32_t crc = 0;
  ASSERT_EQ(1, kwPackNameCrc("dir/a.txt", &crc));
  EXPECT_EQ(NameCrc("a.txt"), crc);
  EXPECT_EQ(0, kwPackNameCrc((long95 + "n").c_str(), &crc));
  EXPECT_EQ(nullptr, kwFileOpen("dir/"));  // a path ending with "/" is no file
}

TEST_F(PackTest, ExistsAsksOnlyThePacksWhileOneIsMounted) {
  const std::string loose = dir_.Write("loose.txt", {'d', 'i', 's', 'k'});
  ASSERT_EQ(1, Mount(BuildPack({{"a.txt", {'A'}}}), true));
  EXPECT_EQ(0, kwFileExists(loose.c_str()));
  EXPECT_EQ(4u, kwFileSize(loose.c_str()));
  kwFileHandle h = kwFileOpen(loose.c_str());
  ASSERT_NE(nullptr, h);
  EXPECT_EQ('d', kwFileGetc(h));
  kwFileClose(h);
  kwPackUnmountAll();
  EXPECT_EQ(1, kwFileExists(loose.c_str()));
  EXPECT_EQ(0, kwFileExists(dir_.Path().c_str()));  // a directory is not a file
}

TEST_F(PackTest, NestedOpensRestoreTheOuterFile) {
  const std::vector<uint8_t> outer = Pattern(90000, false, 1), inner = Pattern(50000, true, 2);
  const std::string loose = dir_.Write("loose.bin", Pattern(40000, true, 3));
  ASSERT_EQ(1, Mount(BuildPack({{"outer.bin", outer}, {"inner.bin", inner}}), false));
  kwFileHandle a = kwFileOpen("outer.bin");
  ASSERT_NE(nullptr, a);
  std::vector<uint8_t> got(outer.size());
  ASSERT_EQ(100u, kwFileRead(got.data(), 100, 1, a));
  for (const char* other : {"inner.bin", loose.c_str()}) {
    kwFileHandle b = kwFileOpen(other);
    ASSERT_NE(nullptr, b);
    std::vector<uint8_t> skip(kwFileGetLength(b));
    ASSERT_EQ(skip.size(), kwFileRead(skip.data(), (uint32_t)skip.size(), 1, b));
    kwFileClose(b);
  }
  ASSERT_EQ(outer.size() - 100, kwFileRead(got.data() + 100, (uint32_t)(outer.size() - 100), 1, a));
  EXPECT_EQ(outer, got);
  kwFileClose(a);
  EXPECT_EQ(0, kwFileOpenCount());
}

TEST_F(PackTest, ElevenFilesNestAndTheTwelfthIsRefused) {
  const std::string loose = dir_.Write("loose.bin", {'l'});
  ASSERT_EQ(1, Mount(BuildPack({{"a.txt", {'A'}}}), true));
  std::vector<kwFileHandle> open;
  for (int i = 0; i < 11; ++i) {
    open.push_back(kwFileOpen(i % 2 ? "a.txt" : loose.c_str()));
    ASSERT_NE(nullptr, open.back()) << i;
  }
  EXPECT_EQ(nullptr, kwFileOpen("a.txt"));
  EXPECT_EQ(nullptr, kwFileOpen(loose.c_str()));
  EXPECT_EQ(nullptr, kwFileOpen("nowhere.txt"));
  EXPECT_EQ(11, kwFileOpenCount());  // failed opens leave the level where it was
  while (!open.empty()) {
    kwFileClose(open.back());
    open.pop_back();
  }
  EXPECT_EQ(0, kwFileOpenCount());
  EXPECT_EQ(nullptr, kwFileOpen("nowhere.txt"));
  EXPECT_EQ(0, kwFileOpenCount());
}

TEST_F(PackTest, UnmountForgetsPacksAndOpenFiles) {
  ASSERT_EQ(1, Mount(BuildPack({{"a.txt", {'A'}}}), false));
  ASSERT_EQ(1, Mount(BuildPack({{"b.txt", {'B'}}}), true));
  ASSERT_NE(nullptr, kwFileOpen("a.txt"));
  kwPackUnmountAll();
  EXPECT_EQ(0, kwPackMountedCount());
  EXPECT_EQ(0, kwFileOpenCount());
  EXPECT_EQ(0, kwFileExists("a.txt"));
  EXPECT_EQ(nullptr, kwFileOpen("b.txt"));
  ASSERT_EQ(1, Mount(BuildPack({{"b.txt", {'B'}}}), true));  // the slots are free again
  EXPECT_EQ(1, kwFileExists("b.txt"));
}

TEST_F(PackTest, BuiltInPackHoldsTheProfile) {
  kwPackSetEmbedded(kwEmbeddedPackData, kwEmbeddedPackSize);
  ASSERT_EQ(1, kwPackMountEmbedded());
  uint32_t size = kwFileSize("_Profile.bin");
  ASSERT_GT(size, 32u);
  kwFileHandle h = kwFileOpen("_Profile.bin");
  ASSERT_NE(nullptr, h);
  std::vector<char> bytes(size);
  ASSERT_EQ(size, kwFileRead(bytes.data(), size, 1, h));
  kwPackSlot* slot = kwPackGetSlot(h);
  ASSERT_NE(nullptr, slot);
  EXPECT_EQ(1u, slot->isMemory);
  EXPECT_EQ(kwPACK_VERSION_LZO, slot->header.version);
  kwFileClose(h);
  EXPECT_EQ(0, std::strncmp(bytes.data(), "_Version_=2.0 _Pad=4 _NbNode=16", 31));
}

TEST_F(PackTest, FindsThePackBehindOtherData) {
  std::vector<uint8_t> file = Pattern(5000, true, 9);
  file[4999] = 0;  // no stray first signature byte right before the pack
  const std::vector<uint8_t> pack = BuildPack({{"a.txt", {'A', 'B'}}});
  file.insert(file.end(), pack.begin(), pack.end());
  ASSERT_EQ(1, kwPackMount(dir_.Write("behind.pack", file).c_str()));
  kwFileHandle h = kwFileOpen("a.txt");
  ASSERT_NE(nullptr, h);
  ASSERT_NE(nullptr, kwPackGetSlot(h));
  EXPECT_EQ(5000u, kwPackGetSlot(h)->baseOffset);
  ASSERT_EQ(0, kwFileSeek(&h, 1, 0));
  EXPECT_EQ('B', kwFileGetc(h));
  kwFileClose(h);

  // A signature that starts inside a partial match is missed.
  const std::vector<uint8_t> partial = {0xdf, 0xdf, 0xdf, 0xcf, 0xcf, 0xbf, 0xbf, 0x7a, 0x7a};
  FILE* f = std::fopen(dir_.Write("partial.bin", partial).c_str(), "rb");
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(-1, kwPackFindSignature(f));
  std::fclose(f);
  EXPECT_EQ(-1, kwPackFindSignature(nullptr));
}

// Damaged packs: each is refused or read as failed with a report, never a crash.
// Damage under the mount reaches a pack whose directory was sound when it was mounted
// (a disk pack's file changing under the program, memory overwritten in place).
struct Damage {
  const char* label;
  bool mounts;          // the directory is accepted
  const char* report;   // part of the report expected
  void (*spoil)(std::vector<uint8_t>& pack);
  bool underMount;      // spoiled after the mount
  bool resizes;         // changes the pack's length (disk packs only under the mount)
};

void HugeChunkLength(std::vector<uint8_t>& p) { Set32(p, EntryOffset(p, 1), 0x7FFFFFFF); }
void ChunkAbove32K(std::vector<uint8_t>& p) { Set32(p, EntryOffset(p, 1) + 4, 40000); }
void TruncatedChunk(std::vector<uint8_t>& p) { p.resize(EntryOffset(p, 1) + 20); }
void TruncatedChunkHeader(std::vector<uint8_t>& p) {  // its second chunk
  p.resize(EntryOffset(p, 1) + 8 + Get32(p, EntryOffset(p, 1)) + 4);
}

const Damage kDamages[] = {
    {"WrongMagic", false, "no pack signature", [](std::vector<uint8_t>& p) { p[0] = 0x00; }, false, false},
    {"TruncatedHeader", false, "truncated header", [](std::vector<uint8_t>& p) { p.resize(12); }, false, true},
    {"TruncatedTable", false, "truncated entry table",
     [](std::vector<uint8_t>& p) { Set32(p, 12, 5); p.resize(16 + 12 + 6); }, false, true},
    {"TooManyEntries", false, "the slot holds 300", [](std::vector<uint8_t>& p) { Set32(p, 12, 301); }, false, false},
    {"UnknownVersion", false, "unknown version 300", [](std::vector<uint8_t>& p) { Set32(p, 8, 300); }, false, false},
    {"HugeChunkLength", true, "packed chunk of 2147483647 bytes", HugeChunkLength, true, false},
    {"ChunkAbove32K", true, "chunk of 40000 bytes", ChunkAbove32K, true, false},
    {"BadLzoData", true, "LZO data damaged",
     [](std::vector<uint8_t>& p) {
       size_t at = EntryOffset(p, 1);
       uint32_t len = Get32(p, at);
       for (uint32_t i = 0; i < len; ++i) p[at + 8 + i] = 0xFF;
     }, false, false},
    {"TruncatedChunk", true, "truncated chunk data", TruncatedChunk, true, true},
    {"TruncatedChunkHeader", true, "truncated chunk header", TruncatedChunkHeader, true, true},
    // The same damage before the mount: the directory no longer fits the pack.
    {"EntryOutsidePack", false, "outside its pack", [](std::vector<uint8_t>& p) { Set32(p, 16 + 12 + 8, 0x7FFFFF00); },
     false, false},
    {"HugeChunkLengthAtMount", false, "chunk 0 of 2147483647 packed bytes lies outside", HugeChunkLength, false, false},
    {"ChunkAbove32KAtMount", false, "chunk 0 holds 40000 bytes where the size gives it 32768", ChunkAbove32K, false,
     false},
    {"TruncatedChunkAtMount", false, "chunk 0 of", TruncatedChunk, false, true},
    {"TruncatedChunkHeaderAtMount", false, "chunk 1 lies outside its pack", TruncatedChunkHeader, false, true},
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.label; }

class DamagedPackTest : public PackTest, public ::testing::WithParamInterface<std::tuple<Damage, bool>> {};

TEST_P(DamagedPackTest, GivesAClearErrorAndNoCrash) {
  const Damage& d = std::get<0>(GetParam());
  bool memory = std::get<1>(GetParam());
  const std::vector<uint8_t> data = Pattern(50000, false);
  // The files around the victim keep the disk pack's read buffer away from it after the
  // mount, so that the reads see damage done under the mount.
  std::vector<uint8_t> pack = BuildPack(
      {{"before.bin", Pattern(9000, true)}, {"victim.bin", data}, {"behind.bin", Pattern(100000, true)}});
  if (!d.underMount) d.spoil(pack);
  int mounted = Mount(pack, memory);
  EXPECT_EQ(d.mounts ? 1 : 0, mounted);
  if (d.underMount && memory) d.spoil(kept_.back());
  if (d.underMount && !memory) {
    d.spoil(pack);
    dir_.Write("p.pack", pack);
  }
  if (mounted) {
    kwFileHandle h = kwFileOpen("victim.bin");
    if (h) {
      std::vector<uint8_t> got(data.size());
      EXPECT_EQ(0u, kwFileRead(got.data(), (uint32_t)got.size(), 1, h));
      EXPECT_EQ(0, kwFileIsGood(h));
      EXPECT_EQ(0u, kwFileRead(got.data(), 1, 1, h));  // stays failed
      kwFileClose(h);
    }
    EXPECT_EQ(0, kwFileOpenCount());
  }
  EXPECT_TRUE(AnyReportContains(d.report)) << (Reports().empty() ? "no report" : Reports().front());
}

std::string DamageName(const ::testing::TestParamInfo<std::tuple<Damage, bool>>& info) {
  return std::string(std::get<0>(info.param).label) + (std::get<1>(info.param) ? "Memory" : "Disk");
}

// A pack in memory is not looked for by its signature, and does not change its length
// under the mount.
std::vector<Damage> MemoryDamages() {
  std::vector<Damage> out;
  for (const Damage& d : kDamages)
    if (std::string(d.label) != "WrongMagic" && !(d.underMount && d.resizes)) out.push_back(d);
  return out;
}

INSTANTIATE_TEST_SUITE_P(Disk, DamagedPackTest,
                         ::testing::Combine(::testing::ValuesIn(kDamages), ::testing::Values(false)), DamageName);
INSTANTIATE_TEST_SUITE_P(Memory, DamagedPackTest,
                         ::testing::Combine(::testing::ValuesIn(MemoryDamages()), ::testing::Values(true)),
                         DamageName);

// Loaders size their buffers by an entry's size: the mount refuses a directory whose
// entry, by its offset and size, leaves the pack, and names the pack and the entry.
struct EntryCase {
  const char* label;
  uint32_t version;
  void (*spoil)(std::vector<uint8_t>& pack);  // entry 1 of the pack below
  const char* report;                         // null: the pack mounts
};

// Entry 1's size and offset fields.
void SetSize(std::vector<uint8_t>& p, uint32_t size) { Set32(p, 16 + 12 + 4, size); }
void SetOffset(std::vector<uint8_t>& p, uint32_t offset) { Set32(p, 16 + 12 + 8, offset); }

const EntryCase kEntryCases[] = {
    {"PlainFitsToTheLastByte", 258, [](std::vector<uint8_t>& p) { p.resize(EntryOffset(p, 1) + 5000); }, nullptr},
    {"PlainOneByteTooMany", 258, [](std::vector<uint8_t>& p) { SetSize(p, 5001 + (uint32_t)(p.size() - EntryOffset(p, 1) - 5000)); },
     "lies outside its pack"},
    {"PlainOffsetPastTheEnd", 258, [](std::vector<uint8_t>& p) { SetOffset(p, (uint32_t)p.size() + 1); },
     "lies outside its pack"},
    {"PlainSumAbove32Bits", 258, [](std::vector<uint8_t>& p) { SetOffset(p, 0xFFFFFF00u); SetSize(p, 0x200); },
     "lies outside its pack"},
    {"PackedHugeSize", 259, [](std::vector<uint8_t>& p) { SetSize(p, 0xF0000000u); },
     "chunk 0 holds 5000 bytes where the size gives it 32768"},
    {"PackedSizeTooSmall", 259, [](std::vector<uint8_t>& p) { SetSize(p, 4999); },
     "chunk 0 holds 5000 bytes where the size gives it 4999"},
    {"PackedSizeTooLarge", 259, [](std::vector<uint8_t>& p) { SetSize(p, 5001); },
     "chunk 0 holds 5000 bytes where the size gives it 5001"},
    {"PackedOffsetPastTheEnd", 259, [](std::vector<uint8_t>& p) { SetOffset(p, (uint32_t)p.size() - 4); },
     "chunk 0 lies outside its pack"},
    {"EmptyFileAtTheEnd", 259, [](std::vector<uint8_t>& p) { SetSize(p, 0); SetOffset(p, (uint32_t)p.size()); }, nullptr},
    {"EmptyFilePastTheEnd", 259, [](std::vector<uint8_t>& p) { SetSize(p, 0); SetOffset(p, (uint32_t)p.size() + 1); },
     "lies outside its pack"},
};

class PackEntryTest : public PackTest, public ::testing::WithParamInterface<std::tuple<EntryCase, bool>> {};

TEST_P(PackEntryTest, MountRefusesAnEntryTheReadCannotDeliver) {
  const EntryCase& c = std::get<0>(GetParam());
  const bool memory = std::get<1>(GetParam());
  std::vector<uint8_t> pack =
      BuildPack({{"first.bin", Pattern(40000, false)}, {"DicoFR.bin", Pattern(5000, false, 5)}}, c.version);
  const std::vector<uint8_t> trailer = Pattern(300, true, 8);  // data behind the last file
  pack.insert(pack.end(), trailer.begin(), trailer.end());
  c.spoil(pack);
  const int mounted = Mount(pack, memory, "entries.pack");
  char entry[64];
  std::snprintf(entry, sizeof entry, "entry 1 (name CRC 0x%08x", NameCrc("DicoFR.bin"));
  if (!c.report) {
    EXPECT_EQ(1, mounted);
    EXPECT_TRUE(Reports().empty()) << Reports().front();
    kwFileHandle h = kwFileOpen("DicoFR.bin");
    ASSERT_NE(nullptr, h);
    const uint32_t size = kwFileGetLength(h);
    EXPECT_EQ(size, ReadAll(h, size, {4096}).size());
    EXPECT_EQ(1, kwFileIsGood(h));
    kwFileClose(h);
    return;
  }
  EXPECT_EQ(0, mounted);
  EXPECT_EQ(0, kwPackMountedCount());
  EXPECT_EQ(0, kwFileExists("first.bin"));
  const std::string pack_name = memory ? "Pack in memory: " : "Pack " + dir_.Path() + "/entries.pack: ";
  ASSERT_EQ(1u, Reports().size());
  EXPECT_EQ(0u, Reports()[0].find(pack_name + entry)) << Reports()[0];
  EXPECT_NE(std::string::npos, Reports()[0].find(c.report)) << Reports()[0];
  // The slot is free again: a sound pack mounts in it.
  EXPECT_EQ(1, Mount(BuildPack({{"sound.bin", {1, 2, 3}}}), memory, "sound.pack"));
  EXPECT_EQ(3u, kwFileSize("sound.bin"));
}

INSTANTIATE_TEST_SUITE_P(Entries, PackEntryTest, ::testing::Combine(::testing::ValuesIn(kEntryCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).label) +
                                  (std::get<1>(info.param) ? "Memory" : "Disk");
                         });

TEST(PackSetUp, MemorySizeAndRefusedConfigurations) {
  kwFileSysConfig config = {};
  config.maxFiles = 2048;
  config.maxNameLength = 40;
  config.packCount = 1;
  config.packEntries[0] = 2048;
  ASSERT_EQ(1, kwFileSysMemSize(&config));
  EXPECT_EQ(2048u * 53 + 12 * 2048 + 48, config.memSize);
  config.packCount = 5;  // taken as two
  config.packEntries[1] = 300;
  ASSERT_EQ(1, kwFileSysMemSize(&config));
  EXPECT_EQ(2048u * 53 + 12 * (2048 + 300) + 96, config.memSize);
  EXPECT_LE(config.memSize, sizeof gFileSysMemory);
  EXPECT_EQ(0, kwFileSysMemSize(nullptr));

  EXPECT_EQ(0, kwFileSysInit(nullptr));
  config.memory = gFileSysMemory;
  config.maxFiles = 0;
  config.memSize = 100;  // cannot hold the entry tables
  kwSetErrorHandler(core_Nop);
  EXPECT_EQ(0, kwFileSysInit(&config));
  EXPECT_EQ(0, kwPackMountMemory("x", 1));
  kwSetErrorHandler(nullptr);
  EXPECT_EQ(0, kwFileGetError());
}

}  // namespace
