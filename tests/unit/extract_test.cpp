#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "extract/build.h"
#include "platform/linescan.h"
#include "quarnel/quarnel.h"
#include "support.h"

using namespace qrn;

// g++ 12 takes the cleanup of vectors in a table of cases for a read of
// uninitialized memory.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

// Cases fill this by position, so the order of the members matters. With droplast at 0 the quoted
// form keeps the comma after the last field.
struct Job {
  std::vector<FieldEntry> rows;
  int delimited = 0, droplast = 1, csv = 0, trim = 0;
};

// The line WriteRecord writes for rec into an output file in memory: built
// in place in the file's buffer when the declared fields fit it, as in a run.
std::string Written(const std::string &rec) {
  int fd = memfd_create("out", 0);
  std::string name = "/proc/self/fd/" + std::to_string(fd);
  OUTPUT_FILE_PTR = plat::OutNew();
  EXPECT_TRUE(plat::OutOpen(OUTPUT_FILE_PTR, name.data(), name.size()));
  OUTPUT_REC_ROOM = FirstOutputRoom(OUTPUT_REC_SIZE);
  OUTPUT_REC = (unsigned char *)malloc(OUTPUT_REC_ROOM);
  INPUT_REC = (unsigned char *)rec.data();
  INPUT_BYTES = INPUT_REC;
  INPUT_REC_LEN = rec.size();
  WriteRecord();
  EXPECT_TRUE(plat::OutClose(OUTPUT_FILE_PTR));
  OUTPUT_FILE_PTR = nullptr;
  INPUT_REC = nullptr;
  free(OUTPUT_REC);
  OUTPUT_REC = nullptr;
  std::string out = ReadFile(name);
  close(fd);
  EXPECT_EQ(out.substr(out.size() < 2 ? 0 : out.size() - 2), "\r\n");
  return out.size() < 2 ? "<no line>" : out.substr(0, out.size() - 2);
}

// The output record for rec, as a run writes it, and as OUTPUT_REC builds
// it when it starts as small as it can and must grow; both must agree.
std::string Build(const Job &job, const std::string &rec) {
  TABLE_REC = (int)job.rows.size();
  // The most the declared fields can take: a base plus the room of each field in the current form.
  // The switches are therefore set before the loop.
  OUTPUT_REC_SIZE = kRecordBase;
  DELIMITED = job.delimited;
  DROPLAST = job.droplast;
  CSV = job.csv;
  TRIM = job.trim;
  for (size_t i = 0; i < job.rows.size(); ++i) {
    TABLE[i] = job.rows[i];
    OUTPUT_REC_SIZE += FieldRoom(OutputForm(), (unsigned long long)job.rows[i].FIELD_LENGTH);
  }
  // A single byte of room forces growth on all but the smallest records.
  OUTPUT_REC_ROOM = 1;
  OUTPUT_REC = (unsigned char *)malloc(OUTPUT_REC_ROOM);
  size_t n = BuildOutput((const unsigned char *)rec.data(), rec.size());
  // Read through the global after the call, because growing may have moved the buffer. SIZE_MAX
  // reports that memory ran out.
  std::string grown = n == SIZE_MAX ? "<no memory>" : std::string((const char *)OUTPUT_REC, n);
  free(OUTPUT_REC);
  OUTPUT_REC = nullptr;
  EXPECT_EQ(Written(rec), grown);
  return grown;
}

// Offsets count from 0: in "ABCDEFGHIJKLM" these are the four bytes BCDE and the one byte J.
const std::vector<FieldEntry> SAMPLE = {{1, 4}, {9, 1}};

TEST(Extract, WorkedExample) {
  const std::string rec = "ABCDEFGHIJKLM";
  EXPECT_EQ(Build({SAMPLE, 0, 1}, rec), "BCDEJ");
  EXPECT_EQ(Build({SAMPLE, 0, 0}, rec), "BCDEJ");
  EXPECT_EQ(Build({SAMPLE, 1, 1}, rec), "\"BCDE\",\"J\"");
  EXPECT_EQ(Build({SAMPLE, 1, 0}, rec), "\"BCDE\",\"J\",");
}

TEST(Extract, FieldsAgainstRecordBounds) {
  struct Case {
    const char *name;
    Job job;
    std::string rec, out;
  };
  // A field gives only those of its bytes that lie inside the record: offset -1 with length 3
  // covers -1, 0 and 1 and yields "AB". In the last case offset and length add up to more than a
  // signed 32-bit number holds, and the field must still come out empty.
  const std::vector<Case> cases = {
      {"second field past the end", {SAMPLE, 0, 1}, "ABCDEF", "BCDE"},
      {"delimited, empty second", {SAMPLE, 1, 1}, "ABCDEF", "\"BCDE\",\"\""},
      {"delimited, -a", {SAMPLE, 1, 0}, "ABCDEF", "\"BCDE\",\"\","},
      {"first field cut short", {SAMPLE, 1, 1}, "ABC", "\"BC\",\"\""},
      {"last byte of a 10-byte record", {SAMPLE, 0, 1}, "ABCDEFGHIJ", "BCDEJ"},
      {"start 1", {{{0, 3}}, 0, 1}, "ABCDEFGHIJKLM", "ABC"},
      {"start 0 begins in front", {{{-1, 3}}, 0, 1}, "ABCDEFGHIJKLM", "AB"},
      {"length 0, plain", {{{0, 0}}, 0, 1}, "ABC", ""},
      {"length 0, delimited", {{{0, 0}}, 1, 0}, "ABC", "\"\","},
      {"repeated and reversed", {{{4, 2}, {0, 2}, {4, 2}}, 0, 1}, "ABCDEFG", "EFABEF"},
      {"no fields", {{}, 1, 1}, "ABC", ""},
      {"no fields, -a", {{}, 1, 0}, "ABC", ""},
      {"quotes, commas and percent unchanged", {{{0, 5}}, 1, 1}, "a\"b,%", "\"a\"b,%\""},
      {"blanks and case kept", {{{0, 4}}, 0, 1}, " aB ", " aB "},
      {"NUL copied like any byte", {{{3, 2}, {0, 4}, {5, 3}}, 0, 1}, std::string("AB\0CD", 5), std::string("CDAB\0C", 6)},
      {"length far past the data", {{{2, 2147483647}}, 0, 1}, "ABCDE", "CDE"},
      {"start far past the data", {{{2147483646, 2147483647}}, 1, 1}, "ABCDE", "\"\""},
  };
  for (auto &c : cases) EXPECT_EQ(Build(c.job, c.rec), c.out) << c.name;
}

TEST(Extract, LongRecordsAndFields) {
  std::string rec(40000, '.');
  for (size_t i = 0; i < rec.size(); ++i) rec[i] = (char)('a' + i % 26);
  // The field begins at 32767, the largest signed 16-bit number, and runs past it.
  EXPECT_EQ(Build({{{32767, 10}}, 0, 1}, rec), rec.substr(32767, 10));
  // A field longer than 32,000 bytes arrives whole.
  EXPECT_EQ(Build({{{0, 40000}}, 1, 1}, rec), "\"" + rec + "\"");
}

TEST(Extract, CsvQuotesOnlyWhereNeeded) {
  struct Case {
    const char *name;
    Job job;
    std::string rec, out;
  };
  // CSV takes precedence over the quoted form and puts no comma after the last field. Trimming
  // removes blanks and tabs at both ends but leaves the quotes that a comma calls for. A lone
  // empty field is written as two quotes, so its line differs from that of a record without
  // fields.
  const std::vector<Case> cases = {
      {"plain fields as they are", {SAMPLE, 0, 1, 1}, "ABCDEFGHIJKLM", "BCDE,J"},
      {"no comma after the last, -a or not", {SAMPLE, 1, 0, 1}, "ABCDEFGHIJKLM", "BCDE,J"},
      {"a comma needs quotes", {{{0, 3}}, 0, 1, 1}, "a,b", "\"a,b\""},
      {"quotes are doubled", {{{0, 4}}, 0, 1, 1}, "\"x\"y", "\"\"\"x\"\"y\""},
      {"CR and LF need quotes", {{{0, 1}, {1, 1}}, 0, 1, 1}, "\r\n", "\"\r\",\"\n\""},
      {"blanks alone need none", {{{0, 3}}, 0, 1, 1}, "   ", "   "},
      {"empty fields", {{{0, 0}, {5, 2}, {0, 1}}, 0, 1, 1}, "ab", ",,a"},
      {"trimmed", {{{0, 8}}, 0, 1, 1, 1}, " \t a,b\t ", "\"a,b\""},
      {"trimmed to nothing", {{{0, 3}, {0, 1}}, 0, 1, 1, 1}, " \t ", ","},
      {"one empty field is not an empty line", {{{5, 2}}, 0, 1, 1}, "ab", "\"\""},
      {"trim in the quoted form", {{{0, 5}}, 1, 1, 0, 1}, "  ab ", "\"ab\""},
      {"trim in the plain form", {{{0, 5}, {0, 5}}, 0, 1, 0, 1}, "\tab\t ", "abab"},
      {"no fields", {{}, 0, 1, 1}, "abc", ""},
  };
  for (auto &c : cases) EXPECT_EQ(Build(c.job, c.rec), c.out) << c.name;
  // Every byte a quote: the most room a field can take.
  std::string quotes(40000, '"');
  // Each of the 40000 quotes is doubled and two enclose the field, 80002 bytes in all.
  EXPECT_EQ(Build({{{0, 40000}}, 0, 1, 1}, quotes), "\"" + std::string(80000, '"') + "\"");
}

// A record built outside the output's buffer, grown through the plan.
struct Grown {
  template <class F, bool kTrim, bool kDecode, bool kTyped>
  static extract::Built (*Make())(const extract::Plan &, unsigned char *, size_t, const unsigned char *, size_t) {
    return extract::Build<F, false, kTrim, kDecode, kTyped>;
  }
};

std::vector<unsigned char> grown_room;
bool GrowRoom(size_t need, unsigned char **out, size_t *room) {
  grown_room.resize(need);
  *out = grown_room.data();
  *room = need;
  return true;
}
bool RefuseRoom(size_t, unsigned char **, size_t *) { return false; }

// A build never ends the run: an output that cannot grow, or an interrupt
// inside a field of megabytes, comes back as its fault, in every form,
// decoded or not, and the run's writer answers it.
TEST(Extract, BuildReturnsItsFaults) {
  struct Case {
    const char *name;
    int delimited, csv;
    const char *page;
    std::string quote;
    int json = 0;
    std::string after = quote;  // JSON's differs
  };
  const std::string key = "{\"field_1\":\"";
  const std::vector<Case> cases = {
      {"plain", 0, 0, nullptr, ""}, {"quoted", 1, 0, nullptr, "\""}, {"CSV", 0, 1, nullptr, ""},
      {"plain decoded", 0, 0, "1252", ""}, {"quoted decoded", 1, 0, "1252", "\""}, {"CSV decoded", 0, 1, "1252", ""},
      {"JSON", 0, 0, nullptr, key, 1, "\"}"}, {"JSON decoded", 0, 0, "1252", key, 1, "\"}"},
  };
  const std::string rec(2 * extract::kBigField + 5, 'x');
  const auto *bytes = (const unsigned char *)rec.data();
  for (const Case &c : cases) {
    ResetState();
    DELIMITED = c.delimited;
    CSV = c.csv;
    JSON = c.json;
    CODE_PAGE = c.page ? decode::FindCodePage(c.page) : nullptr;
    TABLE_REC = 1;
    TABLE[0] = {0, (long long)rec.size()};
    OUTPUT_REC_SIZE = kRecordBase + FieldRoom(OutputForm(), rec.size(), CODE_PAGE != nullptr);
    const extract::Plan refused = extract::Compile(job::Make(), RefuseRoom);
    extract::Built b = extract::Choose<Grown>(refused)(refused, nullptr, 0, bytes, rec.size());
    EXPECT_EQ(b.fault, extract::Fault::kNoMemory) << c.name;

    const extract::Plan plan = extract::Compile(job::Make(), GrowRoom);
    plat::PROC_INTERRUPTED = 1;
    b = extract::Choose<Grown>(plan)(plan, nullptr, 0, bytes, rec.size());
    plat::PROC_INTERRUPTED = 0;
    EXPECT_EQ(b.fault, extract::Fault::kInterrupt) << c.name;

    b = extract::Choose<Grown>(plan)(plan, nullptr, 0, bytes, rec.size());
    EXPECT_EQ(b.fault, extract::Fault::kNone) << c.name;
    EXPECT_EQ(std::string((const char *)grown_room.data(), b.n), c.quote + rec + c.after) << c.name;
  }
  ResetState();
}

// A record built in the output's buffer, as a run builds it.
struct InPlace {
  template <class F, bool kTrim, bool kDecode, bool kTyped>
  static extract::Built (*Make())(const extract::Plan &, unsigned char *, size_t, const unsigned char *, size_t) {
    return extract::Build<F, true, kTrim, kDecode, kTyped>;
  }
};

// The CSV line of rec by RFC 4180: a field in quotes, its quotes doubled,
// when it holds a quote, a comma, CR or LF.
std::string CsvModel(const std::vector<FieldEntry> &rows, const std::string &rec, bool trim) {
  std::string line;
  for (size_t f = 0; f < rows.size(); ++f) {
    const size_t from = (size_t)rows[f].START_OFFSET;
    std::string field = from < rec.size() ? rec.substr(from, (size_t)rows[f].FIELD_LENGTH) : "";
    while (trim && !field.empty() && (unsigned char)field.front() <= ' ') field.erase(0, 1);
    while (trim && !field.empty() && (unsigned char)field.back() <= ' ') field.pop_back();
    if (f) line += ',';
    if (field.find_first_of("\",\r\n") == std::string::npos) {
      line += field;
      continue;
    }
    line += '"';
    for (char c : field) line += c == '"' ? "\"\"" : std::string(1, c);
    line += '"';
  }
  return rows.size() == 1 && line.empty() ? "\"\"" : line;
}

// CSV's one look a record, on each vector path the processor runs, at
// records that begin or end where the page next to them cannot be read:
// only their own bytes are read, and each field comes out as the model
// writes it.
TEST(Extract, CsvLooksOnceARecordOnEveryPath) {
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  auto *mem = (unsigned char *)mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  ASSERT_EQ(mprotect(mem, page, PROT_NONE), 0);
  ASSERT_EQ(mprotect(mem + 2 * page, page, PROT_NONE), 0);
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz \t";
  const std::string specials = "\",\r\n";
  const plat::Scanner fastest = plat::ScannerInUse();
  for (plat::Scanner path : {plat::Scanner::kGeneric, plat::Scanner::kSse2, plat::Scanner::kAvx2}) {
    if (!plat::UseScanner(path)) continue;
    std::mt19937 random(20270101 + (unsigned)path);
    for (int round = 0; round < 300; ++round) {
      ResetState();
      CSV = 1;
      TRIM = round % 2;
      std::vector<FieldEntry> rows;
      for (int f = 0, n = 1 + (int)(random() % 5); f < n; ++f) rows.push_back({(long long)(random() % 70), (long long)(random() % 25)});
      TABLE_REC = (int)rows.size();
      OUTPUT_REC_SIZE = kRecordBase;
      for (size_t i = 0; i < rows.size(); ++i) {
        TABLE[i] = rows[i];
        OUTPUT_REC_SIZE += FieldRoom(Form::kCsv, (unsigned long long)rows[i].FIELD_LENGTH);
      }
      const extract::Plan plan = extract::Compile(job::Make(), GrowRoom);
      std::vector<unsigned char> out((size_t)InPlaceRoom(plan.declared));
      for (size_t len = 0; len <= 100; ++len) {
        std::string rec(len, ' ');
        for (char &c : rec) c = random() % 40 ? alphabet[random() % alphabet.size()] : specials[random() % 4];
        for (unsigned char *at : {mem + page, mem + 2 * page - len}) {
          memcpy(at, rec.data(), len);
          const extract::Built b = extract::Choose<InPlace>(plan)(plan, out.data(), SIZE_MAX, at, len);
          ASSERT_EQ(b.fault, extract::Fault::kNone);
          ASSERT_EQ(std::string((const char *)out.data(), b.n), CsvModel(rows, rec, TRIM))
              << "path " << (int)path << ", round " << round << ", record " << testing::PrintToString(rec);
        }
      }
    }
  }
  plat::UseScanner(fastest);
  munmap(mem, 3 * page);
  ResetState();
}

}  // namespace

// With --chars the fields of a record of megabytes are found a MiB of
// characters at a time: an interrupt on the way is the build's fault.
TEST(Extract, CharsFoundInRecordsOfMegabytesTellAnInterrupt) {
  ResetState();
  CHARS = 1;
  std::string rec;
  for (int i = 0; i < 3 << 20; ++i) rec += "\xC3\xA9";  // é
  rec += "\xE2\x82\xAC" "abc";
  const auto *bytes = (const unsigned char *)rec.data();
  TABLE_REC = 1;
  TABLE[0] = {(3 << 20) - 1, 3};  // é, then the euro sign and a
  OUTPUT_REC_SIZE = kRecordBase + TableRoom();
  const extract::Plan plan = extract::Compile(job::Make(), GrowRoom);
  plat::PROC_INTERRUPTED = 1;
  extract::Built b = extract::Choose<Grown>(plan)(plan, nullptr, 0, bytes, rec.size());
  plat::PROC_INTERRUPTED = 0;
  EXPECT_EQ(b.fault, extract::Fault::kInterrupt);
  b = extract::Choose<Grown>(plan)(plan, nullptr, 0, bytes, rec.size());
  EXPECT_EQ(b.fault, extract::Fault::kNone);
  EXPECT_EQ(std::string((const char *)grown_room.data(), b.n), "\xC3\xA9\xE2\x82\xAC" "a");
  // Megabytes of ASCII before the field are looked at the same way.
  const std::string ascii = std::string(3 << 20, 'x') + "\xE2\x82\xAC" "abc";
  const auto *text = (const unsigned char *)ascii.data();
  plat::PROC_INTERRUPTED = 1;
  b = extract::Choose<Grown>(plan)(plan, nullptr, 0, text, ascii.size());
  plat::PROC_INTERRUPTED = 0;
  EXPECT_EQ(b.fault, extract::Fault::kInterrupt);
  b = extract::Choose<Grown>(plan)(plan, nullptr, 0, text, ascii.size());
  EXPECT_EQ(std::string((const char *)grown_room.data(), b.n), "x\xE2\x82\xAC" "a");
  ResetState();
}
