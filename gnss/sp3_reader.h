// Reader of SP3-c and SP3-d precise orbit files: the position and clock
// records of each epoch become one peph_t of NavSet::peph, in GPS time.
//
// Bad or absent values are stored as 0, the mark of "no value": a position
// with any coordinate written as 0.000000, a clock written as 999999.999999,
// a field the line does not hold whole. A clock written as 0.000000 is a
// value. A file must end with its EOF line; one that does not is cut and is
// refused.
// Velocity and correlation records are read over. Each file read gets its own
// record index, so that clocks are never interpolated across two files.
#pragma once

#include <string>
#include <string_view>

#include "core/status.h"
#include "gnss/navset.h"

namespace morvex::gnss {

// Reads one file and merges its epochs into nav->peph, which stays in
// ascending time order; an epoch already present keeps its values and gains
// those of satellites it lacked. On error nav is unchanged.
core::Status ReadSp3File(const std::string& path, NavSet* nav);

// The same for the text of a file; `name` stands for it in messages.
core::Status ReadSp3Text(std::string_view text, const std::string& name, NavSet* nav);

}  // namespace morvex::gnss
