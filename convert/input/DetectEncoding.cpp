#include "DetectEncoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "CodePageGuess.h"
#include "SourceBuffer.h"
#include "Utf8Check.h"
#include "Utf8Reader.h"

namespace folian {
namespace {

using utf8::AnnouncedLength;

// Whether the first bytes of a book look like UTF-16 without a byte order mark: at
// least four zero bytes, and at most a tenth as many at even places as at odd ones, or
// the other way round (which leaves the other places nine tenths non-zero). Latin
// letters, digits, blanks and punctuation have a zero high byte in UTF-16, and Cyrillic
// text has blanks between its words; a single-byte book has no zero byte before its end,
// and a run of them after its end falls on both. Nullopt when the book does not look
// so; else whether it looks big-endian (the zero bytes at even places).
std::optional<bool> LooksLikeUTF16WithoutMark(const unsigned char* head, std::size_t size) noexcept {
  std::size_t even = 0, odd = 0;
  for (std::size_t i = 0; i < size; ++i)
    if (head[i] == 0) ++(i % 2 == 0 ? even : odd);
  const std::size_t most = std::max(even, odd), fewest = std::min(even, odd);
  if (most < 4 || fewest * 10 > most) return std::nullopt;
  return even > odd;
}

// The script of a UTF-16 unit beyond ASCII, for telling text from bytes of another
// encoding read in pairs: kNeutral for signs that any script's text holds (punctuation,
// arrows, mathematics, frames, dingbats, surrogates), kForeign for what no book's text holds (private
// use, the compatibility and presentation forms from U+F900, control characters), else
// a number that only the units of one script share.
constexpr int kNeutral = -1, kForeign = -2;
int ScriptOf(char16_t u) noexcept {
  if (u < 0x20 || (u >= 0x7F && u < 0xA0))
    return u == '\t' || u == '\n' || u == '\r' || u == '\f' ? kNeutral : kForeign;
  if (u < 0xC0 || u == 0xD7 || u == 0xF7) return kNeutral;                        // Latin-1's signs
  if (u < 0x250) return 0;                                                        // Latin
  if (u >= 0x2000 && u < 0x27C0 && (u < 0x2300 || u >= 0x2500)) return kNeutral;  // punctuation, signs, frames
  if (u >= 0x3000 && u < 0xA000) return 0x30;                                     // CJK
  if (u >= 0xAC00 && u < 0xD800) return 0xAC;                                     // Hangul
  if (u >= 0xD800 && u < 0xE000) return kNeutral;                                 // surrogates
  if (u >= 0xE000) return u >= 0xFF00 ? kNeutral : kForeign;
  return u >> 7;
}

// Whether the `size` bytes after a UTF-16 byte order mark read as text in that byte
// order: at most a tenth of their units foreign (ScriptOf), and nine tenths of the
// letters beyond ASCII of one script. A book in a single-byte code page whose first two
// bytes happen to be a mark ("яю" in Windows-1251, "■" and a no-break space in CP866)
// reads as a jumble of private use, CJK and Hangul instead.
bool ReadsAsUTF16(const unsigned char* p, std::size_t size, bool bigEndian) noexcept {
  std::array<int, 0x200> scripts{};
  int units = 0, foreign = 0, letters = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const auto u = static_cast<char16_t>(bigEndian ? p[i] << 8 | p[i + 1] : p[i] | p[i + 1] << 8);
    ++units;
    const int script = ScriptOf(u);
    if (script == kForeign) ++foreign;
    if (script < 0) continue;
    ++letters;
    ++scripts[static_cast<std::size_t>(script)];
  }
  const int most = *std::max_element(scripts.begin(), scripts.end());
  return foreign * 10 <= units && most * 10 >= letters * 9;
}

// How many non-ASCII characters of a book that is not wholly well-formed UTF-8 are
// counted to tell whether it is mostly UTF-8: enough to stand for any book, few enough
// to be counted in a moment.
constexpr std::uint64_t kNonAsciiCounted = 1 << 16;

// What a book that is not wholly well-formed UTF-8 holds up to its NUL byte: over its
// first kNonAsciiCounted non-ASCII characters, the well-formed multi-byte sequences (by
// the script of the character each stands for, ScriptOf) and the bytes that start none;
// and its first high bytes, for their letters.
struct MixedBook {
  std::uint64_t wellFormed = 0;
  std::uint64_t malformed = 0;
  std::uint64_t neutral = 0;  // signs of any script, and characters beyond U+FFFF
  std::array<std::uint64_t, 0x200> scripts{};
  HighByteSample sample;

  void AddSequence(const unsigned char* p, std::size_t length) noexcept {
    ++wellFormed;
    const auto code = static_cast<char16_t>(length == 2 ? (p[0] & 0x1F) << 6 | (p[1] & 0x3F)
                                                        : (p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
    const int script = length > 3 ? kNeutral : ScriptOf(code);
    if (script == kNeutral) ++neutral;
    if (script >= 0) ++scripts[static_cast<std::size_t>(script)];
  }
  // Whether the book is UTF-8: its sequences stand for the letters of one script and
  // signs (a single-byte book makes a few by chance, of CJK, Hangul, Yi and the like, all
  // mixed). A wholly well-formed book needs half of them so; another twice as many as
  // the bytes that break the rules and the sequences of other scripts together, and, of
  // few non-ASCII characters, every one well-formed.
  bool IsUtf8() const noexcept {
    constexpr std::uint64_t kFew = 32;
    const std::uint64_t plausible = *std::max_element(scripts.begin(), scripts.end()) + neutral;
    if (malformed == 0) return wellFormed > 0 && 2 * plausible >= wellFormed;
    const std::uint64_t against = malformed + (wellFormed - plausible);
    return plausible > 0 && plausible >= 2 * against && wellFormed + malformed >= kFew;
  }
};

MixedBook CountMixedBook(ByteReader& book) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  MixedBook found;
  auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kSourceBufferSize);
  std::size_t kept = 0;  // the start of a sequence that the last read cut, at buffer[0]
  bool textEnded = false;
  while (!textEnded && found.wellFormed + found.malformed < kNonAsciiCounted) {
    unsigned char* const p = buffer.get();
    const std::size_t n = book.Read(reinterpret_cast<char*>(p) + kept, kSourceBufferSize - kept);
    const bool fileEnded = n == 0;
    std::size_t end = kept + n;
    if (const auto* nul = static_cast<const unsigned char*>(std::memchr(p + kept, 0, n))) {
      end = static_cast<std::size_t>(nul - p);
      textEnded = true;
    }
    const bool last = textEnded || fileEnded;
    std::size_t i = 0;
    while (i < end) {
      if (p[i] < 0x80) {  // ASCII, eight bytes at a time while it runs on
        std::uint64_t word;
        while (end - i >= sizeof word && (std::memcpy(&word, p + i, sizeof word), (word & kHighBits) == 0))
          i += sizeof word;
        while (i < end && p[i] < 0x80) ++i;
        continue;
      }
      const std::size_t available = end - i;
      // A sequence that the read cut is completed by the next one.
      if (!last && available < AnnouncedLength(p[i]) && utf8::SequenceStartsWell(p + i, available)) break;
      const std::size_t length =
          WellFormedUtf8Length(std::string_view(reinterpret_cast<const char*>(p + i), available));
      if (length > 1) {
        found.AddSequence(p + i, length);
        i += length;
      } else {
        ++found.malformed;
        ++i;
      }
    }
    found.sample.Add(std::string_view(reinterpret_cast<const char*>(p), i));
    kept = end - i;
    std::memmove(p, p + i, kept);
    if (last) break;
  }
  return found;
}

}  // namespace

bool MayHoldZeroBytes(std::string_view head) noexcept {
  using namespace std::string_view_literals;
  if (head.starts_with("\xFF\xFE"sv) || head.starts_with("\xFE\xFF"sv) || head.starts_with("\0\0\xFE\xFF"sv))
    return true;
  return LooksLikeUTF16WithoutMark(reinterpret_cast<const unsigned char*>(head.data()),
                                   std::min<std::size_t>(head.size(), 512))
      .has_value();
}

namespace {

// What the book's first bytes decide: a byte order mark (UTF-8, or UTF-16 where what
// follows reads as text in it), or a refusal (UTF-32, UTF-16 without a mark); nullopt
// where they decide nothing.
std::optional<DetectedEncoding> DecideByHead(ByteReader& book) {
  // A byte order mark decides at once, and zero bytes at every other place of the first
  // bytes tell UTF-16 without one.
  unsigned char head[512];
  std::size_t got = 0;
  for (std::size_t n = 1; got < sizeof head && n != 0; got += n)
    n = book.Read(reinterpret_cast<char*>(head) + got, sizeof head - got);
  book.Rewind();
  auto startsWith = [&](std::string_view mark) {
    return got >= mark.size() && std::memcmp(head, mark.data(), mark.size()) == 0;
  };
  using namespace std::string_view_literals;
  // Before UTF-16's marks, which the little-endian one of UTF-32 starts with.
  if (startsWith("\xFF\xFE\0\0"sv) || startsWith("\0\0\xFE\xFF"sv))
    throw EUnreadableEncoding("The book is UTF-32, which is not read: save it as UTF-8 or UTF-16");
  // A mark is trusted where what follows it reads as text; an odd last byte does not
  // count against it (the book then fails as malformed UTF-16, by its offset).
  if ((startsWith("\xFF\xFE"sv) || startsWith("\xFE\xFF"sv)) && ReadsAsUTF16(head + 2, got - 2, head[0] == 0xFE))
    return DetectedEncoding{Encoding::UTF16, {}};
  if (startsWith("\xEF\xBB\xBF"sv)) return DetectedEncoding{Encoding::UTF8, {}};
  if (const std::optional<bool> bigEndian = LooksLikeUTF16WithoutMark(head, got)) {
    if (*bigEndian)
      throw EUnreadableEncoding(
          "The book looks like big-endian UTF-16 without a byte order mark, which is not read: save it with the "
          "mark");
    throw EUnreadableEncoding("The book looks like UTF-16 without a byte order mark: --from utf-16 reads it");
  }
  return std::nullopt;
}

// Whether the book is well-formed UTF-8 up to its first NUL byte, and holds any
// character of more than one byte; nullopt where it is not well-formed. Checked in parts
// at once where it is large, without decoding it where the processor allows it.
std::optional<bool> WellFormedUtf8HasMultiByte(ByteReader& book) {
  UTF8Reader probe(book);
  const std::vector<std::unique_ptr<ByteReader>> parts = probe.Parts(2, kReadInPartsFrom);
  std::vector<ByteReader*> readers{&probe};
  if (!parts.empty()) readers = {parts[0].get(), parts[1].get()};
  std::vector<std::optional<scan::TextTally>> tallies(readers.size());
  const std::vector<std::exception_ptr> failures =
      ReadPartsAtOnce(readers.size(), [&](std::size_t k) { tallies[k] = readers[k]->CountText(); });
  try {
    bool any = false;
    for (std::size_t k = 0; k < readers.size(); ++k) {  // in order: nothing after a NUL counts
      if (failures[k]) std::rethrow_exception(failures[k]);
      if (!tallies[k]) {  // no quicker way than decoding the whole
        probe.Rewind();
        auto scratch = std::make_unique_for_overwrite<char[]>(kSourceBufferSize);
        while (probe.Read(scratch.get(), kSourceBufferSize) != 0) {
        }
        return probe.SawMultiByteCharacter();
      }
      any |= tallies[k]->multiByte;
      if (tallies[k]->ended) break;
    }
    return any;
  } catch (const EMalformedUTF8&) {  // any other failure stops the run
    return std::nullopt;
  }
}

}  // namespace

DetectedEncoding DetectEncoding(ByteReader& book) {
  if (const std::optional<DetectedEncoding> decided = DecideByHead(book)) return *decided;
  // Else the book is checked as UTF-8 up to its first NUL byte.
  const std::optional<bool> multiByte = WellFormedUtf8HasMultiByte(book);
  book.Rewind();
  if (multiByte && !*multiByte) return {Encoding::Windows1251, {}};

  // Mostly UTF-8 (or wholly, but for sequences of one script), or a single-byte code
  // page whose letters happen to make such sequences.
  const MixedBook mixed = CountMixedBook(book);
  book.Rewind();
  if (mixed.IsUtf8()) return {Encoding::UTF8, {}};
  const CodePageVerdict verdict = JudgeCodePage(mixed.sample.Bytes());
  return {verdict.encoding, verdict.guess};
}

}  // namespace folian
