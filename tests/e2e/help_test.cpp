#include <string>

#include "e2e.h"

namespace {

std::string Fixture(const char *name) { return ReadFile(std::string(FIXTURES) + "/" + name); }

std::string AllPages() {
  return Fixture("help-pages-1-3.txt") + Fixture("help-pages-4-5.txt") + Fixture("help-page-6.txt");
}

std::string NoPrompts(std::string s) {
  const std::string prompt = "Press any key to continue:\n\n\n";
  for (size_t at; (at = s.find(prompt)) != std::string::npos;) s.replace(at, prompt.size(), "\n");
  return s.substr(0, s.size() - 1);
}

TEST_F(E2E, HelpPagesWithoutArguments) {
  // Standard input at its end: every wait ends at once.
  Ran r = Quarnel({});
  EXPECT_RAN(r, 0, AllPages() + CLOSING, "");
  // Keys from a pipe, one a page; a cursor key's two codes pass two pages.
  for (std::string keys : {"abcdef", "\n \x1b[Ax\x1bOP", "abcdefghij"}) {
    r = Quarnel({}, &keys);
    EXPECT_RAN(r, 0, AllPages() + CLOSING, "");
  }
}

TEST_F(E2E, FileSwitchShowsTheControlFilePages) {
  s.write("in.txt", "ABC\n");
  s.write("job.ctl", "in.txt\nout.txt\n1,1\n");
  for (auto args : {std::vector<std::string>{"-FILE"}, {"job.ctl", "-FILE"}, {"job.ctl", "-d", "-FILE", "-s"}, {"missing.ctl", "-FILE"}}) {
    Ran r = Quarnel(args);
    EXPECT_RAN(r, 0, Fixture("help-pages-4-5.txt") + CLOSING, "");
    EXPECT_FALSE(s.exists("out.txt"));
  }
}

TEST_F(E2E, ConventionalSwitches) {
  Ran r = Quarnel({"--help"});
  // The six pages as they are, then the switches that came since.
  std::string pages = NoPrompts(AllPages());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.substr(0, pages.size()), pages);
  std::string more = r.out.substr(pages.size());
  for (const char *sw : {"\n--csv ", "\n--header ", "\n--trim ", "\n--lf ", "\n--raw ", "\n--record N ", "\n-  ", "\n--schema FILE\n",
                         "\n--input NAME\n", "\n--output NAME\n", "\n--quiet ", "\n--  ", "\n--copybook FILE\n", "\n--bad-data stop|empty|hex\n", "\n--rdw ", "\n--bdw ", "\n  quarnel [SWITCHES] -- CONTROL-FILE "})
    EXPECT_NE(more.find(sw), std::string::npos) << sw;
  r = Quarnel({"--version"});
  EXPECT_RAN(r, 0, "QUARNEL 2.0\nDATE LAST REVISED: Sep 14 1993 \n", "");
  // Among other arguments too; after "--" it is a name (see options_test).
  Ran among = Quarnel({"--help", "-s"});
  EXPECT_RAN(among, 0, pages + more, "");
}

}  // namespace
