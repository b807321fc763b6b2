#include "rinex/site_events.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/station.h"
#include "gnss/time.h"

namespace morvex::rinex {

using core::CStation;
using core::GnssTime;
using core::Obs_Data;
using core::PointInfo;
using core::SiteEventState;

namespace {

void AppendLine(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendLine(std::string& out, const char* format, ...) {
  char line[128];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0) out.append(line, static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1);
}

constexpr const char* MOVING_COMMENT =
    "  *** START MOVING ANTENNA ! ***                            COMMENT\n";
constexpr const char* NEW_SITE_COMMENT =
    "  *** NEW SITE OCCUPATION FOLLOWS ! ***                     COMMENT\n";

}  // namespace

void WriteSiteEvents(CStation& station, const Obs_Data& epoch, std::string& out) {
  SiteEventState& state = station.m_siteEvents;
  if (station.m_eventCount <= 0 || state.pointIndex >= station.m_pointList.size()) return;
  const GnssTime epoch_time = epoch.epoch.time;
  auto dt = [&epoch_time](GnssTime t) { return gnss::TimeDiff(t, epoch_time); };

  if (!state.movingWritten) {
    state.movingWritten = true;
    AppendLine(out, "%26s  %1d  %1d\n", " ", 2, 1);
    out += MOVING_COMMENT;
  }
  const PointInfo& p = station.m_pointList[state.pointIndex];
  char name[33] = {};
  std::memcpy(name, p.name, sizeof p.name);
  if (!state.siteWritten && dt(p.startTime) < 0.9) {
    state.siteWritten = true;
    state.betweenSites = false;
    AppendLine(out, "%26s  %1d%3d\n", " ", 3, 5);
    AppendLine(out, "%-60.60s%-20s\n", name, "MARKER NAME");
    AppendLine(out, "%-20.20s%-40s%-20s\n", name, "", "MARKER NUMBER");
    AppendLine(out, "%14.4f%14.4f%14.4f%-18s%-20s\n", p.ecef[0], p.ecef[1], p.ecef[2], " ",
               "APPROX POSITION XYZ");
    AppendLine(out, "%14.4f%14.4f%14.4f%-18s%-20s\n", p.antHeight, 0.0, 0.0, " ",
               "ANTENNA: DELTA H/E/N");
    out += NEW_SITE_COMMENT;
  }
  if (p.hasEnd == 1 && !state.betweenSites && dt(p.endTime) < 0.9) {
    --station.m_eventCount;
    ++state.pointIndex;
    state.siteWritten = false;
    state.betweenSites = true;
    AppendLine(out, "%26s  %1d  %1d\n", " ", 2, 1);
    out += MOVING_COMMENT;
  } else if (p.hasEnd == 0 && state.siteWritten) {
    // The open-ended last occupation is done once its site event is out.
    --station.m_eventCount;
  }
  if (station.m_eventCount <= 0) state = SiteEventState();
}

}  // namespace morvex::rinex
