#include "Kernels.h"

#include <array>
#include <atomic>

#include "Implementations.h"

namespace folian::simd {
namespace {

constexpr Kernels kPortable = {"portable", &portable::CheckAndCount, &portable::DecodeLetters,
                               &portable::EncodeLetters};
#if FOLIAN_X86
constexpr Kernels kSsse3 = {"SSSE3", &ssse3::CheckAndCount, &ssse3::DecodeLetters, &ssse3::EncodeLetters};
// AVX2 has a way of its own for the check only; the decoding and encoding keep SSSE3's.
constexpr Kernels kAvx2 = {"AVX2", &avx2::CheckAndCount, &ssse3::DecodeLetters, &ssse3::EncodeLetters};
#endif

// The kernels that this processor runs, the best last: the one place where the
// processor is asked what it has.
struct Choice {
  std::array<const Kernels*, 3> kernels{&kPortable};
  std::size_t count = 1;
};

Choice Choose() noexcept {
  Choice choice;
#if FOLIAN_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("ssse3")) {
    choice.kernels[choice.count++] = &kSsse3;
    if (__builtin_cpu_supports("avx2")) choice.kernels[choice.count++] = &kAvx2;
  }
#endif
  return choice;
}

// Null until a kernel is first wanted or UseKernels puts some in use.
std::atomic<const Kernels*> inUse{nullptr};

}  // namespace

std::span<const Kernels* const> Available() noexcept {
  static const Choice kChoice = Choose();
  return {kChoice.kernels.data(), kChoice.count};
}

const Kernels& Active() noexcept {
  const Kernels* kernels = inUse.load(std::memory_order_relaxed);
  if (!kernels) {
    const Kernels* best = Available().back();
    kernels = inUse.compare_exchange_strong(kernels, best, std::memory_order_relaxed) ? best : kernels;
  }
  return *kernels;
}

void UseKernels(const Kernels& kernels) noexcept { inUse.store(&kernels, std::memory_order_relaxed); }

}  // namespace folian::simd
