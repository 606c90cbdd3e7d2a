/*
 * Turns clock ticks into whole minutes and seconds.
 */
#include "screen/screen.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace screen {

long long ReadClock() {
  long long ticksnow = plat::ClockTicks();
  // Let through, -1 would turn into 0 seconds in TickSeconds.
  if (ticksnow == -1) plat::ProcAbort("Processor time not available ! \n");
  return ticksnow;
}

// The cast drops the fraction: 1000 ticks give 54 seconds.
long long TickSeconds(long long ticks) { return (long long)((double)ticks / 18.2); }

void SplitTime(long long seconds, long *min, long *sec) {
  *min = (long)(seconds / 60);
  *sec = (long)(seconds % 60);
}

void PrintTime(long *In_Min, long *In_Sec) { SplitTime(TickSeconds(ReadClock()), In_Min, In_Sec); }

}  // namespace screen
