#include "FolderSink.h"

#include <utility>

#include "Exceptions.h"

namespace folian {

// The contents of a format that has them, written as the pages are: collected a piece
// at a time and appended to a file that takes its name after the last page.
class FolderSink::Contents {
 public:
  Contents(const PageFormat& format, const BookInfo& book) noexcept : format_(format), book_(book) {}

  // Starts the file in `folder` (a path, made already) with the contents' head.
  void Start(const std::string& folder) {
    folder_ = folder;
    path_ = JoinPath(folder, format_.ContentsName());
    if (const int error = file_.Start(folder)) throw EFCreateError(path_, os::ErrorText(error), error);
    format_.ContentsHead(buffer_, book_);
  }
  bool Started() const noexcept { return file_.Started(); }
  void Add(int number, std::string_view note) {
    format_.ContentsEntry(buffer_, book_, number, note);
    if (buffer_.size() >= kFlushFrom) Flush();
  }
  // The tail, and the file named.
  void Finish(PageWriter& writer) {
    format_.ContentsTail(buffer_, book_);
    Flush();
    writer.NameFile(folder_, format_.ContentsName(), file_);
  }

 private:
  static constexpr std::size_t kFlushFrom = 64 * 1024;
  void Flush() {
    file_.Append(buffer_, path_);
    buffer_.clear();
  }

  const PageFormat& format_;
  const BookInfo& book_;
  std::string folder_, path_, buffer_;
  os::FileBuilder file_;
};

FolderSink::FolderSink(const PageFormat& format, const BookInfo& book, int pages, const os::ProtectedFiles& books,
                       os::FolderLocks& locks, std::function<std::string()> folder, Rules rules)
    : format_(format),
      book_(book),
      pages_(pages),
      books_(books),
      locks_(locks),
      folder_(std::move(folder)),
      rules_(rules),
      writer_(rules.trimFolder) {
  writer_.Protect(&books_);
  if (!format.ContentsName().empty()) contents_ = std::make_unique<Contents>(format, book);
}

FolderSink::~FolderSink() = default;

void FolderSink::CheckFolder(const std::string& path) {
  CheckFolderBeforeWriting(locks_, books_, path,
                           [&](std::string_view name) { return RunWritesFile(name, pages_, format_, book_.images); });
}

// The images go into the folder of the first page, once it is there, each whole as a
// page is, read back a piece at a time.
void FolderSink::WriteImages(const std::string& folder) {
  if (std::exchange(imagesWritten_, true) || !book_.imageBytes) return;
  for (std::size_t i = 0; i < book_.images.size(); ++i) {
    const std::string& name = book_.images[i].file;
    const std::string path = JoinPath(folder, name);
    os::FileBuilder file;
    if (const int error = file.Start(folder)) throw EFCreateError(path, os::ErrorText(error), error);
    book_.imageBytes->Copy(i, [&](std::string_view bytes) { file.Append(bytes, path); });
    writer_.NameFile(folder, name, file);
  }
}

void FolderSink::StartPage() {
  lastFolder_ = folder_();
  if (lastFolder_ == checked_) return;
  path_ = FolderPath(lastFolder_, rules_.trimFolder);
  CheckFolder(path_);
  checked_ = lastFolder_;
  const std::lock_guard lock(aheadMutex_);
  aheadFolder_ = path_;
  aheadChanges_.fetch_add(1, std::memory_order_release);
}

void FolderSink::FolderForFilesAhead(std::string& copy, unsigned& seen) const {
  if (aheadChanges_.load(std::memory_order_acquire) == seen) return;
  const std::lock_guard lock(aheadMutex_);
  copy = aheadFolder_;
  seen = aheadChanges_.load(std::memory_order_relaxed);
}

void FolderSink::WritePage(int number, std::string_view bytes, std::string_view note, os::UnnamedFile& ahead,
                           const std::function<int()>& giveUpAhead) {
  const std::string pageName = PageFileName(number, format_.Extension());
  for (;;) {
    try {
      const os::StopsHeld held;
      writer_.WriteFile(lastFolder_, pageName, bytes, &ahead);
      if (rules_.pagesNamed) rules_.pagesNamed->store(number + 1);
      break;
    } catch (const EStreamError& e) {
      // A full disk, or no more file handles: the files made ahead hold room that this
      // page needs, and are given up; the page is tried again while that freed any.
      if (!os::IsOutOfRoom(e.SystemError()) || giveUpAhead() == 0) throw;
    }
  }
  // The images and the contents go into the folder of the first page, which is there now.
  WriteImages(path_);
  if (contents_) {
    if (!contents_->Started()) contents_->Start(path_);
    contents_->Add(number, note);
  }
}

void FolderSink::Finish() {
  if (pages_ == 0 && (rules_.makeFolderForEmptyBook || contents_ || !book_.images.empty())) {
    // A book of no pages: its folder, and its contents that say so.
    path_ = FolderPath(folder_(), rules_.trimFolder);
    std::string level;
    if (path_.empty()) throw Exception("Unable to create directory");
    if (const int error = ForceDirectories(path_, &level))
      throw Exception("Unable to create directory", level + ": " + os::ErrorText(error));
    CheckFolder(path_);
    WriteImages(path_);
    if (contents_) contents_->Start(path_);
  }
  if (contents_) contents_->Finish(writer_);
}

}  // namespace folian
