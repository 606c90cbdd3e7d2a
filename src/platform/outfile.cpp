#include "platform/outfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/process.h"

namespace {
const size_t BLOCK = OUT_ROOM + 2;
}

struct OutFile {
  int fd;
  bool failed;  // a write failed: nothing more is written
  int err;
  unsigned char *buf;
  size_t len;
};

OutFile *OutOpen(const char *name, size_t len) {
  if (memchr(name, 0, len)) {
    errno = EINVAL;
    return nullptr;
  }
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  OutFile *f = (OutFile *)calloc(1, sizeof(OutFile));
  unsigned char *buf = (unsigned char *)malloc(BLOCK);
  if (!f || !buf) {
    free(f);
    free(buf);
    close(fd);
    errno = ENOMEM;
    return nullptr;
  }
  f->fd = fd;
  f->buf = buf;
  return f;
}

namespace {

bool Fail(OutFile *f) {
  f->failed = true;
  f->err = errno;
  return false;
}

bool WriteAll(OutFile *f, const unsigned char *p, size_t n) { return WriteFully(f->fd, p, n) || Fail(f); }

bool Drain(OutFile *f) {
  if (f->failed) {
    errno = f->err;
    return false;
  }
  size_t n = f->len;
  f->len = 0;
  return WriteAll(f, f->buf, n);
}

bool Put(OutFile *f, const unsigned char *p, size_t n) {
  if (n > BLOCK - f->len) {
    if (!Drain(f)) return false;
    if (n > BLOCK) return WriteAll(f, p, n);
  }
  memcpy(f->buf + f->len, p, n);
  f->len += n;
  return true;
}

const unsigned char CRLF[2] = {'\r', '\n'};

}  // namespace

bool OutLine(OutFile *f, const unsigned char *p, size_t n) {
  if (n + 2 <= BLOCK - f->len) {
    unsigned char *d = f->buf + f->len;
    memcpy(d, p, n);
    d[n] = '\r';
    d[n + 1] = '\n';
    f->len += n + 2;
    return true;
  }
  return Put(f, p, n) && Put(f, CRLF, 2);
}

unsigned char *OutReserve(OutFile *f, size_t n) {
  if (n + 2 > BLOCK - f->len && !Drain(f)) return nullptr;
  return f->buf + f->len;
}

void OutEnd(OutFile *f, size_t len) {
  unsigned char *d = f->buf + f->len;
  d[len] = '\r';
  d[len + 1] = '\n';
  f->len += len + 2;
}

bool OutFlush(OutFile *f) { return Drain(f); }

bool OutClose(OutFile *f) {
  bool ok = Drain(f);
  int err = errno;
  if (close(f->fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  free(f->buf);
  free(f);
  errno = err;
  return ok;
}
