#include "Encodings.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "ByteScan.h"
#include "CodePageGuess.h"
#include "Kernels.h"
#include "UnicodeTables.h"
#include "Utf8Check.h"

namespace folian {
namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

// Windows-1251 bytes of the code points U+0080-U+07FF (two-byte sequences) and
// U+2000-U+21FF (where its three-byte punctuation lies); "?" for the rest.
struct ReverseMaps {
  std::array<unsigned char, 0x800> twoBytes{};
  std::array<unsigned char, 0x200> punctuation{};
};

constexpr ReverseMaps MakeReverseMaps() {
  ReverseMaps maps;
  maps.twoBytes.fill('?');
  maps.punctuation.fill('?');
  for (unsigned i = 0; i < 128; ++i) {
    const char16_t c = kWindows1251Upper[i];
    if (c >= 0x80 && c < 0x800) maps.twoBytes[c] = static_cast<unsigned char>(0x80 + i);
    if (c >= 0x2000 && c < 0x2200) maps.punctuation[c - 0x2000] = static_cast<unsigned char>(0x80 + i);
  }
  return maps;
}
constexpr ReverseMaps kReverse = MakeReverseMaps();

using utf8::AnnouncedLength;
using utf8::IsContinuation;

// Decodes the runs of ASCII and of the letters А-я that a Russian book is mostly made
// of, many bytes at a time where the processor allows it (simd::Kernels::decodeLetters).
bool DecodeBlocks(const unsigned char*& p, const unsigned char* end, unsigned char*& o,
                  unsigned char* outEnd) noexcept {
  return simd::Active().decodeLetters(p, end, o, outEnd);
}

}  // namespace

std::string_view EncodingName(Encoding encoding) noexcept {
  switch (encoding) {
    case Encoding::CP866: return "CP866";
    case Encoding::KOI8R: return "KOI8-R";
    case Encoding::UTF8: return "UTF-8";
    case Encoding::UTF16: return "UTF-16";
    case Encoding::Windows1251: break;
  }
  return "Windows-1251";
}

std::size_t RecodingReader::Read(char* buffer, std::size_t max) {
  const std::size_t n = source_.Read(buffer, max);
  RecodeInPlace(map_, buffer, n);
  return n;
}

UTF8Reader::UTF8Reader(ByteReader& source)
    : source_(source), buffer_(std::make_unique_for_overwrite<unsigned char[]>(kBufferSize)) {}

UTF8Reader::UTF8Reader(std::unique_ptr<ByteReader> slice, std::uint64_t offset)
    : ownSource_(std::move(slice)),
      source_(*ownSource_),
      startOffset_(offset),
      buffer_(std::make_unique_for_overwrite<unsigned char[]>(kBufferSize)),
      bufferOffset_(offset) {}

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
    parts.push_back(std::unique_ptr<ByteReader>(new UTF8Reader(source_.Slice(cuts[k], cuts[k + 1]), cuts[k])));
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
  while (Refill()) {
    // The whole characters read so far, up to a NUL byte; a character cut by the end
    // of the read stays for the next.
    const unsigned char* p = buffer_.get();
    const unsigned char* const end = p + end_;
    const auto* nul = static_cast<const unsigned char*>(std::memchr(p, 0, end_));
    const unsigned char* const stop = nul ? nul : WholeCharactersEnd(p, end);
    if (bufferOffset_ == 0 && stop - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
      p += 3;  // the byte order mark is not text
    const auto n = static_cast<std::size_t>(stop - p);
    utf8::RunCount run;
    if (!utf8::CheckAndCount(p, n, last, run))
      throw EMalformedUTF8(bufferOffset_ + static_cast<std::uint64_t>(p - buffer_.get()) + FirstMalformed(p, n));
    const std::uint64_t characters = n - run.continuations;
    if (tally.bytes == 0 && characters > 0) tally.first = p[0];
    tally.bytes += characters;
    tally.ends.crs += run.ends.crs;
    tally.ends.lfs += run.ends.lfs;
    tally.ends.pairs += run.ends.pairs;
    if (n > 0) last = stop[-1];
    tally.multiByte |= run.continuations > 0;
    begin_ = static_cast<std::size_t>(stop - buffer_.get());
    if (nul) {
      tally.ended = textEnded_ = true;
      break;
    }
  }
  if (!tally.ended && begin_ != end_) throw EMalformedUTF8(bufferOffset_ + begin_);
  tally.last = last;
  return tally;
}

void UTF8Reader::Rewind() {
  source_.Rewind();
  begin_ = end_ = 0;
  bufferOffset_ = startOffset_;
  textEnded_ = false;
}

bool UTF8Reader::Refill() {
  // A character cut by the end of the last piece moves to the front and is completed.
  const std::size_t kept = end_ - begin_;
  std::memmove(buffer_.get(), buffer_.get() + begin_, kept);
  bufferOffset_ += begin_;
  begin_ = 0;
  end_ = kept;
  const std::size_t n = source_.Read(reinterpret_cast<char*>(buffer_.get()) + kept, kBufferSize - kept);
  end_ += n;
  return n != 0;
}

std::size_t UTF8Reader::Read(char* buffer, std::size_t max) {
  auto* out = reinterpret_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < max && !textEnded_) {
    done += Decode(out + done, max - done);
    if (done == max || textEnded_) break;
    // What is left in the buffer is less than the next character needs.
    if (!Refill()) {
      if (begin_ != end_) throw EMalformedUTF8(bufferOffset_ + begin_);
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
  const unsigned char* const start = buffer_.get();
  const unsigned char* p = start + begin_;
  const unsigned char* const end = start + end_;
  unsigned char* o = out;
  unsigned char* const outEnd = out + max;
  auto offset = [&](const unsigned char* at) { return bufferOffset_ + static_cast<std::uint64_t>(at - start); };

  while (o < outEnd && p < end) {
    sawMultiByte_ |= DecodeBlocks(p, end, o, outEnd);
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
      *o++ = kReverse.twoBytes[((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu)];
    } else if (length == 3) {
      const unsigned code = ((lead & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
      if (code != 0xFEFF || offset(p) != 0)  // the byte order mark is not text
        *o++ = code >= 0x2000 && code < 0x2200 ? kReverse.punctuation[code - 0x2000] : '?';
    } else {
      *o++ = '?';  // beyond the Basic Multilingual Plane: nothing of Windows-1251
    }
    p += length;
  }
  begin_ = static_cast<std::size_t>(p - start);
  return static_cast<std::size_t>(o - out);
}

UTF16ToUTF8Reader::UTF16ToUTF8Reader(ByteReader& source)
    : source_(source), buffer_(std::make_unique_for_overwrite<unsigned char[]>(kBufferSize)) {}

void UTF16ToUTF8Reader::Rewind() {
  source_.Rewind();
  begin_ = end_ = 0;
  bufferOffset_ = 0;
  bigEndian_ = textEnded_ = false;
  pendingBegin_ = pendingEnd_ = 0;
}

bool UTF16ToUTF8Reader::Refill() {
  // A unit cut by the end of the last piece, or a high surrogate whose pair is still to
  // come, moves to the front and is completed.
  const std::size_t kept = end_ - begin_;
  std::memmove(buffer_.get(), buffer_.get() + begin_, kept);
  bufferOffset_ += begin_;
  begin_ = 0;
  end_ = kept;
  const std::size_t n = source_.Read(reinterpret_cast<char*>(buffer_.get()) + kept, kBufferSize - kept);
  end_ += n;
  return n != 0;
}

std::size_t UTF16ToUTF8Reader::Read(char* buffer, std::size_t max) {
  auto* const out = reinterpret_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  // The rest of a character that the last read had no room for.
  while (done < max && pendingBegin_ < pendingEnd_) out[done++] = pending_[pendingBegin_++];
  while (done < max && !textEnded_) {
    const unsigned char* const start = buffer_.get();
    const unsigned char* p = start + begin_;
    const unsigned char* const end = start + end_;
    auto offset = [&](const unsigned char* at) { return bufferOffset_ + static_cast<std::uint64_t>(at - start); };
    // FE FF at the start is the big-endian mark; anything else is read little-endian,
    // FF FE (the little-endian mark) among it.
    if (offset(p) == 0 && end - p >= 2) bigEndian_ = p[0] == 0xFE && p[1] == 0xFF;
    const unsigned high = bigEndian_ ? 0 : 1;
    auto unit = [high](const unsigned char* at) { return static_cast<char32_t>((at[high] << 8) | at[1 - high]); };
    bool full = false;
    while (end - p >= 2) {
      char32_t c = unit(p);
      std::size_t units = 1;
      if (c >= 0xD800 && c < 0xE000) {
        if (c >= 0xDC00) throw EMalformedUTF16(offset(p));  // a low surrogate with no high one before it
        if (end - p < 4) break;                             // its pair is in the next piece, or missing
        const char32_t low = unit(p + 2);
        if (low < 0xDC00 || low >= 0xE000) throw EMalformedUTF16(offset(p));
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        units = 2;
      }
      std::array<unsigned char, 4> code;
      std::size_t size;
      if (c < 0x80) {
        code = {static_cast<unsigned char>(c)};
        size = 1;
      } else if (c < 0x800) {
        code = {static_cast<unsigned char>(0xC0 | (c >> 6)), static_cast<unsigned char>(0x80 | (c & 0x3F))};
        size = 2;
      } else if (c < 0x10000) {
        code = {static_cast<unsigned char>(0xE0 | (c >> 12)), static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)),
                static_cast<unsigned char>(0x80 | (c & 0x3F))};
        size = 3;
      } else {
        code = {static_cast<unsigned char>(0xF0 | (c >> 18)), static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F)),
                static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)), static_cast<unsigned char>(0x80 | (c & 0x3F))};
        size = 4;
      }
      if (size > max - done) {
        if (done != 0) {  // whole characters only, while the read has room for one
          full = true;
          break;
        }
        // Not even one character fits: the rest of it goes out with the next read.
        std::memcpy(pending_.data(), code.data(), size);
        pendingBegin_ = max;
        pendingEnd_ = size;
        std::memcpy(out, code.data(), max);
        done = max;
      } else {
        std::memcpy(out + done, code.data(), size);
        done += size;
      }
      p += 2 * units;
      if (c == 0) {  // the end of the book's text
        textEnded_ = true;
        break;
      }
      if (done == max) break;
    }
    begin_ = static_cast<std::size_t>(p - start);
    if (full || textEnded_ || done == max) break;
    // What is left in the buffer is less than the next character needs.
    if (!Refill()) {
      if (begin_ != end_) throw EMalformedUTF16(bufferOffset_ + begin_);  // an odd byte, or a lone high surrogate
      textEnded_ = true;
    }
  }
  return done;
}

namespace {

// A UTF-16 book brought to Windows-1251: its UTF-8 through a UTF8Reader, which maps the
// characters, marks those that Windows-1251 lacks and drops the byte order mark, as it
// does for a UTF-8 book. The errors are UTF16ToUTF8Reader's, at the file's offsets.
class UTF16Reader final : public ByteReader {
 public:
  explicit UTF16Reader(ByteReader& source) : utf8_(source), windows1251_(utf8_) {}
  std::size_t Read(char* buffer, std::size_t max) override { return windows1251_.Read(buffer, max); }
  void Rewind() override { windows1251_.Rewind(); }
  std::optional<scan::TextTally> CountText() override { return windows1251_.CountText(); }

 private:
  UTF16ToUTF8Reader utf8_;
  UTF8Reader windows1251_;
};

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

}  // namespace

namespace {

// How many non-ASCII characters of a book that is not wholly well-formed UTF-8 are
// counted to tell whether it is mostly UTF-8: enough to stand for any book, few enough
// to be counted in a moment.
constexpr std::uint64_t kNonAsciiCounted = 1 << 16;

// What a book that is not wholly well-formed UTF-8 holds up to its NUL byte: over its
// first kNonAsciiCounted non-ASCII characters, the well-formed multi-byte sequences and
// the bytes that start none; and its first high bytes, for their letters.
struct MixedBook {
  std::uint64_t wellFormed = 0;
  std::uint64_t malformed = 0;
  HighByteSample sample;
};

MixedBook CountMixedBook(ByteReader& book) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  MixedBook found;
  auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kBufferSize);
  std::size_t kept = 0;  // the start of a sequence that the last read cut, at buffer[0]
  bool textEnded = false;
  while (!textEnded && found.wellFormed + found.malformed < kNonAsciiCounted) {
    unsigned char* const p = buffer.get();
    const std::size_t n = book.Read(reinterpret_cast<char*>(p) + kept, kBufferSize - kept);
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
        ++found.wellFormed;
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

DetectedEncoding DetectEncoding(ByteReader& book) {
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
  if (startsWith("\xFF\xFE"sv) || startsWith("\xFE\xFF"sv)) return {Encoding::UTF16, {}};
  if (startsWith("\xEF\xBB\xBF"sv)) return {Encoding::UTF8, {}};
  if (const std::optional<bool> bigEndian = LooksLikeUTF16WithoutMark(head, got)) {
    if (*bigEndian)
      throw EUnreadableEncoding(
          "The book looks like big-endian UTF-16 without a byte order mark, which is not read: save it with the "
          "mark");
    throw EUnreadableEncoding("The book looks like UTF-16 without a byte order mark: --from utf-16 reads it");
  }

  // Else the book is checked as UTF-8 up to its first NUL byte, in parts at once where it
  // is large, without decoding it where the processor allows it.
  std::optional<bool> multiByte;  // nullopt: not well-formed
  {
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
          auto scratch = std::make_unique_for_overwrite<char[]>(kBufferSize);
          while (probe.Read(scratch.get(), kBufferSize) != 0) {
          }
          any = probe.SawMultiByteCharacter();
          break;
        }
        any |= tallies[k]->multiByte;
        if (tallies[k]->ended) break;
      }
      multiByte = any;
    } catch (const EMalformedUTF8&) {  // any other failure stops the run
    }
  }
  book.Rewind();
  if (multiByte) return {*multiByte ? Encoding::UTF8 : Encoding::Windows1251, {}};

  // Not wholly UTF-8: mostly UTF-8 all the same, or a single-byte code page.
  const MixedBook mixed = CountMixedBook(book);
  book.Rewind();
  if (mixed.wellFormed > 0 && mixed.wellFormed >= 2 * mixed.malformed) return {Encoding::UTF8, {}};
  const CodePageVerdict verdict = JudgeCodePage(mixed.sample.Bytes());
  return {verdict.encoding, verdict.guess};
}

std::unique_ptr<ByteReader> MakeDecodingReader(Encoding encoding, ByteReader& source) {
  switch (encoding) {
    case Encoding::CP866: return std::make_unique<RecodingReader>(source, kDOSToWin);
    case Encoding::KOI8R: return std::make_unique<RecodingReader>(source, kKOIToWin);
    case Encoding::UTF8: return std::make_unique<UTF8Reader>(source);
    case Encoding::UTF16: return std::make_unique<UTF16Reader>(source);
    case Encoding::Windows1251: break;
  }
  return nullptr;
}

}  // namespace folian
