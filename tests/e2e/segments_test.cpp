// Records of several segments: each read with its own REDEFINES
// alternative, told apart by a field of the common part.
#include <string>
#include <vector>

#include "e2e.h"
#include "ebcdic.h"

namespace {

// A type byte, a 6-byte body that is text (T) or a packed amount and a
// code (P), and a tail that every record has.
const std::string kCopybook =
    "       01 REC.\n"
    "         05 REC-TYPE PIC X.\n"
    "         05 BODY-T.\n"
    "           10 NAME PIC X(6).\n"
    "         05 BODY-P REDEFINES BODY-T.\n"
    "           10 AMT PIC S9(5)V99 COMP-3.\n"
    "           10 CODE PIC X(2).\n"
    "         05 TAIL PIC X(2).\n";

struct Rec {
  char type;
  std::string name;  // T: 6 characters
  long long amt;     // P: hundredths
  std::string code;  // P: 2 characters
  std::string tail;  // 2 characters
};

// Code page 037 of the letters, digits and blank the records use.
std::string To037(const std::string &ascii) {
  std::string out;
  for (char c : ascii) {
    if (c == ' ') out += (char)0x40;
    else if (c >= '0' && c <= '9') out += (char)(0xF0 + (c - '0'));
    else if (c >= 'A' && c <= 'I') out += (char)(0xC1 + (c - 'A'));
    else if (c >= 'J' && c <= 'R') out += (char)(0xD1 + (c - 'J'));
    else out += (char)(0xE2 + (c - 'S'));  // S to Z
  }
  return out;
}

// The record's bytes as IBM stores them, text in ASCII or code page 037.
std::string Encode(const Rec &r, bool ebcdic) {
  auto text = [&](const std::string &t) { return ebcdic ? To037(t) : t; };
  ebcdic::Gen g(7);
  std::string body = r.type == 'P' ? ebcdic::Packed(r.amt, 7, true, g) + text(r.code) : text(r.name);
  return text(std::string(1, r.type)) + body + text(r.tail);
}

// What the CSV line of a record holds: the common fields, then BODY-T's,
// then BODY-P's; those of the other segment empty.
std::string Line(const Rec &r) {
  std::string line = std::string(1, r.type) + "," + r.tail + ",";
  if (r.type == 'T') return line + r.name + ",,";
  return line + "," + ebcdic::Decimal(r.amt, 2) + "," + r.code;
}

const std::vector<Rec> kRecs = {
    {'T', "ALICE ", 0, "", "ZZ"}, {'P', "", -1234567, "AB", "YY"}, {'X', "OTHERS", 0, "", "WW"},
    {'P', "", 0, "CD", "VV"},     {'T', "BOB   ", 0, "", "UU"},    {'Q', "QUIET ", 0, "", "TT"},
};

class Segments : public E2E {
 protected:
  Ran Run(const std::vector<Rec> &recs, bool ebcdic, const std::vector<std::string> &opts) {
    std::string in;
    for (const Rec &r : recs) in += Encode(r, ebcdic);
    s.write("s.cpy", kCopybook);
    s.write("in.dat", in);
    std::vector<std::string> args = {"--copybook", "s.cpy", "--input", "in.dat", "--output", "out.csv", "--csv",
                                     "--lf", "-s", "--segment-field", "rec-type"};
    if (ebcdic) args.insert(args.end(), {"--code-page", "037"});
    args.insert(args.end(), opts.begin(), opts.end());
    return Quarnel(args);
  }
};

std::string Grouped(unsigned long long n) {
  std::string d = std::to_string(n), out;
  for (size_t i = 0; i < d.size(); ++i) out += (i && (d.size() - i) % 3 == 0 ? "," : "") + d.substr(i, 1);
  return out;
}

std::string OtherLine(unsigned long long n) {
  return Grouped(n) + (n == 1 ? " record" : " records") + " of other segments\n";
}

TEST_F(Segments, EachRecordFillsItsOwnGroup) {
  for (bool ebcdic : {false, true}) {
    SCOPED_TRACE(ebcdic ? "EBCDIC" : "ASCII");
    Ran r = Run(kRecs, ebcdic, {"--header", "--segment", "T=BODY-T", "--segment", "P=body-p"});
    std::string want = "REC-TYPE,TAIL,NAME,AMT,CODE\n";
    for (const Rec &rec : kRecs)
      if (rec.type == 'T' || rec.type == 'P') want += Line(rec) + "\n";
    EXPECT_RAN(r, 0, TITLE + Summary(kRecs.size()) + OtherLine(2) + CLOSING, "");
    EXPECT_EQ(s.read("out.csv"), want);
  }
}

// A value alone reads its records as the copybook is written: the
// alternative's fields stay columns of their own, empty there.
TEST_F(Segments, ValueAloneKeepsTheLayoutAsWritten) {
  Ran r = Run(kRecs, true, {"--header", "--segment", "T", "--segment", "P=BODY-P", "--segment", "Q"});
  std::string want = "REC-TYPE,NAME,TAIL,AMT,CODE\n";
  for (const Rec &rec : kRecs) {
    if (rec.type == 'P') want += "P,," + rec.tail + "," + ebcdic::Decimal(rec.amt, 2) + "," + rec.code + "\n";
    if (rec.type == 'T' || rec.type == 'Q') want += std::string(1, rec.type) + "," + rec.name + "," + rec.tail + ",,\n";
  }
  EXPECT_RAN(r, 0, TITLE + Summary(kRecs.size()) + OtherLine(1) + CLOSING, "");
  EXPECT_EQ(s.read("out.csv"), want);
}

// Threads give the bytes and the count of one thread.
TEST_F(Segments, ThreadsGiveWhatOneGives) {
  std::vector<Rec> recs;
  ebcdic::Gen g(11);
  unsigned long long others = 0;
  std::string want;
  for (int i = 0; i < 400000; ++i) {
    const Rec &base = kRecs[g.Below(kRecs.size())];
    Rec rec = base;
    if (rec.type == 'P') rec.amt = g.Value(-9999999, 9999999);
    recs.push_back(rec);
    if (rec.type == 'T' || rec.type == 'P')
      want += Line(rec) + "\n";
    else
      ++others;
  }
  for (const char *jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    Ran r = Run(recs, true, {"--jobs", jobs, "--segment", "T=BODY-T", "--segment", "P=BODY-P"});
    EXPECT_RAN(r, 0, TITLE + Summary(recs.size()) + OtherLine(others) + CLOSING, "");
    EXPECT_EQ(s.read("out.csv"), want);
  }
}

std::string NoAlternative(const std::string &group) {
  return "Option --segment T=" + group + ": COPYBOOK FILE s.cpy has no REDEFINES alternative named " + group + ".\n";
}

TEST_F(Segments, WhatCannotBeReadIsRefused) {
  struct {
    std::vector<std::string> opts;
    std::string out, err;
  } cases[] = {
      {{"--segment", "T=NAME"}, NoAlternative("NAME"), ""},
      {{"--segment", "T=TAIL"}, NoAlternative("TAIL"), ""},
      {{"--segment", "T=REC"}, NoAlternative("REC"), ""},
      {{"--segment", "T=BODY-X"}, NoAlternative("BODY-X"), ""},
      {{"--segment", "T", "--segment", "T=BODY-T"}, "Option --segment takes value T twice; give each value once.\n", ""},
      {{"--segment-field", "NOPE", "--segment", "T"},
       "Option --segment-field: COPYBOOK FILE s.cpy has no field NOPE outside its REDEFINES alternatives.\n", ""},
      {{"--segment-field", "AMT", "--segment", "T"},
       "Option --segment-field: COPYBOOK FILE s.cpy has no field AMT outside its REDEFINES alternatives.\n", ""},
      {{"--segment-field", "NAME", "--segment", "T=BODY-P"},
       "Option --segment-field: field NAME stands inside a group a --segment names; it must stand outside them all.\n", ""},
      {{"--segment", "T", "--fields", "NAME"}, "", "Option --segment cannot go with --fields\n"},
      {{"--segment", "T="}, "", "Option --segment needs VALUE or VALUE=GROUP, not T=\n"},
      {{}, "", "Option --segment-field needs --segment\n"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.opts.empty() ? "" : c.opts.back());
    s.write("out.csv", "precious\n");
    Ran r = Run(kRecs, false, c.opts);
    if (c.out.empty())
      EXPECT_RAN(r, 2, "", c.err + CLOSING);
    else
      EXPECT_RAN(r, 2, Refused(c.out), "");
    EXPECT_EQ(s.read("out.csv"), "precious\n");
  }
  // Without the field, or the copybook, nothing tells the segments.
  Ran r = Quarnel({"--copybook", "s.cpy", "--input", "in.dat", "--output", "out.csv", "--segment", "T"});
  EXPECT_RAN(r, 2, "", "Option --segment needs --segment-field\n" + CLOSING);
  r = Job("1,2\n", "AB\r\n", {"--segment-field", "X", "--segment", "T"});
  EXPECT_RAN(r, 2, "", "Option --segment-field needs --copybook\n" + CLOSING);
  s.write("o.cpy",
          "       01 R.\n         05 N PIC 9.\n         05 T PIC X.\n"
          "         05 I PIC X OCCURS 1 TO 3 DEPENDING ON N.\n");
  r = Quarnel(
      {"--copybook", "o.cpy", "--input", "in.dat", "--output", "out.csv", "--segment-field", "T", "--segment", "A"});
  EXPECT_RAN(r, 2,
             Refused("Option --segment cannot read COPYBOOK FILE o.cpy, whose tables depend on counts in the record "
                     "(OCCURS DEPENDING ON).\n"),
             "");
}

}  // namespace
