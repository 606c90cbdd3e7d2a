// The fields of a record whose tables a count in the record counts: where
// each stands in this record, and whether it is there at all.
#pragma once

#include <cstddef>

#include "extract/plan.h"
#include "extract/typed.h"
#include "quarnel/quarnel.h"

namespace extract {

// Places the record's fields by its counts, in room this thread keeps for
// them, and makes them record_places; nullptr for want of that room.
const qrn::RecordPlaces *PlaceFields(const Plan &plan, const unsigned char *rec, size_t len);

// The places of a record told apart by its segment field: nullptr for one
// of no segment asked for, counted in this thread's tally.
const qrn::RecordPlaces *SegmentPlaces(const Plan &plan, const unsigned char *rec, size_t len);

// Back to the fields as TABLE places them, once the record is built.
inline void LeaveFields() { qrn::record_places = nullptr; }

}  // namespace extract
