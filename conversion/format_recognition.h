// Recognition of an input's format by its first bytes, for files whose name
// names no format: NovAtel's own tools call their logs ".gps", ".dat" or
// ".log", and archives rename files freely. The name still decides wherever
// its last three characters name a format (ClassifyPath).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace morvex::conversion {

// How far into a file the recognition looks: receivers start logging with a
// few frames of other messages, which this covers many times over.
constexpr std::size_t RECOGNITION_BYTES = 64 * 1024;

// The format index (core::FORMAT_*) the bytes hold (the first
// RECOGNITION_BYTES of them): a RINEX or Compact RINEX header line, or the
// magic number of gzip or Unix compress, first gives FORMAT_RINEX; otherwise
// the earliest of an intact NovAtel frame (sync, header and CRC), an intact
// Hemisphere "$BIN" message (length, checksum and CR LF) or three Trimble
// packets in a row (STX, length, ETX; the checksum is not one every receiver
// keeps). FORMAT_RINEX, for the RINEX reader to judge, when none of them is
// found.
int RecognizeFormat(std::span<const std::uint8_t> head);

// RecognizeFormat of the first RECOGNITION_BYTES of the file; FORMAT_RINEX
// when it cannot be read (the RINEX reader then reports why). Call it only
// for regular files: it reads.
int RecognizeFileFormat(const std::filesystem::path& path);

}  // namespace morvex::conversion
