#include "rinex/reader/nav_reader.h"

#include <cmath>

#include "core/station.h"
#include "gnss/time.h"

namespace morvex::rinex {

namespace {

constexpr std::size_t NAV_FIELD_WIDTH = 19;
constexpr double MAX_GPS_WEEK = 100000;  // beyond any real week; garbage above

bool AllFinite(const double* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

// Truncates to an int when the value fits; false for garbage that does not.
bool ToInt(double value, int* out) {
  if (!(value > -2147483648.0 && value < 2147483648.0)) return false;
  *out = static_cast<int>(value);
  return true;
}

// Four numbers of 12 columns from `column`; not-finite values read as 0.
void ReadFour(std::string_view line, std::size_t column, double* out) {
  for (int i = 0; i < 4; ++i) {
    const double v = ParseRinexNumber(line, column + static_cast<std::size_t>(i) * 12, 12);
    out[i] = std::isfinite(v) ? v : 0.0;
  }
}

double FiniteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

// System code of a RINEX 3 record's letter (blank for GPS); SBAS is kept so
// that its shorter records can be read over correctly.
int SystemOfRecordLetter(char letter) {
  return letter == ' ' ? core::SYS_GPS : core::SystemOfLetter(letter);
}

// GLONASS and SBAS broadcast a state vector: four lines, 15 numbers.
int ValueCountOf(int system) {
  return system == core::SYS_GLONASS || system == core::SYS_SBAS ? GLONASS_VALUE_COUNT
                                                                 : NAV_VALUE_COUNT;
}

struct NavRecord {
  bool open = false;
  int system = core::SYS_NONE;
  char letter = '?';  // the system's RINEX letter, as the file names it
  int sat = 0;
  core::GnssTime toc;
  int count = 0;
  double values[NAV_VALUE_COUNT] = {};
  // A field held something besides one number ("***", letters): the record
  // is damaged and is dropped rather than stored with a guessed value.
  bool damaged = false;
};

// Reads the record's next field; a blank field is 0.
void ReadValue(std::string_view line, std::size_t column, NavRecord* record) {
  double value = 0.0;
  if (!ParseRinexNumberStrict(line, column, NAV_FIELD_WIDTH, &value)) record->damaged = true;
  record->values[record->count++] = value;
}

// Starts a record when the line is a record's first line.
bool StartRecord(std::string_view line, bool rinex3, int fileSystem, NavRecord* record) {
  core::Obs_Epoch epoch = {};
  if (!ParseRinexTime(line, rinex3 ? 4 : 3, NAV_FIELD_WIDTH, &epoch)) return false;
  int system = fileSystem;
  int prn = 0;
  char letter = fileSystem == core::SYS_GLONASS ? 'R' : 'G';
  if (rinex3) {
    system = SystemOfRecordLetter(line[0]);
    if (line[0] != ' ') letter = line[0];
    prn = ParseRinexInt(line, 1, 2);
  } else {
    prn = ParseRinexInt(line, 0, 2);
  }
  *record = NavRecord{};
  record->open = true;
  record->system = system;
  record->letter = letter;
  // RINEX 3 writes QZSS PRN 193 as J01 and SBAS PRN 120 as S20.
  record->sat = prn > 0 ? core::SatelliteOfIdNumber(prn, system) : 0;
  record->toc.time = epoch.time.time;  // field by field out of the packed record
  record->toc.sec = epoch.time.sec;
  const std::size_t first = rinex3 ? 23 : 22;
  for (int i = 0; i < 3; ++i) {
    ReadValue(line, first + static_cast<std::size_t>(i) * NAV_FIELD_WIDTH, record);
  }
  return true;
}

// Counts a record that is not stored, with the reason: a system without a
// place in the context (BeiDou, SBAS, IRNSS), an identifier beyond its
// system's numbering, or values that make no record (damage, a record cut
// short).
void CountNotStored(core::CStation& station, const NavRecord& record) {
  core::NotKeptReason reason = core::NotKeptReason::kUnusable;
  if (record.system == core::SYS_NONE || record.system == core::SYS_BEIDOU ||
      record.system == core::SYS_SBAS) {
    reason = core::NotKeptReason::kNoPlace;
  } else if (record.sat == 0) {
    reason = core::NotKeptReason::kOutsideNumbering;
  }
  station.m_notKept.Add(core::NotKeptItem::kNavigationRecords, reason, record.letter, "");
}

void ContinueRecord(std::string_view line, bool rinex3, NavRecord* record) {
  const std::size_t first = rinex3 ? 4 : 3;
  const int needed = ValueCountOf(record->system);
  for (int i = 0; i < 4 && record->count < needed; ++i) {
    ReadValue(line, first + static_cast<std::size_t>(i) * NAV_FIELD_WIDTH, record);
  }
}

}  // namespace

void ReadNavHeaderLine(core::CStation& station, std::string_view line) {
  if (HasLabel(line, "ION ALPHA")) {
    ReadFour(line, 2, station.m_ionAlpha);
  } else if (HasLabel(line, "ION BETA")) {
    ReadFour(line, 2, station.m_ionBeta);
  } else if (HasLabel(line, "DELTA-UTC: A0,A1,T,W")) {
    station.m_utcParams[0] = FiniteOrZero(ParseRinexNumber(line, 3, 19));
    station.m_utcParams[1] = FiniteOrZero(ParseRinexNumber(line, 22, 19));
    station.m_utcParams[2] = FiniteOrZero(ParseRinexNumber(line, 41, 9));
    station.m_utcParams[3] = FiniteOrZero(ParseRinexNumber(line, 50, 9));
  } else if (HasLabel(line, "IONOSPHERIC CORR")) {
    const std::string_view key = Field(line, 0, 4);
    if (key == "GPSA")
      ReadFour(line, 5, station.m_ionAlpha);
    else if (key == "GPSB")
      ReadFour(line, 5, station.m_ionBeta);
    else if (key == "QZSA")
      ReadFour(line, 5, station.m_qzsAlpha);
    else if (key == "QZSB")
      ReadFour(line, 5, station.m_qzsBeta);
    else if (Field(line, 0, 3) == "GAL")
      ReadFour(line, 5, station.m_galIon);
  } else if (HasLabel(line, "LEAP SECONDS")) {
    station.m_navLeapSeconds = ParseRinexInt(line, 0, 6);
  }
}

void ReadGlonassNavHeaderLine(core::CStation& station, std::string_view line) {
  if (HasLabel(line, "LEAP SECONDS")) station.m_obsLeapSeconds = ParseRinexInt(line, 0, 6);
}

void ReadNavRecords(core::CStation& station, core::FileRun& run, LineReader& reader, int version,
                    int system) {
  const bool rinex3 = version > 2;
  NavRecord record;
  std::string line;
  while (reader.Next(&line)) {
    // In RINEX 3 only a record's first line has text in column 0, so such a
    // line ends a record that came up short instead of being swallowed by it.
    const bool mayStart = !record.open || (rinex3 && !line.empty() && line[0] != ' ');
    bool started = false;
    if (mayStart) {
      if (core::CancelRequested(run)) return;
      const NavRecord cutShort = record;
      started = StartRecord(line, rinex3, system, &record);
      if (started && cutShort.open) CountNotStored(station, cutShort);
    }
    if (!started) {
      if (!record.open) continue;  // not a record's first line: skipped
      ContinueRecord(line, rinex3, &record);
    }
    if (record.count < ValueCountOf(record.system)) continue;
    record.open = false;
    const bool stored =
        !record.damaged &&
        (record.system == core::SYS_GLONASS
             ? StoreGlonassEphemeris(station, record.sat, record.toc, record.values, version)
             : StoreNavEphemeris(record.values, station, record.sat, record.toc));
    if (!stored) CountNotStored(station, record);
  }
  // A record cut off by the end of the file is lost.
  if (record.open) CountNotStored(station, record);
}

bool StoreNavEphemeris(const double* v, core::CStation& station, int sat, core::GnssTime toc) {
  const int system = core::SatelliteSystem(sat);
  if (system != core::SYS_GPS && system != core::SYS_GALILEO && system != core::SYS_QZSS) {
    return false;
  }
  if (!AllFinite(v, NAV_VALUE_COUNT)) return false;
  // The issue identifiers at their full width in the broadcast messages: the
  // IODE of GPS and QZSS has 8 bits, the IODC and the Galileo IODnav 10. A
  // value beyond that is no identifier of a real record.
  constexpr double IODE_LIMIT = 256;
  constexpr double IODC_LIMIT = 1024;
  constexpr double IODNAV_LIMIT = 1024;
  const bool galileo = system == core::SYS_GALILEO;
  if (v[3] < 0 || v[3] >= (galileo ? IODNAV_LIMIT : IODE_LIMIT)) return false;
  if (!galileo && (v[26] < 0 || v[26] >= IODC_LIMIT)) return false;
  if (v[21] < 0 || v[21] >= MAX_GPS_WEEK) return false;

  core::eph_t eph;
  eph.sat = sat;
  eph.iode = static_cast<int>(v[3]);
  eph.week = static_cast<int>(v[21]);
  if (!galileo) eph.iodc = static_cast<int>(v[26]);
  if (!ToInt(v[20], &eph.l2_codes) || !ToInt(v[24], &eph.health)) return false;
  if (!galileo && !ToInt(v[22], &eph.l2p_flag)) return false;
  eph.af0 = v[0];
  eph.af1 = v[1];
  eph.af2 = v[2];
  eph.sqrt_a = v[10];
  eph.a = v[10] * v[10];
  if (!std::isfinite(eph.a)) return false;
  eph.e = v[8];
  eph.i0 = v[15];
  eph.omega0 = v[13];
  eph.omega = v[17];
  eph.m0 = v[6];
  eph.delta_n = v[5];
  eph.omega_dot = v[18];
  eph.idot = v[19];
  eph.crc = v[16];
  eph.crs = v[4];
  eph.cuc = v[7];
  eph.cus = v[9];
  eph.cic = v[12];
  eph.cis = v[14];
  eph.toe_sow = v[11];
  eph.toc = toc;
  // The RINEX Galileo week is counted like the GPS week.
  eph.toe = gnss::AlignToWeek(gnss::GpsWeekToTime(eph.week, v[11]), toc);
  eph.t_trans = gnss::AlignToWeek(gnss::GpsWeekToTime(eph.week, v[27]), toc);
  eph.ura_index = core::UraToIndex(v[23]);
  eph.tgd[0] = v[25];
  if (galileo) {
    eph.tgd[1] = v[26];
  } else {
    eph.fit = v[28];
  }

  if (system == core::SYS_GPS) station.m_gpsEph[sat - 1] = eph;
  station.m_gpsEphList.push_back(eph);
  ++station.m_gpsEphNum;
  return true;
}

bool StoreGlonassEphemeris(core::CStation& station, int sat, core::GnssTime toc, const double* v,
                           int version) {
  if (core::SatelliteSystem(sat) != core::SYS_GLONASS) return false;
  if (!AllFinite(v, GLONASS_VALUE_COUNT)) return false;
  int channel = 0;
  core::geph_t geph;
  if (!ToInt(v[10], &channel) || !ToInt(v[6], &geph.health) || !ToInt(v[14], &geph.age)) {
    return false;
  }
  // Some writers print negative channels as their 8-bit two's complement.
  if (channel > 128) channel -= 256;
  if (channel < -7 || channel > 13) return false;
  geph.freq_channel = channel;

  int week = 0;
  const double sow = gnss::TimeToGpsWeek(toc, &week);
  // GLONASS ephemerides refer to quarter hours; the epoch is moved to the
  // nearest one.
  core::GnssTime toe = gnss::GpsWeekToTime(week, std::floor((sow + 450.0) / 900.0) * 900.0);
  // The frame time is seconds of the UTC day in RINEX 2 and seconds of the
  // UTC week in RINEX 3.
  core::GnssTime tof = version > 2
                           ? gnss::GpsWeekToTime(week, v[2])
                           : gnss::GpsWeekToTime(week, std::floor(sow / 86400.0) * 86400.0 + v[2]);
  tof = gnss::AlignToDay(tof, toe);
  geph.sat = sat;
  geph.toe = gnss::UtcToGps(toe);
  geph.tof = gnss::UtcToGps(tof);
  geph.tau_n = -v[0];
  geph.gamma_n = v[1];
  for (int i = 0; i < 3; ++i) {
    geph.pos[i] = v[3 + 4 * i] * 1000.0;
    geph.vel[i] = v[4 + 4 * i] * 1000.0;
    geph.acc[i] = v[5 + 4 * i] * 1000.0;
    if (!std::isfinite(geph.pos[i]) || !std::isfinite(geph.vel[i]) || !std::isfinite(geph.acc[i])) {
      return false;
    }
  }

  station.m_gloEph[sat - 33] = geph;
  station.m_gloEphList.push_back(geph);
  ++station.m_gloEphNum;
  return true;
}

}  // namespace morvex::rinex
