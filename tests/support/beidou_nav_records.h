// BeiDou records of a RINEX 3 navigation file, read by the tests themselves
// (the project's navigation reader passes over BeiDou records). Each record
// keeps the epoch line as the file shows it, so that a test can compare the
// navigation file Morvex writes with the broadcast one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/records.h"

namespace morvex::testing {

struct BeidouNavRecord {
  int prn = 0;
  // "C06 2020 06 25 00 00 00": identifier and epoch (BeiDou time) as written.
  std::string epoch_text;
  // The record as the conversion context keeps BeiDou ephemerides: sat the
  // PRN, toc, toe and t_trans in GPS time (BeiDou time + 14 s), week, toe_sow
  // and toc_sow on the GPS week.
  core::eph_t eph;
};

// Every BeiDou record of the file, in file order; empty when the file cannot
// be read.
std::vector<BeidouNavRecord> ReadBeidouNavRecords(const std::filesystem::path& path);

}  // namespace morvex::testing
