// BigFile reader and LZSS: the decoder's vectors and its ring between calls, a
// round trip through a small reference encoder, bounds on bad streams, and
// entries loaded stored and packed from an archive on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/framework/bigfile.h"
#include "engine/framework/data_file.h"
#include "engine/framework/heap.h"
#include "engine/framework/memory_bank.h"
#include "tests/framework/test_pack_helpers.h"

using namespace packtest;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

std::vector<uint8_t> Decode(const std::vector<uint8_t>& in, int capacity, int* result) {
  std::vector<uint8_t> out(capacity > 0 ? capacity : 1, 0xCD);
  *result = kwLzssDecode(in.data(), (int)in.size(), out.data(), capacity);
  out.resize(*result > 0 ? *result : 0);
  return out;
}

// Reference LZSS encoder that mirrors the decoder's ring: greedy matches among the
// last 300 bytes written and a run of blanks well away from the write position.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> ring(4096, ' ');
  int r = 4078;
  std::vector<uint8_t> out;
  size_t flagAt = 0;
  int item = 8;
  auto begin = [&] {
    if (item == 8) {
      flagAt = out.size();
      out.push_back(0);
      item = 0;
    }
  };
  size_t i = 0;
  while (i < data.size()) {
    int bestPos = -1, bestLen = 0;
    std::vector<int> candidates;
    for (int d = 1; d <= 300 && (size_t)d <= i; ++d) candidates.push_back((r - d) & 4095);
    if (i < 1500) candidates.push_back(2000);  // blanks not yet overwritten
    for (int p : candidates) {
      int len = 0;
      while (len < 18 && i + len < data.size()) {
        // A source byte the match itself has just written is the input's.
        int from = (p + len) & 4095, behind = (from - r) & 4095;
        uint8_t c = behind < len ? data[i + behind] : ring[from];
        if (c != data[i + len]) break;
        ++len;
      }
      if (len > bestLen) bestLen = len, bestPos = p;
    }
    begin();
    if (bestLen >= 3) {
      out.push_back((uint8_t)(bestPos & 0xFF));
      out.push_back((uint8_t)(((bestPos >> 4) & 0xF0) | (bestLen - 3)));
      for (int k = 0; k < bestLen; ++k) {
        ring[r] = ring[(bestPos + k) & 4095];
        r = (r + 1) & 4095;
      }
      i += bestLen;
    } else {
      out[flagAt] |= (uint8_t)(1 << item);
      out.push_back(data[i]);
      ring[r] = data[i];
      r = (r + 1) & 4095;
      ++i;
    }
    ++item;
  }
  return out;
}

class Lzss : public ::testing::Test {
 protected:
  void SetUp() override { kwLzssReset(); }
};

TEST_F(Lzss, Vectors) {
  struct Case {
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
  } cases[] = {
      {{0xFF, 'A', 'B', 'C'}, {'A', 'B', 'C'}},
      {{0x00, 0xEE, 0xF0}, {0, 0, 0}},         // ring 4078-4080: zero at the first call
      {{0x00, 0x00, 0x00}, {' ', ' ', ' '}},   // position 0: blanks
      {{0x00, 0x00, 0x0F}, std::vector<uint8_t>(18, ' ')},  // longest match
      {{0x01, 'x', 0xEE, 0xF1}, {'x', 'x', 'x', 'x', 'x'}},  // a match over the bytes it writes
      {{}, {}},
  };
  for (const Case& c : cases) {
    kwLzssReset();
    int n = 0;
    EXPECT_EQ(c.out, Decode(c.in, 64, &n)) << "case of " << c.in.size() << " bytes";
    EXPECT_EQ((int)c.out.size(), n);
  }
}

TEST_F(Lzss, RingTailCarriesOverToTheNextCall) {
  int n = 0;
  Decode({0xFF, 'A', 'B', 'C'}, 16, &n);
  EXPECT_EQ((std::vector<uint8_t>{'A', 'B', 'C'}), Decode({0x00, 0xEE, 0xF0}, 16, &n));
  // The rest of the ring is blanked again at every call.
  EXPECT_EQ((std::vector<uint8_t>{' ', ' ', ' '}), Decode({0x00, 0x00, 0x00}, 16, &n));
}

TEST_F(Lzss, RoundTripsTheReferenceEncoder) {
  std::vector<uint8_t> data;
  const std::string words[] = {"fenzo ", "carte ", "table ", "  ", "sept de deniers ", "a"};
  uint32_t x = 7;
  while (data.size() < 1400) {
    x = x * 1103515245u + 12345u;
    const std::string& w = words[(x >> 16) % 6];
    data.insert(data.end(), w.begin(), w.end());
    if (((x >> 8) & 7) == 0) data.push_back((uint8_t)(x >> 24));
  }
  std::vector<uint8_t> packed = Encode(data);
  ASSERT_LT(packed.size(), data.size());
  int n = 0;
  EXPECT_EQ(data, Decode(packed, (int)data.size(), &n));
}

TEST_F(Lzss, BadStreamsStayInBounds) {
  int n = 0;
  // A match cut off after its first byte stops the decoding.
  EXPECT_EQ((std::vector<uint8_t>{'A'}), Decode({0x01, 'A', 0x00}, 16, &n));
  // A flag byte at the very end yields nothing more.
  std::vector<uint8_t> eight = {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0xFF};
  EXPECT_EQ(std::vector<uint8_t>(eight.begin() + 1, eight.end() - 1), Decode(eight, 16, &n));
  // More output than room: -1, nothing written past the capacity.
  std::vector<uint8_t> out(8, 0xCD);
  const uint8_t longMatch[] = {0x00, 0x00, 0x0F};
  EXPECT_EQ(-1, kwLzssDecode(longMatch, 3, out.data(), 4));
  EXPECT_EQ(std::vector<uint8_t>({' ', ' ', ' ', ' ', 0xCD, 0xCD, 0xCD, 0xCD}), out);
  EXPECT_EQ(-1, kwLzssDecode(nullptr, 3, out.data(), 4));
  EXPECT_EQ(0, kwLzssDecode(longMatch, 0, nullptr, 0));
}

// An archive on disk with a stored and a packed entry.
class BigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartFileSys());
    kwSetErrorHandler(RecordReport);
    Reports().clear();
    kwLzssReset();
    stored_ = Pattern(500, true, 3);
    plain_.assign(900, 0);
    for (size_t i = 0; i < plain_.size(); ++i) plain_[i] = "sweep! "[i % 7];
    packed_ = Encode(plain_);
    std::vector<uint8_t> archive(16, 0xEE);  // data start behind some padding
    entries_[0] = Entry((uint32_t)archive.size(), false, (uint32_t)stored_.size(), (uint32_t)stored_.size(), "Stored.bin");
    archive.insert(archive.end(), stored_.begin(), stored_.end());
    entries_[1] = Entry((uint32_t)archive.size(), true, (uint32_t)plain_.size(), (uint32_t)packed_.size(), "packed.BIN");
    archive.insert(archive.end(), packed_.begin(), packed_.end());
    entries_[2] = Entry((uint32_t)archive.size() - 10, false, 100, 100, "beyond.bin");  // runs past the end
    entries_[3] = Entry((uint32_t)archive.size() - (uint32_t)packed_.size(), true, (uint32_t)plain_.size() + 5,
                        (uint32_t)packed_.size(), "short.bin");  // unpacks to fewer bytes than it says
    path_ = dir_.Write("archive.big", archive);
    kwBigFileSetDirectory(path_.c_str(), entries_, 4);
  }
  void TearDown() override {
    kwBigFileSetDirectory(nullptr, nullptr, 0);
    kwFileSysShutdown();
    kwSetErrorHandler(nullptr);
  }
  static kwBigFileEntry Entry(uint32_t offset, bool packed, uint32_t size, uint32_t packedSize, const char* name) {
    kwBigFileEntry e = {};
    e.offsetAndFlag = offset | (packed ? kwBIGFILE_LZSS << 24 : 0);
    e.size = size;
    e.packedSize = packedSize;
    std::strncpy(e.name, name, sizeof e.name);
    return e;
  }
  static std::vector<uint8_t> Bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
  }

  TempDir dir_;
  std::string path_;
  kwBigFileEntry entries_[4];
  std::vector<uint8_t> stored_, plain_, packed_;
};

TEST_F(BigFile, LoadsStoredAndPackedEntriesByNameIgnoringCase) {
  EXPECT_EQ(0, kwBigFileFind("STORED.BIN"));
  EXPECT_EQ(1, kwBigFileFind("Packed.bin"));
  void* stored = kwBigFileLoadByName("stored.bin", nullptr);
  ASSERT_NE(nullptr, stored);
  EXPECT_EQ(stored_, Bytes(stored, stored_.size()));
  core_MemFree(stored);

  void* packed = kwBigFileLoadByName("packed.bin", nullptr);
  ASSERT_NE(nullptr, packed);
  EXPECT_GE(core_MemSize(packed), plain_.size() + 32);
  EXPECT_EQ(plain_, Bytes(packed, plain_.size()));
  core_MemFree(packed);

  std::vector<uint8_t> mine(plain_.size());
  EXPECT_EQ(mine.data(), kwBigFileLoad(1, mine.data()));
  EXPECT_EQ(plain_, mine);
}

TEST_F(BigFile, RefusesEntriesTheArchiveCannotHold) {
  kwHeapStats before, after;
  core_MemGetStats(&before);
  CaptureStderr();
  EXPECT_EQ(nullptr, kwBigFileLoad(2, nullptr));
  EXPECT_EQ(nullptr, kwBigFileLoad(3, nullptr));
  EXPECT_EQ(nullptr, kwBigFileLoad(4, nullptr));
  EXPECT_EQ(nullptr, kwBigFileLoad(-7, nullptr));
  const std::string err = GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("outside the archive"));
  EXPECT_NE(std::string::npos, err.find("does not unpack"));
  EXPECT_EQ(0, kwFileOpenCount());
  core_MemGetStats(&after);
  EXPECT_EQ(before.usedBlocks, after.usedBlocks);  // the refused loads freed what they took
}

// A name of the full 40 characters has no terminator: every report of the entry
// stops at its 40th character, whether the directory ends right behind it (ASan sees a
// read past the block) or another entry follows.
TEST_F(BigFile, ReportsOfAFortyCharacterNameStopAtItsEnd) {
  const std::string name = "a_name_of_forty_characters_in_the_dir.xx";
  ASSERT_EQ(40u, name.size());
  struct Case {
    const char* what;
    kwBigFileEntry entry;
  } cases[] = {
      {"outside the archive", Entry(entries_[2].offsetAndFlag, false, 100, 100, name.c_str())},
      {"does not unpack", Entry(entries_[3].offsetAndFlag & kwBIGFILE_OFFSET_MASK, true, entries_[3].size,
                                entries_[3].packedSize, name.c_str())},
  };
  for (const Case& c : cases) {
    for (bool last : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (last ? ", last entry" : ", an entry behind it"));
      std::vector<kwBigFileEntry> directory(1, c.entry);
      if (!last) directory.push_back(Entry(0x5A5A5A, false, 1, 1, "next"));
      kwBigFileSetDirectory(path_.c_str(), directory.data(), (int)directory.size());
      CaptureStderr();
      EXPECT_EQ(nullptr, kwBigFileLoad(0, nullptr));
      const std::string err = GetCapturedStderr();
      EXPECT_NE(std::string::npos, err.find(c.what));
      EXPECT_NE(std::string::npos, err.find(" " + name + "\n")) << err;
      EXPECT_EQ(0, kwFileOpenCount());
    }
  }
}

// An archive may be larger than the engine heap: an entry whose block the heap
// cannot give is refused, the program goes on.
TEST_F(BigFile, AnEntryLargerThanTheHeapIsRefused) {
  core_MemFree(kwHeapTryAlloc(1));  // the heap exists
  kwHeapStats heap;
  core_MemGetStats(&heap);
  const uint32_t over = (uint32_t)heap.largestFree + 4096;
  const std::string path = dir_.Write("huge.big", {});
  std::filesystem::resize_file(path, (uintmax_t)over * 2);  // sparse: nothing is written
  struct Case {
    const char* what;
    kwBigFileEntry entry;
  } cases[] = {
      {"stored", Entry(0, false, over, over, "stored.bin")},
      {"packed bytes", Entry(0, true, over, over, "packed.bin")},
      {"unpacked block", Entry(0, true, over, over / 8, "unpacked.bin")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kwBigFileSetDirectory(path.c_str(), &c.entry, 1);
    kwHeapStats before, after;
    core_MemGetStats(&before);
    CaptureStderr();
    EXPECT_EQ(nullptr, kwBigFileLoad(0, nullptr));
    const std::string err = GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("does not fit the engine heap: " + std::string(c.entry.name))) << err;
    EXPECT_EQ(0, kwFileOpenCount());
    core_MemGetStats(&after);
    EXPECT_EQ(before.usedBlocks, after.usedBlocks);
  }
}

TEST_F(BigFile, FailedLookupsReportAndReturnAtOnce) {
  kwBigFileSetDirectory(nullptr, nullptr, 0);
  CaptureStderr();
  EXPECT_EQ(-1, kwBigFileFind("world.boo"));
  EXPECT_EQ(nullptr, kwBigFileLoadByName("world.boo", nullptr));
  EXPECT_EQ(-1, kwBigFileFind(nullptr));
  const std::string err = GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("File world.boo not found in"));
  EXPECT_NE(std::string::npos, err.find("Bigfile error: Le fichier world.boo n'a pu"));

  // An archive that is missing: null after its report, nothing left open.
  kwBigFileSetDirectory("/nonexistent/archive.big", entries_, 4);
  CaptureStderr();
  EXPECT_EQ(nullptr, kwBigFileLoad(0, nullptr));
  EXPECT_NE(std::string::npos, GetCapturedStderr().find("Unable to load BigFile /nonexistent/archive.big"));
  EXPECT_TRUE(AnyReportContains("File missing"));
  EXPECT_EQ(0, kwFileOpenCount());
}

}  // namespace
