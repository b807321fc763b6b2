#include "conversion/qc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "gnss/ephemeris.h"
#include "gnss/models.h"
#include "gnss/spp.h"
#include "gnss/time.h"

namespace morvex::conversion {

using core::GnssTime;

namespace {

constexpr double SPEED_OF_LIGHT_M_S = 299792458.0;
constexpr double MILLISECOND_M = SPEED_OF_LIGHT_M_S * 1e-3;
constexpr double PI = 3.14159265358979323846;
constexpr double RAD_TO_DEG = 180.0 / PI;
constexpr double NO_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr int SYSTEMS = static_cast<int>(core::SYSTEM_ORDER.size());
constexpr int SLOTS = QC_MAX_BANDS;
// Slots of the conversion record.
constexpr int RECORD_SLOTS = 3;

// A clock jump moves code minus phase of every satellite by the same whole
// number of milliseconds; what is left beside it is code noise and the
// ionosphere's change, far below this.
constexpr double CLOCK_JUMP_TOLERANCE_M = 1000.0;
// Epochs positioned for the position check: one per this many seconds.
constexpr double POSITION_STEP_S = 300.0;
constexpr std::size_t MAX_POSITION_FIXES = 600;
constexpr double POSITION_ERROR_FACTOR = 1000.0;
// Runs of equal epoch spacings kept for the gap list (each is a change of
// spacing: a regular file has one).
constexpr std::size_t MAX_SPACING_RUNS = 200000;
constexpr std::size_t MAX_ARCS = 20000;
constexpr std::size_t MAX_SLIP_MARKS = 20000;
// Spacings are compared to the millisecond.
constexpr double SPACING_RESOLUTION_S = 1e-3;
// Epoch spans beyond this are damage, not a file: no completeness is counted over them.
constexpr double MAX_SPAN_S = 40.0 * 86400.0;

// Carrier frequencies, Hz (IS-GPS-200, IS-GPS-705, Galileo OS SIS ICD,
// BeiDou ICDs, GLONASS ICD 3.3.1.4 for the FDMA bands: base + k * step).
constexpr double F_L1 = 1575.42e6;
constexpr double F_L2 = 1227.60e6;
constexpr double F_L5 = 1176.45e6;
constexpr double F_E6 = 1278.75e6;
constexpr double F_E5B = 1207.14e6;
constexpr double F_E5 = 1191.795e6;
constexpr double F_B1I = 1561.098e6;
constexpr double F_B3I = 1268.52e6;
constexpr double F_G1 = 1602.0e6, F_G1_STEP = 0.5625e6;
constexpr double F_G2 = 1246.0e6, F_G2_STEP = 0.4375e6;
constexpr double F_G3 = 1202.025e6;
constexpr double F_G1A = 1600.995e6;
constexpr double F_G2A = 1248.06e6;

double Seconds(GnssTime t) { return static_cast<double>(t.time) + t.sec; }

GnssTime TimeOfSeconds(double s) {
  GnssTime t;
  t.time = static_cast<std::int64_t>(std::floor(s));
  t.sec = s - static_cast<double>(t.time);
  return t;
}

std::string SatelliteId(int sat) {
  char text[8];
  std::snprintf(text, sizeof text, "%c%02d", core::SystemLetter(core::SatelliteSystem(sat)),
                core::SatelliteIdNumber(sat) % 100);
  return text;
}

int ElevationBin(double elevation_deg) {
  if (!(elevation_deg >= 0)) return -1;
  const int bin = static_cast<int>(elevation_deg / QC_ELEVATION_BIN_DEG);
  return std::min(bin, QC_ELEVATION_BINS - 1);
}

// Sums about a shift (the first value), so that a large constant does not
// eat the digits of the spread.
struct ShiftedSums {
  double shift = 0;
  long n = 0;
  double s = 0;
  double s2 = 0;
  void Add(double x) {
    if (n == 0) shift = x;
    const double d = x - shift;
    ++n;
    s += d;
    s2 += d * d;
  }
  double Mean() const { return n > 0 ? shift + s / static_cast<double>(n) : 0.0; }
};

// One signal's multipath arc: its values in sums, overall and per
// elevation bin, until the arc's mean is known at its end.
struct MultipathArc {
  bool open = false;
  int other = -1;  // slot of the second frequency
  int id = -1;     // index of its mean for the plot points
  ShiftedSums all;
  // Bins holding values: only they are read and cleared (arcs can be one
  // epoch long on bad data, and clearing every bin each time costs).
  std::uint32_t binsUsed = 0;
  std::array<long, QC_ELEVATION_BINS> binN{};
  std::array<double, QC_ELEVATION_BINS> binS{};
  std::array<double, QC_ELEVATION_BINS> binS2{};
};

// Squares of deviations from arc means, summed.
struct SquareSum {
  double sum = 0;
  long n = 0;
  double Rms() const { return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : -1.0; }
};

struct SignalTotals {
  bool seen = false;
  std::string band;
  long observations = 0;
  long presentAboveMask = 0;
  double snrSum = 0;
  long snrN = 0;
  std::array<double, QC_ELEVATION_BINS> snrBinSum{};
  std::array<long, QC_ELEVATION_BINS> snrBinN{};
  SquareSum multipath;
  std::array<SquareSum, QC_ELEVATION_BINS> multipathBins{};
};

// A combination that should move smoothly along a slip-free arc (the
// geometry-free phase with the ionosphere, code minus phase with twice the
// ionosphere, or on some SBAS satellites with incoherent signals): a slip is
// a step off the line through its last two values. Nothing is judged before
// two values give the line. An epoch without the value leaves the line as
// it is: the step is judged when the value comes back.
struct LinearTrack {
  int values = 0;
  double last = 0;
  double lastSeconds = 0;
  double rate = 0;  // per second
  double Since(double now) const { return now - lastSeconds; }
  double Residual(double value, double now) const { return value - (last + rate * Since(now)); }
  bool Steps(double value, double now, double limit) const {
    return values >= 2 && std::fabs(Residual(value, now)) > limit;
  }
  void Add(double value, double now) {
    if (values >= 1 && Since(now) > 0) rate = (value - last) / Since(now);
    last = value;
    lastSeconds = now;
    ++values;
  }
  void Reset() { values = 0; }
};

// Azimuth and elevation of a satellite at two grid times, for interpolation.
struct OrbitCache {
  double gridStart = NO_VALUE;
  bool ok[2] = {false, false};
  bool healthy[2] = {false, false};
  double azimuth[2] = {};
  double elevation[2] = {};
};

struct SatelliteState {
  bool seen = false;
  double lastSeconds = 0;
  LinearTrack geometryFree;
  int wideLaneN = 0;
  double wideLaneMean = 0;
  double wideLaneVar = 0;
  LinearTrack codePhase;
  // Slot 0 as given, for the clock jumps.
  LinearTrack rawCode;
  LinearTrack rawCodePhase;
  double lastRawSeconds = -std::numeric_limits<double>::infinity();
  double lastPlot = -std::numeric_limits<double>::infinity();
  int arcIndex = -1;  // in the report's arcs
  // Bands of the two-frequency slip combinations (-1: none yet), and of
  // code minus phase.
  int pairFirst = -1;
  int pairSecond = -1;
  int codePhaseBand = -1;
  // Frequency of each slot for the code number it had last (-1: none yet):
  // a satellite's signals change rarely, its epochs come by the million.
  std::array<double, SLOTS> frequency{};
  std::array<int, SLOTS> frequencyCode{-1, -1, -1, -1, -1, -1};
  // Each band outside the slip combinations against its multipath partner.
  std::array<LinearTrack, SLOTS> bandGeometryFree{};
  std::array<MultipathArc, SLOTS> multipath{};
  std::array<SquareSum, SLOTS> multipathTotal{};
  QcSatelliteFigures figures;
  OrbitCache orbit;
};

struct SpacingRun {
  double start = 0;  // absolute seconds of the epoch before the first spacing
  double spacing = 0;
  long count = 0;
};

// Satellite position (ECEF) at t from the nearest usable broadcast record.
bool BroadcastPosition(const gnss::CEphemeris& ephemeris, const gnss::NavSet& nav,
                       const std::vector<int>& records, bool glonass, GnssTime t, double* rs,
                       bool* healthy) {
  int best = -1;
  double nearest = 0;
  for (const int index : records) {
    const GnssTime toe = glonass ? nav.geph[index].toe : nav.eph[index].toe;
    const double age = std::fabs(gnss::TimeDiff(toe, t));
    const double limit =
        glonass ? gnss::GLONASS_EPHEMERIS_AGE_LIMIT_S : gnss::EPHEMERIS_AGE_LIMIT_S;
    if (!(age <= limit)) continue;
    if (best < 0 || age < nearest) {
      best = index;
      nearest = age;
    }
  }
  if (best < 0) return false;
  double dts = 0;
  double var = 0;
  if (glonass) {
    const core::geph_t& geph = nav.geph[best];
    *healthy = geph.health == 0;
    if (!ephemeris.GlonassPosition(t, geph, rs, &dts, &var)) return false;
  } else {
    const core::eph_t& eph = nav.eph[best];
    *healthy = eph.health == 0;
    if (!ephemeris.KeplerPosition(t, eph, rs, &dts, &var)) return false;
  }
  return std::isfinite(rs[0]) && std::isfinite(rs[1]) && std::isfinite(rs[2]) &&
         (rs[0] != 0 || rs[1] != 0 || rs[2] != 0);
}

// Reorders `values`.
double Median(std::vector<double>& values) {
  if (values.empty()) return 0;
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                   values.end());
  return values[middle];
}

}  // namespace

double SlotFrequency(int system, int slot, int code, bool read_from_rinex, int glonass_channel,
                     std::string* band) {
  auto named = [band](const char* name, double f) {
    if (band != nullptr) *band = name;
    return f;
  };
  if (slot < 0 || slot >= RECORD_SLOTS) return 0;
  // The band digit of the code the slot holds; without one, the slot's own
  // band: RINEX input puts bands 1, 2 and 5 in the slots, the decoders their
  // first, second and third signal.
  char digit = "125"[slot];
  if (code > 0 && code < core::OBS_CODE_COUNT && core::ObsCodeTable[code].text[0] != '\0') {
    digit = core::ObsCodeTable[code].text[0];
  }
  switch (system) {
    case core::SYS_GALILEO:
      if (!read_from_rinex && code == 0) digit = "175"[slot];
      break;
    case core::SYS_BEIDOU:
      // The decoders keep B1I, B2I and B3I in the three slots whatever
      // code number they give them.
      if (!read_from_rinex) {
        if (slot == 0) return named("B1I", F_B1I);
        if (slot == 1) return named("B2I", F_E5B);
        return named("B3I", F_B3I);
      }
      break;
    case core::SYS_GLONASS:
      if (!read_from_rinex && code == 0) digit = "123"[slot];
      break;
    default:
      break;
  }
  return BandFrequency(system, digit, glonass_channel, band);
}

double BandFrequency(int system, char digit, int glonass_channel, std::string* band) {
  auto named = [band](const char* name, double f) {
    if (band != nullptr) *band = name;
    return f;
  };
  switch (system) {
    case core::SYS_GPS:
    case core::SYS_QZSS:
    case core::SYS_SBAS:
      if (digit == '1') return named("L1", F_L1);
      if (digit == '2') return named("L2", F_L2);
      if (digit == '5') return named("L5", F_L5);
      if (digit == '6') return named("L6", F_E6);
      return 0;
    case core::SYS_GALILEO:
      if (digit == '1') return named("E1", F_L1);
      if (digit == '5') return named("E5a", F_L5);
      if (digit == '7') return named("E5b", F_E5B);
      if (digit == '8') return named("E5", F_E5);
      if (digit == '6') return named("E6", F_E6);
      return 0;
    case core::SYS_BEIDOU:
      if (digit == '1') return named("B1C", F_L1);
      if (digit == '2') return named("B1I", F_B1I);
      if (digit == '5') return named("B2a", F_L5);
      if (digit == '7') return named("B2I", F_E5B);
      if (digit == '8') return named("B2", F_E5);
      if (digit == '6') return named("B3I", F_B3I);
      return 0;
    case core::SYS_GLONASS: {
      const bool known = glonass_channel >= -7 && glonass_channel <= 13;
      const double k = glonass_channel;
      if (digit == '1') return named("G1", known ? F_G1 + k * F_G1_STEP : 0.0);
      if (digit == '2') return named("G2", known ? F_G2 + k * F_G2_STEP : 0.0);
      if (digit == '3') return named("G3", F_G3);
      if (digit == '4') return named("G1a", F_G1A);
      if (digit == '6') return named("G2a", F_G2A);
      return 0;
    }
    default:
      return 0;
  }
}

struct QualityCheck::State {
  QcInputs inputs;
  QcOptions options;
  QcReport report;
  gnss::CEphemeris ephemeris;
  bool orbits = false;
  gnss::Geodetic receiver;
  double receiverEcef[3] = {};
  std::vector<std::vector<int>> records;  // nav record indexes per satellite - 1
  std::array<int, core::MaxSatellites> glonassChannel{};

  std::vector<SatelliteState> satellites = std::vector<SatelliteState>(core::MaxSatellites + 1);
  std::array<std::array<SignalTotals, SLOTS>, SYSTEMS> signals{};
  // Slots per system, and whether they are a RINEX file's own bands.
  std::array<int, SYSTEMS> slotCount{};
  std::array<bool, SYSTEMS> rinexBands{};
  std::array<long, SYSTEMS> expectedAboveMask{};
  int systemsObserved = 0;

  bool started = false;
  double firstSeconds = 0;
  double lastSeconds = 0;
  double minSpacing = 0;
  std::vector<SpacingRun> runs;
  bool spanDamaged = false;

  // Completeness above the mask: nominal epochs of the current grid cell.
  double cellStart = NO_VALUE;
  long cellEpochs = 0;

  double clockCorrection_m = 0;
  double lastPositionSeconds = -std::numeric_limits<double>::infinity();
  std::vector<double> fixes[3];

  std::vector<double> stepsBuffer[2];  // of one epoch, for the clock jumps
  std::vector<QcObservation> recordObservations =
      std::vector<QcObservation>(core::MAX_EPOCH_SATELLITES);
  std::vector<double> arcMeans;                   // per multipath arc id; NaN: not used
  std::vector<std::array<int, SLOTS>> pointArcs;  // per plot point

  double Interval() const {
    if (inputs.interval_s > 0) return inputs.interval_s;
    return minSpacing > 0 ? minSpacing : 1.0;
  }
  double GapThreshold() const { return options.gapIntervals * Interval(); }

  void Start(const QcInputs& given) {
    inputs = given;
    report.fileName = given.fileName;
    for (std::size_t system = 0; system < static_cast<std::size_t>(SYSTEMS); ++system) {
      const auto& bands = given.bandsBySystem[system];
      const auto end = std::find(bands.begin(), bands.end(), '\0');
      rinexBands[system] = end != bands.begin();
      slotCount[system] = rinexBands[system] ? static_cast<int>(end - bands.begin()) : RECORD_SLOTS;
    }
    report.elevationMask_deg = options.elevationMask_deg;
    const double* p = given.position;
    orbits = given.nav != nullptr && (p[0] != 0 || p[1] != 0 || p[2] != 0);
    if (orbits) {
      for (int k = 0; k < 3; ++k) receiverEcef[k] = p[k];
      receiver = gnss::EcefToGeodetic(receiverEcef);
      records.resize(core::MaxSatellites);
      const gnss::NavSet& nav = *given.nav;
      for (std::size_t i = 0; i < nav.eph.size(); ++i) {
        const int sat = nav.eph[i].sat;
        if (sat >= 1 && sat <= core::MaxSatellites) records[sat - 1].push_back(static_cast<int>(i));
      }
      for (std::size_t i = 0; i < nav.geph.size(); ++i) {
        const int sat = nav.geph[i].sat;
        if (sat >= 1 && sat <= core::MaxSatellites) records[sat - 1].push_back(static_cast<int>(i));
      }
    }
    glonassChannel.fill(-128);
    for (int slot = 1; slot <= core::LastPrn(core::SYS_GLONASS); ++slot) {
      const int sat = core::SatelliteNumber(slot, core::SYS_GLONASS);
      int k = given.glonassChannel[static_cast<std::size_t>(slot - 1)];
      if ((k < -7 || k > 13) && given.nav != nullptr) {
        for (const core::geph_t& geph : given.nav->geph) {
          if (geph.sat == sat) {
            k = geph.freq_channel;
            break;
          }
        }
      }
      glonassChannel[static_cast<std::size_t>(sat - 1)] = k;
    }
    for (int k = 0; k < 3; ++k) report.headerPosition[k] = given.headerPosition[k];
    report.hasHeaderPosition = given.headerPosition[0] != 0 || given.headerPosition[1] != 0 ||
                               given.headerPosition[2] != 0;
  }

  // Azimuth and elevation (degrees) at grid time `at` into the cache side.
  void ComputeGridPoint(int sat, double at, int side) {
    OrbitCache& cache = satellites[static_cast<std::size_t>(sat)].orbit;
    cache.ok[side] = false;
    const std::vector<int>& list = records[static_cast<std::size_t>(sat - 1)];
    if (list.empty()) return;
    double rs[6] = {};
    bool healthy = false;
    const bool glonass = core::SatelliteSystem(sat) == core::SYS_GLONASS;
    if (!BroadcastPosition(ephemeris, *inputs.nav, list, glonass, TimeOfSeconds(at), rs,
                           &healthy)) {
      return;
    }
    double unit[3];
    if (gnss::GeometricRange(rs, receiverEcef, unit) <= 0) return;
    double azel[2];
    gnss::AzimuthElevation(receiver, unit, azel);
    cache.ok[side] = true;
    cache.healthy[side] = healthy;
    cache.azimuth[side] = azel[0] * RAD_TO_DEG;
    cache.elevation[side] = azel[1] * RAD_TO_DEG;
  }

  // Brings the satellite's cache to the grid cell holding `at`.
  const OrbitCache* Orbit(int sat, double at) {
    if (!orbits) return nullptr;
    const double step = options.orbitStep_s;
    const double grid = std::floor(at / step) * step;
    OrbitCache& cache = satellites[static_cast<std::size_t>(sat)].orbit;
    if (cache.gridStart != grid) {
      if (cache.gridStart + step == grid) {
        cache.ok[0] = cache.ok[1];
        cache.healthy[0] = cache.healthy[1];
        cache.azimuth[0] = cache.azimuth[1];
        cache.elevation[0] = cache.elevation[1];
      } else {
        ComputeGridPoint(sat, grid, 0);
      }
      ComputeGridPoint(sat, grid + step, 1);
      cache.gridStart = grid;
    }
    return cache.ok[0] && cache.ok[1] ? &cache : nullptr;
  }

  // Interpolated azimuth and elevation at `at`; false when unknown.
  bool Look(int sat, double at, double* azimuth, double* elevation) {
    const OrbitCache* cache = Orbit(sat, at);
    if (cache == nullptr) return false;
    const double w = (at - cache->gridStart) / options.orbitStep_s;
    double turn = cache->azimuth[1] - cache->azimuth[0];
    if (turn > 180) turn -= 360;
    if (turn < -180) turn += 360;
    *azimuth = std::fmod(cache->azimuth[0] + w * turn + 360.0, 360.0);
    *elevation = cache->elevation[0] + w * (cache->elevation[1] - cache->elevation[0]);
    return true;
  }

  // Whether the satellite counts as expected in the cell holding `at`: a
  // healthy orbit above the mask at the middle of the cell. Observations
  // are counted present by the same test, so present never exceeds expected.
  bool ExpectedAt(int sat, double at) {
    const OrbitCache* cache = Orbit(sat, at);
    if (cache == nullptr || !cache->healthy[0] || !cache->healthy[1]) return false;
    return 0.5 * (cache->elevation[0] + cache->elevation[1]) >= options.elevationMask_deg;
  }

  void FlushCell() {
    if (std::isnan(cellStart) || cellEpochs == 0) return;
    const double middle = cellStart + 0.5 * options.orbitStep_s;
    for (int sat = 1; sat <= core::MaxSatellites; ++sat) {
      if (records[static_cast<std::size_t>(sat - 1)].empty()) continue;
      if (!ExpectedAt(sat, middle)) continue;
      const int system = core::SystemIndex(core::SatelliteSystem(sat));
      if (system >= 0) expectedAboveMask[static_cast<std::size_t>(system)] += cellEpochs;
    }
    cellEpochs = 0;
  }

  // Counts the nominal epochs from the epoch before (exclusive) to `now`
  // into their grid cells.
  void CountNominalEpochs(double now, bool first_epoch) {
    if (!orbits) return;
    const double step = options.orbitStep_s;
    auto add = [&](double at, long count) {
      const double cell = std::floor(at / step) * step;
      if (cell != cellStart) {
        FlushCell();
        cellStart = cell;
      }
      cellEpochs += count;
    };
    if (first_epoch) {
      add(now, 1);
      return;
    }
    const double interval = Interval();
    const double from = lastSeconds;
    const long count = std::lround((now - from) / interval);
    if (count <= 1 || now - from > MAX_SPAN_S) {
      if (now - from <= MAX_SPAN_S) add(now, 1);
      return;
    }
    // Epochs of a gap, cell by cell.
    long done = 0;
    while (done < count) {
      const double at = from + static_cast<double>(done + 1) * interval;
      const double cellEnd = (std::floor(at / step) + 1) * step;
      long inCell = static_cast<long>(std::ceil((cellEnd - from) / interval - 1e-9)) - 1 - done;
      inCell = std::clamp(inCell, 1L, count - done);
      add(at, inCell);
      done += inCell;
    }
  }

  void NoteSpacing(double now) {
    const double spacing =
        std::round((now - lastSeconds) / SPACING_RESOLUTION_S) * SPACING_RESOLUTION_S;
    if (minSpacing == 0 || spacing < minSpacing) minSpacing = spacing;
    if (!runs.empty() && runs.back().spacing == spacing) {
      ++runs.back().count;
      return;
    }
    if (runs.size() >= MAX_SPACING_RUNS) return;
    runs.push_back({lastSeconds, spacing, 1});
  }

  void CloseMultipathArc(SatelliteState& sat, int slot, SignalTotals& totals) {
    MultipathArc& arc = sat.multipath[static_cast<std::size_t>(slot)];
    if (!arc.open) return;
    arc.open = false;
    const long n = arc.all.n;
    if (n < options.minArcPoints) return;  // its plot points keep no mean
    const double nd = static_cast<double>(n);
    const double offset = arc.all.s / nd;  // mean less the shift
    if (arc.id >= 0) arcMeans[static_cast<std::size_t>(arc.id)] = arc.all.shift + offset;
    const double squares = std::max(0.0, arc.all.s2 - arc.all.s * offset);
    totals.multipath.sum += squares;
    totals.multipath.n += n;
    sat.multipathTotal[static_cast<std::size_t>(slot)].sum += squares;
    sat.multipathTotal[static_cast<std::size_t>(slot)].n += n;
    for (int b = 0; b < QC_ELEVATION_BINS; ++b) {
      const auto bi = static_cast<std::size_t>(b);
      if ((arc.binsUsed & (1u << b)) == 0) continue;
      const double bn = static_cast<double>(arc.binN[bi]);
      const double binSquares =
          std::max(0.0, arc.binS2[bi] - 2.0 * offset * arc.binS[bi] + bn * offset * offset);
      totals.multipathBins[bi].sum += binSquares;
      totals.multipathBins[bi].n += arc.binN[bi];
    }
  }

  void CloseArcs(int sat_number) {
    SatelliteState& sat = satellites[static_cast<std::size_t>(sat_number)];
    const int system = core::SystemIndex(core::SatelliteSystem(sat_number));
    for (int slot = 0; slot < SLOTS; ++slot) {
      CloseMultipathArc(sat, slot,
                        signals[static_cast<std::size_t>(system)][static_cast<std::size_t>(slot)]);
    }
  }

  void ResetSlipDetection(SatelliteState& sat) {
    sat.pairFirst = -1;
    sat.pairSecond = -1;
    sat.geometryFree.Reset();
    sat.wideLaneN = 0;
    sat.wideLaneMean = 0;
    sat.wideLaneVar = 0;
    sat.codePhase.Reset();
  }

  // Millisecond jumps of the receiver clock: every satellite's code minus
  // phase moves by the same whole number of milliseconds.
  // Receivers keep their clock within a millisecond of GPS time by steps of
  // whole milliseconds. Some step the codes alone: code minus phase of
  // every satellite moves by the step. Others step codes and phases
  // together: code minus phase stays, and every code leaves the line through
  // its last two values by the step.
  void DetectClockJump(GnssTime time, double now, std::span<const QcObservation> entries) {
    std::vector<double>& codePhaseSteps = stepsBuffer[0];
    std::vector<double>& codeSteps = stepsBuffer[1];
    codePhaseSteps.clear();
    codeSteps.clear();
    for (const QcObservation& entry : entries) {
      const int number = entry.sat;
      if (number < 1 || number > core::MaxSatellites) continue;
      SatelliteState& sat = satellites[static_cast<std::size_t>(number)];
      const double sinceLast = now - sat.lastRawSeconds;
      const bool continuing = sinceLast <= GapThreshold();
      if (!continuing) {
        sat.rawCode.Reset();
        sat.rawCodePhase.Reset();
      }
      if (entry.code[0] == 0 || !std::isfinite(entry.code[0])) {
        sat.rawCode.Reset();
        sat.rawCodePhase.Reset();
        continue;
      }
      sat.lastRawSeconds = now;
      if (sat.rawCode.values >= 2) codeSteps.push_back(sat.rawCode.Residual(entry.code[0], now));
      sat.rawCode.Add(entry.code[0], now);
      const double phase = PhaseMetres(entry, 0, Frequency(number, entry, 0));
      if (std::isnan(phase)) {
        sat.rawCodePhase.Reset();
        continue;
      }
      const double codePhase = entry.code[0] - phase;
      if (sat.rawCodePhase.values >= 1) codePhaseSteps.push_back(codePhase - sat.rawCodePhase.last);
      sat.rawCodePhase.Add(codePhase, now);
    }
    double jump_ms = CommonJump(codePhaseSteps);
    if (jump_ms != 0) {
      clockCorrection_m += jump_ms * MILLISECOND_M;
    } else {
      jump_ms = CommonJump(codeSteps);
      if (jump_ms == 0) return;
    }
    // The codes' lines start afresh after the step.
    for (const QcObservation& entry : entries) {
      if (entry.sat < 1 || entry.sat > core::MaxSatellites) continue;
      LinearTrack& code = satellites[static_cast<std::size_t>(entry.sat)].rawCode;
      if (code.values >= 1) code.values = 1;
    }
    report.clockJumps.push_back({time, jump_ms});
  }

  // The whole number of milliseconds most of the steps share; 0 when none.
  static double CommonJump(std::vector<double>& steps) {
    if (steps.size() < 2) return 0;
    // Nearly every epoch has no step near a millisecond.
    std::size_t large = 0;
    for (const double step : steps) large += std::fabs(step) > 0.5 * MILLISECOND_M;
    if (2 * large < steps.size()) return 0;
    const double median = Median(steps);
    const double jump_ms = std::round(median / MILLISECOND_M);
    if (jump_ms == 0 || std::fabs(median - jump_ms * MILLISECOND_M) > CLOCK_JUMP_TOLERANCE_M) {
      return 0;
    }
    std::size_t agreeing = 0;
    for (const double step : steps) agreeing += std::fabs(step - median) <= CLOCK_JUMP_TOLERANCE_M;
    return 2 * agreeing < steps.size() ? 0 : jump_ms;
  }

  // Carrier phase of a slot in metres with the sign of RINEX; NaN when the
  // slot has no phase or no known frequency.
  static double PhaseMetres(const QcObservation& entry, int slot, double frequency) {
    const double cycles = entry.phase[static_cast<std::size_t>(slot)];
    if (cycles == 0 || !std::isfinite(cycles) || frequency <= 0) return NO_VALUE;
    return cycles * SPEED_OF_LIGHT_M_S / frequency;
  }

  double Frequency(int sat, const QcObservation& entry, int slot, std::string* band = nullptr) {
    SatelliteState& state = satellites[static_cast<std::size_t>(sat)];
    const auto si = static_cast<std::size_t>(slot);
    const int code = entry.codeNumber[si];
    if (band == nullptr && state.frequencyCode[si] == code) return state.frequency[si];
    const double f = SlotOrBandFrequency(sat, code, slot, band);
    state.frequencyCode[si] = code;
    state.frequency[si] = f;
    return f;
  }

  double SlotOrBandFrequency(int sat, int code, int slot, std::string* band) {
    const int system = core::SatelliteSystem(sat);
    const int channel =
        system == core::SYS_GLONASS ? glonassChannel[static_cast<std::size_t>(sat - 1)] : 0;
    const int index = core::SystemIndex(system);
    if (index >= 0 && rinexBands[static_cast<std::size_t>(index)]) {
      const char digit =
          inputs.bandsBySystem[static_cast<std::size_t>(index)][static_cast<std::size_t>(slot)];
      return BandFrequency(system, digit, channel, band);
    }
    return SlotFrequency(system, slot, code, inputs.readFromRinex, channel, band);
  }

  void Position(GnssTime time, double now, std::span<const QcObservation> entries) {
    if (inputs.nav == nullptr || now - lastPositionSeconds < POSITION_STEP_S ||
        fixes[0].size() >= MAX_POSITION_FIXES) {
      return;
    }
    lastPositionSeconds = now;
    core::satobs_t obs[core::MAX_EPOCH_SATELLITES];
    int n = 0;
    for (const QcObservation& entry : entries) {
      if (n >= core::MAX_EPOCH_SATELLITES) break;
      if (core::SatelliteSystem(entry.sat) != core::SYS_GPS || entry.code[0] == 0) continue;
      core::satobs_t& o = obs[n++];
      o = core::satobs_t{};
      o.time = time;
      o.sat = entry.sat;
      o.p[0] = entry.code[0];
      o.snr[0] = entry.snr[0];
      o.code[0] = entry.codeNumber[0];
    }
    if (n < 4) return;
    gnss::PositioningOptions options;
    options.nav_systems = core::SYS_GPS;
    // Code errors of a few metres pass the residual test: the check compares
    // positions to metres, and a navigation file without ionosphere
    // parameters leaves the ionosphere in the residuals.
    options.error_factors[0] = POSITION_ERROR_FACTOR;
    core::sol_t sol{};
    for (int k = 0; k < 3; ++k) sol.pos_vel[k] = receiverEcef[k];
    gnss::Dop dop;
    const gnss::CSPP spp;
    if (!spp.PointPosition(*inputs.nav, nullptr, n, obs, options, &sol, &dop)) return;
    for (int k = 0; k < 3; ++k) fixes[k].push_back(sol.pos_vel[k]);
  }

  void ObserveSatellite(const QcObservation& entry, double now, double t, double gap) {
    const int number = entry.sat;
    if (number < 1 || number > core::MaxSatellites) return;
    const int systemCode = core::SatelliteSystem(number);
    const int system = core::SystemIndex(systemCode);
    if (system < 0) return;
    systemsObserved |= systemCode;
    SatelliteState& sat = satellites[static_cast<std::size_t>(number)];
    auto& sysSignals = signals[static_cast<std::size_t>(system)];
    const int slots = slotCount[static_cast<std::size_t>(system)];
    if (sat.figures.id.empty()) {
      sat.figures.id = SatelliteId(number);
      sat.figures.bands = slots;
    }

    const double sinceLast = now - sat.lastSeconds;
    const bool newArc = !sat.seen || sinceLast > gap;
    if (newArc) {
      CloseArcs(number);
      ResetSlipDetection(sat);
      ++sat.figures.arcs;
      sat.arcIndex = -1;
      if (report.arcs.size() < MAX_ARCS) {
        sat.arcIndex = static_cast<int>(report.arcs.size());
        report.arcs.push_back(
            {static_cast<std::uint8_t>(number), static_cast<float>(t), static_cast<float>(t)});
      }
    }
    sat.seen = true;
    sat.lastSeconds = now;
    ++sat.figures.epochs;
    if (sat.arcIndex >= 0)
      report.arcs[static_cast<std::size_t>(sat.arcIndex)].to_s = static_cast<float>(t);

    double azimuth = 0;
    double elevation = NO_VALUE;
    const bool looked = Look(number, now, &azimuth, &elevation);
    const bool aboveMask = looked && ExpectedAt(number, now);
    const int bin = looked ? ElevationBin(elevation) : -1;

    double phase[SLOTS];
    double code[SLOTS];
    double frequency[SLOTS];
    bool anyPhase = false;
    for (int s = 0; s < slots; ++s) {
      std::string band;
      SignalTotals& totals = sysSignals[static_cast<std::size_t>(s)];
      // The band's name once per signal: a string per observation costs.
      frequency[s] = Frequency(number, entry, s, totals.seen ? nullptr : &band);
      phase[s] = PhaseMetres(entry, s, frequency[s]);
      code[s] = entry.code[s] != 0 && std::isfinite(entry.code[s])
                    ? entry.code[s] - clockCorrection_m
                    : NO_VALUE;
      const bool has = !std::isnan(phase[s]) || entry.phase[s] != 0 || !std::isnan(code[s]);
      anyPhase = anyPhase || entry.phase[s] != 0;
      if (has) {
        ++sat.figures.observations[static_cast<std::size_t>(s)];
        ++totals.observations;
        if (!totals.seen) {
          totals.seen = true;
          totals.band = band.empty() ? std::string("slot ") + static_cast<char>('1' + s) : band;
        }
        if (aboveMask) ++totals.presentAboveMask;
      }
      if (entry.snr[s] > 0) {
        totals.snrSum += entry.snr[s];
        ++totals.snrN;
        if (bin >= 0) {
          totals.snrBinSum[static_cast<std::size_t>(bin)] += entry.snr[s];
          ++totals.snrBinN[static_cast<std::size_t>(bin)];
        }
      }
    }
    if (anyPhase) ++report.observations;

    // SBAS code and carrier need not be coherent (their phases drift off
    // the codes and off each other by metres per minute): no slips and no
    // multipath are measured on them.
    const bool coherent = systemCode != core::SYS_SBAS;
    if (!coherent) std::fill(phase, phase + slots, NO_VALUE);
    // Cycle slips: not at an arc's first epoch, where nothing came before.
    // The two-frequency combinations keep the bands they started with: an
    // epoch that lacks one of them leaves their lines as they are, and the
    // step is judged when the band comes back (a signal lost for a moment
    // often comes back slipped). Only when the pair has been gone for longer
    // than a gap do the first two bands with a phase make a new pair.
    int a = -1;
    int b = -1;
    for (int s = 0; s < slots && b < 0; ++s) {
      if (std::isnan(phase[s])) continue;
      (a < 0 ? a : b) = s;
    }
    if (sat.pairFirst >= 0) {
      const bool present = !std::isnan(phase[sat.pairFirst]) && !std::isnan(phase[sat.pairSecond]);
      if (present) {
        a = sat.pairFirst;
        b = sat.pairSecond;
      } else if (sat.geometryFree.Since(now) > gap) {
        ResetSlipDetection(sat);
      } else {
        b = -1;  // one frequency this epoch
      }
    }
    if (sat.pairFirst < 0 && b >= 0) {
      sat.pairFirst = a;
      sat.pairSecond = b;
    }
    // Code minus phase follows one band; another band starts its line afresh.
    if (b < 0 && a >= 0 && a != sat.codePhaseBand) {
      sat.codePhase.Reset();
      sat.codePhaseBand = a;
    }
    // Loss of lock on the bands the slips are judged on is a slip of the
    // satellite; on another band (a signal tracked now and then) it ends
    // that band's multipath arc only.
    const auto lost = [&](int s) {
      return s >= 0 && coherent && entry.phase[s] != 0 && (entry.lli[s] & 1) != 0;
    };
    const bool lli = lost(a) || lost(b);
    for (int s = 0; s < slots; ++s) {
      if (s != a && s != b && lost(s)) {
        CloseMultipathArc(sat, s, sysSignals[static_cast<std::size_t>(s)]);
      }
    }
    bool geometryFreeSlip = false;
    bool wideLaneSlip = false;
    bool codePhaseSlip = false;
    double geometryFree = 0;
    double wideLane = NO_VALUE;
    double codePhase = NO_VALUE;
    if (b >= 0) {
      geometryFree = phase[a] - phase[b];
      geometryFreeSlip =
          sat.geometryFree.Steps(geometryFree, now,
                                 options.geometryFreeStep_m + options.geometryFreeRate_m_per_s *
                                                                  sat.geometryFree.Since(now));
      if (!std::isnan(code[a]) && !std::isnan(code[b])) {
        // Melbourne-Wuebbena: wide-lane phase less narrow-lane code, in
        // wide-lane cycles; constant over a slip-free arc.
        const double fa = frequency[a];
        const double fb = frequency[b];
        const double wideLanePhase = (fa * phase[a] - fb * phase[b]) / (fa - fb);
        const double narrowLaneCode = (fa * code[a] + fb * code[b]) / (fa + fb);
        wideLane = (wideLanePhase - narrowLaneCode) * (fa - fb) / SPEED_OF_LIGHT_M_S;
        if (sat.wideLaneN >= 2) {
          const double limit = std::max(options.wideLaneStep_cycles,
                                        options.wideLaneSigmas * std::sqrt(sat.wideLaneVar));
          wideLaneSlip = std::fabs(wideLane - sat.wideLaneMean) > limit;
        }
      }
    } else if (a >= 0 && !std::isnan(code[a])) {
      codePhase = code[a] - phase[a];
      codePhaseSlip = sat.codePhase.Steps(codePhase, now, options.codeMinusPhaseStep_m);
    }
    const bool slip = !newArc && (lli || geometryFreeSlip || wideLaneSlip || codePhaseSlip);
    if (slip) {
      ++sat.figures.slips;
      sat.figures.slipsLli += lli;
      sat.figures.slipsGeometryFree += geometryFreeSlip;
      sat.figures.slipsWideLane += wideLaneSlip;
      sat.figures.slipsCodePhase += codePhaseSlip;
      ++report.slips;
      if (report.slipMarks.size() < MAX_SLIP_MARKS) {
        report.slipMarks.push_back({t, static_cast<float>(azimuth),
                                    static_cast<float>(looked ? elevation : -90.0),
                                    static_cast<std::uint8_t>(number)});
      }
      CloseArcs(number);
      ResetSlipDetection(sat);
    }
    if (b >= 0) sat.geometryFree.Add(geometryFree, now);
    if (!std::isnan(wideLane)) {
      // Running mean and variance that follow slow drifts (multipath) over
      // the last few tens of epochs.
      ++sat.wideLaneN;
      const double weight = 1.0 / std::min(sat.wideLaneN, 30);
      const double deviation = wideLane - sat.wideLaneMean;
      sat.wideLaneMean += weight * deviation;
      sat.wideLaneVar = (1 - weight) * (sat.wideLaneVar + weight * deviation * deviation);
    }
    if (!std::isnan(codePhase)) sat.codePhase.Add(codePhase, now);

    // Code multipath MP_i = C_i - (1 + 2/(alpha-1)) Phi_i + 2/(alpha-1) Phi_j,
    // alpha = (f_i/f_j)^2: free of geometry, clocks and (first-order)
    // ionosphere, so what is left beside an arc's constant is multipath and
    // noise of the code. The first band pairs with the second, every other
    // band with the first.
    std::array<double, SLOTS> multipath;
    multipath.fill(NO_VALUE);
    for (int i = 0; i < slots && a >= 0; ++i) {
      const auto si = static_cast<std::size_t>(i);
      MultipathArc& arc = sat.multipath[si];
      if (std::isnan(code[i]) || std::isnan(phase[i])) {
        // A band outside the slip combinations may have slipped unseen
        // while it was gone: its arc ends.
        if (arc.open && i != a && i != b) CloseMultipathArc(sat, i, sysSignals[si]);
        continue;
      }
      // An open arc keeps its partner band; an epoch without it adds nothing.
      const int j = arc.open ? arc.other : i == a ? b : a;
      if (j < 0 || j == i || std::isnan(phase[j])) continue;
      if (i != a && i != b) {
        // Nor do loss-of-lock flags tell every slip of such a band (or a
        // jump of its code and phase together): a step of its phase against
        // the partner's ends its arc too.
        LinearTrack& own = sat.bandGeometryFree[si];
        const double value = phase[i] - phase[j];
        if (!arc.open) own.Reset();
        const double limit =
            options.geometryFreeStep_m + options.geometryFreeRate_m_per_s * own.Since(now);
        if (own.Steps(value, now, limit)) {
          CloseMultipathArc(sat, i, sysSignals[si]);
          own.Reset();
        }
        own.Add(value, now);
      }
      const double ratio = frequency[i] / frequency[j];
      const double alpha = ratio * ratio;
      const double value = code[i] - (1 + 2 / (alpha - 1)) * phase[i] + 2 / (alpha - 1) * phase[j];
      if (!std::isfinite(value)) continue;
      if (!arc.open) {
        arc.open = true;
        arc.other = j;
        arc.id = -1;  // given when a plot point needs the arc's mean
        arc.all = ShiftedSums{};
        for (int k = 0; arc.binsUsed != 0; ++k) {
          if ((arc.binsUsed & (1u << k)) == 0) continue;
          const auto bi = static_cast<std::size_t>(k);
          arc.binN[bi] = 0;
          arc.binS[bi] = 0;
          arc.binS2[bi] = 0;
          arc.binsUsed &= ~(1u << k);
        }
      }
      arc.all.Add(value);
      if (bin >= 0) {
        const double d = value - arc.all.shift;
        const auto bi = static_cast<std::size_t>(bin);
        arc.binsUsed |= 1u << bin;
        ++arc.binN[bi];
        arc.binS[bi] += d;
        arc.binS2[bi] += d * d;
      }
      multipath[si] = value;
    }

    if (t - sat.lastPlot >= options.plotStep_s && report.points.size() < options.maxPlotPoints) {
      sat.lastPlot = t;
      QcPoint point;
      point.t_s = static_cast<float>(t);
      point.sat = static_cast<std::uint8_t>(number);
      point.azimuth_deg = static_cast<float>(azimuth);
      point.elevation_deg = static_cast<float>(looked ? elevation : -90.0);
      point.multipath_m.fill(std::numeric_limits<float>::quiet_NaN());
      std::array<int, SLOTS> ids;
      ids.fill(-1);
      for (int s = 0; s < slots; ++s) {
        const auto si = static_cast<std::size_t>(s);
        point.snr[si] = entry.snr[si];
        point.multipath_m[si] = static_cast<float>(multipath[si]);
        MultipathArc& arc = sat.multipath[si];
        if (std::isnan(multipath[si])) continue;
        if (arc.id < 0) {
          arc.id = static_cast<int>(arcMeans.size());
          arcMeans.push_back(NO_VALUE);
        }
        ids[si] = arc.id;
      }
      report.points.push_back(point);
      pointArcs.push_back(ids);
    }
  }

  void Observe(GnssTime time, std::span<const QcObservation> entries) {
    const double now = Seconds(time);
    if (!std::isfinite(now)) return;
    const bool first = !started;
    if (started && !(now > lastSeconds)) return;  // not later than the epoch before
    if (first) {
      started = true;
      firstSeconds = now;
      report.first = time;
    } else {
      if (now - firstSeconds > MAX_SPAN_S) spanDamaged = true;
      NoteSpacing(now);
    }
    CountNominalEpochs(now, first);
    report.last = time;
    ++report.epochsPresent;
    const double t = now - firstSeconds;
    DetectClockJump(time, now, entries);
    const double gap = GapThreshold();
    for (const QcObservation& entry : entries) ObserveSatellite(entry, now, t, gap);
    Position(time, now, entries);
    lastSeconds = now;
  }

  void Conclude() {
    FlushCell();
    for (int number = 1; number <= core::MaxSatellites; ++number) CloseArcs(number);
    report.hasEpochs = started;
    if (!started) return;

    // Nominal interval: the spacing most epochs have.
    double interval = inputs.interval_s;
    if (interval <= 0) {
      long most = 0;
      for (const SpacingRun& run : runs) {
        long count = 0;
        for (const SpacingRun& other : runs)
          count += other.spacing == run.spacing ? other.count : 0;
        if (count > most || (count == most && run.spacing < interval)) {
          most = count;
          interval = run.spacing;
        }
        if (runs.size() > 1000) break;  // a damaged file; the first runs decide
      }
    }
    report.interval_s = interval;
    report.gapThreshold_s = options.gapIntervals * interval;
    const double span = lastSeconds - firstSeconds;
    if (interval > 0 && !spanDamaged) {
      report.epochsExpected = std::lround(span / interval) + 1;
    } else {
      report.epochsExpected = report.epochsPresent;
    }
    report.completeness_pct =
        report.epochsExpected > 0
            ? std::min(100.0, 100.0 * static_cast<double>(report.epochsPresent) /
                                  static_cast<double>(report.epochsExpected))
            : 0;
    for (const SpacingRun& run : runs) {
      if (!(run.spacing > report.gapThreshold_s)) continue;
      for (long k = 0; k < run.count && report.gaps.size() < MAX_SPACING_RUNS; ++k) {
        const double from = run.start + static_cast<double>(k) * run.spacing;
        report.gaps.push_back(
            {TimeOfSeconds(from), TimeOfSeconds(from + run.spacing), run.spacing});
      }
    }

    // Signals and the headline figures.
    long expectedAll = 0;
    long presentAll = 0;
    SquareSum mp[2];
    for (int system = 0; system < SYSTEMS; ++system) {
      const int systemCode = core::SYSTEM_ORDER[static_cast<std::size_t>(system)];
      if ((systemsObserved & systemCode) == 0) continue;
      for (int s = 0; s < SLOTS; ++s) {
        const SignalTotals& totals =
            signals[static_cast<std::size_t>(system)][static_cast<std::size_t>(s)];
        if (!totals.seen) continue;
        QcSignalFigures figures;
        figures.system = core::SYSTEM_LETTERS[static_cast<std::size_t>(system)];
        figures.band = totals.band;
        figures.slot = s;
        figures.observations = totals.observations;
        // A system without orbits (no navigation records read for it) has no figure.
        const long expected = expectedAboveMask[static_cast<std::size_t>(system)];
        if (orbits && expected > 0) {
          figures.expectedAboveMask = expected;
          figures.presentAboveMask = totals.presentAboveMask;
          // The headline takes each system's first band, which every
          // satellite sends; later bands count against satellites that lack them.
          if (s == 0) {
            expectedAll += expected;
            presentAll += totals.presentAboveMask;
          }
        }
        figures.snrCount = totals.snrN;
        if (totals.snrN > 0)
          figures.snrMean_dbhz = totals.snrSum / static_cast<double>(totals.snrN);
        for (int bin = 0; bin < QC_ELEVATION_BINS; ++bin) {
          const auto bi = static_cast<std::size_t>(bin);
          figures.snrByElevation[bi] =
              totals.snrBinN[bi] > 0
                  ? totals.snrBinSum[bi] / static_cast<double>(totals.snrBinN[bi])
                  : 0.0;
          figures.multipathByElevation[bi] = totals.multipathBins[bi].Rms();
        }
        figures.multipathRms_m = totals.multipath.Rms();
        figures.multipathPoints = totals.multipath.n;
        if (s < 2) {
          mp[s].sum += totals.multipath.sum;
          mp[s].n += totals.multipath.n;
        }
        report.bands.push_back(figures);
      }
    }
    if (orbits && expectedAll > 0) {
      report.completenessAboveMask_pct =
          100.0 * static_cast<double>(presentAll) / static_cast<double>(expectedAll);
    }
    report.mp1Rms_m = mp[0].Rms();
    report.mp2Rms_m = mp[1].Rms();
    report.observationsPerSlip = report.slips > 0 ? report.observations / report.slips : 0;

    for (int number = 1; number <= core::MaxSatellites; ++number) {
      SatelliteState& sat = satellites[static_cast<std::size_t>(number)];
      if (!sat.seen) continue;
      for (int s = 0; s < SLOTS; ++s) {
        sat.figures.multipathRms_m[static_cast<std::size_t>(s)] =
            sat.multipathTotal[static_cast<std::size_t>(s)].Rms();
      }
      report.satellites.push_back(sat.figures);
    }

    // Plot points carry multipath less their arc's mean; points of arcs too
    // short for a mean carry none.
    for (std::size_t i = 0; i < report.points.size(); ++i) {
      for (int s = 0; s < SLOTS; ++s) {
        const auto si = static_cast<std::size_t>(s);
        const int id = pointArcs[i][si];
        float& value = report.points[i].multipath_m[si];
        value = id >= 0 && !std::isnan(arcMeans[static_cast<std::size_t>(id)])
                    ? static_cast<float>(value - arcMeans[static_cast<std::size_t>(id)])
                    : std::numeric_limits<float>::quiet_NaN();
      }
    }

    if (!fixes[0].empty()) {
      report.hasComputedPosition = true;
      for (int k = 0; k < 3; ++k) report.computedPosition[k] = Median(fixes[k]);
      if (report.hasHeaderPosition) {
        const gnss::Geodetic at = gnss::EcefToGeodetic(report.headerPosition);
        double rotation[9];
        gnss::EnuRotation(at, rotation);
        double d[3];
        for (int k = 0; k < 3; ++k) d[k] = report.computedPosition[k] - report.headerPosition[k];
        for (int r = 0; r < 3; ++r) {
          report.positionDifference_m[r] =
              rotation[r] * d[0] + rotation[r + 3] * d[1] + rotation[r + 6] * d[2];
        }
      }
    }
  }
};

QualityCheck::QualityCheck(const QcInputs& inputs, const QcOptions& options)
    : m_state(std::make_unique<State>()) {
  m_state->options = options;
  m_state->Start(inputs);
}

QualityCheck::~QualityCheck() = default;

void QualityCheck::Observe(const core::Obs_Epoch& epoch, std::span<const core::ObsEntry> entries) {
  // The record's three slots; its phases have the sign opposite to RINEX
  // unless they were read from RINEX.
  const double sign = m_state->inputs.readFromRinex ? 1.0 : -1.0;
  // Kept between epochs: its further slots stay empty, only three are filled.
  std::vector<QcObservation>& observations = m_state->recordObservations;
  const std::size_t n = std::min<std::size_t>(entries.size(), core::MAX_EPOCH_SATELLITES);
  for (std::size_t i = 0; i < n; ++i) {
    const core::ObsEntry& entry = entries[i];
    QcObservation& o = observations[i];
    o.sat = entry.sat;
    for (int s = 0; s < RECORD_SLOTS; ++s) {
      const auto si = static_cast<std::size_t>(s);
      o.snr[si] = entry.snr[s];
      o.lli[si] = entry.lli[s];
      o.codeNumber[si] = entry.code[s];
      o.phase[si] = sign * entry.l[s];
      o.code[si] = entry.p[s];
    }
  }
  // Field by field out of the packed record: no reference to its members.
  GnssTime time;
  time.time = epoch.time.time;
  time.sec = epoch.time.sec;
  m_state->Observe(time, std::span<const QcObservation>(observations.data(), n));
}

void QualityCheck::Observe(const core::Obs_Data& record) {
  const int n = std::clamp(record.n, 0, core::MAX_EPOCH_SATELLITES);
  core::ObsEntry entries[core::MAX_EPOCH_SATELLITES];
  for (int i = 0; i < n; ++i) entries[i] = core::EntryOf(record.sat[i]);
  Observe(record.epoch, std::span<const core::ObsEntry>(entries, static_cast<std::size_t>(n)));
}

void QualityCheck::Observe(GnssTime time, std::span<const QcObservation> observations) {
  m_state->Observe(time, observations);
}

QcReport QualityCheck::Finish() {
  m_state->Conclude();
  return std::move(m_state->report);
}

}  // namespace morvex::conversion
