// Whose the output is: never the input or the control file through another
// mount, and locked by the run alone, so that the lock goes with it.
#include <string>
#include <sys/stat.h>
#include <vector>

#include "e2e.h"

namespace {

const std::string REC = "ABCDEFGHIJKLM\r\n";

// An overlay's merged view shows a file of its upper layer on a device of
// its own: the two names are one file all the same.
TEST_F(E2E, TheSameFileThroughAnOverlayMount) {
  const std::string mount =
      "mkdir -p t && mount -t tmpfs none t && mkdir t/l t/u t/w t/m && "
      "mount -t overlay overlay -o lowerdir=t/l,upperdir=t/u,workdir=t/w t/m";
  if (Sh("unshare -rm sh -c '" + mount + "'").status != 0) GTEST_SKIP() << "no overlay mount here";
  const std::string input = REC + REC + REC;
  const std::string same_input = "Input file and Output file can not have the same name.\n";
  const std::string same_control = "Control file and Output file can not have the same name.\n";
  struct {
    const char *what;
    std::string ctl_path, ctl, refusal;
  } cases[] = {
      {"input merged, output upper", "job.ctl", "t/m/in.txt\nt/u/in.txt\n2,4\n", same_input},
      {"input upper, output merged", "job.ctl", "t/u/in.txt\nt/m/in.txt\n2,4\n", same_input},
      {"control merged, output upper", "t/m/job.ctl", "t/u/in.txt\nt/u/job.ctl\n2,4\n", same_control},
      {"control upper, output merged", "t/u/job.ctl", "t/u/in.txt\nt/m/job.ctl\n2,4\n", same_control},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    s.write("in.txt", input);
    s.write("job.ctl", c.ctl);
    // The job's files are made inside the mount; what they hold afterwards
    // comes back out through copies.
    Ran r = Sh("unshare -rm sh -c '" + mount + " && cp in.txt t/u/in.txt && cp job.ctl t/u/job.ctl && " +
               "$Q " + c.ctl_path + " -s > out 2> err; echo $? > status; cp t/u/in.txt in.after; " +
               "cp t/u/job.ctl ctl.after'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s.read("status"), "2\n");
    EXPECT_EQ(s.read("out"), Refused(c.refusal));
    EXPECT_EQ(s.read("err"), "");
    EXPECT_EQ(s.read("in.after"), input);
    EXPECT_EQ(s.read("ctl.after"), c.ctl);
  }
}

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
