#pragma once
// Where a run's pages go when its format writes the book as one file (OutputKind::OneFile):
// the format's file (PageFormat::MakeBookFile) is built as the pages come, where no one
// sees it, and takes its name in the folder only when it is whole; a failure or a stop
// leaves no part of it. The folder is made, locked and checked as for pages, and nothing
// is written over a book or through a link that stands at the name.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Os.h"
#include "PageFormat.h"
#include "PageSink.h"
#include "PageWriter.h"

namespace folian {

class BookFileSink final : public PageSink {
 public:
  // The file `fileName` of `book` in `format`, in the folder that `folder` gives as the
  // user typed it (trimmed with `trimFolder`), replacing none of `books`, the folder's
  // lock taken into `locks`; `modified` is when the book was last changed.
  BookFileSink(const PageFormat& format, const BookInfo& book, const os::ProtectedFiles& books, os::FolderLocks& locks,
               std::function<std::string()> folder, std::string fileName, std::int64_t modified, bool trimFolder);
  ~BookFileSink() override;
  BookFileSink(const BookFileSink&) = delete;
  BookFileSink& operator=(const BookFileSink&) = delete;

  void StartPage() override { Open(); }
  void WritePage(int number, std::string_view bytes, std::string_view note, os::UnnamedFile& ahead,
                 const std::function<int()>& giveUpAhead) override;
  void Finish() override;
  // No file is made ahead: there is one, made as the pages come.
  void FolderForFilesAhead(std::string& /*copy*/, unsigned& /*seen*/) const override {}

 private:
  void Open();

  const PageFormat& format_;
  const BookInfo& book_;
  const os::ProtectedFiles& books_;
  os::FolderLocks& locks_;
  const std::function<std::string()> folder_;
  const std::string fileName_;
  const std::int64_t modified_;
  const bool trimFolder_;
  std::string path_;  // the folder
  PageWriter writer_;
  os::FileBuilder built_;
  std::unique_ptr<BookFile> file_;  // writes into built_, so it goes first
};

}  // namespace folian
