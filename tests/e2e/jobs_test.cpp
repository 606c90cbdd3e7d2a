// Several threads write the bytes one thread writes: random inputs of every
// awkward kind, every form, --jobs 1 against 2, 3 and 8.
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "e2e.h"

namespace {

// Where a block ends, as the reader of a pipe cuts them (the first after
// the first record), and a place where a file read by position is cut.
constexpr size_t kBlock = 2 << 20;
const std::string kFirst = "FIRST LINE OF THE FILE\r\n";

// One of the places a block can end badly, put where the first block ends.
enum class Seam {
  kNone,
  kInCrLf,
  kInField,
  kCtrlZ,
  kLongLine,
  kEmptyLines,
  kNoLastEnd,
  // Where a file read by position goes wrong most easily: a Ctrl-Z as the
  // last byte before the cut, one inside a line of several pieces, a line
  // of several pieces that is empty (all carriage returns), the input
  // ending at the cut, a long last line without its line end.
  kCtrlZBeforeCut,
  kCtrlZInLongLine,
  kLongEmptyLine,
  kEndAtCut,
  kLongLastLine,
};

std::string RandomLine(std::mt19937 &rng) {
  static const std::string kBytes = "abcdefghij ,\"\t\r0123456789\x1a\xff";
  std::string line;
  size_t n = rng() % 9 == 0 ? rng() % 400 : rng() % 90;
  for (size_t i = 0; i < n; ++i) line += kBytes[rng() % kBytes.size()];
  static const char *const kEnds[] = {"\r\n", "\n", "\r\r\n", "\n\n", "\r\n\r\n"};
  return line + kEnds[rng() % 5];
}

// About bytes of random lines, with the seam at the first block's end.
std::string RandomInput(unsigned seed, Seam seam, size_t bytes) {
  std::mt19937 rng(seed);
  std::string in = kFirst;
  const size_t at = kFirst.size() + kBlock;  // where the first block's bytes end
  while (in.size() < bytes) {
    std::string line = RandomLine(rng);
    // Ctrl-Z ends the input: it stays in the lines only where it is the seam.
    for (char &c : line)
      if (c == '\x1a') c = 'z';
    if (in.size() < at && in.size() + line.size() >= at && seam != Seam::kNone) {
      size_t k = at - in.size();  // line[k] is the block's first byte after
      if (seam == Seam::kInCrLf) line = std::string(k - 1, 'c') + "\r\n";
      if (seam == Seam::kInField) line = std::string(k + 30, 'f') + "\n";
      if (seam == Seam::kCtrlZ) line = std::string(k, 'z') + "Q\x1a" + "after\r\n";
      if (seam == Seam::kLongLine) line = "L" + std::string(5 * kBlock / 2, 'l') + "\r\n";
      if (seam == Seam::kEmptyLines) line = std::string(k, 'e') + std::string(64, '\n');
      if (seam == Seam::kCtrlZBeforeCut) line = std::string(k - 1, 'y') + "\x1a" + "rest\r\n";
      if (seam == Seam::kCtrlZInLongLine) line = std::string(k + kBlock, 'l') + "\x1a" + std::string(kBlock, 'm') + "\r\n";
      if (seam == Seam::kLongEmptyLine) line = std::string(k + kBlock / 2, '\r') + "\n";
      if (seam == Seam::kEndAtCut) line = std::string(k - 2, 'e') + "\r\n";
    }
    in += line;
  }
  if (seam == Seam::kNoLastEnd) in += "no line end at the end";
  if (seam == Seam::kEndAtCut) in.resize(at);
  if (seam == Seam::kLongLastLine) in += std::string(3 * kBlock / 2, 'q');
  return in;
}

struct Form {
  std::vector<std::string> opts;
};
const Form kForms[] = {
    {{"-s"}},
    {{"-s", "-d"}},
    {{"-s", "-d", "-a"}},
    {{"-s", "--csv"}},
    {{"-s", "--csv", "--trim", "--header"}},
    {{"-s", "-d", "--trim", "--lf"}},
    {{"-s", "--raw", "--csv"}},
    {{"-s", "--record", "37", "--csv"}},
    {{"-s", "--record", "2500000"}},
    {{"-s", "--code-page", "1252", "--csv", "--trim"}},
    {{"-s", "--record", "37", "--code-page", "037", "--trim", "--csv"}},
    {{"-s", "--range", "1000-4194329", "-d"}},
    {{"-s", "--range", "2097175-", "--record", "37"}},
    {{"-s", "--range", "3000001-5000000", "--raw"}},
};

class Jobs : public E2E {
 protected:
  // job.ctl in each form with --jobs 1, then with each of jobs: the same
  // status, messages and output file.
  template <size_t kN>
  void ExpectAsOne(const std::string &what, const Form (&forms)[kN], std::initializer_list<const char *> jobs) {
    for (const Form &form : forms) {
      std::vector<std::string> args = {"job.ctl", "--jobs", "1"};
      args.insert(args.end(), form.opts.begin(), form.opts.end());
      Ran one = Quarnel(args);
      const std::string want = s.read("out.txt");
      ASSERT_EQ(one.status, 0);
      for (const char *n : jobs) {
        args[2] = n;
        Ran many = Quarnel(args);
        std::string label = what + " jobs " + n + " " + form.opts.back();
        EXPECT_EQ(many.status, one.status) << label;
        EXPECT_EQ(NoTimes(many.out), NoTimes(one.out)) << label;
        EXPECT_EQ(many.err, one.err) << label;
        EXPECT_TRUE(s.read("out.txt") == want) << label;
      }
    }
  }
};

TEST_F(Jobs, ThreadsWriteTheBytesOfOne) {
  const struct {
    Seam seam;
    unsigned seed;
  } kCases[] = {
      {Seam::kNone, 1},      {Seam::kInCrLf, 2},     {Seam::kInField, 3},   {Seam::kCtrlZ, 4},
      {Seam::kLongLine, 5},  {Seam::kEmptyLines, 6}, {Seam::kNoLastEnd, 7},
  };
  s.write("job.ctl", "in.txt\nout.txt\n2,4,a\n10,1,b\n1,0,c\n20,10,d\n1,80,e\n0,3,f\n60,20,g\n");
  for (const auto &c : kCases) {
    s.write("in.txt", RandomInput(c.seed, c.seam, 4 * kBlock));
    ExpectAsOne("seam " + std::to_string((int)c.seam), kForms, {"2", "3", "8"});
  }
}

// A file read by position, cut where it goes wrong most easily; from
// standard input too, also when something read part of it before us.
TEST_F(Jobs, ThreadsReadPiecesAsOneReadsTheFile) {
  const Form kSome[] = {
      {{"-s"}},
      {{"-s", "--csv", "--trim", "--header"}},
      {{"-s", "--raw", "--csv"}},
      {{"-s", "--range", "1000-4194329", "-d"}},
  };
  s.write("job.ctl", "in.txt\nout.txt\n2,4,a\n1,0,c\n20,10,d\n0,3,f\n");
  s.write("stdin.ctl", "-\n-\n2,4,a\n1,0,c\n20,10,d\n0,3,f\n");
  unsigned seed = 20;
  for (Seam seam : {Seam::kCtrlZBeforeCut, Seam::kCtrlZInLongLine, Seam::kLongEmptyLine, Seam::kEndAtCut,
                    Seam::kLongLastLine}) {
    s.write("in.txt", RandomInput(++seed, seam, 4 * kBlock));
    ExpectAsOne("seam " + std::to_string((int)seam), kSome, {"2", "8"});
    for (const char *before : {"", "dd bs=777 count=1 of=/dev/null 2>/dev/null; "}) {
      std::string run = std::string("{ ") + before + "exec $Q stdin.ctl -s --csv --jobs ";
      Ran one = Sh(run + "1; } < in.txt");
      Ran many = Sh(run + "8; } < in.txt");
      EXPECT_EQ(many.status, one.status) << before;
      EXPECT_TRUE(many.out == one.out) << before;
      EXPECT_EQ(NoTimes(many.err), NoTimes(one.err)) << before;
    }
  }
}

// Blocks that cost the threads very differently: short lines, quote marks
// whose CSV outgrows a block (the pieces after are read smaller), records
// longer than a piece's room, read by the writer. Every line differs, so a
// block lost, written twice or out of turn changes the bytes.
struct CostlyBlocks {
  std::string in, plain, csv;
  unsigned long long records = 0;
};

CostlyBlocks MakeCostlyBlocks() {
  constexpr size_t kKept = 4000;  // the field's bytes: the rest of a long line is not kept
  CostlyBlocks b;
  auto add = [&](const std::string &line) {
    b.in += line + "\n";
    std::string kept = line.substr(0, kKept);
    b.plain += kept + "\r\n";
    if (kept.find('"') == std::string::npos) {
      b.csv += kept + "\r\n";
    } else {
      std::string quoted = "\"";
      for (char c : kept) quoted += c == '"' ? "\"\"" : std::string(1, c);
      b.csv += quoted + "\"\r\n";
    }
    ++b.records;
  };
  unsigned n = 0;
  for (int round = 0; round < 3; ++round) {
    for (size_t end = b.in.size() + 700000; b.in.size() < end;) add("s" + std::to_string(++n));
    for (size_t end = b.in.size() + 1500000; b.in.size() < end;) {
      ++n;
      add("q" + std::to_string(n) + std::string(100 + n % 2900, '"'));
    }
    add("L" + std::to_string(++n) + std::string(1500000 + 100000 * (size_t)round, 'l'));
    for (size_t end = b.in.size() + 900000; b.in.size() < end;) {
      ++n;
      add("m" + std::to_string(n) + std::string(200 + n % 50, 'm'));
    }
  }
  return b;
}

TEST_F(E2E, ThreadsKeepTheOrderOfBlocksOfUnequalCost) {
  const CostlyBlocks b = MakeCostlyBlocks();
  s.write("in.txt", b.in);
  s.write("job.ctl", "in.txt\nout.txt\n1,4000,all\n");
  s.write("pipe.ctl", "-\nout.txt\n1,4000,all\n");
  for (const char *jobs : {"2", "3", "7"}) {
    for (bool csv : {false, true}) {
      const std::string form = csv ? " --csv" : "";
      const std::string &want = csv ? b.csv : b.plain;
      // By position, and from a pipe through the one reader.
      for (const char *run : {"exec $Q job.ctl -s --jobs ", "cat in.txt | $Q pipe.ctl -s --jobs "}) {
        std::string label = std::string(run) + jobs + form;
        Ran r = Sh(run + std::string(jobs) + form);
        EXPECT_EQ(r.status, 0) << label;
        EXPECT_EQ(NoTimes(r.out), Done(b.records)) << label;
        EXPECT_EQ(r.err, "") << label;
        EXPECT_TRUE(s.read("out.txt") == want) << label;
      }
    }
  }
}

// Through a pipe at either end, from a writer that pauses.
TEST_F(E2E, ThreadsOnPipes) {
  s.write("in.txt", RandomInput(11, Seam::kInCrLf, 5 * kBlock));
  s.write("job.ctl", "-\n-\n2,4\n20,10\n");
  Ran one = Sh("exec $Q job.ctl -s --csv --jobs 1 < in.txt");
  ASSERT_EQ(one.status, 0);
  for (const char *jobs : {"2", "8"}) {
    Ran many = Sh(std::string("{ head -c 3000000 in.txt; sleep 0.2; tail -c +3000001 in.txt; } | $Q job.ctl -s --csv --jobs ") +
                  jobs + " | cat");
    EXPECT_EQ(many.status, 0) << jobs;
    EXPECT_TRUE(many.out == one.out) << jobs;
    EXPECT_EQ(NoTimes(many.err), NoTimes(one.err)) << jobs;
  }
}

TEST_F(E2E, JobsRefused) {
  const std::string kNeeds = "Option --jobs needs a number of threads from 1 to 64";
  s.write("out.txt", "kept");
  for (std::string bad : {"0", "x", "-1", "", "65", "2x", "18446744073709551617", "99999999999999999999"}) {
    Ran r = Job("2,4\n", "ABCDEF\n", {"--jobs", bad, "-s"});
    EXPECT_RAN(r, 2, "", kNeeds + ", not " + bad + "\n" + CLOSING);
    EXPECT_EQ(s.read("out.txt"), "kept");
  }
  Ran r = Job("2,4\n", "ABCDEF\n", {"-s", "--jobs"});
  EXPECT_RAN(r, 2, "", kNeeds + "\n" + CLOSING);
  for (const char *jobs : {"--jobs=1", "--jobs=4"}) {
    r = Job("2,4\n", "ABCDEF\n", {"-s", jobs});
    EXPECT_RAN(r, 0, Done(1), "");
    EXPECT_EQ(s.read("out.txt"), "BCDE\r\n");
  }
}

}  // namespace

namespace {

// An interrupt at any moment of a run on 8 threads: status 1, the message,
// and of the records exactly the first ones, each whole, in a file or a pipe.
TEST_F(E2E, ThreadsInterruptedAtAnyMoment) {
  signal(SIGPIPE, SIG_IGN);
  std::string in;
  for (int i = 0; in.size() < (40u << 20); ++i) in += "R" + std::to_string(1000000 + i) + std::string(90, '.') + "\r\n";
  s.write("in.txt", in);
  s.write("all.ctl", "in.txt\nall.txt\n2,7\n20,5\n");
  ASSERT_EQ(Quarnel({"all.ctl", "-s", "--jobs", "1"}).status, 0);
  const std::string all = s.read("all.txt");
  const size_t record = 14;  // 12 bytes of fields and CR LF
  ASSERT_EQ(mkfifo(s.path("in.fifo").c_str(), 0600), 0);
  std::mt19937 rng(19);
  for (const char *output : {"out.txt", "-"}) {
    s.write("job.ctl", std::string("in.fifo\n") + output + "\n2,7\n20,5\n");
    for (int run = 0; run < 6; ++run) {
      // The input stays open after its bytes: the run cannot end by itself.
      int done[2];
      ASSERT_EQ(pipe(done), 0);
      std::atomic<bool> opened{false};
      std::thread feeder([&] {
        int fd = open(s.path("in.fifo").c_str(), O_WRONLY);
        opened = true;  // the run has opened its input: it answers interrupts
        for (size_t at = 0; fd >= 0 && at < in.size();) {
          ssize_t n = write(fd, in.data() + at, in.size() - at);
          if (n <= 0) break;
          at += (size_t)n;
        }
        char c;
        (void)!read(done[0], &c, 1);
        close(fd);
      });
      Child c = StartProgram({QUARNEL_BIN, "job.ctl", "-s", "--jobs", "8"}, s.dir());
      for (int waited = 0; !opened && waited < 20000; ++waited) usleep(1000);
      usleep(rng() % 250000);
      kill(c.pid, SIGINT);
      Ran r = Finish(c);
      // An interrupt before the run opened the FIFO leaves the feeder in its
      // open: a reader that closes at once lets it go (its write then fails).
      int release = open(s.path("in.fifo").c_str(), O_RDONLY | O_NONBLOCK);
      close(done[1]);
      if (release >= 0) close(release);
      feeder.join();
      close(done[0]);
      bool piped = output[0] == '-';
      const std::string got = piped ? r.out : s.read("out.txt");
      const std::string messages = piped ? r.err : r.out;
      std::string label = std::string(output) + " run " + std::to_string(run);
      EXPECT_EQ(r.status, 1) << label;
      EXPECT_NE(messages.find("Control-Break pressed.  Program aborting ...\n"), std::string::npos) << label;
      EXPECT_EQ(got.size() % record, 0u) << label;
      EXPECT_TRUE(all.compare(0, got.size(), got) == 0) << label;
    }
  }
}

// A write that fails on 8 threads fails as on one: the same records out,
// the same message once, the same status.
TEST_F(E2E, ThreadsFailToWriteAsOneDoes) {
  std::string in;
  for (int i = 0; in.size() < (12u << 20); ++i) in += "R" + std::to_string(1000000 + i) + std::string(90, '.') + "\n";
  s.write("in.txt", in);
  for (const char *output : {"/dev/full", "out.txt"}) {
    s.write("job.ctl", std::string("in.txt\n") + output + "\n2,7\n20,5\n1,60\n");
    std::string want;
    for (const char *jobs : {"1", "8"}) {
      Ran r = Sh(std::string("ulimit -f 4000; exec $Q job.ctl -s --jobs ") + jobs);
      std::string label = std::string(output) + " jobs " + jobs;
      EXPECT_EQ(r.status, 1) << label;
      EXPECT_EQ(r.out, TITLE + " Failed to write OUTPUT FILE " + output + "\n" + CLOSING) << label;
      EXPECT_EQ(r.err, std::string("Unable to write file : ") + (output[1] == 'd' ? "No space left on device" : "File too large") + "\n") << label;
      if (*jobs == '1') want = s.exists("out.txt") ? s.read("out.txt") : "";
      if (*jobs == '8' && s.exists("out.txt")) {
        EXPECT_TRUE(s.read("out.txt") == want) << label;
      }
    }
  }
}

}  // namespace

namespace {

// Typed records on several threads: numbers decoded, empty and bad values
// counted by the block and told in input order, as on one thread.
const std::string kTypedCopybook =
    "       01 REC.\n"
    "          05 ID      PIC 9(6).\n"
    "          05 NAME    PIC X(10).\n"
    "          05 BAL     PIC S9(5)V99.\n"
    "          05 AMT     PIC S9(7)V99 COMP-3.\n"
    "          05 CNT     PIC S9(4) COMP.\n"
    "          05 BIG     PIC 9(9) COMP.\n"
    "          05 FILLER  PIC X(6).\n";

// The digits of v, n of them, in the zone of the bytes' code page.
std::string Zoned(unsigned long long v, int n, bool ebcdic, bool negative = false, bool sign = false) {
  std::string s((size_t)n, '0');
  for (int i = n - 1; i >= 0; --i, v /= 10) s[(size_t)i] = (char)((ebcdic ? 0xF0 : 0x30) + v % 10);
  if (!sign) return s;
  int last = s.back() & 15;
  if (ebcdic)
    s.back() = (char)((negative ? 0xD0 : 0xC0) + last);
  else
    s.back() = negative ? "}JKLMNOPQR"[last] : "{ABCDEFGHI"[last];
  return s;
}

std::string Packed(unsigned long long v, bool negative) {
  std::string s(5, '\0');
  int nibble = 9;  // nine digits, then the sign
  unsigned char nibbles[10];
  nibbles[9] = negative ? 0xD : 0xC;
  for (; nibble-- > 0; v /= 10) nibbles[nibble] = (unsigned char)(v % 10);
  for (int i = 0; i < 5; ++i) s[(size_t)i] = (char)(nibbles[2 * i] << 4 | nibbles[2 * i + 1]);
  return s;
}

std::string BigEndian(unsigned long long v, int bytes) {
  std::string s((size_t)bytes, '\0');
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) s[(size_t)i] = (char)(v & 255);
  return s;
}

// Records of random values, some empty; the records numbered in bad (from 1)
// get a packed field with a bad sign; a short tail after them if asked.
std::string TypedInput(unsigned seed, bool ebcdic, size_t records, const std::vector<size_t> &bad, size_t tail) {
  std::mt19937_64 rng(seed);
  const std::string text = ebcdic ? std::string("\xC1\xC2\xC3\x40\x6B\x7F\xF1\x25\x0D\x81", 10)
                                  : std::string("ABC ,\"1\n\rz", 10);
  const char blank = ebcdic ? '\x40' : ' ';
  std::string in;
  for (size_t rec = 1; rec <= records; ++rec) {
    std::string r = Zoned(rng() % 1000000, 6, ebcdic);
    for (int i = 0; i < 10; ++i) r += text[rng() % text.size()];
    r += rng() % 7 == 0 ? std::string(7, blank) : Zoned(rng() % 10000000, 7, ebcdic, rng() % 2, true);
    std::string amt = Packed(rng() % 1000000000, rng() % 2);
    if (rng() % 11 == 0) amt = std::string(5, '\0');
    for (size_t b : bad)
      if (b == rec) amt[4] = (char)((amt[4] & 0xF0) | 0x7);
    r += amt;
    r += BigEndian((unsigned long long)((long long)(rng() % 19999) - 9999), 2);
    r += BigEndian(rng() % 1000000000, 4);
    r += std::string(6, blank);
    in += r;
  }
  return in + std::string(tail, 'T');
}

TEST_F(E2E, TypedThreadsWriteAndTellAsOne) {
  const size_t kRecords = 100000;  // 4 MB: several blocks
  // Where record n (from 1) of TypedInput's begins: 40 bytes each.
  auto at = [](size_t n) { return " at byte " + std::to_string((n - 1) * 40); };
  const struct {
    bool ebcdic;
    std::vector<size_t> bad;
    size_t tail;
    std::vector<std::string> opts;
    std::string told;  // in the messages of every run
  } kCases[] = {
      {true, {}, 0, {"--code-page", "037", "--csv", "--header"}, "Field AMT: "},
      {true, {}, 0, {"--code-page", "037", "-d", "--trim"}, "Field BAL: "},
      {false, {}, 0, {}, "Field AMT: "},
      {true, {60000, 90001}, 0, {"--code-page", "037", "--csv"},
       "Bad packed decimal in field AMT of record 60000" + at(60000) + ", bytes 24-28: X'"},
      {false, {90001, 90002, 60000}, 0, {"-d"}, "of record 60000" + at(60000) + ", bytes 24-28"},
      {true, {60000, 90001}, 0, {"--code-page", "037", "--csv", "--bad-data", "empty"}, " empty, 2 bad\n"},
      {true, {60000, 90001}, 0, {"--code-page", "037", "--csv", "--bad-data", "hex"}, " empty, 2 bad\n"},
      {true, {}, 17, {"--code-page", "037", "--csv"}, "Record 100001" + at(100001) + " is 17 bytes; the copybook says 40\n"},
      {true, {99999}, 17, {"--code-page", "037", "--csv"}, "of record 99999" + at(99999) + ", bytes 24-28"},
  };
  s.write("rec.cpy", kTypedCopybook);
  s.write("job.ctl", "in.dat\nout.txt\n");
  unsigned seed = 40;
  for (const auto &c : kCases) {
    s.write("in.dat", TypedInput(++seed, c.ebcdic, kRecords, c.bad, c.tail));
    std::vector<std::string> args = {"job.ctl", "--copybook", "rec.cpy", "-s", "--jobs", "1"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    const std::string label0 = "case " + std::to_string(seed) + " ";
    Ran one = Quarnel(args);
    const std::string want = s.read("out.txt");
    ASSERT_NE(one.out.find(c.told), std::string::npos) << label0 << one.out;
    ASSERT_EQ(one.status, c.bad.empty() && !c.tail ? 0 : c.opts.back() == "empty" || c.opts.back() == "hex" ? 0 : 1)
        << label0;
    for (const char *jobs : {"2", "3", "8"}) {
      args[5] = jobs;
      Ran many = Quarnel(args);
      std::string label = label0 + "jobs " + jobs;
      EXPECT_EQ(many.status, one.status) << label;
      EXPECT_EQ(NoTimes(many.out), NoTimes(one.out)) << label;
      EXPECT_EQ(many.err, one.err) << label;
      EXPECT_TRUE(s.read("out.txt") == want) << label;
    }
  }
}

}  // namespace
