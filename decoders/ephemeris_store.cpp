#include "decoders/ephemeris_store.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/station.h"
#include "gnss/time.h"

namespace morvex::decoders {

namespace {
constexpr double GLONASS_SAME_TOE_S = 1.0;

// Every field of a record as 64-bit words (numbers by their bit patterns), in
// one order: two records are the same record when their words are.
struct RecordWords {
  std::array<std::uint64_t, 64> word{};
  std::size_t count = 0;

  void Add(std::int64_t v) { word[count++] = static_cast<std::uint64_t>(v); }
  void Add(double v) { word[count++] = std::bit_cast<std::uint64_t>(v); }
  void Add(core::GnssTime t) {
    Add(static_cast<std::int64_t>(t.time));
    Add(t.sec);
  }
  bool operator==(const RecordWords& other) const {
    if (count != other.count) return false;
    for (std::size_t i = 0; i < count; ++i) {
      if (word[i] != other.word[i]) return false;
    }
    return true;
  }
  // FNV-1a over the words, with the list they belong to.
  std::uint64_t Digest(int list) const {
    std::uint64_t h = 14695981039346656037ull ^ static_cast<std::uint64_t>(list);
    for (std::size_t i = 0; i < count; ++i) {
      for (int byte = 0; byte < 8; ++byte) {
        h ^= (word[i] >> (8 * byte)) & 0xFFu;
        h *= 1099511628211ull;
      }
    }
    return h;
  }
};

RecordWords WordsOf(const core::eph_t& e) {
  RecordWords w;
  for (const int v :
       {e.sat, e.iode, e.iodc, e.ura_index, e.health, e.week, e.l2_codes, e.l2p_flag}) {
    w.Add(static_cast<std::int64_t>(v));
  }
  for (const core::GnssTime t : {e.toe, e.toc, e.t_trans}) w.Add(t);
  for (const double v :
       {e.sqrt_a, e.e,   e.i0,  e.omega0, e.omega,  e.m0,     e.delta_n, e.omega_dot, e.idot,
        e.a,      e.crc, e.crs, e.cuc,    e.cus,    e.cic,    e.cis,     e.toe_sow,   e.toc_sow,
        e.fit,    e.af0, e.af1, e.af2,    e.tgd[0], e.tgd[1], e.tgd[2],  e.tgd[3]}) {
    w.Add(v);
  }
  return w;
}

RecordWords WordsOf(const core::geph_t& g) {
  RecordWords w;
  for (const int v : {g.sat, g.iode, g.freq_channel, g.health, g.age}) {
    w.Add(static_cast<std::int64_t>(v));
  }
  w.Add(g.toe);
  w.Add(g.tof);
  for (int i = 0; i < 3; ++i) {
    w.Add(g.pos[i]);
    w.Add(g.vel[i]);
    w.Add(g.acc[i]);
  }
  w.Add(g.tau_n);
  w.Add(g.gamma_n);
  return w;
}

enum List { kGps, kGlonass, kBeidou };

// Appends `record` to `list` unless the list already holds the same record
// (data that appear twice in one recording); true when appended. Records
// are looked up by digest, so a long list costs no more than a short one.
template <class Record>
bool AppendUnlessHeld(core::CStation& station, List which, std::vector<Record>& list,
                      const Record& record) {
  const RecordWords words = WordsOf(record);
  const std::uint64_t digest = words.Digest(which);
  const auto [first, last] = station.m_ephDigests.equal_range(digest);
  for (auto it = first; it != last; ++it) {
    if (it->second < list.size() && WordsOf(list[it->second]) == words) return false;
  }
  station.m_ephDigests.emplace(digest, list.size());
  list.push_back(record);
  return true;
}

}  // namespace

bool AppendGpsEphemeris(core::CStation& station, const core::eph_t& eph) {
  return AppendUnlessHeld(station, kGps, station.m_gpsEphList, eph);
}

bool AcceptBeidouEphemeris(core::CStation& station, const core::eph_t& eph) {
  if (core::SatelliteNumber(eph.sat, core::SYS_BEIDOU) == 0) return false;
  core::eph_t& slot = station.m_bdsEph[eph.sat - 1];
  if (slot.sat != 0 && slot.toc_sow == eph.toc_sow) return false;
  if (!AppendUnlessHeld(station, kBeidou, station.m_bdsEphList, eph)) return false;
  ++station.m_bdsEphNum;
  slot = eph;
  return true;
}

bool AcceptGlonassEphemeris(core::CStation& station, const core::geph_t& geph) {
  if (core::SatelliteSystem(geph.sat) != core::SYS_GLONASS) return false;
  core::geph_t& slot = station.m_gloEph[core::SatellitePrn(geph.sat) - 1];
  if (slot.sat != 0 && std::fabs(gnss::TimeDiff(geph.toe, slot.toe)) < GLONASS_SAME_TOE_S &&
      slot.health == geph.health) {
    return false;
  }
  if (!AppendUnlessHeld(station, kGlonass, station.m_gloEphList, geph)) return false;
  ++station.m_gloEphNum;
  slot = geph;
  return true;
}

}  // namespace morvex::decoders
