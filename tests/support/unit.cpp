/*
 * Reads screen rows back as text, supplies a clock that tests set by hand, and opens input files
 * in one step.
 */
#include "unit.h"

#include "platform/console.h"

std::string Row(int y) {
  std::string s;
  for (int x = 1; x <= 80; ++x) s += (char)plat::ConChar(x, y);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

long long FAKE_TICKS;
long long FakeClock() { return FAKE_TICKS; }

plat::InFile *OpenIn(const std::string &path, plat::InMode mode, unsigned long long record_length) {
  plat::InFile *f = plat::InNew(mode, record_length);
  // A failed open still has to release the object InNew made.
  if (f && !plat::InOpen(f, path.data(), path.size(), false)) {
    plat::InClose(f);
    return nullptr;
  }
  return f;
}
