// The epochs of a RINEX observation file: which satellites of a record are
// written, the epoch line, and one value per observation type of the header,
// each taken from the frequency slot that carries it.
//
// The type lists and the signal rows do not change within a file, so the
// writer first turns them into an ObservationLayout (per system and type: the
// kind of value and the set of stored code numbers that may deliver it); each
// epoch then costs one table lookup per slot.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/records.h"
#include "core/settings.h"
#include "rinex/text_writer.h"

namespace morvex::rinex {

// The most an epoch can take: the epoch line with any seconds value, 64
// satellites of 32 types, line ends included, and the characters a run of
// fields may overwrite past its end.
constexpr std::size_t MAX_EPOCH_BYTES = 48 * 1024;

// Satellite identifier of a satellite number: system letter and the number
// within the system, "G 5" in RINEX 2 and "G05" in RINEX 3 (QZSS PRN 193 is
// J01, SBAS PRN 120 S20). False, and `text` untouched, for a number of no
// system.
bool SatelliteIdText(int sat, bool rinex3, std::array<char, 4>& text);

// The slot 0..2 of a satellite entry that carries observation type `type`
// for `system`, or -1. `row` is the system's signal row ('0' forbids the code
// number at position c - 1).
int FindSignalSlot(double version, const std::uint8_t (&codes)[3], std::span<const char, 64> row,
                   std::string_view type, int system);

// One phase field: "%14.3f" (blank when 0, beyond +-1e9 or not finite), then
// the loss-of-lock digit and a blank, or two blanks.
char* PutPhaseField(char* out, double value, int lli);

struct ObservationLayout {
  struct System {
    int count = 0;
    // Per type: where slot 0's value of its kind (C P L D S) is kept.
    std::array<std::uint8_t, core::MAX_OBS_TYPES> firstSource{};
    std::array<std::uint32_t, 64> typesOfCode{};  // bit j: code number c delivers type j
  };
  double version = 0;
  bool rinex3 = false;
  // Observation fields eight at a time (where the processor can); the
  // characters are the same either way.
  bool wideFields = false;
  int outputSystems = 0;
  std::array<System, 6> systems{};  // SYSTEM_ORDER
  // Per satellite number: its system's index, or -1 when the satellite is not
  // written (not an output system, no identifier, or no types), and its
  // identifier.
  struct Satellite {
    std::int8_t system_index = -1;
    std::array<char, 3> id{};
  };
  std::array<Satellite, 256> satellites{};
};

ObservationLayout BuildObservationLayout(const core::ConversionSettings& settings, double version);

// The same for an epoch whose entries in use lie elsewhere (at most
// MAX_EPOCH_SATELLITES of them).
char* FormatObservationEpoch(char* out, const core::Obs_Epoch& epoch,
                             std::span<const core::ObsEntry> entries,
                             const ObservationLayout& layout);
// Formats one epoch at `out` (room for MAX_EPOCH_BYTES) and returns its end.
char* FormatObservationEpoch(char* out, const core::Obs_Data& record,
                             const ObservationLayout& layout);

void WriteObservationEpoch(TextWriter& out, const core::Obs_Data& record,
                           const ObservationLayout& layout);

}  // namespace morvex::rinex
