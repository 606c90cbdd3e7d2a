// Descriptors that make a call wait: inherited non-blocking ones, slow and
// stalled readers and writers. Each case checks the messages, the status and
// every record afterwards.
#include <string>
#include <unistd.h>
#include <vector>

#include "e2e.h"

namespace {

const std::string REC = "ABCDEFGHIJKLM\r\n";

std::string Records(int n, const std::string &rec) {
  std::string s;
  for (int i = 0; i < n; ++i) s += rec;
  return s;
}

// Standard input or output left non-blocking by whoever started the run
// (node, some shells): a read or write that would block says EAGAIN, and is
// waited for like any other. The pipes are slower than the run at both
// ends, so that it meets an empty input and a full output.
TEST_F(E2E, NonBlockingStandardStreamsAreWaitedFor) {
  const int kRecords = 200000;  // 1.2 MB out: many times what a pipe holds
  s.write("in.txt", Records(kRecords, REC));
  // Sets O_NONBLOCK on the descriptors named, then runs the rest.
  const std::string nb =
      "python3 -c 'import os, sys\n"
      "for fd in sys.argv[1].split(\",\"): os.set_blocking(int(fd), False)\n"
      "os.execv(sys.argv[2], sys.argv[2:])' ";
  const std::string slow_writer = "{ sleep 0.2; head -c 100000 in.txt; sleep 0.2; tail -c +100001 in.txt; } | ";
  const std::string slow_reader = " | { sleep 0.3; cat; } > out.txt";
  struct {
    const char *what;
    std::string ctl, script;
  } cases[] = {
      {"input", "-\nout.txt\n2,4\n10,1\n", slow_writer + nb + "0 $Q job.ctl -s"},
      {"output", "in.txt\n-\n2,4\n10,1\n", nb + "1 $Q job.ctl -s 2>log.txt" + slow_reader},
      {"both", "-\n-\n2,4\n10,1\n", slow_writer + nb + "0,1 $Q job.ctl -s 2>log.txt" + slow_reader},
      {"both, with the screen's switches", "-\n-\n2,4\n10,1\n", slow_writer + nb + "0,1 $Q job.ctl -d 2>log.txt" + slow_reader},
  };
  if (Sh("command -v python3").status != 0) GTEST_SKIP() << "python3 is not installed";
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    s.write("job.ctl", c.ctl);
    unlink(s.path("out.txt").c_str());
    Ran r = Sh("set -o pipefail; " + c.script);
    EXPECT_EQ(r.status, 0) << r.err;
    bool quoted = c.script.find(" -d ") != std::string::npos;
    EXPECT_EQ(s.read("out.txt"), Records(kRecords, quoted ? "\"BCDE\",\"J\"\r\n" : "BCDEJ\r\n"));
    std::string log = c.ctl.find("\n-\n") != std::string::npos ? s.read("log.txt") : r.out;
    EXPECT_EQ(NoTimes(log), Done(kRecords));
  }
}

}  // namespace
