// RANGE (43) and RANGECMP (140): one epoch of observations per log.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/station.h"
#include "decoders/common/bit_reader.h"
#include "decoders/novatel_logs.h"
#include "gnss/models.h"

namespace morvex::decoders {

namespace {

constexpr std::size_t RANGE_RECORD_BYTES = 44;
constexpr std::size_t RANGECMP_RECORD_BYTES = 24;
// NovAtel reports GLONASS satellites as slot + 37.
constexpr int GLONASS_PRN_OFFSET = 37;
// RANGECMP keeps the ADR in 32 bits of 1/256 cycle: it wraps every 2^23 cycles.
constexpr double ADR_ROLLOVER_CYCLES = 8388608.0;
constexpr int MAX_SNR = 255;
// RANGECMP keeps lock times in 21 bits of 1/32 s: they stop at 65535.97 s.
constexpr double RANGECMP_LOCK_UNIT_S = 1.0 / 32.0;
constexpr double MAX_COMPRESSED_LOCK_S = 2097151.0 * RANGECMP_LOCK_UNIT_S;
// Lock times of the two logs differ by their resolution.
constexpr double LOCK_TIME_TOLERANCE_S = 0.05;
// Loss-of-lock indicator bit 0: lost lock since the previous observation.
constexpr int LLI_LOCK_LOST = 1;

// GLONASS FDMA: f = f0 + k * df (ICD GLONASS 3.3.1.4); G3 is CDMA (k unused).
constexpr double GLO_F0_HZ[3] = {1.602e9, 1.246e9, 1.202025e9};
constexpr double GLO_DF_HZ[3] = {562500.0, 437500.0, 0.0};
// B1I 1561.098, B2I 1207.14, B3I 1268.52 MHz.
constexpr double BDS_WAVELENGTH_M[3] = {0.19203948631027648, 0.2483493695843067,
                                        0.2363324646044209};
// L1 1575.42, L2 1227.60, L5 1176.45, E6 1278.75, E5b 1207.14, E5 1191.795 MHz.
constexpr double WAVELENGTH_M[6] = {0.19029367279836487, 0.24421021342456825, 0.25482804879085386,
                                    0.23444180488758554, 0.2483493695843067,  0.251547000952345};

struct SignalMap {
  int signal;
  int code;
  int slot;
};

// NovAtel signal types per system (OEM channel tracking status, bits 21-25).
constexpr SignalMap GPS_SIGNALS[] = {{0, core::CODE_1C, 0},
                                     {5, core::CODE_1P, 0},
                                     {9, core::CODE_2D, 1},
                                     {14, core::CODE_5Q, 2},
                                     {17, core::CODE_2X, 1}};
constexpr SignalMap GLONASS_SIGNALS[] = {
    {0, core::CODE_1C, 0}, {1, core::CODE_2C, 1}, {5, core::CODE_2P, 1}};
constexpr SignalMap SBAS_SIGNALS[] = {{0, core::CODE_1C, 0}, {6, core::CODE_5I, 2}};
// E1C, E5a Q, E5b Q; AltBOC and anything else is not decoded.
constexpr SignalMap GALILEO_SIGNALS[] = {
    {2, core::CODE_1C, 0}, {12, core::CODE_5Q, 2}, {17, core::CODE_7Q, 1}};
constexpr SignalMap BEIDOU_SIGNALS[] = {
    {0, core::CODE_1C, 0}, {4, core::CODE_1C, 0}, {1, core::CODE_2P, 1}, {5, core::CODE_2P, 1}};

// System, code and slot of each system field (status bits 16-18) and signal
// type (bits 21-25), looked up once per record instead of searching the lists
// above: index system * 32 + signal.
struct SignalEntry {
  std::uint8_t system = 0;  // 0 for the system fields 6 and 7
  std::uint8_t code = 0;
  std::int8_t slot = -1;  // -1: the signal is not decoded
};
constexpr int SIGNAL_TYPES = 32;

template <std::size_t N>
constexpr void FillSignals(std::array<SignalEntry, 8 * SIGNAL_TYPES>& table, int field, int system,
                           const SignalMap (&signals)[N]) {
  for (int signal = 0; signal < SIGNAL_TYPES; ++signal) {
    table[static_cast<std::size_t>(field * SIGNAL_TYPES + signal)].system =
        static_cast<std::uint8_t>(system);
  }
  for (const SignalMap& m : signals) {
    SignalEntry& e = table[static_cast<std::size_t>(field * SIGNAL_TYPES + m.signal)];
    e.code = static_cast<std::uint8_t>(m.code);
    e.slot = static_cast<std::int8_t>(m.slot);
  }
}

constexpr std::array<SignalEntry, 8 * SIGNAL_TYPES> SIGNAL_TABLE = [] {
  std::array<SignalEntry, 8 * SIGNAL_TYPES> table{};
  FillSignals(table, 0, core::SYS_GPS, GPS_SIGNALS);
  FillSignals(table, 1, core::SYS_GLONASS, GLONASS_SIGNALS);
  FillSignals(table, 2, core::SYS_SBAS, SBAS_SIGNALS);
  FillSignals(table, 3, core::SYS_GALILEO, GALILEO_SIGNALS);
  FillSignals(table, 4, core::SYS_BEIDOU, BEIDOU_SIGNALS);
  FillSignals(table, 5, core::SYS_QZSS, GPS_SIGNALS);
  return table;
}();

// One observation in physical units, before it is stored.
struct Observation {
  double p = 0;
  double l = 0;
  double d = 0;
  double cn0 = 0;
  double lockTime = 0;
  int lli = 0;
};

// The previous phase of a satellite's signal; null without a history.
PhaseTrack* TrackOf(LogContext& ctx, int sat, const ChannelStatus& cs) {
  return ctx.phases != nullptr ? ctx.phases->Find(sat, cs.code) : nullptr;
}

// The epoch's time as seconds since 1970, the time of a track.
double EpochSeconds(const core::CStation& station) {
  const core::GnssTime t = station.m_curEpoch.time;
  return static_cast<double>(t.time) + t.sec;
}

// True when the signal stayed locked since the previous phase of the track:
// its lock time covers the time since then (a saturated one counts as
// covering). After a new lock the lock time is shorter than that.
bool LockContinued(const PhaseTrack* track, double now_s, double lock_time_s) {
  if (track == nullptr || track->time_s == 0.0) return false;
  const double elapsed = now_s - track->time_s;
  if (!(elapsed >= 0.0)) return false;
  const double expected = std::min(track->lockTime + elapsed, MAX_COMPRESSED_LOCK_S);
  return lock_time_s + LOCK_TIME_TOLERANCE_S >= expected;
}

// After the lock flags: flags a phase whose lock began after the track's last
// phase, and makes this phase the track's last.
void TrackPhase(PhaseTrack* track, double now_s, bool continued, Observation* obs) {
  if (track == nullptr || obs->l == 0.0) return;
  if (track->time_s != 0.0 && !continued) obs->lli |= LLI_LOCK_LOST;
  *track = PhaseTrack{obs->l, now_s, static_cast<float>(obs->d), static_cast<float>(obs->lockTime)};
}

// Both logs give a GLONASS satellite's frequency channel as k + 7 (0..20):
// RANGE in its second field, RANGECMP in bits 170-175 of the record.
void NoteGlonassChannel(core::CStation& station, int sat, const ChannelStatus& cs, int field) {
  constexpr int CHANNEL_BIAS = 7;
  constexpr int MAX_FIELD = 20;  // channel +13
  if (cs.system != core::SYS_GLONASS || field < 0 || field > MAX_FIELD) return;
  station.m_gloObsChannel[static_cast<std::size_t>(core::SatellitePrn(sat) - 1)] =
      field - CHANNEL_BIAS;
}

int SatelliteOf(int prn, const ChannelStatus& cs) {
  if (cs.system == core::SYS_GLONASS) prn -= GLONASS_PRN_OFFSET;
  return core::SatelliteNumber(prn, cs.system);
}

double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

// nearbyint(x) in the default rounding mode (ties to even), inline: nearbyint
// is a library call, made for every phase that continues a lock. Below 2^51,
// adding and taking away 1.5 * 2^52 leaves no bits for a fraction, so the
// addition rounds x to a whole number as nearbyint does; larger values go to
// nearbyint. A zero result may lose its sign.
double NearestWhole(double x) {
  constexpr double LIMIT = 2251799813685248.0;  // 2^51
  constexpr double SHIFT = 6755399441055744.0;  // 1.5 * 2^52
  if (!(std::fabs(x) < LIMIT)) return std::nearbyint(x);
  return (x + SHIFT) - SHIFT;
}

// Appends a zeroed entry for sat (copying the epoch header into an empty
// record) and returns its index. The caller keeps n below 64.
int AppendSat(core::Obs_Data& record, const core::Obs_Epoch& epoch, int sat) {
  const int n = record.n;
  if (n == 0) record.epoch = epoch;
  core::Obs_Sat& entry = record.sat[n];
  entry.sat = static_cast<std::uint8_t>(sat);
  for (int s = 0; s < 3; ++s) {
    entry.l[s] = 0.0;
    entry.p[s] = 0.0;
    entry.d[s] = 0.0f;
    entry.snr[s] = 0;
    entry.lli[s] = 0;
    entry.code[s] = 0;
  }
  record.n = n + 1;
  return n;
}

// The epoch one log fills in the decoder's scratch record.
//
// Between logs the record is zero beyond its n entries, and the decoder never
// writes the reserved bytes. So instead of clearing all 8.7 kB for each epoch
// (most of it never used), each entry is cleared as it is reused and Finish
// clears the entries of the previous epoch that this one did not reach: the
// sink sees the same bytes as after a full clear. Where each satellite sits is
// kept by satellite number, so that the observations of a day (millions) do
// not each search the entries.
class EpochBuilder {
 public:
  explicit EpochBuilder(LogContext& ctx)
      : m_ctx(ctx), m_previouslyUsed(std::clamp(ctx.record.n, 0, core::MAX_EPOCH_SATELLITES)) {
    m_ctx.record.n = 0;
    m_entryOf.fill(-1);
  }

  core::Obs_Data& Record() { return m_ctx.record; }
  core::CStation& Station() { return m_ctx.station; }

  // Index of sat in the record, appending an entry when it is new. The caller
  // keeps n below 64.
  int EntryOf(int sat) {
    core::Obs_Data& rec = m_ctx.record;
    // SatelliteNumber gives 1..MaxSatellites; anything else takes the long way.
    if (sat < 1 || sat > core::MaxSatellites) {
      return AddSatToEpoch(rec, m_ctx.station.m_curEpoch, sat);
    }
    std::int8_t& entry = m_entryOf[static_cast<std::size_t>(sat)];
    if (entry < 0) entry = static_cast<std::int8_t>(AppendSat(rec, m_ctx.station.m_curEpoch, sat));
    return entry;
  }

  // Hands the epoch to the sink when it holds a satellite.
  void Finish() {
    core::Obs_Data& rec = m_ctx.record;
    if (rec.n < m_previouslyUsed) {
      std::memset(static_cast<void*>(&rec.sat[rec.n]), 0,
                  static_cast<std::size_t>(m_previouslyUsed - rec.n) * sizeof(core::Obs_Sat));
    }
    if (rec.n > 0 && !m_ctx.sink(rec)) m_ctx.stop = true;
  }

 private:
  LogContext& m_ctx;
  int m_previouslyUsed;  // entries that may hold values of the previous epoch
  std::array<std::int8_t, core::MaxSatellites + 1> m_entryOf;  // -1: not in the epoch
};

void ApplyLockFlags(const ChannelStatus& cs, Observation* obs) {
  obs->lli = cs.parityKnown ? 0 : 2;
  if (!cs.codeLocked) obs->p = 0.0;
  if (!cs.phaseLocked) {
    obs->l = 0.0;
    obs->d = 0.0;
  }
}

// --- What the logs hold and the epoch records cannot (counted, not kept) ---

// RINEX letter of each system field of the tracking status (6 is NavIC).
constexpr char SYSTEM_FIELD_LETTERS[8] = {'G', 'R', 'S', 'E', 'C', 'J', 'I', '?'};

// NovAtel's names of signals the decoder does not store, by system field and
// signal type (OEM7 reference, channel tracking status).
struct SignalName {
  int field;
  int signal;
  const char* name;
};
constexpr SignalName UNSTORED_SIGNALS[] = {
    {0, 16, "L1C"}, {1, 6, "G3"},  {3, 6, "E6B"}, {3, 7, "E6C"}, {3, 20, "E5 AltBOC"},
    {4, 2, "B3I"},  {4, 6, "B3I"}, {4, 7, "B1C"}, {4, 9, "B2a"}, {4, 11, "B2b"},
    {5, 16, "L1C"}, {5, 27, "L6"}, {6, 0, "L5"},
};

// The frequency slots as the decoder fills them, per system.
const char* SlotName(int system, int slot) {
  static constexpr const char* GPS[3] = {"L1", "L2", "L5"};
  static constexpr const char* GLONASS[3] = {"G1", "G2", "G3"};
  static constexpr const char* GALILEO[3] = {"E1", "E5b", "E5a"};
  static constexpr const char* BEIDOU[3] = {"B1", "B2", "B3"};
  const auto* names = system == core::SYS_GLONASS   ? GLONASS
                      : system == core::SYS_GALILEO ? GALILEO
                      : system == core::SYS_BEIDOU  ? BEIDOU
                                                    : GPS;
  return slot >= 0 && slot < 3 ? names[slot] : "";
}

// The values of an observation after its lock flags, as an entry would hold them.
std::int64_t ValueCount(const ChannelStatus& cs, Observation obs) {
  ApplyLockFlags(cs, &obs);
  return (obs.p != 0.0) + (obs.l != 0.0) + (obs.d != 0.0) + (obs.cn0 >= 0.5 && obs.cn0 < MAX_SNR);
}

// An observation of a signal the decoder does not store.
void CountUnstoredSignal(core::CStation& station, std::uint32_t status, const ChannelStatus& cs,
                         const Observation& obs) {
  const int field = static_cast<int>((status >> 16) & 0x7u);
  const int signal = static_cast<int>((status >> 21) & 0x1Fu);
  std::string name = "signal type " + std::to_string(signal);
  for (const SignalName& s : UNSTORED_SIGNALS) {
    if (s.field == field && s.signal == signal) name = s.name;
  }
  station.m_notKept.Add(core::NotKeptItem::kObservations, core::NotKeptReason::kNoPlace,
                        SYSTEM_FIELD_LETTERS[field], name, ValueCount(cs, obs));
}

// An observation of a PRN beyond its system's numbering.
void CountUnnumbered(core::CStation& station, const ChannelStatus& cs, const Observation& obs) {
  station.m_notKept.Add(core::NotKeptItem::kObservations, core::NotKeptReason::kOutsideNumbering,
                        core::SystemLetter(cs.system), "", ValueCount(cs, obs));
}

// The values of the slot an observation of another signal is about to replace.
void CountReplacedSignal(core::CStation& station, const core::Obs_Sat& entry,
                         const ChannelStatus& cs) {
  const int s = cs.slot;
  const std::int64_t values =
      (entry.p[s] != 0.0) + (entry.l[s] != 0.0) + (entry.d[s] != 0.0f) + (entry.snr[s] != 0);
  station.m_notKept.Add(core::NotKeptItem::kObservations, core::NotKeptReason::kSecondSignal,
                        core::SystemLetter(cs.system), SlotName(cs.system, s), values);
}

// Stores one observation; dropped once the epoch holds 64 satellites, even
// for a satellite already in it.
void StoreObservation(EpochBuilder& epoch, int sat, const ChannelStatus& cs, Observation obs) {
  core::Obs_Data& rec = epoch.Record();
  if (rec.n >= core::MAX_EPOCH_SATELLITES) {
    epoch.Station().m_notKept.Add(core::NotKeptItem::kObservations,
                                  core::NotKeptReason::kCrowdedEpoch, ' ', "", ValueCount(cs, obs));
    return;
  }
  const int i = epoch.EntryOf(sat);
  const int s = cs.slot;
  // Another signal of the same slot (L2 P(Y) and L2C) replaces the one before.
  const int held = rec.sat[i].code[s];
  if (held != 0 && held != cs.code) CountReplacedSignal(epoch.Station(), rec.sat[i], cs);
  int snr = 0;
  if (obs.cn0 >= 0.0 && obs.cn0 < MAX_SNR) snr = static_cast<int>(obs.cn0 + 0.5);
  double l = obs.l;
  // L2C phase is a quarter cycle behind L2 P(Y) (IS-GPS-200 table 3-III); a
  // phase of 0 means not observed and stays 0.
  if (cs.code == core::CODE_2X && l != 0.0) l += 0.25;
  rec.sat[i].l[s] = l;
  rec.sat[i].p[s] = obs.p;
  rec.sat[i].d[s] = static_cast<float>(obs.d);
  rec.sat[i].snr[s] = static_cast<std::uint8_t>(snr);
  rec.sat[i].lli[s] = static_cast<std::uint8_t>(obs.lli);
  rec.sat[i].code[s] = static_cast<std::uint8_t>(cs.code);
}

// CarrierWavelength of a satellite whose system is known.
double CarrierWavelengthOf(int system, int sat, int slot, const core::CStation& station) {
  if (slot < 0) return 0.0;
  switch (system) {
    case core::SYS_GLONASS: {
      if (slot > 2) return 0.0;
      // The ephemeris' channel, else the observation logs'; channel 0 while
      // neither has told it.
      int k = core::GlonassChannel(station, core::SatellitePrn(sat));
      if (k == core::GLONASS_CHANNEL_UNKNOWN) k = 0;
      return gnss::SPEED_OF_LIGHT / (k * GLO_DF_HZ[slot] + GLO_F0_HZ[slot]);
    }
    case core::SYS_BEIDOU:
      return slot <= 2 ? BDS_WAVELENGTH_M[slot] : 0.0;
    case 0:
      return 0.0;
    default:
      return slot <= 5 ? WAVELENGTH_M[slot] : 0.0;
  }
}

}  // namespace

ChannelStatus DecodeChannelStatus(std::uint32_t status) {
  ChannelStatus cs;
  cs.trackingState = static_cast<int>(status & 0x1Fu);
  cs.phaseLocked = (status >> 10) & 1u;
  cs.parityKnown = (status >> 11) & 1u;
  cs.codeLocked = (status >> 12) & 1u;
  cs.halfCycleAdded = (status >> 28) & 1u;
  const std::uint32_t field = (status >> 16) & 0x7u;
  const std::uint32_t signal = (status >> 21) & 0x1Fu;
  const SignalEntry& e = SIGNAL_TABLE[field * SIGNAL_TYPES + signal];
  cs.system = e.system;
  cs.code = e.code;
  cs.slot = e.slot;
  return cs;
}

int AddSatToEpoch(core::Obs_Data& record, const core::Obs_Epoch& epoch, int sat) {
  for (int i = 0; i < record.n; ++i) {
    if (record.sat[i].sat == sat) return i;
  }
  return AppendSat(record, epoch, sat);
}

double CarrierWavelength(int sat, int slot, const core::CStation& station) {
  return CarrierWavelengthOf(core::SatelliteSystem(sat), sat, slot, station);
}

void DecodeRange(LogContext& ctx, core::ByteCursor body) {
  std::uint32_t count = 0;
  if (!body.ReadU32Le(&count) || count > body.Remaining() / RANGE_RECORD_BYTES) return;
  EpochBuilder epoch(ctx);
  const double now = EpochSeconds(ctx.station);
  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint16_t prn = 0, gloFreq = 0;
    double psr = 0, adr = 0;
    float psrStd = 0, adrStd = 0, doppler = 0, cn0 = 0, lockTime = 0;
    std::uint32_t status = 0;
    body.ReadU16Le(&prn);
    body.ReadU16Le(&gloFreq);
    body.ReadF64Le(&psr);
    body.ReadF32Le(&psrStd);
    body.ReadF64Le(&adr);
    body.ReadF32Le(&adrStd);
    body.ReadF32Le(&doppler);
    body.ReadF32Le(&cn0);
    body.ReadF32Le(&lockTime);
    body.ReadU32Le(&status);

    const ChannelStatus cs = DecodeChannelStatus(status);
    // A value that is not finite is not an observation.
    Observation obs{Finite(psr), Finite(adr), Finite(doppler), std::isfinite(cn0) ? cn0 : 0.0,
                    Finite(lockTime)};
    if (cs.slot < 0) {
      CountUnstoredSignal(ctx.station, status, cs, obs);
      continue;
    }
    const int sat = SatelliteOf(prn, cs);
    if (sat == 0) {
      CountUnnumbered(ctx.station, cs, obs);
      continue;
    }
    NoteGlonassChannel(ctx.station, sat, cs, gloFreq);
    if (cs.system == core::SYS_GLONASS && !cs.parityKnown) continue;
    PhaseTrack* track = TrackOf(ctx, sat, cs);
    const bool continued = cs.phaseLocked && LockContinued(track, now, obs.lockTime);
    ApplyLockFlags(cs, &obs);
    TrackPhase(track, now, continued, &obs);
    StoreObservation(epoch, sat, cs, obs);
  }
  epoch.Finish();
}

void DecodeRangeCmp(LogContext& ctx, core::ByteCursor body) {
  std::uint32_t count = 0;
  if (!body.ReadU32Le(&count) || count > body.Remaining() / RANGECMP_RECORD_BYTES) return;
  EpochBuilder epoch(ctx);
  const double now = EpochSeconds(ctx.station);
  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint64_t w0 = 0, w1 = 0, w2 = 0;
    body.ReadU64Le(&w0);
    body.ReadU64Le(&w1);
    body.ReadU64Le(&w2);
    // Bit 0 is the least significant bit of the record's first byte.
    const auto status = static_cast<std::uint32_t>(w0);
    const std::int64_t dopplerRaw = SignExtend(w0 >> 32, 28);
    const std::uint64_t psrRaw = (w0 >> 60) | ((w1 & 0xFFFFFFFFu) << 4);
    const auto adrRaw = static_cast<std::int32_t>(static_cast<std::uint32_t>(w1 >> 32));
    const int prn = static_cast<int>((w2 >> 8) & 0xFFu);
    const auto lockField = static_cast<std::uint32_t>((w2 >> 16) & 0x1FFFFFu);
    const int cn0Field = static_cast<int>((w2 >> 37) & 0x1Fu);
    const int gloFreqField = static_cast<int>((w2 >> 42) & 0x3Fu);

    const ChannelStatus cs = DecodeChannelStatus(status);
    Observation obs;
    // Bits 60-87 in 1/128 m and bits 88-95 in 2^21 m: the 36 bits in 1/128 m.
    obs.p = static_cast<double>(psrRaw) / 128.0;
    obs.l = adrRaw / 256.0;
    obs.d = static_cast<double>(dopplerRaw) / 256.0;
    obs.cn0 = cn0Field + 20.0;
    obs.lockTime = static_cast<double>(lockField) * RANGECMP_LOCK_UNIT_S;
    if (cs.slot < 0) {
      CountUnstoredSignal(ctx.station, status, cs, obs);
      continue;
    }
    const int sat = SatelliteOf(prn, cs);
    if (sat == 0) {
      CountUnnumbered(ctx.station, cs, obs);
      continue;
    }
    NoteGlonassChannel(ctx.station, sat, cs, gloFreqField);
    PhaseTrack* track = TrackOf(ctx, sat, cs);
    const bool continued = cs.phaseLocked && LockContinued(track, now, obs.lockTime);
    // A field of 0 holds no phase, and no rollover may turn it into one.
    const bool hasPhase = adrRaw != 0;
    if (hasPhase && continued) {
      // Within a lock the phase continues the previous one: the rollovers are
      // those that put it nearest to the previous phase moved on by the mean
      // Doppler (d ADR / dt = Doppler). The receiver's full ADR need not sit
      // near -P/lambda, so the pseudorange could pick another multiple.
      const double elapsed = now - track->time_s;
      const double predicted = track->adr + 0.5 * (track->doppler + obs.d) * elapsed;
      // (The phase is not zero, so the sign of a zero count does not show.)
      obs.l -= ADR_ROLLOVER_CYCLES * NearestWhole((obs.l - predicted) / ADR_ROLLOVER_CYCLES);
    } else if (hasPhase) {
      // A lock starts: put back the whole rollovers the 32-bit ADR lost,
      // taking the pseudorange as the guide (ADR is about -P/lambda). Rounded
      // to the nearest whole number on both sides of zero. The wavelength
      // (a GLONASS channel lookup) is needed only here.
      const double lambda = CarrierWavelengthOf(cs.system, sat, cs.slot, ctx.station);
      if (lambda > 0.0) {
        const double u = (obs.p / lambda + obs.l) / ADR_ROLLOVER_CYCLES;
        // Truncating u +- 0.5 is floor(u + 0.5) above zero and ceil(u - 0.5)
        // below it; through a 64-bit integer it is exact, as |u| stays below
        // 2^10 (36-bit pseudorange, 32-bit ADR), and much cheaper than
        // floor and ceil on processors without SSE4.1 rounding.
        const double rounded = u > 0.0 ? u + 0.5 : u - 0.5;
        const auto rollovers = static_cast<double>(static_cast<std::int64_t>(rounded));
        obs.l -= ADR_ROLLOVER_CYCLES * rollovers;
      }
    }
    ApplyLockFlags(cs, &obs);
    TrackPhase(track, now, continued, &obs);
    StoreObservation(epoch, sat, cs, obs);
  }
  epoch.Finish();
}

}  // namespace morvex::decoders
