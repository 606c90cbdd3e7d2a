/*
 * Writes the help text, either page by page with a key press after each, or straight through for
 * --help. The text lies in tables of lines that end with nullptr; Page writes one table, and
 * Prompt then checks the output and waits for a key. ShowHelp and ShowControlHelp set the keyboard
 * raw once and then alternate the two, while WriteHelpText waits for no key and adds the long
 * switches' own lines from kSwitches. HelpWriteFailed turns a closed or failed standard output
 * into a message and a yes or no.
 */
#include <cerrno>

#include "job/flags.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "quarnel/quarnel.h"

namespace job {

using qrn::CheckBreak, qrn::ExitRun, qrn::kStatusFailed, qrn::kTitleBlock;

namespace {

// Behind an empty line and the title block.
const char *const kPage1[] = {
    "Example usage: QUARNEL <Control File Name> [options].",
    "               -d     To make the output file delimited.",
    "               -a     To add a delimiter at the end of each record.",
    "                      (You must pick delimited also)",
    "               -FILE  To show control file format.",
    "               -s     For Fast & Stealth Mode on.",
    nullptr,
};

const char *const kPage2[] = {
    "  Programmers are frequently asked to extract and format",
    "data for use on the PC, and extracting the records alone is not enough:",
    "the records of interest usually have to be formatted as well,",
    "into fields that can be imported",
    "into a PC worksheet. A typical company spends many man-hours",
    "each year on small one-off programs",
    "that produce such data.",
    "",
    nullptr,
};

const char *const kPage3[] = {
    "The QUARNEL utility greatly simplifies the task of manipulating  ",
    "data for use on a PC. The program offers the following",
    "features:",
    "1.   Choose which fields of an input record are extracted.",
    "2.   Write the output as delimited or as non-delimited",
    "     ASCII text.",
    "3.   Choose the order of the extracted fields by their column positions.",
    "4.   Write the same input data into more than one",
    "     output field.",
    "",
    nullptr,
};

// For -FILE this page and kPage5 are shown alone, so the two have to make sense without the pages
// before them.
const char *const kPage4[] = {
    " The QUARNEL program must be provided with control information",
    "to govern its execution. This information is read from a control file.",
    "The control file is a standard PC text file that can be created  ",
    "with any ASCII text editor.",
    "To run QUARNEL type at the prompt: QUARNEL <Control file name> [options].",
    "",
    "THE CONTROL FILE ",
    "---------------- ",
    "The first line of the control file identifies the input file name.",
    "The second line of the control file identifies the output file name.",
    "Subsequent lines of the file provide field extraction control information.",
    "Each field exaction control line contains the starting byte position of the",
    "field, length of the field.",
    nullptr,
};

const char *const kPage5[] = {
    "The following sample control file illustrates how control ",
    "information is provided to the QUARNEL program.",
    "Contents of a sample QUARNEL control file, QUARNEL.CTL:",
    "C:DATASTC.TXT   ",
    "C:DATAonly100.TXT",
    "2,4",
    "10,1",
    "",
    "The input file name is C:DATASTC.TXT.",
    "The output file name is C:DATALESS100.TXT.",
    "The 2,4 tells the utility to take start the field a byte 2 and the",
    "field length is 4.",
    "The 10,1 tells the utility that the next field starts a byte 10 and its",
    "length is 1.",
    nullptr,
};

// Written by hand, not drawn from kSwitches: when ShortOption changes what -d, -a or -s does, this
// page and kPage1 have to follow.
const char *const kPage6[] = {
    "OPTIONS",
    "-------",
    "1) -d  This will tell the utility to make the output file",
    "       delimited.",
    "",
    "2) -a  In some system a delimiter after the last field on the record will",
    "       be needed. This option will insert a delimiter after the    ",
    "       last field on each record.  ",
    "",
    "3) -s  This option will put the utility into fast and stealth mode.",
    "       fast and stealth mode will surpress the graph that shows on",
    "       the screen when QUARNEL is executed and the counters will ",
    "       only be displayed at program termination. The advantage",
    "       of using this option is that the utility will run MUCH, ",
    "       MUCH FASTER.   (Try It !) ",
    nullptr,
};

// After the pages, for --help only: what came since.
const char *const kMoreSwitchesHead[] = {
    "",
    "MORE SWITCHES",
    "-------------",
    "  quarnel CONTROL-FILE [SWITCHES]       switches before or after it",
    "  quarnel [SWITCHES] -- CONTROL-FILE    a name that begins with -",
    "  quarnel --schema FILE --input NAME --output NAME [SWITCHES]",
    "A second name is refused: \"quarnel job.ctl out.csv\" would lose out.csv.",
    "A switch below written with one dash (-csv) is refused, not ignored.",
    "--input, --output, --schema and --copybook are given once each.",
    "",
    nullptr,
};

// Behind the switches' own lines.
const char *const kMoreSwitchesTail[] = {
    "-           As the input name (line 1 of the control file, or --input):",
    "            standard input; as the output name (line 2, or --output):",
    "            standard output, which then carries the records alone, and",
    "            messages go to standard error.",
    "",
    "Variable records as transfers write them, and their switches:",
    "  IBM words: length high byte first, then X'0000'   --rdw",
    "  the same in blocks behind block words              --rdw --bdw",
    "  X'0000', then the length low byte first            --rdw-endian little",
    "  words that count the record alone, not themselves  --rdw-adjust 4",
    "  block words that leave themselves out              --bdw-adjust 4",
    "  no words: the length in a field of the record      --length-field NAME",
    "  a file header and trailer around the records       --skip-head/--skip-tail N",
    "",
    "Examples, with the control file lines - and - , with a schema, a copybook:",
    "  zcat ledger.gz | quarnel job.ctl --csv --header --trim |",
    "    psql -c \"COPY ledger FROM STDIN WITH (FORMAT csv, HEADER)\"",
    "  quarnel --schema ledger.csv --input may.txt --output may.csv --csv --header",
    "  quarnel dump.ctl --copybook cust.cpy --code-page 037 --csv --header",
    nullptr,
};

// kPage1 has to stay first: Page puts the title block above it. The loops take their count from
// the array, so a new page needs only a place here, and no nullptr after the last.
const char *const *const kPages[] = {kPage1, kPage2, kPage3, kPage4, kPage5, kPage6};

// The first page is known by its address, not its words: the same lines in another table would get
// no title block.
void Page(const char *const *lines) {
  if (lines == kPage1) {
    plat::ConPuts("\n");
    plat::ConPuts(kTitleBlock);
  }
  // Nothing but the nullptr ends the loop; a table without one would be read past its end.
  for (; *lines; ++lines) {
    plat::ConPuts(*lines);
    plat::ConPuts("\n");
  }
}

// A page that no one can read is not waited on.
void Prompt() {
  plat::ConPuts("Press any key to continue:\n\n\n");
  // Stands before the wait, so that a failed write ends the run instead of asking for a key. The
  // message is already out by then, and the exit adds only the status. A reader that closed the
  // pipe does not count as a failure here.
  if (HelpWriteFailed()) ExitRun(kStatusFailed);
  // When the wait returns false, a break is looked for before the read; if CheckBreak returns, the
  // key is read all the same.
  if (!plat::KbdWait()) CheckBreak();
  int c = plat::getch();
  (void)c;  // any key will do
  CheckBreak();
}

}  // namespace

bool HelpWriteFailed() {
  // Descriptor 1 is standard output. If it was closed, EBADF stands for the error and the console
  // is not asked for one.
  int err = plat::ProcWasClosed(1) ? EBADF : plat::ConWriteError(1);
  // A reader that has read enough ("--help | head") has what it wanted.
  if (!err || err == EPIPE) return false;
  // SysError is handed only the message, so the cause is put into errno right before the call; a
  // call in between could change it.
  errno = err;
  plat::SysError("Unable to write standard output");
  return true;
}

void ShowHelp() {
  plat::KbdRaw();
  for (const char *const *page : kPages) {
    Page(page);
    Prompt();
  }
}

// Runs while ScanOptions is still reading arguments, and ShortOption ends the run on its return.
// The last Prompt therefore keeps kPage5 on view until a key is pressed.
void ShowControlHelp() {
  plat::KbdRaw();
  Page(kPage4);
  Prompt();
  Page(kPage5);
  Prompt();
}

// Touches no keyboard, so the text can go to a pipe or a file. It does not look at write errors
// itself; HelpWriteFailed does that.
void WriteHelpText() {
  for (const char *const *page : kPages) {
    // Page already begins kPage1 with an empty line, so only the later pages get one here.
    if (page != kPage1) plat::ConPuts("\n");
    Page(page);
  }
  Page(kMoreSwitchesHead);
  // Switches come out in table order. One whose help is null is left out, and the others are
  // written as they stand, with no line end added.
  for (const job::Switch &s : job::kSwitches)
    if (s.help) plat::ConPuts(s.help);
  Page(kMoreSwitchesTail);
}

}  // namespace job
