#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>

#include "decode/codepage.h"
#include "decode/numbers.h"

using namespace decode;

namespace {

// Bytes from hex: "F1F2C3".
std::string Hex(const char *h) {
  std::string out;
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

struct Case {
  NumFormat num;
  std::string bytes;
  NumResult result;
  const char *text;  // with kOk
};

// "bad" and "empty" for the results that write nothing.
void Check(const Case &c) {
  char dst[kNumberRoom];
  size_t len = 99;
  NumResult r = DecodeNumber(c.num, (const unsigned char *)c.bytes.data(), c.bytes.size(), dst, &len);
  std::string shown;
  for (unsigned char b : c.bytes) shown += "0123456789ABCDEF"[b >> 4], shown += "0123456789ABCDEF"[b & 15];
  EXPECT_EQ(r, c.result) << "X'" << shown << "'";
  if (r == NumResult::kOk) {
    EXPECT_EQ(std::string(dst, len), c.text) << "X'" << shown << "'";
  } else {
    EXPECT_EQ(len, 0u) << "X'" << shown << "'";
  }
}

constexpr NumResult kOk = NumResult::kOk, kBad = NumResult::kBad, kEmpty = NumResult::kEmpty;

TEST(Numbers, ZonedEbcdic) {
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

TEST(Numbers, Packed) {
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

// Text that would not fit the room is refused, not cut.
TEST(Numbers, RoomIsNeverPassed) {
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
