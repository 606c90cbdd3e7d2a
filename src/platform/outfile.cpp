#include "platform/outfile.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Records gather in one buffer. For a regular file a second buffer lets a
// writer thread hand the full one to the kernel while the next fills, so
// copying into the page cache costs no time of the run's own; a pipe or a
// device is written in line, so that nothing can block where a signal could
// not reach it.

namespace {
const size_t BLOCK = 1 << 20;
}

struct OutFile {
  int fd;
  bool regular;
  unsigned char *buf;  // the buffer being filled
  size_t len;

  std::mutex mu;
  std::condition_variable cv;
  std::thread writer;
  unsigned char *spare;    // the other buffer, free when not pending
  unsigned char *pending;  // handed to the writer, not yet written
  size_t pending_len;
  bool stop;
  bool failed;  // a write failed: nothing more is written
  int err;
};

namespace {

bool WriteAll(int fd, const unsigned char *p, size_t n, int *err) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return false;
    }
    if (w == 0) {
      *err = ENOSPC;
      return false;
    }
    p += w;
    n -= (size_t)w;
  }
  return true;
}

void Writer(OutFile *f) {
  std::unique_lock<std::mutex> lock(f->mu);
  for (;;) {
    f->cv.wait(lock, [f] { return f->pending || f->stop; });
    if (!f->pending) return;
    unsigned char *p = f->pending;
    size_t n = f->pending_len;
    bool failed = f->failed;
    lock.unlock();
    int err = 0;
    bool ok = failed || WriteAll(f->fd, p, n, &err);
    lock.lock();
    if (!ok) {
      f->failed = true;
      f->err = err;
    }
    f->spare = p;
    f->pending = nullptr;
    f->cv.notify_all();
  }
}

void StartWriter(OutFile *f) {
  // Signals belong to the main thread, where they interrupt what waits.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  f->writer = std::thread(Writer, f);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Waits until the writer has nothing in hand.
void Settle(OutFile *f, std::unique_lock<std::mutex> &lock) {
  f->cv.wait(lock, [f] { return !f->pending; });
}

bool Drain(OutFile *f) {
  size_t n = f->len;
  f->len = 0;
  if (!f->regular) {
    if (f->failed) {
      errno = f->err;
      return false;
    }
    if (!WriteAll(f->fd, f->buf, n, &f->err)) {
      f->failed = true;
      errno = f->err;
      return false;
    }
    return true;
  }
  if (!f->spare && !f->pending) {
    f->spare = (unsigned char *)malloc(BLOCK);
    if (!f->spare) {  // no second buffer: write in line
      f->regular = false;
      f->len = n;
      return Drain(f);
    }
    StartWriter(f);
  }
  std::unique_lock<std::mutex> lock(f->mu);
  Settle(f, lock);
  if (f->failed) {
    errno = f->err;
    return false;
  }
  if (n > 0) {
    f->pending = f->buf;
    f->pending_len = n;
    f->buf = f->spare;
    f->spare = nullptr;
    f->cv.notify_all();
  }
  return true;
}

// Everything handed over is written, or has failed.
bool Wait(OutFile *f) {
  if (!f->writer.joinable()) return !f->failed;
  std::unique_lock<std::mutex> lock(f->mu);
  Settle(f, lock);
  return !f->failed;
}

bool Put(OutFile *f, const unsigned char *p, size_t n) {
  while (n > BLOCK - f->len) {
    size_t k = BLOCK - f->len;
    memcpy(f->buf + f->len, p, k);
    f->len += k;
    p += k;
    n -= k;
    if (!Drain(f)) return false;
  }
  memcpy(f->buf + f->len, p, n);
  f->len += n;
  return true;
}

const unsigned char CRLF[2] = {'\r', '\n'};

}  // namespace

OutFile *OutOpen(const char *name, size_t len) {
  if (memchr(name, 0, len)) {
    errno = EINVAL;
    return nullptr;
  }
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  unsigned char *buf = (unsigned char *)malloc(BLOCK);
  OutFile *f = buf ? new (std::nothrow) OutFile() : nullptr;
  if (!f) {
    free(buf);
    close(fd);
    errno = ENOMEM;
    return nullptr;
  }
  f->fd = fd;
  f->regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  f->buf = buf;
  return f;
}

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

bool OutFlush(OutFile *f) {
  if (!Drain(f) || !Wait(f)) {
    errno = f->err;
    return false;
  }
  return true;
}

bool OutClose(OutFile *f) {
  bool ok = OutFlush(f);
  int err = errno;
  if (f->writer.joinable()) {
    {
      std::lock_guard<std::mutex> lock(f->mu);
      f->stop = true;
      f->cv.notify_all();
    }
    f->writer.join();
  }
  if (close(f->fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  free(f->buf);
  free(f->spare);
  delete f;
  errno = err;
  return ok;
}
