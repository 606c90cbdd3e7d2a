// Plain models of the reader's and the extraction's rules, written apart
// from the program's code, for the fuzz targets to compare against.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

// The lines a text file gives: the input ends at the first Ctrl-Z, carriage
// returns vanish, and empty lines are skipped.
inline std::vector<std::string> ModelLines(std::string bytes) {
  size_t z = bytes.find('\x1a');
  if (z != std::string::npos) bytes.resize(z);
  std::string text;
  for (char c : bytes)
    if (c != '\r') text += c;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t lf = text.find('\n', start);
    if (lf == std::string::npos) lf = text.size();
    if (lf > start) lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

// A file holding bytes, by a name the program can open.
class MemFile {
 public:
  explicit MemFile(const std::string &bytes = "") {
    fd_ = memfd_create("fuzz", 0);
    if (fd_ < 0) abort();
    if (!bytes.empty() && write(fd_, bytes.data(), bytes.size()) != (ssize_t)bytes.size()) abort();
    name_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemFile() { close(fd_); }
  const std::string &name() const { return name_; }
  std::string bytes() const {
    std::string s;
    char buf[65536];
    ssize_t n;
    for (off_t at = 0; (n = pread(fd_, buf, sizeof buf, at)) > 0; at += n) s.append(buf, (size_t)n);
    return s;
  }

 private:
  int fd_;
  std::string name_;
};

#define CHECK(cond)                                                   \
  do {                                                                \
    if (!(cond)) {                                                    \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      abort();                                                        \
    }                                                                 \
  } while (0)
