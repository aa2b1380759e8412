/*
 * Builds a book as one file. StartPage opens the folder and the format's file, WritePage hands
 * that file each page, and the bytes it gives out are appended to built_. Finish completes it and
 * only then has writer_ name the result. WritePage relies on an earlier StartPage, which makes
 * file_.
 */
#include "BookFileSink.h"

#include <utility>

#include "Exceptions.h"

namespace folian {

BookFileSink::BookFileSink(const PageFormat& format, const BookInfo& book, const os::ProtectedFiles& books,
                           os::FolderLocks& locks, std::function<std::string()> folder, std::string fileName,
                           std::int64_t modified, bool trimFolder)
    : format_(format),
      book_(book),
      books_(books),
      locks_(locks),
      folder_(std::move(folder)),
      fileName_(std::move(fileName)),
      modified_(modified),
      trimFolder_(trimFolder),
      writer_(trimFolder) {
  writer_.Protect(&books_);
}

BookFileSink::~BookFileSink() = default;

// Before the first page (or at the end, for a book of none): the folder made, locked and
// checked, and the file begun in it.
void BookFileSink::Open() {
  // file_ is set last, so later pages return here, while a call after a failed one repeats every
  // step.
  if (file_) return;
  path_ = FolderPath(folder_(), trimFolder_);
  if (path_.empty()) throw Exception("Unable to create directory");
  std::string level;
  if (const int error = ForceDirectories(path_, &level))
    throw Exception("Unable to create directory", level + ": " + os::ErrorText(error));
  CheckFolderBeforeWriting(locks_, books_, path_, [&](std::string_view name) { return IsFileName(name, fileName_); });
  const std::string target = JoinPath(path_, fileName_);
  if (const int error = built_.Start(path_)) throw EFCreateError(target, os::ErrorText(error), error);
  // The callback outlives this call, so it keeps its own copy of target.
  file_ = format_.MakeBookFile(book_, {modified_, target},
                               [this, target](std::string_view bytes) { built_.Append(bytes, target); });
}

void BookFileSink::WritePage(int /*number*/, std::string_view bytes, std::string_view /*note*/,
                             os::UnnamedFile& /*ahead*/, const std::function<int()>& /*giveUpAhead*/) {
  file_->AddPage(bytes);
}

void BookFileSink::Finish() {
  Open();
  file_->Finish();
  // Lives until NameFile returns, so it spans the naming but not the format's Finish above.
  const os::StopsHeld held;
  writer_.NameFile(path_, fileName_, built_);
}

}  // namespace folian
