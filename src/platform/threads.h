// Threads for the extraction. They take no signal: every signal reaches the
// main thread, whose handlers, waits and exits are made for them.
#pragma once

#include <functional>
#include <thread>

namespace plat {

// Starts fn on a thread of its own; false when the system gives none.
bool QuietThread(std::thread *t, std::function<void()> fn);

// The cores this process may run on (at least 1).
int UsableCores();

}  // namespace plat
