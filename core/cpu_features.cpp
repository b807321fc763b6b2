/*
 * Works out which processor fast paths may run. Detected asks the x86 processor through compiler
 * builtins, and on other architectures every flag stays false. CpuFeaturesWith then clears what a
 * setting string names. UsableCpuFeatures caches that result for MORVEX_CPU_FEATURES in a
 * function-local static, so the environment is read only once.
 */
#include "core/cpu_features.h"

#include <cstdlib>
#include <string_view>

namespace morvex::core {

namespace {

CpuFeatures Detected() {
  CpuFeatures features;
#if defined(__x86_64__) || defined(__i386__)
  features.clmul = __builtin_cpu_supports("pclmul");
  // The flag is true only when all five AVX-512 subsets are present.
  features.avx512Fields = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                          __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vl") &&
                          __builtin_cpu_supports("avx512vbmi");
#endif
  return features;
}

}  // namespace

CpuFeatures CpuFeaturesWith(const char* setting) {
  CpuFeatures features = Detected();
  if (setting == nullptr) return features;
  // A comma-separated list of "-name" items, or "none". Unknown items are
  // ignored: the setting can only make things plainer, never wrong.
  std::string_view rest(setting);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    // Without a comma this was the last item, so rest becomes empty and the loop ends; "a,,b"
    // yields an empty item that matches nothing.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (item == "none") features = CpuFeatures{};
    if (item == "-clmul") features.clmul = false;
    if (item == "-avx512") features.avx512Fields = false;
  }
  return features;
}

const CpuFeatures& UsableCpuFeatures() {
  static const CpuFeatures features = CpuFeaturesWith(std::getenv("MORVEX_CPU_FEATURES"));
  return features;
}

}  // namespace morvex::core
