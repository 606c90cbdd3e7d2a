#include "platform/threads.h"

#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <system_error>

namespace plat {

bool QuietThread(std::thread *t, std::function<void()> fn) {
  // The new thread inherits the mask: no signal can reach it even before
  // it runs.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  bool ok = true;
  try {
    *t = std::thread(std::move(fn));
  } catch (const std::system_error &) {
    ok = false;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

int UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

}  // namespace plat
