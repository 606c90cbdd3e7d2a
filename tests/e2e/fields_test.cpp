// The fields' names: unique in every header, SQL identifiers with --names
// sql, and the fields --fields chooses by them.
#include <algorithm>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

class FieldNames : public E2E {
 protected:
  // The CSV lines of in.dat on standard output under the copybook.
  Ran Copy(const std::string &copybook, const std::string &input, const std::vector<std::string> &opts) {
    s.write("s.cpy", copybook);
    s.write("in.dat", input);
    std::vector<std::string> args = {"--copybook", "s.cpy", "--input", "in.dat", "--output", "-",
                                     "--csv", "--quiet", "--lf"};
    args.insert(args.end(), opts.begin(), opts.end());
    return Quarnel(args);
  }
};

// Entries on cards: the level's indent, then the rest.
std::string Cards(const std::vector<std::string> &entries) {
  std::string text;
  for (const std::string &e : entries) text += "       " + e + "\n";
  return text;
}

// Digits of a picture 9(n), in ASCII.
std::string Digits(unsigned long long v, int n) {
  std::string d = std::to_string(v);
  return std::string((size_t)n - d.size(), '0') + d;
}

// A COMP-3 number of the given digits as IBM stores it: two digits a byte,
// the sign in the last nibble (C plus, D minus), an odd count of digits
// filled with a leading zero.
std::string Packed(long long v, int digits) {
  std::string d = std::to_string(v < 0 ? -v : v);
  const size_t nibbles = (size_t)(digits / 2 * 2 + 1);
  d.insert(0, nibbles - d.size(), '0');
  std::string bytes;
  for (size_t i = 0; i + 1 < nibbles; i += 2) bytes += (char)(((d[i] - '0') << 4) | (d[i + 1] - '0'));
  bytes += (char)(((d[nibbles - 1] - '0') << 4) | (v < 0 ? 0xD : 0xC));
  return bytes;
}

// Names two entries share are told apart by the nearest group names that
// differ, an OCCURS suffix kept behind; what nothing tells apart, FILLER
// groups or two paths alike, is numbered.
TEST_F(FieldNames, CopybookNamesAreUnique) {
  struct {
    std::vector<std::string> entries;
    std::string header;
  } cases[] = {
      {{"01 R.", "  05 G1.", "    10 AMT PIC 9.", "  05 G2.", "    10 AMT PIC 9."}, "G1-AMT,G2-AMT"},
      {{"01 R.", "  05 G1.", "    10 AMT PIC 9 OCCURS 2.", "  05 G2.", "    10 AMT PIC 9 OCCURS 2."},
       "G1-AMT_1,G1-AMT_2,G2-AMT_1,G2-AMT_2"},
      {{"01 R.", "  05 G1 OCCURS 2.", "    10 AMT PIC 9.", "  05 G2.", "    10 AMT PIC 9 OCCURS 2."},
       "G1-AMT_1,G1-AMT_2,G2-AMT_1,G2-AMT_2"},
      // The nearest groups alike: the next group up tells them apart.
      {{"01 R.", "  05 A.", "    10 X.", "      15 AMT PIC 9.", "  05 B.", "    10 X.", "      15 AMT PIC 9."},
       "A-AMT,B-AMT"},
      {{"01 R.", "  05 A.", "    10 X OCCURS 2.", "      15 AMT PIC 9.", "      15 N PIC 9.", "  05 B.",
        "    10 X.", "      15 AMT PIC 9.", "  05 C.", "    10 Y.", "      15 AMT PIC 9."},
       "A-AMT_1,N_1,A-AMT_2,N_2,B-AMT,Y-AMT"},
      // COBOL names are one in either case.
      {{"01 R.", "  05 G1.", "    10 amt PIC 9.", "  05 G2.", "    10 AMT PIC 9."}, "G1-amt,G2-AMT"},
      // A name made so that another already has goes further up.
      {{"01 R.", "  05 G1.", "    10 AMT PIC 9.", "  05 G2.", "    10 AMT PIC 9.", "  05 G1-AMT PIC 9."},
       "R-AMT,G2-AMT,G1-AMT"},
      {{"01 R.", "  05 FILLER.", "    10 A PIC 9.", "  05 FILLER.", "    10 A PIC 9."}, "A,A_2"},
      {{"01 R.", "  05 G.", "    10 A PIC 9.", "  05 G.", "    10 A PIC 9.", "  05 A_2 PIC 9."}, "A,A_3,A_2"},
      {{"01 R.", "  05 AMT PIC 9 OCCURS 2.", "  05 AMT_1 PIC 9."}, "AMT_1,AMT_2,AMT_1_2"},
      // Names no other entry has stay as written.
      {{"01 R.", "  05 G1.", "    10 A PIC 9.", "  05 G2.", "    10 B PIC 9.", "    10 C PIC 9."}, "A,B,C"},
  };
  for (auto &c : cases) {
    const std::string copybook = Cards(c.entries);
    const size_t width = (size_t)std::count(c.header.begin(), c.header.end(), ',') + 1;
    SCOPED_TRACE(copybook);
    Ran r = Copy(copybook, std::string(width, '7'), {"--header"});
    std::string row = "7";
    for (size_t i = 1; i < width; ++i) row += ",7";
    EXPECT_RAN(r, 0, c.header + "\n" + row + "\n", "");
  }
}

// --names sql on every layout: lower case, _ for what is no identifier's
// (a UTF-8 character being one), _ before a leading digit; names that
// become one are numbered, and unnamed fields keep FIELDn.
TEST_F(FieldNames, SqlNamesOnEveryLayout) {
  s.write("in.txt", "ABCDEFGH\n");
  s.write("job.ctl", "in.txt\n-\n1,1,Customer name\n2,1,2nd-Code\n3,1,Gr\xC3\xB6\xC3\x9F" "e\n4,1\n"
                     "5,1,A-B\n6,1,a_b\n7,1,x.y\"z\n8,1,_ok9\n");
  const std::string want = "customer_name,_2nd_code,gr__e,FIELD4,a_b,a_b_2,x_y_z,_ok9\nA,B,C,D,E,F,G,H\n";
  Ran r = Quarnel({"job.ctl", "--csv", "--header", "--quiet", "--lf", "--names", "sql"});
  EXPECT_RAN(r, 0, want, "");
  s.write("s.csv", "column,start,length\nCustomer name,1,1\n2nd-Code,2,1\nGr\xC3\xB6\xC3\x9F" "e,3,1\n,4,1\n"
                   "A-B,5,1\na_b,6,1\n\"x.y\"\"z\",7,1\n_ok9,8,1\n");
  r = Quarnel({"--schema", "s.csv", "--input", "in.txt", "--output", "-", "--csv", "--header", "--quiet", "--lf",
               "--names=sql"});
  EXPECT_RAN(r, 0, want, "");
  // A schema's fields chosen by either form of their names.
  r = Quarnel({"--schema", "s.csv", "--input", "in.txt", "--output", "-", "--csv", "--header", "--quiet", "--lf",
               "--fields", "x_y_z,A_B_2,customer name"});
  EXPECT_RAN(r, 0, "\"x.y\"\"z\",a_b,Customer name\nG,F,A\n", "");
  const std::string copybook = Cards({"01 CUST-REC.", "  05 CUST-ID PIC 9(2).", "  05 2ND-ADDR PIC X.",
                                      "  05 G1.", "    10 AMT PIC 9 OCCURS 2.", "  05 G2.", "    10 AMT PIC 9."});
  r = Copy(copybook, "12X345", {"--header", "--names", "sql"});
  EXPECT_RAN(r, 0, "cust_id,_2nd_addr,g1_amt_1,g1_amt_2,g2_amt\n12,X,3,4,5\n", "");
  // Without the switch, the names as they were.
  r = Quarnel({"job.ctl", "--csv", "--header", "--quiet", "--lf"});
  EXPECT_RAN(r, 0, "Customer name,2nd-Code,Gr\xC3\xB6\xC3\x9F" "e,FIELD4,A-B,a_b,\"x.y\"\"z\",_ok9\nA,B,C,D,E,F,G,H\n",
             "");
}

const std::string kChosen = Cards({"01 REC.", "  05 CUST-ID PIC 9(3).", "  05 BAL.", "    10 WHOLE PIC 9(2).",
                                   "    10 CENTS PIC 9(2).", "  05 RAW PIC X(4).",
                                   "  05 AMT REDEFINES RAW PIC S9(7) COMP-3.", "  05 CODE PIC X(2)."});

// A group stands for its fields; the order is the one given; a REDEFINES
// alternative is decoded by its own picture; names are found in either
// form, in any case; the records keep the copybook's length.
TEST_F(FieldNames, FieldsChooseByName) {
  const long long amounts[] = {1234567, -42, 0};
  std::string input, amt_rows, both_rows;
  for (int i = 0; i < 3; ++i) {
    const std::string code = std::string(1, (char)('A' + i)) + "Z";
    input += Digits((unsigned long long)(100 + i), 3) + Digits((unsigned long long)(10 + i), 2) + "05" +
             Packed(amounts[i], 7) + code;
    amt_rows += code + "," + std::to_string(amounts[i]) + "\n";
    both_rows += std::to_string(10 + i) + ",5," + std::to_string(100 + i) + "\n";
  }
  struct {
    std::string fields, header, rows;
  } cases[] = {
      {"CODE,AMT", "CODE,AMT", amt_rows},
      {"code , amt", "CODE,AMT", amt_rows},
      {"BAL,CUST-ID", "WHOLE,CENTS,CUST-ID", both_rows},
      {"bal,cust_id", "WHOLE,CENTS,CUST-ID", both_rows},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.fields);
    Ran r = Copy(kChosen, input, {"--header", "--fields", c.fields});
    EXPECT_RAN(r, 0, c.header + "\n" + c.rows, "");
  }
  Ran r = Copy(kChosen, input, {"--header", "--names", "sql", "--fields", "AMT,whole"});
  std::string sql_rows;
  for (int i = 0; i < 3; ++i) sql_rows += std::to_string(amounts[i]) + "," + std::to_string(10 + i) + "\n";
  EXPECT_RAN(r, 0, "amt,whole\n" + sql_rows, "");
}

// An item that occurs stands for its occurrences, in the order they
// stand, whether its OCCURS is its own or a group's around it.
TEST_F(FieldNames, AnItemThatOccursStandsForItsFields) {
  const std::string copybook = Cards({"01 R.", "  05 X PIC X OCCURS 3.", "  05 T OCCURS 2.",
                                      "    10 AMT PIC 9 OCCURS 2.", "    10 CNT PIC X.", "  05 Y PIC X."});
  // X_1..X_3, then T's two occurrences of AMT_t_1, AMT_t_2, CNT_t, then Y.
  const std::string input = "abc" "12p" "34q" "z";
  struct {
    std::vector<std::string> opts;
    std::string out;
  } cases[] = {
      {{"--fields", "Y,X"}, "Y,X_1,X_2,X_3\nz,a,b,c\n"},
      {{"--fields", "amt"}, "AMT_1_1,AMT_1_2,AMT_2_1,AMT_2_2\n1,2,3,4\n"},
      {{"--fields", "CNT,x", "--names", "sql"}, "cnt_1,cnt_2,x_1,x_2,x_3\np,q,a,b,c\n"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.opts[1]);
    c.opts.push_back("--header");
    EXPECT_RAN(Copy(copybook, input, c.opts), 0, c.out, "");
  }
}

// The record's fields keep their names: an alternative's field, a later
// record's or a group that shares one is told apart, and is chosen so.
TEST_F(FieldNames, AlternativesYieldToTheRecord) {
  const std::string copybook = Cards({"01 R.", "  05 G1.", "    10 AMT PIC 9(2).", "  05 G2 REDEFINES G1.",
                                      "    10 AMT PIC X(2).", "  05 CODE PIC X.", "  05 X.", "    10 G1 PIC X.",
                                      "01 OTHER.", "  05 CODE PIC X(4)."});
  Ran r = Copy(copybook, "12XY", {"--header"});
  EXPECT_RAN(r, 0, "AMT,CODE,G1\n12,X,Y\n", "");
  r = Copy(copybook, "12XY", {"--header", "--fields", "G2-AMT,OTHER,G1,R-G1"});
  EXPECT_RAN(r, 0, "G2-AMT,OTHER-CODE,G1,AMT\n12,12XY,Y,12\n", "");
  // An alternative in a group of FILLER alone.
  const std::string hidden = Cards({"01 R.", "  05 G.", "    10 H.", "      15 FILLER PIC X.",
                                    "    10 K REDEFINES H PIC 9.", "  05 C PIC X."});
  r = Copy(hidden, "7Q", {"--fields", "K,C"});
  EXPECT_RAN(r, 0, "7,Q\n", "");
  // A name the header numbers is the record's field's when chosen too, also
  // where an alternative's name is that number: OCC-1 is occ_1 as the
  // first OCC is, and OCC-1-2 is the number it takes.
  const std::string numbered = Cards({"01 R.", "  05 OCC PIC X OCCURS 2.", "  05 OCC-1 PIC X.", "  05 ALT PIC X.",
                                      "  05 ALT2 REDEFINES ALT.", "    10 OCC-1-2 PIC X."});
  r = Copy(numbered, "abcd", {"--header", "--names", "sql"});
  EXPECT_RAN(r, 0, "occ_1,occ_2,occ_1_2,alt\na,b,c,d\n", "");
  r = Copy(numbered, "abcd", {"--header", "--names", "sql", "--fields", "occ_1_2,alt"});
  EXPECT_RAN(r, 0, "occ_1_2,alt\nc,d\n", "");
  r = Copy(numbered, "abcd", {"--header", "--names", "sql", "--fields", "occ_1_2_2"});
  EXPECT_RAN(r, 0, "occ_1_2_2\nd\n", "");
}

// A name that chooses nothing, or a field chosen twice, refuses the job
// before the output is touched, naming what may be given.
TEST_F(FieldNames, BadChoicesAreRefused) {
  s.write("s.cpy", kChosen);
  s.write("in.dat", std::string(13, '0'));
  s.write("job.ctl", "in.dat\nout.txt\n");
  s.write("out.txt", "precious\n");
  const std::string names = "CUST-ID, WHOLE, CENTS, RAW, CODE, AMT, REC, BAL";
  struct {
    std::string fields, message;
  } cases[] = {
      {"CUST-ID,BALANCE", "Option --fields: no field is named BALANCE. The names are\n" + names + "\n"},
      {"FILLER", "Option --fields: no field is named FILLER. The names are\n" + names + "\n"},
      {"CODE,code", "Option --fields takes field CODE twice; name each field once.\n"},
      {"BAL,CENTS", "Option --fields takes field CENTS twice; name each field once.\n"},
      {"CODE,,AMT", "Option --fields needs names separated by commas, not CODE,,AMT\n"},
      {"CODE,", "Option --fields needs names separated by commas, not CODE,\n"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.fields);
    Ran r = Quarnel({"job.ctl", "--copybook", "s.cpy", "--fields", c.fields, "-s"});
    EXPECT_RAN(r, 2, Refused(c.message), "");
    EXPECT_EQ(s.read("out.txt"), "precious\n");
  }
  Ran r = Quarnel({"job.ctl", "--copybook", "s.cpy", "--fields", "CODE", "--fields", "AMT"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "Option --fields is given twice: CODE and AMT; name one\n" + CLOSING);
  r = Quarnel({"job.ctl", "--copybook", "s.cpy", "--names", "cobol"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "Option --names needs sql, not cobol\n" + CLOSING);
  EXPECT_EQ(s.read("out.txt"), "precious\n");
}

// A control file's fields are chosen by their names, an unnamed one by the
// FIELDn --header gives it, and keep that name in the header.
TEST_F(FieldNames, ControlFileFieldsByName) {
  Ran r = Job("1,2,Code\n3,2\n5,3,Amount, USD\n", "ABCDEFGH\r\nabcdefgh\r\n",
              {"--csv", "--fields", "amount__usd,FIELD2,code", "--header", "-s"});
  EXPECT_RAN(r, 0, Done(2), "");
  EXPECT_EQ(s.read("out.txt"), "\"Amount, USD\",FIELD2,Code\r\nEFG,CD,AB\r\nefg,cd,ab\r\n");
  // Without a header the names still choose.
  r = Job("1,2,Code\n3,2\n5,3,Amount\n", "ABCDEFGH\r\n", {"--fields", "Amount,Code", "-s"});
  EXPECT_RAN(r, 0, Done(1), "");
  EXPECT_EQ(s.read("out.txt"), "EFGAB\r\n");
  r = Job("1,2,Code\n3,2\n", "ABCDEFGH\r\n", {"--fields", "Amount", "-s"});
  EXPECT_RAN(r, 2, Refused("Option --fields: no field is named Amount. The names are\nCode, FIELD2\n"), "");
  r = Job("", "ABC\r\n", {"--fields", "Code", "-s"});
  EXPECT_RAN(r, 2, Refused("Option --fields: no field is named Code; the layout has no fields.\n"), "");
  // A repeated name is written as it always was; --names sql numbers it,
  // letter case ignored.
  r = Job("1,1,Code\n2,1,code\n3,1,CODE\n", "ABC\r\n", {"--csv", "--header", "-s"});
  EXPECT_RAN(r, 0, Done(1), "");
  EXPECT_EQ(s.read("out.txt"), "Code,code,CODE\r\nA,B,C\r\n");
  r = Job("1,1,Code\n2,1,code\n3,1,CODE\n", "ABC\r\n", {"--csv", "--header", "--names", "sql", "-s"});
  EXPECT_RAN(r, 0, Done(1), "");
  EXPECT_EQ(s.read("out.txt"), "code,code_2,code_3\r\nA,B,C\r\n");
  // A long name is listed cut, where a character begins.
  const std::string longer = std::string(63, 'x') + "\xC3\xA9" + std::string(100, 'y');
  r = Job("1,2," + longer + "\n3,2\n", "ABCDEFGH\r\n", {"--fields", "Amount", "-s"});
  EXPECT_RAN(r, 2, Refused("Option --fields: no field is named Amount. The names are\n" + std::string(63, 'x') +
                           "..., FIELD2\n"), "");
}

// Choosing fields never changes how records are framed: a short record is
// still one, and the other fields' bytes are read past.
TEST_F(FieldNames, ChoosingKeepsTheRecords) {
  const std::string copybook = Cards({"01 R.", "  05 A PIC X(2).", "  05 B PIC 9(3).", "  05 C PIC X(5)."});
  Ran r = Copy(copybook, "ab123cdefgAB456CDEFG", {"--fields", "B"});
  EXPECT_RAN(r, 0, "123\n456\n", "");
  r = Copy(copybook, "ab123cdefgAB4", {"--fields", "A"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "ab\n");
  EXPECT_NE(r.err.find("Record 2 at byte 10 is 3 bytes; the copybook says 10"), std::string::npos) << r.err;
}

}  // namespace
