#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/process.h"
#include "quarnel/quarnel.h"
#include "support.h"

using namespace plat;
using namespace qrn;

namespace {

long long NoClock() { return -1; }

// The whole run with a clock that cannot be read: the message, status 3,
// no closing message, and the records still in the buffer are not written.
TEST(Run, NoClockIsAnAbnormalEnd) {
  Scratch s;
  s.write("job.ctl", s.path("in.txt") + "\n" + s.path("out.txt") + "\n2,4\n");
  s.write("in.txt", "ABCDEFG\nHIJKLMN\n");
  std::string ctl = s.path("job.ctl");
  Ran r = RunInChild([&]() -> int {
    CLOCK_SOURCE = NoClock;
    ProcResetForTest();
    std::string a0 = "quarnel", a1 = ctl, a2 = "-s";
    char *argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    ExitRun(RunQuarnel(3, argv));
  });
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, TITLE + "# of Input record(s)         --->  2\nProcessor time not available ! \n");
  EXPECT_EQ(r.err, "Abnormal program termination\n");
  EXPECT_EQ(s.read("out.txt"), "BCDE\r\nIJKL\r\n");
}

}  // namespace
