#pragma once
// The book as the pages see it: the file's lines, each followed by CR LF.
//
// A line runs up to the next CR, LF or NUL byte; after it one CR and then one LF are
// skipped. So CR LF, a lone CR and a lone LF each end one line, LF CR ends two, and a
// NUL byte ends the text. The joined text is produced on demand from the file's bytes,
// so a book is held in memory once.
#include <cstddef>
#include <string>
#include <string_view>

namespace folian {

class BookText {
 public:
  // `bytes` must outlive the BookText.
  explicit BookText(std::string_view bytes) noexcept;

  // The length of the whole joined text.
  std::size_t Length() const noexcept { return length_; }

  // Copies the next at most `max` characters of the joined text to `out`; returns how
  // many were copied, 0 at the end.
  std::size_t Read(char* out, std::size_t max) noexcept;

 private:
  std::string_view bytes_;  // up to the first NUL
  std::size_t pos_ = 0;     // next unread byte of `bytes_`
  std::size_t length_ = 0;
  std::string_view pendingEnd_;  // what is still to be delivered of a line's CR LF
};

// The whole joined text at once.
std::string JoinLines(std::string_view bytes);

}  // namespace folian
