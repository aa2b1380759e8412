#pragma once
// The readers of books read as text (BookReader.h): plain text in any encoding of the
// table, and FictionBook 2 (its text made by FictionBookText), alone or in a zip archive.
#include <memory>

#include "BookReader.h"

namespace folian {

std::unique_ptr<BookReader> MakePlainTextReader(std::unique_ptr<os::InputFile> file, const ReadingOptions& options);

// Whether the file is a FictionBook (IsFictionBook); leaves it at its start.
bool TakesFictionBook(os::InputFile& file);
std::unique_ptr<BookReader> MakeFictionBookReader(std::unique_ptr<os::InputFile> file, const ReadingOptions& options);

// Whether the file is a zip archive (IsZipArchive), whose one FictionBook is read
// (ZippedBook); leaves it at its start.
bool TakesZippedFictionBook(os::InputFile& file);
std::unique_ptr<BookReader> MakeZippedFictionBookReader(std::unique_ptr<os::InputFile> file,
                                                        const ReadingOptions& options);

}  // namespace folian
