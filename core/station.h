// The conversion context of one input file. Created by ConvertFile, filled by
// exactly one reader of the input (a decoder or the RINEX reader), then passed
// through positioning, the site-occupation scan and the RINEX output, and
// destroyed before ConvertFile returns. What belongs to the run of the file
// rather than to its data (settings, cancel request, threads, output folder,
// I/O status, outputs) is in the FileRun beside it (core/file_run.h); state
// of a single pass lives in that pass (the Trimble page sequence in the
// Trimble decoder, the site events in the observation writer).
//
// Threads: the thread that calls ConvertFile owns the context and its
// FileRun. With FileRun::m_fileThreads >= 2 each pass may start helper
// threads, and joins them before it returns; a helper touches only what is
// named here:
//  - the read-ahead of a raw input (decoders/common/stream_driver.h) reads
//    m_rawFile into its own blocks and runs the site scan on them, which
//    appends to m_pointList and counts m_eventCount; the decoder on the
//    owning thread touches neither until the read-ahead has been joined;
//  - the epoch-file writer (core/epoch_file.h) writes the buffers handed to it;
//  - the formatting helper (rinex/epoch_pipeline.h) and the gzip helpers
//    (rinex/gzip_sink.h) work on the batches and buffers handed to them;
//  - with --qc, the pipeline's observer thread shows the quality check
//    (conversion/qc_files.h) each batch; the check keeps its own state and
//    touches neither the context nor the FileRun.
// Everything else of the context, and the whole FileRun, is used by the
// owning thread only.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/epoch_file.h"
#include "core/epoch_list.h"
#include "core/epoch_selection.h"
#include "core/file_run.h"
#include "core/not_kept.h"
#include "core/platform.h"
#include "core/records.h"
#include "core/settings.h"
#include "core/status.h"

namespace morvex::core {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Input format index.
constexpr int FORMAT_RINEX = 0;
constexpr int FORMAT_NOVATEL = 1;
constexpr int FORMAT_TRIMBLE = 2;
constexpr int FORMAT_HEMISPHERE = 3;

constexpr std::size_t MARKER_NAME_MAX = 63;  // bytes of m_markerName, whole characters
constexpr std::size_t RECEIVER_ID_LENGTH = 6;

// GLONASS frequency channels k are -7..13; a slot whose channel no
// observation log has given holds this value in m_gloObsChannel.
constexpr int GLONASS_CHANNEL_UNKNOWN = -128;
constexpr int GLONASS_SLOT_COUNT = LastPrn(SYS_GLONASS);
// The tables kept by PRN or slot below start at 1.
static_assert(FirstPrn(SYS_GPS) == 1 && FirstPrn(SYS_GLONASS) == 1 && FirstPrn(SYS_BEIDOU) == 1);

// One stop-and-go site occupation found in the raw data.
struct PointInfo {
  char name[32] = {};
  std::int32_t startWeek = 0;
  double startTow = 0;
  GnssTime startTime;
  std::int32_t endWeek = 0;
  double endTow = 0;
  GnssTime endTime;
  std::uint8_t hasEnd = 0;
  std::int32_t endValue = 0;
  double geodetic[3] = {};
  double ecef[3] = {};
  double antHeight = 0;
};

constexpr std::array<int, GLONASS_SLOT_COUNT> UnknownGlonassChannels() {
  std::array<int, GLONASS_SLOT_COUNT> channels{};
  for (int& k : channels) k = GLONASS_CHANNEL_UNKNOWN;
  return channels;
}

class CStation {
 public:
  CStation() = default;
  virtual ~CStation() = default;
  CStation(const CStation&) = delete;
  CStation& operator=(const CStation&) = delete;

  std::string m_markerName;  // UTF-8, at most MARKER_NAME_MAX bytes
  std::filesystem::path m_inputPath;
  std::filesystem::path m_navPath;      // RINEX input only
  std::filesystem::path m_gnavPath;     // RINEX input only
  std::string m_receiverId = "KVLRER";  // at most 6 characters used
  UniqueFile m_gnavFile;
  UniqueFile m_rawFile;
  UniqueFile m_navFile;
  EpochFile m_epochFile;
  ProgressSink* m_progressView = nullptr;  // may be none
  GnssTime m_lastEpochTime;                // of the last epoch a decoder handed over in time order
  double m_antennaHeight = 0;
  double m_approxPos[3] = {};  // 0, 0, 0 means unknown
  int m_format = FORMAT_RINEX;
  double m_ephRefTow = 0;
  std::uint8_t m_packetBuf[8192] = {};  // Trimble page assembly
  int m_packetLen = 0;
  // Set when the Trimble packets' checksums could not be used (the file's
  // packets do not follow the data-collector rule) and every packet was
  // taken as it stands.
  bool m_checksumsUnverified = false;
  std::string m_runDate;
  Obs_Epoch m_curEpoch = {};
  // Plain ints: more than 255 ephemerides of a system must neither wrap nor
  // refuse a good file.
  int m_gpsEphNum = 0;
  eph_t m_gpsEph[LastPrn(SYS_GPS)] = {};  // by PRN - 1
  std::vector<eph_t> m_gpsEphList;
  int m_gloEphNum = 0;
  geph_t m_gloEph[GLONASS_SLOT_COUNT] = {};  // by slot - 1
  std::vector<geph_t> m_gloEphList;
  // Frequency channel of each GLONASS slot (index slot - 1) as the receiver's
  // observation logs report it, or GLONASS_CHANNEL_UNKNOWN. Decoders fill it
  // for every GLONASS satellite they observe; it gives the channel where no
  // ephemeris of the slot does (carrier wavelengths, "GLONASS SLOT / FRQ #").
  std::array<int, GLONASS_SLOT_COUNT> m_gloObsChannel = UnknownGlonassChannels();
  // Digests of the records of the three ephemeris lists (decoders/
  // ephemeris_store): a record the lists hold already is not stored again.
  std::unordered_multimap<std::uint64_t, std::size_t> m_ephDigests;
  int m_bdsEphNum = 0;
  eph_t m_bdsEph[LastPrn(SYS_BEIDOU)] = {};  // by PRN - 1; sat holds the BeiDou PRN
  std::vector<eph_t> m_bdsEphList;
  EpochList m_obsList;  // RINEX input
  int m_epochsDecoded = 0;
  // What the input held and the reader or decoder could not keep.
  NotKeptTally m_notKept;
  // Observation code numbers that occur in the appended epochs, per system
  // of SYSTEM_ORDER (bit c for code number c, 1..46): the type lists add the
  // codes their format's list lacks, so that no decoded signal is lost.
  std::array<std::uint64_t, SYSTEM_ORDER.size()> m_codesSeen = {};
  // Decoded epochs left out because they were not later than the last one
  // taken (m_lastEpochTime): a recording whose data appear twice.
  int m_epochsOutOfOrder = 0;
  // The decoded epochs that the settings' window and decimation keep, noted
  // by AppendEpoch.
  SelectedEpochs m_selected;
  double m_rinexVersion = 0;
  double m_interval = 0;
  std::string m_hdrMarkerName;
  std::string m_hdrMarkerNumber;
  std::string m_hdrAntennaType;
  std::string m_hdrAntennaNumber;
  std::string m_hdrReceiverType;
  std::string m_hdrReceiverVersion;
  std::string m_hdrReceiverNumber;
  double m_hdrApproxPos[3] = {};
  double m_hdrAntennaDelta[3] = {};  // E, N, H
  int m_obsLeapSeconds = 0;
  double m_ionAlpha[4] = {};
  double m_ionBeta[4] = {};
  double m_utcParams[4] = {};  // A0 (s), A1 (s/s), T (s of week), W (full GPS week)
  // Set by a decoder that decoded the broadcast ionosphere coefficients
  // (m_ionAlpha, m_ionBeta) or UTC parameters (m_utcParams, m_navLeapSeconds);
  // the navigation headers leave out what nobody decoded.
  bool m_ionKnown = false;
  bool m_utcKnown = false;
  double m_galIon[4] = {};
  double m_qzsAlpha[4] = {};
  double m_qzsBeta[4] = {};
  int m_navLeapSeconds = 0;
  int m_eventCount = 0;
  std::vector<PointInfo> m_pointList;
  std::vector<peph_t> m_precList;
  int m_resultGpsEph = 0;
  int m_resultEpochs = 0;
  double m_resultAntHeight = 0;
  bool m_isContainer = false;
};

class CStaPos : public CStation {
 public:
  CStaPos() = default;
  ~CStaPos() override = default;

  int m_solCount = 0;
  std::vector<sol_t> m_solList;
};

// Sends a progress count when a progress view is attached.
void ReportProgress(CStation& station, int column, long count);

// Appends one decoded epoch to the temporary epoch file, counts it (and notes
// it in m_selected when the run's settings keep it) and reports decoding
// progress. A write failure is kept in the run's m_ioStatus; false then.
bool AppendEpoch(CStation& station, FileRun& run, const Obs_Data& record);

// Frequency channel of GLONASS slot 1..GLONASS_SLOT_COUNT: that of its latest
// ephemeris, else the one the observation logs gave; GLONASS_CHANNEL_UNKNOWN
// when neither tells it (or the slot is out of range).
int GlonassChannel(const CStation& station, int slot);

// Marker name from the file name; `marker` is left unchanged when the name
// gives none.
void MarkerNameFromPath(const std::filesystem::path& path, std::string* marker);

}  // namespace morvex::core
