// The text beneath the RINEX readers: Compact RINEX restored as CRX2RNX 4.1.0
// restores it (its own output is the expected text, tests/data/README.md), and
// gzip inflated, with damage always an error and never a shorter or different
// text.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "rinex/reader/compact_source.h"
#include "rinex/reader/reader.h"
#include "rinex/reader/text_source.h"
#include "rinex_fixture.h"

namespace morvex::rinex {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

const fs::path DATA = MORVEX_TEST_DATA;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Restored {
  std::string text;
  core::Status status;
};

// The text of `bytes` as the readers see it.
Restored Restore(std::string_view bytes) {
  Restored restored;
  std::FILE* file = std::tmpfile();
  if (file == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return restored;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  const auto source = OpenRinexText(file);
  // Odd-sized reads, so that pieces end anywhere in a line.
  char buffer[777];
  for (;;) {
    const std::size_t got = source->Read(buffer, sizeof buffer);
    if (got == 0) break;
    restored.text.append(buffer, got);
  }
  restored.status = source->status();
  std::fclose(file);
  return restored;
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(0, end));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    text.remove_prefix(std::min(text.size(), end + 1));
  }
  return lines;
}

void ExpectSameLines(const std::vector<std::string>& expected,
                     const std::vector<std::string>& got) {
  const std::size_t common = std::min(expected.size(), got.size());
  for (std::size_t i = 0; i < common; ++i) {
    ASSERT_EQ(expected[i], got[i]) << "line " << i + 1;
  }
  ASSERT_EQ(expected.size(), got.size());
}

// gzip members made by zlib, one per piece, concatenated.
std::string Gzip(const std::vector<std::string_view>& pieces) {
  std::string out;
  for (const std::string_view piece : pieces) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string member(deflateBound(&z, piece.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    z.avail_in = static_cast<uInt>(piece.size());
    z.next_out = reinterpret_cast<Bytef*>(member.data());
    z.avail_out = static_cast<uInt>(member.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    member.resize(z.total_out);
    deflateEnd(&z);
    out += member;
  }
  return out;
}

TEST(CompactRinexReader, RestoresEveryLineAsCrx2rnxDoes) {
  struct Case {
    const char* compact;
    const char* expected;  // CRX2RNX's output
  };
  const Case cases[] = {
      // RNX2CRX's compact form of Morvex's output: arcs entering and leaving
      // with LLI, jumps, empty epochs, site events, recorded excerpts.
      {"compact_golden/arcs_211.crx", "compact_restored/arcs_211.rnx"},
      {"compact_golden/arcs_304.crx", "compact_restored/arcs_304.rnx"},
      {"compact_golden/delf_excerpt_211.crx", "compact_restored/delf_excerpt_211.rnx"},
      {"compact_golden/gavl_rcvr1_excerpt_211.crx", "compact_restored/gavl_rcvr1_excerpt_211.rnx"},
      {"compact_golden/gavl_rcvr1_excerpt_304.crx", "compact_restored/gavl_rcvr1_excerpt_304.rnx"},
      {"compact_golden/site_events_211.crx", "compact_restored/site_events_211.rnx"},
      {"compact_golden/site_events_304.crx", "compact_restored/site_events_304.rnx"},
      // Real receivers' files compressed by RNX2CRX: a whole GPS + GLONASS
      // day of DELF (CRX2RNX gives back the original byte for byte), a mixed
      // ESBC excerpt of 3.05, a CEDA excerpt of 3.03.
      {"compact_restored/delf0010.21d", "delf0010.21o"},
      {"compact_restored/ESBC00DNK_R_20201770000_03M_30S_MO.crx",
       "compact_restored/ESBC00DNK_R_20201770000_03M_30S_MO.rnx"},
      {"compact_restored/CEDA00USA_R_20182101300_10M_15S_MO.crx",
       "compact_restored/CEDA00USA_R_20182101300_10M_15S_MO.rnx"},
      // Receiver clock offsets: arcs, a missing clock, a satellite list of
      // more than twelve (RINEX 2 continuation), a satellite with no value.
      {"compact_restored/clock_211.crx", "compact_restored/clock_211.rnx"},
      {"compact_restored/clock_304.crx", "compact_restored/clock_304.rnx"},
      // Header lines and an event's record with trailing blanks, which
      // CRX2RNX leaves out (Morvex's own compact files keep them).
      {"compact_restored/trailing_blanks_304.crx", "compact_restored/trailing_blanks_304.rnx"},
      // A header event (flag 4) that changes the observation types from three
      // to five, so the data lines after it have five fields.
      {"compact_restored/types_change_211.crx", "compact_restored/types_change_211.rnx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compact);
    const Restored restored = Restore(ReadBytes(DATA / c.compact));
    EXPECT_TRUE(restored.status.ok()) << restored.status.message();
    ExpectSameLines(Lines(ReadBytes(DATA / c.expected)), Lines(restored.text));
  }
}

TEST(CompactRinexReader, GzipAroundCompactAndPlainText) {
  // RNX2CRX and gzip -9 of the CEDA excerpt; its restored text is the plain
  // file's with the header's trailing blanks left out, as RNX2CRX leaves them.
  const Restored ceda = Restore(ReadBytes(DATA / "CEDA00USA_R_20182101300_03H_15S_MO.crx.gz"));
  EXPECT_TRUE(ceda.status.ok()) << ceda.status.message();
  std::vector<std::string> plain =
      Lines(ReadBytes(DATA / "CEDA00USA_R_20182101300_03H_15S_MO.rnx"));
  for (std::string& line : plain) line.erase(line.find_last_not_of(' ') + 1);
  ExpectSameLines(plain, Lines(ceda.text));

  // Members cut anywhere, even inside a line, are one text; zero bytes
  // behind the last member (archive padding) are no data.
  const std::string compact = ReadBytes(DATA / "compact_restored/clock_304.crx");
  const std::string_view whole(compact);
  const std::string expected = ReadBytes(DATA / "compact_restored/clock_304.rnx");
  const struct {
    const char* name;
    std::string bytes;
  } forms[] = {
      {"one member", Gzip({whole})},
      {"three members", Gzip({whole.substr(0, 100), whole.substr(100, 333), whole.substr(433)})},
      {"padded with zeros", Gzip({whole}) + std::string(512, '\0')},
      {"an empty member first", Gzip({"", whole})},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    const Restored restored = Restore(form.bytes);
    EXPECT_TRUE(restored.status.ok()) << restored.status.message();
    EXPECT_EQ(restored.text, expected);
  }
  const std::string text = ReadBytes(DATA / "delf0010.21o");
  const Restored plainGzip =
      Restore(Gzip({std::string_view(text).substr(0, 5000), std::string_view(text).substr(5000)}));
  EXPECT_TRUE(plainGzip.status.ok());
  EXPECT_EQ(plainGzip.text, text);
}

// Every cut and every flipped bit of a gzip file is an error, or (a flip in
// the padding bits behind the last deflate block) leaves the text as it was:
// never a shorter or different text.
TEST(GzipReader, DamageIsAnErrorNeverAShortOrDifferentText) {
  const std::string compact = ReadBytes(DATA / "compact_restored/clock_211.crx");
  const std::string expected = ReadBytes(DATA / "compact_restored/clock_211.rnx");
  const std::string first = Gzip({std::string_view(compact).substr(0, 600)});
  const std::string gz = first + Gzip({std::string_view(compact).substr(600)});
  // From two bytes on: one byte 0x1f is not yet gzip (nor RINEX).
  for (std::size_t cut = 2; cut < gz.size(); ++cut) {
    SCOPED_TRACE("cut to " + std::to_string(cut) + " bytes");
    const Restored restored = Restore(std::string_view(gz).substr(0, cut));
    // A file cut just behind a member is a whole gzip file of fewer members;
    // only the compact text can tell (here: an epoch cut in the middle).
    if (cut == first.size()) {
      EXPECT_EQ(restored.status.message().rfind("Compact RINEX line", 0), 0u);
      continue;
    }
    ASSERT_FALSE(restored.status.ok());
    EXPECT_NE(restored.status.message().find("gzip"), std::string::npos)
        << restored.status.message();
  }
  // One bit of each byte, a different one from byte to byte.
  int errors = 0;
  for (std::size_t at = 0; at < gz.size(); ++at) {
    const int bit = static_cast<int>(at % 8);
    std::string damaged = gz;
    damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit));
    const Restored restored = Restore(damaged);
    // A flipped magic number makes the file no gzip file: read as it is,
    // it is no RINEX either.
    if (restored.status.ok() && restored.text != damaged) {
      ASSERT_EQ(restored.text, expected) << "byte " << at << " bit " << bit;
    }
    if (!restored.status.ok()) ++errors;
  }
  // What a gzip reader cannot see: the headers' time, extra flags, system
  // and text flag, the padding bits of a member's last deflate byte.
  EXPECT_GT(errors, static_cast<int>(gz.size()) * 9 / 10);
}

TEST(GzipReader, UnixCompressIsRefusedWithTheWayOut) {
  const Restored restored = Restore(std::string("\x1f\x9d\x90 compressed", 14));
  EXPECT_EQ(restored.status.message(),
            "The file is compressed with Unix compress (.Z), which Morvex does not read: "
            "uncompress it first (gzip -d reads it)");
  EXPECT_TRUE(restored.text.empty());
}

// A compact file with line `number` (from 1) replaced by `text`; a "\x01"
// text removes the line.
std::string WithLine(const std::string& compact, int number, const std::string& text) {
  std::vector<std::string> lines = Lines(compact);
  if (text == "\x01") {
    lines.erase(lines.begin() + (number - 1));
  } else {
    lines[static_cast<std::size_t>(number - 1)] = text;
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

TEST(CompactRinexReader, ClaimsBeyondTheFormatStopWithTheLineAndReason) {
  // clock_304.crx: line 5 "G    3 C1C L1C S1C", 7 the first epoch line
  // (G04G05), 8 its clock, 9 and 10 the satellites, 11 the next epoch line
  // (a difference), 12 its clock, 13 and 14 its satellites.
  const std::string v3 = ReadBytes(DATA / "compact_restored/clock_304.crx");
  // clock_211.crx: line 5 "# / TYPES OF OBSERV", 7 the first epoch line, 8
  // its clock.
  const std::string v1 = ReadBytes(DATA / "compact_restored/clock_211.crx");
  const std::string longLine(MAX_COMPACT_LINE + 1, '1');
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"difference order 0", WithLine(v3, 9, "0&20000000000 3&1050000125 3&0"),
       "Compact RINEX line 9: field 1 of G04 \"0&20000000000\" is not an order 1 to 9 and a "
       "number"},
      {"difference order not a digit", WithLine(v3, 9, "x&1"),
       "Compact RINEX line 9: field 1 of G04 \"x&1\" is not an order 1 to 9 and a number"},
      {"value of 19 digits", WithLine(v3, 9, "3&1234567890123456789"),
       "Compact RINEX line 9: field 1 of G04 \"3&1234567890123456789\" is not an order 1 to 9 "
       "and a number"},
      {"value too wide for F14.3", WithLine(v3, 9, "3&10000000000000"),
       "Compact RINEX line 9: a value of satellite G04 does not fit its field (F14.3)"},
      {"negative value too wide for F14.3", WithLine(v3, 9, "3&-1000000000000"),
       "Compact RINEX line 9: a value of satellite G04 does not fit its field (F14.3)"},
      {"difference without its arc", WithLine(v3, 9, "20000000000 3&1050000125 3&0"),
       "Compact RINEX line 9: field 1 of G04 is a difference with no value before it"},
      {"a blank ends the arc", WithLine(v3, 9, " 3&1050000125 3&0"),
       "Compact RINEX line 13: field 1 of G04 is a difference with no value before it"},
      {"more flags than types", WithLine(v3, 9, "3&1 3&2 3&3 &&&&&&&"),
       "Compact RINEX line 9: satellite G04 has 7 flag characters for 3 observation types"},
      {"text in a value", WithLine(v3, 10, "3&-500 3&1x 3&-1000"),
       "Compact RINEX line 10: field 2 of G05 \"3&1x\" is not an order 1 to 9 and a number"},
      {"type count beyond the limit",
       WithLine(v3, 5, testing::HeaderLine("G  100 C1C", "SYS / # / OBS TYPES").substr(0, 79)),
       "Compact RINEX line 5: system \"G\" with observation type count \"100\" (a letter and at "
       "most 99 types are read)"},
      {"RINEX 2 type count beyond the limit",
       WithLine(v1, 5, testing::HeaderLine("   100    C1", "# / TYPES OF OBSERV").substr(0, 79)),
       "Compact RINEX line 5: observation type count \"100\" (at most 99 are read)"},
      {"system without types", WithLine(v3, 7, "> 2013 10 09 16 05  0.0000000  0  2      G04R05"),
       "Compact RINEX line 10: the header lists no observation types for satellite R05"},
      {"count beyond the list", WithLine(v3, 7, "> 2013 10 09 16 05  0.0000000  0  3      G04G05"),
       "Compact RINEX line 7: the epoch line lists fewer satellites than its count of 3"},
      {"count that is no number",
       WithLine(v3, 7, "> 2013 10 09 16 05  0.0000000  0 x2      G04G05"),
       "Compact RINEX line 7: epoch flag \"0\" and count \" x2\" are not numbers of an epoch"},
      {"epoch flag 7", WithLine(v3, 7, "> 2013 10 09 16 05  0.0000000  7  2      G04G05"),
       "Compact RINEX line 7: epoch flag \"7\" and count \"  2\" are not numbers of an epoch"},
      {"a satellite twice", WithLine(v3, 7, "> 2013 10 09 16 05  0.0000000  0  2      G04G04"),
       "Compact RINEX line 10: satellite G04 is listed twice in one epoch"},
      {"identifier that is none",
       WithLine(v3, 7, "> 2013 10 09 16 05  0.0000000  0  2      G04g05"),
       "Compact RINEX line 10: the satellite identifier \"g05\" of the epoch line is not valid"},
      {"more than 999 satellites",
       WithLine(v3, 7, "> 2013 10 09 16 05  0.0000000  0  2      G04G05" + std::string(3000, 'G')),
       "Compact RINEX line 7: an epoch line of 3047 characters (more than 999 satellites)"},
      {"first epoch line a difference", WithLine(v3, 7, " 2013 10 09 16 05  0.0000000  0  2"),
       "Compact RINEX line 7: an epoch line given as a difference, with no whole epoch line "
       "before it"},
      {"clock difference without its arc", WithLine(v3, 8, "123456789"),
       "Compact RINEX line 8: a clock difference with no clock offset before it"},
      {"clock too wide for F15.12", WithLine(v3, 8, "3&123456789012345"),
       "Compact RINEX line 8: a receiver clock offset that does not fit its field (F15.12)"},
      {"RINEX 2 clock too wide for F12.9", WithLine(v1, 8, "3&-10000000000"),
       "Compact RINEX line 8: a receiver clock offset that does not fit its field (F12.9)"},
      {"line longer than any", WithLine(v3, 9, longLine),
       "Compact RINEX line 9: longer than 16384 characters, which no Compact RINEX line is"},
      {"version 2.0", WithLine(v3, 1, "2.0" + Lines(v3)[0].substr(3)),
       "Compact RINEX line 1: Compact RINEX version \"2.0\" is not read (1.0 and 3.0 are)"},
      {"RINEX 2 in Compact RINEX 3.0", WithLine(v3, 3, "     2.11" + Lines(v3)[2].substr(9)),
       "Compact RINEX line 3: RINEX version \"2.11\" in Compact RINEX 3.0, which holds RINEX 3 "
       "and 4 only"},
      {"a navigation file", WithLine(v3, 3, "     3.04           N" + Lines(v3)[2].substr(21)),
       "Compact RINEX line 3: Compact RINEX holds observation files only, this header names type "
       "\"N\""},
      {"no second CRINEX line", WithLine(v3, 2, "\x01"),
       "Compact RINEX line 2: the second line is not \"CRINEX PROG / DATE\""},
      {"no end of header", v3.substr(0, v3.find("END OF HEADER") - 60),
       "Compact RINEX line 5: the file ends before \"END OF HEADER\""},
      {"cut after an epoch line", v3.substr(0, v3.find("\n3&123456789") + 1),
       "Compact RINEX line 7: the file ends after an epoch line, before its clock line"},
      {"cut inside an epoch", v3.substr(0, v3.find("\n3&-500") + 1),
       "Compact RINEX line 9: the file ends inside an epoch, before the data of satellite 2 (G05)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Restored restored = Restore(c.bytes);
    EXPECT_EQ(restored.status.message(), c.message);
  }
}

// Cut after any line, the restored text is the start of the whole one, and
// the cut is an error unless it falls between two epochs (which the compact
// form cannot tell from the file's end).
TEST(CompactRinexReader, CutFilesGiveAStartOfTheTextOrAnError) {
  for (const char* name :
       {"compact_golden/site_events_304.crx", "compact_restored/clock_304.crx"}) {
    SCOPED_TRACE(name);
    const std::string compact = ReadBytes(DATA / name);
    const std::string whole = Restore(compact).text;
    int quiet = 0;
    for (std::size_t at = compact.find('\n'); at != std::string::npos;
         at = compact.find('\n', at + 1)) {
      const Restored cut = Restore(std::string_view(compact).substr(0, at + 1));
      ASSERT_EQ(whole.compare(0, cut.text.size(), cut.text), 0) << "cut after byte " << at;
      if (cut.status.ok()) {
        ++quiet;
        // A quiet cut ends a whole epoch of the text: the next line of the
        // whole text starts an epoch.
        const std::string_view next = std::string_view(whole).substr(cut.text.size());
        EXPECT_TRUE(next.empty() || next[0] == '>') << at;
      }
    }
    EXPECT_GT(quiet, 0);
  }
}

TEST(CompanionPaths, ArchiveNames) {
  struct Case {
    const char* input;
    std::vector<std::string> others;
    const char* nav;  // empty: the input itself
  };
  const Case cases[] = {
      {"delf0010.21d", {}, "delf0010.21n"},
      {"DELF0010.21D", {}, "DELF0010.21N"},
      {"delf0010.21d.gz", {"delf0010.21n.gz"}, "delf0010.21n.gz"},
      {"delf0010.21d.gz", {"delf0010.21n"}, "delf0010.21n"},
      {"delf0010.21o.gz", {}, "delf0010.21n.gz"},
      {"delf0010.21d", {"delf0010.21n.gz"}, "delf0010.21n.gz"},
      {"site.abd", {}, ""},
      {"CEDA00USA_R_20182101300_03H_15S_MO.crx.gz",
       {"CEDA00USA_R_20182101300_01D_MN.rnx.gz"},
       "CEDA00USA_R_20182101300_01D_MN.rnx.gz"},
      {"CEDA00USA_R_20182101300_03H_15S_MO.crx",
       {"CEDA00USA_R_20182101300_01D_MN.rnx"},
       "CEDA00USA_R_20182101300_01D_MN.rnx"},
      {"CEDA00USA_R_20182101300_03H_15S_MO.rnx.gz",
       {"CEDA00USA_R_20182101300_01D_MN.rnx", "CEDA00USA_R_20182101300_03H_MN.rnx.gz"},
       "CEDA00USA_R_20182101300_03H_MN.rnx.gz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + (c.others.empty() ? "" : " beside " + c.others[0]));
    ScratchFolder folder;
    const fs::path input = folder.Write(c.input, "");
    for (const std::string& other : c.others) folder.Write(other, "");
    CompanionPaths companions;
    ASSERT_TRUE(FindCompanionPaths(input, &companions));
    EXPECT_EQ(companions.nav, *c.nav ? folder.path() / c.nav : input);
  }
}

}  // namespace
}  // namespace morvex::rinex
