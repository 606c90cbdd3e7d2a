// --input and --output: names on the command line for the control file's
// first two lines, under every check the control file's names meet.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "e2e.h"

namespace {

class Names : public E2E {
 protected:
  void SetUp() override {
    s.write("in.txt", "ABCDEFG\n");
    s.write("out.txt", "precious\n");
  }
  // The files a refusal must leave as they were.
  void ExpectUntouched(const std::string &control) {
    EXPECT_EQ(s.read("in.txt"), "ABCDEFG\n");
    EXPECT_EQ(s.read("out.txt"), "precious\n");
    EXPECT_EQ(s.read("job.ctl"), control);
    EXPECT_FALSE(s.exists("b.txt"));
  }
};

// Every refusal of the control file's names, met the same way by the same
// names given as --input and --output over a control file that names
// others.
TEST_F(Names, EveryRefusalOfTheControlFileHolds) {
  const std::string open_fail = "Unable to open file : ";
  struct {
    std::string in, out, stdout_, stderr_;
  } cases[] = {
      {"in.txt", "IN.TXT", Refused("Input file and Output file can not have the same name.\n"), ""},
      {"in.txt", "./in.txt", Refused("Input file and Output file can not have the same name.\n"), ""},
      {"out.txt", "out.txt", Refused("Input file and Output file can not have the same name.\n"), ""},
      {"in.txt", "job.ctl", Refused("Control file and Output file can not have the same name.\n"), ""},
      {"in.txt", "./job.ctl", Refused("Control file and Output file can not have the same name.\n"), ""},
      {"nothere.txt", "out.txt", Refused(" Failed to open INPUT FILE nothere.txt\n"), open_fail + "No such file or directory\n"},
      {".", "out.txt", Refused(" Failed to open INPUT FILE .\n"), open_fail + "Is a directory\n"},
      {"in.txt", "no/dir/out.txt", Refused(" Failed to open OUTPUT FILE no/dir/out.txt\n"), open_fail + "No such file or directory\n"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.in + " -> " + c.out);
    const std::string named = c.in + "\n" + c.out + "\n2,4\n";
    s.write("job.ctl", named);
    Ran r = Quarnel({"job.ctl", "-s"});
    EXPECT_RAN(r, 2, c.stdout_, c.stderr_);
    ExpectUntouched(named);

    const std::string other = "a.txt\nb.txt\n2,4\n";
    s.write("job.ctl", other);
    r = Quarnel({"--input", c.in, "job.ctl", "-s", "--output=" + c.out});
    EXPECT_RAN(r, 2, c.stdout_, c.stderr_);
    ExpectUntouched(other);
  }
}

// Standard error is never the output, whichever way it is named.
TEST_F(Names, StandardErrorIsNeverTheOutput) {
  s.write("job.ctl", "in.txt\nb.txt\n2,4\n");
  for (std::string name : {"/dev/stderr", "err.txt"}) {
    Ran r = Sh("exec $Q job.ctl --output " + name + " -s 2> err.txt");
    EXPECT_RAN(r, 2, Refused("Output file and standard error can not be the same file.\n"), "");
    EXPECT_EQ(s.read("err.txt"), "") << name;
  }
}

// A run that holds its output locks out a second run that names it with
// --output.
TEST_F(Names, LockedOutput) {
  signal(SIGPIPE, SIG_IGN);
  ASSERT_EQ(mkfifo(s.path("fifo").c_str(), 0600), 0);
  s.write("job.ctl", "fifo\nout.txt\n2,4\n");
  s.write("second.ctl", "in.txt\nb.txt\n1,1\n");
  int writer = -1;
  std::thread opener([&] { writer = open(s.path("fifo").c_str(), O_WRONLY); });
  Child first = StartProgram({QUARNEL_BIN, "job.ctl", "-s"}, s.dir());
  opener.join();
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "ABCDEFG\n", 8), 8);
  usleep(300 * 1000);
  Ran r = Quarnel({"second.ctl", "--output", "out.txt", "-s"});
  EXPECT_RAN(r, 2, Refused(" Failed to open OUTPUT FILE out.txt\nAnother program holds a lock on it.\n"), "Unable to open file : Resource temporarily unavailable\n");
  close(writer);
  r = Finish(first);
  EXPECT_RAN(r, 0, Done(1), "");
  EXPECT_EQ(s.read("out.txt"), "BCDE\r\n");
}

// The names stand for this run only: the control file is not changed, and
// its own output is not touched.
TEST_F(Names, NamesForOneRun) {
  const std::string ctl = "in.txt\nout.txt\n2,4\n";
  s.write("job.ctl", ctl);
  s.write("other.txt", "HIJKLMN\n");
  Ran r = Quarnel({"job.ctl", "--input", "other.txt", "--output", "new.txt", "-s"});
  EXPECT_RAN(r, 0, Done(1), "");
  EXPECT_EQ(s.read("new.txt"), "IJKL\r\n");
  EXPECT_EQ(s.read("out.txt"), "precious\n");
  EXPECT_EQ(s.read("job.ctl"), ctl);

  // "-" as in the control file: the records alone on standard output.
  std::string in = "abcdefg\n";
  r = Quarnel({"--output", "-", "job.ctl", "--input=-", "-s"}, &in);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "bcde\r\n");
  EXPECT_EQ(NoTimes(r.err), TITLE + Summary(1) + CLOSING);
  EXPECT_EQ(s.read("out.txt"), "precious\n");
}

// With a layout file the control file may be left out; the names are then
// needed.
TEST_F(Names, NoControlFile) {
  s.write("layout.csv", "column,start,length\nCode,1,4\nKind,9,1\n");
  s.write("in.txt", "ABCDEFGHIJ\nabcdefghij\n");
  Ran r = Quarnel({"--schema", "layout.csv", "--input", "in.txt", "--output", "-", "--csv", "--header"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Code,Kind\r\nABCD,I\r\nabcd,i\r\n");
  EXPECT_EQ(NoTimes(r.err), TITLE + Summary(2) + CLOSING);

  r = Quarnel({"--schema", "layout.csv", "--input", "in.txt", "--output", "new.txt", "--lf"});
  EXPECT_RAN(r, 0, Done(2), "");
  EXPECT_EQ(s.read("new.txt"), "ABCDI\nabcdi\n");

  const std::string need = "Without a control file, --input and --output name the files.\n";
  for (auto args : {std::vector<std::string>{"--schema", "layout.csv", "--input", "in.txt"},
                    {"--schema", "layout.csv", "--output", "out.txt"}, {"--schema", "layout.csv"}}) {
    r = Quarnel(args);
    EXPECT_RAN(r, 2, "", need + CLOSING);
    EXPECT_EQ(s.read("out.txt"), "precious\n");
  }
  r = Quarnel({"--input", "in.txt", "--output", "new.txt"});
  EXPECT_RAN(r, 2, "", "No control file is named; \"quarnel --help\" shows what a job needs.\n" + CLOSING);
  // The schema is the output: refused as a control file would be.
  r = Quarnel({"--schema", "layout.csv", "--input", "in.txt", "--output", "./layout.csv"});
  EXPECT_RAN(r, 2, Refused("Layout file and Output file can not have the same name.\n"), "");
  EXPECT_EQ(s.read("layout.csv"), "column,start,length\nCode,1,4\nKind,9,1\n");
}

}  // namespace
