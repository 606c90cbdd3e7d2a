// Standard input and output as the job's files, and records read raw or by
// length: standard output carries the records and nothing else.
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "e2e.h"

namespace {

const std::string REC = "ABCDEFGHIJKLM\r\n";
// What goes to standard error when standard output carries the records.
std::string Messages(unsigned long long n) { return TITLE + Summary(n) + CLOSING; }

// What a test sets for itself stays with it: a script's commands start
// with SIGPIPE as a shell gives it, and die of it without a word.
TEST_F(E2E, ScriptsTakeSignalsAsFromAShell) {
  auto was = signal(SIGPIPE, SIG_IGN);
  Ran r = Sh("yes | head -c 2; exit ${PIPESTATUS[0]}");
  signal(SIGPIPE, was);
  EXPECT_RAN(r, 128 + SIGPIPE, "y\n", "");
}

TEST_F(E2E, AFilterFromStandardInputToStandardOutput) {
  s.write("job.ctl", "-\n-\n2,4\n10,1\n");
  const std::string in = REC + "NOPQRSTUVWXYZ\n";
  for (const char *mode : {"-s", "-d"}) {
    Ran r = Quarnel({"job.ctl", mode}, &in);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, mode[1] == 'd' ? "\"BCDE\",\"J\"\r\n\"OPQR\",\"W\"\r\n" : "BCDEJ\r\nOPQRW\r\n");
    EXPECT_EQ(NoTimes(r.err), Messages(2));
  }
  // Through FIFOs at both ends.
  ASSERT_EQ(mkfifo(s.path("in.fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(s.path("out.fifo").c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = ReadFile(s.path("out.fifo")); });
  std::thread writer([&] { WriteFile(s.path("in.fifo"), in + in); });
  Ran r = Sh("exec $Q job.ctl -s < in.fifo > out.fifo");
  reader.join();
  writer.join();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(got, "BCDEJ\r\nOPQRW\r\nBCDEJ\r\nOPQRW\r\n");
  EXPECT_EQ(NoTimes(r.err), Messages(4));
}

// A filter whose input waits lets out what it has: the reader downstream
// need not wait for the end of the input.
TEST_F(E2E, RecordsGoOutWhileTheInputWaits) {
  s.write("job.ctl", "-\n-\n2,4\n");
  Child c = StartProgram({QUARNEL_BIN, "job.ctl", "-s"}, s.dir(), true);
  ASSERT_EQ(write(c.in, REC.data(), REC.size()), (ssize_t)REC.size());
  struct pollfd p = {c.out, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1) << "the record did not come while the input was open";
  char buf[64];
  ssize_t n = read(c.out, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n > 0 ? (size_t)n : 0), "BCDE\r\n");
  ASSERT_EQ(write(c.in, REC.data(), REC.size()), (ssize_t)REC.size());
  close(c.in);
  c.in = -1;
  Ran r = Finish(c);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "BCDE\r\n");
  EXPECT_EQ(NoTimes(r.err), Messages(2));
}

// An output that names the file standard output is, is standard output.
TEST_F(E2E, StandardOutputUnderAnyName) {
  s.write("in.txt", REC);
  for (std::string name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "got.txt"}) {
    s.write("job.ctl", "in.txt\n" + name + "\n2,4\n");
    Ran r = Sh("exec $Q job.ctl -s > got.txt");
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(s.read("got.txt"), "BCDE\r\n") << name;
    EXPECT_EQ(NoTimes(r.err), Messages(1)) << name;
  }
  // One file for records and messages: the records alone.
  s.write("job.ctl", "in.txt\n-\n2,4\n");
  Ran r = Sh("exec $Q job.ctl -s > log.txt 2>&1");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(s.read("log.txt"), "BCDE\r\n");
}

TEST_F(E2E, StandardErrorIsNeverTheOutput) {
  s.write("in.txt", REC);
  for (std::string name : {"/dev/stderr", "/dev/fd/2", "err.txt"}) {
    s.write("job.ctl", "in.txt\n" + name + "\n2,4\n");
    Ran r = Sh("exec $Q job.ctl -s 2> err.txt");
    EXPECT_RAN(r, 2, Refused("Output file and standard error can not be the same file.\n"), "");
    EXPECT_EQ(s.read("err.txt"), "") << name;
  }
}

// While standard output carries the records, a refusal goes to standard
// error too, and standard output stays empty.
TEST_F(E2E, RefusalsKeepOffStandardOutput) {
  s.write("in.txt", REC);
  struct {
    std::string ctl, message;
  } cases[] = {
      {"in.txt\n-\n2,4\nzz\n", "Non-numeric character in field Starting Byte\nERROR in Line(4): ZZ"},
      {"none.txt\n-\n2,4\n", " Failed to open INPUT FILE none.txt\n"},
  };
  for (auto &c : cases) {
    s.write("job.ctl", c.ctl);
    Ran r = Quarnel({"job.ctl", "-s"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, TITLE.size() + c.message.size()), TITLE + c.message) << c.ctl;
  }
}

TEST_F(E2E, StandardFilesAreTestedLikeNamedOnes) {
  s.write("in.txt", REC);
  // The input on standard input is the output.
  s.write("job.ctl", "-\nin.txt\n2,4\n");
  Ran r = Sh("exec $Q job.ctl -s < in.txt");
  EXPECT_RAN(r, 2, Refused("Input file and Output file can not have the same name.\n"), "");
  EXPECT_EQ(s.read("in.txt"), REC);
  // Standard output appends to the input: it would read its own records.
  s.write("job.ctl", "in.txt\n-\n2,4\n");
  r = Sh("exec $Q job.ctl -s >> in.txt");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(s.read("in.txt"), REC);
  // A reader that goes away is a write error of the job.
  std::string many;
  for (int i = 0; i < 100000; ++i) many += REC;
  s.write("in.txt", many);
  r = Sh("$Q job.ctl -s | head -c 10 > /dev/null; exit ${PIPESTATUS[0]}");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(" Failed to write OUTPUT FILE -\nUnable to write file : Broken pipe\n"), std::string::npos) << r.err;
}

TEST_F(E2E, RawLinesAndFixedLengthRecords) {
  struct {
    std::vector<std::string> opts;
    std::string fields, in, out;
    int records;
  } cases[] = {
      {{"--raw"}, "1,5\n", "a\rb\x1a" "c\r\n\nd\n", "a\rb\x1a" "c\r\nd\r\n", 2},
      {{"--raw", "--lf", "--csv"}, "1,5\n", "a\rb,\n", "\"a\rb,\"\n", 1},
      {{"--record", "4"}, "2,2\n", "ABCDEFGHIJ", "BC\r\nFG\r\nJ\r\n", 3},
      {{"--record=4", "-d"}, "1,4\n", "\n\n\n\n\r\x1a\r\n", "\"\n\n\n\n\"\r\n\"\r\x1a\r\n\"\r\n", 2},
      {{"--record", "100"}, "2,3\n", "ABCDE", "BCD\r\n", 1},
      {{"--record", "2147483647", "--csv"}, "1,3\n", "a,bc", "\"a,b\"\r\n", 1},
      {{"--record", "3"}, "1,3\n", "", "", 0},
  };
  for (auto &c : cases) {
    std::vector<std::string> opts = c.opts;
    opts.push_back("-s");
    Ran r = Job(c.fields, c.in, opts);
    EXPECT_RAN(r, 0, Done(c.records), "");
    EXPECT_EQ(s.read("out.txt"), c.out) << testing::PrintToString(c.opts);
  }
  // 2^64 + 1 would be 1 to a parser that wraps.
  for (std::string bad : {"0", "x", "12x", "-1", "2147483648", "", "18446744073709551617", "1 "}) {
    Ran r = Job("1,1\n", "A\n", {"--record", bad, "-s"});
    EXPECT_RAN(r, 2, "", "Option --record needs a record length from 1 to 2147483647, not " + bad + "\n" + CLOSING);
  }
  Ran r = Job("1,1\n", "A\n", {"-s", "--record"});
  EXPECT_RAN(r, 2, "", "Option --record needs a record length from 1 to 2147483647\n" + CLOSING);
}

}  // namespace
