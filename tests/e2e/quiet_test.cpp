// --quiet: the records and nothing else on success; every refusal and
// failure told as without it, on the same streams, with the same status,
// only without the title.
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// Each option set runs twice on the same input, first with --quiet and then without it, so one
// flag is all that differs. Field 2,4 takes BCDE and IJKL.
TEST_F(E2E, QuietRunSaysNothing) {
  s.write("in.txt", "ABCDEFG\nHIJKLMN\n");
  s.write("job.ctl", "in.txt\nout.txt\n2,4\n");
  for (auto opts : {std::vector<std::string>{}, {"-s"}, {"-d", "-s"}, {"--csv", "--header"}}) {
    std::vector<std::string> args = {"job.ctl", "--quiet"};
    args.insert(args.end(), opts.begin(), opts.end());
    Ran quiet = Quarnel(args);
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_RAN(quiet, 0, "", "");
    // Kept before the second run writes out.txt again; read later, it would only be compared with
    // itself.
    const std::string written = s.read("out.txt");
    args.erase(args.begin() + 1);
    Ran loud = Quarnel(args);
    EXPECT_RAN(loud, 0, Done(2), "");
    EXPECT_EQ(s.read("out.txt"), written);  // the same records either way
  }
  // The options override both names in job.ctl, so the records go to standard output, where any
  // message would mix with them.
  std::string in = "abcdefg\n";
  Ran r = Quarnel({"--quiet", "job.ctl", "--input", "-", "--output", "-"}, &in);
  EXPECT_RAN(r, 0, "bcde\r\n", "");
}

TEST_F(E2E, QuietFailuresAreTold) {
  s.write("in.txt", "ABCDEFG\n");
  s.write("layout.csv", "column,start,length\na,1,2\n");
  const std::vector<std::vector<std::string>> jobs = {
      {"missing.ctl"},
      {"job.ctl", "--input", "nothere.txt"},
      {"job.ctl", "--output", "IN.TXT"},
      {"job.ctl", "--output", "/dev/full"},
      {"job.ctl", "--output", "-", "--input", "nothere.txt"},
      {"bad.ctl"},
      {"job.ctl", "--schema", "layout.csv"},
      {"job.ctl", "--record", "0"},
      {"job.ctl", "--nosuch"},
      {"job.ctl", "stray"},
  };
  s.write("job.ctl", "in.txt\nout.txt\n2,4\n");
  s.write("bad.ctl", "in.txt\nout.txt\nX,4\n");
  // A copy of each job, since --quiet is appended for its second run. missing.ctl is never
  // written, so that job fails on its control file.
  for (auto args : jobs) {
    Ran loud = Quarnel(args);
    args.push_back("--quiet");
    Ran quiet = Quarnel(args);
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_NE(loud.status, 0);
    EXPECT_EQ(quiet.status, loud.status);
    // With position 0, rfind matches only at the very start: the title is cut from whichever
    // stream opens with it.
    std::string told = loud.out.rfind(TITLE, 0) == 0 ? loud.out.substr(TITLE.size()) : loud.out;
    std::string told_err = loud.err.rfind(TITLE, 0) == 0 ? loud.err.substr(TITLE.size()) : loud.err;
    EXPECT_EQ(quiet.out, told);
    EXPECT_EQ(quiet.err, told_err);
    EXPECT_NE((quiet.out + quiet.err).find(CLOSING), std::string::npos);
  }
}

constexpr int kQuietFields = 8, kQuietNamed = 5;

// The line --quiet owes for these bad values a field, from its own rule: the
// count, the first few fields named in field order, the rest counted.
std::string QuietLineFor(const std::vector<unsigned long long> &bad) {
  unsigned long long total = 0;
  int fields = 0;
  std::string named;
  for (int f = 0; f < kQuietFields; ++f) {
    if (!bad[f]) continue;
    total += bad[f];
    if (++fields <= kQuietNamed) named += (fields > 1 ? ", F" : ": F") + std::to_string(f + 1) + " " + std::to_string(bad[f]);
  }
  if (!total) return "";
  std::string told = std::to_string(total) + (total == 1 ? " bad value" : " bad values") + " let through" + named;
  if (fields == kQuietNamed + 1) told += " and 1 more field";
  if (fields > kQuietNamed + 1) told += " and " + std::to_string(fields - kQuietNamed) + " more fields";
  return told + "\n";
}

// Under --quiet a run that let bad values through says so, and nothing
// more: one line on standard error with the count and the fields, the first
// few named, in field order. Empty values are no news.
TEST_F(E2E, QuietTellsTheBadValuesLetThrough) {
  // Packed fields of one byte: X'1F' is 1, X'AF' a digit that is none,
  // X'00' an empty field.
  constexpr int kFields = kQuietFields;
  std::string cpy = "       01 R.\n";
  for (int f = 1; f <= kFields; ++f) cpy += "           05 F" + std::to_string(f) + " PIC 9 COMP-3.\n";
  s.write("r.cpy", cpy);
  s.write("job.ctl", "in.txt\nout.txt\n");
  struct {
    const char *what;
    std::vector<std::string> records;  // a letter a field: g good, b bad, e empty
  } cases[] = {
      {"empty values only", {"geeggggg", "gggggggg"}},
      {"one bad value", {"ggbggggg", "eggggggg"}},
      {"two fields", {"bbgggggg", "bggggegg"}},
      {"one field past those named", {"bbbbbbgg"}},
      {"two fields past those named", {"bbbbbbbb", "ggggggbe"}},
  };
  for (auto &c : cases) {
    std::string in;
    std::vector<unsigned long long> bad(kFields);
    for (const std::string &rec : c.records) {
      for (int f = 0; f < kFields; ++f) {
        in += rec[f] == 'b' ? '\xAF' : rec[f] == 'e' ? '\x00' : '\x1F';
        bad[f] += rec[f] == 'b';
      }
    }
    s.write("in.txt", in);
    const std::string told = QuietLineFor(bad);
    for (auto opts : {std::vector<std::string>{"--bad-data", "empty"}, {"--bad-data=hex", "--jobs", "3"}}) {
      SCOPED_TRACE(std::string(c.what) + " " + opts[0]);
      std::vector<std::string> args = {"job.ctl", "--copybook", "r.cpy", "--csv", "-s"};
      args.insert(args.end(), opts.begin(), opts.end());
      Ran loud = Quarnel(args);
      EXPECT_EQ(loud.status, 0);
      const std::string records = s.read("out.txt");
      s.write("out.txt", "old");
      args.push_back("--quiet");
      Ran quiet = Quarnel(args);
      EXPECT_RAN(quiet, 0, "", told);
      EXPECT_EQ(s.read("out.txt"), records);
      args.insert(args.end(), {"--output", "-"});
      quiet = Quarnel(args);
      EXPECT_RAN(quiet, 0, records, told);
    }
  }
}

// A copybook of 10,000 fields, every one bad: still one line.
TEST_F(E2E, QuietBadValuesStayOneLine) {
  s.write("wide.cpy", "       01 WIDE.\n           05 N PIC 9 COMP-3 OCCURS 10000.\n");
  s.write("job.ctl", "in.txt\nout.txt\n");
  s.write("in.txt", std::string(10000, '\xAF') + std::string(10000, '\xAF'));
  Ran r = Quarnel({"job.ctl", "--copybook", "wide.cpy", "--bad-data", "empty", "--quiet"});
  EXPECT_RAN(r, 0, "", "20000 bad values let through: N_1 2, N_2 2, N_3 2, N_4 2, N_5 2 and 9995 more fields\n");
  EXPECT_EQ(s.read("out.txt"), "\r\n\r\n");
}

// Where standard error is the records' file, a run that succeeds writes the
// records alone there, bad values or not.
TEST_F(E2E, QuietBadValuesKeepOutOfTheRecordsTheyShare) {
  s.write("r.cpy", "       01 R.\n           05 A PIC 9 COMP-3.\n           05 B PIC 9 COMP-3.\n");
  s.write("job.ctl", "in.txt\n-\n");
  s.write("in.txt", "\x1F\xAF");
  Ran r = Sh("$Q job.ctl --copybook r.cpy --csv --bad-data hex --quiet > log.txt 2>&1");
  EXPECT_RAN(r, 0, "", "");
  EXPECT_EQ(s.read("log.txt"), "1,X'AF'\r\n");
}

}  // namespace
