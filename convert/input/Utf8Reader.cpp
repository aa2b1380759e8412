#include "Utf8Reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "ByteScan.h"
#include "Encodings.h"
#include "Kernels.h"
#include "PageText.h"
#include "Russiancodetables.h"
#include "UnicodeTables.h"
#include "Utf8Check.h"

namespace folian {
namespace {

// The bytes of the code points U+0080-U+07FF (two-byte sequences) and U+2000-U+25FF
// (where Windows-1251's three-byte punctuation and KOI8-R's signs and box drawing lie);
// "?" for the rest.
struct ReverseMaps {
  std::array<unsigned char, 0x800> twoBytes{};
  std::array<unsigned char, 0x600> signs{};
};
constexpr char32_t kSignsFrom = 0x2000;

constexpr ReverseMaps MakeWindows1251Maps() {
  ReverseMaps maps;
  maps.twoBytes.fill('?');
  maps.signs.fill('?');
  for (unsigned i = 0; i < 128; ++i) {
    const char16_t c = kWindows1251Upper[i];
    if (c >= 0x80 && c < 0x800) maps.twoBytes[c] = static_cast<unsigned char>(0x80 + i);
    if (c >= kSignsFrom && c < kSignsFrom + maps.signs.size())
      maps.signs[c - kSignsFrom] = static_cast<unsigned char>(0x80 + i);
  }
  return maps;
}
constexpr ReverseMaps kWindows1251Maps = MakeWindows1251Maps();

const ReverseMaps& WmlPageMaps() {
  static const ReverseMaps maps = [] {
    ReverseMaps made;
    for (char32_t c = 0; c < made.twoBytes.size(); ++c) made.twoBytes[c] = WmlPageByte(c);
    for (char32_t c = 0; c < made.signs.size(); ++c) made.signs[c] = WmlPageByte(kSignsFrom + c);
    return made;
  }();
  return maps;
}

const ReverseMaps& MapsOf(UTF8Reader::Output output) {
  return output == UTF8Reader::Output::WmlPage ? WmlPageMaps() : kWindows1251Maps;
}

using utf8::AnnouncedLength;
using utf8::IsContinuation;

// Decodes the runs of ASCII and of the letters А-я that a Russian book is mostly made
// of, many bytes at a time where the processor allows it (simd::Kernels::decodeLetters).
bool DecodeBlocks(const unsigned char*& p, const unsigned char* end, unsigned char*& o,
                  unsigned char* outEnd) noexcept {
  return simd::Active().decodeLetters(p, end, o, outEnd);
}

}  // namespace

UTF8Reader::UTF8Reader(ByteReader& source, Output output) : source_(source), output_(output) {}

UTF8Reader::UTF8Reader(std::unique_ptr<ByteReader> slice, std::uint64_t offset, Output output)
    : ownSource_(std::move(slice)), source_(*ownSource_), output_(output), startOffset_(offset), in_(offset) {}

std::vector<std::unique_ptr<ByteReader>> UTF8Reader::Parts(std::size_t count, std::uint64_t smallest) {
  std::vector<std::unique_ptr<ByteReader>> parts;
  const std::optional<std::uint64_t> size = source_.Size();
  if (!size || count < 2 || *size < smallest) return parts;
  std::vector<std::uint64_t> cuts{0};
  for (std::uint64_t k = 1; k < count; ++k) {
    // Past the continuation bytes at the share's end: a character starts within four
    // bytes, or the book is malformed there, which a pass in one piece reports.
    std::uint64_t cut = *size * k / count;
    char near[4];
    const std::size_t got = source_.Slice(cut, std::min(cut + 4, *size))->Read(near, sizeof near);
    std::size_t skip = 0;
    while (skip < got && IsContinuation(static_cast<unsigned char>(near[skip]))) ++skip;
    if (skip == sizeof near || cut + skip <= cuts.back()) return {};
    cuts.push_back(cut + skip);
  }
  cuts.push_back(*size);
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k)
    parts.push_back(std::unique_ptr<ByteReader>(new UTF8Reader(source_.Slice(cuts[k], cuts[k + 1]), cuts[k], output_)));
  return parts;
}

namespace {

// Where the whole characters of p[0..end) end: before a sequence that the end cuts off.
const unsigned char* WholeCharactersEnd(const unsigned char* p, const unsigned char* end) noexcept {
  for (std::ptrdiff_t back = 1; back <= 3 && back <= end - p; ++back) {
    const unsigned char b = end[-back];
    if (b < 0x80) break;
    if (b >= 0xC0) return static_cast<std::ptrdiff_t>(AnnouncedLength(b)) > back ? end - back : end;
  }
  return end;
}

// The offset of the first sequence of p[0..n) that breaks the rules or is cut off at n.
std::size_t FirstMalformed(const unsigned char* p, std::size_t n) noexcept {
  std::size_t i = 0;
  while (i < n) {
    const std::size_t length = WellFormedUtf8Length(std::string_view(reinterpret_cast<const char*>(p + i), n - i));
    if (length == 0) return i;
    i += length;
  }
  return n;
}

}  // namespace

std::optional<scan::TextTally> UTF8Reader::CountText() {
  scan::TextTally tally;
  unsigned char last = '\n';
  while (in_.Refill(source_)) {
    // The whole characters read so far, up to a NUL byte; a character cut by the end
    // of the read stays for the next.
    const unsigned char* p = in_.bytes.get();
    const unsigned char* const end = p + in_.end;
    const auto* nul = static_cast<const unsigned char*>(std::memchr(p, 0, in_.end));
    const unsigned char* const stop = nul ? nul : WholeCharactersEnd(p, end);
    if (in_.offset == 0 && stop - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
      p += 3;  // the byte order mark is not text
    const auto n = static_cast<std::size_t>(stop - p);
    utf8::RunCount run;
    if (!utf8::CheckAndCount(p, n, last, run))
      throw EMalformedUTF8(in_.offset + static_cast<std::uint64_t>(p - in_.bytes.get()) + FirstMalformed(p, n));
    const std::uint64_t characters = n - run.continuations;
    if (tally.bytes == 0 && characters > 0) tally.first = p[0];
    tally.bytes += characters;
    tally.ends.crs += run.ends.crs;
    tally.ends.lfs += run.ends.lfs;
    tally.ends.pairs += run.ends.pairs;
    if (n > 0) last = stop[-1];
    tally.multiByte |= run.continuations > 0;
    in_.begin = static_cast<std::size_t>(stop - in_.bytes.get());
    if (nul) {
      tally.ended = textEnded_ = true;
      break;
    }
  }
  if (!tally.ended && in_.begin != in_.end) throw EMalformedUTF8(in_.offset + in_.begin);
  tally.last = last;
  return tally;
}

void UTF8Reader::Rewind() {
  source_.Rewind();
  in_.Restart(startOffset_);
  textEnded_ = false;
}

std::size_t UTF8Reader::Read(char* buffer, std::size_t max) {
  auto* out = reinterpret_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < max && !textEnded_) {
    done += Decode(out + done, max - done);
    if (done == max || textEnded_) break;
    // What is left in the buffer is less than the next character needs.
    if (!in_.Refill(source_)) {
      if (in_.begin != in_.end) throw EMalformedUTF8(in_.offset + in_.begin);
      break;
    }
  }
  return done;
}

// Decodes from the buffer until `max` characters are out, the NUL byte is delivered, or
// the next character is not wholly in the buffer. Runs of ASCII and of the letters А-я
// go sixteen bytes at a time (DecodeBlocks); each character that those cannot take goes
// on its own here, with every rule checked.
std::size_t UTF8Reader::Decode(unsigned char* out, std::size_t max) {
  const unsigned char* const start = in_.bytes.get();
  const unsigned char* p = start + in_.begin;
  const unsigned char* const end = start + in_.end;
  unsigned char* o = out;
  unsigned char* const outEnd = out + max;
  auto offset = [&](const unsigned char* at) { return in_.offset + static_cast<std::uint64_t>(at - start); };
  const ReverseMaps& maps = MapsOf(output_);

  while (o < outEnd && p < end) {
    unsigned char* const blocks = o;
    sawMultiByte_ |= DecodeBlocks(p, end, o, outEnd);
    // The blocks give Windows-1251; on a WML page its letters are WinToKOI's.
    if (output_ == Output::WmlPage)
      RecodeInPlace(kWinToKOI, reinterpret_cast<char*>(blocks), static_cast<std::size_t>(o - blocks));
    if (o == outEnd || p == end) break;

    // Then one character with every rule checked: what stopped the blocks.
    const unsigned char lead = *p;
    if (lead < 0x80) {
      *o++ = lead;
      ++p;
      if (lead == 0) {
        textEnded_ = true;
        break;
      }
      continue;
    }
    const std::size_t available = static_cast<std::size_t>(end - p);
    if (!utf8::SequenceStartsWell(p, available)) throw EMalformedUTF8(offset(p));
    const std::size_t length = AnnouncedLength(lead);
    if (available < length) break;

    sawMultiByte_ = true;
    if (length == 2) {
      *o++ = maps.twoBytes[((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu)];
    } else if (length == 3) {
      const unsigned code = ((lead & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
      if (code != 0xFEFF || offset(p) != 0)  // the byte order mark is not text
        *o++ = code >= kSignsFrom && code < kSignsFrom + maps.signs.size() ? maps.signs[code - kSignsFrom] : '?';
    } else {
      *o++ = '?';  // beyond the Basic Multilingual Plane: nothing of Windows-1251 or KOI8-R
    }
    p += length;
  }
  in_.begin = static_cast<std::size_t>(p - start);
  return static_cast<std::size_t>(o - out);
}

}  // namespace folian
