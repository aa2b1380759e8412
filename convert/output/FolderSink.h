#pragma once
// Where a run's pages go when its format writes files into a folder (PageFormat's
// Output): one file a page, "text" N and the format's extension, and the format's
// contents and the book's images (BookInfo::images) beside them, each written whole; the folder is named by the host
// for every page, made, locked and checked before the first file goes into it. The run hands it pages in order and
// knows no file name.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Os.h"
#include "PageFormat.h"
#include "PageSink.h"
#include "PageWriter.h"

namespace folian {

class FolderSink final : public PageSink {
 public:
  struct Rules {
    bool trimFolder = true;                  // folder texts are trimmed of blanks at their ends (FolderPath)
    bool makeFolderForEmptyBook = false;     // a book of no pages still makes its folder
    std::atomic<int>* pagesNamed = nullptr;  // counts each page named, while stops are held off
  };

  // Writes `pages` pages of `book` in `format`, replacing none of `books`, with the
  // folders' locks taken into `locks`; `folder` gives the folder's text as the user typed
  // it, asked once for each page.
  FolderSink(const PageFormat& format, const BookInfo& book, int pages, const os::ProtectedFiles& books,
             os::FolderLocks& locks, std::function<std::string()> folder, Rules rules);
  ~FolderSink() override;
  FolderSink(const FolderSink&) = delete;
  FolderSink& operator=(const FolderSink&) = delete;

  // Before each page, in order: the folder it goes to, checked (CheckFolderBeforeWriting)
  // when it is not the one the page before went to.
  void StartPage() override;
  // Page `number` whole, under its name, from a file made ahead for it where there is one
  // (os::UnnamedFile); `note` is what the contents show of it. Where the disk is full or
  // file handles run out, `giveUpAhead` lets go of files made ahead for later pages and
  // says how many, and the page is tried again while it freed any.
  void WritePage(int number, std::string_view bytes, std::string_view note, os::UnnamedFile& ahead,
                 const std::function<int()>& giveUpAhead) override;
  // After the last page: a book of no pages gets its folder (where the rules or the
  // contents ask for it), and the contents are finished and named.
  void Finish() override;

  // Whether files for pages may be made ahead of their turn, and in which folder (a path,
  // empty until the first page's check): for the worker that builds the pages, which
  // keeps `copy` and the count of changes `seen` it holds.
  void FolderForFilesAhead(std::string& copy, unsigned& seen) const override;

 private:
  class Contents;
  void CheckFolder(const std::string& path);
  void WriteImages(const std::string& folder);

  const PageFormat& format_;
  const BookInfo& book_;
  const int pages_;
  const os::ProtectedFiles& books_;
  os::FolderLocks& locks_;
  const std::function<std::string()> folder_;
  const Rules rules_;
  PageWriter writer_;
  std::optional<std::string> checked_;  // the folder text last checked
  std::string path_;                    // the folder it names
  std::string lastFolder_;              // the folder text for the page being written
  std::unique_ptr<Contents> contents_;  // where the format has them
  bool imagesWritten_ = false;

  mutable std::mutex aheadMutex_;
  std::string aheadFolder_;
  std::atomic<unsigned> aheadChanges_{0};
};

}  // namespace folian
