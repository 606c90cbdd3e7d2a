// The output forms: each is a policy (plain.h, quoted.h, csv.h) telling how
// its fields are dressed, and one row of Forms below. A new form is one
// new policy and its row.
#pragma once

#include <cstddef>
#include <string>

#include "extract/room.h"

namespace extract {

// Where a header goes: put takes bytes to the output; cut tells how many
// of a name's n bytes to show so that no character of the output's reader
// is cut, at most most.
struct HeaderSink {
  void (*put)(const void *p, size_t n);
  size_t (*cut)(const char *s, size_t n, size_t most);
};

template <class... F>
struct FormList {};

struct Plain;
struct Quoted;
struct Csv;
struct JsonLines;
using Forms = FormList<Plain, Quoted, Csv, JsonLines>;

// Target::Make<F>() for the policy F of the form; the last row stands
// for any form the rows before did not take.
template <class Target, class F, class... More>
auto ChooseForm(qrn::Form form, FormList<F, More...>) {
  if constexpr (sizeof...(More) == 0) {
    (void)form;
    return Target::template Make<F>();
  } else {
    if (form == F::kForm) return Target::template Make<F>();
    return ChooseForm<Target>(form, FormList<More...>{});
  }
}

}  // namespace extract
