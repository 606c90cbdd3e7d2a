// A typed record's fault told: the message and the end of the run, with
// the records before it written. at is where the record begins in the
// input; NUMBER_OF_INPUT_REC numbers it.
#pragma once

#include <cstddef>

#include "extract/typed.h"

namespace qrn {

// A number field that holds no number: its first `have` bytes in hex.
[[noreturn]] void TellBad(int field, const unsigned char *bytes, size_t have, long long at, long long start);
// A count field whose number its table does not take.
[[noreturn]] void TellBadCount(const TypedTally &t);
// A typed record shorter than its records are.
[[noreturn]] void TellShort(size_t len, long long at);
// A descriptor word or length field that cannot be, where the input stands:
// the record after those counted.
[[noreturn]] void TellBadFrame();
// The fault a block's tally kept, told at the block's turn.
[[noreturn]] void TellFault(const TypedTally &t);

}  // namespace qrn
