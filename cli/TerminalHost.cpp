/*
 * Turns the callbacks of a batch run into terminal messages, with results on stdout and notes and
 * failures on stderr. BookStarted must come first for each book, since it stores the names that
 * the later callbacks print. With one book, RunFinished ends the progress line and BookDone then
 * prints the summary; in a batch the line stays up and messages pass through it. Names go through
 * ShownName or ShowNames before they are printed.
 */
#include "TerminalHost.h"

#include <new>
#include <utility>

#include "Console.h"
#include "Exceptions.h"
#include "Os.h"
#include "PageWriter.h"
#include "ShownName.h"
#include "StopNote.h"

namespace folian::cli {
namespace {

// The failure's message, and after it the file and the system's reason where known.
std::string FailureText(const std::exception& e) {
  // Tested before the general case so that running out of memory gets a plain message instead of
  // the library's what().
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "Out of memory";
  const auto* own = dynamic_cast<const Exception*>(&e);
  if (!own) return e.what();
  return own->Detail().empty() ? own->Message() : own->Message() + ": " + own->Detail();
}

std::string PagesWrittenTo(int pages, const std::string& folder) {
  return std::to_string(pages) + (pages == 1 ? " page" : " pages") + " written to " + ShownName(folder) + "\n";
}

}  // namespace

void TerminalHost::BookStarted(int index, const std::string& book, const std::string& folder) {
  if (batch_) progress_.StartBook(index);
  book_ = book;
  // Only the shown name replaces "-"; book_ keeps it, because FileName() hands book_ back.
  shownBook_ = book == "-" ? std::string(kStandardInputName) : ShownName(book);
  folder_ = folder;
  // This also zeroes the page count, so a stop during this book does not count the pages of the
  // one before.
  WatchFolderForStops(folder, options_.format->Output() == OutputKind::OneFile);
}

// Reached only when the options name no encoding; an encoding given there is used without a
// message.
void TerminalHost::EncodingDetected(const DetectedEncoding& detected) {
  std::string line = "folian-convert: reading " + shownBook_ + " as " + std::string(EncodingName(detected.encoding));
  if (!detected.guess.empty()) line += " (a guess: " + std::string(detected.guess) + ")";
  progress_.Say(Stream::Err, line + "\n");
}

void TerminalHost::BookEndsAtZeroByte(std::uint64_t offset, std::optional<std::uint64_t> after) {
  // An empty `after` does not equal 0, so an unknown remainder goes on to the standard input
  // wording below. A known 1 gives "the 1 byte after it is not converted".
  if (after == 0) return;  // nothing of the book is lost
  std::string line = "folian-convert: " + shownBook_ + " ends at a zero byte at byte offset " + std::to_string(offset);
  if (!after)
    line += ": the rest of standard input is not read\n";
  else
    line += ": the " + std::to_string(*after) + (*after == 1 ? " byte after it is" : " bytes after it are") +
            " not converted\n";
  progress_.Say(Stream::Err, line);
}

void TerminalHost::BookParagraphs(const ParagraphStyle& style) {
  // A style chosen in the options is not reported back; only one told from the book is.
  if (options_.paragraphs != ParagraphChoice::Auto) return;
  const std::string_view said = style.kind == ParagraphKind::Wrapped ? " has wrapped lines: joined into paragraphs\n"
                                : style.kind == ParagraphKind::OnePerLine ? " has one paragraph a line\n"
                                                                          : " has lines that stand as they are\n";
  progress_.Say(Stream::Err, "folian-convert: " + shownBook_ + std::string(said));
}

void TerminalHost::ImageLeftOut(std::string_view id, std::string_view reason) {
  progress_.Say(Stream::Err, "folian-convert: " + shownBook_ + ": image " + ShownName(std::string(id)) +
                                 " left out: " + std::string(reason) + "\n");
}

void TerminalHost::BookTitle(std::string_view title, std::string_view author) {
  // The escapes are the UTF-8 bytes of the quotation marks « and ». The title comes from the
  // book's text, so it is quoted like a file name if it holds control characters.
  std::string line = "folian-convert: " + shownBook_ + ": title \xC2\xAB" + ShownName(std::string(title)) + "\xC2\xBB";
  if (!author.empty()) line += ", by " + ShownName(std::string(author));
  progress_.Say(Stream::Err, line + "\n");
}

void TerminalHost::RunStarted(int pages) {
  progress_.SetMax(pages);
  progress_.Draw();
}

void TerminalHost::PagesWritten(int written) {
  progress_.SetPosition(written);
  progress_.Draw();
}

void TerminalHost::RunFinished(int pages) {
  progress_.SetPosition(pages);
  progress_.Draw();
  // In a batch the line must stay up for the next book, and main prints the completion text after
  // the last one.
  if (batch_) return;
  progress_.EndLine();
  Write(Stream::Out, std::string(kCompletionText) + "\n");
}

// Must not throw, so a failure to clear the line is swallowed here instead of ending the program.
void TerminalHost::RunEnded() noexcept {
  if (batch_) return;
  try {
    progress_.Clear();
  } catch (...) {  // a line that cannot be cleared is only a blemish on the terminal
  }
}

void TerminalHost::BookDone(int pages) {
  // BookFileWritten has set file_ by now if the format writes one file. The exchange empties it,
  // so that the path cannot be reported again for a later book.
  if (!file_.empty()) {
    const std::string written = "Wrote " + ShownName(std::exchange(file_, {})) + "\n";
    if (batch_)
      progress_.Say(Stream::Out, ShownName(book_) + ": " + written);
    else
      Write(Stream::Out, written);
    return;
  }
  if (batch_) {
    progress_.Say(Stream::Out, ShownName(book_) + ": " + PagesWrittenTo(pages, folder_));
    return;
  }
  std::string summary = PagesWrittenTo(pages, folder_);
  // A format without a contents page returns an empty name here, and the summary then ends after
  // the page count.
  if (const std::string_view contents = options_.format->ContentsName(); !contents.empty())
    summary += "Open " + ShownName(JoinPath(FolderPath(folder_, false), contents)) + " to read the book\n";
  Write(Stream::Out, summary);
}

// Called when --clean is off; pages left over do not make the book count as failed.
void TerminalHost::EarlierPagesFound(const std::string& folder, const std::vector<std::string>& names) {
  Write(Stream::Err, "folian-convert: " + ShownName(folder) + " still holds " + DescribeEarlierPages(names) +
                         "; --clean removes them\n");
}

// Called only when every leftover was removed. If one fails, EarlierPageNotRemoved is told of it
// instead, this message is not printed, and the book counts as failed.
void TerminalHost::EarlierPagesRemoved(const std::string& folder, const std::vector<std::string>& names) {
  Write(Stream::Out, "Removed " + DescribeEarlierPages(names) + " from " + ShownName(folder) + "\n");
}

void TerminalHost::EarlierPageNotRemoved(const std::string& page, int error) {
  Write(Stream::Err, "folian-convert: cannot remove " + ShownName(page) + ": " + os::ErrorText(error) + "\n");
}

// Names in the failure that hold control characters are shown quoted (ShownName).
void TerminalHost::BookFailed(const std::exception& failure, bool mayBeWindows1251) {
  // The text is already composed, with the names inside it raw, so they are searched for and
  // replaced there.
  const std::string text = ShowNames(FailureText(failure), {book_, folder_});
  std::string line;
  // A batch puts the book's name before every failure, to tell which book it was. A single book is
  // named only for malformed text, where the Windows-1251 hint may follow; batch runs always pass
  // false for that flag.
  if (batch_) {
    line = "folian-convert: " + ShownName(book_) + ": " + text + "\n";
  } else if (dynamic_cast<const EMalformedText*>(&failure)) {
    line = "folian-convert: " + shownBook_ + ": " + text + "\n";
    if (mayBeWindows1251) line += "folian-convert: if " + shownBook_ + " is in Windows-1251, try --from cp1251\n";
  } else {
    line = "folian-convert: " + text + "\n";
  }
  progress_.Say(Stream::Err, line);
}

// `books` counts the converted books, not those given: three books of which one failed to convert
// give "2 books listed in".
void TerminalHost::IndexWritten(const std::string& path, std::size_t books) {
  progress_.Say(Stream::Out,
                std::to_string(books) + (books == 1 ? " book" : " books") + " listed in " + ShownName(path) + "\n");
}

// This message is the only explanation the user gets: main then returns 1 without the completion
// text and does not mention the index.
void TerminalHost::IndexFailed(const std::exception& failure, const std::string& folder) {
  progress_.Say(Stream::Err, "folian-convert: " + ShowNames(FailureText(failure), {folder}) + "\n");
}

}  // namespace folian::cli
