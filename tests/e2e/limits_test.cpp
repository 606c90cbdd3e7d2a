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

#ifndef QUARNEL_SANITIZED
// Address space limits do not mix with the sanitizers' shadow memory.
//
// Every limit from too small to start to enough, in steps of 250 KB: a run
// that does not complete leaves an existing output byte for byte. The
// first record needs far more memory than its line (twenty fields over the
// whole of it), and the header a name of 800 KB with a quote to double:
// both are built before the output is emptied.
TEST_F(E2E, WantOfMemoryForTheFirstRecordOrTheHeader) {
  const std::string precious = "PRECIOUS\n";
  s.write("wide.txt", std::string(300000, 'A') + "\n");
  std::string fields;
  for (int i = 0; i < 20; ++i) fields += "1,300000\n";
  const std::string field(300000, 'A');
  std::string plain, csv, names;
  for (int i = 0; i < 20; ++i) {
    plain += field;
    csv += "," + field;
    names += ",FIELD" + std::to_string(i + 2);
  }
  struct {
    const char *what;
    std::string ctl, opts;
    std::string out;  // the complete output
  } cases[] = {
      {"a wide first record", "wide.txt\nkeep.txt\n" + fields, "-s", plain + "\r\n"},
      {"a header of a long name", "wide.txt\nkeep.txt\n1,300000," + std::string(800000, 'N') + "\"q\n" + fields,
       "-s --csv --header", "\"" + std::string(800000, 'N') + "\"\"q\"" + names + "\r\n" + field + csv + "\r\n"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    s.write("job.ctl", c.ctl);
    int refused = 0, kb = 1000;
    for (; kb <= 60000; kb += 250) {
      s.write("keep.txt", precious);
      Ran r = Sh("ulimit -v " + std::to_string(kb) + "; exec $Q job.ctl " + c.opts);
      if (r.status == 0) break;
      ASSERT_EQ(s.read("keep.txt"), precious) << kb << " KB, status " << r.status;
      if (r.status == 1 && r.out.find("Not enough memory") != std::string::npos) ++refused;
    }
    ASSERT_LE(kb, 60000) << "never completed";
    EXPECT_TRUE(s.read("keep.txt") == c.out) << kb << " KB";
    // The sweep went through refusals for want of memory to a run that completed.
    EXPECT_GT(refused, 0);
  }
}
#endif

}  // namespace
