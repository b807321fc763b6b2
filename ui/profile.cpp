/*
 * Keeps what the program remembers between sessions in QSettings under Morvex's own organisation
 * and application names. Each method opens a fresh QSettings through OwnSettings instead of
 * holding one, so every call reads or writes the stored values directly. The recent files are the
 * keys File1 to File4 of one group, most recent first, and the constructor copies them once from
 * the former profile. Options are one group keyed by field name, with numbers as C-locale text and
 * bit sets as decimal integers. LoadOptions checks each stored value on its own and leaves a field
 * as the caller had it when its stored form is missing or invalid.
 */
#include "ui/profile.h"

#include <QLocale>
#include <QSettings>
#include <cmath>

#include "core/epoch_selection.h"
#include "core/records.h"
#include "gnss/time.h"
#include "rinex/obs_types.h"
#include "rinex/output_names.h"

namespace morvex::ui {

namespace {

constexpr char ORGANISATION[] = "Morvex";
constexpr char APPLICATION[] = "Morvex";
// Where the recent files were kept before: the wizard's default key.
constexpr char FORMER_ORGANISATION[] = "Local AppWizard-Generated Applications";
constexpr char RECENT_GROUP[] = "Recent File List";
constexpr char OPTIONS_GROUP[] = "Options";
constexpr char OUTPUT_FOLDER_KEY[] = "Output/folder";
constexpr char GEOMETRY_KEY[] = "Window/geometry";
constexpr char COLUMNS_KEY[] = "Window/columns";
// The only bits a stored outputSystems value may contain; StoredBits refuses a value with any
// other bit set.
constexpr int ALL_SYSTEMS = core::SYS_GPS | core::SYS_SBAS | core::SYS_GLONASS | core::SYS_GALILEO |
                            core::SYS_QZSS | core::SYS_BEIDOU;
// The four lowest bits, the allowed set for obsKinds.
constexpr int ALL_KINDS = 15;
// The six lowest bits, the allowed set for frequencies.
constexpr int ALL_BANDS = 63;

// Returned by value, which relies on C++17 guaranteed copy elision because QSettings cannot be
// copied.
QSettings OwnSettings() {
  return QSettings(QString::fromLatin1(ORGANISATION), QString::fromLatin1(APPLICATION));
}

// Reads File1 to File4 in key order, so the list keeps the stored recency. Empty entries and
// repeats of an earlier entry are dropped. The group is closed again before returning, so the
// caller's QSettings is left at its top level.
QStringList ReadRecentFiles(QSettings& settings) {
  settings.beginGroup(QString::fromLatin1(RECENT_GROUP));
  QStringList files;
  for (int i = 1; i <= RECENT_FILE_COUNT; ++i) {
    const QString file = settings.value(QStringLiteral("File%1").arg(i)).toString();
    if (!file.isEmpty() && !files.contains(file)) files.append(file);
  }
  settings.endGroup();
  return files;
}

QString Text(const std::string& s) { return QString::fromStdString(s); }

// Numbers are kept as exact C-locale text, whatever the user's locale.
QString NumberText(double value) { return QLocale::c().toString(value, 'g', 17); }

// A missing key gives an empty string, which fails the C-locale parse. A value is also refused
// when it is not finite or its magnitude is above `limit`. With a limit of 86400, "-3.5" returns
// -3.5 and "90000" returns nothing.
std::optional<double> StoredNumber(const QSettings& s, const char* key, double limit) {
  bool ok = false;
  const double value = QLocale::c().toDouble(s.value(QString::fromLatin1(key)).toString(), &ok);
  if (!ok || !std::isfinite(value) || std::fabs(value) > limit) return std::nullopt;
  return value;
}

// With all = 15, "5" is accepted, "16" is refused because bit 4 lies outside the set, and "0" is
// refused because an empty set is never valid.
std::optional<int> StoredBits(const QSettings& s, const char* key, int all) {
  bool ok = false;
  const int value = s.value(QString::fromLatin1(key)).toString().toInt(&ok);
  if (!ok || value <= 0 || (value & ~all) != 0) return std::nullopt;
  return value;
}

// The texts of the header, in the order of the settings record.
struct TextField {
  // The QSettings key inside the options group, shared by StoreOptions and LoadOptions so that
  // both use the same name.
  const char* key;
  std::string core::ConversionSettings::*field;
};
using S = core::ConversionSettings;
// One table drives both the writing and the reading of every header text, so a field added here is
// stored and loaded alike.
constexpr TextField TEXT_FIELDS[] = {
    {"runBy", &S::runBy},
    {"observer", &S::observer},
    {"agency", &S::agency},
    {"comment1", &S::comment1},
    {"comment2", &S::comment2},
    {"markerName", &S::markerName},
    {"receiverNumber", &S::receiverNumber},
    {"receiverType", &S::receiverType},
    {"receiverVersion", &S::receiverVersion},
    {"antennaNumber", &S::antennaNumber},
    {"antennaType", &S::antennaType},
    {"excludedSatellites", &S::excludedSatellites},
    {"optionsText", &S::optionsText},
    {"debugLevel", &S::debugLevel},
};

// No bound is stored as empty text, which LoadOptions reads back as no bound.
QString TimeText(const std::optional<core::GnssTime>& time) {
  return time ? Text(gnss::IsoDateTimeText(*time)) : QString();
}

}  // namespace

// Migrates only while the own profile has no File1. Once a list has been stored there, the former
// profile is never read again. If the former list is empty, nothing is written and the next
// construction checks again.
Profile::Profile() {
  QSettings own = OwnSettings();
  if (own.contains(QString::fromLatin1(RECENT_GROUP) + QStringLiteral("/File1"))) return;
  QSettings former(QString::fromLatin1(FORMER_ORGANISATION), QString::fromLatin1(APPLICATION));
  const QStringList files = ReadRecentFiles(former);
  if (!files.isEmpty()) StoreRecentFiles(files);
}

QStringList Profile::RecentFiles() const {
  QSettings settings = OwnSettings();
  return ReadRecentFiles(settings);
}

// Moves `path` to the front and removes any other copy of it. StoreRecentFiles then keeps the
// first four entries. For example, [a,b,c,d] plus c gives [c,a,b,d], and plus e gives [e,c,a,b].
void Profile::AddRecentFile(const QString& path) {
  QStringList files = RecentFiles();
  files.removeAll(path);
  files.prepend(path);
  StoreRecentFiles(files);
}

void Profile::RemoveRecentFile(const QString& path) {
  QStringList files = RecentFiles();
  // Writes only when something was actually removed.
  if (files.removeAll(path) > 0) StoreRecentFiles(files);
}

void Profile::StoreRecentFiles(const QStringList& files) {
  QSettings settings = OwnSettings();
  settings.beginGroup(QString::fromLatin1(RECENT_GROUP));
  for (int i = 1; i <= RECENT_FILE_COUNT; ++i) {
    const QString key = QStringLiteral("File%1").arg(i);
    if (i <= files.size()) {
      settings.setValue(key, files[i - 1]);
    } else {
      // Removing the keys past the list's end keeps a shorter list from leaving old entries
      // behind.
      settings.remove(key);
    }
  }
}

// Written field by field into the options group. Numbers go through NumberText so they read back
// exactly, and bit sets are written as decimal text.
void Profile::StoreOptions(const core::ConversionSettings& o) {
  QSettings s = OwnSettings();
  s.beginGroup(QString::fromLatin1(OPTIONS_GROUP));
  s.setValue(QStringLiteral("headerTextsOn"), o.headerTextsOn);
  s.setValue(QStringLiteral("versionText"), Text(o.versionText));
  for (const TextField& text : TEXT_FIELDS) {
    s.setValue(QString::fromLatin1(text.key), Text(o.*(text.field)));
  }
  s.setValue(QStringLiteral("approxX"), NumberText(o.approxX));
  s.setValue(QStringLiteral("approxY"), NumberText(o.approxY));
  s.setValue(QStringLiteral("approxZ"), NumberText(o.approxZ));
  s.setValue(QStringLiteral("deltaH"), NumberText(o.deltaH));
  s.setValue(QStringLiteral("deltaE"), NumberText(o.deltaE));
  s.setValue(QStringLiteral("deltaN"), NumberText(o.deltaN));
  s.setValue(QStringLiteral("obsKinds"), QString::number(o.obsKinds));
  s.setValue(QStringLiteral("outputSystems"), QString::number(o.outputSystems));
  s.setValue(QStringLiteral("frequencies"), QString::number(o.frequencies));
  QStringList rows;
  // Each signal row is stored as its characters taken as Latin-1, and the rows are joined by
  // single spaces.
  for (const auto& row : o.SignalEnableRows) {
    rows.append(QString::fromLatin1(row.data(), static_cast<qsizetype>(row.size())));
  }
  s.setValue(QStringLiteral("SignalEnableRows"), rows.join(QLatin1Char(' ')));
  s.setValue(QStringLiteral("longFileNames"), o.longFileNames);
  s.setValue(QStringLiteral("countryCode"), Text(o.countryCode));
  s.setValue(QStringLiteral("compactRinex"), o.compactRinex);
  s.setValue(QStringLiteral("gzipOutput"), o.gzipOutput);
  s.setValue(QStringLiteral("qualityCheck"), o.qualityCheck);
  s.setValue(QStringLiteral("decimationInterval"), NumberText(o.decimationInterval));
  s.setValue(QStringLiteral("windowStart"), TimeText(o.windowStart));
  s.setValue(QStringLiteral("windowEnd"), TimeText(o.windowEnd));
}

bool Profile::LoadOptions(core::ConversionSettings* o) const {
  QSettings s = OwnSettings();
  s.beginGroup(QString::fromLatin1(OPTIONS_GROUP));
  // The presence of versionText is what marks options as stored at all.
  if (!s.contains(QStringLiteral("versionText"))) return false;
  const QString switchText = s.value(QStringLiteral("headerTextsOn")).toString();
  // Only the exact texts "0" and "1" change the switch; any other stored text keeps the current
  // value.
  if (switchText == QLatin1String("0") || switchText == QLatin1String("1")) {
    o->headerTextsOn = switchText.toInt();
  }
  const std::string version = s.value(QStringLiteral("versionText")).toString().toStdString();
  // The version is taken only when it equals one of the versions the program writes.
  for (const std::string_view written : rinex::WRITTEN_RINEX_VERSIONS) {
    if (version == written) o->versionText = version;
  }
  for (const TextField& text : TEXT_FIELDS) {
    const QString key = QString::fromLatin1(text.key);
    if (s.contains(key)) o->*(text.field) = s.value(key).toString().toStdString();
  }
  if (auto v = StoredNumber(s, "approxX", core::MAX_POSITION_M)) o->approxX = *v;
  if (auto v = StoredNumber(s, "approxY", core::MAX_POSITION_M)) o->approxY = *v;
  if (auto v = StoredNumber(s, "approxZ", core::MAX_POSITION_M)) o->approxZ = *v;
  // The offsets are narrowed to float only after the range check against MAX_ANTENNA_OFFSET_M.
  if (auto v = StoredNumber(s, "deltaH", core::MAX_ANTENNA_OFFSET_M)) o->deltaH = float(*v);
  if (auto v = StoredNumber(s, "deltaE", core::MAX_ANTENNA_OFFSET_M)) o->deltaE = float(*v);
  if (auto v = StoredNumber(s, "deltaN", core::MAX_ANTENNA_OFFSET_M)) o->deltaN = float(*v);
  if (auto v = StoredBits(s, "obsKinds", ALL_KINDS)) o->obsKinds = *v;
  if (auto v = StoredBits(s, "outputSystems", ALL_SYSTEMS)) o->outputSystems = *v;
  if (auto v = StoredBits(s, "frequencies", ALL_BANDS)) o->frequencies = *v;
  const QStringList rows =
      s.value(QStringLiteral("SignalEnableRows")).toString().split(QLatin1Char(' '));
  // Every row is checked before any is copied. The count must match, and each row must have
  // exactly SIGNAL_ROW_LENGTH characters, all of them '0' or '1'. One bad row leaves all rows
  // unchanged.
  bool rowsValid = rows.size() == static_cast<qsizetype>(o->SignalEnableRows.size());
  for (const QString& row : rows) {
    rowsValid = rowsValid && row.size() == core::SIGNAL_ROW_LENGTH &&
                row.count(QLatin1Char('0')) + row.count(QLatin1Char('1')) == row.size();
  }
  if (rowsValid) {
    for (std::size_t i = 0; i < o->SignalEnableRows.size(); ++i) {
      const QByteArray row = rows[static_cast<qsizetype>(i)].toLatin1();
      std::copy(row.begin(), row.end(), o->SignalEnableRows[i].begin());
    }
  }
  // The current value is the default, so a missing key changes nothing.
  o->longFileNames = s.value(QStringLiteral("longFileNames"), o->longFileNames).toBool();
  const std::string country = s.value(QStringLiteral("countryCode")).toString().toStdString();
  // An empty code is accepted and clears the field; any other code must pass ValidCountryCode.
  if (country.empty() || rinex::ValidCountryCode(country)) o->countryCode = country;
  o->compactRinex = s.value(QStringLiteral("compactRinex"), o->compactRinex).toBool();
  o->gzipOutput = s.value(QStringLiteral("gzipOutput"), o->gzipOutput).toBool();
  o->qualityCheck = s.value(QStringLiteral("qualityCheck"), o->qualityCheck).toBool();
  // An interval of zero is accepted alongside the values that ValidDecimationInterval allows.
  if (auto v = StoredNumber(s, "decimationInterval", 86400.0)) {
    if (*v == 0.0 || core::ValidDecimationInterval(*v)) o->decimationInterval = *v;
  }
  std::optional<core::GnssTime> bounds[2];
  const char* keys[2] = {"windowStart", "windowEnd"};
  for (int i = 0; i < 2; ++i) {
    const std::string text = s.value(QString::fromLatin1(keys[i])).toString().toStdString();
    if (!text.empty()) bounds[i] = gnss::ParseIsoDateTime(text);
  }
  // The two bounds are taken together, and only when one of them is absent or the end comes after
  // the start. A stored window from 10:00 to 09:00 therefore leaves both bounds as they were.
  if (!bounds[0] || !bounds[1] || gnss::TimeDiff(*bounds[1], *bounds[0]) > 0.0) {
    o->windowStart = bounds[0];
    o->windowEnd = bounds[1];
  }
  return true;
}

// Empty when no folder was ever stored.
QString Profile::OutputFolder() const {
  return OwnSettings().value(QString::fromLatin1(OUTPUT_FOLDER_KEY)).toString();
}

void Profile::StoreOutputFolder(const QString& folder) {
  OwnSettings().setValue(QString::fromLatin1(OUTPUT_FOLDER_KEY), folder);
}

QByteArray Profile::WindowGeometry() const {
  return OwnSettings().value(QString::fromLatin1(GEOMETRY_KEY)).toByteArray();
}

QByteArray Profile::ListColumns() const {
  return OwnSettings().value(QString::fromLatin1(COLUMNS_KEY)).toByteArray();
}

void Profile::StoreWindow(const QByteArray& geometry, const QByteArray& columns) {
  QSettings s = OwnSettings();
  s.setValue(QString::fromLatin1(GEOMETRY_KEY), geometry);
  s.setValue(QString::fromLatin1(COLUMNS_KEY), columns);
}

}  // namespace morvex::ui
