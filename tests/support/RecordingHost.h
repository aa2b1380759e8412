#pragma once
// A host of the run for the tests: it gives the book's file name and the output folder,
// and writes down the run's calls in order, those of the kinds it is asked to, as
// "FileName", "OutputFolder", "Language ru", "Started 3", "Written 0", "Finished 3" and
// "Ended". A test that needs more derives from it and calls its overrides.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ConversionRun.h"

namespace folian::test {

class RecordingHost : public ConversionHost {
 public:
  // The kinds of call that go into `calls`.
  enum Kinds : unsigned {
    kReads = 1,     // FileName, OutputFolder
    kLanguage = 2,  // BookLanguage
    kProgress = 4,  // RunStarted, PagesWritten, RunFinished
    kEnded = 8,     // RunEnded
    kEveryKind = kReads | kLanguage | kProgress | kEnded,
  };
  RecordingHost(std::string file, std::string folder, unsigned kinds = kEveryKind);

  std::string FileName() override;
  std::string OutputFolder() override;
  void BookLanguage(std::string_view language) override;
  void BookParagraphs(const ParagraphStyle& style) override;
  void RunStarted(int pages) override;
  void PagesWritten(int written) override;
  void RunFinished(int pages) override;
  void RunEnded() noexcept override;

  std::vector<std::string> calls;
  // What BookParagraphs said last, if it was called.
  std::optional<ParagraphKind> paragraphs;

 private:
  void Note(unsigned kind, std::string call);
  std::string file_, folder_;
  unsigned kinds_;
};

}  // namespace folian::test
