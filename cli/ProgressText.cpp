#include "ProgressText.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace folian::cli {

int PercentDone(const Progress& progress) {
  const long long books = std::max(progress.books, 1);
  // A book whose pages are not counted yet is not begun; one of no pages is done.
  const long long pages = std::max(progress.pages, 1);
  const long long position = progress.pages > 0 ? std::clamp(progress.position, 0, progress.pages) : 0;
  const long long done = std::clamp<long long>(progress.book, 0, books) * pages + position;
  return static_cast<int>(std::min<long long>(done * 100 / (books * pages), 100));
}

namespace {

// "45% book 2/3, 123/456 pages": the share done, and the counts that are known.
std::string Counts(const Progress& progress, int percent) {
  std::string text = std::to_string(percent) + "%";
  if (progress.books > 1) text += " book " + std::to_string(progress.book + 1) + "/" + std::to_string(progress.books);
  if (progress.pages > 0) {
    text += progress.books > 1 ? ", " : " ";
    text += std::to_string(progress.position) + "/" + std::to_string(progress.pages) + " pages";
  }
  return text;
}

}  // namespace

std::string ProgressText(const Progress& progress, int columns) {
  constexpr std::size_t kLongestBar = 40, kShortestBar = 10;
  const std::size_t room = columns > 0 ? static_cast<std::size_t>(columns) - 1 : 79;
  const int percent = PercentDone(progress);
  const std::string text = Counts(progress, percent);
  // What fits is judged by the widest the text grows to in this book (its last page, of
  // the last book), so that the line keeps its layout as the counts grow.
  Progress last = progress;
  last.book = last.books - 1;
  last.position = last.pages;
  const std::size_t widest = std::max(Counts(last, 100).size(), text.size());
  if (room >= widest + 3 + kShortestBar) {  // "[" bar "] " text
    const std::size_t bar = std::min(kLongestBar, room - widest - 3);
    const std::size_t filled = bar * static_cast<std::size_t>(percent) / 100;
    return "[" + std::string(filled, '#') + std::string(bar - filled, '.') + "] " + text;
  }
  if (room >= widest) return text;
  if (room >= std::string_view("100%").size()) return std::to_string(percent) + "%";
  return {};
}

}  // namespace folian::cli
