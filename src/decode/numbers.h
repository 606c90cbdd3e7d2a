// Mainframe numbers (zoned, packed, binary, floating point, edited for
// print) to decimal text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace decode {

struct CodePage;

enum class NumKind { kZoned, kPacked, kBinary, kFloat, kEdited };

// Where a zoned number keeps its sign: overpunched on the last or first
// digit, or in a byte of its own ('+' or '-') after or before the digits.
enum class SignAt { kNone, kTrailing, kLeading, kTrailingSeparate, kLeadingSeparate };

struct NumFormat {
  NumKind kind;
  int digits;       // digit positions in the picture (its 9s), P not counted
  int scale;        // value = digits * 10^-scale: V places; P on the right
                    // makes it negative, P on the left larger than digits
  bool is_signed;   // picture S
  SignAt sign;      // zoned only; kTrailing for S without a SIGN clause
  bool ebcdic;      // zoned: EBCDIC zones and separate sign, else ASCII
  bool keep_zeros = false;  // zoned: every digit written, leading zeros too
  bool ieee = false;        // float: IEEE 754 big-endian, else IBM hexadecimal
  bool blank_zero = false;  // zoned or edited: blanks alone are 0 (BLANK WHEN ZERO)
  bool implied = false;     // edited: a V, no point in the text: the last scale digits are decimals
  bool stars = false;       // edited: the picture protects with *: "***.**" is 0
  // Edited: bit d set where the picture has a comma with d whole digits
  // behind it; bit 0, one among the decimals.
  uint32_t commas = 0;
  // Edited: the bytes (from 0) where the picture inserts a 0, and the code
  // page its text is decoded from (nullptr: ASCII).
  uint64_t zeros = 0;
  const CodePage *page = nullptr;
};

// kEmpty: no bytes, or a zoned or packed field of all blanks (0x40 in
// EBCDIC, else 0x20; unless blank_zero) or all X'00'. A binary field is never empty: each of
// its patterns is a number, X'0000' is 0.
// kBad: a digit nibble or zone above 9, a sign nibble or byte that is none,
// a minus on an unsigned field, a binary field not 2, 4 or 8 bytes, or text
// longer than kNumberRoom.
// A float is never empty either: X'00000000' is 0. It is bad when it is
// no finite number in IEEE's 32 bits (4 bytes) or 64 (8 bytes): beyond
// their range, a NaN or an infinity, or of another length.
// An edited number is text, read as other programs write it: blanks and
// X'00' anywhere, a sign (+, -, CR or DB) at either end, a $ and *s, commas and
// slashes; it is bad when it is no number, holds more whole digits or
// decimals than the picture, or a comma where the picture groups none.
// Behind a V (implied) its last digits are the decimals; *s alone are 0
// only with stars.
// Nothing is then written.
enum class NumResult { kOk, kEmpty, kBad };

// The longest text DecodeNumber writes.
constexpr size_t kNumberRoom = 48;

// Writes the value as decimal text into dst (room kNumberRoom), its length
// in *len: "-12345.67"; exactly `scale` digits after the point when scale
// is positive, zeros appended for a negative scale (but 0 stays "0"); no
// leading zeros ("0.50", "0") unless keep_zeros ("000.50"), no '+', never
// "-0". Packed up to 31 digits
// (16 bytes) and zoned up to 31; binary 2, 4 or 8 bytes, signed two's
// complement or unsigned (to 2^64-1), the picture's digits no bound. An
// unsigned zoned field may carry a plus zone (C or F) on its last byte.
// ASCII zoned signs: a digit, '{' or A-I is plus, '}', J-R or p-y minus.
// A float is written as the shortest decimal that reads back as the same
// IEEE value ("0.1", "-118.625", "1e+20"); an IBM one is first rounded to
// the nearest IEEE value of its size, ties to even, and one too small for
// any becomes 0. Never "-0".
NumResult DecodeNumber(const NumFormat &num, const unsigned char *src, size_t n, char *dst, size_t *len);

}  // namespace decode
