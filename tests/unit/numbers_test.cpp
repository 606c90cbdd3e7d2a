#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "decode/codepage.h"
#include "decode/numbers.h"

using namespace decode;

namespace {

// Bytes from hex: "F1F2C3".
std::string Hex(const char *h) {
  std::string out;
  // Takes two digits at a time and stops at the end of the string, so an odd last digit would be
  // dropped silently; write whole bytes.
  for (; h[0] && h[1]; h += 2) out += (char)std::stoi(std::string(h, 2), nullptr, 16);
  return out;
}

NumFormat Zoned(int digits, int scale, bool is_signed, SignAt sign = SignAt::kTrailing, bool ebcdic = true) {
  return {NumKind::kZoned, digits, scale, is_signed, is_signed ? sign : SignAt::kNone, ebcdic};
}
NumFormat Ascii(int digits, int scale, bool is_signed, SignAt sign = SignAt::kTrailing) {
  return Zoned(digits, scale, is_signed, sign, false);
}
NumFormat Packed(int digits, int scale, bool is_signed) {
  return {NumKind::kPacked, digits, scale, is_signed, SignAt::kNone, true};
}
NumFormat Binary(int digits, int scale, bool is_signed) {
  return {NumKind::kBinary, digits, scale, is_signed, SignAt::kNone, true};
}
NumFormat Edited(int digits, int scale, bool is_signed, uint64_t zeros = 0, const char *page = nullptr) {
  NumFormat f{NumKind::kEdited, digits, scale, is_signed, SignAt::kNone, page != nullptr};
  f.zeros = zeros;
  f.page = page ? FindCodePage(page) : nullptr;
  if (page && !CodePageIsEbcdic(f.page)) f.ebcdic = false;
  return f;
}
NumFormat Float(bool ieee) {
  NumFormat f{NumKind::kFloat, 0, 0, true, SignAt::kNone, true};
  f.ieee = ieee;
  return f;
}

// One row: a format, the field's bytes and what must come out. For kBad and kEmpty the text is not
// looked at, so those rows leave it "".
struct Case {
  NumFormat num;
  std::string bytes;
  NumResult result;
  const char *text;  // with kOk
};

// "bad" and "empty" for the results that write nothing.
void Check(const Case &c) {
  char dst[kNumberRoom];
  // Starts at a value no row expects, so a decoder that fails without setting the length to 0 is
  // caught below.
  size_t len = 99;
  NumResult r = DecodeNumber(c.num, (const unsigned char *)c.bytes.data(), c.bytes.size(), dst, &len);
  std::string shown;
  // Unsigned bytes keep both table indexes within 0 to 15; a plain char could be negative from
  // 0x80 up.
  for (unsigned char b : c.bytes) shown += "0123456789ABCDEF"[b >> 4], shown += "0123456789ABCDEF"[b & 15];
  EXPECT_EQ(r, c.result) << "X'" << shown << "'";
  if (r == NumResult::kOk) {
    // Compares by length, so nothing is assumed about a zero after the text.
    EXPECT_EQ(std::string(dst, len), c.text) << "X'" << shown << "'";
  } else {
    EXPECT_EQ(len, 0u) << "X'" << shown << "'";
  }
}

constexpr NumResult kOk = NumResult::kOk, kBad = NumResult::kBad, kEmpty = NumResult::kEmpty;

// The low half of a byte is the digit, the high half its zone. On the byte that carries the sign,
// zones A, C, E and F are plus, B and D minus: F1F2C3 ends in 3 with a plus, F1F2D3 is -123. With
// a separate sign, 4E is plus and 60 minus, and the digits must then be free of sign zones.
TEST(Numbers, ZonedEbcdic) {
  // Scale counts the places after the point. Below zero it adds zeros, so 123 at -2 is 12300;
  // above the number of digits it fills in behind the point, so 12 at 4 is 0.0012. A field of
  // nothing but blanks or zero bytes is empty, but one blank among digits is bad.
  const Case cases[] = {
      {Zoned(5, 0, true), Hex("F0F0F1F2C3"), kOk, "123"},
      {Zoned(5, 0, true), Hex("F0F0F1F2D3"), kOk, "-123"},
      {Zoned(5, 0, true), Hex("F0F0F1F2F3"), kOk, "123"},   // F on a signed field is plus
      {Zoned(5, 0, true), Hex("F0F0F1F2A3"), kOk, "123"},
      {Zoned(5, 0, true), Hex("F0F0F1F2E3"), kOk, "123"},
      {Zoned(5, 0, true), Hex("F0F0F1F2B3"), kOk, "-123"},
      {Zoned(5, 0, true), Hex("F0F0F0F0D0"), kOk, "0"},     // never -0
      {Zoned(7, 2, true), Hex("F0F0F4F0F5F7C0"), kOk, "405.70"},
      {Zoned(7, 2, true), Hex("F1F2F3F4F5F6D7"), kOk, "-12345.67"},
      {Zoned(3, 2, false), Hex("F1F5F0"), kOk, "1.50"},
      {Zoned(3, 2, false), Hex("F0F5F0"), kOk, "0.50"},
      {Zoned(3, 3, false), Hex("F0F0F5"), kOk, "0.005"},
      {Zoned(3, 2, true), Hex("F0F0D0"), kOk, "0.00"},      // minus zero has no sign
      {Zoned(3, 0, false), Hex("F1F2C3"), kOk, "123"},      // a plus zone on an unsigned field
      {Zoned(3, 0, false), Hex("F1F2D3"), kBad, ""},        // a minus on an unsigned field
      {Zoned(3, 0, true, SignAt::kLeading), Hex("D1F2F3"), kOk, "-123"},
      {Zoned(3, 0, true, SignAt::kLeading), Hex("C1F2F3"), kOk, "123"},
      {Zoned(3, 0, true, SignAt::kLeading), Hex("F1F2D3"), kBad, ""},  // the sign is on the first byte
      {Zoned(3, 0, true, SignAt::kTrailingSeparate), Hex("F1F2F360"), kOk, "-123"},
      {Zoned(3, 0, true, SignAt::kTrailingSeparate), Hex("F1F2F34E"), kOk, "123"},
      {Zoned(3, 1, true, SignAt::kLeadingSeparate), Hex("60F1F2F3"), kOk, "-12.3"},
      {Zoned(3, 0, true, SignAt::kLeadingSeparate), Hex("4EF0F0F0"), kOk, "0"},
      {Zoned(3, 0, true, SignAt::kTrailingSeparate), Hex("F1F2F340"), kBad, ""},  // a blank is no sign
      {Zoned(3, 0, true, SignAt::kTrailingSeparate), Hex("F1F2C360"), kBad, ""},  // digits unsigned then
      {Zoned(3, 0, true, SignAt::kLeadingSeparate), Hex("60"), kBad, ""},
      {Zoned(5, 0, true), Hex("F0F0C1F2C3"), kBad, ""},     // a sign zone before the last byte
      {Zoned(5, 0, true), Hex("F0F0FAF2C3"), kBad, ""},     // a digit above 9
      {Zoned(5, 0, true), Hex("F0F0F1F2CA"), kBad, ""},
      {Zoned(5, 0, true), Hex("F0F040F2C3"), kBad, ""},     // a blank among the digits
      {Zoned(5, 0, true), Hex("F0F0F1F293"), kBad, ""},     // zone 9 is no sign
      {Zoned(5, 0, true), Hex("F0F0F1F2F3"), kOk, "123"},
      {Zoned(5, 0, true), Hex("4040404040"), kEmpty, ""},
      {Zoned(5, 0, true), Hex("0000000000"), kEmpty, ""},
      {Zoned(5, 0, true), Hex("2020202020"), kBad, ""},     // ASCII blanks in EBCDIC
      {Zoned(5, 0, true), "", kEmpty, ""},
      {Zoned(3, -2, false), Hex("F1F2F3"), kOk, "12300"},   // PIC 999PP
      {Zoned(3, -2, false), Hex("F0F0F0"), kOk, "0"},
      {Zoned(2, 4, false), Hex("F1F2"), kOk, "0.0012"},     // PIC VPP99
      {Zoned(2, 4, true), Hex("F1D2"), kOk, "-0.0012"},
  };
  for (const Case &c : cases) Check(c);
}

TEST(Numbers, ZonedAscii) {
  const Case cases[] = {
      {Ascii(3, 0, true), "123", kOk, "123"},
      {Ascii(3, 0, true), "12C", kOk, "123"},
      {Ascii(3, 0, true), "12{", kOk, "120"},
      {Ascii(3, 0, true), "12L", kOk, "-123"},
      {Ascii(3, 0, true), "12}", kOk, "-120"},
      {Ascii(3, 0, true), "12R", kOk, "-129"},
      {Ascii(3, 0, true), "12I", kOk, "129"},
      {Ascii(3, 0, true), "12s", kOk, "-123"},
      {Ascii(3, 0, true), "12p", kOk, "-120"},
      {Ascii(3, 0, true), "00}", kOk, "0"},
      {Ascii(3, 1, true), "12y", kOk, "-12.9"},
      {Ascii(3, 0, true), "12S", kBad, ""},
      {Ascii(3, 0, true), "12z", kBad, ""},
      {Ascii(3, 0, true), "1C3", kBad, ""},
      {Ascii(3, 0, true), "1 3", kBad, ""},
      {Ascii(3, 0, false), "12L", kBad, ""},
      {Ascii(3, 0, false), "123", kOk, "123"},
      {Ascii(3, 0, true, SignAt::kLeading), "L23", kOk, "-323"},
      {Ascii(3, 0, true, SignAt::kTrailingSeparate), "123-", kOk, "-123"},
      {Ascii(3, 0, true, SignAt::kLeadingSeparate), "+123", kOk, "123"},
      {Ascii(3, 0, true, SignAt::kLeadingSeparate), "\x60" "123", kBad, ""},  // the EBCDIC minus
      {Ascii(3, 0, true), "   ", kEmpty, ""},
      {Ascii(3, 0, true), std::string(3, '\0'), kEmpty, ""},
      {Ascii(3, 0, true), Hex("404040"), kBad, ""},
      {Ascii(31, 0, false), std::string(31, '9'), kOk, "9999999999999999999999999999999"},
      {Ascii(32, 0, false), std::string(32, '1'), kBad, ""},
  };
  for (const Case &c : cases) Check(c);
}

// Two digits to a byte, with the sign in the last half: 12345C is 12345 and 12345D is -12345. A,
// C, E and F are plus, B and D minus; a digit there is bad. Minus zero loses its sign but keeps
// its places, so 0000000D at scale 2 is 0.00.
TEST(Numbers, Packed) {
  // All zero bytes are empty because the last half holds no sign, while 00000C is a real 0. Blanks
  // in the EBCDIC code, 404040, are empty too.
  const Case cases[] = {
      {Packed(5, 0, true), Hex("12345C"), kOk, "12345"},
      {Packed(5, 0, true), Hex("12345D"), kOk, "-12345"},
      {Packed(5, 0, true), Hex("12345B"), kOk, "-12345"},
      {Packed(5, 0, true), Hex("12345A"), kOk, "12345"},
      {Packed(5, 0, true), Hex("12345E"), kOk, "12345"},
      {Packed(5, 0, true), Hex("12345F"), kOk, "12345"},
      {Packed(5, 0, false), Hex("12345F"), kOk, "12345"},
      {Packed(5, 0, false), Hex("12345C"), kOk, "12345"},
      {Packed(5, 0, false), Hex("12345D"), kBad, ""},
      {Packed(7, 2, true), Hex("0001234D"), kOk, "-12.34"},
      {Packed(7, 2, true), Hex("0000000D"), kOk, "0.00"},
      {Packed(3, 2, false), Hex("150F"), kOk, "1.50"},
      {Packed(1, 0, true), Hex("0C"), kOk, "0"},
      {Packed(1, 0, true), Hex("9D"), kOk, "-9"},
      {Packed(5, 0, true), Hex("1234"), kBad, ""},          // a digit where the sign goes
      {Packed(5, 0, true), Hex("1A345C"), kBad, ""},
      {Packed(5, 0, true), Hex("A2345C"), kBad, ""},
      {Packed(5, 0, true), Hex("123459"), kBad, ""},
      {Packed(5, 0, true), Hex("12345C"), kOk, "12345"},
      {Packed(7, 0, true), Hex("00012A4C"), kBad, ""},
      {Packed(5, 0, true), Hex("000000"), kEmpty, ""},
      {Packed(5, 0, true), Hex("404040"), kEmpty, ""},
      {Packed(5, 0, true), Hex("00000C"), kOk, "0"},
      {Packed(5, -3, true), Hex("00042C"), kOk, "42000"},
      {Packed(5, 7, true), Hex("00042D"), kOk, "-0.0000042"},
      {Packed(31, 0, true), Hex("9999999999999999999999999999999D"), kOk, "-9999999999999999999999999999999"},
      {Packed(31, 31, true), Hex("1000000000000000000000000000001C"), kOk, "0.1000000000000000000000000000001"},
      {Packed(31, 2, true), Hex("0000000000000000000000000000001C"), kOk, "0.01"},
      {Packed(33, 0, true), Hex("000000000000000000000000000000001C"), kBad, ""},  // 17 bytes
  };
  for (const Case &c : cases) Check(c);
}

// Every usage reads the whole range of its bytes, the picture's digits no
// bound (TRUNC(BIN) and other languages store all of it); only the scale
// is the picture's. The values are 2^15, 2^16 - 1, 2^31 - 1 and so on.
TEST(Numbers, Binary) {
  const Case cases[] = {
      {Binary(4, 0, true), Hex("0000"), kOk, "0"},  // zero, not empty
      {Binary(4, 0, true), Hex("270F"), kOk, "9999"},
      {Binary(4, 0, true), Hex("2710"), kOk, "10000"},  // past PIC S9(4)
      {Binary(4, 0, true), Hex("4040"), kOk, "16448"},
      {Binary(4, 0, true), Hex("D8F1"), kOk, "-9999"},
      {Binary(4, 0, true), Hex("FFFF"), kOk, "-1"},
      {Binary(4, 0, true), Hex("7FFF"), kOk, "32767"},
      {Binary(4, 0, true), Hex("8000"), kOk, "-32768"},
      {Binary(4, 0, false), Hex("FFFF"), kOk, "65535"},
      {Binary(4, 0, false), Hex("8000"), kOk, "32768"},
      {Binary(4, 2, true), Hex("FF85"), kOk, "-1.23"},
      {Binary(4, 2, true), Hex("8000"), kOk, "-327.68"},
      {Binary(4, 2, false), Hex("0005"), kOk, "0.05"},
      {Binary(4, 2, false), Hex("FFFF"), kOk, "655.35"},
      {Binary(9, 0, true), Hex("3B9AC9FF"), kOk, "999999999"},
      {Binary(9, 0, true), Hex("FFFFFFFF"), kOk, "-1"},
      {Binary(9, 0, true), Hex("7FFFFFFF"), kOk, "2147483647"},
      {Binary(9, 0, true), Hex("80000000"), kOk, "-2147483648"},
      {Binary(5, 0, false), Hex("FFFFFFFF"), kOk, "4294967295"},
      {Binary(9, 4, true), Hex("80000000"), kOk, "-214748.3648"},
      {Binary(18, 0, true), Hex("0DE0B6B3A763FFFF"), kOk, "999999999999999999"},
      {Binary(18, 0, true), Hex("0DE0B6B3A7640000"), kOk, "1000000000000000000"},
      {Binary(10, 0, true), Hex("8000000000000000"), kOk, "-9223372036854775808"},
      {Binary(18, 0, true), Hex("7FFFFFFFFFFFFFFF"), kOk, "9223372036854775807"},
      {Binary(18, 0, false), Hex("FFFFFFFFFFFFFFFF"), kOk, "18446744073709551615"},
      {Binary(18, 4, true), Hex("FFFFFFFFFFFFFFFF"), kOk, "-0.0001"},
      {Binary(18, 18, false), Hex("FFFFFFFFFFFFFFFF"), kOk, "18.446744073709551615"},
      {Binary(18, -2, true), Hex("0000000000000007"), kOk, "700"},
      {Binary(4, -3, false), Hex("FFFF"), kOk, "65535000"},
      {Binary(4, 0, true), Hex("000000"), kBad, ""},  // 3 bytes
      {Binary(4, 0, true), Hex("01"), kBad, ""},
      {Binary(4, 0, true), "", kEmpty, ""},
  };
  for (const Case &c : cases) Check(c);
}

// The shortest text that reads back as the value.
template <class T>
std::string Shortest(T v) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// IBM hexadecimal floats: 16^(exponent - 64) times the fraction, rounded
// to the nearest IEEE value of the size, ties to even.
TEST(Numbers, HexadecimalFloat) {
  const NumFormat ibm = Float(false);
  const std::string tiny = Shortest(std::ldexp(1.0f, -149)), minus_tiny = "-" + tiny;
  const std::string big = Shortest(std::ldexp(1.0f, 124));
  const Case cases[] = {
      {ibm, Hex("41100000"), kOk, "1"},
      {ibm, Hex("C276A000"), kOk, "-118.625"},
      {ibm, Hex("42010000"), kOk, "1"},  // not normalized
      {ibm, Hex("40800000"), kOk, "0.5"},
      {ibm, Hex("00000000"), kOk, "0"},
      {ibm, Hex("80000000"), kOk, "0"},  // never -0
      {ibm, Hex("C0000000"), kOk, "0"},  // a zero fraction under any exponent
      {ibm, Hex("60100000"), kOk, big.c_str()},
      {ibm, Hex("61100000"), kBad, ""},  // 2^128: past a float
      {ibm, Hex("7FFFFFFF"), kBad, ""},
      // 2^-150 times 1, 1.5, 0.5: the smallest float's half ties to 0.
      {ibm, Hex("1B400000"), kOk, "0"},
      {ibm, Hex("1B600000"), kOk, tiny.c_str()},
      {ibm, Hex("9B600000"), kOk, minus_tiny.c_str()},
      {ibm, Hex("9B400000"), kOk, "0"},
      {ibm, Hex("1B200000"), kOk, "0"},
      {ibm, Hex("4110000000000000"), kOk, "1"},
      {ibm, Hex("C276A00000000000"), kOk, "-118.625"},
      {ibm, Hex("401999999999999A"), kOk, "0.1"},
      {ibm, Hex("40FFFFFFFFFFFFFF"), kOk, "1"},    // 1 - 2^-56 rounds up
      {ibm, Hex("4080000000000004"), kOk, "0.5"},  // a tie, to the even below
      {ibm, Hex("408000000000000C"), kOk, "0.5000000000000002"},  // a tie, to the even above
      {ibm, Hex("7FFFFFFFFFFFFFFF"), kOk, "7.237005577332262e+75"},
      {ibm, Hex("0010000000000000"), kOk, "5.397605346934028e-79"},
      {ibm, Hex("41100000000000"), kBad, ""},  // 7 bytes
      {ibm, Hex("4110"), kBad, ""},
      {ibm, "", kEmpty, ""},
  };
  for (const Case &c : cases) Check(c);
  // The rounding in the smallest floats: (2^24 - 1) * 2^-156 is 2^-132.
  Check({ibm, Hex("1FFFFFFF"), kOk, Shortest(std::ldexp(1.0f, -132)).c_str()});
}

TEST(Numbers, IeeeFloat) {
  const NumFormat ieee = Float(true);
  const Case cases[] = {
      {ieee, Hex("3F800000"), kOk, "1"},
      {ieee, Hex("BF800000"), kOk, "-1"},
      {ieee, Hex("3DCCCCCD"), kOk, "0.1"},
      {ieee, Hex("80000000"), kOk, "0"},
      {ieee, Hex("00000001"), kOk, "1e-45"},
      {ieee, Hex("7F7FFFFF"), kOk, "3.4028235e+38"},
      {ieee, Hex("7F800000"), kBad, ""},
      {ieee, Hex("FF800000"), kBad, ""},
      {ieee, Hex("7FC00000"), kBad, ""},
      {ieee, Hex("3FF0000000000000"), kOk, "1"},
      {ieee, Hex("3FB999999999999A"), kOk, "0.1"},
      {ieee, Hex("8000000000000000"), kOk, "0"},
      {ieee, Hex("0000000000000001"), kOk, "5e-324"},
      {ieee, Hex("7FF8000000000000"), kBad, ""},
      {ieee, Hex("FFF0000000000000"), kBad, ""},
      {ieee, Hex("3F80"), kBad, ""},
  };
  for (const Case &c : cases) Check(c);
}

// Edited numbers as programs write them: justified either way, blanks
// anywhere, any sign at either end, $, *s and commas; never more whole
// digits or decimals than the picture.
TEST(Numbers, Edited) {
  NumFormat amt = Edited(8, 2, true);  // ZZZ,ZZ9.99-
  amt.commas = 1 << 3;
  NumFormat protect = amt;  // ***,**9.99-
  protect.stars = true;
  const NumFormat unsig = Edited(6, 2, false);  // Z(4).99
  const Case cases[] = {
      {amt, "   1,234.50", kOk, "1234.50"},
      {amt, "1,234.50   ", kOk, "1234.50"},
      {amt, "  1,234.50-", kOk, "-1234.50"},
      {amt, "-1,234.50  ", kOk, "-1234.50"},
      {amt, "  1234.50CR", kOk, "-1234.50"},
      {amt, "   1234.5DB", kOk, "-1234.50"},
      {amt, "   12 cr   ", kOk, "-12.00"},
      {amt, "  +1234.5  ", kOk, "1234.50"},
      {amt, "    $12.00 ", kOk, "12.00"},
      {amt, "   -$12.00 ", kOk, "-12.00"},
      {amt, "   $-12.00 ", kOk, "-12.00"},
      {amt, "      12   ", kOk, "12.00"},
      {amt, "      .5   ", kOk, "0.50"},
      {amt, "     0.00- ", kOk, "0.00"},  // never -0
      {amt, "  000123456", kOk, "123456.00"},
      {amt, "   **12.50 ", kOk, "12.50"},
      {protect, "***,***.** ", kOk, "0.00"},
      {amt, "***,***.** ", kBad, ""},  // what a writer puts for a value too large
      {amt, "    1 234.5", kOk, "1234.50"},
      {amt, "           ", kEmpty, ""},
      {amt, std::string(11, '\0'), kEmpty, ""},
      {amt, "    12.345 ", kBad, ""},  // a decimal more than the picture
      {amt, "1234567.0  ", kBad, ""},   // a whole digit more
      {amt, "   12-34   ", kBad, ""},
      {amt, "    1,50   ", kBad, ""},  // a decimal comma the picture has not
      {amt, "  12,34.50 ", kBad, ""},
      {amt, "  -12.50-  ", kBad, ""},   // two signs
      {amt, "  CR12.50DB", kBad, ""},
      {amt, "   1.2.3   ", kBad, ""},
      {amt, "    abc    ", kBad, ""},
      {amt, "    -      ", kBad, ""},
      {amt, "     .     ", kBad, ""},
      {amt, "    $$12   ", kBad, ""},
      {amt, std::string("   1\0" "2     ", 11), kOk, "12.00"},  // X'00' is a blank
      {amt, std::string("12.50\0\0\0\0\0\0", 11), kOk, "12.50"},
      {amt, "   12\xA3   ", kBad, ""},
      {unsig, "  -1.00", kBad, ""},  // a minus on an unsigned field
      {unsig, "  +1.00", kOk, "1.00"},
      // Inserted zeros are no digits where the picture puts them: 9(3)000.
      {Edited(3, 0, false, 0x38), "123000", kOk, "123"},
      {Edited(3, 0, false, 0x38), "001000", kOk, "1"},
      {Edited(3, 0, false, 0x38), "123001", kBad, ""},
      {Edited(6, 0, false), "12/31/99", kOk, "123199"},
      // EBCDIC, through the page: 037 has $ at 0x5B, 285 at 0x4A (0x5B is a pound).
      {Edited(5, 2, true, 0, "037"), Hex("40F1F24BF5F060"), kOk, "-12.50"},
      {Edited(5, 2, true, 0, "037"), Hex("5BF1F24BF5F040"), kOk, "12.50"},
      {Edited(5, 2, true, 0, "037"), Hex("4040404040C3D9"), kBad, ""},
      {Edited(5, 2, true, 0, "037"), Hex("40404040F1C3D9"), kOk, "-1.00"},
      {Edited(5, 2, true, 0, "285"), Hex("4AF1F24BF5F040"), kOk, "12.50"},
      {Edited(5, 2, true, 0, "285"), Hex("5BF1F24BF5F040"), kBad, ""},
      {Edited(5, 2, true, 0, "037"), Hex("40404040404040"), kEmpty, ""},
  };
  for (const Case &c : cases) Check(c);
}

// Zoned and packed fields as IBM defines them, encoded here from their
// digits: zoned a digit a byte under a zone (X'F' in EBCDIC, X'3' in
// ASCII), the sign in the zone of the last or first byte (ASCII's
// overpunch letters: '{' A-I plus, '}' J-R and p-y minus) or in a byte of
// its own; packed two digits a byte, the sign in the last nibble (A, C,
// E, F plus; B, D minus). Every sign, the longest fields, every scale a
// picture can give, and a bad digit in every place.
struct Encoded {
  std::string bytes;
  bool minus;  // the sign stored, whatever the digits
};

unsigned char AsciiOverpunch(int d, unsigned sign) {
  if (sign == 0xC) return (unsigned char)(d == 0 ? '{' : 'A' + d - 1);
  if (sign == 0xD) return (unsigned char)(d == 0 ? '}' : 'J' + d - 1);
  return (unsigned char)('p' + d);  // the other minus
}

// sign: the zone nibble of an overpunch (0 for an unsigned field, whose
// zone stays F), or for a separate sign 0xC or 0xD.
Encoded ZonedOf(const std::string &digits, bool ebcdic, SignAt at, unsigned sign) {
  Encoded e{"", sign == 0xB || sign == 0xD};
  for (char c : digits) e.bytes += (char)((ebcdic ? 0xF0 : 0x30) | (c - '0'));
  if (at == SignAt::kTrailing || at == SignAt::kLeading) {
    char &b = at == SignAt::kTrailing ? e.bytes.back() : e.bytes.front();
    const int d = b & 0xF;
    if (ebcdic) b = (char)(sign << 4 | (unsigned)d);
    else if (sign != 0xF) b = (char)AsciiOverpunch(d, sign);  // F: a plain digit
  } else if (at != SignAt::kNone) {
    const char mark = ebcdic ? (sign == 0xD ? '\x60' : '\x4E') : (sign == 0xD ? '-' : '+');
    e.bytes = at == SignAt::kLeadingSeparate ? mark + e.bytes : e.bytes + mark;
  }
  return e;
}

// digits: an odd count, as a packed field holds them.
Encoded PackedOf(const std::string &digits, unsigned sign) {
  Encoded e{"", sign == 0xB || sign == 0xD};
  std::string nibbles = digits;
  for (size_t i = 0; i < nibbles.size(); i += 2) {
    const unsigned hi = (unsigned)(nibbles[i] - '0');
    const unsigned lo = i + 1 < nibbles.size() ? (unsigned)(nibbles[i + 1] - '0') : sign;
    e.bytes += (char)(hi << 4 | lo);
  }
  return e;
}

// The text of the digits as the header's rules write it, from the decimal
// digits alone.
std::string TextOf(const std::string &digits, int scale, bool minus, bool keep) {
  const size_t nonzero = digits.find_first_not_of('0');
  const bool zero = nonzero == std::string::npos;
  std::string body = keep ? digits : zero ? "" : digits.substr(nonzero);
  std::string out;
  if (scale > 0) {
    std::string all = std::string(digits.size() < (size_t)scale ? (size_t)scale - digits.size() : 0, '0') + digits;
    std::string whole = body.size() > (size_t)scale ? body.substr(0, body.size() - (size_t)scale) : "";
    out = (whole.empty() ? "0" : whole) + "." + all.substr(all.size() - (size_t)scale);
  } else {
    out = body.empty() ? "0" : body;
    if (!body.empty()) out += std::string((size_t)-scale, '0');
  }
  return (minus && !zero ? "-" : "") + out;
}

void CheckEncoded(NumFormat num, const Encoded &e, const std::string &digits, const char *what) {
  char dst[kNumberRoom];
  size_t len = 99;
  const NumResult r = DecodeNumber(num, (const unsigned char *)e.bytes.data(), e.bytes.size(), dst, &len);
  const std::string want = TextOf(digits, num.scale, e.minus, num.keep_zeros);
  const bool fits = want.size() <= kNumberRoom, allowed = !e.minus || num.is_signed;
  EXPECT_EQ(r, fits && allowed ? kOk : kBad) << what << " " << digits << " scale " << num.scale;
  if (r == kOk) {
    EXPECT_EQ(std::string(dst, len), want) << what << " " << digits << " scale " << num.scale;
  }
}

const char *const kValues[] = {"0", "7", "10", "00042", "1234567", "90000000", "123456789", "000000000000009",
                               "9999999999999999", "10000000000000001", "123456789012345678",
                               "9999999999999999999999999999999", "0000000000000000000000000000000",
                               "1000000000000000000000000000001", "0102030405060708090102030405060"};

std::vector<int> ScalesFor(size_t m) { return {0, 2, (int)m, (int)m + 3, -2, -17}; }

TEST(Numbers, ZonedAsEncoded) {
  struct Form {
    SignAt at;
    unsigned sign;
    bool is_signed;
  };
  const Form forms[] = {{SignAt::kNone, 0xF, false},          {SignAt::kTrailing, 0xC, true},
                        {SignAt::kTrailing, 0xD, true},       {SignAt::kTrailing, 0xF, true},
                        {SignAt::kTrailing, 0xA, true},       {SignAt::kTrailing, 0xB, true},
                        {SignAt::kTrailing, 0xE, true},       {SignAt::kTrailing, 0xC, false},
                        {SignAt::kTrailing, 0xD, false},      {SignAt::kLeading, 0xD, true},
                        {SignAt::kLeading, 0xC, true},        {SignAt::kTrailingSeparate, 0xD, true},
                        {SignAt::kTrailingSeparate, 0xC, true}, {SignAt::kLeadingSeparate, 0xD, true},
                        {SignAt::kLeadingSeparate, 0xC, true}};
  for (bool ebcdic : {true, false}) {
    for (const Form &f : forms) {
      if (!ebcdic && (f.sign == 0xA || f.sign == 0xB || f.sign == 0xE)) continue;  // no ASCII punch of their own
      for (const char *value : kValues) {
        const std::string digits = value;
        const Encoded e = ZonedOf(digits, ebcdic, f.at, f.sign);
        for (int scale : ScalesFor(digits.size())) {
          for (bool keep : {false, true}) {
            NumFormat num{NumKind::kZoned, (int)digits.size(), scale, f.is_signed, f.at, ebcdic};
            num.keep_zeros = keep;
            CheckEncoded(num, e, digits, ebcdic ? "zoned EBCDIC" : "zoned ASCII");
          }
        }
      }
    }
  }
}

TEST(Numbers, PackedAsEncoded) {
  for (unsigned sign : {0xAu, 0xBu, 0xCu, 0xDu, 0xEu, 0xFu}) {
    for (const char *value : kValues) {
      const std::string digits = std::string(strlen(value) % 2 ? "" : "0") + value;
      const Encoded e = PackedOf(digits, sign);
      for (int scale : ScalesFor(digits.size())) {
        for (bool is_signed : {true, false}) {
          NumFormat num = Packed((int)digits.size(), scale, is_signed);
          CheckEncoded(num, e, digits, "packed");
        }
      }
    }
  }
}

// A digit above 9, or a zone or sign where none may be, in each place of
// the longest fields and the short ones, is bad, never a number.
TEST(Numbers, BadDigitAnywhereIsBad) {
  const std::string digits = "1234567890123456789012345678901";
  for (size_t m : {1, 2, 7, 8, 9, 16, 17, 31}) {
    const std::string d = digits.substr(0, m);
    for (bool ebcdic : {true, false}) {
      const Encoded e = ZonedOf(d, ebcdic, SignAt::kTrailing, 0xC);
      const NumFormat num{NumKind::kZoned, (int)m, 0, true, SignAt::kTrailing, ebcdic};
      for (size_t at = 0; at < m; ++at) {
        for (unsigned char bad : {(unsigned char)((ebcdic ? 0xF0 : 0x30) | 0xA), (unsigned char)(ebcdic ? 0xC1 : 0x2F),
                                  (unsigned char)(ebcdic ? 0x91 : 0x40), (unsigned char)0x00}) {
          std::string b = e.bytes;
          if (at + 1 == m && bad == (ebcdic ? 0xC1 : 0x2F)) continue;  // a sign zone is right there
          b[at] = (char)bad;
          Check({num, b, m == 1 && bad == 0 ? kEmpty : kBad, ""});  // X'00' alone is empty
        }
      }
      Check({num, e.bytes.substr(0, m - 1) + (char)(ebcdic ? 0x93 : 'z'), kBad, ""});  // no sign at all
    }
    const std::string odd = m % 2 ? d : "0" + d;
    const Encoded p = PackedOf(odd, 0xC);
    const NumFormat num = Packed((int)odd.size(), 0, true);
    for (size_t nib = 0; nib < odd.size(); ++nib) {
      for (unsigned bad = 0xA; bad <= 0xF; ++bad) {
        std::string b = p.bytes;
        const unsigned shift = nib % 2 ? 0 : 4;
        b[nib / 2] = (char)(((unsigned char)b[nib / 2] & ~(0xFu << shift)) | bad << shift);
        Check({num, b, kBad, ""});
      }
    }
    for (unsigned bad = 0; bad <= 9; ++bad) {
      std::string b = p.bytes;
      b.back() = (char)(((unsigned char)b.back() & 0xF0) | bad);
      Check({num, b, kBad, ""});  // a digit where the sign goes
    }
  }
}

// Text that would not fit the room is refused, not cut.
TEST(Numbers, RoomIsNeverPassed) {
  // The longest text accepted is 48 characters: a minus, 31 digits and 16 zeros, or "-0." and 45
  // places. One more step of scale makes 49 and is refused. Zero at scale -17 still passes, since
  // it is written as a single 0 without the added zeros.
  const Case cases[] = {
      {Packed(31, -16, true), Hex("9999999999999999999999999999999D"), kOk,
       "-99999999999999999999999999999990000000000000000"},
      {Packed(31, -17, true), Hex("9999999999999999999999999999999D"), kBad, ""},
      {Packed(31, -17, true), Hex("0000000000000000000000000000000D"), kOk, "0"},
      {Packed(1, 45, true), Hex("1D"), kOk, "-0.000000000000000000000000000000000000000000001"},
      {Packed(1, 46, true), Hex("1D"), kBad, ""},
  };
  for (const Case &c : cases) Check(c);
}

}  // namespace
