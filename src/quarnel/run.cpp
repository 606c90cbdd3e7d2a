/*
 * Runs one conversion from the command line to the last output record. RunQuarnel loads the
 * control file, opens input and output, then hands each record from getline to WriteRecord until
 * one of length zero comes. The steps share global state, so ResetState has to come before the
 * option loop and LoadControl fill it. Help and version requests return before that state or the
 * console is touched.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fieldlib/fieldlib.h"
#include "platform/process.h"
#include "quarnel/quarnel.h"

namespace {

// The output record grows like the line buffer from this size; declared
// lengths far beyond the data cost no memory. The 64 bytes to spare let
// short fields be copied in one piece.
const size_t FIRST_OUTPUT_ROOM = 1 << 16;
const size_t OUTPUT_SPARE = 64;

// Gives the caller a block it owns, or reports through Fail. errno is set by hand because the C
// standard does not make malloc set it.
unsigned char *FirstBuffer(size_t bytes, const char *msg) {
  unsigned char *p = (unsigned char *)malloc(bytes);
  if (!p) {
    errno = ENOMEM;
    Fail(msg, nullptr, "Unable to open file ", 1);
  }
  return p;
}

void SameName() { Fail("Input file and Output file can not have the same name.", nullptr, nullptr, 2); }

}  // namespace

void ResetState() {
  DELIMITED = 0;
  DROPLAST = 1;
  TEN_FLAG = FRIST_FLAG = 0;
  SHOW_STAT = 1;
  OUTPUT_REC_SIZE = 2;
  OUTPUT_REC_ROOM = 0;
  INPUT_REC_SIZE = CONTROL_REC_SIZE = 2;
  INPUT_REC_LEN = 0;
  NUMBER_OF_INPUT_REC = 0;
  INFO_REC = 0;
  TABLE_REC = 0;
  CONTROL_FILE.clear();
  INPUT_FILE.clear();
  OUTPUT_FILE.clear();
  INPUT_REC = CONTROL_REC = OUTPUT_REC = nullptr;
  CONTROL_FILE_PTR = INPUT_FILE_PTR = nullptr;
  OUTPUT_FILE_PTR = nullptr;
  FILE_SIZE = CURR_SPOT = 0;
  HOLD_SPOT = 0;
}

int RunQuarnel(int argc, char **argv) {
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    WriteHelpText();
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    ConPuts(TITLE_BLOCK);
    return 0;
  }

  ResetState();
  ConInit();
  _setcursortype(CURSOR_HIDDEN);
  ProcCatchInterrupt();
  ProcAtExit(Good_bye);
  gettextinfo(&Old);

  if (argc < 2) {
    ShowHelp();
    return 0;
  }

  // The scan starts at the first argument, so -FILE works alone. Arguments that match no option
  // are passed over.
  for (int SPOT = 1; SPOT < argc; ++SPOT) {
    if (strcmp(argv[SPOT], "-d") == 0)
      DELIMITED = 1;
    else if (strcmp(argv[SPOT], "-FILE") == 0) {
      ShowControlHelp();
      return 0;
    } else if (strcmp(argv[SPOT], "-a") == 0)
      DROPLAST = 0;
    else if (strcmp(argv[SPOT], "-s") == 0)
      SHOW_STAT = 0;
  }
  // Where no screen can be seen, a log gets the summary lines instead.
  if (!ConSmart()) SHOW_STAT = 0;

  ConPuts(TITLE_BLOCK);
  ConPuts("PLEASE WAIT........\n\n");

  CONTROL_FILE = argv[1];
  CONTROL_FILE_PTR = InOpen(CONTROL_FILE.data(), CONTROL_FILE.size(), false);
  if (!CONTROL_FILE_PTR) Fail(" Failed to open CONTROL FILE ", &CONTROL_FILE, "Unable to open file ", 2);

  // One byte more than the size is allocated: the starting size of 2 gives 3 bytes.
  INPUT_REC = FirstBuffer(INPUT_REC_SIZE + 1, "Not enough memory to allocate Input Rec");
  CONTROL_REC = FirstBuffer(CONTROL_REC_SIZE + 1, "Not enough memory to allocate CONTROL Rec");

  LoadControl();
  InClose(CONTROL_FILE_PTR);
  CONTROL_FILE_PTR = nullptr;

  if (INFO_REC > 199) {
    ConPuts("Control File   is to long");
    errno = EFBIG;
    SysError("Unable to use it");
    ExitRun(1);
  }
  // Both same-name checks come before OutOpen, so an output found to be the input is never opened
  // for writing. This one ignores case; the later one asks the opened input.
  if (SameIgnoringCase(INPUT_FILE.data(), INPUT_FILE.size(), OUTPUT_FILE.data(), OUTPUT_FILE.size())) SameName();

  // A size of 80 gives 80 + 64 = 144 bytes; a size of 1000000 is held to 65536 + 64 = 65600.
  OUTPUT_REC_ROOM = (OUTPUT_REC_SIZE < FIRST_OUTPUT_ROOM ? (size_t)OUTPUT_REC_SIZE : FIRST_OUTPUT_ROOM) + OUTPUT_SPARE;
  OUTPUT_REC = FirstBuffer(OUTPUT_REC_ROOM, "Not enough memory to allocate OUTPUT Rec");

  INPUT_FILE_PTR = InOpen(INPUT_FILE.data(), INPUT_FILE.size(), true);
  if (!INPUT_FILE_PTR) Fail(" Failed to open INPUT FILE ", &INPUT_FILE, "Unable to open file ", 2);
  if (InIsNamed(INPUT_FILE_PTR, OUTPUT_FILE.data(), OUTPUT_FILE.size())) SameName();
  OUTPUT_FILE_PTR = OutOpen(OUTPUT_FILE.data(), OUTPUT_FILE.size());
  if (!OUTPUT_FILE_PTR) Fail(" Failed to open OUTPUT FILE ", &OUTPUT_FILE, "Unable to open file ", 2);

  if (SHOW_STAT == 1) DrawFrame();

  for (;;) {
    INPUT_REC = getline(INPUT_REC, &INPUT_REC_SIZE, INPUT_FILE_PTR, &INPUT_REC_LEN);
    CheckBreak();
    // A null buffer means a failed read or no memory; InError tells which message fits.
    if (!INPUT_REC) {
      if (InError(INPUT_FILE_PTR)) ReadFailed(" Failed to read INPUT FILE ", INPUT_FILE);
      Fail("Not enough memory to allocate Input Rec", nullptr, "Unable to open file ", 1);
    }
    // Tested before the count goes up, so NUMBER_OF_INPUT_REC holds only records passed to
    // WriteRecord.
    if (INPUT_REC_LEN == 0) break;
    ++NUMBER_OF_INPUT_REC;
    WriteRecord();
    if (SHOW_STAT == 1) ProgressUpdate();
  }
  // Flushed before the summary, so a late write failure is reported first.
  if (!OutFlush(OUTPUT_FILE_PTR)) WriteFailed();

  if (SHOW_STAT == 0) {
    FastSummary();
  } else {
    ProgressSync();
    gotoxy(20, 20);
  }
  _setcursortype(CURSOR_NORMAL);
  return 0;
}
