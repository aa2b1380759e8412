#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace folian {
namespace {

// The kernels that the processor allows, told from its CPUID leaves here rather than by
// the compiler's builtins that the dispatcher asks: SSSE3; AVX2 where the system also
// saves the AVX registers (OSXSAVE, and XCR0 holding the SSE and AVX state).
std::string KernelsTheProcessorAllows() {
  std::string names = "portable";
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSSE3)) return names;
  names += " SSSE3";
  if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return names;
  unsigned xcr0 = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(high) : "c"(0));
  if ((xcr0 & 6) == 6 && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2)) names += " AVX2";
#endif
  return names;
}

TEST(Kernels, TheProcessorsBestIsInUse) {
  std::string names;
  for (const simd::Kernels* kernels : simd::Available())
    names += (names.empty() ? "" : " ") + std::string(kernels->name);
  EXPECT_EQ(names, KernelsTheProcessorAllows());
  // Where the tests run on a processor model chosen for them (the native-i686 test
  // presets, each a model of qemu's), that model's.
  if (const char* expected = std::getenv("FOLIAN_EXPECTED_KERNELS")) {
    EXPECT_EQ(names, expected);
  }
  EXPECT_EQ(simd::Active().name, simd::Available().back()->name);
}

}  // namespace
}  // namespace folian
