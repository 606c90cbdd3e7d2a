#include <string>

#include "extract/build.h"
#include "extract/plan.h"

namespace extract {

namespace {

// A name in the form of the records: in the plain form padded or cut to
// the bytes its field takes, so that it lines up with the fields; a field
// that reaches to the end of the line (declared longer than kWidest) has
// nothing after it to line up with, and its name stands alone.
constexpr long long kWidest = 65536;

void PutBlanks(const HeaderSink &sink, unsigned long long n) {
  static const char blanks[] = "                                                                ";
  for (; n > 0; n -= n < 64 ? n : 64) sink.put(blanks, n < 64 ? (size_t)n : 64);
}

struct Names {
  template <class F>
  static void (*Make())(const Plan &, const HeaderSink &) {
    return [](const Plan &plan, const HeaderSink &sink) {
      for (int field = 0; field < plan.rows; ++field) {
        if (field > 0 && F::kNameCommas) sink.put(",", 1);
        // The name itself, never a copy: it may be megabytes.
        if (plan.names[field].empty())
          F::Name(sink, UnnamedField(field), plan.table[field]);
        else
          F::Name(sink, plan.names[field], plan.table[field]);
      }
      if (F::CommaAfterNames(plan.droplast) && plan.rows > 0) sink.put(",", 1);
    };
  }
};

}  // namespace

void Plain::Name(const HeaderSink &sink, const std::string &name, const qrn::FieldEntry &field) {
  long long bytes = field.FIELD_LENGTH + (field.START_OFFSET < 0 ? field.START_OFFSET : 0);
  unsigned long long width = bytes <= 0 ? 0 : bytes > kWidest ? name.size() : (unsigned long long)bytes;
  // Cut where a character of the output's reader ends, never inside one.
  size_t shown = sink.cut(name.data(), name.size(), width < name.size() ? (size_t)width : name.size());
  sink.put(name.data(), shown);
  PutBlanks(sink, width - shown);
}

// The same in characters: as many of the name's as the field has, or the
// name and blanks for the rest.
void PlainCharsName(const HeaderSink &sink, const std::string &name, const qrn::FieldEntry &field) {
  long long chars = field.FIELD_LENGTH + (field.START_OFFSET < 0 ? field.START_OFFSET : 0);
  const auto *text = (const unsigned char *)name.data();
  decode::CharPlace at{0, 0};
  size_t most = chars <= 0 ? 0 : chars > kWidest ? name.size() : decode::ByteOfChar(at, text, name.size(), chars);
  size_t shown = sink.cut(name.data(), name.size(), most);
  decode::CharPlace counted{0, 0};
  (void)decode::ByteOfChar(counted, text, shown, ~0ULL);
  unsigned long long width = chars <= 0 ? 0 : chars > kWidest ? counted.chars : (unsigned long long)chars;
  sink.put(name.data(), shown);
  PutBlanks(sink, width - counted.chars);
}

void Quoted::Name(const HeaderSink &sink, const std::string &name, const qrn::FieldEntry &) {
  sink.put("\"", 1);
  sink.put(name.data(), name.size());
  sink.put("\"", 1);
}

// Quoted a piece at a time: a name of megabytes needs no room of its own,
// so that the header needs nothing the output has not taken already.
void Csv::Name(const HeaderSink &sink, const std::string &name, const qrn::FieldEntry &) {
  const unsigned char *p = (const unsigned char *)name.data();
  const size_t n = name.size();
  if (!NeedsQuotes(p, n, false)) {
    sink.put(p, n);
    return;
  }
  sink.put("\"", 1);
  size_t from = 0;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != '"') continue;
    sink.put(p + from, i + 1 - from);
    sink.put("\"", 1);
    from = i + 1;
  }
  sink.put(p + from, n - from);
  sink.put("\"", 1);
}

std::string UnnamedField(int field) { return "FIELD" + std::to_string(field + 1); }

void HeaderNames(const Plan &plan, const HeaderSink &sink) {
  if (plan.chars) return ChooseForm<Names>(plan.form, CharsOf<Forms>::Forms{})(plan, sink);
  ChooseForm<Names>(plan.form, Forms{})(plan, sink);
}

}  // namespace extract
