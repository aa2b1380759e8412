#include "Encodings.h"

#include <algorithm>
#include <array>

#include "PageText.h"
#include "RecodingReader.h"
#include "Utf16Reader.h"
#include "Utf8Reader.h"

namespace folian {
namespace {

constexpr bool IsLowerName(std::string_view name) {
  return name != "auto" && std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Every row has its names and help, a name of its own, and --from names of its own in
// small letters (--from takes them in any case). (That a single-byte code page has its
// characters and no other row has, the tests check: GCC's UndefinedBehaviorSanitizer
// makes a pointer's test for null no constant expression.)
constexpr bool RowsAreWhole() {
  for (std::size_t row = 0; row < kEncodingCount; ++row) {
    const EncodingRow& r = kEncodings[row];
    if (r.name.empty() || r.fromName.empty() || r.otherName.empty() || r.help.empty()) return false;
    if (!IsLowerName(r.fromName) || !IsLowerName(r.otherName) || r.fromName == r.otherName) return false;
    for (std::size_t other = 0; other < row; ++other) {
      const EncodingRow& o = kEncodings[other];
      if (o.name == r.name) return false;
      for (const std::string_view a : {r.fromName, r.otherName})
        if (a == o.fromName || a == o.otherName) return false;
    }
  }
  return true;
}
static_assert(RowsAreWhole(), "a row of kEncodings lacks a name or its help line, or shares a name");

char32_t CharacterOf(const UpperHalfTable& upper, unsigned b) noexcept { return b < 0x80 ? b : upper[b - 0x80]; }

// The Windows-1251 byte of each character of a single-byte code page, "?" for one that
// Windows-1251 lacks.
ByteMap WindowsBytesOf(const UpperHalfTable& upper) {
  ByteMap map{};
  for (unsigned b = 0; b < 256; ++b) {
    const int windows1251 = ByteOf(kWindows1251Upper, CharacterOf(upper, b));
    map[b] = static_cast<unsigned char>(windows1251 >= 0 ? windows1251 : '?');
  }
  return map;
}

// Each single-byte code page's bytes in Windows-1251: by the window's code tables where
// they have it, else by its characters.
const ByteMap& WindowsBytes(Encoding encoding) {
  static const std::array<ByteMap, kEncodingCount> maps = [] {
    std::array<ByteMap, kEncodingCount> all{};
    for (const Encoding e : AllEncodings())
      if (const EncodingRow& row = e.Row(); row.upper)
        all[e.Index()] = row.windowsTable ? *row.windowsTable : WindowsBytesOf(*row.upper);
    return all;
  }();
  return maps[encoding.Index()];
}

// Each single-byte code page's map to the KOI8-R of WML pages.
const ByteMap& WmlPageMap(Encoding encoding) {
  static const std::array<ByteMap, kEncodingCount> maps = [] {
    std::array<ByteMap, kEncodingCount> all{};
    for (const Encoding e : AllEncodings()) {
      const EncodingRow& row = e.Row();
      if (!row.upper) continue;
      for (unsigned b = 0; b < 256; ++b) {
        const char32_t c = CharacterOf(*row.upper, b);
        all[e.Index()][b] = ByteOf(kWindows1251Upper, c) >= 0 ? kWinToKOI[WindowsBytes(e)[b]] : WmlPageByte(c);
      }
    }
    return all;
  }();
  return maps[encoding.Index()];
}

}  // namespace

std::unique_ptr<ByteReader> MakeDecodingReader(Encoding encoding, ByteReader& source) {
  switch (encoding.Row().form) {
    case EncodingForm::SingleByte:
      if (encoding == Encoding::Windows1251) return nullptr;
      return std::make_unique<RecodingReader>(source, WindowsBytes(encoding));
    case EncodingForm::UTF8: return std::make_unique<UTF8Reader>(source);
    case EncodingForm::UTF16: return std::make_unique<UTF16Reader>(source);
  }
  return nullptr;
}

WmlText MakeWmlText(Encoding encoding, ByteReader& source) {
  switch (encoding.Row().form) {
    case EncodingForm::SingleByte:
      return {nullptr, encoding == Encoding::Windows1251 ? &kWinToKOI : &WmlPageMap(encoding)};
    case EncodingForm::UTF8: return {std::make_unique<UTF8Reader>(source, UTF8Reader::Output::WmlPage), nullptr};
    case EncodingForm::UTF16: return {std::make_unique<UTF16Reader>(source, UTF8Reader::Output::WmlPage), nullptr};
  }
  return {nullptr, &kWinToKOI};
}

}  // namespace folian
