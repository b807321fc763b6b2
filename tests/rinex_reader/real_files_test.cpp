// The recorded station files of tests/data, whole, cut short and damaged.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "core/records.h"
#include "core/station.h"
#include "gnss/time.h"
#include "rinex/reader/reader.h"
#include "rinex_fixture.h"

namespace morvex::rinex {
namespace {

// Members of the packed epoch records are compared as copies (unary +): the
// assertion macros take references, which must never bind to packed members.

using testing::ScratchFolder;
namespace fs = std::filesystem;

const std::string ESBC_OBS = "ESBC00DNK_R_20201770000_02H_30S_MO.rnx";
const std::string ESBC_NAV = "ESBC00DNK_R_20201770000_01D_MN.rnx";
const std::string DELF_OBS = "delf0010.21o";
const std::string CBW_NAV = "cbw10010.21n";

// A copy of the satellite's entry (entries of the packed record are copied,
// never pointed at); an empty entry when the epoch lacks the satellite.
core::Obs_Sat FindSat(const core::Obs_Data& epoch, int sat) {
  for (int i = 0; i < epoch.n; ++i) {
    if (epoch.sat[i].sat == sat) return epoch.sat[i];
  }
  return core::Obs_Sat{};
}

TEST(RealFiles, EsbcMixedRinex3) {
  core::CStaPos station;
  const fs::path data(MORVEX_TEST_DATA);
  core::FileRun run;
  ReadRinexInput(data / ESBC_OBS, station, run);
  EXPECT_EQ(station.m_navPath, data / ESBC_NAV);

  EXPECT_EQ(station.m_hdrMarkerName, "ESBC00DNK");
  EXPECT_EQ(station.m_hdrMarkerNumber, "10118M001");
  EXPECT_EQ(station.m_hdrReceiverNumber, "3047937");
  EXPECT_EQ(station.m_hdrReceiverType, "SEPT POLARX5");
  EXPECT_EQ(station.m_hdrReceiverVersion, "5.2.0");
  EXPECT_EQ(station.m_hdrAntennaNumber, "CR5200327016");
  EXPECT_EQ(station.m_hdrAntennaType, "ASH701945E_M    SCIS");
  EXPECT_DOUBLE_EQ(station.m_hdrApproxPos[0], 3582105.2910);
  EXPECT_DOUBLE_EQ(station.m_hdrApproxPos[1], 532589.7313);
  EXPECT_DOUBLE_EQ(station.m_hdrApproxPos[2], 5232754.8054);
  EXPECT_DOUBLE_EQ(station.m_hdrAntennaDelta[0], 0.0);
  EXPECT_DOUBLE_EQ(station.m_hdrAntennaDelta[2], 0.2160);

  ASSERT_EQ(station.m_epochsDecoded, 240);
  ASSERT_EQ(station.m_obsList.size(), 240u);
  const core::Obs_Data& first = station.m_obsList.front();
  // 43 satellites listed, C37 and E31 among them.
  EXPECT_EQ(+first.n, 43);
  EXPECT_NE(FindSat(first, core::SatelliteNumber(37, core::SYS_BEIDOU)).sat, 0);
  EXPECT_NE(FindSat(first, core::SatelliteNumber(31, core::SYS_GALILEO)).sat, 0);
  EXPECT_EQ(+first.epoch.week, 2111);
  EXPECT_DOUBLE_EQ(first.epoch.tow, 4 * 86400.0);
  const core::Obs_Data& last = station.m_obsList.back();
  EXPECT_EQ(+last.epoch.hour, 1);
  EXPECT_EQ(+last.epoch.minute, 59);
  EXPECT_DOUBLE_EQ(last.epoch.second, 30.0);

  // G07 of the first epoch, read off the file: C1C before C1W on band 1, the
  // W signals before L on band 2, nothing on band 5.
  const core::Obs_Sat g07 = FindSat(first, 7);
  ASSERT_NE(+g07.sat, 0);
  EXPECT_DOUBLE_EQ(g07.p[0], 21777182.297);
  EXPECT_EQ(+g07.code[0], core::CODE_1C);
  EXPECT_DOUBLE_EQ(g07.l[0], 114439911.635);
  EXPECT_FLOAT_EQ(g07.d[0], -1843.922f);
  EXPECT_EQ(+g07.snr[0], 49);
  EXPECT_DOUBLE_EQ(g07.p[1], 21777181.716);
  EXPECT_EQ(+g07.code[1], 20);  // "2W"
  EXPECT_DOUBLE_EQ(g07.l[1], 89173970.254);
  EXPECT_FLOAT_EQ(g07.d[1], -1436.824f);
  EXPECT_EQ(+g07.snr[1], 51);
  EXPECT_DOUBLE_EQ(g07.p[2], 0.0);
  // E01: E1 and E5a; E6, E5b and E5 have no slot.
  const core::Obs_Sat e01 = FindSat(first, core::SatelliteNumber(1, core::SYS_GALILEO));
  ASSERT_NE(+e01.sat, 0);
  EXPECT_DOUBLE_EQ(e01.p[0], 27616185.992);
  EXPECT_DOUBLE_EQ(e01.p[2], 27616184.819);
  EXPECT_EQ(+e01.code[2], core::CODE_5Q);
  EXPECT_DOUBLE_EQ(e01.l[2], 108371872.760);
  EXPECT_EQ(+e01.snr[0], 37);
  EXPECT_EQ(+e01.snr[2], 32);
  EXPECT_DOUBLE_EQ(e01.p[1], 0.0);
  // R01: C1C before C1P, C2C before C2P.
  const core::Obs_Sat r01 = FindSat(first, core::SatelliteNumber(1, core::SYS_GLONASS));
  ASSERT_NE(+r01.sat, 0);
  EXPECT_DOUBLE_EQ(r01.p[0], 19307563.721);
  EXPECT_DOUBLE_EQ(r01.p[1], 19307572.471);
  EXPECT_EQ(+r01.code[1], core::CODE_2C);

  // GPS 257, QZSS 15 and Galileo 1602 records (E30, E31, E33 and E36
  // included); GLONASS 510; BeiDou and SBAS read over.
  int gps = 0, galileo = 0, qzss = 0;
  for (const core::eph_t& eph : station.m_gpsEphList) {
    const int system = core::SatelliteSystem(eph.sat);
    gps += system == core::SYS_GPS;
    galileo += system == core::SYS_GALILEO;
    qzss += system == core::SYS_QZSS;
  }
  EXPECT_EQ(gps, 257);
  EXPECT_EQ(galileo, 1602);
  EXPECT_EQ(qzss, 15);
  EXPECT_EQ(station.m_gpsEphNum, 257 + 1602 + 15);
  EXPECT_EQ(station.m_gloEphNum, 510);
  EXPECT_EQ(station.m_bdsEphNum, 0);
  EXPECT_EQ(station.m_navLeapSeconds, 18);
  EXPECT_DOUBLE_EQ(station.m_ionAlpha[0], 4.6566e-09);
  EXPECT_DOUBLE_EQ(station.m_galIon[0], 28.25);
}

TEST(RealFiles, DelfRinex2WithCbwNavigation) {
  ScratchFolder folder;
  const fs::path input = folder.CopyData(DELF_OBS);
  folder.CopyData(CBW_NAV, "delf0010.21n");
  core::CStaPos station;
  core::FileRun run;
  ReadRinexInput(input, station, run);
  EXPECT_EQ(station.m_hdrMarkerName, "DELFT-16");
  EXPECT_EQ(station.m_hdrReceiverType, "TPS ODYSSEY_E");
  EXPECT_DOUBLE_EQ(station.m_hdrApproxPos[0], 3924687.7020);
  EXPECT_DOUBLE_EQ(station.m_hdrAntennaDelta[2], 0.05);
  EXPECT_EQ(station.m_obsLeapSeconds, 18);
  ASSERT_EQ(station.m_epochsDecoded, 105);
  EXPECT_EQ(station.m_gpsEphNum, 187);
  EXPECT_EQ(station.m_gloEphNum, 0);

  // First epoch: 20 satellites over two lines of the epoch header.
  const core::Obs_Data& first = station.m_obsList.front();
  ASSERT_EQ(+first.n, 20);
  EXPECT_EQ(+first.sat[0].sat, 7);
  EXPECT_EQ(+first.sat[6].sat, core::SatelliteNumber(24, core::SYS_GLONASS));
  EXPECT_EQ(+first.sat[12].sat, core::SatelliteNumber(18, core::SYS_GLONASS));
  EXPECT_EQ(+first.sat[19].sat, core::SatelliteNumber(15, core::SYS_GLONASS));
  // G07: L1 L2 C1 P2 P1 / S1 S2; P1 has no place, P2 is "C2P".
  const core::Obs_Sat g07 = first.sat[0];
  EXPECT_DOUBLE_EQ(g07.l[0], 126298057.858);
  EXPECT_DOUBLE_EQ(g07.l[1], 98414080.647);
  EXPECT_EQ(+g07.lli[1], 0);  // indicator 4 keeps only its two low bits
  EXPECT_DOUBLE_EQ(g07.p[0], 24033720.416);
  EXPECT_EQ(+g07.code[0], core::CODE_1C);
  EXPECT_DOUBLE_EQ(g07.p[1], 24033721.351);
  EXPECT_EQ(+g07.code[1], core::CODE_2P);
  EXPECT_EQ(+g07.snr[0], 40);
  EXPECT_EQ(+g07.snr[1], 22);
  const core::GnssTime start = gnss::CalendarToTime({2021, 1, 1, 0, 0, 0});
  EXPECT_EQ(+first.epoch.time.time, start.time);
  EXPECT_EQ(+station.m_obsList.back().epoch.time.time, start.time + 104 * 30);
}

// What any input, however damaged, may leave in the context.
void ExpectSane(const core::CStation& station) {
  ASSERT_EQ(station.m_obsList.size(), static_cast<std::size_t>(station.m_epochsDecoded));
  for (const core::Obs_Data& epoch : station.m_obsList) {
    ASSERT_GE(+epoch.n, 1);
    ASSERT_LE(+epoch.n, core::MAX_EPOCH_SATELLITES);
    ASSERT_GE(+epoch.epoch.year, 1900);
    for (int i = 0; i < core::MAX_EPOCH_SATELLITES; ++i) {
      const core::Obs_Sat s = epoch.sat[i];
      if (i >= epoch.n) {
        ASSERT_EQ(+s.sat, 0);
        continue;
      }
      ASSERT_NE(core::SatelliteSystem(s.sat), 0);
      for (int f = 0; f < 3; ++f) {
        ASSERT_TRUE(std::isfinite(s.l[f]) && std::isfinite(s.p[f]) && std::isfinite(s.d[f]));
        ASSERT_LE(+s.lli[f], 3);
      }
    }
  }
  ASSERT_EQ(station.m_gpsEphList.size(), static_cast<std::size_t>(station.m_gpsEphNum));
  for (const core::eph_t& eph : station.m_gpsEphList) {
    const int system = core::SatelliteSystem(eph.sat);
    ASSERT_TRUE(system == core::SYS_GPS || system == core::SYS_GALILEO || system == core::SYS_QZSS);
    const double values[] = {eph.sqrt_a, eph.a,   eph.e,      eph.m0,  eph.omega0, eph.af0,
                             eph.af1,    eph.af2, eph.tgd[0], eph.fit, eph.toe.sec};
    for (double v : values) ASSERT_TRUE(std::isfinite(v));
    ASSERT_GE(eph.iode, 0);
    // IODE 8 bits, the Galileo IODnav 10.
    ASSERT_LE(eph.iode, system == core::SYS_GALILEO ? 1023 : 255);
  }
  ASSERT_EQ(station.m_gloEphList.size(), static_cast<std::size_t>(station.m_gloEphNum));
  for (const core::geph_t& geph : station.m_gloEphList) {
    ASSERT_EQ(core::SatelliteSystem(geph.sat), core::SYS_GLONASS);
    ASSERT_GE(geph.freq_channel, -7);
    ASSERT_LE(geph.freq_channel, 13);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(std::isfinite(geph.pos[i]));
  }
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

enum class Damage { kCut, kBytes, kLongLines };

// Damages one of the two files of a pair and reads the pair.
struct DamageCase {
  const char* name;
  std::string obs;
  std::string nav;
  std::string navAs;  // name of the navigation copy beside the observation file
  int maxEpochs;
};

void ReadDamaged(const DamageCase& pair, Damage damage, std::mt19937* random) {
  ScratchFolder folder;
  const fs::path data(MORVEX_TEST_DATA);
  const std::string texts[2] = {Slurp(data / pair.obs), Slurp(data / pair.nav)};
  const std::string names[2] = {pair.obs, pair.navAs};
  const std::size_t target = (*random)() % 2;
  for (std::size_t f = 0; f < 2; ++f) {
    std::string text = texts[f];
    if (f == target) {
      switch (damage) {
        case Damage::kCut:
          text.resize((*random)() % text.size());
          break;
        case Damage::kBytes:
          for (int i = 0; i < 200; ++i) {
            text[(*random)() % text.size()] = static_cast<char>((*random)() % 256);
          }
          break;
        case Damage::kLongLines:
          for (int i = 0; i < 5; ++i) {
            const std::size_t at = (*random)() % text.size();
            text.insert(at, std::string(3000 + (*random)() % 3000, '7'));
          }
          break;
      }
    }
    folder.Write(names[f], text);
  }
  core::CStaPos station;
  core::FileRun run;
  ReadRinexInput(folder.path() / pair.obs, station, run);
  ExpectSane(station);
  EXPECT_LE(station.m_epochsDecoded, pair.maxEpochs);
}

TEST(RealFiles, DamagedFilesReadWhatTheyCan) {
  const DamageCase pairs[] = {
      {"ESBC", ESBC_OBS, ESBC_NAV, ESBC_NAV, 240},
      {"DELF", DELF_OBS, CBW_NAV, "delf0010.21n", 105},
  };
  std::mt19937 random(20201770);  // fixed: every run damages the same bytes
  for (const DamageCase& pair : pairs) {
    for (Damage damage : {Damage::kCut, Damage::kBytes, Damage::kLongLines}) {
      for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(std::string(pair.name) + " damage " +
                     std::to_string(static_cast<int>(damage)) + " round " + std::to_string(round));
        ReadDamaged(pair, damage, &random);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Epochs read from the text of an observation file (no companions).
int EpochsOf(const std::string& text) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return -1;
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  core::CStaPos station;
  core::FileRun run;
  ReadRinexFile(station, run, file);
  std::fclose(file);
  return station.m_epochsDecoded;
}

std::string ReadData(const std::string& name) {
  std::ifstream in(fs::path(MORVEX_TEST_DATA) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Offset of the n-th (from 0) RINEX 2 epoch line of DELF: each starts " 21  1  1".
std::size_t DelfEpochLine(const std::string& text, int n) {
  std::size_t at = text.find("END OF HEADER");
  for (int i = 0; i <= n; ++i) at = text.find("\n 21  1  1 ", at + 1);
  return at + 1;
}

TEST(RealFiles, Rinex2DamageCostsAtMostItsEpoch) {
  const std::string delf = ReadData(DELF_OBS);
  ASSERT_EQ(EpochsOf(delf), 105);
  const std::size_t tenth = DelfEpochLine(delf, 10);
  const std::size_t tenthBody = delf.find('\n', delf.find('\n', tenth) + 1) + 1;
  std::size_t third = tenthBody;  // the third satellite's first line
  for (int i = 0; i < 4; ++i) third = delf.find('\n', third) + 1;
  struct Case {
    const char* name;
    std::size_t offset;
    std::string bytes;
    int epochs;
  };
  // An observation line that does not parse ends its epoch with the
  // satellites before it: the epoch stays unless it was the first satellite.
  const Case cases[] = {
      {"first epoch line's year", DelfEpochLine(delf, 0), "X", 104},
      {"the first satellite's observation", tenthBody + 5, "X", 104},
      {"the third satellite's observation", third + 5, "X", 105},
      {"a loss-of-lock column", third + 14, ".", 105},
      {"a line end inside an observation line", third + 40, "\n", 105},
      {"the tenth epoch's flag", tenth + 28, "4", 104},
      {"its count raised: a claim", tenth + 29, "9", 105},
      {"a count of 999", tenth + 29, "999", 105},
      {"its count lowered: a claim", tenth + 30, "1", 105},
      {"a satellite identifier", tenth + 33, "X", 105},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = delf;
    damaged.replace(c.offset, c.bytes.size(), c.bytes);
    EXPECT_EQ(EpochsOf(damaged), c.epochs);
  }
}

TEST(RealFiles, Rinex2AnyBadByteLosesAtMostOneEpoch) {
  // The header and the first three epochs of DELF; every byte of the epochs
  // replaced in turn.
  const std::string delf = ReadData(DELF_OBS);
  const std::string head = delf.substr(0, DelfEpochLine(delf, 3));
  const std::size_t body = DelfEpochLine(delf, 0);
  ASSERT_EQ(EpochsOf(head), 3);
  for (std::size_t at = body; at < head.size(); ++at) {
    for (char byte : {'X', '9', ' ', '\n'}) {
      if (head[at] == byte) continue;
      std::string damaged = head;
      damaged[at] = byte;
      const int epochs = EpochsOf(damaged);
      ASSERT_GE(epochs, 2) << "byte " << at << " set to '" << byte << "'";
      ASSERT_LE(epochs, 3) << "byte " << at << " set to '" << byte << "'";
    }
  }
}

}  // namespace
}  // namespace morvex::rinex
