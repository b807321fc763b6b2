#include "rinex/site_events.h"

#include <cmath>
#include <string>
#include <string_view>

#include "core/station.h"
#include "gnss/time.h"
#include "rinex/obs_types.h"
#include "rinex/text_writer.h"

namespace morvex::rinex {

using core::CStation;
using core::GnssTime;
using core::Obs_Epoch;
using core::PointInfo;

namespace {

constexpr int FLAG_START_MOVING = 2;
constexpr int FLAG_NEW_SITE = 3;
constexpr int NEW_SITE_RECORDS = 5;  // marker name and number, position, antenna, comment
// An event's time is reached when it lies less than this after the epoch.
constexpr double EVENT_LEAD_S = 0.9;

constexpr std::string_view MOVING_COMMENT =
    "  *** START MOVING ANTENNA ! ***                            COMMENT";
constexpr std::string_view NEW_SITE_COMMENT =
    "  *** NEW SITE OCCUPATION FOLLOWS ! ***                     COMMENT";

// Resolution of the seconds of an epoch line (F11.7).
constexpr double EPOCH_SECOND_STEPS = 1e7;

// The event line: RINEX 2 "%26s  %1d%3d" (flag in column 29, blank epoch
// fields); RINEX 3 "> %04d %02d %02d %02d %02d%11.7f  %1d%3d" with the
// event's time, the flag in column 32, the count in 33-35. RINEX 3 allows the
// time for every event, and readers that parse the epoch fields of every ">"
// line (georinex) stop at blank ones.
void WriteEventLine(TextWriter& out, bool rinex3, int flag, int records, GnssTime time) {
  if (rinex3) {
    // Rounded to what the seconds field shows first, so that it never reads 60.
    const double steps = std::round(time.sec * EPOCH_SECOND_STEPS);
    const gnss::Calendar cal =
        gnss::TimeToCalendar(gnss::TimeAdd(GnssTime{time.time, 0.0}, steps / EPOCH_SECOND_STEPS));
    out.Write("> ");
    out.Int(static_cast<long long>(cal[0]), 4, true);
    for (int i = 1; i <= 4; ++i) {
      out.Spaces(1);
      out.Int(static_cast<long long>(cal[i]), 2, true);
    }
    out.Fixed(cal[5], 11, 7);
    out.Spaces(2);
  } else {
    out.Spaces(28);
  }
  out.Int(flag, 1);
  out.Int(records, 3);
  out.EndLine();
}

void WriteStartMoving(TextWriter& out, bool rinex3, GnssTime time) {
  WriteEventLine(out, rinex3, FLAG_START_MOVING, 1, time);
  out.Write(MOVING_COMMENT);
  out.EndLine();
}

// The point's name up to its first NUL (at most 32 characters); control
// characters would break the record count and become blanks.
std::string PointName(const PointInfo& p) {
  std::string name;
  for (char c : p.name) {
    if (c == '\0') break;
    const auto u = static_cast<unsigned char>(c);
    name += u < 0x20 || u == 0x7F ? ' ' : c;
  }
  return name;
}

void WriteNewSite(TextWriter& out, bool rinex3, const PointInfo& p) {
  const std::string name = PointName(p);
  WriteEventLine(out, rinex3, FLAG_NEW_SITE, NEW_SITE_RECORDS, p.startTime);
  out.Text(name, 60, 60);
  out.Text("MARKER NAME", 20);
  out.EndLine();
  out.Text(name, 20, 20);
  out.Spaces(40);
  out.Text("MARKER NUMBER", 20);
  out.EndLine();
  for (double v : p.ecef) out.Fixed(v, 14, 4);
  out.Text(" ", 18);
  out.Text("APPROX POSITION XYZ", 20);
  out.EndLine();
  out.Fixed(p.antHeight, 14, 4);
  out.Fixed(0.0, 14, 4);
  out.Fixed(0.0, 14, 4);
  out.Text(" ", 18);
  out.Text("ANTENNA: DELTA H/E/N", 20);
  out.EndLine();
  out.Write(NEW_SITE_COMMENT);
  out.EndLine();
}

}  // namespace

void WriteSiteEvents(CStation& station, SiteEventState& state, const Obs_Epoch& epoch,
                     TextWriter& out) {
  if (station.m_eventCount <= 0 || state.pointIndex >= station.m_pointList.size()) return;
  const bool rinex3 = IsRinex3(station.m_rinexVersion);
  const GnssTime epoch_time = epoch.time;
  auto dt = [&epoch_time](GnssTime t) { return gnss::TimeDiff(t, epoch_time); };

  if (!state.movingWritten) {
    // The opening move has no record of its own: the antenna is moving from
    // the first epoch on, which gives its time.
    state.movingWritten = true;
    WriteStartMoving(out, rinex3, epoch_time);
  }
  const PointInfo& p = station.m_pointList[state.pointIndex];
  if (!state.siteWritten && dt(p.startTime) < EVENT_LEAD_S) {
    state.siteWritten = true;
    state.betweenSites = false;
    WriteNewSite(out, rinex3, p);
  }
  if (p.hasEnd == 1 && !state.betweenSites && dt(p.endTime) < EVENT_LEAD_S) {
    --station.m_eventCount;
    ++state.pointIndex;
    state.siteWritten = false;
    state.betweenSites = true;
    WriteStartMoving(out, rinex3, p.endTime);
  } else if (p.hasEnd == 0 && state.siteWritten) {
    // The open-ended last occupation is done once its site event is out.
    --station.m_eventCount;
  }
  if (station.m_eventCount <= 0) state = SiteEventState();
}

void SkipSiteEventsBefore(CStation& station, SiteEventState& state,
                          const core::ConversionSettings& settings) {
  if (!settings.windowStart) return;
  while (station.m_eventCount > 0 && state.pointIndex < station.m_pointList.size()) {
    const PointInfo& p = station.m_pointList[state.pointIndex];
    if (p.hasEnd != 1 || gnss::TimeDiff(p.endTime, *settings.windowStart) >= 0.0) break;
    --station.m_eventCount;
    ++state.pointIndex;
  }
  if (station.m_eventCount <= 0) state = SiteEventState();
}

}  // namespace morvex::rinex
