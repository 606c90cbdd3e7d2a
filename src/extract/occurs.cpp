#include "extract/occurs.h"

#include <cstdlib>
#include <cstring>

#include "decode/digits.h"
#include "decode/numbers.h"

namespace extract {

namespace {

// A thread's room for one record's places, made for one installation of
// the tables: the fields before the first that can move are set once.
struct Room {
  qrn::FieldEntry *table = nullptr;
  qrn::Presence *presence = nullptr;
  int *bad_count = nullptr;
  qrn::RecordPlaces places{};
  int rows = 0;
  unsigned long long stamp = 0;
  constexpr Room() = default;
  Room(const Room &) = delete;
  Room &operator=(const Room &) = delete;
  ~Room() { Free(); }
  void Free() {
    free(table);
    free(presence);
    free(bad_count);
    table = nullptr;
    presence = nullptr;
    bad_count = nullptr;
    stamp = 0;
  }
};
thread_local Room room;

bool MakeRoom(const Plan &plan) {
  if (room.table && room.stamp == plan.occurs->stamp && room.rows == plan.rows) return true;
  room.Free();
  const size_t rows = plan.rows > 0 ? (size_t)plan.rows : 1;
  room.table = (qrn::FieldEntry *)malloc(rows * sizeof(qrn::FieldEntry));
  room.presence = (qrn::Presence *)malloc(rows * sizeof(qrn::Presence));
  room.bad_count = (int *)malloc(rows * sizeof(int));
  if (!room.table || !room.presence || !room.bad_count) {
    room.Free();
    return false;
  }
  memcpy(room.table, plan.table, (size_t)plan.rows * sizeof(qrn::FieldEntry));
  memset(room.presence, 0, (size_t)plan.rows * sizeof(qrn::Presence));
  room.rows = plan.rows;
  room.stamp = plan.occurs->stamp;
  return true;
}

// Items hold items at most 49 levels deep.
constexpr int kDepth = 64;

struct Walk {
  const qrn::Occurs &o;
  const Plan &plan;
  const unsigned char *rec;
  size_t len;
  int bases[kDepth];  // the first field of the occurrence in hand at each depth
  int lost_from = -1;  // shift: no field from here on can be placed
};

void Mark(Walk &w, int from, int n, long long delta, qrn::Presence p) {
  int end = from + n;
  if (from < w.o.fixed) from = w.o.fixed;
  // A field missing has no place, and under max every field keeps the
  // place the table gives it, as the room was made.
  if (w.plan.shift && p == qrn::Presence::kThere)
    for (int f = from; f < end; ++f) room.table[f].START_OFFSET = w.plan.table[f].START_OFFSET + delta;
  memset(room.presence + (from < end ? from : end), (int)p, from < end ? (size_t)(end - from) : 0);
}

constexpr long long kUnknown = -1;

// The number of occurrences the count field gives; kUnknown when it gives
// none a table takes (then told as bad data: by its cell, or marked here).
long long Count(Walk &w, int node) {
  const qrn::OccursNode &n = w.o.nodes[(size_t)node];
  const int field = (n.count_depth < 0 ? 0 : w.bases[n.count_depth]) + n.count;
  const qrn::FieldEntry &e = room.table[field];
  const unsigned long long start = (unsigned long long)e.START_OFFSET, size = (unsigned long long)e.FIELD_LENGTH;
  if (start >= w.len) return 0;  // the record ends before it, and so before its table
  if (start + size > w.len) return kUnknown;  // cut short: bad, and told so by its cell
  char text[decode::kNumberRoom];
  size_t tn = 0;
  decode::NumResult r = decode::DecodeNumber(w.plan.types[field].num, w.rec + start, (size_t)size, text, &tn);
  if (r == decode::NumResult::kBad) return kUnknown;  // told by its cell
  unsigned long long v = 0;
  const char *stop = nullptr;
  bool taken = r == decode::NumResult::kOk && tn > 0 && text[0] != '-' &&
               decode::ParseDecimal(text, text + tn, n.times, &v, &stop) == decode::Decimal::kOk && stop == text + tn &&
               v >= n.least;
  if (taken) return (long long)v;
  room.presence[field] = qrn::Presence::kBadCount;
  room.bad_count[field] = node;
  return kUnknown;
}

long long Nodes(Walk &w, uint32_t from, uint32_t to, int depth, int base, long long delta);

// The occurrences of an item that varies: the bytes they take less than
// declared.
long long Item(Walk &w, uint32_t node, int depth, int base, long long delta) {
  const qrn::OccursNode &n = w.o.nodes[node];
  const int first = base + n.first;
  long long have = n.counted ? Count(w, (int)node) : n.times;
  if (have == kUnknown) {
    if (w.plan.shift) {
      w.lost_from = first;  // nothing after can be placed
      return 0;
    }
    have = 0;
  }
  long long less = 0;
  // Occurrences that hold nothing that varies all move by as much.
  const bool plain = n.child == n.end || (n.end - n.child == 1 && !w.o.nodes[n.child].item);
  if (plain) Mark(w, first, (int)have * n.fields, delta, qrn::Presence::kThere);
  for (long long k = plain ? have : 0; k < have; ++k) {
    const int at = first + (int)k * n.fields;
    w.bases[depth] = at;
    less += Nodes(w, n.child, n.end, depth + 1, at, delta - less);
    if (w.lost_from >= 0) return less;
  }
  Mark(w, first + (int)have * n.fields, (int)(n.times - have) * n.fields, 0, qrn::Presence::kMissing);
  return less + ((long long)n.times - have) * n.size;
}

// One occurrence's nodes, from delta bytes before where the table puts them.
long long Nodes(Walk &w, uint32_t from, uint32_t to, int depth, int base, long long delta) {
  long long less = 0;
  for (uint32_t i = from; i < to && w.lost_from < 0; ++i) {
    const qrn::OccursNode &n = w.o.nodes[i];
    if (n.item)
      less += Item(w, i, depth, base, delta - less);
    else
      Mark(w, base + n.first, n.fields, delta - less, qrn::Presence::kThere);
  }
  return less;
}

}  // namespace

const qrn::RecordPlaces *PlaceFields(const Plan &plan, const unsigned char *rec, size_t len) {
  if (!MakeRoom(plan)) return nullptr;
  const qrn::Occurs &o = *plan.occurs;
  for (int f : o.counts) room.presence[f] = qrn::Presence::kThere;
  Walk w{o, plan, rec, len, {}, -1};
  Nodes(w, 0, o.top_end, 0, 0, 0);
  if (w.lost_from >= 0) Mark(w, w.lost_from, plan.rows - w.lost_from, 0, qrn::Presence::kMissing);
  room.places = {room.table, room.presence, room.bad_count};
  qrn::record_places = &room.places;
  return &room.places;
}

}  // namespace extract
