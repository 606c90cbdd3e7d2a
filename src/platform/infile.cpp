#include "platform/infile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HAVE_X86 1
#endif

namespace {

const size_t BLOCK = 1 << 20;

// The first carriage return or line feed in p[0..n), or nullptr: one pass
// where two memchr calls would read every line twice.
const unsigned char *FindLineEndBytes(const unsigned char *p, const unsigned char *end) {
  for (; p < end; ++p)
    if (*p == '\n' || *p == '\r') return p;
  return nullptr;
}

#if HAVE_X86
const unsigned char *FindLineEndSse2(const unsigned char *p, size_t n) {
  const unsigned char *end = p + n;
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  auto hits = [&](const unsigned char *q) {
    __m128i v = _mm_loadu_si128((const __m128i *)q);
    return _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr));
  };
  // 64 bytes a step; the exact place is looked for only in the step that hits.
  for (; end - p >= 64; p += 64) {
    __m128i a = hits(p), b = hits(p + 16), c = hits(p + 32), d = hits(p + 48);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)))) break;
  }
  for (; end - p >= 16; p += 16) {
    int m = _mm_movemask_epi8(hits(p));
    if (m) return p + __builtin_ctz((unsigned)m);
  }
  return FindLineEndBytes(p, end);
}

__attribute__((target("avx2"))) const unsigned char *FindLineEndAvx2(const unsigned char *p, size_t n) {
  const unsigned char *end = p + n;
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
  for (; end - p >= 64; p += 64) {
    __m256i a = _mm256_loadu_si256((const __m256i *)p), b = _mm256_loadu_si256((const __m256i *)(p + 32));
    __m256i ha = _mm256_or_si256(_mm256_cmpeq_epi8(a, lf), _mm256_cmpeq_epi8(a, cr));
    __m256i hb = _mm256_or_si256(_mm256_cmpeq_epi8(b, lf), _mm256_cmpeq_epi8(b, cr));
    unsigned long long m = (unsigned)_mm256_movemask_epi8(ha) | (unsigned long long)(unsigned)_mm256_movemask_epi8(hb) << 32;
    if (m) return p + __builtin_ctzll(m);
  }
  for (; end - p >= 32; p += 32) {
    __m256i v = _mm256_loadu_si256((const __m256i *)p);
    unsigned m = (unsigned)_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v, lf), _mm256_cmpeq_epi8(v, cr)));
    if (m) return p + __builtin_ctz(m);
  }
  return FindLineEndBytes(p, end);
}

const unsigned char *(*const FindLineEnd)(const unsigned char *, size_t) =
    __builtin_cpu_supports("avx2") ? FindLineEndAvx2 : FindLineEndSse2;
#else
const unsigned char *FindLineEnd(const unsigned char *p, size_t n) { return FindLineEndBytes(p, p + n); }
#endif

// The one entry of the directory that matches the name ignoring case.
bool FoldCase(const std::string &name, std::string *found) {
  size_t slash = name.rfind('/');
  std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base.empty()) return false;
  DIR *d = opendir(dir.c_str());
  if (!d) return false;
  int matches = 0;
  while (struct dirent *e = readdir(d)) {
    if (SameIgnoringCase(e->d_name, strlen(e->d_name), base.data(), base.size())) {
      ++matches;
      *found = (slash == std::string::npos ? std::string() : dir) + e->d_name;
    }
  }
  closedir(d);
  return matches == 1;
}

}  // namespace

struct InFile {
  int fd;
  bool regular;
  bool done;   // end of file, a Ctrl-Z or an error: nothing more is read
  bool error;
  int err;
  long long size;
  long long pos;
  unsigned char *buf;
  size_t beg, end;
  int (*idle)(void);
};

InFile *InOpen(const char *name, size_t len, bool foldcase) {
  if (memchr(name, 0, len)) {
    errno = EINVAL;
    return nullptr;
  }
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && foldcase) {
    std::string other;
    if (FoldCase(std::string(name, len), &other)) fd = open(other.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) errno = ENOENT;
  }
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int e = errno;
    close(fd);
    errno = e;
    return nullptr;
  }
  InFile *f = (InFile *)calloc(1, sizeof(InFile));
  unsigned char *buf = (unsigned char *)malloc(BLOCK);
  if (!f || !buf) {
    free(f);
    free(buf);
    close(fd);
    errno = ENOMEM;
    return nullptr;
  }
  f->fd = fd;
  f->regular = S_ISREG(st.st_mode);
  f->size = f->regular ? (long long)st.st_size : 0;
  f->buf = buf;
  return f;
}

void InClose(InFile *f) {
  if (!f) return;
  close(f->fd);
  free(f->buf);
  free(f);
}

namespace {

// Wait, paced by the idle hook, until a read will not block. A signal
// (a stop and a return, say) goes back to the hook: the screen may want
// showing again.
bool Idle(InFile *f) {
  if (f->regular) {
    f->idle();
    return true;
  }
  int wait = 0;
  for (;;) {
    struct pollfd p = {f->fd, POLLIN, 0};
    int r = poll(&p, 1, wait);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return true;  // the read will say what is wrong
    if (r < 0 && ProcInterrupted()) return false;
    wait = f->idle();  // -1: nothing to show until data comes
  }
}

InStatus Refill(InFile *f) {
  if (f->done) return f->error ? IN_ERROR : IN_END;
  for (;;) {
    if (f->idle && !Idle(f)) return IN_INTR;
    ssize_t n = read(f->fd, f->buf, BLOCK);
    if (n > 0) {
      const void *z = memchr(f->buf, 0x1A, (size_t)n);
      f->beg = 0;
      f->end = z ? (size_t)((const unsigned char *)z - f->buf) : (size_t)n;
      if (z) f->done = true;
      if (f->end > 0) return IN_LINE;
      return IN_END;
    }
    if (n < 0 && errno == EINTR) {
      if (ProcInterrupted()) return IN_INTR;
      continue;
    }
    f->done = true;
    if (n < 0) {
      f->error = true;
      f->err = errno;
      return IN_ERROR;
    }
    return IN_END;
  }
}

// Copy n bytes, leaving out carriage returns; the count stored.
size_t CopyText(unsigned char *dst, const unsigned char *src, size_t n) {
  const unsigned char *cr = (const unsigned char *)memchr(src, '\r', n);
  if (!cr) {
    memcpy(dst, src, n);
    return n;
  }
  size_t out = 0;
  const unsigned char *end = src + n;
  while (cr) {
    size_t k = (size_t)(cr - src);
    memcpy(dst + out, src, k);
    out += k;
    src = cr + 1;
    cr = (const unsigned char *)memchr(src, '\r', (size_t)(end - src));
  }
  memcpy(dst + out, src, (size_t)(end - src));
  return out + (size_t)(end - src);
}

}  // namespace

size_t InReadLine(InFile *f, unsigned char *dst, size_t room, InStatus *status) {
  // Most lines lie whole in the block and end in LF or CR LF.
  if (f->beg < f->end) {
    const unsigned char *p = f->buf + f->beg;
    size_t avail = f->end - f->beg;
    const unsigned char *q = FindLineEnd(p, avail < room + 1 ? avail : room + 1);
    if (q) {
      size_t n = (size_t)(q - p);
      size_t taken = *q == '\n' ? n + 1 : (n + 1 < avail && q[1] == '\n' ? n + 2 : 0);
      if (taken) {
        memcpy(dst, p, n);
        f->beg += taken;
        f->pos += (long long)taken;
        *status = IN_LINE;
        return n;
      }
    }
  }
  size_t got = 0;
  for (;;) {
    while (f->beg < f->end && f->buf[f->beg] == '\r') {
      ++f->beg;
      ++f->pos;
    }
    if (f->beg == f->end) {
      InStatus s = Refill(f);
      if (s != IN_LINE) {
        if (s == IN_ERROR) errno = f->err;
        *status = s;
        return got;
      }
      continue;
    }
    if (got == room) {
      *status = IN_FULL;
      return got;
    }
    const unsigned char *p = f->buf + f->beg;
    size_t avail = f->end - f->beg;
    size_t take = avail < room - got ? avail : room - got;
    const unsigned char *lf = (const unsigned char *)memchr(p, '\n', take);
    size_t n = lf ? (size_t)(lf - p) : take;
    got += CopyText(dst + got, p, n);
    f->beg += n;
    f->pos += (long long)n;
    if (lf) {
      ++f->beg;
      ++f->pos;
      *status = IN_LINE;
      return got;
    }
  }
}

long long InTell(const InFile *f) { return f->pos; }
long long InLength(const InFile *f) { return f->size; }
bool InError(const InFile *f) { return f->error; }
bool InIsNamed(const InFile *f, const char *name, size_t len) {
  struct stat in, other;
  if (memchr(name, 0, len)) return false;
  if (fstat(f->fd, &in) != 0 || stat(name, &other) != 0) return false;
  return in.st_dev == other.st_dev && in.st_ino == other.st_ino;
}

bool SameIgnoringCase(const char *a, size_t alen, const char *b, size_t blen) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  if (alen != blen) return false;
  for (size_t i = 0; i < alen; ++i)
    if (lower((unsigned char)a[i]) != lower((unsigned char)b[i])) return false;
  return true;
}
void InSetIdle(InFile *f, int (*idle)(void)) { f->idle = idle; }
