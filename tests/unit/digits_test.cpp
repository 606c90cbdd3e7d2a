/*
 * Runs ParseDecimal over a table of texts and limits, comparing the verdict, the value and the
 * stopping place of each row, then checks WriteHex for its count, its exact extent and its digits
 * for each byte value.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "decode/digits.h"

using namespace decode;

namespace {

// The value and stop wanted depend on the verdict. Past the limit, they are those from before the
// digit that would exceed it: "101" with most 100 gives 10 and stop 2. With no digit at the start,
// both are 0.
struct DecimalCase {
  std::string text;
  size_t end;  // bytes of text given; npos: all
  unsigned long long most;
  Decimal want;
  unsigned long long value;
  size_t stop;
};

// Words instead of enum values make a failed comparison readable.
std::string Name(Decimal d) { return d == Decimal::kNone ? "none" : d == Decimal::kOk ? "ok" : "past"; }

TEST(Digits, ParseDecimal) {
  const std::string kULongMax = std::to_string(ULLONG_MAX);
  const std::string kLongMax = std::to_string(LLONG_MAX);
  // The cast comes before the addition because LLONG_MAX + 1 would overflow as a signed number.
  const std::string kLongMaxPlusOne = std::to_string((unsigned long long)LLONG_MAX + 1);
  const DecimalCase kCases[] = {
      {"", std::string::npos, 100, Decimal::kNone, 0, 0},
      {"x12", std::string::npos, 100, Decimal::kNone, 0, 0},
      {"-1", std::string::npos, 100, Decimal::kNone, 0, 0},
      {"00042,", std::string::npos, 100, Decimal::kOk, 42, 5},
      {"12 34", std::string::npos, 100, Decimal::kOk, 12, 2},
      {"12345", 3, 1000, Decimal::kOk, 123, 3},  // nothing past end is read
      {"100", std::string::npos, 100, Decimal::kOk, 100, 3},
      {"101", std::string::npos, 100, Decimal::kPast, 10, 2},
      {"1000", std::string::npos, 100, Decimal::kPast, 100, 3},
      {"000", std::string::npos, 0, Decimal::kOk, 0, 3},
      {"1", std::string::npos, 0, Decimal::kPast, 0, 0},
      {"2147483647", std::string::npos, 2147483647, Decimal::kOk, 2147483647, 10},
      {"2147483648", std::string::npos, 2147483647, Decimal::kPast, 214748364, 9},
      {kLongMax, std::string::npos, LLONG_MAX, Decimal::kOk, (unsigned long long)LLONG_MAX, kLongMax.size()},
      {kLongMaxPlusOne, std::string::npos, LLONG_MAX, Decimal::kPast, (unsigned long long)LLONG_MAX / 10,
       kLongMaxPlusOne.size() - 1},
      {kULongMax, std::string::npos, ULLONG_MAX, Decimal::kOk, ULLONG_MAX, kULongMax.size()},
      // 2^64: one more would wrap to 0.
      {"18446744073709551616", std::string::npos, ULLONG_MAX, Decimal::kPast, ULLONG_MAX / 10, 19},
      {"99999999999999999999999", std::string::npos, ULLONG_MAX, Decimal::kPast, 9999999999999999999ULL, 19},
  };
  for (const DecimalCase &c : kCases) {
    const char *p = c.text.data();
    const char *end = p + (c.end == std::string::npos ? c.text.size() : c.end);
    // No row expects 7, so a call that leaves v unwritten fails, even where 0 is wanted.
    unsigned long long v = 7;
    const char *stop = nullptr;
    Decimal got = ParseDecimal(p, end, c.most, &v, &stop);
    SCOPED_TRACE("\"" + c.text + "\" most " + std::to_string(c.most));
    EXPECT_EQ(Name(got), Name(c.want));
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(stop - p, (ptrdiff_t)c.stop);
  }
}

TEST(Digits, WriteHex) {
  const unsigned char kBytes[] = {0x00, 0x7F, 0xFF};
  // Three bytes fill six places; the z after them shows that neither a further digit nor a
  // terminator is written.
  char out[8] = "zzzzzzz";
  EXPECT_EQ(WriteHex(kBytes, 3, out), 6u);
  EXPECT_EQ(std::string(out), "007FFFz");
  EXPECT_EQ(WriteHex(kBytes, 0, out), 0u);
  // The '0' is left from the call before, as zero bytes write nothing.
  EXPECT_EQ(out[0], '0');
  // Every byte as the C library's %02X writes it.
  for (int b = 0; b < 256; ++b) {
    unsigned char byte = (unsigned char)b;
    // Only snprintf adds a NUL, hence the third place in want and the comparison by length.
    char got[2], want[3];
    WriteHex(&byte, 1, got);
    snprintf(want, sizeof want, "%02X", b);
    EXPECT_EQ(std::string(got, 2), std::string(want, 2)) << b;
  }
}

}  // namespace
