/*
 * Holds the state that the steps of a run share as plain globals, and gives them their start
 * values in ResetState. Static storage begins as zero or empty, which isn't the right start for
 * all of them, so ResetState has to run before the options are scanned.
 */
#include "quarnel/quarnel.h"

namespace qrn {

int DELIMITED, DROPLAST, FAST_MODE, SHOW_STAT;
int CSV, JSON, HEADER, TRIM, LF_ONLY, RAW;
unsigned long long RECORD_LENGTH;
int RANGE;
unsigned long long RANGE_START, RANGE_END;
int QUIET;
const char *INPUT_OPTION, *OUTPUT_OPTION;
Description DESCRIBE;
std::string SQL_TABLE;
int NULL_GIVEN;
std::string NULL_TEXT;
int SQL_NAMES;
const char *FIELDS;
Layout LAYOUT;
std::string LAYOUT_FILE;
const decode::CodePage *CODE_PAGE;
int JOBS;
int CHARS;
int FRIST_FLAG, TEN_FLAG;
unsigned char *INPUT_REC, *CONTROL_REC, *OUTPUT_REC;
const unsigned char *INPUT_BYTES;
size_t INPUT_REC_SIZE, CONTROL_REC_SIZE;
size_t INPUT_REC_LEN;
unsigned long long OUTPUT_REC_SIZE;
size_t OUTPUT_REC_ROOM;
std::string CONTROL_FILE, INPUT_FILE, OUTPUT_FILE;
plat::InFile *CONTROL_FILE_PTR, *INPUT_FILE_PTR;
plat::OutFile *OUTPUT_FILE_PTR;
unsigned long long NUMBER_OF_INPUT_REC;
long long INFO_REC;
FieldEntry TABLE[kTableRows];
std::string FIELD_NAME[kTableRows];
int TABLE_REC;
int RDW, BDW;
int RDW_LITTLE;
long long RDW_ADJUST, BDW_ADJUST;
std::string LENGTH_FIELD;
std::string SEGMENT_FIELD;
std::vector<std::string> SEGMENTS;
// Not 0, which is a valid row of TABLE.
int SEGMENT_AT = -1;
std::vector<SegmentRows> SEGMENT_ROWS;
unsigned long long OTHER_SEGMENTS;
long long LENGTH_AT, LENGTH_BYTES;
decode::NumFormat LENGTH_NUM;
unsigned long long SKIP_HEAD, SKIP_TAIL;
BadData BAD_DATA;
int KEEP_ZEROS;
FloatFormat FLOAT_FORMAT;
OccursMode OCCURS_MODE;
Occurs OCCURS;
CopyFormat COPYBOOK_FORMAT;
FieldType FIELD_TYPE[kTableRows];
int TYPED;
long long COPYBOOK_LENGTH;
unsigned long long EMPTY_COUNT[kTableRows], BAD_COUNT[kTableRows], REPLACED_COUNT[kTableRows];

const char kTitleBlock[] = "QUARNEL 2.0\nDATE LAST REVISED: Sep 14 1993 \n";

// Frees and closes nothing: buffer and file pointers are just overwritten, so whatever they still
// hold must be released before the call.
void ResetState() {
  DELIMITED = 0;
  // ScanOptions only ever clears this. While it is set, the quoted form loses its last comma: the
  // fields a and b give 8 bytes, cut to 7.
  DROPLAST = 1;
  TEN_FLAG = FRIST_FLAG = 0;
  FAST_MODE = 0;
  SHOW_STAT = 0;  // no screen until DecideScreen says there is one
  CSV = JSON = HEADER = TRIM = LF_ONLY = RAW = 0;
  RECORD_LENGTH = 0;
  RANGE = 0;
  RANGE_START = 0;
  RANGE_END = kRangeToEnd;
  QUIET = 0;
  INPUT_OPTION = OUTPUT_OPTION = nullptr;
  DESCRIBE = Description::kNone;
  SQL_TABLE.clear();
  NULL_GIVEN = 0;
  NULL_TEXT.clear();
  SQL_NAMES = 0;
  FIELDS = nullptr;
  LAYOUT = Layout::kControl;
  LAYOUT_FILE.clear();
  CODE_PAGE = nullptr;
  JOBS = 0;
  CHARS = 0;
  OUTPUT_REC_SIZE = kRecordBase;
  // Goes with the null OUTPUT_REC below: Room grows from 0 through 1, 2, 4 and 7, and realloc of a
  // null pointer allocates.
  OUTPUT_REC_ROOM = 0;
  INPUT_REC_SIZE = CONTROL_REC_SIZE = 2;
  INPUT_REC_LEN = 0;
  NUMBER_OF_INPUT_REC = 0;
  INFO_REC = 0;
  // The rows of TABLE keep their old values; with the count at 0, Build reads none of them.
  TABLE_REC = 0;
  for (std::string &name : FIELD_NAME) name.clear();
  RDW = BDW = TYPED = 0;
  RDW_LITTLE = 0;
  RDW_ADJUST = BDW_ADJUST = 0;
  LENGTH_FIELD.clear();
  SEGMENT_FIELD.clear();
  SEGMENTS.clear();
  SEGMENT_AT = -1;
  SEGMENT_ROWS.clear();
  OTHER_SEGMENTS = 0;
  LENGTH_AT = LENGTH_BYTES = 0;
  LENGTH_NUM = decode::NumFormat{};
  SKIP_HEAD = SKIP_TAIL = 0;
  BAD_DATA = BadData::kStop;
  KEEP_ZEROS = 0;
  FLOAT_FORMAT = FloatFormat::kIbm;
  OCCURS_MODE = OccursMode::kMax;
  OCCURS = Occurs();
  COPYBOOK_FORMAT = CopyFormat::kFixed;
  COPYBOOK_LENGTH = 0;
  // Covers the whole table, since TABLE_REC is already 0 here and can't tell how many rows were in
  // use.
  for (int i = 0; i < kTableRows; ++i) {
    FIELD_TYPE[i] = FieldType{};
    EMPTY_COUNT[i] = BAD_COUNT[i] = REPLACED_COUNT[i] = 0;
  }
  CONTROL_FILE.clear();
  INPUT_FILE.clear();
  OUTPUT_FILE.clear();
  INPUT_REC = CONTROL_REC = OUTPUT_REC = nullptr;
  INPUT_BYTES = nullptr;
  CONTROL_FILE_PTR = INPUT_FILE_PTR = nullptr;
  OUTPUT_FILE_PTR = nullptr;
}

}  // namespace qrn
