// Plain GNSS records exchanged by every part of the converter.
//
// Obs_Data is also the record of the temporary epoch file, so its layout is a
// file format: packed, little-endian, 8768 bytes. Never bind references or
// pointers to the members of the packed records; copy values in and out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace morvex::core {

// Whole seconds since 1970-01-01 00:00:00 in the time scale of the source (GPS
// time unless stated) plus a fraction that is normally in [0, 1).
struct GnssTime {
  std::int64_t time = 0;
  double sec = 0.0;

  bool operator==(const GnssTime&) const = default;
};

// System codes: one bit per navigation system; a set of systems is their OR.
constexpr int SYS_NONE = 0;
constexpr int SYS_GPS = 1;
constexpr int SYS_SBAS = 2;
constexpr int SYS_GLONASS = 4;
constexpr int SYS_GALILEO = 8;
constexpr int SYS_QZSS = 16;
constexpr int SYS_BEIDOU = 32;

// Order of the per-system lists and rows: G, R, E, J, S, C.
constexpr std::array<int, 6> SYSTEM_ORDER = {SYS_GPS,  SYS_GLONASS, SYS_GALILEO,
                                             SYS_QZSS, SYS_SBAS,    SYS_BEIDOU};
constexpr std::array<char, 6> SYSTEM_LETTERS = {'G', 'R', 'E', 'J', 'S', 'C'};

// Index of a system code in SYSTEM_ORDER, or -1.
int SystemIndex(int system);
// System code of a RINEX system letter (G R E J S C), 0 for any other.
int SystemOfLetter(char letter);
// RINEX system letter of a system code, '?' for a code of no system.
char SystemLetter(int system);

// The numbering of satellites: one block of consecutive satellite numbers per
// system, in the order G R E J C S, wide enough for what flies today (Galileo
// uses PRNs up to 36, BeiDou-3 up to 63, QZSS up to 202, SBAS up to 158;
// GLONASS slots above 24 are spares that do transmit). Every table kept per
// satellite, slot or PRN takes its size from here.
struct SatelliteBlock {
  int system = SYS_NONE;
  // The system's own identifiers: PRN, or GLONASS slot.
  int first_prn = 0;
  int last_prn = 0;
  // The number in the satellite's RINEX and SP3 identifier is the PRN less
  // this (QZSS PRN 193 is J01, SBAS PRN 120 is S20).
  int id_offset = 0;
  int first_sat = 0;  // satellite number of first_prn
};

constexpr std::array<SatelliteBlock, 6> SATELLITE_BLOCKS = [] {
  std::array<SatelliteBlock, 6> blocks = {{
      {SYS_GPS, 1, 32, 0},
      {SYS_GLONASS, 1, 27, 0},
      {SYS_GALILEO, 1, 36, 0},
      {SYS_QZSS, 193, 202, 192},
      {SYS_BEIDOU, 1, 63, 0},
      {SYS_SBAS, 120, 158, 100},
  }};
  int next = 1;  // 0 means no satellite
  for (SatelliteBlock& block : blocks) {
    block.first_sat = next;
    next += block.last_prn - block.first_prn + 1;
  }
  return blocks;
}();

// The block of a system code; an empty one (no PRNs) for any other code.
constexpr SatelliteBlock BlockOfSystem(int system) {
  for (const SatelliteBlock& block : SATELLITE_BLOCKS) {
    if (block.system == system) return block;
  }
  return {};
}

// The system's first and last own identifier (PRN or slot); 0 for a code
// that names no numbered system.
constexpr int FirstPrn(int system) { return BlockOfSystem(system).first_prn; }
constexpr int LastPrn(int system) { return BlockOfSystem(system).last_prn; }

constexpr int MaxSatellites = SATELLITE_BLOCKS.back().first_sat + SATELLITE_BLOCKS.back().last_prn -
                              SATELLITE_BLOCKS.back().first_prn;
constexpr int MAX_EPOCH_SATELLITES = 64;

// Satellite number 1..MaxSatellites of a system's own identifier; 0 when out
// of range or for a code that names no numbered system.
int SatelliteNumber(int prn, int system);
// System code of a satellite number; 0 outside 1..MaxSatellites.
int SatelliteSystem(int sat);
// The satellite's identifier within its system (PRN, slot, ...); 0 when unknown.
int SatellitePrn(int sat);
// The number in the satellite's RINEX identifier (5 for G05, 1 for J01, 20 for
// S20); 0 when unknown.
int SatelliteIdNumber(int sat);
// Satellite number of the number in a RINEX or SP3 identifier of the system.
// Two-digit numbers are taken as the identifiers write them (J01 is QZSS PRN
// 193); larger ones as the PRN itself.
int SatelliteOfIdNumber(int number, int system);

#pragma pack(push, 1)

struct Obs_Epoch {
  std::int32_t year;
  std::int32_t month;
  std::int32_t day;
  std::int32_t hour;
  std::int32_t minute;
  double second;
  std::int32_t week;
  double tow;
  std::uint8_t reserved[4];
  GnssTime time;
};

struct Obs_Sat {
  std::uint8_t reserved0[41];
  std::uint8_t sat;
  std::uint8_t reserved1;
  std::uint8_t snr[3];
  std::uint8_t lli[3];
  std::uint8_t code[3];
  double l[3];  // cycles, sign opposite to RINEX
  double p[3];  // metres
  float d[3];   // Hz
  std::uint8_t reserved2[24];
};

struct Obs_Data {
  std::int32_t n;
  Obs_Epoch epoch;
  Obs_Sat sat[MAX_EPOCH_SATELLITES];
};

// What an entry carries: an Obs_Sat without its reserved bytes, 71 bytes laid
// out as the temporary epoch file stores them. Readers that need only the
// values of many epochs hold these instead of full entries.
struct ObsEntry {
  std::uint8_t sat;
  std::uint8_t reserved1;
  std::uint8_t snr[3];
  std::uint8_t lli[3];
  std::uint8_t code[3];
  double l[3];
  double p[3];
  float d[3];
};

#pragma pack(pop)

constexpr std::size_t OBS_DATA_SIZE = 8768;

// Satellite numbers are stored in one byte.
static_assert(MaxSatellites <= 255);
static_assert(sizeof(GnssTime) == 16);
static_assert(sizeof(Obs_Epoch) == 60);
static_assert(sizeof(Obs_Sat) == 136);
static_assert(sizeof(Obs_Data) == OBS_DATA_SIZE);
static_assert(offsetof(Obs_Data, epoch) == 4);
static_assert(offsetof(Obs_Data, sat) == 64);
static_assert(offsetof(Obs_Epoch, second) == 20);  // 24 in Obs_Data
static_assert(offsetof(Obs_Epoch, week) == 28);
static_assert(offsetof(Obs_Epoch, tow) == 32);
static_assert(offsetof(Obs_Epoch, time) == 44);  // 48 in Obs_Data
static_assert(offsetof(Obs_Sat, sat) == 41);
static_assert(offsetof(Obs_Sat, snr) == 43);
static_assert(offsetof(Obs_Sat, lli) == 46);
static_assert(offsetof(Obs_Sat, code) == 49);
static_assert(offsetof(Obs_Sat, l) == 52);
static_assert(offsetof(Obs_Sat, p) == 76);
static_assert(offsetof(Obs_Sat, d) == 100);
static_assert(offsetof(Obs_Sat, reserved2) == 112);
static_assert(sizeof(ObsEntry) == offsetof(Obs_Sat, reserved2) - offsetof(Obs_Sat, sat));
static_assert(offsetof(ObsEntry, l) == offsetof(Obs_Sat, l) - offsetof(Obs_Sat, sat));
static_assert(offsetof(ObsEntry, d) == offsetof(Obs_Sat, d) - offsetof(Obs_Sat, sat));

// The entry's values; its reserved bytes are left behind.
inline ObsEntry EntryOf(const Obs_Sat& sat) {
  ObsEntry entry;
  std::memcpy(&entry, reinterpret_cast<const unsigned char*>(&sat) + offsetof(Obs_Sat, sat),
              sizeof entry);
  return entry;
}

// An allocator whose containers leave new elements of a trivial type
// uninitialised: a list of entries that is always written whole right after
// it grows need not be cleared first.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <typename U>
  explicit UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

// Entries of one epoch or of several epochs one after another.
using ObsEntries = std::vector<ObsEntry, UninitializedAllocator<ObsEntry>>;

// A zero-filled epoch record.
Obs_Data EmptyObsData();

// One satellite of an epoch, as handed to positioning.
struct satobs_t {
  GnssTime time;
  std::uint8_t sat = 0;
  std::uint8_t reserved = 0;
  std::uint8_t snr[3] = {};
  std::uint8_t lli[3] = {};
  std::uint8_t code[3] = {};
  double l[3] = {};
  double p[3] = {};
  float d[3] = {};
};

// Copies entries 0..n-1 of an epoch into out[0..n-1]; out has room for n.
void ToSatObs(const Obs_Data& data, satobs_t* out);

// Broadcast ephemeris of GPS, Galileo, QZSS and BeiDou.
struct eph_t {
  int sat = 0;
  int iode = 0;
  int iodc = 0;
  int ura_index = 0;
  int health = 0;
  int week = 0;
  int l2_codes = 0;
  int l2p_flag = 0;
  GnssTime toe;
  GnssTime toc;
  GnssTime t_trans;
  double sqrt_a = 0;
  double e = 0;
  double i0 = 0;
  double omega0 = 0;
  double omega = 0;
  double m0 = 0;
  double delta_n = 0;
  double omega_dot = 0;
  double idot = 0;
  double a = 0;
  double crc = 0, crs = 0;
  double cuc = 0, cus = 0;
  double cic = 0, cis = 0;
  double toe_sow = 0;
  double toc_sow = 0;
  double fit = 0;  // fit interval flag as the source gives it; RINEX input: hours
  double af0 = 0, af1 = 0, af2 = 0;
  double tgd[4] = {};
};

// `fit` of a source that carries no fit interval flag.
constexpr double FIT_FLAG_UNKNOWN = -1.0;

// GLONASS broadcast ephemeris (PZ-90 state vector).
struct geph_t {
  int sat = 0;
  int iode = 0;
  int freq_channel = 0;
  int health = 0;
  int age = 0;
  GnssTime toe;
  GnssTime tof;
  double pos[3] = {};
  double vel[3] = {};
  double acc[3] = {};
  double tau_n = 0;
  double gamma_n = 0;
};

// Precise ephemeris of one epoch.
struct peph_t {
  GnssTime time;
  int index = 0;
  double pos[MaxSatellites][4] = {};
  float std[MaxSatellites][4] = {};
};

// Position solution.
struct sol_t {
  GnssTime time;
  double pos_vel[6] = {};
  float cov[6] = {};
  double clock[5] = {};
  std::uint8_t sol_type = 0;
  std::uint8_t status = 0;
  std::uint8_t n_sat = 0;
  float spare[2] = {};
};

// Observation code table: index -> two-character RINEX 3 code and band number
// (1 L1, 2 L2, 3 L5, 4 L6, 5 L7, 6 L8). Index 0 and 47 are empty.
constexpr int OBS_CODE_COUNT = 48;
struct ObsCode {
  const char* text;
  int band;
};
extern const std::array<ObsCode, OBS_CODE_COUNT> ObsCodeTable;

// Code number of a two-character code text, 0 when not in the table.
int FindObsCode(std::string_view text);

constexpr int CODE_1C = 1;
constexpr int CODE_1P = 2;
constexpr int CODE_1B = 11;
constexpr int CODE_2C = 14;
constexpr int CODE_2D = 15;
constexpr int CODE_2X = 18;
constexpr int CODE_2P = 19;
constexpr int CODE_5I = 24;
constexpr int CODE_5Q = 25;
constexpr int CODE_7Q = 28;
constexpr int CODE_8Q = 38;

// User range accuracy in metres per index 0..14.
constexpr std::array<double, 15> UraTable = {2.4,  3.4,   4.85,  6.85,  9.65,   13.65,  24.0,  48.0,
                                             96.0, 192.0, 384.0, 768.0, 1536.0, 3072.0, 6144.0};
int UraToIndex(double metres);

}  // namespace morvex::core
