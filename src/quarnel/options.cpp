#include <cstring>

#include "platform/console.h"
#include "quarnel/quarnel.h"

namespace qrn {

namespace {

struct Switch {
  const char *name;
  int *flag;
};
const Switch kFlagSwitches[] = {
    {"--csv", &CSV}, {"--header", &HEADER}, {"--trim", &TRIM}, {"--lf", &LF_ONLY}, {"--raw", &RAW},
};

// A record length: 1 to 2147483647, in decimal digits and nothing else.
bool RecordLength(const char *s, unsigned long long *n) {
  unsigned long long v = 0;
  if (!*s) return false;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
    v = v * 10 + (unsigned long long)(*s - '0');
    if (v > 2147483647) return false;
  }
  *n = v;
  return v > 0;
}

// A bad switch is told on standard error: it is found before anything says
// whether standard output is to carry records.
void TakeRecordLength(const char *s) {
  if (s && RecordLength(s, &RECORD_LENGTH)) return;
  plat::ConToStderr();
  if (!s) Fail(kStatusRefused, nullptr, "Option --record needs a record length from 1 to 2147483647\n");
  Fail(kStatusRefused, nullptr, "Option --record needs a record length from 1 to 2147483647, not %s\n", s);
}

// A switch of two dashes at argv[*spot]; --record takes the next argument.
void LongOption(int argc, char **argv, int *spot) {
  const char *arg = argv[*spot];
  for (const Switch &s : kFlagSwitches) {
    if (strcmp(arg, s.name) == 0) {
      *s.flag = 1;
      return;
    }
  }
  if (strcmp(arg, "--record") == 0) {
    TakeRecordLength(*spot + 1 < argc ? argv[++*spot] : nullptr);
  } else if (strncmp(arg, "--record=", 9) == 0) {
    TakeRecordLength(arg + 9);
  } else if (strcmp(arg, "--help") != 0 && strcmp(arg, "--version") != 0) {  // they act alone
    plat::ConToStderr();
    Fail(kStatusRefused, nullptr,
         "Unknown option %s\n"
         "The options are -d, -a, -s, -FILE, --csv, --header, --trim, --lf, --raw and\n"
         "--record N; \"quarnel --help\" shows what they do.\n",
         arg);
  }
}

}  // namespace

void ScanOptions(int argc, char **argv) {
  for (int spot = 1; spot < argc; ++spot) {
    const char *arg = argv[spot];
    if (strcmp(arg, "-d") == 0) {
      DELIMITED = 1;
    } else if (strcmp(arg, "-FILE") == 0) {
      ShowControlHelp();
      ExitRun(kStatusDone);
    } else if (strcmp(arg, "-a") == 0) {
      DROPLAST = 0;
    } else if (strcmp(arg, "-s") == 0) {
      SHOW_STAT = 0;
    } else if (strncmp(arg, "--", 2) == 0) {
      LongOption(argc, argv, &spot);
    }
  }
  if (RECORD_LENGTH) RAW = 1;
}

}  // namespace qrn
