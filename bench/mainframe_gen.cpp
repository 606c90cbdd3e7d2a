// Writes n records of 120 bytes as a mainframe would: code page 037 text,
// zoned, packed and binary numbers, in the layout of examples/customers.cpy.
//   bench_mfgen FILE N [SEED]
// Binary and packed bytes take every value, 0x25 (EBCDIC's line feed) and
// 0x0A among them, as real files do.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// main builds records one after another in a static buffer and writes it out whenever 4096 are
// held or the last one is done. Each field writer gets a destination, a width and a value, and
// fills exactly that width. None of them checks its place, so the offsets and widths in main must
// stay inside the record and apart from each other. Field values come from one seeded generator,
// so adding or removing a draw changes the data that follows it.
constexpr int kRecord = 120;

// Letters, digits and a blank in code page 037.
unsigned char Ebcdic(char c) {
  if (c >= 'A' && c <= 'I') return (unsigned char)(0xC1 + (c - 'A'));
  if (c >= 'J' && c <= 'R') return (unsigned char)(0xD1 + (c - 'J'));
  if (c >= 'S' && c <= 'Z') return (unsigned char)(0xE2 + (c - 'S'));
  if (c >= 'a' && c <= 'i') return (unsigned char)(0x81 + (c - 'a'));
  if (c >= 'j' && c <= 'r') return (unsigned char)(0x91 + (c - 'j'));
  if (c >= 's' && c <= 'z') return (unsigned char)(0xA2 + (c - 's'));
  if (c >= '0' && c <= '9') return (unsigned char)(0xF0 + (c - '0'));
  if (c == '-') return 0x60;
  if (c == '.') return 0x4B;
  return 0x40;
}

void Text(unsigned char *d, int n, const std::string &s) {
  // Longer text is cut at n bytes; shorter text is filled up with blanks.
  for (int i = 0; i < n; ++i) d[i] = i < (int)s.size() ? Ebcdic(s[i]) : 0x40;
}

void Zoned(unsigned char *d, int n, long long v, bool is_signed) {
  // Negating as unsigned also holds for the smallest long long, where -v would overflow.
  unsigned long long m = v < 0 ? 0ULL - (unsigned long long)v : (unsigned long long)v;
  for (int i = n - 1; i >= 0; --i, m /= 10) d[i] = (unsigned char)(0xF0 + m % 10);
  // The sign replaces the zone of the last digit: -123 in four bytes is F0 F1 F2 D3.
  if (is_signed) d[n - 1] = (unsigned char)((v < 0 ? 0xD0 : 0xC0) | (d[n - 1] & 0x0F));
}

void Packed(unsigned char *d, int n, long long v) {
  unsigned long long m = v < 0 ? 0ULL - (unsigned long long)v : (unsigned long long)v;
  // The last byte holds one digit and the sign, the others two digits: -123 in three bytes is 00
  // 12 3D.
  d[n - 1] = (unsigned char)((m % 10) << 4 | (v < 0 ? 0xD : 0xC));
  m /= 10;
  for (int i = n - 2; i >= 0; --i, m /= 100) d[i] = (unsigned char)((m / 10 % 10) << 4 | m % 10);
}

void Binary(unsigned char *d, int n, long long v) {
  // The lowest byte goes last, so the number is big-endian; -2 in four bytes is FF FF FF FE.
  for (int i = n - 1; i >= 0; --i, v >>= 8) d[i] = (unsigned char)(v & 0xFF);
}

const char *const kFirst[] = {"ANNA", "Bernd", "CARLOS", "Dana", "EMIL", "Frieda", "GUSTAV", "Hanna", "Ines", "JONAS"};
const char *const kLast[] = {"MUELLER", "Schmidt", "O-BRIEN", "van Dyke", "NAKAMURA", "Rossi", "DUBOIS", "Kowalski"};
const char *const kCities[] = {"BOSTON", "Zurich", "SAO PAULO", "Frankfurt", "OSAKA", "St. Louis", "LYON", "Bergen"};
const char *const kStatus[] = {"AC", "CL", "SU", "NW"};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: bench_mfgen FILE N [SEED]\n");
    return 2;
  }
  FILE *f = fopen(argv[1], "wb");
  if (!f) {
    perror(argv[1]);
    return 1;
  }
  long long n = atoll(argv[2]);
  std::mt19937_64 rng(argc > 3 ? strtoull(argv[3], nullptr, 10) : 17);
  auto below = [&](long long k) { return (long long)(rng() % (unsigned long long)k); };
  static unsigned char buf[kRecord * 4096];
  int in_buf = 0;
  for (long long r = 0; r < n; ++r) {
    unsigned char *d = buf + in_buf * kRecord;
    // Bytes 94-120 belong to no field and stay blank.
    memset(d, 0x40, kRecord);
    Zoned(d, 8, r + 1, false);                                                           // CUST-ID    1-8
    Text(d + 8, 30, std::string(kFirst[below(10)]) + " " + kLast[below(8)]);             // CUST-NAME  9-38
    Zoned(d + 38, 9, below(2000000001) - 1000000000, true);                              // BALANCE   39-47
    Packed(d + 47, 6, below(200000000001LL) - 100000000000LL);                          // AMOUNT    48-53
    Binary(d + 53, 4, below(2000000000) - 999999999);                                    // TXN-COUNT 54-57
    Text(d + 57, 20, kCities[below(8)]);                                                 // CITY      58-77
    Packed(d + 77, 4, below(20000000) - 9999999);                                        // RATE      78-81
    // Days stop at 28, so every month has them; the dates run from 19700101 to 20241228.
    Zoned(d + 81, 8, 19700101 + below(55) * 10000 + below(12) * 100 + below(28), false);  // OPENED    82-89
    Binary(d + 89, 2, below(10000));                                                     // BRANCH    90-91
    Text(d + 91, 2, kStatus[below(4)]);                                                  // STATUS    92-93
    // The second condition writes a last, partly filled buffer.
    if (++in_buf == 4096 || r + 1 == n) {
      if (fwrite(buf, kRecord, (size_t)in_buf, f) != (size_t)in_buf) {
        perror(argv[1]);
        return 1;
      }
      in_buf = 0;
    }
  }
  // Buffered bytes may reach the file only here, so a failed close counts as a failed write.
  if (fclose(f) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
