#include "rinex/nav_writer.h"

#include <cmath>
#include <string>

#include "core/station.h"
#include "gnss/time.h"
#include "rinex/obs_body.h"
#include "rinex/obs_header.h"
#include "rinex/obs_types.h"

namespace morvex::rinex {

namespace {

constexpr double NAV_ZERO_BELOW = 1e-15;
constexpr double URA_UNKNOWN_M = 32767.0;
constexpr double METRES_PER_KM = 1000.0;
constexpr double GLONASS_STATUS_LINE_VERSION = 3.05;
constexpr double GLONASS_FT_NOT_USED = 15.0;

// ".999999999999E+09", the value RINEX 3.05 gives for a GLONASS status field
// that is not known, in the 19 columns of a field.
void WriteUnknownNavField(TextWriter& out) { out.Text(".999999999999E+09", 19, -1, false); }

bool IsOutputSystem(const core::ConversionSettings& settings, int system) {
  return (settings.outputSystems & system) != 0;
}

void WriteNavLineStart(TextWriter& out, bool rinex3) {
  out.EndLine();
  out.Spaces(rinex3 ? 4 : 3);
}

void WriteNavFields(TextWriter& out, std::initializer_list<double> values) {
  for (double v : values) WriteNavField(out, v);
}

// Epoch of a record: RINEX 2 "%2d %02d %2.0f %2.0f %2.0f %2.0f %4.1f" with
// the satellite's number; RINEX 3 "%-3s %04.0f" and five "%02.0f" (I2.2).
void WriteNavEpoch(TextWriter& out, bool rinex3, int rinex2_number,
                   const std::array<char, 4>& rinex3_id, const gnss::Calendar& cal) {
  if (rinex3) {
    out.Text(std::string_view(rinex3_id.data()), 3);
    out.Spaces(1);
    out.Fixed(cal[0], 4, 0, true);
    for (int i = 1; i < 6; ++i) {
      out.Spaces(1);
      out.Fixed(cal[static_cast<std::size_t>(i)], 2, 0, true);
    }
    return;
  }
  out.Int(rinex2_number, 2);
  out.Spaces(1);
  out.Int(static_cast<long long>(cal[0]) % 100, 2, true);
  for (int i = 1; i < 5; ++i) {
    out.Spaces(1);
    out.Fixed(cal[static_cast<std::size_t>(i)], 2, 0);
  }
  out.Spaces(1);
  out.Fixed(cal[5], 4, 1);
}

// GPS minus UTC at the first epoch, from the leap-second table.
int LeapSeconds(const core::Obs_Data& first) {
  const int leap = gnss::LeapSecondsAt(first.epoch.time);
  return leap < 0 ? -leap : leap;
}

enum class NavFile { kGps, kGlonass, kBeidou };

// RINEX 2 "ION ALPHA" / "ION BETA" (2X,4D12.4); RINEX 3 "IONOSPHERIC CORR"
// GPSA / GPSB (A4,1X,4D12.4,7X).
void WriteIonosphereLines(TextWriter& out, const core::CStation& station, bool rinex3) {
  for (int beta = 0; beta < 2; ++beta) {
    const double* values = beta != 0 ? station.m_ionBeta : station.m_ionAlpha;
    out.Write(rinex3 ? (beta != 0 ? "GPSB " : "GPSA ") : "  ");
    for (int i = 0; i < 4; ++i) out.Exponent(values[i], 12, 4, true);
    out.Spaces(rinex3 ? 7 : 10);
    out.Text(rinex3 ? "IONOSPHERIC CORR" : (beta != 0 ? "ION BETA" : "ION ALPHA"), 20);
    out.EndLine();
  }
}

// RINEX 2 "DELTA-UTC: A0,A1,T,W" (3X,2D19.12,2I9); RINEX 3 "TIME SYSTEM CORR"
// GPUT (A4,1X,D17.10,D16.9,I7,I5 and the blank SBAS fields). With three-digit
// exponents the RINEX 3 fields keep one digit less than their formats name.
void WriteUtcLine(TextWriter& out, const core::CStation& station, bool rinex3) {
  const double* utc = station.m_utcParams;
  if (rinex3) {
    out.Write("GPUT ");
    out.Exponent(utc[0], 17, 9, true);
    out.Exponent(utc[1], 16, 8, true);
    out.Int(std::llround(utc[2]), 7);
    out.Int(std::llround(utc[3]), 5);
    out.Spaces(10);
    out.Text("TIME SYSTEM CORR", 20);
  } else {
    out.Spaces(3);
    WriteNavFields(out, {utc[0], utc[1]});
    out.Int(std::llround(utc[2]), 9);
    out.Int(std::llround(utc[3]), 9);
    out.Spaces(1);
    out.Text("DELTA-UTC: A0,A1,T,W", 20);
  }
  out.EndLine();
}

void WriteNavHeader(TextWriter& out, const core::CStation& station,
                    const core::ConversionSettings& settings, NavFile file,
                    const core::Obs_Data* first) {
  const double version = station.m_rinexVersion;
  const bool rinex3 = IsRinex3(version);
  std::string_view type;
  std::string_view system;
  switch (file) {
    case NavFile::kGps:
      type = rinex3 ? "N: GNSS NAV DATA" : "N: GPS NAV DATA";
      system = rinex3 ? HeaderSystemText(settings.outputSystems, version) : "";
      break;
    case NavFile::kGlonass:
      type = "GLONASS NAV DATA";
      break;
    case NavFile::kBeidou:
      type = "COMPASS NAV DATA";
      break;
  }
  out.Fixed(version, 9, 2);
  out.Spaces(11);
  out.Text(type, 20);
  out.Text(system, 20);
  out.Text("RINEX VERSION / TYPE", 20);
  out.EndLine();
  WriteProgramLine(out, station.m_runDate);

  const std::string format = "Format: " + std::string(FormatName(station.m_format));
  const bool time_note = file == NavFile::kBeidou ||
                         (file == NavFile::kGps && settings.outputSystems == core::SYS_BEIDOU);
  if (time_note) {
    // BeiDou records are written in BeiDou time; a RINEX 2 GPS file has none.
    const bool beidou_records = file == NavFile::kBeidou || rinex3;
    out.Text(beidou_records ? "BDT" : "GPST", 20);
    out.Text(format, 40);
    out.Text("COMMENT", 20);
    out.EndLine();
  } else {
    WriteLabelLine(out, format, "COMMENT");
  }
  if (settings.headerTextsOn == 1) {
    for (const std::string* comment : {&settings.comment1, &settings.comment2}) {
      if (!comment->empty()) WriteLabelLine(out, HeaderText(*comment), "COMMENT");
    }
  }

  if (file == NavFile::kGps) {
    // Ionosphere and UTC records are optional: written only with the values a
    // decoder took from the broadcast, never as zeros that would pass for them.
    if (station.m_ionKnown) WriteIonosphereLines(out, station, rinex3);
    if (station.m_utcKnown) WriteUtcLine(out, station, rinex3);
    const int leap = station.m_utcKnown ? station.m_navLeapSeconds
                                        : (first != nullptr ? LeapSeconds(*first) : 0);
    out.Int(leap, 6);
    out.Spaces(54);
    out.Text("LEAP SECONDS", 20);
    out.EndLine();
  }
  out.Spaces(60);
  out.Text("END OF HEADER", 20);
  out.EndLine();
}

void WriteGpsRecords(TextWriter& out, const core::CStation& station,
                     const core::ConversionSettings& settings) {
  for (const core::eph_t& eph : station.m_gpsEphList) {
    // The list also holds Galileo and QZSS records of a RINEX input.
    if (core::SatelliteSystem(eph.sat) == core::SYS_GPS) {
      WriteEphRecord(out, eph, station, settings, core::SYS_GPS);
    }
  }
}

void WriteBeidouRecords(TextWriter& out, const core::CStation& station,
                        const core::ConversionSettings& settings) {
  for (const core::eph_t& eph : station.m_bdsEphList) {
    if (core::SatelliteNumber(eph.sat, core::SYS_BEIDOU) != 0) {
      WriteEphRecord(out, eph, station, settings, core::SYS_BEIDOU);
    }
  }
}

void WriteGlonassRecords(TextWriter& out, const core::CStation& station,
                         const core::ConversionSettings& settings) {
  for (const core::geph_t& geph : station.m_gloEphList) {
    if (core::SatelliteSystem(geph.sat) == core::SYS_GLONASS) {
      WriteGephRecord(out, station, settings, geph, core::SatellitePrn(geph.sat));
    }
  }
}

}  // namespace

void WriteNavField(TextWriter& out, double value) {
  if (!std::isfinite(value)) {
    out.Spaces(19);
    return;
  }
  if (std::fabs(value) < NAV_ZERO_BELOW) value = 0.0;
  out.Spaces(1);
  out.Exponent(value, 18, 10);
}

std::array<char, 4> SystemPrnText(int system, int number) {
  std::array<char, 4> text{};
  SatelliteIdText(core::SatelliteNumber(number, system), true, text);
  return text;
}

double GpsFitIntervalHours(double fit_flag, int iodc) {
  // IS-GPS-200 20.3.4.4 and table 20-XII: flag 0 is the 4-hour fit; with
  // flag 1 the IODC tells the interval. RINEX writes 0 for an unknown one.
  if (fit_flag == core::FIT_FLAG_UNKNOWN) return 0.0;
  if (fit_flag == 0.0) return 4.0;
  if (iodc >= 240 && iodc <= 247) return 8.0;
  if ((iodc >= 248 && iodc <= 255) || iodc == 496) return 14.0;
  if ((iodc >= 497 && iodc <= 503) || (iodc >= 1021 && iodc <= 1023)) return 26.0;
  return 6.0;
}

RecordTimes NavRecordTimes(const core::eph_t& eph, int system) {
  RecordTimes times;
  int week = 0;
  if (system != core::SYS_BEIDOU) {
    times.epoch = eph.toc;
    times.week = eph.week;
    times.toe_sow = eph.toe_sow;
    // Transmission time in seconds of the record's own week.
    const double sow = gnss::TimeToGpsWeek(eph.t_trans, &week);
    times.transmission = sow + static_cast<double>(week - eph.week) * gnss::SECONDS_PER_WEEK;
    return times;
  }
  // The context keeps BeiDou records in GPS time; RINEX wants BeiDou time.
  times.epoch = gnss::GpsToBdt(eph.toc);
  gnss::TimeToBdtWeek(eph.toc, &times.week);
  times.toe_sow = eph.toe_sow - gnss::BDT_BEHIND_GPST_S;
  if (times.toe_sow < 0.0) times.toe_sow += gnss::SECONDS_PER_WEEK;
  const double sow = gnss::TimeToBdtWeek(eph.t_trans, &week);
  times.transmission = sow + static_cast<double>(week - times.week) * gnss::SECONDS_PER_WEEK;
  return times;
}

void WriteEphRecord(TextWriter& out, const core::eph_t& eph, const core::CStation& station,
                    const core::ConversionSettings& settings, int system) {
  if (!IsOutputSystem(settings, system)) return;
  const bool rinex3 = IsRinex3(station.m_rinexVersion);
  const bool beidou = system == core::SYS_BEIDOU;
  const RecordTimes times = NavRecordTimes(eph, system);
  WriteNavEpoch(out, rinex3, eph.sat, SystemPrnText(system, eph.sat),
                gnss::TimeToCalendar(times.epoch));
  WriteNavFields(out, {eph.af0, eph.af1, eph.af2});
  WriteNavLineStart(out, rinex3);
  WriteNavFields(out, {static_cast<double>(eph.iode), eph.crs, eph.delta_n, eph.m0});
  WriteNavLineStart(out, rinex3);
  WriteNavFields(out, {eph.cuc, eph.e, eph.cus, eph.sqrt_a});
  WriteNavLineStart(out, rinex3);
  WriteNavFields(out, {times.toe_sow, eph.cic, eph.omega0, eph.cis});
  WriteNavLineStart(out, rinex3);
  WriteNavFields(out, {eph.i0, eph.crc, eph.omega, eph.omega_dot});
  WriteNavLineStart(out, rinex3);
  WriteNavFields(out, {eph.idot, static_cast<double>(eph.l2_codes), static_cast<double>(times.week),
                       static_cast<double>(eph.l2p_flag)});
  WriteNavLineStart(out, rinex3);
  const double ura = (eph.ura_index >= 0 && eph.ura_index < static_cast<int>(core::UraTable.size()))
                         ? core::UraTable[static_cast<std::size_t>(eph.ura_index)]
                         : URA_UNKNOWN_M;
  WriteNavFields(out, {ura, static_cast<double>(eph.health), eph.tgd[0],
                       beidou ? eph.tgd[1] : static_cast<double>(eph.iodc)});
  WriteNavLineStart(out, rinex3);
  WriteNavFields(out, {times.transmission, beidou ? static_cast<double>(eph.iodc)
                                                  : GpsFitIntervalHours(eph.fit, eph.iodc)});
  out.EndLine();
}

void WriteGephRecord(TextWriter& out, const core::CStation& station,
                     const core::ConversionSettings& settings, const core::geph_t& geph, int slot) {
  if (!IsOutputSystem(settings, core::SYS_GLONASS)) return;
  const bool rinex3 = IsRinex3(station.m_rinexVersion);
  std::array<char, 4> id{};
  SatelliteIdText(geph.sat, true, id);
  WriteNavEpoch(out, rinex3, slot, id, gnss::TimeToCalendar(gnss::GpsToUtc(geph.toe)));
  // Message frame time: seconds of the UTC week, of the UTC day in RINEX 2.
  double frame = gnss::TimeToGpsWeek(gnss::GpsToUtc(geph.tof));
  if (!rinex3) frame = std::fmod(frame, gnss::SECONDS_PER_DAY);
  WriteNavFields(out, {-geph.tau_n, geph.gamma_n, frame});
  const double channel[3] = {static_cast<double>(geph.health),
                             static_cast<double>(geph.freq_channel), static_cast<double>(geph.age)};
  for (int axis = 0; axis < 3; ++axis) {
    WriteNavLineStart(out, rinex3);
    WriteNavFields(out, {geph.pos[axis] / METRES_PER_KM, geph.vel[axis] / METRES_PER_KM,
                         geph.acc[axis] / METRES_PER_KM, channel[axis]});
  }
  if (rinex3 && station.m_rinexVersion >= GLONASS_STATUS_LINE_VERSION) {
    // RINEX 3.05 adds a fourth line to GLONASS records (its GLONASS
    // navigation message table, "BROADCAST ORBIT - 4"): status flags, the
    // L1/L2 group delay difference, the raw accuracy index F_T and health
    // flags. No decoder delivers them: the flags and the delay take the
    // document's "unknown" value, F_T its code 15 ("not used").
    WriteNavLineStart(out, rinex3);
    WriteUnknownNavField(out);
    WriteUnknownNavField(out);
    WriteNavField(out, GLONASS_FT_NOT_USED);
    WriteUnknownNavField(out);
  }
  out.EndLine();
}

void WriteGpsNavFile(TextWriter& out, const core::CStation& station,
                     const core::ConversionSettings& settings, const core::Obs_Data& first) {
  WriteNavHeader(out, station, settings, NavFile::kGps, &first);
  WriteGpsRecords(out, station, settings);
  if (IsRinex3(station.m_rinexVersion)) {
    if (station.m_gloEphNum > 0 && IsOutputSystem(settings, core::SYS_GLONASS)) {
      WriteGlonassRecords(out, station, settings);
    }
    if (station.m_bdsEphNum > 0 && IsOutputSystem(settings, core::SYS_BEIDOU)) {
      WriteBeidouRecords(out, station, settings);
    }
  }
}

void WriteGlonassNavFile(TextWriter& out, const core::CStation& station,
                         const core::ConversionSettings& settings) {
  WriteNavHeader(out, station, settings, NavFile::kGlonass, nullptr);
  WriteGlonassRecords(out, station, settings);
}

void WriteBeidouNavFile(TextWriter& out, const core::CStation& station,
                        const core::ConversionSettings& settings) {
  WriteNavHeader(out, station, settings, NavFile::kBeidou, nullptr);
  WriteBeidouRecords(out, station, settings);
}

}  // namespace morvex::rinex
