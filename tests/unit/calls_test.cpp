// The one wait and the one write: what ends a wait, and what a write does
// before and after an interrupt. Each case runs in a child of its own, with
// the process's signals as a run has them.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/calls.h"
#include "platform/process.h"
#include "support.h"

using namespace plat;

namespace {

const char *Said(Woke w) { return w == Woke::kReady ? "ready" : w == Woke::kTimeout ? "timeout" : "interrupt"; }
const char *Said(Wrote w) { return w == Wrote::kAll ? "all" : w == Wrote::kDropped ? "dropped" : "failed"; }

// A pipe whose write end takes nothing more.
void FullPipe(int p[2]) {
  if (pipe(p) != 0) _exit(99);
  fcntl(p[1], F_SETFL, O_NONBLOCK);
  char block[4096] = {};
  while (write(p[1], block, sizeof block) > 0) {
  }
  fcntl(p[1], F_SETFL, 0);
}

struct Case {
  const char *what;
  std::function<const char *()> run;
  const char *want;
};

void ExpectEach(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    Ran r = RunInChild([&]() -> int {
      ProcResetForTest();
      ProcStart();
      printf("%s", c.run());
      return 0;
    });
    EXPECT_EQ(r.out, c.want) << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
  }
}

TEST(Calls, WhatEndsTheWait) {
  ExpectEach({
      {"data waiting", [] {
         int p[2];
         if (pipe(p) != 0 || write(p[1], "x", 1) != 1) return "setup";
         return Said(Wait(p[0], POLLIN, 5000));
       }, "ready"},
      {"nothing within the time", [] {
         int p[2];
         if (pipe(p) != 0) return "setup";
         return Said(Wait(p[0], POLLIN, 10));
       }, "timeout"},
      // The flag was set, and the byte written, before the wait began: the
      // wait does not sit out its 5 s.
      {"an interrupt before the wait", [] {
         raise(SIGINT);
         return Said(Wait(-1, 0, 5000));
       }, "interrupt"},
      {"an interrupt while it waits", [] {
         pid_t me = getpid();
         if (fork() == 0) {
           usleep(20000);
           kill(me, SIGINT);
           _exit(0);
         }
         int p[2];
         if (pipe(p) != 0) return "setup";
         return Said(Wait(p[0], POLLIN, 5000));
       }, "interrupt"},
  });
}

TEST(Calls, WhatAWriteDoes) {
  ExpectEach({
      // After the interrupt a full pipe is given a moment, then up.
      {"a late write to a full pipe", [] {
         int p[2];
         FullPipe(p);
         raise(SIGINT);
         return Said(WriteOut(p[1], "x", 1, MayBlock(p[1])));
       }, "dropped"},
      {"a late write with room", [] {
         int p[2];
         if (pipe(p) != 0) return "setup";
         raise(SIGINT);
         return Said(WriteOut(p[1], "x\n", 2, MayBlock(p[1])));
       }, "all"},
      // A descriptor left non-blocking: full is waited for, not a failure.
      {"a non-blocking pipe read slowly", [] {
         int p[2];
         FullPipe(p);
         fcntl(p[1], F_SETFL, O_NONBLOCK);
         if (fork() == 0) {
           char b[65536];
           close(p[1]);  // so that its end is seen
           usleep(50000);
           while (read(p[0], b, sizeof b) > 0) {
           }
           _exit(0);
         }
         close(p[0]);
         std::string lots(200000, 'y');
         return Said(WriteOut(p[1], lots.data(), lots.size(), MayBlock(p[1])));
       }, "all"},
  });
}

}  // namespace
