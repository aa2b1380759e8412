#pragma once
// Byte-wise recoding between the three Russian code pages: code page 866 (DOS),
// KOI8-R (KOI) and Windows-1251 (Win). Bytes 0x00-0x7F are ASCII in all three and
// are never changed; every conversion keeps the text's length.
#include <array>
#include <cstddef>
#include <string>
#include <utility>

namespace folian {

// A 256-entry byte map; entries 0x00-0x7F are the identity.
using ByteMap = std::array<unsigned char, 256>;

// The full maps behind the six conversions, for the hot path (see RecodeInPlace).
extern const ByteMap kDOSToKOI;
extern const ByteMap kDOSToWin;
extern const ByteMap kWinToDOS;
extern const ByteMap kWinToKOI;
extern const ByteMap kKOIToDOS;
extern const ByteMap kKOIToWin;

// Recodes `size` bytes from `from` into `to` (which may be `from`) with `map`.
void Recode(const ByteMap& map, const char* from, char* to, std::size_t size) noexcept;
inline void RecodeInPlace(const ByteMap& map, char* text, std::size_t size) noexcept { Recode(map, text, text, size); }

// Each returns a recoded copy; the argument is never changed.
std::string DOSToKOI(std::string text);
std::string DOSToWin(std::string text);
std::string WinToDOS(std::string text);
std::string WinToKOI(std::string text);
std::string KOIToDOS(std::string text);
std::string KOIToWin(std::string text);

}  // namespace folian
