// Writes records of bench/odo.cpy behind record descriptor words, as a
// mainframe transfer would: each as long as its order lines make it, until
// the file holds BYTES bytes or more.
//   bench_odogen FILE BYTES [SEED]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

unsigned char Ebcdic(char c) {
  if (c >= 'A' && c <= 'I') return (unsigned char)(0xC1 + (c - 'A'));
  if (c >= 'J' && c <= 'R') return (unsigned char)(0xD1 + (c - 'J'));
  if (c >= 'S' && c <= 'Z') return (unsigned char)(0xE2 + (c - 'S'));
  if (c >= '0' && c <= '9') return (unsigned char)(0xF0 + (c - '0'));
  return 0x40;
}

// Left-justified: a short text is filled up with EBCDIC blanks, a longer one is cut at n.
void Text(unsigned char *d, int n, const std::string &s) {
  for (int i = 0; i < n; ++i) d[i] = i < (int)s.size() ? Ebcdic(s[i]) : 0x40;
}

// Filled from the last digit back, so short numbers get leading zeros and digits beyond n are
// lost: 42 in 4 bytes is F0 F0 F4 F2.
void Zoned(unsigned char *d, int n, unsigned long long m) {
  for (int i = n - 1; i >= 0; --i, m /= 10) d[i] = (unsigned char)(0xF0 + m % 10);
}

// Holds 2n - 1 digits, the sign in the last half byte: -123 in 2 bytes is 12 3D. The magnitude is
// taken in unsigned arithmetic, where negating the lowest long long cannot overflow.
void Packed(unsigned char *d, int n, long long v) {
  unsigned long long m = v < 0 ? 0ULL - (unsigned long long)v : (unsigned long long)v;
  d[n - 1] = (unsigned char)((m % 10) << 4 | (v < 0 ? 0xD : 0xC));
  m /= 10;
  for (int i = n - 2; i >= 0; --i, m /= 100) d[i] = (unsigned char)((m / 10 % 10) << 4 | m % 10);
}

const char *const kNames[] = {"ANNA MUELLER", "BERND SCHMIDT", "CARLOS OBRIEN", "DANA VAN DYKE", "EMIL ROSSI"};
const char *const kCities[] = {"BOSTON", "ZURICH", "SAO PAULO", "FRANKFURT", "OSAKA", "LYON"};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: bench_odogen FILE BYTES [SEED]\n");
    return 2;
  }
  FILE *f = fopen(argv[1], "wb");
  if (!f) {
    perror(argv[1]);
    return 1;
  }
  const long long bytes = atoll(argv[2]);
  std::mt19937_64 rng(argc > 3 ? strtoull(argv[3], nullptr, 10) : 17);
  auto below = [&](long long k) { return (long long)(rng() % (unsigned long long)k); };
  static unsigned char buf[1 << 20];
  size_t held = 0;
  for (long long written = 0, r = 0; written < bytes; ++r) {
    // Room for the longest record, six order lines: 150 bytes.
    unsigned char rec[4 + 40 + 6 * 14 + 22];
    const int lines = 1 + (int)below(6), len = 4 + 40 + lines * 14 + 22;
    // The length counts the descriptor word's own 4 bytes and goes high byte first; one order line
    // makes 80, so 00 50 00 00.
    rec[0] = (unsigned char)(len >> 8), rec[1] = (unsigned char)len, rec[2] = rec[3] = 0;
    unsigned char *d = rec + 4;
    Zoned(d, 8, (unsigned long long)r + 1);
    Text(d + 8, 30, kNames[below(5)]);
    Zoned(d + 38, 2, (unsigned long long)lines);
    d += 40;
    for (int k = 0; k < lines; ++k, d += 14) {
      Text(d, 6, "A" + std::to_string(10000 + below(90000)));
      // From -99999 to 99999, the five digits that 3 packed bytes hold.
      Packed(d + 6, 3, below(199999) - 99999);
      Packed(d + 9, 5, below(1999999999) - 999999999);
    }
    Text(d, 20, kCities[below(6)]);
    Text(d + 20, 2, below(2) ? "AC" : "CL");
    // Flushed before the copy, so a record is never split in buf and held stays within it.
    if (held + (size_t)len > sizeof buf) {
      if (fwrite(buf, 1, held, f) != held) {
        perror(argv[1]);
        return 1;
      }
      held = 0;
    }
    memcpy(buf + held, rec, (size_t)len);
    held += (size_t)len;
    written += len;
  }
  if (fwrite(buf, 1, held, f) != held || fclose(f) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
