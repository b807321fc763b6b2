/*
 * Derives a marker name from an input file name, finds GLONASS frequency channels, forwards
 * progress and appends decoded epochs to the station's epoch file. While appending, it records
 * which signal codes were seen and which epochs the settings keep. AppendEpoch stops at the first
 * I/O failure: it leaves that failure in the run's status and refuses every later append.
 */
#include "core/station.h"

#include <string>
#include <vector>

#include "core/path_text.h"
#include "core/utf8.h"

namespace morvex::core {

namespace {
bool IsAsciiLetterByte(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigitByte(unsigned char c) { return c >= '0' && c <= '9'; }
}  // namespace

void MarkerNameFromPath(const std::filesystem::path& path, std::string* marker) {
  std::string name = PathToUtf8(path.filename());
  const std::size_t backslash = name.rfind('\\');
  // filename() leaves backslashes in place where they are not separators, so only the text after
  // the last one is used.
  if (backslash != std::string::npos) name = name.substr(backslash + 1);
  // The rules count characters, not bytes: a name such as "ÄBCD.ZRB" must
  // neither count as five long nor be cut inside its first letter.
  const std::vector<std::size_t> starts = Utf8CharacterStarts(name);
  const std::size_t characters = starts.size();
  // The last four characters are taken as the extension, such as ".ZRB". The stem must have at
  // least four characters.
  if (characters < 4) return;
  const std::size_t stem_characters = characters - 4;
  if (stem_characters < 4) return;
  // Text of the stem's first `count` characters.
  auto first = [&](std::size_t count) { return name.substr(0, starts[count]); };
  const std::string last(name.substr(starts[stem_characters - 1],
                                     starts[stem_characters] - starts[stem_characters - 1]));
  const std::string before(name.substr(starts[stem_characters - 2],
                                       starts[stem_characters - 1] - starts[stem_characters - 2]));
  auto is_letter = [](const std::string& c) {
    return c.size() == 1 && IsAsciiLetterByte(static_cast<unsigned char>(c[0]));
  };
  auto is_digit = [](const std::string& c) {
    return c.size() == 1 && IsAsciiDigitByte(static_cast<unsigned char>(c[0]));
  };
  std::string result;
  // Example: stem "ABCD123A1" (9 characters) ends in a digit after a letter, so the first 4 remain
  // ("ABCD"). Stem "ABCD1230A" ends in a letter, so the first 5 remain. Stem "base2280" keeps all
  // 8.
  if (is_letter(last)) {
    if (stem_characters < 5) return;
    result = first(stem_characters - 4);
  } else if (is_digit(last) && is_letter(before)) {
    if (stem_characters < 6) return;
    result = first(stem_characters - 5);
  } else {
    result = first(stem_characters);
  }
  // Cuts the name to MARKER_NAME_MAX bytes without splitting a character.
  result.resize(Utf8Prefix(result, MARKER_NAME_MAX));
  *marker = result;
}

int GlonassChannel(const CStation& station, int slot) {
  constexpr int MIN_CHANNEL = -7;
  constexpr int MAX_CHANNEL = 13;
  if (slot < 1 || slot > GLONASS_SLOT_COUNT) return GLONASS_CHANNEL_UNKNOWN;
  const geph_t& eph = station.m_gloEph[slot - 1];
  // A nonzero sat marks a stored ephemeris. Its channel is used over the observed one only when it
  // lies in -7..13.
  if (eph.sat != 0 && eph.freq_channel >= MIN_CHANNEL && eph.freq_channel <= MAX_CHANNEL) {
    return eph.freq_channel;
  }
  // An out-of-range observed channel, including GLONASS_CHANNEL_UNKNOWN, gives
  // GLONASS_CHANNEL_UNKNOWN.
  const int observed = station.m_gloObsChannel[static_cast<std::size_t>(slot - 1)];
  return observed >= MIN_CHANNEL && observed <= MAX_CHANNEL ? observed : GLONASS_CHANNEL_UNKNOWN;
}

void ReportProgress(CStation& station, int column, long count) {
  if (station.m_progressView != nullptr) station.m_progressView->EpochProgress(column, count);
}

bool AppendEpoch(CStation& station, FileRun& run, const Obs_Data& record) {
  // After a failure is kept, later epochs are refused, so the first failure's message stands.
  if (!run.m_ioStatus.ok()) return false;
  Status written = station.m_epochFile.Append(record);
  if (!written.ok()) {
    run.m_ioStatus = std::move(written);
    return false;
  }
  ++station.m_epochsDecoded;
  // Never reads more than MAX_EPOCH_SATELLITES entries, whatever record.n says.
  const int n = record.n < MAX_EPOCH_SATELLITES ? record.n : MAX_EPOCH_SATELLITES;
  for (int i = 0; i < n; ++i) {
    const Obs_Sat& entry = record.sat[i];
    const int system = SystemIndex(SatelliteSystem(entry.sat));
    // Satellites of a system outside SYSTEM_ORDER are not counted.
    if (system < 0) continue;
    for (const std::uint8_t code : entry.code) {
      // Code 0 and codes of 64 or more are skipped because the mask has 64 bits. For example, code
      // 5 sets bit 5 (value 32).
      if (code > 0 && code < 64)
        station.m_codesSeen[static_cast<std::size_t>(system)] |= 1ull << code;
    }
  }
  // When the run has no settings, no epoch is noted in m_selected.
  if (run.m_settings != nullptr && EpochSelected(*run.m_settings, record.epoch.time)) {
    station.m_selected.Note(record.epoch);
  }
  ReportProgress(station, PROGRESS_DECODING, station.m_epochsDecoded);
  return true;
}

}  // namespace morvex::core
