// The user's choices that shape the RINEX output of one file. Every listed file
// owns a copy; a conversion reads and writes only the copy it is given.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/records.h"

namespace morvex::core {

constexpr int MAX_OBS_TYPES = 32;

// Beyond these a position or an antenna offset or height is no measurement:
// the command line refuses such values, and values read from a file are
// ignored like values that are not finite (they would overflow header fields).
constexpr double MAX_POSITION_M = 1e8;
constexpr double MAX_ANTENNA_OFFSET_M = 1e4;
constexpr int SIGNAL_ROW_LENGTH = 64;

struct ConversionSettings {
  int headerTextsOn = 0;
  std::string versionText = "2.10";
  std::string runBy = "KVL";
  std::string observer;
  std::string agency;
  std::string comment1;
  std::string comment2;
  std::string markerName;
  std::string receiverNumber;
  std::string receiverType;
  std::string receiverVersion;
  std::string antennaNumber;
  std::string antennaType;
  std::string excludedSatellites;
  std::string optionsText;
  std::string debugLevel;
  double approxX = 0, approxY = 0, approxZ = 0;
  float deltaH = 0, deltaE = 0, deltaN = 0;
  int obsKinds = 15;       // 1 C, 2 L, 4 D, 8 S
  int outputSystems = 37;  // GPS, GLONASS, BeiDou
  int frequencies = 3;     // 1 L1, 2 L2, 4 L5, 8 L6, 16 L7, 32 L8
  // Per system in SYSTEM_ORDER: '1' allows, '0' forbids code number c at c - 1.
  std::array<std::array<char, SIGNAL_ROW_LENGTH>, 6> SignalEnableRows = AllEnabled();
  // Observation types per system in SYSTEM_ORDER, each at most 3 characters.
  std::array<std::array<std::array<char, 4>, MAX_OBS_TYPES>, 6> ObsTypeLists{};
  std::array<int, 6> ObsTypeCounts{};

  // Names and compression of the output files. The defaults write the short
  // names ("base0815.13O") as plain text.
  bool longFileNames = false;  // RINEX 3: "SSSSMRCCC_R_YYYYDDDHHMM_PPU_FRU_MO.rnx"
  std::string countryCode;     // ISO 3166 alpha-3 of the long names; empty: "XXX"
  bool compactRinex = false;   // the observation file as Compact RINEX (Hatanaka)
  bool gzipOutput = false;     // every file gzipped (".gz")
  // A quality check of the observation file in the same pass: NAME.qc.json
  // and NAME.qc.html beside it.
  bool qualityCheck = false;
  // Epochs written to the observation file: those whose GPS time is a whole
  // multiple of decimationInterval seconds (0: every epoch), from windowStart
  // on and before windowEnd (GPS time; an empty bound leaves that side open).
  double decimationInterval = 0;
  std::optional<GnssTime> windowStart;
  std::optional<GnssTime> windowEnd;

  bool operator==(const ConversionSettings&) const = default;

  static std::array<std::array<char, SIGNAL_ROW_LENGTH>, 6> AllEnabled() {
    std::array<std::array<char, SIGNAL_ROW_LENGTH>, 6> rows{};
    for (auto& row : rows) row.fill('1');
    return rows;
  }
};

// Resets the fields that have defaults; the other texts stay as they are.
void SetDefaultSettings(ConversionSettings& settings);
// Field-by-field copy of every field.
void CopySettings(ConversionSettings& destination, const ConversionSettings& source);

}  // namespace morvex::core
