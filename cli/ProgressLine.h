#pragma once
// The one progress line of the command line, on stderr.
#include <algorithm>
#include <cstddef>
#include <string>

#include "Console.h"
#include "ProgressText.h"
#include "StopNote.h"

namespace folian::cli {

// The one progress line on stderr, drawn only when stderr is a terminal and as wide as
// the terminal is when it is drawn (ProgressText): the share done, pages done of the
// total, and in a batch which book of how many.
class ProgressLine {
 public:
  explicit ProgressLine(int books) { progress_.books = books; }

  void StartBook(int index) {
    progress_.book = index;
    progress_.pages = progress_.position = 0;
  }
  void SetMax(int max) { progress_.pages = max; }
  void SetPosition(int position) { progress_.position = position; }

  // Redraws when the share done, the book, the terminal's width or the last page's
  // coming changes.
  void Draw() {
    if (!show_ || (progress_.books == 1 && progress_.pages <= 0)) return;
    const int columns = std::clamp(TerminalColumns(), 0, 4095);
    const long long key =
        ((static_cast<long long>(progress_.book) * 101 + PercentDone(progress_)) * 4096 + columns) * 2 +
        (progress_.position == progress_.pages);
    if (key == drawn_) return;
    drawn_ = key;
    const std::string text = ProgressText(progress_, columns);
    // Blanks over what is left of a longer line, as far as the terminal is wide now.
    const std::size_t room = columns > 0 ? static_cast<std::size_t>(columns) - 1 : 79;
    const std::size_t width = std::max(text.size(), std::min(lineWidth_, room));
    Write(Stream::Err, "\r" + text + std::string(width - text.size(), ' '));
    lineWidth_ = width;
    SetProgressLineShown(true);
  }
  // Takes the line away; blanks rather than an escape sequence, which old consoles print.
  void Clear() {
    if (drawn_ >= 0) {
      std::string blanks(lineWidth_ + 2, ' ');
      blanks.front() = blanks.back() = '\r';
      Write(Stream::Err, blanks);
    }
    Forget();
  }
  // Leaves the line as it stands and goes on below it.
  void EndLine() {
    if (drawn_ >= 0) Write(Stream::Err, "\n");
    Forget();
  }
  // A message of its own: the progress line makes way and comes back with the next page.
  void Say(Stream stream, const std::string& text) {
    Clear();
    Write(stream, text);
  }

 private:
  void Forget() {
    drawn_ = -1;
    lineWidth_ = 0;
    SetProgressLineShown(false);
  }

  Progress progress_;
  const bool show_ = IsTerminal(Stream::Err);
  std::size_t lineWidth_ = 0;  // characters of the line drawn last, its blanks included
  long long drawn_ = -1;       // what the line shows now; -1 when none is drawn
};

}  // namespace folian::cli
