// The names' rules alone: SQL identifiers, and repeated names numbered.
#include "layout/names.h"

#include <gtest/gtest.h>

namespace {

TEST(SqlName, EveryNameAnIdentifier) {
  struct {
    std::string name, sql;
  } cases[] = {
      {"CUST-ID", "cust_id"},
      {"Amount, USD", "amount__usd"},
      {"2ND-ADDR", "_2nd_addr"},
      {"9", "_9"},
      {"_9", "_9"},
      {"a_b", "a_b"},
      {"", ""},
      {"-", "_"},
      {"Gr\xC3\xB6\xC3\x9F" "e", "gr__e"},
      {"\xE2\x82\xAC" "1", "_1"},         // one character of three bytes, then a digit
      {"\xF0\x9F\x98\x80x", "_x"},        // four bytes
      {"a\x80\x80" "b", "a_b"},           // bytes that begin no character: one _
      {std::string("a\0b", 3), "a_b"},
      {"TAB\tEND", "tab_end"},
  };
  for (auto &c : cases) EXPECT_EQ(layout::SqlName(c.name), c.sql) << c.name;
}

TEST(MakeDistinct, RepeatsNumberedAroundNamesThatStand) {
  struct {
    std::vector<std::string> names;
    std::vector<bool> fixed;
    std::vector<std::string> made;
  } cases[] = {
      {{"A", "a", "A"}, {false, false, false}, {"A", "a_2", "A_3"}},
      {{"A", "A", "A_2"}, {false, false, false}, {"A", "A_3", "A_2"}},
      {{"FIELD2", "FIELD2"}, {false, true}, {"FIELD2_2", "FIELD2"}},
      {{"", "", "B"}, {false, false, false}, {"", "", "B"}},
      {{"X_2", "X", "X", "X"}, {false, false, false, false}, {"X_2", "X", "X_3", "X_4"}},
  };
  for (auto &c : cases) {
    layout::MakeDistinct(&c.names, c.fixed);
    EXPECT_EQ(c.names, c.made);
  }
}

}  // namespace
