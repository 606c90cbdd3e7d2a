// --quiet: the records and nothing else on success; every refusal and
// failure told as without it, on the same streams, with the same status,
// only without the title.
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

}  // namespace
