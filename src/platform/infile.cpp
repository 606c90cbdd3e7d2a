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

namespace {

const size_t BLOCK = 1 << 20;

int Lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

bool SameIgnoringCase(const char *a, const char *b) {
  for (; *a && *b; ++a, ++b)
    if (Lower((unsigned char)*a) != Lower((unsigned char)*b)) return false;
  return *a == *b;
}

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
    if (SameIgnoringCase(e->d_name, base.c_str())) {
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

// Wait, paced by the idle hook, until a read will not block.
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
    if (r < 0) {
      if (errno != EINTR) return true;  // the read will say what is wrong
      if (ProcInterrupted()) return false;
      continue;
    }
    wait = f->idle();
    if (wait < 0) return true;
  }
}

InStatus Refill(InFile *f) {
  if (f->done) return f->error ? IN_ERROR : IN_END;
  if (f->idle && !Idle(f)) return IN_INTR;
  for (;;) {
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
int InFd(const InFile *f) { return f->fd; }
void InSetIdle(InFile *f, int (*idle)(void)) { f->idle = idle; }
