/*
 * Checks the fast writer of observation values against printf. PutObservationFields writes count
 * fields of OBSERVATION_FIELD_CHARS characters, each a "%14.3f" value or blanks followed by the
 * two characters packed in its after entry. The pick table chooses each field's source, and the
 * writer returns the end of the last field. The portable form is always checked and the wide form
 * only when WideObservationFieldsAvailable reports it; the second test compares the two through
 * PutEntryFields on whole satellite entries. Edge values and fixed-seed random values keep
 * failures reproducible, and each buffer has OBSERVATION_FIELDS_SPILL bytes beyond its fields.
 */
#include "rinex/observation_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/records.h"

namespace morvex::rinex {
namespace {

// One field as printf and the blank rules give it: "%14.3f" of a value in
// (-1e9, 1e9) other than 0, unless it needs a fifteenth column.
std::string ExpectedValue(double value) {
  // -0.0 compares equal to 0.0 and takes the blank path. NaN fails the < test, so it blanks, as do
  // infinities and magnitudes of 1e9 and beyond. A printed result longer than 14 characters also
  // blanks. For example, 999999999.9996 prints as 1000000000.000, exactly 14, and is kept, while
  // -999999999.9996 prints as -1000000000.000, 15, and is blank.
  if (value == 0.0 || !(std::fabs(value) < 1e9)) return std::string(14, ' ');
  char text[64];
  std::snprintf(text, sizeof text, "%14.3f", value);
  return std::strlen(text) == 14 ? std::string(text) : std::string(14, ' ');
}

// Values where the digits, the rounding, the sign or the blank rule change.
std::vector<double> EdgeValues() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {0.0,
                                -0.0,
                                std::numeric_limits<double>::denorm_min(),
                                -std::numeric_limits<double>::min(),
                                1e-300,
                                0.0004999,
                                0.0005,
                                0.0015,
                                0.0025,
                                -0.0005,
                                -0.0006,
                                0.5,
                                1.0005,
                                9.9995,
                                -9.9995,
                                999.9995,
                                123456.7895,
                                99999999.9995,
                                -99999999.9995,
                                100000000.0,
                                -100000000.0,
                                999999999.9994,
                                999999999.9995,
                                999999999.9996,
                                -999999999.9994,
                                -999999999.9996,
                                1e9,
                                -1e9,
                                1e300,
                                inf,
                                -inf,
                                std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::quiet_NaN(),
                                23000000.0,
                                -2252.156,
                                38.0};
  // Every count of integer digits, on both sides of each power of ten.
  for (double power = 1; power <= 1e8; power *= 10) {
    // Each offset gives p + o, its negative and p − 1 + o. With powers 1 to 1e8 the loop adds 9 ×
    // 4 × 3 = 108 values on either side of a change in the count of integer digits or of a
    // rounding tie.
    for (double offset : {-0.0005, 0.0, 0.0004, 0.0005}) {
      values.push_back(power + offset);
      values.push_back(-(power + offset));
      values.push_back(power - 1 + offset);
    }
  }
  return values;
}

std::vector<double> RandomValues(int count) {
  // Fixed seed: every magnitude, raw bit patterns, and exact or half
  // thousandths (ties and near ties).
  std::mt19937_64 random(20261214);
  // The magnitude is 10 raised to a uniform exponent, so each decade from 1e-8 to 1e10 is equally
  // likely, reaching past the 1e9 blank limit.
  std::uniform_real_distribution<double> exponent(-8.0, 10.0);
  // Up to ±999999999999 thousandths, that is ±999999999.999, just under the 1e9 limit.
  std::uniform_int_distribution<std::int64_t> thousandths(-999999999999, 999999999999);
  std::vector<double> values;
  for (int i = 0; i < count; ++i) {
    // Later rules override earlier ones. Odd i negates, every third i takes exact thousandths,
    // every fifth a half-thousandth tie and every seventh raw bits, which may be NaN, an infinity
    // or a denormal. So i = 0 and i = 21 end as raw bits and i = 15 as a tie. Draws happen only in
    // the branches taken, so the whole sequence depends on this order.
    double value = std::pow(10.0, exponent(random));
    if (i % 2 == 1) value = -value;
    if (i % 3 == 0) value = static_cast<double>(thousandths(random)) / 1000.0;
    if (i % 5 == 0) value = (static_cast<double>(thousandths(random)) + 0.5) / 1000.0;
    if (i % 7 == 0) {
      const std::uint64_t bits = random();
      std::memcpy(&value, &bits, sizeof value);
    }
    values.push_back(value);
  }
  return values;
}

// Writes `values` as runs of `run` fields through PutObservationFields and
// checks every field and the characters after it.
void CheckRuns(const std::vector<double>& values, int run, bool wide) {
  std::uint8_t pick[FieldSources::COUNT];
  // Field j prints value j.
  for (int j = 0; j < FieldSources::COUNT; ++j) pick[j] = static_cast<std::uint8_t>(j);
  // Room for a full group of FieldSources::COUNT fields plus the spill bytes, reused by every run.
  std::vector<char> text(FieldSources::COUNT * OBSERVATION_FIELD_CHARS + OBSERVATION_FIELDS_SPILL);
  // The values go in consecutive runs of run fields; the last run may be shorter.
  for (std::size_t first = 0; first < values.size(); first += static_cast<std::size_t>(run)) {
    FieldSources sources{};
    const int count = static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(run), values.size() - first));
    for (int j = 0; j < count; ++j) {
      sources.value[j] = values[first + static_cast<std::size_t>(j)];
      // The low byte, a digit 1 to 7 that changes from field to field, is expected at column 14.
      // The high byte 0x20, a space, is expected at column 15. A field written to the wrong place
      // or with the wrong trailer shows up.
      sources.after[j] = static_cast<std::uint16_t>(0x2000 | ('1' + j % 7));
    }
    char* end = PutObservationFields(text.data(), sources, pick, count, wide);
    // An ASSERT in this helper returns from the helper only, so the calling test goes on with its
    // next call after a failure.
    ASSERT_EQ(end - text.data(), count * OBSERVATION_FIELD_CHARS);
    for (int j = 0; j < count; ++j) {
      const char* field = text.data() + j * OBSERVATION_FIELD_CHARS;
      const double value = sources.value[j];
      ASSERT_EQ(std::string(field, 14), ExpectedValue(value))
          << "value " << std::hexfloat << value << " at " << j << " of " << count;
      ASSERT_EQ(field[14], static_cast<char>('1' + j % 7));
      ASSERT_EQ(field[15], ' ');
    }
  }
}

TEST(ObservationFields, EveryValueAsPrintfGivesItInRunsOfEveryLength) {
  const std::vector<double> edges = EdgeValues();
  const std::vector<double> random = RandomValues(100000);
  std::vector<bool> forms = {false};
  if (WideObservationFieldsAvailable()) forms.push_back(true);
  for (bool wide : forms) {
    SCOPED_TRACE(wide ? "eight at a time" : "one at a time");
    // Each edge value in every position of a group of eight.
    for (int run = 1; run <= FieldSources::COUNT; ++run) {
      std::vector<double> shifted = edges;
      for (int s = 0; s < 8; ++s) {
        CheckRuns(shifted, run, wide);
        // Prepending 1.5 moves every edge value one place on, so after eight passes each has stood
        // at each offset within a group of eight.
        shifted.insert(shifted.begin(), 1.5);
      }
    }
    CheckRuns(random, 16, wide);
    // 13 is not a multiple of eight, so runs end part way through a group.
    CheckRuns(random, 13, wide);
    // Whole groups of blanks (types a satellite does not have), then one
    // value among them.
    std::vector<double> blanks(32, 0.0);
    // NaN and -1e9 blank like the zeros, so all 32 fields are blank; 123.4565 at index 20 then
    // puts one printed field among them.
    blanks[3] = std::numeric_limits<double>::quiet_NaN();
    blanks[9] = -1e9;
    for (int run : {8, 13, 16}) CheckRuns(blanks, run, wide);
    blanks[20] = 123.4565;
    CheckRuns(blanks, 16, wide);
  }
}

// The two forms from a satellite entry: its values, signs, loss-of-lock
// digits (only the three defined bits) and blanks, taken in any order.
TEST(ObservationFields, BothFormsWriteAnEntryAlike) {
  // The wide form is compared with the portable one, so the test is skipped where it is absent.
  if (!WideObservationFieldsAvailable()) GTEST_SKIP() << "no AVX-512 on this processor";
  std::mt19937_64 random(815);
  const std::vector<double> edges = EdgeValues();
  std::uniform_int_distribution<std::size_t> edge(0, edges.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> source(0, FieldSources::COUNT - 1);
  // Buffers for up to 2 × COUNT fields, as count below runs that far.
  std::vector<char> portable(FieldSources::COUNT * 2 * OBSERVATION_FIELD_CHARS +
                             OBSERVATION_FIELDS_SPILL);
  std::vector<char> wide(portable.size());
  for (int trial = 0; trial < 20000; ++trial) {
    core::ObsEntry entry{};
    // Every fourth trial draws pseudoranges from the edge values and every third the phases; the
    // rest are smooth values up to about 2.1e7 and 1.1e8. Doppler is zero on every fifth trial. On
    // even trials the loss-of-lock bytes are any byte, so both forms meet bits beyond the three
    // defined ones.
    for (int f = 0; f < 3; ++f) {
      entry.p[f] = trial % 4 == 0 ? edges[edge(random)] : 2e7 + 1e6 * std::sin(trial + f);
      entry.l[f] = trial % 3 == 0 ? edges[edge(random)] : -1.1e8 * std::cos(trial * 0.7 + f);
      entry.d[f] = static_cast<float>(trial % 5 == 0 ? 0.0 : 3000 * std::sin(trial * 1.3 + f));
      entry.snr[f] = static_cast<std::uint8_t>(byte(random));
      entry.lli[f] = static_cast<std::uint8_t>(trial % 2 == 0 ? byte(random) : byte(random) % 3);
    }
    std::uint8_t pick[2 * FieldSources::COUNT];
    // Sources are drawn at random with repeats, so fields come in any order and one value may be
    // written more than once.
    for (std::uint8_t& p : pick) p = static_cast<std::uint8_t>(source(random));
    // count cycles through 1 to 2 × COUNT with the trial number.
    const int count = 1 + trial % (2 * FieldSources::COUNT);
    // Both buffers start as '#', and only the count fields written are compared.
    std::memset(portable.data(), '#', portable.size());
    std::memset(wide.data(), '#', wide.size());
    PutEntryFields(portable.data(), entry, pick, count, false);
    PutEntryFields(wide.data(), entry, pick, count, true);
    const std::size_t written = static_cast<std::size_t>(count) * OBSERVATION_FIELD_CHARS;
    ASSERT_EQ(std::string(wide.data(), written), std::string(portable.data(), written))
        << "trial " << trial;
  }
}

}  // namespace
}  // namespace morvex::rinex
