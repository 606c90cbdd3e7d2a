// The process clock: ticks since the process started, 18.2 a second.
#pragma once

namespace plat {

// -1 when the clock cannot be read.
long long ClockTicks();

// Where the ticks come from; tests put their own clock here.
extern long long (*CLOCK_SOURCE)(void);
long long MonotonicTicks();

// Milliseconds on the monotonic clock, for pacing the screen.
long long ClockMillis();

}  // namespace plat
