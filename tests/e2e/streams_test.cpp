// Standard output and standard error against the job's files: records
// alone where standard error shares their file, and never a message in the
// input or the control file.
#include <string>

#include "e2e.h"

namespace {

const std::string LEDGER = "ABCDEFGHIJ\r\nKLMNOPQRST\r\n";

// Each command sends both streams to log.txt by another route, and the file must then hold the
// records and nothing more: no title, summary or closing, even in the case that leaves out -s.
TEST_F(E2E, RecordsAloneWhereStandardErrorSharesTheirFile) {
  s.write("ledger.txt", LEDGER);
  struct {
    const char *what, *output, *command;
  } cases[] = {
      {"> f 2>&1", "-", "$Q job.ctl -s --csv > log.txt 2>&1"},
      {"> f 2>>f, two opens of one file", "-", "$Q job.ctl -s --csv > log.txt 2>>log.txt"},
      {"2>&1 into a pipe", "-", "$Q job.ctl -s --csv 2>&1 | cat > log.txt"},
      {"the file by name, and > f 2>&1", "log.txt", "$Q job.ctl -s --csv > log.txt 2>&1"},
      {"with the screen asked for", "-", "$Q job.ctl --csv > log.txt 2>&1"},
      {"with a header", "-", "$Q job.ctl -s --csv --header > log.txt 2>&1"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The third part of the field line names the column; it shows up in the output only in the
    // case that passes --header.
    s.write("job.ctl", "ledger.txt\n" + std::string(c.output) + "\n1,4,Code\n");
    Ran r = Sh(c.command);
    // The shell has sent both streams away, so nothing is left to capture. In the pipe case the
    // status is that of cat, the last command of the pipeline.
    EXPECT_RAN(r, 0, "", "");
    bool header = std::string(c.command).find("--header") != std::string::npos;
    EXPECT_EQ(s.read("log.txt"), std::string(header ? "Code\r\n" : "") + "ABCD\r\nKLMN\r\n");
  }
}

// A failure still says what it has to, behind the records before it.
TEST_F(E2E, AFailureSpeaksAfterTheRecordsItShares) {
  s.write("ledger.txt", LEDGER);
  s.write("job.ctl", "ledger.txt\n-\n1,4\n1,x\n");
  Ran r = Sh("$Q job.ctl -s > log.txt 2>&1");
  EXPECT_RAN(r, 2, "", "");
  EXPECT_EQ(s.read("log.txt"), Refused("Non-numeric character in field size\nERROR in Line(4): 1"));
#ifndef QUARNEL_SANITIZED
  // Address space limits do not mix with the sanitizers' shadow memory.
  s.write("ledger.txt", LEDGER + std::string(30000000, 'x') + "\n");
  // The field is wider than the third record of 30,000,000 bytes, so that whole line is needed in
  // memory. The limit of 30000 KiB is 30,720,000 bytes for the entire process, which leaves too
  // little room for it.
  s.write("job.ctl", "ledger.txt\n-\n1,40000000\n");
  r = Sh("ulimit -v 30000; $Q job.ctl -s > log.txt 2>&1");
  EXPECT_RAN(r, 1, "", "");
  // The field covers the two short records whole, so they come out exactly as LEDGER has them.
  // They must stand before the message, which shows that records already taken are written out
  // ahead of the failure.
  EXPECT_EQ(s.read("log.txt"), LEDGER + TITLE + "Not enough memory to allocate Input Rec\n" +
                                   "Unable to open file : Cannot allocate memory\n" + CLOSING);
#endif
}

// Neither standard stream may be the input or the control file: refused
// before a byte reaches either, told on the other stream.
TEST_F(E2E, MessagesNeverLandInTheJobsFiles) {
  s.write("ledger.txt", LEDGER);
  const std::string ctl = "ledger.txt\nout.csv\n1,4\n";
  const std::string to_stdout = "ledger.txt\n-\n1,4\n";
  const std::string from_stdin = "-\n-\n1,4\n";
  // The file on disk is ledger.txt, yet this spelling must meet the same refusal: what counts is
  // the file reached, not how its name is written.
  const std::string folded = "LEDGER.TXT\nout.csv\n1,4\n";
  struct {
    const char *what;
    std::string ctl;
    // Pasted behind the command, so it can hold options as well. The redirections to the job's
    // files append, because a plain > would let the shell empty the file before the program could
    // refuse it.
    const char *redirections;
    // What is captured from each stream. The stream that points at a job file shows nothing here,
    // and where both do, only status 2 tells of the refusal.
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
      {"records to standard output by --output, standard error the control file", ctl, "--output - 2>> job.ctl",
       Refused("Control file and standard error can not be the same file.\n"), ""},
      {"records to standard output by --output, standard error the input", ctl, "--output - 2>> ledger.txt",
       Refused("Input file and standard error can not be the same file.\n"), ""},
      {"both the input", ctl, ">> ledger.txt 2>&1", "", ""},
      {"one the input, the other the control file", ctl, ">> job.ctl 2>> ledger.txt", "", ""},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each case, as the control files differ; ledger.txt is written once, so a
    // stray byte in it would fail the later cases too.
    s.write("job.ctl", c.ctl);
    Ran r = Sh(std::string("$Q job.ctl -s ") + c.redirections);
    EXPECT_RAN(r, 2, c.out, c.err);
    EXPECT_EQ(s.read("ledger.txt"), LEDGER);
    EXPECT_EQ(s.read("job.ctl"), c.ctl);
    // The refusal has to come before the output is opened, or an empty out.csv would be left
    // behind.
    EXPECT_FALSE(s.exists("out.csv"));
  }
}

// --output - says where the records go before the control file is read:
// from then on standard output carries nothing else, failures and refusals
// of the command line included; where standard error shares it, a failure
// is told there all the same.
TEST_F(E2E, RecordsToStandardOutputByTheCommandLineHaveItAlone) {
  s.write("ledger.txt", LEDGER);
  // Names out.csv as its output, so the check that no such file exists also shows that --output
  // took its place.
  s.write("job.ctl", "ledger.txt\nout.csv\n1,4\n");
  s.write("bad.ctl", "ledger.txt\nout.csv\n1,x\n");
  const std::string no_file = "Unable to open file : No such file or directory\n";
  struct {
    // The faulty argument stands before --output in some cases and behind it in others; the order
    // must not change which stream gets the message.
    const char *args;
    int status;
    // The exact text expected, wherever it lands. A control file that fails to open is told under
    // the title unless --quiet is given; a faulty option or stray argument is told without it.
    std::string err;
  } cases[] = {
      {"missing.ctl --output - --csv", 2, TITLE + " Failed to open CONTROL FILE missing.ctl\n" + no_file + CLOSING},
      {"missing.ctl --output=- --quiet", 2, " Failed to open CONTROL FILE missing.ctl\n" + no_file + CLOSING},
      {"missing.ctl --output /dev/stdout", 2, TITLE + " Failed to open CONTROL FILE missing.ctl\n" + no_file + CLOSING},
      {". --output -", 2,
       TITLE + " Failed to open CONTROL FILE .\n" + "Unable to open file : Is a directory\n" + CLOSING},
      {"bad.ctl --output -", 2, Refused("Non-numeric character in field size\nERROR in Line(3): 1")},
      {"job.ctl --output - --input missing.txt", 2,
       TITLE + " Failed to open INPUT FILE missing.txt\n" + no_file + CLOSING},
      {"job.ctl --output - --nosuch", 2, "Unknown option --nosuch\n\"quarnel --help\" shows the options.\n" + CLOSING},
      {"job.ctl --output - --record 0", 2, "Option --record needs a record length from 1 to 2147483647, not 0\n" + CLOSING},
      {"job.ctl --output - --bdw", 2, "Option --bdw needs --rdw\n" + CLOSING},
      {"job.ctl stray --output -", 2, "Stray argument stray: the control file is job.ctl\n" + CLOSING},
      {"--output - --input ledger.txt", 2,
       "No control file is named; \"quarnel --help\" shows what a job needs.\n" + CLOSING},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.args);
    // Only standard output goes to the file here, so the message must be captured from standard
    // error and records.txt must stay empty.
    Ran r = Sh(std::string("$Q ") + c.args + " > records.txt");
    EXPECT_RAN(r, c.status, "", c.err);
    EXPECT_EQ(s.read("records.txt"), "");
    EXPECT_FALSE(s.exists("out.csv"));
    // The same command with both streams in one file, which > empties first: the text captured
    // before must now be in the file, once and unchanged.
    r = Sh(std::string("$Q ") + c.args + " > records.txt 2>&1");
    EXPECT_RAN(r, c.status, "", "");
    EXPECT_EQ(s.read("records.txt"), c.err);
  }
}

}  // namespace
