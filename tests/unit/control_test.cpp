/*
 * Checks how ParseFieldLine reads a line of start, length and optional name. Parse calls it and
 * gathers its outputs in a Parsed, which the tests compare with their tables. Starts count from 1
 * in the line and from 0 in the result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "quarnel/quarnel.h"

using namespace qrn;

namespace {

struct Parsed {
  ControlError error;
  long long start, length;
  std::string shown, name;
};

// The line as the loader hands it over: trimmed already.
Parsed Parse(const std::string &line) {
  // No case expects -99, so an accepted line whose values were not stored fails the test.
  FieldEntry row{-99, -99};
  // Starting at the line's end makes the name empty unless the parser sets a position.
  size_t shown = 0, name_at = line.size();
  ControlError e = ParseFieldLine((const unsigned char *)line.data(), line.size(), &row, &shown, &name_at);
  return {e, row.START_OFFSET, row.FIELD_LENGTH, line.substr(0, shown), line.substr(name_at)};
}

TEST(FieldLine, Accepted) {
  // Digits count up to the first other character, so "2X" is 2, and several commas in a row
  // separate like one. Start 0 is accepted and becomes offset -1. Leading zeros do not count
  // towards the limit of 2147483647.
  struct {
    const char *line;
    long long start, length;
  } cases[] = {
      {"2,4", 1, 4},       {"1,10", 0, 10},      {"25,3", 24, 3},   {"12 ,5", 11, 5},
      {"2X,5", 1, 5},      {"007,010", 6, 10},   {"5,,3", 4, 3},    {"5,3,9", 4, 3},
      {"0,5", -1, 5},      {"1,0", 0, 0},        {"1,65537", 0, 65537},
      {"2147483647,2147483647", 2147483646, 2147483647},
      {"00000000000000000000012,5", 11, 5},
  };
  for (auto &c : cases) {
    Parsed p = Parse(c.line);
    EXPECT_EQ(p.error, ControlError::kNone) << c.line;
    EXPECT_EQ(p.start, c.start) << c.line;
    EXPECT_EQ(p.length, c.length) << c.line;
  }
}

TEST(FieldLine, Refused) {
  struct {
    // A std::string, since one line begins with a NUL that would end a C string. In ",5" the
    // leading comma is skipped: 5 is the start and the length is missing. The text shown runs from
    // the line's beginning, skipped commas included.
    std::string line;
    ControlError error;
    std::string shown;
  } cases[] = {
      {"12, 5", ControlError::kSizeNotNumber, "12"},
      {"X2,5", ControlError::kStartNotNumber, "X2"},
      {"+2,5", ControlError::kStartNotNumber, "+2"},
      {"-2,5", ControlError::kStartNotNumber, "-2"},
      {"12", ControlError::kSizeNotNumber, "12"},
      {"12,", ControlError::kSizeNotNumber, "12"},
      {",5", ControlError::kSizeNotNumber, ",5"},
      {"", ControlError::kStartNotNumber, ""},
      {",,,", ControlError::kStartNotNumber, ",,,"},
      {"2147483648,5", ControlError::kStartTooBig, "2147483648"},
      {"5,2147483648", ControlError::kSizeTooBig, "5"},
      {"99999999999999999999999,1", ControlError::kStartTooBig, "99999999999999999999999"},
      {std::string("\0" "2,4", 4), ControlError::kStartNotNumber, std::string("\0" "2", 2)},
  };
  for (auto &c : cases) {
    Parsed p = Parse(c.line);
    EXPECT_EQ(p.error, c.error) << c.line;
    EXPECT_EQ(p.shown, c.shown) << c.line;
  }
}

// What follows the length names the field, from the third token's first
// byte to the end of the line.
TEST(FieldLine, Names) {
  struct {
    const char *line, *name;
  } cases[] = {
      {"2,4,Customer code", "Customer code"},
      {"2,,4,,Name", "Name"},
      {"1,3,Amount, USD", "Amount, USD"},
      {"1,3, Amount", " Amount"},  // blanks are trimmed by the loader
      {"1,3", ""},
      {"1,3,", ""},
      {"1,3 Name", ""},  // part of the second token
      {"5,3,9", "9"},
      {"1,3,mixed Case,\"q\"", "mixed Case,\"q\""},
  };
  for (auto &c : cases) {
    Parsed p = Parse(c.line);
    EXPECT_EQ(p.error, ControlError::kNone) << c.line;
    EXPECT_EQ(p.name, c.name) << c.line;
  }
}

}  // namespace
