#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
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

namespace {

const std::string kBreak = "Control-Break pressed.  Program aborting ...\n";

// An interrupt that came after the last record, before the exit, ends the
// run as an interrupt.
TEST(Run, InterruptBeforeTheExit) {
  Ran r = RunInChild([]() -> int {
    ProcResetForTest();
    ProcStart();
    ConInit();
    RegisterExits();
    raise(SIGINT);
    ExitRun(0);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBreak + CLOSING);
}

// One that came while the closing lines were written is answered behind
// them.
TEST(Run, InterruptDuringTheExit) {
  Ran r = RunInChild([]() -> int {
    ProcResetForTest();
    ProcStart();
    ConInit();
    RegisterExits();
    ProcAtExit([] { raise(SIGINT); });
    ExitRun(0);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, CLOSING + kBreak);
}

}  // namespace
