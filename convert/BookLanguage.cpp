#include "BookLanguage.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Utf8Check.h"

namespace folian {
namespace {

// The letters that set the Cyrillic languages apart.
constexpr char16_t kMarkerLetters[] = {u'ы', u'э', u'ё', u'ъ', u'і', u'ї', u'є', u'ґ', u'ў',
                                       u'ј', u'љ', u'њ', u'ђ', u'ћ', u'џ', u'ѓ', u'ќ', u'ѕ'};
constexpr std::size_t kMarkers = std::size(kMarkerLetters);

// Each language's share of the markers per thousand Cyrillic letters of running text, as
// counted in prose and in translated program messages, rounded.
struct Profile {
  std::string_view tag;
  std::array<double, kMarkers> perMille;
};
// clang-format off
constexpr Profile kProfiles[] = {
    //      ы   э   ё    ъ    і   ї  є   ґ    ў   ј   љ    њ   ђ   ћ   џ    ѓ  ќ  ѕ
    {"ru", {19,  3,  2, 0.4,  0,  0, 0,  0,   0,  0,  0,   0,  0,  0,  0,   0, 0, 0}},
    {"uk", { 0,  0,  0,   0, 52,  5, 5, 0.2,  0,  0,  0,   0,  0,  0,  0,   0, 0, 0}},
    {"be", {45, 15,  4,   0, 45,  0, 0,  0,  16,  0,  0,   0,  0,  0,  0,   0, 0, 0}},
    {"bg", { 0,  0,  0,  22,  0,  0, 0,  0,   0,  0,  0,   0,  0,  0,  0,   0, 0, 0}},
    {"sr", { 0,  0,  0,   0,  0,  0, 0,  0,   0, 30,  5,   9,  2,  6, 0.4,  0, 0, 0}},
    {"mk", { 0,  0,  0,   0,  0,  0, 0,  0,   0, 18, 0.5,  7,  0,  0, 0.5,  1, 2, 0.3}},
};
// clang-format on

// Fewer Cyrillic letters than this tell no language.
constexpr std::uint64_t kFewestLetters = 100;
// The nearest language wins when its distance is at most this share of the next one's.
constexpr double kClearlyNearer = 0.6;

constexpr std::string_view kRussian = "ru", kEnglish = "en", kUndetermined = "und";

struct Counts {
  std::uint64_t cyrillic = 0, latin = 0, other = 0;
  std::array<std::uint64_t, kMarkers> markers{};
};

// The small letter of a Cyrillic capital of U+0400-U+04FF, as far as the markers need.
char32_t CyrillicSmall(char32_t c) noexcept {
  if (c >= 0x400 && c < 0x410) return c + 0x50;
  if (c >= 0x410 && c < 0x430) return c + 0x20;
  if (c >= 0x460 && c < 0x500 && c % 2 == 0 && c != 0x4C0) return c + 1;  // capitals and small letters pair up
  return c;
}

void Count(char32_t c, Counts& counts) noexcept {
  if (c < 0x80) {
    counts.latin += (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  } else if (c >= 0xC0 && c < 0x250) {
    counts.latin += c != 0xD7 && c != 0xF7;  // not × and ÷
  } else if (c >= 0x400 && c < 0x530) {
    ++counts.cyrillic;
    const char32_t small = CyrillicSmall(c);
    for (std::size_t m = 0; m < kMarkers; ++m)
      if (small == kMarkerLetters[m]) ++counts.markers[m];
  } else if ((c >= 0x370 && c < 0x400) || (c >= 0x530 && c < 0x2000) || (c >= 0x3040 && c < 0xA000) ||
             (c >= 0xAC00 && c < 0xD7B0) || (c >= 0xF900 && c < 0xFB00) || c >= 0x20000) {
    ++counts.other;  // Greek, Armenian, Hebrew, Arabic, the scripts of India, kana, Han, Hangul and the like
  }
}

char32_t Decode(std::string_view sequence) noexcept {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  char32_t c = lead & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  return c;
}

std::string_view CyrillicLanguage(const Counts& counts) noexcept {
  if (counts.cyrillic < kFewestLetters) return kRussian;
  double best = std::numeric_limits<double>::infinity(), next = best;
  std::string_view nearest = kRussian;
  for (const Profile& profile : kProfiles) {
    // The difference of square roots weighs a rare letter's share as much as its count can
    // be trusted: a few of them decide between languages as much as a frequent letter's
    // large share does.
    double distance = 0;
    for (std::size_t m = 0; m < kMarkers; ++m) {
      const double share = 1000.0 * static_cast<double>(counts.markers[m]) / static_cast<double>(counts.cyrillic);
      const double difference = std::sqrt(share) - std::sqrt(profile.perMille[m]);
      distance += difference * difference;
    }
    if (distance < best) {
      next = best;
      best = distance;
      nearest = profile.tag;
    } else if (distance < next) {
      next = distance;
    }
  }
  return best <= kClearlyNearer * next ? nearest : kRussian;
}

}  // namespace

std::string_view GuessLanguage(std::string_view text) noexcept {
  Counts counts;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t size = WellFormedUtf8Length(text.substr(i));
    if (size == 0) {
      ++i;
      continue;
    }
    Count(Decode(text.substr(i, size)), counts);
    i += size;
  }
  if (counts.cyrillic == 0 && counts.latin == 0) return kUndetermined;
  if (counts.other > counts.cyrillic && counts.other > counts.latin) return kUndetermined;
  return counts.cyrillic >= counts.latin ? CyrillicLanguage(counts) : kEnglish;
}

std::string ReadSample(ByteReader& text, std::size_t max) {
  std::string sample(max, '\0');
  std::size_t size = 0;
  while (max - size >= 4) {  // room for any character, so that a UnicodeText cuts none
    const std::size_t n = text.Read(sample.data() + size, max - size);
    if (n == 0) break;
    size += n;
  }
  sample.resize(size);
  text.Rewind();
  return sample;
}

bool IsLanguageTag(std::string_view tag) noexcept {
  if (tag.empty() || tag.size() > 35) return false;
  std::size_t subtag = 0;  // characters of the subtag so far
  bool first = true;
  for (const char ch : tag) {
    if (ch == '-') {
      if (subtag == 0) return false;
      subtag = 0;
      first = false;
      continue;
    }
    const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    const bool digit = ch >= '0' && ch <= '9';
    if (!letter && !(digit && !first)) return false;
    if (++subtag > 8) return false;
  }
  return subtag != 0;
}

}  // namespace folian
