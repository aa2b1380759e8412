#pragma once
// The conversion run's host on a terminal: the progress line and the completion text.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "Console.h"
#include "ConversionRun.h"
#include "ProgressLine.h"

namespace folian::cli {

// The run's host on a terminal, for one book. In a batch the progress line stays up
// from book to book and the completion text is said once, at the end.
class TerminalHost final : public ConversionHost {
 public:
  // `shownBook` is the book's name as messages show it.
  TerminalHost(std::string book, std::string shownBook, std::string folder, ProgressLine& progress, bool batch)
      : book_(std::move(book)),
        shownBook_(std::move(shownBook)),
        folder_(std::move(folder)),
        progress_(progress),
        batch_(batch) {}

  std::string FileName() override { return book_; }
  std::string OutputFolder() override { return folder_; }
  void BookLanguage(std::string_view language) override { language_ = language; }
  // The book's text ends at a zero byte: said on stderr, naming the book so (ShownName).
  void BookEndsAtZeroByte(std::uint64_t offset, std::optional<std::uint64_t> after) override {
    if (after == 0) return;  // nothing of the book is lost
    std::string line =
        "folian-convert: " + shownBook_ + " ends at a zero byte at byte offset " + std::to_string(offset);
    if (!after)
      line += ": the rest of standard input is not read\n";
    else
      line += ": the " + std::to_string(*after) + (*after == 1 ? " byte after it is" : " bytes after it are") +
              " not converted\n";
    progress_.Say(Stream::Err, line);
  }
  // The paragraphs are said on stderr, naming the book so, once SayParagraphs is called.
  void SayParagraphs(std::string name) { paragraphsOf_ = std::move(name); }
  void BookParagraphs(const ParagraphStyle& style) override {
    if (paragraphsOf_.empty()) return;
    progress_.Say(Stream::Err,
                  "folian-convert: " + paragraphsOf_ +
                      (style.kind == ParagraphKind::Wrapped ? " has wrapped lines: joined into paragraphs\n"
                                                            : " has one paragraph a line\n"));
  }
  void RunStarted(int pages) override {
    progress_.SetMax(pages);
    progress_.Draw();
  }
  void PagesWritten(int written) override {
    progress_.SetPosition(written);
    progress_.Draw();
  }
  void RunFinished(int pages) override {
    progress_.SetPosition(pages);
    progress_.Draw();
    if (batch_) return;
    progress_.EndLine();
    Write(Stream::Out, std::string(kCompletionText) + "\n");
  }
  void RunEnded() noexcept override {
    if (batch_) return;
    try {
      progress_.Clear();
    } catch (...) {  // a line that cannot be cleared is only a blemish on the terminal
    }
  }

  // The language that the pages mark, where the format marks one.
  const std::string& Language() const noexcept { return language_; }

 private:
  std::string book_;
  std::string shownBook_;
  std::string folder_;
  std::string language_;
  std::string paragraphsOf_;
  ProgressLine& progress_;
  const bool batch_;
};

}  // namespace folian::cli
