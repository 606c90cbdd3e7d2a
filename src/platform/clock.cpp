/*
 * Measures ticks from a monotonic reading taken at static initialisation, through a replaceable
 * source; milliseconds bypass that source and start.
 */
#include "platform/clock.h"

#include <ctime>

namespace plat {

namespace {

bool Now(struct timespec *ts) { return clock_gettime(CLOCK_MONOTONIC, ts) == 0; }

struct timespec start;
const bool started = Now(&start);

}  // namespace

long long MonotonicTicks() {
  struct timespec now;
  if (!started || !Now(&now)) return -1;
  // The nanosecond difference may be negative: from 1.9 s to 3.1 s, 2e9 - 8e8 gives 1.2e9 ns, so
  // 21 ticks.
  long long ns = (now.tv_sec - start.tv_sec) * 1000000000LL + (now.tv_nsec - start.tv_nsec);
  // 18.2 ticks a second is one tick every 1e9 / 18.2 ns.
  return ns * 182 / 10000000000LL;
}

long long (*CLOCK_SOURCE)(void) = MonotonicTicks;

long long ClockTicks() { return CLOCK_SOURCE(); }

long long ClockMillis() {
  struct timespec now;
  // Failure gives 0 here, not -1.
  if (!Now(&now)) return 0;
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

}  // namespace plat
