// Standard output and standard error against the job's files: never a
// message in the input or the control file.
#include <string>

#include "e2e.h"

namespace {

const std::string LEDGER = "ABCDEFGHIJ\r\nKLMNOPQRST\r\n";

// Neither standard stream may be the input or the control file: refused
// before a byte reaches either, told on the other stream.
TEST_F(E2E, MessagesNeverLandInTheJobsFiles) {
  s.write("ledger.txt", LEDGER);
  const std::string ctl = "ledger.txt\nout.csv\n1,4\n";
  const std::string to_stdout = "ledger.txt\n-\n1,4\n";
  const std::string from_stdin = "-\n-\n1,4\n";
  const std::string folded = "LEDGER.TXT\nout.csv\n1,4\n";
  struct {
    const char *what;
    std::string ctl;
    const char *redirections;
    std::string out, err;
  } cases[] = {
      {"records to standard output, which is the input", to_stdout, ">> ledger.txt", "",
       Refused("Input file and standard output can not be the same file.\n")},
      {"messages to standard output, which is the input", ctl, ">> ledger.txt", "",
       Refused("Input file and standard output can not be the same file.\n")},
      {"the input under a name of another case", folded, ">> ledger.txt", "",
       Refused("Input file and standard output can not be the same file.\n")},
      {"standard input and output one file", from_stdin, "< ledger.txt >> ledger.txt", "",
       Refused("Input file and standard output can not be the same file.\n")},
      {"standard error the input", ctl, "2>> ledger.txt", Refused("Input file and standard error can not be the same file.\n"), ""},
      {"standard output the control file", ctl, ">> job.ctl", "",
       Refused("Control file and standard output can not be the same file.\n")},
      {"standard error the control file", to_stdout, "2>> job.ctl",
       Refused("Control file and standard error can not be the same file.\n"), ""},
      {"both the input", ctl, ">> ledger.txt 2>&1", "", ""},
      {"one the input, the other the control file", ctl, ">> job.ctl 2>> ledger.txt", "", ""},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    s.write("job.ctl", c.ctl);
    Ran r = Sh(std::string("$Q job.ctl -s ") + c.redirections);
    EXPECT_RAN(r, 2, c.out, c.err);
    EXPECT_EQ(s.read("ledger.txt"), LEDGER);
    EXPECT_EQ(s.read("job.ctl"), c.ctl);
    EXPECT_FALSE(s.exists("out.csv"));
  }
}

}  // namespace
