// Deterministic test data for the benchmark.
//   bench_gen records FILE N   N records of 100 bytes, CR LF line ends
//   bench_gen line FILE BYTES  one line of BYTES bytes, CR LF at its end
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

unsigned long long STATE = 0x2545F4914F6CDD1DULL;

unsigned Next() {
  STATE ^= STATE << 13;
  STATE ^= STATE >> 7;
  STATE ^= STATE << 17;
  return (unsigned)(STATE >> 32);
}

// Ledger-like: a record number, then letters, digits and blanks.
void Record(unsigned long long i, char *r) {
  snprintf(r, 11, "%010llu", i);
  static const char pool[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789    ";
  for (int k = 10; k < 100; ++k) r[k] = pool[Next() % (sizeof pool - 1)];
  r[100] = '\r';
  r[101] = '\n';
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: bench_gen records|line FILE N\n");
    return 2;
  }
  FILE *f = fopen(argv[2], "wb");
  if (!f) {
    perror(argv[2]);
    return 1;
  }
  unsigned long long n = strtoull(argv[3], nullptr, 10);
  std::vector<char> buf(1 << 20);
  if (strcmp(argv[1], "records") == 0) {
    size_t used = 0;
    for (unsigned long long i = 0; i < n; ++i) {
      if (used + 102 > buf.size()) {
        fwrite(buf.data(), 1, used, f);
        used = 0;
      }
      Record(i, buf.data() + used);
      used += 102;
    }
    fwrite(buf.data(), 1, used, f);
  } else {
    for (unsigned long long left = n; left > 0;) {
      size_t k = left < buf.size() ? (size_t)left : buf.size();
      for (size_t j = 0; j < k; ++j) buf[j] = (char)('A' + Next() % 26);
      fwrite(buf.data(), 1, k, f);
      left -= k;
    }
    fwrite("\r\n", 1, 2, f);
  }
  if (fclose(f) != 0) {
    perror(argv[2]);
    return 1;
  }
  return 0;
}
