/*
 * Compares one reference identity with variants of itself and checks what SameFile makes of them.
 * Equal device and inode are enough, even if size and time differ; under another device the inode,
 * size, seconds and nanoseconds must all agree.
 */
#include <gtest/gtest.h>

#include "platform/calls.h"

using plat::FileId;
using plat::SameFile;

namespace {

// Sets known, which the default FileId() in the table's last case goes without; that one must not
// match.
FileId Id(unsigned long long dev, unsigned long long ino, long long size, long long sec, long long nsec) {
  FileId id;
  id.dev = dev;
  id.ino = ino;
  id.size = size;
  id.mtime_sec = sec;
  id.mtime_nsec = nsec;
  id.known = true;
  return id;
}

// One file under two devices (an overlay and its upper layer) shows the
// same inode number, size and time of change; two files rarely do.
TEST(SameFile, ByDeviceAndInodeOrByInodeSizeAndTime) {
  const FileId a = Id(1, 77, 300, 1700000000, 123456789);
  struct {
    const char *what;
    FileId b;
    bool same;
  } cases[] = {
      {"itself", a, true},
      {"same device and inode, changed since", Id(1, 77, 301, 1700000001, 0), true},
      {"another device, all else equal", Id(2, 77, 300, 1700000000, 123456789), true},
      {"another device, another inode", Id(2, 78, 300, 1700000000, 123456789), false},
      {"another device, another size", Id(2, 77, 299, 1700000000, 123456789), false},
      {"another device, another second", Id(2, 77, 300, 1700000001, 123456789), false},
      {"another device, another nanosecond", Id(2, 77, 300, 1700000000, 123456788), false},
      {"same device, another inode", Id(1, 78, 300, 1700000000, 123456789), false},
      {"not known", FileId(), false},
  };
  // Both orders are tried, since the answer may not depend on which file comes first.
  for (auto &c : cases) {
    EXPECT_EQ(SameFile(a, c.b), c.same) << c.what;
    EXPECT_EQ(SameFile(c.b, a), c.same) << c.what;
  }
}

}  // namespace
