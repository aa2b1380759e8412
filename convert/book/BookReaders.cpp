#include <iterator>

#include "BookReader.h"
#include "TextBookReader.h"

namespace folian {
namespace {

struct ReaderRow {
  // Whether the reader takes the book (from its opened file, which it leaves at its
  // start); null for every book.
  bool (*takes)(os::InputFile& file);
  std::unique_ptr<BookReader> (*make)(std::unique_ptr<os::InputFile> file, const ReadingOptions& options);
};

// Every reader, one line each, asked in order: the last takes every book.
constexpr ReaderRow kReaders[] = {
    {TakesZippedFictionBook, MakeZippedFictionBookReader},
    {TakesFictionBook, MakeFictionBookReader},
    {nullptr, MakePlainTextReader},
};
static_assert(std::size(kReaders) > 0 && std::end(kReaders)[-1].takes == nullptr, "the last reader takes every book");

}  // namespace

std::unique_ptr<BookReader> MakeBookReader(std::unique_ptr<os::InputFile> file, const ReadingOptions& options) {
  for (const ReaderRow& row : kReaders)
    if (!row.takes || row.takes(*file)) return row.make(std::move(file), options);
  return nullptr;  // not reached: the last row takes every book
}

}  // namespace folian
