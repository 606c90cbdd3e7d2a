/*
 * Checks how clock ticks, 18.2 to the second, become whole minutes and seconds, first through
 * TickSeconds and SplitTime, then through PrintTime with a fake clock, and last that the real
 * clock counts from near the process start.
 */
#include <gtest/gtest.h>

#include "screen/screen.h"
#include "platform/clock.h"
#include "unit.h"

using namespace plat;
using namespace screen;

namespace {

struct Split {
  long min, sec;
  bool operator==(const Split &o) const { return min == o.min && sec == o.sec; }
};
// Lets a failed EXPECT_EQ print the times as min:sec.
std::ostream &operator<<(std::ostream &os, const Split &s) { return os << s.min << ":" << s.sec; }

Split FromTicks(long long ticks) {
  Split s;
  SplitTime(TickSeconds(ticks), &s.min, &s.sec);
  return s;
}

// Fractions are cut, not rounded: 1091 ticks are 59.9 s and give 0:59.
TEST(Time, TicksToMinutesAndSeconds) {
  struct {
    long long ticks;
    Split want;
  } cases[] = {
      {0, {0, 0}},      {18, {0, 0}},     {19, {0, 1}},  {1092, {1, 0}},
      {1091, {0, 59}},  {65535, {60, 0}},
      // No return to 0 after about an hour.
      {65536, {60, 0}}, {76440, {70, 0}}, {18200000, {16666, 40}},
  };
  for (auto &c : cases) EXPECT_EQ(FromTicks(c.ticks), c.want) << c.ticks;
}

TEST(Time, PrintTimeReadsTheClock) {
  CLOCK_SOURCE = FakeClock;
  FAKE_TICKS = 76440;  // 70 minutes
  // Start values no clock gives, so an output left unset fails the test.
  long m = -1, s = -1;
  PrintTime(&m, &s);
  EXPECT_EQ(Split({m, s}), Split({70, 0}));
  CLOCK_SOURCE = MonotonicTicks;
}

TEST(Time, MonotonicClockStartsAtTheProcess) {
  long long t = MonotonicTicks();
  EXPECT_GE(t, 0);
  EXPECT_LT(t, 18 * 600);  // a test binary does not run for ten minutes first
}

}  // namespace
