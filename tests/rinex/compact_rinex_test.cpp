// Compact RINEX: small files compressed by hand from the format description,
// files compressed by the reference encoder RNX2CRX, the failures that must
// not pass for a file, and a receiver's RINEX 3.05 file through the encoder
// and the tests' own decoder.
#include "rinex/compact_rinex.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "rinex_fixture.h"
#include "tests/support/compact_rinex_decoder.h"

namespace morvex::rinex {
namespace {

using namespace morvex::rinex::testing;

// Collects what the encoder passes on.
class StringSink : public ByteSink {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  void Finish() override { finished = true; }
  const core::Status& status() const override { return m_status; }
  std::string text;
  bool finished = false;

 private:
  core::Status m_status;
};

// Lines joined with CR LF, as the writers end them.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

std::string Pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string Spaces(std::size_t n) { return std::string(n, ' '); }

// The RINEX text through the encoder, handed over in pieces of `piece` bytes
// (the text writer's buffer may end anywhere in a line).
struct Encoded {
  std::string text;
  core::Status status;
  bool finished = false;
};
Encoded Encode(const std::string& rinex, std::size_t piece) {
  StringSink sink;
  CompactRinexEncoder encoder(sink, "test.crx", "KVL RINEX 2.0", "09-Oct-13 16:20");
  for (std::size_t at = 0; at < rinex.size(); at += piece) {
    encoder.Write(std::string_view(rinex).substr(at, piece));
  }
  encoder.Finish();
  return {sink.text, encoder.status(), sink.finished};
}

const std::string CRINEX_PROG =
    "KVL RINEX 2.0                           09-Oct-13 16:20     CRINEX PROG / DATE";

const std::vector<std::string> RINEX3_HEADER = {
    "     3.04           OBSERVATION DATA    M: Mixed            RINEX VERSION / TYPE",
    "G    3 C1C L1C S1C                                          SYS / # / OBS TYPES ",
    "R    2 C1C L1C                                              SYS / # / OBS TYPES ",
    Spaces(60) + "END OF HEADER       "};

// An observation field: F14.3 or blank, then the loss-of-lock and
// signal-strength characters.
std::string Field(const std::string& value, char lli = ' ') {
  return Spaces(14 - value.size()) + value + lli + ' ';
}
const std::string NO_VALUE = Spaces(16);

TEST(CompactRinex, Rinex3FileCompressedByHand) {
  std::vector<std::string> rinex = RINEX3_HEADER;
  const std::string tail = Spaces(21);  // where Morvex leaves out the clock offset
  // Epoch 1: two satellites, a loss of lock on G04 L1C.
  rinex.push_back("> 2013 10 09 16 05  0.0000000  0  2" + tail);
  rinex.push_back("G04" + Field("20000000.000") + Field("105000000.125", '1') + Field("45.000"));
  rinex.push_back("R01" + Field("19500000.250") + Field("104200000.750"));
  // Epoch 2: the flag is gone; the first differences.
  rinex.push_back("> 2013 10 09 16 05 30.0000000  0  2" + tail);
  rinex.push_back("G04" + Field("20000001.000") + Field("105000005.250") + Field("45.000"));
  rinex.push_back("R01" + Field("19500000.500") + Field("104200001.000"));
  // Epoch 3: R01 lost, G04 L1C blank (its arc ends); second differences.
  rinex.push_back("> 2013 10 09 16 06  0.0000000  0  1" + tail);
  rinex.push_back("G04" + Field("20000003.000") + NO_VALUE + Field("45.000"));
  // An event, then epoch 4: new arcs for every value.
  rinex.push_back(">" + Spaces(30) + "2  1");
  rinex.push_back("  *** START MOVING ANTENNA ! ***                            COMMENT");
  rinex.push_back("> 2013 10 09 16 06 30.0000000  0  2" + tail);
  rinex.push_back("G04" + Field("20000006.500") + Field("105000020.000") + Field("45.000"));
  rinex.push_back("R01" + Field("19500001.000") + Field("104200002.000"));

  std::vector<std::string> expected = {
      "3.0                 COMPACT RINEX FORMAT                    CRINEX VERS   / TYPE",
      CRINEX_PROG};
  expected.insert(expected.end(), RINEX3_HEADER.begin(), RINEX3_HEADER.end());
  const std::vector<std::string> body = {
      // Whole first epoch line: columns 1-41 and the satellites.
      "> 2013 10 09 16 05  0.0000000  0  2      G04R01",
      "",  // no clock offset
      // Satellites that start: every flag given, a blank as "&".
      "3&20000000000 3&105000000125 3&45000 &&1&&&", "3&19500000250 3&104200000750 &&&&",
      // Only the tens of the seconds changed.
      Spaces(19) + "3", "",
      "1000 5125 0   &",  // the loss of lock cleared: "&"
      "250 250",
      // Minute 6, seconds blanked ("&"), one satellite, R01 gone ("&&&").
      Spaces(17) + "6 &" + Spaces(14) + "1" + Spaces(9) + "&&&", "",
      "1000  0",  // 3000-1000 = 2000, 2000-1000 = 1000; L1C empty
      // The event whole, its record unchanged, no clock line.
      ">" + Spaces(30) + "2  1",
      "  *** START MOVING ANTENNA ! ***                            COMMENT",
      // After an event the next epoch line is whole again, and every arc
      // and flag starts afresh.
      "> 2013 10 09 16 06 30.0000000  0  2      G04R01", "",
      "3&20000006500 3&105000020000 3&45000 &&&&&&", "3&19500001000 3&104200002000 &&&&"};
  expected.insert(expected.end(), body.begin(), body.end());

  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
    SCOPED_TRACE(piece);
    const Encoded encoded = Encode(Crlf(rinex), piece);
    ASSERT_TRUE(encoded.status.ok()) << encoded.status.message();
    EXPECT_TRUE(encoded.finished);
    EXPECT_EQ(encoded.text, Crlf(expected));
  }
  std::string error;
  EXPECT_EQ(morvex::testing::DecodeCompactRinex(Crlf(expected), &error), Crlf(rinex)) << error;
}

TEST(CompactRinex, Rinex2FileCompressedByHand) {
  const std::vector<std::string> header = {
      "     2.11           OBSERVATION DATA    M (MIXED)           RINEX VERSION / TYPE",
      Pad("     6    C1    L1    S1    C2    L2    S2", 60) + "# / TYPES OF OBSERV ",
      Spaces(60) + "END OF HEADER       "};
  std::vector<std::string> rinex = header;
  // Thirteen satellites: the list goes on after 32 blanks; six types take
  // two lines per satellite.
  std::string ids;
  for (int prn = 1; prn <= 13; ++prn) {
    ids += (prn < 10 ? "G " : "G") + std::to_string(prn);
  }
  rinex.push_back(" 13 10  9 16  5  0.0000000  0 13" + ids.substr(0, 36));
  rinex.push_back(Spaces(32) + ids.substr(36));
  for (int prn = 1; prn <= 13; ++prn) {
    const std::string c1 =
        "200000" + std::string(prn < 10 ? "0" : "") + std::to_string(prn) + ".000";
    rinex.push_back(Field(c1) + Spaces(64));
    rinex.push_back(NO_VALUE);
  }
  // One satellite left, with values on both of its lines.
  rinex.push_back(" 13 10  9 16  5 30.0000000  0  1G 1");
  rinex.push_back(Field("20000002.000") + Spaces(48) + Field("105000000.125", '1'));
  rinex.push_back(Field("45.000"));

  std::vector<std::string> expected = {
      "1.0                 COMPACT RINEX FORMAT                    CRINEX VERS   / TYPE",
      CRINEX_PROG};
  expected.insert(expected.end(), header.begin(), header.end());
  // The whole line starts with "&"; the satellite list is joined.
  expected.push_back("&13 10  9 16  5  0.0000000  0 13" + ids);
  expected.push_back("");
  for (int prn = 1; prn <= 13; ++prn) {
    expected.push_back("3&200000" + std::string(prn < 10 ? "0" : "") + std::to_string(prn) + "000");
  }
  // Seconds 30, count 1 ("&" for the blanked tens), twelve satellites gone:
  // "&" where a character became a blank, the blank of "G 2" stays one.
  std::string gone;
  for (int prn = 2; prn <= 13; ++prn) gone += prn < 10 ? "& &" : "&&&";
  expected.push_back(Spaces(16) + "3" + Spaces(13) + "&1" + Spaces(3) + gone);
  expected.push_back("");
  // C1 1000; L1 S1 C2 empty; L2 and S2 start arcs; L2's loss of lock.
  expected.push_back("1000    3&105000000125 3&45000" + Spaces(9) + "1");

  const Encoded encoded = Encode(Crlf(rinex), 5);
  ASSERT_TRUE(encoded.status.ok()) << encoded.status.message();
  EXPECT_EQ(encoded.text, Crlf(expected));
  std::string error;
  EXPECT_EQ(morvex::testing::DecodeCompactRinex(Crlf(expected), &error), Crlf(rinex)) << error;
}

// The lines of a compact text without their line ends (CR LF or LF), and
// without the trailing blanks of the lines it copies (header lines and event
// records): RNX2CRX cuts them, Morvex keeps them so that a decoder gives back
// its RINEX byte for byte. The program line ("CRINEX PROG / DATE") is
// compared from its label on.
std::vector<std::string> ComparableLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  bool header = true;
  bool rinex3 = false;
  int copied = 0;  // event records still to come
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (lines.empty()) rinex3 = line.rfind("3.0", 0) == 0;
    if (header || copied > 0) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (line.find("CRINEX PROG / DATE") == 60) line.erase(0, 60);
      if (line.find("END OF HEADER") == 60) header = false;
      if (copied > 0) --copied;
    } else {
      // An event line (written whole, so it starts with ">" or "&"): its flag
      // (2 to 5) and the count of records it copies.
      const std::size_t flag = rinex3 ? 31 : 28;
      if (line.size() > flag + 3 && line[0] == (rinex3 ? '>' : '&') && line[flag] >= '2' &&
          line[flag] <= '5') {
        copied = std::stoi(line.substr(flag + 1, 3));
      }
    }
    lines.push_back(line);
  }
  return lines;
}

// The reference encoder's verdict, kept as data: RNX2CRX 4.1.0 compressed
// each RINEX file of tests/data/compact_golden (Morvex's own conversions of a
// recording, with and without site events, files typed in Morvex's layout
// with satellites entering and leaving with loss of lock, and a receiver's
// RINEX 2 file whose fields go blank after their flags). The encoder writes
// the same compact text, whatever pieces the text comes in.
TEST(CompactRinex, WritesWhatTheReferenceEncoderWrites) {
  const fs::path folder = fs::path(MORVEX_TEST_DATA) / "compact_golden";
  for (const char* name : {"gavl_rcvr1_excerpt_304", "gavl_rcvr1_excerpt_211", "site_events_304",
                           "site_events_211", "arcs_304", "arcs_211", "delf_excerpt_211"}) {
    SCOPED_TRACE(name);
    const std::string rinex = ReadFile(folder / (std::string(name) + ".rnx"));
    const std::string golden = ReadFile(folder / (std::string(name) + ".crx"));
    ASSERT_FALSE(rinex.empty());
    ASSERT_FALSE(golden.empty());
    for (std::size_t piece : {std::size_t{1}, std::size_t{61}, std::size_t{1} << 20}) {
      SCOPED_TRACE(piece);
      const Encoded encoded = Encode(rinex, piece);
      ASSERT_TRUE(encoded.status.ok()) << encoded.status.message();
      EXPECT_EQ(ComparableLines(encoded.text), ComparableLines(golden));
    }
  }
}

TEST(CompactRinex, WhatHasNoCompactFormIsAFailureNotALoss) {
  const std::string epoch = "> 2013 10 09 16 05  0.0000000  0  1";
  const std::string g04 = "G04" + Field("20000000.000") + Field("1.000") + Field("45.000");
  struct Case {
    const char* name;
    std::vector<std::string> body;
    const char* message;
  };
  const Case cases[] = {
      {"clock offset",
       {epoch + "       0.000123456789", g04},
       "Cannot write test.crx as Compact RINEX: receiver clock offsets are not written compactly "
       "(line 5)"},
      {"cut within an epoch",
       {"> 2013 10 09 16 05  0.0000000  0  2", g04},
       "Cannot write test.crx as Compact RINEX: the file ends within an epoch (line 6)"},
      {"value in another format",
       {epoch, "G04" + Field("2.0000000e+07") + NO_VALUE + NO_VALUE},
       "Cannot write test.crx as Compact RINEX: \" 2.0000000e+07\" is no F14.3 value (line 6)"},
      {"no epoch line",
       {"G04" + Field("20000000.000")},
       "Cannot write test.crx as Compact RINEX: an epoch line was expected (line 5)"},
      {"system without types",
       {epoch, "E11" + Field("20000000.000")},
       "Cannot write test.crx as Compact RINEX: satellite \"E11\" has no observation types "
       "(line 6)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> rinex = RINEX3_HEADER;
    rinex.insert(rinex.end(), c.body.begin(), c.body.end());
    const Encoded encoded = Encode(Crlf(rinex), 1 << 20);
    EXPECT_EQ(encoded.status.message(), c.message);
    EXPECT_FALSE(encoded.finished);
  }
  // Compact RINEX 1.0 has no flags for a blank field (RNX2CRX refuses one,
  // CRX2RNX would drop it).
  const Encoded flag_without_value = Encode(
      Crlf({"     2.11           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE",
            Pad("     2    C1    L1", 60) + "# / TYPES OF OBSERV ",
            Spaces(60) + "END OF HEADER       ", " 13 10  9 16  5  0.0000000  0  1G 4",
            Field("20000000.000") + Spaces(14) + "1 "}),
      100);
  EXPECT_EQ(flag_without_value.status.message(),
            "Cannot write test.crx as Compact RINEX: satellite \"G 4\" has a flag without its "
            "value, which Compact RINEX 1.0 cannot hold (line 5)");
  const Encoded navigation = Encode(
      Crlf({"     3.04           N: GNSS NAV DATA    M: Mixed            RINEX VERSION / TYPE"}),
      100);
  EXPECT_EQ(navigation.status.message(),
            "Cannot write test.crx as Compact RINEX: the file is no RINEX observation file (line "
            "1)");
}

// A RINEX 3.05 file written by a receiver maker's software (signal strength
// digits, lines cut after their last value, 43 satellites of six systems):
// decoded again it gives the same values and flags.
TEST(CompactRinex, ReceiverFileComesBackWhole) {
  const std::string original =
      ReadFile(fs::path(MORVEX_TEST_DATA) / "ESBC00DNK_R_20201770000_02H_30S_MO.rnx");
  ASSERT_FALSE(original.empty());
  std::string rinex;  // with CR LF, as the text writer hands text on
  std::istringstream lines(original);
  for (std::string line; std::getline(lines, line);) rinex += line + "\r\n";

  const Encoded encoded = Encode(rinex, 1 << 20);
  ASSERT_TRUE(encoded.status.ok()) << encoded.status.message();
  EXPECT_LT(encoded.text.size(), rinex.size() / 3);
  std::string error;
  const std::string decoded = morvex::testing::DecodeCompactRinex(encoded.text, &error);
  ASSERT_TRUE(error.empty()) << error;
  // The decoder writes every field out to the last type; compare without the
  // trailing blanks the receiver's software left out.
  auto trimmed = [](const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      result.push_back(line);
    }
    return result;
  };
  EXPECT_EQ(trimmed(decoded), trimmed(rinex));
}

// Every F14.3 value, at either end of the field and with or without its
// sign, becomes its thousandths; anything else in the value columns fails the
// file rather than being read wrong.
TEST(CompactRinex, ValuesAreReadAsTheirThousandths) {
  const std::vector<std::string> header = {
      "     3.04           OBSERVATION DATA    G: GPS              RINEX VERSION / TYPE",
      "G    1 C1C                                                  SYS / # / OBS TYPES ",
      Spaces(60) + "END OF HEADER       ", "> 2013 10 09 16 05  0.0000000  0  1" + Spaces(21)};
  struct Case {
    std::string value;     // the 14 value columns
    std::string expected;  // the data line, or the failure
  };
  const Case cases[] = {
      {"9999999999.999", "3&9999999999999 &&"},
      {"-999999999.999", "3&-999999999999 &&"},
      {" 111560708.203", "3&111560708203 &&"},
      {"  -8424984.823", "3&-8424984823 &&"},
      {"         0.000", "3&0 &&"},
      {"        -0.001", "3&-1 &&"},
      {"         1.5  ", "\"         1.5  \" is no F14.3 value"},
      {"          -.12", "\"          -.12\" is no F14.3 value"},
      {"  12 34567.890", "\"  12 34567.890\" is no F14.3 value"},
      {" --1234567.890", "\" --1234567.890\" is no F14.3 value"},
      {" -1234567-.123", "\" -1234567-.123\" is no F14.3 value"},
      {"1234567890.12 ", "\"1234567890.12 \" is no F14.3 value"},
      {"  2.000000e+07", "\"  2.000000e+07\" is no F14.3 value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<std::string> rinex = header;
    rinex.push_back("G04" + c.value + "  ");
    const Encoded encoded = Encode(Crlf(rinex), 1 << 20);
    if (encoded.status.ok()) {
      EXPECT_EQ(ComparableLines(encoded.text).back(), c.expected);
    } else {
      EXPECT_EQ(encoded.status.message(),
                "Cannot write test.crx as Compact RINEX: " + c.expected + " (line 5)");
    }
  }
}

// The tests' decoder keeps nothing of a satellite across a whole epoch line
// or an epoch without it, as CRX2RNX does: an arc that goes on there, or a
// Compact RINEX 3.0 satellite that starts without all its flags, is refused.
TEST(CompactRinex, TestDecoderHoldsTheFormatRules) {
  std::vector<std::string> header = {
      "3.0                 COMPACT RINEX FORMAT                    CRINEX VERS   / TYPE",
      CRINEX_PROG};
  header.insert(header.end(), RINEX3_HEADER.begin(), RINEX3_HEADER.end());
  const std::string first = "> 2013 10 09 16 05  0.0000000  0  1      G04";
  struct Case {
    const char* name;
    std::vector<std::string> body;
    const char* error;
  };
  const Case cases[] = {
      {"flags left out",
       {first, "", "3&1000 3&2000 3&45000   1"},
       "satellite G04 starts without all its flags (line 9)"},
      {"arc across a whole epoch line",
       {first, "", "3&1000 3&2000 3&45000 &&&&&&", first, "", "5 5 0"},
       "a difference without an arc (line 12)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> compact = header;
    compact.insert(compact.end(), c.body.begin(), c.body.end());
    std::string error;
    EXPECT_EQ(morvex::testing::DecodeCompactRinex(Crlf(compact), &error), "");
    EXPECT_EQ(error, c.error);
  }
}

TEST(CompactRinex, DateOfTheProgramLine) {
  EXPECT_EQ(CompactRinexDate("20131009 162001 UTC"), "09-Oct-13 16:20");
  EXPECT_EQ(CompactRinexDate("20261231 235959 UTC"), "31-Dec-26 23:59");
  EXPECT_EQ(CompactRinexDate("yesterday"), "yesterday");
}

}  // namespace
}  // namespace morvex::rinex
