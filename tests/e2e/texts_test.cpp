// Smaller promises about texts: the control file's first bytes, a directory
// as the control file.
#include <string>
#include <sys/stat.h>

#include "e2e.h"

namespace {

const std::string REC = "ABCDEFGHIJKLM\r\n";

TEST_F(E2E, AByteOrderMarkBeginsTheControlFile) {
  const std::string bom = "\xEF\xBB\xBF";
  s.write("in.txt", REC);
  struct {
    const char *what;
    std::string ctl;
    int status;
    std::string out, records;
  } cases[] = {
      {"before the input name", bom + "in.txt\r\nout.txt\r\n2,4\r\n", 0, Done(1), "BCDE\r\n"},
      {"alone on the first line", bom + "\r\nin.txt\nout.txt\n2,4\n", 0, Done(1), "BCDE\r\n"},
      // Only at the start: elsewhere it is part of a name.
      {"before the output name", "in.txt\n" + bom + "out.txt\n2,4\n", 0, Done(1), "<missing>"},
      {"before a field line", "in.txt\nout.txt\n" + bom + "2,4\n", 2,
       Refused("Non-numeric character in field Starting Byte\nERROR in Line(3): " + bom + "2"), "<missing>"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    unlink(s.path("out.txt").c_str());
    s.write("job.ctl", c.ctl);
    Ran r = Quarnel({"job.ctl", "-s"});
    EXPECT_RAN(r, c.status, c.out, "");
    EXPECT_EQ(s.read("out.txt"), c.records);
  }
  EXPECT_EQ(s.read(bom + "out.txt"), "BCDE\r\n");
}

TEST_F(E2E, ADirectoryAsTheControlFile) {
  ASSERT_EQ(mkdir(s.path("adir").c_str(), 0755), 0);
  for (const char *mode : {"-s", "-d"}) {
    Ran r = Quarnel({"adir", mode});
    EXPECT_RAN(r, 2, Refused(" Failed to open CONTROL FILE adir\n"), "Unable to open file : Is a directory\n");
  }
}

}  // namespace
