// Standard output and standard error against the job's files.
#include "platform/console.h"
#include "quarnel/quarnel.h"

namespace qrn {

namespace {

enum class Clash { kNone, kInput, kControl };

// A terminal or /dev/null may well be both; a file or a pipe may not.
Clash Against(plat::FileId stream, plat::FileId input, plat::FileId control) {
  if (!stream.known || stream.device) return Clash::kNone;
  if (plat::SameFile(stream, input)) return Clash::kInput;
  if (plat::SameFile(stream, control)) return Clash::kControl;
  return Clash::kNone;
}

}  // namespace

void CheckStandardStreams(plat::FileId input, plat::FileId control) {
  // A word, not the line: the line's end must reach a terminal as it is.
  static const char *const kFile[] = {nullptr, "Input", "Control"};
  Clash out = Against(plat::FdId(1), input, control);
  Clash err = Against(plat::FdId(2), input, control);
  if (out == Clash::kNone && err == Clash::kNone) return;
  // Told on the other stream, or nowhere when both are the job's.
  if (out != Clash::kNone && err != Clash::kNone) {
    plat::ConSilence();
    ExitRun(kStatusRefused);
  }
  if (out != Clash::kNone) {
    plat::ConToStderr();
    Fail(kStatusRefused, nullptr, "%s file and standard output can not be the same file.\n", kFile[(int)out]);
  }
  plat::ConToStdout();
  Fail(kStatusRefused, nullptr, "%s file and standard error can not be the same file.\n", kFile[(int)err]);
}

bool StderrIsStdout() {
  plat::FileId out = plat::FdId(1);
  return out.known && !out.device && plat::SameFile(out, plat::FdId(2));
}

}  // namespace qrn
