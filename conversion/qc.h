// Quality check of one observation file, measured while its epochs pass by
// once: time span and gaps, observations and arcs, completeness above an
// elevation mask from the broadcast orbits, cycle slips (loss of lock,
// geometry-free, Melbourne-Wuebbena, code minus phase), code multipath MP_i,
// signal strength, receiver clock jumps and the position.
//
// Memory is bounded: per satellite and signal a few running sums; what the
// plots need is kept decimated (one point per satellite every
// QcOptions::plotStep_s) and capped. Satellite positions are computed every
// QcOptions::orbitStep_s and interpolated in between.
//
// One QualityCheck belongs to one file and one thread: Observe every epoch
// in time order, then Finish once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/records.h"
#include "gnss/navset.h"

namespace morvex::conversion {

struct QcOptions {
  // A pause between two epochs longer than this many nominal intervals is a
  // gap; it also ends every arc.
  double gapIntervals = 10.0;
  double elevationMask_deg = 10.0;
  // Satellite positions are computed on this grid and interpolated.
  double orbitStep_s = 30.0;
  // Geometry-free slip: a step off the line through the last two values
  // larger than this plus the rate times the time since the last
  // observation (the ionosphere does not move on a straight line).
  double geometryFreeStep_m = 0.05;
  double geometryFreeRate_m_per_s = 0.0015;
  // Melbourne-Wuebbena slip: a value this far from the arc's running mean,
  // in wide-lane cycles, and at least this many of its running deviations.
  double wideLaneStep_cycles = 2.0;
  double wideLaneSigmas = 5.0;
  // One-frequency slip: code minus phase this far off the line through its
  // last two values.
  double codeMinusPhaseStep_m = 10.0;
  // Multipath arcs shorter than this are not used: their mean is no datum.
  int minArcPoints = 10;
  // Plot points: one per satellite per this many seconds, at most maxPlotPoints.
  double plotStep_s = 60.0;
  std::size_t maxPlotPoints = 60000;
  // A satellite in its steady state (the same two bands with code and
  // phase, no loss of lock, no slip) takes a shorter way through the check
  // with the same result; off only to compare the two.
  bool steadyShortcut = true;
};

// Bands one satellite can carry into the check: a RINEX file may list up to
// six for a system (Galileo E1, E5a, E5b, E5, E6).
constexpr int QC_MAX_BANDS = 6;

// One satellite's observations of one epoch, by the band slots of its system
// (QcInputs::bandsBySystem; the conversion record's three slots otherwise).
struct QcObservation {
  std::uint8_t sat = 0;
  std::array<std::uint8_t, QC_MAX_BANDS> snr{};
  std::array<std::uint8_t, QC_MAX_BANDS> lli{};
  std::array<std::uint8_t, QC_MAX_BANDS> codeNumber{};  // core::ObsCodeTable; 0: none
  std::array<double, QC_MAX_BANDS> phase{};             // cycles, sign of RINEX; 0: none
  std::array<double, QC_MAX_BANDS> code{};              // m; 0: none
};

// What the check knows of a file before its first epoch.
struct QcInputs {
  std::string fileName;
  // Broadcast ephemerides for elevations; null or empty: no elevations.
  const gnss::NavSet* nav = nullptr;
  // Receiver position for elevations (ECEF, m); zeros: unknown.
  double position[3] = {};
  // The position the file's header states (ECEF, m); zeros: none.
  double headerPosition[3] = {};
  // Nominal spacing of the epochs (s); 0: taken from the epochs.
  double interval_s = 0;
  // Records decoded from raw data keep phases with the sign opposite to
  // RINEX; records read from RINEX keep the file's sign and put bands 1, 2
  // and 5 in slots 0, 1, 2.
  bool readFromRinex = false;
  // GLONASS frequency channel per slot - 1 when known (else -128); the
  // navigation data's channels are used where this leaves one unknown.
  std::array<int, core::LastPrn(core::SYS_GLONASS)> glonassChannel{};
  // Band digit of each slot per system (core::SYSTEM_ORDER), '\0' past the
  // last, for epochs given as QcObservation from a RINEX file's own types. A
  // system without any: the conversion record's slots.
  std::array<std::array<char, QC_MAX_BANDS>, 6> bandsBySystem{};
  QcInputs() { glonassChannel.fill(-128); }
};

// Signal strength and multipath per elevation bin of 5 degrees.
constexpr int QC_ELEVATION_BINS = 18;
constexpr double QC_ELEVATION_BIN_DEG = 5.0;

struct QcGap {
  core::GnssTime from;  // last epoch before the gap
  core::GnssTime to;    // first epoch after it
  double seconds = 0;
};

struct QcClockJump {
  core::GnssTime time;
  double milliseconds = 0;
};

// Figures of one signal (a system's band) of the file.
struct QcSignalFigures {
  char system = '?';
  std::string band;             // "L1", "E5a", "B1I", ...
  int slot = 0;                 // in QcSatelliteFigures' per-slot figures of its system
  long observations = 0;        // epochs with its code or phase
  long expectedAboveMask = -1;  // -1: unknown (no orbits or no position)
  long presentAboveMask = 0;
  double snrMean_dbhz = 0;  // 0: no signal strength
  long snrCount = 0;
  std::array<double, QC_ELEVATION_BINS> snrByElevation{};  // 0: none in the bin
  double multipathRms_m = -1;  // -1: no multipath (one frequency, no arc)
  long multipathPoints = 0;
  std::array<double, QC_ELEVATION_BINS> multipathByElevation{};  // -1: none
};

struct QcSatelliteFigures {
  std::string id;  // "G05"
  int bands = 0;   // slots of its system; the per-slot figures hold as many
  std::array<long, QC_MAX_BANDS> observations{};
  int arcs = 0;
  long epochs = 0;
  int slips = 0;  // epochs with a slip of any kind
  int slipsLli = 0;
  int slipsGeometryFree = 0;
  int slipsWideLane = 0;
  int slipsCodePhase = 0;
  std::array<double, QC_MAX_BANDS> multipathRms_m{-1, -1, -1, -1, -1, -1};
};

// Decimated points for the plots.
struct QcPoint {
  float t_s = 0;  // since the first epoch
  float azimuth_deg = 0;
  float elevation_deg = -90;  // -90: unknown
  std::uint8_t sat = 0;
  std::array<std::uint8_t, QC_MAX_BANDS> snr{};
  std::array<float, QC_MAX_BANDS> multipath_m{};  // mean of its arc removed; NaN: none
};
struct QcSlipMark {
  double t_s = 0;
  float azimuth_deg = 0;
  float elevation_deg = -90;
  std::uint8_t sat = 0;
};
struct QcArc {
  std::uint8_t sat = 0;
  float from_s = 0;
  float to_s = 0;
};

struct QcReport {
  std::string fileName;
  bool hasEpochs = false;
  core::GnssTime first;
  core::GnssTime last;
  double interval_s = 0;
  long epochsExpected = 0;
  long epochsPresent = 0;
  double completeness_pct = 0;  // epochs present of those expected
  double gapThreshold_s = 0;
  std::vector<QcGap> gaps;
  double elevationMask_deg = 0;
  // Observations above the mask present against expected, over the first
  // band of each system with orbits; -1 when unknown.
  double completenessAboveMask_pct = -1;
  long observations = 0;  // satellite epochs
  int slips = 0;
  long observationsPerSlip = 0;  // 0: no slip
  double mp1Rms_m = -1;          // first band of every system; -1: none
  double mp2Rms_m = -1;          // second band
  std::vector<QcClockJump> clockJumps;
  std::vector<QcSignalFigures> bands;  // per system and band ("signals" is a Qt macro)
  std::vector<QcSatelliteFigures> satellites;
  // Position: the header's against one computed from the observations.
  bool hasHeaderPosition = false;
  double headerPosition[3] = {};
  bool hasComputedPosition = false;
  double computedPosition[3] = {};
  double positionDifference_m[3] = {};  // computed - header, east north up
  // Plots.
  std::vector<QcPoint> points;
  std::vector<QcSlipMark> slipMarks;
  std::vector<QcArc> arcs;
};

// Frequency (Hz) of a record's slot: by the system, the code the slot holds
// (its band digit) and how the record was made; GLONASS FDMA bands from the
// channel. 0 when unknown. `band` receives the band's name.
double SlotFrequency(int system, int slot, int code, bool read_from_rinex, int glonass_channel,
                     std::string* band = nullptr);
// Frequency (Hz) of a RINEX band digit of a system ('1' ... '9'); 0 when
// unknown. BeiDou's '2' is B1I and '1' B1C.
double BandFrequency(int system, char digit, int glonass_channel, std::string* band = nullptr);

class QualityCheck {
 public:
  QualityCheck(const QcInputs& inputs, const QcOptions& options = {});
  ~QualityCheck();
  QualityCheck(const QualityCheck&) = delete;
  QualityCheck& operator=(const QualityCheck&) = delete;

  // The next epoch of the file (later than the one before; others are passed over).
  void Observe(const core::Obs_Epoch& epoch, std::span<const core::ObsEntry> entries);
  void Observe(const core::Obs_Data& record);
  // An epoch with every band of its satellites (QcInputs::bandsBySystem).
  void Observe(core::GnssTime time, std::span<const QcObservation> observations);
  // Ends the open arcs and gives the figures.
  QcReport Finish();

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace morvex::conversion
