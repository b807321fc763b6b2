/*
 * Turns a finished QcReport into two texts: a one-line JSON document and a self-contained HTML
 * page with a summary table, five inline SVG plots and tables of signals, gaps, clock jumps and
 * satellites. Numbers pass through Number, which writes non-finite values as null. Figures that
 * mark "unknown" with a negative value pass through Known, Percent or Metres. Every plot maps data
 * to pixels through Axes and draws its many points through DotLayer, one path per colour.
 * QcBasePath gives the base name, QcFileTexts pairs each path with its text, and WriteQcFiles
 * writes the pairs in turn.
 */
#include "conversion/qc_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>

#include "core/path_text.h"
#include "core/records.h"
#include "gnss/time.h"
#include "rinex/number_format.h"
#include "rinex/text_writer.h"

namespace morvex::conversion {

namespace {

constexpr double PI = 3.14159265358979323846;

// Non-finite values print as the text null, which JSON reads as no value; PutFixed writes the
// digits and returns the end of what it wrote.
std::string Number(double value, int decimals) {
  if (!std::isfinite(value)) return "null";
  char text[rinex::FIELD_MAX_CHARS];
  return std::string(text, rinex::PutFixed(text, value, 0, decimals));
}

// A figure that is negative when unknown.
std::string Known(double value, int decimals) {
  // Only negative values are unknown: zero is written as a number.
  return value < 0 ? std::string("null") : Number(value, decimals);
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// HTML escaping of element text and double-quoted attributes; the single quote is left as it is.
std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string TimeText(core::GnssTime t) { return gnss::IsoDateTimeText(t); }

// The system letter is followed by the number modulo 100 in two digits: 5 gives "05", and 112
// would give "12".
std::string SatelliteId(int sat) {
  char text[8];
  std::snprintf(text, sizeof text, "%c%02d", core::SystemLetter(core::SatelliteSystem(sat)),
                core::SatelliteIdNumber(sat) % 100);
  return text;
}

// The first `count` values (all when negative).
template <typename T, std::size_t N, typename Format>
std::string Array(const std::array<T, N>& values, int count, Format format) {
  // A count above N is capped at N, and a count of 0 gives "[]"; the satellites' per-slot figures
  // pass their band count here.
  const std::size_t n = count < 0 ? N : std::min(N, static_cast<std::size_t>(count));
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += ",";
    out += format(values[i]);
  }
  return out + "]";
}

std::string Triple(const double* v, int decimals) {
  return "[" + Number(v[0], decimals) + "," + Number(v[1], decimals) + "," +
         Number(v[2], decimals) + "]";
}

// Colour of a signal strength: red (weak) through yellow to green (strong).
const char* SnrColour(int snr) {
  static const char* const COLOURS[] = {"#d73027", "#f46d43", "#fdae61", "#fee08b",
                                        "#d9ef8b", "#a6d96a", "#66bd63", "#1a9850"};
  // No signal strength (0) is grey.
  if (snr <= 0) return "#999999";
  // Four dB-Hz per colour from 25: 25 to 28 give index 0 (red), 37 gives 3, 53 and above give 7
  // (green). Below 25 the truncating division gives 0 or less, which the clamp holds at 0.
  const int index = std::clamp((snr - 25) / 4, 0, 7);
  return COLOURS[index];
}

// Dots drawn as one path per colour: a few bytes per point, and a day has
// tens of thousands of points.
class DotLayer {
 public:
  // Room for `dots` dots in each colour's path, taken at once: a path that
  // grows by doubling copies itself (and takes fresh pages) again and again.
  // What is not filled costs no memory.
  explicit DotLayer(std::size_t dots) : m_room(dots * DOT_CHARS) {}

  // `colour` is one of the tables' own texts.
  void Add(const char* colour, double x, double y) {
    // A NaN coordinate would make the path text invalid, so the dot is dropped.
    if (!std::isfinite(x) || !std::isfinite(y)) return;  // no place to draw it
    // The pointer test only spares the map lookup while dots of one colour follow each other. The
    // map is keyed by the text, so equal texts share one path. Its keys are views of `colour`, so
    // that text must live as long as the layer, which the static tables do.
    if (colour != m_lastColour) {
      m_lastColour = colour;
      m_lastPath = &m_paths[colour];
      // Each colour's room is reserved the first time that colour is used.
      if (m_lastPath->capacity() < m_room) m_lastPath->reserve(m_room);
    }
    // Two fixed numbers with their letters and a space fit here.
    char text[2 * rinex::FIELD_MAX_CHARS + 8];
    char* end = text;
    *end++ = 'M';
    end = rinex::PutFixed(end, x, 0, 1);
    *end++ = ' ';
    end = rinex::PutFixed(end, y, 0, 1);
    *end++ = 'h';
    *end++ = '0';
    // A zero-length subpath drawn with a round line cap shows as a dot whose diameter is the
    // stroke width.
    m_lastPath->append(text, end);
  }
  // Appends the paths to `out`.
  void AppendSvg(std::string& out, double width) const {
    // Reserves the whole output once: each path plus about 100 characters for its element's
    // attributes.
    std::size_t size = out.size();
    for (const auto& entry : m_paths) size += entry.second.size() + 100;
    out.reserve(size);
    // The map sorts by colour text, so paths are written in that order, and a later path paints
    // over an earlier one.
    for (const auto& [colour, path] : m_paths) {
      out += "<path fill=\"none\" stroke=\"";
      out += colour;
      out += "\" stroke-width=\"";
      out += Number(width, 1);
      out += "\" stroke-linecap=\"round\" d=\"";
      out += path;
      out += "\"/>\n";
    }
  }

 private:
  // "M123.4 567.8h0": room enough for plot coordinates.
  static constexpr std::size_t DOT_CHARS = 16;
  std::size_t m_room;
  std::map<std::string_view, std::string> m_paths;  // by colour, in the colours' order
  const char* m_lastColour = nullptr;
  std::string* m_lastPath = nullptr;
};

std::string SvgText(double x, double y, std::string_view text, const char* anchor = "middle",
                    int size = 11) {
  return "<text x=\"" + Number(x, 1) + "\" y=\"" + Number(y, 1) + "\" font-size=\"" +
         std::to_string(size) + "\" text-anchor=\"" + anchor + "\">" + Escaped(text) + "</text>\n";
}

std::string SvgLine(double x1, double y1, double x2, double y2, const char* colour = "#ccc") {
  return "<line x1=\"" + Number(x1, 1) + "\" y1=\"" + Number(y1, 1) + "\" x2=\"" + Number(x2, 1) +
         "\" y2=\"" + Number(y2, 1) + "\" stroke=\"" + colour + "\"/>\n";
}

// Frame of an x/y plot with its grid and labels.
struct Axes {
  double left = 60, top = 20, width = 560, height = 260;
  double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
  // Maps xMin to the frame's left edge and xMax to its right edge: with the defaults, x = 0.5
  // gives 60 + 0.5 · 560 = 340.
  double X(double x) const { return left + (x - xMin) / (xMax - xMin) * width; }
  // Flipped, so that yMin lies at the bottom edge (top + height) and yMax at the top.
  double Y(double y) const { return top + height - (y - yMin) / (yMax - yMin) * height; }
  std::string Frame(const std::string& xLabel, const std::string& yLabel, double xStep,
                    double yStep, int xDecimals = 0, int yDecimals = 0) const {
    std::string out;
    // The 1e-9 slack keeps the last grid line when repeated adding of the step falls just short of
    // xMax: 0 to 90 in steps of 10 gives ten lines, 90 included.
    for (double x = xMin; x <= xMax + 1e-9; x += xStep) {
      out += SvgLine(X(x), top, X(x), top + height);
      out += SvgText(X(x), top + height + 14, Number(x, xDecimals));
    }
    for (double y = yMin; y <= yMax + 1e-9; y += yStep) {
      out += SvgLine(left, Y(y), left + width, Y(y));
      out += SvgText(left - 6, Y(y) + 4, Number(y, yDecimals), "end");
    }
    out += "<rect x=\"" + Number(left, 1) + "\" y=\"" + Number(top, 1) + "\" width=\"" +
           Number(width, 1) + "\" height=\"" + Number(height, 1) +
           "\" fill=\"none\" stroke=\"#666\"/>\n";
    out += SvgText(left + width / 2, top + height + 32, xLabel);
    // The y label is rotated to run upwards along the left edge, centred on the frame's height.
    out += "<text transform=\"translate(14 " + Number(top + height / 2, 1) +
           ") rotate(-90)\" font-size=\"11\" text-anchor=\"middle\">" + Escaped(yLabel) +
           "</text>\n";
    return out;
  }
};

std::string SvgOpen(double width, double height) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(width, 0) + "\" height=\"" +
         Number(height, 0) + "\" font-family=\"sans-serif\">\n";
}

void Skyplot(const QcReport& report, std::string& out) {
  // Radius r is the horizon. Elevation el lies at r·(90 − el)/90 from the centre, so the zenith is
  // at the centre.
  const double cx = 220, cy = 210, r = 180;
  out += SvgOpen(440, 440);
  // Rings at 0, 30 and 60 degrees, each labelled just inside its top; 90 degrees is the centre
  // point.
  for (int el = 0; el < 90; el += 30) {
    out += "<circle cx=\"" + Number(cx, 0) + "\" cy=\"" + Number(cy, 0) + "\" r=\"" +
           Number(r * (90 - el) / 90.0, 1) + "\" fill=\"none\" stroke=\"#ccc\"/>\n";
    out +=
        SvgText(cx + 3, cy - r * (90 - el) / 90.0 + 12, std::to_string(el) + "\u00b0", "start", 9);
  }
  const char* const DIRECTIONS[] = {"N", "E", "S", "W"};
  for (int k = 0; k < 4; ++k) {
    // Azimuth is measured clockwise from north at the top: x grows with its sine, and y falls with
    // its cosine because SVG's y axis points down.
    const double a = k * PI / 2;
    out += SvgLine(cx, cy, cx + r * std::sin(a), cy - r * std::cos(a));
    out += SvgText(cx + (r + 12) * std::sin(a), cy - (r + 12) * std::cos(a) + 4, DIRECTIONS[k]);
  }
  auto place = [&](double az, double el, double* x, double* y) {
    // Azimuth 90 and elevation 45 give rho = 90, hence x = 310, y = 210: halfway out, to the east.
    const double rho = r * (90.0 - el) / 90.0;
    *x = cx + rho * std::sin(az * PI / 180);
    *y = cy - rho * std::cos(az * PI / 180);
  };
  DotLayer dots(report.points.size());
  for (const QcPoint& p : report.points) {
    // Both the unknown elevation (-90) and satellites below the horizon are left out.
    if (p.elevation_deg < 0) continue;
    double x, y;
    place(p.azimuth_deg, p.elevation_deg, &x, &y);
    // Only the first slot's signal strength colours a point.
    dots.Add(SnrColour(p.snr[0]), x, y);
  }
  dots.AppendSvg(out, 3.0);
  std::string slips;
  for (const QcSlipMark& s : report.slipMarks) {
    if (s.elevation_deg < 0) continue;
    double x, y;
    place(s.azimuth_deg, s.elevation_deg, &x, &y);
    char text[64];
    // An x of 6 pixels centred on the mark: from (x−3, y−3) down to (x+3, y+3), up 6 to (x+3,
    // y−3), then back to (x−3, y+3).
    std::snprintf(text, sizeof text, "M%.1f %.1fl6 6m0 -6l-6 6", x - 3, y - 3);
    slips += text;
  }
  if (!slips.empty()) out += "<path stroke=\"#000\" stroke-width=\"1.5\" d=\"" + slips + "\"/>\n";
  out += SvgText(10, 432, "colour: first signal's strength, 25 (red) to 55 dB-Hz (green); x: slip",
                 "start", 10);
  out += "</svg>\n";
}

// Signal strength (or multipath) of the plot points against elevation, per slot.
void ByElevation(const QcReport& report, bool multipath, std::string& out) {
  Axes axes;
  axes.xMin = 0;
  axes.xMax = 90;
  double yMax = 60;
  if (multipath) {
    // The scale is symmetric about zero: the largest |MP| of all points and slots, rounded up to
    // half a metre, at least 0.5 and at most 5. A largest of 1.23 m gives ceil(2.46)/2 = 1.5, so
    // the scale runs from −1.5 to 1.5.
    double largest = 0.5;
    for (const QcPoint& p : report.points) {
      for (const float v : p.multipath_m) {
        if (std::isfinite(v)) largest = std::max(largest, static_cast<double>(std::fabs(v)));
      }
    }
    yMax = std::min(5.0, std::ceil(largest * 2) / 2);
    axes.yMin = -yMax;
  } else {
    axes.yMin = 10;
  }
  axes.yMax = yMax;
  out += SvgOpen(640, 320);
  out += axes.Frame("elevation (\u00b0)", multipath ? "MP (m)" : "signal strength (dB-Hz)", 10,
                    multipath ? yMax / 2 : 10, 0, 1);
  static const char* const SLOT_COLOURS[QC_MAX_BANDS] = {"#1f77b4", "#d62728", "#2ca02c",
                                                         "#9467bd", "#ff7f0e", "#8c564b"};
  DotLayer dots(report.points.size());
  for (const QcPoint& p : report.points) {
    if (p.elevation_deg < 0) continue;
    for (int s = 0; s < QC_MAX_BANDS; ++s) {
      const double v = multipath ? p.multipath_m[static_cast<std::size_t>(s)]
                                 : p.snr[static_cast<std::size_t>(s)];
      // A missing multipath value is NaN, while a missing signal strength is 0.
      if (!std::isfinite(v) || (!multipath && v <= 0)) continue;
      // Values are clamped into the frame, so outliers sit on its edge. The colour goes by slot
      // index, so the same colour stands for different bands in different systems.
      dots.Add(SLOT_COLOURS[s], axes.X(p.elevation_deg), axes.Y(std::clamp(v, axes.yMin, yMax)));
    }
  }
  dots.AppendSvg(out, 2.0);
  out += SvgText(axes.left + 4, 14,
                 "blue: first signal, red: second, green: third, purple, orange, brown: "
                 "further signals of each system",
                 "start", 10);
  out += "</svg>\n";
}

void MultipathByTime(const QcReport& report, std::string& out) {
  Axes axes;
  // At least one second, so that even a file of one epoch gives the axis a width.
  const double span = std::max(1.0, gnss::TimeDiff(report.last, report.first));
  const double hours = span / 3600.0;
  axes.xMax = hours;
  double largest = 0.5;
  for (const QcPoint& p : report.points) {
    if (std::isfinite(p.multipath_m[0]))
      largest = std::max(largest, static_cast<double>(std::fabs(p.multipath_m[0])));
  }
  const double yMax = std::min(5.0, std::ceil(largest * 2) / 2);
  axes.yMin = -yMax;
  axes.yMax = yMax;
  out += SvgOpen(640, 320);
  // The tick step follows the span: over 12 h it is 2 h, so a day gives 13 ticks; over 4 h it is 1
  // h, over 1 h half an hour, and 15 minutes below that.
  const double step = hours > 12 ? 2 : hours > 4 ? 1 : hours > 1 ? 0.5 : 0.25;
  out += axes.Frame("hours since " + TimeText(report.first), "MP1 (m)", step, yMax / 2, 2, 1);
  DotLayer dots(report.points.size());
  for (const QcPoint& p : report.points) {
    // Only the first slot's multipath is drawn, coloured by that slot's signal strength.
    if (!std::isfinite(p.multipath_m[0])) continue;
    dots.Add(SnrColour(p.snr[0]), axes.X(p.t_s / 3600.0), axes.Y(p.multipath_m[0]));
  }
  dots.AppendSvg(out, 2.0);
  out += "</svg>\n";
}

void Timeline(const QcReport& report, std::string& out) {
  // One row for each satellite with an arc or a slip mark, in satellite order. rowOf finds a row
  // by binary search in this sorted, duplicate-free list.
  std::vector<int> sats;
  for (const QcArc& arc : report.arcs) sats.push_back(arc.sat);
  for (const QcSlipMark& s : report.slipMarks) sats.push_back(s.sat);
  std::sort(sats.begin(), sats.end());
  sats.erase(std::unique(sats.begin(), sats.end()), sats.end());
  const double row = 12;
  Axes axes;
  // At least one row's height, so the frame keeps a height when no satellite has an arc or a slip.
  axes.height = std::max(row, row * static_cast<double>(sats.size()));
  axes.width = 800;
  const double span = std::max(1.0, gnss::TimeDiff(report.last, report.first));
  axes.xMax = span / 3600.0;
  axes.yMin = 0;
  axes.yMax = static_cast<double>(std::max<std::size_t>(1, sats.size()));
  out += SvgOpen(880, axes.height + 60);
  const double hours = axes.xMax;
  const double step = hours > 12 ? 2 : hours > 4 ? 1 : hours > 1 ? 0.5 : 0.25;
  for (double x = 0; x <= hours + 1e-9; x += step) {
    out += SvgLine(axes.X(x), axes.top, axes.X(x), axes.top + axes.height);
    out += SvgText(axes.X(x), axes.top + axes.height + 14, Number(x, 2));
  }
  out += SvgText(axes.left + axes.width / 2, axes.top + axes.height + 32,
                 "hours since " + TimeText(report.first));
  // Gaps of the whole file, shaded.
  for (const QcGap& gap : report.gaps) {
    // The gap is shaded from the last epoch before it to the first one after, and is at least a
    // pixel wide.
    const double x1 = axes.X(gnss::TimeDiff(gap.from, report.first) / 3600.0);
    const double x2 = axes.X(gnss::TimeDiff(gap.to, report.first) / 3600.0);
    out += "<rect x=\"" + Number(x1, 1) + "\" y=\"" + Number(axes.top, 1) + "\" width=\"" +
           Number(std::max(1.0, x2 - x1), 1) + "\" height=\"" + Number(axes.height, 1) +
           "\" fill=\"#f4a582\" opacity=\"0.5\"/>\n";
  }
  auto rowOf = [&](int sat) {
    return static_cast<double>(std::lower_bound(sats.begin(), sats.end(), sat) - sats.begin());
  };
  for (const int sat : sats) {
    out +=
        SvgText(axes.left - 6, axes.top + rowOf(sat) * row + row - 2, SatelliteId(sat), "end", 9);
  }
  std::string bars;
  for (const QcArc& arc : report.arcs) {
    const double x1 = axes.X(arc.from_s / 3600.0);
    const double x2 = axes.X(arc.to_s / 3600.0);
    char text[96];
    // One 7-pixel stroke per arc, along its row's middle (row top + 6). It is at least a pixel
    // long, so an arc of one epoch still shows.
    std::snprintf(text, sizeof text, "M%.1f %.1fH%.1f", x1, axes.top + rowOf(arc.sat) * row + 6,
                  std::max(x1 + 1, x2));
    bars += text;
  }
  out += "<path stroke=\"#4575b4\" stroke-width=\"7\" d=\"" + bars + "\"/>\n";
  std::string ticks;
  for (const QcSlipMark& s : report.slipMarks) {
    char text[64];
    // A vertical tick 10 pixels high, from just below its row's top.
    std::snprintf(text, sizeof text, "M%.1f %.1fv10", axes.X(s.t_s / 3600.0),
                  axes.top + rowOf(s.sat) * row + 1);
    ticks += text;
  }
  if (!ticks.empty()) out += "<path stroke=\"#d73027\" stroke-width=\"2\" d=\"" + ticks + "\"/>\n";
  out += SvgText(axes.left, 12, "bars: arcs tracked; red ticks: slips; shaded: gaps", "start", 10);
  out += "</svg>\n";
}

// A negative figure is unknown and shows as a dash.
std::string Percent(double value) { return value < 0 ? "\u2013" : Number(value, 1) + " %"; }
std::string Metres(double value) { return value < 0 ? "\u2013" : Number(value, 3) + " m"; }

}  // namespace

std::string QcJson(const QcReport& r) {
  std::string out =
      "{\"schema\":" + std::to_string(QC_JSON_SCHEMA) + ",\"file\":" + Quoted(r.fileName);
  out += ",\"time\":{";
  // Without epochs only first and last become null; the remaining time figures are written as they
  // are.
  if (r.hasEpochs) {
    out += "\"first\":" + Quoted(TimeText(r.first)) + ",\"last\":" + Quoted(TimeText(r.last)) + ",";
  } else {
    out += "\"first\":null,\"last\":null,";
  }
  out += "\"interval_s\":" + Number(r.interval_s, 3) +
         ",\"epochs_expected\":" + std::to_string(r.epochsExpected) +
         ",\"epochs_present\":" + std::to_string(r.epochsPresent) +
         ",\"completeness_pct\":" + Number(r.completeness_pct, 2) +
         ",\"gap_threshold_s\":" + Number(r.gapThreshold_s, 3) + ",\"gaps\":[";
  for (std::size_t i = 0; i < r.gaps.size(); ++i) {
    if (i > 0) out += ",";
    out += "{\"from\":" + Quoted(TimeText(r.gaps[i].from)) +
           ",\"to\":" + Quoted(TimeText(r.gaps[i].to)) +
           ",\"seconds\":" + Number(r.gaps[i].seconds, 3) + "}";
  }
  out += "]}";
  out += ",\"elevation_mask_deg\":" + Number(r.elevationMask_deg, 1) +
         ",\"completeness_above_mask_pct\":" + Known(r.completenessAboveMask_pct, 2);
  out += ",\"observations\":" + std::to_string(r.observations) +
         ",\"satellites_seen\":" + std::to_string(r.satellites.size());
  out += ",\"slips\":" + std::to_string(r.slips) + ",\"observations_per_slip\":" +
         (r.slips > 0 ? std::to_string(r.observationsPerSlip) : "null");
  out += ",\"slip_list\":[";
  for (std::size_t i = 0; i < r.slipMarks.size(); ++i) {
    if (i > 0) out += ",";
    out += "{\"sat\":" + Quoted(SatelliteId(r.slipMarks[i].sat)) +
           ",\"time\":" + Quoted(TimeText(gnss::TimeAdd(r.first, r.slipMarks[i].t_s))) + "}";
  }
  out += "]";
  out += ",\"mp1_rms_m\":" + Known(r.mp1Rms_m, 4) + ",\"mp2_rms_m\":" + Known(r.mp2Rms_m, 4);
  out += ",\"clock_jumps\":[";
  for (std::size_t i = 0; i < r.clockJumps.size(); ++i) {
    if (i > 0) out += ",";
    out += "{\"time\":" + Quoted(TimeText(r.clockJumps[i].time)) +
           ",\"ms\":" + Number(r.clockJumps[i].milliseconds, 0) + "}";
  }
  // The east-north-up difference is written only when both positions are known.
  out += "],\"position\":{\"header_ecef_m\":" +
         (r.hasHeaderPosition ? Triple(r.headerPosition, 4) : std::string("null")) +
         ",\"computed_ecef_m\":" +
         (r.hasComputedPosition ? Triple(r.computedPosition, 3) : std::string("null")) +
         ",\"computed_minus_header_enu_m\":" +
         (r.hasComputedPosition && r.hasHeaderPosition ? Triple(r.positionDifference_m, 3)
                                                       : std::string("null")) +
         "}";
  out += ",\"signals\":[";
  for (std::size_t i = 0; i < r.bands.size(); ++i) {
    const QcSignalFigures& s = r.bands[i];
    if (i > 0) out += ",";
    // With expected unknown (-1), expected, present and the percentage are all null. The
    // percentage is also null when none was expected, which avoids dividing by zero; 950 present
    // of 1000 expected gives 95.00.
    const bool expected = s.expectedAboveMask >= 0;
    out += "{\"system\":" + Quoted(std::string(1, s.system)) + ",\"band\":" + Quoted(s.band) +
           ",\"slot\":" + std::to_string(s.slot) +
           ",\"observations\":" + std::to_string(s.observations) + ",\"expected_above_mask\":" +
           (expected ? std::to_string(s.expectedAboveMask) : std::string("null")) +
           ",\"present_above_mask\":" +
           (expected ? std::to_string(s.presentAboveMask) : std::string("null")) +
           ",\"completeness_above_mask_pct\":" +
           (expected && s.expectedAboveMask > 0
                ? Number(100.0 * static_cast<double>(s.presentAboveMask) /
                             static_cast<double>(s.expectedAboveMask),
                         2)
                : std::string("null")) +
           ",\"snr_mean_dbhz\":" + (s.snrCount > 0 ? Number(s.snrMean_dbhz, 2) : "null") +
           ",\"snr_by_elevation_dbhz\":" +
           Array(s.snrByElevation, -1, [](double v) { return v > 0 ? Number(v, 2) : "null"; }) +
           ",\"mp_rms_m\":" + Known(s.multipathRms_m, 4) +
           ",\"mp_points\":" + std::to_string(s.multipathPoints) + ",\"mp_by_elevation_m\":" +
           Array(s.multipathByElevation, -1, [](double v) { return Known(v, 4); }) + "}";
  }
  out += "],\"satellites\":[";
  for (std::size_t i = 0; i < r.satellites.size(); ++i) {
    const QcSatelliteFigures& s = r.satellites[i];
    if (i > 0) out += ",";
    // Per-satellite arrays are cut to the satellite's band count, so unused slots are not written.
    out +=
        "{\"id\":" + Quoted(s.id) + ",\"observations\":" +
        Array(s.observations, s.bands, [](long v) { return std::to_string(v); }) +
        ",\"epochs\":" + std::to_string(s.epochs) + ",\"arcs\":" + std::to_string(s.arcs) +
        ",\"slips\":" + std::to_string(s.slips) + ",\"slips_lli\":" + std::to_string(s.slipsLli) +
        ",\"slips_geometry_free\":" + std::to_string(s.slipsGeometryFree) +
        ",\"slips_melbourne_wuebbena\":" + std::to_string(s.slipsWideLane) +
        ",\"slips_code_phase\":" + std::to_string(s.slipsCodePhase) +
        ",\"mp_rms_m\":" + Array(s.multipathRms_m, s.bands, [](double v) { return Known(v, 4); }) +
        "}";
  }
  out += "]}";
  return out;
}

std::string QcHtml(const QcReport& r) {
  std::string out =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Quality check: " +
      Escaped(r.fileName) +
      "</title>\n<style>body{font-family:sans-serif;margin:20px;color:#222}"
      "table{border-collapse:collapse;margin:8px 0 16px}td,th{border:1px solid #bbb;"
      "padding:3px 8px;text-align:right}th{background:#eee}td.l,th.l{text-align:left}"
      "h2{margin-top:28px}figure{display:inline-block;margin:8px 16px 8px 0;vertical-align:top}"
      "figcaption{font-weight:bold;margin-bottom:4px}</style></head><body>\n";
  // Room for the whole page at once: a day's plots are most of a megabyte.
  out.reserve(out.size() + 64 * 1024 + 48 * r.points.size() + 64 * r.arcs.size() +
              64 * r.slipMarks.size() + 512 * r.satellites.size());
  out += "<h1>Quality check: " + Escaped(r.fileName) + "</h1>\n";
  // A report without epochs gives only the title and a closing note.
  if (!r.hasEpochs) return out + "<p>The file holds no observation epochs.</p></body></html>\n";
  out += "<table><tr><th class=\"l\">First epoch</th><td>" + TimeText(r.first) +
         "</td></tr><tr><th class=\"l\">Last epoch</th><td>" + TimeText(r.last) +
         "</td></tr><tr><th class=\"l\">Interval</th><td>" + Number(r.interval_s, 3) +
         " s</td></tr><tr><th class=\"l\">Epochs present / expected</th><td>" +
         std::to_string(r.epochsPresent) + " / " + std::to_string(r.epochsExpected) + " (" +
         Percent(r.completeness_pct) + ")</td></tr><tr><th class=\"l\">Gaps over " +
         Number(r.gapThreshold_s, 0) + " s</th><td>" + std::to_string(r.gaps.size()) +
         "</td></tr><tr><th class=\"l\">Observations above " + Number(r.elevationMask_deg, 0) +
         "\u00b0 present / expected</th><td>" + Percent(r.completenessAboveMask_pct) +
         "</td></tr><tr><th class=\"l\">Satellites</th><td>" + std::to_string(r.satellites.size()) +
         "</td></tr><tr><th class=\"l\">Cycle slips</th><td>" + std::to_string(r.slips) +
         "</td></tr><tr><th class=\"l\">Observations per slip</th><td>" +
         (r.slips > 0 ? std::to_string(r.observationsPerSlip) : std::string("no slip")) +
         "</td></tr><tr><th class=\"l\">MP1 RMS</th><td>" + Metres(r.mp1Rms_m) +
         "</td></tr><tr><th class=\"l\">MP2 RMS</th><td>" + Metres(r.mp2Rms_m) +
         "</td></tr><tr><th class=\"l\">Clock jumps</th><td>" +
         std::to_string(r.clockJumps.size()) + "</td></tr>";
  if (r.hasComputedPosition && r.hasHeaderPosition) {
    out += "<tr><th class=\"l\">Position: computed less header (E, N, U)</th><td>" +
           Number(r.positionDifference_m[0], 2) + ", " + Number(r.positionDifference_m[1], 2) +
           ", " + Number(r.positionDifference_m[2], 2) + " m</td></tr>";
  }
  out += "</table>\n";

  // Each plot is drawn into the page: the largest hold tens of thousands of dots.
  out += "<h2>Plots</h2>\n<figure><figcaption>Skyplot</figcaption>";
  Skyplot(r, out);
  out += "</figure>\n<figure><figcaption>Satellite visibility</figcaption>";
  Timeline(r, out);
  out += "</figure>\n<figure><figcaption>Signal strength against elevation</figcaption>";
  ByElevation(r, false, out);
  out += "</figure>\n<figure><figcaption>Multipath against elevation</figcaption>";
  ByElevation(r, true, out);
  out += "</figure>\n<figure><figcaption>MP1 against time</figcaption>";
  MultipathByTime(r, out);
  out += "</figure>\n";

  out +=
      "<h2>Signals</h2>\n<table><tr><th class=\"l\">System</th><th class=\"l\">Band</th>"
      "<th>Observations</th><th>Above mask: present / expected</th><th>%</th>"
      "<th>Mean signal strength (dB-Hz)</th><th>MP RMS (m)</th></tr>\n";
  for (const QcSignalFigures& s : r.bands) {
    // Unlike the JSON, zero expected counts as unknown here: such a signal shows dashes rather
    // than 0 / 0 and a division by zero.
    const bool expected = s.expectedAboveMask > 0;
    out +=
        "<tr><td class=\"l\">" + std::string(1, s.system) + "</td><td class=\"l\">" +
        Escaped(s.band) + "</td><td>" + std::to_string(s.observations) + "</td><td>" +
        (expected ? std::to_string(s.presentAboveMask) + " / " + std::to_string(s.expectedAboveMask)
                  : std::string("\u2013")) +
        "</td><td>" +
        (expected ? Number(100.0 * static_cast<double>(s.presentAboveMask) /
                               static_cast<double>(s.expectedAboveMask),
                           1)
                  : std::string("\u2013")) +
        "</td><td>" + (s.snrCount > 0 ? Number(s.snrMean_dbhz, 1) : std::string("\u2013")) +
        "</td><td>" + (s.multipathRms_m < 0 ? std::string("\u2013") : Number(s.multipathRms_m, 3)) +
        "</td></tr>\n";
  }
  out += "</table>\n";

  if (!r.gaps.empty()) {
    out +=
        "<h2>Gaps</h2>\n<table><tr><th class=\"l\">Last epoch before</th><th class=\"l\">"
        "First epoch after</th><th>Seconds</th></tr>\n";
    for (const QcGap& g : r.gaps) {
      out += "<tr><td class=\"l\">" + TimeText(g.from) + "</td><td class=\"l\">" + TimeText(g.to) +
             "</td><td>" + Number(g.seconds, 1) + "</td></tr>\n";
    }
    out += "</table>\n";
  }
  if (!r.clockJumps.empty()) {
    out += "<h2>Receiver clock jumps</h2>\n<table><tr><th class=\"l\">Epoch</th><th>ms</th></tr>\n";
    for (const QcClockJump& j : r.clockJumps) {
      out += "<tr><td class=\"l\">" + TimeText(j.time) + "</td><td>" + Number(j.milliseconds, 0) +
             "</td></tr>\n";
    }
    out += "</table>\n";
  }

  out +=
      "<h2>Satellites</h2>\n<table><tr><th class=\"l\">Satellite</th><th>Epochs</th>"
      "<th>Arcs</th><th>Slips</th><th>LLI</th><th>GF</th><th>MW</th><th>C\u2212L</th>"
      "<th>MP first (m)</th><th>MP second (m)</th><th>MP third (m)</th>";
  // A RINEX file's system may bring more bands than three.
  int columns = 3;
  for (const QcSatelliteFigures& s : r.satellites) columns = std::max(columns, s.bands);
  static const char* const FURTHER[] = {"fourth", "fifth", "sixth"};
  for (int k = 3; k < columns; ++k) out += std::string("<th>MP ") + FURTHER[k - 3] + " (m)</th>";
  out += "</tr>\n";
  for (const QcSatelliteFigures& s : r.satellites) {
    out += "<tr><td class=\"l\">" + s.id + "</td><td>" + std::to_string(s.epochs) + "</td><td>" +
           std::to_string(s.arcs) + "</td><td>" + std::to_string(s.slips) + "</td><td>" +
           std::to_string(s.slipsLli) + "</td><td>" + std::to_string(s.slipsGeometryFree) +
           "</td><td>" + std::to_string(s.slipsWideLane) + "</td><td>" +
           std::to_string(s.slipsCodePhase) + "</td>";
    for (int k = 0; k < columns; ++k) {
      // Satellites with fewer bands than columns show dashes in the extra columns.
      const double mp = k < s.bands ? s.multipathRms_m[static_cast<std::size_t>(k)] : -1;
      out += "<td>" + (mp < 0 ? std::string("\u2013") : Number(mp, 3)) + "</td>";
    }
    out += "</tr>\n";
  }
  out +=
      "</table>\n<p>Multipath MP<sub>i</sub> = C<sub>i</sub> \u2212 (1 + 2/(\u03b1\u22121)) "
      "\u03bb<sub>i</sub>L<sub>i</sub> + 2/(\u03b1\u22121) \u03bb<sub>j</sub>L<sub>j</sub>, "
      "\u03b1 = (f<sub>i</sub>/f<sub>j</sub>)\u00b2, mean removed per slip-free arc. "
      "Completeness above the mask counts the satellites whose broadcast orbit is healthy "
      "and above the mask.</p>\n</body></html>\n";
  return out;
}

std::filesystem::path QcBasePath(const std::filesystem::path& folder,
                                 const std::filesystem::path& observation) {
  std::string name = core::PathToUtf8(observation.filename());
  // Removes a suffix compared in lower case (ASCII letters only), and only from a name longer than
  // the suffix.
  auto strip = [&name](std::string_view suffix) {
    if (name.size() > suffix.size()) {
      std::string tail = name.substr(name.size() - suffix.size());
      for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      if (tail == suffix) name.resize(name.size() - suffix.size());
    }
  };
  // Each suffix is removed at most once, in this order: "SITE.crx.gz" gives "SITE", while
  // "x.gz.rnx" keeps ".gz" because ".rnx" is removed after ".gz" was tried. Other names, such as
  // "abcd.obs", stay whole.
  strip(".gz");
  strip(".rnx");
  strip(".crx");
  return folder / core::PathFromUtf8(name);
}

std::vector<std::pair<std::filesystem::path, std::string>> QcFileTexts(
    const QcReport& report, const std::filesystem::path& base) {
  // The suffixes are appended to the base's text, so a dot left in the base is not taken for an
  // extension and replaced. The JSON gets a final newline.
  return {{core::PathFromUtf8(core::PathToUtf8(base) + ".qc.json"), QcJson(report) + "\n"},
          {core::PathFromUtf8(core::PathToUtf8(base) + ".qc.html"), QcHtml(report)}};
}

core::Status WriteQcFiles(const QcReport& report, const std::filesystem::path& base,
                          std::vector<std::string>* written) {
  // The JSON is written before the HTML, and the first failure ends the loop, so the JSON may be
  // written while the HTML is not. `written` lists only the files whose Commit succeeded.
  for (const auto& [path, text] : QcFileTexts(report, base)) {
    rinex::TextWriter writer;
    core::Status status = writer.Open(path);
    if (!status.ok()) return status;
    writer.WriteBlock(text);
    status = writer.Commit();
    if (!status.ok()) return status;
    if (written != nullptr) written->push_back(core::PathToUtf8(path));
  }
  return core::Status::Ok();
}

}  // namespace morvex::conversion
