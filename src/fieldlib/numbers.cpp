/*
 * Refuses every number: length 0 and kBad, whatever the arguments.
 */
#include "fieldlib/numbers.h"

namespace fld {

NumResult DecodeNumber(const NumSpec &, const unsigned char *, size_t, char *, size_t *len) {
  *len = 0;
  return NumResult::kBad;
}

}  // namespace fld
