// Pieces of a file read by position when the disk fails part way: the
// records kept are those a reading from the start writes before it fails.
// A program of its own, since it stands in for the system's pread.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "records/getline.h"
#include "platform/infile.h"

// A disk that fails from one offset on: reads stop short before it, and a
// read that starts at it fails, as a bad sector does.
static long long fail_from = -1;

extern "C" ssize_t pread64(int fd, void *buf, size_t n, off_t off) {
  using Real = ssize_t (*)(int, void *, size_t, off_t);
  static Real real = (Real)dlsym(RTLD_NEXT, "pread64");
  if (fail_from >= 0 && fd > 2) {
    if (off >= fail_from) {
      errno = EIO;
      return -1;
    }
    if (off + (long long)n > fail_from) n = (size_t)(fail_from - off);
  }
  return real(fd, buf, n, off);
}
extern "C" ssize_t pread(int fd, void *buf, size_t n, off_t off) { return pread64(fd, buf, n, off); }

namespace {

using plat::InMode;
using plat::InStatus;

constexpr long long kPiece = 65536;
constexpr size_t kRoom = 2 * kPiece + 1;

struct Read {
  InStatus status;
  std::string bytes;
  long long at;
};

// The second record on, read as one piece from where the first ended, with
// the disk failing from fail_at on (-1: never).
Read PieceAfterFirst(const std::string &path, InMode mode, unsigned long long reclen, long long fail_at) {
  plat::InFile *f = plat::InNew(mode, reclen);
  EXPECT_TRUE(plat::InOpen(f, path.data(), path.size(), false));
  // A small first read, so that a Ctrl-Z in the piece is not met by it.
  EXPECT_TRUE(records::InUseBlocks(f, 4096));
  EXPECT_TRUE(records::InFirstRead(f));
  unsigned char *rec = (unsigned char *)malloc(3);
  size_t size = 2, len = 0;
  records::Got got;
  rec = records::getline(rec, &size, f, 1 << 20, &len, &got);
  EXPECT_EQ(got, records::Got::kLine);
  EXPECT_TRUE(records::InSplit(f, kRoom));
  long long from = plat::InTell(f);
  std::vector<unsigned char> buf(kRoom);
  records::InPiece p;
  fail_from = fail_at;
  records::InReadPiece(f, from, from + kPiece, buf.data(), kRoom, &p);
  fail_from = -1;
  free(rec);
  plat::InClose(f);
  return {p.status, std::string((const char *)buf.data() + p.first, p.len), p.at};
}

std::string WriteFile(const std::string &bytes) {
  char path[] = "/tmp/pieces-XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
  close(fd);
  return path;
}

// Lines of varied lengths after a first one; a Ctrl-Z at z if asked.
std::string Lines(size_t z = std::string::npos) {
  std::string in = "FIRST\r\n";
  while (in.size() < 3 * kPiece) in += "line " + std::to_string(in.size() * 7919 % 100003) + "\r\n";
  if (z != std::string::npos) in[z] = '\x1a';
  return in;
}

TEST(Pieces, AFailedReadKeepsWhatReadingThroughWrites) {
  const std::string in = Lines();
  const std::string path = WriteFile(in);
  const long long first = (long long)in.find('\n') + 1;
  // The last line that begins in the piece ends at the first line feed
  // from the piece's last byte on.
  const long long end = (long long)in.find('\n', (size_t)(first + kPiece - 1)) + 1;
  const Read whole = PieceAfterFirst(path, InMode::kText, 0, -1);
  ASSERT_EQ(whole.status, InStatus::kLine);
  ASSERT_EQ(whole.at + (long long)whole.bytes.size(), end);
  const struct {
    long long fail_at;
    bool complete;  // the piece's records all end before the failure
  } kCases[] = {
      {first + 1, false},  {first + 1000, false}, {first + kPiece / 2, false}, {first + kPiece - 3, false},
      {end - 1, false},    {end, true},           {end + 5000, true},
  };
  for (const auto &c : kCases) {
    Read r = PieceAfterFirst(path, InMode::kText, 0, c.fail_at);
    if (c.complete) {
      EXPECT_EQ(r.status, whole.status) << c.fail_at;
      EXPECT_EQ(r.bytes, whole.bytes) << c.fail_at;
      continue;
    }
    size_t lines_end = in.rfind('\n', (size_t)c.fail_at - 1) + 1;  // the lines read before the failure
    EXPECT_EQ(r.status, InStatus::kError) << c.fail_at;
    EXPECT_EQ(r.at, first) << c.fail_at;
    EXPECT_EQ(r.bytes, in.substr((size_t)first, lines_end - (size_t)first)) << c.fail_at;
  }
  unlink(path.c_str());
}

// A Ctrl-Z read before the failure ends the input, as it ends a reading
// from the start: no error, and the line it cuts is the last record.
TEST(Pieces, ACtrlZBeforeAFailedReadEndsTheInput) {
  const size_t z = 20000;
  const std::string in = Lines(z);
  const std::string path = WriteFile(in);
  const long long first = (long long)in.find('\n') + 1;
  Read r = PieceAfterFirst(path, InMode::kText, 0, (long long)in.find('\n', z));
  EXPECT_EQ(r.status, InStatus::kEnd);
  EXPECT_EQ(r.bytes, in.substr((size_t)first, z + 1 - (size_t)first));
  unlink(path.c_str());
}

TEST(Pieces, AFailedReadKeepsTheFixedRecordsWholeBeforeIt) {
  const unsigned long long n = 37;
  std::string in;
  for (size_t i = 0; in.size() < 3 * kPiece; ++i) in += (char)('a' + i % 26);
  const std::string path = WriteFile(in);
  for (long long fail_at : {(long long)n, 1000LL, 37LL * 100, 40000LL}) {
    Read r = PieceAfterFirst(path, InMode::kRecord, n, fail_at);
    size_t kept = (size_t)(fail_at - (long long)n) / n * n;
    EXPECT_EQ(r.status, InStatus::kError) << fail_at;
    EXPECT_EQ(r.bytes, in.substr(n, kept)) << fail_at;
  }
  unlink(path.c_str());
}

}  // namespace
