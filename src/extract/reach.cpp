#include "extract/reach.h"

#include <cstring>
#include <vector>

#include "extract/plan.h"
#include "platform/linescan.h"
#include "platform/simd.h"
#include "quarnel/quarnel.h"

namespace extract {

namespace {

// No field past this is looked at once a record: its record has each field
// looked at by itself.
constexpr long long kReachMost = 4096;

// A record that ends before a piece does is read from its last bytes, so
// that nothing past it is read; the pieces after that one begin past it.
#if defined(QUARNEL_SSE2)
struct Lanes16Of {
  plat::Lanes16 quote, comma, cr, lf;
};
inline unsigned Hits16(const unsigned char *p, const Lanes16Of &sp) {
  plat::Lanes16 v = plat::Load16(p);
  plat::Lanes16 quote_or_comma = plat::Or16(plat::Same16(v, sp.quote), plat::Same16(v, sp.comma));
  plat::Lanes16 line_end = plat::Or16(plat::Same16(v, sp.cr), plat::Same16(v, sp.lf));
  return plat::Mask16(plat::Or16(quote_or_comma, line_end));
}

bool NoneIn16(const QuoteReach &reach, const unsigned char *rec, size_t len) {
  constexpr size_t kWidth = 16;
  if (len < kWidth) return false;
  const Lanes16Of sp{plat::Load16(reach.lanes[0]), plat::Load16(reach.lanes[1]), plat::Load16(reach.lanes[2]),
                     plat::Load16(reach.lanes[3])};
  const ReachPiece *piece = reach.pieces, *const end = piece + reach.n;
  unsigned hits = 0;
  if (len >= reach.end) {
    for (; piece < end; ++piece) hits |= Hits16(rec + piece->at, sp) & piece->own;
    return hits == 0;
  }
  for (; piece < end && piece->at + kWidth <= len; ++piece) hits |= Hits16(rec + piece->at, sp) & piece->own;
  if (piece < end && piece->at < len)
    hits |= (Hits16(rec + len - kWidth, sp) >> (piece->at + kWidth - len)) & piece->own;
  return hits == 0;
}
#endif

#if defined(QUARNEL_AVX2)
struct Lanes32Of {
  plat::Lanes32 quote, comma, cr, lf;
};
QUARNEL_TARGET_AVX2 inline unsigned Hits32(const unsigned char *p, const Lanes32Of &sp) {
  plat::Lanes32 v = plat::Load32(p);
  plat::Lanes32 quote_or_comma = plat::Or32(plat::Same32(v, sp.quote), plat::Same32(v, sp.comma));
  plat::Lanes32 line_end = plat::Or32(plat::Same32(v, sp.cr), plat::Same32(v, sp.lf));
  return plat::Mask32(plat::Or32(quote_or_comma, line_end));
}

QUARNEL_TARGET_AVX2 bool NoneIn32(const QuoteReach &reach, const unsigned char *rec, size_t len) {
  constexpr size_t kWidth = 32;
  if (len < kWidth) return false;
  const Lanes32Of sp{plat::Load32(reach.lanes[0]), plat::Load32(reach.lanes[1]), plat::Load32(reach.lanes[2]),
                     plat::Load32(reach.lanes[3])};
  const ReachPiece *piece = reach.pieces, *const end = piece + reach.n;
  unsigned hits = 0;
  if (len >= reach.end) {
    for (; piece < end; ++piece) hits |= Hits32(rec + piece->at, sp) & piece->own;
    return hits == 0;
  }
  for (; piece < end && piece->at + kWidth <= len; ++piece) hits |= Hits32(rec + piece->at, sp) & piece->own;
  if (piece < end && piece->at < len)
    hits |= (Hits32(rec + len - kWidth, sp) >> (piece->at + kWidth - len)) & piece->own;
  return hits == 0;
}
#endif

// The look of the width the line scanner takes: the one place that asks
// what the processor runs, and a test that takes a narrower one takes it
// here too.
QuoteLook LookInUse(size_t &width) {
  switch (plat::ScannerInUse()) {
#if defined(QUARNEL_AVX2)
    case plat::Scanner::kAvx2:
      width = 32;
      return NoneIn32;
#endif
#if defined(QUARNEL_SSE2)
    case plat::Scanner::kSse2:
      width = 16;
      return NoneIn16;
#endif
    default:
      return nullptr;
  }
}

// Each piece begins at the first byte a field takes that no piece before
// holds; none goes past the furthest byte, where most records reach, so
// that they take the look of whole pieces, and the last may overlap the
// one before for it.
std::vector<ReachPiece> PiecesOf(const std::vector<bool> &taken, size_t width) {
  size_t furthest = 0;
  for (size_t at = 0; at < (size_t)kReachMost; ++at)
    if (taken[at]) furthest = at + 1;
  std::vector<ReachPiece> pieces;
  for (size_t from = 0; from < furthest;) {
    if (!taken[from]) {
      ++from;
      continue;
    }
    const size_t at = furthest >= width && from + width > furthest ? furthest - width : from;
    ReachPiece piece{(unsigned)at, 0};
    for (size_t i = 0; i < width; ++i)
      if (taken[at + i]) piece.own |= 1u << i;
    pieces.push_back(piece);
    from = at + width;
  }
  return pieces;
}

// The same reach made again is kept where it is: a plan made before still
// reads it.
std::vector<ReachPiece> reach_pieces;
QuoteReach reach;

}  // namespace

const QuoteReach *MakeReach(const job::Job &job, const Special &special) {
  if (job.form != qrn::Form::kCsv || !special.one_each) return nullptr;
  if (job.typed && (!qrn::OCCURS.nodes.empty() || qrn::SEGMENT_AT >= 0)) return nullptr;
  size_t width = 0;
  const QuoteLook look = LookInUse(width);
  if (!look) return nullptr;
  std::vector<bool> taken((size_t)kReachMost + width);
  for (int field = 0; field < qrn::TABLE_REC; ++field) {
    if (job.typed && qrn::FIELD_TYPE[field].number) continue;
    long long from, to;
    DeclaredSpan(qrn::TABLE[field], from, to);
    if (to > kReachMost) return nullptr;
    for (long long at = from; at < to; ++at) taken[(size_t)at] = true;
  }
  std::vector<ReachPiece> pieces = PiecesOf(taken, width);
  if (pieces.empty()) return nullptr;
  QuoteReach made{nullptr, pieces.size(), pieces.back().at + width, look, {}};
  for (int c = 0; c < 4; ++c) memset(made.lanes[c], special.b[c], sizeof made.lanes[c]);
  bool same = made.n == reach.n && made.end == reach.end && made.none == reach.none &&
              memcmp(made.lanes, reach.lanes, sizeof made.lanes) == 0;
  for (size_t i = 0; same && i < pieces.size(); ++i)
    same = pieces[i].at == reach_pieces[i].at && pieces[i].own == reach_pieces[i].own;
  if (!same) {
    reach_pieces.swap(pieces);
    made.pieces = reach_pieces.data();
    reach = made;
  }
  return &reach;
}

}  // namespace extract
