/*
 * Checks, case by case, that the setting passed to CpuFeaturesWith can only clear the clmul and
 * avx512Fields flags that detection reports, so each expected value is built from the result for
 * nullptr.
 */
#include "core/cpu_features.h"

#include <gtest/gtest.h>

namespace morvex::core {
namespace {

// The setting only ever takes features away from what the processor offers.
TEST(CpuFeatures, TheSettingSwitchesFeaturesOffNeverOn) {
  // With nullptr no setting applies, which gives the detected flags that every row is compared
  // against.
  const CpuFeatures detected = CpuFeaturesWith(nullptr);
  struct Case {
    const char* setting;
    bool clmul;
    bool avx512Fields;
  };
  const Case cases[] = {
      {"", detected.clmul, detected.avx512Fields},
      {"none", false, false},
      {"-clmul", false, detected.avx512Fields},
      {"-avx512", detected.clmul, false},
      {"-avx512,-clmul", false, false},
      {"+avx512,clmul,turbo", detected.clmul, detected.avx512Fields},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    const CpuFeatures features = CpuFeaturesWith(c.setting);
    EXPECT_EQ(features.clmul, c.clmul);
    EXPECT_EQ(features.avx512Fields, c.avx512Fields);
  }
}

}  // namespace
}  // namespace morvex::core
