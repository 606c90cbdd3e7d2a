#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/schema.h"

using namespace qrn;

namespace {

// Fields written as name:offset:length, so that a case reads on one line.
std::string Show(const std::vector<SchemaField> &fields) {
  std::string s;
  for (const SchemaField &f : fields) s += f.name + ":" + std::to_string(f.offset) + ":" + std::to_string(f.length) + " ";
  return s;
}

TEST(Schema, Accepted) {
  struct {
    std::string text, fields;
  } cases[] = {
      // The first start decides: 1 counts from 1, anything else from 0.
      {"column,start,length\nid,1,6\nname,7,30\n", "id:0:6 name:6:30 "},
      {"column,start,length\nid,0,6\nname,6,30\n", "id:0:6 name:6:30 "},
      {"column,start,length\nname,6,30\nid,1,5\n", "name:6:30 id:1:5 "},
      {"column,start,length\nb,2,1\nz,0,3\n", "b:2:1 z:0:3 "},
      // Columns in any order and letter case, others ignored; the last of a name counts.
      {"Length,notes,START,Column\n4,\"any, text\",1,a\n2,,5,b\n", "a:0:4 b:4:2 "},
      {"column,start,length,start\nx,9,2,1\n", "x:0:2 "},
      // RFC 4180: quoted names with commas, quotes, line ends; CR LF rows; no final line end.
      {"column,start,length\r\n\"a, \"\"b\"\"\",1,2\r\n\"two\r\nlines\",3,1", "a, \"b\":0:2 two\r\nlines:2:1 "},
      {"\"column\",\"start\",\"length\"\n\"q\",\"1\",\"3\"\n", "q:0:3 "},
      // Empty rows, blanks around numbers, a byte-order mark, a lone CR.
      {"\xEF\xBB\xBF" "column,start,length\n\n x ,1 , 2\t\n\n", " x :0:2 "},
      {"column,start,length\ra,1,1\rb,2,0\r", "a:0:1 b:1:0 "},
      {"column,start,length\n", ""},
      // A comma at the very end of the text: one more, empty, cell.
      {"column,start,length\na,1,2,", "a:0:2 "},
      {"column,start,length,", ""},
      {"column,start,length\nbig,2147483647,2147483647\n", "big:2147483647:2147483647 "},
  };
  for (auto &c : cases) {
    std::vector<SchemaField> fields;
    SchemaError error;
    EXPECT_TRUE(ParseSchema(c.text.data(), c.text.size(), 10000, &fields, &error)) << c.text << " -> " << error.why;
    EXPECT_EQ(Show(fields), c.fields) << c.text;
  }
}

TEST(Schema, Refused) {
  struct {
    std::string text;
    long long line;
    std::string why;
  } cases[] = {
      {"", 1, "the header row must name the columns column, start and length"},
      {"\n\n", 3, "the header row must name the columns column, start and length"},
      {"column,start\na,1\n", 1, "the header row must name the columns column, start and length"},
      {"column, start,length\n", 1, "the header row must name the columns column, start and length"},
      {"column,start,length\na,1,2\nb,x,2\n", 3, "the start is not a whole number"},
      {"column,start,length\na,1,2\nb,3,-2\n", 3, "the length is not a whole number"},
      {"column,start,length\na,+1,2\n", 2, "the start is not a whole number"},
      {"column,start,length\na,,2\n", 2, "the start is not a whole number"},
      {"column,start,length\na,1 2,2\n", 2, "the start is not a whole number"},
      {"column,start,length\na,2147483648,2\n", 2, "the start is larger than 2147483647"},
      {"column,start,length\na,1,99999999999999999999\n", 2, "the length is larger than 2147483647"},
      {"column,start,length\na,1\n", 2, "the row has no length"},
      {"start,length,column\n1,2\n", 2, "the row has no column"},
      {"column,start,length\na,1,2\nb,0,2\n", 3, "the start is 0, but the first start, 1, counts from 1"},
      // Quotes out of place, counted on the line where the row begins.
      {"column,start,length\n\"a\nb\",1,2\n\"c,1,2\n", 4, "a quote is not closed"},
      {"column,start,length\n\"a\"x,1,2\n", 2, "text follows a closing quote"},
      {"column,start,length\na\"b,1,2\n", 2, "a quote stands inside a cell that is not quoted"},
      {"column,start,length\na,1,2\nb,2,2\nc,3,3\n", 4, "more than 2 fields"},
  };
  for (auto &c : cases) {
    std::vector<SchemaField> fields;
    SchemaError error;
    EXPECT_FALSE(ParseSchema(c.text.data(), c.text.size(), 2, &fields, &error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_EQ(error.why, c.why) << c.text;
  }
}

}  // namespace
