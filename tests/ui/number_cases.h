// What a field that takes a number accepts: one table for every such field of
// the desktop program (Options, the antenna height and the antenna list).
// Values by hand; "refused" means the prompt "Please enter a number." and the
// dialog stays open.
#pragma once

#include <optional>
#include <vector>

namespace morvex::ui::testing {

struct TypedNumberCase {
  const char* typed;
  std::optional<double> value;  // std::nullopt: refused
};

inline const std::vector<TypedNumberCase>& TypedNumberCases() {
  static const std::vector<TypedNumberCase> cases = {
      {"1.523", 1.523},
      {"1,523", 1.523},  // the decimal comma of many keyboards
      {" -0,5 ", -0.5},
      {"+2", 2.0},
      {",25", 0.25},
      {"3.", 3.0},
      {"1,5e2", 150.0},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"1,000.5", std::nullopt},  // two separators: thousands are not written
      {"1.2.3", std::nullopt},
      {"1,2,3", std::nullopt},
      {"1 523", std::nullopt},
      {"1.5m", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"0x10", std::nullopt},
      {"--1", std::nullopt},
      {"1e", std::nullopt},
  };
  return cases;
}

}  // namespace morvex::ui::testing
