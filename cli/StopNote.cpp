/*
 * Keeps what a stop note needs in lock-free atomics, so that SayStopped can print it from a signal
 * handler without allocating. WatchFolderForStops fills them as each book begins, the run counts
 * pages through PagesNamedForStops, and SayStopped reads them whenever the stop comes.
 */
#include "StopNote.h"

#include <string>
#include <string_view>

#include "Console.h"
#include "ShownName.h"

namespace folian::cli {
namespace {

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<const char*>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "a signal handler reads them");

std::atomic<int> pagesNamed{0};
std::atomic<const char*> folderText{nullptr};
std::atomic<std::size_t> folderSize{0};
std::atomic<bool> lineShown{false};
std::atomic<bool> wholeFile{false};
std::string shownFolder;  // as messages show it; the handler reads it only through folderText

}  // namespace

void WatchFolderForStops(const std::string& folder, bool oneFile) noexcept {
  // Null goes in first: a stop arriving while shownFolder is replaced then finds no folder, rather
  // than a buffer being rewritten or freed.
  folderText.store(nullptr);
  wholeFile.store(oneFile);
  pagesNamed.store(0);
  try {
    shownFolder = ShownName(folder);
  } catch (...) {  // no memory: the stop then says only that it stopped
    return;
  }
  // The size precedes the pointer, so a handler that sees the new pointer also has its size.
  folderSize.store(shownFolder.size());
  folderText.store(shownFolder.c_str());
}

std::atomic<int>& PagesNamedForStops() noexcept { return pagesNamed; }

void SetProgressLineShown(bool shown) noexcept { lineShown.store(shown); }

void SayStopped(int) noexcept {
  try {
    if (lineShown.load()) Write(Stream::Err, "\n");
    const char* const folder = folderText.load();
    if (!folder) {
      Write(Stream::Err, "folian-convert: stopped\n");
      return;
    }
    if (wholeFile.load()) {
      Write(Stream::Err, "folian-convert: stopped; the book's file was not written to ");
      Write(Stream::Err, std::string_view(folder, folderSize.load()));
      Write(Stream::Err, "\n");
      return;
    }
    // The count in decimal, without the library's formatting.
    char digits[16];
    std::size_t start = sizeof digits;
    unsigned pages = static_cast<unsigned>(pagesNamed.load());
    // Digits fill the buffer from its end: 120 stores '0', '2', '1' and leaves start at 13.
    // Testing after the body makes a count of 0 print as "0"; an int needs at most 10 of the 16
    // places.
    do {
      digits[--start] = static_cast<char>('0' + pages % 10);
      pages /= 10;
    } while (pages != 0);
    Write(Stream::Err, "folian-convert: stopped; ");
    Write(Stream::Err, std::string_view(digits + start, sizeof digits - start));
    Write(Stream::Err, pagesNamed.load() == 1 ? " whole page of the book is in " : " whole pages of the book are in ");
    Write(Stream::Err, std::string_view(folder, folderSize.load()));
    Write(Stream::Err, "\n");
  } catch (...) {  // nowhere to say it
  }
}

}  // namespace folian::cli
