// Helpers for the unit tests, which link the program's code.
#pragma once

#include <string>

#include "platform/infile.h"

// A row of the screen model, trailing blanks left out.
std::string Row(int y);

// A clock the test sets: put FakeClock in CLOCK_SOURCE.
extern long long FAKE_TICKS;
long long FakeClock();

// An input file opened on path; nullptr when it cannot be.
plat::InFile *OpenIn(const std::string &path, plat::InMode mode = plat::InMode::kText,
                     unsigned long long record_length = 0);
