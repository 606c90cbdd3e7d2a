// Runs a command and prints its wall time in seconds, its peak resident
// memory in KiB and its processor time (user and system) in seconds:
// "0.431 4816 0.392".
//   bench_measure [-o STDOUT-FILE] [-r RESULT-FILE] -- command args...
// Without -o the command keeps this program's standard output; without -r
// the figures go to standard error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
  const char *out = nullptr, *result = nullptr;
  int i = 1;
  for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
    if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) out = argv[++i];
    else if (strcmp(argv[i], "-r") == 0 && i + 1 < argc) result = argv[++i];
  }
  if (i + 1 >= argc) {
    fprintf(stderr, "usage: bench_measure [-o FILE] [-r FILE] -- command...\n");
    return 2;
  }
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = fork();
  if (pid == 0) {
    if (out) {
      int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
      close(fd);
    }
    execvp(argv[i + 1], argv + i + 1);
    _exit(127);
  }
  int status;
  struct rusage ru;
  while (wait4(pid, &status, 0, &ru) < 0)
    if (errno != EINTR) return 1;
  clock_gettime(CLOCK_MONOTONIC, &t1);
  double wall = (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9;
  FILE *r = result ? fopen(result, "w") : stderr;
  if (!r) return 1;
  double cpu = (double)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
               (double)(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  fprintf(r, "%.3f %ld %.3f\n", wall, ru.ru_maxrss, cpu);
  if (result) fclose(r);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
