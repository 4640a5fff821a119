/*
 * Checks the CRC-32, CRC-16 and Base64 routines against fixed vectors, a table-free CRC and random
 * data. The CRC-32 cases rely on the first argument being the running value, so one call's result
 * can start the next. The Base64 cases build up from sizes and single groups to whole texts,
 * ending in a round trip of 2985 bytes. Random data comes from constant seeds, so a failure
 * repeats.
 */
#include "engine/framework/checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Bit by bit, without a table: what the table-driven CRC-32 must agree with.
uint32_t SlowCrc32(uint32_t crc, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; i++) {
    // The byte enters at the top of the register because bits leave from the left. From crc 0,
    // byte 0x01 gives 0x01000000; seven shifts make it 0x80000000, and the eighth drops that bit
    // and leaves 0x04c11db7.
    crc ^= (uint32_t)p[i] << 24;
    for (int b = 0; b < 8; b++) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
  }
  return crc;
}

TEST(Crc32, FirstUseFromSeveralThreadsBuildsOneTable) {
  // Each test runs in its own process under CTest: here the table is not built yet.
  const char* text = "abc";
  std::vector<uint32_t> results(4);
  std::vector<std::thread> threads;
  // The index is captured by value because the loop goes on changing it while the threads run.
  // Separate elements need no lock, and the joins come before the results are read.
  for (int i = 0; i < 4; i++) threads.emplace_back([&, i] { results[i] = kwCrc32(0, text, 3); });
  for (std::thread& t : threads) t.join();
  for (uint32_t r : results) EXPECT_EQ(0x2c17398cu, r);
}

TEST(Crc32, KnownValuesAndContinuation) {
  EXPECT_EQ(0x2c17398cu, kwCrc32(0, "abc", 3));
  // From 0xFFFFFFFF the same CRC is the common MPEG-2 variant.
  EXPECT_EQ(0x0376e6e7u, kwCrc32Update(0xFFFFFFFFu, "123456789", 9));
  // No final inversion is applied to the result, so the CRC of "a" can be passed back in to
  // continue with "bc". A zero or negative length hands the starting value back unchanged.
  uint32_t part = kwCrc32(0, "a", 1);
  EXPECT_EQ(kwCrc32(0, "abc", 3), kwCrc32(part, "bc", 2));
  EXPECT_EQ(0x1234u, kwCrc32(0x1234, "abc", 0));
  EXPECT_EQ(0x1234u, kwCrc32(0x1234, "abc", -5));
  kwCrc32BuildTable();  // again: harmless
  kwCrc32Init();
  EXPECT_EQ(0x2c17398cu, kwCrc32(0, "abc", 3));
}

TEST(Crc32, TableAgreesWithBitwiseDefinition) {
  std::mt19937 rng(77);
  std::vector<uint8_t> data(2981);
  for (uint8_t& b : data) b = (uint8_t)rng();
  EXPECT_EQ(SlowCrc32(0, data.data(), data.size()), kwCrc32(0, data.data(), (int)data.size()));
}

TEST(Crc16, XmodemCheckValue) {
  // The length comes first here, unlike in kwCrc32.
  EXPECT_EQ(0x31C3, kwCrc16(9, "123456789"));
  EXPECT_EQ(0, kwCrc16(0, "123456789"));
  EXPECT_EQ(0, kwCrc16(-1, "123456789"));
  EXPECT_EQ(0x7C87, kwCrc16(1, "a"));  // CRC-16/XMODEM of one byte
}

TEST(Base64, EncodedSizes) {
  // A started group of three bytes takes four characters: 2985 bytes are 995 groups, or 3980
  // characters. For 0x7FFFFFFF the size would be 2863311532, beyond an int, hence -1.
  struct {
    int n, size;
  } cases[] = {{0, 0}, {-3, 0}, {1, 4}, {2, 4}, {3, 4}, {4, 8}, {2985, 3980}, {0x7FFFFFFF, -1}};
  for (auto c : cases) EXPECT_EQ(c.size, kwBase64EncodedSize(c.n)) << c.n;
}

TEST(Base64, EncodeVectors) {
  struct {
    const char* bytes;
    const char* text;
  } cases[] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="},
               {"\xff\xff\xfe", "///+"}, {"Man", "TWFu"}};
  for (auto c : cases) {
    char out[16];
    memset(out, '#', sizeof out);
    int n = (int)strlen(c.bytes);
    EXPECT_EQ((int)strlen(c.text), kwBase64Encode(out, c.bytes, n)) << c.text;
    EXPECT_STREQ(c.text, out);
    // The text and its terminator fill indexes 0 to the encoded size, so the next byte must still
    // hold the filler. For "a" that is out[5].
    EXPECT_EQ('#', out[kwBase64EncodedSize(n) + 1]) << "wrote past the stated capacity";
  }
}

TEST(Base64, DecodeGroupPadding) {
  struct {
    const char* group;
    int count;
    const char* bytes;
  } cases[] = {{"YWJj", 3, "abc"}, {"YWI=", 2, "ab"}, {"YQ==", 1, "a"}, {"Y===", 0, ""},
               {"====", 0, ""},    {"Y=Q=", 0, ""},   {"=WJj", 0, ""},  {"Y!Jj", 0, ""}};
  for (auto c : cases) {
    uint8_t out[3] = {0, 0, 0};
    EXPECT_EQ(c.count, kwBase64DecodeGroup(c.group, out)) << c.group;
    EXPECT_EQ(0, memcmp(out, c.bytes, strlen(c.bytes))) << c.group;
  }
}

// Whitespace is skipped, a padded group ends the text, and an unpadded tail such as "YQ" still
// decodes. A malformed group or too little room returns 0, even after earlier groups were written:
// "YWJjYWJj" with room for 4 leaves "abc" in the buffer.
TEST(Base64, DecodeTexts) {
  struct {
    const char* text;
    int capacity;
    int result;
    const char* bytes;
  } cases[] = {
      {"YWJj", 2, 0, ""},           {"YWJj", 3, 3, "abc"},       {"YW Jj", 16, 3, "abc"},
      {"YW\r\nJj\t", 16, 3, "abc"}, {"TQ==TWFu", 16, 1, "M"},    {"YWI=", 16, 2, "ab"},
      {"YQ==", 1, 1, "a"},          {"", 16, 0, ""},             {"YWJjYQ==", 16, 4, "abca"},
      {"YWJj=", 16, 3, "abc"},      {"YWJjYQ", 16, 4, "abca"},   {"=Q==", 16, 0, ""},
      {"YW=j", 16, 0, ""},          {"YWJjYW=j", 16, 0, "abc"},  {"YWJjYWJj", 4, 0, "abc"},
  };
  for (auto c : cases) {
    uint8_t out[16];
    memset(out, 0, sizeof out);
    EXPECT_EQ(c.result, kwBase64Decode(out, c.text, c.capacity)) << c.text << " / " << c.capacity;
    EXPECT_EQ(0, memcmp(out, c.bytes, strlen(c.bytes))) << c.text << ": bytes written before the stop stay";
  }
  uint8_t out[4];
  EXPECT_EQ(0, kwBase64Decode(out, nullptr, 4));
  EXPECT_EQ(0, kwBase64Decode(nullptr, "YWJj", 4));
  EXPECT_EQ(0, kwBase64Decode(out, "YWJj", -1));
}

TEST(Base64, GameRecordRoundTrip) {
  std::mt19937 rng(2985);
  std::vector<uint8_t> record(2985);
  for (uint8_t& b : record) b = (uint8_t)rng();
  std::vector<char> text(kwBase64EncodedSize(2985) + 1);
  ASSERT_EQ(3980, kwBase64Encode(text.data(), record.data(), 2985));
  std::vector<uint8_t> back(16384);
  ASSERT_EQ(2985, kwBase64Decode(back.data(), text.data(), 16384));
  EXPECT_EQ(0, memcmp(back.data(), record.data(), 2985));
  // Room for exactly the decoded bytes is enough; one byte less gives 0, not a shortened record.
  EXPECT_EQ(2985, kwBase64Decode(back.data(), text.data(), 2985));
  EXPECT_EQ(0, kwBase64Decode(back.data(), text.data(), 2984));
}

}  // namespace
