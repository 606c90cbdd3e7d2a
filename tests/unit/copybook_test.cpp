#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "layout/copybook.h"

using namespace qrn;

namespace {

// Lines of a copybook in the card layout: six columns of sequence number,
// an indicator column, then the text.
std::string Card(std::initializer_list<std::string> lines) {
  std::string text;
  int seq = 100;
  for (const std::string &l : lines) {
    text += std::to_string(seq) + "000 " + l + "\n";
    seq += 1;
  }
  return text;
}

// A field in a few characters: NAME@offset+length, then for a number its
// kind (Z, P, B, F, E), digits, scale, S when signed and the sign's place.
std::string Show(const CopyField &f) {
  std::string s = f.name + "@" + std::to_string(f.offset) + "+" + std::to_string(f.length);
  if (!f.number) return s;
  const decode::NumFormat &n = f.num;
  s += n.kind == decode::NumKind::kZoned    ? " Z"
       : n.kind == decode::NumKind::kPacked ? " P"
       : n.kind == decode::NumKind::kFloat  ? " F"
       : n.kind == decode::NumKind::kEdited ? " E"
                                             : " B";
  s += std::to_string(n.digits) + "." + std::to_string(n.scale);
  if (n.is_signed) s += "S";
  const char *signs[] = {"", "t", "l", "ts", "ls"};
  s += signs[(int)n.sign];
  return s;
}

// The line padded with blanks to the end of column 72.
std::string ToColumn72(std::string line) {
  line.resize(72, ' ');
  return line;
}

std::string Parse(const std::string &text, long long *length = nullptr, size_t max_fields = 10000) {
  Copybook book;
  CopyError err;
  if (!ParseCopybook(text.data(), text.size(), CopyFormat::kFixed, max_fields, &book, &err))
    return "line " + std::to_string(err.line) + ": " + err.why;
  std::string s;
  for (const CopyField &f : book.fields) {
    if (!s.empty()) s += " ";
    s += Show(f);
  }
  if (length) *length = book.length;
  return s;
}

struct Layout {
  std::string text;
  std::string fields;
  long long length;
};

void ExpectLayouts(const std::vector<Layout> &cases) {
  for (const Layout &c : cases) {
    long long length = -1;
    EXPECT_EQ(Parse(c.text, &length), c.fields) << c.text;
    EXPECT_EQ(length, c.length) << c.text;
  }
}

// Pictures: digits, repeat counts, V, S, P and edited text.
TEST(Copybook, Pictures) {
  ExpectLayouts({
      // Levels, groups, text and display numbers.
      {Card({"01  CUST-REC.", "    05 CUST-ID      PIC 9(6).", "    05 CUST-NAME    PIC X(20).",
             "    05 FLAG         PIC A."}),
       "CUST-ID@0+6 Z6.0 CUST-NAME@6+20 FLAG@26+1", 27},
      // Repeat counts, V, S and the default trailing overpunch.
      {Card({"01 R.", "   05 BAL PIC S9(7)V99.", "   05 RATE PIC V999.", "   05 N PIC 999V9."}),
       "BAL@0+9 Z9.2St RATE@9+3 Z3.3 N@12+4 Z4.1", 16},
      // P on the right and on the left.
      {Card({"01 R.", "   05 BIG PIC 99PPP.", "   05 TINY PIC PP99.", "   05 TINY2 PIC SVPP9."}),
       "BIG@0+2 Z2.-3 TINY@2+2 Z2.4 TINY2@4+1 Z1.3St", 5},
      // Edited pictures are numbers of their width: 9, Z, * and a floating
      // string's symbols but its first hold digits; with X or A, text.
      {Card({"01 R.", "   05 AMT PIC ZZ,ZZ9.99CR.", "   05 DT PIC 99/99/99.", "   05 S PIC $***9.", "   05 M PIC X(2)9(3)."}),
       "AMT@0+11 E7.2S DT@11+8 E6.0 S@19+5 E4.0 M@24+5", 29},
      {Card({"01 R.", "   05 A PIC S9(3).99.", "   05 B PIC 9(8)+.", "   05 C PIC Z(8)-.", "   05 D PIC -9(4).99."}),
       "A@0+6 E5.2S B@6+9 E8.0S C@15+9 E8.0S D@24+8 E6.2S", 32},
      {Card({"01 R.", "   05 A PIC $$,$$9.99.", "   05 B PIC +++9.", "   05 C PIC 99B99.", "   05 D PIC 9(3)000.",
             "   05 E PIC ZZ9V99.", "   05 F PIC $$$.$$DB.", "   05 G PIC B(3)."}),
       "A@0+9 E6.2 B@9+4 E3.0S C@13+5 E4.0 D@18+6 E3.0 E@24+5 E5.2 F@29+8 E4.2S G@37+3", 40},
  });
}

// USAGE and SIGN, on an item or its group.
TEST(Copybook, Usages) {
  ExpectLayouts({
      // Packed: half a byte a digit and one for the sign.
      {Card({"01 R.", "   05 A PIC S9(7)V99 COMP-3.", "   05 B PIC 9(4) USAGE IS PACKED-DECIMAL.",
             "   05 C PIC S9 COMPUTATIONAL-3."}),
       "A@0+5 P9.2S B@5+3 P4.0 C@8+1 P1.0S", 9},
      // Binary: 2, 4 or 8 bytes by the digits; COMP-5 is one of them.
      {Card({"01 R.", "   05 H PIC S9(4) COMP.", "   05 F PIC 9(5) COMP-4.", "   05 D PIC S9(18) BINARY.",
             "   05 U PIC 9(9) COMP-5.", "   05 W PIC 9(4) USAGE COMPUTATIONAL."}),
       "H@0+2 B4.0S F@2+4 B5.0 D@6+8 B18.0S U@14+4 B9.0 W@18+2 B4.0", 20},
      // SIGN clauses; SEPARATE takes a byte of its own.
      {Card({"01 R.", "   05 A PIC S999 SIGN LEADING.", "   05 B PIC S999 SIGN IS TRAILING SEPARATE CHARACTER.",
             "   05 C PIC S99 LEADING SEPARATE.", "   05 D PIC S99 SIGN TRAILING."}),
       "A@0+3 Z3.0Sl B@3+4 Z3.0Sts C@7+3 Z2.0Sls D@10+2 Z2.0St", 12},
      // A group's USAGE and SIGN hold for what it holds.
      {Card({"01 R.", "   05 G USAGE COMP-3.", "      10 A PIC S9(3).", "      10 B PIC 9(5).", "   05 H SIGN LEADING.",
             "      10 C PIC S99.", "      10 D PIC S99 SIGN TRAILING SEPARATE."}),
       "A@0+2 P3.0S B@2+3 P5.0 C@5+2 Z2.0Sl D@7+3 Z2.0Sts", 10},
      // COMP-1 and COMP-2: four and eight bytes, no PICTURE, from a group too.
      {Card({"01 R.", "   05 A COMP-1.", "   05 B USAGE IS COMPUTATIONAL-2.", "   05 G USAGE COMP-2.",
             "      10 C OCCURS 2.", "   05 D PIC X."}),
       "A@0+4 F0.0S B@4+8 F0.0S C_1@12+8 F0.0S C_2@20+8 F0.0S D@28+1", 29},
      // DISPLAY said, on the item or above the group, takes the group's SIGN too.
      {Card({"01 R USAGE DISPLAY.", "   05 G SIGN LEADING SEPARATE.", "      10 A PIC S9(3) DISPLAY.",
             "      10 B PIC S9 USAGE IS DISPLAY.", "      10 C PIC X(2)."}),
       "A@0+4 Z3.0Sls B@4+2 Z1.0Sls C@6+2", 8},
  });
}

// What places the items: FILLER, REDEFINES, OCCURS, levels 88, 77 and 01.
TEST(Copybook, Structure) {
  ExpectLayouts({
      // FILLER and unnamed items: skipped, their bytes counted.
      {Card({"01 R.", "   05 FILLER PIC X(4).", "   05 A PIC X.", "   05 PIC X(3).", "   05 B PIC 9."}),
       "A@4+1 B@8+1 Z1.0", 9},
      // REDEFINES: the first definition is used, the area as long as the longest.
      {Card({"01 R.", "   05 A PIC X(4).", "   05 B REDEFINES A PIC 9(4).", "   05 C REDEFINES A.",
             "      10 C1 PIC X(2).", "      10 C2 PIC X(6).", "   05 D PIC X."}),
       "A@0+4 D@8+1", 9},
      // It names the item just before it, or the one that item redefines, in any case.
      {Card({"01 R.", "   05 A PIC X(4).", "   05 B REDEFINES a PIC 9(2).", "   05 C redefines B PIC X.",
             "   05 D REDEFINES A PIC X(3).", "   05 E PIC X."}),
       "A@0+4 E@4+1", 5},
      {Card({"   05 A PIC X(2).", "   05 B REDEFINES A.", "      10 B1 PIC X.", "   05 C PIC X."}), "A@0+2 C@2+1", 3},
      // Fixed OCCURS, flattened; nested occurrences name outer first.
      {Card({"01 R.", "   05 T OCCURS 2 TIMES.", "      10 K PIC X.", "      10 V PIC 9 OCCURS 2.",
             "   05 E PIC X OCCURS 3 INDEXED BY IX."}),
       "K_1@0+1 V_1_1@1+1 Z1.0 V_1_2@2+1 Z1.0 K_2@3+1 V_2_1@4+1 Z1.0 V_2_2@5+1 Z1.0 E_1@6+1 E_2@7+1 E_3@8+1", 9},
      {Card({"01 R.", "   05 T OCCURS 2 ASCENDING KEY IS K.", "      10 K PIC XX."}), "K_1@0+2 K_2@2+2", 4},
      // 88-levels and VALUE clauses say nothing of the layout.
      {Card({"01 R.", "   05 ST PIC X VALUE 'A'.", "      88 ACTIVE VALUE 'A' 'B' THRU 'D'.",
             "      88 GONE VALUES ARE 'X', 'Y'.", "   05 N PIC 9(3) VALUE ZERO.", "   05 Q PIC X(5) VALUE 'A. B'."}),
       "ST@0+1 N@1+3 Z3.0 Q@4+5", 9},
      // Copybooks often start below 01: the items then follow each other.
      {Card({"05 A PIC X(3).", "05 B.", "   10 C PIC 9(2) COMP.", "05 D PIC X."}), "A@0+3 C@3+2 B2.0 D@5+1", 6},
      // Several records describe one area: the first is used.
      {Card({"01 R1.", "   05 A PIC X(4).", "01 R2.", "   05 B PIC X(8)."}), "A@0+4", 8},
      // Level 77 stands alone.
      {Card({"77 A PIC X(2)."}), "A@0+2", 2},
      // Beside a record, it is no part of it.
      {Card({"77 A PIC X(2).", "01 R.", "   05 B PIC X.", "77 C PIC X(9)."}), "B@0+1", 1},
  });
}

// A table whose count a field gives takes, as declared, the room of its
// most items; the clauses of OCCURS in any order.
TEST(Copybook, DependingOn) {
  const std::string fields = "N@0+1 Z1.0 T_1@1+1 T_2@2+1 T_3@3+1 E@4+1";
  ExpectLayouts({
      {Card({"01 R.", "   05 N PIC 9.", "   05 T PIC X OCCURS 1 TO 3 TIMES DEPENDING ON N.", "   05 E PIC X."}), fields, 5},
      {Card({"01 R.", "   05 N PIC 9.", "   05 T OCCURS 3 DEPENDING N INDEXED BY I PIC X.", "   05 E PIC X."}), fields, 5},
      {Card({"01 R.", "   05 N PIC 9.", "   05 T PIC X OCCURS 0 TO 3 INDEXED BY I ASCENDING KEY IS T",
             "      DEPENDING ON n OF r.", "   05 E PIC X."}),
       fields, 5},
  });
  // What the pass over a record walks: N stands where it always does, the
  // table varies, and E after it.
  std::string text = Card({"01 R.", "   05 N PIC 9.", "   05 T PIC X OCCURS 1 TO 3 DEPENDING ON N.", "   05 E PIC X."});
  Copybook book;
  CopyError err;
  ASSERT_TRUE(ParseCopybook(text.data(), text.size(), CopyFormat::kFixed, 10000, &book, &err)) << err.why;
  const Occurs &o = book.occurs;
  EXPECT_EQ(o.fixed, 1);
  EXPECT_EQ(o.counts, std::vector<int>{0});
  ASSERT_EQ(o.top_end, 1u);  // the record, which varies
  const OccursNode &rec = o.nodes[0];
  ASSERT_TRUE(rec.item);
  ASSERT_EQ(rec.end - rec.child, 3u);  // N, the table, E
  const OccursNode &t = o.nodes[rec.child + 1];
  EXPECT_TRUE(t.item && t.counted);
  EXPECT_EQ(t.first, 1);
  EXPECT_EQ(t.least, 1u);
  EXPECT_EQ(t.times, 3u);
  EXPECT_EQ(t.size, 1);
  EXPECT_EQ(t.count_depth, 0);
  EXPECT_EQ(t.count, 0);
  // Without counts, nothing to walk.
  text = Card({"01 R.", "   05 T PIC X OCCURS 3."});
  ASSERT_TRUE(ParseCopybook(text.data(), text.size(), CopyFormat::kFixed, 10000, &book, &err)) << err.why;
  EXPECT_TRUE(book.occurs.nodes.empty());
}

// The tree is kept beside the fields: groups, occurrences and where each
// item begins in its group.
TEST(Copybook, KeepsItsTree) {
  std::string text = Card({"01 R.", "   05 T OCCURS 2.", "      10 K PIC X.", "      10 N PIC S9(3) COMP-3.",
                           "   05 E PIC X(3)."});
  Copybook book;
  CopyError err;
  ASSERT_TRUE(ParseCopybook(text.data(), text.size(), CopyFormat::kFixed, 10000, &book, &err)) << err.why;
  auto name = [&](uint32_t i) { return book.names.substr(book.items[i].name_at, book.items[i].name_len); };
  // Each item's children, as "NAME start+size*occurs", depth first.
  std::function<std::string(uint32_t)> show = [&](uint32_t i) {
    const Item &item = book.items[i];
    std::string s = name(i) + " " + std::to_string(item.start) + "+" + std::to_string(item.size) + "*" +
                    std::to_string(item.occurs);
    for (uint32_t c = item.child; c != 0; c = book.items[c].next) s += " (" + show(c) + ")";
    return s;
  };
  ASSERT_NE(book.items[0].child, 0u);
  EXPECT_EQ(show(book.items[0].child), "R 0+9*1 (T 0+3*2 (K 0+1*1) (N 1+2*1)) (E 6+3*1)");
  EXPECT_EQ(book.length, 9);
}

// How the text is laid out: card columns, comments, tabs, case, names.
TEST(Copybook, Source) {
  struct {
    std::string text;
    std::string fields;
  } cases[] = {
      // Columns 1-6 and 73-80 are not read, whatever stands there.
      {"ABCDEF 01 R.\n" + ToColumn72("XXXXXX     05 A PIC X(2).") + "IDENTIFY\n", "A@0+2"},
      {"000100 01 R.\n" + ToColumn72("000200     05 A PIC X(2).") + "05 B PIC X.\n", "A@0+2"},
      // A * or / in column 7 makes a comment, anywhere else it is text.
      {"000100 01 R.\n000200*    05 A PIC X(2).\n000300/    05 B PIC X(2).\n000400     05 C PIC X.\n", "C@0+1"},
      // Tabs go to the next stop of eight columns.
      {"\t01 R.\n\t    05 A PIC X.\n\t\t05\tB\tPIC\t9(2).\n", "A@0+1 B@1+2 Z2.0"},
      // Lower case, names of digits and hyphens, CR LF line ends.
      {"       01 r.\r\n           05 cust-2nd-id pic s9(3) comp-3.\r\n           05 9x pic x.\r\n",
       "cust-2nd-id@0+2 P3.0S 9x@2+1"},
      // An entry may run over several lines, several entries share one.
      {"       01 R. 05 A\n              PIC\n         X(2). 05 B PIC 9.\n", "A@0+2 B@2+1 Z1.0"},
      // Separator commas and semicolons; EJECT and SKIP lines.
      {"       01 R.\n       EJECT\n           05 A, PIC X(2); VALUE SPACES.\n       SKIP1\n", "A@0+2"},
      // Short lines, an empty line, a line of blanks.
      {"\n   \n       01 R.\n    \n           05 A PIC X.\n", "A@0+1"},
  };
  for (auto &c : cases) EXPECT_EQ(Parse(c.text), c.fields) << c.text;
}

// What is not supported is refused with its line and what it is.
TEST(Copybook, Refused) {
  struct {
    std::string text;
    std::string error;
  } cases[] = {
      {Card({"01 R.", "   05 N PIC 9.", "   05 T PIC X OCCURS 1 TO 5 DEPENDING ON N OF S."}),
       "line 3: DEPENDING ON N OF S, but no item N OF S stands before the table"},
      {Card({"01 R.", "   05 N PIC 9.", "   05 T PIC X OCCURS 1 TO 5 DEPENDING ON iN INDEXED BY I."}),
       "line 3: DEPENDING ON iN, but no item iN stands before the table"},
      {Card({"01 R.", "   05 N PIC 9.", "   05 T PIC X OCCURS 5 TO 1 DEPENDING ON N."}),
       "line 3: OCCURS 5 TO 1 has more for its fewest than its most"},
      {Card({"01 R.", "   05 A PIC S9(4) COMP SYNC."}), "line 2: SYNC is not supported"},
      {Card({"01 R.", "   05 A PIC S9(4) COMP SYNCHRONIZED LEFT."}), "line 2: SYNC is not supported"},
      {Card({"01 R.", "   05 A PIC S9(4) COMP-1."}), "line 2: a COMP-1 or COMP-2 field takes no PICTURE"},
      {Card({"01 R.", "   05 G COMP-2.", "      10 A PIC 9."}), "line 3: a COMP-1 or COMP-2 field takes no PICTURE"},
      {Card({"01 R.", "   05 A COMP-1 SIGN LEADING."}), "line 2: SIGN needs a signed DISPLAY number"},
      {Card({"01 R.", "   05 A PIC N(10)."}), "line 2: PIC N (DBCS) is not supported"},
      {Card({"01 R.", "   05 A PIC G(4)."}), "line 2: PIC G (DBCS) is not supported"},
      {Card({"01 R.", "   05 A PIC X.", "66 B RENAMES A."}), "line 3: RENAMES is not supported"},
      {Card({"01 R.", "   05 A PIC X(2).", "   05 B PIC X", "   05 C PIC X."}), "line 3: 05 is not a clause this reads"},
      {Card({"01 R.", "   05 A PIC X(2)"}), "line 2: the entry has no period at its end"},
      {Card({"01 R.", "   05 A."}), "line 2: A has no PICTURE"},
      {Card({"01 R.", "   05 A PIC X.", "      10 B PIC X."}), "line 2: A has fields and a PICTURE"},
      {Card({"01 R.", "   05 A PIC X(2) COMP-3."}), "line 2: a COMP or COMP-3 field needs a numeric PICTURE"},
      {Card({"01 R.", "   05 A PIC ZZ9.99 COMP-3."}), "line 2: a COMP or COMP-3 field needs a numeric PICTURE"},
      {Card({"01 R.", "   05 A PIC ZZ9- SIGN LEADING."}), "line 2: SIGN cannot go with an edited PICTURE"},
      {Card({"01 R.", "   05 A PIC Z(32)."}), "line 2: a number of more than 31 digits is not supported"},
      {Card({"01 R.", "   05 A PIC Z9.9.9."}), "line 2: PICTURE Z9.9.9 is not a picture this reads"},
      {Card({"01 R.", "   05 A PIC ZZPP."}), "line 2: PICTURE ZZPP is not a picture this reads"},
      {Card({"01 R.", "   05 A PIC 9S.99."}), "line 2: PICTURE 9S.99 is not a picture this reads"},
      {Card({"01 R.", "   05 A PIC B(63)00Z."}),
       "line 2: PICTURE B(63)00Z inserts a 0 past its 64th character, which is not supported"},
      {Card({"01 R.", "   05 A PIC 9(19) COMP."}), "line 2: COMP of more than 18 digits is not supported"},
      {Card({"01 R.", "   05 A PIC 9(32) COMP-3."}), "line 2: COMP-3 of more than 31 digits is not supported"},
      {Card({"01 R.", "   05 A PIC 999 SIGN LEADING."}), "line 2: SIGN needs a signed DISPLAY number"},
      {Card({"01 R.", "   05 A PIC S999 COMP-3 SIGN LEADING."}), "line 2: SIGN needs a signed DISPLAY number"},
      {Card({"01 R.", "   05 A PIC X(0)."}), "line 2: PICTURE X(0) is not a picture this reads"},
      {Card({"01 R.", "   05 A PIC 9(3."}), "line 2: PICTURE 9(3 is not a picture this reads"},
      {Card({"01 R.", "   05 A PIC 9V9V9."}), "line 2: PICTURE 9V9V9 is not a picture this reads"},
      {Card({"01 R.", "   05 A PIC 9S9."}), "line 2: PICTURE 9S9 is not a picture this reads"},
      {Card({"01 R.", "   05 A PIC 9P9."}), "line 2: PICTURE 9P9 is not a picture this reads"},
      {Card({"01 R.", "   05 A PIC SX(3)."}), "line 2: PICTURE SX(3) is not a picture this reads"},
      {Card({"01 R.", "   05 A PIC 9(3)E99."}), "line 2: PICTURE 9(3)E99 is not supported"},
      {Card({"01 R.", "   05 A PIC X OCCURS 0."}), "line 2: OCCURS needs a number of times"},
      {Card({"01 R.", "   05 A REDEFINES B PIC X."}),
       "line 2: REDEFINES B stands first in its group, with nothing before it to redefine"},
      {Card({"05 A REDEFINES B PIC X."}), "line 1: REDEFINES B stands first in its group, with nothing before it to redefine"},
      {Card({"01 R.", "   05 A PIC X.", "01 S REDEFINES A."}), "line 3: REDEFINES A, but the item before it at level 01 is R"},
      {Card({"01 R.", "   05 A PIC X JUNK."}), "line 2: JUNK is not a clause this reads"},
      {Card({"01 R.", "   05 A PIC X USAGE INDEX."}), "line 2: INDEX is not supported"},
      {Card({"01 R.", "   05 A PIC X USAGE NATIONAL."}), "line 2: NATIONAL is not supported"},
      {Card({"01 R.", "   50 A PIC X."}), "line 2: level 50 is not a level number"},
      {Card({"01 R.", "   A PIC X."}), "line 2: a level number was expected, not A"},
      {Card({"01 R.", "   05 A$B PIC X."}), "line 2: A$B is not a data name"},
      {Card({"01 R."}), "line 1: R has no PICTURE"},
      {Card({"01 R.", "   05 FILLER PIC X(3).", "   05 PIC 9."}), "line 1: the copybook describes no fields"},
      {Card({"01 R.", std::string("   05 A PIC \0\0.", 15)}), std::string("line 2: PICTURE \0\0 is not supported", 35)},
      {"", "line 1: the copybook describes no fields"},
      // Lines are counted as they end: a line feed, returns and a feed, a return alone.
      {"       01 R.\r\r\n\r\r           05 A PIC X JUNK.\n", "line 4: JUNK is not a clause this reads"},
      {"\xEF\xBB\xBF       01 R.\r           05 A PIC X JUNK.\r", "line 2: JUNK is not a clause this reads"},
      {"000100* nothing\n", "line 1: the copybook describes no fields"},
      {Card({"01 R.", "   05 A PIC X(999999999).", "   05 B PIC X(999999999).", "   05 C PIC X(999999999)."}),
       "line 4: the record is longer than 2147483647 bytes"},
      {Card({"01 R.", "   05 T OCCURS 100000.", "      10 A PIC X OCCURS 100000."}),
       "line 2: the record is longer than 2147483647 bytes"},
  };
  for (auto &c : cases) EXPECT_EQ(Parse(c.text), c.error) << c.text;
}

// Counts and levels are measured in digits before their value is taken:
// leading zeros count against the width.
TEST(Copybook, NumberWidths) {
  struct {
    std::string text;
    std::string want;  // the refusal, or the fields of one accepted
  } cases[] = {
      {Card({"01 R.", "   05 A PIC X(00000000001)."}), "line 2: PICTURE X(00000000001) is not a picture this reads"},
      {Card({"01 R.", "   05 A PIC X(1000000001)."}), "line 2: PICTURE X(1000000001) is not a picture this reads"},
      {Card({"01 R.", "   05 A PIC X OCCURS 00000000002."}), "line 2: OCCURS needs a number of times"},
      {Card({"01 R.", "   005 A PIC X."}), "line 2: a level number was expected, not 005"},
      {Card({"01 R.", "   05 A PIC X(0000000002)."}), "A@0+2"},
  };
  for (auto &c : cases) EXPECT_EQ(Parse(c.text), c.want) << c.text;
}

// Up to the limit of fields, and the line of the first field past it.
TEST(Copybook, FieldLimit) {
  struct {
    std::string text;
    size_t max;
    std::string result;
  } cases[] = {
      {Card({"01 R.", "   05 A PIC X OCCURS 3.", "   05 B PIC X."}), 4, "A_1@0+1 A_2@1+1 A_3@2+1 B@3+1"},
      {Card({"01 R.", "   05 A PIC X OCCURS 3.", "   05 B PIC X."}), 3, "line 3: more than 3 fields"},
      {Card({"01 R.", "   05 A PIC X OCCURS 3.", "   05 B PIC X."}), 2, "line 2: more than 2 fields"},
      {Card({"01 R.", "   05 F PIC X(9) OCCURS 5000.", "   05 T OCCURS 1000.", "      10 FILLER PIC X.",
             "      10 A PIC X(2) OCCURS 1000.", "   05 B PIC X."}),
       10000, "line 5: more than 10000 fields"},
  };
  for (auto &c : cases) EXPECT_EQ(Parse(c.text, nullptr, c.max), c.result) << c.text;

  // Ten thousand fields are held.
  std::string text = Card({"01 R.", "   05 T OCCURS 100.", "      10 FILLER PIC X.", "      10 A PIC 9 OCCURS 100."});
  Copybook book;
  CopyError err;
  ASSERT_TRUE(ParseCopybook(text.data(), text.size(), CopyFormat::kFixed, 10000, &book, &err)) << err.why;
  ASSERT_EQ(book.fields.size(), 10000u);
  EXPECT_EQ(book.fields.back().name, "A_100_100");
  EXPECT_EQ(book.fields.back().offset, 99 * 101 + 100);
  EXPECT_EQ(book.length, 10100);
}

}  // namespace
