// Copybooks as mainframe programs write them: what a group says for what it
// holds, what cannot be placed refused with its line, and every file read
// as it is written.
#include <string>
#include <vector>

#include "e2e.h"

namespace {

class Copybook : public E2E {
 protected:
  // The records of in.dat as CSV lines on standard output, as a script
  // would take them.
  Ran Lines(const std::string &copybook, const std::string &input, const std::vector<std::string> &opts = {}) {
    s.write("s.cpy", copybook);
    s.write("in.dat", input);
    std::vector<std::string> args = {"--copybook", "s.cpy", "--input", "in.dat", "--output", "-",
                                     "--csv", "--quiet", "--lf", "--raw"};
    args.insert(args.end(), opts.begin(), opts.end());
    return Quarnel(args);
  }
};

// A zoned number with its sign in a byte of its own, in ASCII, and its
// value as exact decimal text.
struct Signed {
  long long value;
  int digits;
  std::string Bytes(bool leading) const {
    std::string d = std::to_string(value < 0 ? -value : value);
    d.insert(0, (size_t)digits - d.size(), '0');
    std::string sign = value < 0 ? "-" : "+";
    return leading ? sign + d : d + sign;
  }
  std::string Text() const { return std::to_string(value); }
};

// A group's SIGN holds for the signed DISPLAY numbers in it, DISPLAY said
// on the item, on the group or above it, or not said at all; the bytes
// after the number follow from its separate sign.
TEST_F(Copybook, GroupSignHoldsForDisplayNumbers) {
  const std::string head = "       01 R.\n";
  struct {
    std::string copybook;
    bool leading;
  } cases[] = {
      {head + "          05 G SIGN TRAILING SEPARATE.\n             10 A PIC S9(3) DISPLAY.\n"
              "             10 B PIC X(2).\n", false},
      {head + "          05 G SIGN TRAILING SEPARATE.\n             10 A PIC S9(3) USAGE IS DISPLAY.\n"
              "             10 B PIC X(2).\n", false},
      {head + "          05 G SIGN TRAILING SEPARATE.\n             10 A PIC S9(3).\n"
              "             10 B PIC X(2).\n", false},
      {"       01 R USAGE DISPLAY.\n          05 G SIGN TRAILING SEPARATE.\n             10 A PIC S9(3).\n"
       "             10 B PIC X(2).\n", false},
      {head + "          05 G USAGE DISPLAY SIGN IS LEADING SEPARATE CHARACTER.\n             10 A PIC S9(3).\n"
              "             10 B PIC X(2).\n", true},
      {head + "          05 G SIGN LEADING SEPARATE.\n             10 A PIC S9(3) DISPLAY.\n"
              "             10 B PIC X(2).\n", true},
  };
  const Signed values[] = {{-123, 3}, {456, 3}, {-7, 3}};
  const std::string texts[] = {"XY", "ZW", "Q,"};
  for (auto &c : cases) {
    std::string input, want;
    for (size_t i = 0; i < 3; ++i) {
      input += values[i].Bytes(c.leading) + texts[i] + "\n";
      std::string t = texts[i].find(',') != std::string::npos ? "\"" + texts[i] + "\"" : texts[i];
      want += values[i].Text() + "," + t + "\n";
    }
    Ran r = Lines(c.copybook, input);
    SCOPED_TRACE(c.copybook);
    EXPECT_RAN(r, 0, want, "");
  }
}

}  // namespace
