#pragma once
// The ways of each kernel, one namespace per instruction set; see Kernels.h for what
// each does. The dispatcher (Kernels.cpp) gathers them.
#include <cstddef>

#include "Target.h"
#include "Utf8Check.h"

namespace folian::simd {

namespace portable {
bool CheckAndCount(const unsigned char* p, std::size_t n, unsigned char before, utf8::RunCount& count) noexcept;
bool DecodeLetters(const unsigned char*& in, const unsigned char* end, unsigned char*& out,
                   unsigned char* outEnd) noexcept;
void EncodeLetters(const unsigned char*& in, const unsigned char* end, unsigned char*& out,
                   unsigned char* outEnd) noexcept;
}  // namespace portable

#if FOLIAN_X86
namespace ssse3 {
bool CheckAndCount(const unsigned char* p, std::size_t n, unsigned char before, utf8::RunCount& count) noexcept;
bool DecodeLetters(const unsigned char*& in, const unsigned char* end, unsigned char*& out,
                   unsigned char* outEnd) noexcept;
void EncodeLetters(const unsigned char*& in, const unsigned char* end, unsigned char*& out,
                   unsigned char* outEnd) noexcept;
}  // namespace ssse3

namespace avx2 {
bool CheckAndCount(const unsigned char* p, std::size_t n, unsigned char before, utf8::RunCount& count) noexcept;
}  // namespace avx2
#endif

}  // namespace folian::simd
