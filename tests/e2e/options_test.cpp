// The command line: long options anywhere, "--", the control file's place,
// and names that would be lost.
#include <algorithm>
#include <filesystem>

#include "e2e.h"

namespace {

std::string Fixture(const char *name) { return ReadFile(std::string(FIXTURES) + "/" + name); }

const std::string kInput = "ABCDEFGH";  // two records of 4 bytes with --record 4

// Every order of a control file, a switch of one dash and two long options
// (one with its value in the next argument). A switch of one dash before the
// control file is, as it always was, the control file itself: the real
// control file is then a second name and refused.
TEST_F(E2E, OptionsInEveryOrder) {
  s.write("job.ctl", "in.txt\nout.txt\n2,2\n");
  s.write("in.txt", kInput);
  std::vector<std::vector<std::string>> units = {{"--lf"}, {"--record", "4"}, {"-d"}, {"job.ctl"}};
  std::sort(units.begin(), units.end());
  do {
    std::vector<std::string> args;
    const std::string *first_name = nullptr;
    for (const auto &u : units) {
      args.insert(args.end(), u.begin(), u.end());
      if (!first_name && u[0].rfind("--", 0) != 0) first_name = &u[0];
    }
    s.write("out.txt", "precious\n");
    Ran r = Quarnel(args);
    SCOPED_TRACE(testing::PrintToString(args));
    if (*first_name == "-d") {
      EXPECT_RAN(r, 2, "", "Stray argument job.ctl: the control file is -d\n" + CLOSING);
      EXPECT_EQ(s.read("out.txt"), "precious\n");
    } else {
      EXPECT_RAN(r, 0, Done(2), "");
      EXPECT_EQ(s.read("out.txt"), "\"BC\"\n\"FG\"\n");
    }
  } while (std::next_permutation(units.begin(), units.end()));
}

// "--" ends the options: the next argument is the control file whatever it
// looks like, and is no switch.
TEST_F(E2E, DoubleDashNamesTheControlFile) {
  s.write("in.txt", "ABCDEFGHIJKLM\n");
  s.write("-d", "in.txt\nout.txt\n2,4\n10,1\n");
  s.write("--csv", "in.txt\ncsv.txt\n2,4\n");
  struct {
    std::vector<std::string> args;
    std::string file, out;
  } cases[] = {
      {{"--", "-d"}, "out.txt", "BCDEJ\r\n"},                // not delimited: -d is only the name
      {{"-d"}, "out.txt", "\"BCDE\",\"J\"\r\n"},             // without "--", the name and the switch
      {{"-s", "--", "-d"}, "out.txt", "BCDEJ\r\n"},          // a switch before "--" is only a switch
      {{"-d", "--", "-d"}, "out.txt", "\"BCDE\",\"J\"\r\n"},
      {{"--csv", "--", "-d"}, "out.txt", "BCDE,J\r\n"},
      {{"--", "--csv"}, "csv.txt", "BCDE\r\n"},
      {{"--lf", "--", "--csv"}, "csv.txt", "BCDE\n"},
  };
  for (auto &c : cases) {
    Ran r = Quarnel(c.args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_RAN(r, 0, Done(1), "");
    EXPECT_EQ(s.read(c.file), c.out) << testing::PrintToString(c.args);
  }
}

// A second name is refused before anything is opened: the run would
// otherwise overwrite the control file's output while the user meant the
// name for something else. Switches of one dash that mean nothing are still
// ignored.
TEST_F(E2E, SecondNameIsRefused) {
  s.write("job.ctl", "in.txt\nout.txt\n2,4\n");
  s.write("in.txt", "ABCDEFG\n");
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"job.ctl", "out.csv"}, "Stray argument out.csv: the control file is job.ctl\n"},
      {{"job.ctl", "-s", "--csv", "out.csv"}, "Stray argument out.csv: the control file is job.ctl\n"},
      {{"--csv", "job.ctl", "more", "out.csv"}, "Stray argument more: the control file is job.ctl\n"},
      {{"job.ctl", "--", "-s"}, "Stray argument -s: the control file is job.ctl\n"},
      {{"--", "job.ctl", "--csv"}, "Stray argument --csv: the control file is job.ctl\n"},
      {{"-s", "job.ctl"}, "Stray argument job.ctl: the control file is -s\n"},
  };
  for (auto &c : cases) {
    s.write("out.txt", "precious\n");
    s.write("out.csv", "precious too\n");
    Ran r = Quarnel(c.args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_RAN(r, 2, "", c.err + CLOSING);
    EXPECT_EQ(s.read("out.txt"), "precious\n");
    EXPECT_EQ(s.read("out.csv"), "precious too\n");
  }
  Ran r = Quarnel({"job.ctl", "-x", "-", "-D", "-S"});
  EXPECT_RAN(r, 0, Done(1), "");
  EXPECT_EQ(s.read("out.txt"), "BCDE\r\n");
}

// With no control file (a layout file, --input and --output), the switches
// of one dash are switches wherever they stand, the first too; a control
// file whose name begins with a dash is named after "--".
TEST_F(E2E, SwitchesWithoutAControlFile) {
  s.write("s.csv", "column,start,length\nA,1,2\nB,5,2\n");
  s.write("c.cpy", "       01 R.\n         05 A PIC X(2).\n         05 FILLER PIC X(2).\n         05 B PIC X(4).\n");
  s.write("in.txt", "ABCDEFGH");
  s.write("-j.ctl", "in.txt\nout.txt\n");
  struct {
    std::vector<std::string> args;
    std::string out, file;  // file: out.txt afterwards
  } cases[] = {
      {{"-s", "--schema", "s.csv", "--input", "in.txt", "--output", "out.txt"}, Done(1), "ABEF\r\n"},
      {{"--schema", "s.csv", "--input", "in.txt", "--output", "out.txt", "-s"}, Done(1), "ABEF\r\n"},
      {{"-d", "--input=in.txt", "--schema=s.csv", "-a", "--output=out.txt"}, Done(1), "\"AB\",\"EF\",\r\n"},
      {{"--schema", "s.csv", "-x", "--input", "in.txt", "-d", "--output", "out.txt", "-S"}, Done(1),
       "\"AB\",\"EF\"\r\n"},
      {{"-d", "-s", "--copybook", "c.cpy", "--input", "in.txt", "--output", "out.txt"}, Done(1), "\"AB\",\"EFGH\"\r\n"},
      {{"-FILE", "--schema", "s.csv", "--input", "in.txt", "--output", "out.txt"}, Fixture("help-pages-4-5.txt") + CLOSING,
       "precious\n"},
      {{"--schema", "s.csv", "-d", "--", "-j.ctl"}, Done(1), "\"AB\",\"EF\"\r\n"},
  };
  for (auto &c : cases) {
    s.write("out.txt", "precious\n");
    Ran r = Quarnel(c.args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_RAN(r, 0, c.out, "");
    EXPECT_EQ(s.read("out.txt"), c.file);
    EXPECT_EQ(s.read("in.txt"), "ABCDEFGH");
  }
  // Without --input and --output it says what is missing, not that a
  // control file "-s" is not there.
  s.write("out.txt", "precious\n");
  Ran r = Quarnel({"-s", "--schema", "s.csv", "--input", "in.txt"});
  EXPECT_RAN(r, 2, "", "Without a control file, --input and --output name the files.\n" + CLOSING);
  EXPECT_EQ(s.read("out.txt"), "precious\n");
}

// A long option written with one dash is refused with the option meant,
// wherever it stands before "--"; other single-dash words keep the old
// rule.
TEST_F(E2E, LongOptionWithOneDashIsRefused) {
  s.write("job.ctl", "in.txt\nout.txt\n2,4\n");
  s.write("s.csv", "column,start,length\nA,1,2\n");
  s.write("in.txt", "ABCDEFG\n");
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"job.ctl", "-csv"}, "Unknown option -csv; did you mean --csv?\n"},
      {{"-header", "job.ctl"}, "Unknown option -header; did you mean --header?\n"},
      {{"job.ctl", "-s", "-trim", "--csv"}, "Unknown option -trim; did you mean --trim?\n"},
      {{"-quiet"}, "Unknown option -quiet; did you mean --quiet?\n"},
      {{"job.ctl", "-lf", "-raw"}, "Unknown option -lf; did you mean --lf?\n"},
      {{"job.ctl", "-record", "4"}, "Unknown option -record; did you mean --record?\n"},
      {{"job.ctl", "-record=4"}, "Unknown option -record=4; did you mean --record=4?\n"},
      {{"job.ctl", "-csv=yes"}, "Unknown option -csv=yes; did you mean --csv?\n"},
      {{"job.ctl", "-output", "new.txt"}, "Unknown option -output; did you mean --output?\n"},
      {{"--schema", "s.csv", "--input", "in.txt", "--output", "out.txt", "-jobs=2"},
       "Unknown option -jobs=2; did you mean --jobs=2?\n"},
      {{"job.ctl", "--", "-csv"}, "Stray argument -csv: the control file is job.ctl\n"},
  };
  for (auto &c : cases) {
    s.write("out.txt", "precious\n");
    Ran r = Quarnel(c.args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_RAN(r, 2, "", c.err + CLOSING);
    EXPECT_EQ(s.read("out.txt"), "precious\n");
    EXPECT_FALSE(s.exists("new.txt"));
  }
  // Not a long option's name: ignored as ever, and the job runs.
  Ran r = Quarnel({"job.ctl", "-CSV", "-Header", "-h", "-help", "-cs", "-csvx", "-"});
  EXPECT_RAN(r, 0, Done(1), "");
  EXPECT_EQ(s.read("out.txt"), "BCDE\r\n");
}

// A switch taken for the control file, when no such file is there, says
// where the options are; a name after "--", or one that is there, does not.
TEST_F(E2E, MissingDashNamedControlFileShowsTheHelp) {
  const std::string hint = "\"quarnel --help\" shows the options.\n";
  const std::string missing = "Unable to open file : No such file or directory\n";
  std::filesystem::create_directory(s.path("-dir"));
  struct {
    std::vector<std::string> args;
    std::string out, err;
  } cases[] = {
      {{"-h"}, " Failed to open CONTROL FILE -h\n" + hint, missing},
      {{"-v"}, " Failed to open CONTROL FILE -v\n" + hint, missing},
      {{"-V", "--csv"}, " Failed to open CONTROL FILE -V\n" + hint, missing},
      {{"-help"}, " Failed to open CONTROL FILE -help\n" + hint, missing},
      {{"-s", "-d"}, " Failed to open CONTROL FILE -s\n" + hint, missing},
      {{"--", "-h"}, " Failed to open CONTROL FILE -h\n", missing},
      {{"-dir"}, " Failed to open CONTROL FILE -dir\n", "Unable to open file : Is a directory\n"},
  };
  for (auto &c : cases) {
    Ran r = Quarnel(c.args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_RAN(r, 2, Refused(c.out), c.err);
  }
}

// A file named twice is refused before anything is opened: the last
// would silently win, and the other be neither read nor written.
TEST_F(E2E, AFileOptionIsGivenOnce) {
  s.write("job.ctl", "in.txt\nout.txt\n2,4\n");
  s.write("names.ctl", "in.txt\nout.txt\n");
  s.write("s.csv", "column,start,length\nA,1,2\n");
  s.write("c.cpy", "       01 R.\n         05 A PIC X(4).\n");
  s.write("in.txt", "ABCDEFG\n");
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"job.ctl", "--input", "a.txt", "--input", "in.txt"}, "Option --input is given twice: a.txt and in.txt; name one\n"},
      {{"--output=o1.txt", "job.ctl", "--output", "o2.txt"}, "Option --output is given twice: o1.txt and o2.txt; name one\n"},
      {{"job.ctl", "--output", "out.txt", "--output=out.txt"}, "Option --output is given twice: out.txt and out.txt; name one\n"},
      {{"--schema", "s.csv", "--input", "in.txt", "--schema=c.cpy", "--output", "out.txt"},
       "Option --schema is given twice: s.csv and c.cpy; name one\n"},
      {{"names.ctl", "--copybook", "c.cpy", "--copybook", "c.cpy"}, "Option --copybook is given twice: c.cpy and c.cpy; name one\n"},
  };
  for (auto &c : cases) {
    s.write("out.txt", "precious\n");
    Ran r = Quarnel(c.args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_RAN(r, 2, "", c.err + CLOSING);
    EXPECT_EQ(s.read("out.txt"), "precious\n");
    EXPECT_FALSE(s.exists("o1.txt"));
    EXPECT_FALSE(s.exists("o2.txt"));
  }
}

// Switches with nothing to read are told so, not taken for a control file.
TEST_F(E2E, NoControlFile) {
  const std::string none = "No control file is named; \"quarnel --help\" shows what a job needs.\n";
  for (auto args : {std::vector<std::string>{"--csv"}, {"--"}, {"--record", "4", "--lf"}}) {
    Ran r = Quarnel(args);
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_RAN(r, 2, "", none + CLOSING);
  }
}

// --help and --version answer wherever they stand before "--", and nothing
// is run; after "--" a name is a name.
TEST_F(E2E, HelpAndVersionAnywhere) {
  s.write("job.ctl", "in.txt\nout.txt\n2,4\n");
  s.write("in.txt", "ABCDEFG\n");
  Ran help = Quarnel({"--help"});
  ASSERT_EQ(help.status, 0);
  for (auto args : {std::vector<std::string>{"job.ctl", "--help"}, {"--csv", "--help", "job.ctl", "-s"}, {"--record", "4", "--help"}}) {
    Ran r = Quarnel(args);
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_RAN(r, 0, help.out, "");
  }
  Ran r = Quarnel({"job.ctl", "-d", "--version"});
  EXPECT_RAN(r, 0, "QUARNEL 2.0\nDATE LAST REVISED: Sep 14 1993 \n", "");
  EXPECT_FALSE(s.exists("out.txt"));
  // A value that happens to read like a switch is the value.
  r = Quarnel({"job.ctl", "--record", "--help"});
  EXPECT_RAN(r, 2, "", "Option --record needs a record length from 1 to 2147483647, not --help\n" + CLOSING);
  r = Quarnel({"--", "--help"});
  EXPECT_RAN(r, 2, Refused(" Failed to open CONTROL FILE --help\n"), "Unable to open file : No such file or directory\n");
}

}  // namespace
