// Limits a run meets before it touches its output: control lines that never
// end, and memory too short to hold the first record or the header.
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e.h"

namespace {

const std::string TOO_LONG = "Control File   is to long";
const std::string TOO_LONG_ERR = "Unable to use it: File too large\n";

// A control line past 16 MiB is refused as soon as it is, whether or not it
// ever ends, and is never held whole. The timeout only keeps a run that
// would read forever from hanging the suite.
TEST_F(E2E, AnEndlessControlLineIsRefusedAtOnce) {
  s.write("in.txt", "ABCDEFGHIJKLM\r\n");
  s.write("two-gb", "");
  ASSERT_EQ(truncate(s.path("two-gb").c_str(), 2LL << 30), 0);
  s.write("second.ctl", "in.txt\n");
  struct {
    const char *what, *command;
  } cases[] = {
      {"/dev/zero as the control file", "$Q /dev/zero -s"},
      {"a line of 2 GB", "$Q two-gb -s"},
      {"an endless second line through a pipe", "{ cat second.ctl; cat /dev/zero; } | $Q /dev/stdin -s"},
      {"an endless line of letters", "{ cat second.ctl; yes | tr -d '\\n'; } | $Q /dev/stdin -s"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
#ifdef QUARNEL_SANITIZED
    std::string limit = "";
#else
    // Address space limits do not mix with the sanitizers' shadow memory.
    std::string limit = "ulimit -v 32768; ";
#endif
    Ran r = Sh(limit + "export Q=\"timeout 20 $Q\"; " + c.command);
    EXPECT_RAN(r, 1, Refused(TOO_LONG), TOO_LONG_ERR);
    EXPECT_FALSE(s.exists("out.txt"));
  }
  unlink(s.path("two-gb").c_str());
}

}  // namespace
