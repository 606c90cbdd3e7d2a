// Smaller promises about texts: the control file's first bytes, a directory
// as the control file, names cut in a header, help that cannot be written.
#include <string>
#include <sys/stat.h>

#include "e2e.h"

namespace {

const std::string REC = "ABCDEFGHIJKLM\r\n";

TEST_F(E2E, AByteOrderMarkBeginsTheControlFile) {
  const std::string bom = "\xEF\xBB\xBF";
  s.write("in.txt", REC);
  struct {
    const char *what;
    std::string ctl;
    int status;
    std::string out, records;
  } cases[] = {
      {"before the input name", bom + "in.txt\r\nout.txt\r\n2,4\r\n", 0, Done(1), "BCDE\r\n"},
      {"alone on the first line", bom + "\r\nin.txt\nout.txt\n2,4\n", 0, Done(1), "BCDE\r\n"},
      // Only at the start: elsewhere it is part of a name.
      {"before the output name", "in.txt\n" + bom + "out.txt\n2,4\n", 0, Done(1), "<missing>"},
      {"before a field line", "in.txt\nout.txt\n" + bom + "2,4\n", 2,
       Refused("Non-numeric character in field Starting Byte\nERROR in Line(3): " + bom + "2"), "<missing>"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    unlink(s.path("out.txt").c_str());
    s.write("job.ctl", c.ctl);
    Ran r = Quarnel({"job.ctl", "-s"});
    EXPECT_RAN(r, c.status, c.out, "");
    EXPECT_EQ(s.read("out.txt"), c.records);
  }
  EXPECT_EQ(s.read(bom + "out.txt"), "BCDE\r\n");
}

TEST_F(E2E, ADirectoryAsTheControlFile) {
  ASSERT_EQ(mkdir(s.path("adir").c_str(), 0755), 0);
  for (const char *mode : {"-s", "-d"}) {
    Ran r = Quarnel({"adir", mode});
    EXPECT_RAN(r, 2, Refused(" Failed to open CONTROL FILE adir\n"), "Unable to open file : Is a directory\n");
  }
}

// A name cut to its field's width in the plain form ends where a character
// of the locale ends, and the blanks make up the width.
TEST_F(E2E, HeaderNamesCutAtWholeCharacters) {
  s.write("in.txt", "ABCDEFGHIJ\r\n");
  s.write("job.ctl", "in.txt\nout.txt\n4,2,\xE2\x82\xACuro\n4,4,\xE2\x82\xACuro\n4,3,\xE2\x82\xACuro\n1,1,\xFF\xFEX\n");
  const std::string euro = "\xE2\x82\xAC";
  struct {
    const char *locale;
    std::string header;
  } cases[] = {
      {"C.UTF-8", "  " + euro + "u" + euro + "\xFF"},
      // Every byte is a character there.
      {"C", "\xE2\x82" + euro + "u" + euro + "\xFF"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.locale);
    Ran r = Sh(std::string("LC_ALL=") + c.locale + " exec $Q job.ctl -s --header");
    EXPECT_RAN(r, 0, Done(1), "");
    EXPECT_EQ(s.read("out.txt"), c.header + "\r\nDEDEFGDEFA\r\n");
  }
}

// Help that reaches no one is a failure, told on standard error.
TEST_F(E2E, HelpThatCannotBeWritten) {
  struct {
    const char *stdout_, *reason;
  } outs[] = {
      {"> /dev/full", "No space left on device"},
      {">&-", "Bad file descriptor"},
  };
  for (const char *args : {"--help", "--version", "", "-FILE"}) {
    for (auto &o : outs) {
      SCOPED_TRACE(std::string(args) + " " + o.stdout_);
      Ran r = Sh(std::string("exec $Q ") + args + " " + o.stdout_);
      EXPECT_RAN(r, 1, "", std::string("Unable to write standard output: ") + o.reason + "\n");
    }
  }
  // A reader that stops once it has read enough has what it asked for.
  Ran r = Sh("$Q --help | head -c 10; exit ${PIPESTATUS[0]}");
  EXPECT_RAN(r, 0, "\nQUARNEL 2", "");
}

}  // namespace
