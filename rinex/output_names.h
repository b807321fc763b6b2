// The names of the RINEX files of one input.
//
// Short names (the default): the input's name up to its last "." and the
// two-digit year with "O" (observation), "N", "G", "C" (navigation); "D"
// instead of "O" for Compact RINEX; ".gz" behind any gzipped file.
//
// Long names (RINEX 3 with `longFileNames`), the convention of the RINEX 3.02
// to 3.05 documents (section 4 of RINEX 3.04):
//   observation  SSSSMRCCC_R_YYYYDDDHHMM_PPU_FRU_xO.rnx (".crx" compact)
//   navigation   SSSSMRCCC_R_YYYYDDDHHMM_PPU_xN.rnx
// with the nine-character station name, data source R (receiver), the first
// epoch written (GPS time, day of year, to the minute), the file period, the
// observation interval, and x the system letter of a single-system file or M.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/records.h"
#include "core/settings.h"

namespace morvex::rinex {

struct OutputNames {
  std::filesystem::path observation;
  std::filesystem::path navigation;  // RINEX 3: the mixed file
  std::filesystem::path glonass;     // RINEX 2 only
  std::filesystem::path beidou;      // RINEX 2 only
};

// What the names are made of.
struct NamingFacts {
  std::filesystem::path folder;  // where the files go
  std::filesystem::path input;   // the input file
  double version = 0;
  std::string marker;       // the MARKER NAME of the header; empty: the input's name
  core::Obs_Epoch first{};  // first and last epoch written
  core::Obs_Epoch last{};
  double interval = 0;  // the header's INTERVAL; 0 unknown
};

OutputNames NameOutputFiles(const core::ConversionSettings& settings, const NamingFacts& facts);

// "SSSSMRCCC": a marker name that already is such a name (four letters or
// digits, two digits, three letters) is taken whole; otherwise its first four
// letters and digits, upper-cased (padded with "X"), monument and receiver
// "00". `country` (three letters) replaces CCC; empty gives "XXX" unless the
// marker name carries one.
std::string LongNameStation(std::string_view marker, std::string_view country);

// File period of a data span in seconds, rounded up: quarter hours below an
// hour ("15M", "30M", "45M"), whole hours below a day ("01H" ... "23H"),
// whole days beyond ("01D", "02D" ...), "00U" past 99 days.
std::string LongNamePeriod(double span_s);

// Observation interval: "01S", "30S", "05M", "10Z" (10 Hz), "01C" (100 Hz);
// "00U" when it is not known.
std::string LongNameFrequency(double interval_s);

// A valid country code for the long names: three ASCII letters.
bool ValidCountryCode(std::string_view code);

}  // namespace morvex::rinex
