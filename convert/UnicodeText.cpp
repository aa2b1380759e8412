#include "UnicodeText.h"

#include <algorithm>
#include <cstring>

#include "BookText.h"
#include "ByteScan.h"
#include "Kernels.h"
#include "UnicodeTables.h"
#include "Utf16ToUtf8Reader.h"
#include "Utf8.h"
#include "Utf8Blocks.h"

namespace folian {
namespace {

constexpr std::size_t kPieceSize = 256 * 1024;

// The UTF-8 of every byte of a single-byte code page, ready to be stored four bytes at
// once: one to three bytes, then their count in the last.
using Utf8Map = std::array<std::array<char, 4>, 256>;

constexpr Utf8Map MakeUtf8Map(const std::array<char16_t, 128>& upper) {
  Utf8Map map{};
  for (unsigned b = 0; b < 256; ++b) {
    const char32_t c = b < 0x80 ? b : upper[b - 0x80];
    const utf8::Code code = utf8::Encode(c);  // one to three bytes: the tables hold no code point beyond U+FFFF
    map[b] = {code.bytes[0], code.bytes[1], code.bytes[2], static_cast<char>(code.size)};
  }
  return map;
}
// Each single-byte code page's map, by its row of kEncodings.
constexpr std::array<Utf8Map, kEncodingCount> kUtf8Maps = [] {
  std::array<Utf8Map, kEncodingCount> maps{};
  for (std::size_t row = 0; row < kEncodingCount; ++row)
    if (kEncodings[row].form == EncodingForm::SingleByte) maps[row] = MakeUtf8Map(*kEncodings[row].upper);
  return maps;
}();

using utf8::AnnouncedLength;
using utf8::IsContinuation;
using utf8::SequenceStartsWell;

// Passes the bytes of a UTF-8 book through, unchanged, after checking them: a byte order
// mark at the very start is dropped, the text ends after a NUL byte (what follows it is
// never looked at), and a sequence that breaks the rules, or that the end of the file
// cuts off, throws EMalformedUTF8 with its offset in the file. Hands out whole
// characters only; a read needs room for four bytes. Text known to be well-formed (a
// parser's) is only cut at whole characters and has its byte order mark dropped.
class Utf8Checker final : public ByteReader {
 public:
  Utf8Checker(ByteReader& source, Utf8Source form) noexcept
      : source_(source), wellFormed_(form == Utf8Source::WellFormed) {}

  void Rewind() override {
    source_.Rewind();
    carried_ = 0;
    offset_ = 0;
    ended_ = false;
  }

  std::size_t Read(char* buffer, std::size_t max) override {
    auto* out = reinterpret_cast<unsigned char*>(buffer);
    while (!ended_) {
      std::memcpy(out, carry_.data(), carried_);
      const std::size_t n = source_.Read(buffer + carried_, max - carried_);
      if (n == 0) {
        if (carried_ != 0) throw EMalformedUTF8(offset_);
        ended_ = true;
        break;
      }
      const std::size_t size = carried_ + n;
      carried_ = 0;
      const std::uint64_t start = offset_;
      std::size_t good = Check(out, size);
      offset_ += good;
      if (good < size && !ended_) {  // a character cut by the end of the read: kept for the next
        carried_ = size - good;
        std::memcpy(carry_.data(), out + good, carried_);
      }
      if (start == 0 && good >= 3 && std::memcmp(out, "\xEF\xBB\xBF", 3) == 0) {  // the byte order mark
        std::memmove(out, out + 3, good - 3);
        good -= 3;
      }
      if (good != 0) return good;
    }
    return 0;
  }

 private:
  // How many bytes of p[0..n) are whole, well-formed characters; stops after a NUL byte.
  std::size_t Check(const unsigned char* p, std::size_t n) {
    if (wellFormed_) return n - UnfinishedTail(p, n);
    std::size_t i = 0;
    while (i < n) {
      if (i > 0 && i + scan::kWidth <= n) {
        if (const std::size_t block = scan::TwoByteBlock(p + i, [](scan::Bytes16 v) { return v == 0; })) {
          i += block;
          continue;
        }
      }
      if (p[i] < 0x80) {
        if (p[i++] == 0) {
          ended_ = true;
          break;
        }
        continue;
      }
      if (utf8::StartsTwoByteCharacter(p + i, n - i)) {
        i += 2;
        continue;
      }
      const std::size_t available = n - i;
      // Check what is there even of a cut sequence, so that the offset of an error does not
      // depend on where the reads of the file end.
      if (!SequenceStartsWell(p + i, available)) throw EMalformedUTF8(offset_ + i);
      const std::size_t length = AnnouncedLength(p[i]);
      if (available < length) break;
      i += length;
    }
    return i;
  }

  // How many bytes at the end of well-formed p[0..n) start a character that ends after.
  static std::size_t UnfinishedTail(const unsigned char* p, std::size_t n) noexcept {
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, n); ++back) {
      const unsigned char b = p[n - back];
      if (!IsContinuation(b)) return b >= 0xC0 && AnnouncedLength(b) > back ? back : 0;
    }
    return 0;
  }

  ByteReader& source_;
  const bool wellFormed_;
  std::array<unsigned char, 4> carry_{};
  std::size_t carried_ = 0;
  std::uint64_t offset_ = 0;  // the file offset of the first byte not yet checked
  bool ended_ = false;
};

}  // namespace

const std::array<char16_t, 128>* UpperHalf(Encoding encoding) noexcept { return encoding.Row().upper; }

UnicodeText::UnicodeText(ByteReader& book, Encoding encoding, bool count, Utf8Source form)
    : upper_(UpperHalf(encoding)),
      map_(upper_ ? &kUtf8Maps[encoding.Index()] : nullptr),
      piece_(std::make_unique_for_overwrite<char[]>(kPieceSize)) {
  if (encoding.Row().form == EncodingForm::UTF16) utf16_ = std::make_unique<UTF16ToUTF8Reader>(book);
  bytes_ = utf16_ ? utf16_.get() : &book;
  if (!upper_) checker_ = std::make_unique<Utf8Checker>(*bytes_, utf16_ ? Utf8Source::File : form);
  input_ = checker_ ? checker_.get() : bytes_;
  if (count) Count();
  Rewind();
}

void UnicodeText::Count() {
  if (lengthKnown_) return;
  // One character is one byte of the book read as Windows-1251, which has the same line
  // ends, NUL and (for UTF-8) the same checks: so the length is that of its joined text.
  {
    const std::unique_ptr<ByteReader> decoded = upper_ ? nullptr : MakeDecodingReader(Encoding::UTF8, *bytes_);
    const BookText text(decoded ? *decoded : *bytes_);
    length_ = text.Length();
    endsAtZero_ = text.EndsAtZeroByte();
  }
  lengthKnown_ = true;
  Rewind();
}

UnicodeText::~UnicodeText() = default;

void UnicodeText::Rewind() {
  input_->Rewind();
  delivered_ = 0;
  allInCodePage_ = true;
  unread_ = {};
  ended_ = lfSwallowed_ = inLine_ = false;
  pendingBegin_ = pendingEnd_ = 0;
}

bool UnicodeText::FillPiece() {
  if (ended_) return false;
  const std::size_t n = input_->Read(piece_.get(), kPieceSize);
  unread_ = std::string_view(piece_.get(), n);
  ended_ = n == 0;
  return n != 0;
}

void UnicodeText::SetPending(std::string_view bytes) noexcept {
  std::memcpy(pending_.data(), bytes.data(), bytes.size());
  pendingBegin_ = 0;
  pendingEnd_ = bytes.size();
}

// Puts the UTF-8 of the characters of `run` (which holds no CR, LF or NUL) at `out`
// while whole characters fit before `end`, or with `asIs` its bytes as they are;
// returns the bytes of `run` taken.
std::size_t UnicodeText::TakeRun(std::string_view run, char*& out, char* end, bool asIs) const noexcept {
  if (!upper_ || asIs) {  // the bytes as they are
    std::size_t take = std::min(run.size(), static_cast<std::size_t>(end - out));
    if (!upper_ && take < run.size())  // not a character cut in two
      while (take > 0 && IsContinuation(static_cast<unsigned char>(run[take]))) --take;
    std::memcpy(out, run.data(), take);
    out += take;
    return take;
  }
  const Utf8Map& map = *map_;
  const auto* const first = reinterpret_cast<const unsigned char*>(run.data());
  const auto* const runEnd = first + run.size();
  const auto* p = first;
  auto* o = reinterpret_cast<unsigned char*>(out);
  auto* const oEnd = reinterpret_cast<unsigned char*>(end);
  // Windows-1251's letters and ASCII, most of a Russian book, go many at a time.
  const auto encodeLetters = upper_ == &kWindows1251Upper ? simd::Active().encodeLetters : nullptr;
  while (p < runEnd && oEnd - o >= 4) {
    if (encodeLetters) encodeLetters(p, runEnd, o, oEnd);
    // What the kernel left, a byte at a time: the character it stopped at, or the last
    // few, fewer than a block.
    const unsigned char* const stop =
        !encodeLetters || runEnd - p < static_cast<std::ptrdiff_t>(scan::kWidth) ? runEnd : p + 1;
    for (; p < stop && oEnd - o >= 4; ++p) {
      const auto& code = map[*p];
      std::memcpy(o, code.data(), 4);
      o += code[3];
    }
  }
  for (; p < runEnd; ++p) {
    const auto& code = map[*p];
    const auto size = static_cast<std::size_t>(code[3]);
    if (static_cast<std::size_t>(oEnd - o) < size) break;
    std::memcpy(o, code.data(), size);
    o += size;
  }
  out = reinterpret_cast<char*>(o);
  return static_cast<std::size_t>(p - first);
}

std::size_t UnicodeText::ToUtf8(std::string_view text, char* out) const noexcept {
  if (!upper_) return 0;
  char* o = out;
  TakeRun(text, o, out + 3 * text.size(), false);
  return static_cast<std::size_t>(o - out);
}

std::size_t UnicodeText::Read(char* out, std::size_t max) {
  const std::size_t n = ReadJoined(out, max);
  allInCodePage_ = allInCodePage_ && (inCodePage_ || !upper_);
  if (!lengthKnown_) delivered_ += upper_ ? n : scan::CountUtf8Characters(out, n);
  // The whole text read in UTF-8, or in its code page, a byte a character: its length.
  if (n == 0 && max != 0 && allInCodePage_ && !lengthKnown_) {
    length_ = delivered_;
    lengthKnown_ = true;
  }
  return n;
}

std::size_t UnicodeText::ReadJoined(char* out, std::size_t max) {
  char* o = out;
  char* const end = out + max;
  while (o < end) {
    if (pendingBegin_ < pendingEnd_) {
      *o++ = pending_[pendingBegin_++];
      continue;
    }
    if (unread_.empty() && !FillPiece()) {
      if (inLine_) {  // the last line had no line end of its own
        inLine_ = false;
        SetPending("\r\n");
        continue;
      }
      break;
    }
    const JoinStep step = JoinFront(unread_, lfSwallowed_, inLine_);
    if (step == JoinStep::ZeroByte) ended_ = endsAtZero_ = true;
    if (step == JoinStep::LineEnd) SetPending("\r\n");
    if (step != JoinStep::Text) continue;
    const char c = unread_.front();
    // A run of the text as it stands: lines that end in CR LF already, then what of the
    // next line comes before its line end.
    // Each byte gives at least one, so no more than the room left is looked at (and one
    // more, which a CR's LF may be).
    const std::size_t span = std::min(unread_.size(), static_cast<std::size_t>(end - o) + 1);
    std::size_t run = scan::CrLfRun(unread_.data(), span);
    run += scan::FindLineStop(unread_.data() + run, span - run);
    std::size_t taken = TakeRun(unread_.substr(0, run), o, end, inCodePage_);
    // A CR goes out with its LF, so that a read that ends between them leaves no lone CR
    // for the next to take as a line end of its own.
    if (taken > 0 && taken < run && unread_[taken - 1] == '\r') {
      --taken;
      --o;
    }
    inLine_ = taken == 0 || unread_[taken - 1] != '\n';
    unread_.remove_prefix(taken);
    if (taken == run) continue;
    if (o != out) break;
    // Not even one character fits: it goes out through the pending bytes.
    const auto lead = static_cast<unsigned char>(c);
    const std::size_t bytes = upper_ || lead < 0x80 ? 1 : AnnouncedLength(lead);
    char one[4];
    char* p = one;
    TakeRun(unread_.substr(0, bytes), p, one + sizeof one, inCodePage_);
    unread_.remove_prefix(bytes);
    SetPending(std::string_view(one, static_cast<std::size_t>(p - one)));
  }
  return static_cast<std::size_t>(o - out);
}

}  // namespace folian
