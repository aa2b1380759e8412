#pragma once
// The reader of plain-text books (BookReader.h).
#include <memory>

#include "BookReader.h"

namespace folian {

std::unique_ptr<BookReader> MakePlainTextReader(std::unique_ptr<os::InputFile> file, const ReadingOptions& options);

}  // namespace folian
