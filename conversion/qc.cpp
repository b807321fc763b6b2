#include "conversion/qc.h"

#include <algorithm>
#include <bit>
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
// The wide-lane's running mean follows the last this many epochs.
constexpr int WIDE_LANE_MEMORY = 30;
constexpr std::array<double, WIDE_LANE_MEMORY + 1> WIDE_LANE_WEIGHTS = [] {
  std::array<double, WIDE_LANE_MEMORY + 1> weights{};
  for (int n = 1; n <= WIDE_LANE_MEMORY; ++n) weights[static_cast<std::size_t>(n)] = 1.0 / n;
  return weights;
}();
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
  // MP = code - own * phase + other * partner's phase, for the two
  // frequencies below (set when the arc opens; a satellite's frequencies
  // change rarely, its epochs come by the million).
  double ownFrequency = 0;
  double otherFrequency = 0;
  double ownPhase = 0;
  double otherPhase = 0;
  ShiftedSums all;
  // Bins holding values (in its ArcBins): only they are read and cleared
  // (arcs can be one epoch long on bad data, and clearing every bin each
  // time costs).
  std::uint32_t binsUsed = 0;
};

// A multipath arc's sums per elevation bin, kept apart from the arc: they
// are most of its bytes and only files with orbits fill them.
struct ArcBins {
  std::array<long, QC_ELEVATION_BINS> n{};
  std::array<double, QC_ELEVATION_BINS> s{};
  std::array<double, QC_ELEVATION_BINS> s2{};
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
  // 1 / spacing of the last two values: epochs come evenly spaced, and a
  // division per value costs.
  double spacing = 0;
  double perSpacing = 0;
  double Since(double now) const { return now - lastSeconds; }
  double Residual(double value, double now) const { return value - (last + rate * Since(now)); }
  bool Steps(double value, double now, double limit) const {
    return values >= 2 && std::fabs(Residual(value, now)) > limit;
  }
  void Add(double value, double now) {
    const double since = Since(now);
    if (values >= 1 && since > 0) {
      if (since != spacing) {
        spacing = since;
        perSpacing = 1 / since;
      }
      rate = (value - last) * perSpacing;
    }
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

// What the check keeps of a satellite. The fields every epoch reads come
// first, close together: a day passes each satellite's state tens of
// thousands of times, beside the epochs' own data.
struct SatelliteState {
  bool seen = false;
  // Its system (core::SatelliteSystem, 0 before its first epoch) and the
  // system's index in core::SYSTEM_ORDER.
  int systemCode = 0;
  int systemIndex = -1;
  // Bands of the two-frequency slip combinations (-1: none yet).
  int pairFirst = -1;
  int pairSecond = -1;
  unsigned openArcs = 0;  // bit s: multipath[s] is open
  int arcIndex = -1;      // in the report's arcs
  double lastSeconds = 0;
  double lastPlot = -std::numeric_limits<double>::infinity();
  // Frequency of each slot for the code number it had last (-1: none yet):
  // a satellite's signals change rarely, its epochs come by the million.
  std::array<int, SLOTS> frequencyCode{-1, -1, -1, -1, -1, -1};
  std::array<double, SLOTS> frequency{};
  std::array<double, SLOTS> wavelength{};  // m; 0: frequency unknown
  LinearTrack geometryFree;
  int wideLaneN = 0;
  double wideLaneMean = 0;
  double wideLaneVar = 0;
  // Melbourne-Wuebbena of the pair's frequencies: wide-lane phase
  // (fa phase_a - fb phase_b) / (fa - fb), narrow-lane code
  // (fa code_a + fb code_b) / (fa + fb), their difference in wide-lane
  // cycles of (fa - fb) / c.
  double wideLaneA = 0;
  double wideLaneB = 0;
  double wideLanePhaseScale = 0;
  double narrowLaneCodeScale = 0;
  double wideLaneCycles = 0;
  std::array<MultipathArc, SLOTS> multipath{};
  // Slot 0 as given, for the clock jumps.
  double lastRawSeconds = -std::numeric_limits<double>::infinity();
  LinearTrack rawCode;
  // Code minus phase of slot 0: only its last value is compared.
  int rawCodePhaseValues = 0;
  double rawCodePhase = 0;
  QcSatelliteFigures figures;

  // Code minus phase of one band, when a single band has a phase.
  LinearTrack codePhase;
  int codePhaseBand = -1;
  // Each band outside the slip combinations against its multipath partner.
  std::array<LinearTrack, SLOTS> bandGeometryFree{};
  std::array<SquareSum, SLOTS> multipathTotal{};
  OrbitCache orbit;
  std::array<ArcBins, SLOTS> multipathBins{};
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
double Median(std::span<double> values) {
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

  // By satellite number, made at its first use: a file sees a few dozen of
  // the numbers, and each state is kilobytes.
  std::vector<std::unique_ptr<SatelliteState>> satellites =
      std::vector<std::unique_ptr<SatelliteState>>(core::MaxSatellites + 1);

  SatelliteState& Satellite(int number) {
    std::unique_ptr<SatelliteState>& state = satellites[static_cast<std::size_t>(number)];
    if (state == nullptr) state = std::make_unique<SatelliteState>();
    return *state;
  }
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

  // Steps of one epoch's satellites, for the clock jumps: code minus phase,
  // and code against its line.
  std::vector<double> codePhaseSteps;
  std::vector<double> codeSteps;
  // Sign of a record's phases against RINEX.
  double recordSign = -1.0;
  std::vector<double> arcMeans;  // per multipath arc id; NaN: not used
  // The arc of each multipath value of the plot points, point after point
  // and slot after slot (a value that is NaN has none).
  std::vector<int> pointArcs;

  // One satellite's values of an epoch, from a RINEX file's own bands or
  // from a conversion record's three slots (read where they lie: a copy per
  // observation costs).
  static int Sat(const QcObservation& e) { return e.sat; }
  static double Phase(const QcObservation& e, int s) {
    return e.phase[static_cast<std::size_t>(s)];
  }
  static double Pseudorange(const QcObservation& e, int s) {
    return e.code[static_cast<std::size_t>(s)];
  }
  static int Snr(const QcObservation& e, int s) { return e.snr[static_cast<std::size_t>(s)]; }
  static int Lli(const QcObservation& e, int s) { return e.lli[static_cast<std::size_t>(s)]; }
  static int CodeNumber(const QcObservation& e, int s) {
    return e.codeNumber[static_cast<std::size_t>(s)];
  }
  static int Sat(const core::ObsEntry& e) { return e.sat; }
  double Phase(const core::ObsEntry& e, int s) const {
    return s < RECORD_SLOTS ? recordSign * e.l[s] : 0.0;
  }
  static double Pseudorange(const core::ObsEntry& e, int s) {
    return s < RECORD_SLOTS ? e.p[s] : 0.0;
  }
  static int Snr(const core::ObsEntry& e, int s) { return s < RECORD_SLOTS ? e.snr[s] : 0; }
  static int Lli(const core::ObsEntry& e, int s) { return s < RECORD_SLOTS ? e.lli[s] : 0; }
  static int CodeNumber(const core::ObsEntry& e, int s) { return s < RECORD_SLOTS ? e.code[s] : 0; }

  double Interval() const {
    if (inputs.interval_s > 0) return inputs.interval_s;
    return minSpacing > 0 ? minSpacing : 1.0;
  }
  double GapThreshold() const { return options.gapIntervals * Interval(); }

  void Start(const QcInputs& given) {
    inputs = given;
    // The plot points grow to their cap on a long file: room for all of
    // them at once spares copying them as they grow (pages are taken only
    // as points fill them).
    report.points.reserve(options.maxPlotPoints);
    pointArcs.reserve(2 * options.maxPlotPoints);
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
    OrbitCache& cache = Satellite(sat).orbit;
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
    OrbitCache& cache = Satellite(sat).orbit;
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
    sat.openArcs &= ~(1u << slot);
    const ArcBins& bins = sat.multipathBins[static_cast<std::size_t>(slot)];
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
      const double bn = static_cast<double>(bins.n[bi]);
      const double binSquares =
          std::max(0.0, bins.s2[bi] - 2.0 * offset * bins.s[bi] + bn * offset * offset);
      totals.multipathBins[bi].sum += binSquares;
      totals.multipathBins[bi].n += bins.n[bi];
    }
  }

  void CloseArcs(int sat_number) {
    if (satellites[static_cast<std::size_t>(sat_number)] == nullptr) return;  // never seen
    SatelliteState& sat = *satellites[static_cast<std::size_t>(sat_number)];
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
  template <class Entry>
  void DetectClockJump(GnssTime time, double now, std::span<const Entry> entries) {
    // Room for a step of each satellite, written in place.
    if (codeSteps.size() < entries.size()) {
      codeSteps.resize(entries.size());
      codePhaseSteps.resize(entries.size());
    }
    std::size_t codeStepCount = 0;
    std::size_t codePhaseStepCount = 0;
    const double gap = GapThreshold();
    // Steps near a millisecond or more: nearly every epoch has none.
    std::size_t largeCodeSteps = 0;
    std::size_t largeCodePhaseSteps = 0;
    for (const Entry& entry : entries) {
      const int number = Sat(entry);
      if (number < 1 || number > core::MaxSatellites) continue;
      SatelliteState& sat = Satellite(number);
      const double sinceLast = now - sat.lastRawSeconds;
      const bool continuing = sinceLast <= gap;
      if (!continuing) {
        sat.rawCode.Reset();
        sat.rawCodePhaseValues = 0;
      }
      const double code = Pseudorange(entry, 0);
      if (code == 0 || !std::isfinite(code)) {
        sat.rawCode.Reset();
        sat.rawCodePhaseValues = 0;
        continue;
      }
      sat.lastRawSeconds = now;
      if (sat.rawCode.values >= 2) {
        const double step = sat.rawCode.Residual(code, now);
        codeSteps[codeStepCount++] = step;
        largeCodeSteps += std::fabs(step) > 0.5 * MILLISECOND_M;
      }
      sat.rawCode.Add(code, now);
      UpdateFrequency(sat, number, entry, 0);
      const double phase = PhaseMetres(entry, 0, sat.wavelength[0]);
      if (std::isnan(phase)) {
        sat.rawCodePhaseValues = 0;
        continue;
      }
      const double codePhase = code - phase;
      if (sat.rawCodePhaseValues >= 1) {
        const double step = codePhase - sat.rawCodePhase;
        codePhaseSteps[codePhaseStepCount++] = step;
        largeCodePhaseSteps += std::fabs(step) > 0.5 * MILLISECOND_M;
      }
      sat.rawCodePhase = codePhase;
      ++sat.rawCodePhaseValues;
    }
    double jump_ms =
        CommonJump(std::span(codePhaseSteps.data(), codePhaseStepCount), largeCodePhaseSteps);
    if (jump_ms != 0) {
      clockCorrection_m += jump_ms * MILLISECOND_M;
    } else {
      jump_ms = CommonJump(std::span(codeSteps.data(), codeStepCount), largeCodeSteps);
      if (jump_ms == 0) return;
    }
    // The codes' lines start afresh after the step.
    for (const Entry& entry : entries) {
      const int number = Sat(entry);
      if (number < 1 || number > core::MaxSatellites) continue;
      LinearTrack& code = Satellite(number).rawCode;
      if (code.values >= 1) code.values = 1;
    }
    report.clockJumps.push_back({time, jump_ms});
  }

  // The whole number of milliseconds most of the steps share; 0 when none.
  // `large`: how many of the steps are beyond half a millisecond.
  static double CommonJump(std::span<double> steps, std::size_t large) {
    if (steps.size() < 2) return 0;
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
  template <class Entry>
  double PhaseMetres(const Entry& entry, int slot, double wavelength) const {
    const double cycles = Phase(entry, slot);
    if (cycles == 0 || !std::isfinite(cycles) || wavelength <= 0) return NO_VALUE;
    return cycles * wavelength;
  }

  // Brings the slot's frequency and wavelength (SatelliteState::frequency,
  // wavelength) to the code the slot holds this epoch.
  template <class Entry>
  void UpdateFrequency(SatelliteState& state, int sat, const Entry& entry, int slot) {
    const auto si = static_cast<std::size_t>(slot);
    const int code = CodeNumber(entry, slot);
    if (state.frequencyCode[si] == code) return;
    const double f = SlotOrBandFrequency(sat, code, slot, nullptr);
    state.frequencyCode[si] = code;
    state.frequency[si] = f;
    state.wavelength[si] = f > 0 ? SPEED_OF_LIGHT_M_S / f : 0.0;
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

  template <class Entry>
  void Position(GnssTime time, double now, std::span<const Entry> entries) {
    if (inputs.nav == nullptr || now - lastPositionSeconds < POSITION_STEP_S ||
        fixes[0].size() >= MAX_POSITION_FIXES) {
      return;
    }
    lastPositionSeconds = now;
    core::satobs_t obs[core::MAX_EPOCH_SATELLITES];
    int n = 0;
    for (const Entry& entry : entries) {
      if (n >= core::MAX_EPOCH_SATELLITES) break;
      const int number = Sat(entry);
      if (core::SatelliteSystem(number) != core::SYS_GPS || Pseudorange(entry, 0) == 0) continue;
      core::satobs_t& o = obs[n++];
      o = core::satobs_t{};
      o.time = time;
      o.sat = static_cast<std::uint8_t>(number);
      o.p[0] = Pseudorange(entry, 0);
      o.snr[0] = static_cast<std::uint8_t>(Snr(entry, 0));
      o.code[0] = static_cast<std::uint8_t>(CodeNumber(entry, 0));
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

  // Melbourne-Wuebbena of bands a and b: wide-lane phase less narrow-lane
  // code, in wide-lane cycles; constant over a slip-free arc.
  [[gnu::always_inline]] static double WideLane(SatelliteState& sat, double fa, double fb,
                                                double phase_a, double phase_b, double code_a,
                                                double code_b) {
    if (sat.wideLaneA != fa || sat.wideLaneB != fb) {
      sat.wideLaneA = fa;
      sat.wideLaneB = fb;
      sat.wideLanePhaseScale = 1 / (fa - fb);
      sat.narrowLaneCodeScale = 1 / (fa + fb);
      sat.wideLaneCycles = (fa - fb) / SPEED_OF_LIGHT_M_S;
    }
    const double wideLanePhase = (fa * phase_a - fb * phase_b) * sat.wideLanePhaseScale;
    const double narrowLaneCode = (fa * code_a + fb * code_b) * sat.narrowLaneCodeScale;
    return (wideLanePhase - narrowLaneCode) * sat.wideLaneCycles;
  }

  [[gnu::always_inline]] bool WideLaneSteps(const SatelliteState& sat, double wideLane) const {
    if (sat.wideLaneN < 2) return false;
    // Beyond the step and beyond the sigmas (compared squared).
    const double off = wideLane - sat.wideLaneMean;
    const double sigmas = options.wideLaneSigmas;
    return std::fabs(off) > options.wideLaneStep_cycles &&
           off * off > sigmas * sigmas * sat.wideLaneVar;
  }

  // Running mean and variance that follow slow drifts (multipath) over the
  // last few tens of epochs.
  [[gnu::always_inline]] static void AddWideLane(SatelliteState& sat, double wideLane) {
    ++sat.wideLaneN;
    const double weight =
        WIDE_LANE_WEIGHTS[static_cast<std::size_t>(std::min(sat.wideLaneN, WIDE_LANE_MEMORY))];
    const double deviation = wideLane - sat.wideLaneMean;
    sat.wideLaneMean += weight * deviation;
    sat.wideLaneVar = (1 - weight) * (sat.wideLaneVar + weight * deviation * deviation);
  }

  [[gnu::always_inline]] double GeometryFreeLimit(const LinearTrack& track, double now) const {
    return options.geometryFreeStep_m + options.geometryFreeRate_m_per_s * track.Since(now);
  }

  // MP of band i (frequency fi) against its partner (fj).
  [[gnu::always_inline]] static double Multipath(MultipathArc& arc, double fi, double fj,
                                                 double code_i, double phase_i, double phase_j) {
    if (arc.ownFrequency != fi || arc.otherFrequency != fj) {
      const double ratio = fi / fj;
      const double alpha = ratio * ratio;
      arc.ownFrequency = fi;
      arc.otherFrequency = fj;
      arc.ownPhase = 1 + 2 / (alpha - 1);
      arc.otherPhase = 2 / (alpha - 1);
    }
    return code_i - arc.ownPhase * phase_i + arc.otherPhase * phase_j;
  }

  [[gnu::always_inline]] static void AddMultipath(SatelliteState& sat, int slot, double value,
                                                  int bin) {
    MultipathArc& arc = sat.multipath[static_cast<std::size_t>(slot)];
    arc.all.Add(value);
    if (bin >= 0) {
      ArcBins& bins = sat.multipathBins[static_cast<std::size_t>(slot)];
      const double d = value - arc.all.shift;
      const auto bi = static_cast<std::size_t>(bin);
      arc.binsUsed |= 1u << bin;
      ++bins.n[bi];
      bins.s[bi] += d;
      bins.s2[bi] += d * d;
    }
  }

  // A band with a code or a phase this epoch; `snr` counts apart.
  template <class Entry>
  [[gnu::always_inline]] void CountObservation(SatelliteState& sat, SignalTotals& totals,
                                               int number, const Entry& entry, int s,
                                               bool aboveMask) {
    ++sat.figures.observations[static_cast<std::size_t>(s)];
    ++totals.observations;
    if (!totals.seen) NameSignal(totals, number, CodeNumber(entry, s), s);
    if (aboveMask) ++totals.presentAboveMask;
  }

  // The band's name, once per signal: a string per observation costs.
  void NameSignal(SignalTotals& totals, int number, int code, int s) {
    std::string band;
    SlotOrBandFrequency(number, code, s, &band);
    totals.seen = true;
    totals.band = band.empty() ? std::string("slot ") + static_cast<char>('1' + s) : band;
  }

  [[gnu::always_inline]] static void CountSnr(SignalTotals& totals, int snr, int bin) {
    totals.snrSum += snr;
    ++totals.snrN;
    if (bin >= 0) {
      totals.snrBinSum[static_cast<std::size_t>(bin)] += snr;
      ++totals.snrBinN[static_cast<std::size_t>(bin)];
    }
  }

  // One plot point per satellite every plotStep_s.
  bool PlotDue(const SatelliteState& sat, double t) const {
    return t - sat.lastPlot >= options.plotStep_s && report.points.size() < options.maxPlotPoints;
  }

  template <class Entry>
  [[gnu::noinline]] void Plot(SatelliteState& sat, int number, const Entry& entry, int slots,
                              double t, double azimuth, double elevation, bool looked,
                              const std::array<double, SLOTS>& multipath) {
    sat.lastPlot = t;
    QcPoint point;
    point.t_s = static_cast<float>(t);
    point.sat = static_cast<std::uint8_t>(number);
    point.azimuth_deg = static_cast<float>(azimuth);
    point.elevation_deg = static_cast<float>(looked ? elevation : -90.0);
    point.multipath_m.fill(std::numeric_limits<float>::quiet_NaN());
    for (int s = 0; s < slots; ++s) {
      const auto si = static_cast<std::size_t>(s);
      point.snr[si] = static_cast<std::uint8_t>(Snr(entry, s));
      point.multipath_m[si] = static_cast<float>(multipath[si]);
      MultipathArc& arc = sat.multipath[si];
      if (std::isnan(multipath[si])) continue;
      if (arc.id < 0) {
        arc.id = static_cast<int>(arcMeans.size());
        arcMeans.push_back(NO_VALUE);
      }
      pointArcs.push_back(arc.id);
    }
    report.points.push_back(point);
  }

  // Where a satellite stood at an epoch that counts for it.
  struct Sight {
    double azimuth = 0;
    double elevation = NO_VALUE;
    bool looked = false;  // azimuth and elevation known
    bool aboveMask = false;
    int bin = -1;  // elevation bin; -1: unknown
  };

  // Counts the satellite's epoch, carries its arc on, and looks where it is.
  Sight CountEpoch(SatelliteState& sat, int number, double now, double t) {
    sat.seen = true;
    sat.lastSeconds = now;
    ++sat.figures.epochs;
    if (sat.arcIndex >= 0) {
      report.arcs[static_cast<std::size_t>(sat.arcIndex)].to_s = static_cast<float>(t);
    }
    Sight sight;
    sight.looked = orbits && Look(number, now, &sight.azimuth, &sight.elevation);
    sight.aboveMask = sight.looked && ExpectedAt(number, now);
    sight.bin = sight.looked ? ElevationBin(sight.elevation) : -1;
    return sight;
  }

  // The epoch of a satellite in its steady state, where nearly all of a
  // day's epochs fall: the slip pair's two bands have code and phase, no
  // loss of lock, no other band, frequencies as before, both multipath arcs
  // open against each other, and no slip. It does what ObserveSatellite
  // does in that case with far fewer steps; false (and nothing changed)
  // when the epoch is not such a one.
  template <class Entry>
  bool ObserveSteadily(const Entry& entry, SatelliteState& sat, int number, int slots, double now,
                       double t) {
    // The pair is the first two bands with a phase when it was made.
    const int a = sat.pairFirst;
    const int b = sat.pairSecond;
    if (a < 0 || a >= b || sat.systemCode == core::SYS_SBAS) return false;
    const unsigned pair = (1u << a) | (1u << b);
    const auto ai = static_cast<std::size_t>(a);
    const auto bi = static_cast<std::size_t>(b);
    MultipathArc& arcA = sat.multipath[ai];
    MultipathArc& arcB = sat.multipath[bi];
    if (sat.openArcs != pair || arcA.other != b || arcB.other != a) return false;
    if (CodeNumber(entry, a) != sat.frequencyCode[ai] ||
        CodeNumber(entry, b) != sat.frequencyCode[bi]) {
      return false;
    }
    for (int s = 0; s < slots; ++s) {
      if (s == a || s == b) continue;
      if (Phase(entry, s) != 0 || Pseudorange(entry, s) != 0 || Snr(entry, s) > 0) return false;
    }
    const double cyclesA = Phase(entry, a);
    const double cyclesB = Phase(entry, b);
    const double rangeA = Pseudorange(entry, a);
    const double rangeB = Pseudorange(entry, b);
    if (cyclesA == 0 || cyclesB == 0 || !std::isfinite(cyclesA) || !std::isfinite(cyclesB) ||
        rangeA == 0 || rangeB == 0 || !std::isfinite(rangeA) || !std::isfinite(rangeB) ||
        (Lli(entry, a) & 1) != 0 || (Lli(entry, b) & 1) != 0 || !(sat.wavelength[ai] > 0) ||
        !(sat.wavelength[bi] > 0)) {
      return false;
    }
    const double phaseA = cyclesA * sat.wavelength[ai];
    const double phaseB = cyclesB * sat.wavelength[bi];
    const double codeA = rangeA - clockCorrection_m;
    const double codeB = rangeB - clockCorrection_m;
    const double fa = sat.frequency[ai];
    const double fb = sat.frequency[bi];
    const double geometryFree = phaseA - phaseB;
    if (sat.geometryFree.Steps(geometryFree, now, GeometryFreeLimit(sat.geometryFree, now))) {
      return false;
    }
    const double wideLane = WideLane(sat, fa, fb, phaseA, phaseB, codeA, codeB);
    if (std::isnan(wideLane) || WideLaneSteps(sat, wideLane)) return false;
    const double multipathA = Multipath(arcA, fa, fb, codeA, phaseA, phaseB);
    const double multipathB = Multipath(arcB, fb, fa, codeB, phaseB, phaseA);
    if (!std::isfinite(multipathA) || !std::isfinite(multipathB)) return false;

    // No slip: the epoch counts.
    const auto [azimuth, elevation, looked, aboveMask, bin] = CountEpoch(sat, number, now, t);
    auto& sysSignals = signals[static_cast<std::size_t>(sat.systemIndex)];
    SignalTotals& totalsA = sysSignals[ai];
    SignalTotals& totalsB = sysSignals[bi];
    CountObservation(sat, totalsA, number, entry, a, aboveMask);
    const int snrA = Snr(entry, a);
    if (snrA > 0) CountSnr(totalsA, snrA, bin);
    CountObservation(sat, totalsB, number, entry, b, aboveMask);
    const int snrB = Snr(entry, b);
    if (snrB > 0) CountSnr(totalsB, snrB, bin);
    ++report.observations;
    sat.geometryFree.Add(geometryFree, now);
    AddWideLane(sat, wideLane);
    AddMultipath(sat, a, multipathA, bin);
    AddMultipath(sat, b, multipathB, bin);
    if (PlotDue(sat, t)) {
      std::array<double, SLOTS> multipath;
      multipath.fill(NO_VALUE);
      multipath[ai] = multipathA;
      multipath[bi] = multipathB;
      Plot(sat, number, entry, slots, t, azimuth, elevation, looked, multipath);
    }
    return true;
  }

  template <class Entry>
  void ObserveSatellite(const Entry& entry, double now, double t, double gap) {
    const int number = Sat(entry);
    if (number < 1 || number > core::MaxSatellites) return;
    SatelliteState& sat = Satellite(number);
    if (sat.systemCode == 0) {
      sat.systemCode = core::SatelliteSystem(number);
      sat.systemIndex = core::SystemIndex(sat.systemCode);
    }
    const int systemCode = sat.systemCode;
    const int system = sat.systemIndex;
    if (system < 0) return;
    systemsObserved |= systemCode;
    auto& sysSignals = signals[static_cast<std::size_t>(system)];
    const int slots = slotCount[static_cast<std::size_t>(system)];
    if (sat.figures.id.empty()) {
      sat.figures.id = SatelliteId(number);
      sat.figures.bands = slots;
    }

    const double sinceLast = now - sat.lastSeconds;
    const bool newArc = !sat.seen || sinceLast > gap;
    if (!newArc && options.steadyShortcut && ObserveSteadily(entry, sat, number, slots, now, t)) {
      return;
    }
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
    const auto [azimuth, elevation, looked, aboveMask, bin] = CountEpoch(sat, number, now, t);

    // SBAS code and carrier need not be coherent (their phases drift off
    // the codes and off each other by metres per minute): no slips and no
    // multipath are measured on them.
    const bool coherent = systemCode != core::SYS_SBAS;
    // Each band's values in metres where it has them (bit s of phaseBands
    // and codeBands; what lies in a slot without its bit is not read).
    double phase[SLOTS];
    double code[SLOTS];
    const double* frequency = sat.frequency.data();
    unsigned phaseBands = 0;
    unsigned codeBands = 0;
    bool anyPhase = false;
    // Bands whose phase says loss of lock.
    unsigned lostBands = 0;
    for (int s = 0; s < slots; ++s) {
      const unsigned bit = 1u << s;
      UpdateFrequency(sat, number, entry, s);
      const double cycles = Phase(entry, s);
      const double pseudorange = Pseudorange(entry, s);
      const bool phased = cycles != 0;
      if (phased) {
        const double wavelength = sat.wavelength[static_cast<std::size_t>(s)];
        if (std::isfinite(cycles) && wavelength > 0) {
          phase[s] = cycles * wavelength;
          phaseBands |= bit;
        }
        if ((Lli(entry, s) & 1) != 0) lostBands |= bit;
        anyPhase = true;
      }
      if (pseudorange != 0 && std::isfinite(pseudorange)) {
        code[s] = pseudorange - clockCorrection_m;
        codeBands |= bit;
      }
      const int snr = Snr(entry, s);
      if (!phased && (codeBands & bit) == 0 && snr <= 0) continue;  // an empty slot
      SignalTotals& totals = sysSignals[static_cast<std::size_t>(s)];
      if (phased || (codeBands & bit) != 0)
        CountObservation(sat, totals, number, entry, s, aboveMask);
      if (snr > 0) CountSnr(totals, snr, bin);
    }
    if (anyPhase) ++report.observations;
    if (!coherent) {
      phaseBands = 0;
      lostBands = 0;
    }
    // Cycle slips: not at an arc's first epoch, where nothing came before.
    // The two-frequency combinations keep the bands they started with: an
    // epoch that lacks one of them leaves their lines as they are, and the
    // step is judged when the band comes back (a signal lost for a moment
    // often comes back slipped). Only when the pair has been gone for longer
    // than a gap do the first two bands with a phase make a new pair.
    int a = -1;
    int b = -1;
    if (phaseBands != 0) {
      a = std::countr_zero(phaseBands);
      const unsigned rest = phaseBands & (phaseBands - 1);
      if (rest != 0) b = std::countr_zero(rest);
    }
    if (sat.pairFirst >= 0) {
      const unsigned pair = (1u << sat.pairFirst) | (1u << sat.pairSecond);
      if ((phaseBands & pair) == pair) {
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
    unsigned pairBands = 0;
    if (a >= 0) pairBands |= 1u << a;
    if (b >= 0) pairBands |= 1u << b;
    const bool lli = (lostBands & pairBands) != 0;
    for (unsigned others = lostBands & ~pairBands; others != 0; others &= others - 1) {
      const int s = std::countr_zero(others);
      CloseMultipathArc(sat, s, sysSignals[static_cast<std::size_t>(s)]);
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
          sat.geometryFree.Steps(geometryFree, now, GeometryFreeLimit(sat.geometryFree, now));
      if ((codeBands >> a & 1) != 0 && (codeBands >> b & 1) != 0) {
        wideLane = WideLane(sat, frequency[a], frequency[b], phase[a], phase[b], code[a], code[b]);
        wideLaneSlip = WideLaneSteps(sat, wideLane);
      }
    } else if (a >= 0 && (codeBands >> a & 1) != 0) {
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
    if (!std::isnan(wideLane)) AddWideLane(sat, wideLane);
    if (!std::isnan(codePhase)) sat.codePhase.Add(codePhase, now);

    // Code multipath MP_i = C_i - (1 + 2/(alpha-1)) Phi_i + 2/(alpha-1) Phi_j,
    // alpha = (f_i/f_j)^2: free of geometry, clocks and (first-order)
    // ionosphere, so what is left beside an arc's constant is multipath and
    // noise of the code. The first band pairs with the second, every other
    // band with the first.
    std::array<double, SLOTS> multipath;
    multipath.fill(NO_VALUE);
    const unsigned bothBands = phaseBands & codeBands;
    if (a >= 0) {
      // A band outside the slip combinations may have slipped unseen while
      // it was gone: its arc ends.
      for (unsigned gone = sat.openArcs & ~bothBands & ~pairBands; gone != 0; gone &= gone - 1) {
        const int i = std::countr_zero(gone);
        CloseMultipathArc(sat, i, sysSignals[static_cast<std::size_t>(i)]);
      }
    }
    for (unsigned measured = a >= 0 ? bothBands : 0u; measured != 0; measured &= measured - 1) {
      const int i = std::countr_zero(measured);
      const auto si = static_cast<std::size_t>(i);
      MultipathArc& arc = sat.multipath[si];
      // An open arc keeps its partner band; an epoch without it adds nothing.
      const int j = arc.open ? arc.other : i == a ? b : a;
      if (j < 0 || j == i || (phaseBands >> j & 1) == 0) continue;
      if (i != a && i != b) {
        // Nor do loss-of-lock flags tell every slip of such a band (or a
        // jump of its code and phase together): a step of its phase against
        // the partner's ends its arc too.
        LinearTrack& own = sat.bandGeometryFree[si];
        const double value = phase[i] - phase[j];
        if (!arc.open) own.Reset();
        if (own.Steps(value, now, GeometryFreeLimit(own, now))) {
          CloseMultipathArc(sat, i, sysSignals[si]);
          own.Reset();
        }
        own.Add(value, now);
      }
      const double value = Multipath(arc, frequency[i], frequency[j], code[i], phase[i], phase[j]);
      if (!std::isfinite(value)) continue;
      if (!arc.open) {
        arc.open = true;
        sat.openArcs |= 1u << i;
        arc.other = j;
        arc.id = -1;  // given when a plot point needs the arc's mean
        arc.all = ShiftedSums{};
        ArcBins& bins = sat.multipathBins[si];
        for (int k = 0; arc.binsUsed != 0; ++k) {
          if ((arc.binsUsed & (1u << k)) == 0) continue;
          const auto bi = static_cast<std::size_t>(k);
          bins.n[bi] = 0;
          bins.s[bi] = 0;
          bins.s2[bi] = 0;
          arc.binsUsed &= ~(1u << k);
        }
      }
      AddMultipath(sat, i, value, bin);
      multipath[si] = value;
    }
    if (PlotDue(sat, t)) Plot(sat, number, entry, slots, t, azimuth, elevation, looked, multipath);
  }

  template <class Entry>
  void Observe(GnssTime time, std::span<const Entry> entries) {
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
    for (const Entry& entry : entries) ObserveSatellite(entry, now, t, gap);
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
      if (satellites[static_cast<std::size_t>(number)] == nullptr) continue;
      SatelliteState& sat = *satellites[static_cast<std::size_t>(number)];
      if (!sat.seen) continue;
      for (int s = 0; s < SLOTS; ++s) {
        sat.figures.multipathRms_m[static_cast<std::size_t>(s)] =
            sat.multipathTotal[static_cast<std::size_t>(s)].Rms();
      }
      report.satellites.push_back(sat.figures);
    }

    // Plot points carry multipath less their arc's mean; points of arcs too
    // short for a mean carry none.
    std::size_t nextArc = 0;
    for (QcPoint& point : report.points) {
      for (float& value : point.multipath_m) {
        if (std::isnan(value)) continue;
        const double mean = arcMeans[static_cast<std::size_t>(pointArcs[nextArc++])];
        value = !std::isnan(mean) ? static_cast<float>(value - mean)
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
  // The record's three slots; its phases have the sign opposite to RINEX
  // unless they were read from RINEX.
  m_state->recordSign = inputs.readFromRinex ? 1.0 : -1.0;
}

QualityCheck::~QualityCheck() = default;

void QualityCheck::Observe(const core::Obs_Epoch& epoch, std::span<const core::ObsEntry> entries) {
  const std::size_t n = std::min<std::size_t>(entries.size(), core::MAX_EPOCH_SATELLITES);
  // Field by field out of the packed record: no reference to its members.
  GnssTime time;
  time.time = epoch.time.time;
  time.sec = epoch.time.sec;
  m_state->Observe(time, entries.first(n));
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
