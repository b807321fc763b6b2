// The quality check's reading of a RINEX observation file: every band the
// header lists for a system is kept (Galileo E1, E5a, E5b, E5 and E6 alike),
// where a conversion record has three slots (bands 1, 2 and 5) and an epoch
// whose satellites sent only other bands would be lost.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "conversion/qc.h"
#include "core/records.h"
#include "core/status.h"

namespace morvex::conversion {

class QcRinexObservations {
 public:
  // Reads `file` from its start (a file that cannot be rewound reads as no
  // observation file); the file stays its owner's.
  explicit QcRinexObservations(std::FILE* file);
  ~QcRinexObservations();
  QcRinexObservations(const QcRinexObservations&) = delete;
  QcRinexObservations& operator=(const QcRinexObservations&) = delete;

  // Reads the header; false when the file is no RINEX observation file.
  bool ReadHeader();
  // Band digit of each slot per system of core::SYSTEM_ORDER, for
  // QcInputs::bandsBySystem: each system's bands with a code or a phase, the
  // band of its common signal first.
  const std::array<std::array<char, QC_MAX_BANDS>, 6>& bands() const;
  // The next epoch holding observations (events and slip records are read
  // over; a satellite line that does not parse ends its epoch). False at
  // the end of the file.
  bool Next(core::GnssTime* time, std::vector<QcObservation>* observations);
  // Why the reading stopped short: a damaged or cut compressed file.
  const core::Status& status() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace morvex::conversion
