// Whose the output is: locked by the run alone, so that the lock goes with
// it.
#include <string>
#include <sys/stat.h>
#include <vector>

#include "e2e.h"

namespace {

const std::string REC = "ABCDEFGHIJKLM\r\n";

// A run killed while it writes to a standard output that the shell keeps
// open leaves no lock behind; a run alive holds it against another, on
// standard output or by name.
TEST_F(E2E, ALockEndsWithItsRun) {
  mkfifo(s.path("fifo").c_str(), 0600);
  s.write("in.txt", REC);
  s.write("first.ctl", "fifo\n-\n2,4\n");
  s.write("second.ctl", "in.txt\n-\n10,1\n");
  for (const char *sig : {"TERM", "KILL", "HUP", "USR1", "ALRM"}) {
    SCOPED_TRACE(sig);
    Ran r = Sh(std::string("exec 3>out.txt; ( printf 'ABCDEFGHIJKLM\\r\\n'; exec sleep 30 ) > fifo & feeder=$!; ") +
               "$Q first.ctl -s >&3 2>/dev/null & q=$!; " +
               // The record is out once the run waits for more: it holds the lock by then.
               "for i in $(seq 400); do [ -s out.txt ] && break; sleep 0.01; done; " +
               "kill -" + sig + " $q; { wait $q; } 2>/dev/null; kill $feeder; exec $Q second.ctl -s >&3");
    EXPECT_RAN(r, 0, "", Done(1));
    EXPECT_EQ(s.read("out.txt"), "BCDE\r\nJ\r\n");
  }
  const std::string lock = "Another program holds a lock on it.\n";
  const std::string why = "Unable to open file : Resource temporarily unavailable\n";
  struct {
    const char *what, *ctl, *out;
    std::string message, err;
  } cases[] = {
      {"standard output", "in.txt\n-\n10,1\n", ">&3", "", Refused(" Failed to open OUTPUT FILE -\n" + why + lock)},
      {"by name", "in.txt\nout.txt\n10,1\n", "", Refused(" Failed to open OUTPUT FILE out.txt\n" + lock), why},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    s.write("second.ctl", c.ctl);
    Ran r = Sh(std::string("exec 3>out.txt; ( printf 'ABCDEFGHIJKLM\\r\\n'; exec sleep 30 ) > fifo & feeder=$!; ") +
               "$Q first.ctl -s >&3 2>/dev/null & q=$!; " +
               "for i in $(seq 400); do [ -s out.txt ] && break; sleep 0.01; done; " +
               "$Q second.ctl -s " + c.out + "; s=$?; kill $feeder; wait $q; exit $s");
    EXPECT_RAN(r, 2, c.message, c.err);
    EXPECT_EQ(s.read("out.txt"), "BCDE\r\n");
  }
}

}  // namespace
