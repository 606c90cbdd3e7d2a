// What a hostile world does to a run: files named twice, refusals next to a
// precious output, closed descriptors, interrupts while a call blocks,
// readers that go away, two runs on one output. Each case checks the
// messages, the status and every file afterwards.
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "e2e.h"

namespace {

const std::string REC = "ABCDEFGHIJKLM\r\n";
const std::string BREAK = "Control-Break pressed.  Program aborting ...\n";

// Whole records of the worked example only.
void ExpectWholeRecords(const std::string &out) {
  EXPECT_EQ(out.size() % 7, 0u) << out.size();
  for (size_t i = 0; i + 7 <= out.size(); i += 7) ASSERT_EQ(out.substr(i, 7), "BCDEJ\r\n") << i;
}

std::string Records(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += REC;
  return s;
}

TEST_F(E2E, TheControlFileIsNeverTheOutput) {
  s.write("in.txt", REC);
  ASSERT_EQ(mkdir(s.path("sub").c_str(), 0755), 0);
  s.write("self.ctl", "");
  ASSERT_EQ(symlink("self.ctl", s.path("link.ctl").c_str()), 0);
  ASSERT_EQ(link(s.path("self.ctl").c_str(), s.path("hard.ctl").c_str()), 0);
  for (const std::string &out : std::vector<std::string>{"self.ctl", "SELF.CTL", "./self.ctl", "sub/../self.ctl",
                                                         s.path("self.ctl"), "link.ctl", "hard.ctl",
                                                         "/proc/self/fd/5", "/dev/fd/5"}) {
    const std::string ctl = "in.txt\n" + out + "\n2,4\n";
    s.write("self.ctl", ctl);
    Ran r = Sh("exec $Q self.ctl -s 5<self.ctl");
    EXPECT_RAN(r, 2, Refused("Control file and Output file can not have the same name.\n"), "");
    EXPECT_EQ(s.read("self.ctl"), ctl) << out;
  }
}

TEST_F(E2E, TheControlFileThroughABindMount) {
  ASSERT_EQ(mkdir(s.path("a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(s.path("b").c_str(), 0755), 0);
  s.write("in.txt", REC);
  const std::string ctl = "in.txt\nb/job.ctl\n2,4\n";
  s.write("a/job.ctl", ctl);
  if (Sh("unshare -rm true").status != 0) GTEST_SKIP() << "no mount namespace here";
  Ran r = Sh("unshare -rm sh -c 'mount --bind a b && exec $Q a/job.ctl -s'");
  EXPECT_RAN(r, 2, Refused("Control file and Output file can not have the same name.\n"), "");
  EXPECT_EQ(s.read("a/job.ctl"), ctl);
}

TEST_F(E2E, NoRefusedStartTouchesAnExistingOutput) {
  const std::string precious = "precious\n";
  s.write("in.txt", REC);
  ASSERT_EQ(mkdir(s.path("adir").c_str(), 0755), 0);
  std::string many = "in.txt\nkeep.txt\n";
  for (int i = 0; i < 300; ++i) many += "1,1\n";
  struct {
    std::string ctl;
    int status;
    std::string out, err;
  } cases[] = {
      {"adir\nkeep.txt\n1,3\n", 2, " Failed to open INPUT FILE adir\n", "Unable to open file : Is a directory\n"},
      {"none.txt\nkeep.txt\n1,3\n", 2, " Failed to open INPUT FILE none.txt\n", "Unable to open file : No such file or directory\n"},
      {"in.txt\nkeep.txt\nzz\n", 2, "Non-numeric character in field Starting Byte\nERROR in Line(3): ZZ", ""},
      {many, 1, "Control File   is to long", "Unable to use it: File too large\n"},
      {"keep.txt\nKEEP.TXT\n1,3\n", 2, "Input file and Output file can not have the same name.\n", ""},
      {"keep.txt\n./keep.txt\n1,3\n", 2, "Input file and Output file can not have the same name.\n", ""},
  };
  for (auto &c : cases) {
    s.write("keep.txt", precious);
    s.write("job.ctl", c.ctl);
    Ran r = Quarnel({"job.ctl", "-s"});
    EXPECT_RAN(r, c.status, Refused(c.out), c.err);
    EXPECT_EQ(s.read("keep.txt"), precious) << c.ctl;
  }
}

#ifndef QUARNEL_SANITIZED
// Address space limits do not mix with the sanitizers' shadow memory.
TEST_F(E2E, WantOfMemoryNeverEmptiesTheOutput) {
  const std::string precious = "precious\n";
  s.write("in.txt", REC + REC);
  s.write("job.ctl", "in.txt\nkeep.txt\n2,4\n10,1\n");
  int refused = 0, ran = 0;
  for (int kb = 1000; kb <= 9000; kb += 250) {
    s.write("keep.txt", precious);
    Ran r = Sh("ulimit -v " + std::to_string(kb) + "; exec $Q job.ctl -s");
    if (r.status == 0) {
      ++ran;
      EXPECT_EQ(s.read("keep.txt"), "BCDEJ\r\nBCDEJ\r\n") << kb;
      continue;
    }
    EXPECT_EQ(s.read("keep.txt"), precious) << kb << " KB, status " << r.status;
    if (r.status == 1) {
      ++refused;
      EXPECT_NE(r.out.find("Not enough memory"), std::string::npos) << r.out;
      EXPECT_EQ(r.err, "Unable to open file : Cannot allocate memory\n");
    }
  }
  // The sweep runs from too little to start, through refusals, to enough.
  EXPECT_GT(refused, 0);
  EXPECT_GT(ran, 0);

  // A first record that cannot be held is refused before the output is
  // touched.
  s.write("in.txt", std::string(30000000, 'x') + "\n");
  s.write("job.ctl", "in.txt\nkeep.txt\n1,40000000\n");
  s.write("keep.txt", precious);
  Ran r = Sh("ulimit -v 30000; exec $Q job.ctl -s");
  EXPECT_RAN(r, 1, Refused("Not enough memory to allocate Input Rec\n"), "Unable to open file : Cannot allocate memory\n");
  EXPECT_EQ(s.read("keep.txt"), precious);
}

TEST_F(E2E, MemoryFollowsTheFieldsNotTheLine) {
  // A line of 3 GB through a FIFO: no field reaches past its third byte.
  ASSERT_EQ(mkfifo(s.path("big").c_str(), 0600), 0);
  s.write("job.ctl", "big\nout.txt\n1,3\n");
  Ran r = Sh("{ head -c 3221225472 /dev/zero; printf 'x\\n'; } > big & (ulimit -v 50000; exec $Q job.ctl -s)");
  EXPECT_RAN(r, 0, Done(1), "");
  EXPECT_EQ(s.read("out.txt"), std::string("\0\0\0\r\n", 5));
}
#endif

TEST_F(E2E, ClosedStandardDescriptors) {
  s.write("in.txt", REC + REC);
  s.write("job.ctl", "in.txt\nout.txt\n2,4\n");
  for (const char *closed : {"<&-", ">&-", "2>&-", "<&- >&-", "<&- >&- 2>&-"}) {
    for (const char *mode : {"-s", "-d"}) {
      unlink(s.path("out.txt").c_str());
      Ran r = Sh(std::string("exec $Q job.ctl ") + mode + " " + closed);
      EXPECT_EQ(r.status, 0) << closed;
      std::string want = mode[1] == 'd' ? "\"BCDE\"\r\n\"BCDE\"\r\n" : "BCDE\r\nBCDE\r\n";
      EXPECT_EQ(s.read("out.txt"), want) << closed << " " << mode;
    }
  }
}

class Blocked : public E2E {
 protected:
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }
  void Fifo(const std::string &name) { ASSERT_EQ(mkfifo(s.path(name).c_str(), 0600), 0); }
  // Starts the run, lets it block, then signals it.
  Ran Interrupted(const std::vector<std::string> &args, int sig = SIGINT) {
    std::vector<std::string> argv = {QUARNEL_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    Child c = StartProgram(argv, s.dir());
    usleep(300 * 1000);
    kill(c.pid, sig);
    return Finish(c);
  }
};

// Ctrl-C while a call blocks ends the run at once, as an interrupt.
TEST_F(Blocked, InterruptWhileACallBlocks) {
  Fifo("fifo");
  s.write("in.txt", Records(3));
  s.write("sparse", "");
  ASSERT_EQ(truncate(s.path("sparse").c_str(), 4LL << 30), 0);
  struct {
    const char *what;
    std::string ctl;
  } cases[] = {
      {"control file a FIFO without a writer", ""},
      {"input a FIFO without a writer", "fifo\nout.txt\n2,4\n"},
      {"output a FIFO without a reader", "in.txt\nfifo\n2,4\n"},
      {"one line of 4 GB", "sparse\nout.txt\n1,3\n"},
      {"/dev/zero as the input", "/dev/zero\nout.txt\n1,3\n"},
  };
  for (auto &c : cases) {
    std::string control = c.ctl.empty() ? "fifo" : "job.ctl";
    s.write("job.ctl", c.ctl);
    for (bool fast : {true, false}) {
      Ran r = Interrupted({control, fast ? "-s" : "-d"});
      SCOPED_TRACE(c.what);
      EXPECT_RAN(r, 1, Refused(BREAK), "");
    }
  }
  // A control file that never ends, of lines short enough to take: read
  // until the interrupt (/dev/zero, one endless line, is refused at once).
  Child endless = StartProgram(
      {"/bin/bash", "-c", "exec " + std::string(QUARNEL_BIN) + " /dev/stdin -s < <(yes 1,1 2>/dev/null)"}, s.dir());
  usleep(300 * 1000);
  kill(endless.pid, SIGINT);
  Ran r = Finish(endless);
  SCOPED_TRACE("an endless control file");
  EXPECT_RAN(r, 1, Refused(BREAK), "");
  unlink(s.path("sparse").c_str());
}

// A reader that holds the FIFO open and takes nothing: the run is answered
// at once, and what reached the FIFO is whole records.
TEST_F(Blocked, InterruptWhileAWriteBlocks) {
  Fifo("fifo");
  s.write("job.ctl", "in.txt\nfifo\n2,4\n10,1\n");
  // More than the buffer (written while records are read), and less (written
  // by the final flush).
  for (int records : {400000, 20000}) {
    s.write("in.txt", Records(records));
    int reader = open(s.path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Ran r = Interrupted({"job.ctl", "-s"});
    SCOPED_TRACE(records);
    EXPECT_RAN(r, 1, Refused(BREAK), "");
    std::string got;
    char buf[65536];
    ssize_t n;
    while ((n = read(reader, buf, sizeof buf)) > 0) got.append(buf, (size_t)n);
    close(reader);
    EXPECT_GT(got.size(), 0u);
    ExpectWholeRecords(got);
  }
}

// The same with standard input and output as the job's files.
TEST_F(Blocked, InterruptWhileStandardStreamsBlock) {
  // Standard input a pipe that stays open and empty.
  s.write("job.ctl", "-\nout.txt\n2,4\n");
  Child c = StartProgram({QUARNEL_BIN, "job.ctl", "-s"}, s.dir(), true);
  usleep(300 * 1000);
  kill(c.pid, SIGINT);
  Ran r = Finish(c);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Refused(BREAK));
  // Standard output a pipe that nobody reads until the run has ended.
  s.write("in.txt", Records(400000));
  s.write("job.ctl", "in.txt\n-\n2,4\n10,1\n");
  c = StartProgram({QUARNEL_BIN, "job.ctl", "-s"}, s.dir());
  usleep(300 * 1000);
  kill(c.pid, SIGINT);
  r = Finish(c);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Refused(BREAK));
  EXPECT_GT(r.out.size(), 0u);
  ExpectWholeRecords(r.out);
}

// Records longer than a pipe takes at once: the write is cut short by the
// interrupt and cannot be finished; the run still ends at once.
TEST_F(Blocked, InterruptWhileALongRecordIsWritten) {
  Fifo("fifo");
  std::string line(10000, 'x');
  std::string in;
  for (int i = 0; i < 2000; ++i) in += line + "\n";
  s.write("in.txt", in);
  s.write("job.ctl", "in.txt\nfifo\n1,10000\n");
  int reader = open(s.path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Ran r = Interrupted({"job.ctl", "-s"});
  close(reader);
  EXPECT_RAN(r, 1, Refused(BREAK), "");
}

// A record of 200 MB to a file: an interrupt while it is copied or written
// leaves the file ending with a whole record.
TEST_F(Blocked, InterruptDuringAHugeRecord) {
  std::string huge(200 * 1000 * 1000, 'x');
  s.write("in.txt", "abc\n" + huge + "\ndef\n");
  s.write("job.ctl", "in.txt\nout.txt\n1,2147483647\n");
  for (int ms : {50, 150, 300}) {
    Child c = StartProgram({QUARNEL_BIN, "job.ctl", "-s"}, s.dir());
    usleep(ms * 1000);
    kill(c.pid, SIGINT);
    Ran r = Finish(c);
    // A run slowed down (by a sanitizer) may be stopped before it opens its
    // output, even before it answers interrupts: then there is none.
    bool before_start = r.status == 128 + SIGINT && !s.exists("out.txt");
    EXPECT_TRUE(r.status == 0 || r.status == 1 || before_start) << r.status;
    std::string out = s.exists("out.txt") ? s.read("out.txt") : "";
    EXPECT_TRUE(out == "" || out == "abc\r\n" || out == "abc\r\n" + huge + "\r\n" ||
                out == "abc\r\n" + huge + "\r\ndef\r\n")
        << ms << " ms: " << out.size() << " bytes";
  }
}

// Interrupts ignored by whoever started the run (a job in the background)
// stay ignored.
TEST_F(Blocked, AnInterruptIgnoredFromTheStartStaysSo) {
  Fifo("fifo");
  s.write("job.ctl", "fifo\nout.txt\n2,4\n");
  Child c = StartProgram({"/bin/bash", "-c", "trap '' INT; exec " + std::string(QUARNEL_BIN) + " job.ctl -s"}, s.dir());
  usleep(200 * 1000);
  kill(c.pid, SIGINT);
  usleep(100 * 1000);
  WriteFile(s.path("fifo"), REC);
  Ran r = Finish(c);
  EXPECT_RAN(r, 0, Done(1), "");
  EXPECT_EQ(s.read("out.txt"), "BCDE\r\n");
}

// Where records and messages share one file, no record follows the
// interrupt's messages.
TEST_F(Blocked, NoRecordAfterTheInterruptMessage) {
  Fifo("fifo");
  s.write("job.ctl", "fifo\n-\n2,4\n10,1\n");
  Ran r = Sh("set -m; ( for i in $(seq 1 100); do printf 'ABCDEFGHIJKLM\\r\\n'; sleep 0.01; done > fifo ) &"
             " $Q job.ctl -s > log.txt 2>&1 & q=$!; sleep 0.5; kill -INT $q; wait $q; s=$?; kill %1 2>/dev/null; exit $s");
  EXPECT_EQ(r.status, 1);
  std::string log = s.read("log.txt");
  // The records first, whole, then what the run had to say.
  size_t at = log.find(TITLE + BREAK);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.substr(at), TITLE + BREAK + CLOSING);
  ExpectWholeRecords(log.substr(0, at));
}

// A stop and a return, or a resize, while a call blocks change nothing.
TEST_F(Blocked, StopsAndResizesWhileACallBlocks) {
  Fifo("fifo");
  s.write("in.txt", Records(3));
  for (const char *ctl : {"fifo\nout.txt\n2,4\n10,1\n", "in.txt\nfifo\n2,4\n10,1\n"}) {
    bool output = std::string(ctl).find("\nfifo") != std::string::npos;
    s.write("job.ctl", ctl);
    Child c = StartProgram({QUARNEL_BIN, "job.ctl", "-s"}, s.dir());
    usleep(200 * 1000);
    for (int sig : {SIGTSTP, SIGCONT, SIGWINCH, SIGCONT, SIGWINCH}) {
      kill(c.pid, sig);
      usleep(50 * 1000);
    }
    std::string got;
    if (output) {
      got = ReadFile(s.path("fifo"));  // the run's open goes through now
    } else {
      WriteFile(s.path("fifo"), Records(3));
    }
    Ran r = Finish(c);
    SCOPED_TRACE(ctl);
    EXPECT_RAN(r, 0, Done(3), "");
    EXPECT_EQ(output ? got : s.read("out.txt"), "BCDEJ\r\nBCDEJ\r\nBCDEJ\r\n") << ctl;
  }
}

TEST_F(Blocked, OutputFailuresAreNeverSilent) {
  Fifo("fifo");
  s.write("in.txt", Records(200000));
  s.write("job.ctl", "in.txt\nfifo\n2,4\n10,1\n");
  std::thread reader([this] {
    int fd = open(s.path("fifo").c_str(), O_RDONLY);
    char buf[10];
    if (fd >= 0 && read(fd, buf, sizeof buf) >= 0) close(fd);
  });
  Ran r = Quarnel({"job.ctl", "-s"});
  reader.join();
  EXPECT_RAN(r, 1, Refused(" Failed to write OUTPUT FILE fifo\n"), "Unable to write file : Broken pipe\n");

  s.write("job.ctl", "in.txt\nlimited.txt\n2,4\n10,1\n");
  r = Sh("ulimit -f 10; exec $Q job.ctl -s");
  EXPECT_RAN(r, 1, Refused(" Failed to write OUTPUT FILE limited.txt\n"), "Unable to write file : File too large\n");

  // Standard output that goes away changes nothing of the job.
  s.write("job.ctl", "in.txt\nout.txt\n2,4\n10,1\n");
  for (const char *mode : {"-s", "-d"}) {
    r = Sh(std::string("$Q job.ctl ") + mode + " | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}");
    EXPECT_EQ(r.status, 0) << mode;
    EXPECT_EQ(s.read("out.txt").size(), 200000u * (mode[1] == 'd' ? 12 : 7)) << mode;
  }
}

TEST_F(Blocked, TwoRunsOnOneOutput) {
  Fifo("fifo");
  s.write("in.txt", REC);
  s.write("first.ctl", "fifo\nout.txt\n2,4\n");
  s.write("second.ctl", "in.txt\nout.txt\n10,1\n");
  // The first run holds the output while it waits for more input.
  int writer = -1;
  std::thread opener([&] { writer = open(s.path("fifo").c_str(), O_WRONLY); });
  Child first = StartProgram({QUARNEL_BIN, "first.ctl", "-s"}, s.dir());
  opener.join();
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, REC.data(), REC.size()), (ssize_t)REC.size());
  usleep(300 * 1000);
  Ran r = Quarnel({"second.ctl", "-s"});
  EXPECT_RAN(r, 2, Refused(" Failed to open OUTPUT FILE out.txt\nAnother program holds a lock on it.\n"),
             "Unable to open file : Resource temporarily unavailable\n");
  ASSERT_EQ(write(writer, REC.data(), REC.size()), (ssize_t)REC.size());
  close(writer);
  r = Finish(first);
  EXPECT_RAN(r, 0, Done(2), "");
  EXPECT_EQ(s.read("out.txt"), "BCDE\r\nBCDE\r\n");
}

// Bytes of the disk a file holds, its blocks past its end too.
long long Allocated(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (long long)st.st_blocks * 512 : -1;
}

// No more than a file of its size holds, with a block of the file
// system's own to spare.
void ExpectNoRoomPastTheEnd(const std::string &path) {
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  const long long blocks = (st.st_size + 4095) / 4096 * 4096;
  EXPECT_LE((long long)st.st_blocks * 512, blocks + 4096) << st.st_size << " bytes";
}

// Whether the file system under dir takes room past a file's end.
bool TakesRoomAhead(const std::string &dir) {
  const std::string probe = dir + "/probe";
  int fd = open(probe.c_str(), O_WRONLY | O_CREAT, 0600);
  bool takes = fd >= 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 1 << 20) == 0;
  if (fd >= 0) close(fd);
  takes = takes && Allocated(probe) >= (1 << 20);
  unlink(probe.c_str());
  return takes;
}

// A run on the FIFO of job.ctl, fed records and holding it open: back once
// their output, want bytes, is written and room is taken past its end.
Child StartFed(Scratch &s, const std::string &records, long long want, int *writer) {
  unlink(s.path("out.txt").c_str());
  *writer = -1;
  std::thread opener([&] { *writer = open(s.path("fifo").c_str(), O_WRONLY); });
  Child c = StartProgram({QUARNEL_BIN, "job.ctl", "-s"}, s.dir());
  opener.join();
  EXPECT_GE(*writer, 0);
  EXPECT_EQ(write(*writer, records.data(), records.size()), (ssize_t)records.size());
  struct stat st = {};
  for (int waited = 0; waited < 10000 && (stat(s.path("out.txt").c_str(), &st) != 0 || st.st_size < want);
       waited += 10)
    usleep(10 * 1000);
  EXPECT_EQ(st.st_size, want);
  EXPECT_GT(Allocated(s.path("out.txt")), want + (512 << 10));
  return c;
}

// The run takes room ahead of its writes while it writes, and gives back
// what is past the output's end however it ends: done, interrupted, or
// failing to write.
TEST_F(Blocked, RoomTakenAheadIsGivenBack) {
  if (!TakesRoomAhead(s.dir())) GTEST_SKIP() << "the file system takes no room past a file's end";
  Fifo("fifo");
  s.write("job.ctl", "fifo\nout.txt\n2,4\n10,1\n");
  const std::string records = Records(20000);
  std::string want;
  for (int i = 0; i < 20000; ++i) want += "BCDEJ\r\n";
  const long long out_size = (long long)want.size();
  for (bool interrupted : {false, true}) {
    SCOPED_TRACE(interrupted ? "interrupted" : "done");
    int writer = -1;
    // Written while the run waits for more.
    Child c = StartFed(s, records, out_size, &writer);
    if (interrupted) kill(c.pid, SIGINT);
    usleep(100 * 1000);
    close(writer);
    Ran r = Finish(c);
    EXPECT_RAN(r, interrupted ? 1 : 0, interrupted ? Refused(BREAK) : Done(20000), "");
    EXPECT_TRUE(s.read("out.txt") == want);
    ExpectNoRoomPastTheEnd(s.path("out.txt"));
  }
  s.write("in.txt", Records(200000));
  s.write("job.ctl", "in.txt\nlimited.txt\n2,4\n10,1\n");
  for (const char *jobs : {"1", "8"}) {
    Ran r = Sh(std::string("ulimit -f 100; exec $Q job.ctl -s --jobs ") + jobs);
    EXPECT_RAN(r, 1, Refused(" Failed to write OUTPUT FILE limited.txt\n"), "Unable to write file : File too large\n");
    ExpectNoRoomPastTheEnd(s.path("limited.txt"));
  }
}

// An old output of megabytes, emptied while the run goes on: of lines
// that no record of the worked example makes.
std::string OldOutput() {
  std::string old;
  while (old.size() < (20u << 20)) old += "OLD " + std::to_string(old.size()) + "\n";
  return old;
}

// What the worked example's records come to, n of them.
std::string Extracted(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "BCDEJ\r\n";
  return s;
}

// Whatever ends the run, its output is whole records of the new only:
// a long old one is cut to them, on one thread and on eight.
TEST_F(E2E, ALongOldOutputIsCutToTheNew) {
  const std::string old = OldOutput();
  s.write("job.ctl", "in.txt\nout.txt\n2,4\n10,1\n");
  for (int records : {0, 1, 3000, 300000}) {
    s.write("in.txt", Records(records));
    for (const char *jobs : {"1", "8"}) {
      s.write("out.txt", old);
      Ran r = Quarnel({"job.ctl", "-s", "--jobs", jobs});
      SCOPED_TRACE(std::to_string(records) + " records, jobs " + jobs);
      EXPECT_RAN(r, 0, Done((unsigned long long)records), "");
      EXPECT_TRUE(s.read("out.txt") == Extracted(records));
    }
  }
  // Refused at the lock: the old output stays as it was.
  s.write("out.txt", old);
  int fd = open(s.path("out.txt").c_str(), O_RDONLY);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  Ran r = Quarnel({"job.ctl", "-s"});
  close(fd);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(s.read("out.txt") == old);
}

// A run killed outright while it waits for input: before its first record
// the old output is as it was; after, the file holds the records written
// so far, whole, and nothing of the old output after them.
TEST_F(Blocked, AKilledRunLeavesNoOldBytesAfterItsRecords) {
  const std::string old = OldOutput();
  Fifo("fifo");
  s.write("job.ctl", "fifo\nout.txt\n2,4\n10,1\n");
  const std::string all = Extracted(400000);
  // The records fed before the kill: none, a few, more than a block.
  for (int fed : {0, 10, 5000, 200000}) {
    for (const char *jobs : {"1", "8"}) {
      std::string label = std::to_string(fed) + " records fed, jobs " + jobs;
      s.write("out.txt", old);
      int writer = -1;
      std::thread opener([&] { writer = open(s.path("fifo").c_str(), O_WRONLY); });
      Child c = StartProgram({QUARNEL_BIN, "job.ctl", "-s", "--jobs", jobs}, s.dir());
      opener.join();
      ASSERT_GE(writer, 0);
      const std::string in = Records(fed);
      ASSERT_EQ(write(writer, in.data(), in.size()), (ssize_t)in.size());
      // Until the output has not changed for a while: the run waits.
      long long size = -1;
      for (int still = 0, waited = 0; still < 30 && waited < 3000; ++waited) {
        usleep(10 * 1000);
        struct stat st;
        long long now = stat(s.path("out.txt").c_str(), &st) == 0 ? (long long)st.st_size : -1;
        still = now == size ? still + 1 : 0;
        size = now;
      }
      kill(c.pid, SIGKILL);
      close(writer);
      Ran r = Finish(c);
      EXPECT_EQ(r.status, 128 + SIGKILL) << label;
      const std::string got = s.read("out.txt");
      if (fed == 0) {
        EXPECT_TRUE(got == old) << label << ": " << got.size() << " bytes";
        continue;
      }
      EXPECT_EQ(got.size() % 7, 0u) << label;
      EXPECT_LE(got.size(), (size_t)fed * 7) << label;
      EXPECT_TRUE(all.compare(0, got.size(), got) == 0) << label << ": " << got.size() << " bytes";
    }
  }
}

// A signal that ends the run outright gives back the room taken past the
// output's end too: the records written stay, and nothing more is taken.
TEST_F(Blocked, ASignalThatEndsTheRunGivesBackItsRoom) {
  if (!TakesRoomAhead(s.dir())) GTEST_SKIP() << "the file system takes no room past a file's end";
  Fifo("fifo");
  s.write("job.ctl", "fifo\nout.txt\n2,4\n10,1\n");
  const std::string records = Records(20000);
  const std::string want = Extracted(20000);
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    int writer = -1;
    Child c = StartFed(s, records, (long long)want.size(), &writer);
    kill(c.pid, sig);
    Ran r = Finish(c);
    close(writer);
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_TRUE(s.read("out.txt") == want);
    ExpectNoRoomPastTheEnd(s.path("out.txt"));
  }
}

}  // namespace
