// --range START-END: a file cut into consecutive ranges, each run on its own,
// gives in order the bytes of one run on the whole file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <random>
#include <sstream>

#include "e2e.h"

namespace {

const std::string kCount = "# of Input record(s)         --->  ";

// What a run counted: its records, and the empty and bad values of each
// typed field.
struct Tally {
  unsigned long long records = 0;
  std::map<std::string, std::pair<unsigned long long, unsigned long long>> fields;
};

// Adds what a run's summary tells to *t; the messages must be those of a
// completed run.
void Count(const Ran &r, const std::string &what, Tally *t) {
  const std::string err = NoTimes(r.err);
  size_t at = err.find(kCount);
  ASSERT_NE(at, std::string::npos) << what << "\n" << r.err;
  unsigned long long n = std::stoull(err.substr(at + kCount.size()));
  const std::string head = TITLE + Summary(n);
  ASSERT_EQ(err.substr(0, head.size()), head) << what;
  ASSERT_GE(err.size(), head.size() + CLOSING.size()) << what;
  ASSERT_EQ(err.substr(err.size() - CLOSING.size()), CLOSING) << what;
  std::istringstream lines(err.substr(head.size(), err.size() - head.size() - CLOSING.size()));
  // "Field NAME: E empty, B bad", read without std::regex, whose headers
  // set off a false maybe-uninitialized warning in GCC 12's sanitizer builds.
  for (std::string line; std::getline(lines, line);) {
    const std::string lead = "Field ";
    size_t colon = line.rfind(": ");
    size_t empty = line.find(" empty, ", colon == std::string::npos ? 0 : colon);
    ASSERT_TRUE(line.compare(0, lead.size(), lead) == 0 && colon != std::string::npos && empty != std::string::npos &&
                line.size() > 4 && line.compare(line.size() - 4, 4, " bad") == 0)
        << what << ": " << line;
    const std::string name = line.substr(lead.size(), colon - lead.size());
    t->fields[name].first += std::stoull(line.substr(colon + 2, empty - colon - 2));
    t->fields[name].second += std::stoull(line.substr(empty + 8, line.size() - 4 - empty - 8));
  }
  t->records += n;
}

// A record of 14 bytes: text, a zoned, a packed and a binary number.
const std::string kCopybook =
    "000100 01 REC.\n"
    "000200     05 CODE         PIC X(3).\n"
    "000300     05 QTY          PIC 9(3).\n"
    "000400     05 AMOUNT       PIC S9(3) COMP-3.\n"
    "000500     05 NUM          PIC S9(4) COMP.\n"
    "000600     05 NOTE         PIC X(4).\n";

// Lines of every kind the text reader has a rule for: CR LF, LF, a lone CR
// inside a line, CRs alone, empty lines, and bytes that need quotes, NUL,
// 0xFF, blanks and tabs for --trim; with long_lines now and then a line
// longer than a block, so that a line crosses blocks and the buffer grows
// mid-range.
std::string AwkwardFile(std::mt19937 &rng, size_t lines, bool ctrl_z_bytes, bool long_lines = true) {
  const std::string alphabet = std::string("ABCxyz09 \t\",;\xff\x80\xc3\xa9", 17) + std::string(1, '\0');
  std::string f;
  auto pick = [&](size_t n) { return (size_t)(rng() % n); };
  for (size_t i = 0; i < lines; ++i) {
    size_t len = pick(10) == 0 ? 0 : pick(60);
    std::string line;
    for (size_t k = 0; k < len; ++k) {
      size_t r = pick(200);
      line += r == 0 ? '\r' : r == 1 && ctrl_z_bytes ? '\x1a' : alphabet[pick(alphabet.size())];
    }
    if (long_lines && pick(60) == 0)
      while (line.size() < 1100000) line += line + "long";
    f += line;
    static const char *const kEnds[] = {"\r\n", "\n", "\r\r\n", "\r", "\n\n", "\r\n\r\n"};
    f += kEnds[pick(6)];
  }
  if (pick(2)) f += "last line without an end";
  return f;
}

// Cut points: random ones, and ones where a reader is most likely wrong:
// just after a line feed, between a CR and its LF, on a record's bound, at
// the end, past it, and twice at one place (an empty range).
std::vector<unsigned long long> Cuts(std::mt19937 &rng, const std::string &f, unsigned long long reclen) {
  std::vector<unsigned long long> cuts;
  size_t n = f.size();
  for (int i = 0; i < 6; ++i) cuts.push_back(1 + rng() % (n + 3));
  size_t lf = f.find('\n', rng() % (n + 1));
  if (lf != std::string::npos) cuts.push_back(lf + 1);
  size_t crlf = f.find("\r\n", rng() % (n + 1));
  if (crlf != std::string::npos) cuts.push_back(crlf + 1);
  if (reclen) cuts.push_back(reclen * (1 + rng() % (n / reclen + 1)));
  cuts.push_back(n);
  cuts.push_back(cuts[rng() % cuts.size()]);
  std::sort(cuts.begin(), cuts.end());
  return cuts;
}

struct Form {
  std::vector<std::string> opts;
  unsigned long long reclen;
  bool copybook;  // the fields from kCopybook, not from the control file
};

class Ranges : public E2E {
 protected:
  // One run on the whole file against the ranges between the cuts, each
  // its own run; the last range is open ("START-") or ends past the file.
  void Compare(const std::string &file, const std::vector<unsigned long long> &cuts, const Form &form,
               const std::string &what) {
    s.write("in.txt", file);
    // job.ctl as the test wrote it, or a control file that names only the
    // files for the copybook's fields.
    std::vector<std::string> args = {form.copybook ? "book.ctl" : "job.ctl"};
    args.insert(args.end(), form.opts.begin(), form.opts.end());
    if (form.copybook) {
      s.write("book.ctl", "in.txt\n-\n");
      s.write("rec.cpy", kCopybook);
      args.insert(args.end(), {"--copybook", "rec.cpy", "--bad-data", "hex"});
    }
    Ran whole = Quarnel(args);
    ASSERT_EQ(whole.status, 0) << what << whole.err;
    Tally all, parts;
    Count(whole, what, &all);
    ASSERT_FALSE(whole.out.empty()) << what;
    std::string joined;
    unsigned long long start = 0;
    for (size_t i = 0; i <= cuts.size(); ++i) {
      std::string range = std::to_string(start) + "-";
      if (i < cuts.size()) range += std::to_string(cuts[i]);
      else if (i % 2) range += std::to_string(file.size() + 1000);
      std::vector<std::string> ranged = args;
      ranged.insert(ranged.end(), {"--range", range});
      Ran r = Quarnel(ranged);
      EXPECT_EQ(r.status, 0) << what << " --range " << range << "\n" << r.err;
      Count(r, what + " --range " + range, &parts);
      joined += r.out;
      if (i < cuts.size()) start = cuts[i];
    }
    EXPECT_EQ(parts.records, all.records) << what;
    EXPECT_EQ(parts.fields, all.fields) << what;
    EXPECT_TRUE(joined == whole.out) << what << ": the ranges joined differ from the whole run";
  }
};

TEST_F(Ranges, JoinedInOrderTheyAreTheWholeRun) {
  // Fields near the start and one far in, so that long lines are cut.
  s.write("job.ctl", "in.txt\n-\n1,3,One\n5,2\n2,30,Three\n70,4\n");
  const std::vector<Form> forms = {
      {{}, 0, false},
      {{"-d"}, 0, false},
      {{"-d", "-a"}, 0, false},
      {{"--csv"}, 0, false},
      {{"--csv", "--header", "--trim"}, 0, false},
      {{"--header"}, 0, false},
      {{"-d", "-a", "--trim", "--lf"}, 0, false},
      {{"--raw"}, 0, false},
      {{"--raw", "--csv", "--header", "--lf"}, 0, false},
      {{"--record", "1"}, 1, false},
      {{"--record", "7", "-d"}, 7, false},
      {{"--record", "100", "--csv", "--header"}, 100, false},
      {{"--code-page", "1252", "--csv", "--header"}, 0, false},
      {{"--record", "9", "--code-page", "1047", "-d", "--trim"}, 9, false},
      {{"--csv", "--header"}, 14, true},
      {{"--code-page", "037", "-d", "-a"}, 14, true},
  };
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    // Ctrl-Z bytes only where they are bytes; the text files may end in one.
    for (const Form &form : forms) {
      bool text = !form.reclen && std::find(form.opts.begin(), form.opts.end(), "--raw") == form.opts.end();
      std::string file = AwkwardFile(rng, seed == 1 ? 60 : 12 + rng() % 50, !text);
      if (text && rng() % 2) file += '\x1a';
      // A copybook's records are all of its length.
      if (form.copybook) file.resize(file.size() / form.reclen * form.reclen);
      std::string what = "seed " + std::to_string(seed) + " " + testing::PrintToString(form.opts);
      Compare(file, Cuts(rng, file, form.reclen), form, what);
    }
  }
}

// On several threads the input goes in blocks of whole records: a range
// ends within a block, and begins where a line began before it.
TEST_F(Ranges, OnThreadsAsOnOne) {
  s.write("job.ctl", "in.txt\n-\n1,3,One\n5,2\n2,30,Three\n70,4\n");
  const std::vector<Form> forms = {
      {{"--jobs", "3", "--csv", "--header"}, 0, false},
      {{"--jobs", "2", "--raw", "-d"}, 0, false},
      {{"--jobs", "4", "--record", "13"}, 13, false},
  };
  std::mt19937 rng(7);
  for (const Form &form : forms) {
    std::string file = AwkwardFile(rng, 200000, form.reclen || form.opts[2] == "--raw", false);
    Compare(file, Cuts(rng, file, form.reclen), form, testing::PrintToString(form.opts));
  }
}

// A Ctrl-Z ends the text as it would end the file, in whichever range it
// lies: ranges that begin at or before it join to the whole run.
TEST_F(Ranges, ACtrlZEndsTheRangeItLiesIn) {
  s.write("job.ctl", "in.txt\n-\n1,4\n");
  const std::string file = "AAAA\r\nBBBB\r\nCC\x1a" "CC\r\nDDDD\r\nEEEE\r\n";
  const size_t z = file.find('\x1a');
  for (unsigned long long a : {1ull, 6ull, 11ull, 12ull, 13ull}) {
    for (unsigned long long b : {a, a + 1, (unsigned long long)z}) {
      if (b < a) continue;
      std::vector<unsigned long long> cuts = {a};
      if (b != a) cuts.push_back(b);
      Compare(file, cuts, {{}, 0, false}, "cuts at " + std::to_string(a) + " and " + std::to_string(b));
    }
  }
  // Past it, the Ctrl-Z is not looked for: the manual says to run such a
  // file with --raw or whole.
  s.write("in.txt", file);
  Ran r = Quarnel({"job.ctl", "--range", std::to_string(z + 1) + "-"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "DDDD\r\nEEEE\r\n");
  EXPECT_EQ(NoTimes(r.err), TITLE + Summary(2) + CLOSING);
  // With --raw it is a byte, and the ranges join to the whole as ever.
  Compare(file, {3, z, z + 1}, {{"--raw"}, 0, false}, "--raw");
}

// Only the range that begins at 0 has the header, even when it holds no
// record; the others have records alone.
TEST_F(Ranges, TheHeaderOnlyInTheRangeAtZero) {
  s.write("job.ctl", "in.txt\n-\n1,2,Code\n");
  s.write("in.txt", "AB\r\nCD\r\n");
  struct Case {
    std::string range, out;
  } cases[] = {
      {"0-0", "Code\r\n"}, {"0-1", "Code\r\nAB\r\n"}, {"1-", "CD\r\n"}, {"4-4", ""}, {"9-", ""},
  };
  for (const Case &c : cases) {
    Ran r = Quarnel({"job.ctl", "--csv", "--header", "--range", c.range});
    EXPECT_EQ(r.status, 0) << c.range;
    EXPECT_EQ(r.out, c.out) << c.range;
  }
}

TEST_F(Ranges, BadRangesAreRefused) {
  s.write("job.ctl", "in.txt\nout.txt\n1,2\n");
  s.write("in.txt", "AB\r\n");
  s.write("out.txt", "kept");
  const std::string need = "Option --range needs START-END with START <= END, or START-";
  for (std::string bad : {"5-3", "x", "-", "-5", "5", "", "1-2-3", "+1-2", " 1-2", "1-x", "1--", "0x1-9", "1-2 ",
                          "9223372036854775808-", "0-99999999999999999999",
                          "18446744073709551616-", "0-18446744073709551621"}) {
    Ran r = Quarnel({"job.ctl", "-s", "--range", bad});
    EXPECT_RAN(r, 2, "", need + ", not " + bad + "\n" + CLOSING);
    r = Quarnel({"job.ctl", "--range=" + bad});
    EXPECT_RAN(r, 2, "", need + ", not " + bad + "\n" + CLOSING);
  }
  Ran r = Quarnel({"job.ctl", "-s", "--range"});
  EXPECT_RAN(r, 2, "", need + "\n" + CLOSING);
  EXPECT_EQ(s.read("out.txt"), "kept");
  // The largest offset there is, is one.
  r = Quarnel({"job.ctl", "--range", "9223372036854775807-"});
  EXPECT_RAN(r, 0, Done(0), "");
  EXPECT_EQ(s.read("out.txt"), "");
}

// Records behind descriptor words can be found only from the start: a
// range from 0 is all --rdw takes, and it ends as any range does.
TEST_F(Ranges, DescriptorWordsOnlyFromTheStart) {
  s.write("job.ctl", "in.txt\nout.txt\n1,2\n");
  s.write("out.txt", "kept");
  const std::string rdw = std::string("\0\x06\0\0AB\0\x07\0\0CDE\0\x05\0\0F", 18);
  s.write("in.txt", rdw);
  for (std::vector<std::string> opts : {std::vector<std::string>{"--rdw", "--range", "1-"},
                                        {"--range=4-9", "--rdw"},
                                        {"--rdw", "--bdw", "--range", "8-"}}) {
    opts.insert(opts.begin(), {"job.ctl", "-s"});
    Ran r = Quarnel(opts);
    EXPECT_RAN(r, 2, "", "Option --rdw takes only a --range that begins at 0\n" + CLOSING);
    EXPECT_EQ(s.read("out.txt"), "kept");
  }
  struct Case {
    std::string range, out;
    unsigned long long records;
  } cases[] = {{"0-", "AB\r\nCD\r\nF\r\n", 3}, {"0-7", "AB\r\nCD\r\n", 2}, {"0-6", "AB\r\n", 1}, {"0-0", "", 0}};
  for (const Case &c : cases) {
    Ran r = Quarnel({"job.ctl", "--rdw", "--range", c.range});
    EXPECT_RAN(r, 0, Done(c.records), "");
    EXPECT_EQ(s.read("out.txt"), c.out) << c.range;
  }
}

// A range that begins inside a line of a gigabyte reads past it as a
// whole run reads past what no field reaches: in a few MiB, and an
// interrupt ends it at once.
TEST_F(Ranges, MemoryAndInterruptsAsInAWholeRun) {
  s.write("job.ctl", "in.txt\nout.txt\n1,2\n");
  const long long gb = 1LL << 30;
  auto sparse = [&](long long size) {
    int fd = open(s.path("in.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    ASSERT_EQ(pwrite(fd, "\nAB\r\n", 5, size), 5);
    close(fd);
  };
  sparse(gb);
#ifndef QUARNEL_SANITIZED
  // Address space limits do not mix with the sanitizers' shadow memory.
  const std::string limit = "ulimit -v 32768; ";
#else
  const std::string limit = "";
#endif
  Ran r = Sh(limit + "exec $Q job.ctl --range 1-");
  EXPECT_RAN(r, 0, Done(1), "");
  EXPECT_EQ(s.read("out.txt"), "AB\r\n");
  // 64 GB to read past: only the interrupt ends it in time.
  sparse(64 * gb);
  Child c = StartProgram({QUARNEL_BIN, "job.ctl", "--range", "1-"}, s.dir());
  usleep(300 * 1000);
  kill(c.pid, SIGINT);
  r = Finish(c);
  EXPECT_RAN(r, 1, TITLE + "Control-Break pressed.  Program aborting ...\n" + CLOSING, "");
  EXPECT_EQ(s.read("out.txt"), "AB\r\n");  // not yet taken: left as it was
  unlink(s.path("in.txt").c_str());
}

// Standard input, a pipe or a terminal cannot be read from a byte on: the
// job is refused at once, without waiting for a writer, and an existing
// output stays as it was.
TEST_F(Ranges, InputsThatCannotBeReadFromAnyByteAreRefused) {
  ASSERT_EQ(mkfifo(s.path("in.fifo").c_str(), 0600), 0);
  s.write("in.txt", "AB\r\n");
  s.write("out.txt", "kept");
  const std::string why = "Option --range reads a file, not standard input, a pipe or a terminal\n";
  struct Case {
    std::string name, shell;
  } cases[] = {
      {"-", "$Q job.ctl --range 0- < in.txt"},
      {"-", "cat in.txt 2>/dev/null | $Q job.ctl --range 0-"},  // cat may find the pipe closed
      {"in.fifo", "$Q job.ctl --range 0-"},
      {"/dev/null", "$Q job.ctl --range 0-"},
  };
  for (const Case &c : cases) {
    s.write("job.ctl", c.name + "\nout.txt\n1,2\n");
    SCOPED_TRACE(c.shell);
    Ran r = Sh(c.shell);
    EXPECT_RAN(r, 2, Refused(" Failed to open INPUT FILE " + c.name + "\n" + why), "");
    EXPECT_EQ(s.read("out.txt"), "kept") << c.shell;
  }
  // A directory fails as it does without a range, for its own reason.
  ASSERT_EQ(mkdir(s.path("dir").c_str(), 0700), 0);
  s.write("job.ctl", "dir\nout.txt\n1,2\n");
  Ran r = Quarnel({"job.ctl", "--range", "1-"});
  EXPECT_RAN(r, 2, Refused(" Failed to open INPUT FILE dir\n"), "Unable to open file : Is a directory\n");
}

}  // namespace
