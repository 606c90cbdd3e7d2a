#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include "decode/digits.h"
#include "job/flags.h"
#include "platform/console.h"
#include "quarnel/quarnel.h"

namespace job {

// The switches' state, the kinds of its values, and the way out.
using qrn::BAD_DATA, qrn::BDW, qrn::CODE_PAGE, qrn::COPYBOOK_FORMAT, qrn::DELIMITED, qrn::DROPLAST, qrn::FAST_MODE,
    qrn::INPUT_OPTION, qrn::JOBS, qrn::LAYOUT, qrn::LAYOUT_FILE, qrn::OUTPUT_OPTION, qrn::RANGE_START, qrn::RAW,
    qrn::RDW, qrn::RDW_ADJUST, qrn::RDW_LITTLE, qrn::BDW_ADJUST, qrn::LENGTH_FIELD, qrn::RECORD_LENGTH, qrn::SKIP_HEAD,
    qrn::SKIP_TAIL, qrn::SQL_NAMES, qrn::FIELDS, qrn::KEEP_ZEROS, qrn::FLOAT_FORMAT;
using qrn::BadData, qrn::CopyFormat, qrn::FloatFormat, qrn::Layout;
using qrn::ExitRun, qrn::Fail, qrn::kStatusDone, qrn::kStatusRefused, qrn::kTitleBlock, qrn::Tell;

namespace {

const char kShowsTheOptions[] = "\"quarnel --help\" shows the options.\n";

bool control_is_switch;  // the control file's name stood where a switch does

// The values of the switches that take one, by their rows in the table; each
// is kept as written and judged once the whole command line is read.
const char *given[job::kSwitchCount];
const char *Given(size_t row) { return given[row]; }
// A switch that may be given again: every value, in the order given.
std::vector<const char *> each[job::kSwitchCount];

// A bad command line is told on standard error: it is found before anything
// says whether standard output is to carry records.
#define REFUSE(...)          \
  do {                       \
    plat::ConToStderr();     \
    Fail(kStatusRefused, nullptr, __VA_ARGS__); \
  } while (0)

// A refusal that names the argument, then the program's own lines: those
// pass as they stand, where the argument is shown safely on a terminal.
[[noreturn]] void RefuseThen(const char *fmt, const char *arg, const char *own) {
  plat::ConToStderr();
  Tell(nullptr, fmt, arg);
  plat::ConPuts(own);
  ExitRun(kStatusRefused);
}

const job::Switch *FindValued(const char *arg, const char **inline_value) {
  for (const job::Switch &v : job::kSwitches) {
    if (!job::TakesValue(v) || strncmp(arg, v.name.data(), v.name.size()) != 0) continue;
    const char *rest = arg + v.name.size();
    if (*rest == '\0') {
      *inline_value = nullptr;
      return &v;
    }
    if (*rest == '=') {
      *inline_value = rest + 1;
      return &v;
    }
  }
  return nullptr;
}

[[noreturn]] void RefuseValue(size_t row, const char *value) {
  const job::Switch &v = job::kSwitches[row];
  REFUSE("Option %s needs %s, not %s\n", v.name.data(), v.need, value);
}

// A record length: 1 to 2147483647, in decimal digits and nothing else.
bool RecordLength(const char *s, unsigned long long *n) {
  unsigned long long v = 0;
  const char *stop = nullptr;
  if (decode::ParseDecimal(s, s + strlen(s), 2147483647, &v, &stop) != decode::Decimal::kOk || *stop) return false;
  *n = v;
  return v > 0;
}

// A length added: an optional sign, then decimal digits.
bool Adjust(const char *s, long long *n) {
  bool minus = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  unsigned long long v = 0;
  const char *stop = nullptr;
  if (decode::ParseDecimal(s, s + strlen(s), 2147483647, &v, &stop) != decode::Decimal::kOk || *stop) return false;
  *n = minus ? -(long long)v : (long long)v;
  return true;
}

bool ByteCount(const char *s, unsigned long long *n) {
  const char *stop = nullptr;
  return decode::ParseDecimal(s, s + strlen(s), (unsigned long long)LLONG_MAX, n, &stop) == decode::Decimal::kOk && !*stop;
}

// Threads beyond this cost memory (two blocks each) and gain nothing.
constexpr unsigned long long kMostJobs = 64;

bool Jobs(const char *s, int *jobs) {
  unsigned long long n = 0;
  if (!RecordLength(s, &n) || n > kMostJobs) return false;
  *jobs = (int)n;
  return true;
}

// A switch of two dashes at argv[*spot]; one with a value takes the next
// argument when it has no "=VALUE" of its own.
void LongOption(int argc, char **argv, int *spot) {
  const char *arg = argv[*spot];
  for (const job::Switch &f : job::kSwitches) {
    if (f.takes == job::Takes::kNothing && arg == f.name) {
      *f.flag = 1;
      return;
    }
  }
  const char *value = nullptr;
  if (const job::Switch *v = FindValued(arg, &value)) {
    const char *name = v->name.data();
    if (!value && *spot + 1 >= argc) REFUSE("Option %s needs %s\n", name, v->need);
    if (!value) value = argv[++*spot];
    const char *&kept = given[v - job::kSwitches];
    if (v->takes == job::Takes::kOnce && kept) REFUSE("Option %s is given twice: %s and %s; name one\n", name, kept, value);
    kept = value;
    if (v->takes == job::Takes::kEach) each[v - job::kSwitches].push_back(value);
    return;
  }
  RefuseThen("Unknown option %s\n", arg, kShowsTheOptions);
}

bool IsSingleDash(const char *arg) { return arg[0] == '-' && arg[1] != '-'; }

// A long option written with one dash ("-csv", "-record=80") would be
// ignored as any other, and the run give what was not asked for.
void RefuseOneDash(const char *arg) {
  const char *word = arg + 1;
  const size_t n = strcspn(word, "=");
  auto named = [&](std::string_view name) { return name.substr(2) == std::string_view(word, n); };
  for (const job::Switch &f : job::kSwitches)
    if (f.takes == job::Takes::kNothing && named(f.name)) REFUSE("Unknown option %s; did you mean %s?\n", arg, f.name.data());
  for (const job::Switch &v : job::kSwitches)
    if (job::TakesValue(v) && named(v.name)) REFUSE("Unknown option %s; did you mean -%s?\n", arg, arg);
}

// The switches of one dash: wherever they stand, as they always did; any
// other is ignored, unless it is a long option's name.
void ShortOption(const char *arg) {
  if (strcmp(arg, "-d") == 0) {
    DELIMITED = 1;
  } else if (strcmp(arg, "-FILE") == 0) {
    ShowControlHelp();
    ExitRun(kStatusDone);
  } else if (strcmp(arg, "-a") == 0) {
    DROPLAST = 0;
  } else if (strcmp(arg, "-s") == 0) {
    FAST_MODE = 1;
  } else {
    RefuseOneDash(arg);
  }
}

// One layout file gives the fields, or the control file does.
void TakeLayout(Layout layout, const char *option, const char *name) {
  if (LAYOUT != Layout::kControl) REFUSE("Options %s and %s both give the fields; name one of them\n", LayoutSwitch(), option);
  LAYOUT = layout;
  LAYOUT_FILE = name;
}

bool TakeBadData(const char *s) {
  static const struct {
    const char *name;
    BadData mode;
  } kModes[] = {{"stop", BadData::kStop}, {"empty", BadData::kEmpty}, {"hex", BadData::kHex}};
  for (const auto &m : kModes) {
    if (strcmp(s, m.name) != 0) continue;
    BAD_DATA = m.mode;
    return true;
  }
  return false;
}

bool TakeFloat(const char *s) {
  if (strcmp(s, "ibm") == 0)
    FLOAT_FORMAT = FloatFormat::kIbm;
  else if (strcmp(s, "ieee") == 0)
    FLOAT_FORMAT = FloatFormat::kIeee;
  else
    return false;
  return true;
}

bool TakeOccurs(const char *s) {
  if (strcmp(s, "max") == 0)
    qrn::OCCURS_MODE = qrn::OccursMode::kMax;
  else if (strcmp(s, "shift") == 0)
    qrn::OCCURS_MODE = qrn::OccursMode::kShift;
  else
    return false;
  return true;
}

bool TakeCopybookFormat(const char *s) {
  if (strcmp(s, "fixed") == 0)
    COPYBOOK_FORMAT = CopyFormat::kFixed;
  else if (strcmp(s, "free") == 0)
    COPYBOOK_FORMAT = CopyFormat::kFree;
  else
    return false;
  return true;
}

bool TakeDescribe(const char *s) {
  if (strcmp(s, "sql") == 0)
    qrn::DESCRIBE = qrn::Description::kSql;
  else if (strcmp(s, "json") == 0)
    qrn::DESCRIBE = qrn::Description::kJson;
  else
    return false;
  return true;
}

// What stands for NULL goes out unquoted among the fields: a CSV reader
// would split or end it at these, and a number's text holds at most this.
bool TakeNull(const char *s) {
  const size_t n = strlen(s);
  if (n > decode::kNumberRoom || strpbrk(s, "\",\r\n")) return false;
  qrn::NULL_TEXT.assign(s, n);
  qrn::NULL_GIVEN = 1;
  return true;
}

// Only the columns are written, named as the header names its fields.
void TakeDescription(const char *describe, const char *table) {
  using job::Row;
  if (describe && !TakeDescribe(describe)) RefuseValue(Row("--describe"), describe);
  if (table && qrn::DESCRIBE != qrn::Description::kSql) REFUSE("Option --table needs --describe sql\n");
  if (table && !*table) REFUSE("Option --table needs %s\n", job::kSwitches[Row("--table")].need);
  if (table) qrn::SQL_TABLE = table;
  if (qrn::DESCRIBE != qrn::Description::kNone) qrn::HEADER = qrn::QUIET = 1;
}

// Characters are counted in lines of UTF-8 text alone.
void RefuseCharsWith() {
  if (!qrn::CHARS) return;
  if (LAYOUT == Layout::kCopybook) REFUSE("Option --chars cannot go with --copybook, whose fields are bytes\n");
  if (RECORD_LENGTH || RDW)
    REFUSE("Option --chars cannot go with %s: its records are bytes, not lines of UTF-8 text\n",
           RECORD_LENGTH ? "--record" : "--rdw");
  if (CODE_PAGE) REFUSE("Option --chars cannot go with --code-page: a code page's characters are its bytes\n");
}

void TakeSkips() {
  const char *head = Given(Row("--skip-head")), *tail = Given(Row("--skip-tail"));
  if (head && !ByteCount(head, &SKIP_HEAD)) RefuseValue(Row("--skip-head"), head);
  if (tail && !ByteCount(tail, &SKIP_TAIL)) RefuseValue(Row("--skip-tail"), tail);
}

// How the descriptor words are written, which only words can say.
void TakeWordForms() {
  const char *endian = Given(Row("--rdw-endian")), *rdw_adjust = Given(Row("--rdw-adjust"));
  const char *bdw_adjust = Given(Row("--bdw-adjust"));
  if (endian && !RDW) REFUSE("Option --rdw-endian needs --rdw\n");
  if (endian && strcmp(endian, "little") != 0 && strcmp(endian, "big") != 0) RefuseValue(Row("--rdw-endian"), endian);
  RDW_LITTLE = endian && strcmp(endian, "little") == 0;
  if (rdw_adjust && !RDW && !Given(Row("--length-field"))) REFUSE("Option --rdw-adjust needs --rdw or --length-field\n");
  if (rdw_adjust && !Adjust(rdw_adjust, &RDW_ADJUST)) RefuseValue(Row("--rdw-adjust"), rdw_adjust);
  if (bdw_adjust && !BDW) REFUSE("Option --bdw-adjust needs --bdw\n");
  if (bdw_adjust && !Adjust(bdw_adjust, &BDW_ADJUST)) RefuseValue(Row("--bdw-adjust"), bdw_adjust);
}

// A record's length in a field of its own: a copybook's, and no other framing.
void TakeLengthField(const char *copybook) {
  const char *name = Given(Row("--length-field"));
  if (!name) return;
  if (!copybook) REFUSE("Option --length-field needs --copybook\n");
  if (RDW || RECORD_LENGTH || RAW)
    REFUSE("Option --length-field cannot go with %s\n", RDW ? "--rdw" : RECORD_LENGTH ? "--record" : "--raw");
  if (!*name) RefuseValue(Row("--length-field"), name);
  if (RANGE_START > SKIP_HEAD) REFUSE("Option --length-field takes only a --range that begins at 0\n");
  LENGTH_FIELD = name;
}

// Records told apart by a field of the copybook: what the values name is
// judged once it is loaded.
void TakeSegments(const char *copybook) {
  const char *field = Given(Row("--segment-field"));
  const std::vector<const char *> &values = each[Row("--segment")];
  if (!field && values.empty()) return;
  if (!copybook) REFUSE("Option %s needs --copybook\n", field ? "--segment-field" : "--segment");
  if (!field) REFUSE("Option --segment needs --segment-field\n");
  if (values.empty()) REFUSE("Option --segment-field needs --segment\n");
  if (!*field) RefuseValue(Row("--segment-field"), field);
  if (Given(Row("--fields"))) REFUSE("Option --segment cannot go with --fields\n");
  for (const char *v : values) {
    const char *group = strrchr(v, '=');
    if (group && !group[1]) RefuseValue(Row("--segment"), v);
  }
  qrn::SEGMENT_FIELD = field;
  qrn::SEGMENTS.assign(values.begin(), values.end());
}

// JSON Lines is a form of its own, with no header line; its lines end in
// a line feed, as JSON Lines readers expect.
void TakeJson() {
  if (!qrn::JSON) return;
  const char *other = qrn::DESCRIBE != qrn::Description::kNone ? "--describe"
                      : qrn::CSV                                  ? "--csv"
                      : DELIMITED                                 ? "-d"
                      : !DROPLAST                                 ? "-a"
                      : qrn::HEADER                               ? "--header"
                                                                  : nullptr;
  if (other) REFUSE("Option --json cannot go with %s\n", other);
  qrn::LF_ONLY = 1;
}

// The values are judged in this order, once all are known.
void TakeValues() {
  using job::Row;
  const char *record = Given(Row("--record")), *range = Given(Row("--range"));
  const char *schema = Given(Row("--schema")), *copybook = Given(Row("--copybook"));
  const char *copybook_format = Given(Row("--copybook-format")), *bad_data = Given(Row("--bad-data"));
  const char *code_page = Given(Row("--code-page")), *jobs = Given(Row("--jobs"));
  const char *null_text = Given(Row("--null"));
  const char *float_format = Given(Row("--float"));
  if (record && !RecordLength(record, &RECORD_LENGTH)) RefuseValue(Row("--record"), record);
  if (range && !TakeRange(range)) RefuseValue(Row("--range"), range);
  if (range) FAST_MODE = 1;  // a range has no progress screen: it is one of many runs
  if (schema) TakeLayout(Layout::kSchema, "--schema", schema);
  if (copybook) TakeLayout(Layout::kCopybook, "--copybook", copybook);
  if (copybook_format && !copybook) REFUSE("Option --copybook-format needs --copybook\n");
  if (KEEP_ZEROS && !copybook) REFUSE("Option --keep-zeros needs --copybook\n");
  if (float_format && !copybook) REFUSE("Option --float needs --copybook\n");
  if (float_format && !TakeFloat(float_format)) RefuseValue(Row("--float"), float_format);
  if (copybook_format && !TakeCopybookFormat(copybook_format)) RefuseValue(Row("--copybook-format"), copybook_format);
  if (bad_data && !TakeBadData(bad_data)) RefuseValue(Row("--bad-data"), bad_data);
  const char *occurs = Given(Row("--occurs"));
  if (occurs && !copybook) REFUSE("Option --occurs needs --copybook\n");
  if (occurs && !TakeOccurs(occurs)) RefuseValue(Row("--occurs"), occurs);
  // One way of cutting the input into records.
  if (BDW && !RDW) REFUSE("Option --bdw needs --rdw\n");
  if (RDW && (RECORD_LENGTH || RAW)) REFUSE("Option --rdw cannot go with %s\n", RECORD_LENGTH ? "--record" : "--raw");
  TakeSkips();
  // Variable records can be found only from the start of the file.
  if (RDW && RANGE_START > SKIP_HEAD) REFUSE("Option --rdw takes only a --range that begins at 0\n");
  TakeWordForms();
  TakeLengthField(copybook);
  TakeSegments(copybook);
  // Items that take no bytes past their count make records of every
  // length: only an input that gives each record's length can hold them.
  if (qrn::OCCURS_MODE == qrn::OccursMode::kShift && !RDW && LENGTH_FIELD.empty() && !(RAW && !RECORD_LENGTH))
    REFUSE("Option --occurs shift needs records whose length the input gives: --rdw, --length-field or --raw\n");
  if (code_page && !(CODE_PAGE = decode::FindCodePage(code_page)))
    RefuseThen("Unknown code page %s; the code pages are\n", code_page, decode::CodePageList());
  // EBCDIC holds no ASCII line end: read as lines, a file would be one
  // record, or records cut at bytes that end none.
  if (CODE_PAGE && decode::CodePageIsEbcdic(CODE_PAGE) && !RECORD_LENGTH && !RDW && LAYOUT != Layout::kCopybook)
    REFUSE("Code page %s is EBCDIC, which has no line ends: add --record N, --rdw or --copybook FILE\n",
           decode::CodePageName(CODE_PAGE));
  if (jobs && !Jobs(jobs, &JOBS)) RefuseValue(Row("--jobs"), jobs);
  TakeDescription(Given(Row("--describe")), Given(Row("--table")));
  // A description tells the loader the NULL text of the CSV it will load.
  if (null_text && !qrn::CSV && qrn::DESCRIBE == qrn::Description::kNone) REFUSE("Option --null needs --csv\n");
  if (null_text && !TakeNull(null_text)) RefuseValue(Row("--null"), null_text);
  const char *names = Given(Row("--names")), *fields = Given(Row("--fields"));
  if (names && strcmp(names, "sql") != 0) RefuseValue(Row("--names"), names);
  SQL_NAMES = names != nullptr;
  if (fields && !*fields) RefuseValue(Row("--fields"), fields);
  FIELDS = fields;
  RefuseCharsWith();
  TakeJson();
}

}  // namespace

const char *LayoutSwitch() {
  switch (LAYOUT) {
    case Layout::kSchema:
      return "--schema";
    case Layout::kCopybook:
      return "--copybook";
    case Layout::kControl:
      break;
  }
  return "the control file";
}

// "quarnel -h": a name that looks like a switch and is no file was most
// likely meant for one.
const char *ControlFileHint() { return control_is_switch ? kShowsTheOptions : nullptr; }

// --help and --version anywhere before "--" answer alone, for a pager or a
// script, without the closing message.
bool ConventionalSwitches(int argc, char **argv) {
  for (int spot = 1; spot < argc; ++spot) {
    const char *arg = argv[spot];
    const char *value = nullptr;
    if (strcmp(arg, "--") == 0) return false;
    if (FindValued(arg, &value) && !value) {
      ++spot;
    } else if (strcmp(arg, "--help") == 0) {
      WriteHelpText();
      return true;
    } else if (strcmp(arg, "--version") == 0) {
      plat::ConPuts(kTitleBlock);
      return true;
    }
  }
  return false;
}

// Long options may stand anywhere; "--" ends them, and every argument after
// it is a name. The control file is the first argument that is not a long
// option: a switch of one dash there is the control file as well as a switch,
// as it always was, unless a "--" says where the names are, or no name is
// given and a layout file stands for the control file. A second name is
// refused, for the run would overwrite the control file's output while the
// user meant that name for something.
const char *ScanOptions(int argc, char **argv) {
  const char *first = nullptr;  // the first argument that is not a long option
  const char *names[2] = {nullptr, nullptr};
  int named = 0;
  bool ended = false;
  for (const char *&v : given) v = nullptr;
  for (std::vector<const char *> &v : each) v.clear();
  for (int spot = 1; spot < argc; ++spot) {
    const char *arg = argv[spot];
    if (!ended && strcmp(arg, "--") == 0) {
      ended = true;
      continue;
    }
    if (!ended && strncmp(arg, "--", 2) == 0) {
      LongOption(argc, argv, &spot);
      continue;
    }
    bool name = ended || !IsSingleDash(arg);
    if (!name) ShortOption(arg);
    if (!first) first = arg;
    if (name && named < 2) names[named++] = arg;
  }
  const char *control = names[0];
  const char *stray = names[1];
  if (const char *input = Given(job::Row("--input"))) INPUT_OPTION = input;
  if (const char *output = Given(job::Row("--output"))) OUTPUT_OPTION = output;
  bool without_control = !control && (Given(job::Row("--schema")) || Given(job::Row("--copybook")));
  control_is_switch = !ended && first && IsSingleDash(first) && !without_control;
  if (control_is_switch) {
    control = first;
    stray = names[0];
  }
  if (stray) REFUSE("Stray argument %s: the control file is %s\n", stray, control);
  TakeValues();
  if (!control && LAYOUT == Layout::kControl)
    REFUSE("No control file is named; \"quarnel --help\" shows what a job needs.\n");
  if (!control && qrn::DESCRIBE == qrn::Description::kNone && (!INPUT_OPTION || !OUTPUT_OPTION))
    REFUSE("Without a control file, --input and --output name the files.\n");
  if (RECORD_LENGTH) RAW = 1;
  return control;
}

}  // namespace job
