/*
 * Writes the header of a RINEX observation file through a TextWriter. WriteObservationHeader emits
 * the lines in a fixed order: version and type, program, format comment, the station block, the
 * observation type lists, interval, and first and last epoch times. From version 3.01 it adds
 * phase shifts, and from 3.02 GLONASS slots and biases, before END OF HEADER. Every line is 60
 * columns of fields followed by a 20-column label. Texts taken from the settings or the station
 * first pass through HeaderText. When header texts are on, an empty marker name or receiver number
 * in the settings is filled from the station, so the settings are modified.
 */
#include "rinex/obs_header.h"

#include <array>
#include <cstring>

#include "core/station.h"
#include "core/utf8.h"
#include "rinex/obs_types.h"

namespace morvex::rinex {

namespace {

constexpr std::string_view PROGRAM = "KVL RINEX 2.0";
constexpr std::string_view RUN_BY = "KVL";
constexpr int TYPES_PER_RINEX2_LINE = 9;
constexpr int TYPES_PER_RINEX3_LINE = 13;
constexpr int SLOTS_PER_LINE = 8;
constexpr std::size_t SETTINGS_TEXT_MAX = 63;  // the header texts' 64-byte buffers
constexpr int GLONASS_SLOTS = core::GLONASS_SLOT_COUNT;
constexpr int MIN_FREQUENCY_CHANNEL = -7;
constexpr int MAX_FREQUENCY_CHANNEL = 13;

constexpr std::array<std::string_view, 10> FORMAT_NAMES = {
    "Rinex Data",   "NovAtel OEM4/V/6", "BD950/970", "Hemisphere", "Sirf Binary",
    "Trimble Data", "Ashtech",          "Javad",     "Foif Data",  "CMC Data"};

// A type is read up to its terminator but never more than four bytes, so a slot filled to the brim
// still gives a bounded view; an empty slot gives an empty view.
std::string_view TypeText(const core::ConversionSettings& settings, int list, int j) {
  const char* text =
      settings.ObsTypeLists[static_cast<std::size_t>(list)][static_cast<std::size_t>(j)].data();
  return std::string_view(text, strnlen(text, 4));
}

// The count is clamped to 0..MAX_OBS_TYPES, so a negative count writes no types and an oversized
// one stops at the limit.
int ListCount(const core::ConversionSettings& settings, int list) {
  const int n = settings.ObsTypeCounts[static_cast<std::size_t>(list)];
  return n < 0 ? 0 : (n > core::MAX_OBS_TYPES ? core::MAX_OBS_TYPES : n);
}

}  // namespace

// RINEX 2 tells GPS alone apart from everything else. RINEX 3 names a system only when
// outputSystems is exactly that one flag. For example, SYS_GPS | SYS_GLONASS matches no case and
// gives "M: Mixed".
std::string_view HeaderSystemText(int systems, double version) {
  if (!IsRinex3(version)) return systems == core::SYS_GPS ? "G (GPS)" : "M (MIXED)";
  switch (systems) {
    case core::SYS_GPS:
      return "G: GPS";
    case core::SYS_SBAS:
      return "S: SBAS Payload";
    case core::SYS_GLONASS:
      return "R: GLONASS";
    case core::SYS_GALILEO:
      return "E: Galileo";
    case core::SYS_QZSS:
      return "J: QZSS";
    case core::SYS_BEIDOU:
      return "C: BeiDou";
    default:
      return "M: Mixed";
  }
}

namespace {

// "%14.4f%14.4f%14.4f%-18s%-20s" with the text " ".
void WriteTripleLine(TextWriter& out, double a, double b, double c, std::string_view label) {
  out.Fixed(a, 14, 4);
  out.Fixed(b, 14, 4);
  out.Fixed(c, 14, 4);
  out.Text(" ", 18);
  out.Text(label, 20);
  out.EndLine();
}

// "%-20.20s%-20.20s%-20.20s%-20s"
void WriteThreeTextLine(TextWriter& out, std::string_view a, std::string_view b, std::string_view c,
                        std::string_view label) {
  out.Text(a, 20, 20);
  out.Text(b, 20, 20);
  out.Text(c, 20, 20);
  out.Text(label, 20);
  out.EndLine();
}

// The columns add up to 60: 2 + 4 + 4·6 + 13 + 5 + 12. The seconds field is "%13.7f".
void WriteEpochTimeLine(TextWriter& out, const core::Obs_Data& record, std::string_view label) {
  const core::Obs_Epoch epoch = record.epoch;
  out.Spaces(2);
  out.Int(epoch.year, 4, true);
  out.Int(epoch.month, 6);
  out.Int(epoch.day, 6);
  out.Int(epoch.hour, 6);
  out.Int(epoch.minute, 6);
  out.Fixed(epoch.second, 13, 7);
  out.Spaces(5);
  out.Text("GPS", 12);
  out.Text(label, 20);
  out.EndLine();
}

// "MARKER NAME", "MARKER NUMBER" and, in RINEX 3, "MARKER TYPE".
void WriteMarkerLines(TextWriter& out, const std::string& marker, bool rinex3) {
  // The marker number repeats the marker text, cut to 20 columns and padded with 40 blanks.
  WriteLabelLine(out, marker, "MARKER NAME");
  out.Text(marker, 20, 20);
  out.Spaces(40);
  out.Text("MARKER NUMBER", 20);
  out.EndLine();
  if (rinex3) WriteThreeTextLine(out, "HUMAN", "", "", "MARKER TYPE");
}

}  // namespace

double HeaderAntennaHeight(const core::CStation& station,
                           const core::ConversionSettings& settings) {
  // This returns the station's own height whenever header texts are not switched on.
  if (settings.headerTextsOn != 1) return station.m_antennaHeight;
  // The record is mandatory. A container whose height was not entered in the
  // settings has its own height from its header; it goes here, or it would
  // appear nowhere in the file.
  if (station.m_isContainer && settings.deltaH == 0.0f) return station.m_antennaHeight;
  return settings.deltaH;
}

namespace {

// With header texts on, the fields come from the settings, which are backed by the station where
// they are empty. Otherwise only the station's marker, receiver, position and height are written,
// and the other fields are blank.
void WriteHeaderBlock(TextWriter& out, core::CStation& station, core::ConversionSettings& settings,
                      bool rinex3) {
  if (settings.headerTextsOn == 1) {
    for (const std::string* comment : {&settings.comment1, &settings.comment2}) {
      if (!comment->empty()) WriteLabelLine(out, HeaderText(*comment), "COMMENT");
    }
    // The file's settings keep the names they were converted with.
    if (settings.markerName.empty()) settings.markerName = station.m_markerName;
    WriteMarkerLines(out, HeaderText(settings.markerName), rinex3);
    // Cut to the columns of the fields: a longer text would push the label
    // out of columns 61 to 80 and the line would not be read as a header line.
    out.Text(HeaderText(settings.observer), 20, 20);
    out.Text(HeaderText(settings.agency), 40, 40);
    out.Text("OBSERVER / AGENCY", 20);
    out.EndLine();
    if (settings.receiverNumber.empty()) settings.receiverNumber = station.m_receiverId;
    WriteThreeTextLine(out, HeaderText(settings.receiverNumber), HeaderText(settings.receiverType),
                       HeaderText(settings.receiverVersion), "REC # / TYPE / VERS");
    WriteThreeTextLine(out, HeaderText(settings.antennaNumber), HeaderText(settings.antennaType),
                       "", "ANT # / TYPE");
    const double* p = station.m_approxPos;
    // The station position is used only when all three coordinates are nonzero. A position such as
    // (x, y, 0) falls back to the settings' approximate coordinates.
    if (p[0] != 0.0 && p[1] != 0.0 && p[2] != 0.0) {
      WriteTripleLine(out, p[0], p[1], p[2], "APPROX POSITION XYZ");
    } else {
      WriteTripleLine(out, settings.approxX, settings.approxY, settings.approxZ,
                      "APPROX POSITION XYZ");
    }
    WriteTripleLine(out, HeaderAntennaHeight(station, settings), settings.deltaE, settings.deltaN,
                    "ANTENNA: DELTA H/E/N");
    return;
  }
  WriteMarkerLines(out, HeaderText(station.m_markerName), rinex3);
  out.Text(" ", 20);
  out.Text(" ", 40);
  out.Text("OBSERVER / AGENCY", 20);
  out.EndLine();
  WriteThreeTextLine(out, HeaderText(station.m_receiverId), "", "", "REC # / TYPE / VERS");
  WriteThreeTextLine(out, "", "", "", "ANT # / TYPE");
  WriteTripleLine(out, station.m_approxPos[0], station.m_approxPos[1], station.m_approxPos[2],
                  "APPROX POSITION XYZ");
  WriteTripleLine(out, HeaderAntennaHeight(station, settings), 0.0, 0.0, "ANTENNA: DELTA H/E/N");
}

// Frequency channel of every GLONASS slot that has an ephemeris or was
// observed; RINEX 3.02 readers need it to turn GLONASS phases into ranges.
void WriteGlonassSlots(TextWriter& out, const core::CStation& station) {
  // Both arrays are indexed by slot number, so they hold one more element than there are slots.
  std::array<int, GLONASS_SLOTS + 1> channel{};
  std::array<bool, GLONASS_SLOTS + 1> known{};
  for (const core::geph_t& eph : station.m_gloEphList) {
    if (core::SatelliteSystem(eph.sat) != core::SYS_GLONASS) continue;
    const int slot = core::SatellitePrn(eph.sat);
    // Channels outside -7..13 are skipped, so the slot can still take its channel from the
    // observation logs below.
    if (eph.freq_channel < MIN_FREQUENCY_CHANNEL || eph.freq_channel > MAX_FREQUENCY_CHANNEL)
      continue;
    channel[static_cast<std::size_t>(slot)] = eph.freq_channel;  // the latest one stands
    known[static_cast<std::size_t>(slot)] = true;
  }
  // Slots observed without an ephemeris take the channel of the observation logs.
  for (int slot = 1; slot <= GLONASS_SLOTS; ++slot) {
    const int observed = station.m_gloObsChannel[static_cast<std::size_t>(slot - 1)];
    if (known[static_cast<std::size_t>(slot)] || observed < MIN_FREQUENCY_CHANNEL ||
        observed > MAX_FREQUENCY_CHANNEL) {
      continue;
    }
    channel[static_cast<std::size_t>(slot)] = observed;
    known[static_cast<std::size_t>(slot)] = true;
  }
  int count = 0;
  for (bool k : known) count += k ? 1 : 0;
  out.Int(count, 3);
  int in_line = 0;
  for (int slot = 1; slot <= GLONASS_SLOTS; ++slot) {
    if (!known[static_cast<std::size_t>(slot)]) continue;
    // After the 3-column count, eight slots of 7 columns each fill 59 columns. The single blank
    // from 60 − 3 − 56 completes the line. A continuation line starts with 3 blanks in place of
    // the count.
    if (in_line == SLOTS_PER_LINE) {
      out.Spaces(60 - 3 - 7 * in_line);
      out.Text("GLONASS SLOT / FRQ #", 20);
      out.EndLine();
      out.Spaces(3);
      in_line = 0;
    }
    out.Write(" R");
    out.Int(slot, 2, true);
    out.Spaces(1);
    out.Int(channel[static_cast<std::size_t>(slot)], 2);
    ++in_line;
  }
  // This pads the last line to 60 columns. With three slots that is 36 blanks. With no known slot,
  // the count "  0" is followed by 57 blanks.
  out.Spaces(60 - 3 - 7 * in_line);
  out.Text("GLONASS SLOT / FRQ #", 20);
  out.EndLine();
}

}  // namespace

std::string_view ProgramName() { return PROGRAM; }

// A format number outside the table gives an empty name, so the comment line reads only "Format:
// ".
std::string_view FormatName(int format) {
  if (format < 0 || format >= static_cast<int>(FORMAT_NAMES.size())) return {};
  return FORMAT_NAMES[static_cast<std::size_t>(format)];
}

// The text is cut to the prefix core::Utf8Prefix allows within SETTINGS_TEXT_MAX bytes. Control
// bytes and DEL become blanks, so a stray line end cannot split the header line. Bytes from 0x80
// up are kept.
std::string HeaderText(std::string_view text) {
  std::string result(text.substr(0, core::Utf8Prefix(text, SETTINGS_TEXT_MAX)));
  for (char& c : result) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return result;
}

void WriteLabelLine(TextWriter& out, std::string_view text, std::string_view label) {
  out.Text(text, 60, 60);
  out.Text(label, 20);
  out.EndLine();
}

void WriteProgramLine(TextWriter& out, std::string_view run_date) {
  WriteThreeTextLine(out, PROGRAM, RUN_BY, HeaderText(run_date), "PGM / RUN BY / DATE");
}

// A 6-column count is followed by up to nine 6-column types per line, and continuation lines start
// with 6 blanks. For n = 11, the first line is full, and the second is 6 + 12 columns plus 42
// blanks. For n = 9 no extra line follows. For n = 0 the count is followed by 54 blanks.
void WriteTypesOfObserv(TextWriter& out, const core::ConversionSettings& settings) {
  constexpr std::string_view LABEL = "# / TYPES OF OBSERV";
  const int n = ListCount(settings, 0);
  out.Int(n, 6);
  for (int i = 0; i < n; ++i) {
    if (i > 0 && i % TYPES_PER_RINEX2_LINE == 0) out.Spaces(6);
    out.Text(TypeText(settings, 0, i), 6, -1, false);
    if (i % TYPES_PER_RINEX2_LINE == TYPES_PER_RINEX2_LINE - 1) {
      out.Text(LABEL, 20);
      out.EndLine();
    }
  }
  const int rest = n % TYPES_PER_RINEX2_LINE;
  if (n == 0 || rest > 0) {
    out.Spaces(54 - 6 * rest);
    out.Text(LABEL, 20);
    out.EndLine();
  }
}

// Each system has its own list k and gets lines only when it is an output system with a nonempty
// list. The letter, 2 blanks and the 3-column count take 6 columns. Each type then takes " XXX",
// so thirteen types fill 52 columns and 2 blanks complete 60. For n = 5, the padding is 52 − 20 +
// 2 = 34.
void WriteSysObsTypes(TextWriter& out, const core::ConversionSettings& settings) {
  constexpr std::string_view LABEL = "SYS / # / OBS TYPES";
  for (std::size_t k = 0; k < core::SYSTEM_ORDER.size(); ++k) {
    const int list = static_cast<int>(k);
    const int n = ListCount(settings, list);
    if ((settings.outputSystems & core::SYSTEM_ORDER[k]) == 0 || n == 0) continue;
    const char letter[1] = {core::SYSTEM_LETTERS[k]};
    out.Write(std::string_view(letter, 1));
    out.Spaces(2);
    out.Int(n, 3);
    for (int j = 0; j < n; ++j) {
      if (j > 0 && j % TYPES_PER_RINEX3_LINE == 0) out.Spaces(6);
      out.Spaces(1);
      out.Text(TypeText(settings, list, j), 3, -1, false);
      if (j % TYPES_PER_RINEX3_LINE == TYPES_PER_RINEX3_LINE - 1) {
        out.Spaces(2);
        out.Text(LABEL, 20);
        out.EndLine();
      }
    }
    const int rest = n % TYPES_PER_RINEX3_LINE;
    if (rest > 0) {
      out.Spaces(52 - 4 * rest + 2);
      out.Text(LABEL, 20);
      out.EndLine();
    }
  }
}

void WriteObservationHeader(TextWriter& out, core::CStation& station,
                            core::ConversionSettings& settings, const core::Obs_Data& first,
                            const core::Obs_Data& last) {
  const double version = station.m_rinexVersion;
  const bool rinex3 = IsRinex3(version);

  // The columns add up to 60: 9 + 11 + 20 + 20.
  out.Fixed(version, 9, 2);
  out.Spaces(11);
  out.Text("OBSERVATION DATA", 20);
  out.Text(HeaderSystemText(settings.outputSystems, version), 20);
  out.Text("RINEX VERSION / TYPE", 20);
  out.EndLine();
  WriteProgramLine(out, station.m_runDate);
  WriteLabelLine(out, std::string("Format: ") + std::string(FormatName(station.m_format)),
                 "COMMENT");
  WriteHeaderBlock(out, station, settings, rinex3);
  if (!rinex3) {
    // Both wavelength factors are 1 for every satellite, written as a single line with no
    // satellite list.
    out.Int(1, 6);
    out.Int(1, 6);
    out.Spaces(48);
    out.Text("WAVELENGTH FACT L1/2", 20);
    out.EndLine();
    WriteTypesOfObserv(out, settings);
  } else {
    WriteSysObsTypes(out, settings);
  }
  // A zero or negative interval leaves the optional INTERVAL line out.
  if (station.m_interval > 0) {
    out.Fixed(station.m_interval, 10, 3);
    out.Spaces(50);
    out.Text("INTERVAL", 20);
    out.EndLine();
  }
  WriteEpochTimeLine(out, first, "TIME OF FIRST OBS");
  WriteEpochTimeLine(out, last, "TIME OF LAST OBS");
  // One line per written system carries only its letter. The 59 blanks give no phase shift values.
  if (version >= 3.01) {
    for (std::size_t k = 0; k < core::SYSTEM_ORDER.size(); ++k) {
      if ((settings.outputSystems & core::SYSTEM_ORDER[k]) == 0) continue;
      if (ListCount(settings, static_cast<int>(k)) == 0) continue;
      const char letter[1] = {core::SYSTEM_LETTERS[k]};
      out.Write(std::string_view(letter, 1));
      out.Spaces(1);
      out.Spaces(58);
      out.Text("SYS / PHASE SHIFT", 20);
      out.EndLine();
    }
  }
  if (version >= 3.02) {
    if ((settings.outputSystems & core::SYS_GLONASS) != 0) WriteGlonassSlots(out, station);
    // The four codes take 13 columns each, fill 52 columns, and carry a bias of 0.000. The 8
    // blanks complete 60 columns.
    for (const char* code : {"C1C", "C1P", "C2C", "C2P"}) {
      out.Spaces(1);
      out.Text(code, 3, -1, false);
      out.Spaces(1);
      out.Fixed(0.0, 8, 3);
    }
    out.Spaces(8);
    out.Text("GLONASS COD/PHS/BIS", 20);
    out.EndLine();
  }
  // The empty text becomes 60 blanks before the label.
  WriteLabelLine(out, "", "END OF HEADER");
}

}  // namespace morvex::rinex
