/*
 * Counts the observations and navigation records a conversion drops and turns the counts into
 * English phrases. Each count is keyed by item, reason, system letter and a shortened signal text.
 * Add merges a repeated key into one entry, Count reads an entry back, and Phrases sorts a copy of
 * the entries by item, system order and reason before wording each one. BandName and the system
 * tables supply the names used in that wording.
 */
#include "core/not_kept.h"

#include <algorithm>
#include <cstdio>

#include "core/records.h"

namespace morvex::core {

namespace {

struct SystemName {
  char letter;
  const char* name;
};
// In the order of the satellite numbers, then the systems Morvex does not number.
constexpr SystemName SYSTEM_NAMES[] = {{'G', "GPS"},  {'R', "GLONASS"}, {'E', "Galileo"},
                                       {'J', "QZSS"}, {'C', "BeiDou"},  {'S', "SBAS"},
                                       {'I', "IRNSS"}};

// Place of a system letter in SYSTEM_NAMES; unknown systems come last.
std::size_t SystemRank(char letter) {
  for (std::size_t i = 0; i < std::size(SYSTEM_NAMES); ++i) {
    if (SYSTEM_NAMES[i].letter == letter) return i;
  }
  // An unknown letter ranks 7, after every listed system; NameOfSystem then returns null.
  return std::size(SYSTEM_NAMES);
}

const char* NameOfSystem(char letter) {
  const std::size_t rank = SystemRank(letter);
  return rank < std::size(SYSTEM_NAMES) ? SYSTEM_NAMES[rank].name : nullptr;
}

// The frequency bands by RINEX band digit (RINEX 3.05, section 5.1).
struct Band {
  char system;
  char digit;
  const char* name;
};
constexpr Band BANDS[] = {
    {'G', '1', "L1"},  {'G', '2', "L2"},    {'G', '5', "L5"},  {'R', '1', "G1"},  {'R', '4', "G1a"},
    {'R', '2', "G2"},  {'R', '6', "G2a"},   {'R', '3', "G3"},  {'E', '1', "E1"},  {'E', '5', "E5a"},
    {'E', '7', "E5b"}, {'E', '8', "E5"},    {'E', '6', "E6"},  {'J', '1', "L1"},  {'J', '2', "L2"},
    {'J', '5', "L5"},  {'J', '6', "L6"},    {'C', '2', "B1I"}, {'C', '1', "B1C"}, {'C', '5', "B2a"},
    {'C', '7', "B2"},  {'C', '8', "B2a+b"}, {'C', '6', "B3"},  {'S', '1', "L1"},  {'S', '5', "L5"},
    {'I', '5', "L5"},  {'I', '9', "S"},
};

// The text is appended straight after "not kept", so each non-empty reason starts with a space;
// kNoPlace adds nothing.
std::string ReasonText(NotKeptReason reason, char system) {
  switch (reason) {
    case NotKeptReason::kNoPlace:
      return "";
    case NotKeptReason::kSecondSignal:
      return " (a second signal of the band)";
    case NotKeptReason::kOutsideNumbering: {
      const int code = SystemOfLetter(system);
      const int first = SatelliteNumber(FirstPrn(code), code);
      const int last = SatelliteNumber(LastPrn(code), code);
      // When the first satellite number is 0, no letter-and-number range is printed.
      if (first == 0) return " (satellites outside the numbering)";
      char text[48];
      // For example, system 'E' with id numbers 1 and 36 gives " (satellites outside E01-E36)".
      std::snprintf(text, sizeof text, " (satellites outside %c%02d-%c%02d)", system,
                    SatelliteIdNumber(first), system, SatelliteIdNumber(last));
      return text;
    }
    case NotKeptReason::kCrowdedEpoch:
      return " (satellites beyond " + std::to_string(MAX_EPOCH_SATELLITES) + " in an epoch)";
    case NotKeptReason::kUnusable:
      return " (unusable values)";
  }
  // Reached only for a value outside the enum's cases.
  return "";
}

}  // namespace

// The first row matching both system and digit wins; an unknown pair such as ('G','9') gives "band
// 9".
std::string BandName(char system, char band) {
  for (const Band& b : BANDS) {
    if (b.system == system && b.digit == band) return b.name;
  }
  return std::string("band ") + band;
}

NotKeptTally::Key NotKeptTally::MakeKey(NotKeptItem item, NotKeptReason reason, char system,
                                        std::string_view signal) {
  Key key;
  key.item = item;
  key.reason = reason;
  key.system = system;
  // Longer signal text is cut to SIGNAL_CHARS characters, so signals that differ only beyond that
  // share one entry.
  signal = signal.substr(0, SIGNAL_CHARS);
  std::copy(signal.begin(), signal.end(), key.signal.begin());
  return key;
}

void NotKeptTally::Add(NotKeptItem item, NotKeptReason reason, char system, std::string_view signal,
                       std::int64_t count) {
  // Zero and negative counts are ignored, so every stored entry counts at least one.
  if (count <= 0) return;
  const Key key = MakeKey(item, reason, system, signal);
  // m_last remembers the entry hit last, so runs of the same key skip the linear scan; the size
  // check covers an empty list.
  if (m_last < m_entries.size() && m_entries[m_last].key == key) {
    m_entries[m_last].count += count;
    return;
  }
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i].key == key) {
      m_entries[i].count += count;
      m_last = i;
      return;
    }
  }
  // New keys go to the end in first-seen order, which the stable sort in Phrases keeps among equal
  // keys.
  m_entries.push_back({key, count});
  m_last = m_entries.size() - 1;
}

std::int64_t NotKeptTally::Count(NotKeptItem item, NotKeptReason reason, char system,
                                 std::string_view signal) const {
  const Key key = MakeKey(item, reason, system, signal);
  for (const Entry& e : m_entries) {
    if (e.key == key) return e.count;
  }
  return 0;
}

std::vector<std::string> NotKeptTally::Phrases() const {
  // Sorts a copy, so m_entries and m_last keep their order and meaning.
  std::vector<Entry> sorted = m_entries;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
    if (a.key.item != b.key.item) return a.key.item < b.key.item;
    const std::size_t ra = SystemRank(a.key.system), rb = SystemRank(b.key.system);
    if (ra != rb) return ra < rb;
    return a.key.reason < b.key.reason;
  });
  std::vector<std::string> phrases;
  for (const Entry& e : sorted) {
    const bool observations = e.key.item == NotKeptItem::kObservations;
    std::string noun = observations ? "observation" : "navigation record";
    if (e.count != 1) noun += 's';
    const std::string signal(e.key.signal.data());
    std::string phrase = std::to_string(e.count) + " ";
    if (e.key.system == ' ') {
      // Not a matter of the system: a crowded epoch.
      phrase += noun;
      if (!signal.empty()) phrase += " (" + signal + ")";
    } else if (const char* name = NameOfSystem(e.key.system)) {
      phrase += name;
      if (!signal.empty()) phrase += " " + signal;
      phrase += " " + noun;
    } else {
      phrase += noun + " of ";
      // '?' collects unnamed systems; any other unknown letter is shown as it is, as in "3
      // observations of system X".
      phrase += e.key.system == '?' ? std::string("other systems")
                                    : std::string("system ") + e.key.system;
      if (!signal.empty()) phrase += " (" + signal + ")";
    }
    phrase += " not kept" + ReasonText(e.key.reason, e.key.system);
    phrases.push_back(std::move(phrase));
  }
  return phrases;
}

}  // namespace morvex::core
