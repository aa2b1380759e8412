#pragma once
// The book's text in Unicode, for pages in UTF-8: the file's lines joined with CR LF
// after each, by the same rules as BookText (CR LF, a lone CR and a lone LF each end a
// line, LF CR ends two, a NUL byte ends the text), every character brought to UTF-8 by
// the standard mapping of the book's code page, or kept as it is in UTF-8 and UTF-16. It
// streams: one pass counts the characters (and checks UTF-8 and UTF-16), then the text
// is produced a piece at a time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ByteReader.h"
#include "Encodings.h"
#include "Utf8Check.h"  // WellFormedUtf8Length, for the XHTML pages

namespace folian {

// The characters of the bytes 0x80-0xFF of a single-byte code page by its standard
// mapping; Windows-1251's unassigned 0x98 is U+FFFD, the replacement character, so that
// every byte of the book stays one character. Null for UTF-8 and UTF-16.
const std::array<char16_t, 128>* UpperHalf(Encoding encoding) noexcept;

// Where the UTF-8 of a book comes from: its file, checked on the way, or a parser that
// gives well-formed UTF-8 only (a FictionBook's text through Expat), not checked again.
enum class Utf8Source { File, WellFormed };

class UnicodeText final : public ByteReader {
 public:
  // Reads `book` through once to count the characters of its joined text, and rewinds
  // it. UTF-8 is checked strictly on the way, as UTF8Reader does it, and a book that
  // breaks the rules throws EMalformedUTF8 with the offset of the first bad sequence;
  // UTF-16 is brought to UTF-8 first, by UTF16ToUTF8Reader, which throws
  // EMalformedUTF16. A byte order mark at the very start is dropped. `book` must outlive
  // the UnicodeText. With `count` false, the book is not read through first: its length
  // is known once its text has been read from the start to the end (a book in a
  // single-byte code page read in it, ReadInCodePage), or counted by Count.
  UnicodeText(ByteReader& book, Encoding encoding, bool count = true, Utf8Source form = Utf8Source::File);
  ~UnicodeText() override;
  UnicodeText(const UnicodeText&) = delete;
  UnicodeText& operator=(const UnicodeText&) = delete;

  // Characters (code points) of the whole joined text, each line end's CR and LF
  // counted as two.
  std::uint64_t Length() const noexcept { return length_; }
  bool LengthKnown() const noexcept { return lengthKnown_; }
  // Whether a zero byte ended the text before the book's end, as far as it was counted
  // or read.
  bool EndsAtZeroByte() const noexcept { return endsAtZero_; }
  // Counts the length where it is not known yet, and rewinds the text.
  void Count();

  // The next bytes of the joined text in UTF-8, at most `max`: whole characters when
  // `max` is at least 4; 0 only at the end of the text.
  std::size_t Read(char* out, std::size_t max) override;
  // Starts the text again from its beginning.
  void Rewind() override;

  // The single-byte code page the book is in (its characters of bytes 0x80-0xFF, as
  // UpperHalf gives them); null for UTF-8 and UTF-16.
  const std::array<char16_t, 128>* CodePage() const noexcept { return upper_; }
  // For a book in a code page, whether Read gives the joined text in that code page, a
  // byte a character, rather than in UTF-8: for a pass that only looks at the text.
  void ReadInCodePage(bool on) noexcept { inCodePage_ = on && upper_; }
  // The UTF-8 of `text`, joined text in that code page, put at `out`, which has room for
  // three bytes a character; the bytes put.
  std::size_t ToUtf8(std::string_view text, char* out) const noexcept;

 private:
  std::size_t ReadJoined(char* out, std::size_t max);
  bool FillPiece();
  std::size_t TakeRun(std::string_view run, char*& out, char* end, bool asIs) const noexcept;
  void SetPending(std::string_view bytes) noexcept;

  const std::array<char16_t, 128>* upper_;           // null for UTF-8 and UTF-16
  const std::array<std::array<char, 4>, 256>* map_;  // the UTF-8 of its bytes (UnicodeText.cpp); null so too
  std::unique_ptr<ByteReader> utf16_;                // UTF-16 only: the book in UTF-8
  std::unique_ptr<ByteReader> checker_;              // UTF-8 and UTF-16: checks the UTF-8 on its way
  ByteReader* bytes_ = nullptr;                      // the book's bytes in UTF-8, or in its code page
  ByteReader* input_ = nullptr;                      // those, or the checker over them
  std::uint64_t length_ = 0;
  bool lengthKnown_ = false;
  bool endsAtZero_ = false;
  std::uint64_t delivered_ = 0;  // characters read since the start, while the length is not known
  bool allInCodePage_ = true;    // every read since the start was in UTF-8 or in the code page
  std::unique_ptr<char[]> piece_;
  std::string_view unread_;        // what of the last piece is still to be used
  bool ended_ = false;             // the NUL byte or the end has been met
  bool lfSwallowed_ = false;       // an LF right here ends the line that a CR ended
  bool inLine_ = false;            // a line has begun and not ended
  bool inCodePage_ = false;        // Read gives the code page's bytes
  std::array<char, 4> pending_{};  // a line end, or a character that did not fit
  std::size_t pendingBegin_ = 0, pendingEnd_ = 0;
};

}  // namespace folian
