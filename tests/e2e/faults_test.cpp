/*
 * Runs the program on a FIFO that a feeder thread fills slowly, so that a signal or the end of the
 * input arrives while the run is under way. SetUp makes the FIFO and the job; a test starts the
 * feeder, runs the program to its end and then joins the feeder.
 */
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "e2e.h"

namespace {

// Feeds the FIFO one record at a time until the reader goes away.
void Feed(const std::string &fifo, int records, int pause_ms) {
  int fd = open(fifo.c_str(), O_WRONLY);
  if (fd < 0) return;
  const char rec[] = "ABCDEFGHIJKLM\r\n";
  for (int i = 0; i < records; ++i) {
    if (write(fd, rec, sizeof rec - 1) < 0) break;
    usleep(pause_ms * 1000);
  }
  close(fd);
}

// Only whole records, and at least one.
void ExpectWholeRecords(const std::string &out) {
  EXPECT_GT(out.size(), 0u);
  EXPECT_EQ(out.size() % 7, 0u) << out;
  for (size_t i = 0; i + 7 <= out.size(); i += 7) EXPECT_EQ(out.substr(i, 7), "BCDEJ\r\n") << i;
}

class Faults : public E2E {
 protected:
  void SetUp() override {
    // A write to the FIFO after the program has gone then fails, which ends Feed, instead of
    // killing the test process.
    signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(mkfifo(s.path("in.txt").c_str(), 0600), 0);
    s.write("job.ctl", "in.txt\nout.txt\n2,4\n10,1\n");
  }
  // Interrupts a run over a slowly fed input with a number of SIGINTs.
  Ran Interrupt(int signals) {
    // A thousand records 5 ms apart take at least 5 s, so signals sent after 300 ms fall mid-run.
    std::thread feeder(Feed, s.path("in.txt"), 1000, 5);
    Child c = StartProgram({QUARNEL_BIN, "job.ctl"}, s.dir());
    usleep(300 * 1000);
    for (int i = 0; i < signals; ++i) kill(c.pid, SIGINT);
    Ran r = Finish(c);
    // Joined only after the run has ended, because the closed reading end is what stops Feed
    // early.
    feeder.join();
    return r;
  }
};

TEST_F(Faults, InterruptEndsTheRunWithWholeRecords) {
  Ran r = Interrupt(1);
  EXPECT_RAN(r, 1, Refused("Control-Break pressed.  Program aborting ...\n"), "");
  ExpectWholeRecords(s.read("out.txt"));
}

TEST_F(Faults, FurtherInterruptsChangeNothing) {
  for (int signals : {2, 100}) {
    Ran r = Interrupt(signals);
    EXPECT_RAN(r, 1, Refused("Control-Break pressed.  Program aborting ...\n"), "");
    ExpectWholeRecords(s.read("out.txt"));
  }
}

TEST_F(Faults, FifoWhoseWriterCloses) {
  std::thread feeder(Feed, s.path("in.txt"), 3, 20);
  Ran r = Quarnel({"job.ctl", "-d"});
  feeder.join();
  EXPECT_RAN(r, 0, Done(3), "");
  EXPECT_EQ(s.read("out.txt"), "\"BCDE\",\"J\"\r\n\"BCDE\",\"J\"\r\n\"BCDE\",\"J\"\r\n");
}

}  // namespace
