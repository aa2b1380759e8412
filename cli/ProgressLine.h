#pragma once
// The one progress line of the command line, on stderr.
#include <algorithm>
#include <cstddef>
#include <string>

#include "Console.h"

namespace folian::cli {

// The one progress line on stderr, drawn only when stderr is a terminal: pages done of
// the total, and in a batch which book of how many.
class ProgressLine {
 public:
  explicit ProgressLine(int books) : books_(books) {}

  void StartBook(int index) {
    book_ = index;
    max_ = position_ = 0;
  }
  void SetMax(int max) { max_ = max; }
  void SetPosition(int position) { position_ = position; }

  // Redraws when the bar's filled part (or the book) changes.
  void Draw() {
    if (!show_ || (books_ == 1 && max_ <= 0)) return;
    constexpr int kWidth = 40;
    const long long done = static_cast<long long>(book_) * std::max(max_, 1) + (max_ > 0 ? position_ : 0);
    const int filled = static_cast<int>(done * kWidth / (static_cast<long long>(books_) * std::max(max_, 1)));
    const long long key = (static_cast<long long>(book_) * 100 + filled) * 2 + (position_ == max_);
    if (key == drawn_) return;
    drawn_ = key;
    std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kWidth - filled), '.') + "] ";
    if (books_ > 1) line += "book " + std::to_string(book_ + 1) + "/" + std::to_string(books_) + ", ";
    line += std::to_string(position_) + "/" + std::to_string(max_) + " pages";
    Write(Stream::Err, line);
    lineWidth_ = line.size() - 1;
  }
  // Takes the line away; blanks rather than an escape sequence, which old consoles print.
  void Clear() {
    if (drawn_ >= 0) {
      std::string blanks(lineWidth_ + 2, ' ');
      blanks.front() = blanks.back() = '\r';
      Write(Stream::Err, blanks);
    }
    drawn_ = -1;
  }
  // Leaves the line as it stands and goes on below it.
  void EndLine() {
    if (drawn_ >= 0) Write(Stream::Err, "\n");
    drawn_ = -1;
  }
  // A message of its own: the progress line makes way and comes back with the next page.
  void Say(Stream stream, const std::string& text) {
    Clear();
    Write(stream, text);
  }

 private:
  const int books_;
  const bool show_ = IsTerminal(Stream::Err);
  int book_ = 0;
  int max_ = 0;
  int position_ = 0;
  std::size_t lineWidth_ = 0;  // characters of the line drawn last
  long long drawn_ = -1;       // what the line shows now; -1 when none is drawn
};

}  // namespace folian::cli
