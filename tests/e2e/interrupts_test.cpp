// Ctrl-C in every place a run can wait: input {file, FIFO streaming, FIFO
// waiting, terminal} x output {file, FIFO slow, FIFO stalled, pipe closed}
// x moment {before the first record, mid-run, final flush, summary}. Each
// case is signalled once the run is where the moment says (blocked, by its
// state in /proc, where it blocks), and must end with the interrupt's
// message, status 1 and whole records, at once. The bound asserted is
// loose so that a loaded machine does not fail it; bench/interrupts.sh
// gives the real figures (QUARNEL_FIGURES=1 prints them here).
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "e2e.h"

namespace {

const std::string REC = "ABCDEFGHIJKLM\n";
const std::string OUT_REC = "BCDEJ\r\n";
const std::string BREAK = "Control-Break pressed.  Program aborting ...\n";
constexpr double kBoundSeconds = 1.0;
constexpr size_t kFiller = 4096;  // a page of a pipe

enum class In { kFile, kFifoStreaming, kFifoWaiting, kTerminal };
enum class Out { kFile, kFifoSlow, kFifoStalled, kPipeClosed };
enum class When { kBeforeFirst, kMidRun, kFinalFlush, kSummary };

const char *Name(In i) {
  const char *n[] = {"input file", "input FIFO streaming", "input FIFO waiting", "input terminal"};
  return n[(int)i];
}
const char *Name(Out o) {
  const char *n[] = {"output file", "output FIFO slow", "output FIFO stalled", "output pipe closed"};
  return n[(int)o];
}
const char *Name(When w) {
  const char *n[] = {"before the first record", "mid-run", "final flush", "summary"};
  return n[(int)w];
}

// Why a case cannot happen, or nullptr. A run waits for nothing before its
// first record when the input is a file; nothing but the records' stream
// can block the final flush; the summary blocks only on a stream that
// takes it slowly or not at all; the first write to a closed pipe ends the
// run as a write error.
const char *Unreachable(In in, Out out, When when) {
  if (when == When::kBeforeFirst && in == In::kFile) return "a file is read at once";
  if (when != When::kBeforeFirst && out == Out::kPipeClosed) return "the first write fails";
  if ((when == When::kFinalFlush || when == When::kSummary) && out == Out::kFile) return "a file never waits";
  // The flush while the terminal waits for its next line blocks first.
  if (when == When::kFinalFlush && in == In::kTerminal && out == Out::kFifoStalled) return "the run stops mid-run";
  return nullptr;
}

char State(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

long long ReadBytes(pid_t pid) {
  std::string io = ReadFile("/proc/" + std::to_string(pid) + "/io");
  size_t at = io.find("rchar: ");
  return at == std::string::npos ? 0 : atoll(io.c_str() + at + 7);
}

// Until pred holds (or the run has ended, or 20 s have passed).
bool Until(pid_t pid, const std::function<bool()> &pred) {
  for (int i = 0; i < 4000; ++i) {
    if (pred()) return true;
    if (State(pid) == 'Z' || State(pid) == '?') return false;
    usleep(5000);
  }
  return false;
}

long long Unread(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// A FIFO's writing end once a reader is there; -1 once stop is set first.
// A blocking open would wait for good on a run that an interrupt ended
// before it opened its input.
int OpenWriterUnlessStopped(const std::string &path, const std::atomic<bool> &stop) {
  for (;;) {
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO || stop) return -1;
    usleep(1000);
  }
}

class Interrupts : public E2E {
 protected:
  std::unique_ptr<Scratch> sc = std::make_unique<Scratch>();
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }
  void TearDown() override {
    stop = true;
    for (std::thread *t : {&feeder, &reader})
      if (t->joinable()) t->join();
    for (int fd : {master, held, feed, slave_fd})
      if (fd >= 0) close(fd);
  }

  // The records the input gives in all: 0 for as many as it takes.
  void MakeInput(In in, When when, bool csv_field) {
    ended_input = false;
    int records = when == When::kMidRun ? 0 : 20000;
    if (in == In::kFile) {
      MakeFile(records, csv_field);
      if (HasFatalFailure()) return;
      input = "in.txt";
      ended_input = true;
      return;
    }
    bool waits = in == In::kFifoWaiting || in == In::kTerminal;
    // Mid-run, a waiting input sends more records than a pipe holds of
    // their output, and then waits: the flush while it waits blocks on a
    // reader that takes nothing.
    int first = when == When::kBeforeFirst ? -1 : waits && when == When::kMidRun ? 20000 : records;
    if (in == In::kTerminal) {
      OpenTerminal();
      if (HasFatalFailure()) return;
    } else {
      ASSERT_EQ(mkfifo(sc->path("in.fifo").c_str(), 0600), 0);
      input = "in.fifo";
    }
    feeder = std::thread([this, first, waits, in] { Feed(in, first, waits); });
  }

  void MakeFile(int records, bool csv_field) {
    if (csv_field) {
      // One field of 400 MB that needs quotes: the quoting loop.
      sc->write("in.txt", ",");
      ASSERT_EQ(truncate(sc->path("in.txt").c_str(), 400000000), 0);
      int fd = open(sc->path("in.txt").c_str(), O_WRONLY | O_APPEND);
      ASSERT_EQ(write(fd, "\n", 1), 1);
      close(fd);
    } else {
      std::string all;
      for (int i = 0; i < (records ? records : 400000); ++i) all += REC;
      sc->write("in.txt", all);
    }
  }

  void OpenTerminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    input = ptsname(master);
    fcntl(master, F_SETFL, O_NONBLOCK);
    // The test reads no echo back; lines are still edited and ended as
    // on any terminal.
    int slave = open(input.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    struct termios t;
    tcgetattr(slave, &t);
    t.c_lflag &= ~(tcflag_t)ECHO;
    tcsetattr(slave, TCSANOW, &t);
    slave_fd = slave;  // the terminal's lines stay while the run reads
  }

  // On the feeder's thread: first records, or none when it is -1.
  void Feed(In in, int first, bool waits) {
    int fd = in == In::kTerminal ? dup(master) : OpenWriterUnlessStopped(sc->path("in.fifo"), stop);
    if (fd < 0) return;  // the run ended before it opened its input
    feed = fd;
    if (first < 0) {  // before the first record: the writer is there, nothing comes
      while (!stop) usleep(5000);
      return;
    }
    std::string chunk;
    for (int i = 0; i < 100; ++i) chunk += REC;
    for (int i = 0; !stop && (first == 0 || i < first / 100); ++i) {
      // A terminal's queue is small, and the run may never take it all.
      for (size_t at = 0; at < chunk.size() && !stop;) {
        ssize_t w = write(fd, chunk.data() + at, chunk.size() - at);
        if (w < 0 && errno != EAGAIN) return;
        if (w > 0) at += (size_t)w;
        else usleep(1000);
      }
    }
    if (first == 0 || (waits && when_ == When::kMidRun)) {
      while (!stop) usleep(5000);  // and now the input waits
      return;
    }
    fed = true;
    if (in == In::kTerminal) (void)!write(fd, "\x04", 1);  // Ctrl-D at the start of a line
    if (in != In::kTerminal) {
      close(fd);
      feed = -1;
    }
  }

  // Where the records go, and where the messages do.
  void MakeOutput(Out out, When when) {
    output = "out.txt";
    if (when == When::kSummary) {
      // The records to a file, the messages to a FIFO of two pages, one
      // full already: the title takes the other, and the summary has to
      // wait for room.
      ASSERT_EQ(mkfifo(sc->path("msg.fifo").c_str(), 0600), 0);
      held = open(sc->path("msg.fifo").c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(held, 0);
      messages = open(sc->path("msg.fifo").c_str(), O_WRONLY);
      fcntl(messages, F_SETPIPE_SZ, 2 * kFiller);
      std::string filler(kFiller, 'x');
      ASSERT_EQ(write(messages, filler.data(), filler.size()), (ssize_t)filler.size());
      slow_after_signal = out == Out::kFifoSlow;
      return;
    }
    messages = open(sc->path("log.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out == Out::kPipeClosed) {
      output = "-";
      int p[2];
      ASSERT_EQ(pipe(p), 0);
      close(p[0]);
      records_fd = p[1];
      return;
    }
    if (out == Out::kFile) return;
    ASSERT_EQ(mkfifo(sc->path("out.fifo").c_str(), 0600), 0);
    output = "out.fifo";
    held = open(sc->path("out.fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(held, 0);
    if (out == Out::kFifoSlow) reader = std::thread([this] { Read(true); });
  }

  // A reader of the FIFO held: slow takes 4 KiB every 10 ms until the run
  // has ended, else it takes all there is once it has.
  void Read(bool slow) {
    char buf[4096];
    for (;;) {
      ssize_t n = read(held, buf, sizeof buf);
      if (n > 0) {
        got.append(buf, (size_t)n);
        received += n;
      } else if (!slow || stop || (n == 0 && received > 0)) {
        return;  // no writer yet reads as an end too
      }
      if (slow) usleep(10000);
    }
  }

  long long Size(const std::string &name) {
    struct stat st;
    return stat(sc->path(name).c_str(), &st) == 0 ? (long long)st.st_size : 0;
  }
  std::string Contents(const std::string &name) { return sc->exists(name) ? sc->read(name) : ""; }

  pid_t Spawn(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    argv.push_back((char *)QUARNEL_BIN);
    for (const std::string &a : args) argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    std::string dir = sc->dir();
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      dup2(records_fd >= 0 ? records_fd : messages, 1);
      dup2(messages, 2);
      for (int fd = 3; fd < 1024; ++fd) close(fd);  // none of the test's ends
      DefaultSignals();
      execv(QUARNEL_BIN, argv.data());
      _exit(127);
    }
    if (records_fd >= 0) close(records_fd);
    return pid;
  }

  // Whether the run is at the moment the case asks for.
  bool AtMoment(pid_t pid, In in, Out out, When when) {
    char state = State(pid);
    bool blocked = state == 'S';
    long long out_bytes = out == Out::kFile ? Size("out.txt")
                          : out == Out::kFifoStalled ? Unread(held)
                                                      : received.load();
    switch (when) {
      case When::kBeforeFirst:
        return blocked;
      case When::kMidRun:
        if (in == In::kFile && out == Out::kFile) return sc->exists("out.txt") && ReadBytes(pid) >= 400000000;
        return out_bytes > 0 && (blocked || in == In::kFifoStreaming || out == Out::kFifoSlow);
      case When::kFinalFlush:
        return (in == In::kFile || fed) && out_bytes > 0 && blocked;
      case When::kSummary:
        return (in == In::kFile || fed) && Size("out.txt") == (long long)(20000 * OUT_REC.size()) && blocked;
    }
    return false;
  }

  void Run(In in, Out out, When when) {
    when_ = when;
    SCOPED_TRACE(std::string(Name(in)) + ", " + Name(out) + ", " + Name(when));
    bool csv = in == In::kFile && out == Out::kFile && when == When::kMidRun;
    MakeInput(in, when, csv);
    MakeOutput(out, when);
    sc->write("job.ctl", input + "\n" + output + "\n" + (csv ? "1,400000001\n" : "2,4\n10,1\n"));
    std::vector<std::string> args = {"job.ctl", "-s"};
    if (csv) args.push_back("--csv");
    pid_t pid = Spawn(args);
    bool there = Until(pid, [&] { return AtMoment(pid, in, out, when); });
    EXPECT_TRUE(there) << "the run never got there; state " << State(pid) << ", " << Size("out.txt") << " bytes out";
    auto t0 = std::chrono::steady_clock::now();
    kill(pid, SIGINT);
    if (slow_after_signal) reader = std::thread([this] { Read(true); });
    // A run that does not answer is ended after 10 s, and fails the case.
    int status = 0;
    for (int i = 0; waitpid(pid, &status, WNOHANG) == 0; ++i) {
      if (i == 10000) kill(pid, SIGKILL);
      usleep(1000);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    stop = true;
    if (out == Out::kFifoStalled) Read(false);
    if (reader.joinable()) reader.join();
    if (getenv("QUARNEL_FIGURES"))
      printf("%-22s %-21s %-24s %.4f s\n", Name(in), Name(out), Name(when), seconds);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_LT(seconds, kBoundSeconds);
    close(messages);
    std::string said = when == When::kSummary ? got.substr(got.size() < kFiller ? got.size() : kFiller)
                                              : sc->read("log.txt");
    if (when == When::kSummary && out == Out::kFifoStalled) {
      // Nowhere to say it: what the stream did not take in time is dropped.
      EXPECT_EQ(said.find(BREAK), std::string::npos) << said;
    } else {
      EXPECT_EQ(said.size() >= BREAK.size() + CLOSING.size() ? said.substr(said.size() - BREAK.size() - CLOSING.size()) : said,
                BREAK + CLOSING);
    }
    std::string records = out != Out::kFile ? got : csv ? "" : Contents("out.txt");
    if (csv) {
      long long size = Size("out.txt");
      EXPECT_TRUE(size == 0 || size == 400000000 + 4) << size;
      unlink(sc->path("in.txt").c_str());
      return;
    }
    if (when == When::kSummary) records = Contents("out.txt");
    EXPECT_EQ(records.size() % OUT_REC.size(), 0u) << records.size();
    for (size_t i = 0; i + OUT_REC.size() <= records.size(); i += OUT_REC.size())
      ASSERT_EQ(records.substr(i, OUT_REC.size()), OUT_REC) << i;
  }

  void Table(When when) {
    for (In in : {In::kFile, In::kFifoStreaming, In::kFifoWaiting, In::kTerminal}) {
      for (Out out : {Out::kFile, Out::kFifoSlow, Out::kFifoStalled, Out::kPipeClosed}) {
        if (Unreachable(in, out, when)) continue;
        sc = std::make_unique<Scratch>();
        Run(in, out, when);
        TearDown();
        Reset();
      }
    }
  }

  void Reset() {
    stop = false;
    fed = false;
    received = 0;
    got.clear();
    master = held = feed = messages = records_fd = slave_fd = -1;
    slow_after_signal = false;
  }

  std::string input, output, got;
  std::thread feeder, reader;
  std::atomic<bool> stop{false}, fed{false};
  std::atomic<long long> received{0};
  bool ended_input = false, slow_after_signal = false;
  When when_ = When::kMidRun;
  int master = -1, held = -1, feed = -1, messages = -1, records_fd = -1, slave_fd = -1;
};

TEST_F(Interrupts, BeforeTheFirstRecord) { Table(When::kBeforeFirst); }
TEST_F(Interrupts, MidRun) { Table(When::kMidRun); }
TEST_F(Interrupts, FinalFlush) { Table(When::kFinalFlush); }
TEST_F(Interrupts, Summary) { Table(When::kSummary); }

}  // namespace
