// A Compact RINEX (Hatanaka) decoder for the tests only: it turns the compact
// text back into RINEX, so that a test can compare Morvex's compressed output
// with its plain output. Written from the same format description as the
// encoder (rinex/compact_rinex.h), but reads it from the other side: it
// follows the arc markers ("3&") and the whole/difference epoch lines it
// finds, and checks every structure it relies on. As the reference
// decompressor CRX2RNX does, it keeps nothing of a satellite across a whole
// epoch line or an epoch without it: such a satellite must start every arc
// again and, in Compact RINEX 3.0, give all its flags. The encoder's output
// is held against the reference tools themselves by the golden files of
// tests/data/compact_golden.
//
// The RINEX it restores has Morvex's layout, which the compact form does not
// keep: CR LF line ends; RINEX 3 epoch lines 56 columns wide (blanks where
// the clock offset would stand); observation fields of 16 columns written out
// to the last type (RINEX 2: five to a line); RINEX 2 satellite lists of
// twelve to a line, continued after 32 blanks.
#pragma once

#include <string>
#include <string_view>

namespace morvex::testing {

// The RINEX text of a Compact RINEX 1.0 or 3.0 file; empty with *error set
// when the compact text breaks the format.
std::string DecodeCompactRinex(std::string_view compact, std::string* error);

}  // namespace morvex::testing
