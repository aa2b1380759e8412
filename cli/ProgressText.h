#pragma once
// The text of the command line's progress line, apart from the terminal that shows it.
#include <string>

namespace folian::cli {

// Where a run stands: book `book` (from 0) of `books`, and `position` of that book's
// `pages` pages (0 or less while they are not yet counted).
struct Progress {
  int book = 0;
  int books = 1;
  int position = 0;
  int pages = 0;
};

// How much of the run is done, in whole percent from 0 to 100: the books before this
// one, and of this one the share of its pages written.
int PercentDone(const Progress& progress);

// The progress line for a terminal `columns` wide (80 where that is unknown: 0 or less),
// as much of it as fits in columns - 1 characters, so that the cursor never wraps to a
// line of its own: "[####......] 45% book 2/3, 123/456 pages", without the bar where it
// would be shorter than 10 characters, then without the counts, then the percentage
// alone. What fits is judged by the line's widest form in the run, so that the bar
// keeps its length and the line its layout while the counts grow.
std::string ProgressText(const Progress& progress, int columns);

}  // namespace folian::cli
