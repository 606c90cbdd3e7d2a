// Layout files: the fields from a schema, the control file naming only the
// files.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "e2e.h"

namespace {

// Tests of field layouts read from a schema file. Every test starts from a control file that names
// only the input and output, two ten-letter lines of input, and an output that already holds text.
// A run that succeeds replaces that text; a refused or interrupted one must leave it, so each test
// checks the status, the messages and the file together.
class Layout : public E2E {
 protected:
  void SetUp() override {
    s.write("job.ctl", "in.txt\nout.txt\n");
    s.write("in.txt", "ABCDEFGHIJ\r\nabcdefghij\r\n");
    s.write("out.txt", "precious\n");
  }
};

TEST_F(Layout, SchemaGivesTheFields) {
  // The header row decides which column is which, so their order may vary. The first start decides
  // how positions count: with starts 1 and 8, length 3 at 8 gives HIJ; with 0 and 8 it gives IJ,
  // cut short by the end of the line. A lone start of 2 counts from 0 too and gives CDE, not BCD.
  // A schema without fields still writes one empty line per record.
  struct {
    std::string schema;
    std::vector<std::string> opts;
    std::string out;
  } cases[] = {
      {"column,start,length\nfirst,1,2\nthird,8,3\n", {}, "ABHIJ\r\nabhij\r\n"},
      {"column,start,length\nfirst,0,2\nthird,8,3\n", {}, "ABIJ\r\nabij\r\n"},
      {"start,column,length\n1,\"a, b\",2\n8,c,3\n", {"--csv", "--header"}, "\"a, b\",c\r\nAB,HIJ\r\nab,hij\r\n"},
      {"length,start,column\n3,2,x\n", {"-d", "--header"}, "\"x\"\r\n\"CDE\"\r\n\"cde\"\r\n"},
      {"length,start,column\n3,2,x\n", {"--header"}, "x  \r\nCDE\r\ncde\r\n"},
      {"column,start,length\n", {}, "\r\n\r\n"},
  };
  for (auto &c : cases) {
    s.write("layout.csv", c.schema);
    std::vector<std::string> args = {"job.ctl", "--schema", "layout.csv"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    Ran r = Quarnel(args);
    SCOPED_TRACE(c.schema);
    EXPECT_RAN(r, 0, Done(2), "");
    EXPECT_EQ(s.read("out.txt"), c.out);
  }
}

// A field line beside a layout file is refused, wherever it stands, and the
// output is left as it was.
TEST_F(Layout, FieldLinesAreRefused) {
  s.write("layout.csv", "column,start,length\na,1,1\n");
  // The line number leaves out blank lines: in the second case the field line is the fourth of the
  // file but is told as 3, with its outer blanks cut. The third case shows that the refusal comes
  // before the line is checked as a field, and names the first such line.
  struct {
    std::string ctl, shown;
  } cases[] = {
      {"in.txt\nout.txt\n1,2\n", "1,2"},
      {"in.txt\n\nout.txt\n  2,4,Name  \n", "2,4,Name"},
      {"in.txt\nout.txt\nx\n1,1\n", "x"},
  };
  for (auto &c : cases) {
    s.write("job.ctl", c.ctl);
    Ran r = Quarnel({"--schema=layout.csv", "job.ctl"});
    EXPECT_RAN(r, 2,
               Refused("The fields come from --schema: the control file may name only the files.\n"
                       "ERROR in Line(3): " + c.shown + "\n"),
               "");
    EXPECT_EQ(s.read("out.txt"), "precious\n");
  }
}

// Up to 10,000 fields from a layout file; the control file keeps its 199
// lines.
TEST_F(Layout, TenThousandFields) {
  std::string schema = "column,start,length\n", line, expect;
  for (int i = 0; i < 10000; ++i) {
    schema += "f" + std::to_string(i) + "," + std::to_string(i) + ",1\n";
    line += (char)('a' + i % 26);
  }
  // Every field one byte, in reverse order of the line.
  std::string reversed(line.rbegin(), line.rend());
  std::string rschema = "column,start,length\n";
  // The names repeat on purpose, as duplicates are accepted. Start 9999 comes first and must take
  // the last letter, p (9999 % 26 is 15).
  for (int i = 9999; i >= 0; --i) rschema += "f," + std::to_string(i) + ",1\n";
  s.write("in.txt", line + "\n");
  s.write("layout.csv", rschema);
  Ran r = Quarnel({"job.ctl", "--schema", "layout.csv"});
  EXPECT_RAN(r, 0, Done(1), "");
  EXPECT_EQ(s.read("out.txt"), reversed + "\r\n");

  s.write("out.txt", "precious\n");
  s.write("layout.csv", schema + "one,10000,1\n");
  r = Quarnel({"job.ctl", "--schema", "layout.csv"});
  EXPECT_RAN(r, 2, Refused("SCHEMA FILE layout.csv, line 10002: more than 10000 fields.\n"), "");
  EXPECT_EQ(s.read("out.txt"), "precious\n");
}

TEST_F(Layout, SchemaRefusals) {
  struct {
    std::string schema, out;
  } cases[] = {
      {"column,start\na,1\n", "SCHEMA FILE layout.csv, line 1: the header row must name the columns column, start and length.\n"},
      {"column,start,length\na,1,2\nb,two,2\n", "SCHEMA FILE layout.csv, line 3: the start is not a whole number.\n"},
      {"column,start,length\n\"a,1,2\n", "SCHEMA FILE layout.csv, line 2: a quote is not closed.\n"},
  };
  for (auto &c : cases) {
    s.write("layout.csv", c.schema);
    Ran r = Quarnel({"job.ctl", "--schema", "layout.csv"});
    EXPECT_RAN(r, 2, Refused(c.out), "");
    EXPECT_EQ(s.read("out.txt"), "precious\n");
  }
  Ran r = Quarnel({"job.ctl", "--schema", "none.csv"});
  EXPECT_RAN(r, 2, Refused(" Failed to open SCHEMA FILE none.csv\n"), "Unable to open file : No such file or directory\n");
  r = Quarnel({"job.ctl", "--schema", "."});
  EXPECT_RAN(r, 2, Refused(" Failed to open SCHEMA FILE .\n"), "Unable to open file : Is a directory\n");
  // A layout is small: a file past 16 MiB is none.
  r = Quarnel({"job.ctl", "--schema", "/dev/zero"});
  EXPECT_RAN(r, 2, Refused("SCHEMA FILE /dev/zero is larger than 16 MiB: no layout is that long.\n"), "");
  r = Quarnel({"job.ctl", "--schema"});
  EXPECT_RAN(r, 2, "", "Option --schema needs the name of a schema file\n" + CLOSING);

  // The schema is never the output, under any name.
  s.write("layout.csv", "column,start,length\na,1,1\n");
  // A name that differs only in case is refused as well, though it may be another file on Linux.
  for (std::string out : {"layout.csv", "LAYOUT.CSV", "./layout.csv"}) {
    s.write("job.ctl", "in.txt\n" + out + "\n");
    r = Quarnel({"job.ctl", "--schema", "layout.csv"});
    SCOPED_TRACE(out);
    EXPECT_RAN(r, 2, Refused("Layout file and Output file can not have the same name.\n"), "");
    EXPECT_EQ(s.read("layout.csv"), "column,start,length\na,1,1\n");
  }
}

// Ctrl-C while the schema is waited for ends the run as an interrupt: a
// FIFO with no writer, and one whose writer sends nothing.
TEST_F(Layout, InterruptWhileTheSchemaWaits) {
  signal(SIGPIPE, SIG_IGN);
  ASSERT_EQ(mkfifo(s.path("fifo").c_str(), 0600), 0);
  // The first run blocks opening the FIFO, the second in reading it, since sleep holds the write
  // end open. With exec the program takes over the shell's process, so the signal sent to c.pid
  // reaches it and not bash.
  for (std::string script : {"exec $Q job.ctl --schema fifo -s", "sleep 5 > fifo 2>/dev/null & exec $Q job.ctl --schema fifo -s"}) {
    setenv("Q", QUARNEL_BIN, 1);
    Child c = StartProgram({"/bin/bash", "-c", script}, s.dir());
    // Time for the program to start and reach its wait; a signal sent too early would test
    // something else.
    usleep(300 * 1000);
    kill(c.pid, SIGINT);
    Ran r = Finish(c);
    SCOPED_TRACE(script);
    EXPECT_RAN(r, 1, Refused("Control-Break pressed.  Program aborting ...\n"), "");
    EXPECT_EQ(s.read("out.txt"), "precious\n");
  }
}

}  // namespace
