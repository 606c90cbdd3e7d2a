// Mainframe numbers (zoned, packed, binary) to exact decimal text.
#pragma once

#include <cstddef>

namespace fld {

enum class NumKind { kZoned, kPacked, kBinary };

// Where a zoned number keeps its sign: overpunched on the last or first
// digit, or in a byte of its own ('+' or '-') after or before the digits.
enum class SignAt { kNone, kTrailing, kLeading, kTrailingSeparate, kLeadingSeparate };

struct NumSpec {
  NumKind kind;
  int digits;       // digit positions in the picture (its 9s), P not counted
  int scale;        // value = digits * 10^-scale: V places; P on the right
                    // makes it negative, P on the left larger than digits
  bool is_signed;   // picture S
  SignAt sign;      // zoned only; kTrailing for S without a SIGN clause
  bool full_range;  // COMP-5: the binary field's whole range, not its picture's
  bool ebcdic;      // zoned: EBCDIC zones and separate sign, else ASCII
};

enum class NumResult {
  kOk,
  kEmpty,  // all blanks (0x40 or 0x20 as the code has it) or all X'00'
  kBad,    // not a number of that kind: nothing written
};

// The longest text DecodeNumber writes.
constexpr size_t kNumberRoom = 48;

// Writes the value as decimal text into dst (room kNumberRoom), its length
// in *len: "-12345.67"; exactly `scale` digits after the point when scale
// is positive, zeros appended for a negative scale; no leading zeros
// ("0.50", "0"), no '+', never "-0". Packed up to 31 digits, binary 2, 4
// or 8 bytes (unsigned to 2^64-1).
NumResult DecodeNumber(const NumSpec &spec, const unsigned char *src, size_t n, char *dst, size_t *len);

}  // namespace fld
