#pragma once
// The run's host on a terminal: the progress line, what the run does said on stdout and
// stderr, and the completion text.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Batch.h"
#include "CommandLine.h"
#include "ProgressLine.h"

namespace folian::cli {

// The run's host on a terminal, for one book or a batch. In a batch the progress line
// stays up from book to book and the completion text is said once, at the end (by the
// caller, which knows how the batch ended).
class TerminalHost final : public BatchHost {
 public:
  TerminalHost(const Options& options, ProgressLine& progress)
      : options_(options), progress_(progress), batch_(options.books.size() > 1) {}

  std::string FileName() override { return book_; }
  std::string OutputFolder() override { return options_.outdir; }
  void BookStarted(int index, const std::string& book, const std::string& folder) override;
  // Said on stderr, and called a guess where it is one.
  void EncodingDetected(const DetectedEncoding& detected) override;
  // The book's text ends at a zero byte: said on stderr, naming the book so (ShownName).
  void BookEndsAtZeroByte(std::uint64_t offset, std::optional<std::uint64_t> after) override;
  // The paragraphs are said on stderr where they were told from the book.
  void BookParagraphs(const ParagraphStyle& style) override;
  // An image left out is said on stderr, with why.
  void ImageLeftOut(std::string_view id, std::string_view reason) override;
  void BookTitle(std::string_view title, std::string_view author) override;
  void RunStarted(int pages) override;
  void PagesWritten(int written) override;
  void RunFinished(int pages) override;
  void RunEnded() noexcept override;
  // How many pages went where, and with a format that has a contents page, where to
  // begin reading a book of its own.
  void BookFileWritten(const std::string& path) override { file_ = path; }
  void BookDone(int pages) override;
  void EarlierPagesFound(const std::string& folder, const std::vector<std::string>& names) override;
  void EarlierPagesRemoved(const std::string& folder, const std::vector<std::string>& names) override;
  void EarlierPageNotRemoved(const std::string& page, int error) override;
  // For a book that breaks the rules of its encoding in a run of one book, the book's
  // name, and what to try where it may be in Windows-1251.
  void BookFailed(const std::exception& failure, bool mayBeWindows1251) override;
  void IndexWritten(const std::string& path, std::size_t books) override;
  void IndexFailed(const std::exception& failure, const std::string& folder) override;

 private:
  const Options& options_;
  ProgressLine& progress_;
  const bool batch_;
  std::string book_;
  std::string shownBook_;  // as messages show it
  std::string folder_;
  std::string file_;  // the book's one file, for a format that writes one
};

}  // namespace folian::cli
