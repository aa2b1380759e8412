#pragma once
// The book as the pages see it: the file's lines, each followed by CR LF.
//
// A line runs up to the next CR, LF or NUL byte; after it one CR and then one LF are
// skipped. So CR LF, a lone CR and a lone LF each end one line, LF CR ends two, and a
// NUL byte ends the text. The joined text is produced on demand while the bytes are
// read in pieces, so a book of any size takes little memory: one pass finds its length
// (the page count must be known before the first page), a second produces the text.
// The first pass is split between two threads where the reader can be read in parts
// (a file, not a pipe) and the book is large enough for that to pay.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ByteReader.h"
#include "ByteScan.h"

namespace folian {

// What the byte at the front of a text being joined asks for; the same for every kind of
// book, once its bytes are in UTF-8 or a code page.
enum class JoinStep {
  Text,       // text: the run from here goes out as it is
  LfDropped,  // an LF right after the CR that ended its line, dropped
  ZeroByte,   // a NUL byte: the text ends here
  LineEnd,    // a CR or an LF, dropped: the line's CR LF goes out
};
// Takes the byte at the front of `unread` (not empty) where it is an LF dropped or a line
// end, and all of `unread` at a NUL byte. `lfSwallowed`: the line before ended in CR, so
// an LF here adds nothing; `inLine`: a line has begun and not ended.
constexpr JoinStep JoinFront(std::string_view& unread, bool& lfSwallowed, bool& inLine) noexcept {
  const char c = unread.front();
  if (lfSwallowed) {
    lfSwallowed = false;
    if (c == '\n') {
      unread.remove_prefix(1);
      return JoinStep::LfDropped;
    }
  }
  if (c == '\0') {
    unread = {};
    return JoinStep::ZeroByte;
  }
  if (c == '\r' || c == '\n') {
    unread.remove_prefix(1);
    lfSwallowed = c == '\r';
    inLine = false;
    return JoinStep::LineEnd;
  }
  return JoinStep::Text;
}

class BookText final : public ByteReader {
 public:
  // Reads the whole book once to find its length; `reader` must outlive the BookText.
  // Books of at least `splitFrom` bytes are read in two parts at once where they can be.
  // `bookName` names the book in EBookChanged.
  explicit BookText(ByteReader& reader, std::uint64_t splitFrom = kSplitFrom, std::string bookName = {});
  static constexpr std::uint64_t kSplitFrom = kReadInPartsFrom;

  // The length of the whole joined text.
  std::uint64_t Length() const noexcept { return length_; }
  // Whether a zero byte ended the text before the book's end.
  bool EndsAtZeroByte() const noexcept { return endsAtZero_; }

  // Copies the next at most `max` characters of the joined text to `out`; fewer only at
  // the end of the text, 0 after it. A text that ends before Length() (a zero byte
  // written into the book, or its end cut, since it was first read) throws EBookChanged.
  std::size_t Read(char* out, std::size_t max) override;
  // Starts the joined text again from its first character.
  void Rewind() override;

 private:
  using Tally = scan::TextTally;
  static Tally CountPart(ByteReader& reader, char* piece);
  Tally CountParts(std::vector<std::unique_ptr<ByteReader>>& parts);
  bool FillPiece();

  ByteReader& reader_;
  std::string bookName_;
  std::uint64_t length_ = 0;
  bool endsAtZero_ = false;
  std::uint64_t delivered_ = 0;    // characters given since the text's start
  std::unique_ptr<char[]> piece_;  // the bytes read last
  std::string_view unread_;        // what of them is still to be used
  bool lfSwallowed_ = false;       // an LF right here ends the line that a CR ended
  bool inLine_ = false;            // a line has begun and not ended
  std::string_view pendingEnd_;    // what is still to be delivered of a line's CR LF
  bool ended_ = false;             // the NUL byte or the end has been met
};

}  // namespace folian
