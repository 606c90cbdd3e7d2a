// The output file against a file system that is slow to empty a file, that
// cannot empty it, or that takes no room ahead of the writes. A program of
// its own, since it stands in for the system's ftruncate, fallocate and
// write.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include "platform/outfile.h"

namespace {

// What the stand-ins do to descriptors above 2, and what they saw.
std::atomic<int> empty_delay_ms{0};
std::atomic<int> empty_error{0};
std::atomic<int> room_error{0};
std::atomic<bool> room_kept_on_error{false};  // the failing call takes its room all the same, as ext4 may
std::atomic<bool> emptying{false};  // a call that empties a file is under way
std::atomic<int> writes_while_emptying{0};
std::atomic<int> writes_to_files{0};
std::atomic<int> emptyings_done{0};
std::atomic<size_t> most_a_write{0};  // what a write to a file takes at most; 0: all

}  // namespace

extern "C" int ftruncate64(int fd, off_t length) {
  using Real = int (*)(int, off_t);
  static Real real = (Real)dlsym(RTLD_NEXT, "ftruncate64");
  if (fd <= 2 || length != 0) return real(fd, length);
  emptying = true;
  if (empty_delay_ms > 0) usleep((useconds_t)empty_delay_ms * 1000);
  int r = -1;
  if (empty_error != 0)
    errno = empty_error;
  else
    r = real(fd, 0);
  ++emptyings_done;
  emptying = false;
  return r;
}
extern "C" int ftruncate(int fd, off_t length) { return ftruncate64(fd, length); }

extern "C" int fallocate64(int fd, int mode, off_t offset, off_t len) {
  using Real = int (*)(int, int, off_t, off_t);
  static Real real = (Real)dlsym(RTLD_NEXT, "fallocate64");
  if (fd > 2 && room_error != 0) {
    if (room_kept_on_error) real(fd, mode, offset, len);
    errno = room_error;
    return -1;
  }
  return real(fd, mode, offset, len);
}
extern "C" int fallocate(int fd, int mode, off_t offset, off_t len) { return fallocate64(fd, mode, offset, len); }

namespace {

ssize_t RealWrite(int fd, const void *p, size_t n) {
  using Real = ssize_t (*)(int, const void *, size_t);
  static Real real = (Real)dlsym(RTLD_NEXT, "write");
  return real(fd, p, n);
}

void SawWrite(int fd) {
  if (fd <= 2) return;
  ++writes_to_files;
  if (emptying) ++writes_while_emptying;
}

}  // namespace

extern "C" ssize_t write(int fd, const void *p, size_t n) {
  SawWrite(fd);
  const size_t most = most_a_write;
  if (fd > 2 && most > 0 && n > most) n = most;
  return RealWrite(fd, p, n);
}

// A file system that takes a little at a time takes the first bytes of
// the first buffer only.
extern "C" ssize_t writev(int fd, const struct iovec *iov, int count) {
  using Real = ssize_t (*)(int, const struct iovec *, int);
  static Real real = (Real)dlsym(RTLD_NEXT, "writev");
  SawWrite(fd);
  if (fd <= 2 || most_a_write == 0 || count == 0) return real(fd, iov, count);
  const size_t most = most_a_write;
  size_t n = iov[0].iov_len < most ? iov[0].iov_len : most;
  return RealWrite(fd, iov[0].iov_base, n);
}

namespace {

struct TempFile {
  std::string path;
  explicit TempFile(const std::string &bytes) {
    char name[] = "/tmp/outfile-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    for (size_t at = 0; at < bytes.size();) {
      ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
      if (n <= 0) break;
      at += (size_t)n;
    }
    close(fd);
    path = name;
  }
  ~TempFile() { unlink(path.c_str()); }
  std::string Read() const {
    std::string s;
    int fd = open(path.c_str(), O_RDONLY);
    char buf[65536];
    ssize_t n;
    while (fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0) s.append(buf, (size_t)n);
    if (fd >= 0) close(fd);
    return s;
  }
};

void Reset() {
  empty_delay_ms = 0;
  empty_error = 0;
  room_error = 0;
  room_kept_on_error = false;
  writes_while_emptying = 0;
  writes_to_files = 0;
  emptyings_done = 0;
  most_a_write = 0;
}

plat::OutFile *Claimed(const TempFile &t) {
  plat::OutFile *f = plat::OutNew();
  EXPECT_NE(f, nullptr);
  EXPECT_TRUE(plat::OutOpen(f, t.path.data(), t.path.size()));
  EXPECT_TRUE(plat::OutClaim(f));
  plat::OutLineEnd(f, true);
  return f;
}

// A line of f's own, then a block of lines built aside, as the writer of
// the threads writes them; what they come to in the file.
std::string WriteLineAndBlock(plat::OutFile *f, bool *ok) {
  std::string want;
  *ok = plat::OutLine(f, (const unsigned char *)"first", 5);
  want += "first\n";
  plat::OutFile *block = plat::OutNewBlock(f);
  for (int i = 0; i < 1000; ++i) {
    std::string line = "line " + std::to_string(i);
    unsigned char *to = plat::OutReserve(block, line.size());
    memcpy(to, line.data(), line.size());
    plat::OutEnd(block, line.size());
    want += line + "\n";
  }
  *ok = plat::OutWriteBlock(f, block) && *ok;
  plat::OutClose(block);
  return want;
}

const std::string kOld(16 << 20, 'o');  // an old output large enough to be emptied aside

TEST(OutFile, NothingIsWrittenBeforeTheOldBytesAreGone) {
  for (const std::string &old : {kOld, std::string("old bytes\n")}) {
    TempFile t(old);
    Reset();
    empty_delay_ms = 200;
    plat::OutFile *f = Claimed(t);
    // A large file is still being emptied when the claim returns; a small
    // one is empty by then.
    EXPECT_EQ(emptyings_done.load(), old.size() < 100 ? 1 : 0) << old.size();
    bool ok = false;
    const std::string want = WriteLineAndBlock(f, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(plat::OutClose(f));
    EXPECT_EQ(emptyings_done.load(), 1);
    EXPECT_GT(writes_to_files.load(), 0);
    EXPECT_EQ(writes_while_emptying.load(), 0);
    EXPECT_TRUE(t.Read() == want) << old.size();
  }
}

// A file that is closed, as at an interrupt, before anything was written
// to it: the close waits for the emptying, and the file is empty.
TEST(OutFile, AClosedRunLeavesTheFileEmpty) {
  Reset();
  TempFile t(kOld);
  empty_delay_ms = 100;
  plat::OutFile *f = Claimed(t);
  EXPECT_TRUE(plat::OutClose(f));
  EXPECT_EQ(emptyings_done.load(), 1);
  EXPECT_EQ(t.Read(), "");
}

TEST(OutFile, AFileThatCannotBeEmptiedIsLeftAsItWas) {
  for (int err : {EIO, EPERM}) {
    TempFile t(kOld);
    Reset();
    empty_error = err;
    empty_delay_ms = 50;
    plat::OutFile *f = Claimed(t);
    bool ok = true;
    WriteLineAndBlock(f, &ok);
    EXPECT_FALSE(ok);
    errno = 0;
    EXPECT_FALSE(plat::OutFlush(f));
    EXPECT_EQ(errno, err);
    EXPECT_TRUE(plat::OutNotEmptied(f));
    EXPECT_FALSE(plat::OutClose(f));
    EXPECT_EQ(writes_to_files.load(), 0);
    EXPECT_TRUE(t.Read() == kOld);
  }
}

// Room that cannot be taken ahead changes nothing of what is written.
TEST(OutFile, WritesGoOnWithoutRoomAhead) {
  for (int err : {ENOSPC, EOPNOTSUPP, EFBIG}) {
    Reset();
    TempFile t("old bytes\n");
    room_error = err;
    plat::OutFile *f = Claimed(t);
    std::string want;
    bool ok = true;
    for (int i = 0; i < 200000; ++i) {
      std::string line = "record " + std::to_string(i);
      ok = plat::OutLine(f, (const unsigned char *)line.data(), line.size()) && ok;
      want += line + "\n";
    }
    EXPECT_TRUE(ok);
    EXPECT_TRUE(plat::OutClose(f));
    EXPECT_TRUE(t.Read() == want) << err;
  }
}

bool TakesRoomPastTheEnd() {
  TempFile t("");
  int fd = open(t.path.c_str(), O_WRONLY);
  struct stat st = {};
  bool takes = fd >= 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 1 << 20) == 0 && fstat(fd, &st) == 0 &&
               st.st_blocks * 512 >= (1 << 20);
  if (fd >= 0) close(fd);
  return takes;
}

// A step of room that fails for want of space may have taken some of it:
// what lies past the end is given back at the close all the same, also
// when the file grew past the room that was taken before.
TEST(OutFile, RoomOfAFailedStepIsGivenBack) {
  Reset();
  if (!TakesRoomPastTheEnd()) GTEST_SKIP() << "the file system takes no room past a file's end";
  TempFile t("old bytes\n");
  room_error = ENOSPC;
  room_kept_on_error = true;
  plat::OutFile *f = Claimed(t);
  std::string want;
  bool ok = true;
  for (int i = 0; i < 120000; ++i) {
    std::string line = "record " + std::to_string(i);
    ok = plat::OutLine(f, (const unsigned char *)line.data(), line.size()) && ok;
    want += line + "\n";
  }
  EXPECT_TRUE(ok);
  EXPECT_TRUE(plat::OutClose(f));
  EXPECT_TRUE(t.Read() == want);
  struct stat st = {};
  ASSERT_EQ(stat(t.path.c_str(), &st), 0);
  EXPECT_LE((long long)st.st_blocks * 512, (st.st_size + 4095) / 4096 * 4096 + 4096) << st.st_size << " bytes";
}

// Blocks of lines, n of them, each of its own lengths; what they hold.
std::vector<plat::OutFile *> Blocks(const plat::OutFile *like, int n, std::string *want) {
  std::vector<plat::OutFile *> blocks;
  for (int b = 0; b < n; ++b) {
    plat::OutFile *block = plat::OutNewBlock(like);
    // The second has no lines: a piece may hold no record.
    for (int i = 0; b != 1 && i < 3000 + 997 * b; ++i) {
      std::string line = std::to_string(b) + "." + std::to_string(i) + std::string((size_t)(i % 50), '-');
      unsigned char *to = plat::OutReserve(block, line.size());
      memcpy(to, line.data(), line.size());
      plat::OutEnd(block, line.size());
      *want += line + "\n";
    }
    blocks.push_back(block);
  }
  return blocks;
}

// Blocks written together come out whole and in order, also where the
// file system takes a little at a time, and after the file's own line;
// each block is empty afterwards, ready for its next records.
TEST(OutFile, GatheredBlocksComeOutInOrder) {
  for (size_t most : {(size_t)0, (size_t)1000, (size_t)65536}) {
    TempFile t(kOld);
    Reset();
    empty_delay_ms = 20;
    most_a_write = most;
    plat::OutFile *f = Claimed(t);
    std::string want = "first\n";
    ASSERT_TRUE(plat::OutLine(f, (const unsigned char *)"first", 5));
    for (int n : {1, 2, 5, (int)plat::kMostGathered}) {
      std::vector<plat::OutFile *> blocks = Blocks(f, n, &want);
      EXPECT_TRUE(plat::OutWriteBlocks(f, blocks.data(), blocks.size())) << most << " " << n;
      for (plat::OutFile *b : blocks) {
        EXPECT_EQ(plat::OutHeld(b), 0u);
        plat::OutClose(b);
      }
    }
    EXPECT_TRUE(plat::OutClose(f));
    EXPECT_EQ(writes_while_emptying.load(), 0);
    EXPECT_TRUE(t.Read() == want) << most;
  }
}

// A write that fails part way fails the gathered write, once, with its
// cause; nothing more is written after it.
TEST(OutFile, AFailedGatheredWriteIsToldWithItsCause) {
  plat::OutFile *f = plat::OutNew();
  ASSERT_TRUE(plat::OutOpen(f, "/dev/full", 9));
  ASSERT_TRUE(plat::OutClaim(f));
  std::string want;
  std::vector<plat::OutFile *> blocks = Blocks(f, 3, &want);
  errno = 0;
  EXPECT_FALSE(plat::OutWriteBlocks(f, blocks.data(), blocks.size()));
  EXPECT_EQ(errno, ENOSPC);
  for (plat::OutFile *b : blocks) {
    EXPECT_EQ(plat::OutHeld(b), 0u);
    plat::OutClose(b);
  }
  EXPECT_FALSE(plat::OutFlush(f));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(plat::OutClose(f));
}

}  // namespace
