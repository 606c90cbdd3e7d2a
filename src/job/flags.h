// Every switch the command line takes, in one table: the parser, --help's
// list, and the test that holds the manual page and the completion to it
// all read these rows, so a switch is added in one place.
#pragma once

#include <cstddef>
#include <string_view>

#include "quarnel/quarnel.h"

namespace job {

// Describes each switch of the command line as a row of a constant table. A row's kind tells how
// the switch is given, and with it which other members of the row are filled: a pointer to its
// state for a plain switch, a refusal text for one with a value. The rows point at the run's own
// flags, so code that walks the table can set a switch without knowing which one it is. A row's
// index is found from its name while compiling, and a row in hand can be asked whether it takes a
// value.
enum class Takes {
  kNothing,  // sets its flag to 1
  kValue,    // a value, the last one given wins
  kOnce,     // a file's name: a second would lose the first
  kEach,     // a value that may be given again: each one is kept
  kAnswer,   // --help, --version: answered before the rest is read
  kOneDash,  // the switches of one dash, read wherever they stand
  kEnd,      // "--": what follows is names
};

// The rows of kSwitches fill these members by position. need and help have the same type, so if
// the two changed places here the table would still build, with help text given as the refusal.
// Only kNothing rows have a flag; in the others it is null, so takes must be looked at before
// writing through it. need is set just where TakesValue is true. help is null for --help,
// --version and the one-dash switches, and code that prints it has to pass those by. The row of
// "--" has help, but neither flag nor need.
struct Switch {
  std::string_view name;
  Takes takes;
  int *flag;         // kNothing: the switch's state
  const char *need;  // kValue, kOnce: what the value must be, for the refusal
  const char *help;  // its lines in --help's "MORE SWITCHES", or null
};

// Names have to be compared whole: --rdw begins --rdw-endian, and -- begins each long switch. The
// help text carries its own layout, with descriptions starting after 12 characters: --csv is
// followed by 7 spaces, while --code-page N, 13 characters long, has its description on the next
// line behind 12 spaces. Each text ends with its own line feed. A limit can stand twice in a row,
// as 1 to 64 does in the need and help of --jobs, so a change must reach both. Being inline, the
// table is one object for the whole program.
inline constexpr Switch kSwitches[] = {
    {"--csv", Takes::kNothing, &qrn::CSV, nullptr,
     "--csv       CSV for any reader: commas between the fields, double quotes\n"
     "            only around a field that holds a quote, a comma or a line end.\n"},
    {"--json", Takes::kNothing, &qrn::JSON, nullptr,
     "--json      JSON Lines: an object a record, keyed by the fields' names\n"
     "            (field_N without one); numbers as JSON numbers, empty ones null.\n"},
    {"--header", Takes::kNothing, &qrn::HEADER, nullptr,
     "--header    A first line of the fields' names, in the form of the records.\n"
     "            A field line may name its field: 2,4,Customer code\n"},
    {"--trim", Takes::kNothing, &qrn::TRIM, nullptr,
     "--trim      Blanks, tabs, NUL and the other characters up to U+0020 off\n"
     "            both ends of every field.\n"},
    {"--null", Takes::kValue, nullptr, "a text of at most 48 bytes without quotes, commas or line ends",
     "--null TEXT With --csv: an empty or bad number is written as TEXT (\\N, NULL),\n"
     "            any other field that reads TEXT in quotes, and an empty text \"\".\n"},
    {"--lf", Takes::kNothing, &qrn::LF_ONLY, nullptr, "--lf        Lines end with a line feed alone.\n"},
    {"--raw", Takes::kNothing, &qrn::RAW, nullptr,
     "--raw       Lines end at a line feed alone; carriage returns and Ctrl-Z\n"
     "            are bytes like any other.\n"},
    {"--record", Takes::kValue, nullptr, "a record length from 1 to 2147483647",
     "--record N  The input is records of N bytes each, with no line ends.\n"},
    {"--code-page", Takes::kValue, nullptr, "a code page",
     "--code-page N\n"
     "            Every field decoded from code page N to UTF-8 once cut: EBCDIC\n"
     "            037, 273, 277, 278, 280, 284, 285, 297, 500, 871, 1047,\n"
     "            1140-1149; 437, 850, 852, 858, 1250, 1252; 8859-1, 8859-15.\n"
     "            EBCDIC has no line ends: add --record, --rdw or --copybook.\n"},
    {"--chars", Takes::kNothing, &qrn::CHARS, nullptr,
     "--chars     Starts and lengths count UTF-8 characters, not bytes; a field\n"
     "            never ends inside a character, and a byte that begins no\n"
     "            character is one. Text lines only: not with --record, --rdw,\n"
     "            --copybook or --code-page.\n"},
    {"--range", Takes::kValue, nullptr, "START-END with START <= END, or START-",
     "--range A-B Only the records that begin at byte A (from 0) up to byte B,\n"
     "            each whole; A- runs to the end. The ranges of a file, run one\n"
     "            by one, give joined in order the output of one whole run.\n"},
    {"--jobs", Takes::kValue, nullptr, "a number of threads from 1 to 64",
     "--jobs N    N threads extract (1 to 64); the bytes are those of one. By\n"
     "            default up to 8 for a file of 32 MiB or more, or a busy pipe.\n"},
    {"--schema", Takes::kOnce, nullptr, "the name of a schema file",
     "--schema FILE\n"
     "            The fields from a csvkit schema: a CSV whose header names\n"
     "            column, start and length (starts from 0, unless the first is\n"
     "            1). The control file then names only the files, or is left out.\n"},
    {"--copybook", Takes::kOnce, nullptr, "the name of a copybook",
     "--copybook FILE\n"
     "            The fields from a COBOL copybook: text, and zoned, packed and\n"
     "            binary numbers written as exact decimals; records of its\n"
     "            length. The control file then names only the files.\n"},
    {"--copybook-format", Takes::kValue, nullptr, "fixed or free",
     "--copybook-format fixed|free\n"
     "            Where a copybook's text stands: columns 8-72 (fixed, the\n"
     "            default), or columns 1 to the line's end (free).\n"},
    {"--bad-data", Takes::kValue, nullptr, "stop, empty or hex",
     "--bad-data stop|empty|hex\n"
     "            A number field that holds none stops the run (stop), or is\n"
     "            written empty or as X'...' and counted in the summary.\n"},
    {"--float", Takes::kValue, nullptr, "ibm or ieee",
     "--float ibm|ieee\n"
     "            What a copybook's COMP-1 and COMP-2 hold: IBM hexadecimal\n"
     "            floating point (ibm, the default) or IEEE 754 big-endian.\n"},
    {"--keep-zeros", Takes::kNothing, &qrn::KEEP_ZEROS, nullptr,
     "--keep-zeros  A copybook's zoned numbers keep their leading zeros (ZIP\n"
     "            codes, account numbers): 00012.50, -0042.\n"},
    {"--occurs", Takes::kValue, nullptr, "max or shift",
     "--occurs max|shift\n"
     "            Where the items of a table with DEPENDING ON stand: each in its\n"
     "            place, the record's length fixed (max, the default); or those\n"
     "            after the table behind the last item counted (shift, for\n"
     "            records whose length the input gives: --rdw, --length-field\n"
     "            or --raw).\n"},
    {"--rdw", Takes::kNothing, &qrn::RDW, nullptr,
     "--rdw       Records of any length, each behind a record descriptor word.\n"},
    {"--bdw", Takes::kNothing, &qrn::BDW, nullptr,
     "--bdw       With --rdw: the records in blocks behind block descriptor words.\n"},
    {"--rdw-endian", Takes::kValue, nullptr, "big or little",
     "--rdw-endian big|little\n"
     "            How --rdw's words hold their length: big (the default), or\n"
     "            little: two zero bytes, then the length low byte first.\n"},
    {"--rdw-adjust", Takes::kValue, nullptr, "a whole number from -2147483647 to 2147483647",
     "--rdw-adjust N\n"
     "            N added to each record's length read (by --rdw or\n"
     "            --length-field); 4 for words that count only the record.\n"},
    {"--bdw-adjust", Takes::kValue, nullptr, "a whole number from -2147483647 to 2147483647",
     "--bdw-adjust N\n"
     "            N added to each block's length read by --bdw.\n"},
    {"--length-field", Takes::kValue, nullptr, "the name of a number field of the copybook",
     "--length-field NAME\n"
     "            Each record is as long as the copybook's number field NAME\n"
     "            says (plus --rdw-adjust), counting the whole record.\n"},
    {"--skip-head", Takes::kValue, nullptr, "a count of bytes",
     "--skip-head N\n"
     "            The first N bytes of the input are no records (a file header).\n"},
    {"--skip-tail", Takes::kValue, nullptr, "a count of bytes",
     "--skip-tail N\n"
     "            The last N bytes of the input file are no records (a trailer).\n"},
    {"--input", Takes::kOnce, nullptr, "a file name, or - for standard input",
     "--input NAME\n"
     "            The input for this run, instead of line 1 of the control file.\n"},
    {"--output", Takes::kOnce, nullptr, "a file name, or - for standard output",
     "--output NAME\n"
     "            The output for this run, instead of line 2.\n"},
    {"--describe", Takes::kValue, nullptr, "sql or json",
     "--describe sql|json\n"
     "            Only the layout's columns, on standard output: a CREATE TABLE\n"
     "            (sql) or a Table Schema (json). No input is read, no output made.\n"},
    {"--table", Takes::kValue, nullptr, "a table name",
     "--table NAME\n"
     "            With --describe sql: the table's name, instead of the layout\n"
     "            file's name without its extension.\n"},
    {"--quiet", Takes::kNothing, &qrn::QUIET, nullptr,
     "--quiet     Nothing but the records when the run succeeds; a failure is\n"
     "            told as always, without the title. Bad values let through\n"
     "            are told in one line on standard error.\n"},
    {"--names", Takes::kValue, nullptr, "sql",
     "--names sql Every field's name written as an SQL identifier: lower case,\n"
     "            _ for - and any other character, _ before a leading digit.\n"},
    {"--fields", Takes::kOnce, nullptr, "field names separated by commas",
     "--fields A,B,...\n"
     "            Only these fields, in this order, by the names --header\n"
     "            writes or their --names sql form; a copybook's group stands\n"
     "            for its fields, and a REDEFINES alternative's may be named.\n"},
    {"--segment-field", Takes::kValue, nullptr, "the name of a field of the copybook",
     "--segment-field NAME\n"
     "            The copybook's field that tells a record's segment, read by\n"
     "            --segment.\n"},
    {"--segment", Takes::kEach, nullptr, "VALUE or VALUE=GROUP",
     "--segment VALUE[=GROUP]\n"
     "            Records whose --segment-field holds VALUE (blanks trimmed),\n"
     "            read with the REDEFINES alternative GROUP, or as the layout\n"
     "            is written; given again for each segment. Other records are\n"
     "            left out and counted. Columns: the common fields, then each\n"
     "            GROUP's; a record leaves the other groups' empty.\n"},
    {"--", Takes::kEnd, nullptr, nullptr,
     "--          The end of the switches: the next argument is the control file.\n"},
    {"--help", Takes::kAnswer, nullptr, nullptr, nullptr},
    {"--version", Takes::kAnswer, nullptr, nullptr, nullptr},
    // Told on the first help page, as they always were.
    {"-d", Takes::kOneDash, nullptr, nullptr, nullptr},
    {"-a", Takes::kOneDash, nullptr, nullptr, nullptr},
    {"-s", Takes::kOneDash, nullptr, nullptr, nullptr},
    {"-FILE", Takes::kOneDash, nullptr, nullptr, nullptr},
};

// Follows the table by itself, since the array's bound is taken from its rows. It counts every
// row, "--", --help and the one-dash switches too, so it is the size for an array indexed by Row,
// not the number of switches that help lists.
inline constexpr size_t kSwitchCount = sizeof kSwitches / sizeof kSwitches[0];

// A switch's row, found while compiling: a name not in the table does not build.
consteval size_t Row(std::string_view name) {
  // The index is the row's position: Row("--csv") is 0 and Row("--trim") is 3. A row put in
  // between moves those behind it, so an index is to be asked for by name and not written as a
  // number. The first match wins, so a second row of the same name would not be found. As the
  // function is consteval, the name must be a constant; a word from argv cannot be looked up here.
  for (size_t i = 0; i < kSwitchCount; ++i)
    if (kSwitches[i].name == name) return i;
  // Not thrown while the program runs: a throw is no constant expression, so a call that gets here
  // fails to compile. Row("--cvs") matches no row, reaches this line and stops the build, where
  // returning kSwitchCount would let the misspelling through as an index past the table.
  throw "no such switch";
}

// Whether the switch comes with a value. The three kinds differ in what a second use means, not in
// how the value is given. It is true for --jobs, --input and --segment, and false for --csv, for
// --help and for "--". A new kind that carries a value has to be added here by hand: these are
// plain comparisons, so the compiler does not point out a kind left out, and it would count as
// taking none.
inline bool TakesValue(const Switch &s) {
  return s.takes == Takes::kValue || s.takes == Takes::kOnce || s.takes == Takes::kEach;
}

}  // namespace job
