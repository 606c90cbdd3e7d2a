// The statuses the process ends with: what a script calling it can tell
// apart.
#pragma once

namespace plat {

constexpr int kStatusDone = 0;      // the job done, or the help shown
constexpr int kStatusFailed = 1;    // a read, a write or memory failed, or an interrupt
constexpr int kStatusRefused = 2;   // the job refused before a record: bad words, files that cannot be opened
constexpr int kStatusAbnormal = 3;  // abnormal program termination: no handler ran

}  // namespace plat
