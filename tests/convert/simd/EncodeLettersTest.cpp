#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Kernels.h"
#include "UnicodeText.h"

namespace folian {
namespace {

// UTF-8 of Windows-1251 bytes by the code page's standard mapping.
std::string Utf8Of(std::string_view bytes) {
  const auto& upper = *UpperHalf(Encoding::Windows1251);
  std::string s;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    const char32_t c = b < 0x80 ? b : upper[b - 0x80];
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return s;
}

bool LetterOrAscii(unsigned char b) { return b < 0x80 || b >= 0xC0; }

TEST(EncodeLetters, EveryWayEncodesWhatItTakesAndStopsOnlyWhereItMay) {
  // Text of letters, blanks and ASCII with now and then another byte (Ё, «, —, 0x98),
  // at every place of a block, into more and less room.
  std::uint32_t seed = 7;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  const unsigned char others[] = {0x80, 0x85, 0x97, 0x98, 0xA8, 0xAB, 0xB8, 0xBB, 0xBF};
  for (int round = 0; round < 4000; ++round) {
    std::string text(1 + next(120), '\0');
    for (char& ch : text) {
      const std::uint32_t kind = next(100);
      ch = static_cast<char>(kind < 75   ? 0xC0 + next(64)
                             : kind < 90 ? ' '
                             : kind < 97 ? 0x21 + next(0x5E)
                                         : others[next(sizeof others)]);
    }
    const std::size_t room = 2 + next(300);
    for (const simd::Kernels* kernels : simd::Available()) {
      std::string out(room, '\0');
      const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
      const unsigned char* in = begin;
      auto* o = reinterpret_cast<unsigned char*>(out.data());
      kernels->encodeLetters(in, begin + text.size(), o, o + room);
      const auto taken = static_cast<std::size_t>(in - begin);
      const auto made = static_cast<std::size_t>(o - reinterpret_cast<unsigned char*>(out.data()));
      const std::string_view took = std::string_view(text).substr(0, taken);
      ASSERT_EQ(out.substr(0, made), Utf8Of(took)) << kernels->name << " " << round;
      for (const char ch : took) ASSERT_TRUE(LetterOrAscii(static_cast<unsigned char>(ch))) << kernels->name;
      if (taken == text.size()) continue;
      const auto stoppedAt = static_cast<unsigned char>(text[taken]);
      const std::size_t left = room - made;
      if (kernels == simd::Available().front()) {
        // A character at a time: only another byte, or no room for a letter, stops it.
        ASSERT_TRUE(!LetterOrAscii(stoppedAt) || left < 2) << round;
      } else {
        // Blocks of sixteen, the last of them up to another byte: only another byte,
        // less than a block left, or no room for a block of letters.
        ASSERT_TRUE(!LetterOrAscii(stoppedAt) || text.size() - taken < 16 || left < 32)
            << kernels->name << " " << round;
      }
    }
  }
}

}  // namespace
}  // namespace folian
