/*
 * Reads the BeiDou records of a RINEX 3 navigation file into ephemerides on the GPS clock. Lines
 * are skipped until the one whose label starts at column 60 with END OF HEADER. Each later line
 * starting with 'C' is taken as an epoch line followed by seven continuation lines. ReadFour turns
 * these lines into a 32-slot array that is then copied field by field into eph_t. Lines of other
 * systems' records start with other letters or with blanks, so they are passed over one at a time.
 */
#include "tests/support/beidou_nav_records.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "gnss/time.h"

namespace morvex::testing {

namespace {

// Added to every BeiDou time to put it on the GPS clock.
constexpr double BDT_TO_GPST_S = 14.0;
// Added to the BeiDou week to give the GPS week, e.g. BDT week 759 becomes GPS week 2115.
constexpr int GPS_WEEK_OF_BDT_WEEK_0 = 1356;

// The four D19.12 numbers of a record line after its four-column indent.
void ReadFour(const std::string& line, double* out) {
  for (int k = 0; k < 4; ++k) {
    // Field k spans columns 4+19k to 22+19k, so k = 3 is columns 61..79; when the line ends before
    // a field starts, the field is empty and strtod leaves 0.
    std::string field = line.size() > 4u + 19u * k ? line.substr(4 + 19 * k, 19) : "";
    for (char& c : field) {
      // The Fortran exponent letter becomes 'e' so that strtod reads "-1.0D-03" as -0.001.
      if (c == 'D' || c == 'd') c = 'e';
    }
    out[k] = std::strtod(field.c_str(), nullptr);
  }
}

}  // namespace

std::vector<BeidouNavRecord> ReadBeidouNavRecords(const std::filesystem::path& path) {
  std::vector<BeidouNavRecord> records;
  std::ifstream in(path);
  std::string line;
  bool body = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!body) {
      // The column must be exactly 60, so a header line that merely contains the words elsewhere
      // does not end the header.
      body = line.find("END OF HEADER") == 60;
      continue;
    }
    if (line.size() < 23 || line[0] != 'C') continue;
    BeidouNavRecord r;
    r.prn = std::atoi(line.substr(1, 2).c_str());
    r.epoch_text = line.substr(0, 23);
    const double calendar[6] = {
        std::atof(line.substr(4, 4).c_str()),  std::atof(line.substr(9, 2).c_str()),
        std::atof(line.substr(12, 2).c_str()), std::atof(line.substr(15, 2).c_str()),
        std::atof(line.substr(18, 2).c_str()), std::atof(line.substr(21, 2).c_str())};
    // v[0..2] the clock terms of the epoch line, then four numbers per line.
    double v[32] = {};
    // The epoch line's clock terms start at column 23; four blanks in front make them fall at
    // ReadFour's columns 4, 23 and 42, and the empty fourth field leaves v[3] at 0.
    ReadFour("    " + line.substr(23), v);
    bool complete = true;
    // Row r fills v[4r..4r+3], so the seventh line ends at v[31]; the loop stops after the first
    // line that could not be read.
    for (int row = 1; row <= 7 && complete; ++row) {
      std::string next;
      complete = static_cast<bool>(std::getline(in, next));
      if (!next.empty() && next.back() == '\r') next.pop_back();
      ReadFour(next, v + 4 * row);
    }
    // A record cut short at the end of the file is dropped, and reading stops there.
    if (!complete) break;
    core::eph_t& e = r.eph;
    e.sat = r.prn;
    e.af0 = v[0];
    e.af1 = v[1];
    e.af2 = v[2];
    e.iode = static_cast<int>(v[4]);  // AODE
    e.crs = v[5];
    e.delta_n = v[6];
    e.m0 = v[7];
    e.cuc = v[8];
    e.e = v[9];
    e.cus = v[10];
    e.sqrt_a = v[11];
    e.a = e.sqrt_a * e.sqrt_a;
    const double toe_bdt_sow = v[12];
    e.cic = v[13];
    e.omega0 = v[14];
    e.cis = v[15];
    e.i0 = v[16];
    e.crc = v[17];
    e.omega = v[18];
    e.omega_dot = v[19];
    e.idot = v[20];
    const int bdt_week = static_cast<int>(v[22]);
    e.ura_index = core::UraToIndex(v[24]);
    e.health = static_cast<int>(v[25]);
    e.tgd[0] = v[26];
    e.tgd[1] = v[27];
    const double transmission_bdt_sow = v[28];
    e.iodc = static_cast<int>(v[29]);  // AODC
    const int gps_week = bdt_week + GPS_WEEK_OF_BDT_WEEK_0;
    const core::GnssTime toc_bdt = gnss::CalendarToTime(
        {calendar[0], calendar[1], calendar[2], calendar[3], calendar[4], calendar[5]});
    e.toc = gnss::TimeAdd(toc_bdt, BDT_TO_GPST_S);
    e.toe = gnss::GpsWeekToTime(gps_week, toe_bdt_sow + BDT_TO_GPST_S);
    e.t_trans = gnss::GpsWeekToTime(gps_week, transmission_bdt_sow + BDT_TO_GPST_S);
    // week and toe_sow come from toe, while toc_sow is taken on whatever GPS week toc falls in.
    e.toe_sow = gnss::TimeToGpsWeek(e.toe, &e.week);
    e.toc_sow = gnss::TimeToGpsWeek(e.toc);
    records.push_back(r);
  }
  return records;
}

}  // namespace morvex::testing
