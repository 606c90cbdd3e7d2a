/*
 * Runs programs or functions in child processes for the tests, captures what they print and how
 * they end, and gives the tests scratch files and expected texts. StartProgram and RunInChild fork
 * with pipes in place of the standard streams. The parent then drains both outputs in Collect
 * before Status waits for the child, since a child blocked on a full pipe would not exit. NoTimes
 * brings real output to the zero times that Summary writes, so the two can be compared.
 */
#include "support.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

Scratch::Scratch() {
  // mkdtemp writes the chosen name over the X's, so the template must be a writable array.
  char tmpl[] = "/tmp/quarnel-test-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
}

Scratch::~Scratch() {
  // With an error code remove_all reports failure without throwing a filesystem error out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void Scratch::write(const std::string &name, const std::string &bytes) const { WriteFile(path(name), bytes); }
std::string Scratch::read(const std::string &name) const { return ReadFile(path(name)); }
bool Scratch::exists(const std::string &name) const {
  std::error_code ec;
  // symlink_status does not follow a link, so a dangling link still counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path(name), ec));
}

std::string ReadFile(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  // A missing file yields this text rather than an exception, so a comparison of contents fails
  // visibly.
  if (!f) return "<missing>";
  std::string s;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

void WriteFile(const std::string &path, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// A disposition the test process set for itself (SIGPIPE ignored by a
// test) survives exec: the program, and the commands of a script, would
// start in a state no shell gives them ("yes: Broken pipe").
void DefaultSignals() {
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  // The blocked-signal mask survives exec as well, so it is emptied too.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

namespace {

// Reads both pipes to their ends, feeding input to the child meanwhile.
void Collect(int outfd, int errfd, int infd, const std::string *input, Ran *r) {
  size_t fed = 0;
  // With nothing to feed, closing at once lets the child read end of file.
  if (infd >= 0 && (!input || input->empty())) {
    close(infd);
    infd = -1;
  }
  char buf[65536];
  // Only the outputs keep the loop going; input the child never read does not, and its pipe is
  // closed after the loop.
  while (outfd >= 0 || errfd >= 0) {
    struct pollfd p[3];
    int n = 0;
    if (outfd >= 0) p[n++] = {outfd, POLLIN, 0};
    if (errfd >= 0) p[n++] = {errfd, POLLIN, 0};
    if (infd >= 0) p[n++] = {infd, POLLOUT, 0};
    if (poll(p, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      // A hangup also sets revents; the read below then returns 0 and the descriptor is retired.
      if (!p[i].revents) continue;
      int fd = p[i].fd;
      if (fd == infd) {
        ssize_t w = write(infd, input->data() + fed, input->size() - fed);
        if (w > 0) fed += (size_t)w;
        if (w < 0 || fed == input->size()) {
          close(infd);
          infd = -1;
        }
        continue;
      }
      ssize_t k = read(fd, buf, sizeof buf);
      if (k > 0) {
        (fd == outfd ? r->out : r->err).append(buf, (size_t)k);
      } else {
        close(fd);
        if (fd == outfd) outfd = -1;
        else errfd = -1;
      }
    }
  }
  if (infd >= 0) close(infd);
}

int Status(pid_t pid) {
  int st;
  while (waitpid(pid, &st, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  // For example, a child killed by SIGINT (2) gives 130.
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return -1;
}

}  // namespace

Child StartProgram(const std::vector<std::string> &argv, const std::string &dir, bool keep_stdin) {
  int out[2], err[2], in[2];
  if (pipe(out) || pipe(err) || pipe(in)) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    int nul = open("/dev/null", O_RDONLY);
    dup2(keep_stdin ? in[0] : nul, 0);
    close(in[0]);
    close(in[1]);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]); close(out[1]); close(err[0]); close(err[1]);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    DefaultSignals();
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, and a relative program path is resolved after the chdir above.
    execv(args[0], args.data());
    _exit(127);
  }
  // The parent must drop its copies of the write ends, or Collect would never see the end of the
  // output.
  close(out[1]);
  close(err[1]);
  close(in[0]);
  Child c;
  c.pid = pid;
  c.out = out[0];
  c.err = err[0];
  c.in = in[1];
  return c;
}

Ran Finish(Child &c) {
  Ran r;
  // Passing -1 for the input keeps c.in open until both outputs have ended.
  Collect(c.out, c.err, -1, nullptr, &r);
  close(c.in);
  r.status = Status(c.pid);
  c.pid = -1;
  return r;
}

Ran RunProgram(const std::vector<std::string> &argv, const std::string &dir, const std::string *input) {
  Child c = StartProgram(argv, dir, input != nullptr);
  Ran r;
  Collect(c.out, c.err, c.in, input, &r);  // feeds the input, then closes it
  r.status = Status(c.pid);
  return r;
}

Ran RunInChild(const std::function<int()> &fn) {
  int out[2], err[2];
  if (pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
  // Text still buffered here would be copied by fork and printed again by the child into the
  // captured output.
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    int nul = open("/dev/null", O_RDONLY);
    dup2(nul, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]); close(out[1]); close(err[0]); close(err[1]);
    int status = fn();
    // _exit does not flush stdio, so fn's buffered output must be pushed out first.
    fflush(stdout);
    _exit(status);
  }
  close(out[1]);
  close(err[1]);
  Ran r;
  Collect(out[0], err[0], -1, nullptr, &r);
  r.status = Status(pid);
  return r;
}

const std::string TITLE = "QUARNEL 2.0\nDATE LAST REVISED: Sep 14 1993 \nPLEASE WAIT........\n\n";
const std::string CLOSING =
    "\nQuestions or suggestions regarding QUARNEL should be directed\n"
    "to the author\n"
    "through the project's issue tracker.\n";

std::string Summary(unsigned long long records) {
  return "# of Input record(s)         --->  " + std::to_string(records) +
         "\nElapsed Time                 --->  0 Minute(s) and 0 Second(s)\n";
}

namespace {

// Replaces the digits at s[at...] with "0" if they are followed by tail.
bool ZeroNumber(std::string &s, size_t at, const std::string &tail, size_t *end) {
  // On success end points just past the tail in the shortened string: with the number 12 at index
  // 6 and the 15-character minutes tail, it is 6 + 1 + 15 = 22, where the seconds start.
  size_t e = at;
  while (e < s.size() && s[e] >= '0' && s[e] <= '9') ++e;
  if (e == at || s.compare(e, tail.size(), tail) != 0) return false;
  s.replace(at, e - at, "0");
  *end = at + 1 + tail.size();
  return true;
}

}  // namespace

std::string NoTimes(std::string s) {
  const std::string head = "--->  ";
  for (size_t at = s.find(head); at != std::string::npos; at = s.find(head, at + 1)) {
    size_t next;
    // The record count follows the same arrow but not the minutes text, so it is left alone.
    if (ZeroNumber(s, at + head.size(), " Minute(s) and ", &next)) ZeroNumber(s, next, " Second(s)", &next);
  }
  return s;
}
