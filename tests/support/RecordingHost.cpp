/*
 * Every override except BookParagraphs turns its call into a line of text and passes it to Note,
 * which alone decides by the mask in kinds_ whether the line joins `calls`.
 */
#include "RecordingHost.h"

#include <utility>

namespace folian::test {

RecordingHost::RecordingHost(std::string file, std::string folder, unsigned kinds)
    : file_(std::move(file)), folder_(std::move(folder)), kinds_(kinds) {}

std::string RecordingHost::FileName() {
  Note(kReads, "FileName");
  return file_;
}

std::string RecordingHost::OutputFolder() {
  Note(kReads, "OutputFolder");
  return folder_;
}

void RecordingHost::BookLanguage(std::string_view language) { Note(kLanguage, "Language " + std::string(language)); }

void RecordingHost::BookParagraphs(const ParagraphStyle& style) { paragraphs = style.kind; }

void RecordingHost::RunStarted(int pages) { Note(kProgress, "Started " + std::to_string(pages)); }

void RecordingHost::PagesWritten(int written) { Note(kProgress, "Written " + std::to_string(written)); }

void RecordingHost::RunFinished(int pages) { Note(kProgress, "Finished " + std::to_string(pages)); }

void RecordingHost::RunEnded() noexcept { Note(kEnded, "Ended"); }

// A kind outside the mask leaves no trace: with kinds_ 5 (kReads | kProgress), "Ended" comes with
// 8, and 5 & 8 is 0.
void RecordingHost::Note(unsigned kind, std::string call) {
  if ((kinds_ & kind) != 0) calls.push_back(std::move(call));
}

}  // namespace folian::test
