// What the framers in records/ share: the byte source and each other's
// boundary rules.
#pragma once

#include <cstddef>

#include "platform/source.h"
#include "records/records.h"

namespace records {

// The byte source the framers are built on.
using plat::Consume;
using plat::FillBlock;
using plat::InFile;
using plat::InMode;
using plat::InOffset;
using plat::InSeekBytes;
using plat::InStatus;
using plat::ReadAt;
using plat::Refill;
using plat::kStreaming;

// Refill, and of text the block cut at a Ctrl-Z; every framer reads by it.
bool Fill(InFile *f, InStatus *status);

// lines.cpp
const unsigned char *CtrlZIn(const InFile *f, const unsigned char *p, size_t n);
bool CutAtCtrlZ(InFile *f, size_t from);
void SeeCtrlZ(InFile *f);
size_t LastLineEnd(const unsigned char *buf, size_t first, size_t idx);
size_t ReadLine(InFile *f, unsigned char *dst, size_t room, bool cut, InStatus *status);
// fixed.cpp
bool TakeOfRecord(InFile *f, unsigned char *dst, size_t room, bool cut, size_t *got, bool *skipped);
size_t ReadRecord(InFile *f, unsigned char *dst, size_t room, bool cut, InStatus *status);
// words.cpp: descriptor words and length fields, walked from record to record
inline bool Walked(const InFile *f) {
  return f->mode == InMode::kRdw || f->mode == InMode::kRdwBlocked || f->mode == InMode::kLengthField;
}
size_t ReadDescribed(InFile *f, unsigned char *dst, size_t room, bool cut, InStatus *status);
size_t TakeWalked(InFile *f, unsigned char **block, size_t room, long long *at, InStatus *status);
// ranges.cpp
bool SkipBeforeRange(InFile *f, InStatus *status);
size_t LastBoundary(const InFile *f, size_t n);

}  // namespace records
