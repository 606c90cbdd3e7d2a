// Faults and hostile input: each case ends with its message and status,
// and every file is left as it should be.
#include <csignal>
#include <fcntl.h>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "e2e.h"

namespace {

const std::string REC = "ABCDEFGHIJKLM\r\n";

TEST_F(E2E, OutputThatCannotBeWritten) {
  s.write("in.txt", REC);
  s.write("plain", "x");
  ASSERT_EQ(mkdir(s.path("dir").c_str(), 0755), 0);
  struct {
    std::string out, reason;
  } cases[] = {
      {"dir", "Is a directory"},
      {"plain/out.txt", "Not a directory"},
      {"missing/out.txt", "No such file or directory"},
  };
  for (auto &c : cases) {
    s.write("job.ctl", "in.txt\n" + c.out + "\n2,4\n");
    Ran r = Quarnel({"job.ctl"});
    EXPECT_RAN(r, 2, Refused(" Failed to open OUTPUT FILE " + c.out + "\n"), "Unable to open file : " + c.reason + "\n");
    EXPECT_EQ(s.read("in.txt"), REC);
    EXPECT_EQ(s.read("plain"), "x");
  }
  EXPECT_FALSE(s.exists("missing"));
}

TEST_F(E2E, InputThatShrinksWhileRead) {
  // Big enough that the run is still reading when the file is cut.
  std::string big;
  for (int i = 0; i < 400000; ++i) big += REC;
  s.write("in.txt", big);
  s.write("job.ctl", "in.txt\nout.txt\n2,4\n10,1\n");
  Child c = StartProgram({QUARNEL_BIN, "job.ctl"}, s.dir());
  usleep(2000);
  ASSERT_EQ(truncate(s.path("in.txt").c_str(), 1000 * 15 + 7), 0);
  Ran r = Finish(c);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Whole records as far as they were read before the cut; the last may be
  // the head of one, cut where the read stopped, and a read that meets the
  // truncation can see the cut part as zeros: the system zeroes the page
  // at the new end while the read copies it, and goes on with the pages it
  // holds already, so zeros can stand in any record of that read.
  std::string out = s.read("out.txt");
  std::vector<std::string> lines;
  for (size_t at = 0; at < out.size(); at = out.find('\n', at) + 1) lines.push_back(out.substr(at, out.find('\n', at) - at + 1));
  ASSERT_FALSE(lines.empty());
  auto whole = [](const std::string &line) {
    const std::string want = "BCDEJ\r\n";
    if (line.size() != want.size()) return false;
    for (size_t k = 0; k < want.size(); ++k)
      if (line[k] != want[k] && (line[k] != '\0' || k >= 5)) return false;
    return true;
  };
  for (size_t i = 0; i + 1 < lines.size(); ++i) ASSERT_TRUE(whole(lines[i])) << i << ": " << lines[i];
  std::set<std::string> last;
  for (size_t head = 0; head <= 13; ++head)
    for (size_t zeros = 0; zeros <= 13; ++zeros) {
      std::string rec = std::string("ABCDEFGHIJKLM").substr(0, head) + std::string(zeros, '\0');
      if (rec.empty()) continue;
      std::string line = rec.size() > 1 ? rec.substr(1, 4) : "";
      if (rec.size() > 9) line += rec[9];
      last.insert(line + "\r\n");
    }
  EXPECT_TRUE(whole(lines.back()) || last.count(lines.back())) << lines.back();
  EXPECT_EQ(NoTimes(r.out), Done(lines.size()));
}

TEST_F(E2E, InterruptWhileTheHelpWaits) {
  Child c = StartProgram({QUARNEL_BIN}, s.dir(), true);
  usleep(300 * 1000);
  kill(c.pid, SIGINT);
  Ran r = Finish(c);
  std::string page1 = ReadFile(std::string(FIXTURES) + "/help-pages-1-3.txt");
  page1 = page1.substr(0, page1.find("Press any key to continue:\n\n\n") + 29);
  EXPECT_RAN(r, 1, page1 + "Control-Break pressed.  Program aborting ...\n" + CLOSING, "");
}

TEST_F(E2E, HostileControlFiles) {
  s.write("in.txt", REC);
  // 100,000 lines, all valid: read to the end, then too long.
  std::string many = "in.txt\nout.txt\n";
  for (int i = 0; i < 100000; ++i) many += "1,1\n";
  s.write("many.ctl", many);
  Ran r = Quarnel({"many.ctl"});
  EXPECT_RAN(r, 1, Refused("Control File   is to long"), "Unable to use it: File too large\n");
  EXPECT_FALSE(s.exists("out.txt"));

  // A name of a million bytes.
  std::string name(1000000, 'n');
  s.write("long.ctl", name + "\nout.txt\n1,1\n");
  r = Quarnel({"long.ctl"});
  EXPECT_RAN(r, 2, Refused(" Failed to open INPUT FILE " + name + "\n"), "Unable to open file : File name too long\n");

  // A line past all reason (16 MiB) is refused at its end.
  std::string endless(17 << 20, 'n');
  s.write("endless.ctl", "in.txt\n" + endless + "\n1,1\n");
  r = Quarnel({"endless.ctl"});
  EXPECT_RAN(r, 1, Refused("Control File   is to long"), "Unable to use it: File too large\n");

  // A field line of a million digits.
  std::string digits(1000000, '7');
  s.write("digits.ctl", "in.txt\nout.txt\n" + digits + ",1\n");
  r = Quarnel({"digits.ctl"});
  EXPECT_RAN(r, 2, Refused("Field Starting Byte out of range\nERROR in Line(3): " + digits), "");

  // Random bytes: some report and status, never a crash, never an output.
  std::mt19937 random(20261220);
  for (int round = 0; round < 20; ++round) {
    std::string junk(1 + random() % 4000, '\0');
    for (char &ch : junk) ch = (char)(random() % 256);
    s.write("junk.ctl", junk);
    r = Quarnel({"junk.ctl"});
    EXPECT_TRUE(r.status == 1 || r.status == 2) << r.status;
    EXPECT_EQ(r.out.substr(0, TITLE.size()), TITLE);
    EXPECT_EQ(r.out.substr(r.out.size() - CLOSING.size()), CLOSING);
  }
}

TEST_F(E2E, DegenerateInputs) {
  struct {
    const char *name;
    std::string in, out;
    int records;
  } cases[] = {
      {"a million empty lines", std::string(1000000, '\n'), "", 0},
      {"a million CR LF", [] { std::string t; for (int i = 0; i < 1000000; ++i) t += "\r\n"; return t; }(), "", 0},
      {"Ctrl-Z first, then records", "\x1a" + REC + REC, "", 0},
      {"no line end at all", std::string(5000, 'q'), "qqqqq\r\n", 1},
      {"NUL and 0xFF only", std::string("\0\xff\0\xff\0\xff\0\xff\0\xff\n", 11), std::string("\xff\0\xff\0\xff\r\n", 7), 1},
  };
  for (auto &c : cases) {
    Ran r = Job("2,4\n10,1\n", c.in);
    EXPECT_RAN(r, 0, Done(c.records), "");
    EXPECT_EQ(s.read("out.txt"), c.out) << c.name;
  }
}

}  // namespace
