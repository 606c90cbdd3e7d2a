// Where UTF-8 characters begin, against a decoder written from RFC 3629's
// definition: a lead byte's bits give the length, the continuation bytes
// the code point, which must be the shortest form, no surrogate and at
// most U+10FFFF; anything else is one byte, one character.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "decode/utf8.h"

namespace {

size_t ModelLength(const std::string &s, size_t at) {
  const unsigned char b = (unsigned char)s[at];
  size_t n;
  unsigned long cp;
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) {
    n = 2;
    cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3;
    cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4;
    cp = b & 0x07;
  } else {
    return 1;
  }
  if (at + n > s.size()) return 1;
  for (size_t i = 1; i < n; ++i) {
    const unsigned char c = (unsigned char)s[at + i];
    if ((c & 0xC0) != 0x80) return 1;
    cp = cp << 6 | (c & 0x3F);
  }
  static const unsigned long kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 1;
  return n;
}

// The byte where each character begins, and the length behind the last.
std::vector<size_t> ModelStarts(const std::string &s) {
  std::vector<size_t> starts;
  for (size_t at = 0; at < s.size(); at += ModelLength(s, at)) starts.push_back(at);
  starts.push_back(s.size());
  return starts;
}

size_t Length(const std::string &s, size_t at) {
  const auto *p = (const unsigned char *)s.data();
  return decode::CharBytes(p + at, p + s.size());
}

TEST(Utf8, EverySequenceOfUpToFourBytes) {
  // Every lead and second byte, the others from the edges of the ranges.
  const unsigned char kEdges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xF4, 0xFF};
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      std::string two{(char)a, (char)b};
      ASSERT_EQ(Length(two, 0), ModelLength(two, 0)) << a << " " << b;
      ASSERT_EQ(Length(two.substr(0, 1), 0), ModelLength(two.substr(0, 1), 0)) << a;
      // Below 0xC0 a byte is one character whatever follows.
      for (unsigned char c : kEdges) {
        if (a < 0xC0) break;
        std::string three = two + (char)c;
        ASSERT_EQ(Length(three, 0), ModelLength(three, 0)) << a << " " << b << " " << (int)c;
        for (unsigned char d : kEdges) {
          if (a < 0xE0) break;
          std::string four = three + (char)d;
          ASSERT_EQ(Length(four, 0), ModelLength(four, 0)) << a << " " << b << " " << (int)c << " " << (int)d;
        }
      }
    }
  }
}

TEST(Utf8, KnownCharacters) {
  struct {
    std::string text;
    std::vector<size_t> starts;
  } cases[] = {
      {"a\xC3\xA9" "b", {0, 1, 3, 4}},                    // é
      {"\xE2\x82\xAC" "1", {0, 3, 4}},                    // €
      {"\xF0\x9F\x98\x80" "x", {0, 4, 5}},                // an emoji
      {"\xE2\x82" "A", {0, 1, 2, 3}},                     // cut short by a byte
      {"A\xF0\x9F\x98", {0, 1, 2, 3, 4}},                 // cut short by the end
      {"\xC0\xAF\xED\xA0\x80", {0, 1, 2, 3, 4, 5}},       // overlong, surrogate
      {"\xF4\x90\x80\x80\xF5", {0, 1, 2, 3, 4, 5}},       // past U+10FFFF
      {"\xBF\xC3\xA9\x80", {0, 1, 3, 4}},                 // lone continuations
  };
  for (auto &c : cases) {
    EXPECT_EQ(ModelStarts(c.text), c.starts) << c.text;
    decode::CharPlace at{0, 0};
    std::vector<size_t> got;
    for (size_t k = 0; k < c.starts.size(); ++k)
      got.push_back(decode::ByteOfChar(at, (const unsigned char *)c.text.data(), c.text.size(), k));
    EXPECT_EQ(got, c.starts) << c.text;
  }
}

// Text mostly of valid characters, with runs of ASCII and stray bytes.
std::string RandomText(std::mt19937 &rng) {
  static const char *const kPieces[] = {"a", "Z", " ", "\xC3\xA9", "\xC3\x9F", "\xE2\x82\xAC", "\xE4\xB8\xAD",
                                        "\xF0\x9F\x98\x80", "\x80", "\xC3", "\xE2\x82", "\xF0\x9F", "\xFF",
                                        "\xED\xA0\x80", "\xC1\xBF", "0123456789abcdefghij"};
  std::string s;
  const size_t n = rng() % 60;
  for (size_t i = 0; i < n; ++i) s += kPieces[rng() % (sizeof kPieces / sizeof kPieces[0])];
  return s;
}

TEST(Utf8, PlacesAskedInAscendingOrder) {
  std::mt19937 rng(41);
  for (int round = 0; round < 20000; ++round) {
    const std::string s = RandomText(rng);
    const std::vector<size_t> starts = ModelStarts(s);
    const size_t chars = starts.size() - 1;
    // Ascending places, some repeated, some past the last character.
    decode::CharPlace at{0, 0};
    for (unsigned long long k = rng() % 3; k < chars + 4; k += rng() % 4) {
      const size_t want = k <= chars ? starts[k] : s.size();
      ASSERT_EQ(decode::ByteOfChar(at, (const unsigned char *)s.data(), s.size(), k), want) << round << " " << k;
    }
    // From a place taken from the text's ASCII start, as records are.
    const size_t ascii = decode::AsciiRun((const unsigned char *)s.data(), s.size());
    size_t model_ascii = 0;
    while (model_ascii < s.size() && (unsigned char)s[model_ascii] < 0x80) ++model_ascii;
    ASSERT_EQ(ascii, model_ascii) << round;
    decode::CharPlace from{ascii, ascii};
    ASSERT_EQ(decode::ByteOfChar(from, (const unsigned char *)s.data(), s.size(), chars), s.size());
    ASSERT_EQ(from.chars, chars);
  }
}

TEST(Utf8, AsciiRunFindsTheFirstHighByteAnywhere) {
  for (size_t n = 0; n < 70; ++n) {
    for (size_t high = 0; high <= n; ++high) {
      std::string s(n, 'a');
      if (high < n) s[high] = (char)0x80;
      // Bytes past n are never looked at as the text's.
      s += "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF";
      EXPECT_EQ(decode::AsciiRun((const unsigned char *)s.data(), n), high) << n;
    }
  }
}

}  // namespace
