// Starts a command, sends it a signal after a delay, and prints the seconds
// from the signal to the command's end and its status: "0.0012 1". The
// command's output goes to /dev/null.
//   bench_latency [-d MS] [-s SIGNAL-NUMBER] -- command args...
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double Now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char **argv) {
  int delay_ms = 500, sig = SIGINT, i = 1;
  for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
    if (strcmp(argv[i], "-d") == 0 && i + 1 < argc) delay_ms = atoi(argv[++i]);
    else if (strcmp(argv[i], "-s") == 0 && i + 1 < argc) sig = atoi(argv[++i]);
  }
  if (i + 1 >= argc) {
    fprintf(stderr, "usage: bench_latency [-d MS] [-s SIGNAL] -- command...\n");
    return 2;
  }
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[i + 1], argv + i + 1);
    _exit(127);
  }
  usleep((useconds_t)delay_ms * 1000);
  double sent = Now();
  kill(pid, sig);
  int status;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return 1;
  printf("%.4f %d\n", Now() - sent, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}
