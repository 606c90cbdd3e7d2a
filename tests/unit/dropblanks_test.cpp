/*
 * Runs DropBlanks on a writable copy of each case: spaces go from both ends and from before a
 * final line feed, while tabs and inner spaces stay.
 */
#include <gtest/gtest.h>

#include <string>

#include "layout/field.h"

using namespace layout;

namespace {

std::string Drop(std::string s) {
  std::string buf = s + '\0';
  size_t n = DropBlanks((unsigned char *)buf.data(), s.size());
  // The terminator must move down to the new length, not stay behind the old one.
  EXPECT_EQ(buf[n], '\0');
  return buf.substr(0, n);
}

TEST(DropBlanks, Rules) {
  struct {
    const char *in, *out;
  } cases[] = {
      {"", ""},
      {"    ", ""},
      {" ", ""},
      {"x", "x"},
      {"  x  ", "x"},
      {"  two  words  ", "two  words"},
      {"\tx\t", "\tx\t"},
      {"text   \n", "text\n"},
      {"   \n", "\n"},
      {"\n", "\n"},
      {" a\n", "a\n"},
  };
  for (auto &c : cases) EXPECT_EQ(Drop(c.in), c.out) << '"' << c.in << '"';
}

}  // namespace
