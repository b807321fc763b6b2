// What an input held that the conversion could not keep, counted where the
// readers and decoders pass it over, so that the result can say so ("12
// Galileo E6 observations not kept") instead of losing it without a word.
//
// Observations are counted value by value: each code, phase, Doppler and
// signal strength, as a RINEX file holds them. Navigation data are counted
// record by record. The tally belongs to one file's conversion context and is
// used by its thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvex::core {

enum class NotKeptItem : std::uint8_t { kObservations, kNavigationRecords };

// Why it was not kept, where the name of the signal does not say it all.
enum class NotKeptReason : std::uint8_t {
  kNoPlace,           // a system, band or kind of value the records have no place for
  kSecondSignal,      // the band's slot of the satellite holds another signal
  kOutsideNumbering,  // a satellite identifier beyond its system's numbering
  kCrowdedEpoch,      // a satellite beyond the 64 that an epoch record holds
  kUnusable,          // values that make no record (damage, identifiers out of range)
};

class NotKeptTally {
 public:
  // Maximum characters of a signal name; longer names are cut.
  static constexpr std::size_t SIGNAL_CHARS = 15;

  // `system` is the RINEX system letter (G R E J C S, I for IRNSS; any other
  // letter is an unknown system, '?' one the source does not name, blank
  // whatever the system).
  // `signal` names the band, signal or observation type ("E6", "P1"), or is
  // empty.
  void Add(NotKeptItem item, NotKeptReason reason, char system, std::string_view signal,
           std::int64_t count = 1);

  bool Empty() const { return m_entries.empty(); }
  // How many values or records were counted under this name (0 when none).
  std::int64_t Count(NotKeptItem item, NotKeptReason reason, char system,
                     std::string_view signal) const;

  // One phrase per name, observations before navigation records, systems in
  // the order G R E J C S: "12 Galileo E6 observations not kept",
  // "2059 GLONASS observations not kept (satellites outside R01-R27)".
  std::vector<std::string> Phrases() const;

 private:
  struct Key {
    NotKeptItem item = NotKeptItem::kObservations;
    NotKeptReason reason = NotKeptReason::kNoPlace;
    char system = '?';
    std::array<char, SIGNAL_CHARS + 1> signal{};
    bool operator==(const Key&) const = default;
  };
  struct Entry {
    Key key;
    std::int64_t count = 0;
  };
  static Key MakeKey(NotKeptItem item, NotKeptReason reason, char system, std::string_view signal);

  std::vector<Entry> m_entries;  // in the order first met
  std::size_t m_last = 0;        // the entry counted last: runs of one kind are common
};

// Name of a band of a system by its RINEX band digit ("E6" for Galileo '6',
// "G2" for GLONASS '2'); "band 9" style for a digit the system does not use.
std::string BandName(char system, char band);

}  // namespace morvex::core
