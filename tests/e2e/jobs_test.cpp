// Several threads write the bytes one thread writes: random inputs of every
// awkward kind, every form, --jobs 1 against 2, 3 and 8.
#include <random>

#include "e2e.h"

namespace {

// As the reader cuts blocks: the first after the first record.
constexpr size_t kBlock = 2 << 20;
const std::string kFirst = "FIRST LINE OF THE FILE\r\n";

// One of the places a block can end badly, put where the first block ends.
enum class Seam { kNone, kInCrLf, kInField, kCtrlZ, kLongLine, kEmptyLines, kNoLastEnd };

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
    }
    in += line;
  }
  if (seam == Seam::kNoLastEnd) in += "no line end at the end";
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
    {{"-s", "--code-page", "037", "--csv", "--trim"}},
    {{"-s", "--range", "1000-4194329", "-d"}},
    {{"-s", "--range", "2097175-", "--record", "37"}},
    {{"-s", "--range", "3000001-5000000", "--raw"}},
};

TEST_F(E2E, ThreadsWriteTheBytesOfOne) {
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
    for (const Form &form : kForms) {
      std::vector<std::string> args = {"job.ctl", "--jobs", "1"};
      args.insert(args.end(), form.opts.begin(), form.opts.end());
      Ran one = Quarnel(args);
      const std::string want = s.read("out.txt");
      ASSERT_EQ(one.status, 0);
      for (const char *jobs : {"2", "3", "8"}) {
        args[2] = jobs;
        Ran many = Quarnel(args);
        std::string label = "seam " + std::to_string((int)c.seam) + " jobs " + jobs + " " + form.opts.back();
        EXPECT_EQ(many.status, one.status) << label;
        EXPECT_EQ(NoTimes(many.out), NoTimes(one.out)) << label;
        EXPECT_EQ(many.err, one.err) << label;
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
  for (std::string bad : {"0", "x", "-1", "", "65", "2x"}) {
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
