// Message 95 (GPS ephemeris as raw subframe words) and message 96 (GPS and
// SBAS L1 observations of twelve channels).
#include <array>
#include <cmath>
#include <cstring>

#include "core/station.h"
#include "decoders/gps_subframe.h"
#include "decoders/hemisphere_decoder.h"
#include "gnss/models.h"

namespace morvex::decoders {

namespace {

constexpr int CHANNELS = 12;
constexpr int WORDS_PER_SUBFRAME = 10;
constexpr double L1_WAVELENGTH_M = 0.19029367279836487;  // 1575.42 MHz
constexpr double DOPPLER_UNIT = 1.0 / 4096.0;            // 2^-12 m/s per count
constexpr double MAX_TIME_OF_WEEK_S = 2.0 * 604800.0;

// Signal strength of an SNR count in dB-Hz, rounded half up; 0 when unknown.
std::uint8_t SnrOfCount(unsigned count) {
  if (count == 0) return 0;
  return static_cast<std::uint8_t>(std::trunc(10.0 * std::log10(0.8192 * count) + 30.0 + 0.5));
}

}  // namespace

void DecodeBin95(MessageContext& ctx, core::ByteCursor data) {
  std::uint16_t prn = 0, spare = 0;
  std::uint32_t tow = 0;
  if (!data.ReadU16Le(&prn) || !data.ReadU16Le(&spare) || !data.ReadU32Le(&tow)) return;
  if (core::SatelliteNumber(prn, core::SYS_GPS) == 0) return;
  std::array<std::array<std::uint8_t, GPS_SUBFRAME_BYTES>, 3> packed{};
  for (auto& subframe : packed) {
    std::uint32_t words[WORDS_PER_SUBFRAME];
    for (std::uint32_t& w : words) {
      if (!data.ReadU32Le(&w)) return;
    }
    PackGpsWords(words, subframe.data());
  }
  // The week of the latest observation message anchors the 10-bit week of
  // subframe 1, so that epochs and ephemerides agree; before the first one
  // the computer clock does.
  const int week = ctx.station.m_curEpoch.week;
  core::eph_t eph;
  if (!DecodeGpsSubframeSet(&eph, packed[0], packed[1], packed[2],
                            GpsWeekReference{week >= 1024 ? week : 0})) {
    return;
  }
  AcceptGpsEphemeris(ctx.station, prn, eph);
}

void DecodeBin96(MessageContext& ctx, core::ByteCursor data) {
  std::uint16_t spare = 0, week = 0;
  double t = 0;
  if (!data.ReadU16Le(&spare) || !data.ReadU16Le(&week) || !data.ReadF64Le(&t)) return;
  if (!std::isfinite(t) || std::fabs(t) > MAX_TIME_OF_WEEK_S) return;
  core::CStation& st = ctx.station;
  // The receiver's clock is steered to whole milliseconds; the part of the
  // time of week beyond them is a clock offset that every range carries.
  const double clock_m = (std::floor(t * 1000.0 + 0.5) / 1000.0 - t) * gnss::SPEED_OF_LIGHT;
  FillEpochHeader(st.m_curEpoch, week, t);

  core::Obs_Data& rec = ctx.record;
  rec.n = 0;
  rec.epoch = st.m_curEpoch;
  int n = 0;
  for (int k = 0; k < CHANNELS && n < core::MAX_EPOCH_SATELLITES; ++k) {
    std::uint32_t a = 0, b = 0;
    double range = 0, phase = 0;
    if (!data.ReadU32Le(&a) || !data.ReadU32Le(&b) || !data.ReadF64Le(&range) ||
        !data.ReadF64Le(&phase)) {
      break;
    }
    const int prn = static_cast<int>(a & 0xFFu);
    if (prn == 0) continue;  // empty channel
    const int system = prn <= core::LastPrn(core::SYS_GPS) ? core::SYS_GPS : core::SYS_SBAS;
    const int sat = core::SatelliteNumber(prn, system);
    if (sat == 0) continue;
    core::Obs_Sat& entry = rec.sat[n++];
    std::memset(static_cast<void*>(&entry), 0, sizeof entry);
    entry.sat = static_cast<std::uint8_t>(sat);
    // A range of 0 (or not a number) is no observation; the clock offset
    // alone is not a pseudorange.
    const bool has_range = std::isfinite(range) && range != 0.0;
    entry.p[0] = has_range ? range - clock_m : 0.0;
    // The clock offset lengthens the carrier range as it does the pseudorange.
    // The stored phase has the opposite sign of the file's, so the offset is
    // added here: in the file lambda * L moves by -clock_m like C does.
    const bool phase_valid = (b & 0x1u) != 0 && std::isfinite(phase);
    entry.l[0] = phase_valid ? (phase + clock_m) / L1_WAVELENGTH_M : 0.0;
    // Bits 4..31 are a signed count. Taken as a bit field (an arithmetic
    // shift), not as a division that rounds toward zero: with the phase bit
    // set that would move every negative count by one.
    const std::int32_t doppler_count = static_cast<std::int32_t>(b) >> 4;
    entry.d[0] = static_cast<float>(-(doppler_count * DOPPLER_UNIT) / L1_WAVELENGTH_M);
    entry.snr[0] = SnrOfCount((a >> 8) & 0xFFu);
    entry.code[0] = core::CODE_1C;
  }
  if (n == 0) return;
  rec.n = n;
  if (!ctx.sink(rec)) ctx.stop = true;
}

}  // namespace morvex::decoders
